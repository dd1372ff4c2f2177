// What the module-type fuzzers share: a panel writer that takes every report,
// and a module built from the fuzz text as its creation string or read from
// it as its state block.
#pragma once
#include "framework/kyt_queue.h"
#include "modular/module.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace fuzz {

class NullWriter : public KytGuiQueueWriter {
public:
    // A text copy is the writer's to free.
    bool Push(const t_message& message) override
    {
        if (message.kind == message_text_copy)
            free(message.value.text);
        return true;
    }
};

// Creates a module with text as its creation string (as_spec), or with spec
// and then text read as its state block and the state written back. The
// module reports, committed, to writer. Null when the creator refuses.
inline t_module* create_from_text(t_module* (*create)(const char*), const char* spec, const std::string& text,
                                  bool as_spec, KytGuiQueueWriter& writer)
{
    t_module* m = create(as_spec ? text.c_str() : spec);
    if (!m)
        return nullptr;
    m->gui = &writer;
    m->commit = 1;
    if (!as_spec) {
        std::istringstream in(text);
        m->slots.read_state(m, in);
        std::ostringstream out;
        m->slots.write_state(m, out, "  ");
    }
    return m;
}

// The input as the module-type fuzzers read it: byte 0 picks an entry of
// types (each with create and spec), bit 0 of byte 1 whether the rest is a
// creation string or a state block. The entry goes to *picked. Null for an
// input shorter than two bytes or when the creator refuses.
template <class Type, size_t N>
t_module* create_from_input(const Type (&types)[N], const uint8_t* data, size_t size, KytGuiQueueWriter& writer,
                            const Type** picked)
{
    if (size < 2)
        return nullptr;
    const Type& type = types[data[0] % N];
    *picked = &type;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    return create_from_text(type.create, type.spec, text, data[1] & 1, writer);
}

}  // namespace fuzz
