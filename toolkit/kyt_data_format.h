// The drag and clipboard data formats of the program: one record per flavour,
// named by its four-character code. The toolkit's clipboard and drag objects
// move the bytes; the subsystems that write a format define its contents.
#pragma once
#include "platform/ui/hitoolbox_types.h"

struct KytDataFormat {
    UInt8 scrapFlags;  // flags handed to the clipboard with data of this format; 0 for every format
    OSType type;       // drag and clipboard flavour type
    bool notSaved;     // in a drag, the flavour also gets flavorNotSaved so no clipping stores it
};

// Flags for a drag item carrying this format: scrapFlags, plus flavorNotSaved
// for a not-saved format.
constexpr FlavorFlags KytDragFlavorFlags(const KytDataFormat& f)
{
    return FlavorFlags(f.scrapFlags) | (f.notSaved ? flavorNotSaved : 0);
}

// The twelve formats, in the order the program creates them.
inline constexpr KytDataFormat kKytFormatText{0, FourCC("TEXT"), false};        // plain text, line ends converted
inline constexpr KytDataFormat kKytFormatBuilder{0, FourCC("BLDR"), false};     // builder bench modules and wires
inline constexpr KytDataFormat kKytFormatXml{0, FourCC("TXML"), false};         // library items as exchange XML
inline constexpr KytDataFormat kKytFormatDatabase{0, FourCC("CvDB"), true};     // library database item references
inline constexpr KytDataFormat kKytFormatFileUrl{0, FourCC("furl"), false};     // a file (POSIX path inside the program)
inline constexpr KytDataFormat kKytFormatHfs{0, FourCC("hfs "), false};         // a file as an HFS reference; unused
inline constexpr KytDataFormat kKytFormatClipName{0, FourCC("clnm"), true};     // unused
inline constexpr KytDataFormat kKytFormatSeqSong{0, FourCC("CvSS"), false};     // sequencer song
inline constexpr KytDataFormat kKytFormatSeqPattern{0, FourCC("CvSP"), false};  // pattern, default sequencer kind
inline constexpr KytDataFormat kKytFormatSeqSingleGate{0, FourCC("CvSG"), false};     // pattern, kind 2
inline constexpr KytDataFormat kKytFormatSeqDualGate{0, FourCC("CvDG"), false};       // pattern, kind 1
inline constexpr KytDataFormat kKytFormatSeqControlVoltage{0, FourCC("CvCV"), false};  // pattern, kind 3

constexpr int kKytDataFormatCount = 12;
// The twelve formats in creation order.
extern const KytDataFormat* const kKytDataFormats[kKytDataFormatCount];

// The format of a type code, or null when the program has none.
const KytDataFormat* KytFindDataFormat(OSType type);

// The pattern format of a sequencer kind: 1 dual gate, 2 single gate,
// 3 control voltage, any other kind the default pattern format.
const KytDataFormat& KytSequencerPatternFormat(int sequencerKind);
