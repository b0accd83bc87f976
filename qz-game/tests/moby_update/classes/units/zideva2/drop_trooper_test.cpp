// The drop trooper's shot and support routines: the shot's set-up and its
// angles (straight up: heading 0, pitch -pi/2); the fly-by sound once at
// 14.9 and not at 15.1; the end of its life with its sound and shell at the
// last position; a hit on a moby (the shooter passed through), the hit
// record and the damage factor while the hero wears body 2; the trail
// record against a model; facing a point or a motion, the strength marker;
// the sound word; matrix_rows_dot and its range check; the hover, hum, aim
// and the leaving with the level-18 scene; a headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace tsv = trooper_shot_pvar;
namespace dtv = drop_trooper_pvar;
using TrooperV4 = std::array<float, 4>;

// Row numbers in the rig's moby table. A shot stores its shooter as row + 1, so the trooper in row
// 2 is written as 3, which is also the victim's plain row number; keep the two countings apart
// when reading the hit tests.
constexpr uint64_t kTrooper = 2, kVictim = 3;

// The rig owns the particle system and the context holds a bare pointer to it, so the pointer is
// good just as long as the rig. The unique_ptr also makes the rig impossible to copy; tests that
// need two equal worlds build two rigs.
struct TrooperRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    TrooperRig() : UnitArena(6) {
        ctx.particles = particles.get();
        // Both classes that a shot brings into the table need a template. Scale 1 here differs
        // from the 3.0 that the spawn test expects on the shot, so that test sees the scale set by
        // the spawn and not the template's.
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        level.level.classes->templates[kTrooperShotClass] = plain;
        level.level.classes->templates[kBlastShellClass] = plain;
        hero_at(100, 100, 9);
        MobyRecord& t = moby(kTrooper);
        t.class_id = kDropTrooperClass;
        t.state = 1;
        // Four different bytes and an odd render word, so that the spawn test can tell the
        // shooter's values on the shot from defaults.
        t.colour = {10, 20, 30, 40};
        t.render_word = 0x1234;
        place(kTrooper, 120, 100, 12);
        // The block starts as zeros, so a test writes just the fields it depends on. Zero is a
        // real value for some of them: a hum voice of 0 is not the -1 that stands for no voice.
        t.pvars.assign(dtv::kBlock, 0);
        solid(kTrooper, 1.0f);
        follow(kTrooper);
    }
    float fv(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    // The word's bits are reinterpreted, not converted, so -1 reads back as -1. Reading a float
    // field through iv, or an integer field through fv, gives a meaningless number.
    int32_t iv(uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at)); }
    void set_f(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    // The row of the shot fired now.
    uint64_t fire(const TrooperV4& v, const TrooperV4& p) {
        const uint64_t before = live(kTrooperShotClass);
        EXPECT_TRUE(trooper_shot_spawn(ctx, kTrooper, v, p));
        EXPECT_EQ(live(kTrooperShotClass), before + 1);
        // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
        // and stops without wrapping. The result is the highest live row of the class, which is
        // surely the new shot because the tests fire once per rig.
        for (uint64_t s = ctx.table.size(); s-- > 0;)
            if (ctx.table[s].class_id == kTrooperShotClass && ctx.table[s].state < moby_state::kRemovedStatic)
                return s;
        return 0;
    }
    uint64_t live(uint16_t id) {
        uint64_t n = 0;
        // A row keeps its place in the table after removal, so the class alone does not tell
        // whether a moby is alive; the state must also be below kRemovedStatic. gone() uses the
        // same limit.
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == id && ctx.table[s].state < moby_state::kRemovedStatic) ++n;
        return n;
    }
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kRemovedStatic; }
    std::vector<MobyEvent>& events() { return game().moby_events; }
    int sounds(int32_t sound) {
        int n = 0;
        // Counts over the whole event log, which the rig does not clear between ticks. A check
        // after a second batch of updates therefore sees the total so far, not the new events.
        for (const MobyEvent& e : events()) n += e.sound == sound;
        return n;
    }
    // Returns host floats by value, so a position taken before an update stays as it was when the
    // moby moves or is removed.
    std::array<float, 3> at(uint64_t row) {
        const Ps2Vec& p = moby(row).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    void victim(float x, float y, float z) {
        MobyRecord& m = moby(kVictim);
        m.class_id = 500;
        m.state = 1;
        place(kVictim, x, y, z);
        solid(kVictim, 1.0f);
        follow(kVictim);
    }
};

// ---- The shot's spawn ---------------------------------------------------------

TEST(TrooperShot, SpawnSetsTheBlockAndTheAnglesOfItsVelocity) {
    struct AngleCase {
        const char* name;
        TrooperV4 v;
        float heading, pitch;
    };
    // The expected numbers fit heading = atan2(y, x) and pitch = the negated angle of rise. For
    // (-0.5, 0, -0.5) that is atan2(0, -0.5) = pi and -atan2(-0.5, 0.5) = pi/4. A level shot gives
    // -0.0, which EXPECT_EQ takes as equal to 0.0. The last case pins that a zero velocity gives
    // zero angles rather than NaN.
    const AngleCase cases[] = {
        {"straight up", {0, 0, 0.5f, 0}, 0.0f, -1.5707964f},
        {"straight down", {0, 0, -0.5f, 0}, 0.0f, 1.5707964f},
        {"level, diagonal", {0.5f, 0.5f, 0, 0}, 0.7853982f, -0.0f},
        {"back and falling", {-0.5f, 0, -0.5f, 0}, 3.1415927f, 0.7853982f},
        {"no velocity", {0, 0, 0, 0}, 0.0f, -0.0f},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrooperRig r;
        const uint64_t s = r.fire(c.v, {110, 100, 12, 1});
        const MobyRecord& m = r.moby(s);
        EXPECT_EQ(m.rotation.z.to_host(), c.heading);
        EXPECT_EQ(m.rotation.y.to_host(), c.pitch);
        EXPECT_GE(m.pvars.size(), tsv::kBlock);
        EXPECT_EQ(r.fv(s, tsv::kVelocity + 8), c.v[2]);
        // The full life in ticks at a frame time factor of 1, the value that the scaled-life test
        // halves.
        EXPECT_EQ(r.iv(s, tsv::kLife), 240);
        // Stored one higher than the row, so that row 0 can be told from a zeroed field.
        EXPECT_EQ(r.iv(s, tsv::kShooter), int32_t(kTrooper + 1));
        EXPECT_EQ(r.iv(s, tsv::kWarned), 0);
        EXPECT_EQ(m.flags & 1, 1);
        EXPECT_EQ(m.always_active, 0);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
        EXPECT_EQ(m.render_word, 0x1234u);
        EXPECT_EQ(m.scale.to_host(), 3.0f);
        EXPECT_EQ(r.at(s), (std::array<float, 3>{110, 100, 12}));
    }
}

TEST(TrooperShot, LifeIsScaledByTheFrameTimeFactor) {
    TrooperRig r;
    // The factor must be set before firing, because the life is worked out at the spawn: 240 * 0.5
    // = 120.
    r.game().frame_time_factor = Ps2Float::from_host(0.5f);
    const uint64_t s = r.fire({1, 0, 0, 0}, {110, 100, 12, 1});
    EXPECT_EQ(r.iv(s, tsv::kLife), 120);
}

TEST(TrooperShot, RefusedSpawnReturnsFalse) {
    TrooperRig r;
    // Takes rows until the spawner refuses, which leaves the table full for the call under test.
    while (spawn_moby(r.ctx, kTrooperShotClass).taken) {
    }
    // Read after the table is filled, so that draws made by the filling do not count. A refused
    // shot must leave the random stream where it was, or everything drawn later in the tick would
    // shift.
    const uint32_t seed = r.ctx.seed;
    EXPECT_FALSE(trooper_shot_spawn(r.ctx, kTrooper, {1, 0, 0, 0}, {110, 100, 12, 1}));
    EXPECT_EQ(r.ctx.seed, seed);
}

// ---- Its flight -----------------------------------------------------------------

TEST(TrooperShot, FlyBySoundPlaysOnceWithinFifteen) {
    struct FlyByCase {
        float distance;
        int sounds;
    };
    // One distance on each side of the limit of 15.
    const FlyByCase cases[] = {{14.9f, 1}, {15.1f, 0}};
    for (const FlyByCase& c : cases) {
        SCOPED_TRACE(c.distance);
        TrooperRig r;
        r.hero_at(100, 100 + c.distance, 12);
        // The shot creeps 0.001 a tick along x while the hero stands off along y, so five ticks
        // move it 0.005 and leave the distance at 14.9 or 15.1 for the whole check.
        const uint64_t s = r.fire({0.001f, 0, 0, 0}, {100, 100, 12, 1});
        for (int k = 0; k < 5; ++k) trooper_shot_update(r.ctx, s);
        EXPECT_EQ(r.sounds(9), c.sounds);
        // The flag in the shot's block is 1 after the sound and 0 before it, so the expected sound
        // count serves for both checks.
        EXPECT_EQ(r.iv(s, tsv::kWarned), c.sounds);
        if (c.sounds == 1) {
            const MobyEvent& e = r.events().front();
            // The event names the shot's row as its source but carries the trooper's class, not
            // the shot's.
            EXPECT_EQ(e.slot, s);
            EXPECT_EQ(e.class_id_again, kDropTrooperClass);
            EXPECT_EQ(e.kind, 0u);
        }
        // A second pass plays nothing more.
        r.hero_at(100, 100, 12);
        // Both cases end with a total of one. At 14.9 the flag is already set and the nearer hero
        // adds nothing; at 15.1 the shot has not yet warned, so this approach gives its first and
        // single sound.
        for (int k = 0; k < 3; ++k) trooper_shot_update(r.ctx, s);
        EXPECT_EQ(r.sounds(9), 1);
    }
}

TEST(TrooperShot, MeetingNothingForItsLifeEndsWithItsSoundAndShellAtTheLastPosition) {
    TrooperRig r;
    // The hero stands 40 away in y, beyond the fly-by range. The shot covers at most 240 * 0.05 =
    // 12 units, from x 90 to 102, and so stops well short of the trooper at 120.
    r.hero_at(100, 60, 12);
    const uint64_t s = r.fire({0.05f, 0, 0, 0}, {90, 100, 12, 1});
    // One tick less than the life of 240. The shot must survive each of these and be left with a
    // life of 1, so the next update is the one that ends it.
    for (int k = 0; k < 239; ++k) {
        trooper_shot_update(r.ctx, s);
        ASSERT_FALSE(r.gone(s)) << k;
    }
    EXPECT_EQ(r.iv(s, tsv::kLife), 1);
    // Taken before the final update because the shell must appear where the shot stood then, not a
    // further 0.05 along.
    const std::array<float, 3> last = r.at(s);
    const uint64_t shells = r.live(kBlastShellClass);
    trooper_shot_update(r.ctx, s);
    EXPECT_TRUE(r.gone(s));
    EXPECT_EQ(r.sounds(8), 1);
    ASSERT_EQ(r.live(kBlastShellClass), shells + 1);
    for (uint64_t k = 0; k < r.ctx.table.size(); ++k) {
        const MobyRecord& m = r.ctx.table[k];
        // Skips other classes and removed rows, so the position and colour checks apply to live
        // shells alone.
        if (m.class_id != kBlastShellClass || m.state >= moby_state::kRemovedStatic) continue;
        EXPECT_EQ(r.at(k), last);
        EXPECT_EQ(m.colour[0], 144);
        EXPECT_EQ(m.colour[1], 192);
        EXPECT_EQ(m.colour[2], 0);
    }
}

TEST(TrooperShot, HitsTheFirstMobyButPassesThroughItsShooter) {
    TrooperRig r;
    r.victim(100, 100, 12);
    // Fired from inside the trooper toward the victim.
    const uint64_t s = r.fire({-0.5f, 0, 0, 0}, {120, 100, 12, 1});
    int ticks = 0;
    // The limit of 100 lies below the life of 240, so a shot that misses cannot pass as a hit by
    // running out of time; it fails the check after the loop instead.
    while (!r.gone(s) && ticks < 100) {
        trooper_shot_update(r.ctx, s);
        ++ticks;
    }
    ASSERT_TRUE(r.gone(s));
    // It flew past the trooper and stopped at the victim's sphere.
    EXPECT_GT(ticks, 30);
    // At 0.5 a tick the victim's centre, 20 units away, would take 40 ticks, and a sphere of
    // radius 1 is reached after about 38. Ending within the first few ticks would mean that the
    // shooter had stopped its own shot.
    EXPECT_LT(ticks, 40);
    EXPECT_EQ(r.sounds(8), 1);
    bool hit = false;
    for (const DamageRecord& d : r.game().damage_table.records) {
        // Other records may share the table, so the shot's hit is picked out by both its target
        // and its kind.
        if (d.target != kVictim || d.hit_kind != 0x00010003) continue;
        hit = true;
        EXPECT_EQ(d.source, s);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.hit_value, int16_t(kTrooperShotClass));
        // The direction is the shot's velocity as it stands, -0.5 along x, and is not brought to
        // unit length.
        EXPECT_EQ(d.direction.x.to_host(), -0.5f);
    }
    EXPECT_TRUE(hit);
}

TEST(TrooperShot, WhileTheHeroWearsBodyTwoFourHitsInFiveCarryNoDamage) {
    int zero = 0;
    for (uint32_t k = 0; k < 200; ++k) {
        TrooperRig r;
        // Each run starts three draws further along the same stream, which gives the share
        // measured below a spread of different draws.
        r.ctx.seed = rand_steps(0x9e3779b9u, int(k) * 3);
        r.ctx.hero.active_body = 2;
        r.victim(100, 100, 12);
        // Fired one unit from the victim's centre, so the first update hits and no flying tick
        // adds draws of its own.
        const uint64_t s = r.fire({-0.5f, 0, 0, 0}, {101, 100, 12, 1});
        const uint32_t before = r.ctx.seed;
        trooper_shot_update(r.ctx, s);
        ASSERT_TRUE(r.gone(s));
        // The damage draw is the first draw of the update. A 15-bit field divisible by 5 gives
        // full strength, any other gives 0: a field of 10 hits for 1.0, a field of 11 for 0.0.
        // Moving another draw ahead of it would break this.
        const float want = rand_field15(rand_step(before)) % 5 == 0 ? 1.0f : 0.0f;
        int hits = 0;
        for (const DamageRecord& d : r.game().damage_table.records) {
            if (d.target != kVictim || d.hit_kind != 0x00010003) continue;
            ++hits;
            EXPECT_EQ(d.strength.to_host(), want) << k;
        }
        // A hit of strength 0 is still recorded, so the count is one whichever way the draw falls.
        EXPECT_EQ(hits, 1);
        // One draw for the damage and three for the shell.
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 4);
        zero += want == 0.0f;
    }
    // Four in five of 200 runs is 160; the tolerance allows 140 to 180.
    EXPECT_NEAR(double(zero) / 200.0, 0.8, 0.1);
    // Any other body: one hit at full strength and no draw for it.
    TrooperRig r;
    r.victim(100, 100, 12);
    const uint64_t s = r.fire({-0.5f, 0, 0, 0}, {101, 100, 12, 1});
    const uint32_t before = r.ctx.seed;
    trooper_shot_update(r.ctx, s);
    ASSERT_TRUE(r.gone(s));
    for (const DamageRecord& d : r.game().damage_table.records) {
        if (d.target == kVictim && d.hit_kind == 0x00010003) {
            EXPECT_EQ(d.strength.to_host(), 1.0f);
        }
    }
    // The shell's own three draws, and no damage draw.
    EXPECT_EQ(test::steps_between(before, r.ctx.seed), 3);
}

TEST(TrooperShot, EachFlyingTickSpinsMovesAndLeavesATrailParticle) {
    TrooperRig r;
    r.hero_at(100, 60, 12);
    const uint64_t s = r.fire({0.25f, 0.5f, -0.125f, 0}, {90, 100, 12, 1});
    // Starts just below pi so that this one step has to wrap the angle.
    r.moby(s).rotation.x = Ps2Float::from_host(3.1f);
    // A copy of the seed that the test advances itself. The calls below must keep the order in
    // which the update draws, since each one moves the seed and a swap would change every value
    // after it.
    uint32_t model = r.ctx.seed;
    trooper_shot_update(r.ctx, s);
    // 3.1 + 0.1047 is 3.2047, past pi, and taking pi off twice gives about -3.0785. The sum is
    // written in these steps because each one rounds to float, and a single subtraction of 2 pi
    // could differ in the last bit.
    EXPECT_EQ(r.moby(s).rotation.x.to_host(), (3.1f + 0.104719765f + -3.1415927f) + -3.1415927f);
    // The velocity is added once a tick. Start and steps are exact in binary, so exact equality
    // holds.
    EXPECT_EQ(r.at(s), (std::array<float, 3>{90.25f, 100.5f, 11.875f}));
    EXPECT_EQ(r.iv(s, tsv::kLife), 239);
    // The trail's draws in order, then the spawn's own.
    Ps2Vec j1{}, j2{};
    ps2_rand_direction(model, Ps2Float::from_host(1.0f / 240.0f), Ps2Float::from_host(1.0f / 240.0f), j1);
    ps2_rand_direction(model, Ps2Float::from_host(1.0f / 30.0f), Ps2Float::from_host(1.0f / 30.0f), j2);
    const Ps2Float two = ps2_rand_float(model, Ps2Float::from_host(2.0f), Ps2Float::from_host(2.0f));
    const Ps2Float b = ps2_rand_float(model, Ps2Float::from_host(5.0f), Ps2Float::from_host(10.0f));
    const Ps2Float c = ps2_rand_float(model, Ps2Float::from_host(5.0f), Ps2Float::from_host(10.0f));
    const auto& sent = r.run.particles.type02;
    ASSERT_EQ(sent.size(), 1u);
    const Type02Params& p = sent[0];
    // Compared with the shot's position after the update, so the particle is left where the shot
    // arrives, not where it came from.
    EXPECT_EQ(p.position, r.moby(s).position);
    EXPECT_EQ(p.velocity, (std::array<Ps2Float, 3>{j1.x, j1.y, j1.z}));
    EXPECT_EQ(p.end_velocity, (std::array<Ps2Float, 3>{j2.x, j2.y, j2.z}));
    EXPECT_EQ(p.time_a, int32_t(two.to_host()));
    // The cast drops the fraction: a draw of 7.9 gives a time of 7.
    EXPECT_EQ(p.time_b, int32_t(b.to_host()));
    EXPECT_EQ(p.time_c, int32_t(c.to_host()));
    EXPECT_EQ(p.start_colour, 0x8000c070u);
    EXPECT_EQ(p.end_colour, 0x4000c0c0u);
    EXPECT_EQ(p.options, 24);
    // The single step by which the real seed is ahead of the model is the spawn's own draw, so the
    // update makes no draw beyond those listed.
    EXPECT_EQ(test::steps_between(model, r.ctx.seed), 1);
}

TEST(TrooperShot, AShotNotInStateZeroOnlyWarns) {
    TrooperRig r;
    r.hero_at(100, 100, 12);
    const uint64_t s = r.fire({0.5f, 0, 0, 0}, {100, 101, 12, 1});
    // With a state other than 0 the update still does the distance check, but it does not move the
    // shot, count down its life or draw.
    r.moby(s).state = 3;
    const uint32_t seed = r.ctx.seed;
    trooper_shot_update(r.ctx, s);
    EXPECT_EQ(r.sounds(9), 1);
    EXPECT_EQ(r.at(s), (std::array<float, 3>{100, 101, 12}));
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.iv(s, tsv::kLife), 240);
}

TEST(TrooperShot, UnitRowRunsTheShotUpdate) {
    // The rows and the routines are parallel tables: the routine at index i belongs to the row at
    // index i.
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name == "U504 49") {
            EXPECT_EQ(unit_routines()[i], &trooper_shot_update);
        }
        if (kUnitRows[i].name == "U504 638") {
            EXPECT_EQ(unit_routines()[i], &vuduza_patrol_bot_update);
        }
    }
}

// ---- The trooper's routines ----------------------------------------------------

TEST(DropTrooper, FacePointTurnsTowardThePointOrAlongTheMotion) {
    struct FaceCase {
        const char* name;
        TrooperV4 motion;
        float heading;  // the angle handed on (the rig's velocity along it)
        bool scales;
    };
    // Goes into the motion's fourth component, where it asks for the strides to be scaled. It is
    // built from its bits so that it is the exact value.
    const float marker = std::bit_cast<float>(0x45afdf66u);
    // With the trooper at (120, 100) and the point at (117, 104), no motion gives atan2(-4, 3),
    // the direction from the point to the trooper. A motion in z alone counts as motion: it gives
    // atan2(0, 0) = 0 and not the point's angle, so the test for no motion must look at z too.
    const FaceCase cases[] = {
        {"no motion: away from the point", {0, 0, 0, 0}, host::atan2_f32(100.0f - 104.0f, 120.0f - 117.0f), false},
        {"motion along x", {2, 1, 0, 0}, host::atan2_f32(1.0f, 2.0f), false},
        {"motion along y only", {0, -3, 0, 0}, host::atan2_f32(-3.0f, 0.0f), false},
        {"motion back along -x", {-2, 0, 0, 0}, 3.1415927f, false},
        {"motion in z only", {0, 0, 2, 0}, 0.0f, false},
        {"marked motion scales the strides", {3, 4, 2, marker}, host::atan2_f32(4.0f, 3.0f), true},
        {"marked, x zero", {0, 0, 2, marker}, 0.0f, true},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrooperRig r;
        r.set_f(kTrooper, dtv::kStrideSpeed, 0.5f);
        r.set_f(kTrooper, dtv::kStrideRate, 0.25f);
        trooper_face_point(r.ctx, kTrooper, 117.0f, 104.0f, c.motion, 3);
        EXPECT_EQ(r.fv(kTrooper, dtv::kWalkTarget), -1.0f);
        EXPECT_EQ(r.fv(kTrooper, dtv::kWalkTarget + 4), -1.0f);
        // The marked motion (3, 4, 2) has a horizontal length of 5, so the speed becomes 0.5 * 5 =
        // 2.5 and the rate 0.25 * 2 = 0.5. With x and y both zero the speed becomes 0. Unmarked
        // motions leave both fields alone.
        const float speed = c.scales ? 0.5f * host::sqrt_f32(c.motion[0] * c.motion[0] + c.motion[1] * c.motion[1]) : 0.5f;
        const float rate = c.scales ? 0.25f * c.motion[2] : 0.25f;
        EXPECT_EQ(r.fv(kTrooper, dtv::kStrideSpeed), speed);
        EXPECT_EQ(r.fv(kTrooper, dtv::kStrideRate), rate);
        // The rig launched along the angle with the (scaled) horizontal speed.
        TrooperRig w;
        // The second rig is given the finished fields by hand and then launched. They must be
        // written first, because the launch works from them.
        w.set_f(kTrooper, dtv::kStrideSpeed, speed);
        w.set_f(kTrooper, dtv::kStrideRate, rate);
        w.set_f(kTrooper, dtv::kWalkTarget, -1.0f);
        w.set_f(kTrooper, dtv::kWalkTarget + 4, -1.0f);
        creature_jump_start(w.ctx, kTrooper, dtv::kRig, c.heading, 3, 1, 0);
        // Comparing the whole block also shows that facing a point changes nothing beyond the
        // strides, the walk target and what the launch writes.
        EXPECT_EQ(r.moby(kTrooper).pvars, w.moby(kTrooper).pvars);
        EXPECT_EQ(r.moby(kTrooper).rotation, w.moby(kTrooper).rotation);
    }
}

TEST(DropTrooper, SoundWordAndMatrixRowsDot) {
    TrooperRig r;
    pvar_write_u16(r.ctx.table, kTrooper, dtv::kSoundWord, 0xbeef);
    EXPECT_EQ(trooper_sound_word(r.ctx.table, kTrooper), 0xbeef);
    const std::array<std::array<float, 4>, 4> m = {{{1, 2, 3, 9}, {0, 1, 0, 9}, {-1, 0, 0.5f, 9}, {4, 5, 6, 9}}};
    // The first argument chooses one matrix row for each result and the second is the vector: 1*1
    // + 2*2 + 4*3 = 17, then 2, then -1 + 0 + 2 = 1. The 9s in the fourth column would show up if
    // that column were used.
    EXPECT_EQ(matrix_rows_dot({0, 1, 2}, {1, 2, 4}, m), (std::array<float, 3>{17, 2, 1}));
    // A row may be chosen more than once.
    EXPECT_EQ(matrix_rows_dot({3, 3, 0}, {1, 0, 0}, m), (std::array<float, 3>{4, 4, 1}));
    // Rows run from 0 to 3, so 4 must stop the program. The death test runs the call in a child
    // process and the other tests go on.
    EXPECT_DEATH(matrix_rows_dot({0, 4, 1}, {1, 0, 0}, m), "index out of bounds");
}

TEST(DropTrooper, HoverApproachesItsAmplitudeAndSwingsAboutTheAnchor) {
    struct HoverCase {
        uint8_t state;
        float amplitude, after;
    };
    // The amplitude moves toward 0.25 by 0.004166667 a tick, from either side, and does not
    // overshoot: 0.248 lands on 0.25 and not on 0.252. From zero it takes 60 ticks. In states 0
    // and 10 it stands still, as does the trooper.
    const HoverCase cases[] = {{1, 0.0f, 0.004166667f}, {1, 0.248f, 0.25f}, {1, 0.3f, 0.3f - 0.004166667f},
                               {0, 0.1f, 0.1f}, {10, 0.1f, 0.1f}};
    for (const HoverCase& c : cases) {
        SCOPED_TRACE(int(c.state));
        TrooperRig r;
        r.hero_at(10, 10, 10);
        r.moby(kTrooper).state = c.state;
        r.moby(kTrooper).always_active = 0;
        // Mode 2 leaves the aim angles alone, which keeps the aim out of tests about other parts
        // of the routine.
        r.set_i(kTrooper, dtv::kAimMode, 2);
        r.set_f(kTrooper, dtv::kAmplitude, c.amplitude);
        r.set_f(kTrooper, dtv::kHoverAnchor, 50.0f);
        r.set_f(kTrooper, dtv::kHoverAnchor + 4, 60.0f);
        r.set_f(kTrooper, dtv::kHoverAnchor + 8, 70.0f);
        r.set_f(kTrooper, dtv::kRateX, 0.1f);
        r.set_f(kTrooper, dtv::kRateY, 0.2f);
        r.set_f(kTrooper, dtv::kRateZ, 0.3f);
        r.set_f(kTrooper, dtv::kPhaseZ, 3.0f);
        trooper_hover_and_aim(r.ctx, kTrooper);
        // The height before the hover moves the trooper is stored in every case here, including
        // the two states that do not hover.
        EXPECT_EQ(r.fv(kTrooper, dtv::kHoverBaseZ), 12.0f);
        EXPECT_EQ(r.fv(kTrooper, dtv::kAmplitude), c.after);
        if (c.state == 0 || c.state == 10) {
            EXPECT_EQ(r.at(kTrooper), (std::array<float, 3>{120, 100, 12}));
            continue;
        }
        // 3.0 + 0.3 passes pi and wraps to about -2.983. Each phase is advanced before its sine is
        // taken, which is why x and y use sin(0.1) and sin(0.2) and not sin(0).
        const float pz = (3.0f + 0.3f + -3.1415927f) + -3.1415927f;
        EXPECT_EQ(r.fv(kTrooper, dtv::kPhaseZ), pz);
        EXPECT_EQ(r.at(kTrooper), (std::array<float, 3>{50.0f + host::sin_f32(0.1f) * c.after,
                                                        60.0f + host::sin_f32(0.2f) * c.after,
                                                        70.0f + host::sin_f32(pz) * c.after}));
    }
}

TEST(DropTrooper, HumStartsNearTheHeroOnlyWhenNoneIsHeard) {
    struct HumCase {
        const char* name;
        float hero_y;
        int32_t voice;
        int events;
    };
    // The hero is 10 or 40 away. The third case is as near as the first, so the voice already held
    // is the one thing that stops the event.
    const HumCase cases[] = {
        {"near, none playing", 110, -1, 1}, {"far", 140, -1, 0}, {"near, a voice already", 110, 5, 0}};
    for (const HumCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrooperRig r;
        // Without a sound service no voice number comes back, so the event is logged while the
        // voice field keeps the value it had.
        r.ctx.sound = nullptr;
        r.moby(kTrooper).state = 0;
        r.hero_at(120, c.hero_y, 12);
        r.moby(kTrooper).always_active = 0;
        r.set_i(kTrooper, dtv::kAimMode, 2);
        r.set_i(kTrooper, dtv::kHumVoice, c.voice);
        trooper_hover_and_aim(r.ctx, kTrooper);
        EXPECT_EQ(r.sounds(7), c.events);
        if (c.events == 1) {
            EXPECT_EQ(r.events().back().kind, 4u);
        }
        EXPECT_EQ(r.iv(kTrooper, dtv::kHumVoice), c.voice);
    }
}

// The manipulators take their target angles each tick (and clear them), so
// the aim is checked against a trooper given those targets by hand.
TEST(DropTrooper, AimHalvesTheClampedAnglesOfManipulatorsOneAndTwo) {
    struct AimCase {
        const char* name;
        uint8_t state;
        std::array<float, 3> point;
        float heading, pitch;
        float heading3, pitch3;
    };
    // The expected pitches measure height from z 14, two above the trooper's 12: a point at z 24
    // has a rise of 10 over a horizontal distance of sqrt(200).
    const float up = host::atan2_f32(10.0f, host::sqrt_f32(200.0f));
    // Angles for manipulators one and two are clamped to pi/4 and then halved, so a point square
    // to the side, at pi/2, gives about 0.39. Manipulator three takes part in states 4 and 5: its
    // pitch is not halved, and its legs of 10, 10 and 2 are distances from (121, 100.5, 12). Its
    // full heading of pi/4 comes out as 0.34906584.
    const AimCase cases[] = {
        {"ahead and level", 0, {130, 100, 14}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"to the left and up", 0, {130, 110, 24}, 0.7853982f * 0.5f, up * 0.5f, 0.0f, 0.0f},
        {"far to the side: clamped", 0, {120, 130, 14}, 0.7853982f * 0.5f, 0.0f, 0.0f, 0.0f},
        {"below", 0, {120, 100, -100}, 0.0f, -0.7853982f * 0.5f, 0.0f, 0.0f},
        {"state 4: manipulator 3 too", 4, {131, 110.5f, 14}, host::atan2_f32(10.5f, 11.0f) * 0.5f, 0.0f, 0.34906584f,
         host::atan2_f32(2.0f, host::sqrt_f32(100.0f + 100.0f))},
        {"state 5: manipulator 3 too", 5, {131, 110.5f, 14}, host::atan2_f32(10.5f, 11.0f) * 0.5f, 0.0f, 0.34906584f,
         host::atan2_f32(2.0f, host::sqrt_f32(100.0f + 100.0f))},
        {"state 6: manipulator 3 left alone", 6, {131, 110.5f, 14}, host::atan2_f32(10.5f, 11.0f) * 0.5f, 0.0f, 0.0f,
         0.0f},
    };
    for (const AimCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrooperRig r, w;
        for (TrooperRig* x : {&r, &w}) {
            x->hero_at(10, 10, 10);
            x->moby(kTrooper).always_active = 0;
            x->set_f(kTrooper, dtv::kAimPoint, c.point[0]);
            x->set_f(kTrooper, dtv::kAimPoint + 4, c.point[1]);
            x->set_f(kTrooper, dtv::kAimPoint + 8, c.point[2]);
            // In states 4 to 6 the trooper is placed about this anchor. Giving it the trooper's
            // own position, with rates and phases at zero, keeps it at the spot from which the
            // expected angles are measured.
            x->set_f(kTrooper, dtv::kHoverAnchor, 120.0f);
            x->set_f(kTrooper, dtv::kHoverAnchor + 4, 100.0f);
            x->set_f(kTrooper, dtv::kHoverAnchor + 8, 12.0f);
        }
        r.moby(kTrooper).state = c.state;
        // State 0 does not hover, so what the hover writes in the other rig has to be filled in by
        // hand below.
        w.moby(kTrooper).state = 0;
        trooper_hover_and_aim(r.ctx, kTrooper);
        w.set_f(kTrooper, dtv::kHoverBaseZ, 12.0f);
        w.set_f(kTrooper, dtv::kHeading1, c.heading);
        w.set_f(kTrooper, dtv::kHeading2, c.heading);
        w.set_f(kTrooper, dtv::kPitch1, c.pitch);
        w.set_f(kTrooper, dtv::kPitch2, c.pitch);
        w.set_f(kTrooper, dtv::kHeading3, c.heading3);
        w.set_f(kTrooper, dtv::kPitch3, c.pitch3);
        if (c.state != 0) w.set_f(kTrooper, dtv::kAmplitude, 0.004166667f);  // the hover's first step
        // Keeps this rig's own aim from replacing the angles just written. It goes back to 0 after
        // the update, since the mode is part of the block being compared.
        w.set_i(kTrooper, dtv::kAimMode, 2);
        trooper_hover_and_aim(w.ctx, kTrooper);
        w.set_i(kTrooper, dtv::kAimMode, 0);
        std::vector<uint8_t> got = r.moby(kTrooper).pvars, want = w.moby(kTrooper).pvars;
        ASSERT_EQ(got.size(), want.size());
        // Walks the block a word at a time; the small tolerance allows for rounding in the angles
        // worked out here.
        for (uint64_t k = 0; k < got.size(); k += 4)
            EXPECT_NEAR(pvar_read_word(r.ctx.table, kTrooper, k).to_host(),
                        pvar_read_word(w.ctx.table, kTrooper, k).to_host(), 2e-6f)
                << k;
    }
}

TEST(DropTrooper, LeavesWithTheLevel18SceneAtFramesThreeToFive) {
    struct SceneCase {
        uint32_t level, mode;
        bool scene;
        int32_t frame;
        bool leaves;
    };
    // Two cases leave, at the first and last frame of the range. Each of the others breaks one
    // condition: the frame too early or too late, the mode, the level, or no scene pending.
    const SceneCase cases[] = {{18, 2, true, 3, true},  {18, 2, true, 5, true},  {18, 2, true, 2, false},
                               {18, 2, true, 6, false}, {18, 1, true, 4, false}, {17, 2, true, 4, false},
                               {18, 2, false, 4, false}};
    for (const SceneCase& c : cases) {
        TrooperRig r;
        r.hero_at(10, 10, 10);
        r.moby(kTrooper).always_active = 0;
        r.set_i(kTrooper, dtv::kAimMode, 2);
        r.game().current_level = c.level;
        r.game().flow_mode = c.mode;
        if (c.scene) r.game().pending_scene = PendingScene{{}, 7, c.frame};
        trooper_hover_and_aim(r.ctx, kTrooper);
        EXPECT_EQ(r.gone(kTrooper), c.leaves) << c.level << " " << c.mode << " " << c.frame;
    }
}

// The exhaust of joints 4 and 5 written out draw by draw; without class
// data a joint's pose is the trooper's own rows at its position.
std::vector<Type02Params> exhaust_model(uint32_t& seed, const MobyRecord& m, Ps2Float factor) {
    // Takes the seed by reference, so each call moves it on. The order of the calls in this
    // function is therefore part of the model.
    auto rf = [&](float a, float b) { return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)); };
    std::vector<Type02Params> out;
    for (int joint = 0; joint < 2; ++joint) {
        // A draw above 0.75 skips the joint after that one draw, so about three joints in four
        // give a particle and the number of draws varies from tick to tick.
        if (rf(0.0f, 1.0f).to_host() > 0.75f) continue;
        const float a = rf(-0.2f, 0.2f).to_host();
        const std::array<float, 3> axis{m.matrix[0].to_host(), m.matrix[1].to_host(), m.matrix[2].to_host()};
        const float len = host::sqrt_f32(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // With a between -0.2 and 0.2 the speed is 0.04 to 0.06, and the minus sign sends the
        // exhaust against the matrix's first row.
        const float k = -((a + 1.0f) * 3.0f / 60.0f);
        // Multiplies by the reciprocal of the length rather than dividing. The two can round
        // differently, and the records are compared for exact equality.
        std::array<float, 3> v{axis[0] * (1.0f / len) * k, axis[1] * (1.0f / len) * k, axis[2] * (1.0f / len) * k};
        const float b = rf(-0.2f, 0.2f).to_host();
        const float c = rf(-1.5f, 1.5f).to_host() / 60.0f;
        Ps2Vec j{};
        ps2_rand_direction(seed, Ps2Float::from_host(c), Ps2Float::from_host(c), j);
        v = {v[0] + j.x.to_host(), v[1] + j.y.to_host(), v[2] + j.z.to_host()};
        // Adds a downward part of about 0.027 to 0.04, after the random push.
        v[2] = v[2] - (b + 1.0f) * 2.0f / 60.0f;
        Type02Params p;
        p.start_size = rf(0.2f, 0.2f);
        p.end_size = rf(0.4f, 0.4f);
        p.start_colour = rgba_lerp_ps2(rf(0.0f, 1.0f), 0x801010ffu, 0x801080ffu);
        p.end_colour = rgba_lerp_ps2(rf(0.0f, 1.0f), 0x400000c0u, 0x4030ffffu);
        int32_t* times[3] = {&p.time_a, &p.time_b, &p.time_c};
        // Each time is its base, varied by up to a tenth, times the frame time factor, then cut to
        // an integer. A base of 20 with a draw of 0.1 at factor 1.7 gives 37.4, so 37.
        const float bases[3] = {5.0f, 20.0f, 20.0f};
        for (int t = 0; t < 3; ++t)
            *times[t] = ps2_float_to_int((rf(-0.1f, 0.1f) + Ps2Float::from_host(1.0f)) * Ps2Float::from_host(bases[t]) * factor);
        p.position = m.position;
        p.velocity = {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2])};
        p.options = -1;
        out.push_back(p);
        ps2_rand_float(seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(255.0f));  // the spawn's own draw
    }
    return out;
}

TEST(DropTrooper, ExhaustRecordsMatchTheModel) {
    const float factors[] = {1.0f, 1.7f};
    for (const float factor : factors) {
        SCOPED_TRACE(factor);
        TrooperRig r;
        r.game().frame_time_factor = Ps2Float::from_host(factor);
        r.hero_at(10, 10, 10);
        r.set_i(kTrooper, dtv::kAimMode, 2);
        r.moby(kTrooper).always_active = 1;
        // State 0 keeps the trooper in place, so the position the model reads before the update is
        // also the one the exhaust uses.
        r.moby(kTrooper).state = 0;
        r.moby(kTrooper).matrix[0] = Ps2Float::from_host(0.6f);
        r.moby(kTrooper).matrix[1] = Ps2Float::from_host(-0.8f);
        size_t seen = 0;
        for (int k = 0; k < 30; ++k) {
            // The model runs first, on a copy of the seed, because the update changes the real
            // one.
            uint32_t model = r.ctx.seed;
            const std::vector<Type02Params> want = exhaust_model(model, r.moby(kTrooper), r.game().frame_time_factor);
            trooper_hover_and_aim(r.ctx, kTrooper);
            const auto& sent = r.run.particles.type02;
            ASSERT_EQ(sent.size(), seen + want.size()) << k;
            // The list of sent particles grows over the whole run; seen marks where this tick's
            // records begin.
            for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(sent[seen + i], want[i]) << k;
            seen = sent.size();
            EXPECT_EQ(r.ctx.seed, model) << k;
        }
        // Thirty ticks of two joints at three in four give about 45 records, so the comparison
        // cannot pass on empty ticks.
        EXPECT_GT(seen, 30u);
    }
}

TEST(DropTrooper, ExhaustDrawsTheSameWithAndWithoutParticles) {
    uint32_t seeds[2] = {};
    for (int with = 0; with < 2; ++with) {
        TrooperRig r;
        r.hero_at(10, 10, 10);
        r.set_i(kTrooper, dtv::kAimMode, 2);
        r.moby(kTrooper).always_active = 1;
        if (!with) r.ctx.particles = nullptr;
        for (int k = 0; k < 20; ++k) trooper_hover_and_aim(r.ctx, kTrooper);
        seeds[with] = r.ctx.seed;
        if (with) {
            EXPECT_GT(r.run.particles.type02.size(), 10u);
        }
    }
    // The draws must not depend on whether particles are present, or the rest of the game would
    // run differently without them.
    EXPECT_EQ(seeds[0], seeds[1]);
    // No exhaust while the hero's movement kind is 22.
    TrooperRig r;
    r.hero_at(10, 10, 10);
    r.set_i(kTrooper, dtv::kAimMode, 2);
    r.moby(kTrooper).always_active = 1;
    r.ctx.hero.state_kind = 22;
    const uint32_t seed = r.ctx.seed;
    trooper_hover_and_aim(r.ctx, kTrooper);
    // An unchanged seed shows that the exhaust is left out before its first draw, not just that
    // nothing is sent.
    EXPECT_EQ(r.ctx.seed, seed);
}

// ---- A headless run ------------------------------------------------------------

// The trooper hovers and aims at a point by the hero and fires at the hero
// every 40 ticks; its shots fly, warn the hero and end.
struct TrooperRun {
    TrooperRig rig;
    TrooperRun() {
        rig.hero_at(100, 100, 9);
        rig.moby(kTrooper).state = 1;
        rig.moby(kTrooper).always_active = 1;
        // In state 1 the position is rebuilt from the anchor each tick; with the anchor left at
        // zero the trooper would jump to the origin.
        rig.set_f(kTrooper, dtv::kHoverAnchor, 120.0f);
        rig.set_f(kTrooper, dtv::kHoverAnchor + 4, 100.0f);
        rig.set_f(kTrooper, dtv::kHoverAnchor + 8, 12.0f);
        rig.set_f(kTrooper, dtv::kRateX, 0.05f);
        rig.set_f(kTrooper, dtv::kRateY, 0.07f);
        rig.set_f(kTrooper, dtv::kRateZ, 0.11f);
        rig.set_f(kTrooper, dtv::kAimPoint, 100.0f);
        rig.set_f(kTrooper, dtv::kAimPoint + 4, 100.0f);
        rig.set_f(kTrooper, dtv::kAimPoint + 8, 10.0f);
        // No voice held, so the hum is free to start.
        rig.set_i(kTrooper, dtv::kHumVoice, -1);
    }
    void tick(uint64_t t) {
        rig.ctx.frame = t;
        trooper_hover_and_aim(rig.ctx, kTrooper);
        if (t % 40 == 0) {
            const auto p = rig.at(kTrooper);
            // The sideways speed varies with the tick so that the shots take different paths: t =
            // 40 gives 0.05 and t = 80 gives 0.03.
            trooper_shot_spawn(rig.ctx, kTrooper, {-0.4f, 0.01f * float(t % 7), -0.05f, 0}, {p[0], p[1], p[2], 1});
        }
        // Runs after the spawn, so a shot fired this tick also flies this tick. The table is
        // walked in row order, and that order decides who draws first.
        for (uint64_t s = 0; s < rig.ctx.table.size(); ++s)
            if (rig.ctx.table[s].class_id == kTrooperShotClass && rig.ctx.table[s].state < moby_state::kRemovedStatic)
                trooper_shot_update(rig.ctx, s);
    }
};

void trooper_digest(Digest& d, const std::unique_ptr<TrooperRun>& r) {
    const MobyArray& t = r->rig.ctx.table;
    d.add(r->rig.ctx.seed, uint64_t(r->rig.run.particles.type02.size()),
          uint64_t(r->rig.game().moby_events.size()));
    // Removed rows are included too, so a difference in what a dead moby leaves behind also
    // changes the digest. Adding, dropping or reordering a field here changes every pinned value.
    for (uint64_t s = 0; s < t.size(); ++s) d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].pvars);
}

// The values belong to this set-up, this order of calls and a run of 400 ticks; a change to any of
// them calls for new ones.
const test::GoldenDigests kTrooperGoldens[] = {
    {"DropTrooper", 400, 0xf486dfdfd93d046e,
     {0x5710519de47ae318, 0x216b2f931f8c99ac, 0x27096014df3c0f20, 0xeebd54ed5efcebdb, 0xa2d7bfe7950961d4,
      0x44c34e58bf4243d0, 0x7b1776c1737b9425, 0x94a7e61ebf49569b}},
};

TEST(DropTrooperHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TrooperRun>(); };
    const auto tick = [](std::unique_ptr<TrooperRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, trooper_digest, 400);
    // The second run is built from nothing, so a match shows that no state carries over from the
    // first.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, trooper_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kTrooperGoldens, "DropTrooper", digests));
    // Guards against a run that stands still, which would repeat perfectly and prove little.
    EXPECT_GE(test::distinct_digests(digests), 390u);
    // The run fired ten shots; each warned the hero once and ended with its sound.
    auto r = build();
    for (uint64_t t = 0; t < 400; ++t) tick(r, t);
    EXPECT_EQ(r->rig.sounds(9), 10);
    // Shots leave at ticks 0, 40 and so on to 360. The tenth has 40 updates and covers 16 of the
    // 20 units to the hero: near enough to warn, but perhaps not yet ended, so nine endings are
    // enough.
    EXPECT_GE(r->rig.sounds(8), 9);
}

}  // namespace
}  // namespace qz::game
