// The fire-breathing guard: which hits count (another guard's do not), the
// three weights of a hit, the target kept while breathing fire, the smoke
// puffs of the sleeping states one tick in four with three draws each, the
// wake by range or cuboid, the start modes, the stroll point drawn only at
// the end of a cycle, the turn onto the target before the wind-up, and the
// dying flight's blast and debris.
#include "qz-game/src/moby_update/classes/units/vazera_fire_guard.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace gch = creature_host;
// Table rows. Pvar 544 stores a target as row + 1, so kOther is written there as 3.
constexpr uint64_t kGuard = 1, kOther = 2;

// The guard stands at (100, 146, 8) with the hero 16 away at (100, 130), and the seed is fixed so
// that draws repeat from run to run. The run gets a pointer to the rig's own particle member, so
// the rig must stay in place while it is used.
struct GuardRig : test::UnitArena {
    ParticleSystem particles;
    explicit GuardRig(int32_t mode = 0, bool with_particles = true) : UnitArena(4) {
        run.install(ctx, with_particles ? &particles : nullptr);
        guard(kGuard, 100, 146, 8, mode);
        ctx.seed = 0x2468ACEu;
        hero_at(100, 130);
    }
    float pf(uint64_t at) { return gch::pvar_f32(ctx.table, kGuard, at); }
    uint8_t state() { return moby(kGuard).state; }
    // The update runs before the animation advances, so an end-of-cycle flag seen by one update
    // was left by the tick before. Once the guard is in a removed state its animation is no longer
    // touched.
    void tick() {
        ++ctx.frame;
        fire_guard_update(ctx, kGuard);
        if (moby(kGuard).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kGuard);
    }
    // Counts the random draws since an earlier seed by the generator steps between the two. The
    // tests use it to prove that a tick drew nothing as well as that it drew.
    int steps(uint32_t from) const { return test::steps_between(from, ctx.seed); }
    // A hit from a moby of the class (kind 1) or of another source kind.
    void hit_from(uint16_t source_class, uint64_t kind, float strength) {
        // Class and state go onto the source's own row, while the hit names that row by number.
        // The hit is just submitted here; its effect is looked for after the next tick.
        moby(kOther).class_id = source_class;
        moby(kOther).state = 1;
        HitTemplate h;
        h.source_kind = kind;
        h.source = kOther;
        h.hit_kind = 0x10000;
        h.strength = gch::w(strength);
        damage_submit(ctx.table, game().damage_table, kGuard, h);
    }
};

// A hit is ignored when both things hold: the source has the guard class and the source kind is 1.
// With either one changed, 3.0 health less 0.5 gives 2.5. The damage slot is back at 255 in all
// three cases, so an ignored hit is used up too and doesn't wait for a later tick.
TEST(FireGuard, AnotherGuardsMobyHitDoesNothing) {
    struct Case {
        const char* what;
        uint16_t source_class;
        uint64_t kind;
        float health;
    };
    const Case cases[] = {
        {"a guard's moby hit", kFireGuardClass, 1, 3.0f},
        {"a guard as source of kind 0", kFireGuardClass, 0, 2.5f},
        {"another class", 611, 1, 2.5f},
    };
    for (const Case& c : cases) {
        GuardRig r;
        r.tick();  // start
        r.hit_from(c.source_class, c.kind, 0.5f);
        r.tick();
        EXPECT_EQ(r.pf(32), c.health) << c.what;
        EXPECT_EQ(r.moby(kGuard).damage_slot, 255) << c.what;
    }
}

// The guard starts with 3.0 health. A hit of 0.5 leaves it guarding in state 7, 1.0 sends it to
// state 16, and 3.0 brings health to exactly zero, which already counts as death (state 17). The
// light hit flashes but leaves the floats at 136 and 188 at zero, and the collected flag is lost
// on death alone.
TEST(FireGuard, AHitsWeightChoosesFlashKnockOrDeath) {
    struct Case {
        const char* what;
        float strength;
        uint8_t state;
        uint8_t flash;
        float rig_136, rig_188;
    };
    const Case cases[] = {
        {"light", 0.5f, 7, 100, 0.0f, 0.0f},
        {"heavy", 1.0f, 16, 120, 0.10000001f, 0.033333335f},
        {"lethal", 3.0f, 17, 250, 0.16666667f, 0.033333335f},
    };
    for (const Case& c : cases) {
        GuardRig r;
        r.hero_at(130, 100);  // far: no stroll, no turn
        r.tick();
        ASSERT_EQ(r.state(), 7);
        r.hit(kGuard, c.strength, false);
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.what;
        EXPECT_EQ(gch::pvar_u8(r.ctx.table, kGuard, 103), c.flash) << c.what;
        EXPECT_EQ(r.pf(136), c.rig_136) << c.what;
        EXPECT_EQ(r.pf(188), c.rig_188) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kGuard, 144), 614u) << c.what;
        EXPECT_EQ((r.moby(kGuard).flags & moby_flag::kCollected) != 0, c.state != 17) << c.what;
    }
}

// Keeping the target needs both state 12 and an accepted class: 270, 203 and 0 pass, 271 does not.
// In the two refused cases the reference falls back to the hero.
TEST(FireGuard, TheTargetIsKeptOnlyWhileBreathingFire) {
    struct Case {
        const char* what;
        uint8_t state;
        uint16_t target_class;
        bool kept;
    };
    const Case cases[] = {
        {"breathing, class 270", 12, 270, true},
        {"breathing, class 203", 12, 203, true},
        {"breathing, class 0", 12, 0, true},
        {"breathing, class 271", 12, 271, false},
        {"guarding, class 270", 7, 270, false},
    };
    for (const Case& c : cases) {
        GuardRig r;
        r.tick();
        r.moby(kOther).class_id = c.target_class;
        r.moby(kOther).state = 1;
        r.place(kOther, 150, 100, 8);  // beyond the search range of 14
        r.moby(kGuard).state = c.state;
        // Written after the start tick and straight into the pvar. At (150, 100) the other moby is
        // about 68 units from the post, so a search could not have found it and a kept value can
        // come from the keeping rule alone.
        pvar_write_u32(r.ctx.table, kGuard, 544, kOther + 1);
        r.tick();
        const uint32_t want = c.kept ? kOther + 1 : r.ctx.hero_slot + 1;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kGuard, 544), want) << c.what;
    }
}

// Sixteen ticks at one puff in four give 4 puffs, and 4 times 3 draws gives 12 generator steps.
// The draws and the count for particle type 21 happen without a particle system too, so the random
// sequence does not depend on whether one is installed.
TEST(FireGuard, SleepingGuardsPuffOneTickInFourWithThreeDraws) {
    struct Case {
        const char* what;
        int32_t mode;
        bool particles;
        int puffs;
        int draws_per_puff;
    };
    const Case cases[] = {
        {"mode 2, no particle system", 2, false, 4, 3},
        {"mode 3, no particle system", 3, false, 4, 3},
        {"mode 1 does not puff", 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        GuardRig r(c.mode, c.particles);
        r.hero_at(130, 100);  // far from the post: stays asleep
        r.tick();
        // Taken after the start tick, so draws made while starting are left out. The type 21 count
        // is not reset here, so it also shows that the start tick itself does not puff.
        const uint32_t seed = r.ctx.seed;
        for (int i = 0; i < 16; ++i) r.tick();
        EXPECT_EQ(r.steps(seed), c.puffs * c.draws_per_puff) << c.what;
        const auto n = r.game().particle_types.counts.find(21);
        EXPECT_EQ(n == r.game().particle_types.counts.end() ? 0 : int(n->second), c.puffs) << c.what;
    }
}

// Eight ticks at one puff in four must leave two more live particles than the start tick did.
TEST(FireGuard, ThePuffSpawnsSmokeWithASystem) {
    GuardRig r(2, true);
    r.hero_at(130, 100);
    r.tick();
    const int32_t before = r.particles.live_count;
    for (int i = 0; i < 8; ++i) r.tick();
    EXPECT_EQ(r.particles.live_count - before, 2);
}

// With wake cuboid -1 the distance to the post decides, and it must be under 10: 9 wakes, exactly
// 10 does not. With a cuboid named, the cuboid alone decides, so a hero 1 unit from the post but
// outside it wakes nobody. An index without a cuboid does not fall back to the range, even with
// the hero standing on the post.
TEST(FireGuard, TheSleeperWakesByRangeOrCuboid) {
    struct Case {
        const char* what;
        int32_t wake_cuboid;
        float hero_x, hero_y;
        bool wakes;
    };
    const Case cases[] = {
        {"range: nearer than 10", -1, 100, 137, true},
        {"range: 10 away", -1, 100, 136, false},
        {"cuboid: inside", test::kUnitWakeCuboid, 108, 146, true},
        {"cuboid: outside, though near the post", test::kUnitWakeCuboid, 101, 146, false},
        {"cuboid missing", 9, 100, 146, false},
    };
    for (const Case& c : cases) {
        GuardRig r(2);
        pvar_write_u32(r.ctx.table, kGuard, 396, static_cast<uint32_t>(c.wake_cuboid));
        r.hero_at(c.hero_x, c.hero_y, 8.0f);
        // The first tick starts the guard in its sleeping state 8; the second is the first that
        // can wake it.
        r.tick();
        r.tick();
        EXPECT_EQ(r.state(), c.wakes ? 2 : 8) << c.what;
    }
}

// Modes 1, 2 and 3 each have a sleeping state and sequence; 0 and 4 both start the guard awake in
// state 7.
TEST(FireGuard, TheStartModeChoosesTheSleep) {
    struct Case {
        int32_t mode;
        uint8_t state;
        uint8_t sequence;
    };
    const Case cases[] = {{1, 10, 0}, {2, 8, 2}, {3, 9, 15}, {0, 7, 0}, {4, 7, 0}};
    for (const Case& c : cases) {
        GuardRig r(c.mode);
        r.hero_at(130, 100);
        // Preset to a value that no case expects, so a resulting 0 proves that the start wrote the
        // sequence.
        r.moby(kGuard).anim.target_sequence = 1;
        fire_guard_update(r.ctx, kGuard);
        EXPECT_EQ(r.state(), c.state) << c.mode;
        EXPECT_EQ(r.moby(kGuard).anim.target_sequence, c.sequence) << c.mode;
        EXPECT_EQ(r.pf(32), 3.0f);
    }
}

TEST(FireGuard, AStrollPointIsDrawnOnlyAtTheEndOfACycle) {
    GuardRig r;
    r.hero_at(130, 100);  // out of reach
    r.tick();
    ASSERT_EQ(r.state(), 7);
    int ticks = 0;
    while (r.state() == 7 && ticks < 200) {
        // Read before the tick, because the tick's own animation advance may change the flag. An
        // unflagged tick must neither draw nor leave state 7; a flagged one takes exactly three
        // steps.
        const bool ends = moby_anim_flag1(r.ctx.table, kGuard) != 0;
        const uint32_t seed = r.ctx.seed;
        r.tick();
        ++ticks;
        if (!ends) {
            EXPECT_EQ(r.state(), 7) << "tick " << ticks;
            EXPECT_EQ(r.steps(seed), 0) << "tick " << ticks;
        } else {
            EXPECT_EQ(r.steps(seed), 3);
        }
    }
    ASSERT_EQ(r.state(), 6);
    const gch::Vec4 s = gch::pvar_vec(r.ctx.table, kGuard, 480);
    // The point lies within 2 units of the post on each axis, but at least 0.5 away when both axes
    // are added, so the guard has somewhere to walk. It keeps the post's height of 8.
    EXPECT_GE(std::abs(s[0] - 100.0f) + std::abs(s[1] - 146.0f), 0.5f);
    EXPECT_LE(std::abs(s[0] - 100.0f), 2.0f);
    EXPECT_LE(std::abs(s[1] - 146.0f), 2.0f);
    EXPECT_EQ(s[2], 8.0f);
    EXPECT_EQ(s[3], 9.0f) << "stroll height + 1";
}

// The hero is 4 units off along +x, a bearing of 0, and the guard starts at 1.5, so it has to turn
// before it may enter state 11. State 12 must then follow from 11 without another state between.
TEST(FireGuard, ItTurnsOntoATargetInReachBeforeTheWindUp) {
    GuardRig r;
    r.hero_at(104, 146);  // in reach, along +x
    r.moby(kGuard).rotation.z = gch::w(1.5f);
    r.tick();
    // One counter serves both loops, so 800 is the limit for the whole test. A guard that gets
    // stuck ends the loop and fails the state check instead of hanging.
    int ticks = 0;
    while (r.state() == 7 && ticks < 400) {
        r.tick();
        ++ticks;
    }
    ASSERT_EQ(r.state(), 11);
    EXPECT_LT(std::abs(gch::f(r.moby(kGuard).rotation.z)), 0.08726646f + 0.1f);
    while (r.state() == 11 && ticks < 800) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.state(), 12);
}

// Guarding with the target in reach, the guard turns toward it only while
// it stands nearer than 1.0 to its post; from 1.0 on it walks back to the
// post first (state 5, sequence 6).
TEST(FireGuard, AGuardOffItsPostWalksBackBeforeTurning) {
    struct Case {
        float off;
        bool back;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.5f, false}, Case{1.0f, true}, Case{1.5f, true}}) {
        GuardRig r;
        r.hero_at(104, 146);  // in reach
        r.tick();
        ASSERT_EQ(r.state(), 7);
        const gch::Vec4 post = fire_guard_post(r.ctx, kGuard);
        // Moved away from the hero along x, who is then at most 5.5 units off and still in reach.
        // The offset from the post is thus what differs between the cases; exactly 1.0 already
        // sends the guard back.
        r.moby(kGuard).position = gch::point(post[0] - c.off, post[1], post[2], 1);
        r.moby(kGuard).rotation.z = gch::w(1.5f);  // facing away: no wind-up yet
        fire_guard_update(r.ctx, kGuard);
        EXPECT_EQ(r.state(), c.back ? 5 : 7) << c.off;
        if (c.back) {
            EXPECT_EQ(r.moby(kGuard).anim.target_sequence, 6) << c.off;
        }
    }
}

// Strolling, the guard goes back to its post (state 5, sequence 6) once its
// target comes within reach of the post; with the target out of reach it
// strolls on.
TEST(FireGuard, AStrollEndsWhenTheTargetComesNear) {
    for (const bool near : {false, true}) {
        GuardRig r;
        r.hero_at(130, 100);  // out of reach
        r.tick();
        ASSERT_EQ(r.state(), 7);
        const gch::Vec4 post = fire_guard_post(r.ctx, kGuard);
        // The stroll is forced, with its point 1.8 off on both axes, so that reaching the point
        // cannot end it within the single update.
        r.moby(kGuard).state = 6;
        pvar_write_vec4(r.ctx.table, kGuard, 480, gch::point(post[0] + 1.8f, post[1] + 1.8f, post[2], 9));
        if (near) r.hero_at(post[0] + 3.0f, post[1], post[2]);
        fire_guard_update(r.ctx, kGuard);
        EXPECT_EQ(r.state(), near ? 5 : 6) << near;
        if (near) {
            EXPECT_EQ(r.moby(kGuard).anim.target_sequence, 6);
        }
    }
}

// A hit of 5.0 against 3.0 health is lethal. The 600 ticks are a limit for a flight that does not
// land.
TEST(FireGuard, TheDyingFlightEndsInABlastAndFiveDebrisClasses) {
    GuardRig r;
    r.hero_at(130, 100);
    r.tick();
    r.hit(kGuard, 5.0f, false);
    int ticks = 0;
    while (r.moby(kGuard).state < moby_state::kRemovedStatic && ticks < 600) {
        r.tick();
        ++ticks;
    }
    ASSERT_GE(r.moby(kGuard).state, moby_state::kRemovedStatic) << "the flight lands";
    std::vector<uint16_t> spawned;
    // Looks through the dynamic rows and skips removed ones. The tick runs the routine of the
    // guard alone, so what it spawned still stands there. Each listed class must occur at least
    // once, and further classes are allowed.
    for (uint64_t i = r.ctx.table.first_dynamic; i < r.ctx.table.size(); ++i)
        if (r.moby(i).state < moby_state::kRemovedStatic) spawned.push_back(r.moby(i).class_id);
    for (uint16_t c : {1751, 1752, 1753, 1769, 1922})
        EXPECT_NE(std::find(spawned.begin(), spawned.end(), c), spawned.end()) << c;
    EXPECT_NE(std::find(spawned.begin(), spawned.end(), uint16_t{112}), spawned.end()) << "the blast shell";
}

// One byte less than the block needs: the update must return before it writes a state or draws, as
// the unchanged 0 and seed show.
TEST(FireGuard, AShortBlockDoesNothing) {
    GuardRig r;
    r.moby(kGuard).pvars.assign(kFireGuardBlock - 1, 0);
    const uint32_t seed = r.ctx.seed;
    fire_guard_update(r.ctx, kGuard);
    EXPECT_EQ(r.state(), 0);
    EXPECT_EQ(r.ctx.seed, seed);
}

// Rows are matched by name because the routines share the index of kUnitRows. The two names begin
// alike but must lead to different routines.
TEST(FireGuard, TheRegistryRowRunsTheGuard) {
    const auto routines = unit_routines();
    for (size_t i = 0; i < kUnitCount; ++i) {
        if (kUnitRows[i].name == "U96 612") {
            EXPECT_EQ(routines[i], &fire_guard_update);
        }
        if (kUnitRows[i].name == "U96") {
            EXPECT_NE(routines[i], &fire_guard_update);
        }
    }
}

}  // namespace
}  // namespace qz::game
