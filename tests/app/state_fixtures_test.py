#!/usr/bin/env python3
"""The state reader's golden texts read by Python's own XML parser: the same
names, paths and texts the reader's tests expect, so the fixtures are plain
well-formed XML and the expectations do not lean on our reader."""
import sys
import xml.etree.ElementTree as ET

folder = sys.argv[1]


def components(element):
    # Each name is the text before a separator: the element's own text, then
    # the tail of every separator but the last.
    names, pending = [], element.text or ""
    for child in element:
        assert child.tag == "separator", child.tag
        names.append(pending)
        pending = child.tail or ""
    return names


state = ET.parse(f"{folder}/state_v2.xml").getroot()
assert state.tag == "plx-state"
assert state.attrib == {"version": "2", "midi-channel": "5", "omni-mode": "false"}
performance = state.find("performance")
assert components(performance.find("performance-path")) == ["Performances", "Live & Loud"]
assert performance.findtext("performance-name") == "Live & Loud"
document = state.find("document")
assert document.get("state") == "builder" and document.get("type") == "corvane"
assert components(document.find("patch")) == ["Instruments", "Pads & Strings", "Soft Pad"]
patch = "".join(f"module vco{i} <osc> freq={100 + i}\n" for i in range(300))
assert document.findtext("patch_source") == patch
assert document.find("midilink") is None

bank = ET.parse(f"{folder}/bank.xml").getroot()
assert bank.get("current-program") == "3"
programs = {p.get("number"): p for p in bank.findall("plx-midi-program")}
assert sorted(programs) == ["1", "128", "5"]
assert programs["1"].text == "gain 0.5\nvoices 4\n"
assert programs["5"].get("name") == "Bells & Co" and programs["5"].get("database-date") is None
print("ok")
