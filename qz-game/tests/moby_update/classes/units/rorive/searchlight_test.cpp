// The level-5 searchlight and the light fixture's glow: the searchlight's
// start-up (its block grown, its draws in order, its head installed), its
// pan and tilt kept within their swings whatever the phases, the published
// beam transform (a camera at the joint), the request a full call queue
// drops with its transform, the searchlight's own beam hook left standing
// in; the fixture's glow square against a plain model (colour bits, a zero
// half-size, the guards) and through the dispatcher; and a headless run of
// two searchlights and a fixture, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/searchlight.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/light_fixture_level.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::game {
namespace {

namespace slp = searchlight_pvar;
namespace slgp = light_fixture_glow_pvar;

// The digest loop runs from test::kFixtureSlot up to kLightB inclusive, so kLightB has to stay the
// highest of the three rows for both searchlights to be pinned by the headless run.
constexpr uint64_t kLightA = 2, kLightB = 3;
// pi/6, or 30 degrees. The tests hold the pan to plus or minus this about the level heading, and
// the tilt between 0 and twice this, 60 degrees from the vertical.
constexpr float kSwing = 0.5235988f;

// Puts two searchlights at one position, apart only in row and heading, into the light fixture's
// level. Their blocks start empty, so the first update of each has to grow its own before it can
// store anything.
struct SearchlightRig : test::LightFixtureLevel {
    SearchlightRig() {
        level.game.class_map_c[kSearchlightClass] = {0};
        light(kLightA, 0.5f);
        light(kLightB, -2.9f);
    }
    // Puts a row back to its state before start-up, with a zeroed block of the given byte size.
    // Tests call it again on a row the constructor has set to get another heading or block.
    void light(uint64_t slot, float heading, uint64_t block = 0) {
        MobyRecord& r = m(slot);
        r.class_id = kSearchlightClass;
        r.state = 0;
        r.position = {w(90.0f), w(96.0f), w(12.0f), w(1.0f)};
        r.rotation = {w(0.0f), w(0.0f), w(heading), w(0.0f)};
        r.matrix = {};
        // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so the moby starts with an
        // identity matrix and its turn comes from the rotation alone.
        r.matrix[0] = r.matrix[5] = r.matrix[10] = r.matrix[15] = w(1.0f);
        r.colour = {1, 2, 3, 4};
        r.pvars.assign(block, 0);
        // Emptied so that the start-up test can count exactly one manipulator afterwards, put
        // there by the update itself.
        r.manipulators.clear();
        r.manipulator_keys.clear();
    }
    // Runs one update of one row. Every call uses up a frame number, so two lights swept in the
    // same tick see different ones.
    void sweep(uint64_t slot) {
        ServicesContext ctx = level.context(frame++);
        rorive_searchlight_update(ctx, slot);
    }
    float f32(uint64_t slot, uint64_t at) { return pvar_read_word(level.table, slot, at).to_host(); }
    float heading(uint64_t slot) { return m(slot).rotation.z.to_host(); }
    // The head's tilt from its manipulator: a turn by minus the tilt about y.
    float tilt(uint64_t slot) { return -2.0f * std::asin(m(slot).manipulators.at(0).rotation[1].to_host()); }
    // Goes through at(), so asking for a beam before one is published throws instead of quietly
    // adding a zero frame to the map. A light needs two sweeps for its first beam: start-up, then
    // a working tick.
    const MobyTransform& beam(uint64_t slot) { return level.game.deferred.transforms.at(slot); }
    // The sixteen words are four rows of four: b at 0, f at 4, the beam direction a at 8 and the
    // joint at 12. The beam frame test checks each of them.
    float beam_at(uint64_t slot, size_t i) { return beam(slot)[i].to_host(); }
};

// Finds the record by level and address, as the searchlight's request is expected to name it. A
// failed lookup gives 0, which the check against 91 in the beam frame test would catch.
uint16_t searchlight_record() {
    const std::optional<uint16_t> r = unit_record_at(kSearchlightBeamLevel, kSearchlightBeamAddress);
    return r.value_or(0);
}

// ---- Searchlight ---------------------------------------------------------------------

TEST(RoriveSearchlight, StartsUpWithItsPhasesDrawnInOrder) {
    // An empty block, one of 40 bytes and one of 120. The expected size is the larger of the old
    // size and kBlock, so a block that is already long enough keeps its length.
    for (uint64_t block : {uint64_t{0}, uint64_t{40}, uint64_t{120}}) {
        SCOPED_TRACE(block);
        SearchlightRig r;
        r.light(kLightA, 0.5f, block);
        // A copy of the seed, on which the test makes the same draws itself. Each draw advances
        // the seed, so swapping two of them in the update would change the stored values, and an
        // extra or lacking draw would leave the final seeds unequal.
        uint32_t seed = r.level.seed;
        const Ps2Float tilt_phase = ps2_rand_angle(seed), pan_phase = ps2_rand_angle(seed);
        // The bounds are 0.45 and 0.5 degree for the tilt step and, below, 0.2 and 0.25 degree for
        // the pan step, all in radians.
        const Ps2Float tilt_step = ps2_rand_signed(seed, r.w(0.007853982f), r.w(0.008726647f));
        const Ps2Float pan_step = ps2_rand_signed(seed, r.w(0.0034906587f), r.w(0.0043633236f));
        r.sweep(kLightA);
        const MobyRecord& m = r.m(kLightA);
        EXPECT_EQ(m.pvars.size(), std::max<uint64_t>(block, slp::kBlock)) << "grown, never shrunk";
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(r.level.seed, seed) << "four draws";
        EXPECT_EQ(pvar_read_word(r.level.table, kLightA, slp::kTiltPhase), tilt_phase);
        EXPECT_EQ(pvar_read_word(r.level.table, kLightA, slp::kPanPhase), pan_phase);
        EXPECT_EQ(pvar_read_word(r.level.table, kLightA, slp::kTiltStep), tilt_step);
        EXPECT_EQ(pvar_read_word(r.level.table, kLightA, slp::kPanStep), pan_step);
        EXPECT_EQ(r.f32(kLightA, slp::kHeading), 0.5f);
        // The rig set the colour to 1, 2, 3, 4, so the update must have written the first three
        // bytes and left the 4 alone.
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 4})) << "the fourth byte kept";
        ASSERT_EQ(m.manipulators.size(), 1u) << "the head on joint 0";
        EXPECT_TRUE(r.level.game.deferred.calls.empty()) << "no request on the start-up tick";
        EXPECT_TRUE(r.level.game.deferred.transforms.empty());
    }
}

// Follows the lowest and highest pan offset and tilt over a long run. The seed decides the phases
// and steps, so several seeds give different starting points within the swing.
TEST(RoriveSearchlight, PansAndTiltsWithinItsSwingsWhateverThePhases) {
    for (uint32_t seed : {1u, 77u, 4242u, 0x9e3779b9u}) {
        SCOPED_TRACE(seed);
        SearchlightRig r;
        r.level.seed = seed;
        // 3.0 is close enough to pi for the pan to cross it: 3.0 + 0.52 is 3.52, which must come
        // back as about -2.76. This makes the run test the wrapping too.
        r.light(kLightB, 3.0f);
        r.sweep(kLightB);
        // Starting values beyond anything the angles can reach, so the first sample replaces all
        // four.
        float lo = 10, hi = -10, tlo = 10, thi = -10;
        // At the smallest pan step, 0.2 degree, a full turn of the phase takes 1800 ticks, so 2500
        // cover at least one whole pan for any step drawn.
        for (int k = 0; k < 2500; ++k) {
            // Emptied before each sweep, or the requests would pile up to the 64 at which the
            // queue takes no more.
            r.level.game.deferred = DeferredBlock{};
            r.sweep(kLightB);
            float off = r.heading(kLightB) - 3.0f;
            // Undoes the wrap before measuring. A pan of 0.5 from 3.0 is stored as -2.7832, which
            // gives an offset of -5.7832, and adding two pi restores 0.5. Offsets that did not
            // wrap stay near plus or minus 0.52, far from the -3.2 limit.
            if (off < -3.2f) off += 6.2831855f;
            lo = std::fmin(lo, off);
            hi = std::fmax(hi, off);
            EXPECT_GE(r.heading(kLightB), -3.1415927f);
            EXPECT_LT(r.heading(kLightB), 3.1415927f) << "kept in [-pi, pi)";
            tlo = std::fmin(tlo, r.tilt(kLightB));
            thi = std::fmax(thi, r.tilt(kLightB));
        }
        // The outer limits allow for rounding only, while the checks after them demand that both
        // ends are reached to within 0.01 radian. A head that stood still would meet the first
        // pair and fail the second.
        EXPECT_GE(lo, -kSwing - 1e-5f);
        EXPECT_LE(hi, kSwing + 1e-5f);
        EXPECT_LT(lo, -kSwing + 0.01f) << "the whole pan is swept";
        EXPECT_GT(hi, kSwing - 0.01f);
        // Unlike the pan, the tilt lies to one side of zero: it runs from straight up to 60
        // degrees, centred on 30.
        EXPECT_GE(tlo, -1e-5f);
        EXPECT_LE(thi, 2 * kSwing + 1e-5f);
        EXPECT_LT(tlo, 0.01f);
        EXPECT_GT(thi, 2 * kSwing - 0.01f);
    }
}

// Rebuilds the expected frame in double precision from the camera, the head's tilt and the
// heading, then compares it row by row with the published transform.
TEST(RoriveSearchlight, PublishesItsBeamFrameWithItsRequest) {
    struct Case {
        const char* what;
        std::array<float, 3> camera;
        bool degenerate;
    };
    const Case cases[] = {
        {"camera off to the side", {110.0f, 100.0f, 14.0f}, false},
        {"camera above", {90.0f, 96.0f, 40.0f}, false},
        {"camera at the joint: e = 0", {90.0f, 96.0f, 12.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchlightRig r;
        r.view(c.camera);
        r.sweep(kLightA);
        for (int k = 0; k < 37; ++k) r.sweep(kLightA);
        // The 37 working sweeps have each queued a request by now. Clearing them leaves just the
        // call and the frame of the next sweep, so calls[0] and the transform belong together.
        r.level.game.deferred = DeferredBlock{};
        r.sweep(kLightA);
        ASSERT_EQ(r.level.game.deferred.calls.size(), 1u);
        const DeferredCall& call = r.level.game.deferred.calls[0];
        EXPECT_EQ(call.kind, deferred_kind::kBatches);
        EXPECT_EQ(call.value, searchlight_record());
        EXPECT_EQ(call.argument, kLightA);
        EXPECT_EQ(searchlight_record(), 91u) << "the \"U180 823\" record";
        // Both are read after the sweep that published the frame, so they are the very angles it
        // was built from. Another sweep in between would move the head away from the frame.
        const float t = r.tilt(kLightA), h = r.heading(kLightA);
        const std::array<double, 3> a = {r.beam_at(kLightA, 8), r.beam_at(kLightA, 9), r.beam_at(kLightA, 10)};
        // The head's forward row: tilted t from the vertical, leaning along the heading's line.
        EXPECT_NEAR(a[2], std::cos(t), 1e-5);
        // The tilt stays between 0 and 60 degrees, where the sine is not negative, so it can be
        // compared with a length.
        EXPECT_NEAR(std::hypot(a[0], a[1]), std::sin(t), 1e-5);
        // The cross product of the direction's horizontal part with (cos h, sin h). It is zero
        // whether the beam leans along the heading or straight against it, so this checks the
        // plane and not the sense.
        EXPECT_NEAR(a[0] * std::sin(h) - a[1] * std::cos(h), 0.0, 1e-5) << "in the heading's vertical plane";
        EXPECT_EQ(r.beam_at(kLightA, 12), 90.0f) << "the joint: the position without class joints";
        EXPECT_EQ(r.beam_at(kLightA, 13), 96.0f);
        EXPECT_EQ(r.beam_at(kLightA, 14), 12.0f);
        for (size_t i : {3, 7, 11}) EXPECT_EQ(r.beam_at(kLightA, i), 0.0f);
        EXPECT_EQ(r.beam_at(kLightA, 15), 1.0f);
        // b = a x e and f = b x a, e the unit vector to the camera.
        std::array<double, 3> e = {c.camera[0] - 90.0, c.camera[1] - 96.0, c.camera[2] - 12.0};
        const double len = std::hypot(e[0], e[1], e[2]);
        // With the camera above, (0, 0, 28) becomes (0, 0, 1). With the camera on the joint the
        // length is 0, the division is skipped and e stays zero.
        if (len != 0) e = {e[0] / len, e[1] / len, e[2] / len};
        // b is not brought to unit length: it is as long as the sine of the angle between the beam
        // and the line to the camera, and shrinks as the two line up.
        const std::array<double, 3> b = {a[1] * e[2] - a[2] * e[1], a[2] * e[0] - a[0] * e[2],
                                         a[0] * e[1] - a[1] * e[0]};
        // For a unit a this equals e less its part along a, so the row points from the beam toward
        // the camera and stands square to the beam.
        const std::array<double, 3> fw = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2],
                                          b[0] * a[1] - b[1] * a[0]};
        for (size_t i = 0; i < 3; ++i) {
            // A tighter tolerance than for the angles above will do, because a is read back from
            // the published frame itself and not worked out through an arcsine.
            EXPECT_NEAR(r.beam_at(kLightA, i), b[i], 2e-6) << i;
            EXPECT_NEAR(r.beam_at(kLightA, 4 + i), fw[i], 2e-6) << i;
            // A near check alone would pass tiny leftovers. With no direction to the camera both
            // rows must be exactly zero.
            if (c.degenerate) {
                EXPECT_EQ(r.beam_at(kLightA, i), 0.0f);
                EXPECT_EQ(r.beam_at(kLightA, 4 + i), 0.0f);
            }
        }
    }
}

// The queue holds 64 calls. With 63 waiting the searchlight gets the last place, and with 64 it
// gets none and must leave its transform alone as well, so that frame and request stay in step.
TEST(RoriveSearchlight, AFullCallQueueDropsTheRequestAndKeepsTheLastFrame) {
    struct Case {
        const char* what;
        size_t queued;
        bool taken;
    };
    const Case cases[] = {{"63 queued: taken", 63, true}, {"64 queued: dropped", 64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchlightRig r;
        // The first sweep only starts the light up; the second publishes the frame that is kept
        // for the comparison.
        r.sweep(kLightA);
        r.sweep(kLightA);
        // A copy, not a reference: the map entry itself is rewritten when the next request is
        // taken.
        const MobyTransform before = r.beam(kLightA);
        // Replaces the light's own call with filler whose argument is 0 and leaves the transforms
        // as they are, so the two cases differ only in the queue's length.
        r.level.game.deferred.calls.assign(c.queued, deferred_call_of(3, 0));
        r.sweep(kLightA);
        EXPECT_EQ(r.level.game.deferred.calls.size(), c.taken ? 64u : 64u);
        // The size is 64 in both cases, once by adding and once by refusing, so only the last
        // call's argument tells them apart: the light's row when taken, the filler's 0 when
        // dropped.
        EXPECT_EQ(r.level.game.deferred.calls.back().argument, c.taken ? kLightA : 0u);
        EXPECT_EQ(r.beam(kLightA) == before, !c.taken) << "a dropped request keeps the frame already published";
        EXPECT_EQ(r.f32(kLightA, slp::kPanPhase) != 0.0f, true) << "the head still moves";
    }
}

// The block grows before the state is looked at, so even an idle state gets it. The seed still at
// 1234 shows that no start-up draw was made.
TEST(RoriveSearchlight, OtherStatesDoNothingButGrowTheBlock) {
    SearchlightRig r;
    r.m(kLightA).state = 2;
    r.sweep(kLightA);
    EXPECT_EQ(r.m(kLightA).pvars.size(), slp::kBlock);
    EXPECT_EQ(r.heading(kLightA), 0.5f);
    EXPECT_TRUE(r.level.game.deferred.calls.empty());
    EXPECT_EQ(r.level.seed, 1234u);
}

// Sends one request through the dispatcher twice: first with recording hooks, to see which hook
// the record number reaches, then with the real ones, to see what that hook draws from the
// published frame.
TEST(RoriveSearchlight, ItsOwnBeamHookDrawsTheBeamOfItsFrame) {
    SearchlightRig r;
    r.sweep(kLightA);
    r.sweep(kLightA);
    ASSERT_EQ(r.level.game.deferred.calls.size(), 1u);
    const DeferredCall call = r.level.game.deferred.calls[0];
    test::CallLog log;
    test::RecordingUnitHooks hooks;
    hooks.log = &log;
    unit_fx_hooks_b_with(hooks, r.level.table, r.level.game, call.value, call.argument);
    EXPECT_EQ(log.calls(), std::vector<std::string>{test::call("rorive_u180_823_batch_hook", kLightA)});
    const FxBatches drawn = unit_fx_hooks_b(r.level.table, r.level.game, call.value, call.argument);
    ASSERT_EQ(drawn.size(), 1u) << "the published frame's two-layer beam";
    EXPECT_EQ(drawn[0].prims.size(), 20u);
    EXPECT_EQ(drawn[0].texture, 19u);
}

// ---- Light-fixture glow --------------------------------------------------------------

struct GlowCase {
    const char* what;
    // The square's centre and its two axes. glow_frame stores u, v and c in the transform's
    // second, third and fourth rows.
    std::array<float, 3> c, u, v;
    float half;
    uint32_t alpha, colour;
};

// The square of the plain model: centre c, corners c + s(v - u), c - s(u + v),
// c + s(u + v), c + s(u - v).
void expect_glow_square(const FxPrimBatch& b, const GlowCase& g) {
    ASSERT_EQ(b.prims.size(), 1u);
    EXPECT_EQ(b.texture, 11u);
    EXPECT_EQ(b.flag_a, 1);
    EXPECT_EQ(b.flag_b, 0);
    const FxPrim& p = b.prims[0];
    // The signs of u and v for the four corners, in drawing order. In the axis-aligned case,
    // corner 0 takes -u and +v, so a half-size of 0.75 about (100, 100, 14) puts it at (100,
    // 99.25, 14.75).
    const double su[4] = {-1, -1, 1, 1}, sv[4] = {1, -1, 1, -1};
    for (size_t k = 0; k < 4; ++k) {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(p.corners[k][i], g.c[i] + g.half * (su[k] * g.u[i] + sv[k] * g.v[i]), 1e-4) << k << i;
        // The shift binds before the OR, so the colour's own top byte mixes into the alpha: 0x0f
        // with 0xa0112233 gives 0xaf112233.
        EXPECT_EQ(p.colours[k], g.alpha << 24 | g.colour);
    }
    EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
}

MobyTransform glow_frame(const GlowCase& g) {
    MobyTransform m{};
    for (size_t i = 0; i < 3; ++i) {
        m[4 + i] = Ps2Float::from_host(g.u[i]);
        m[8 + i] = Ps2Float::from_host(g.v[i]);
        m[12 + i] = Ps2Float::from_host(g.c[i]);
    }
    m[0] = Ps2Float::from_host(7.0f);  // the first row is not read
    m[15] = Ps2Float::from_host(1.0f);
    return m;
}

TEST(RoriveLightFixtureGlow, DrawsOneSquareAboutThePublishedCentre) {
    const GlowCase cases[] = {
        {"axis-aligned", {100, 100, 14}, {0, 1, 0}, {0, 0, 1}, 0.75f, 0xc8, 0x665544},
        {"tilted axes", {10.5f, -3, 2}, {0.6f, 0.8f, 0}, {-0.48f, 0.36f, 0.8f}, 2.5f, 0x01, 0x00ffffff},
        {"colour's top byte ORed into the alpha", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 1, 0x0f, 0xa0112233},
        {"alpha word above a byte: only its low byte survives", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 1, 0x1ff, 0x10},
        {"zero half-size: all four at the centre", {5, 6, 7}, {1, 0, 0}, {0, 1, 0}, 0, 0x80, 0x808080},
    };
    for (const GlowCase& g : cases) {
        SCOPED_TRACE(g.what);
        test::LightFixtureLevel r;
        // The block and the transform are written by hand and the fixture's update is not run, so
        // this tests the drawing alone.
        pvar_write_u32(r.level.table, test::kFixtureSlot, slgp::kAlpha, g.alpha);
        pvar_write_u32(r.level.table, test::kFixtureSlot, slgp::kColour, g.colour);
        pvar_write_f32(r.level.table, test::kFixtureSlot, slgp::kHalfSize, Ps2Float::from_host(g.half));
        r.level.game.deferred.transforms[test::kFixtureSlot] = glow_frame(g);
        const FxBatch b = light_fixture_beam(r.level.table, r.level.game, test::kFixtureSlot);
        ASSERT_TRUE(b.has_value());
        GlowCase model = g;
        // Keeps the low byte: 0x1ff becomes 0xff. The shift in expect_glow_square would drop the
        // higher bits as well, so the expected colour is the same either way.
        model.alpha = (g.alpha << 24) >> 24;
        expect_glow_square(*b, model);
        const FxBatch via = unit_fx_hooks_b2(r.level.table, r.level.game, 88, test::kFixtureSlot);
        EXPECT_EQ(via, b) << "record 88 reaches the glow";
        if (g.half == 0) {
            // The model check allows 1e-4 of error; at zero size the corners must equal the centre
            // exactly.
            for (const auto& corner : b->prims[0].corners) EXPECT_EQ(corner, g.c);
        }
    }
}

TEST(RoriveLightFixtureGlow, GivesNothingWithoutItsBlockOrFrame) {
    struct Case {
        const char* what;
        uint64_t row;
        uint64_t block;
        bool frame, other_frame;
    };
    const Case cases[] = {
        {"a 115-byte block", test::kFixtureSlot, 115, true, false},
        {"no transforms at all", test::kFixtureSlot, 116, false, false},
        {"only another row's transform", test::kFixtureSlot, 116, false, true},
        {"a row past the table", 1000, 116, true, false},
        {"the whole block and frame", test::kFixtureSlot, 116, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LightFixtureLevel r;
        r.m().pvars.resize(c.block);
        const GlowCase g{"", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 1, 1, 1};
        if (c.frame) r.level.game.deferred.transforms[test::kFixtureSlot] = glow_frame(g);
        if (c.other_frame) r.level.game.deferred.transforms[test::kFixtureSlot + 1] = glow_frame(g);
        // The glow needs all three at once: a row within the table, a block of at least 116 bytes
        // and a transform under that same row. Each of the first four cases takes away one of
        // them.
        const bool drawn = c.row == test::kFixtureSlot && c.block >= 116 && c.frame;
        EXPECT_EQ(light_fixture_beam(r.level.table, r.level.game, c.row).has_value(), drawn);
    }
}

TEST(RoriveLightFixtureGlow, GlowsAtTheBeamOriginTheFixturePublishes) {
    test::LightFixtureLevel r;
    // Written before the tick and expected in the drawn square afterwards, so the fixture's update
    // has to leave the half-size as it finds it.
    pvar_write_f32(r.level.table, test::kFixtureSlot, slgp::kHalfSize, Ps2Float::from_host(1.5f));
    r.tick();
    ASSERT_EQ(r.level.game.deferred.calls.size(), 1u);
    const DeferredCall call = r.level.game.deferred.calls[0];
    EXPECT_EQ(call.value, 88u);
    const FxBatches drawn = unit_fx_hooks_b(r.level.table, r.level.game, call.value, call.argument);
    ASSERT_EQ(drawn.size(), 1u);
    // The bulb at (100, 100, 14), the camera at (110, 100, 14): the origin 0.1 back from it.
    const GlowCase g{"", {99.9f, 100, 14}, {0, -1, 0}, {0, 0, -1}, 1.5f,
                     static_cast<uint32_t>(r.strength()) & 0xff, pvar_read_u32(r.level.table, 1, slgp::kColour)};
    // Pins the strength itself. The model takes its alpha from the rig, so without this line a
    // wrong strength would change both sides together.
    EXPECT_EQ(g.alpha, 200u);
    expect_glow_square(drawn[0], g);
}

TEST(RoriveSearchlight, TheRegistryRowRunsTheSearchlight) {
    // Counts the matches, since a loop that found no row of that name would otherwise pass without
    // checking anything.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k)
        if (kUnitRows[k].name == "U180 823") {
            EXPECT_EQ(unit_routines()[k], &rorive_searchlight_update);
            EXPECT_EQ(k, 91u);
            ++found;
        }
    EXPECT_EQ(found, 1);
}

// ---- Headless ------------------------------------------------------------------------

// Two searchlights and a fixture for 600 ticks; each tick starts from a
// fresh call block (as the moby run's drain leaves it) and ends with the
// glows and the searchlights' hook calls drawn. From tick 200 the camera
// sits on searchlight A's joint; over ticks 300..309 the call queue is full.
struct SearchlightRun {
    SearchlightRig rig;
    // The glow and the call count are those of the last tick only, and each tick overwrites them.
    FxBatch glow;
    size_t beam_calls = 0;
    void tick(uint64_t t) {
        MobyTransform kept{};
        const bool full = t >= 300 && t < 310;
        // Resetting the block wipes the transforms too, and a full queue stops light A from
        // publishing a new one, so its last frame is carried across. The frames of light B and the
        // fixture are not, which is why the glow is absent during those ticks.
        if (full && rig.level.game.deferred.transforms.count(kLightA)) kept = rig.beam(kLightA);
        rig.level.game.deferred = DeferredBlock{};
        if (full) {
            // The filler goes in before the three updates, so each of them already meets a full
            // queue.
            rig.level.game.deferred.calls.assign(64, deferred_call_of(3, 0));
            rig.level.game.deferred.transforms[kLightA] = kept;
        }
        if (t == 200) rig.view({90.0f, 96.0f, 12.0f});
        // The fixture first, then light A, then light B. This sets the order of the requests in
        // the queue, which the digest reads.
        rig.tick();
        rig.sweep(kLightA);
        rig.sweep(kLightB);
        glow = light_fixture_beam(rig.level.table, rig.level.game, test::kFixtureSlot);
        test::CallLog log;
        test::RecordingUnitHooks hooks;
        hooks.log = &log;
        for (const DeferredCall& c : rig.level.game.deferred.calls)
            if (c.kind == deferred_kind::kBatches)
                unit_fx_hooks_b_with(hooks, rig.level.table, rig.level.game, c.value, c.argument);
        // Counts the searchlights' hook alone, so the fixture's own request does not add to it.
        beam_calls = log.count("rorive_u180_823_batch_hook");
    }
};

// Takes in what the run can change: the three rows, their head rotations, the queued calls, the
// published frames, the seed, the hook count and the glow. A glow that is absent adds nothing.
void searchlight_digest(Digest& d, const std::unique_ptr<SearchlightRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (uint64_t s = test::kFixtureSlot; s <= kLightB; ++s) {
        const MobyRecord& m = l.table.records[s];
        d.add(m.state, m.rotation, m.colour, m.pvars);
        for (const JointManipulator& j : m.manipulators) d.add(j.rotation);
    }
    for (const DeferredCall& c : l.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [slot, frame] : l.game.deferred.transforms) d.add(slot, frame);
    d.add(l.seed, static_cast<uint64_t>(r->beam_calls));
    if (r->glow)
        for (const FxPrim& p : r->glow->prims) d.add(p.corners, p.colours);
}

const test::GoldenDigests kSearchlightGoldens[] = {
    {"RoriveSearchlights", 600, 0x1c1e5e2882b4ebea,
     {0xfb4bd27a512739a0, 0x4fda1d217e98fc1a, 0x89839a37e20bcebc, 0x5353e90a2797e7de, 0xe3e51a08d3eb5805,
      0xe35edcea05657eb8, 0x87c563521510e683, 0x8be389dad3389957, 0x2ae4db88faaac646, 0x338f4e23e6e67ae8,
      0x16a95006b68e86ad}},
};

TEST(RoriveSearchlightHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SearchlightRun>(); };
    const auto tick = [](std::unique_ptr<SearchlightRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, searchlight_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, searchlight_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSearchlightGoldens, "RoriveSearchlights", digests));
    // Repeatable digests alone would also come from a run in which nothing moved, so most of the
    // 600 ticks must differ.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    SearchlightRun run;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Tick 0 is start-up for both lights and asks for no beam, and over ticks 300 to 309 the
        // full queue refuses them. The fixture has no such quiet first tick: its glow is expected
        // from tick 0.
        const size_t expected = t == 0 ? 0u : (t >= 300 && t < 310) ? 0u : 2u;
        EXPECT_EQ(run.beam_calls, expected) << "a full queue takes no request; tick " << t;
        EXPECT_EQ(run.glow.has_value(), !(t >= 300 && t < 310)) << "the fixture's frame dropped too; tick " << t;
    }
}

}  // namespace
}  // namespace qz::game
