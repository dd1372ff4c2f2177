/*
 * Exercises the common part of a module: its slot table, parameter list, messages, state text and
 * allocation. Most tests build one through create_testmod, hold it in a ModulePtr that releases it
 * at scope end, and call the behaviour through m->slots, as a host would. The parameter_changed
 * slot points at record_change, so every accepted change lands in the module's own `changes` list
 * as (index, cause), and a test clears that list before the steps it wants to observe.
 * RecordingWriter takes the place of the interface queue behind m->gui. The last two tests work on
 * bare records instead: one swaps module_calloc to make chosen allocations fail, the other counts
 * allocations under a ModuleSlabScope.
 */
#include "modular/module.h"

#include "modular/creation_args.h"
#include "modular/module_int.h"
#include "modular/module_tree.h"
#include "modular/parameter.h"
#include "tests/support/alloc_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A module type built the way creators build theirs: its own fields behind
// the common part, parameters embedded in the record.
struct t_test_module : t_module {
    LinearFloatParameter gain;          // index 1
    LinearIntParameter mode;            // index 2, a selector 0..3
    SmoothParameter depth;              // index 3, ramped
    ExponentialFloatParameter frequency;  // index 4, guarded while state_guard > 0
    LinearIntParameter hidden;          // index 5, not written, not read, not reported, not messaged
    StringParameter file;               // index 20, reported as display text
    LinearIntParameter on_off;          // 0xFFFF
    std::vector<std::tuple<int, int>> changes;   // (index, cause)
};

// An unchecked downcast, valid only for a module whose record was allocated as a t_test_module,
// which create_testmod does.
t_test_module* as_test(t_module* m)
{
    return static_cast<t_test_module*>(m);
}

// Fills the parameter_changed slot. The causes seen in these tests are 0 when a parameter is
// registered, 1 when state text sets it and 2 when a message does.
void record_change(t_module* m, int index, int cause)
{
    as_test(m)->changes.emplace_back(index, cause);
}

// Returns null when the spec lacks a field or the record can't be allocated. The order of the
// steps matters: common part first, then slots, then parameters, then their registration.
t_module* create_testmod(const char* spec)
{
    const t_creation_fields args = creation_read_fields(kRateBlockFields, 1, spec);
    if (!args.complete())
        return nullptr;
    const char* const name = args.name;
    auto* m = module_alloc<t_test_module>();
    if (!m)
        return nullptr;
    // Must come before the slot assignments below, since module_init writes its defaults into the
    // slot table and would undo them.
    module_init(m, 2, 1);
    // Set before any parameter is added, because registration itself reports a change. That is why
    // a fresh module already holds seven entries with cause 0.
    m->slots.parameter_changed = record_change;
    m->slots.destroy = module_destroy_members<t_test_module>;
    m->name = strdup(name);
    m->type_name = strdup("testmod");
    m->gain.Init(1, 0, 1, 0.5f, "gain", kDisplayPercent);
    m->mode.Init(2, 0, 3, 0, "mode", kDisplayPosition);
    m->depth.Init(3, 0, 1, 0, 100, "depth", kDisplayPercentOfPosition);
    m->frequency.Init(4, 32, 4096, 440, "frequency", kDisplayHertz);
    m->hidden.Init(5, 0, 10, 3, "hidden", kDisplayPosition);
    m->file.Init(20, 4096, nullptr, "file");
    m->on_off.Init(kParameterOnOffIndex, 0, 1, 1, "on_off", kDisplayOnOff);
    // Registration order is the order of the list, and so also the order of the state lines and of
    // the reports that the tests below spell out.
    module_add_parameter(m, &m->gain, 0);
    module_add_parameter(m, &m->mode, 0);
    module_add_parameter(m, &m->depth, 0);
    module_add_parameter(m, &m->frequency, param_guarded);
    module_add_parameter(m, &m->hidden, param_no_write | param_no_read | param_no_report | param_no_message);
    module_add_parameter(m, &m->file, param_report_text);
    module_add_parameter(m, &m->on_off, 0);
    return m;
}

// The release the tree performs for an unwired module.
void release(t_module* m)
{
    module_free_tree(m);
}

// Owns one module and releases it when the test leaves its scope, also when an ASSERT returns
// early. It must stay the single owner, as the destructor frees the module.
struct ModulePtr {
    t_module* m;
    explicit ModulePtr(t_module* m) : m(m) {}
    ~ModulePtr() { if (m) release(m); }
    t_test_module* operator->() const { return as_test(m); }
};

// Value-initialised, so `extra` starts at zero: a text message made here does not hand its string
// over until the test sets extra.i to 1.
t_message message(int kind, int index)
{
    t_message msg{};
    msg.kind = kind;
    msg.index = index;
    return msg;
}

// Records what a module reports to the interface.
class RecordingWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message& m) override
    {
        // A text copy belongs to whoever takes the message, so the text is saved first and then
        // freed. The message stored below keeps the old pointer; tests must compare `texts` and
        // never read value.text from `messages`.
        if (m.kind == message_text_copy) {
            texts.push_back(m.value.text);
            free(m.value.text);
        }
        messages.push_back(m);
        // Reports the message as accepted, so a module under test never meets a full queue.
        return true;
    }
    std::vector<t_message> messages;
    std::vector<std::string> texts;
};

using Changes = std::vector<std::tuple<int, int>>;

}  // namespace

// Uses a raw record with no type on top, so what is seen here comes from module_init alone. The
// 0xAB fill means that a field module_init forgot to write would show up as garbage, not as a
// lucky zero.
TEST(Module, InitWithoutSlotsHasDefaults)
{
    auto* m = static_cast<t_module*>(malloc(sizeof(t_module)));
    memset(static_cast<void*>(m), 0xAB, sizeof(t_module));   // creators need not clear the record
    module_init(m, 0, 0);
    EXPECT_EQ(m->inputs, nullptr);
    EXPECT_EQ(m->outputs, nullptr);
    EXPECT_EQ(m->n_inputs, 0);
    EXPECT_EQ(m->n_outputs, 0);
    EXPECT_EQ(m->slots.tick, nullptr);
    EXPECT_EQ(m->slots.process, nullptr);
    EXPECT_EQ(m->slots.process_idle, nullptr);
    EXPECT_EQ(m->slots.handle_message, module_default_handle_message);
    EXPECT_EQ(m->slots.write_state, module_default_write_state);
    EXPECT_EQ(m->slots.read_state, module_default_read_state);
    EXPECT_EQ(m->slots.get_parameter_message, module_default_get_parameter_message);
    EXPECT_EQ(m->index, 0);
    EXPECT_EQ(m->version, 1);
    EXPECT_EQ(m->loaded_version, 1);
    EXPECT_EQ(m->commit, 0);
    EXPECT_EQ(m->state_guard, 1);
    EXPECT_EQ(m->buffers, nullptr);
    EXPECT_EQ(m->type_name, nullptr);
    EXPECT_EQ(m->name, nullptr);
    EXPECT_EQ(m->first_child, nullptr);
    EXPECT_EQ(m->master, nullptr);
    EXPECT_EQ(m->clones, nullptr);
    EXPECT_EQ(m->gui, nullptr);
    EXPECT_EQ(m->voice, nullptr);
    ASSERT_NE(m->parameters, nullptr);
    EXPECT_EQ(m->parameters->count, 0);

    // Every default answers as documented.
    std::ostringstream out;
    std::istringstream in("x 1 }");
    t_message msg = message(message_int, 1);
    EXPECT_EQ(m->slots.handle_message(m, &msg), 0);
    // Here 1 means that no message was made, as the parameter list is empty; 0 would mean that
    // `msg` had been filled.
    EXPECT_EQ(m->slots.get_parameter_message(m, 1, &msg), 1);
    EXPECT_EQ(m->slots.write_extra(m, out, "", 0), 0);
    EXPECT_EQ(m->slots.read_extra(m, in, 0), 0);
    EXPECT_EQ(m->slots.attach(m, attach_midi_state, nullptr, 0, 0), 0);
    EXPECT_EQ(m->slots.wants(m, attach_midi_state), 0);
    EXPECT_EQ(m->slots.set_midi_channel(m, 3), 1);
    EXPECT_EQ(m->slots.get_midi_channel(m), 0);
    m->slots.reserved_12(m);
    m->slots.reserved_13(m);
    m->slots.set_sample_rate(m, 48000);
    m->slots.reset(m);
    m->slots.parameter_changed(m, 1, 0);
    EXPECT_EQ(m->slots.write_state(m, out, "  "), 0);
    // Covers both writers called above: neither the default write_extra nor a write_state without
    // parameters puts anything in the stream.
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(module_input_is_connected(m, 1));

    module_set_version(m, 3);
    EXPECT_EQ(module_get_version(m), 3);
    // The state version follows module_set_version. Both versions were 1 after module_init, and
    // the one call moves what this returns to 3.
    EXPECT_EQ(module_get_state_version(m), 3);
    module_set_commit(m, 1);
    module_set_commit_copy(m, 2);
    EXPECT_EQ(m->commit, 1);
    EXPECT_EQ(m->commit_copy, 2);
    release(m);
}

// Slot numbers count from 1 while the arrays count from 0, so inputs[1] is input 2. An unjoined
// slot still has a group, whose single node points back at the slot.
TEST(Module, SlotsStartFreeWithOneNodeGroups)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    ASSERT_EQ(m->n_inputs, 2);
    ASSERT_EQ(m->n_outputs, 1);
    for (int k = 0; k < 2; ++k) {
        const t_slot* s = m->inputs[k];
        EXPECT_EQ(s->owner, m);
        EXPECT_EQ(s->kind, slot_free_input);
        EXPECT_EQ(s->number, k + 1);
        EXPECT_EQ(s->binding, nullptr);
        ASSERT_NE(s->group, nullptr);
        EXPECT_EQ(s->group->slot, s);
        EXPECT_EQ(s->group->next, nullptr);
    }
    EXPECT_EQ(m->outputs[0]->kind, slot_free_output);
    EXPECT_EQ(m->outputs[0]->number, 1);
    EXPECT_STREQ(m->name, "amp");

    EXPECT_FALSE(module_input_is_connected(m, 0));
    EXPECT_FALSE(module_input_is_connected(m, 1));
    // Only the kind is changed by hand, with no binding and no second group node, which shows that
    // the connection check goes by the kind. Numbers 0 and 3 lie outside this module's inputs 1 to
    // 2 and answer false, as does a null module.
    m->inputs[1]->kind = slot_connected_input;
    EXPECT_TRUE(module_input_is_connected(m, 2));
    EXPECT_FALSE(module_input_is_connected(m, 3));
    EXPECT_FALSE(module_input_is_connected(nullptr, 1));
}

TEST(Module, RegisteringAnIndexAgainReplacesTheParameterKeepingFlagsAndPlace)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    EXPECT_EQ(m->parameters->count, 7);
    EXPECT_EQ(p->changes, (Changes{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {20, 0}, {0xFFFF, 0}}));
    p->changes.clear();

    LinearFloatParameter other;
    // Carries index 2, the same as `mode`, so it takes over that entry instead of adding an
    // eighth.
    other.Init(2, 0, 10, 5, "mode2", kDisplayPlain);
    module_add_parameter(m, &other, param_no_report);
    EXPECT_EQ(p->changes, (Changes{{2, 0}}));
    EXPECT_EQ(m->parameters->count, 7);
    t_param_entry* e = module_find_parameter_entry(m, 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->parameter, &other);
    // The param_no_report passed above is dropped: the entry keeps the flags `mode` was registered
    // with, which were 0.
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(e->previous->parameter, &p->gain);
    EXPECT_EQ(e->next->parameter, &p->depth);
    EXPECT_EQ(module_find_parameter_entry(m, 99), nullptr);
    EXPECT_EQ(module_find_parameter_entry(nullptr, 2), nullptr);

    // A null parameter or a null module is ignored, so the count stays at 7.
    module_add_parameter(m, nullptr, 0);
    module_add_parameter(nullptr, &other, 0);
    EXPECT_EQ(m->parameters->count, 7);
    module_add_parameter(m, &p->mode, 0);   // put the original back before release
}

TEST(Module, MessagesChangeParametersAndReportOnlyRealChanges)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    p->changes.clear();

    struct Step {
        int kind, index;
        float value;   // int for kind 1
        bool reported;
    };
    // The rows run in order on one module, so each depends on the values left by those before it.
    // Moving the 5.0 row behind the 7.0 row, for example, would swap which of them reports.
    // Integer and float messages carry positions, for gain 0 to 127; message_value carries the
    // parameter's own value.
    const Step script[] = {
        {message_int, 1, 64, false},       // default 0.5 is position 64 already
        {message_int, 1, 127, true},
        {message_float, 1, 127.0f, false}, // same position
        {message_float, 1, 10.5f, true},
        {message_value, 1, 0.25f, true},
        {message_value, 1, 0.25f, false},
        {message_value, 1, 5.0f, true},    // clamped to 1
        {message_value, 1, 7.0f, false},   // clamped to 1 again: no change
        {message_int, 2, 3, true},
        {message_int, 2, 200, false},      // clamped to position 3: value unchanged
        {message_int, 3, 127, true},       // ramp starts: the target changed
        {message_float, 3, 127.0f, false},
        {message_int, 5, 9, false},        // flagged: ignored by the handler
        {message_int, 99, 9, false},       // no such parameter
        {3, 1, 0, false},                  // a kind modules do not take
    };
    for (const Step& s : script) {
        SCOPED_TRACE(testing::Message() << "kind " << s.kind << " index " << s.index << " value " << s.value);
        p->changes.clear();
        t_message msg = message(s.kind, s.index);
        if (s.kind == message_int)
            msg.value.i = static_cast<int>(s.value);
        else
            msg.value.f = s.value;
        // The handler answers 0 for ignored messages too, so the return value can't tell them
        // apart; only the recorded changes can.
        EXPECT_EQ(m->slots.handle_message(m, &msg), 0);
        const Changes expected = s.reported ? Changes{{s.index, 2}} : Changes{};
        EXPECT_EQ(p->changes, expected);
    }
    EXPECT_EQ(p->gain.GetValue(), 1.0f);
    EXPECT_EQ(p->mode.value, 3);
    EXPECT_EQ(p->hidden.value, 3);
    // The position message moved only the target. No Step has run, so the current value is still
    // at the start of its ramp.
    EXPECT_EQ(p->depth.target, 1.0f);
    EXPECT_EQ(p->depth.current, 0.0f);
}

// A text message points at a std::string. With extra.i at 1 the receiver deletes the string and
// clears value.p, whether or not the text changed anything; with 0 the sender keeps it.
TEST(Module, TextMessagesSetStringParameterAndFreeOwnedText)
{
    ModulePtr p(create_testmod("44100 64 player"));
    t_module* m = p.m;
    p->changes.clear();

    t_message msg = message(message_text, 20);
    msg.value.p = new std::string("/sounds/a b.wav");
    msg.extra.i = 1;
    m->slots.handle_message(m, &msg);
    EXPECT_EQ(p->file.GetText(), "/sounds/a b.wav");
    EXPECT_EQ(msg.value.p, nullptr);   // deleted by the receiver
    EXPECT_EQ(p->changes, (Changes{{20, 2}}));

    p->changes.clear();
    msg.value.p = new std::string("/sounds/a b.wav");   // same text
    m->slots.handle_message(m, &msg);
    EXPECT_EQ(msg.value.p, nullptr);
    EXPECT_EQ(p->changes, Changes{});

    std::string mine("/sounds/c.wav");   // not owned: the receiver leaves it alone
    msg.value.p = &mine;
    msg.extra.i = 0;
    m->slots.handle_message(m, &msg);
    EXPECT_EQ(msg.value.p, &mine);
    EXPECT_EQ(p->file.GetText(), "/sounds/c.wav");
    EXPECT_EQ(p->changes, (Changes{{20, 2}}));

    // Regression: an owned text sent to a numeric parameter or an unknown
    // index was never deleted. (Address sanitizer reports the leak.)
    p->changes.clear();
    // Index 1 is the numeric gain and 99 isn't registered. Neither can use the text, yet the
    // string was handed over and has to be deleted all the same.
    for (int index : {1, 99}) {
        t_message stray = message(message_text, index);
        stray.value.p = new std::string("x");
        stray.extra.i = 1;
        m->slots.handle_message(m, &stray);
        EXPECT_EQ(stray.value.p, nullptr);
    }
    EXPECT_EQ(p->changes, Changes{});
    EXPECT_EQ(p->gain.GetValue(), 0.5f);
}

TEST(Module, ParameterMessageReportsClampedPositionOrText)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    m->index = 12;
    t_message out{};

    // Beyond the last position on purpose: 130 is asked for and the report must still say 127.
    p->gain.SetPositionFloat(130.0f);
    ASSERT_EQ(m->slots.get_parameter_message(m, 1, &out), 0);
    EXPECT_EQ(out.kind, message_int);
    EXPECT_EQ(out.index, 1);
    EXPECT_EQ(out.module, 12);
    EXPECT_EQ(out.value.i, 127);

    LinearFloatParameter below;
    below.Init(7, 0, 1, -10, "below", kDisplayPlain);   // default below the range: negative position
    module_add_parameter(m, &below, 0);
    ASSERT_EQ(m->slots.get_parameter_message(m, 7, &out), 0);
    EXPECT_EQ(out.value.i, 0);

    out = t_message{};
    // Preset to a non-zero value so that the check below proves the slot clears the low byte. The
    // message points at the parameter's own string, and a leftover ownership mark would make a
    // receiver delete it.
    out.extra.i = 0x55;
    ASSERT_EQ(m->slots.get_parameter_message(m, 20, &out), 0);
    EXPECT_EQ(out.kind, message_text);
    EXPECT_EQ(out.value.p, &p->file.GetText());
    EXPECT_EQ(out.extra.i & 0xFF, 0);

    EXPECT_EQ(m->slots.get_parameter_message(m, 5, &out), 1);    // flagged 0x08
    EXPECT_EQ(m->slots.get_parameter_message(m, 99, &out), 1);   // unknown

    // The interface writer reaches the slot through the record.
    KytSimpleGuiQueueWriter writer;
    KytSimpleGuiQueueReader reader(&writer);
    EXPECT_TRUE(writer.PushParameter(m, 2));
    // A parameter that yields no message is not queued, which is why the second Pop further down
    // finds nothing.
    EXPECT_FALSE(writer.PushParameter(m, 99));
    t_message popped{};
    ASSERT_TRUE(reader.Pop(popped));
    EXPECT_EQ(popped.kind, message_int);
    EXPECT_EQ(popped.index, 2);
    EXPECT_EQ(popped.module, 12);
    EXPECT_FALSE(reader.Pop(popped));
}

// The lines hold values, not positions, and the writer adds one blank to the indent it is given:
// four passed in, five in the text. `hidden` is missing because of param_no_write. Base64 contains
// no blanks, so a text such as "a b" stays one word for a reader that goes word by word.
TEST(Module, DefaultStateWriterLines)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    p->file.SetText("a b");
    std::ostringstream out;
    EXPECT_EQ(m->slots.write_state(m, out, "    "), 0);
    // file: base64 of "a b" (coreutils base64) is YSBi
    EXPECT_EQ(out.str(),
              "     gain 0.5\n"
              "     mode 0\n"
              "     depth 0\n"
              "     frequency 440\n"
              "     file YSBi\n"
              "     on_off 1\n");
}

// Writes one module's state, reads it into a second and writes that again. Comparing the two texts
// covers the parameters at once, without depending on how many digits a float is printed with.
TEST(Module, DefaultStateTextRoundTrips)
{
    ModulePtr a(create_testmod("44100 64 amp"));
    t_module* m = a.m;
    auto send = [&](int kind, int index, float v) {
        t_message msg = message(kind, index);
        if (kind == message_int)
            msg.value.i = static_cast<int>(v);
        else
            msg.value.f = v;
        m->slots.handle_message(m, &msg);
    };
    send(message_int, 1, 100);
    send(message_value, 2, 2);
    send(message_value, 3, 0.3f);
    send(message_float, 4, 77.7f);
    send(message_int, kParameterOnOffIndex, 0);
    a->file.SetText("/home/me/My Sounds/x.wav");
    std::ostringstream first;
    m->slots.write_state(m, first, "  ");

    ModulePtr b(create_testmod("44100 64 amp"));
    t_module* n = b.m;
    // module_init leaves the guard at 1, and while it is above 0 the reader passes over
    // `frequency`. Without this line, index 4 would be missing from the changes and the second
    // text would differ.
    n->state_guard = 0;
    b->changes.clear();
    // write_state puts out only the parameter lines, so the closing brace is added by hand. The
    // words after it show how far the reader went.
    std::istringstream in(first.str() + "}\nnext block");
    EXPECT_EQ(n->slots.read_state(n, in), 0);
    std::string rest;
    std::getline(in >> std::ws, rest);
    EXPECT_EQ(rest, "next block");   // the reader stopped after its "}"
    EXPECT_EQ(b->changes, (Changes{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {20, 1}, {0xFFFF, 1}}));

    std::ostringstream second;
    n->slots.write_state(n, second, "  ");
    EXPECT_EQ(second.str(), first.str());
    // State text sets a ramped parameter at once, whereas a message only sets its target. The 0.3
    // arrives although no Step ran in the first module, so the text holds the value the ramp was
    // heading for.
    EXPECT_EQ(b->depth.current, 0.3f);   // jumped, no ramp
    EXPECT_EQ(b->file.GetText(), "/home/me/My Sounds/x.wav");
}

TEST(Module, DefaultStateReaderSkipsUnknownFlaggedAndGuarded)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    p->changes.clear();
    std::istringstream in(
        "  volume 0.1\n"        // no such parameter: skipped
        "  gain 0.75\n"
        "  hidden 9\n"          // never read
        "  frequency 1000\n"    // guarded while state_guard is 1
        "  mode 2\n"
        "}\n");
    m->slots.read_state(m, in);
    EXPECT_EQ(p->gain.GetValue(), 0.75f);
    EXPECT_EQ(p->mode.value, 2);
    EXPECT_EQ(p->hidden.value, 3);
    EXPECT_EQ(p->frequency.GetValue(), 440.0f);
    // Skipped lines leave no trace here: volume, hidden and frequency were each passed over
    // together with their number, or the names after them would have been misread.
    EXPECT_EQ(p->changes, (Changes{{1, 1}, {2, 1}}));

    // A block cut short (a name without its value) still ends at its brace,
    // and a text without any brace ends at its end.
    std::istringstream cut("  gain }\n  mode 1\n");
    // The brace after `gain` is not taken as its value. It ends the block, so `mode 1` is never
    // reached and mode stays at 2.
    m->slots.read_state(m, cut);
    EXPECT_EQ(p->mode.value, 2);
    std::istringstream open("  mode 3\n");
    m->slots.read_state(m, open);
    EXPECT_EQ(p->mode.value, 3);
}

// Reading state into a committed module reports its reportable parameters to m->gui, not just
// those named in the text. Here the text sets only gain, yet six messages follow. Before the
// commit the same kind of read sends nothing.
TEST(Module, CommittedModuleReportsAfterReadingState)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    m->index = 7;
    RecordingWriter writer;
    m->gui = &writer;

    std::istringstream uncommitted("gain 1 }");
    m->slots.read_state(m, uncommitted);
    EXPECT_TRUE(writer.messages.empty());

    module_set_commit(m, 1);
    p->file.SetText("loop.wav");
    std::istringstream in("gain 0 }");
    m->slots.read_state(m, in);
    // List order: gain, mode, depth, frequency as positions; hidden is not
    // reported by get_parameter_message; file as display text; on_off.
    ASSERT_EQ(writer.messages.size(), 6u);
    const int kinds[] = {1, 1, 1, 1, 3, 1};
    const int indices[] = {1, 2, 3, 4, 20, 0xFFFF};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(writer.messages[i].kind, kinds[i]) << i;
        EXPECT_EQ(writer.messages[i].index, indices[i]) << i;
        EXPECT_EQ(writer.messages[i].module, 7) << i;
    }
    EXPECT_EQ(writer.messages[0].value.i, 0);
    EXPECT_EQ(writer.messages[5].value.i, 1);
    EXPECT_EQ(writer.texts, std::vector<std::string>{"loop.wav"});
}

TEST(Module, MessagesAndReportsAllocateNothing)
{
    ModulePtr p(create_testmod("44100 64 amp"));
    t_module* m = p.m;
    // Each of the 128 rounds sends three messages, so at most 384 entries are added and the vector
    // never has to grow while the guard is counting.
    p->changes.reserve(4096);   // the test's own record of changes
    // Placed after the module and the reserve, so that their allocations aren't counted.
    AllocGuard guard;
    for (int i = 0; i < 128; ++i) {
        t_message a = message(message_int, 1 + i % 4);
        a.value.i = i;
        m->slots.handle_message(m, &a);
        t_message b = message(message_float, 3);
        b.value.f = i * 0.5f;
        m->slots.handle_message(m, &b);
        t_message c = message(message_value, 4);
        // Runs from 0 to 5080 against a range of 32 to 4096, so values clamped at both ends are
        // covered as well as those in between.
        c.value.f = 40.0f * i;
        m->slots.handle_message(m, &c);
        t_message out{};
        m->slots.get_parameter_message(m, 1 + i % 4, &out);
        m->slots.get_parameter_message(m, 20, &out);
        p->depth.Step();
    }
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
    EXPECT_FALSE(p->changes.empty());
}

namespace {
int g_fail_at = 0;   // the allocation to fail (1-based); 0 = none
int g_calls = 0;
void* failing_calloc(size_t n, size_t size)
{
    // The count goes up before the comparison, so the first call is number 1 and a g_fail_at of 0
    // never matches. A failed call is counted like any other.
    return ++g_calls == g_fail_at ? nullptr : calloc(n, size);
}
}  // namespace

TEST(Module, InitSurvivesEveryAllocationFailure)
{
    // module_init(m, 2, 2) allocates: input array, 2 slots (each with its
    // group node), output array, 2 slots, parameter list = 7 calls.
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        g_fail_at = n;
        g_calls = 0;
        module_calloc = failing_calloc;
        // Taken from calloc directly, so the record does not use up one of the counted calls.
        auto* m = static_cast<t_module*>(calloc(1, sizeof(t_module)));
        testing::internal::CaptureStderr();
        module_init(m, 2, 2);
        const std::string err = testing::internal::GetCapturedStderr();
        // Put back before the checks, so that nothing called after module_init meets the failing
        // allocator.
        module_calloc = calloc;

        if (n == 1) {
            EXPECT_THAT(err, testing::HasSubstr("can't allocate memory for the module  input slots\n"));
            EXPECT_EQ(m->inputs, nullptr);
            EXPECT_EQ(m->n_inputs, 0);   // no slots in that direction
            EXPECT_FALSE(module_input_is_connected(m, 1));
        } else if (n == 4) {
            EXPECT_THAT(err, testing::HasSubstr("can't allocate memory for the module  output slots\n"));
            EXPECT_EQ(m->outputs, nullptr);
            EXPECT_EQ(m->n_outputs, 0);
        } else if (n >= 2 && n <= 3) {
            EXPECT_THAT(err, testing::HasSubstr("can't allocate memory for null slot \n"));
            // Call 2 makes input 1 and call 3 makes input 2. For n = 2, inputs[0] is null and
            // inputs[1] is present; for n = 3 it is the other way round. One failed slot leaves a
            // gap in the array and doesn't stop the rest, so code walking the slots must expect
            // null entries.
            EXPECT_EQ(m->inputs[n - 2], nullptr);
            EXPECT_NE(m->inputs[3 - n], nullptr);
            EXPECT_FALSE(module_input_is_connected(m, n - 1));
        } else if (n >= 5 && n <= 6) {
            EXPECT_THAT(err, testing::HasSubstr("can't allocate memory for bin slot \n"));
            // The same pattern for the outputs: n = 5 empties outputs[0] and n = 6 empties
            // outputs[1].
            EXPECT_EQ(m->outputs[n - 5], nullptr);
            EXPECT_NE(m->outputs[6 - n], nullptr);
        } else if (n == 7) {
            EXPECT_EQ(m->parameters, nullptr);
            LinearFloatParameter x;
            x.Init(1, 0, 1, 0, "x", 1);
            module_add_parameter(m, &x, 0);   // no list: nothing happens
            t_message msg = message(message_int, 1);
            EXPECT_EQ(m->slots.handle_message(m, &msg), 0);
            std::istringstream in("x 1 }");
            EXPECT_EQ(m->slots.read_state(m, in), 0);
        } else {
            EXPECT_EQ(err, "");
            EXPECT_NE(m->parameters, nullptr);
            // Nothing fails in this last round, so the count is the full number of allocations. If
            // module_init gains or loses one, this check fails and the ranges of n above have to
            // be renumbered.
            EXPECT_EQ(g_calls, 7);   // every allocation point above was failed once
        }
        // Release has to cope with whatever the failure left behind: a missing array, a null slot
        // or no parameter list.
        release(m);
    }
}

// Under a slab scope a module's slots, arrays and list are one run of a
// shared slab: they read as module_init's own allocations do, a slab is one
// allocation for many modules, and every block is freed once all of its
// modules are released, in whatever order, while a scope lives or after.
TEST(Module, SlotsFromASlabReadAsTheirOwnAndAreAllGivenBack)
{
    struct Shape {
        int inputs;
        int outputs;
    };
    // Includes a direction without slots, a module with none at all and one with 32 inputs, so the
    // runs cut from a slab differ in size.
    const Shape shapes[] = {{0, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}, {32, 2}};
    constexpr int kModules = 600;
    std::vector<t_module*> modules;
    for (int k = 0; k < kModules + 2; ++k)
        modules.push_back(static_cast<t_module*>(calloc(1, sizeof(t_module))));
    // Starts after the records are allocated, so `made` counts only what module_init takes. The
    // records' own frees do fall under the guard, which is why they are added in the final sum.
    AllocGuard guard;
    {
        ModuleSlabScope scope;
        for (int k = 0; k < kModules; ++k)
            module_init(modules[k], shapes[k % 6].inputs, shapes[k % 6].outputs);
        // Released while the scope still cuts from its block, then one more made.
        module_free_tree(modules[kModules - 1]);
        modules[kModules - 1] = nullptr;
        {
            // A nested scope must hand back to the outer one when it ends: the module made after
            // it is expected to be pooled as well.
            ModuleSlabScope inner;
            module_init(modules[kModules], 1, 1);
        }
        module_init(modules[kModules + 1], 2, 2);
    }
    const int64_t made = guard.c_allocations();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, kModules / 20);   // slabs, not slots
    for (int k = 0; k < kModules + 2; ++k) {
        t_module* m = modules[k];
        if (!m)
            continue;
        // Mirrors how the modules were made: the first 600 cycle through `shapes`, number 600 came
        // from the inner scope and number 601 from the outer scope after it.
        const Shape shape = k < kModules ? shapes[k % 6] : k == kModules ? Shape{1, 1} : Shape{2, 2};
        SCOPED_TRACE(k);
        EXPECT_EQ(m->pooled, 1);
        ASSERT_EQ(m->n_inputs, shape.inputs);
        ASSERT_EQ(m->n_outputs, shape.outputs);
        EXPECT_EQ(m->inputs == nullptr, shape.inputs == 0);
        EXPECT_EQ(m->outputs == nullptr, shape.outputs == 0);
        ASSERT_NE(m->parameters, nullptr);
        EXPECT_EQ(m->parameters->first, nullptr);
        EXPECT_EQ(m->parameters->count, 0);
        for (int i = 0; i < shape.inputs; ++i) {
            const t_slot* s = m->inputs[i];
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->owner, m);
            EXPECT_EQ(s->kind, slot_free_input);
            EXPECT_EQ(s->number, i + 1);
            EXPECT_EQ(s->binding, nullptr);
            ASSERT_NE(s->group, nullptr);
            EXPECT_EQ(s->group->slot, s);
            EXPECT_EQ(s->group->next, nullptr);
        }
        for (int i = 0; i < shape.outputs; ++i) {
            const t_slot* s = m->outputs[i];
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->owner, m);
            EXPECT_EQ(s->kind, slot_free_output);
            EXPECT_EQ(s->number, i + 1);
        }
    }
    // Wired across modules of different blocks, then released from the
    // middle outwards: each group is unlinked as its slots go.
    ASSERT_EQ(slot_join(modules[1]->outputs[0], modules[2]->inputs[0]), 1);
    // The same output is joined a second time, so its group now spans three modules. The indices
    // are picked for their shapes: 595 % 6 is 1, which has three inputs, and 596 % 6 is 2, which
    // has an output.
    ASSERT_EQ(slot_join(modules[1]->outputs[0], modules[kModules - 5]->inputs[1]), 1);
    ASSERT_EQ(slot_join(modules[kModules - 4]->outputs[0], modules[kModules + 1]->inputs[1]), 1);
    int released = 0;
    for (int step = 0; step < kModules + 2; ++step) {
        // Goes outwards from the middle: 300, 299, 301, 298, 302 and so on. Step 600 gives 600;
        // the last step, 601, gives 300 - 301 = -1, which stays negative under % and is caught by
        // the test below. Module 601 is therefore left for the sweep after the loop.
        const int k = (kModules / 2 + (step % 2 ? -1 : 1) * ((step + 1) / 2)) % (kModules + 2);
        if (k >= 0 && modules[k]) {
            module_free_tree(modules[k]);
            // Cleared so that the sweep below can't release the same module twice.
            modules[k] = nullptr;
            ++released;
        }
    }
    for (t_module*& m : modules)
        if (m) {
            module_free_tree(m);
            m = nullptr;
            ++released;
        }
    // One less than the 602 modules made, because number 599 was already released inside the
    // scope.
    EXPECT_EQ(released, kModules + 1);
    // Every record, and every block made above.
    EXPECT_EQ(guard.c_deallocations(), made + kModules + 2);
}
