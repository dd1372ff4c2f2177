// The engine's limits, each with its reason. Readers of outside text (module
// state text, MIDI-link text) refuse what lies beyond them instead of growing
// without bound.
#pragma once

// Module indices run 1..4095: a message addresses a module by a small integer
// that indexes a fixed table. Every voice clone takes one.
constexpr int kModuleIndexCount = 4096;
constexpr int kModuleIndexMax = kModuleIndexCount - 1;
// The output bus's modules are addressed from outside as this base plus their
// index in the bus's own table.
constexpr int kOutputBusIdBase = 0x7FFF0000;

// MIDI-link table: rows 1..16 are MIDI channels 1..16, row 17 the current
// channel; columns 0..127 controllers, 128 channel pressure, 129 pitch bend.
constexpr int kLinkRows = 17;
constexpr int kLinkColumns = 130;
constexpr int kLinkLists = kLinkRows * kLinkColumns;

// Inlets and outlets of one container: far more than any sub-patch has, small
// enough that a typo in a specification cannot allocate gigabytes of slots.
constexpr int kContainerPortsMax = 1024;

// Instance names: the creation text reader (modular/creation_args.h) reads at
// most this many characters of one.
constexpr int kInstanceNameMax = 63;
// A word of state or link text (type name, instance name, value text). Value
// texts of text parameters are Base64 of a file location: 4096 bytes of
// location need 5464, so this leaves room.
constexpr int kStateWordMax = 16384;
// Containers enclosing one module in MIDI-link text. Real instruments nest a
// handful of levels; deeper text is refused.
constexpr int kLinkPathDepthMax = 64;

// Containers enclosing one module of a built tree (the root encloses every
// other module; it is at depth 0). A module deeper than this could not be
// named in link text, and a self-instantiating MOM module would otherwise
// build a tree as deep as its text asks. The build stops at the first module
// past it.
constexpr int kModuleDepthMax = kLinkPathDepthMax;
// Modules of one built tree: each takes an index of the module index table,
// so a tree with more could not address them all. The build stops at the
// first module past it (after the table's own warning).
constexpr int kModuleCountMax = kModuleIndexMax;

// Samples per wire buffer and per rendered sub-block.
constexpr int kEngineBlockSize = 1024;

// What building one instrument may ask for. Every module within its own
// bounds is cheap, but a text may ask for thousands of them: the build counts
// what its modules allocate and what their modal builders compute, and stops
// with an error naming the module that went past either budget.
//
// Bytes of module records and the buffers their creators allocate (delay
// lines, tube cells, modal matrices, tables). The largest factory instrument
// needs a few tens of MiB; build_budget_set_memory raises the bound.
constexpr long long kBuildMemoryBudgetDefault = 1LL << 30;
// Work of the modal builders, counted as the sum of n³ over every modal
// object of n modes (their matrix products and inversions): about 7 ns per
// unit here, so the whole instrument's modal set-up stays under two seconds.
// Sixteen objects of 256 modes, or thousands of small ones, fit.
constexpr long long kBuildModalCostBudget = 16LL * 256 * 256 * 256;

// Largest module state text read as a whole (library entries, exchange files,
// host chunks, --state files). A text far beyond any real instrument's is
// refused before it is read.
constexpr long long kStateTextMaxBytes = 16LL * 1024 * 1024;
