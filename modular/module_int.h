// Internals of the module record shared with its tests.
#pragma once
#include <cstddef>

// The allocator behind module_init and module_add_parameter (calloc); tests
// replace it to make the Nth allocation fail. Results are released with free.
extern void* (*module_calloc)(size_t count, size_t size);
