// The reader of the application's own saved XML: the application state
// (root `plx-state`), the `document` elements inside it and the MIDI program
// bank (root `plx-midi-bank`). It turns the text into plain entities and
// applies nothing; the application object reads the results and applies them.
// One thread from construction to destruction (normally the UI thread).
#pragma once
#include "app/plx_midi_bank.h"
#include "framework/kyt_property_map.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

class KytUTF8Converter;

// Common base of the parser and its entities: an entity is freed through a
// base pointer.
class PlxXmlState {
public:
    PlxXmlState() = default;
    PlxXmlState(const PlxXmlState&) = delete;
    PlxXmlState& operator=(const PlxXmlState&) = delete;
    virtual ~PlxXmlState();
};

// A library path: the names of the tree items from the top down.
class XmlPath : public PlxXmlState {
public:
    std::vector<std::string> components;  // application encoding, first name first
    std::string text;                     // gathered since the last separator
};

// One instrument document. Owns its three paths.
class XmlDocument : public PlxXmlState {
public:
    ~XmlDocument() override;

    int version = 0;
    XmlPath* patchPath = nullptr;      // null until read
    XmlPath* presetPath = nullptr;
    XmlPath* midiLinkPath = nullptr;
    std::string patchSource;
    std::string presetSource;
    std::string midiLinkSource;
    std::string lockedData;
    std::string presetName;
    std::string midiLinkName;
    bool player = true;                // false only for state "builder"
    int type = 0;                      // 1: a document of this program, 0: any other
};

// The performance of an application state. Owns its path.
class XmlPerformanceState : public PlxXmlState {
public:
    ~XmlPerformanceState() override;

    XmlPath* path = nullptr;           // null until read
    std::string presetName;
    std::string presetData;
    std::string midiLinkData;
    std::string name;
    int polyphony = 0;
    bool player = true;
};

// The MIDI program bank as read.
class XmlPlxMidiBank : public PlxXmlState {
public:
    static constexpr int kSlots = PlxMidiBank::kProgramCount;

    // Every slot a copy of one empty program: each empty program reads the
    // default date from its text through the time-zone rules.
    XmlPlxMidiBank();

    // Current program 1, reading index 0, every slot empty, no bit set.
    void Reset();

    int currentProgram = 1;                       // 1-based, as written
    std::array<PlxMidiProgram, kSlots> programs;  // empty slots until read
    std::bitset<kSlots> read;                     // set for each slot read
    int readingIndex = 0;                         // 0-based slot being read
    std::string text;                             // that program element's text
};

// Construct, Parse once, read the results, Clear, destroy. The destructor
// also clears, so a forgotten Clear leaks nothing.
class PlxXmlStateParser : public PlxXmlState {
public:
    // Elements nested deeper than this end the parse with false. The writers
    // nest four deep; the bound keeps the kind stack small on hostile text.
    static constexpr size_t kMaxDepth = 256;

    PlxXmlStateParser();
    ~PlxXmlStateParser() override;

    // Reads the whole text, handed to Expat in one piece so that the time
    // stays linear in its length. True when it was well-formed to its end;
    // false, with error set (the line and the reason; also logged), at an XML
    // error, past kMaxDepth, at a token past kPlxXmlMaxToken, or for a text
    // past kPlxXmlMaxDocument (refused before any of it is parsed; see
    // exchange/plx_xml_bounds.h). Entities built before an error stay until
    // Clear.
    bool Parse(std::string_view text);
    // The stream read whole (at most kPlxXmlMaxDocument), then as above.
    bool Parse(std::istream& in);

    std::string error;           // why the last Parse answered false; empty after a good one
    // Frees every entity (finished and still open documents, the kept and the
    // current performance state, the bank). The root values stay.
    void Clear();

    // Results.
    int version = 0;             // 0: no plx-state element read
    int midiChannel = 1;
    bool omniMode = true;
    int polyphony = 8;
    std::vector<XmlDocument*> documents;        // finished, in reading order; owned
    XmlPerformanceState* keptPerformance = nullptr;  // the last finished; owned
    XmlPlxMidiBank* bank = nullptr;             // owned

    // Open elements now (0 after a well-formed text).
    size_t KindDepth() const { return kinds.size(); }

    // Element kinds, in the order of the name table.
    enum Kind : uint8_t {
        kOther,
        kState,
        kDocument,
        kDocumentPath,
        kDocumentText,
        kSeparator,
        kBank,
        kProgram,
        kPerformance,
        kPerformancePath,
        kPerformanceText,
    };
    // One open element: its kind, which of the kind's names (0 for the first),
    // and whether its start pushed an entity (only then its end pops one).
    struct OpenElement {
        Kind kind;
        uint8_t which;
        bool pushed;
        bool accepted;  // a program element that named a slot of a bank on top
        // Where its text goes, found at its first piece of text (null: nowhere).
        // Whenever the element is the innermost open one, the entities are
        // those its start left, so the place found once holds for every piece.
        bool textFound = false;
        std::string* text = nullptr;
    };

private:
    friend struct PlxXmlStateHandlers;

    // ASCII text of the innermost element read from Expat's input and not
    // yet appended to its place (text null: none); inputStart..inputEnd is
    // the input Expat holds during Parse, found at the first piece of text.
    struct TextRun {
        std::string* text = nullptr;
        const char* start = nullptr;
        size_t length = 0;
        const char* inputStart = nullptr;
        const char* inputEnd = nullptr;
    };

    KytUTF8Converter& converter;
    KytPropertyMap attributes;            // the element being started; its room serves the next
    std::vector<OpenElement> kinds;
    TextRun run;
    std::vector<PlxXmlState*> entities;   // this parser at the bottom
    XmlDocument* currentDocument = nullptr;
    XmlPerformanceState* currentPerformance = nullptr;
    bool tooDeep = false;
    void* expat = nullptr;                // during Parse
};
