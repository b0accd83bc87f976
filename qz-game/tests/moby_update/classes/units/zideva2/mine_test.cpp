// The level-18 boss's mine: made inert at the start, the fall to its floor
// height, the 60-tick roll against a plain model, arming, the creep toward a
// target (the heavy blast armed only next to a target that is not the hero),
// the blast check's causes and the states it skips, the hero's hold, and a
// headless run of mines thrown, falling, rolling, creeping and blowing up.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/mine.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vmnp = vuduza_mine_pvar;
namespace vmns = vuduza_mine_state;

// Index of the mine's routine in the table from unit_routines(). The headless run calls the mine
// through it, while the other tests call vuduza_mine_update directly.
constexpr uint16_t kMineRegistryRow = 41;
// First of a run of consecutive mine rows: the headless run reaches the others as kVuduzaMineRow +
// k for k below kZideva2MineCount.
constexpr uint64_t kVuduzaMineRow = test::kZideva2FirstMine;
// With this class and state 3, a scenery row counts as something a mine may creep toward; both the
// decoy test and the headless run set the two together.
constexpr uint16_t kMineDecoyClass = 1900;

Ps2Float mine_word(float v) { return Ps2Float::from_host(v); }
// w defaults to 1 for positions. Velocities pass their own w, since that lane is stored with the
// rest of the vector.
Ps2Vec mine_point(float x, float y, float z, float w = 1.0f) {
    return {mine_word(x), mine_word(y), mine_word(z), mine_word(w)};
}

// One arena with mines in it. Tests put a mine into a phase with thrown() or armed(), tick it, and
// read the result from its record, its pvars, the random seed and the log of sphere queries.
struct VuduzaMineRig {
    test::Zideva2Arena arena{true};
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kVuduzaMineRow) { return arena.m(row); }
    GameState& game() { return arena.level.game; }
    // The hero starts at (60, 60), some 57 units from the usual mine at (100, 100). The causes
    // that need him near can't fire unless a test moves him.
    VuduzaMineRig() { arena.hero_at(60, 60, test::kZideva2Ground); }
    // The thrower's writes: shown and falling from the start with the
    // velocity onto the floor height, the fuse given.
    void thrown(uint64_t row, const Ps2Vec& start, const Ps2Vec& velocity, float floor, uint32_t fuse) {
        MobyRecord& o = m(row);
        o.activation_distance = 255;
        o.always_active = 1;
        o.spawn_mark = 255;
        o.state = vmns::kFalling;
        // Clears 0x1000, 0x40 and 0x1, then sets 0x1000 again. An inert mine's 0x41 thus becomes
        // 0x1000, and unrelated bits are kept.
        o.flags = static_cast<uint16_t>((o.flags & ~0x1041u) | 0x1000u);
        o.position = start;
        o.rotation.x = mine_word(0.0f);
        o.rotation.y = mine_word(-2.5f);
        // The later roll moves along this heading by its cosine and sine. A zero velocity gives
        // atan2(0, 0) = 0, so a mine thrown without speed faces +x.
        o.rotation.z = mine_word(std::atan2(velocity.y.to_host(), velocity.x.to_host()));
        // The tests use just the z of the landing point, as the height where the fall stops; x and
        // y stay 0.
        pvar_write_vec4(t(), row, vmnp::kLanding, mine_point(0, 0, floor));
        // The z of this velocity is read back through kRoll after a falling tick. That word holds
        // the vertical speed in the fall and the rolling speed after the landing.
        pvar_write_vec4(t(), row, vmnp::kFall, velocity);
        pvar_write_u32(t(), row, vmnp::kFuse, fuse);
        pvar_write_u32(t(), row, vmnp::kOwner, test::kZideva2BossRow + 1);
        // A blast leaves this flag at 1, so each throw has to clear it. A mine thrown again with
        // the old value would carry its heavy blast over into the new flight.
        pvar_write_u32(t(), row, vmnp::kHeavy, 0);
    }
    // An armed mine at rest at the point.
    void armed(uint64_t row, float x, float y) {
        // Reuses the throw for the flags and pvars and then overrides the state. The fuse of 1000
        // outlasts the longest creep test, which runs 60 ticks, so it can't cause a blast there.
        thrown(row, mine_point(x, y, test::kZideva2Ground), mine_point(0, 0, 0, 0), test::kZideva2Ground, 1000);
        m(row).state = vmns::kArmed;
    }
    float f32(uint64_t row, uint64_t at) { return pvar_read_word(t(), row, at).to_host(); }
    void tick(uint64_t row = kVuduzaMineRow) {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_mine_update(ctx, row);
    }
    // The heavy blasts so far: each asks who is within its radius of 1.5
    // (the light one hits nobody).
    size_t heavy_blasts() {
        size_t n = 0;
        // The comparison can be exact because 1.5 has an exact float form. The query log isn't
        // cleared between ticks, so the count grows over the whole life of the rig.
        for (const auto& q : arena.level.rig->neighbours.sphere_asked) n += q.radius.to_host() == 1.5f ? 1 : 0;
        return n;
    }
    // Writes the hit into record 0 and points the mine's damage slot at it. A second call
    // overwrites the first, so one hit at a time can be pending; a slot of 255 means none.
    void hit(uint64_t row, uint32_t kind, uint64_t source_kind = 0) {
        DamageRecord rec;
        rec.target = row;
        rec.source_kind = source_kind;
        rec.hit_kind = static_cast<int32_t>(kind);
        rec.strength = mine_word(1.0f);
        game().damage_table.records.at(0) = rec;
        m(row).damage_slot = 0;
    }
};

// ---- Start, fall, roll ------------------------------------------------------------------------------

TEST(VuduzaMine, FreshMineIsMadeInertAndHidden) {
    VuduzaMineRig r;
    // The start values are the opposite of what is expected afterwards: 0x1000 must go and 0x41
    // appear, and kept_in_grid must fall from 1 to 0.
    r.m().flags = 0x1000;
    r.m().kept_in_grid = 1;
    r.tick();
    EXPECT_EQ(r.m().state, vmns::kInert);
    EXPECT_EQ(r.m().flags, 0x41);
    EXPECT_EQ(r.m().kept_in_grid, 0);
    EXPECT_EQ(r.f32(kVuduzaMineRow, vmnp::kInertValue), 0.05f);
    // A short block is not updated at all.
    VuduzaMineRig short_block;
    short_block.m().pvars.assign(415, 0);
    // A copy of the whole record is compared, so a write to any field or pvar byte of the short
    // block would fail the test.
    const MobyRecord before = short_block.m();
    short_block.tick();
    EXPECT_EQ(short_block.m(), before);
}

TEST(VuduzaMine, FallsUnderGravityOntoItsFloorHeightAndRolls) {
    VuduzaMineRig r;
    // The velocity has 0.3 in its fourth lane so that a move which added all four lanes would show
    // up as a position w of 1.3.
    r.thrown(kVuduzaMineRow, mine_point(100, 100, 30), mine_point(0.1f, 0.05f, 0.2f, 0.3f), 25.0f, 1000);
    r.tick();
    EXPECT_NEAR(r.m().position.x.to_host(), 100.1f, 1e-5f);
    // The old speed of 0.2 is used for the move: 30 + 0.2 = 30.2. With gravity first the height
    // would be 30.19722, well outside the tolerance.
    EXPECT_NEAR(r.m().position.z.to_host(), 30.2f, 1e-5f) << "the move, then gravity";
    EXPECT_EQ(r.f32(kVuduzaMineRow, vmnp::kRoll), 0.2f - 0.0027777781f);
    EXPECT_EQ(r.m().position.w.to_host(), 1.0f) << "the fourth lane stays";
    int ticks = 1;
    // From 30 with an upward 0.2 the fall to 25 takes about 167 ticks, so neither the cap of 400
    // nor the fuse of 1000 gets in the way.
    while (r.m().state == vmns::kFalling && ticks < 400) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.m().state, vmns::kRolling);
    // Exact equality: the mine is set onto the floor height, not left at whatever height the last
    // step overshot to.
    EXPECT_EQ(r.m().position.z.to_host(), 25.0f);
    EXPECT_EQ(r.f32(kVuduzaMineRow, vmnp::kRoll), -0.083333336f) << "the rolling speed";
}

TEST(VuduzaMine, RollsSixtyTicksAboutTwoAndAHalfUnitsThenArms) {
    VuduzaMineRig r;
    r.thrown(kVuduzaMineRow, mine_point(100, 100, 20), mine_point(0, 0, 0, 0), 20.0f, 1000);
    r.m().state = vmns::kRolling;
    r.m().rotation.z = mine_word(0.5f);
    pvar_write_f32(r.t(), kVuduzaMineRow, vmnp::kRoll, mine_word(-0.083333336f));
    // A stale slot, so that the 255 expected at the end proves that the slot was cleared and not
    // just never used.
    r.m().damage_slot = 7;
    // The plain model starts from the same speed, position and pitch as the mine. The speed is
    // negative although the mine travels forward, hence the absolute values below.
    float v = -0.083333336f, x = 100.0f, y = 100.0f, pitch = -2.5f;
    int ticks = 0;
    while (r.m().state == vmns::kRolling && ticks < 100) {
        r.tick();
        ++ticks;
        // The speed changes before the move, so the first step is 0.0819444 and not 0.0833333. The
        // last step snaps to 0 once the rest is no larger than 0.001388889, which keeps the speed
        // from crossing zero and growing again.
        v = std::fabs(v) <= 0.001388889f ? 0.0f : v + 0.001388889f;
        const float s = std::fabs(v);
        pitch += s;
        x += std::cos(0.5f) * s;
        y += std::sin(0.5f) * s;
        // The speed must match to the last bit, as the model does the same float operations. The
        // pitch gets a small tolerance.
        ASSERT_EQ(r.f32(kVuduzaMineRow, vmnp::kRoll), v) << ticks;
        ASSERT_NEAR(r.m().rotation.y.to_host(), pitch, 1e-5f) << ticks;
    }
    // 0.083333336 / 0.001388889 gives 60 steps, and the mine arms in the same tick in which the
    // speed reaches 0.
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(r.m().state, vmns::kArmed);
    EXPECT_NEAR(r.m().position.x.to_host(), x, 1e-4f);
    EXPECT_NEAR(r.m().position.y.to_host(), y, 1e-4f);
    const float rolled = std::hypot(r.m().position.x.to_host() - 100.0f, r.m().position.y.to_host() - 100.0f);
    // The steps add up to 0.001388889 * (59 + 58 + ... + 0) = 0.001388889 * 1770, about 2.458.
    EXPECT_NEAR(rolled, 2.46f, 0.005f);
    EXPECT_EQ(r.m().anim.target_sequence, 1) << "the arming sequence";
    EXPECT_EQ(r.m().damage_slot, 255);

    // A forward rolling speed slows toward 0 as well.
    VuduzaMineRig ahead;
    ahead.thrown(kVuduzaMineRow, mine_point(100, 100, 20), mine_point(0, 0, 0, 0), 20.0f, 1000);
    ahead.m().state = vmns::kRolling;
    // Traced: 0.003 becomes 0.001611, then 0.000222, which is below one step and so becomes 0 on
    // the third tick.
    pvar_write_f32(ahead.t(), kVuduzaMineRow, vmnp::kRoll, mine_word(0.003f));
    for (int i = 0; i < 3; ++i) ahead.tick();
    EXPECT_EQ(ahead.f32(kVuduzaMineRow, vmnp::kRoll), 0.0f);
    EXPECT_EQ(ahead.m().state, vmns::kArmed);
}

// ---- Creep -------------------------------------------------------------------------------------

TEST(VuduzaMine, CreepsTowardTheHeroWithinSixWithoutArmingTheHeavyBlast) {
    const struct {
        const char* what;
        float hero_x;
        bool visible;
        bool moves;
    } cases[] = {{"hero at 4", 104.0f, true, true},
                 {"hero at 7", 107.0f, true, false},
                 {"not drawn", 104.0f, false, false}};
    for (const auto& c : cases) {
        VuduzaMineRig r;
        r.armed(kVuduzaMineRow, 100, 100);
        // A throw sets always_active to 1. Clearing it makes the mine count as not drawn, and it
        // then stays put although the hero is 4 away.
        r.m().always_active = c.visible ? 1 : 0;
        r.arena.hero_at(c.hero_x, 100, test::kZideva2Ground);
        for (int i = 0; i < 30; ++i) r.tick();
        const float x = r.m().position.x.to_host();
        if (c.moves) {
            EXPECT_GT(x, 100.0f) << c.what;
            // The hero stands straight along +x, so the first lane of the creep vector is the
            // whole horizontal step; 1e-6 leaves room for rounding.
            EXPECT_LE(r.f32(kVuduzaMineRow, vmnp::kCreep), 0.05f + 1e-6f) << c.what;
            // Eight bytes on is the z lane of the creep vector. It may pull the mine down by up to
            // 0.05 a tick but may not lift it.
            EXPECT_LE(r.f32(kVuduzaMineRow, vmnp::kCreep + 8), 0.0f) << "never upward: " << c.what;
            EXPECT_GE(r.f32(kVuduzaMineRow, vmnp::kCreep + 8), -0.05f) << c.what;
        } else {
            EXPECT_EQ(x, 100.0f) << c.what;
        }
        EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaMineRow, vmnp::kHeavy), 0u) << c.what;
    }
    // Crept right up to the hero: still no heavy blast armed.
    VuduzaMineRig close;
    close.armed(kVuduzaMineRow, 100, 100);
    // Half a unit away is inside the range that sets off a falling mine, yet an armed one neither
    // blows up nor sets its heavy flag for the hero.
    close.arena.hero_at(100.5f, 100, test::kZideva2Ground);
    for (int i = 0; i < 60; ++i) close.tick();
    EXPECT_EQ(pvar_read_u32(close.t(), kVuduzaMineRow, vmnp::kHeavy), 0u);
    EXPECT_EQ(close.m().state, vmns::kArmed);
}

TEST(VuduzaMine, CreepingUpToADecoyArmsTheHeavyBlastForTheNextTick) {
    VuduzaMineRig r;
    r.armed(kVuduzaMineRow, 100, 100);
    r.arena.level.hero.state_kind = 24;  // the hero is no target
    MobyRecord& decoy = r.m(test::kZideva2FirstScenery);
    decoy.class_id = kMineDecoyClass;
    decoy.state = 3;
    decoy.position = mine_point(101.5f, 100, test::kZideva2Ground);
    r.tick();
    // The blast check of a tick comes before its creep. The flag set by this creep is therefore
    // first seen by the check of the next tick.
    EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaMineRow, vmnp::kHeavy), 1u);
    EXPECT_EQ(r.m().state, vmns::kArmed);
    EXPECT_EQ(r.heavy_blasts(), 0u);
    r.tick();
    EXPECT_EQ(r.m().state, vmns::kInert);
    EXPECT_EQ(r.heavy_blasts(), 1u) << "the heavy blast";
}

// ---- Blast check --------------------------------------------------------------------------------

TEST(VuduzaMine, BlastCheckCausesAndTheStatesItSkips) {
    enum class Cause { kNone, kFuseOut, kFuseZero, kHit, kDeadHit, kHeroNear, kTouched, kHeavy, kHold };
    const struct {
        const char* what;
        uint8_t state;
        Cause cause;
        uint8_t after;
        bool blast;
    } cases[] = {
        {"falling, nothing", vmns::kFalling, Cause::kNone, vmns::kFalling, false},
        {"falling, fuse runs out", vmns::kFalling, Cause::kFuseOut, vmns::kInert, true},
        {"falling, fuse of 0", vmns::kFalling, Cause::kFuseZero, vmns::kInert, true},
        {"rolling, hit", vmns::kRolling, Cause::kHit, vmns::kInert, true},
        {"rolling, hit of kind 2", vmns::kRolling, Cause::kDeadHit, vmns::kRolling, false},
        {"falling, hero within 2", vmns::kFalling, Cause::kHeroNear, vmns::kInert, true},
        {"rolling, hero within 2", vmns::kRolling, Cause::kHeroNear, vmns::kRolling, false},
        {"armed, hero within 2", vmns::kArmed, Cause::kHeroNear, vmns::kArmed, false},
        {"armed, touched", vmns::kArmed, Cause::kTouched, vmns::kInert, true},
        {"armed, heavy flag", vmns::kArmed, Cause::kHeavy, vmns::kInert, true},
        {"state 9, fuse runs out", 9, Cause::kFuseOut, vmns::kInert, true},
        {"fresh, fuse of 0", vmns::kFresh, Cause::kFuseZero, vmns::kInert, false},
        {"rig wait, fuse runs out", vmns::kRigWait, Cause::kFuseOut, vmns::kRigWait, false},
        {"inert, hit", vmns::kInert, Cause::kHit, vmns::kInert, false},
        {"falling, hero held", vmns::kFalling, Cause::kHold, vmns::kInert, false},
        {"armed, hero held", vmns::kArmed, Cause::kHold, vmns::kInert, false},
        {"rig wait, hero held", vmns::kRigWait, Cause::kHold, vmns::kRigWait, false},
    };
    for (const auto& c : cases) {
        VuduzaMineRig r;
        // At height 40 over a floor of 20, one tick can't bring the mine down, so a change of
        // state in a falling case comes from the cause under test.
        r.thrown(kVuduzaMineRow, mine_point(100, 100, 40), mine_point(0, 0, 0, 0), 20.0f, 50);
        r.m().state = c.state;
        // Not zero, so a rolling mine doesn't arm within the single tick: -0.05 goes to -0.048611.
        // For a falling mine the same word is a downward speed, which takes it to about 39.95.
        pvar_write_f32(r.t(), kVuduzaMineRow, vmnp::kRoll, mine_word(-0.05f));
        switch (c.cause) {
            case Cause::kNone: break;
            // A fuse of 1 runs out during this tick, and one already at 0 must blow up as well
            // instead of wrapping round to a huge count.
            case Cause::kFuseOut: pvar_write_u32(r.t(), kVuduzaMineRow, vmnp::kFuse, 1); break;
            case Cause::kFuseZero: pvar_write_u32(r.t(), kVuduzaMineRow, vmnp::kFuse, 0); break;
            case Cause::kHit: r.hit(kVuduzaMineRow, 0x10000); break;
            case Cause::kDeadHit: r.hit(kVuduzaMineRow, 0x10000, 2); break;
            // The mine is at height 40 and the hero at 20, yet this counts as within 2: the
            // distance is taken in the plane, here 1.5.
            case Cause::kHeroNear: r.arena.hero_at(101.5f, 100, 20); break;
            case Cause::kTouched:
                r.arena.level.hero.collision_hit_kind = 1;
                // The contact has to name this mine's own row.
                r.arena.level.hero.collision_hit_moby = kVuduzaMineRow;
                break;
            case Cause::kHeavy: pvar_write_u32(r.t(), kVuduzaMineRow, vmnp::kHeavy, 1); break;
            // The hero's hold turns the mine inert without a blast, so the seed must stay as it
            // was.
            case Cause::kHold: r.arena.level.hero.state = 114; break;
        }
        const uint32_t seed = r.arena.level.seed;
        r.tick();
        EXPECT_EQ(r.m().state, c.after) << c.what;
        EXPECT_EQ(r.arena.level.seed != seed, c.blast) << "a blast draws for its effects: " << c.what;
        // Mines that started inert are left out: thrown() gave them 0x1000, and their tick doesn't
        // rewrite the flags.
        if (c.after == vmns::kInert && c.state != vmns::kInert) {
            EXPECT_EQ(r.m().flags & 0x1041u, 0x41u) << c.what;
        }
        const bool heavy = c.cause == Cause::kTouched || c.cause == Cause::kHeavy;
        EXPECT_EQ(r.heavy_blasts(), heavy ? 1u : 0u) << c.what;
        EXPECT_EQ(r.arena.level.rig->neighbours.sphere_asked.size(), heavy ? 1u : 0u)
            << "the light blast asks nobody: " << c.what;
        // States 1 to 3 and those above 5 run the blast check, so the unnamed state 9 does, while
        // 0, 4 and 5 are skipped.
        const bool checked = (c.state >= 1 && c.state <= 3) || c.state > 5;
        if (checked && c.cause != Cause::kHold) {
            EXPECT_EQ(r.m().damage_slot, 255) << c.what;
        }
    }
}

TEST(VuduzaMine, TheHeavyBlastHitsAroundTheMineWhereItStands) {
    VuduzaMineRig r;
    // Away from the usual (100, 100), so a blast centred on a fixed or stale point would be
    // noticed.
    r.armed(kVuduzaMineRow, 103, 97);
    pvar_write_u32(r.t(), kVuduzaMineRow, vmnp::kHeavy, 1);
    r.tick();
    ASSERT_EQ(r.heavy_blasts(), 1u);
    for (const auto& q : r.arena.level.rig->neighbours.sphere_asked) {
        if (q.radius.to_host() != 1.5f) continue;
        EXPECT_EQ(q.centre.x.to_host(), 103.0f);
        EXPECT_EQ(q.centre.y.to_host(), 97.0f);
    }
    EXPECT_EQ(r.m().state, vmns::kInert);
    EXPECT_EQ(pvar_read_u32(r.t(), kVuduzaMineRow, vmnp::kHeavy), 1u) << "the flag is the thrower's to clear";
}

// The heavy blast's shells are three times the light one's, and both blasts
// play the mine's class sound 1.
TEST(VuduzaMine, TheHeavyBlastsShellsAreThreeTimesTheLightOnes) {
    // Blows up one mine in a fresh rig and returns the sizes of its shells. The light blast comes
    // from a fuse of 0, the heavy one from the flag.
    const auto shells = [](bool heavy, float view_x = 60.0f) {
        VuduzaMineRig r;
        // Moving the hero is also what changes the viewing distance here: 60 gives 40 units, 95
        // gives 5.
        r.arena.hero_at(view_x, 100, test::kZideva2Ground);
        MobySpawnTemplate shell;
        shell.scale = mine_word(1.0f);
        r.arena.level.classes->templates[112] = shell;
        r.armed(kVuduzaMineRow, 100, 100);
        if (heavy) pvar_write_u32(r.t(), kVuduzaMineRow, vmnp::kHeavy, 1);
        else pvar_write_u32(r.t(), kVuduzaMineRow, vmnp::kFuse, 0);
        r.tick();
        std::vector<float> sizes;  // in the order spawned
        // Spawned mobys take rows from first_dynamic on; the state test leaves out rows that
        // aren't live.
        for (uint64_t row = r.t().first_dynamic; row < r.t().size(); ++row)
            if (r.m(row).class_id == 112 && r.m(row).state < 128) sizes.push_back(r.f32(row, 24));
        for (uint64_t row = r.t().first_dynamic; row < r.t().size(); ++row)
            EXPECT_NE(r.m(row).class_id, 122) << "no debris mobys: " << heavy;
        bool sound = false;
        for (const MobyEvent& e : r.game().moby_events) sound |= e.slot == kVuduzaMineRow && e.sound == 1;
        EXPECT_TRUE(sound) << heavy;
        return sizes;
    };
    const std::vector<float> light = shells(false), heavy = shells(true);
    ASSERT_EQ(light.size(), heavy.size());
    ASSERT_GE(light.size(), 2u) << "a shell and the flash";
    // The pairing by index relies on both blasts spawning the same shells in the same order, which
    // the size check above makes sure of.
    for (size_t i = 0; i < light.size(); ++i) EXPECT_EQ(heavy[i], 3.0f * light[i]) << i;
    // Seen from within 9 units the far shells stay away.
    EXPECT_EQ(shells(false, 95.0f).size(), light.size() - 2);
    EXPECT_EQ(shells(true, 95.0f).size(), heavy.size() - 2);
}

// ---- Headless ---------------------------------------------------------------------------------------

// The six mines thrown by turns from the boss toward a hero walking about the
// ground, every 50 ticks the last inert one, with fuses of 5 to 15 seconds;
// a decoy stands among them. 900 ticks through the routine table, the
// animation advanced first.
struct VuduzaMineRun {
    VuduzaMineRig rig;
    uint32_t thrown = 0;
    uint32_t seen = 0;  // bit s: some mine was in state s after a tick
    VuduzaMineRun() {
        MobyRecord& decoy = rig.m(test::kZideva2FirstScenery);
        decoy.class_id = kMineDecoyClass;
        decoy.state = 3;
        decoy.position = mine_point(110, 103, test::kZideva2Ground);
    }
    void tick(uint64_t t) {
        const float a = static_cast<float>(t) * 0.008f;
        // A circle of radius 10 at 0.008 radians a tick: one round takes about 785 ticks, so the
        // run covers it a little more than once.
        rig.arena.hero_at(108.0f + 10.0f * std::cos(a), 100.0f + 10.0f * std::sin(a), test::kZideva2Ground);
        if (t % 50 == 10) {
            // The decrement sits in the condition because k is unsigned: the body sees the count
            // less 1 down to 0 and the loop ends without wrapping.
            for (uint64_t k = test::kZideva2MineCount; k-- > 0;) {
                const uint64_t row = kVuduzaMineRow + k;
                if (rig.m(row).state != vmns::kInert) continue;
                ++thrown;
                const float b = static_cast<float>(thrown) * 1.3f;
                const float vx = 0.06f * std::cos(b), vy = 0.06f * std::sin(b);
                // The fuse is 300 ticks plus 60 for each unit of thrown % 11. The first throw gets
                // 360, the tenth 900 and the eleventh 300.
                rig.thrown(row, mine_point(108, 100, 30), mine_point(vx, vy, 0.05f, 0), test::kZideva2Ground + 0.75f,
                           300 + 60 * (thrown % 11));
                break;
            }
        }
        ServicesContext ctx = rig.arena.context();
        ++rig.arena.frame;
        const auto routines = unit_routines();
        for (uint64_t k = 0; k < test::kZideva2MineCount; ++k) {
            const uint64_t row = kVuduzaMineRow + k;
            // Flag 0x40 stops the animation. Inert mines carry it, so they are skipped here but
            // still updated below.
            if ((rig.t()[row].flags & 0x40u) == 0) moby_anim_advance(ctx, row);
            routines[kMineRegistryRow](ctx, row);
            seen |= 1u << rig.m(row).state;
        }
    }
};

// The fields and their order are part of the pinned values, so adding, dropping or moving one
// changes all the digests.
void vuduza_mine_digest(Digest& d, const std::unique_ptr<VuduzaMineRun>& r) {
    const test::MobyRunLevel& l = r->rig.arena.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.flags, m.kept_in_grid, m.anim.target_sequence, m.pvars);
    d.add(l.game.damage_table.head);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()));
    // The seed shows an extra or missing random draw even when nothing else has changed yet.
    d.add(l.seed);
}

const test::GoldenDigests kVuduzaMineGoldens[] = {
    {"VuduzaMine", 900, 0x343afc5faaace05d,
     {0xe61a83e4bae3cc14, 0xa73704d9d0efd48f, 0x78d5eb5047eb1865, 0x3b3eb2a4c492bbb8, 0xd58fcd2539614299,
      0x49072774c4a8f329, 0x3063b8a6092b18a3, 0x439963c77d7b0ec7, 0x429920950a059f90, 0xdda832cac16f09f4,
      0xf844acfd006e848e, 0x963b419d1846059b, 0x229d8e9cc51775ab, 0xc116d15ca6856326, 0xf9b56a0801cabf19,
      0x8d63143cdd2be3f9}},
};

TEST(VuduzaMineHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] {
        auto r = std::make_unique<VuduzaMineRun>();
        // Their first tick: inert.
        for (uint64_t k = 0; k < test::kZideva2MineCount; ++k) r->rig.tick(kVuduzaMineRow + k);
        return r;
    };
    const auto tick = [](std::unique_ptr<VuduzaMineRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_mine_digest, 900);
    // Two runs from separate builds must agree before the pinned values mean anything. This tells
    // a run that isn't repeatable from one whose behaviour has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_mine_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVuduzaMineGoldens, "VuduzaMine", digests));
    // Guards against a run in which hardly anything moves, which would also be repeatable.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The digests don't give back the end state, so a further run is made to look at the states
    // met, the blasts and the throws.
    auto run = build();
    for (uint64_t t = 1; t <= 900; ++t) run->tick(t);
    for (const uint8_t s : {vmns::kFalling, vmns::kRolling, vmns::kArmed, vmns::kInert})
        EXPECT_NE(run->seen & (1u << s), 0u) << "state " << int{s} << " met";
    EXPECT_GT(run->rig.heavy_blasts(), 0u) << "a mine crept up to the decoy";
    EXPECT_GT(run->thrown, 10u) << "mines blew up and were thrown again";
}

}  // namespace
}  // namespace qz::game
