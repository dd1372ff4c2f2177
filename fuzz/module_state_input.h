// What the module-type fuzzers share: a panel writer that takes every report,
// and a module built from the fuzz text as its creation string or read from
// it as its state block.
#pragma once
#include "framework/kyt_queue.h"
#include "modular/module.h"

#include <sstream>
#include <string>

namespace fuzz {

class NullWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message&) override { return true; }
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

}  // namespace fuzz
