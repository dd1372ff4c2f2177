// "reverb" (Tube Reverb): three tubes meeting at one junction, the source
// and the listening point at the junction, the far ends radiating. Its
// output is the direct signal minus the junction's weighted sum of the
// waves returning from the tubes. damping_coef (resonator_module.h) is 0
// until a message or the state text sets it.
#pragma once
#include "modules/wave_guide/resonator_module.h"

// UI thread. Creation text: sample rate (Hz), block size,
// radius and length (m) of tubes 1, 2 and 3, instance name. One input, one
// output. Null, with a report, for a radius or length that is not finite,
// not above 0 or beyond the limits, or when memory runs out.
t_module* create_reverb(const char* text);

extern const t_type_record reverb_type;
