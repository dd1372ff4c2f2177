// What the writer, the reader and the importer of exchange documents share:
// the version numbers a document carries, the document type's name, and the
// bounds on documents, which come from outside (files another installation
// wrote, drag data of another process).
#pragma once
#include <cstddef>
#include <string>

// The format version the writer writes, and the program version it stamps on
// the root; the importer compares a file's program version with the latter.
constexpr int kPlxExchangeFormatVersion = 2;
constexpr int kPlxExchangeAppVersionMajor = 4;
constexpr int kPlxExchangeAppVersionMinor = 1;
constexpr int kPlxExchangeAppVersionRevision = 8;

// The document type's name (the root element's name): the registry's
// exchange-file type, or the product's own when no registry is set up
// (tools, fuzzers), so a document is never written without a root name.
std::string PlxExchangeFileType();

// Largest document text a caller hands to the reader, and the most an
// exchange file may inflate to: a whole factory library exports to a few
// megabytes, and a bound keeps a small gzip bomb from taking the machine.
constexpr size_t kPlxExchangeMaxBytes = size_t(256) << 20;

// Deepest nesting of entities (patch, folder, preset, MIDI link, performance,
// module) the reader follows: folders in folders, patches in patches. The
// writer's own documents stay far below it; deeper input is refused.
constexpr int kPlxExchangeMaxEntityDepth = 64;
