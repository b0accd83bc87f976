// Level 14's biter shot: its flight, the mobys of class 252 it passes (up to
// two), the shooter it skips until one was passed, the hit message, sparks
// and sound (sparks only in view), the horizontal 30-unit fizzle and its
// three puffs, the world box, a short block; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/voruziz/biter_shot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace bst_h = creature_host;
namespace bst_p = voruziz_biter_shot_pvar;

constexpr uint64_t kBstShooter = test::kMe;

// The arena (floor at z 8) with the biter, the shooter, in row 1 at
// (100, 100, 12), solid; the hero far off.
struct ShotField : test::ArenaRig {
    ShotField() : ArenaRig(12, test::SyntheticLevelBuilder().dynamic_slots(48)) {
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        place(0, 300, 300, 8);
        place(kBstShooter, 100, 100, 12);
        moby(kBstShooter).state = 1;
        solid(kBstShooter, 1.0f);
    }
    // A shot fired from (x, y, z) at (vx, vy, vz) a tick, as the biter fires it.
    uint64_t shot(float x, float y, float z, float vx, float vy, float vz, bool seen = true, int32_t mode = 0,
                  int32_t shooter = static_cast<int32_t>(kBstShooter) + 1) {
        const SlotSpawn s = spawn_moby(ctx, kVoruzizBiterShotClass);
        EXPECT_TRUE(s.taken);
        MobyRecord& m = moby(s.slot);
        m.pvars.assign(128, 0);
        m.position = bst_h::point(x, y, z, 1);
        m.always_active = seen ? 1 : 0;
        pvar_write_vec4(ctx.table, s.slot, bst_p::kVelocity, bst_h::point(vx, vy, vz, 0));
        pvar_write_vec4(ctx.table, s.slot, bst_p::kFiredAt, m.position);
        pvar_write_u32(ctx.table, s.slot, bst_p::kShooter, static_cast<uint32_t>(shooter));
        pvar_write_u32(ctx.table, s.slot, bst_p::kQueryMode, static_cast<uint32_t>(mode));
        return s.slot;
    }
    void target(uint64_t row, float x, float y, float z, uint16_t cls, float radius = 0.5f) {
        place(row, x, y, z);
        moby(row).class_id = cls;
        moby(row).state = 1;
        solid(row, radius);
    }
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kRemovedStatic; }
    void fly(uint64_t row) {
        voruziz_biter_shot_update(ctx, row);
        ++ctx.frame;
    }
    size_t sounds() const {
        return static_cast<size_t>(std::count_if(ctx.game.moby_events.begin(), ctx.game.moby_events.end(),
                                                 [](const MobyEvent& e) { return e.kind == 0; }));
    }
};

TEST(VoruzizBiterShotUnit, IsTheBuiltRoutineOfItsRow) {
    const auto it =
        std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U440 681"; });
    ASSERT_NE(it, kUnitRows.end());
    EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], &voruziz_biter_shot_update);
}

TEST(VoruzizBiterShot, AShortBlockFreezesIt) {
    ShotField f;
    const uint64_t s = f.shot(100, 96, 12, 0, 40, 0);
    f.moby(s).pvars.resize(47);
    const Ps2Vec at = f.moby(s).position;
    for (int i = 0; i < 5; ++i) f.fly(s);
    EXPECT_EQ(f.moby(s).position, at);
    EXPECT_FALSE(f.gone(s));
    f.moby(s).pvars.resize(48);
    f.fly(s);
    EXPECT_TRUE(f.gone(s)) << "48 bytes fly: 40 units at once is past the reach";
}

// A shot along +x through a row of class-252 mobys in front of a target.
// Each test skips only the last class-252 moby met: one is passed and the
// target behind is hit; with two in a row the third test meets the first
// again, and with three the same, so the tick is a miss and the shot flies
// on. The shooter stands off the path.
TEST(VoruzizBiterShot, PassesOneClass252MobyAndHitsWhatLiesBehindButNotTwo) {
    struct Case {
        int passed;
        bool hit;
    };
    const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        ShotField f;
        f.place(kBstShooter, 100, 90, 12);
        f.follow(kBstShooter);
        for (int k = 0; k < c.passed; ++k)
            f.target(2 + static_cast<uint64_t>(k), 102.0f + static_cast<float>(k), 100, 12, 252, 0.3f);
        f.target(6, 106, 100, 12, 900);
        const uint64_t s = f.shot(100, 100, 12, 8, 0, 0);
        const size_t before = f.sounds();
        f.fly(s);
        EXPECT_EQ(f.gone(s), c.hit) << c.passed;
        EXPECT_EQ(f.moby(6).damage_slot != 255, c.hit) << c.passed;
        for (int k = 0; k < c.passed; ++k) EXPECT_EQ(f.moby(2 + static_cast<uint64_t>(k)).damage_slot, 255) << c.passed;
        EXPECT_EQ(f.moby(kBstShooter).damage_slot, 255) << c.passed;
        EXPECT_EQ(f.sounds(), before + (c.hit ? 1 : 0)) << c.passed;
        if (c.hit) {
            EXPECT_NEAR(f.moby(s).position.x.to_host(), 105.5f, 0.05f) << "at the target's face";
            EXPECT_EQ(f.moby(s).position.w.to_host(), 1.0f);
        } else {
            EXPECT_EQ(f.moby(s).position.x.to_host(), 108.0f) << "flies on";
        }
    }
}

TEST(VoruzizBiterShot, AfterPassingAClass252MobyTheShooterIsNoLongerSkipped) {
    struct Case {
        const char* what;
        bool pass_first;
    };
    const Case cases[] = {{"the shooter alone in the way is skipped", false},
                          {"behind a passed moby the shooter is hit", true}};
    for (const Case& c : cases) {
        ShotField f;
        // From x 96 toward the shooter at 100 and beyond.
        if (c.pass_first) f.target(2, 98, 100, 12, 252, 0.3f);
        const uint64_t s = f.shot(96, 100, 12, 6, 0, 0);
        f.fly(s);
        EXPECT_EQ(f.moby(kBstShooter).damage_slot != 255, c.pass_first) << c.what;
        EXPECT_EQ(f.gone(s), c.pass_first) << c.what;
    }
}

TEST(VoruzizBiterShot, TheHitCarriesTheShotsMessage) {
    ShotField f;
    f.target(6, 104, 104, 12.2f, 900, 1.0f);
    const uint64_t s = f.shot(100, 100, 12, 4, 4, 0.2f);
    pvar_write_f32(f.ctx.table, s, 12, bst_h::w(0.25f));  // the velocity's w lane
    f.fly(s);
    ASSERT_NE(f.moby(6).damage_slot, 255);
    const DamageRecord& r = f.game().damage_table.records[f.moby(6).damage_slot];
    EXPECT_EQ(r.source, s);
    EXPECT_EQ(r.source_kind, 1u);
    EXPECT_EQ(r.hit_kind, 0x10001);
    EXPECT_EQ(r.strength.to_host(), 1.0f);
    EXPECT_NEAR(r.direction.x.to_host(), std::sqrt(0.5f), 1e-6f) << "flat: z is not in it";
    EXPECT_NEAR(r.direction.y.to_host(), std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(r.direction.z.to_host(), 1.0f);
    EXPECT_EQ(r.direction.w.to_host(), 0.25f);
    EXPECT_EQ(r.hit_value, 0);
    EXPECT_EQ(r.byte_a, 1);
    EXPECT_EQ(r.byte_b, 1);
    ASSERT_FALSE(f.game().moby_events.empty());
    const MobyEvent& e = f.game().moby_events.back();
    EXPECT_EQ(e.slot, s);
    EXPECT_EQ(e.sound, 0);
}

// In view the hit throws five sparks (25 draws); out of view it still hits
// and sounds.
TEST(VoruzizBiterShot, SparksOnlyInViewTheHitAndSoundEither) {
    for (const bool seen : {true, false}) {
        ShotField f;
        f.target(6, 103, 100, 12, 900);
        const uint64_t s = f.shot(100, 100, 12, 4, 0, 0, seen);
        const uint32_t seed = f.ctx.seed;
        f.fly(s);
        EXPECT_EQ(test::steps_between(seed, f.ctx.seed), seen ? 25 : 0) << seen;
        EXPECT_TRUE(f.gone(s)) << seen;
        EXPECT_NE(f.moby(6).damage_slot, 255) << seen;
        EXPECT_EQ(f.sounds(), 1u) << seen;
    }
}

// Query flags: mode 0 asks with flags 1 (through the floor, then out of
// the world box), any other value with flags 0 (the floor stops it).
TEST(VoruzizBiterShot, TheModeChoosesTheQueryAndTheWorldBoxEndsItSilently) {
    struct Case {
        int32_t mode;
        bool on_floor;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{-7, true}}) {
        ShotField f;
        // Straight down: the 30-unit reach is horizontal and never met.
        // From 60.2: no step ends on the floor at z 8.
        const uint64_t s = f.shot(100, 120, 60.2f, 0, 0, -0.5f, true, c.mode);
        int ticks = 0;
        while (!f.gone(s) && ticks < 400) {
            f.fly(s);
            ++ticks;
        }
        ASSERT_TRUE(f.gone(s)) << c.mode;
        EXPECT_EQ(f.sounds(), c.on_floor ? 1u : 0u) << c.mode;
        if (c.on_floor) {
            EXPECT_NEAR(f.moby(s).position.z.to_host(), 8.0f, 0.01f) << c.mode;
        } else {
            EXPECT_EQ(ticks, 117) << "z 60.2 down to below 2 at half a unit a tick";
        }
    }
}

TEST(VoruzizBiterShot, APositionThatIsNotANumberIsOutsideTheBox) {
    ShotField f;
    const uint64_t s = f.shot(120, 120, 20, 0, 0, 0, true, 1);
    f.moby(s).position.z = bst_h::w(std::nanf(""));
    pvar_write_vec4(f.ctx.table, s, bst_p::kFiredAt, bst_h::point(120, 120, 20, 1));
    f.fly(s);
    EXPECT_TRUE(f.gone(s));
}

// The reach is 30 units flat: 30.0 flies on, past it the shot fizzles in
// three puffs when in view (four draws each, in order), silently when not.
TEST(VoruzizBiterShot, PastThirtyUnitsItFizzlesInThreePuffsWhenInView) {
    struct Case {
        float run;
        bool seen;
        bool fizzles;
    };
    for (const Case& c : {Case{30.0f, true, false}, Case{30.01f, true, true}, Case{30.01f, false, true}}) {
        ShotField f;
        ParticleSystem system;
        f.ctx.particles = &system;
        for (uint32_t k = 0; k < 3; ++k) system.particles[k].set_u8(1, 0x55);
        const uint64_t s = f.shot(150, 150, 30, 0.6f * c.run, 0.8f * c.run, 5.0f, c.seen, 1);
        const uint32_t seed = f.ctx.seed;
        uint32_t model = seed;
        f.fly(s);
        EXPECT_EQ(f.gone(s), c.fizzles) << c.run;
        const size_t puffs = c.fizzles && c.seen ? 3 : 0;
        EXPECT_EQ(test::steps_between(seed, f.ctx.seed), static_cast<int>(4 * puffs)) << c.run;
        const auto counted = f.game().particle_types.counts.find(51);
        EXPECT_EQ(counted == f.game().particle_types.counts.end() ? 0u : counted->second, puffs) << c.run;
        for (uint32_t k = 0; k < puffs; ++k) {
            const Particle& p = system.particles[k];
            EXPECT_EQ(p.type(), 51);
            EXPECT_EQ(p.flags(), 0);
            EXPECT_EQ(p.blend(), 72);
            EXPECT_EQ(p.colour(), 0x5E806040u);
            EXPECT_EQ(p.angle(), 0);
            EXPECT_EQ(p.u8(9), 68);
            EXPECT_EQ(p.u16(10), 120);
            EXPECT_EQ(p.f32(12).to_host(), 6300.0f);
            EXPECT_EQ(p.vec4_at(16), f.moby(s).position);
            // The model: a random direction, a tenth longer, at the drawn speed.
            float r[3];
            for (float& x : r) x = ps2_rand_float(model, bst_h::w(-1.0f), bst_h::w(1.0f)).to_host();
            const float speed = ps2_rand_float(model, bst_h::w(0.033333335f), bst_h::w(0.06666667f)).to_host();
            const double l = std::sqrt(double{r[0]} * r[0] + double{r[1]} * r[1] + double{r[2]} * r[2]);
            const Ps2Vec v = p.vec4_at(32);
            EXPECT_NEAR(v.x.to_host(), r[0] / l * speed, 1e-7) << k;
            EXPECT_NEAR(v.y.to_host(), r[1] / l * speed, 1e-7) << k;
            EXPECT_NEAR(v.z.to_host(), r[2] / l * speed, 1e-7) << k;
            EXPECT_EQ(v.w.to_host(), 0.0f);
        }
    }
}

TEST(VoruzizBiterShot, AFullPoolCountsEachRefusedPuffAndKeepsTheDraws) {
    ShotField f;
    ParticleSystem none;
    f.ctx.particles = &none;
    f.run.particles.full = true;
    const uint64_t s = f.shot(150, 150, 30, 31, 0, 0, true, 1);
    const uint32_t seed = f.ctx.seed;
    const uint64_t failed = f.game().particle_types.failed;
    f.fly(s);
    EXPECT_TRUE(f.gone(s));
    EXPECT_EQ(test::steps_between(seed, f.ctx.seed), 12);
    EXPECT_EQ(f.game().particle_types.failed, failed + 3);
    EXPECT_EQ(none.pool_full_count, 3u);
    EXPECT_EQ(none.created_count, 0u);
}

// ---- Headless ---------------------------------------------------------------------

// Every 7 ticks the shooter fires at a slowly circling target beyond a
// class-252 moby, in view and out of it by turns, some shots too slow to
// arrive before their reach; the shots fly until they hit or fizzle.
struct ShotRun : ShotField {
    ParticleSystem system;
    ShotRun() {
        ctx.particles = &system;
        target(2, 104, 100, 12, 252, 0.4f);
        target(3, 110, 100, 12, 900, 0.8f);
    }
    void step(uint64_t t) {
        const float a = static_cast<float>(t) * 0.002f;
        place(3, 100 + 10 * std::cos(a), 100 + 10 * std::sin(a), 12);
        follow(3);
        if (t % 60 == 0) moby(3).damage_slot = 255;
        if (t % 7 == 0) {
            const float speed = t % 3 == 0 ? 0.9f : 0.35f;
            const float b = a + (t % 2 == 0 ? 0.0f : 0.1f);
            (void)shot(100, 100, 12, speed * std::cos(b), speed * std::sin(b), -0.01f, t % 5 != 0,
                       static_cast<int32_t>(t % 4 == 0));
        }
        for (uint64_t s = 1; s < ctx.table.size(); ++s)
            if (!gone(s) && moby(s).class_id == kVoruzizBiterShotClass) voruziz_biter_shot_update(ctx, s);
        ++ctx.frame;
    }
};

void shot_digest(Digest& d, const std::unique_ptr<ShotRun>& r) {
    const MobyArray& t = r->ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        if (m.state == moby_state::kFree) continue;
        d.add(s, m.state, m.class_id, m.position, m.damage_slot);
    }
    d.add(r->ctx.seed, static_cast<uint64_t>(r->game().moby_events.size()), r->system.created_count);
}

const test::GoldenDigests kShotGoldens[] = {
    {"VoruzizBiterShots", 600, 0x8a3b4aa463e82993,
     {0x154dd354126e8c3a, 0x741377271e2f0af7, 0x842df4f1862bfa25, 0xfa34a826d8164124, 0x3efdb00795516415,
      0xe2fa98193620b52e, 0xc1322168f8bad39c, 0xe879317976ff6abc, 0xacbe510a749f0878, 0xaae494bd78628a27,
      0x058c1755636a6308}},
};

TEST(VoruzizBiterShotHeadless, TheShotsRepeatAndArePinned) {
    const auto build = [] { return std::make_unique<ShotRun>(); };
    const auto tick = [](std::unique_ptr<ShotRun>& r, uint64_t t) { r->step(t); };
    const auto digests = test::run_headless(build, tick, shot_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shot_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "VoruzizBiterShots", digests));
    ShotRun run;
    for (uint64_t t = 0; t < 600; ++t) run.step(t);
    EXPECT_GT(run.system.created_count, 0u) << "some fizzled in view";
    EXPECT_GT(run.sounds(), 10u);
}

}  // namespace
}  // namespace qz::game
