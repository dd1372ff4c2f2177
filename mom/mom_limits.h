// Limits of the MOM compiler and virtual machine, each with its reason. Bad
// or hostile MOM text meets one of these as a clear error, never a crash,
// hang or runaway allocation.
#pragma once

#include "modular/engine_limits.h"

// Static cells of an instrument's run. Static variables, typedefs and every
// predeclared name take cells here; a text whose layout exceeds them is
// refused when its compilation ends.
constexpr int kMomStaticCells = 10000;

// Nested scopes open at once (function, module and main scopes count with
// their blocks). The scope stacks were sized for this; deeper nesting is a
// compile error.
constexpr int kMomMaxScopes = 128;

// Parser stack: starts with room for 200 states and doubles up to 10000;
// beyond that "parser stack overflow".
constexpr int kMomParserInitialDepth = 200;
constexpr int kMomParserMaxDepth = 10000;

// Largest MOM text the compiler reads. Generated instruments with many voices
// stay far below it; it bounds memory for anything handed to us.
constexpr long kMomMaxTextBytes = 64L * 1024 * 1024;

// Largest width of one declared value, in cells. Widths are products of array
// sizes; the bound keeps the arithmetic in int and any frame addressable.
constexpr long kMomMaxValueWidth = 1000000;

// Largest inlet or outlet count of a module type (main's included). The
// engine refuses containers with more ports; the compiler refuses them first,
// with the line, and keeps every count of a type descriptor far from INT_MAX.
constexpr int kMomMaxPortCount = kContainerPortsMax;

// Error lines kept in a compile result; later ones are still logged. A huge
// text with an error on every line must not hold them all in memory.
constexpr int kMomMaxKeptErrors = 10000;

// Largest code array, in instructions. One token emits a handful, so this is
// far above what any text under kMomMaxTextBytes produces in practice.
constexpr int kMomMaxInstructions = 64 * 1024 * 1024;

// Run limits of the virtual machine. Runaway loops end after the instruction
// budget; runaway recursion ends at the operand, data or string stack limit.
constexpr long long kMomInstructionBudget = 100000000LL;
constexpr int kMomMaxOperandCells = 1000000;
constexpr int kMomMaxDataCells = 1000000;
constexpr int kMomMaxStringBytes = 4 * 1024 * 1024;
