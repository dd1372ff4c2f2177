// The wave-guide element library on hand-built networks: rings, cylinder
// and chimney sizing, endings, junctions, inputs at nodes, keyholes, notes
// and keyhole transitions, and the construction reports.
#include "modules/wave_guide/network_builder.h"
#include "modules/wave_guide/resonator.h"
#include "modules/wave_guide/wave_guide_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A network built by a test and freed with it.
struct Network {
    explicit Network(float rate = 44100.0f) { r.sample_rate = rate; }
    ~Network() { resonator_network_free(&r); }
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;
    t_resonator r{};
};

float area(float radius)
{
    // Squared and multiplied in double and narrowed once at the end. The tests compare results
    // built on this with exact equality, so the rounding has to match the library's.
    return static_cast<float>(3.141592653589793 * (static_cast<double>(radius) * radius));
}

// A cylinder (or chimney) named name, built in element k of the array.
t_resonator_element* element(Network& n, int k, const char* name, float radius, float length, int kind = element_cylinder)
{
    t_resonator_element* e = &n.r.elements[k];
    // A heap copy that no test frees; it is left to element_destroy.
    e->name = strdup(name);
    e->destroy = element_destroy;
    e->kind = kind;
    // Kind, step, radii and length have to be in place before the create call below, which sizes
    // the lines from them.
    e->step = kind == element_cylinder ? cylinder_step : chimney_step;
    e->left_radius = e->right_radius = radius;
    e->length = length;
    EXPECT_TRUE(kind == element_cylinder ? create_cylinder(&n.r, e) : create_chimney(&n.r, e));
    return e;
}

// Node k with the branches given; constructed at once.
t_node* node(Network& n, int k, std::initializer_list<t_branch_spec> branches)
{
    t_node* node = &n.r.nodes[k];
    node->construct = create_node;
    node->destroy = node_destroy;
    EXPECT_TRUE(resonator_alloc_branches(node, static_cast<int>(branches.size()), "test", "no memory"));
    int j = 0;
    for (const t_branch_spec& b : branches) {
        node->branches[j].name = strdup(b.name);
        node->branches[j].orientation = b.orientation;
        ++j;
        // Counts the branch on its own side. The conditional yields the counter itself, so the
        // increment reaches the node; both counts must be right before construct runs.
        ++(b.orientation == branch_left ? node->n_left_branches : node->n_right_branches);
    }
    EXPECT_TRUE(node->construct(&n.r, node));
    return node;
}

// Writes a value into the cell an end of e writes this sample, as a source would.
void write_end(t_cell_float* at, float v) { at->value = v; }

}  // namespace

// Rings and sizing ------------------------------------------------------------

TEST(WaveGuideRing, PositionsAndLinks)
{
    t_chained_list_float* list = create_chained_list_float(78);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->n_cells, 78);
    EXPECT_EQ(list->first, &list->cells[0]);
    EXPECT_EQ(list->last, &list->cells[77]);
    // The ring has two halves: middle is cell 78 / 2 = 39, and before_middle is the cell just
    // ahead of it. The two ends of a tube read and write at these four places, and the links must
    // close in both directions because positions walk round without a bounds check.
    EXPECT_EQ(list->middle, &list->cells[39]);
    EXPECT_EQ(list->before_middle, &list->cells[38]);
    EXPECT_EQ(list->last->next, list->first);
    EXPECT_EQ(list->first->previous, list->last);
    for (int i = 0; i < 78; ++i)
        EXPECT_EQ(list->cells[i].value, 0.0f);
    free_chained_list_float(list);

    testing::internal::CaptureStderr();
    // Both ends of the allowed range: no cells at all, and one more than the maximum. Each gives
    // null; the text checked below is the report for 0.
    EXPECT_EQ(create_chained_list_float(0), nullptr);
    EXPECT_EQ(create_chained_list_float(kWaveGuideMaxCells + 1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("create_chained_list_float(): Number of cells 0 out of range"),
              std::string::npos);
}

TEST(WaveGuideCylinder, ImpulseCrossesInASamples)
{
    // 0.3 m at 44.1 kHz: d = 0.0077900 m, a = 38, N = 78.
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 1, "test", "no memory"));
    t_resonator_element* e = element(n, 0, "t", 0.02f, 0.3f);
    ASSERT_EQ(e->delay_line->n_cells, 78);
    t_chained_list_float* line = e->delay_line;
    // Left end: read last, write first; right end: read before_middle, write middle.
    t_cell_float* left_read = line->last;
    t_cell_float* left_write = line->first;
    t_cell_float* right_read = line->before_middle;
    t_cell_float* right_write = line->middle;
    std::vector<float> at_right, at_left;
    for (int t = 0; t < 120; ++t) {
        cylinder_step(e, 1.0f);
        // Something is written in each sample, zeros included: the cells are used again as the
        // positions go round, and an old value left in place would be read once more.
        write_end(left_write, t == 0 ? 1.0f : 0.0f);
        at_right.push_back(right_read->value);
        write_end(right_write, t == 50 ? 2.0f : 0.0f);
        at_left.push_back(left_read->value);
        // All four positions move together, which keeps the 38 cells between each write and its
        // read constant.
        for (t_cell_float** p : {&left_read, &left_write, &right_read, &right_write})
            *p = (*p)->previous;
    }
    for (int t = 0; t < 120; ++t) {
        EXPECT_EQ(at_right[t], t == 38 ? 1.0f : 0.0f) << t;
        EXPECT_EQ(at_left[t], t == 88 ? 2.0f : 0.0f) << t;
    }
}

// A wave written at the right end reaches the left end scaled by the factor once for the whole
// crossing, not once per sample: 0.5 arrives, where three samples of scaling would leave 0.125.
TEST(WaveGuideCylinder, DampingActsOnTheLeftGoingWave)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 1, "test", "no memory"));
    t_resonator_element* e = element(n, 0, "t", 0.02f, 0.03f);   // a = 3
    // With 8 cells the right end writes cell 4 at t = 0 and the left end, starting at cell 7,
    // reads cell 4 at t = 3.
    t_cell_float* left_read = e->delay_line->last;
    t_cell_float* right_write = e->delay_line->middle;
    float arrived = 0.0f;
    for (int t = 0; t < 8; ++t) {
        cylinder_step(e, 0.5f);
        if (t == 0)
            right_write->value = 1.0f;
        if (t == 3)
            arrived = left_read->value;
        left_read = left_read->previous;
        right_write = right_write->previous;
    }
    EXPECT_EQ(arrived, 0.5f);
}

TEST(WaveGuideCylinder, SizesAndAdmittances)
{
    struct Case {
        float rate, length;
        int cells;
    };
    // Cells are 2 trunc(length x rate / 343.54) + 2. At 44100 Hz, 0.3 m gives trunc(38.5) = 38 and
    // 78 cells; 0.005 m gives trunc(0.64) = 0 and the bare 2 cells. At 96000 Hz, 1 m gives 279 and
    // 560.
    const Case cases[] = {{44100.0f, 0.3f, 78}, {48000.0f, 0.3f, 84}, {44100.0f, 0.005f, 2}, {96000.0f, 1.0f, 560}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Network n(c.rate);
        ASSERT_TRUE(resonator_alloc_elements(&n.r, 1, "test", "no memory"));
        testing::internal::CaptureStderr();
        t_resonator_element* e = element(n, 0, "t", 0.02f, c.length);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(e->delay_line->n_cells, c.cells);
        // The warning must appear for two cells and stay away otherwise, so both directions are
        // checked by comparing truth values. The tube is built in either case.
        EXPECT_EQ(err.find("create_cylinder(): cylinder too small, number of tube cells is equal to two") !=
                      std::string::npos,
                  c.cells == 2);
        EXPECT_EQ(e->left_admittance, area(0.02f) * 0.0024257242f);
        EXPECT_EQ(e->right_admittance, e->left_admittance);
    }
}

// With two cells, before_middle and first are the same cell. What the right end reads therefore
// depends on whether the left end has already written in this sample, so the order of the steps
// within a sample shows in the sound.
TEST(WaveGuideCylinder, TwoCellsReadTheWriteOfTheSameSample)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 1, "test", "no memory"));
    testing::internal::CaptureStderr();
    t_resonator_element* e = element(n, 0, "t", 0.02f, 0.001f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(e->delay_line->n_cells, 2);
    t_cell_float* left_write = e->delay_line->first;
    t_cell_float* right_read = e->delay_line->before_middle;
    cylinder_step(e, 1.0f);
    left_write->value = 0.25f;
    EXPECT_EQ(right_read->value, 0.25f);   // the right end reads it in the same sample
}

TEST(WaveGuideChimney, AtLeastFourCells)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 2, "test", "no memory"));
    // 0.001 m is shorter than one cell and would give 2, so the minimum of 4 applies; 0.03 m gives
    // 2 x 3 + 2 = 8. A chimney keeps two lines of equal size, one for its open and one for its
    // closed part, and leaves delay_line null. Code that walks the elements must check for that.
    t_resonator_element* small = element(n, 0, "c1", 0.003f, 0.001f, element_chimney);
    t_resonator_element* big = element(n, 1, "c2", 0.003f, 0.03f, element_chimney);
    EXPECT_EQ(small->open_line->n_cells, 4);
    EXPECT_EQ(small->closed_line->n_cells, 4);
    EXPECT_EQ(big->open_line->n_cells, 2 * static_cast<int>(0.03f / (343.54f / 44100.0f)) + 2);
    EXPECT_EQ(small->delay_line, nullptr);
}

// Endings ---------------------------------------------------------------------

TEST(WaveGuideEnding, RadiationAboutMinusOneAtDcClosedPointNineNine)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 1, "test", "no memory"));
    element(n, 0, "t", 0.02f, 0.1f);
    ASSERT_TRUE(resonator_alloc_endings(&n.r, 2, "test", "no memory"));
    t_ending* open = &n.r.endings[0];
    // The name is that of the element the ending belongs to, not one of its own.
    open->name = strdup("t");
    open->side = side_right;
    open->kind = ending_radiating;
    open->step = radiation_step;
    open->destroy = ending_destroy;
    create_radiation(open, &n.r);
    ASSERT_TRUE(open->live);
    // wT is (c / r) / rate, here 17177 / 44100 = 0.3895, so A is about -0.163 and B about -0.674.
    // For a filter y = A (x + previous x) - B (previous y), a steady input gives 2A / (1 + B) =
    // -0.326 / 0.326 = -1, which is the reflection checked next.
    const float wT = (343.54f / 0.02f) * (1.0f / 44100.0f);
    EXPECT_EQ(open->A, -wT / (wT + 2.0f));
    EXPECT_EQ(open->B, (wT - 2.0f) / (wT + 2.0f));

    // A steady wave of 0.5 arriving at the end: the reflection settles at
    // -0.5 (less the filter's 1e-7 offset, halved).
    float y = 0.0f;
    for (int t = 0; t < 2000; ++t) {
        // Written afresh each time, because the read position moves on with each step.
        open->read->value = 0.5f;
        radiation_step(open);
        y = open->write->next->value;   // the cell just written (positions moved on)
    }
    EXPECT_NEAR(y, -0.5f, 1e-6f);

    // A sample alternating at the rate's half falls off: far less than -1.
    for (int t = 0; t < 2000; ++t) {
        // With the sign changing each sample, x + previous x is zero and the filter is fed
        // nothing; what it still holds shrinks by about 0.674 a sample.
        open->read->value = (t & 1) ? 0.5f : -0.5f;
        radiation_step(open);
        y = open->write->next->value;
    }
    EXPECT_LT(std::fabs(y), 0.25f);

    t_ending* closed = &n.r.endings[1];
    closed->name = strdup("t");
    closed->side = side_left;
    closed->kind = ending_closed;
    closed->step = closed_step;
    closed->destroy = ending_destroy;
    create_closed(closed, &n.r);
    closed->read->value = 0.7f;
    closed_step(closed);
    // The product with 0.99 is formed in double and then narrowed; 0.99f could round differently.
    EXPECT_EQ(closed->write->next->value, static_cast<float>(0.7f * 0.99));
}

TEST(WaveGuideEnding, UnattachedRecordsStayOutOfTheRun)
{
    // An unknown element, a bad side and an output on a chimney: reported,
    // left out of the run lists; the dead output's buffer gets 0.
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 2, "test", "no memory"));
    element(n, 0, "t", 0.02f, 0.1f);
    element(n, 1, "c", 0.003f, 0.01f, element_chimney);
    NetworkBuilder build(&n.r, "test", "create_test");
    testing::internal::CaptureStderr();
    // A record that cannot be attached is reported but does not fail the build, hence the true
    // results here. Of each kind, the good record stands behind a bad one, to show that the run
    // lists close up while the records keep their places.
    ASSERT_TRUE(build.Endings(3));
    ASSERT_TRUE(build.Ending(0, "nothing", side_right, ending_radiating));
    ASSERT_TRUE(build.Ending(1, "t", 7, ending_closed));
    ASSERT_TRUE(build.Ending(2, "t", side_right, ending_closed));
    ASSERT_TRUE(build.Inputs(2));
    ASSERT_TRUE(build.Input(0, "c", side_left, source_pressure));
    ASSERT_TRUE(build.Input(1, "t", side_left, source_pressure));
    ASSERT_TRUE(build.Outputs(2));
    ASSERT_TRUE(build.Output(0, "c", side_right, output_wave_step));
    ASSERT_TRUE(build.Output(1, "t", 2, output_wave_step));
    ASSERT_TRUE(build.Ready());
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* text : {"find_resonator_element(): Element nothing does not exist!\n",
                             "create_closed(): Problem with orientation\n",
                             "create_input(): can not create an input at a chimney\n",
                             "create_output(): resonator element c has no delay line\n",
                             "create_output(): Problem with orientation\n"})
        EXPECT_NE(err.find(text), std::string::npos) << text;
    EXPECT_EQ(n.r.n_run_endings, 1);
    EXPECT_EQ(n.r.run_endings[0], &n.r.endings[2]);
    EXPECT_EQ(n.r.n_run_inputs, 1);
    // The run list is shorter, but the entry keeps its own port number. Input 1 must go on reading
    // buffer 1 even though it is now first in the list.
    EXPECT_EQ(n.r.run_inputs[0]->port, 1);
    EXPECT_EQ(n.r.n_run_outputs, 0);

    float in0[4] = {1, 1, 1, 1}, in1[4] = {1, 2, 3, 4};
    // 9 is a value the network cannot give here, so a buffer nobody wrote to would show.
    float out0[4] = {9, 9, 9, 9}, out1[4] = {9, 9, 9, 9};
    n.r.input_buffers[0] = in0;
    n.r.input_buffers[1] = in1;
    n.r.output_buffers[0] = out0;
    n.r.output_buffers[1] = out1;
    // Outputs outside the run list are not visited by the step loop, so their buffers have to be
    // cleared once per block or the host would hear what was in them.
    resonator_clear_dead_outputs(&n.r, 4);
    for (int i = 0; i < 4; ++i) {
        // The order within a sample: elements first, then inputs, nodes, endings and outputs.
        // Inputs come before nodes because a source at a node is stored by its input step and used
        // by the node's step.
        resonator_step_elements(&n.r, 1.0f);
        resonator_step_inputs(&n.r, i);
        resonator_step_nodes(&n.r);
        resonator_step_endings(&n.r);
        resonator_step_outputs(&n.r, i);
        EXPECT_EQ(out0[i], 0.0f);
        EXPECT_EQ(out1[i], 0.0f);
    }
}

// Junctions -------------------------------------------------------------------

namespace {

// Two cylinders of 4 cells (a = 1) joined by a node; an impulse enters the
// left tube at its left end. Returns what comes back to the left end and
// what reaches the right end of the right tube, per sample.
struct TwoTubes {
    TwoTubes(float left_radius, float right_radius)
    {
        EXPECT_TRUE(resonator_alloc_elements(&n.r, 2, "test", "no memory"));
        left = element(n, 0, "L", left_radius, 0.01f);
        right = element(n, 1, "R", right_radius, 0.01f);
        EXPECT_TRUE(resonator_alloc_nodes(&n.r, 1, "test", "no memory"));
        // The node stands at the right end of L and the left end of R. Both tubes must exist by
        // now, since the branches refer to them by name.
        junction = node(n, 0, {{"L", branch_left}, {"R", branch_right}});
    }
    void Run(int samples)
    {
        // These positions start where a fresh ring has them, while the junction keeps its own from
        // step to step. Run is therefore meant for one call on a new object.
        t_cell_float* in_write = left->delay_line->first;
        t_cell_float* in_read = left->delay_line->last;
        t_cell_float* out_read = right->delay_line->before_middle;
        for (int t = 0; t < samples; ++t) {
            resonator_step_elements(&n.r, 1.0f);
            in_write->value = t == 0 ? 1.0f : 0.0f;
            // After the write at the left end and before the reads. The impulse written at sample
            // 0 meets the junction at sample 1, and both the reflected and the transmitted part
            // are read at sample 2.
            junction->step(junction);
            back.push_back(in_read->value);
            through.push_back(out_read->value);
            in_write = in_write->previous;
            in_read = in_read->previous;
            out_read = out_read->previous;
        }
    }
    Network n;
    t_resonator_element* left;
    t_resonator_element* right;
    t_node* junction;
    std::vector<float> back, through;
};

}  // namespace

TEST(WaveGuideJunction, EqualAreasPassTheWaveUnchanged)
{
    TwoTubes tubes(0.02f, 0.02f);
    ASSERT_EQ(tubes.left->delay_line->n_cells, 4);
    EXPECT_EQ(tubes.junction->kind, node_two_branch);
    EXPECT_EQ(tubes.junction->coefficient, 0.0f);
    tubes.Run(6);
    // a = 1 in each tube: the impulse reaches the far end after 2 samples.
    EXPECT_EQ(tubes.through, (std::vector<float>{0, 0, 1, 0, 0, 0}));
    // Nothing is reflected (the free far end sends the wave back from sample 5 on).
    EXPECT_EQ(std::vector<float>(tubes.back.begin(), tubes.back.begin() + 5), std::vector<float>(5, 0.0f));
}

TEST(WaveGuideJunction, UnequalAreasReflectK)
{
    TwoTubes tubes(0.02f, 0.01f);
    const float sl = area(0.02f), sr = area(0.01f);
    // The areas are as 4 to 1, so k = (4 - 1) / (4 + 1). The wave comes back at 0.6 and goes on at
    // 1.6; these are pressures, which may rise on entering a narrower tube.
    const float k = (sl - sr) / (sl + sr);   // 0.6
    EXPECT_EQ(tubes.junction->coefficient, k);
    // 412.24802 is the reciprocal of the 0.0024257242 used for admittances, so impedance and
    // admittance of a tube are each other's inverse up to rounding.
    EXPECT_EQ(tubes.junction->left_impedance, 412.24802f / sl);
    EXPECT_EQ(tubes.junction->right_impedance, 412.24802f / sr);
    tubes.Run(6);
    // Reflected back into the left tube (1 sample there, 1 back), transmitted 1 + k.
    EXPECT_EQ(tubes.back[2], k);
    EXPECT_EQ(tubes.through[2], 1.0f + k);
}

TEST(WaveGuideNode, ScatteringAndInfiniteInverseWithoutBranches)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 3, "test", "no memory"));
    element(n, 0, "a", 0.02f, 0.05f);
    element(n, 1, "b", 0.01f, 0.05f);
    element(n, 2, "c", 0.03f, 0.05f);
    ASSERT_TRUE(resonator_alloc_nodes(&n.r, 2, "test", "no memory"));
    t_node* x = node(n, 0, {{"a", branch_left}, {"b", branch_right}, {"c", branch_right}});
    EXPECT_EQ(x->kind, node_n_branch);
    const float ya = area(0.02f) * 0.0024257242f, yb = area(0.01f) * 0.0024257242f, yc = area(0.03f) * 0.0024257242f;
    // Areas as 4, 1 and 9 make the scattering constants 8/14, 2/14 and 18/14, which add up to 2.
    // The expected values multiply by 1 / sum, as dividing by sum could differ in the last bit.
    const float sum = ya + yb + yc;
    EXPECT_EQ(x->sum_admittance, sum);
    EXPECT_EQ(x->branches[0].scattering, 2.0f * ya * (1.0f / sum));
    EXPECT_EQ(x->branches[1].scattering, 2.0f * yb * (1.0f / sum));
    EXPECT_EQ(x->branches[2].scattering, 2.0f * yc * (1.0f / sum));
    // The node is entered in the element at the end where it sits: a left branch touches the node
    // with its right end, and the other way round.
    EXPECT_EQ(n.r.elements[0].right_node, x);
    EXPECT_EQ(n.r.elements[1].left_node, x);

    // A node without branches has a zero sum, and its inverse is infinity by float division rather
    // than an error. It must not be multiplied with a zero wave, which would give NaN.
    t_node* empty = node(n, 1, {});
    EXPECT_EQ(empty->sum_admittance, 0.0f);
    EXPECT_TRUE(std::isinf(empty->inverse_sum_admittance));
}

TEST(WaveGuideNode, FlowInputByHand)
{
    // Three tubes at a node, a flow source at the junction end of the first:
    // each branch receives p - s - its arriving wave, p = sum(coefficient x arriving).
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 3, "test", "no memory"));
    element(n, 0, "a", 0.02f, 0.05f);
    element(n, 1, "b", 0.02f, 0.05f);
    element(n, 2, "c", 0.02f, 0.05f);
    ASSERT_TRUE(resonator_alloc_nodes(&n.r, 1, "test", "no memory"));
    t_node* x = node(n, 0, {{"a", branch_left}, {"b", branch_right}, {"c", branch_right}});
    EXPECT_EQ(x->branches[0].scattering, 2.0f * (area(0.02f) * 0.0024257242f) * (1.0f / x->sum_admittance));
    NetworkBuilder build(&n.r, "test", "create_test");
    ASSERT_TRUE(build.Inputs(1));
    // Side right of "a" is the end at the node, so the source does not get a step that writes the
    // tube itself. The node takes over: its step is exchanged for the flow version and the input's
    // step merely stores the sample.
    ASSERT_TRUE(build.Input(0, "a", side_right, source_flow));
    EXPECT_EQ(x->step, node_flow_input_step);
    EXPECT_EQ(n.r.inputs[0].step, node_input_store);
    // 131.2226 times pi is 412.248, so Z is the same air constant divided by the tube's area, with
    // pi already divided out. It is worked out in double and narrowed at the end.
    EXPECT_EQ(n.r.inputs[0].Z, static_cast<float>(131.22261916622443 / (static_cast<double>(0.02f) * 0.02f)));
    EXPECT_EQ(x->input_admittance, 1.0f / n.r.inputs[0].Z);

    x->branches[0].read->value = 0.3f;
    x->branches[1].read->value = -0.2f;
    x->branches[2].read->value = 0.05f;
    // Must come before the node's step, which uses the stored value in the same sample.
    n.r.inputs[0].step(&n.r.inputs[0], 0.125f);
    // Taken before the step, because the step moves the node's write positions on.
    t_cell_float* writes[3] = {x->branches[0].write, x->branches[1].write, x->branches[2].write};
    x->step(x);
    const float c = x->branches[0].scattering;
    // Equal radii make c = 2/3, so p = (0.3 - 0.2 + 0.05) x 2/3 = 0.1. The three branches then
    // receive 0.1 - 0.125 less their own arriving wave: -0.325, 0.175 and -0.075. The sum starts
    // at 0 and runs in branch order, since float addition in another order may round differently.
    const float p = ((0.0f + 0.3f * c) + -0.2f * c) + 0.05f * c;
    EXPECT_EQ(writes[0]->value, p - 0.125f - 0.3f);
    EXPECT_EQ(writes[1]->value, p - 0.125f - -0.2f);
    EXPECT_EQ(writes[2]->value, p - 0.125f - 0.05f);
}

TEST(WaveGuideNode, InputsAtJunctionsAndWarnings)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 4, "test", "no memory"));
    element(n, 0, "a", 0.02f, 0.05f);
    element(n, 1, "b", 0.01f, 0.05f);
    element(n, 2, "c", 0.02f, 0.05f);
    element(n, 3, "d", 0.02f, 0.05f);
    ASSERT_TRUE(resonator_alloc_nodes(&n.r, 2, "test", "no memory"));
    testing::internal::CaptureStderr();
    t_node* j = node(n, 0, {{"a", branch_left}, {"b", branch_right}});
    // Naming "d" twice on the same side is reported, yet the node is still built.
    t_node* x = node(n, 1, {{"c", branch_left}, {"d", branch_right}, {"d", branch_right}});
    NetworkBuilder build(&n.r, "test", "create_test");
    ASSERT_TRUE(build.Inputs(2));
    ASSERT_TRUE(build.Input(0, "b", side_left, source_flow));
    ASSERT_TRUE(build.Input(1, "c", side_right, source_pressure));
    const std::string err = testing::internal::GetCapturedStderr();
    // The step is chosen by the kind of node and the kind of source: two branches with flow here,
    // more than two with pressure below.
    EXPECT_EQ(j->step, junction_flow_input_step);
    // Z is the inverse of b's admittance, so the scale is b's share of the sum: areas 4 and 1 give
    // about 0.2.
    EXPECT_EQ(j->source_scale, 1.0f / (j->sum_admittance * n.r.inputs[0].Z));
    EXPECT_EQ(x->step, node_pressure_input_step);
    EXPECT_NE(err.find("create_node(): resonator element d already connected on the left\n"), std::string::npos);
    EXPECT_EQ(err.find("not in node branch list"), std::string::npos);

    // The two-branch junction with a flow source: c = (a - b) k - scale s.
    j->left_read->value = 0.5f;
    j->right_read->value = 0.25f;
    t_cell_float* lw = j->left_write;
    t_cell_float* rw = j->right_write;
    // Set by hand in place of the input's step.
    j->source = 0.1f;
    j->step(j);
    // About 0.25 x 0.6 - 0.2 x 0.1 = 0.13, so the left tube receives 0.38 and the right one 0.63.
    const float c = (0.5f - 0.25f) * j->coefficient - j->source_scale * 0.1f;
    EXPECT_EQ(lw->value, 0.25f + c);
    EXPECT_EQ(rw->value, 0.5f + c);
}

// Keyholes --------------------------------------------------------------------

namespace {

// A bore of two sections with a chimney between them: keyhole node 0.
struct Keyholes {
    explicit Keyholes(int holes, float chimney_radius = 0.0031f)
    {
        // Each hole lies between two sections, so there is one section more than there are holes.
        // The chimneys follow the sections in the element array.
        const int sections = holes + 1;
        EXPECT_TRUE(resonator_alloc_elements(&n.r, sections + holes, "test", "no memory"));
        for (int k = 0; k < sections; ++k)
            element(n, k, ("tube_" + std::to_string(k + 1)).c_str(), 0.008176f, 0.03f);
        for (int k = 0; k < holes; ++k)
            element(n, sections + k, ("chimney_" + std::to_string(k + 1)).c_str(), chimney_radius, 0.008f,
                    element_chimney);
        EXPECT_TRUE(resonator_alloc_nodes(&n.r, holes, "test", "no memory"));
        for (int k = 0; k < holes; ++k) {
            const std::string left = "tube_" + std::to_string(k + 1);
            const std::string hole = "chimney_" + std::to_string(k + 1);
            const std::string right = "tube_" + std::to_string(k + 2);
            // The chimney is given as a right branch; on the left it would be refused. The strings
            // need to live only for this call, because node copies the names.
            node(n, k, {{left.c_str(), branch_left}, {hole.c_str(), branch_right}, {right.c_str(), branch_right}});
        }
        EXPECT_TRUE(resonator_alloc_notes(&n.r, "test", "no memory"));
        // One step every 4 samples, each of 1/128 of the chimney's area.
        n.r.period = 4;
        n.r.step_fraction = 0.0078125f;
    }
    // Note k closes the listed holes (1-based).
    void Close(int note, std::initializer_list<int> holes)
    {
        // Names are merely collected here. They turn into keyhole pointers in
        // create_note_links_chimney, which therefore has to be called after the last Close and
        // before the first note is set.
        for (int h : holes)
            EXPECT_TRUE(add_name_list(&n.r.notes[note - 1], ("chimney_" + std::to_string(h)).c_str()));
    }
    t_node* hole(int h) { return &n.r.nodes[h - 1]; }
    // Samples until the transition ends (note timing once per sample).
    int RunTransition(int limit = 10000)
    {
        int samples = 0;
        // The limit keeps a transition that never ends from hanging the test; the caller finds out
        // from the state of the holes afterwards.
        while (n.r.transition_active && samples < limit) {
            resonator_note_timing(&n.r);
            ++samples;
        }
        return samples;
    }
    Network n;
};

// Exact comparison on purpose: steps of 1/128 in float need not add up to the full area, so the
// transition has to set the final areas itself when it ends.
bool is_open(const t_node* k) { return k->open_area == k->chimney_area && k->closed_area == 0.0f; }
bool is_closed(const t_node* k) { return k->closed_area == k->chimney_area && k->open_area == 0.0f; }

}  // namespace

TEST(WaveGuideKeyhole, ConstructionByHand)
{
    Keyholes k(1);
    t_node* h = k.hole(1);
    ASSERT_EQ(h->kind, node_keyhole);
    ASSERT_TRUE(h->live);
    EXPECT_STREQ(h->chimney_name, "chimney_1");
    const float sl = area(0.008176f), sr = area(0.008176f), a = area(0.0031f);
    // A new keyhole is fully open. With these radii the coefficients are about 0.933 for each
    // section and 0.134 for the open chimney; together with the closed part's 0 they add up to 2,
    // as at any junction of this kind.
    const float g = 2.0f / (sl + sr + a);
    EXPECT_EQ(h->coefficient, g);
    EXPECT_EQ(h->left_coefficient, g * sl);
    EXPECT_EQ(h->right_coefficient, g * sr);
    EXPECT_EQ(h->open_coefficient, g * a);
    EXPECT_EQ(h->closed_coefficient, 0.0f);
    EXPECT_EQ(h->open_fraction, 1.0f);
    EXPECT_EQ(h->closed_fraction, 0.0f);
    // About 2.513 for this narrow hole, which gives A = -0.557 and B = 0.114. The scaled B equals
    // the plain one because the open fraction is 1.
    const float wT = (343.54f / 0.0031f) * (1.0f / 44100.0f);
    EXPECT_EQ(h->radiation_A, -wT / (2.0f + wT));
    EXPECT_EQ(h->scaled_radiation_B, (wT - 2.0f) / (2.0f + wT));
    t_resonator_element* chimney = find_resonator_element(&k.n.r, "chimney_1");
    // The chimney is a right branch, so the node is at its left end and its far end is at the
    // middle of each line.
    EXPECT_EQ(chimney->left_node, h);
    EXPECT_EQ(h->open_far_write, chimney->open_line->middle);
    EXPECT_EQ(h->closed_read, chimney->closed_line->last);
}

TEST(WaveGuideKeyhole, StepByHand)
{
    Keyholes k(1);
    t_node* h = k.hole(1);
    // Half closed, so every coefficient takes part.
    h->open_area = h->closed_area = h->chimney_area * 0.5f;
    h->open_fraction = h->open_area / h->chimney_area;
    h->closed_fraction = h->closed_area / h->chimney_area;
    h->open_coefficient = h->open_area * h->coefficient;
    h->closed_coefficient = h->closed_area * h->coefficient;
    h->scaled_radiation_A = h->open_fraction * h->radiation_A;
    h->scaled_radiation_B = h->open_fraction * h->radiation_B;
    h->previous_input = 0.01f;
    h->previous_output = -0.02f;
    h->left_read->value = 0.5f;
    h->right_read->value = -0.25f;
    h->open_read->value = 0.125f;
    h->closed_read->value = 0.0625f;
    // The far end reads the cell just before the one it writes, so the wave arriving there is
    // placed one cell back.
    h->open_far_write->previous->value = 0.3f;
    h->closed_far_write->previous->value = 0.4f;
    // The step moves all positions on by one cell, so the ones it is about to use are kept here
    // for the checks.
    t_cell_float* lw = h->left_write;
    t_cell_float* rw = h->right_write;
    t_cell_float* ow = h->open_write;
    t_cell_float* cw = h->closed_write;
    t_cell_float* of = h->open_far_write;
    t_cell_float* cf = h->closed_far_write;
    t_cell_float* lr = h->left_read;
    // The order of the terms follows the step's arithmetic, as equality is exact. In numbers: 0.25
    // x 0.933 + (0.125 + 0.0625) x 0.067 = 0.2458, so the left section receives about -0.254 and
    // the right one 0.496.
    const float e = -0.25f * h->right_coefficient + 0.5f * h->left_coefficient + 0.125f * h->open_coefficient +
                    0.0625f * h->closed_coefficient;
    // The filter adds the arriving wave to the one before it and takes off its own last output;
    // about -0.085 here.
    const float y = (0.01f + 0.3f) * h->scaled_radiation_A - -0.02f * h->scaled_radiation_B;
    keyhole_step(h);
    EXPECT_EQ(lw->value, e - 0.5f);
    EXPECT_EQ(rw->value, e - -0.25f);
    // What enters each part of the chimney is scaled by that part's share of the area, one half
    // each.
    EXPECT_EQ(ow->value, (e - 0.125f) * 0.5f);
    EXPECT_EQ(cw->value, (e - 0.0625f) * 0.5f);
    EXPECT_EQ(of->value, y);
    // The closed part reflects with 0.99f, and the product is formed in float here.
    EXPECT_EQ(cf->value, 0.4f * 0.99f);
    EXPECT_EQ(h->previous_output, y);
    // The arriving wave and the output are kept for the next sample's filter step; a transition
    // changes the coefficients but needs this history.
    EXPECT_EQ(h->previous_input, 0.3f);
    EXPECT_EQ(h->left_read, lr->previous);
    EXPECT_EQ(h->closed_far_write, cf->previous);
}

TEST(WaveGuideKeyhole, OneHoleOpensInTheStepsOfItsArithmetic)
{
    // Flute settings: a step every 4 samples, 1/128 of the area each; the
    // first step at the sample of the change. 0.0031 m leaves a remainder
    // after 128 single-precision steps, so a 129th ends it.
    for (float radius : {0.0031f, 0.0026f}) {
        SCOPED_TRACE(radius);
        Keyholes k(1, radius);
        k.Close(60, {1});
        // Without the links the note would have no keyholes and setting it would move nothing.
        ASSERT_TRUE(create_note_links_chimney(&k.n.r));
        resonator_set_note(&k.n.r, 60);
        k.RunTransition();
        ASSERT_TRUE(is_closed(k.hole(1)));

        // The independent count: A_open and A_closed moved by A/128 in float
        // until either passes its limit.
        const float A = k.hole(1)->chimney_area;
        const float delta = 0.0078125f * A;
        float open = 0.0f, closed = A;
        int steps = 0;
        // The loop leaves as soon as either area reaches its limit, the same condition that ends
        // the transition. Rounding can let the limit be missed by a hair after 128 steps, which is
        // what costs the extra one.
        do {
            open += delta;
            closed -= delta;
            ++steps;
        } while (!(closed <= 0.0f || open >= A));

        resonator_set_note(&k.n.r, 61);
        const int samples = k.RunTransition();
        EXPECT_TRUE(is_open(k.hole(1)));
        // The first step falls on the first sample and the others 4 samples apart: 129 steps take
        // 4 x 128 + 1 = 513 samples.
        EXPECT_EQ(samples, 4 * (steps - 1) + 1);
        if (radius == 0.0031f) {
            EXPECT_EQ(steps, 129);
        }
    }
}

TEST(WaveGuideKeyhole, NoteChangeLists)
{
    Keyholes k(4);
    k.Close(60, {1, 2, 3, 4});
    k.Close(62, {1, 2});
    k.Close(63, {1, 2});
    k.Close(64, {3, 1});
    testing::internal::CaptureStderr();
    k.Close(65, {2, 9, 2});
    ASSERT_TRUE(create_note_links_chimney(&k.n.r));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "create_note_links_chimney(): chimney_node chimney_9 does not exist\n"),
              std::string::npos);
    // The unknown name is left out and the repeated one listed once.
    ASSERT_EQ(k.n.r.notes[64].n_keyholes, 1);
    EXPECT_EQ(k.n.r.notes[64].keyholes[0], k.hole(2));
    // Note 61 was given no names and keeps a null list, which means that no hole is closed.
    EXPECT_EQ(k.n.r.notes[60].keyholes, nullptr);

    resonator_set_note(&k.n.r, 60);
    // All holes start open, so the first note has to close each one on its list.
    EXPECT_EQ(k.n.r.n_closing, 4);
    k.RunTransition();
    resonator_set_note(&k.n.r, 64);   // closed 1..4 -> closed 3, 1: 2 and 4 open
    EXPECT_EQ(k.n.r.n_closing, 0);
    // A change moves just the holes on which the two lists differ; 1 and 3 stay shut. The order of
    // names in a list does not matter: 64 was given as 3, 1.
    ASSERT_EQ(k.n.r.n_opening, 2);
    EXPECT_EQ(k.n.r.opening[0], k.hole(2));
    EXPECT_EQ(k.n.r.opening[1], k.hole(4));
    k.RunTransition();
    resonator_set_note(&k.n.r, 62);   // 3, 1 -> 1, 2: 2 closes, 3 opens
    ASSERT_EQ(k.n.r.n_closing, 1);
    EXPECT_EQ(k.n.r.closing[0], k.hole(2));
    ASSERT_EQ(k.n.r.n_opening, 1);
    EXPECT_EQ(k.n.r.opening[0], k.hole(3));
    k.RunTransition();

    // The same list again starts nothing; an empty list opens everything closed.
    resonator_set_note(&k.n.r, 63);
    EXPECT_FALSE(k.n.r.transition_active);
    resonator_set_note(&k.n.r, 61);
    EXPECT_EQ(k.n.r.n_opening, 2);
    k.RunTransition();
    for (int h = 1; h <= 4; ++h)
        EXPECT_TRUE(is_open(k.hole(h))) << h;

    // Note numbers outside 1..128 and the current note change nothing.
    resonator_set_note(&k.n.r, 0);
    resonator_set_note(&k.n.r, 129);
    resonator_set_note(&k.n.r, 61);
    EXPECT_EQ(k.n.r.current_note, 61);
    EXPECT_FALSE(k.n.r.transition_active);
}

// Eight samples hold about two steps out of 128, so each change meets holes that have barely
// moved. Hole 3 starts to open for note 62, has to close for 64 and open again for 65; hole 4
// starts to open and has to turn back. The end state must follow from the last note's list, not
// from the moves begun earlier.
TEST(WaveGuideKeyhole, FastPassageEndsWhereTheLastNoteNeeds)
{
    // Three note changes 8 samples apart, while the holes are still moving:
    // no hole stays half open.
    Keyholes k(4);
    k.Close(60, {1, 2, 3, 4});
    k.Close(62, {1, 2});
    k.Close(64, {1, 3});
    k.Close(65, {4});
    ASSERT_TRUE(create_note_links_chimney(&k.n.r));
    resonator_set_note(&k.n.r, 60);
    k.RunTransition();
    for (int note : {62, 64, 65}) {
        resonator_set_note(&k.n.r, note);
        for (int t = 0; t < 8; ++t)
            resonator_note_timing(&k.n.r);
    }
    EXPECT_TRUE(k.n.r.transition_active);
    k.RunTransition();
    EXPECT_FALSE(k.n.r.transition_active);
    EXPECT_TRUE(is_open(k.hole(1)));
    EXPECT_TRUE(is_open(k.hole(2)));
    EXPECT_TRUE(is_open(k.hole(3)));
    EXPECT_TRUE(is_closed(k.hole(4)));
    // Fraction and coefficient must still fit the final area exactly, since keyhole_step works
    // with them and not with the area.
    for (int h = 1; h <= 4; ++h) {
        const t_node* n = k.hole(h);
        EXPECT_EQ(n->open_fraction, n->open_area / n->chimney_area);
        EXPECT_EQ(n->open_coefficient, n->open_area * n->coefficient);
    }
}

TEST(WaveGuideKeyhole, ConstructionWarnings)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 3, "test", "no memory"));
    element(n, 0, "t1", 0.008f, 0.03f);
    element(n, 1, "t2", 0.008f, 0.03f);
    element(n, 2, "h", 0.003f, 0.008f, element_chimney);
    ASSERT_TRUE(resonator_alloc_nodes(&n.r, 1, "test", "no memory"));
    testing::internal::CaptureStderr();
    t_node* x = node(n, 0, {{"h", branch_left}, {"t2", branch_right}});
    const std::string err = testing::internal::GetCapturedStderr();
    // A chimney among the branches makes the node a keyhole, even with too few branches.
    EXPECT_EQ(x->kind, node_keyhole);
    EXPECT_FALSE(x->live);   // no left section, no chimney on the right
    for (const char* text : {"create_keyhole(): This chimney node does note have three branches",
                             "create_keyhole(): A chimney can not be located on the left"})
        EXPECT_NE(err.find(text), std::string::npos) << text;
    // Getting ready succeeds with a dead node, which is left out of the run list so that its step,
    // with positions missing, is never called.
    ASSERT_TRUE(resonator_network_ready(&n.r, "test", "no memory"));
    EXPECT_EQ(n.r.n_run_nodes, 0);
}

// Notes of pipe instruments ---------------------------------------------------

TEST(WaveGuideNotes, PipeLinks)
{
    Network n;
    ASSERT_TRUE(resonator_alloc_elements(&n.r, 2, "test", "no memory"));
    element(n, 0, "tube_36", 0.024f, 0.1f);
    element(n, 1, "tube_37", 0.023f, 0.09f);
    NetworkBuilder build(&n.r, "test", "create_test");
    ASSERT_TRUE(build.Endings(1));
    ASSERT_TRUE(build.Ending(0, "tube_36", side_right, ending_radiating));
    ASSERT_TRUE(resonator_alloc_notes(&n.r, "test", "no memory"));
    // A note can hold its name directly, as here, or through add_name_list as the next ones do.
    // Linking has to cope with both.
    n.r.notes[0].n_names = 1;
    n.r.notes[0].name = strdup("tube_36");
    ASSERT_TRUE(add_name_list(&n.r.notes[1], "tube_37"));
    ASSERT_TRUE(add_name_list(&n.r.notes[2], "tube_36"));
    ASSERT_TRUE(add_name_list(&n.r.notes[2], "tube_37"));
    n.r.notes[3].n_names = 1;
    n.r.notes[3].name = strdup("tube_99");
    testing::internal::CaptureStderr();
    // Missing endings, surplus names and unknown elements are reported and still give true.
    ASSERT_TRUE(create_note_links_pipe(&n.r));
    const std::string err = testing::internal::GetCapturedStderr();

    const t_note& first = n.r.notes[0];
    EXPECT_EQ(first.element, &n.r.elements[0]);
    EXPECT_EQ(first.ending, &n.r.endings[0]);
    EXPECT_EQ(first.n_cells, n.r.elements[0].delay_line->n_cells);
    EXPECT_EQ(first.first, n.r.elements[0].delay_line->first);
    EXPECT_EQ(first.before_middle, n.r.elements[0].delay_line->before_middle);
    EXPECT_EQ(n.r.notes[1].element, &n.r.elements[1]);
    // The list's first name has been carried over to name as well.
    EXPECT_STREQ(n.r.notes[1].name, "tube_37");
    // tube_37 got no ending above, so its note is linked to the tube but has a null ending.
    EXPECT_EQ(n.r.notes[1].ending, nullptr);
    EXPECT_EQ(n.r.notes[2].element, &n.r.elements[0]);   // the first name is used
    EXPECT_EQ(n.r.notes[3].element, nullptr);
    // This note was given no name and stays unlinked without a report.
    EXPECT_EQ(n.r.notes[4].element, nullptr);
    for (const char* text : {"create_note_links_pipe(): element tube_37 does have an ending\n",
                             "create_note_links_pipe() : There should be only one resonator input per note\n",
                             "create_note_links(): element tube_99 does not exist\n"})
        EXPECT_NE(err.find(text), std::string::npos) << text;
}

// Release ---------------------------------------------------------------------

TEST(WaveGuideNetwork, FreeTwiceAndRebuild)
{
    Keyholes k(2);
    k.Close(60, {1});
    ASSERT_TRUE(create_note_links_chimney(&k.n.r));
    // Freeing has to clear the counts and pointers too: the second call then finds nothing to
    // free, and new elements can be allocated in the same network. The destructor frees once more
    // at the end of the test, this time the rebuilt element.
    resonator_network_free(&k.n.r);
    EXPECT_EQ(k.n.r.n_elements, 0);
    EXPECT_EQ(k.n.r.elements, nullptr);
    EXPECT_EQ(k.n.r.notes, nullptr);
    resonator_network_free(&k.n.r);
    ASSERT_TRUE(resonator_alloc_elements(&k.n.r, 1, "test", "no memory"));
    element(k.n, 0, "again", 0.01f, 0.02f);
}
