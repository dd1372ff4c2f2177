// The system version the toolkit's drawing code asks about. This build stands
// in for a current system: every branch meant for newer systems is built and
// the older ones are not.
#pragma once
#include <cstdint>

// 'sysv' form: 0x1090 is 10.9.0.
inline constexpr uint32_t KytSystemVersion = 0x1090;
