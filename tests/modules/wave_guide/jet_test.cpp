// The blown pipes: the jet drive's tables and coefficients against
// jet_reference.py, the flute's fingering and keyhole transitions, the
// organ's pipes, the parameters and the state text.
#include "modules/wave_guide/flute_resonator.h"
#include "modules/wave_guide/jet_drive.h"
#include "modules/wave_guide/organ.h"
#include "modules/wave_guide/wave_guide_limits.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/modules/wave_guide/jet_reference.inc"

namespace {

void expect_relative(float actual, float expected, const char* what)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-6f) << what;
}

void expect_coefficients(float inv_Sm, float Y, float YLp, float Cm, float Cd, float Sv, float C4, float C5, float C6,
                         const t_coefficients& c)
{
    expect_relative(inv_Sm, c.inv_Sm, "1/S_m");
    expect_relative(Y, c.Y, "Y");
    expect_relative(YLp, c.YLp, "Y L'");
    expect_relative(Cm, c.Cm, "C_m");
    expect_relative(Cd, c.Cd, "C_d");
    expect_relative(Sv, c.Sv, "S_v");
    expect_relative(C4, c.C4, "C_4");
    expect_relative(C5, c.C5, "C_5");
    expect_relative(C6, c.C6, "C_6");
}

t_flute* flute(ModuleKit& t)
{
    return t.as<t_flute>();
}

// Drives inputs: gate 1, pressure p, pitch for note (n - 60) / 12.
void blow(ModuleKit& t, int n, float pressure, int note)
{
    for (int i = 0; i < n; ++i) {
        t.in(1)[i] = 1.0f;
        t.in(2)[i] = pressure;
        t.in(3)[i] = static_cast<float>(note - 60) / 12.0f;
    }
}

}  // namespace

TEST(JetDrive, FluteTablesAndCoefficientsMatchTheReference)
{
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    const t_flute* f = flute(t);
    for (const t_jet_record_case& c : kFluteJetRecords) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const t_jet_coef& r = flute_jet_coef(f, c.row, c.column);
        expect_relative(r.b0, c.b0, "b0");
        expect_relative(r.a1, c.a1, "a1");
        expect_relative(r.a2, c.a2, "a2");
    }
    EXPECT_EQ(f->tanh_count, kFluteTanhCount);
    EXPECT_EQ(f->tanh_table[0], kFluteTanhEnds[0]);
    EXPECT_EQ(f->tanh_table[f->tanh_count - 1], kFluteTanhEnds[1]);
    expect_coefficients(f->inv_Sm, f->Y, f->YLp, f->Cm, f->Cd, f->Sv, f->C4, f->C5, f->C6, kFluteCoefficients);
    expect_relative(f->ku, kFluteKu, "k_u");
    expect_relative(f->V, kFluteV, "V");
    EXPECT_EQ(f->delay_at_min_velocity, kFluteDelayAtMinVelocity);
    EXPECT_EQ(f->current_delay, kFluteDelayAtMinVelocity);
}

// Every entry of the tanh table is libm's tanh in double rounded to float, at
// the point the fill's float steps reach: for the flute, the organ, and a
// voicing that widens the table fivefold.
TEST(JetDrive, EveryTanhEntryIsLibmsTanhRoundedToFloat)
{
    ModuleKit flute_kit(create_flute_resonator("44100 1024 fl"));
    ModuleKit organ_kit(create_organ("44100 1024 org"));
    ModuleKit wide_kit(create_flute_resonator("44100 1024 fl"));
    wide_kit.ReadState("canal_height 0.0006 b_constant 0.25 }");
    for (ModuleKit* kit : {&flute_kit, &organ_kit, &wide_kit}) {
        const t_flute* f = flute(*kit);
        float a = -f->x_max;
        int wrong = 0;
        for (int k = 0; k < f->tanh_count; ++k, a += 0.001f) {
            const float expected = static_cast<float>(std::tanh(static_cast<double>(a)));
            if (std::memcmp(&f->tanh_table[k], &expected, sizeof expected) != 0 && ++wrong <= 3)
                ADD_FAILURE() << "entry " << k << " at " << a << ": " << f->tanh_table[k] << ", not " << expected;
        }
        EXPECT_EQ(wrong, 0) << "of " << f->tanh_count;
    }
}

TEST(JetDrive, OrganNote60AndTablesMatchTheReference)
{
    ModuleKit t(create_organ("44100 1024 org"));
    const t_flute* f = flute(t);
    EXPECT_EQ(f->tanh_count, kOrganTanhCount);
    EXPECT_EQ(f->tanh_table[0], kOrganTanhEnds[0]);
    EXPECT_EQ(f->tanh_table[f->tanh_count - 1], kOrganTanhEnds[1]);
    const t_flute_control& c = f->controls[59];
    expect_coefficients(c.inv_Sm, c.Y, c.YLp, c.Cm, c.Cd, c.Sv, c.C4, c.C5, c.C6, kOrganNote60Coefficients);
    expect_relative(c.hW, kOrganNote60HW, "h W");
    expect_relative(c.hbW, kOrganNote60HbW, "h b W");
    EXPECT_EQ(c.delay_at_min_velocity, kOrganDelayAtMinVelocity);
    EXPECT_EQ(c.pressure_scale, 34.67f);
    EXPECT_EQ(c.output_gain, 0.01f);
    // Notes outside 36..96 sound the end pipes without pressure.
    EXPECT_EQ(f->controls[34].pressure_scale, 0.0f);
    EXPECT_EQ(f->controls[34].bore_area, f->controls[35].bore_area);
    EXPECT_EQ(f->controls[96].pressure_scale, 0.0f);
    EXPECT_EQ(f->controls[96].output_gain, 0.004f);
}

// The fingering, typed from the instrument's table: the chimneys closed for
// each note, the pressure scale and delta_d.
TEST(Flute, FingeringOfEveryNote)
{
    struct Row {
        int note;
        std::vector<int> closed;
        float scale, delta_d;
    };
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto first = [&](int n) { return std::vector<int>(all.begin(), all.begin() + n); };
    const Row rows[] = {
        {60, first(12), 20.999968f, 0.004f}, {61, first(11), 27, 0.004f},       {62, first(10), 30.699997f, 0.004f},
        {63, first(9), 30, 0.004f},          {64, first(8), 31.75f, 0.004f},    {65, first(7), 37.639992f, 0.004f},
        {66, first(6), 45.519993f, 0.004f},  {67, first(5), 49, 0.004f},        {68, first(4), 60.399994f, 0.004f},
        {69, first(3), 72, 0.004f},          {70, first(2), 71, 0.004f},        {71, first(1), 81.559998f, 0.004f},
        {72, {}, 98.709984f, 0.004f},        {73, first(11), 79.5f, 0.004f},    {74, first(10), 82.5f, 0.004f},
        {75, first(9), 105, 0.004f},         {76, first(8), 104, 0.004f},       {77, first(7), 130, 0.004f},
        {78, first(6), 131.59999f, 0.004f},  {79, first(5), 155, 0.004f},       {80, first(4), 175, 0.004f},
        {81, first(3), 185.79999f, 0.004f},  {82, first(2), 200, 0.004f},       {83, first(1), 200.39999f, 0.004f},
        {84, {}, 225, 0.004f},               {85, first(11), 267, 0.004f},      {86, first(10), 371.59998f, 0.003543f},
        {87, {1, 2, 3, 4, 6}, 330, 0.002992f}, {88, {1, 2, 3}, 366, 0.002992f}, {89, {1, 2}, 560, 0.003543f},
        {90, {1, 3, 4, 5, 6, 7, 8, 10, 11}, 541.59998f, 0.003543f}, {91, {4, 5, 6, 7, 8, 10, 11}, 491, 0.003858f},
    };
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    const t_flute* f = flute(t);
    const t_resonator& r = f->inner->network;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const t_note& note = r.notes[row.note - 1];
        ASSERT_EQ(note.n_keyholes, static_cast<int>(row.closed.size()));
        for (size_t j = 0; j < row.closed.size(); ++j)
            EXPECT_EQ(std::string(note.keyholes[j]->chimney_name), "chimney_" + std::to_string(row.closed[j]));
        EXPECT_EQ(f->controls[row.note - 1].pressure_scale, row.scale);
        EXPECT_EQ(f->controls[row.note - 1].delta_d, row.delta_d);
    }
    EXPECT_EQ(f->controls[58].pressure_scale, 0.0f);
    EXPECT_EQ(f->controls[91].pressure_scale, 0.0f);
}

// 60 -> 61 opens keyhole 12 alone, 1/128 of its area every 4 samples: 129
// steps in float.
TEST(Flute, SixtyToSixtyOneOpensKeyholeTwelveIn129Steps)
{
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    t_flute* f = flute(t);
    const t_resonator& r = f->inner->network;
    blow(t, 4096, 0.5f, 60);
    t.m->slots.process(t.m, 4096);
    const t_node& hole = r.nodes[11];
    ASSERT_EQ(hole.open_fraction, 0.0f);
    std::vector<int> changes;
    float previous = hole.open_fraction;
    blow(t, 1, 0.5f, 61);
    for (int i = 0; i < 1024; ++i) {
        t.m->slots.process(t.m, 1);
        if (hole.open_fraction != previous)
            changes.push_back(i);
        previous = hole.open_fraction;
        for (int k = 0; k < 11; ++k)
            ASSERT_EQ(r.nodes[k].open_fraction, 0.0f) << "keyhole " << k + 1;
    }
    ASSERT_EQ(changes.size(), 129u);
    for (size_t j = 1; j < changes.size(); ++j)
        EXPECT_EQ(changes[j] - changes[j - 1], 4);
    EXPECT_EQ(hole.open_fraction, 1.0f);
    EXPECT_FALSE(r.transition_active);
}

// Pitch 0 is note 60 with every hole closed, pitch 1 note 72 with all open;
// a pitch below note 1 keeps the note, one above 128 plays 128.
TEST(Flute, PitchSelectsTheNote)
{
    ModuleKit t(create_flute_resonator("44100 64 fl"));
    t_flute* f = flute(t);
    const t_resonator& r = f->inner->network;
    const struct {
        float pitch;
        int note;
    } cases[] = {{0.0f, 60}, {1.0f, 72}, {-6.0f, 72}, {6.0f, 128}, {-0.5f / 12.0f, 60}};
    for (const auto& c : cases) {
        for (int i = 0; i < 64; ++i)
            t.in(3)[i] = c.pitch;
        t.m->slots.process(t.m, 64);
        EXPECT_EQ(r.current_note, c.note) << c.pitch;
    }
    EXPECT_EQ(f->pressure_scale, f->controls[59].pressure_scale);
}

TEST(JetDrive, MessagesAndAnswers)
{
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    t_flute* f = flute(t);
    const struct {
        int index, position, answer;
        float t_flute::*field;
        float value;
    } cases[] = {
        {3, 50, 59, &t_flute::canal_length, 0.0702361f},   // not the inverse of the law
        {1, 127, 126, &t_flute::vortex_ampli, 4.99999f},
        {2, 64, 63, &t_flute::noise_ampli, 5.03936f},
        {4, 0, -1, &t_flute::labium_position, -0.001f},
        {4, 96, 95, &t_flute::labium_position, 0.0005f},
        {7, 63, 63, &t_flute::delta_d, 0.00503936f},
        {9, 127, 126, &t_flute::jet_width, 0.049999f},
        {11, 9, 9, &t_flute::jet_ampli_cst, 0.3937f},
        {12, 127, 126, &t_flute::flue_labium_dist, 0.00899998f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " position " << c.position);
        t.Position(c.index, c.position);
        EXPECT_NEAR(f->*c.field, c.value, std::fabs(c.value) * 2e-5f);
        EXPECT_EQ(t.Report(c.index), c.answer);
    }
    // Position 0 of the width keeps it; 13 and 14 change nothing and answer 0.
    const float width = f->jet_width;
    t.Position(9, 0);
    EXPECT_EQ(f->jet_width, width);
    const std::string before = t.WriteState();
    t.Position(13, 90);
    t.Position(14, 90);
    EXPECT_EQ(t.WriteState(), before);
    EXPECT_EQ(t.Report(13), 0);
    EXPECT_EQ(t.Report(14), 0);
}

TEST(JetDrive, StateRoundTripsAndKeepsItsBounds)
{
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    t_flute* f = flute(t);
    const std::string text = t.WriteState("");
    EXPECT_EQ(text.substr(0, text.find('\n')), " canal_length 0.065512");
    EXPECT_NE(text.find(" delta_jet_filter 1\n"), std::string::npos);
    // The tables and the jet line are refilled where they are.
    const float* tanh_table = f->tanh_table;
    const t_jet_coef* jet_table = f->jet_table;
    const t_cell_float* cells = f->jet_line->cells;
    const long allocations = wave_guide_allocation_count();
    t.ReadState(
        "canal_height 0.0006 b_constant 0.25 convection_factor 0.2 jet_width 0.02 flue_labium_dist 0.02 "
        "labium_position 0.5 canal_length 0 noise_ampli 0 vortex_ampli 0.9800001 St_max_noise x }");
    EXPECT_EQ(wave_guide_allocation_count(), allocations);
    EXPECT_EQ(f->tanh_table, tanh_table);
    EXPECT_EQ(f->jet_table, jet_table);
    EXPECT_EQ(f->jet_line->cells, cells);
    EXPECT_EQ(f->canal_height, 0.0006f);
    EXPECT_EQ(f->b_constant, 0.25f);
    EXPECT_EQ(f->convection_factor, 0.2f);
    EXPECT_EQ(f->n_jet_cells, static_cast<int>(std::floor(0.009f / (0.2f * (1.0f / 44100.0f)))));
    EXPECT_EQ(f->flue_labium_dist, 0.009f);              // limited to the table's rows
    EXPECT_EQ(f->labium_position, 0.0f);                  // outside the message range: kept
    EXPECT_EQ(f->canal_length, 0.065512f);                // 0 is ignored
    EXPECT_EQ(f->noise_ampli, 0.0f);                      // but not where a position reaches it
    EXPECT_EQ(f->noise_gain, 0.0f);
    EXPECT_EQ(f->St_max_noise, 0.1f);                     // no number
    EXPECT_EQ(f->vortex_ampli, 0.98f);                    // within 1e-5: ignored
    // The table covers 2 x (2h at creation) / (h b) on either side.
    const float x_max = 2.0f * 0.001f * 2.0f * (1.0f / (0.0006f * 0.25f));
    EXPECT_EQ(f->tanh_count, static_cast<int>((x_max + x_max) * 999.99994f + 1.0f));
    // Values beyond the limits keep the previous ones.
    t.ReadState("convection_factor 0.001 b_constant 100 canal_height 1 jet_width nan }");
    EXPECT_EQ(f->convection_factor, 0.2f);
    EXPECT_EQ(f->b_constant, 0.25f);
    EXPECT_EQ(f->canal_height, 0.0006f);
    EXPECT_EQ(f->jet_width, 0.02f);
    // Written and read back, the text is the same.
    const std::string written = t.WriteState("");
    ModuleKit u(create_flute_resonator("44100 1024 fl"));
    u.ReadState(written + "}");
    EXPECT_EQ(u.WriteState(""), written);
}

// Reading a voicing is linear in its text: the tables a value sizes are
// refilled once, at the block's end, not after every later key line (which
// made a 260 KB text take seconds). Times are compared, never taken alone.
TEST(JetDrive, StateReadingIsLinearInTheText)
{
    ModuleKit t(create_organ("44100 1024 o"));
    // Each read changes canal_height, so every text sets off the tables.
    double height = 0.0015;
    const auto text = [&height](size_t bytes) {
        height = height == 0.0015 ? 0.0016 : 0.0015;
        std::string s = "canal_height " + std::to_string(height) + "\n";
        while (s.size() < bytes)
            s += "mouth_end_correction 0.01\n";
        return s + "}";
    };
    // The best of three reads, each of a fresh text from make().
    const auto seconds = [&t](const auto& make) {
        double best = 1e9;
        for (int k = 0; k < 3; ++k) {
            const std::string s = make();
            const auto start = std::chrono::steady_clock::now();
            t.ReadState(s);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    const double small = seconds([&] { return text(10 * 1024); });
    const double large = seconds([&] { return text(1024 * 1024); });
    EXPECT_LT(large / small, 200.0) << small << " s for 10 KiB, " << large << " s for 1 MiB";
    // A megabyte of key lines after a table-sizing value reads in about the
    // time of one without it: one refill, not one per line.
    const double plain = seconds([] {
        std::string s = "delta_m 0.01\n";
        while (s.size() < 1024 * 1024)
            s += "mouth_end_correction 0.01\n";
        return s + "}";
    });
    EXPECT_LT(large / plain, 5.0) << large << " s with a table-sizing value, " << plain << " s without";
    EXPECT_EQ(t.as<t_flute>()->canal_height, static_cast<float>(height));
}

// Blown at note 60 the flute speaks: a sound that neither dies nor grows
// without bound, and the jet reports nothing.
TEST(Flute, BlownNoteSpeaks)
{
    render_reports_flush([](const t_render_report&, void*) {});
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    blow(t, 1024, 1.0f, 60);
    double last = 0;
    for (int b = 0; b < 40; ++b) {
        t.m->slots.process(t.m, 1024);
        last = 0;
        for (int i = 0; i < 1024; ++i) {
            ASSERT_TRUE(std::isfinite(t.out()[i]));
            last += static_cast<double>(t.out()[i]) * t.out()[i];
        }
    }
    EXPECT_GT(std::sqrt(last / 1024), 1e-3);
    EXPECT_EQ(render_reports_flush([](const t_render_report&, void*) {}), 0);
}

// A note change starts the new pipe from silence; notes below 36 stay silent.
TEST(Organ, NoteChangeRestartsFromSilenceAndLowNotesAreSilent)
{
    ModuleKit t(create_organ("44100 1024 org"));
    t_flute* f = flute(t);
    blow(t, 1024, 1.0f, 30);
    for (int b = 0; b < 8; ++b) {
        t.m->slots.process(t.m, 1024);
        for (int i = 0; i < 1024; ++i)
            ASSERT_LT(std::fabs(t.out()[i]), 1e-6f);   // the open end's offset alone
    }
    blow(t, 1024, 1.0f, 60);
    for (int b = 0; b < 8; ++b)
        t.m->slots.process(t.m, 1024);
    EXPECT_NE(f->Uj, 0.0f);
    blow(t, 1, 1.0f, 62);
    t.m->slots.process(t.m, 1);
    EXPECT_EQ(f->inner->network.current_note, 62);
    EXPECT_EQ(f->output_gain, 0.01f);
    EXPECT_EQ(f->current_delay, f->n_jet_cells - 1);   // full length, then one shorter
    EXPECT_EQ(f->current_column, 0);
}

// A jet blown far too hard reports its velocity once for the whole onset,
// with the flute's text, and goes on rendering.
TEST(JetDrive, TooFastAJetReportsOncePerOnset)
{
    render_reports_flush([](const t_render_report&, void*) {});
    ModuleKit t(create_flute_resonator("44100 1024 fl"));
    blow(t, 1024, 6000.0f, 72);   // a free jet settling near 1000 m/s
    for (int b = 0; b < 4; ++b)
        t.m->slots.process(t.m, 1024);
    std::vector<std::string> texts;
    render_reports_flush(
        [](const t_render_report& r, void* user) {
            char text[160];
            render_report_text(r, text, sizeof text);
            static_cast<std::vector<std::string>*>(user)->push_back(text);
        },
        &texts);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "use_flute_resonator(): Jet velocity is too high !!!\n"), 1);
}

// Every note of the range in turn, blown by a pressure that swells and falls
// with each note: the jet reports nothing. A note lasts as long as its pipe
// takes to speak at its full level (a quarter second the flute's, 0.7 s the
// organ's lowest); the free jet's velocity, which the reports watch, settles
// within milliseconds of each swell.
TEST(JetDrive, EveryNoteSwellingAndFallingReportsNothing)
{
    struct Case {
        t_module* (*create)(const char*);
        int first, last;
        int blocks_per_note;
    };
    for (const Case& c : {Case{create_flute_resonator, 60, 91, 12}, Case{create_organ, 36, 96, 32}}) {
        render_reports_flush([](const t_render_report&, void*) {});
        ModuleKit t(c.create("44100 1024 pipe"));
        constexpr int kBlock = 1024;
        const int notes = c.last - c.first + 1;
        const int blocks = notes * c.blocks_per_note;
        for (int b = 0; b < blocks; ++b) {
            const int note = c.first + b * notes / blocks;
            const float phase = static_cast<float>(b * notes % blocks) / static_cast<float>(blocks);
            const float pressure = std::min(1.0f, 4.0f * std::sin(3.1415927f * phase));
            blow(t, kBlock, pressure, note);
            t.m->slots.process(t.m, kBlock);
            ASSERT_TRUE(std::isfinite(t.out()[kBlock - 1])) << "note " << note;
        }
        EXPECT_EQ(render_reports_flush([](const t_render_report&, void*) {}), 0) << t.m->type_name;
    }
}
