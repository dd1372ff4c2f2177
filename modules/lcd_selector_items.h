// The label lists of the LCD-style selectors and displays of panel layouts:
// a double quote, every label the LCD can show back to back, each exactly as
// wide as the directive's label width, and a closing double quote.
#pragma once
#include <cstdint>
#include <string>

// The list of one kind:
//   0 play modes " FWD", " BWD", "PEND", "RDM1", "RDM2" (width 4)
//   1 " -- " then the play modes (width 4)
//   2 "--" then the patterns A1 … D8 (width 2)
//   3 "-", "S", "E" (width 1)
//   4 "--" then 1 … 99 (width 2)
//   5 1 … 99 (width 2)
//   6 the digits 0 … 9 (width 1)
//   7 1 … 999 (width 3)
//   8 0 … 127 (width 3)
// Numbers are right-aligned, padded with blanks. Any other kind gives the
// empty text, without quote characters. Keeps no state; any thread (it
// allocates: never on the audio thread). Lets a failed allocation pass.
std::string lcd_selector_items(uint32_t kind);
