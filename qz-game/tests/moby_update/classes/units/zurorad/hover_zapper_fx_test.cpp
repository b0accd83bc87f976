// The hover zapper's arc and glow as the effect drawing asks for them: the
// six arc quads against a plainly written model (short and clamped reach, a
// zero-length arc), the guards that give no arc, one random angle per arc
// request, the glow following the colour word; a headless run in which the
// glow turns from green to red and the arc is drawn during strikes.
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zapper_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace zpv = hover_zapper_pv;
namespace zst = hover_zapper_state;
constexpr uint64_t kZapperFxRow = test::kZapperRow;
// The same numbers the update puts in the value of its deferred calls: the strike test in
// hover_zapper_test.cpp finds 45 on the batch call, and the glow test there finds 44 on the
// billboard call.
constexpr uint16_t kGlowRecord = 44, kArcRecord = 45;

using ArcPoint = std::array<float, 3>;

// The arc as its description reads: the joint point S, the aim (dx, dy, dz)
// with the reach clamped to 3 across, the turn (0, -pitch, yaw) whose rows
// are the local axes, and the six quads' local corners written out.
std::array<std::array<ArcPoint, 4>, 6> arc_model(ArcPoint s, ArcPoint t, float at1, float at2, ArcPoint bend1,
                                                 ArcPoint bend2) {
    float dx = t[0] - s[0], dy = t[1] - s[1];
    // The reach is measured in 3-D to the target itself, before the 0.25 raise that dz gets below.
    // For S (100, 100, 9) and target (110, 104, 8), d is sqrt(117), about 10.82, so dx shrinks
    // from 10 to 2.77 and dy from 4 to 1.11, while dz stays at 8.25 - 9 = -0.75.
    const float d = host::sqrt_f32(dx * dx + dy * dy + (t[2] - s[2]) * (t[2] - s[2]));
    if (d > 3.0f) dx = dx * (3.0f / d), dy = dy * (3.0f / d);
    const float dz = t[2] + 0.25f - s[2];
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    // Both angles are set to 0 where the two inputs are zero. A target straight above needs this
    // for the yaw: dx and dy are 0, dz is 1.25, so the pitch is a quarter turn and the yaw has no
    // direction to take.
    const float pitch = (dz == 0.0f && flat == 0.0f) ? 0.0f : host::atan2_f32(dz, flat);
    const float yaw = (dy == 0.0f && dx == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
    const formats::Ps2Mat34 r = formats::euler_to_matrix(ch::w(0.0f), ch::w(-pitch), ch::w(yaw));
    const std::array<ch::Vec4, 3> axis{ch::vec(r[0]), ch::vec(r[1]), ch::vec(r[2])};
    // Turns a local corner into a world point: x runs along the aim, y and z across it. The three
    // products are summed before S is added, and that grouping matters because the results are
    // compared with EXPECT_EQ and float addition rounds differently in another order.
    const auto world = [&](ArcPoint c) {
        ArcPoint o{};
        for (size_t i = 0; i < 3; ++i) o[i] = s[i] + (c[0] * axis[0][i] + c[1] * axis[1][i] + c[2] * axis[2][i]);
        return o;
    };
    // The length uses the clamped dx and dy but the full dz, so it can exceed 3 when the heights
    // differ a lot.
    const float len = host::sqrt_f32(dz * dz + dx * dx + dy * dy);
    // The bends sit at the fractions at1 and at2 of the length, and the tip at three times the
    // first. With at1 = 1/3 the tip is the full length; with 1/6, the half-grown case, the arc
    // ends halfway to the aimed point.
    const float a1 = at1 * len, a2 = at2 * len, tip = 3.0f * a1;
    const float q = 0.25f;
    const float y1 = bend1[1], z1 = bend1[2], y2 = bend2[1], z2 = bend2[2];
    // Three stretches (S to bend 1, bend 1 to bend 2, bend 2 to the tip) with two crossing quads
    // each, one spread by q in local z and one in local y. Both ends of the arc close to a point,
    // so only the bends have width. Terms such as (z1 - q) + q are kept unsimplified because they
    // can round to something other than z1.
    const std::array<std::array<ArcPoint, 4>, 6> local{{
        {{{0, 0, -0.0f}, {a1, y1, z1 - q}, {0, 0, 0}, {a1, y1, z1 + q}}},
        {{{0, 0, -0.0f}, {a1, y1 - q, (z1 - q) + q}, {0, 0, 0}, {a1, y1 + q, (z1 + q) - q}}},
        {{{a1, y1, z1 - q}, {a2, y2, z2 - q}, {a1, y1, z1 + q}, {a2, y2, z2 + q}}},
        {{{a1, y1 - q, (z1 - q) + q}, {a2, y2 - q, (z2 - q) + q}, {a1, y1 + q, (z1 + q) - q},
          {a2, y2 + q, (z2 + q) - q}}},
        {{{a2, y2, z2 - q}, {tip, 0, -0.0f}, {a2, y2, z2 + q}, {tip, 0, 0}}},
        {{{a2, y2 - q, (z2 - q) + q}, {tip, 0, -0.0f}, {a2, y2 + q, (z2 + q) - q}, {tip, 0, 0}}},
    }};
    std::array<std::array<ArcPoint, 4>, 6> out{};
    for (size_t k = 0; k < 6; ++k)
        for (size_t c = 0; c < 4; ++c) out[k][c] = world(local[k][c]);
    return out;
}

// A zapper in row kZapperFxRow whose arc request recorded the joint point S, its
// target the hero (row 0) at T, and the bend values written as a strike does.
struct ArcSetup : test::ZapperField {
    // By default the target is about 1.87 from S, inside the reach of 3, so a test that changes
    // nothing gets an unclamped arc. Changed fields take effect only if they are set before
    // write().
    ArcPoint s{100, 100, 9}, target{101.5f, 100.5f, 8};
    float at1 = 1.0f / 3.0f, at2 = 2.0f / 3.0f;
    ArcPoint bend1{0, 0.1f, -0.2f}, bend2{0, 0.1f, -0.2f};
    void write() {
        hero_at(target[0], target[1], target[2]);
        MobyTransform m{};
        // An identity matrix with the joint point in elements 12 to 14, stored under the zapper's
        // row, which is the key the arc request is looked up by.
        m[0] = m[5] = m[10] = m[15] = ch::w(1.0f);
        m[12] = ch::w(s[0]), m[13] = ch::w(s[1]), m[14] = ch::w(s[2]);
        game().deferred.transforms[kZapperFxRow] = m;
        // The target is stored as row + 1, so 1 names the hero in row 0 and 0 is left to mean no
        // target.
        pvar_write_u32(ctx.table, kZapperFxRow, zpv::kArcTarget, 1);
        ch::set_pvar_f32(ctx.table, kZapperFxRow, zpv::kBend1At, at1);
        ch::set_pvar_f32(ctx.table, kZapperFxRow, zpv::kBend2At, at2);
        ch::set_pvar_f32(ctx.table, kZapperFxRow, zpv::kBend1Y, bend1[1]);
        ch::set_pvar_f32(ctx.table, kZapperFxRow, zpv::kBend1Z, bend1[2]);
        ch::set_pvar_f32(ctx.table, kZapperFxRow, zpv::kBend2Y, bend2[1]);
        ch::set_pvar_f32(ctx.table, kZapperFxRow, zpv::kBend2Z, bend2[2]);
    }
    FxBatches arc() { return unit_fx_hooks_b(ctx.table, game(), kArcRecord, kZapperFxRow); }
};

TEST(HoverZapperArc, SixQuadsMatchThePlainModel) {
    struct Case {
        const char* name;
        ArcPoint target;
        float at1, at2;
        ArcPoint bend1, bend2;
    };
    const Case cases[] = {
        {"full reach, bent", {101.5f, 100.5f, 8}, 1.0f / 3.0f, 2.0f / 3.0f, {0, 0.1f, -0.2f}, {0, 0.1f, -0.2f}},
        {"half grown", {99.0f, 101.7f, 8.4f}, 1.0f / 6.0f, 1.0f / 3.0f, {0, -0.07f, 0.11f}, {0, -0.07f, 0.11f}},
        {"beyond 3: clamped across", {110.0f, 104.0f, 8}, 1.0f / 3.0f, 2.0f / 3.0f, {0, 0.2f, 0.05f}, {0, 0.2f, 0.05f}},
        {"straight above", {100, 100, 10}, 1.0f / 3.0f, 2.0f / 3.0f, {0, 0, 0}, {0, 0, 0}},
        {"straight behind along -x", {98.5f, 100, 8.75f}, 1.0f / 3.0f, 2.0f / 3.0f, {0, 0.1f, 0.1f}, {0, 0.1f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArcSetup f;
        f.target = c.target, f.at1 = c.at1, f.at2 = c.at2, f.bend1 = c.bend1, f.bend2 = c.bend2;
        f.write();
        const FxBatches b = f.arc();
        // A fatal check, because b[0] is read straight after it; the check on six prims guards the
        // loop below in the same way.
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].texture, 14u);
        EXPECT_EQ(b[0].flag_a, 1);
        EXPECT_EQ(b[0].flag_b, 0);
        ASSERT_EQ(b[0].prims.size(), 6u);
        const auto want = arc_model(f.s, c.target, c.at1, c.at2, c.bend1, c.bend2);
        for (size_t k = 0; k < 6; ++k) {
            const FxPrim& p = b[0].prims[k];
            // Exact equality, not a tolerance: arc_model has to follow the same order of float
            // operations as the hook, and a harmless-looking regrouping on either side can fail
            // here.
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p.corners[i], want[k][i]) << "quad " << k << " corner " << i;
            EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}));
            // Corners 0 and 1 lie on the -q side of a quad and 2 and 3 on the +q side, so u runs
            // along the arc and v across it. The colour changes across the strip too, and just in
            // its low byte, from 0x80 to 0x30.
            EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{0x3ff08080u, 0x3ff08080u, 0x3ff08030u, 0x3ff08030u}));
        }
    }
}

// Checks the end of the arc against points worked out by hand, independently of arc_model. In the
// far case d is sqrt(101), so the reach across is 30 / 10.05 = 2.985, a little under 3, because
// the height difference of 1 counts in d.
TEST(HoverZapperArc, TheTipReachesTheAimedPoint) {
    struct Case {
        const char* name;
        ArcPoint target, tip;
    };
    // The tip lies on the aim from S: (dx, dy) clamped to a reach of 3 in
    // 3-D, the height difference never scaled and aimed 0.25 above.
    const Case cases[] = {
        {"near", {101.5f, 100.5f, 8}, {101.5f, 100.5f, 8.25f}},
        {"far: 3 across, the height kept", {110.0f, 100, 8}, {100.0f + 3.0f * 10.0f / std::sqrt(101.0f), 100, 8.25f}},
        {"3.5 away: clamped too", {103.5f, 100, 9}, {103.0f, 100, 9.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArcSetup f;
        f.target = c.target;
        f.write();
        const FxBatches b = f.arc();
        ASSERT_EQ(b.size(), 1u);
        // Prim 4 is the first quad of the last stretch; its corners 1 and 3 both sit on the tip,
        // where the quad closes to a point.
        const FxPrim& last = b[0].prims[4];
        for (size_t i = 0; i < 3; ++i) {
            // A tolerance is needed here, since the hook reaches the tip through two angles and a
            // rotation matrix rather than by adding dx, dy and dz.
            EXPECT_NEAR(last.corners[1][i], c.tip[i], 2e-5f) << i;
            EXPECT_NEAR(last.corners[3][i], c.tip[i], 2e-5f) << i;
        }
    }
}

TEST(HoverZapperArc, AtTheFirstFrameEveryCornerLiesOnTheJointOrAQuarterFromIt) {
    ArcSetup f;
    // With both fractions 0, the two bends and the tip fall on S. What remains is the quarter
    // offset to either side at the bends, and the rotation keeps its length, so a corner is either
    // 0 or 0.25 from S.
    f.at1 = f.at2 = 0.0f;
    f.bend1 = f.bend2 = {0, 0, 0};
    f.write();
    const FxBatches b = f.arc();
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0].prims.size(), 6u) << "still six quads";
    for (const FxPrim& p : b[0].prims)
        for (const auto& c : p.corners) {
            const float dx = c[0] - f.s[0], dy = c[1] - f.s[1], dz = c[2] - f.s[2];
            const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_TRUE(r < 1e-6f || std::abs(r - 0.25f) < 1e-5f) << r;
        }
}

TEST(HoverZapperArc, NoArcWithoutItsMatrixATargetOrTheBlock) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // get the setup as their argument.
        void (*edit)(ArcSetup&);
        uint64_t slot;
        size_t batches;
    };
    // Each row after the first breaks one condition of a setup that gives an arc, so an empty
    // result has a single cause. The stored target is row + 1: a value equal to the table size
    // still names the last row, and size + 1 is the first that names none.
    const Case cases[] = {
        {"as written", [](ArcSetup&) {}, kZapperFxRow, 1},
        {"no recorded matrix", [](ArcSetup& f) { f.game().deferred.transforms.clear(); }, kZapperFxRow, 0},
        {"a matrix of another moby", [](ArcSetup& f) { f.game().deferred.transforms = {{kZapperFxRow + 1, {}}}; }, kZapperFxRow, 0},
        {"target index 0: none", [](ArcSetup& f) { pvar_write_u32(f.ctx.table, kZapperFxRow, zpv::kArcTarget, 0); }, kZapperFxRow, 0},
        {"target past the table",
         [](ArcSetup& f) { pvar_write_u32(f.ctx.table, kZapperFxRow, zpv::kArcTarget, uint32_t(f.ctx.table.size() + 1)); },
         kZapperFxRow, 0},
        {"block of 563 bytes", [](ArcSetup& f) { f.zapper().pvars.resize(563); }, kZapperFxRow, 0},
        {"slot past the table", [](ArcSetup&) {}, 100000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArcSetup f;
        f.write();
        // The edit has to follow write(), which would otherwise put back the matrix and the target
        // it removes.
        c.edit(f);
        const FxBatches b = unit_fx_hooks_b(f.ctx.table, f.game(), kArcRecord, c.slot);
        EXPECT_EQ(b.size(), c.batches);
    }
}

TEST(HoverZapperArc, EachRequestDrawsOneAngle) {
    test::ZapperField f;
    // The first tick runs the start, which sets home, hover and sequence 0; the strike is set up
    // by hand after it so that none of this is overwritten.
    f.tick();
    f.hero_at(101.5f, 100, 8);
    f.place(kZapperFxRow, 100, 100, 8.2f);
    f.zapper().state = zst::kStrike;
    hover_zapper_set_anim(f.ctx, kZapperFxRow, 3, 0);
    pvar_write_u32(f.ctx.table, kZapperFxRow, zpv::kArcTarget, 1);
    pvar_write_vec4(f.ctx.table, kZapperFxRow, zpv::kTarget, f.ctx.hero.position);
    int requests = 0;
    // The limit of 40 ends the loop if the strike never finishes, and the count below then reports
    // it.
    while (f.zapper().state == zst::kStrike && requests < 40) {
        const uint32_t before = f.ctx.seed;
        f.tick();
        const bool asked = !f.game().deferred.calls.empty();
        requests += asked ? 1 : 0;
        // The seed moves by one step in a tick that asks for an arc and by none in the other
        // strike ticks. An extra draw anywhere in the strike would shift the random numbers that
        // later code gets.
        EXPECT_EQ(test::steps_between(before, f.ctx.seed), asked ? 1 : 0) << "tick of request " << requests;
        if (asked) {
            EXPECT_EQ(unit_fx_hooks_b(f.ctx.table, f.game(), kArcRecord, kZapperFxRow).size(), 1u);
        }
    }
    // One request for each animation frame from 9 to 14.
    EXPECT_EQ(requests, 6);
}

TEST(HoverZapperGlow, ItTakesTheColourWordNotTheOverride) {
    test::ZapperField f;
    f.tick();
    // Red is the lowest byte of the result: 160 is 0xa0 and 40 is 0x28, which gives 0x2828a0 under
    // the alpha. The alpha 0x7f set here does not come through, as the glow has 0x40.
    f.zapper().colour = {160, 40, 40, 0x7f};
    f.zapper().colour_override = 0x00ff00ffu;
    const FxBillboards g = unit_fx_hooks_a(f.ctx.table, f.game(), kGlowRecord, kZapperFxRow);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].colour, 0x402828a0u) << "red, green, blue of the colour word, alpha 0x40";
}

// Wandering at home, then the hero near: the chase, the warning in red, the
// strikes with their arcs, the return in green. Each tick digests the glow
// and the arc the effect drawing would get.
struct ZapperFxRun : test::ZapperField {
    void step(uint64_t t) {
        // The hero comes to 4 from home, then at tick 420 goes to 28 from home, past the leash, so
        // the zapper gives up and its colour can turn back.
        if (t == 120) hero_at(104, 100, 8);
        if (t == 420) hero_at(128, 100, 8);
        // Emptying the voices ends a warning sound that still plays. The warning waits for its
        // voice to be over, so without this the zapper would not get to the strike.
        if (t % 25 == 0) run.sound.voices = {};
        tick();
        // Both hooks are asked after the tick, because they read the colour, target and joint
        // matrix that the tick has just written.
        glow = unit_fx_hooks_a(ctx.table, game(), kGlowRecord, kZapperFxRow);
        arc = unit_fx_hooks_b(ctx.table, game(), kArcRecord, kZapperFxRow);
        if (!glow.empty()) {
            const uint32_t c = glow[0].colour;
            const int red = int(c & 0xff), green = int((c >> 8) & 0xff);
            if (red > green) reddest_state = zapper().state, ++red_ticks;
            // Green counts only once red has been seen; the zapper is green while it wanders,
            // before the hero comes near.
            if (green > red && red_ticks > 0) green_again = true;
        }
        arcs += arc.empty() ? 0 : 1;
    }
    // Adds what would be drawn to the field's own digest, so a change in the drawing alone also
    // shows. The uv values are left out; SixQuadsMatchThePlainModel checks those.
    uint64_t fx_digest() const {
        Digest d;
        d.add(digest());
        for (const FxBillboard& b : glow) d.add(b.half_size, b.camera_offset, b.position, b.colour);
        for (const FxPrimBatch& b : arc) {
            d.add(b.texture, b.flag_a, b.flag_b);
            for (const FxPrim& p : b.prims) d.add(p.corners, p.colours);
        }
        return d.finish();
    }
    FxBillboards glow;
    FxBatches arc;
    int red_ticks = 0, arcs = 0;
    uint8_t reddest_state = 0;
    bool green_again = false;
};

// Pinned digests of the 600-tick run. A change in the zapper's behaviour, its random draws or the
// digested fields of the glow and arc alters them.
const test::GoldenDigests kZapperFxGoldens[] = {
    {"HoverZapperFx", 600, 0x0174bbbf9df76723,
     {0x75341ba86bb84669, 0x906609b9acc48b93, 0x39965d7d083fd873, 0x53ab15dc93aa939c, 0xad1187049c956874,
      0xcba61dcbaa22bef4, 0xd98a90ba87b76d37, 0x9e3a95d1b921b1bc, 0xc80d413f23e35934, 0xeb733940c94b11cb,
      0xa4cd1b31ffae5da7}},
};

TEST(HoverZapperFxHeadless, GlowTurnsRedWhileItWarnsAndTheArcsAreDrawn) {
    auto build = [] { return std::make_unique<ZapperFxRun>(); };
    auto tick = [](std::unique_ptr<ZapperFxRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<ZapperFxRun>& f) { d.add(f->fx_digest()); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kZapperFxGoldens, "HoverZapperFx", digests));
    // A run stepped by hand, since the digests do not give access to the counters.
    ZapperFxRun run;
    for (uint64_t t = 0; t < 600; ++t) run.step(t);
    EXPECT_GT(run.red_ticks, 0) << "red in the warning and strike";
    EXPECT_TRUE(run.green_again) << "green again on the way home";
    EXPECT_GE(run.arcs, 6) << "at least one strike's six requests drawn";
    // A strike that lost or gained an arc frame would leave a remainder, as would a run that
    // stopped in the middle of a strike's arc.
    EXPECT_EQ(run.arcs % 6, 0) << "frames 9 to 14 of each strike";
}

}  // namespace
}  // namespace qz::game
