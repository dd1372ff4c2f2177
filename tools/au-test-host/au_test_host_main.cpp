// au-test-host: loads an Audio Unit shared object of ours through its
// exported entries and our own interface header, and drives one component:
// describes it, tries stream formats, renders notes or a WAV input through it
// offline into a 32-bit float WAV file, saves and restores its class
// information as an XML property list.
// Exit status: 0 done, 1 the plug-in or a file failed, 2 bad arguments.
#include "framework/kyt_plist.h"
#include "platform/au_types.h"
#include "platform/cf_dictionary.h"
#include "platform/cf_string.h"
#include "platform/ui/x11_editor_window.h"
#include "tools/test-host-support/test_host_support.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Loads a plug-in object and drives one component instance in it through selector calls, printing
// what it answers. main turns the arguments into Options; Run then takes a single path: show the
// view, describe, try formats, or the full course of initialise, load state, render and save
// state. These paths talk to the component through Unit, which holds the instance record and
// closes it when it goes out of scope. On the full course the stream format must come before
// Initialize, and a failed step skips the steps after it, up to Uninitialize.
const char kUsage[] =
    "usage: au-test-host PLUGIN [--effect] --describe\n"
    "       au-test-host PLUGIN [--effect] --formats\n"
    "       au-test-host PLUGIN --view [--secs S] [--second-view] [--not-compositing] [--release-unit-first]\n"
    "       au-test-host PLUGIN [--effect] [--rate HZ] [--block FRAMES] [--notes N[@OFFSET],...] [--secs S]\n"
    "                           [--in WAV] [--in-buffers 0|1|2] [--out WAV]\n"
    "                           [--load-state PLIST [--then-load-state PLIST]] [--save-state PLIST]\n"
    "The synth entry unless --effect. Notes start at OFFSET frames (0) and end at three quarters of the render.\n"
    "--view shows the unit's view in a host window \"au-test-host\" (pane at 20, 20) for S seconds (2);\n"
    "--release-unit-first closes the unit halfway, before the view.\n";

constexpr int kMaxBlock = 4096;
const TestHostTool kTool{"au-test-host", kUsage};

// Adds this tool's switches to the shared options. Run tests view, then describe, then formats, so
// when several are given the first of these wins without a message.
struct Options : TestHostOptions {
    bool effect = false, describe = false, formats = false;
    bool view = false, secondView = false, notCompositing = false, releaseUnitFirst = false;
    int inBuffers = 2;
    std::string loadState, thenLoadState, saveState;
};

// What the host's listeners heard.
OSStatus HostParameterSet(void*, const void*, const void*, const AuParameterRecord* p, AudioUnitParameterValue v, UInt32)
{
    std::cout << "event=value " << p->id << " " << v << "\n";
    return 0;
}

OSStatus HostNotify(void*, const void*, const void*, const AuEvent* e)
{
    // An event type other than the two gesture ends prints as "other", still with its parameter
    // id.
    std::cout << "event=" << (e->type == kAuEventBeginGesture ? "begin" : e->type == kAuEventEndGesture ? "end" : "other")
              << " " << e->parameter.id << "\n";
    return 0;
}

// The host's own flags, beside the render's.
TestHostFlags Flags(Options* o)
{
    TestHostFlags flags;
    flags.maxBlock = kMaxBlock;
    flags.notes = TestHostNoteSyntax::kNumbersAtOffsets;
    // These tables hold pointers into o, so the Options object must stay in place until the
    // arguments have been parsed.
    flags.switches = {{"--effect", &o->effect},           {"--describe", &o->describe},
                      {"--formats", &o->formats},         {"--view", &o->view},
                      {"--second-view", &o->secondView},  {"--release-unit-first", &o->releaseUnitFirst},
                      {"--not-compositing", &o->notCompositing}};
    flags.numbers = {{"--in-buffers", 0, 2, &o->inBuffers, "0, 1 or 2"}};
    flags.texts = {{"--load-state", &o->loadState}, {"--then-load-state", &o->thenLoadState},
                   {"--save-state", &o->saveState}};
    return flags;
}

// One component instance of the loaded object.
class Unit {
public:
    // Sends Close only while the record has storage. A unit that got no storage, or whose storage
    // ShowView cleared after closing it by hand, gets no Close from here.
    ~Unit()
    {
        if (record.storage) {
            AuCallParams p;
            p.selector = kAuSelectClose;
            AuCall(&record, p);
        }
    }
    // Fills the host's function table and the record before calling the entry, so the component
    // can already find its host during Open. The component is given addresses inside this object,
    // so a Unit must stay where it is while open.
    OSStatus Open(AuEntryProc entry)
    {
        // A record that already has storage is refused, since a second Open would overwrite a live
        // instance.
        if (record.storage)
            return kAuErrParam;
        functions.parameterSet = HostParameterSet;
        functions.eventListenerNotify = HostNotify;
        functions.bundleIdentifier = "com.kytmark.au-test-host";
        functions.shortVersion = "1.0.0";
        record.entry = entry;
        record.host = &functions;
        AuCallParams p;
        p.selector = kAuSelectOpen;
        p.args[0] = intptr_t(&record);
        // Open goes straight to the entry with a null second argument; the later selectors go
        // through AuCall with the record.
        return entry(&p, nullptr);
    }
    // Numbers and pointers alike travel as intptr_t, in the order the selector expects them.
    OSStatus Call(SInt32 selector, std::initializer_list<intptr_t> args) { return AuCall(&record, selector, args); }
    // The 0 after the scope is the element, so Info, Get and Set reach element 0 only. A caller
    // that needs another element has to use Call itself.
    OSStatus Info(AudioUnitPropertyID id, AudioUnitScope scope, UInt32* size, Boolean* writable)
    {
        return Call(kAuSelectGetPropertyInfo, {intptr_t(id), intptr_t(scope), 0, intptr_t(size), intptr_t(writable)});
    }
    // size works both ways: the room in data going in, the bytes written coming back. Callers
    // therefore set it again before each read.
    OSStatus Get(AudioUnitPropertyID id, AudioUnitScope scope, void* data, UInt32* size)
    {
        return Call(kAuSelectGetProperty, {intptr_t(id), intptr_t(scope), 0, intptr_t(data), intptr_t(size)});
    }
    OSStatus Set(AudioUnitPropertyID id, AudioUnitScope scope, const void* data, UInt32 size)
    {
        return Call(kAuSelectSetProperty, {intptr_t(id), intptr_t(scope), 0, intptr_t(data), intptr_t(size)});
    }

    // Public because ShowView hands its address to the view and clears its storage after an early
    // Close.
    AuComponentInstanceRecord record;
    // The record points at this table. The destructor's body runs before members are destroyed, so
    // the table is still there during Close.
    AuHostFunctions functions;
};

std::string FourCC(OSType code)
{
    std::string s;
    // Takes the highest byte first: 0x61756678 gives "aufx".
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((code >> shift) & 0xFF);
    return s;
}

// Works on a unit that is open but not initialised. Refusals end up in the printed lines or leave
// a line out; none of them stops the description or changes the exit status.
void Describe(Unit& unit)
{
    // The private properties before initialisation: the core's address
    // (made on the first read) twice, and the mark.
    UInt32 size = 0;
    // Starts as true, so a printed 0 shows that the unit itself cleared it.
    Boolean writable = true;
    const OSStatus info = unit.Info(100000, kAuScopeGlobal, &size, &writable);
    std::cout << "core_info=" << info << " " << size << " " << int(writable) << "\n";
    uintptr_t first = 0, second = 0;
    UInt32 got = sizeof first;
    const OSStatus a = unit.Get(100000, kAuScopeGlobal, &first, &got);
    got = sizeof second;
    const OSStatus b = unit.Get(100000, kAuScopeGlobal, &second, &got);
    // Prints only whether the address is non-zero and whether both reads agree, because the
    // address itself can change from run to run.
    std::cout << "core_reads=" << a << " " << b << " " << (first != 0) << " " << (first == second) << "\n";
    for (AudioUnitScope scope : {kAuScopeGlobal, kAuScopeInput, kAuScopeOutput}) {
        size = 0;
        writable = true;
        const OSStatus s = unit.Info(1000, scope, &size, &writable);
        // Starts at 0, so a scope whose read leaves it alone still prints a defined value beside
        // its status.
        UInt32 value = 0;
        got = sizeof value;
        const OSStatus g = unit.Get(1000, scope, &value, &got);
        std::cout << "mark_" << scope << "=" << s << " " << size << " " << int(writable) << " " << g << " " << value << "\n";
    }
    // For this selector the answer is the version number itself, not a status.
    std::cout << "version=" << unit.Call(kAuSelectVersion, {}) << "\n";
    // The status is not printed, so -1 marks a latency the unit did not fill in.
    double seconds = -1;
    got = sizeof seconds;
    unit.Get(kAuPropertyLatency, kAuScopeGlobal, &seconds, &got);
    std::cout << "latency=" << seconds << "\n";
    got = sizeof seconds;
    unit.Get(kAuPropertyTailTime, kAuScopeGlobal, &seconds, &got);
    std::cout << "tail=" << seconds << "\n";
    AuComponentDescription view;
    got = sizeof view;
    if (unit.Get(kAuPropertyUiComponents, kAuScopeGlobal, &view, &got) == 0)
        std::cout << "view=" << FourCC(view.type) << " " << FourCC(view.subType) << " " << FourCC(view.manufacturer)
                  << " " << view.flags << " " << view.flagsMask << "\n";
    // The host parameter list and each parameter's name and range.
    size = 0;
    if (unit.Info(kAuPropertyParameterList, kAuScopeGlobal, &size, nullptr) == 0) {
        // The property's size is in bytes: 12 bytes make three ids of 4 bytes each.
        std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
        got = size;
        // An empty list counts as success without a read, so a unit with no parameters prints
        // params=0.
        if (ids.empty() || unit.Get(kAuPropertyParameterList, kAuScopeGlobal, ids.data(), &got) == 0) {
            std::cout << "params=" << ids.size() << "\n";
            for (AudioUnitParameterID id : ids) {
                AuParameterInfo info;
                got = sizeof info;
                // The parameter id goes in the element's place, which Get fixes at 0, hence the
                // direct Call. A parameter that gives no information is passed over, so fewer
                // param_ lines than the params count can follow.
                if (unit.Call(kAuSelectGetProperty, {kAuPropertyParameterInfo, kAuScopeGlobal, intptr_t(id),
                                                     intptr_t(&info), intptr_t(&got)}) != 0)
                    continue;
                std::cout << "param_" << id << "=" << info.name << "|" << info.minValue << "|" << info.maxValue << "|"
                          << info.defaultValue << "\n";
                // The flag says the name was handed over with a reference for the caller to
                // release. Without it the string still belongs to the unit and must not be
                // released here.
                if (info.cfNameString && (info.flags & kAuParameterFlagCFNameRelease))
                    CFRelease(info.cfNameString);
            }
        }
    }
    AuChannelInfo channels[8];
    got = sizeof channels;
    if (unit.Get(kAuPropertySupportedNumChannels, kAuScopeGlobal, channels, &got) == 0) {
        std::cout << "channels=";
        // got now holds the bytes the unit wrote, so only entries it filled are printed, out of
        // room for eight. A stereo-in, stereo-out entry reads 2:2.
        for (UInt32 i = 0; i < got / sizeof(AuChannelInfo); ++i)
            std::cout << (i ? " " : "") << channels[i].inChannels << ":" << channels[i].outChannels;
        std::cout << "\n";
    }
}

// The refused formats: each is the canonical stereo format at 48 kHz with
// one field changed.
int Formats(Unit& unit, const Options& o)
{
    // The lambdas in the table capture nothing, which is what lets them convert to a plain
    // function pointer.
    struct Case {
        const char* name;
        void (*change)(AuStreamFormat&);
    };
    // The first case changes nothing and serves as the control: if it is refused too, the other
    // refusals say little about their own field.
    const Case cases[] = {
        {"canonical", [](AuStreamFormat&) {}},
        {"interleaved", [](AuStreamFormat& f) { f.formatFlags &= ~UInt32(kAuFormatFlagIsNonInterleaved); }},
        {"unpacked", [](AuStreamFormat& f) { f.formatFlags &= ~UInt32(kAuFormatFlagIsPacked); }},
        {"mono", [](AuStreamFormat& f) { f.channelsPerFrame = 1; }},
        {"three_channels", [](AuStreamFormat& f) { f.channelsPerFrame = 3; }},
        {"16_bit", [](AuStreamFormat& f) {
             // The byte counts follow the bit depth, 16 bits being 2 bytes for the one channel a
             // non-interleaved frame holds, so the format stays consistent in itself and only the
             // sample size is on trial.
             f.bitsPerChannel = 16;
             f.bytesPerFrame = f.bytesPerPacket = 2;
         }},
        {"not_lpcm", [](AuStreamFormat& f) { f.formatId = AuFourCC("aac "); }},
        {"two_frames_per_packet", [](AuStreamFormat& f) { f.framesPerPacket = 2; }},
        {"integer", [](AuStreamFormat& f) { f.formatFlags &= ~UInt32(kAuFormatFlagIsFloat); }},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so one case's change does not carry over into the next.
        AuStreamFormat f = AuCanonicalFormat(o.rate, 2);
        c.change(f);
        std::cout << "format_" << c.name << "=" << unit.Set(kAuPropertyStreamFormat, kAuScopeOutput, &f, sizeof f) << "\n";
    }
    // An accepted or refused format is a result to read in the output, not a failure of the run.
    return 0;
}

// The class information to and from a property-list file.
int LoadState(Unit& unit, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open has its fail bit set without end-of-file and stops here.
    if (!in && !in.eof())
        return kTool.Fail(path + ": cannot be read");
    CFPreferencesValues values;
    std::string error;
    if (!KytPlistRead(text.data(), text.size(), values, &error))
        return kTool.Fail(path + ": not a property list: " + error);
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (const auto& [key, value] : values.All()) {
        CFStringRef name = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
        CFDictionarySetValue(dict, name, value);
        // The dictionary's callbacks retained the key when it was set, so the reference from the
        // create call can go.
        CFRelease(name);
    }
    CFPropertyListRef list = dict;
    // The property's value is the dictionary reference, not its contents: the unit gets the
    // address of the pointer, and the size is that of a pointer.
    const OSStatus status = unit.Set(kAuPropertyClassInfo, kAuScopeGlobal, &list, sizeof list);
    CFRelease(dict);
    std::cout << "restore=" << status << "\n";
    // Any status but 0 becomes a failure, which makes Run skip rendering and saving.
    return status == 0 ? 0 : kTool.Fail(path + ": the unit refused its state (" + std::to_string(status) + ")");
}

int SaveState(Unit& unit, const std::string& path)
{
    CFPropertyListRef list = nullptr;
    UInt32 size = sizeof list;
    const OSStatus status = unit.Get(kAuPropertyClassInfo, kAuScopeGlobal, &list, &size);
    // The type is checked before the cast below, since a property list need not be a dictionary.
    if (status != 0 || !list || CFGetTypeID(list) != kCFTypeIDDictionary)
        return kTool.Fail("the unit gave no class information (" + std::to_string(status) + ")");
    const auto dict = static_cast<CFDictionaryRef>(list);
    // keys must be declared first, because values takes its size from it.
    std::vector<const void*> keys(size_t(CFDictionaryGetCount(dict))), values(keys.size());
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    CFPreferencesValues out;
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string key;
        // Keys are taken to be strings, as they are in a property list's dictionaries.
        CFStringCopyUtf8(static_cast<CFStringRef>(keys[i]), key);
        out.Set(key, values[i]);
    }
    // The unit handed over a reference with the class information, and it is dropped here. The key
    // and value pointers were borrowed from the dictionary, so this has to wait until the loop is
    // done with them.
    CFRelease(list);
    std::string text;
    if (!KytPlistWrite(out, text))
        return kTool.Fail("the class information holds a value a property list cannot carry");
    // A new file beside the old one, renamed over it once complete.
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Closed before the test, so that an error in writing out the last buffered bytes shows in
        // the stream's state as well.
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            return kTool.Fail(path + ": cannot be written");
        }
    }
    // The rename replaces an existing file in one step. If this or the write fails, the partial
    // file is removed and the old one stays as it was.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return kTool.Fail(path + ": cannot be written");
    }
    return 0;
}

int Render(Unit& unit, const Options& o)
{
    TestHostInput input;
    std::string error;
    if (!o.in.empty() && !input.Read(o.in, &error))
        return kTool.Fail(error);
    const long total = o.TotalFrames();
    // Each buffer has room for a full block; a shorter last block uses only the front of it.
    std::vector<float> left(size_t(o.block)), right(size_t(o.block)), inL(size_t(o.block)), inR(size_t(o.block));
    TestHostOutput rendered;
    rendered.Reserve(total);
    for (long start = 0; start < total; start += o.block) {
        // With 1000 frames in blocks of 512, the first round renders 512 frames and the second,
        // from frame 512, the remaining 488.
        const int frames = int(std::min<long>(o.block, total - start));
        input.Copy(start, frames, inL.data(), inR.data());
        // The block's events are sent before its render call, so the unit has them in hand when it
        // renders these frames.
        TestHostNoteEvents(o, start, frames, [&](long offset, int status, int number, int velocity) {
            unit.Call(kAuSelectMidiEvent, {status, number, velocity, intptr_t(offset)});
        });
        AuBufferList out;
        out.count = 2;
        // One buffer for each channel, at 4 bytes a sample: 512 frames make 2048 bytes.
        out.buffers[0] = AuBuffer{1, UInt32(frames * 4), left.data()};
        out.buffers[1] = AuBuffer{1, UInt32(frames * 4), right.data()};
        AuBufferList in;
        // Both entries below are always filled in; the count alone tells the unit whether it gets
        // none, one or two input buffers.
        in.count = UInt32(o.inBuffers);
        in.buffers[0] = AuBuffer{1, UInt32(frames * 4), inL.data()};
        in.buffers[1] = AuBuffer{1, UInt32(frames * 4), inR.data()};
        AudioUnitRenderActionFlags flags = 0;
        AuTimeStamp time;
        // The running position in frames, so consecutive blocks join without a gap in time.
        time.sampleTime = double(start);
        // A synth gets a null input list. The lists, flags and time stamp live on this round's
        // stack and hold only for the duration of the call.
        const OSStatus status = unit.Call(kAuSelectRender, {intptr_t(&flags), intptr_t(&time), 0, frames, intptr_t(&out),
                                                            o.effect ? intptr_t(&in) : 0});
        // The first refused block ends the render, and no output file is written, not even the
        // part already rendered.
        if (status != 0)
            return kTool.Fail("render at frame " + std::to_string(start) + " answered " + std::to_string(status));
        // Taken from the host's own buffers, so the render is expected to have written to the
        // memory that out pointed to.
        rendered.Append(left.data(), right.data(), frames);
    }
    if (!o.out.empty() && !rendered.Write(o.out, o.rate))
        return kTool.Fail(o.out + ": cannot be written");
    return 0;
}

// The unit's view in a host window of ours: the pane at (20, 20), the
// view's answer and the pane's size printed; the host's window events passed
// on while it runs.
int ShowView(void* object, Unit& unit, const Options& o)
{
    // The view is a component of its own with a separate entry in the same object, so it gets a
    // second Unit beside the one it edits.
    auto viewEntry = reinterpret_cast<AuEntryProc>(dlsym(object, "CorvaneAuViewEntry"));
    if (!viewEntry)
        return kTool.Fail(o.plugin + ": has no CorvaneAuViewEntry");
    X11EditorWindow window;
    if (!window.Create(900, 640, "au-test-host"))
        return kTool.Fail("no X display (is $DISPLAY set?)");
    window.ShowCentred();
    // About 200 milliseconds of event handling, 20 rounds of 10, before the window's id is printed
    // and a view is put into it.
    for (int i = 0; i < 20; ++i) {
        window.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The lines here end in endl, so a program reading the output through a pipe sees each one
    // while the window is still up.
    std::cout << "host_window=" << window.Id() << std::endl;
    // Held by pointer so that it can be closed by hand below. Declared after window, it also goes
    // before the window on an early return.
    auto view = std::make_unique<Unit>();
    if (const OSStatus opened = view->Open(viewEntry); opened != 0)
        return kTool.Fail("CorvaneAuViewEntry: open answered " + std::to_string(opened));
    // Carries the request in and the answer out: the 300 by 225 set below may be replaced by the
    // size the view chose.
    AuViewHost host;
    host.editUnit = &unit.record;
    host.hostWindow = window.Id();
    host.x = 20;
    host.y = 20;
    host.width = 300;
    host.height = 225;
    host.compositing = !o.notCompositing;
    const OSStatus created = view->Call(kAuSelectViewCreate, {intptr_t(&host)});
    // Read after the call. A pane left at 300 by 225 gives a window content of 340 by 265, with
    // the same margin of 20 on every side.
    std::cout << "view=" << created << " " << host.width << " " << host.height << std::endl;
    // The host's window takes the pane's new size.
    window.SetContentSize(host.x * 2 + host.width, host.y * 2 + host.height);
    if (o.secondView) {
        Unit second;
        second.Open(viewEntry);
        // A copy, so the second view's answer does not overwrite the first one's. The second view
        // is closed at the end of this block, before "ready" is printed.
        AuViewHost again = host;
        std::cout << "second_view=" << second.Call(kAuSelectViewCreate, {intptr_t(&again)}) << std::endl;
    }
    AuViewEvent shown;
    shown.kind = kAuViewEventWindowShown;
    view->Call(kAuSelectViewEvent, {intptr_t(&shown)});
    std::cout << "ready" << std::endl;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(o.seconds);
    bool released = false;
    while (std::chrono::steady_clock::now() < end) {
        window.Pump();
        // With the default of 2 seconds this happens once, after the first second. The view stays
        // open and runs on without its unit for the rest of the time.
        if (o.releaseUnitFirst && !released &&
            std::chrono::steady_clock::now() > start + std::chrono::duration<double>(o.seconds / 2)) {
            unit.Call(kAuSelectUninitialize, {});
            unit.Call(kAuSelectClose, {});
            // Tells the destructor in Run that this unit is already closed, so it is not closed a
            // second time.
            unit.record.storage = nullptr;
            released = true;
            std::cout << "unit_closed" << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    AuViewEvent closed;
    closed.kind = kAuViewEventWindowClosed;
    view->Call(kAuSelectViewEvent, {intptr_t(&closed)});
    // Closes the view while the host window still exists, so that "view_closed" is printed only
    // after Close has come back.
    view.reset();
    std::cout << "view_closed" << std::endl;
    return 0;
}

int Run(const Options& o)
{
    // RTLD_NOW makes a missing symbol fail here, with dlerror's text, instead of at some later
    // call. The object stays loaded until the process ends, so the entry's code outlives the
    // units.
    void* object = dlopen(o.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!object)
        return kTool.Fail(o.plugin + ": cannot be loaded: " + dlerror());
    const char* name = o.effect ? "CorvaneAuEffectEntry" : "CorvaneAuSynthEntry";
    auto entry = reinterpret_cast<AuEntryProc>(dlsym(object, name));
    if (!entry)
        return kTool.Fail(o.plugin + ": has no " + name);
    int result = 0;
    {
        // The block around the unit closes it before the final flush, and the early returns inside
        // close it through the destructor too.
        Unit unit;
        const OSStatus opened = unit.Open(entry);
        if (opened != 0)
            return kTool.Fail(std::string(name) + ": open answered " + std::to_string(opened));
        if (o.view) {
            const AuStreamFormat format = AuCanonicalFormat(o.rate, 2);
            unit.Set(kAuPropertyStreamFormat, kAuScopeOutput, &format, sizeof format);
            if (const OSStatus status = unit.Call(kAuSelectInitialize, {}); status != 0)
                return kTool.Fail("Initialize answered " + std::to_string(status));
            result = ShowView(object, unit, o);
        } else if (o.describe) {
            Describe(unit);
        } else if (o.formats) {
            result = Formats(unit, o);
        } else {
            const AuStreamFormat format = AuCanonicalFormat(o.rate, 2);
            OSStatus status = unit.Set(kAuPropertyStreamFormat, kAuScopeOutput, &format, sizeof format);
            // A synth has only its output format to set; an effect needs the same format on its
            // input as well.
            if (status == 0 && o.effect)
                status = unit.Set(kAuPropertyStreamFormat, kAuScopeInput, &format, sizeof format);
            if (status != 0)
                return kTool.Fail("the stream format at " + std::to_string(o.rate) + " Hz answered " + std::to_string(status));
            status = unit.Call(kAuSelectInitialize, {});
            std::cout << "initialize=" << status << "\n";
            if (status != 0)
                return kTool.Fail("Initialize answered " + std::to_string(status));
            if (!o.loadState.empty())
                result = LoadState(unit, o.loadState);
            // A host that restores a second state over the first, as a
            // project switched back to another one.
            if (result == 0 && !o.thenLoadState.empty())
                result = LoadState(unit, o.thenLoadState);
            // Any of an output file, notes or an input starts a render, so a run that only loads
            // and saves state does not process audio.
            if (result == 0 && (!o.out.empty() || !o.notes.empty() || !o.in.empty()))
                result = Render(unit, o);
            // Saved after the render, so the file holds the state the unit is in once the notes
            // and audio have gone through.
            if (result == 0 && !o.saveState.empty())
                result = SaveState(unit, o.saveState);
            // Also reached when a step above failed, so a unit that was initialised on this path
            // is uninitialised before it closes.
            unit.Call(kAuSelectUninitialize, {});
        }
    }
    std::cout.flush();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    // A value here is the exit status of a run that ends at once; without one, options has been
    // filled in.
    if (const std::optional<int> status = kTool.Start(argc, argv, Flags(&options), &options))
        return *status;
    return Run(options);
}
