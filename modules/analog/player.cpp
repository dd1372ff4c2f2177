// The sample player module: block rendering under the atomic gate, messages,
// deferred loading on the interface thread, state text.
#include "modules/analog/player.h"

#include "framework/kyt_file_utils.h"
#include "framework/kyt_path_variables.h"
#include "framework/kyt_report.h"
#include "framework/kyt_sound_file_reader.h"
#include "framework/kyt_sound_location.h"
#include "framework/kyt_utf8_converter.h"
#include "modular/engine_limits.h"
#include "modular/module_tree.h"
#include "modules/module_support.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <istream>
#include <ostream>

namespace {

constexpr const char* kSource = "modules/analog/player_module";
constexpr const char* kEmpty = "empty";

// Samples the reader did not deliver: the float whose four bytes are 0x01
// (about 2.37e-38), not zero.
constexpr float kUndeliveredSample = std::bit_cast<float>(0x01010101u);

constexpr float kGateThreshold = 0.1f;

// A warning shown at most once in this many seconds (one time per text).
constexpr time_t kWarningPause = 6;
time_t missingWarningTime = 0;
bool missingWarningShown = false;
time_t locationWarningTime = 0;
bool locationWarningShown = false;

t_player* as_player(t_module* m)
{
    return static_cast<t_player*>(m);
}

bool is_clone(const t_player* p)
{
    return p->master != nullptr;
}

// UI thread. True when the warning may be shown now; notes the time.
bool warning_due(time_t& last, bool& shown)
{
    const time_t now = time(nullptr);
    if (shown && now - last < kWarningPause && now >= last)
        return false;
    last = now;
    shown = true;
    return true;
}

// Where the number of a state word starts: past leading blanks and a '+'
// sign, which from_chars does not take.
const char* number_start(const std::string& text)
{
    const char* s = text.c_str();
    const char* end = s + text.size();
    while (s < end && (*s == ' ' || *s == '\t'))
        ++s;
    if (s < end && *s == '+')
        ++s;
    return s;
}

// Numbers of state and creation text, in the C locale whatever the process
// locale. atof: leading blanks, an optional sign, the longest number; 0 when
// there is none.
double text_to_double(const std::string& text)
{
    double v = 0;
    if (std::from_chars(number_start(text), text.c_str() + text.size(), v).ec != std::errc())
        return 0;
    return v;
}

// atoi: leading blanks, an optional sign, digits; 0 when there are none;
// values beyond the int range saturate.
int text_to_int(const std::string& text)
{
    const char* s = number_start(text);
    const char* end = text.c_str() + text.size();
    long long v = 0;
    const auto r = std::from_chars(s, end, v);
    if (r.ec == std::errc::result_out_of_range)
        return (s < end && *s == '-') ? INT_MIN : INT_MAX;
    if (r.ec != std::errc())
        return 0;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// "%g" with 6 significant digits, C locale.
std::string float_text(float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// The engine rate as the reader takes it: negative (and NaN) give 0.
UInt32 reader_rate(float rate)
{
    if (!(rate > 0))
        return 0;
    if (rate >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return UInt32(rate);
}

bool playing(const t_player* p)
{
    return (p->flags & (player_playing | player_enabled)) == (player_playing | player_enabled);
}

int gate_mode_position(int flags)
{
    switch (flags & player_gate_mode_mask) {
    case player_trigger_mode: return 1;
    case player_gate_mode: return 2;
    default: return 0;
    }
}

void set_gate_mode(t_player* p, int mode)
{
    p->flags &= ~player_gate_mode_mask;
    if (mode == 1)
        p->flags |= player_trigger_mode;
    else if (mode != 0)
        p->flags |= player_gate_mode;
}

void set_bit(t_player* p, int bit, bool on)
{
    p->flags = on ? (p->flags | bit) : (p->flags & ~bit);
}

// Any thread. A new glide towards t over the ramp length; none when t is the gain now.
void set_volume_target(t_player* p, float t)
{
    ramp_start(&p->volume, t);
}

// Any thread (the audio thread inside the gate, the interface thread while it
// loads). Reports the panel's values when the module has a panel.
void player_report(t_player* p)
{
    if (!p->commit || !p->gui)
        return;
    for (const int index : {1, 3, 4, 6, 7, 11, 8, 9, 13})
        p->gui->PushParameter(p, index);
    p->gui->PushText(p, 5, p->base_name);
}

// UI thread. Replaces the file name, with the gate closed: the audio thread
// reads it when it reports.
void set_file_name(t_player* p, const std::string& name)
{
    p->gate->Enter(false);
    const size_t n = std::min(name.size(), size_t(kPlayerFileNameSize - 1));
    memcpy(p->file_name, name.data(), n);
    p->file_name[n] = 0;
    p->base_name = KytFindFileName(p->file_name);
    p->gate->Leave(false);
}

// UI thread. Opens the location (or, when none is given, reopens the file
// name, or drops the reader when the file name is "empty") and installs the
// reader. The location stays the caller's.
void player_load(t_player* p, const std::string* location)
{
    if (!location && strcmp(p->file_name, kEmpty) == 0) {
        p->gate->Enter(false);
        KytGenericSoundSource* old = p->source;
        p->source = nullptr;
        p->gate->Leave(false);
        delete old;
        return;
    }
    const std::string path = location ? *location : std::string(p->file_name);
    KytGenericSoundSource* source = nullptr;
    // A longer path would be cut short in the file name and saved as another file.
    if (path.size() < size_t(kPlayerFileNameSize) && path.find('\0') == std::string::npos) {
        try {
            source = new KytGenericSoundSource(path.c_str(), reader_rate(p->sample_rate), 2);
        } catch (const std::exception&) {
            source = nullptr;
        }
    }
    if (!source) {
        if (!is_clone(p))
            KytReportWarning(nullptr, kSource, __LINE__, "Can't open audio file %s.", path.c_str());
        return;
    }
    const int bits = source->GetBitsPerSample();
    const int channels = source->GetChannelCount();
    const UInt32 fileRate = source->GetSampleRate();

    p->gate->Enter(false);
    if (location) {
        memcpy(p->file_name, location->c_str(), location->size() + 1);
        p->base_name = KytFindFileName(p->file_name);
    }
    KytGenericSoundSource* old = p->source;
    p->source = source;
    p->gate->Leave(false);
    delete old;  // the audio thread can no longer reach it

    if (fileRate != reader_rate(p->sample_rate) && !is_clone(p))
        KytReportWarning(nullptr, kSource, __LINE__,
                         "Sampling rate of %s differs from the current sampling rate. The sound will be played out "
                         "of tune.",
                         p->base_name);
    if (p->gui) {
        p->gui->PushInt(p, 6, bits == 8);
        p->gui->PushInt(p, 7, bits == 16);
        p->gui->PushInt(p, 8, channels == 1);
        p->gui->PushInt(p, 9, channels == 2);
        p->gui->PushText(p, 5, p->base_name);
    }
}

// UI thread. The voice clones, then the player, load the location (null:
// reload or drop, as player_load); the location is freed afterwards.
void player_load_all(t_player* p, std::string* location)
{
    for (t_module_clone* c = p->clones; c; c = c->next)
        if (c->module)
            player_load(as_player(c->module), location);
    player_load(p, location);
    delete location;
}

// UI thread, a deferred call: frees a location that a newer file message replaced.
void player_free_location(void* location, void*)
{
    delete static_cast<std::string*>(location);
}

// Audio thread. Reads k samples into the outputs from offset on (while
// playing), else lets the reader finish a seek; undelivered samples get the
// fill value. True when the reader delivered any.
bool player_read(t_player* p, KytGenericSoundSource* source, float* left, float* right, int offset, int k)
{
    if (k <= 0)
        return false;
    int delivered = 0;
    if (playing(p)) {
        int frames = k;
        float* buffers[2] = {left + offset, right + offset};
        const bool more = source->Read(&frames, buffers);
        delivered = std::clamp(frames, 0, k);
        if (!more) {
            p->flags &= ~player_playing;
            player_report(p);
            source->Seek(0);
        }
    } else {
        source->Update();
    }
    std::fill(left + offset + delivered, left + offset + k, kUndeliveredSample);
    std::fill(right + offset + delivered, right + offset + k, kUndeliveredSample);
    return delivered > 0;
}

// Audio thread. One block of n samples.
void player_process(t_module* m, int n)
{
    t_player* p = as_player(m);
    if (!m->buffers || n <= 0)
        return;
    const float* in = m->buffers[0].samples;
    float* left = m->buffers[1].samples;
    float* right = m->buffers[2].samples;

    const bool entered = p->gate->Enter(true);
    KytGenericSoundSource* source = entered ? p->source : nullptr;
    if (!source) {
        std::fill(left, left + n, 0.0f);
        std::fill(right, right + n, 0.0f);
        if (entered && p->command != player_no_command) {
            p->command = player_no_command;  // nothing to play: the panel learns so
            player_report(p);
        }
        p->gate->Leave(true);
        return;
    }

    if (p->command != player_no_command) {
        source->Seek(0);
        set_bit(p, player_playing, p->command == player_play);
        p->command = player_no_command;
        player_report(p);
    }
    source->SetLoop((p->flags & player_loop) != 0);

    bool read = false;
    int from = 0;
    const int mode = p->flags & player_gate_mode_mask;
    if (mode == player_trigger_mode || mode == player_gate_mode) {
        bool high = (p->flags & player_gate_was_high) != 0;
        for (int i = 0; i < n; ++i) {
            const bool g = double(in[i]) > double(kGateThreshold);
            if (g == high)
                continue;
            read |= player_read(p, source, left, right, from, i - from);
            if (g) {
                source->Seek(0);
                p->flags |= player_playing;
                player_report(p);
            } else if (mode == player_gate_mode) {
                p->flags &= ~player_playing;
                player_report(p);
            }
            from = i;
            high = g;
        }
    }
    read |= player_read(p, source, left, right, from, n - from);
    set_bit(p, player_gate_was_high, double(in[n - 1]) > double(kGateThreshold));

    if (read) {
        t_ramp volume = p->volume;
        for (int i = 0; i < n; ++i) {
            ramp_advance(&volume);
            left[i] *= volume.current;
            right[i] *= volume.current;
        }
        p->volume = volume;
    } else {
        ramp_jump(&p->volume, p->volume.target);
        p->volume.length = kPlayerRampLength;
    }
    p->gate->Leave(true);
}

// Audio thread. A file message: the text becomes the pending location and a
// deferred load is posted. The text object is taken over when the message
// owns it, else copied.
void player_file_message(t_player* p, t_message* message)
{
    auto* text = static_cast<std::string*>(message->value.p);
    const bool owned = (message->extra.i & 0xFF) != 0;
    if (is_clone(p))
        return;  // the master, which receives the record after its clones, loads for them
    if (!p->commit || !text || message->kind != message_text) {
        if (owned && message->kind == message_text) {
            delete text;
            message->value.p = nullptr;
        }
        return;
    }
    std::string* location = text;
    if (owned) {
        message->value.p = nullptr;
    } else {
        try {
            location = new std::string(*text);
        } catch (...) {
            return;  // no memory for the copy: the message is dropped
        }
    }
    if (std::string* replaced = p->pending.exchange(location)) {
        // A newer file before the interface loaded the older one: the
        // interface frees the older one.
        t_message retire{};
        retire.kind = message_deferred_call;
        retire.index = kPlayerFileMessage;
        retire.module = p->index;
        retire.value.call = player_free_location;
        retire.extra.p = replaced;
        if (!p->gui || !p->gui->Push(retire))
            delete replaced;
    }
    p->load_request.store(1, std::memory_order_release);
    if (p->gui) {
        t_message call{};
        call.kind = message_deferred_call;
        call.index = kPlayerFileMessage;
        call.module = p->index;
        call.value.call = player_load_request;
        call.extra.p = p;
        p->gui->Push(call);
    }
}

// Rows. Play, stop, loop, gate mode and preload read the message's raw word,
// whatever its kind.

void apply_play(t_module* m, const t_position&)
{
    as_player(m)->command = player_play;
}
int report_playing(t_module* m)
{
    return (as_player(m)->flags & player_playing) ? 1 : 0;
}
bool write_playing(t_module* m, std::string& value)
{
    value = std::to_string(as_player(m)->flags & player_playing);
    return true;
}
void read_playing(t_module* m, const std::string& value)
{
    set_bit(as_player(m), player_playing, text_to_int(value) != 0);
}

void apply_stop(t_module* m, const t_position&)
{
    as_player(m)->command = player_stop;
}
int report_nothing(t_module*)
{
    return 0;
}

void apply_loop(t_module* m, const t_position& p)
{
    set_bit(as_player(m), player_loop, p.raw.i != 0);
}
int report_loop(t_module* m)
{
    return (as_player(m)->flags & player_loop) ? 1 : 0;
}
bool write_loop(t_module* m, std::string& value)
{
    value = std::to_string(as_player(m)->flags & player_loop);
    return true;
}
void read_loop(t_module* m, const std::string& value)
{
    set_bit(as_player(m), player_loop, text_to_int(value) != 0);
}

// The volume: v^2 / 8192 of a kind 1 or a finite kind 2 position.
void apply_volume(t_module* m, const t_position& p)
{
    if (p.kind == message_int || (p.kind == message_float && std::isfinite(p.value)))
        set_volume_target(as_player(m), p.value * p.value * (1.0f / 8192.0f));
}
int report_volume(t_module* m)
{
    const double v = std::sqrt(0.5 * double(as_player(m)->volume.target)) * 127.0 + 0.5;
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), 0.0, 127.0)) : 0;
}
bool write_volume(t_module* m, std::string& value)
{
    value = float_text(as_player(m)->volume.target);
    return true;
}
void read_volume(t_module* m, const std::string& value)
{
    const float v = float(text_to_double(value));
    if (std::isfinite(v))
        set_volume_target(as_player(m), v);
}

// The lights of the open file: 8 and 16 bits, mono and stereo.
template <int Bits, int Channels>
int report_file_format(t_module* m)
{
    const KytGenericSoundSource* s = as_player(m)->source;
    if (!s)
        return 0;
    return Bits ? s->GetBitsPerSample() == Bits : s->GetChannelCount() == Channels;
}

void apply_gate(t_module* m, const t_position& p)
{
    set_gate_mode(as_player(m), p.raw.i == 0 ? 0 : p.raw.i == 1 ? 1 : 2);
}
int report_gate(t_module* m)
{
    return gate_mode_position(as_player(m)->flags);
}
bool write_gate(t_module* m, std::string& value)
{
    value = std::to_string(gate_mode_position(as_player(m)->flags));
    return true;
}
void read_gate(t_module* m, const std::string& value)
{
    const int g = text_to_int(value);
    set_gate_mode(as_player(m), g == 1 ? 1 : g == 2 ? 2 : 0);
}

void apply_preload(t_module* m, const t_position& p)
{
    set_bit(as_player(m), player_preload, p.raw.i != 0);
}
int report_preload(t_module* m)
{
    return (as_player(m)->flags & player_preload) ? 1 : 0;
}
bool write_preload(t_module* m, std::string& value)
{
    value = std::to_string(as_player(m)->flags & player_preload);
    return true;
}
void read_preload(t_module* m, const std::string& value)
{
    set_bit(as_player(m), player_preload, text_to_int(value) != 0);
}

// The file: a file message names a path to load; the state saves the file
// parameter's value, the file name abbreviated with a path variable.
void take_file(t_module* m, t_message* message)
{
    player_file_message(as_player(m), message);
}
bool write_file(t_module* m, std::string& value)
{
    t_player* p = as_player(m);
    if (!p->file_name[0]) {
        p->file.clear();
        return false;
    }
    std::string utf8;
    KytUTF8Converter::Instance().ToUtf8(p->file_name, utf8);
    p->file = KytAbbreviatePath(utf8);
    value = state_text_word(p->file);
    return true;
}

}  // namespace

// What reading a state block gathers before it loads: the location named last.
struct t_player_reading {
    std::string* location = nullptr;   // owned
    bool reload = false;
};

namespace {

// UI thread. The "file" value: the stored path found again (searched for when
// it has moved). Voice clones read the same block after their master, which
// has loaded the file for them already.
void read_file(t_module* m, const std::string& value)
{
    t_player* p = as_player(m);
    if (is_clone(p) || !p->reading)
        return;
    std::string*& location = p->reading->location;
    state_read_text_word(value, p->file);
    const std::string text = p->file;
    delete location;
    location = nullptr;
    if (text.empty() || text == kEmpty) {
        // A fresh player's state: no file, nothing to look for.
        set_file_name(p, kEmpty);
        p->reading->reload = true;
        return;
    }
    const std::string expanded = KytExpandPath(text, true, 100);
    if (expanded.empty()) {
        if (warning_due(missingWarningTime, missingWarningShown))
            KytReportWarning(nullptr, kSource, __LINE__,
                             "File \"%s\" is missing. Copy it to \"%s\" and reload the preset.",
                             KytFindFileName(text.c_str()), KytGetPathVariable("audio_library").c_str());
        return;
    }
    location = new std::string();
    KytUTF8Converter::Instance().FromUtf8(expanded, *location);
    p->reading->reload = true;
}

// UI thread. The "uri" value: a sound-file location.
void read_uri(t_module* m, const std::string& value)
{
    t_player* p = as_player(m);
    if (is_clone(p) || !p->reading)
        return;
    std::string*& location = p->reading->location;
    delete location;
    location = nullptr;
    std::string resolved = value;
    if (!KytResolveSoundLocation(resolved)) {
        if (value != "file:///empty" && value != kEmpty &&
            warning_due(locationWarningTime, locationWarningShown))
            KytReportWarning(nullptr, kSource, __LINE__,
                             "A sound file could not be loaded. The file may be missing, or the preset may have "
                             "been created with an older version of the software.");
        return;
    }
    if (resolved == kEmpty) {
        set_file_name(p, kEmpty);
        p->reading->reload = true;
        return;
    }
    location = new std::string(std::move(resolved));
    p->reading->reload = true;
}

// A rate that is not positive would open readers at rate 0.
void read_rate(t_module* m, const std::string& value)
{
    const double rate = text_to_double(value);
    if (rate > 0 && std::isfinite(float(rate)))
        as_player(m)->sample_rate = float(rate);
}

// UI thread. The rows read the block; then the file named last is loaded and
// the panel reads every value again.
int player_read_state(t_module* m, std::istream& in)
{
    t_player* p = as_player(m);
    t_player_reading reading;
    p->reading = &reading;
    type_read_rows(m, in);
    p->reading = nullptr;
    if (reading.reload)
        player_load_all(p, reading.location);
    else
        delete reading.location;
    player_report(p);
    return 0;
}

void player_set_sample_rate(t_module* m, int rate)
{
    as_player(m)->sample_rate = float(rate);
}

// UI thread, when the tree is released.
void player_destroy(t_module* m)
{
    t_player* p = as_player(m);
    delete p->source;
    p->source = nullptr;
    delete p->pending.exchange(nullptr);
    delete p->gate;
    p->gate = nullptr;
    module_destroy_members<t_player>(m);
}

constexpr t_type_argument kArguments[] = {kBlockSizeArgument};

constexpr t_param_row kRows[] = {
    {4, "volume", apply_volume, report_volume, write_volume, read_volume, row_any_kind | row_quiet},
    {3, "loop", apply_loop, report_loop, write_loop, read_loop, row_any_kind | row_quiet},
    {1, "play", apply_play, report_playing, write_playing, read_playing, row_any_kind | row_quiet},
    {13, "preload", apply_preload, report_preload, write_preload, read_preload, row_any_kind | row_quiet},
    {11, "gate", apply_gate, report_gate, write_gate, read_gate, row_any_kind | row_quiet},
    {kPlayerFileMessage, "file", nullptr, nullptr, write_file, read_file, row_unpadded, take_file},
    {2, "stop", apply_stop, report_nothing, nullptr, nullptr, row_any_kind | row_quiet},
    {6, "8bit", nullptr, report_file_format<8, 0>, nullptr, nullptr, row_quiet},
    {7, "16bit", nullptr, report_file_format<16, 0>, nullptr, nullptr, row_quiet},
    {8, "mono", nullptr, report_file_format<0, 1>, nullptr, nullptr, row_quiet},
    {9, "stereo", nullptr, report_file_format<0, 2>, nullptr, nullptr, row_quiet},
    {kStateOnly, "srate", nullptr, nullptr, nullptr, read_rate, row_read_only},
    {kStateOnly, "uri", nullptr, nullptr, nullptr, read_uri, row_read_only},
};

const char* loaded_file(t_module* m)
{
    const t_player* p = as_player(m);
    return p->source ? p->file_name : nullptr;
}

bool reader_ready(t_module* m)
{
    const t_player* p = as_player(m);
    return !p->source || p->source->IsRingFull();
}

constexpr t_file_access kFiles = {kPlayerFileMessage, kPlayerFileNameSize - 1, loaded_file, reader_ready};

}  // namespace

// The engine supplies the sample rate and the block size for this creator.
// The catalogue entry.
constexpr t_type_control kPlayerControls[] = {
    {"play", "On/Off", "Switch the player on/off"},
    {"stop", "Off", "Turn the player off"},
    {"loop", "Loop", "Loop the sample played by the player"},
    {"volume", "Volume", "Change the volume of the player"},
    {"preload", "Preload", "Preload the sound in memory"},
    {"gate", "Trig source", "Change the player trigger source"},
};
constexpr const char* kPlayerInlets[] = {"Input Trig Signal"};
constexpr const char* kPlayerOutlets[] = {"Output Left Signal", "Output Right Signal"};
constexpr t_type_entry kPlayerEntry = {
    .category = "Generators",
    .name = "Player",
    .help =
        "{{\\b Player} \\par Plays an AIFF or WAV file from disk on its left and right outlets; a mono "
        "file plays on both. \\par The gate inlet starts it as the Gate / Trig / None selector says: "
        "{\\i Gate } starts on a low-to-high transition and stops on a high-to-low one, {\\i Trig } "
        "starts on a low-to-high transition, {\\i None } ignores the inlet (use the play and stop "
        "buttons). \\par Every start plays the file again from its beginning. \\par Load a file with "
        "the eject button or drop it on the panel. \\par} ",
    .controls = kPlayerControls,
    .inlets = kPlayerInlets,
    .outlets = kPlayerOutlets,
    .layout =
        "WIDTH 98\n"
        "ACCEPT_FILE_DROP 12\n"
        "TEXT 0, 6, 0, 127, 5, empty______________\n"
        "SMALL_BLACK_KNOB 0, 17, 0, 127, 4, 1\n"
        "INTELLIGENT_EJECT_BUTTON 43, 37, 0, 1, 12, load\n"
        "PLAY_ROUNDED_BUTTON 43, 60, 0, 3, 1\n"
        "STOP_ROUNDED_BUTTON 43, 83, 0, 1, 2\n"
        "LOOP_ROUNDED_BUTTON 43, 106, 0, 3, 3\n"
        "LED 22, 95, 0, 1, 8, red\n"
        "LED 22, 105, 0, 1, 9, red\n"
        "LED 22, 115, 0, 1, 6, red\n"
        "LED 22, 125, 0, 1, 7, red\n"
        "SELECTOR3 17, 65, 0, 0, 11\n"
        "MINI_ROUNDED_BUTTON 65, 17, 0, 3, 13\n"
        "WORD 0, 44, 0, 0, 0, volume\n"
        "WORD 0, 65, 0, 0, 0, gate\n"
        "WORD 0, 73, 0, 0, 0, trig\n"
        "WORD 0, 81, 0, 0, 0, none\n"
        "WORD 30, 95, 0, 0, 0, mono\n"
        "WORD 30, 105, 0, 0, 0, stereo\n"
        "WORD 30, 115, 0, 0, 0, 8\n"
        "WORD 30, 125, 0, 0, 0, 1\n"
        "WORD 35, 125, 0, 0, 0, 6\n"
        "WORD 62, 30, 0, 0, 0, preload\n",
};

const t_type_record player_type = {
    .name = "player",
    .create = create_player,
    .inputs = 1,
    .outputs = 2,
    .rule = t_creation_rule::no_numbers,
    .arguments = kArguments,
    .slots = {.process = player_process,
              .destroy = player_destroy,
              .read_state = player_read_state,
              .set_sample_rate = player_set_sample_rate},
    .shared = shared_undeclared,
    .rows = kRows,
    .state = {.width = 9, .words = t_state_words::bounded},
    .unknown = t_unknown_report::refused,
    .files = &kFiles,
    .keeps_silence = false,
    .entry = &kPlayerEntry,
};

t_module* create_player(const char* spec)
{
    const t_creation_fields args = creation_read(player_type, spec);
    // The machine always writes a finite rate; a text that overflows one
    // would make every position of the file infinite.
    if (!args.complete() || !std::isfinite(args.rate))
        return nullptr;
    const float rate = args.rate;
    const char* const name = args.name;
    t_player* p = module_new<t_player>(player_type, name, 1, 2);
    if (!p)
        return nullptr;
    p->gate = new (std::nothrow) KytAtomicGate();
    if (!p->gate) {
        module_free_tree(p);
        return nullptr;
    }
    p->sample_rate = rate;
    p->flags = player_enabled | player_trigger_mode;
    ramp_init(&p->volume, 1.0f, kPlayerRampLength);
    p->load_request.store(0);
    p->pending.store(nullptr);
    p->command = player_no_command;
    strcpy(p->file_name, kEmpty);
    p->base_name = KytFindFileName(p->file_name);
    p->source = nullptr;
    p->reading = nullptr;
    p->file.reserve(kPlayerFileTextReserve);
    return p;
}

void player_load_request(void* player, void*)
{
    t_player* p = static_cast<t_player*>(player);
    if (!p || p->load_request.exchange(0, std::memory_order_acq_rel) != 1)
        return;
    player_load_all(p, p->pending.exchange(nullptr));
}

void player_reset_warning_times()
{
    missingWarningShown = false;
    locationWarningShown = false;
}
