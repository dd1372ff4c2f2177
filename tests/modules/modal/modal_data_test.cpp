// Modal data of the five objects and the object modules built on them: the
// matrices give every mode back its frequency and a decay of 4 d, the first
// mode of every object sounds at the requested pitch, and the grid rules.
#include "modular/module_tree.h"
#include "modules/modal/bowed_multi_mode.h"
#include "modules/modal/modal.h"
#include "modules/modal/modal_bank.h"
#include "modules/modal/modal_objects.h"
#include "modules/modal/multi_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

namespace {

using DataPtr = std::unique_ptr<t_modal_data, decltype(&free_modal_data)>;
using ModulePtr = std::unique_ptr<t_module, decltype(&module_free_tree)>;

// Checks modal data at two levels: first the matrices that the five builders return, then the
// modules that the object creators make from text. The two own overloads tie a raw result to its
// matching free function, so a test that stops at an ASSERT still releases it. The builder tests
// compare frequencies, decays and shapes with closed formulas. The object tests look into the
// finished bank for tuning, grid points and mode counts, and hold each struck creator against its
// bowed twin.
DataPtr own(t_modal_data* d)
{
    return DataPtr(d, free_modal_data);
}

// A null result may be wrapped too: unique_ptr does not call its deleter for null, so the tests
// can wrap first and assert afterwards.
ModulePtr own(t_module* m)
{
    return ModulePtr(m, module_free_tree);
}

// Leaves only the mode count and the decay constant open, so that one loop can drive builders
// whose argument lists differ.
struct Builder {
    const char* name;
    std::function<t_modal_data*(int n, float d)> build;
};

const Builder kBuilders[] = {
    {"beam", [](int n, float d) { return m_create_beam(n, 0.5f, 100.0f, 0.01f, d); }},
    {"marimba", [](int n, float d) { return m_create_beam_marimba(n, 0.5f, 100.0f, 0.01f, d); }},
    {"string", [](int n, float d) { return m_create_string(n, 0.25f, 100.0f, 0.01f, d, 0.01f); }},
    {"plate", [](int n, float d) { return m_create_plate(n, 1.0f, 0.7f, 100.0f, 0.3f, d); }},
    {"membrane", [](int n, float d) { return m_create_membrane(n, 1.0f, 0.7f, 100.0f, 0.3f, d); }},
};

// Reduces the matrices to one mass, damping and stiffness per mode and recovers the inputs: sqrt(k
// / m) must be omega, and 2 c / m must be 4 d, which is 6 for d = 1.5.
TEST(ModalData, ModesComeBackWithTheirFrequencyAndDecay)
{
    const float d = 1.5f;
    for (const Builder& b : kBuilders) {
        for (int n : {1, 2, 9, 16}) {
            SCOPED_TRACE(testing::Message() << b.name << " n " << n);
            DataPtr data = own(b.build(n, d));
            ASSERT_NE(data, nullptr);
            // Read back rather than taken from n, because plate and membrane round to a square
            // grid: a request for 2 gives 1 mode.
            const int size = data->n;
            t_modal_reduction r;
            ASSERT_TRUE(modal_reduce(data.get(), &r));
            const bool string = std::string(b.name) == "string";
            for (int i = 0; i < size; ++i) {
                // The string's stiffness takes omega^2 rounded to single precision.
                const double w2 = data->omega[i] * data->omega[i];
                const double omega = std::sqrt(string ? static_cast<float>(w2) : w2);
                EXPECT_NEAR(std::sqrt(r.k[i] / r.m[i]) / omega, 1.0, 1e-9) << "mode " << i;
                EXPECT_NEAR(2.0 * r.c[i] / r.m[i] / (4.0 * d), 1.0, 1e-9) << "mode " << i;
                // Not a strict order, since a square plate has pairs of equal frequencies.
                if (i > 0) {
                    EXPECT_LE(data->omega[i - 1], data->omega[i]);
                }
            }
            modal_reduction_free(&r);
            // Shapes times inverse shapes must be the identity matrix. The product is a separate
            // allocation that the caller releases with free.
            double* product = matrix_multiply(data->shapes, data->inverse_shapes, size);
            double worst = 0.0;
            for (int i = 0; i < size; ++i)
                for (int j = 0; j < size; ++j)
                    worst = std::max(worst, std::fabs(product[i * size + j] - (i == j ? 1.0 : 0.0)));
            free(product);
            EXPECT_LT(worst, 1e-9);
        }
    }
}

// The side is the square root rounded to the nearest integer: sqrt(6) = 2.45 gives 2 and sqrt(7) =
// 2.65 gives 3, so the mode count can end up below or above the request.
TEST(ModalData, PlateAndMembraneRoundTheirGridSide)
{
    for (auto [requested, side] : {std::pair{8, 3}, {45, 7}, {1, 1}, {6, 2}, {7, 3}, {256, 16}}) {
        EXPECT_EQ(modal_grid_side(requested), side) << requested;
        DataPtr plate = own(m_create_plate(requested, 1.0f, 1.0f, 100.0f, 1.0f, 1.0f));
        DataPtr membrane = own(m_create_membrane(requested, 1.0f, 1.0f, 100.0f, 1.0f, 1.0f));
        ASSERT_NE(plate, nullptr);
        ASSERT_NE(membrane, nullptr);
        EXPECT_EQ(plate->n, side * side);
        EXPECT_EQ(membrane->n, side * side);
    }
}

TEST(ModalData, SquarePlateKeepsTwinModesSideBySide)
{
    DataPtr plate = own(m_create_plate(9, 1.0f, 1.0f, 100.0f, 1.0f, 1.0f));
    const double unit = std::numbers::pi * std::numbers::pi * 10.0;   // (pi/a)^2 sqrt(stiffness/density)
    // With p and q from 1 to 3, the pairs (1,2) and (2,1) both give 5, and likewise 10 and 13
    // occur twice. The modes are sorted by frequency, which puts such twins next to each other.
    const double expected[9] = {2, 5, 5, 8, 10, 10, 13, 13, 18};        // p^2 + q^2
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(plate->omega[i] / unit, expected[i], 1e-12) << i;
    EXPECT_EQ(plate->omega[1], plate->omega[2]);
}

TEST(ModalData, BarEdgeCases)
{
    DataPtr one = own(m_create_beam(1, 0.5f, 100.0f, 0.01f, 1.0f));
    EXPECT_EQ(one->shapes[0], 1.0);
    // (4.73 / 0.5)^2 * 100 is 8949.16.
    EXPECT_NEAR(one->omega[0], std::pow(4.73 / 0.5, 2) * 100.0, 1e-3);
    DataPtr two = own(m_create_beam(2, 0.5f, 100.0f, 0.01f, 1.0f));
    // Entries are indexed point * n + mode, so these two lines compare the ends of the bar: equal
    // in the first mode, opposite in sign in the second.
    EXPECT_EQ(two->shapes[2], two->shapes[0]);
    EXPECT_EQ(two->shapes[3], -two->shapes[1]);
    // Past about 225 modes cosh(beta L) overflows; the shapes stay finite.
    DataPtr big = own(m_create_beam(kModalModesMax, 0.5f, 100.0f, 0.01f, 1.0f));
    ASSERT_NE(big, nullptr);
    for (int i = 0; i < big->n * big->n; ++i)
        ASSERT_TRUE(std::isfinite(big->shapes[i])) << i;
}

TEST(ModalData, StringWithoutInharmonicityIsHarmonic)
{
    DataPtr s = own(m_create_string(12, 0.25f, 100.0f, 0.01f, 1.0f, 0.0f));
    for (int i = 0; i < s->n; ++i)
        EXPECT_NEAR(s->omega[i] / s->omega[0], i + 1, 1e-12);
    EXPECT_NEAR(s->omega[0], std::numbers::pi / 0.25 * 100.0, 1e-9);
}

// Covers a count of 0, a count one above the limit, a NaN, an infinity and a zero divisor; each
// must yield null instead of unusable matrices.
TEST(ModalData, BuildersRefuseWhatCannotBeBuilt)
{
    EXPECT_EQ(m_create_beam(0, 0.5f, 100.0f, 0.01f, 1.0f), nullptr);
    EXPECT_EQ(m_create_beam(kModalModesMax + 1, 0.5f, 100.0f, 0.01f, 1.0f), nullptr);
    EXPECT_EQ(m_create_string(4, NAN, 100.0f, 0.01f, 1.0f, 0.0f), nullptr);
    EXPECT_EQ(m_create_plate(4, 1.0f, INFINITY, 100.0f, 0.01f, 1.0f), nullptr);
    EXPECT_EQ(m_create_membrane(4, 1.0f, 1.0f, 100.0f, 0.0f, 1.0f), nullptr);
}

TEST(ModalObjects, GridIndex)
{
    // v = (count + 1) position / length; index k covers v in [k + 0.6, k + 1.6).
    EXPECT_EQ(modal_grid_index(1.0f, 0.4f, 3), 1);      // v = 1.6
    EXPECT_EQ(modal_grid_index(1.0f, 0.3975f, 3), 0);   // v = 1.59
    // v is 5 * 2 = 10 here, far above the last range, and is held to count - 1. Values below 0.6
    // end at 0 in the same way, and so does the NaN of 0 / 0, so the result can always be used as
    // an index.
    EXPECT_EQ(modal_grid_index(1.0f, 2.0f, 4), 3);     // beyond the length: the last point
    EXPECT_EQ(modal_grid_index(1.0f, 0.0f, 4), 0);
    EXPECT_EQ(modal_grid_index(1.0f, -3.0f, 4), 0);
    EXPECT_EQ(modal_grid_index(0.0f, 0.0f, 4), 0);     // 0/0
    EXPECT_EQ(modal_grid_index(0.0f, 1.0f, 4), 3);     // infinity
}

// Pairs a struck creator with the bowed one that reads the same text, so both can be built from a
// single spec.
struct ObjectType {
    const char* name;
    t_module* (*create)(const char*);
    t_module* (*twin)(const char*);
    const char* fields;   // after sample rate and block size, before the name
};

const ObjectType kObjects[] = {
    {"plate", create_plate, create_bowed_plate, "1.0 0.7 440 1 25 0.3 0.2 0.6 0.5"},
    {"membrane", create_membrane, create_bowed_membrane, "1.0 0.7 440 1 25 0.3 0.2 0.6 0.5"},
    {"beam", create_beam, create_bowed_beam, "1.0 440 1 20 0.1 0.9"},
    {"marimba", create_marimba, create_bowed_marimba, "1.0 440 1 20 0.1 0.9"},
    {"string", create_string, create_bowed_string, "1.0 440 1 0.002 20 0.13 0.31"},
};

// The two module types are told apart by name only. Pass nothing but these two: another type would
// be cast to the bowed one.
const t_modal_resonator& bank_of(t_module* m)
{
    return std::string(m->type_name) == "multi_mode" ? static_cast<t_multi_mode*>(m)->bank
                                                     : static_cast<t_bowed_multi_mode*>(m)->bank;
}

TEST(ModalObjects, FirstModeSoundsAtTheRequestedFrequencyInBothForms)
{
    for (const ObjectType& o : kObjects) {
        SCOPED_TRACE(o.name);
        const std::string spec = std::string("48000 1024 ") + o.fields + " obj";
        ModulePtr struck = own(o.create(spec.c_str()));
        ModulePtr bowed = own(o.twin(spec.c_str()));
        ASSERT_NE(struck, nullptr);
        ASSERT_NE(bowed, nullptr);
        EXPECT_STREQ(struck->type_name, "multi_mode");
        EXPECT_STREQ(bowed->type_name, "bowed_multi_mode");
        EXPECT_STREQ(struck->name, "obj");
        const t_modal_resonator& s = bank_of(struck.get());
        const t_modal_resonator& b = bank_of(bowed.get());
        // 2 pi 440 / 48000 is about 0.0576 radians per sample.
        EXPECT_NEAR(s.modes.omega_per_sample[0], 2.0 * std::numbers::pi * 440.0 / 48000.0, 1e-6);
        // The twins build identical modes from identical points.
        EXPECT_EQ(s.excitation_point, b.excitation_point);
        EXPECT_EQ(s.pickup_point, b.pickup_point);
        // Must hold before the loop, which indexes both banks by the struck one's count.
        ASSERT_EQ(s.modes.kept, b.modes.kept);
        for (int j = 0; j < s.modes.kept; ++j) {
            EXPECT_EQ(s.modes.omega_per_sample[j], b.modes.omega_per_sample[j]);
            EXPECT_EQ(s.modes.decay[j], b.modes.decay[j]);
            EXPECT_EQ(s.modes.mode_amplitude[j], b.modes.mode_amplitude[j]);
        }
    }
}

// A request for 8 modes is rounded to a 3 x 3 grid with 9, so the bank has to drop at least one. A
// grid point is numbered side * x + y, which gives 5 for the excitation and 1 for the pickup.
TEST(ModalObjects, PlateKeepsAtMostTheRequestedModes)
{
    ModulePtr p = own(create_plate("48000 1024 1.0 1.0 440 1 8 0.5 0.75 0.25 0.5 p"));
    ASSERT_NE(p, nullptr);
    const t_modal_resonator& r = bank_of(p.get());
    EXPECT_EQ(r.modes.capacity, 8);
    EXPECT_LE(r.modes.kept, 8);
    // 3 x 3 grid, v = 4 position: x 0.5 -> 1, y 0.75 -> 2; x 0.25 -> 0, y 0.5 -> 1.
    EXPECT_EQ(r.excitation_point, 3 * 1 + 2);
    EXPECT_EQ(r.pickup_point, 3 * 0 + 1);
}

TEST(ModalObjects, RefuseTextsTheyCannotBuild)
{
    const char* bad[] = {
        "48000 1024 1.0 440 1 20 0.1",                  // short: no listening point, no name
        "48000 1024 1.0 440 1 0 0.1 0.9 b",             // no mode
        "48000 1024 1.0 440 1 257 0.1 0.9 b",           // above the limit
        "48000 1024 1.0 nan 1 20 0.1 0.9 b",            // frequency not finite
        "48000 1024 1.0 440 inf 20 0.1 0.9 b",          // decay not finite
        "48000 1024 1.0 0 1 20 0.1 0.9 b",              // no frequency: no size
        "0 1024 1.0 440 1 20 0.1 0.9 b",                // no sample rate
    };
    // Both creators get the same texts, so the twins must agree on what they refuse.
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(create_beam(text), nullptr);
        EXPECT_EQ(create_bowed_beam(text), nullptr);
    }
    EXPECT_EQ(create_plate(nullptr), nullptr);
}

// The fourth field stands where the modal data would be. A number written there must not be taken
// as a pointer, whatever its value, so both creators return null.
TEST(ModalObjects, ResonatorsRefuseAnAddressInText)
{
    EXPECT_EQ(create_multi_mode("48000 1024 8 0x12345678 0 1 0 name plate"), nullptr);
    EXPECT_EQ(create_bowed_multi_mode("48000 1024 8 0xdeadbeef 0 1 0 name bowed_plate"), nullptr);
    EXPECT_EQ(create_multi_mode(""), nullptr);
}

}  // namespace
