// Feeds arbitrary text to the default state reader of a module holding every
// parameter class: it must end, and no value may become non-finite or, where
// the class clamps, leave its range.
#include "modular/module.h"
#include "modular/parameter.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The parameters live inside the module, so the pointers handed to module_add_parameter are good
// only until the members are destroyed.
struct t_fuzz_module : t_module {
    LinearFloatParameter linear;
    SquareFloatParameter square;
    ExponentialFloatParameter exponential;
    LinearIntParameter integer;
    SmoothParameter smooth;
    StringParameter file;
};

void check(bool ok)
{
    if (!ok)
        abort();
}

// Both bounds are inclusive, and NaN or infinity fails before the range is looked at.
void check_clamped(Parameter& p, float low, float high)
{
    const float v = p.GetValue();
    check(std::isfinite(v) && v >= low && v <= high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* m = module_alloc<t_fuzz_module>();
    module_init(m, 0, 0);
    // free() runs no destructors, so the members need this slot to be cleaned up before the memory
    // goes.
    m->slots.destroy = module_destroy_members<t_fuzz_module>;
    m->state_guard = 0;
    // The limits given to the first four are repeated in the check_clamped calls below; change
    // both together.
    m->linear.Init(1, -1, 1, 0, "linear", kDisplayPlain);
    m->square.Init(2, 20, 20000, 440, "square", kDisplayHertz);
    m->exponential.Init(3, 32, 4096, 440, "exponential", kDisplayHertz);
    m->integer.Init(4, 0, 7, 3, "integer", kDisplayPosition);
    m->smooth.Init(5, 0, 1, 0.5f, 100, "smooth", kDisplayPercent);
    m->file.Init(6, 16, "", "file");
    module_add_parameter(m, &m->linear, 0);
    module_add_parameter(m, &m->square, param_guarded);
    module_add_parameter(m, &m->exponential, 0);
    module_add_parameter(m, &m->integer, 0);
    module_add_parameter(m, &m->smooth, 0);
    module_add_parameter(m, &m->file, 0);

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // No reader is set here, so the one already in the slot runs, once all six parameters are in
    // the list.
    m->slots.read_state(m, in);

    check_clamped(m->linear, -1, 1);
    check_clamped(m->square, 20, 20000);
    check_clamped(m->exponential, 32, 4096);
    check_clamped(m->integer, 0, 7);
    // No range is asked of this one, only that it rests at its target after a read; equality with
    // a finite current makes the target finite too.
    check(std::isfinite(m->smooth.current) && m->smooth.current == m->smooth.target);
    // The texts are dropped: formatting whatever values the input left just has to finish.
    for (Parameter* p : {static_cast<Parameter*>(&m->linear), static_cast<Parameter*>(&m->integer),
                         static_cast<Parameter*>(&m->smooth), static_cast<Parameter*>(&m->file)}) {
        (void)p->GetDisplayText();
        (void)p->GetValueText();
    }

    // The order matters: the list refers to parameters inside m, so it goes first, then the
    // members, then the memory.
    module_free_parameter_list(m);
    m->slots.destroy(m);
    free(m);
    return 0;
}
