// The level-4 path slider: path_blend against a plain model (and apart from
// the a + f (b - a) form), the slider's place on its path for values at the
// ends, between points, a little past the first point and out of reach, a
// path of one point, its linked moby, and every index it checks.
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/dedaza_units.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::CrankRig;
namespace pslp = dedaza_path_slider_pvar;

constexpr uint64_t kSliderAt = CrankRig::kSlider;
constexpr uint64_t kSliderLinkedAt = CrankRig::kLinked;

// One lane of the blend as two rounded products and one rounded sum. Written as a + t * (b - a)
// the same lane rounds elsewhere, so the last bits can differ; keep the two products apart here or
// the comparison below loses its point.
float slider_model_lane(float a, float t, float b) {
    const float on_b = t * b;
    const float on_a = (1.0f - t) * a;
    return on_b + on_a;
}

// The fixed seed gives the same 4000 triples on every run. t runs from -0.2 to 1.2, so values a
// little outside the segment are compared too.
TEST(PathBlend, MatchesThePlainModelBitForBit) {
    uint32_t seed = 77;
    int differs_from_lerp = 0;
    for (int k = 0; k < 4000; ++k) {
        // The lambda holds the seed by reference, and braced initialisers are evaluated left to
        // right, so the lanes take their draws in the order x, y, z, w whatever the compiler.
        const auto draw = [&seed](float lo, float hi) { return rand_float_host(seed, lo, hi); };
        const Ps2Vec a{f(draw(-500.0f, 500.0f)), f(draw(-500.0f, 500.0f)), f(draw(-50.0f, 50.0f)), f(draw(-1.0f, 1.0f))};
        const Ps2Vec b{f(draw(-500.0f, 500.0f)), f(draw(-500.0f, 500.0f)), f(draw(-50.0f, 50.0f)), f(draw(-1.0f, 1.0f))};
        const float t = draw(-0.2f, 1.2f);
        const Ps2Vec p = path_blend(a, t, b);
        const Ps2Float lanes_a[] = {a.x, a.y, a.z, a.w};
        const Ps2Float lanes_b[] = {b.x, b.y, b.z, b.w};
        const Ps2Float got[] = {p.x, p.y, p.z, p.w};
        for (int i = 0; i < 4; ++i) {
            const float want = slider_model_lane(lanes_a[i].to_host(), t, lanes_b[i].to_host());
            // Comparing bits catches a last-place difference and the sign of a zero. The ASSERT
            // stops at the first bad lane instead of reporting up to 16000 of them.
            ASSERT_EQ(got[i].bits, Ps2Float::from_host(want).bits) << k << " lane " << i;
            const float lerp = lanes_a[i].to_host() + t * (lanes_b[i].to_host() - lanes_a[i].to_host());
            // Counts the lanes where the other form rounds differently. If hardly any did, the bit
            // comparison could pass for either form and would say nothing about which one is used.
            if (lerp != want) ++differs_from_lerp;
        }
    }
    EXPECT_GT(differs_from_lerp, 100) << "the model tells the two forms apart";
}

// At t = 1 the first point's share is (1 - 1) * a, a zero that leaves b as it is; at t = 0 the
// same holds the other way round.
TEST(PathBlend, EndsAreThePointsThemselves) {
    const Ps2Vec a{f(1.5f), f(-2.0f), f(3.25f), f(1.0f)};
    const Ps2Vec b{f(-7.0f), f(9.0f), f(0.125f), f(0.0f)};
    EXPECT_EQ(path_blend(a, 0.0f, b), a);
    EXPECT_EQ(path_blend(a, 1.0f, b), b);
}

// The rig's path 0: (0,0,5,0), (10,0,5,1), (10,10,7,0), (0,10,9,0).
TEST(PathSlider, PlacesItselfAndItsLinkedMobyByTheValue) {
    struct Case {
        const char* what;
        float value;
        std::optional<std::array<float, 4>> at;  // none: left where it was
    };
    // The x of the labels is (1 - value) * 3 for the four points, so the value runs backwards
    // along the path: 0.25 gives 0.75 * 3 = 2.25, point 2 plus a quarter of the way to point 3.
    // Points count from 0. The whole part is cut toward zero, so x = -0.75 still uses point 0 with
    // a fraction of -0.75: 0 + -0.75 * 10 = -7.5. From x = -1 down there is no such point.
    const Case cases[] = {
        {"1: the first point", 1.0f, std::array<float, 4>{0, 0, 5, 0}},
        {"0: the last point", 0.0f, std::array<float, 4>{0, 10, 9, 0}},
        {"x = 1.5: halfway between points 1 and 2", 0.5f, std::array<float, 4>{10, 5, 6, 0.5f}},
        {"x = 2.25: a quarter from point 2 to 3", 0.25f, std::array<float, 4>{7.5f, 10, 7.5f, 0}},
        {"x = -0.75: past the first point along the first segment", 1.25f, std::array<float, 4>{-7.5f, 0, 5, -0.75f}},
        {"x just below -1: no point", 1.3333334f, std::nullopt},
        {"x = -3: no point", 2.0f, std::nullopt},
        {"x = 3.3: the segment would end past the last point", -0.1f, std::nullopt},
        {"x = 4.5: past the last point", -0.5f, std::nullopt},
    };
    for (const Case& c : cases) {
        CrankRig r;
        r.set_value(c.value);
        // No case expects -40 in a lane, so a slider that was moved cannot look like one left
        // alone.
        const Ps2Vec start{f(-40.0f), f(-40.0f), f(-40.0f), f(-40.0f)};
        r.m(kSliderAt).position = start;
        r.m(kSliderLinkedAt).position = start;
        r.tick(kSliderAt);
        const Ps2Vec& p = r.m(kSliderAt).position;
        if (!c.at) {
            EXPECT_EQ(p, start) << c.what;
            EXPECT_EQ(r.m(kSliderLinkedAt).position, start) << c.what;
            continue;
        }
        // Exact comparison works because the fractions used are halves and quarters, which floats
        // hold without rounding.
        const std::array<float, 4> got{p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()};
        EXPECT_EQ(got, *c.at) << c.what;
        EXPECT_EQ(r.m(kSliderLinkedAt).position, p) << c.what << ": the linked moby at the same point";
    }
}

// With one point the factor is 1 - 1 = 0, so even 1e30 gives x = 0 and lands on point 0. The value
// has to be finite because infinity times 0 is NaN.
TEST(PathSlider, OnePointPathPinsItForAnyFiniteValue) {
    for (float value : {1.0f, 0.0f, -3.5f, 1e30f, 0.37f}) {
        CrankRig r;
        r.level.game.path_table[0] = {{f(4.0f), f(5.0f), f(6.0f), f(0.0f)}};
        r.set_value(value);
        r.tick(kSliderAt);
        EXPECT_EQ(r.m(kSliderAt).position.x.to_host(), 4.0f) << value;
        EXPECT_EQ(r.m(kSliderAt).position.z.to_host(), 6.0f) << value;
    }
}

TEST(PathSlider, LinkedWordNamesTheSecondMobyOrNone) {
    const int32_t past = static_cast<int32_t>(CrankRig().level.table.size());
    // Any negative word means no linked moby, not just -1, and so does the table's size, the first
    // index past its end.
    for (int32_t link : {-1, -7, past, 99}) {
        CrankRig r;
        r.set_value(0.0f);
        r.set_i32(kSliderAt, pslp::kLinked, link);
        r.m(kSliderLinkedAt).position = {f(1.0f), f(1.0f), f(1.0f), f(1.0f)};
        r.tick(kSliderAt);
        EXPECT_EQ(r.m(kSliderAt).position.z.to_host(), 9.0f) << link;
        EXPECT_EQ(r.m(kSliderLinkedAt).position.z.to_host(), 1.0f) << link << ": only the slider moves";
    }
    // Slot 0 is a real row, so the link has to be tested by range and not as zero or nonzero.
    CrankRig zero;
    zero.set_value(0.0f);
    zero.set_i32(kSliderAt, pslp::kLinked, 0);
    zero.tick(kSliderAt);
    EXPECT_EQ(zero.m(0).position.z.to_host(), 9.0f) << "word 0 names the moby in slot 0";
}

// The value word names any row of the table, row 0 as well: with its value
// 0 the slider goes to the last point, with 1 to the first.
TEST(PathSlider, TheValueMobyMayBeInRowZero) {
    for (const auto& [value, z] : {std::pair{0.0f, 9.0f}, std::pair{1.0f, 5.0f}}) {
        CrankRig r;
        // The usual holder is set to 0.5, which would put the slider at z = 6; reading the wrong
        // row therefore fails both cases.
        r.set_value(0.5f);
        // Four bytes are just enough for the one float at offset 0.
        r.m(0).pvars.assign(4, 0);
        pvar_write_f32(r.level.table, 0, 0, f(value));
        r.set_i32(kSliderAt, pslp::kValueMoby, 0);
        r.tick(kSliderAt);
        EXPECT_EQ(r.m(kSliderAt).position.z.to_host(), z) << value;
    }
}

TEST(PathSlider, BadWordsOrShortBlocksLeaveItWhereItIs) {
    struct Case {
        const char* what;
        void (*setup)(CrankRig&);
    };
    // Each setup breaks one thing in a rig that otherwise works. Eleven bytes is one short of the
    // three words for path, value moby and link; path 1 equals the size of a table with one path.
    const Case cases[] = {
        {"a block of 11 bytes", [](CrankRig& r) { r.m(kSliderAt).pvars.resize(11); }},
        {"a negative path", [](CrankRig& r) { r.set_i32(kSliderAt, pslp::kPath, -1); }},
        {"a path past the table", [](CrankRig& r) { r.set_i32(kSliderAt, pslp::kPath, 1); }},
        {"an empty path", [](CrankRig& r) { r.level.game.path_table[0].clear(); }},
        {"a negative value moby", [](CrankRig& r) { r.set_i32(kSliderAt, pslp::kValueMoby, -1); }},
        {"a value moby past the table", [](CrankRig& r) { r.set_i32(kSliderAt, pslp::kValueMoby, 99); }},
        {"a value moby just past the table",
         [](CrankRig& r) { r.set_i32(kSliderAt, pslp::kValueMoby, static_cast<int32_t>(r.level.table.size())); }},
        {"a value moby of 3 bytes", [](CrankRig& r) { r.m(CrankRig::kHolder).pvars.resize(3); }},
    };
    for (const Case& c : cases) {
        CrankRig r;
        // The value goes in before the setup, while the holder still has its full block. Value 0
        // would move the slider to z = 9, so staying at 3 shows that it was left alone.
        r.set_value(0.0f);
        c.setup(r);
        r.m(kSliderAt).position = {f(1.0f), f(2.0f), f(3.0f), f(4.0f)};
        r.tick(kSliderAt);
        EXPECT_EQ(r.m(kSliderAt).position.z.to_host(), 3.0f) << c.what;
        EXPECT_EQ(r.m(kSliderAt).pvars.size() >= 11, true) << c.what << ": never grown or cut";
    }
    CrankRig any;
    any.m(CrankRig::kHolder).class_id = 101;
    any.set_value(0.0f);
    any.tick(kSliderAt);
    EXPECT_EQ(any.m(kSliderAt).position.z.to_host(), 9.0f) << "the value moby may be of any class";
}

}  // namespace
}  // namespace qz::game
