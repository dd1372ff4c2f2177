// The reader of exchange documents: PlxXmlParser turns the text into a tree
// of entities (patches, folders, presets, MIDI link maps, performances and
// module types), itself being the root. Tolerant: unknown elements and
// attributes are ignored, missing attributes take defaults, and the
// references between items stay texts for the importer to match.
// UI thread (one parser per document, on one thread).
#pragma once
#include <ctime>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

class KytUTF8Converter;
class XmlPatch;
class XmlFolder;
class XmlPreset;
class XmlMidiLink;
class XmlPerformance;
class XmlModule;

// Base of every entity: the six lists of child entities, in document order.
// An entity frees its own strings and lists, never the child entities: the
// tree is freed by DeleteChildren on the root.
class PlxXml {
public:
    PlxXml() = default;
    PlxXml(const PlxXml&) = delete;
    PlxXml& operator=(const PlxXml&) = delete;
    virtual ~PlxXml();

    // Deletes every entity below this one, at any depth (depth first), and
    // empties the six lists.
    void DeleteChildren();

    std::vector<XmlPatch*> patches;
    std::vector<XmlFolder*> folders;
    std::vector<XmlPreset*> presets;
    std::vector<XmlMidiLink*> midiLinks;
    std::vector<XmlPerformance*> performances;
    std::vector<XmlModule*> modules;
};

// An instrument or a sub-patch.
class XmlPatch : public PlxXml {
public:
    ~XmlPatch() override;

    std::string id;
    std::string name = "Unknown";
    std::string author;
    std::string copyright;
    std::string comment;
    std::string source;             // the patch text
    struct tm creationDate = {};    // all zero: unset
    struct tm modificationDate = {};
    bool isSubPatch = false;
    bool isSelected = false;
    bool checkPresenceOnImport = false;
    int numInputs = 0;
    int numOutputs = 0;
    int defaultPresetRef = 0;       // the ref attribute as an integer: 0 for "Preset 7"
    int defaultMidiLinkRef = 0;
    std::vector<std::string> subPatchRefs;  // refs inside subpatches-used, in order
    std::string numInputsText;
    std::string numOutputsText;
    std::string creationDateText;
    std::string modificationDateText;
    XmlPreset* currentPreset = nullptr;      // working slots: the open child
    XmlFolder* currentFolder = nullptr;
    XmlMidiLink* currentMidiLink = nullptr;
    XmlPatch* currentPatch = nullptr;
    // The ref attributes of default-preset-id and default-midilink-id as
    // texts ("Preset 7"), so the importer can resolve them; empty when absent.
    std::string defaultPresetRefText;
    std::string defaultMidiLinkRefText;
};

// A preset (of an instrument, a sub-patch or a module type).
class XmlPreset : public PlxXml {
public:
    ~XmlPreset() override;

    std::string id;
    std::string name = "Unknown";
    std::string author;
    std::string copyright;
    std::string comment;
    std::string source;  // the preset text
    struct tm creationDate = {};
    struct tm modificationDate = {};
    std::string patchId;    // emptied by a patch-id element; the ref is not read
    std::string patchName;  // the owner's name
    bool isSelected = false;
    bool checkPresenceOnImport = false;
    std::string creationDateText;
    std::string modificationDateText;
};

// A MIDI link map: the fields of a preset.
class XmlMidiLink : public PlxXml {
public:
    ~XmlMidiLink() override;

    std::string id;
    std::string name = "Unknown";
    std::string author;
    std::string copyright;
    std::string comment;
    std::string source;  // the MIDI link map text
    struct tm creationDate = {};
    struct tm modificationDate = {};
    std::string patchId;
    std::string patchName;
    bool isSelected = false;
    bool checkPresenceOnImport = false;
    std::string creationDateText;
    std::string modificationDateText;
};

class XmlPerformance : public PlxXml {
public:
    XmlPerformance();
    ~XmlPerformance() override;

    std::string id;
    std::string name = "Unknown";
    std::string fxPresetName;
    std::string fxPresetSource;
    std::string fxMidiName;
    std::string fxMidiSource;
    std::string instrumentId;  // the referenced items' ids, such as "Instrument 12"
    std::string presetId;
    std::string midiLinkId;
    int polyphony = 4;
    int pitchWheelRange = 200;
    bool isSelected = false;
};

class XmlFolder : public PlxXml {
public:
    ~XmlFolder() override;

    std::string id;
    std::string name = "Unknown";
    std::string type = "Unknown";  // "PatchFolder", "ModuleFolder", ...
    bool isSelected = false;
    XmlPatch* currentPatch = nullptr;
    XmlFolder* currentFolder = nullptr;
    XmlPreset* currentPreset = nullptr;
    XmlMidiLink* currentMidiLink = nullptr;
    XmlPerformance* currentPerformance = nullptr;
    XmlModule* currentModule = nullptr;
};

// A module type with its presets; its id attribute is not read.
class XmlModule : public PlxXml {
public:
    ~XmlModule() override;

    std::string name = "Unknown";  // the module type name
    std::string category;
    XmlPreset* currentPreset = nullptr;
    XmlFolder* currentFolder = nullptr;
    XmlMidiLink* currentMidiLink = nullptr;
    bool isSelected = false;
};

// The root of the tree and the reader. Build one on the stack, Parse once,
// read the tree, DeleteChildren, destroy.
class PlxXmlParser : public PlxXml {
public:
    PlxXmlParser();
    // Frees the entities still open when a cut-off document ended the parse
    // (they are in no list), and whatever DeleteChildren has not freed.
    ~PlxXmlParser() override;

    // Reads the whole text, handed to Expat in one piece so that the time
    // stays linear in its length. True when it was read to its end without
    // an XML error. False, with error set (the line and the reason), at the
    // first XML error, at an entity declaration, at entities nested deeper
    // than kPlxExchangeMaxEntityDepth, at a token past kPlxXmlMaxToken
    // (plx_xml_bounds.h), or for a text past kPlxExchangeMaxBytes (refused
    // before any of it is parsed); the entities completed before stay in the
    // tree, and the caller decides what a partial document is worth.
    bool Parse(std::string_view text);
    // The stream read whole (at most kPlxExchangeMaxBytes), then as above.
    bool Parse(std::istream& in);

    std::string error;          // why the last Parse answered false; empty after a good one

    KytUTF8Converter& converter;
    int version = 0;            // format version of the root; 1 when the root has none
    int appVersionMajor = 0;    // the writing program's version, 0 when absent
    int appVersionMinor = 0;
    int appVersionRevision = 0;
    std::vector<int> kindStack;         // kinds of the open elements
    std::vector<PlxXml*> entityStack;   // open entities; this parser at the bottom
    XmlPatch* currentPatch = nullptr;
    XmlFolder* currentFolder = nullptr;
    XmlPreset* currentPreset = nullptr;
    XmlMidiLink* currentMidiLink = nullptr;
    XmlPerformance* currentPerformance = nullptr;
    XmlModule* currentModule = nullptr;

    // Handler state: elements still to close inside a skipped element (an
    // entity where the format has none of its kind), and whether a handler
    // has stopped the parse.
    int skipDepth = 0;
    bool refused = false;        // the text passed a bound or held what no writer writes
    void* expat = nullptr;  // the Expat parser during Parse
};
