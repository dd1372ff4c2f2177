// The legacy text bank read into a program list (bad input included), and
// the host's program calls over the core's MIDI program bank.
#include "app/plx_midi_bank.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/vst_program_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kId = 1131574836;   // 'Crv4'

// A record as the bank writes it: tag, length, one space, the bytes.
std::string Record(const std::string& tag, const std::string& payload)
{
    return tag + " " + std::to_string(payload.size()) + " " + payload;
}

std::string Program(const std::string& name, const std::string& xml)
{
    return std::to_string(name.size()) + " " + name + std::to_string(xml.size()) + " " + xml;
}

const std::string kHead = "PLX" + std::to_string(kId) + " 1 ";

std::vector<std::string> Names(const VstProgramList& list)
{
    std::vector<std::string> names;
    for (const VstProgram& p : list.Entries())
        names.push_back(p.name);
    return names;
}

TEST(VstProgramList, EntriesAreUntitledFromOne)
{
    EXPECT_EQ(Names(VstProgramList(3, kId)), (std::vector<std::string>{"Untitled 1", "Untitled 2", "Untitled 3"}));
    EXPECT_EQ(Names(VstProgramList(0, kId)), (std::vector<std::string>{"Untitled 1"}));
    VstProgramList one(1, kId);
    EXPECT_FALSE(one.Copy(1));
    EXPECT_FALSE(one.Copy(-1));
    EXPECT_TRUE(one.Copy(0));
}

TEST(VstProgramList, ABankReadsIntoTheEntries)
{
    VstProgramList list(4, kId);
    const std::string bank = kHead + "2\n" + Record("prog", Program("Untitled 5", "<plx-state/>")) + "\n" +
                             Record("note", "skipped") + "\n" + Record("prog", Program("Lead", "")) + "\n" +
                             Record("end", "");
    ASSERT_TRUE(list.ReadBank(bank));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Untitled 5", "Lead", "Untitled 3", "Untitled 4"}));
    EXPECT_EQ(list.Entries()[0].xml, "<plx-state/>");
    EXPECT_EQ(list.Entries()[1].xml, "");

    // The payload ends at its first NUL: padding after the texts is dropped,
    // and a NUL inside a text leaves the record short.
    VstProgramList cut(2, kId);
    const std::string padded = Program("Pad", "<a/>") + std::string("\0\0junk", 6);
    ASSERT_TRUE(cut.ReadBank(kHead + "1 " + Record("prog", padded) + " end 0 "));
    EXPECT_EQ(cut.Entries()[0].name, "Pad");
    EXPECT_EQ(cut.Entries()[0].xml, "<a/>");
    const std::string inside = Program(std::string("Pa\0d", 4), "<a/>");
    EXPECT_FALSE(cut.ReadBank(kHead + "1 " + Record("prog", inside) + " end 0 "));

    // No programs and an end record: read, nothing changed.
    VstProgramList empty(2, kId);
    EXPECT_TRUE(empty.ReadBank(kHead + "0 end 0 "));
    EXPECT_EQ(Names(empty), (std::vector<std::string>{"Untitled 1", "Untitled 2"}));
}

TEST(VstProgramList, BanksThatDoNotReadChangeNothing)
{
    const std::string prog = Record("prog", Program("Lead", "<x/>"));
    const std::pair<const char*, std::string> cases[] = {
        {"another unique id", "PLX1131557957 1 1 " + prog + " end 0 "},
        {"version 2", "PLX" + std::to_string(kId) + " 2 1 " + prog + " end 0 "},
        {"a total that differs", kHead + "2 " + prog + " end 0 "},
        {"a negative total", kHead + "-1 end 0 "},
        {"no space after the last length", kHead + "0 end 0"},
        {"no end", kHead + "1 " + prog},
        {"a length past the end", kHead + "1 prog 2147483647 abc end 0 "},
        {"a length beyond 32 bits", kHead + "1 prog 99999999999 abc end 0 "},
        {"a negative name length", kHead + "1 " + Record("prog", "-1 x4 <x/>") + " end 0 "},
        {"a name length past the payload", kHead + "1 " + Record("prog", "2147483647 x") + " end 0 "},
        {"an empty program record", kHead + "1 " + Record("prog", "") + " end 0 "},
        {"a tab after a length", kHead + "0 end 0\t"},
        {"nothing", ""},
        {"the magic word alone", "PLX" + std::to_string(kId)},
    };
    for (const auto& [what, text] : cases) {
        VstProgramList list(2, kId);
        EXPECT_FALSE(list.ReadBank(text)) << what;
        EXPECT_EQ(Names(list), (std::vector<std::string>{"Untitled 1", "Untitled 2"})) << what;
    }
}

// A word ends at its first white space, however far from its start and
// whichever of the six it is: a skipped record's tag of 1 to 40 bytes (none
// white space nor a digit or sign, bytes from 0x80 up among them) and its
// length, then the program that reads only when the tag ended there.
TEST(VstProgramList, AWordEndsAtItsFirstWhiteSpace)
{
    const std::string white = "\t\n\v\f\r ";
    std::string plain;
    for (int c = 0; c < 256; ++c)
        if (white.find(char(c)) == std::string::npos && !(c >= '0' && c <= '9') && c != '+' && c != '-')
            plain += char(c);
    for (char end : white)
        for (size_t length = 1; length <= 40; ++length) {
            const std::string tag = plain.substr((length * 37) % (plain.size() - length), length);
            VstProgramList list(1, kId);
            EXPECT_TRUE(list.ReadBank(kHead + "1 " + tag + end + "0 " + Record("prog", Program("Lead", "<x/>")) +
                                      " end 0 "))
                << int(end) << " after " << length;
            EXPECT_EQ(list.Entries()[0].name, "Lead") << int(end) << " after " << length;
        }
}

TEST(VstProgramList, NoiseIsRefusedWithoutCopyingIt)
{
    std::mt19937 random(7);
    std::string noise(10 << 20, '\0');
    for (char& c : noise)
        c = char(random());
    VstProgramList list(128, kId);
    EXPECT_FALSE(list.ReadBank(noise));
    EXPECT_FALSE(list.ReadBank(kHead + "1 prog 10485760 " + noise.substr(0, 100)));
}

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

TEST(VstPrograms, WithoutABankTheHostGetsDefaults)
{
    CorvAudioEffect effect(&Host, 3, true);
    AEffect* e = effect.getAeffect();
    char text[64] = "x";
    e->dispatcher(e, effGetProgramName, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Default");
    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, 0, 0, text, 0.0f), 0);
    MidiProgramName record{};
    EXPECT_EQ(e->dispatcher(e, effGetMidiProgramName, 0, 0, &record, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effGetCurrentMidiProgram, 0, 0, &record, 0.0f), -1);
    EXPECT_EQ(e->dispatcher(e, effCopyProgram, 1, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effCopyProgram, 0, 0, nullptr, 0.0f), 1);
    e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);   // no core: nothing
    EXPECT_EQ(effect.GetCore(), nullptr);
}

}  // namespace
