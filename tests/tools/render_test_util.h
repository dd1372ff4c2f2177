// The corv-render test helpers live in tests/support/render_kit.h; this name
// stays for tests written against it.
#pragma once
#include "tests/support/render_kit.h"
