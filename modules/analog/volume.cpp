// "volume" and "knob": a registered square-law parameter drives a gain ramp.
// Threads: tick, process, handle_message and get_parameter_message run on
// the audio thread; creators, state text and set_sample_rate on the UI thread.
#include "modules/analog/volume.h"

#include "modular/denormal_guard.h"
#include "modules/analog/module_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kVolumeRampLength = 4000;

t_volume* as_volume(t_module* m) { return static_cast<t_volume*>(m); }

void volume_tick(t_module* m)
{
    t_volume* v = as_volume(m);
    if (!m->buffers)
        return;
    ramp_advance(&v->ramp);
    *m->buffers[1].samples = *m->buffers[0].samples * v->ramp.current + denormal_guard_next();
}

void volume_process(t_module* m, int n)
{
    t_volume* v = as_volume(m);
    if (!m->buffers)
        return;
    const float* in = m->buffers[0].samples;
    float* out = m->buffers[1].samples;
    t_ramp r = v->ramp;
    int32_t guard = denormal_guard_load_index();
    for (int i = 0; i < n; ++i) {
        ramp_advance(&r);
        out[i] = in[i] * r.current + denormal_guard_step(guard);
    }
    denormal_guard_store_index(guard);
    v->ramp = r;
}

void start_towards(t_volume* v, float gain)
{
    if (std::isfinite(gain))
        ramp_start(&v->ramp, gain);
}

int volume_handle_message(t_module* m, t_message* message)
{
    t_volume* v = as_volume(m);
    float position;
    if (!analog_message_position(message, &position))
        return 0;
    if (message->index == 1) {
        v->amplitude.SetPositionFloat(position);
        start_towards(v, v->amplitude.GetValue());
    } else if (message->index == 2) {
        // Unity for the signal only: the panel keeps showing the parameter.
        ramp_start(&v->ramp, 1.0f);
        if (m->commit && m->gui)
            m->gui->PushParameter(m, 1);
    }
    return 0;
}

// A value read from state text takes effect at once; any other change ramps.
void volume_parameter_changed(t_module* m, int index, int cause)
{
    t_volume* v = as_volume(m);
    if (index != 1)
        return;
    const float gain = v->amplitude.GetValue();
    if (cause == parameter_from_state) {
        if (std::isfinite(gain))
            ramp_jump(&v->ramp, gain);
    } else {
        start_towards(v, gain);
    }
}

void volume_reset(t_module* m)
{
    t_volume* v = as_volume(m);
    ramp_jump(&v->ramp, v->ramp.target);
}

}  // namespace

t_module* create_volume(const char* spec)
{
    float fs = 44100.0f, gain = 0.0f;
    int block = 1024, option = 0;
    char name[64] = "";
    if (creation_scan(spec, "%f %d %f %d %63s", &fs, &block, &gain, &option, name) != 5)
        creation_scan(spec, "%f %d %f %63s", &fs, &block, &gain, name);
    if (!valid_rate(fs) || !std::isfinite(gain))
        return nullptr;
    auto* v = analog_module_new<t_volume>("volume", name, 1, 1);
    if (!v)
        return nullptr;
    v->slots.tick = volume_tick;
    v->slots.process = volume_process;
    v->slots.handle_message = volume_handle_message;
    v->slots.parameter_changed = volume_parameter_changed;
    v->slots.reset = volume_reset;
    v->fs = fs;
    v->amplitude.Init(1, 0.0f, 2.0f, gain, "amplitude", kDisplayGainDecibel);
    // The ramp first, so the registration's change call finds nothing to ramp.
    ramp_init(&v->ramp, v->amplitude.GetValue(), kVolumeRampLength);
    module_add_parameter(v, &v->amplitude, 0);
    return v;
}

t_module* create_knob(const char* spec)
{
    t_module* m = create_volume(spec);
    if (!m)
        return nullptr;
    char* type_name = strdup("knob");
    if (!type_name) {
        module_free_tree(m);
        return nullptr;
    }
    free(m->type_name);
    m->type_name = type_name;
    return m;
}
