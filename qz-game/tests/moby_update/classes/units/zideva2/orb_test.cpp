// The level-18 boss's orb: its setup and draws, the stretch of a launched
// orb against a plain model (rows, quad and its request, the quad's colour),
// one glow request for a group and the glow hook, the drop-in, landing and
// fall-out, idle, chase and strike by target kind and distance, the hit that
// empties its health (burst or knock-back by a random bit, the marked push),
// the cut-scene freeze, the hooks' guards, and a headless run of orbs
// dropping in, chasing and striking.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vop = vuduza_orb_pvar;
namespace vos = vuduza_orb_state;

// The first is the orb's index in the routine table. The other two are the values carried by its
// deferred glow and beam requests, and the same numbers pick the hook that answers them.
constexpr uint16_t kOrbRegistryRow = 279, kOrbGlowRecord = 280, kOrbBeamRecord = 281;
// The orbs sit in consecutive rows, so orb i is kVuduzaOrbRow + i. Several tests count on the
// neighbouring row being an orb of the same group.
constexpr uint64_t kVuduzaOrbRow = test::kZideva2FirstOrb;

Ps2Float orb_word(float v) { return Ps2Float::from_host(v); }
Ps2Vec orb_point(float x, float y, float z, float w = 1.0f) { return {orb_word(x), orb_word(y), orb_word(z), orb_word(w)}; }

// Holds one arena and the moves the tests share: set_up() makes the orbs dormant, launch() sends
// one in, and tick() or tick_all() runs a frame. tick() skips the animation, so tests that depend
// on frames of a sequence need tick_all().
struct VuduzaOrbRig {
    test::Zideva2Arena arena{true};
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kVuduzaOrbRow) { return arena.m(row); }
    GameState& game() { return arena.level.game; }
    // On the deck about 14 units from the usual orb at (160, 100), and so out of its strike reach
    // until a test moves him.
    VuduzaOrbRig() { arena.hero_at(170, 110, test::kZideva2OrbDeck); }
    // The orbs' setup tick: every orb dormant.
    void set_up() {
        // Each orb makes its setup draws from the shared seed, so the order of this loop decides
        // which orb gets which pulse angle. The frame counter isn't advanced.
        for (uint64_t i = 0; i < test::kZideva2OrbCount; ++i) {
            ServicesContext ctx = arena.context();
            vuduza_orb_update(ctx, test::kZideva2FirstOrb + i);
        }
    }
    // The launch as the boss makes it: shown, at the start, dropping in with
    // the velocity, the heading offset given, stretch 1.
    void launch(uint64_t row, const Ps2Vec& start, const Ps2Vec& velocity, float offset = 0.3f) {
        MobyRecord& o = m(row);
        // Clears 0x1000, 0x40 and 0x1 and sets 0x1000 again: hidden 0x41 becomes 0x1000. Without
        // 0x40 the animation runs again in tick_all().
        o.flags = static_cast<uint16_t>((o.flags & ~0x1041u) | 0x1000u);
        o.position = start;
        o.state = vos::kDropIn;
        pvar_write_vec4(t(), row, vop::kDropVelocity, velocity);
        set_f(row, vop::kHeadingOffset, offset);
        // At 1 the stretch is at its full value; the orb's own ticks bring it down to 0, and the
        // beam is asked for meanwhile.
        set_f(row, vop::kStretch, 1.0f);
    }
    void set_f(uint64_t row, uint64_t at, float v) { pvar_write_f32(t(), row, at, orb_word(v)); }
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(t(), row, at).to_host(); }
    void tick(uint64_t row = kVuduzaOrbRow) {
        // The context is made before the counter goes up, so the tick runs under the old frame
        // number.
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_orb_update(ctx, row);
    }
    // One tick of every orb, the animation advanced first, through the
    // routine table; the requests of the tick.
    std::vector<DeferredCall> tick_all() {
        // Requests pile up in the game state, so the list is emptied first; otherwise requests()
        // would count earlier ticks as well.
        game().deferred.calls.clear();
        ServicesContext ctx = arena.context();
        ++arena.frame;
        const auto routines = unit_routines();
        for (uint64_t i = 0; i < test::kZideva2OrbCount; ++i) {
            const uint64_t row = test::kZideva2FirstOrb + i;
            // The animation goes first because the update reads its result: the strike's frame and
            // the mark that a sequence has ended. Orbs with 0x40 set are not animated but are
            // still updated.
            if ((t()[row].flags & 0x40u) == 0) moby_anim_advance(ctx, row);
            routines[kOrbRegistryRow](ctx, row);
        }
        // Returned by value, so the caller keeps this tick's requests after the next call has
        // emptied the list.
        return game().deferred.calls;
    }
    // Counts in the live list, so it has to be asked before the next tick_all(). After plain
    // tick() calls the list still holds everything since it was last cleared.
    size_t requests(uint16_t record, uint8_t kind) {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls) n += c.value == record && c.kind == kind ? 1 : 0;
        return n;
    }
};

// ---- Setup -------------------------------------------------------------------------------------

TEST(VuduzaOrb, SetupLeavesItDormantHiddenWithTwoDraws) {
    VuduzaOrbRig r;
    r.m().flags = 0x8100;
    // A private copy of the seed replays the expected draws. They must be in the orb's order,
    // first the flag draw and then the angle, or both values would differ.
    uint32_t seed = r.arena.level.seed;
    const uint32_t start = seed;
    const uint32_t first = rand_next(seed);
    const Ps2Float angle = ps2_rand_angle(seed);
    r.tick();
    const MobyRecord& o = r.m();
    EXPECT_EQ(o.state, vos::kDormant);
    // Bit 16 of the first draw, shifted down by one, becomes flag 0x8000. From 0x8100 the mask
    // leaves 0, so mid is 0x0100 or 0x8100; the masks clear each bit before it is added, so
    // nothing carries.
    const uint16_t mid = static_cast<uint16_t>(((0x8100u & 0x7effu) + 0x100u + ((first >> 1) & 0x8000u)));
    // The second step drops 0x1000 and 0x1 and adds 0x1, which ends in 0x0101 or 0x8101.
    EXPECT_EQ(o.flags, static_cast<uint16_t>((mid & 0xeffeu) + 1u));
    EXPECT_EQ(pvar_read_word(r.t(), kVuduzaOrbRow, vop::kPulse), angle);
    EXPECT_EQ(r.arena.level.seed, seed) << "the setup's two draws";
    EXPECT_EQ(test::steps_between(start, r.arena.level.seed), 2);
    EXPECT_EQ(r.f32(kVuduzaOrbRow, vop::kHealth), 1.0f);
    EXPECT_EQ(r.f32(kVuduzaOrbRow, 48), 0.5f);
    EXPECT_EQ(pvar_read_u16(r.t(), kVuduzaOrbRow, 36), 1);
    EXPECT_EQ(o.pvars.at(88), 8);
    EXPECT_EQ(o.pvars.at(92), 1);
    EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaOrbRow, vop::kRigWord), 0x1625f0u);
    EXPECT_EQ(o.activation_distance, 255);
    EXPECT_EQ(o.always_active, 0);
    EXPECT_EQ(o.spawn_mark, 255);
    EXPECT_EQ(o.kept_in_grid, 0);
    // The block starts out smaller. The beam hook refuses blocks under 864 bytes, so an orb has to
    // have had its setup tick before the hook can draw it.
    EXPECT_EQ(o.pvars.size(), vop::kBlock) << "grown at the end of the tick";
    // A dormant orb's tick draws nothing and asks for nothing.
    const uint32_t before = r.arena.level.seed;
    // A second tick in the dormant state. Twelve waiting orbs must not shift the random sequence
    // that the others share.
    r.tick();
    EXPECT_EQ(test::steps_between(before, r.arena.level.seed), 0);
    EXPECT_TRUE(r.game().deferred.calls.empty());
}

TEST(VuduzaOrb, GateLeavesOtherClassesAndShortBlocksAlone) {
    const struct {
        const char* what;
        // Each case breaks one condition: the first has a large enough block but the wrong class,
        // the second the right class but too short a block.
        uint16_t class_id;
        size_t block;
    } cases[] = {{"another class", 1905, 864}, {"507 bytes", kVuduzaOrbClass, 507}};
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.m().class_id = c.class_id;
        r.m().pvars.assign(c.block, 0);
        const MobyRecord before = r.m();
        const uint32_t seed = r.arena.level.seed;
        r.tick();
        EXPECT_EQ(r.m(), before) << c.what;
        // The gate has to come before the setup draws: a refused row that still used up random
        // numbers would change everything drawn after it.
        EXPECT_EQ(r.arena.level.seed, seed) << c.what;
    }
}

// ---- Stretch -----------------------------------------------------------------------------------

TEST(VuduzaOrb, LaunchedOrbsStretchDecaysToZeroInSixteenTicks) {
    VuduzaOrbRig r;
    r.set_up();
    // At rest at height 140, the orb falls about 0.475 in 18 ticks (0.002777778 * 171), so it
    // can't land and leave the drop-in while the stretch is being watched.
    r.launch(kVuduzaOrbRow, orb_point(160, 100, 140), orb_point(0, 0, 0, 0));
    // A marker in the fourth row, which must outlive the rewriting of the first three.
    r.m().matrix[12] = orb_word(5.0f);
    float model = 1.0f;
    for (int tick = 1; tick <= 18; ++tick) {
        r.game().deferred.calls.clear();
        r.tick();
        // Kept because the request and the rows depend on whether the tick began with a stretch,
        // not on what is left at its end.
        const float before = model;
        // Fifteen steps of 0.06666667 should use up the 1, but float rounding leaves about
        // 4.47e-8. The sixteenth tick finds it no larger than one step and sets it to exactly 0.
        if (model != 0.0f) model = std::fabs(model) <= 0.06666667f ? 0.0f : model - 0.06666667f;
        const float s = r.f32(kVuduzaOrbRow, vop::kStretch);
        ASSERT_EQ(s, model) << tick;
        const MobyRecord& o = r.m();
        // Thinner and taller by the same amount: after the first tick s is 0.933333, so the width
        // factor is 0.066667 and the height factor 1.933333.
        EXPECT_EQ(o.matrix[0].to_host(), before == 0.0f ? 1.0f : 1.0f - s) << tick;
        EXPECT_EQ(o.matrix[5].to_host(), before == 0.0f ? 1.0f : 1.0f - s) << tick;
        EXPECT_EQ(o.matrix[10].to_host(), before == 0.0f ? 1.0f : 1.0f + s) << tick;
        EXPECT_EQ(o.matrix[12].to_host(), 5.0f) << "the fourth row is not the stretch's";
        // Tick 16 still asks although it ends at 0, since it began with the tiny remainder. From
        // tick 17 on there is nothing to ask for.
        EXPECT_EQ(r.requests(kOrbBeamRecord, deferred_kind::kBatches), tick <= 16 ? 1u : 0u) << tick;
        // Goes through the hook table by record number, so the test also covers the link from
        // record 281 to the orb's beam hook.
        const FxBatch quad = unit_fx_hooks_b2(r.t(), r.game(), kOrbBeamRecord, kVuduzaOrbRow);
        ASSERT_TRUE(quad.has_value());
        const uint32_t colour = quad->prims.at(0).colours[0];
        // The conversion to int cuts off the fraction: on the first tick 128 * 0.933333 = 119.47
        // gives 119.
        EXPECT_EQ(colour >> 24, static_cast<uint32_t>(static_cast<int32_t>(128.0f * s))) << tick;
        EXPECT_EQ((colour >> 8) & 0xffu, static_cast<uint32_t>(static_cast<int32_t>(255.0f * s))) << tick;
        if (tick == 1) {
            EXPECT_NEAR(o.matrix[0].to_host(), 0.0666667f, 1e-6f) << "thin on the first tick";
            EXPECT_EQ(colour >> 24, 119u);
        }
        if (tick == 14) {
            EXPECT_NEAR(s, 0.0666667f, 1e-6f);
        }
        if (tick == 15) {
            EXPECT_NEAR(s, 4.47e-8f, 1e-9f);
            EXPECT_EQ(colour >> 24, 0u) << "no alpha from tick 15";
        }
    }
    EXPECT_EQ(r.m().state, vos::kDropIn) << "still falling toward the deck";
}

// A stretch that is not a number ends at once instead of scaling the rows
// by NaN for ever; a negative one decays toward 0 from below.
TEST(VuduzaOrb, StretchOfNaNEndsAndANegativeOneRisesToZero) {
    const struct {
        float start;
        float after;
    } cases[] = {{std::nanf(""), 0.0f}, {-0.5f, -0.5f + 0.06666667f}, {-0.05f, 0.0f}};
    // NaN fails the test against the step size, and taking a step from it leaves NaN, so it needs
    // its own way out. -0.5 moves up by one step to -0.433333, and -0.05 is within one step and
    // ends at 0.
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        r.launch(kVuduzaOrbRow, orb_point(160, 100, 140), orb_point(0, 0, 0, 0));
        r.set_f(kVuduzaOrbRow, vop::kStretch, c.start);
        r.tick();
        EXPECT_EQ(r.f32(kVuduzaOrbRow, vop::kStretch), c.after) << c.start;
        // Twelve words are the three rows the stretch writes.
        for (size_t k = 0; k < 12; ++k) EXPECT_FALSE(std::isnan(r.m().matrix[k].to_host())) << c.start << " " << k;
    }
}

TEST(VuduzaOrb, StretchQuadStandsAcrossTheViewAndTallerByTheStretch) {
    VuduzaOrbRig r;
    r.set_up();
    r.launch(kVuduzaOrbRow, orb_point(160, 100, 140), orb_point(0, 0, 0, 0));
    // Has to be set before the tick: the hook gets just the table and the row, so what it needs of
    // the view must have been stored by the update.
    r.arena.level.view_position = orb_point(160, 90, 140);
    r.tick();
    const float s = r.f32(kVuduzaOrbRow, vop::kStretch);
    const FxBatch quad = vuduza_orb_beam_hook(r.t(), kVuduzaOrbRow);
    ASSERT_TRUE(quad.has_value());
    EXPECT_EQ(quad->texture, 6u);
    EXPECT_EQ(quad->flag_a, 1);
    EXPECT_EQ(quad->flag_b, 0);
    const FxPrim& q = quad->prims.at(0);
    const float z = r.m().position.z.to_host();
    // The view straight along -y: the quad spans x.
    EXPECT_NEAR(q.corners[0][0] - q.corners[2][0], -2.0f * (1.3f - s), 1e-5f);
    EXPECT_EQ(q.corners[0][1], q.corners[2][1]);
    EXPECT_NEAR(q.corners[0][2], z - 0.5f, 1e-5f);
    // Corner 1 stands above corner 0. The bottom is 0.5 under the orb, and the height is 2 + s,
    // about 2.9333 here.
    EXPECT_NEAR(q.corners[1][2], z - 0.5f + 2.0f + s, 1e-5f);
    const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    EXPECT_EQ(q.uv, uv) << "the texture's corners in the corners' order";
    // A view straight above: a quad of no width.
    VuduzaOrbRig above;
    above.set_up();
    above.launch(kVuduzaOrbRow, orb_point(160, 100, 140), orb_point(0, 0, 0, 0));
    // From straight above there is no direction in the plane to stand across, so normalising it
    // must not divide by zero.
    above.arena.level.view_position = orb_point(160, 100, 200);
    above.tick();
    const FxBatch flat = vuduza_orb_beam_hook(above.t(), kVuduzaOrbRow);
    ASSERT_TRUE(flat.has_value());
    // Equality also rules out NaN corners, since NaN doesn't compare equal to itself.
    EXPECT_EQ(flat->prims[0].corners[0][0], flat->prims[0].corners[2][0]);
    EXPECT_EQ(flat->prims[0].corners[0][1], flat->prims[0].corners[2][1]);
}

// ---- Glow ----------------------------------------------------------------------------------------

TEST(VuduzaOrb, TwoActiveOrbsAskOnceAndTheHookDrawsTheGroup) {
    VuduzaOrbRig r;
    r.set_up();
    r.launch(kVuduzaOrbRow, orb_point(160, 100, 140), orb_point(0, 0, 0, 0));
    r.launch(kVuduzaOrbRow + 1, orb_point(164, 100, 140), orb_point(0, 0, 0, 0));
    r.tick_all();
    EXPECT_EQ(r.requests(kOrbGlowRecord, deferred_kind::kBillboards), 1u) << "one glow request for two orbs";
    // The global keeps the frame of the last glow request. The first active orb of a tick stores
    // the number and asks, and the next one finds it already there. The counter has since gone up
    // by one, hence the - 1.
    EXPECT_EQ(r.game().console_globals.at(kVuduzaOrbGlowTickGlobal), static_cast<uint32_t>(r.arena.frame - 1));
    // Asked through row + 5, an orb that was never launched: any member leads to the group, and
    // the hook then picks out the active ones.
    const FxBillboards glows = unit_fx_hooks_a(r.t(), r.game(), kOrbGlowRecord, kVuduzaOrbRow + 5);
    ASSERT_EQ(glows.size(), 6u) << "three each for the two active members";
    for (size_t i = 0; i < glows.size(); ++i) {
        // i / 3 gives the orb and i % 3 its glow point. For i = 4 that is the second orb and its
        // second point, 16 bytes into the list.
        const uint64_t row = kVuduzaOrbRow + i / 3;
        const MobyRecord& o = r.m(row);
        EXPECT_EQ(glows[i].half_size, 0.175f);
        EXPECT_EQ(glows[i].camera_offset, 0.08f);
        // The lowest byte is fixed at 128, the next is the orb's pulsing colour[1], and the top
        // byte is 0x20.
        EXPECT_EQ(glows[i].colour, 128u | uint32_t{o.colour[1]} << 8 | 0x20000000u);
        const Ps2Vec p = pvar_read_vec4(r.t(), row, vop::kGlowPoints + 16 * (i % 3));
        EXPECT_EQ(glows[i].position[0], p.x.to_host());
    }
    // The next tick asks again, once.
    r.tick_all();
    EXPECT_EQ(r.requests(kOrbGlowRecord, deferred_kind::kBillboards), 1u);
    // The hook's guards: a row past the table, a group not in use, no group.
    EXPECT_TRUE(vuduza_orb_glow_hook(r.t(), r.game(), r.t().size()).empty());
    // The guards are tried one after the other on the same rig: first the group is emptied while
    // the orb still names it, then the orb gets a group number that leads nowhere.
    r.game().groups.groups[test::kZideva2OrbGroup].reset();
    EXPECT_TRUE(vuduza_orb_glow_hook(r.t(), r.game(), kVuduzaOrbRow).empty());
    r.m().group = 200;
    EXPECT_TRUE(vuduza_orb_glow_hook(r.t(), r.game(), kVuduzaOrbRow).empty());
}

TEST(VuduzaOrb, GlowColourPulsesFasterWhileStrikingOrKnockedBack) {
    const struct {
        uint8_t state;
        float step;
    } cases[] = {{vos::kIdle, 0.11635529f}, {vos::kChase, 0.11635529f}, {vos::kStrike, 0.23271058f},
                 {vos::kKnockBack, 0.23271058f}};
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        r.m().position = orb_point(160, 100, 121);
        r.m().state = c.state;
        // Just below pi, so that one step of either size goes over it and the wrap is tested along
        // with the speed.
        r.set_f(kVuduzaOrbRow, vop::kPulse, 3.1f);
        r.tick();
        // Pi is taken off twice, not 2 pi once, to round as the orb does. From 3.1 the slow step
        // gives 3.21636 and wraps to about -3.0668, the fast one to about -2.9505.
        const float angle = 3.1f + c.step - 3.1415927f - 3.1415927f;
        EXPECT_EQ(r.f32(kVuduzaOrbRow, vop::kPulse), angle) << int{c.state};
        const float o = std::sin(angle) * 0.5f + 0.5f;
        EXPECT_EQ(r.m().colour[0], 128);
        // The sine is moved into 0 to 1 and scaled by 80: at -3.0668 that is about 37, at -2.9505
        // about 32. The model uses the host's sine, so a difference of 1 is allowed.
        EXPECT_NEAR(r.m().colour[1], static_cast<int>(80.0f * o), 1) << int{c.state};
        EXPECT_EQ(r.m().colour[2], 0);
        EXPECT_EQ(r.m().colour[3], 128);
    }
}

// ---- Drop-in and fall-out ----------------------------------------------------------------------

TEST(VuduzaOrb, DropInLandsOnTheDeckOrBurstsBelowHeightTen) {
    VuduzaOrbRig r;
    r.set_up();
    r.launch(kVuduzaOrbRow, orb_point(160, 100, 121), orb_point(0.01f, 0, 0.05f, 0.5f));
    r.tick();
    EXPECT_NEAR(r.m().position.x.to_host(), 160.01f, 1e-4f);
    // Gravity is taken off the speed before the move, the other way round from the mine: 121 +
    // 0.047222, not 121.05.
    EXPECT_NEAR(r.m().position.z.to_host(), 121.0f + 0.05f - 0.002777778f, 1e-4f) << "gravity, then the move";
    // All four lanes are added, so the velocity's 0.5 takes w from 1 to 1.5. The mine, by
    // contrast, keeps its w.
    EXPECT_EQ(r.m().position.w.to_host(), 1.5f);
    int ticks = 1;
    while (r.m().state == vos::kDropIn && ticks < 200) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.m().state, vos::kIdle);
    EXPECT_NEAR(r.m().position.z.to_host(), test::kZideva2OrbDeck, 1e-3f) << "set onto the ground";
    EXPECT_EQ(r.m().anim.target_sequence, 0);

    // Off the deck (no ground): once below height 100 it bursts on its next
    // tick, and is dormant again.
    VuduzaOrbRig off;
    off.set_up();
    off.m().flags = 0;
    // The first tick moves it from 100.5 to about 99.497. The height is checked before the move,
    // so the burst waits for the second tick, which also ends dormant.
    off.launch(kVuduzaOrbRow, orb_point(400, 400, 100.5f), orb_point(0, 0, -1.0f, 0));
    off.tick();
    EXPECT_EQ(off.m().state, vos::kDropIn) << "below 100 only after its move";
    EXPECT_LT(off.m().position.z.to_host(), 100.0f);
    off.tick();
    EXPECT_EQ(off.m().state, vos::kDormant);
    EXPECT_EQ(off.m().flags & 0x1041u, 0x41u) << "hidden, not animated, out of the second list";
}

TEST(VuduzaOrb, BelowHeightHundredItBurstsUnlessRigged) {
    const struct {
        uint8_t state;
        uint8_t after;
    } cases[] = {{vos::kIdle, vos::kDormant}, {vos::kChase, vos::kDormant}, {vos::kRig, vos::kRig}};
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        r.m().state = c.state;
        // Well below 100, so the state decides the outcome: idle and chasing orbs burst, a rigged
        // one is left alone.
        r.m().position = orb_point(120, 100, 20);
        // A sequence other than the rest one, so that the 0 expected below shows a real change.
        r.m().anim.target_sequence = 1;
        r.tick();
        EXPECT_EQ(r.m().state, c.after) << int{c.state};
        if (c.after == vos::kDormant) {
            EXPECT_EQ(r.m().anim.target_sequence, 0) << "back to its rest sequence";
            EXPECT_TRUE(r.arena.level.rig->neighbours.sphere_asked.empty()) << "the burst harms nobody";
        }
    }
}

// The burst's blast: a shell twice the flash, the far shells only when the
// view is more than 9 away, and the orb's class sound 4.
TEST(VuduzaOrb, BurstThrowsItsShellsAndPlaysItsSound) {
    // Bursts one orb at x = 160 and returns its shells' sizes in row order. The argument places
    // the view: 165 is 5 units away, inside the limit of 9, and 190 is 30 away.
    const auto shells = [](float view_x) {
        VuduzaOrbRig r;
        MobySpawnTemplate shell;
        shell.scale = orb_word(1.0f);
        r.arena.level.classes->templates[112] = shell;
        r.set_up();
        // Sets the burst state directly; one tick carries it out and leaves the orb dormant.
        r.m().state = vos::kBurst;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        r.arena.level.view_position = orb_point(view_x, 100, test::kZideva2OrbDeck);
        r.tick();
        EXPECT_EQ(r.m().state, vos::kDormant);
        std::vector<float> sizes;
        // Spawned mobys take rows from first_dynamic on, so the order of the sizes is the order of
        // the rows: the shell first, then the flash.
        for (uint64_t row = r.t().first_dynamic; row < r.t().size(); ++row)
            if (r.m(row).class_id == 112 && r.m(row).state < 128) sizes.push_back(r.f32(row, 24));
        bool sound = false;
        for (const MobyEvent& e : r.game().moby_events) sound |= e.slot == kVuduzaOrbRow && e.sound == 4;
        EXPECT_TRUE(sound) << view_x;
        return sizes;
    };
    const std::vector<float> near = shells(165.0f), far = shells(190.0f);
    ASSERT_EQ(near.size(), 2u) << "the shell and the flash";
    EXPECT_EQ(near[0], 2.0f * near[1]);
    EXPECT_EQ(far.size(), 4u) << "and the two far shells";
}

// ---- Idle, chase, strike ---------------------------------------------------------------------------

TEST(VuduzaOrb, IdlesChasesAndStrikesByTargetKindAndDistance) {
    // The orb stands at x = 160, so the hero's x less 160 is the distance. A real target at 2
    // starts the walk at once, while the fallback point must be more than 10 away to start it and
    // ends it within 5.
    const struct {
        const char* what;
        uint8_t state;
        float hero_x;
        bool no_target;  // the hero unavailable: the fallback to his point
        uint8_t after;
    } cases[] = {
        {"hero fallback within 10: stays", vos::kIdle, 168.0f, true, vos::kIdle},
        {"hero fallback farther: walks", vos::kIdle, 172.0f, true, vos::kChase},
        {"a target: walks", vos::kIdle, 162.0f, false, vos::kChase},
        {"chasing the fallback within 5: gives up", vos::kChase, 164.0f, true, vos::kIdle},
        {"chasing a target within 1.5: strikes", vos::kChase, 161.0f, false, vos::kStrike},
        {"chasing a target at 3: goes on", vos::kChase, 163.0f, false, vos::kChase},
    };
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        r.arena.hero_at(c.hero_x, 100, test::kZideva2OrbDeck);
        // State kind 24 rules the hero out as a target. The orb then uses his position as a mere
        // point to walk to, recorded as target kind 2 instead of 0.
        if (c.no_target) r.arena.level.hero.state_kind = 24;
        r.m().state = c.state;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        r.tick();
        EXPECT_EQ(r.m().state, c.after) << c.what;
        EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaOrbRow, vop::kTargetKind), c.no_target ? 2u : 0u) << c.what;
        EXPECT_EQ(pvar_read_word(r.t(), kVuduzaOrbRow, vop::kTarget).to_host(), c.hero_x) << c.what;
        // Stored one above the row so that 0 can mean none; the hero is in row 0. It is kept for
        // the fallback too.
        EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaOrbRow, vop::kTargetRef), 1u) << "the hero's row + 1: " << c.what;
        // The fallback has just a position: its head and look points are zero, whereas a real
        // target brings the hero's own.
        const Ps2Vec head = c.no_target ? Ps2Vec{} : r.arena.level.hero.head_point;
        const Ps2Vec look = c.no_target ? Ps2Vec{} : r.arena.level.hero.look_point;
        EXPECT_EQ(pvar_read_vec4(r.t(), kVuduzaOrbRow, vop::kTarget + 32), head) << c.what;
        EXPECT_EQ(pvar_read_vec4(r.t(), kVuduzaOrbRow, vop::kTarget + 48), look) << c.what;
    }
}

// Without a hero moby the orb keeps no target row.
TEST(VuduzaOrb, WithoutAHeroItKeepsNoTargetRow) {
    VuduzaOrbRig r;
    r.set_up();
    // Both the candidate mark and the class are changed, so neither can lead the search back to
    // row 0.
    r.m(0).hero_candidate = 0;
    r.m(0).class_id = 99;
    r.m().state = vos::kIdle;
    r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
    // A stale reference, so the 0 expected below shows that the tick cleared it.
    pvar_write_u32(r.t(), kVuduzaOrbRow, vop::kTargetRef, 7);
    r.tick();
    EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaOrbRow, vop::kTargetRef), 0u);
}

// Without a target while the hero grinds, the orb heads for the end of his
// rail; a rail of no points, or none at all, leaves his position.
TEST(VuduzaOrb, TheFallbackTargetOfAGrindingHeroIsTheEndOfHisRail) {
    const struct {
        const char* what;
        uint64_t rail;
        bool points;
        float x;
    } cases[] = {{"on rail 1", 1, true, 175.0f}, {"a rail of no points", 0, false, 166.0f},
                 {"just past the rails", 2, true, 166.0f}, {"past the rails", 5, true, 166.0f}};
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        // The level record is shared, so the test changes copies: first the shapes, then a record
        // that points at them, which is put in place of the old one.
        auto shapes = std::make_shared<formats::LevelShapes>(*r.game().shared_level_record->shapes);
        // Two rails make 0 and 1 the valid indexes, so rail 2 tests the first index past the end
        // and rail 5 one farther out.
        shapes->grind_paths.resize(2);
        // The expected 175 is the last point's x. Taking the first point would give 170, and the
        // hero's own position 166.
        if (c.points) shapes->grind_paths[1].points = {orb_point(170, 90, 121), orb_point(175, 95, 121)};
        auto record = std::make_shared<SharedLevelRecord>(*r.game().shared_level_record);
        record->shapes = shapes;
        r.game().shared_level_record = record;
        r.arena.hero_at(166, 100, test::kZideva2OrbDeck);
        r.arena.level.hero.state_kind = 15;
        r.arena.level.hero.grind_path = c.rail;
        // The hero outside the orb's region (path 0 about x 110..130): no target.
        pvar_write_u32(r.t(), kVuduzaOrbRow, vop::kRegion, 0);
        r.m().state = vos::kIdle;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaOrbRow, vop::kTargetKind), 2u) << c.what;
        EXPECT_EQ(pvar_read_word(r.t(), kVuduzaOrbRow, vop::kTarget).to_host(), c.x) << c.what;
    }
}

// Each turn of the walk starts its sequence with its blend (the animation's
// step is one over the blend's frames).
TEST(VuduzaOrb, TurnsStartTheirSequencesWithTheirBlends) {
    const struct {
        const char* what;
        uint8_t state;
        float hero_x;
        bool no_target;
        bool ended;  // the strike's sequence has ended
        uint8_t after;
        uint8_t sequence;
        int blend;
    } cases[] = {
        {"idle to chase", vos::kIdle, 180.0f, false, false, vos::kChase, 1, 10},
        {"chase to strike", vos::kChase, 161.0f, false, false, vos::kStrike, 2, 5},
        {"chase to idle", vos::kChase, 163.0f, true, false, vos::kIdle, 0, 10},
        {"strike to chase", vos::kStrike, 170.0f, false, true, vos::kChase, 1, 10},
        {"strike to idle", vos::kStrike, 161.0f, true, true, vos::kIdle, 0, 10},
    };
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        r.arena.hero_at(c.hero_x, 100, test::kZideva2OrbDeck);
        if (c.no_target) r.arena.level.hero.state_kind = 24;
        r.m().state = c.state;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        // None of the expected sequences is 3, so a turn that forgot to start its own would be
        // caught.
        r.m().anim.target_sequence = 3;
        // Bit 2 marks the sequence as ended. The strike waits for it before it chooses its next
        // state; the other turns don't need it.
        r.m().anim.advance_flags = c.ended ? 2 : 0;
        r.tick();
        EXPECT_EQ(r.m().state, c.after) << c.what;
        EXPECT_EQ(r.m().anim.target_sequence, c.sequence) << c.what;
        // A blend of 10 frames gives a step of 0.1, and the strike's shorter blend of 5 gives 0.2.
        EXPECT_NEAR(r.m().anim.step.to_host(), 1.0f / static_cast<float>(c.blend), 1e-6f) << c.what;
    }
}

TEST(VuduzaOrb, WalkTurnsBySixDegreesAtMostAndSpeedsUpGently) {
    VuduzaOrbRig r;
    r.set_up();
    r.arena.hero_at(160, 130, test::kZideva2OrbDeck);
    r.m().state = vos::kChase;
    r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
    // With no offset the orb aims straight at the hero; a launched orb's offset would bend its
    // path.
    r.set_f(kVuduzaOrbRow, vop::kHeadingOffset, 0.0f);
    float last = 0.0f;
    for (int i = 0; i < 100; ++i) {
        r.tick();
        const float heading = r.m().rotation.z.to_host();
        // 0.10471976 radians are six degrees, so the quarter turn from 0 to 1.5707964 needs at
        // least 15 ticks.
        EXPECT_LE(std::fabs(heading - last), 0.10471976f + 1e-6f) << i;
        last = heading;
        // At this top speed 100 ticks cover 8.34 units at most. The hero is 30 away, so the orb
        // can't come within reach and is still chasing at the end.
        EXPECT_LE(r.f32(kVuduzaOrbRow, vop::kWalkSpeed), 0.083333336f) << i;
    }
    EXPECT_GT(r.m().position.y.to_host(), 100.0f) << "walked toward the hero";
    // The orb walks while it turns and so drifts off x = 160, which makes the final bearing
    // slightly different from a quarter turn.
    EXPECT_NEAR(r.m().rotation.z.to_host(), 1.5707964f, 0.05f);
    EXPECT_EQ(r.m().state, vos::kChase);
}

TEST(VuduzaOrb, StrikeHitsAtFrameFourteenThenChasesOrStrikesAgain) {
    VuduzaOrbRig r;
    r.set_up();
    r.arena.hero_at(161, 100, test::kZideva2OrbDeck);
    r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
    r.m().state = vos::kChase;
    // Leaves 0x40 clear, so tick_all() advances the animation; a strike without moving frames
    // would neither hit nor end.
    r.m().flags = 0;
    r.tick_all();
    ASSERT_EQ(r.m().state, vos::kStrike);
    // A reference to the live log, so the counts below include the queries of later ticks.
    const auto& asked = r.arena.level.rig->neighbours.sphere_asked;
    const auto strikes = [&] {
        size_t n = 0;
        // The strike is recognised by its query radius of 0.5, which is exact in float.
        for (const auto& q : asked) n += q.radius.to_host() == 0.5f ? 1 : 0;
        return n;
    };
    uint8_t last = r.m().state;
    std::vector<int> struck;
    // 45 ticks are room for two cycles of 20 frames and the start, so at least two strikes must be
    // seen.
    for (int i = 0; i < 45 && r.m().state == vos::kStrike; ++i) {
        const size_t before = strikes();
        r.tick_all();
        if (strikes() > before) struck.push_back(i);
        last = r.m().state;
    }
    ASSERT_GE(struck.size(), 2u) << "a strike at frame 14 of every cycle";
    EXPECT_EQ(struck[1] - struck[0], 20) << "once a cycle of 20 frames";
    EXPECT_EQ(last, vos::kStrike) << "the hero within 2.5: it strikes again";
    // Exactly 2.5 away is still within reach.
    r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
    // 162.5 - 160 is exactly 2.5 in float, so this tests that the limit itself belongs to the
    // reach.
    r.arena.hero_at(162.5f, 100, test::kZideva2OrbDeck);
    for (int i = 0; i < 25; ++i) r.tick_all();
    EXPECT_EQ(r.m().state, vos::kStrike) << "2.5 away";
    r.arena.hero_at(166, 100, test::kZideva2OrbDeck);
    // The distance is judged when the sequence ends, so the change may take up to a cycle; 25
    // ticks cover that.
    for (int i = 0; i < 25 && r.m().state == vos::kStrike; ++i) r.tick_all();
    EXPECT_EQ(r.m().state, vos::kChase) << "at the end of the strike the hero is farther than 2.5";
}

// ---- Hits ---------------------------------------------------------------------------------------------

// A damage entry for the orb: damage 1, the push and its fourth lane.
void orb_hit(VuduzaOrbRig& r, const Ps2Vec& push) {
    DamageRecord rec;
    rec.target = kVuduzaOrbRow;
    rec.source_kind = 0;
    rec.hit_kind = 0x10000;
    rec.strength = orb_word(1.0f);
    rec.direction = push;
    r.game().damage_table.records.at(0) = rec;
    r.m().damage_slot = 0;
}

TEST(VuduzaOrb, AHitThatEmptiesItsHealthBurstsOrKnocksBackByBitSixteen) {
    // The seeds aren't chosen for their outcome. The test makes the same single draw beforehand
    // and expects a burst when bit 16 is set and a knock-back when it is clear.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        VuduzaOrbRig r;
        r.set_up();
        r.m().state = vos::kIdle;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        orb_hit(r, orb_point(0, 0.3f, 0.4f, 0));
        // Set after the setup, whose own draws would otherwise have moved the seed on before the
        // hit is handled.
        r.arena.level.seed = seed;
        uint32_t next = seed;
        const bool burst = rand_bit16(rand_next(next));
        r.tick();
        EXPECT_LE(r.f32(kVuduzaOrbRow, vop::kHealth), 0.0f) << seed;
        EXPECT_EQ(r.m().damage_slot, 255);
        if (burst) {
            EXPECT_EQ(r.m().state, vos::kDormant) << "burst at once: " << seed;
        } else {
            EXPECT_EQ(r.m().state, vos::kKnockBack) << seed;
            // The fourth lane of the push is 0, so just its direction counts. Its length of 0.3 in
            // the plane and its height of 0.4 leave the speeds as they are.
            EXPECT_EQ(r.f32(kVuduzaOrbRow, 136), 0.25f) << "an unmarked push keeps the launch speeds";
            EXPECT_EQ(r.f32(kVuduzaOrbRow, 140), 0.05f);
            EXPECT_EQ(r.f32(kVuduzaOrbRow, 192), 7.5f);
            EXPECT_EQ(r.f32(kVuduzaOrbRow, 196), 15.0f);
            EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaOrbRow, 144), 512u);
            EXPECT_EQ(r.m().flags & 0x1000u, 0u);
            EXPECT_NEAR(r.f32(kVuduzaOrbRow, vop::kMotion), 0.0f, 1e-6f) << "launched along the push";
            // One knock-back step already made: the speed loss and gravity once.
            EXPECT_NEAR(r.f32(kVuduzaOrbRow, vop::kMotion + 4), 0.25f - 0.005555556f, 1e-6f);
            EXPECT_NEAR(r.f32(kVuduzaOrbRow, vop::kMotion + 8), 0.05f - 0.002777778f, 1e-6f);
        }
    }
}

TEST(VuduzaOrb, AMarkedPushScalesTheKnockBackSpeeds) {
    // A seed whose next step has bit 16 clear: the knock-back.
    uint32_t seed = 1;
    for (;; ++seed) {
        // The draw works on a copy, so seed keeps the value from before the draw, which is what
        // the rig has to be given.
        uint32_t s = seed;
        if (!rand_bit16(rand_next(s))) break;
    }
    VuduzaOrbRig r;
    r.set_up();
    r.m().state = vos::kChase;
    r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
    // The fourth lane holds the mark and is made from its bits, so no rounding can alter it. The
    // push is 2.0 long in the plane (1.44 + 2.56 = 4) and 2.0 high.
    orb_hit(r, {orb_word(1.2f), orb_word(1.6f), orb_word(2.0f), Ps2Float::from_bits(0x45afdf66u)});
    // A push of level 1 on the orb's weight class 0 (its block's): 0.95 of it.
    r.game().damage_table.records.at(0).byte_a = 1;
    r.arena.level.seed = seed;
    r.tick();
    ASSERT_EQ(r.m().state, vos::kKnockBack);
    // 0.25 * 2.0 * 0.95 = 0.475 in the plane, and below 0.05 * 2.0 * 0.95 = 0.095 upward.
    EXPECT_NEAR(r.f32(kVuduzaOrbRow, 136), 0.25f * 2.0f * 0.95f, 1e-6f) << "scaled by the push's length in the plane";
    EXPECT_NEAR(r.f32(kVuduzaOrbRow, 140), 0.05f * 2.0f * 0.95f, 1e-6f) << "and by its height";
    // After the first step's loss about 0.469444 is left. The push's direction, 1.2 / 2 = 0.6 and
    // 1.6 / 2 = 0.8, splits it into about 0.281667 and 0.375556.
    const float speed = 0.25f * 2.0f * 0.95f - 0.005555556f;
    EXPECT_NEAR(r.f32(kVuduzaOrbRow, vop::kMotion), 0.6f * speed, 1e-5f);
    EXPECT_NEAR(r.f32(kVuduzaOrbRow, vop::kMotion + 4), 0.8f * speed, 1e-5f);
    EXPECT_EQ(r.m().anim.target_sequence, 3) << "the knock-back sequence";
    EXPECT_EQ(r.m().anim.next_frame, 0);
    // The knock-back ends in a burst once it is down.
    for (int i = 0; i < 400 && r.m().state == vos::kKnockBack; ++i) r.tick();
    EXPECT_EQ(r.m().state, vos::kDormant);
}

TEST(VuduzaOrb, AHitThatLeavesHealthOrIsNotLiveOnlyClearsTheSlot) {
    const struct {
        const char* what;
        float health;
        uint32_t kind;
        float after;
    } cases[] = {{"health 3, damage 1", 3.0f, 0x10000, 2.0f}, {"no live bit", 1.0f, 0x1, 1.0f}};
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        r.m().state = vos::kIdle;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        r.set_f(kVuduzaOrbRow, vop::kHealth, c.health);
        orb_hit(r, orb_point(0, 1, 0, 0));
        r.game().damage_table.records.at(0).hit_kind = static_cast<int32_t>(c.kind);
        const uint32_t seed = r.arena.level.seed;
        r.tick();
        EXPECT_EQ(r.f32(kVuduzaOrbRow, vop::kHealth), c.after) << c.what;
        // The exact state isn't tested, since the orb may start walking toward the hero in this
        // same tick.
        EXPECT_NE(r.m().state, vos::kKnockBack) << c.what;
        EXPECT_EQ(r.m().damage_slot, 255) << c.what;
        // The draw between burst and knock-back belongs to an emptied health; here the seed must
        // not move.
        EXPECT_EQ(test::steps_between(seed, r.arena.level.seed), 0) << c.what;
    }
}

// ---- Freeze --------------------------------------------------------------------------------------------

TEST(VuduzaOrb, CutSceneOrHeroHoldSendsActiveOrbsDormantButTheRigKeeps) {
    const struct {
        const char* what;
        bool scene;
        uint8_t state;
        uint8_t after;
    } cases[] = {{"cut-scene, chasing", true, vos::kChase, vos::kDormant},
                 {"hero in state 114, striking", false, vos::kStrike, vos::kDormant},
                 {"cut-scene, rigged", true, vos::kRig, vos::kRig}};
    for (const auto& c : cases) {
        VuduzaOrbRig r;
        r.set_up();
        // Exactly 0x1000, so the result can be compared as a whole: the freeze takes that bit away
        // and sets 0x41.
        r.m().flags = 0x1000;
        r.m().state = c.state;
        r.m().position = orb_point(160, 100, test::kZideva2OrbDeck);
        if (c.scene) r.game().flow_mode = 2;
        else r.arena.level.hero.state = 114;
        // The strike's sequence, so that the rest sequence expected after the freeze shows a real
        // change.
        r.m().anim.target_sequence = 2;
        r.tick();
        EXPECT_EQ(r.m().state, c.after) << c.what;
        if (c.after == vos::kDormant) {
            EXPECT_EQ(r.m().anim.target_sequence, 0) << c.what;
            EXPECT_EQ(r.m().flags, 0x41) << c.what;
            // The head still at 0 shows that no damage entry was added, so the freeze comes before
            // the strike can hit.
            EXPECT_EQ(r.game().damage_table.head, 0) << "no strike: " << c.what;
        }
    }
}

// ---- Hook guards -------------------------------------------------------------------------------------

TEST(VuduzaOrb, BeamHookNeedsAGrownOrbOfItsClass) {
    VuduzaOrbRig r;
    r.set_up();
    // This orb is dormant and has no launch behind it, yet it gets a quad: the hook checks the
    // row, block and class, and it is the request that decides whether a beam is asked for.
    EXPECT_TRUE(vuduza_orb_beam_hook(r.t(), kVuduzaOrbRow).has_value());
    EXPECT_FALSE(vuduza_orb_beam_hook(r.t(), r.t().size()).has_value());
    r.m().pvars.resize(863);
    EXPECT_FALSE(vuduza_orb_beam_hook(r.t(), kVuduzaOrbRow).has_value());
    // The block gets its size back before the class is changed, so that the class alone is the
    // reason for the last refusal.
    r.m().pvars.resize(864);
    r.m().class_id = 568;
    EXPECT_FALSE(vuduza_orb_beam_hook(r.t(), kVuduzaOrbRow).has_value());
    // A stretch past the byte range gives full bytes.
    r.m().class_id = kVuduzaOrbClass;
    // 128 times this is far beyond an int, and in C++ converting such a float is undefined, so the
    // value has to be limited first. Both scaled bytes then come out as 0xff.
    r.set_f(kVuduzaOrbRow, vop::kStretch, 1e12f);
    const FxBatch q = vuduza_orb_beam_hook(r.t(), kVuduzaOrbRow);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->prims[0].colours[3], 0xff00ffffu);
}

// ---- Headless -------------------------------------------------------------------------------------------

// The twelve orbs set up, then launched by turns from the boss's side onto
// the deck toward a hero who circles on it; 900 ticks through the routine
// table, the animation advanced first.
struct VuduzaOrbRun {
    VuduzaOrbRig rig;
    std::vector<DeferredCall> queued;
    uint32_t launched = 0;
    void tick(uint64_t t) {
        if (t > 1 && t % 45 == 0) {
            const uint64_t row = kVuduzaOrbRow + launched % test::kZideva2OrbCount;
            // Counted before the orb is looked at, so the turn moves on even when that orb is
            // still busy. 900 ticks give 20 turns: all twelve orbs, then the first eight again.
            ++launched;
            if (rig.m(row).state == vos::kDormant) {
                const float a = static_cast<float>(launched) * 0.7f;
                // Successive launches turn by 0.7 radians, and the heading offset runs through
                // five values from -0.4 to 0.4; the first launch gets -0.2.
                rig.launch(row, orb_point(165, 100, 126), orb_point(0.03f * std::cos(a), 0.03f * std::sin(a), 0.02f, 0),
                           0.2f * static_cast<float>(launched % 5) - 0.4f);
            }
        }
        // 0.004 radians a tick make 3.6 over the run, a little more than half of the circle of
        // radius 8.
        const float a = static_cast<float>(t) * 0.004f;
        rig.arena.hero_at(165.0f + 8.0f * std::cos(a), 100.0f + 8.0f * std::sin(a), test::kZideva2OrbDeck);
        // Kept because the next tick empties the list, while the digest is taken after this tick.
        queued = rig.tick_all();
        for (uint64_t i = 0; i < test::kZideva2OrbCount; ++i) seen |= 1u << rig.m(kVuduzaOrbRow + i).state;
    }
    uint32_t seen = 0;  // bit s: some orb was in state s after a tick
};

// The fields and their order are part of the pinned values. Unlike the mine's digest it takes in
// the matrix and colour, which the stretch and the pulse write.
void vuduza_orb_digest(Digest& d, const std::unique_ptr<VuduzaOrbRun>& r) {
    const test::MobyRunLevel& l = r->rig.arena.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.matrix, m.colour, m.flags, m.anim.target_sequence, m.pvars);
    // The requests go in by their order, so two orbs that swapped their requests would change the
    // digest too.
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    d.add(l.game.damage_table.head);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    // Among these is the frame of the last glow request, so a tick that wrongly asks or stays
    // silent shows here.
    for (const auto& [key, value] : l.game.console_globals) d.add(key, value);
    d.add(l.seed);
}

// Tied to this scenario, its 900 ticks and the digest's fields; a change to any of them needs new
// values even if the orb behaves as before.
const test::GoldenDigests kVuduzaOrbGoldens[] = {
    {"VuduzaOrb", 900, 0x0e891f4f075b253f,
     {0x31c3de4a2949e842, 0xa4b61edc361d8009, 0xabd0da122b5fb256, 0x5890018f52669e38, 0xb250f6a44e23e547,
      0x6b75707d2162e31a, 0xf45caef2e08d4f66, 0x111e8225c249b397, 0x168efdc684aff570, 0xbe9240ea6e29a5c9,
      0xcf724c1c8d3b86fb, 0x1ae5c46044c29657, 0xe8a3de8187582ce9, 0x1cea552bb53cc6e5, 0x332f2979ac29b36d,
      0x2de24a60c0837e8b}},
};

TEST(VuduzaOrbHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] {
        auto r = std::make_unique<VuduzaOrbRun>();
        // The launches pick dormant orbs, so each must have had its setup tick before the first
        // turn at tick 45.
        r->rig.set_up();
        return r;
    };
    const auto tick = [](std::unique_ptr<VuduzaOrbRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_orb_digest, 900);
    // A second run from its own build must give the same digests, so state carried over from one
    // run to the next would be found.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_orb_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVuduzaOrbGoldens, "VuduzaOrb", digests));
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // A further run, since the digests don't hand back the rig whose states and strikes are
    // checked below.
    auto run = build();
    for (uint64_t t = 1; t <= 900; ++t) run->tick(t);
    for (const uint8_t s : {vos::kDropIn, vos::kIdle, vos::kChase, vos::kStrike, vos::kDormant})
        EXPECT_NE(run->seen & (1u << s), 0u) << "state " << int{s} << " met";
    size_t strikes = 0;
    // The log covers the whole run, so this counts the strikes of all the orbs together by their
    // radius of 0.5.
    for (const auto& q : run->rig.arena.level.rig->neighbours.sphere_asked) strikes += q.radius.to_host() == 0.5f ? 1 : 0;
    EXPECT_GT(strikes, 5u);
}

}  // namespace
}  // namespace qz::game
