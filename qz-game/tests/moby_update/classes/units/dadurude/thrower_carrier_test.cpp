// The level-13 missile carrier on the thrower field: its start and its two
// held missiles, the hover and the attack's shots (alternating joints, one
// every 60 ticks, the reach from 15.0 growing by 5.0 up to the target's
// distance), hits (its own missiles' ignored), its end, the wait for a
// target and the flight to the rally cuboid, the exhaust, a failed missile
// spawn, and a 900-tick run pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/thrower_field.hpp"

namespace qz::game {
namespace {

namespace cch = creature_host;
namespace ccp = dadurude_carrier_pvar;
namespace ccm = dadurude_carrier_missile_pvar;

// Pvar words that name another row hold the row plus one, so this carrier appears in its missiles
// as 2, and 0 stands for no row.
constexpr uint64_t kCarrierRow = 1;

// The default carrier starts at (110, 110) with the hero 8 away along x. Tests move the hero with
// hero_at and then tick, so the carrier acts on the new place.
struct CarrierRig : test::ThrowerField {
    // A rally of -1 means no cuboid and the carrier starts in state 2; 0 names cuboid 0 and it
    // starts in state 5, waiting.
    explicit CarrierRig(int32_t rally = -1) {
        carrier(kCarrierRow, 110, 110, rally);
        hero_at(118, 110);
    }
    float f(uint64_t row, uint64_t at) const { return cch::pvar_f32(ctx.table, row, at); }
    int32_t i(uint64_t row, uint64_t at) const { return cch::pvar_i32(ctx.table, row, at); }
    uint8_t state() const { return ctx.table[kCarrierRow].state; }
    uint8_t step() const { return ctx.table[kCarrierRow].scene_state; }
    // Launched missiles: class 1233 in state 0.
    std::vector<uint64_t> launched() const {
        std::vector<uint64_t> out;
        for (uint64_t m : missiles())
            if (ctx.table[m].state == 0) out.push_back(m);
        return out;
    }
    // Sound 0 on the carrier's row is the launch. Its hum is sound 1, so the two never mix in this
    // count.
    uint64_t launch_sounds() {
        uint64_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == kCarrierRow && e.sound == 0;
        return n;
    }
    // Height is left out, because the reach is capped by the level distance. With the hero at
    // (138, 110) and the carrier at home this gives 28.
    float flat_to_hero() const {
        const Ps2Vec& a = ctx.table[kCarrierRow].position;
        const float dx = ctx.hero.position.x.to_host() - a.x.to_host();
        const float dy = ctx.hero.position.y.to_host() - a.y.to_host();
        return std::sqrt(dx * dx + dy * dy);
    }
    // The condition is tested before each tick, so one that already holds costs no tick, and on
    // success the rig stands right after the tick that made it true. Tests that read a countdown
    // or a launch position rely on this. After n ticks it is tested one last time.
    template <class P>
    bool run_until(P&& p, int n = 600) {
        for (int k = 0; k < n; ++k) {
            if (p()) return true;
            tick();
        }
        return p();
    }
};

// The registry rows and the routine table share one index, so the name check catches rows that
// have shifted before the routine check is trusted to mean this carrier.
TEST(DadurudeCarrier, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[438].name, "U456 101");
    EXPECT_EQ(unit_routines()[438], &dadurude_thrower_carrier_update);
}

TEST(DadurudeCarrier, StartsWithTwoHeldMissilesAndWaitsOnlyWithARallyCuboid) {
    for (const int32_t rally : {-1, 0}) {
        CarrierRig r(rally);
        r.tick();
        const MobyRecord& c = r.moby(kCarrierRow);
        EXPECT_EQ(c.pvars.size(), ccp::kBlock);
        EXPECT_EQ(c.state, rally == -1 ? 2 : 5) << rally;
        EXPECT_EQ(r.f(kCarrierRow, ccp::kHealth), 4.0f);
        EXPECT_EQ(r.f(kCarrierRow, ccp::kReach), 15.0f);
        EXPECT_EQ(r.i(kCarrierRow, ccp::kHum), -1);
        EXPECT_EQ(c.position.z.to_host(), 9.0f);
        // The comparison is with the whole mask, so both bits must be set; other flags may be
        // anything.
        EXPECT_EQ(c.flags & 0x5000u, 0x5000u);
        EXPECT_EQ(c.spawn_mark, 255) << "its draw distance";
        EXPECT_NE(c.render_word, 255u) << "its light word is not the draw distance";
        const std::vector<uint64_t> held = r.missiles();
        ASSERT_EQ(held.size(), 2u);
        // The missiles are listed by rising row, and the lower row hangs on joint 0. This ties the
        // order of held to the joint number j checked below.
        EXPECT_EQ(r.i(kCarrierRow, ccp::kMissile0), int32_t(held[0] + 1));
        EXPECT_EQ(r.i(kCarrierRow, ccp::kMissile1), int32_t(held[1] + 1));
        for (uint32_t j = 0; j < 2; ++j) {
            const MobyRecord& m = r.moby(held[j]);
            EXPECT_EQ(m.state, 1);
            EXPECT_EQ(m.spawn_mark, 127) << "its draw distance";
            EXPECT_NE(m.render_word, 127u) << "its light word is not the draw distance";
            EXPECT_EQ(m.activation_distance, 255);
            EXPECT_EQ(m.always_active, 1);
            EXPECT_GE(m.pvars.size(), ccm::kBlock);
            EXPECT_EQ(r.i(held[j], ccm::kCarrier), int32_t(kCarrierRow + 1));
            EXPECT_EQ(pvar_read_u16(r.ctx.table, held[j], ccm::kJoint), j);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, held[j], ccm::kCollision), 1u);
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, held[j], ccm::kLaunch), m.position);
        }
    }
}

TEST(DadurudeCarrier, AShortBlockIsGrown) {
    CarrierRig r;
    // Cutting the block to 40 bytes loses the rally word that the rig had set to -1. The bytes
    // grown back are zero, which is a valid cuboid number, so the carrier waits in state 5 instead
    // of hovering in state 2.
    r.ctx.table[kCarrierRow].pvars.resize(40);
    r.tick();
    EXPECT_EQ(r.moby(kCarrierRow).pvars.size(), ccp::kBlock);
    EXPECT_EQ(r.state(), 5) << "the grown block's rally word reads cuboid 0";
    EXPECT_EQ(r.missiles().size(), 2u);
}

TEST(DadurudeCarrier, ItsBlendsAreNotFrameScaledButItsFireCountdownIs) {
    // With a frame-time factor of 2 the 60-tick countdown becomes 120; a
    // blend of 10 ticks stays 10 (a phase step of a tenth).
    CarrierRig r;
    // The factor has to be in place before the first tick, since that tick already starts a blend.
    // Scaled, the blend would step by 0.05 instead of 0.1.
    r.game().frame_time_factor = cch::w(2.0f);
    r.moby(kCarrierRow).anim.current_sequence = 3;  // so that the start plays sequence 0
    r.tick();
    EXPECT_NEAR(r.moby(kCarrierRow).anim.step.to_host(), 0.1f, 1e-6f) << "a 10-tick blend";
    r.hero_at(138, 110);
    ASSERT_TRUE(r.run_until([&] { return r.launched().size() == 1; }));
    // The value is exact because run_until stops right after the launching tick, before the
    // countdown has lost a tick: 60 * 2 = 120.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kCarrierRow, ccp::kFireCountdown), 120u);
}

TEST(DadurudeCarrier, HoversAroundItsHomeOnItsExhaust) {
    CarrierRig r;
    r.hero_at(200, 200);  // out of sight: it keeps hovering
    r.tick();
    for (int k = 0; k < 300; ++k) {
        // The counts only grow, so the difference across one tick gives that tick's particles.
        const uint64_t before = r.game().particle_types.counts[4];
        r.tick();
        EXPECT_EQ(r.game().particle_types.counts[4] - before, 4u) << "two flames and two cores a tick";
        const Ps2Vec& p = r.moby(kCarrierRow).position;
        // The home is (110, 110, 9), and the sway may take it 1 unit either way in x and y but
        // only 0.5 in height.
        EXPECT_LE(std::fabs(p.x.to_host() - 110.0f), 1.0f);
        EXPECT_LE(std::fabs(p.y.to_host() - 110.0f), 1.0f);
        EXPECT_LE(std::fabs(p.z.to_host() - 9.0f), 0.5f + 1e-5f);
    }
    EXPECT_EQ(r.state(), 2);
    EXPECT_EQ(r.moby(kCarrierRow).scale.to_host(), 1.5f) << "0.75 of the template's scale";
    EXPECT_NE(r.moby(kCarrierRow).rotation.x.to_host(), 0.0f) << "it tilts";
}

TEST(DadurudeCarrier, EvenFramesBurnLargeYellowFlamesOddOnesSmallRedAndEveryTickTwoBlueCores) {
    CarrierRig r;
    ParticleSystem ps;
    r.run.install(r.ctx, &ps);
    r.hero_at(200, 200);
    r.tick();
    for (int k = 0; k < 6; ++k) {
        // The parity is read ahead of the tick whose particles are checked; the expected colours
        // and sizes hang on this order.
        const bool even = (r.ctx.frame & 1u) == 0;
        const size_t before = r.run.particles.type04.size();
        r.tick();
        const std::vector<Type04Params>& all = r.run.particles.type04;
        ASSERT_EQ(all.size() - before, 4u);
        // Within a tick the flames come first and the cores after them, so entries before and
        // before + 1 are flames and the next two are cores.
        for (size_t i = before; i < before + 2; ++i) {
            EXPECT_EQ(all[i].colour_a, even ? 0x6000ffffu : 0xcf0000ffu) << k;
            EXPECT_EQ(all[i].colour_b, even ? 0x80u : 0xcfu) << k;
            EXPECT_EQ(all[i].start_size, even ? 100 : 50) << k;
            EXPECT_EQ(all[i].growth, -10);
            // The lifetime is a base plus up to 4 ticks: 20 to 24 on even frames, 18 to 22 on odd
            // ones.
            const int32_t low = even ? 20 : 18;
            EXPECT_GE(all[i].frames, low);
            EXPECT_LE(all[i].frames, low + 4);
        }
        for (size_t i = before + 2; i < before + 4; ++i) {
            EXPECT_EQ(all[i].colour_a, 0xefff7f4fu);
            EXPECT_EQ(all[i].colour_b, 0x00ff0000u);
            EXPECT_GE(all[i].start_size, 10);
            EXPECT_LE(all[i].start_size, 25);
            // A core's growth follows its own drawn size, so one of size 25 has growth -25, while
            // a flame has -10 whatever its size.
            EXPECT_EQ(all[i].growth, -all[i].start_size);
            EXPECT_GE(all[i].frames, 10);
            EXPECT_LE(all[i].frames, 15);
        }
        for (size_t i = before; i < before + 4; ++i) {
            EXPECT_EQ(all[i].blend_index, 1);
            const float v = all[i].velocity.z.to_host();
            // The factor is minus one sixtieth, so the exhaust moves down by 4.5 to 5.5 units per
            // 60 ticks, about -0.092 to -0.075 a tick.
            EXPECT_GE(v, 5.5f * -0.016666668f - 1e-6f);
            EXPECT_LE(v, 4.5f * -0.016666668f + 1e-6f);
            EXPECT_EQ(all[i].velocity.z, all[before].velocity.z) << "one draw a tick";
        }
    }
}

TEST(DadurudeCarrier, ItsHumStartsAgainOnlyWhenItsVoiceHasStopped) {
    CarrierRig r;
    r.hero_at(200, 200);
    // The hum is told apart by both sound 1 and kind 4, on the carrier's own row.
    const auto hums = [&] {
        uint64_t n = 0;
        for (const MobyEvent& e : r.game().moby_events) n += e.slot == kCarrierRow && e.sound == 1 && e.kind == 4;
        return n;
    };
    r.tick();  // the start
    for (int k = 0; k < 10; ++k) r.tick();
    EXPECT_EQ(hums(), 1u) << "its voice still plays";
    const int32_t voice = cch::pvar_i32(r.ctx.table, kCarrierRow, ccp::kHum);
    // This must stop the test on -1, which the cast below would turn into a huge index.
    ASSERT_GE(voice, 0);
    // Ending the voice by hand leaves its number in the carrier's pvars, so the next tick has to
    // ask the provider and find it stopped.
    r.run.sound.voices.at(static_cast<size_t>(voice)).active = false;
    r.tick();
    EXPECT_EQ(hums(), 2u) << "started again";
    // A kept voice and no provider to ask: nothing.
    r.ctx.sound = nullptr;
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(hums(), 2u);
    // Without a provider from the start there is no voice to keep: a hum every tick.
    CarrierRig q;
    q.ctx.sound = nullptr;
    q.hero_at(200, 200);
    for (int k = 0; k < 4; ++k) q.tick();
    uint64_t n = 0;
    for (const MobyEvent& e : q.game().moby_events) n += e.slot == kCarrierRow && e.sound == 1 && e.kind == 4;
    // Four ticks give three hums because the first tick only starts the carrier. The hum word
    // stays -1, so every later tick tries again.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(cch::pvar_i32(q.ctx.table, kCarrierRow, ccp::kHum), -1);
}

TEST(DadurudeCarrier, FiresItsMissilesInTurnWithAGrowingReach) {
    CarrierRig r;
    r.hero_at(138, 110);  // about 28 away
    ASSERT_TRUE(r.run_until([&] { return r.state() == 4 && r.step() == 3; }));
    // The first shot leaves on the first tick the carrier runs step 3.
    EXPECT_EQ(r.launched().size(), 0u);
    r.tick();
    EXPECT_EQ(r.launched().size(), 1u);
    struct Shot {
        uint64_t tick;
        uint32_t joint;
        float reach;
    };
    std::vector<Shot> shots;
    // Rows are marked for the whole loop, so each of the six shots needs a row of its own to be
    // counted.
    std::vector<bool> seen(r.ctx.table.size(), false);
    uint64_t t = 0;
    // The first missile is already out, so it is recorded at t 0 and the sixth at t 300 (five gaps
    // of 60), well inside the limit of 400.
    for (; t < 400 && shots.size() < 6; ++t) {
        for (uint64_t m : r.launched()) {
            if (seen[m]) continue;
            seen[m] = true;
            shots.push_back({t, pvar_read_u16(r.ctx.table, m, ccm::kJoint), r.f(m, ccm::kReach)});
            const Ps2Vec v = pvar_read_vec4(r.ctx.table, m, ccm::kVelocity);
            const float len = std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host());
            EXPECT_NEAR(len, 0.5f, 1e-5f);
            EXPECT_GT(v.x.to_host(), 0.0f) << "toward the hero";
            EXPECT_EQ(r.i(m, ccm::kTarget), int32_t(r.ctx.hero_slot + 1));
            // The loop looks at a missile right after the tick that launched it, before it has
            // moved, so its launch point still equals its position.
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, m, ccm::kLaunch), r.moby(m).position);
            EXPECT_EQ(r.moby(m).kept_in_grid, 1) << "the missile class's template";
            // This is the carrier's reach after the shot, already grown for the next one. After
            // the third shot 25 + 5 = 30 would pass the hero at about 28, so the cap takes over.
            EXPECT_LE(r.f(kCarrierRow, ccp::kReach), r.flat_to_hero() + 1e-4f);
        }
        r.tick();
    }
    ASSERT_EQ(shots.size(), 6u);
    for (size_t k = 0; k < shots.size(); ++k) {
        EXPECT_EQ(shots[k].joint, k % 2) << k;
        if (k > 0) {
            EXPECT_EQ(shots[k].tick - shots[k - 1].tick, 60u) << k;
        }
    }
    EXPECT_EQ(shots[0].reach, 15.0f);
    EXPECT_EQ(shots[1].reach, 20.0f);
    EXPECT_EQ(shots[2].reach, 25.0f);
    // The carrier sways while it fires, so the distance is not exactly 28; 29.5 leaves room for a
    // sway of 1 away from the hero.
    for (size_t k = 3; k < shots.size(); ++k) EXPECT_LE(shots[k].reach, 29.5f) << "capped at the hero's distance";
    EXPECT_EQ(r.missiles().size() - r.launched().size(), 2u) << "both joints refilled";
    EXPECT_EQ(r.launch_sounds(), shots.size());
}

TEST(DadurudeCarrier, ANewAttackStartsAgainAtReach15) {
    CarrierRig r;
    r.hero_at(138, 110);
    ASSERT_TRUE(r.run_until([&] { return r.launched().size() >= 3; }));
    EXPECT_GT(r.f(kCarrierRow, ccp::kReach), 15.0f);
    r.hero_at(300, 300);
    ASSERT_TRUE(r.run_until([&] { return r.state() == 2; }));
    // The hero comes back only 8 away, nearer than the starting reach, yet the reach reads 15.0:
    // the restart does not cut it to the distance.
    r.hero_at(118, 110);
    ASSERT_TRUE(r.run_until([&] { return r.state() == 4; }));
    EXPECT_EQ(r.f(kCarrierRow, ccp::kReach), 15.0f);
}

TEST(DadurudeCarrier, HitsHurtItExceptFromItsOwnMissiles) {
    struct Case {
        const char* name;
        bool own_missile;
        float strength;
        bool hurt, removed;
    };
    for (const Case c : {Case{"own missile", true, 1.0f, false, false}, Case{"blow", false, 1.0f, true, false},
                         Case{"own missile, heavy", true, 10.0f, false, false},
                         Case{"deadly", false, 10.0f, true, true}}) {
        CarrierRig r;
        r.hero_at(200, 200);
        // The first tick makes the held missiles, and their rows are needed as the source of the
        // hits below.
        r.tick();
        const std::vector<uint64_t> held = r.missiles();
        HitTemplate h;
        h.source_kind = c.own_missile ? 1 : 0;
        // The hit's source is the plain row, not the row plus one used in the pvars.
        h.source = c.own_missile ? held[0] : 0;
        h.hit_kind = 0x10000;
        h.strength = cch::w(c.strength);
        // A submitted hit waits in the damage table until the carrier's next tick takes it.
        damage_submit(r.ctx.table, r.game().damage_table, kCarrierRow, h);
        r.tick();
        if (c.removed) {
            EXPECT_TRUE(r.gone(kCarrierRow)) << c.name;
            for (uint64_t m : held) EXPECT_TRUE(r.gone(m)) << c.name << " held missile removed";
            EXPECT_FALSE(r.game().shake_requests.empty()) << c.name;
            // The remaining checks read a living carrier, so the deadly case ends here.
            continue;
        }
        ASSERT_FALSE(r.gone(kCarrierRow)) << c.name;
        EXPECT_EQ(r.f(kCarrierRow, ccp::kHealth) < 4.0f, c.hurt) << c.name;
        EXPECT_EQ(r.state() == 7, c.hurt) << c.name;
        // 255 means no hit is pending. An ignored hit must be cleared too, or it would stay on the
        // carrier.
        EXPECT_EQ(r.moby(kCarrierRow).damage_slot, 255) << c.name;
        if (c.hurt) {
            EXPECT_EQ(r.moby(kCarrierRow).anim.target_sequence, 7) << c.name;
            ASSERT_TRUE(r.run_until([&] { return r.state() != 7; }, 100)) << c.name;
            // The hero is out of sight and the carrier was hovering in state 2 when hit, yet the
            // hurt state still leads to state 4.
            EXPECT_EQ(r.state(), 4) << c.name << ": back to the attack at the step it was in";
        }
    }
}

TEST(DadurudeCarrier, WaitsForATargetThenFliesToTheRallyCuboid) {
    CarrierRig r(0);  // cuboid 0 around (140, 140, 8)
    r.hero_at(300, 300);
    for (int k = 0; k < 120; ++k) r.tick();
    EXPECT_EQ(r.state(), 5);
    r.hero_at(118, 110);
    ASSERT_TRUE(r.run_until([&] { return r.state() == 6; }, 10));
    // The sway does not pull it back to where it started: the home travels.
    ASSERT_TRUE(r.run_until([&] { return r.state() != 6; }, 900));
    EXPECT_EQ(r.state(), 2);
    const Ps2Vec& p = r.moby(kCarrierRow).position;
    // The position is read on the tick the flight ends, before the hover's sway of up to 1 unit
    // could break the 0.1 tolerance.
    EXPECT_NEAR(p.x.to_host(), 140.0f, 0.1f);
    EXPECT_NEAR(p.y.to_host(), 140.0f, 0.1f);
    EXPECT_NEAR(p.z.to_host(), 8.0f, 0.1f);
    EXPECT_LT(r.f(kCarrierRow, ccp::kFlySpeed), 0.01f);
}

TEST(DadurudeCarrier, AFailedMissileSpawnStillAlternatesAndGrowsTheReach) {
    CarrierRig r;
    r.hero_at(138, 110);
    // One tick with free slots gives the carrier its two missiles; both can still be fired after
    // the table is filled.
    r.tick();
    // Every free slot taken: no missile can be made from now on.
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (r.gone(s)) r.moby(s).state = 3;
    // The free count has to agree with the slots just marked as taken.
    r.ctx.table.free_count = 0;
    ASSERT_TRUE(r.run_until([&] { return r.launched().size() >= 2; }));
    EXPECT_EQ(r.i(kCarrierRow, ccp::kMissile0), 0);
    EXPECT_EQ(r.i(kCarrierRow, ccp::kMissile1), 0);
    const uint64_t sounds = r.launch_sounds();
    const float reach = r.f(kCarrierRow, ccp::kReach);
    const uint32_t side = pvar_read_u32(r.ctx.table, kCarrierRow, ccp::kSide);
    // The 61 ticks cover one 60-tick countdown but not two. A second turn would flip the side back
    // and hide the change.
    for (int k = 0; k < 61; ++k) r.tick();
    EXPECT_EQ(r.launch_sounds(), sounds) << "no missile left, no sound";
    EXPECT_NE(pvar_read_u32(r.ctx.table, kCarrierRow, ccp::kSide), side);
    // Two shots have brought the reach to 25. The next turn asks for 30 and is capped near 28,
    // which is still more.
    EXPECT_GT(r.f(kCarrierRow, ccp::kReach), reach);
}

// ---- A pinned run ---------------------------------------------------------------

struct CarrierRun : test::ThrowerField {
    ParticleSystem ps;
    CarrierRun() {
        // Carrier 1 has no rally cuboid and hovers from the start; carrier 2 waits and then flies
        // to cuboid 0, so the two together reach the states checked at the end.
        carrier(1, 110, 110);
        carrier(2, 100, 118, 0);
        run.install(ctx, &ps);
        // The random draws start from this seed, so changing it changes the pinned digests.
        ctx.seed = 0x101C4u;
    }
    // The hero is away until 150, near until 500, away until 620, then near again, which gives
    // each carrier a target, a loss and a second target. The blow at 400 hurts carrier 1 and the
    // one at 760 destroys it, leaving 140 ticks to pin what follows.
    void tick_at(uint64_t t) {
        if (t < 150) hero_at(300, 300);
        else if (t < 500) hero_at(136, 112);
        else if (t < 620) hero_at(300, 300);
        else hero_at(120, 120);
        if (t == 400) hit(1, 1.0f, false);
        if (t == 760) hit(1, 10.0f, false);
        tick();
    }
};

void carrier_digest(Digest& d, const std::unique_ptr<CarrierRun>& f) {
    for (uint64_t r = 1; r < f->ctx.table.size(); ++r) {
        const MobyRecord& m = f->ctx.table[r];
        if (m.class_id != kDadurudeCarrierClass && m.class_id != kDadurudeCarrierMissileClass) continue;
        // The whole pvar block and the row number go in, so a moved field or a missile made in
        // another slot changes the digest.
        d.add(r, m.position, m.rotation, m.scale, m.pvars, m.state, m.scene_state, m.flags, m.anim.target_sequence,
              m.damage_slot, m.kept_in_grid);
    }
    const GameState& g = f->game();
    // The seed shows an added or dropped random draw even when no carrier or missile has changed
    // yet.
    d.add(f->ctx.seed, uint64_t{g.shake_requests.size()}, uint64_t{g.moby_events.size()}, g.damage_table.head,
          g.particle_types.failed);
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
    for (const auto& [level, id] : g.destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kCarrierGoldens[] = {
    {"Carriers", 900, 0x1e6eff7465e7afcd,
     {0x2f9e9cf372673a3a, 0x93c8872ad572e1de, 0x8d1b2e326fdd66f9, 0x5af834f1b19b22ab, 0x5420062fda61f28a,
      0x5cb16f99ce75a545, 0x5fd08493cb54a867, 0xfa7d4efda9d2458d, 0x47a82b391d6e0505, 0x19257c1c95f0484a,
      0x024b0ff971b63ee3, 0x29219b7f5bea68ba, 0xd71d75f5e5062b7a, 0x6917d09ef64c2461, 0x0f5db679a45dee67,
      0xeea034651fe4624d}},
};

auto carrier_build = [] { return std::make_unique<CarrierRun>(); };
auto carrier_tick = [](std::unique_ptr<CarrierRun>& f, uint64_t t) { f->tick_at(t); };

TEST(DadurudeCarrierHeadless, TwoCarriersRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(carrier_build, carrier_tick, carrier_digest, 900);
    // Two fresh runs are compared first, which separates a run that does not repeat from one that
    // repeats but no longer matches the pinned rows.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(carrier_build, carrier_tick, carrier_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kCarrierGoldens, "Carriers", digests));
    // A run that froze early would still repeat, so most of the 900 ticks must differ from one
    // another.
    EXPECT_GT(test::distinct_digests(digests), 850u);
}

TEST(DadurudeCarrierHeadless, TheCarriersGoThroughTheirStates) {
    CarrierRun f;
    // There is one counter for each of the states 0 to 8. The bound in the loop below keeps the
    // high states of removed rows from indexing past the end.
    std::array<uint32_t, 9> seen{};
    for (uint64_t t = 0; t < 900; ++t) {
        f.tick_at(t);
        for (uint64_t r : {1, 2})
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    // These are the hover (2), the attack (4), the wait (5), the flight to the cuboid (6) and the
    // hurt state (7).
    for (uint8_t s : {2, 4, 5, 6, 7}) EXPECT_GT(seen[s], 0u) << "state " << int(s);
    EXPECT_TRUE(f.gone(1)) << "blown up at 760";
    EXPECT_FALSE(f.gone(2));
}

}  // namespace
}  // namespace qz::game
