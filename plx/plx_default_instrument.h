// The "Default_Instrument" preference: the item id of the instrument (or, in
// registries that use performances, the performance) that the start-up opens.
#pragma once
#include <cstdint>

// The stored id; 1153 when the value is absent or unreadable, as at start-up,
// and 0 without a registry.
int32_t PlxGetDefaultInstrument();
// Stores the id (0: none); false without a registry or when it cannot be stored.
bool PlxSetDefaultInstrument(int32_t id);
