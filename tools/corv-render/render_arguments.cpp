// corv-render's command line.
#include "tools/corv-render/render_arguments.h"

#include "modular/engine_limits.h"
#include "tools/corv-render/offline_render.h"
#include "tools/corv-render/render_events.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// Turns the words after the program name into a filled RenderArguments or a single error message,
// and holds the usage text. The parser looks for a help request first, then walks the words once,
// storing options as they come and checking numbers on the spot. Rules that tie several options
// together are tested after the walk, because options may stand in any order. No file is opened
// here: paths are kept as text. The usage text spells out limits and defaults by hand, so a
// changed constant needs its line changed here too.
const char kRenderUsage[] =
    "usage: corv-render INSTRUMENT.mom [--midi FILE.mid] [--notes FILE.txt] [--rate HZ] [--block N]\n"
    "                   [--seconds S] [--host-tempo BPM] [--state FILE [--lenient]] [--player-file MODULE=FILE ...]\n"
    "                   [--write-state FILE] [--write-links FILE] [--dry] [--bus-state FILE]\n"
    "                   [--write-bus-state FILE] [--memory-budget MIB] --out OUT.wav\n"
    "       corv-render --library LIB.cvl --instrument NAME [--preset NAME | --no-preset] [--midi FILE.mid]\n"
    "                   [--notes FILE.txt] [--rate HZ] [--block N] [--seconds S] [--master-record FILE]\n"
    "                   --out OUT.wav\n"
    "       corv-render --list-types [TYPE]\n"
    "       corv-render --help\n"
    "  Renders an instrument's MOM text offline to a 16-bit stereo WAV file, through the\n"
    "  program's master chain (transport, delay, reverb, master volume 0.7, soft output curve).\n"
    "  --midi FILE    play the channel messages of a standard MIDI file\n"
    "  --notes FILE   play a note list: \"start_seconds note velocity length_seconds\" a line (channel 1)\n"
    "  --rate HZ      sample rate, 8000 to 192000 (44100)\n"
    "  --block N      samples per render call, 1 to 4096 (256); the engine renders\n"
    "                 a call in blocks of at most 1024\n"
    "  --seconds S    length (the last note's end + 1 s, or 2 s without notes)\n"
    "  --host-tempo BPM\n"
    "                 play as under a host at that tempo (above 0, at most 999): tempo-synced\n"
    "                 modules and the master transport (switched to external sync) follow it\n"
    "  --state FILE   read a module state text into the instrument before playing, as a saved\n"
    "                 instrument is restored (its players open the files it names)\n"
    "                 (a line naming a module, keyword or value the instrument does not\n"
    "                 have stops the render with FILE:LINE: ...)\n"
    "  --lenient      report those lines and skip them, as the program does\n"
    "  --player-file MODULE=FILE\n"
    "                 hand the committed player MODULE (its instance name, or the path of\n"
    "                 instance names down to it, e.g. voice1/sampler) the sound file FILE\n"
    "                 (WAV, AIFF, AIFC) before playing, after --state; may be repeated\n"
    "  --write-state FILE, --write-links FILE\n"
    "                 write the instrument's state text and MIDI-link text as they stand\n"
    "                 before the first note (after --state and --player-file), once the\n"
    "                 whole render has succeeded\n"
    "  --dry          leave the master chain out: the instrument's sends go straight to the\n"
    "                 file at unit gain, without the transport (master_sync_input reads zeros)\n"
    "  --bus-state FILE\n"
    "                 read a state text of the master chain (as --write-bus-state writes it)\n"
    "                 before playing\n"
    "  --write-bus-state FILE\n"
    "                 write the master chain's state text as it stands before the first note,\n"
    "                 once the whole render has succeeded\n"
    "  --memory-budget MIB\n"
    "                 what the instrument's modules may allocate, in MiB (1024); a build\n"
    "                 that needs more stops with an error naming the module\n"
    "  --library LIB.cvl --instrument NAME\n"
    "                 play the instrument NAME of a library file as the program opens it: its\n"
    "                 sub-patches from the library, its default preset and MIDI links (the\n"
    "                 library is never written)\n"
    "  --preset NAME  the instrument's preset NAME in place of its default; --no-preset: none\n"
    "  --master-record FILE\n"
    "                 the master recorder records into FILE (.wav or .aiff) from the first\n"
    "                 block, as if the user had chosen it\n"
    "  --out FILE     the WAV file to write\n"
    "  --list-types [TYPE]\n"
    "                 print every module type (or TYPE) with its inlets, outlets, creation\n"
    "                 arguments and parameters, their state-text keywords and ranges (Markdown)\n"
    "  --help         print this and exit\n"
    "  Exit status: 0 written, 1 an input could not be read, built or rendered (an error\n"
    "  while building, such as a wire to a pin that does not exist, included; nothing is\n"
    "  written then), 2 bad arguments, 130 interrupted (143 terminated, 129 hung up; nothing\n"
    "  is written then either).\n";

namespace {

// Accepts a word only when the whole of it is the number: "44100x" stops at the x, so ptr is not
// end and the result is false. std::from_chars ignores the locale and takes no leading blank or
// '+', and a number too large for T comes back as an error code. With trailing text value may
// already have been changed, so callers must not use it after false.
template <class T>
bool parse_number(const std::string& word, T& value)
{
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// MODULE=FILE: split at the first '=' (instance names hold none); the
// module path at '/', with no empty name.
bool parse_player_file(const std::string& value, std::vector<std::string>& path, std::string& file)
{
    // Later '=' signs stay in the file name: "voice1/sampler=a=b.wav" gives the path voice1,
    // sampler and the file "a=b.wav".
    const size_t equals = value.find('=');
    // Refuses a value with no '=', with nothing before it or with nothing after it.
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
        return false;
    file = value.substr(equals + 1);
    const std::string module = value.substr(0, equals);
    size_t from = 0;
    // Each turn takes the name between from and the next '/'. For "voice1/sampler" the first turn
    // finds the slash at 6 and stores "voice1"; the second starts at 7, finds no slash, stores
    // "sampler" and ends. A leading, doubled or trailing '/' yields an empty name and fails, with
    // the earlier names already in path, so the caller must drop path on false.
    for (;;) {
        const size_t slash = module.find('/', from);
        const std::string name = module.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (name.empty())
            return false;
        path.push_back(name);
        if (slash == std::string::npos)
            return true;
        from = slash + 1;
    }
}

}  // namespace

// On false, out holds whatever was read up to the bad word, so it is of use to the caller only
// after true. An option given twice keeps its last value, except --player-file, which adds an
// entry each time.
bool parse_render_arguments(const std::vector<std::string>& args, RenderArguments& out, std::string& error)
{
    // Starts from the defaults, so a reused object brings no values along; player_files in
    // particular is only ever appended to below.
    out = RenderArguments{};
    // Help wins over whatever else is there, a bad value included.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        out.help = true;
        return true;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--list-types") {
            // Must be the first word, with one more at most, and that one may not begin with '-'.
            // Returning from here skips the checks after the loop, which would otherwise demand an
            // instrument and an output file.
            if (i != 0 || args.size() > 2 || (args.size() == 2 && args[1].rfind('-', 0) == 0)) {
                error = "--list-types takes one module type name at most, and no other option";
                return false;
            }
            out.list_types = true;
            if (args.size() == 2)
                out.list_type = args[1];
            return true;
        }
        if (a == "--dry") {
            out.dry = true;
            continue;
        }
        if (a == "--lenient") {
            out.lenient = true;
            continue;
        }
        if (a == "--no-preset") {
            out.no_preset = true;
            continue;
        }
        // The size test lets a lone "-" through as a plain word, which is then taken as the
        // instrument's file name.
        if (a.size() > 1 && a[0] == '-') {
            // This list guards the chain below, whose last branch tests no name and reads whatever
            // is left as --seconds. A new option with a value has to be added in both places: if
            // it were only here, its value would be parsed as a length.
            if (a != "--bus-state" && a != "--write-bus-state" && a != "--midi" && a != "--notes" && a != "--rate" && a != "--block" && a != "--seconds" &&
                a != "--out" && a != "--state" && a != "--player-file" && a != "--write-state" &&
                a != "--write-links" && a != "--host-tempo" && a != "--memory-budget" && a != "--library" &&
                a != "--instrument" && a != "--preset" && a != "--master-record") {
                error = "unknown option " + a;
                return false;
            }
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Steps i past the value, so the loop does not read it again as an option or an
            // instrument. The value is taken as it stands even when it begins with '-', which lets
            // "--rate -5" reach the range message.
            const std::string& value = args[++i];
            if (a == "--library") {
                out.library = value;
            } else if (a == "--instrument") {
                out.library_instrument = value;
            } else if (a == "--preset") {
                out.preset = value;
            } else if (a == "--master-record") {
                out.master_record = value;
            } else if (a == "--midi") {
                out.midi = value;
            } else if (a == "--notes") {
                out.notes = value;
            } else if (a == "--out") {
                out.out = value;
            } else if (a == "--state") {
                out.state = value;
            } else if (a == "--write-state") {
                out.write_state = value;
            } else if (a == "--write-links") {
                out.write_links = value;
            } else if (a == "--bus-state") {
                out.bus_state = value;
            } else if (a == "--write-bus-state") {
                out.write_bus_state = value;
            } else if (a == "--player-file") {
                std::vector<std::string> path;
                std::string file;
                if (!parse_player_file(value, path, file)) {
                    error = "--player-file needs MODULE=FILE (instance names separated by '/', '=', a sound "
                            "file), not \"" + value + "\"";
                    return false;
                }
                // path and file are locals of this turn and are not needed again, so they are
                // moved into the list; its order is that of the command line.
                out.player_files.emplace_back(std::move(path), std::move(file));
            } else if (a == "--rate") {
                // The parse comes first in the condition, so the range is tested on a number that
                // was really read. "44100.5" fails in the parse, since an int stops at the point.
                if (!parse_number(value, out.rate) || out.rate < 8000 || out.rate > 192000) {
                    error = "--rate must be an integer from 8000 to 192000";
                    return false;
                }
            } else if (a == "--block") {
                // The bound is a constant but the message spells the number out; the two have to
                // change together.
                if (!parse_number(value, out.block) || out.block < 1 || out.block > kRenderMaxBlock) {
                    error = "--block must be an integer from 1 to 4096";
                    return false;
                }
            } else if (a == "--memory-budget") {
                // The upper bound is 1 << 20, that is 1048576 MiB. Here the message is built from
                // the constant and follows it.
                if (!parse_number(value, out.memory_budget_mib) || out.memory_budget_mib < 1 ||
                    out.memory_budget_mib > kRenderMaxMemoryBudgetMib) {
                    error = "--memory-budget must be an integer of MiB from 1 to " +
                            std::to_string(kRenderMaxMemoryBudgetMib);
                    return false;
                }
            } else if (a == "--host-tempo") {
                // std::from_chars also reads "inf" and "nan". A NaN would pass both range tests,
                // as every comparison with it is false, so isfinite is needed. Zero is refused
                // because host_tempo uses it for "no host tempo", which the --library check below
                // relies on.
                if (!parse_number(value, out.host_tempo) || !std::isfinite(out.host_tempo) || out.host_tempo <= 0 ||
                    out.host_tempo > kRenderMaxHostTempo) {
                    error = "--host-tempo must be a number of beats per minute above 0, at most 999";
                    return false;
                }
            } else if (!parse_number(value, out.seconds) || !std::isfinite(out.seconds) || out.seconds <= 0 ||
                       out.seconds > kRenderMaxSeconds) {
                // Reached for --seconds, the one name the chain does not test. Values of 0 and
                // below are refused, so the default of -1 keeps its meaning of a length taken from
                // the events.
                error = "--seconds must be a number above 0, at most 3600";
                return false;
            }
        } else if (out.instrument.empty()) {
            // The first word that is no option is the instrument file; it may stand before,
            // between or after the options.
            out.instrument = a;
        } else {
            error = "more than one instrument: " + out.instrument + " and " + a;
            return false;
        }
    }
    // Either library option brings the parser into this branch, so that one given without the
    // other is reported as a missing partner and not as a missing instrument.
    if (!out.library.empty() || !out.library_instrument.empty()) {
        if (out.library.empty() || out.library_instrument.empty()) {
            error = "--library and --instrument go together";
            return false;
        }
        if (!out.instrument.empty()) {
            error = "an instrument file and --library: give one of them";
            return false;
        }
        // These are recognized by differing from their defaults: a text or list that is not empty,
        // a flag that is set, or a tempo above 0.
        if (out.dry || !out.state.empty() || !out.player_files.empty() || !out.write_state.empty() ||
            !out.write_links.empty() || !out.bus_state.empty() || !out.write_bus_state.empty() ||
            out.host_tempo > 0) {
            error = "--library plays the instrument as the program opens it: --dry, --state, --player-file, "
                    "--write-state, --write-links, --bus-state, --write-bus-state and --host-tempo are for "
                    "instrument files";
            return false;
        }
        if (!out.preset.empty() && out.no_preset) {
            error = "--preset and --no-preset: give one of them";
            return false;
        }
    } else if (out.instrument.empty()) {
        error = "no instrument given";
        return false;
    } else if (!out.preset.empty() || out.no_preset) {
        // Reached only when neither --library nor --instrument was given, so there is no library
        // whose preset could be chosen.
        error = "--preset and --no-preset choose a preset of a --library instrument";
        return false;
    }
    if (!out.master_record.empty()) {
        // The name has to be longer than the suffix, so ".wav" alone is refused (4 > 4 is false).
        // The comparison is by exact bytes: "take.wav" passes and "take.WAV" does not.
        const auto ends = [&](const char* suffix) {
            const std::string s(suffix);
            return out.master_record.size() > s.size() &&
                   out.master_record.compare(out.master_record.size() - s.size(), s.size(), s) == 0;
        };
        // ".aif" is taken as well as ".aiff". For ".wav" nothing is assigned, since
        // master_record_wav is true by default.
        if (ends(".aiff") || ends(".aif"))
            out.master_record_wav = false;
        else if (!ends(".wav")) {
            error = "--master-record needs a file ending in .wav or .aiff";
            return false;
        }
        if (out.dry) {
            error = "--dry leaves the master chain out: --master-record needs its recorder";
            return false;
        }
    }
    if (out.out.empty()) {
        error = "no output file given (--out)";
        return false;
    }
    if (out.dry && (!out.bus_state.empty() || !out.write_bus_state.empty())) {
        error = "--dry leaves the master chain out: --bus-state and --write-bus-state need it";
        return false;
    }
    // Checked once the rate is known, which may follow --seconds.
    if (out.seconds > 0 && std::llround(out.seconds * out.rate) < 1) {
        // With --seconds 0.00001 at 44100 Hz the product is 0.441, which rounds to 0 frames and is
        // refused; 0.00002 gives 0.882, rounds to 1 and passes. The test for above 0 leaves out
        // the default of -1.
        error = "--seconds must be at least one frame (1/" + std::to_string(out.rate) + " s)";
        return false;
    }
    return true;
}
