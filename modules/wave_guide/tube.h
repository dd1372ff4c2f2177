// "tube" and "tube4": one input signal filtered by a wave-guide network, a
// single cylinder or four in series, driven at the left end of the first
// tube by an ideal pressure source and heard at the right end of the last,
// which is open (radiating) or closed. damping_coef (resonator_module.h) is
// 0 until a message or the state text sets it.
#pragma once
#include "modules/wave_guide/resonator_module.h"

// UI thread. Creation text: sample rate (Hz), block size, radius and
// length of the tube (m), ending (non-zero open, 0 closed), instance name.
// One input, one output: the wave the ending sends back into the tube. Null,
// with a report, for a radius or length that is not finite, not above 0 or
// beyond the limits (wave_guide_limits.h), or when memory runs out.
t_module* create_tube(const char* text);

// UI thread. Creation text: sample rate, block
// size, radius and length of tubes 1 to 4 in turn, ending of tube 4, name.
// Three two-branch junctions (k = (S_L - S_R) / (S_L + S_R)); the output is
// 3 x the wave leaving the right end of tube 4. Null as create_tube.
t_module* create_tube4(const char* text);

extern const t_type_record tube_type;
extern const t_type_record tube4_type;
