// The level-18 boss's lob shell: the first frame along the launch velocity,
// the blend onto the step to the target, the curve turning the step without
// stretching it, arrival (and a shell whose frames are not above its flown
// frames ending at once), the marker request of the last 60 frames, the
// guards, the blast's reach, the smoke trail, the marker hook, and a
// headless volley.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vlp = vuduza_lob_pvar;

// Drives the lob shell's update and its marker hook and checks what they leave behind.
// VuduzaLobRig puts one shell into an arena table and fills its pvar block; tick() runs the update
// once, and the tests read the outcome from the record, the particle counts, the seed, the
// recorded neighbour queries and the deferred queue. The marker hook is called straight on the
// same table. VuduzaLobRun instead launches shells over time through the routine table, and its
// state is hashed against pinned digests.
constexpr uint64_t kLobRow = 14;
// Rows of the unit registry, not of the moby table. The marker's row is also the upper half of its
// deferred call's kind: 286 << 16 | 9 is 0x011E0009.
constexpr uint16_t kLobMarkerRow = 286, kLobRegistryRow = 285;

Ps2Float lob_word(float v) { return Ps2Float::from_host(v); }
Ps2Vec lob_point(float x, float y, float z, float w = 1.0f) { return {lob_word(x), lob_word(y), lob_word(z), lob_word(w)}; }

// The zeroed block leaves both curve angles at 0, so a shell flies uncurved unless a test writes
// them. The start lies 10 units short of the target in x and 10 above it, which makes the expected
// steps easy to work out.
struct VuduzaLobRig {
    test::Zideva2Arena arena;
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m() { return arena.m(kLobRow); }
    GameState& game() { return arena.level.game; }
    // A shell at (50, 50, 40) bound for (60, 50, 30) in N frames.
    explicit VuduzaLobRig(int32_t frames = 60, int32_t flown = 0, int32_t blend = 30, uint32_t flags = 0) {
        MobyRecord& s = m();
        s.class_id = kVuduzaLobClass;
        s.state = 0;
        s.pvars.assign(64, 0);
        s.position = lob_point(50, 50, 40);
        pvar_write_vec4(t(), kLobRow, vlp::kLaunch, lob_point(0.1f, 0.05f, 0.3f, 0.0f));
        pvar_write_vec4(t(), kLobRow, vlp::kTarget, lob_point(60, 50, 30));
        set(vlp::kFrames, static_cast<uint32_t>(frames));
        set(vlp::kFlown, static_cast<uint32_t>(flown));
        set(vlp::kBlend, static_cast<uint32_t>(blend));
        set(vlp::kFlags, flags);
        arena.hero_at(0, 0, 0);
    }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(t(), kLobRow, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kLobRow, at, lob_word(v)); }
    int32_t flown() { return static_cast<int32_t>(pvar_read_u32(t(), kLobRow, vlp::kFlown)); }
    std::array<float, 3> at() { return {m().position.x.to_host(), m().position.y.to_host(), m().position.z.to_host()}; }
    // The context is built at each call, so what a test changed in the arena after construction,
    // such as the providers or the hero's state, is in place before the update runs.
    void tick() {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_shots_lob_update(ctx, kLobRow);
    }
    bool gone() { return moby_state::is_removed(m().state); }
};

// ---- Flight ----------------------------------------------------------------------------------

TEST(VuduzaShotsLob, BlendsFromTheLaunchVelocityOntoTheStepToTheTarget) {
    struct Case {
        const char* what;
        int32_t flown, blend;
        float t;  // the blend factor
    };
    const Case cases[] = {
        {"frames flown 0: the launch velocity exactly", 0, 30, 0.0f},
        {"halfway through the blend", 15, 30, 0.5f},
        {"past the blend", 40, 30, 1.0f},
        {"a blend of 0 frames: at once on course", 0, 0, 1.0f},
        {"a blend of 0 frames later on", 7, 0, 1.0f},
    };
    for (const Case& c : cases) {
        VuduzaLobRig r(60, c.flown, c.blend);
        r.tick();
        // The step is taken afresh from the frames still left, not from the whole flight. With 15
        // of 60 flown, 45 are left and the x step is 10 / 45 = 0.2222; the factor 15 / 30 = 0.5
        // then gives 0.1 + 0.5 * 0.1222 = 0.1611, so x ends at 50.1611.
        const float left = static_cast<float>(60 - c.flown);
        const float step[3] = {10.0f / left, 0.0f, -10.0f / left};
        const float launch[3] = {0.1f, 0.05f, 0.3f};
        const float start[3] = {50, 50, 40};
        for (int i = 0; i < 3; ++i) {
            const float v = launch[i] + c.t * (step[i] - launch[i]);
            EXPECT_NEAR(r.at()[i], start[i] + v, 1e-5f) << c.what << " lane " << i;
        }
        // Frame 0 is compared bit for bit: a blend that rounded the launch velocity slightly would
        // still pass the tolerance above.
        if (c.t == 0.0f) {
            EXPECT_EQ(r.at()[0], 50.0f + 0.1f) << c.what;
            EXPECT_EQ(r.at()[2], 40.0f + 0.3f) << c.what;
        }
        EXPECT_EQ(r.flown(), c.flown + 1) << c.what;
        EXPECT_FALSE(r.gone()) << c.what;
    }
}

TEST(VuduzaShotsLob, CurveTurnsTheStepWithoutStretchingIt) {
    const struct {
        float yaw, pitch;
        float dot;  // the turned step against the direct one, as cosines
    } cases[] = {{0.0f, 0.0f, 1.0f}, {1.5707964f, 0.0f, 0.0f}, {3.1415927f, 0.0f, -1.0f}, {0.0f, 1.5707964f, 0.0f},
                 {1.0471976f, 0.0f, 0.5f}};
    for (const auto& c : cases) {
        // With 20 of 60 frames left and no blend, the shell moves by the turned step alone. The
        // target lies at the shell's own height, so the direct step is (0.5, -0.25, 0), about
        // 0.559 long, and a quarter turn of pitch makes it vertical.
        VuduzaLobRig r(60, 40, 0);
        pvar_write_vec4(r.t(), kLobRow, vlp::kTarget, lob_point(60, 45, 40));
        r.set_f(vlp::kCurveYaw, c.yaw);
        r.set_f(vlp::kCurvePitch, c.pitch);
        r.tick();
        const float sx = 10.0f / 20.0f, sy = -5.0f / 20.0f;
        const float vx = r.at()[0] - 50.0f, vy = r.at()[1] - 50.0f, vz = r.at()[2] - 40.0f;
        const float ls = std::sqrt(sx * sx + sy * sy), lv = std::sqrt(vx * vx + vy * vy + vz * vz);
        EXPECT_NEAR(lv, ls, 1e-4f) << c.yaw << " " << c.pitch << ": the same length";
        EXPECT_NEAR((vx * sx + vy * sy) / (lv * ls), c.dot, 1e-4f) << c.yaw << " " << c.pitch;
        // At a quarter turn of pitch the move has next to no horizontal part, and atan2 of two
        // near-zero values gives no usable heading.
        if (c.pitch == 0.0f) {
            EXPECT_NEAR(r.m().rotation.z.to_host(), std::atan2(vy, vx), 1e-4f) << "heading along the move";
        }
    }
}

TEST(VuduzaShotsLob, ArrivesWhenTheFramesFlownReachTheFlightFrames) {
    struct Case {
        const char* what;
        int32_t frames, flown;
        bool blasts;
    };
    // The current frame counts in the comparison: 9 becomes 10 and meets 10 frames, 8 becomes 9
    // and flies on. Reached or passed both end the shell, so 6 against 3 does, and 1 against 0.
    const Case cases[] = {
        {"one frame to go: arrives on it, nothing hit", 10, 9, true},
        {"two frames to go", 10, 8, false},
        {"flight frames below the frames flown: ends at once", 3, 5, true},
        {"no flight frames", 0, 0, true},
    };
    for (const Case& c : cases) {
        VuduzaLobRig r(c.frames, c.flown);
        r.tick();
        EXPECT_EQ(r.gone(), c.blasts) << c.what;
        if (c.blasts) {
            const auto& asked = r.arena.level.rig->neighbours.sphere_asked;
            ASSERT_FALSE(asked.empty()) << c.what << ": the blast asks who is within its reach";
            EXPECT_EQ(asked[0].radius.to_host(), 1.5f) << c.what;
        }
    }
    // A shell that never arrives on its own (N <= n) is not left to fly on.
    VuduzaLobRig stuck(2, 1000000);
    stuck.tick();
    EXPECT_TRUE(stuck.gone());
}

TEST(VuduzaShotsLob, NoBlastDamageFlagTakesTheReachAway) {
    // Flag 4 is tried with and without flag 1, so the result is seen to hang on that one bit. One
    // flight frame makes the first tick the arrival; the shell goes in all four cases, but with
    // flag 4 no sphere query is made.
    for (const uint32_t flags : {0u, 1u, 4u, 5u}) {
        VuduzaLobRig r(1, 0, 30, flags);
        r.tick();
        ASSERT_TRUE(r.gone()) << flags;
        const auto& asked = r.arena.level.rig->neighbours.sphere_asked;
        const bool reach = (flags & 4u) == 0;
        EXPECT_EQ(!asked.empty(), reach) << flags;
    }
}

TEST(VuduzaShotsLob, MarkerRequestedOnlyInTheLastSixtyFramesWithItsFlag) {
    struct Case {
        uint32_t flags;
        int32_t frames, flown;  // before the frame
        bool marked;
    };
    // The current frame counts as flown: 39 becomes 40, which leaves 60 of 100 and asks for the
    // marker, while 38 leaves 61 and does not. Flags 3 contain the value 2 and are marked; flags 4
    // do not, however late the frame.
    const Case cases[] = {{2, 100, 39, true}, {2, 100, 38, false}, {2, 100, 90, true}, {0, 100, 90, false},
                          {3, 100, 50, true}, {4, 100, 90, false}};
    for (const Case& c : cases) {
        VuduzaLobRig r(c.frames, c.flown, 30, c.flags);
        r.tick();
        const auto& calls = r.game().deferred.calls;
        EXPECT_EQ(calls.size(), c.marked ? 1u : 0u) << c.flags << " " << c.flown;
        if (c.marked) {
            EXPECT_EQ(calls[0], deferred_call_of(uint32_t{kLobMarkerRow} << 16 | 9, kLobRow));
        }
    }
    EXPECT_EQ(unit_registry()[kLobMarkerRow].name, "564 lob marker");
    EXPECT_EQ(unit_registry()[kLobRegistryRow].name, "564 lob");
}

TEST(VuduzaShotsLob, GuardsShortBlocksOtherStatesHoldsAndCutScenes) {
    struct Case {
        const char* what;
        size_t block;
        uint8_t state;
        uint32_t hero_state;
        uint32_t flow;
        bool gone, moved;
    };
    // Hold and cut-scene remove the shell, while a short block or another state leaves it alone.
    // The held shell in state 1 is removed too, so the hold is looked at before the state. Flow
    // mode 1 does not stop the flight; 2 does.
    const Case cases[] = {
        {"59 bytes: nothing", 59, 0, 0, 0, false, false},
        {"state 1: nothing", 64, 1, 0, 0, false, false},
        {"hero held for a cinematic", 64, 0, 114, 0, true, false},
        {"a level cut-scene pending", 64, 0, 0, 2, true, false},
        {"held, state 1 too", 64, 1, 114, 0, true, false},
        {"flying", 64, 0, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        VuduzaLobRig r;
        r.m().pvars.resize(c.block);
        r.m().state = c.state;
        r.arena.level.hero.state = c.hero_state;
        r.game().flow_mode = c.flow;
        r.tick();
        EXPECT_EQ(r.gone(), c.gone) << c.what;
        EXPECT_EQ(r.at()[0] != 50.0f, c.moved) << c.what;
    }
}

TEST(VuduzaShotsLob, EveryFrameLeavesASmokePuffAndASpark) {
    VuduzaLobRig r;
    const uint32_t seed = r.arena.level.seed;
    r.tick();
    r.tick();
    const auto& counts = r.game().particle_types.counts;
    EXPECT_EQ(counts.at(44), 2u);
    EXPECT_EQ(counts.at(21), 2u);
    EXPECT_NE(r.arena.level.seed, seed);
    // Without a particle system the puffs still draw and count.
    VuduzaLobRig bare;
    // The seed has to advance here as well: later draws go on from it, so skipping draws when no
    // particle system is there would shift what they return.
    bare.arena.level.with_providers = false;
    const uint32_t before = bare.arena.level.seed;
    bare.tick();
    EXPECT_EQ(bare.game().particle_types.counts.at(44), 1u);
    EXPECT_NE(bare.arena.level.seed, before);
}

// ---- Marker hook -------------------------------------------------------------------------------

TEST(VuduzaShotsLob, MarkerHookPulsesASquareAboveTheTarget) {
    // The green values fit a sine of period 16 frames round 136 with a swing of 104: frame 4 gives
    // 136 + 104 = 240, frame 12 gives 32, frames 0 and 8 the middle, and frame 20 repeats frame 4.
    // A difference of 1 is let through for the cut to a whole byte.
    const struct {
        int32_t flown;
        uint32_t green;
    } cases[] = {{4, 240}, {12, 32}, {0, 136}, {20, 240}, {8, 136}};
    for (const auto& c : cases) {
        VuduzaLobRig r(100, c.flown);
        const auto batch = vuduza_shots_lob_marker_hook(r.t(), r.game(), kLobRow);
        ASSERT_TRUE(batch.has_value());
        ASSERT_EQ(batch->prims.size(), 1u);
        EXPECT_EQ(batch->texture, 13u);
        EXPECT_EQ(batch->flag_a, 0);
        const FxPrim& q = batch->prims[0];
        EXPECT_NEAR(static_cast<double>((q.colours[0] >> 8) & 255), c.green, 1.0) << c.flown;
        EXPECT_EQ(q.colours[0] & 0xFF00FFu, 240u) << "red 240, blue 0";
        EXPECT_EQ(q.colours[0] >> 24, 128u);
        // The square reaches one unit to both sides of the target (60, 50) and lies 0.1 above its
        // height of 30. Corners run (+,+), (+,-), (-,+), (-,-), in strip order rather than round
        // the edge.
        EXPECT_EQ(q.corners[0], (std::array<float, 3>{61, 51, 30.1f}));
        EXPECT_EQ(q.corners[3], (std::array<float, 3>{59, 49, 30.1f}));
        EXPECT_EQ(q.corners[1], (std::array<float, 3>{61, 49, 30.1f}));
        EXPECT_EQ(q.corners[2], (std::array<float, 3>{59, 51, 30.1f}));
        EXPECT_EQ(q.uv[1], (std::array<float, 2>{1, 1}));
    }
    VuduzaLobRig r;
    const FxBatches via = unit_fx_hooks_b(r.t(), r.game(), kLobMarkerRow, kLobRow);
    ASSERT_EQ(via.size(), 1u);
    EXPECT_EQ(via[0].texture, 13u);
    r.m().class_id = 565;
    EXPECT_FALSE(vuduza_shots_lob_marker_hook(r.t(), r.game(), kLobRow).has_value());
    r.m().class_id = kVuduzaLobClass;
    r.m().pvars.resize(59);
    // A short block and a row just past the table's end both give no batch, so the caller has to
    // test the result before using it.
    EXPECT_FALSE(vuduza_shots_lob_marker_hook(r.t(), r.game(), kLobRow).has_value());
    EXPECT_FALSE(vuduza_shots_lob_marker_hook(r.t(), r.game(), r.t().size()).has_value());
}

// ---- Headless ----------------------------------------------------------------------------------

// Shells launched from the boss's spot every 45 ticks at points around the
// hero, curving by turns, flying 50 to 80 frames; 600 ticks through the
// routine table.
struct VuduzaLobRun {
    test::Zideva2Arena arena;
    std::vector<DeferredCall> queued;
    uint32_t launched = 0;
    void tick(uint64_t t) {
        MobyArray& tab = arena.level.table;
        // Launches fall on ticks 1, 46, 91 and so on. The six rows from 13 come round after 270
        // ticks, well past the longest flight of 80 frames, so a launch does not overwrite a shell
        // in the air.
        if (t % 45 == 1) {
            const uint64_t row = 13 + (launched % 6);
            ++launched;
            MobyRecord& s = tab.records[row];
            s.class_id = kVuduzaLobClass;
            s.state = 0;
            s.pvars.assign(64, 0);
            s.position = lob_point(110, 100, 30);
            // launched was raised above, so k starts at 1: the first yaw is 0.3 * (1 - 3) = -0.6,
            // the third is 0, and later ones turn the other way. The first flight lasts 50 + 6 * 1
            // = 56 frames.
            const float k = static_cast<float>(launched);
            pvar_write_vec4(tab, row, vlp::kLaunch, lob_point(0.05f * k, -0.1f, 0.4f, 0.0f));
            pvar_write_vec4(tab, row, vlp::kTarget, lob_point(100 + 3 * std::sin(k), 120 + 3 * std::cos(k), 20));
            pvar_write_f32(tab, row, vlp::kCurveYaw, lob_word(0.3f * (k - 3)));
            pvar_write_f32(tab, row, vlp::kCurvePitch, lob_word(0.1f * k));
            const uint32_t frames = 50 + 6 * (launched % 6);
            pvar_write_u32(tab, row, vlp::kFrames, frames);
            pvar_write_u32(tab, row, vlp::kBlend, frames / 2);
            pvar_write_u32(tab, row, vlp::kFlags, launched % 8);
        }
        ServicesContext ctx = arena.context();
        ++arena.frame;
        const auto routines = unit_routines();
        for (uint64_t s = 0; s < tab.size(); ++s)
            if (tab[s].class_id == kVuduzaLobClass && tab[s].state < 128) routines[kLobRegistryRow](ctx, s);
        queued = arena.level.game.deferred.calls;
        arena.level.game.deferred.calls.clear();
    }
};

// The choice and order of these fields are part of the pinned values, so adding or moving one
// means new goldens. The seed shows an extra random draw even where no record differs yet.
void vuduza_lob_digest(Digest& d, const std::unique_ptr<VuduzaLobRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.pvars);
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    d.add(static_cast<uint64_t>(l.rig->neighbours.sphere_asked.size()));
    d.add(l.seed);
}

const test::GoldenDigests kVuduzaLobGoldens[] = {
    {"VuduzaShotsLob", 600, 0x65ca6038a034cf0c,
     {0xd5fc64059d85849e, 0x07956b0293a58e37, 0xa82f0c0eacc3f1a7, 0x4060d22b943ce362, 0xf629d266be4d9b98,
      0x9700ffd8e3a9b964, 0x1380046eb58fe753, 0xd0ff68234dfcaee1, 0xab48a2e866a24dd1, 0x22c51b35278934eb,
      0xe0ddb50a447ed9ff}},
};

TEST(VuduzaShotsLobHeadless, VolleyRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaLobRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaLobRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_lob_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_lob_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaLobGoldens, "VuduzaShotsLob", digests));
    // A launch comes every 45 ticks and a flight lasts at least 50 frames, so from the first
    // launch on some shell is in the air. A run in which nothing moved would repeat itself
    // perfectly and is caught here.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
