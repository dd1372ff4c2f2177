// The Audio Unit adapters, core, ports and parameter set in this process,
// through the component entry as a host calls it: render statuses and
// silence, the effect's input lists, MIDI without a core, the state keys of
// the class information, the host parameter list and the host's listeners,
// program changes on the core's 10 ms timer (virtual clock), and the sync
// port's reading of the host's beat.
#include "framework/kyt_registry.h"
#include "platform/au_carbon_view.h"
#include "platform/cf_number.h"
#include "platform/event_loop.h"
#include "plugins/au/au_ports.h"
#include "plugins/au/kyt_au.h"
#include "plugins/au/kyt_au_view.h"
#include "synth/synth.h"
#include "tests/framework/temp_home.h"
#include "tests/support/hostile_xml.h"
#include "tests/support/plugin_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Instrument = CorvaneAu<MusicDeviceBase>;
using Effect = CorvaneAu<KytAUMIDIEffectWrapper>;

// What the host's listeners heard, in order.
std::vector<std::string> gHeard;

// The value is cut to an int before it is recorded, so tests can compare whole strings: an edit of
// parameter 0 to 42 is heard as "value 0 42".
OSStatus HeardValue(void*, const void*, const void*, const AuParameterRecord* p, AudioUnitParameterValue v, UInt32)
{
    gHeard.push_back("value " + std::to_string(p->id) + " " + std::to_string(int(v)));
    return 0;
}

OSStatus HeardEvent(void*, const void*, const void*, const AuEvent* e)
{
    // An event type other than begin is recorded as "end ", so a wrong type shows up only as a
    // wrong word in the expected sequence.
    gHeard.push_back(std::string(e->type == kAuEventBeginGesture ? "begin " : "end ") + std::to_string(e->parameter.id));
    return 0;
}

// A component instance as a host makes it, opened through T's entry.
template <class T>
struct Opened {
    // The record keeps a pointer to this table, so an Opened must stay where it was built: a
    // copy's record would still point into the original.
    AuHostFunctions functions{HeardValue, HeardEvent, nullptr, "com.example.host", "1.0"};
    AuComponentInstanceRecord record;
    Opened()
    {
        // The entry has to be in the record before the open call, which goes through it. Open
        // receives the record's own address as its first argument, and the unit it makes is later
        // found in the record's storage.
        record.entry = &ComponentBase::Entry<T>;
        record.host = &functions;
        AuCallParams p;
        p.selector = kAuSelectOpen;
        p.args[0] = intptr_t(&record);
        EXPECT_EQ(record.entry(&p, nullptr), 0);
    }
    ~Opened()
    {
        // The constructor only expects a status of 0 and does not stop on a failure, so the
        // destructor can meet a record without a unit. It then has nothing to close.
        if (record.storage)
            Call(kAuSelectClose, {});
    }
    // The storage is read back as the base type first and then cast down. Only a cast that starts
    // from the base class adjusts the address, should the base not lie at the start of T.
    T* Unit() { return static_cast<T*>(static_cast<ComponentBase*>(record.storage)); }
    // Arguments travel as integer words in the order the selector expects, so pointers must be
    // cast to intptr_t by the caller.
    OSStatus Call(SInt32 selector, std::initializer_list<intptr_t> args) { return AuCall(&record, selector, args); }
    // A null input list is the default, as for an instrument. The action flags and the time stamp
    // are locals, so they are valid only during the call.
    OSStatus Render(AuBufferList* out, const AuBufferList* in = nullptr, UInt32 frames = 64, UInt32 bus = 0)
    {
        AudioUnitRenderActionFlags flags = 0;
        AuTimeStamp time;
        return Call(kAuSelectRender, {intptr_t(&flags), intptr_t(&time), intptr_t(bus), intptr_t(frames), intptr_t(out),
                                      intptr_t(in)});
    }
    OSStatus SetClassInfo(CFDictionaryRef dict)
    {
        // The property's data is the reference itself, not the dictionary's contents: the call
        // takes the address of this variable and the size of a pointer.
        CFPropertyListRef list = dict;
        return Call(kAuSelectSetProperty, {kAuPropertyClassInfo, kAuScopeGlobal, 0, intptr_t(&list), sizeof list});
    }
    // The caller owns the dictionary and must release it. The size goes in by address here, unlike
    // in SetClassInfo, because a get can write it back.
    CFDictionaryRef CopyClassInfo()
    {
        CFPropertyListRef list = nullptr;
        UInt32 size = sizeof list;
        EXPECT_EQ(Call(kAuSelectGetProperty, {kAuPropertyClassInfo, kAuScopeGlobal, 0, intptr_t(&list), intptr_t(&size)}),
                  0);
        return static_cast<CFDictionaryRef>(list);
    }
};

// Two separate channel buffers with the list that describes them. The list points into the
// vectors, so a copied Stereo would still describe the original's samples.
struct Stereo {
    std::vector<float> left, right;
    AuBufferList list;
    explicit Stereo(float fill, UInt32 count = 2, UInt32 frames = 64) : left(frames, fill), right(frames, fill)
    {
        // The count can differ from the two buffers filled in below, which is how the wrong
        // channel counts 1 and 3 are made. With 3 the list announces a buffer that is not
        // described here, so it is good only for calls that refuse it by its count.
        list.count = count;
        // Each buffer holds one channel of 4-byte floats: 64 frames make 256 bytes.
        list.buffers[0] = AuBuffer{1, frames * 4, left.data()};
        list.buffers[1] = AuBuffer{1, frames * 4, right.data()};
    }
    // One sample other than zero on either side is enough to fail. The tests for silence fill the
    // buffers with 0.5 or the like first, so that a buffer nobody wrote to is not taken for
    // silence.
    bool Silent() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i] != 0.0f || right[i] != 0.0f)
                return false;
        return true;
    }
};

// A unit whose core cannot be made.
template <class Base>
struct Coreless : CorvaneAu<Base> {
    using CorvaneAu<Base>::CorvaneAu;
    // With no core, Initialize fails with kKytAuErrNoCore and the unit stays uninitialized, while
    // opening and closing still work.
    PlxAu* CreateCore() override { return nullptr; }
};

// The same render is tried before and after the failed Initialize to show that the failure does
// not leave the unit half ready.
TEST(AuUnit, RendersWithoutACoreGiveSilenceAndTheStatusesOfTheirFaults)
{
    gHeard.clear();
    Opened<Coreless<MusicDeviceBase>> synth;
    Stereo garbage(0.5f);
    EXPECT_EQ(synth.Render(&garbage.list), kAuErrUninitialized);
    // Without a core Initialize warns and answers 5002.
    EXPECT_EQ(synth.Call(kAuSelectInitialize, {}), kKytAuErrNoCore);
    EXPECT_EQ(synth.Render(&garbage.list), kAuErrUninitialized);
    // MIDI has its own status for the missing core, and it does not depend on Initialize: the
    // effect below answers the same without ever having been initialized.
    EXPECT_EQ(synth.Call(kAuSelectMidiEvent, {0x90, 60, 100, 0}), kKytAuErrMidiNoCore);

    Opened<Coreless<KytAUMIDIEffectWrapper>> effect;
    EXPECT_EQ(effect.Call(kAuSelectMidiEvent, {0x90, 60, 100, 0}), kKytAuErrMidiNoCore);
}

// A home with the factory library and the product's registry.
class AuCoreTest : public PluginCoreHome {
protected:
    void SetUp() override
    {
        // The home is set up before a test body opens a unit. The list of heard calls is global to
        // the process, so it is emptied here or the calls of an earlier test would be compared
        // too.
        PluginCoreHome::SetUp();
        gHeard.clear();
    }
};

TEST_F(AuCoreTest, TheInstrumentsRenderStatuses)
{
    Opened<Instrument> synth;
    // The format is set on the output before Initialize, so the check of 48000 below shows that a
    // rate given in advance reaches the core once there is one.
    const AuStreamFormat format = AuCanonicalFormat(48000.0, 2);
    ASSERT_EQ(synth.Call(kAuSelectSetProperty, {kAuPropertyStreamFormat, kAuScopeOutput, 0, intptr_t(&format),
                                                sizeof format}),
              0);
    ASSERT_EQ(synth.Call(kAuSelectInitialize, {}), 0);
    PlxAu* core = synth.Unit()->GetCore();
    // This must be an assertion that ends the test, because the core is dereferenced in the next
    // lines.
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->GetOutputSampleRate(), 48000);
    Stereo out(0.5f);
    EXPECT_EQ(synth.Render(&out.list), 0);
    // A list that announces one buffer does not fit the stereo format, so the render refuses it
    // instead of filling the left side alone.
    Stereo one(0.5f, 1);
    EXPECT_EQ(synth.Render(&one.list), kAuErrFormatNotSupported);
    EXPECT_EQ(synth.Render(nullptr), kAuErrUnspecified) << "no buffer list prepared";
    EXPECT_EQ(synth.Render(&out.list, nullptr, 64, 1), kAuErrInvalidElement);
    // The buffers hold 64 frames, so the refusal of 5000 has to come before a sample is written.
    EXPECT_EQ(synth.Render(&out.list, nullptr, 5000), kAuErrTooManyFrames);
    // A rate change reaches the core's port.
    const AuStreamFormat faster = AuCanonicalFormat(96000.0, 2);
    // The rate changes while the unit is initialized: the call answers 0 and the same core reports
    // the new rate without another Initialize.
    EXPECT_EQ(synth.Call(kAuSelectSetProperty, {kAuPropertyStreamFormat, kAuScopeOutput, 0, intptr_t(&faster),
                                                sizeof faster}),
              0);
    EXPECT_EQ(core->GetOutputSampleRate(), 96000);
    // Uninitialising keeps the core and its documents.
    const size_t documents = core->GetDocuments().size();
    EXPECT_EQ(synth.Call(kAuSelectUninitialize, {}), 0);
    EXPECT_EQ(synth.Call(kAuSelectInitialize, {}), 0);
    // The pointers are compared, not just the contents: a new core would have lost what the old
    // one had loaded, and the host's pointer to it would dangle.
    EXPECT_EQ(synth.Unit()->GetCore(), core);
    EXPECT_EQ(core->GetDocuments().size(), documents);
}

TEST_F(AuCoreTest, TheEffectsInputListReachesTheInputSourceOnlyWithTwoBuffers)
{
    Opened<Effect> effect;
    ASSERT_EQ(effect.Call(kAuSelectInitialize, {}), 0);
    // The port manager hands out the general port type, and GetInput belongs to the Audio Unit's
    // port, hence the cast. A null result would mean that the core was built with another
    // factory's port.
    auto* port = dynamic_cast<CAuAudioOutputPort*>(effect.Unit()->GetCore()->GetAudioPortManager()->GetOutputPort());
    ASSERT_NE(port, nullptr);
    Stereo in(0.25f), out(0.5f);
    EXPECT_EQ(effect.Render(&out.list, &in.list), 0);
    // The addresses are equal, so the input is read in place and not copied. They also stay in the
    // port after the render, which is why the next render has to replace or clear them.
    EXPECT_EQ(port->GetInput().GetLeft(), in.left.data());
    EXPECT_EQ(port->GetInput().GetRight(), in.right.data());
    // The next render without a usable input list reads silence, not the old buffers.
    Stereo single(0.25f, 1);
    // One input buffer is not an error for the render, which still answers 0. The input is just
    // dropped, so the port must hold null and not the addresses of the previous call.
    EXPECT_EQ(effect.Render(&out.list, &single.list), 0);
    EXPECT_EQ(port->GetInput().GetLeft(), nullptr);
    // Here the former input serves as the output list, and the input list is missing altogether.
    // The result is the same as with a single buffer.
    EXPECT_EQ(effect.Render(&in.list, nullptr), 0);
    EXPECT_EQ(port->GetInput().GetLeft(), nullptr);
    // The output is judged more strictly than the input: a wrong count is an error there, even
    // with a good input list beside it.
    Stereo three(0.5f, 3);
    EXPECT_EQ(effect.Render(&three.list, &in.list), kAuErrFormatNotSupported);
}

TEST_F(AuCoreTest, AnEffectWithoutACoreRendersZeros)
{
    Opened<Coreless<KytAUMIDIEffectWrapper>> effect;
    EXPECT_EQ(effect.Call(kAuSelectInitialize, {}), kKytAuErrNoCore);
    // Not initialised, so the processing and the render are called as the dispatch would.
    Stereo in(0.25f), out(0.5f);
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(effect.Unit()->ProcessBufferLists(flags, in.list, out.list, 64), 0);
    EXPECT_TRUE(out.Silent());
    Opened<Coreless<MusicDeviceBase>> synth;
    Stereo garbage(0.5f);
    // The direct Render call takes no buffer list, so the output element is given one by hand.
    synth.Unit()->GetOutput(0)->SetBufferList(&garbage.list);
    AuTimeStamp time;
    EXPECT_EQ(synth.Unit()->Render(flags, time, 64), 0);
    // The buffers are destroyed before the unit, as they were declared after it. Without this
    // reset the output would keep a pointer to a dead list while the unit closes.
    synth.Unit()->GetOutput(0)->SetBufferList(nullptr);
    EXPECT_TRUE(garbage.Silent());
}

// The application state text of the unit's core with the MIDI channel set.
std::string StateWithChannel(PlxAu* core, int channel)
{
    // Only the text is changed; the core keeps its channel. The edited state takes effect when a
    // test restores it.
    std::ostringstream out;
    core->WriteState(out);
    std::string text = out.str();
    // The core's present channel is used to find the attribute. At channel 1 the text
    // midi-channel="1" is looked for and becomes midi-channel="3" when 3 is asked for.
    const std::string from = "midi-channel=\"" + std::to_string(core->GetMidiChannel()) + "\"";
    const size_t at = text.find(from);
    // The function returns a value, so a fatal assertion cannot be used here. The failure is
    // recorded, and the check below keeps replace from throwing on a missing position.
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        text.replace(at, from.size(), "midi-channel=\"" + std::to_string(channel) + "\"");
    return text;
}

TEST_F(AuCoreTest, RestorePrefersTheCompressedStateAndReadsTheLegacyText)
{
    Opened<Instrument> synth;
    ASSERT_EQ(synth.Call(kAuSelectInitialize, {}), 0);
    PlxAu* core = synth.Unit()->GetCore();
    // The core starts at 1, so the channels 3, 7 and 9 written into the states below tell which of
    // them was read.
    ASSERT_EQ(core->GetMidiChannel(), 1);
    CFDictionaryRef saved = synth.CopyClassInfo();
    ASSERT_NE(saved, nullptr);

    auto withKeys = [&](const std::string* z, CFStringRef legacy) {
        // Each dictionary starts from the saved one, since it must name this component to be
        // accepted. The compressed key is taken out first, so that it is present only when a case
        // asks for it.
        CFMutableDictionaryRef dict = CFDictionaryCreateMutableCopy(nullptr, 0, saved);
        CFDictionaryRemoveValue(dict, CFSTR(KYT_AU_Z_STATE_KEY));
        if (z) {
            CompressedBlob blob;
            // The packed size includes the text's terminating zero, hence the 1 added.
            blob.Pack(z->c_str(), UInt32(z->size() + 1));
            CFDataRef data = CFDataCreate(nullptr, blob.packedData, blob.packedSize);
            CFDictionarySetValue(dict, CFSTR(KYT_AU_Z_STATE_KEY), data);
            // The dictionary retains the data when it is set, so the local reference is given up
            // here. The dictionary itself goes to the caller, who releases it.
            CFRelease(data);
        }
        if (legacy)
            CFDictionarySetValue(dict, CFSTR(KYT_AU_XML_STATE_KEY), legacy);
        return dict;
    };
    // This and the states for 7 and 9 are made before a restore happens, so all three differ from
    // the saved state only in the channel.
    const std::string three = StateWithChannel(core, 3);
    CFStringRef seven = CFStringCreateWithCString(nullptr, StateWithChannel(core, 7).c_str(), kCFStringEncodingUTF8);
    // A lone surrogate: no UTF-8 form.
    std::u16string broken;
    CFStringRef nine = CFStringCreateWithCString(nullptr, StateWithChannel(core, 9).c_str(), kCFStringEncodingUTF8);
    for (CFIndex i = 0; i < CFStringGetLength(nine); ++i)
        broken.push_back(char16_t(CFStringGetCharacterAtIndex(nine, i)));
    // The unpaired surrogate goes right in front of the root element. The rest of the text is a
    // good state with channel 9, so reading it in spite of the surrogate would show as a 9.
    broken.insert(broken.find(u"<plx-state"), 1, char16_t(0xD800));
    CFStringRef notUtf8 = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(broken.data()),
                                                       CFIndex(broken.size()));
    struct Case {
        const char* what;
        CFMutableDictionaryRef dict;
        int channel;
    };
    // The order matters, because each case starts from the channel the one before it left. The
    // last expects 7 since the second case set it, and its own state would have given 9.
    const Case cases[] = {
        {"both keys: the compressed state", withKeys(&three, seven), 3},
        {"the legacy text alone", withKeys(nullptr, seven), 7},
        {"a legacy text without UTF-8 form changes nothing", withKeys(nullptr, notUtf8), 7},
    };
    for (const Case& c : cases) {
        // The status is 0 even for the text that cannot be converted, so only the channel tells
        // whether a state was taken.
        EXPECT_EQ(synth.SetClassInfo(c.dict), 0) << c.what;
        EXPECT_EQ(core->GetMidiChannel(), c.channel) << c.what;
        CFRelease(c.dict);
    }
    // Another component's class information is refused.
    CFMutableDictionaryRef other = CFDictionaryCreateMutableCopy(nullptr, 0, saved);
    // One changed identification number is enough for the refusal; the rest of the dictionary, its
    // state included, is still what this unit saved.
    SInt32 subtype = 1234;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &subtype);
    CFDictionarySetValue(other, CFSTR("subtype"), n);
    EXPECT_EQ(synth.SetClassInfo(other), kAuErrInvalidPropertyValue);
    CFRelease(n);
    CFRelease(other);
    CFRelease(seven);
    CFRelease(nine);
    CFRelease(notUtf8);
    CFRelease(saved);
}

// Hostile states in the class information a host restores, compressed and
// as the legacy text: each restore ends in time.
TEST_F(AuCoreTest, AHostileRestoreEndsInTime)
{
    Opened<Instrument> synth;
    ASSERT_EQ(synth.Call(kAuSelectInitialize, {}), 0);
    CFDictionaryRef saved = synth.CopyClassInfo();
    ASSERT_NE(saved, nullptr);
    const hostile_xml::Form form{"<plx-state version=\"2\">", "</plx-state>", "x", "<d>", "</d>", ""};
    const std::vector<hostile_xml::Row> rows = hostile_xml::Table(form, false);
    for (const hostile_xml::Row& row : rows) {
        SCOPED_TRACE(row.what);
        CFMutableDictionaryRef dict = CFDictionaryCreateMutableCopy(nullptr, 0, saved);
        CompressedBlob blob;
        // The pack is asserted because the next line reads the blob's data. As in the restore test
        // above, the terminating zero is packed too.
        ASSERT_NE(blob.Pack(row.text.c_str(), UInt32(row.text.size() + 1)), nullptr);
        CFDataRef data = CFDataCreate(nullptr, blob.packedData, blob.packedSize);
        CFDictionarySetValue(dict, CFSTR(KYT_AU_Z_STATE_KEY), data);
        CFRelease(data);
        const hostile_xml::Stopwatch clock;
        // The restore answers 0 for each row, whatever the core makes of the text. What is
        // measured is the time alone, and the stopwatch starts after packing so that only the
        // restore counts.
        EXPECT_EQ(synth.SetClassInfo(dict), 0);
        EXPECT_LT(clock.Seconds(), hostile_xml::kSeconds);
        CFRelease(dict);
    }
    CFMutableDictionaryRef legacy = CFDictionaryCreateMutableCopy(nullptr, 0, saved);
    // The compressed state wins when both keys are present, so it has to go or the legacy text
    // would not be read.
    CFDictionaryRemoveValue(legacy, CFSTR(KYT_AU_Z_STATE_KEY));
    CFStringRef text = CFStringCreateWithCString(nullptr, rows[0].text.c_str(), kCFStringEncodingUTF8);
    CFDictionarySetValue(legacy, CFSTR(KYT_AU_XML_STATE_KEY), text);
    const hostile_xml::Stopwatch clock;
    EXPECT_EQ(synth.SetClassInfo(legacy), 0);
    EXPECT_LT(clock.Seconds(), hostile_xml::kSeconds) << "a 16 MiB comment in the legacy text";
    CFRelease(text);
    CFRelease(legacy);
    CFRelease(saved);
}

// A synth that records what reaches its parameters.
struct RecordingSynth : Synth {
    bool BuildInstrument() override { return true; }
    t_module* FindModule(int) override { return nullptr; }
    void SendPosition(int module, int parameter, int position) override { sent.push_back({module, parameter, position}); }
    float GetParameterValue(int module, int parameter) override { return float(module * 100 + parameter); }
    std::vector<std::vector<int>> sent;
};

TEST_F(AuCoreTest, TheHostParameterListThroughTheAdapter)
{
    Opened<Instrument> synth;
    ASSERT_EQ(synth.Call(kAuSelectInitialize, {}), 0);
    PlxParameterSetAu* set = synth.Unit()->GetCore()->GetHostParameterSet();
    ASSERT_NE(set, nullptr);
    // The core's set may already hold parameters, so the test counts from here: the three new host
    // parameters get the ids before, before + 1 and before + 2.
    const UInt32 before = set->GetHostCount();
    // The name has two lines, and the host is given the first one only: "Cutoff Frequency".
    set->AddParameter({7, 1}, 1, true, true, 0, 127, 64, "Cutoff Frequency\nCutoff", true);
    set->AddParameter({7, 2}, 3, true, true, 0, 1, 1, "Bypass", true);
    set->AddParameter({7, 3}, 1, true, false, 0, 9, 0, "Fixed", true);   // not automatable: not offered
    set->AddParameter({9, 0}, 2, true, true, -2, 2, 0, std::string(60, 'N'), true);
    UInt32 size = 0;
    ASSERT_EQ(synth.Call(kAuSelectGetPropertyInfo, {kAuPropertyParameterList, kAuScopeGlobal, 0, intptr_t(&size), 0}), 0);
    // Four parameters were added but the size grows by three ids, as the one that cannot be
    // automated takes no place in the list.
    ASSERT_EQ(size, (before + 3) * sizeof(AudioUnitParameterID));
    std::vector<AudioUnitParameterID> ids(before + 3);
    ASSERT_EQ(synth.Call(kAuSelectGetProperty,
                         {kAuPropertyParameterList, kAuScopeGlobal, 0, intptr_t(ids.data()), intptr_t(&size)}),
              0);
    // A host id is the position in the list, so the ids run from 0 without gaps and skip the
    // parameter that is not offered.
    for (UInt32 i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], i);
    struct Expect {
        const char* name;
        float minimum, maximum, defaultValue;
    };
    const Expect expected[] = {{"Cutoff Frequency", 0, 127, 64}, {"Bypass", 0, 1, 1}, {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", -2, 2, 0}};
    for (UInt32 i = 0; i < 3; ++i) {
        AuParameterInfo info;
        // The size is passed by address and may be changed by a call, so it is set again before
        // each one.
        size = sizeof info;
        ASSERT_EQ(synth.Call(kAuSelectGetProperty,
                             {kAuPropertyParameterInfo, kAuScopeGlobal, intptr_t(before + i), intptr_t(&info), intptr_t(&size)}),
                  0);
        // The name of 60 letters is cut to 51 in the fixed field, while the string object read
        // below still carries all 60.
        EXPECT_STREQ(info.name, expected[i].name) << "the 52-byte field keeps 51 bytes and its end";
        std::string full;
        CFStringCopyUtf8(info.cfNameString, full);
        EXPECT_EQ(full, i == 2 ? std::string(60, 'N') : std::string(expected[i].name));
        // The release flag hands the name string over to the caller, which is why each round of
        // the loop ends with a release of it.
        EXPECT_EQ(info.flags, kAuParameterFlagHasCFNameString | kAuParameterFlagCFNameRelease |
                                  kAuParameterFlagIsReadable | kAuParameterFlagIsWritable);
        EXPECT_EQ(info.unit, kAuParameterUnitGeneric);
        EXPECT_EQ(info.minValue, expected[i].minimum);
        EXPECT_EQ(info.maxValue, expected[i].maximum);
        EXPECT_EQ(info.defaultValue, expected[i].defaultValue);
        CFRelease(info.cfNameString);
    }
    // With three parameters added, before + 3 is the first id past the end. The second query uses
    // a valid id and fails because of its scope.
    AuParameterInfo info;
    size = sizeof info;
    EXPECT_EQ(synth.Call(kAuSelectGetProperty,
                         {kAuPropertyParameterInfo, kAuScopeGlobal, intptr_t(before + 3), intptr_t(&info), intptr_t(&size)}),
              kAuErrInvalidParameter);
    EXPECT_EQ(synth.Call(kAuSelectGetProperty,
                         {kAuPropertyParameterInfo, kAuScopeOutput, intptr_t(before), intptr_t(&info), intptr_t(&size)}),
              kAuErrInvalidParameter);
    // Values outside the list read 0 with status 0.
    float value = -1.0f;
    EXPECT_EQ(synth.Call(kAuSelectGetParameter, {intptr_t(before + 9), kAuScopeGlobal, 0, intptr_t(&value)}), 0);
    EXPECT_EQ(value, 0.0f);
}

class AuParameterSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        gHeard.clear();
        // The set was built with the record's address, and its edits reach the listeners through
        // this host table.
        record.host = &functions;
        set.SetSynth(&synth);
        // Of these four only {7, 1} and {9, 0} have both flags set, so they get the host ids 0 and
        // 1. The tests below rely on this numbering.
        set.AddParameter({7, 1}, 1, true, true, 0, 127, 0, "Cutoff", true);
        set.AddParameter({7, 2}, 3, true, false, 0, 1, 0, "Fixed", true);
        set.AddParameter({7, 3}, 1, false, true, 0, 127, 0, "Not for the host", true);
        set.AddParameter({9, 0}, 2, true, true, 0, 8, 0, "Shape", true);
    }
    AuHostFunctions functions{HeardValue, HeardEvent, nullptr, nullptr, nullptr};
    AuComponentInstanceRecord record;
    RecordingSynth synth;
    // It is declared last because it refers to the record and the synth, and so is destroyed
    // before them.
    PlxParameterSetAu set{&record};
};

TEST_F(AuParameterSetTest, HostSetsTruncateAndReachTheEditorOnlyWhileOneIsOpen)
{
    ASSERT_EQ(set.GetHostCount(), 2u) << "both flags are needed";
    PlxParameterSetAu::HostParameter host;
    ASSERT_TRUE(set.FindHost({9, 0}, host));
    EXPECT_EQ(host.record.unit, &record);
    EXPECT_EQ(host.record.id, 1u);
    EXPECT_EQ(host.record.scope, 0u);
    EXPECT_EQ(host.record.element, 0u);
    // Values are cut toward zero, not rounded: 0.7 gives 0, 3.9 gives 3 and -1.5 gives -1. The -1
    // is also below this parameter's minimum of 0 and is passed on as it is, so the set does not
    // clamp.
    set.SetHostValue(0, 0.7f);
    set.SetHostValue(0, 3.9f);
    set.SetHostValue(1, -1.5f);
    set.SetHostValue(2, 5.0f);   // outside the list
    EXPECT_EQ(synth.sent, (std::vector<std::vector<int>>{{7, 1, 0}, {7, 1, 3}, {9, 0, -1}}));
    EXPECT_FLOAT_EQ(set.GetHostValue(1), 900.0f);
    EXPECT_EQ(set.GetHostValue(5), 0.0f);
    {
        // The reader's lifetime stands for an open editor, so the block ends it before the last
        // set.
        KytSplitGuiQueueReader editor(&set);
        set.SetHostValue(0, 12.0f);
        t_message m;
        // The first message popped is the 12. The earlier values 0 and 3 for the same parameter
        // were set with no reader present and left nothing in the queue.
        ASSERT_TRUE(editor.Pop(m));
        EXPECT_EQ(m.kind, message_int);
        EXPECT_EQ(m.module, 7);
        EXPECT_EQ(m.index, 1);
        EXPECT_EQ(m.value.i, 12);
    }
    set.SetHostValue(0, 13.0f);   // no editor: nothing queued, nothing lost but the message
    EXPECT_EQ(synth.sent.back(), (std::vector<int>{7, 1, 13}));
}

// The view's part in the gestures: its listener and component.
struct GestureView : AUCarbonViewBase {
    explicit GestureView(AudioComponentInstance i) : AUCarbonViewBase(i)
    {
        // The base class's listener is replaced by one that records into the same list as the
        // host's, so the order between the two kinds of calls can be checked.
        mEventListener = [](void*, void*, const AuParameterRecord* p, UInt32 event, const void*) {
            gHeard.push_back((event == kAuCarbonViewEventMouseDownInControl ? "mouse down " : "mouse up ") +
                             std::to_string(p->id));
        };
    }
    OSStatus CreateUI(int, int) override { return 0; }
    bool HandleEvent(const AuViewEvent&) override { return false; }
};

TEST_F(AuParameterSetTest, EditsFromTheEditorReachTheHostsListenersInOrder)
{
    PlxParameterSetUIAu ui(&set, nullptr);
    ui.SetParameter({7, 1}, 42);
    // Without a gesture in progress, a single edit brackets itself with begin and end, so the host
    // still sees a complete gesture.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"begin 0", "value 0 42", "end 0"}));
    gHeard.clear();
    ui.BeginParameterEdit({7, 1});   // no view: no gesture
    ui.SetParameter({7, 1}, 43);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"begin 0", "value 0 43", "end 0"}));
    gHeard.clear();

    GestureView view(nullptr);
    PlxParameterSetUIAu withView(&set, &view);
    withView.BeginParameterEdit({9, 0});
    withView.SetParameter({9, 0}, 5);
    withView.SetParameter({9, 0}, 6);
    withView.EndParameterEdit({9, 0});
    // An open gesture encloses both edits, so neither gets a begin and end of its own. At both
    // ends the view's listener is told before the host's.
    EXPECT_EQ(gHeard, (std::vector<std::string>{"mouse down 1", "begin 1", "value 1 5", "value 1 6", "mouse up 1",
                                                "end 1"}));
    gHeard.clear();
    // Not a host parameter: the synth only.
    withView.SetParameter({7, 2}, 1);
    EXPECT_TRUE(gHeard.empty());
    EXPECT_EQ(synth.sent.back(), (std::vector<int>{7, 2, 1}));

    // A parameter set that is not the Audio Unit's. The constructor takes the general type and
    // throws on it, so a wrong set is noticed when the editor is built and not at the first edit.
    struct OtherSet : PlxParameterSet {
        KytGuiQueueWriter* GetGuiQueueWriter() override { return nullptr; }
    } other;
    EXPECT_THROW(PlxParameterSetUIAu(&other, nullptr), std::bad_cast);
}

// The core with its program changes recorded.
struct RecordingCore : CorvanePlxAu {
    using CorvanePlxAu::CorvanePlxAu;
    // The override replaces the real handling, so no program is loaded and only the arrival and
    // its order are recorded.
    void HandleProgramChange(int channel, int program) override { changes.push_back({channel, program}); }
    std::vector<std::pair<int, int>> changes;
};

TEST_F(AuCoreTest, ProgramChangesInARenderTakeEffectAtTheNextTickInOrder)
{
    RecordingCore core(nullptr);
    ASSERT_TRUE(core.Init());
    std::vector<float> left(512), right(512);
    float* out[2] = {left.data(), right.data()};
    // One change more than a period accepts: the last, i = 128, would be channel 0 with program 0.
    // Each has its own sample offset, and all of them lie within the 512 frames rendered.
    for (int i = 0; i < 129; ++i)
        core.ReceiveMidiEvent(0xC0, UInt8(i % 16), UInt8(i % 128), 0, UInt32(i));
    core.Render(0, 512, out);
    EXPECT_TRUE(core.changes.empty()) << "carried out on the render thread";
    // The virtual clock moves only when told to. 9 ms and then 1 ms more land exactly on the 10 ms
    // tick, with nothing carried out before it.
    MainLoopAdvance(0.009);
    EXPECT_TRUE(core.changes.empty()) << "before the tick";
    MainLoopAdvance(0.001);
    ASSERT_EQ(core.changes.size(), 128u) << "the 129th of the period is dropped";
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(core.changes[size_t(i)], (std::pair<int, int>{i % 16, i % 128})) << i;
    // The client stays registered: the next period's change comes at its tick;
    // start, clock and stop are queued too and discarded by it.
    core.ReceiveMidiEvent(0xF0, 0x0A, 0, 0, 0);
    core.ReceiveMidiEvent(0xF0, 0x08, 0, 0, 1);
    core.ReceiveMidiEvent(0xF0, 0x0C, 0, 0, 2);
    core.ReceiveMidiEvent(0xC0, 2, 5, 0, 3);
    core.Render(0, 512, out);
    MainLoopAdvance(0.010);
    // The 128 earlier changes plus one: the three real-time messages added nothing, and the
    // dropped change did not come back in this period.
    ASSERT_EQ(core.changes.size(), 129u);
    EXPECT_EQ(core.changes.back(), (std::pair<int, int>{2, 5}));
    core.Shutdown();
    core.Exit();
}

// The host's beat, as the callback hands it over.
struct HostBeat {
    double beat = 0.0;
    double tempo = 90.0;
    OSStatus answer = 0;
    // A static function, since the host hands over a plain function pointer; the object comes back
    // through the user data. Beat and tempo are written even when the answer is an error.
    static OSStatus Callback(void* self, double* beat, double* tempo)
    {
        auto* h = static_cast<HostBeat*>(self);
        *beat = h->beat;
        *tempo = h->tempo;
        return h->answer;
    }
};

TEST(AuSyncPort, PositionsFollowAMovingBeatAndAFrozenOneIsNotPlaying)
{
    HostBeat host;
    AuHostCallbackInfo info;
    info.hostUserData = &host;
    info.beatAndTempo = &HostBeat::Callback;
    CAuSyncInputPort port;
    EXPECT_TRUE(port.IsExternal());
    port.SetHostCallbacks(&info);
    // The beats are exact in binary, so the positions can be compared for equality. Playing is
    // concluded from the change of the beat alone: already the first one, 1.0, counts as movement.
    for (double beat : {1.0, 1.5, 2.25}) {
        host.beat = beat;
        port.Advance(512, 48000.0f);
        EXPECT_TRUE(port.GetState()->playing) << beat;
        EXPECT_EQ(port.GetState()->position, beat);
        EXPECT_EQ(port.GetState()->tempo, 90.0f);
    }
    // The host still answers 0 and reports 2.25 again. An unchanged beat means stopped, and the
    // position stays where it was.
    port.Advance(512, 48000.0f);   // the beat stands still
    EXPECT_FALSE(port.GetState()->playing);
    EXPECT_EQ(port.GetState()->position, 2.25);
    // A failing callback: the port runs on its own clock for the block.
    host.answer = -1;
    port.Advance(512, 48000.0f);
    // A failed call leaves the last host beat as it was, so the next good answer is compared with
    // the last real one.
    EXPECT_EQ(port.GetLastHostBeat(), 2.25);
    port.Clear();
    EXPECT_EQ(port.GetHostCallbacks(), nullptr);
    EXPECT_EQ(port.GetLastHostBeat(), 0.0);

    // No callbacks: 120 beats per minute from 0; 24000 frames at 48 kHz are one beat.
    CAuSyncInputPort free;
    for (int k = 0; k < 3; ++k) {
        free.Advance(24000, 48000.0f);
        EXPECT_EQ(free.GetState()->tempo, 120.0f);
        // The position is that of the block's start, so the first block reads 0 and the third 2.
        // Each block is half a second, which at two beats per second is one beat.
        EXPECT_DOUBLE_EQ(free.GetState()->position, double(k)) << k;
        EXPECT_FALSE(free.GetState()->playing);
    }
}

TEST(AuPorts, TheFactoryAndThePortsProperties)
{
    CAuPortFactory factory;
    EXPECT_EQ(factory.CreateAudioInputPort(0), nullptr);
    EXPECT_EQ(factory.CreateMidiOutputPort(), nullptr);
    EXPECT_EQ(factory.GetOutputDeviceCount(), 1);
    EXPECT_TRUE(factory.BuildDeviceTable());
    // The factory gives up ownership of the ports it creates, so each one is held by a unique_ptr.
    // The properties below belong to the port and are not deleted.
    std::unique_ptr<CAudioPort> port(factory.CreateAudioPort(0));
    ASSERT_NE(dynamic_cast<CAuAudioOutputPort*>(port.get()), nullptr);
    EXPECT_EQ(port->GetDeviceCount(), 1);
    CAudioPortProperties* p = port->GetProperties();
    EXPECT_EQ(p->GetBufferFrameSize(), 1024);
    EXPECT_EQ(p->GetSampleRate(), 44100);
    EXPECT_EQ(p->GetMaxFrameLimit(), 4096);
    EXPECT_EQ(p->GetMinFrameLimit(), 4096);
    // -1 is the answer for each of these limits and steps.
    for (int v : {p->GetMinBufferFrameSize(), p->GetMaxBufferFrameSize(), p->GetBufferFrameSizeStep(),
                  p->GetMinSampleRate(), p->GetMaxSampleRate(), p->GetSampleRateStep()})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(p->GetBufferOptions(), 0);
    EXPECT_EQ(p->GetRateOptions(), 0);
    std::unique_ptr<CMidiInputPort> midi(factory.CreateMidiInputPort());
    EXPECT_NE(dynamic_cast<CAuMidiInputPort*>(midi.get()), nullptr);
    std::unique_ptr<CSyncInputPort> sync(factory.CreateSyncInputPort());
    EXPECT_NE(dynamic_cast<CAuSyncInputPort*>(sync.get()), nullptr);
}

TEST(AuView, TheWindowTypeRule)
{
    struct Case {
        const char* what;
        int file;
        bool compositing;
        const char* bundle;
        const char* version;
        int type;
    };
    // The file's number is tried first and the host decides otherwise. A 1 counts only where the
    // host is compositing; without that, the host rule applies and gives 2. Versions are compared
    // by number: as text, 10.1 would sort before 9.
    const Case cases[] = {
        {"no file, compositing", 0, true, "com.example.host", "1.0", 1},
        {"no file, not compositing", 0, false, "com.example.host", "1.0", 2},
        {"3 for every host", 3, true, "com.example.host", "1.0", 3},
        {"3 in a non-compositing host", 3, false, nullptr, nullptr, 3},
        {"2 in a compositing host", 2, true, nullptr, nullptr, 2},
        {"1 in a compositing host", 1, true, nullptr, nullptr, 1},
        {"1 in a non-compositing host falls back on the host rule", 1, false, "com.example.host", "1.0", 2},
        {"anything else is ignored", 7, true, nullptr, nullptr, 1},
        {"the logic host at 9.0.0", 0, true, "com.apple.logic.pro", "9.0.0", 2},
        {"the logic host at 10.1, numerically", 0, true, "com.apple.logic10", "10.1", 2},
        {"the logic host before 9", 0, true, "com.apple.logic.pro", "8.9.9", 1},
        {"the file over the host rule", 1, true, "com.apple.logic.pro", "9.1", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KytAuWindowTypeRule(c.file, c.compositing, c.bundle, c.version), c.type) << c.what;
}

// A component whose calls throw what the entry must turn into statuses.
struct Throwing : ComponentBase {
    explicit Throwing(AudioComponentInstance i) : ComponentBase(i) {}
    // The first argument picks the exception. OSStatus and OSErr are different integer types, and
    // a catch matches the exact type, so the entry has to handle them separately.
    OSStatus ComponentEntryDispatch(AuCallParams& p) override
    {
        switch (p.args[0]) {
        case 0:
            throw std::bad_alloc();
        case 1:
            throw OSStatus(-10875);
        case 2:
            throw OSErr(-43);
        default:
            throw std::runtime_error("other");
        }
    }
};

TEST(AuEntry, ExceptionsBecomeStatuses)
{
    AuComponentInstanceRecord record;
    record.entry = &ComponentBase::Entry<Throwing>;
    AuCallParams open;
    open.selector = kAuSelectOpen;
    open.args[0] = intptr_t(&record);
    // Open is answered without reaching the override, which would have thrown for this argument
    // and made the status -1.
    ASSERT_EQ(record.entry(&open, nullptr), 0);
    // Memory shortage becomes -108, a thrown status of either type keeps its value, and anything
    // else becomes -1.
    const std::pair<intptr_t, OSStatus> cases[] = {{0, -108}, {1, -10875}, {2, -43}, {3, -1}};
    for (auto [which, status] : cases) {
        AuCallParams p;
        p.selector = kAuSelectInitialize;
        p.args[0] = which;
        EXPECT_EQ(AuCall(&record, p), status) << which;
    }
    AuCallParams close;
    close.selector = kAuSelectClose;
    EXPECT_EQ(AuCall(&record, close), 0);
    EXPECT_EQ(record.storage, nullptr);
    EXPECT_EQ(record.entry(nullptr, nullptr), kAuErrParam);
}

TEST_F(AuCoreTest, ANoteOffsetPastTheBlockPlaysInIt)
{
    Opened<Instrument> synth;
    ASSERT_EQ(synth.Call(kAuSelectInitialize, {}), 0);
    // The two blocks cover frames 0 to 1023, and the offset 5000 lies beyond both. If the note
    // waited for that frame, the second block would still be zero.
    Stereo first(0.0f, 2, 512), second(0.0f, 2, 512);
    EXPECT_EQ(synth.Call(kAuSelectMidiEvent, {0x90, 69, 100, 5000}), 0);
    EXPECT_EQ(synth.Render(&first.list, nullptr, 512), 0);
    EXPECT_EQ(synth.Render(&second.list, nullptr, 512), 0);
    EXPECT_FALSE(second.Silent()) << "held for a later block that never comes";
}

TEST(CFDictionary, HoldsRetainedValuesByStringKey)
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    EXPECT_EQ(CFGetTypeID(d), CFDictionaryGetTypeID());
    CFStringRef key = CFStringCreateWithCString(nullptr, "b", kCFStringEncodingUTF8);
    CFStringRef value = CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8);
    CFDictionarySetValue(d, key, value);
    CFDictionarySetValue(d, CFSTR("a"), value);
    // One reference from its creation and one for each of the two entries that hold it.
    EXPECT_EQ(CFGetRetainCount(value), 3);
    // The key given here is another string object than the one stored, so keys are compared by
    // content.
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("b")), value);
    EXPECT_EQ(CFDictionaryGetCount(d), 2);
    const void* keys[2];
    // The values are not wanted, so null is passed for them. "a" comes first although "b" was set
    // before it.
    CFDictionaryGetKeysAndValues(d, keys, nullptr);
    EXPECT_TRUE(CFEqual(keys[0], CFSTR("a")));
    // The copy is equal by content and has its own entries: removing "a" from it leaves the
    // original's count at 2.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, d);
    EXPECT_TRUE(CFEqual(copy, d));
    CFDictionaryRemoveValue(copy, CFSTR("a"));
    EXPECT_FALSE(CFEqual(copy, d));
    EXPECT_FALSE(CFDictionaryContainsKey(copy, CFSTR("a")));
    CFDictionarySetValue(d, value, nullptr);   // a null value is ignored
    EXPECT_EQ(CFDictionaryGetCount(d), 2);
    CFRelease(copy);
    CFRelease(d);
    // Both dictionaries have given back their references, and the one from creation is left for
    // the release below.
    EXPECT_EQ(CFGetRetainCount(value), 1);
    CFRelease(key);
    CFRelease(value);
}

}  // namespace
