// Drag and clipboard data formats.
#include "toolkit/kyt_data_format.h"

// Lists the clipboard and drag formats in one table and answers lookups by type code, with a
// search of that table, or by sequencer kind, with a switch.
const KytDataFormat* const kKytDataFormats[kKytDataFormatCount] = {
    &kKytFormatText,    &kKytFormatBuilder,  &kKytFormatXml,          &kKytFormatDatabase,
    &kKytFormatFileUrl, &kKytFormatHfs,      &kKytFormatClipName,     &kKytFormatSeqSong,
    &kKytFormatSeqPattern, &kKytFormatSeqSingleGate, &kKytFormatSeqDualGate, &kKytFormatSeqControlVoltage,
};

const KytDataFormat* KytFindDataFormat(OSType type)
{
    // Only the type is compared; the twelve codes all differ, so the first match is the sole one.
    for (const KytDataFormat* f : kKytDataFormats)
        if (f->type == type)
            return f;
    return nullptr;
}

const KytDataFormat& KytSequencerPatternFormat(int sequencerKind)
{
    switch (sequencerKind) {
    case 1: return kKytFormatSeqDualGate;
    case 2: return kKytFormatSeqSingleGate;
    case 3: return kKytFormatSeqControlVoltage;
    default: return kKytFormatSeqPattern;
    }
}
