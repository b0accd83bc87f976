// The drones: the ring's slots, the wrap and the turn against plainly
// written models; the squad's cycle with its target search (categories,
// flags, reach, claims, the first free slot) and the assignment to the
// nearest idle drone; the hit test; the strike and its blast; the fade and
// the removal; the freeze in scenes; and six drones round the hero for 600
// ticks pinned to their digests.
#include "qz-game/src/moby_update/classes/drone.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_runtime/groups.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace drone_pv = drone_pvar;
namespace mh = creature_host;

// The nearest float to pi. 6.2831855f, used in the ring formulas below, is exactly twice this
// value, so a full turn and two steps of this constant agree to the bit.
constexpr float kDronePiF = 3.14159265f;
// The numbers only need to be free classes: DroneRig gives them their categories, 7 for 91 and 94,
// 5 for 92, 8 for 93. The drone's rules look at the category for these, not at the class number.
constexpr uint16_t kDroneTargetSeven = 91, kDroneTargetFive = 92, kDroneTargetEight = 93, kDroneShooter = 94;

// Floats are compared by their bits where a result must match exactly; a plain == would take -0
// for 0 and could not match a NaN with itself.
uint32_t drone_bits(float v) { return std::bit_cast<uint32_t>(v); }

// ---- The plain models ---------------------------------------------------------

float plain_drone_wrap(float a) {
    // The range kept is half open: pi itself becomes -pi, while -pi stays. One wrap is made and no
    // more, so 10 comes out as about 3.717, still above pi. A NaN takes this branch too and stays
    // a NaN.
    if (a >= kDronePiF || std::isnan(a)) return (a - kDronePiF) - kDronePiF;
    if (a < -kDronePiF) return (a + kDronePiF) + kDronePiF;
    return a;
}

// Gives the ring angle and the tilt of slot k. The angle runs evenly from -pi at k = 0 to pi at k
// = slots; the tilt uses the same formula on a shuffled slot number and a quarter of the result,
// so it stays within -pi/4 and pi/4.
std::array<float, 2> plain_drone_slot(unsigned k, unsigned slots) {
    // An empty ring divides by 1 in place of 0, so k = 0 gives the angle -pi and no NaN.
    const unsigned n = slots == 0 ? 1 : slots;
    const float slot = float(k) / float(n) * 6.2831855f - kDronePiF;
    const unsigned l = slots + 1;
    // Whole-number division: with fewer than four slots l / 5 is 0 and each drone gets the same
    // tilt. For k = 3 of 9 slots, l is 10, so 2 x 3 mod 10 = 6 and the tilt is (6/9 x 2 pi - pi) /
    // 4, about 0.26.
    const int turn = int(((l / 5) * k) % l);
    return {slot, (float(turn) / float(n) * 6.2831855f - kDronePiF) * 0.25f};
}

TEST(DroneMaths, TheRingSlotsMatchThePlainModel) {
    // k runs from 0 to one past the last slot, outside the 1 to slots that a ring uses, and slots
    // starts at 0, so the edges of the formula are pinned along with its ordinary values.
    for (unsigned slots = 0; slots <= 20; ++slots)
        for (unsigned k = 0; k <= slots + 1; ++k) {
            const auto got = drone_ring_slot(static_cast<uint8_t>(k), static_cast<uint8_t>(slots));
            const auto want = plain_drone_slot(k, slots);
            ASSERT_EQ(drone_bits(got[0]), drone_bits(want[0])) << slots << " " << k;
            ASSERT_EQ(drone_bits(got[1]), drone_bits(want[1])) << slots << " " << k;
        }
    // A ring of three: the slots at -pi/3, pi/3 and pi in update order, all
    // tilted by -pi/4 ((4 / 5) x k mod 4 is 0).
    const float third = kDronePiF / 3.0f;
    const std::array<float, 3> slots = {-third, third, kDronePiF};
    for (uint8_t k = 1; k <= 3; ++k) {
        const auto s = drone_ring_slot(k, 3);
        EXPECT_NEAR(s[0], slots[k - 1], 1e-6f) << int(k);
        EXPECT_NEAR(s[1], -kDronePiF / 4.0f, 1e-6f) << int(k);
    }
    // Nine slots: (10 / 5) x k mod 10 turns the tilt with the slot.
    EXPECT_NEAR(drone_ring_slot(3, 9)[1], (6.0f / 9.0f * 6.2831855f - kDronePiF) * 0.25f, 1e-6f);
}

TEST(DroneMaths, TheWrapTakesTwoPiOnceAsTwoStepsOfPi) {
    struct Case {
        float in;
        float out;
    };
    // Both ends of the range are here: pi has to wrap to -pi, and -pi has to stay as it is. The
    // results are spelled out as two separate steps because each step rounds, and the comparison
    // is by bits.
    const Case cases[] = {
        {1.0f, 1.0f},
        {kDronePiF, (kDronePiF - kDronePiF) - kDronePiF},
        {4.0f, (4.0f - kDronePiF) - kDronePiF},
        {-kDronePiF, -kDronePiF},
        {-4.0f, (-4.0f + kDronePiF) + kDronePiF},
        {10.0f, (10.0f - kDronePiF) - kDronePiF},  // once only
    };
    for (const Case& c : cases) EXPECT_EQ(drone_bits(drone_wrap(c.in)), drone_bits(c.out)) << c.in;
    EXPECT_TRUE(std::isnan(drone_wrap(std::nanf(""))));
    std::mt19937 gen(479);
    // The range reaches past 3 pi (about 9.42) on both sides, so it also draws angles that one
    // wrap does not bring back into range. The exact draws don't matter, since each one is
    // compared with the model.
    std::uniform_real_distribution<float> any(-12.0f, 12.0f);
    for (int i = 0; i < 5000; ++i) {
        const float a = any(gen);
        ASSERT_EQ(drone_bits(drone_wrap(a)), drone_bits(plain_drone_wrap(a))) << a;
    }
}

// ---- The rig ---------------------------------------------------------------------

struct DroneRig : test::UnitArena {
    // The rig owns the particle system and the context gets a bare pointer to it, so the context
    // must not be used after the rig is gone.
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    explicit DroneRig(int statics = 12) : UnitArena(statics) {
        ctx.particles = particles.get();
        // Many expected numbers below rest on this point: launch positions, ring centres, heights
        // and the reach of the search are all worked out from a hero at (100, 100, 9).
        hero_at(100, 100, 9);
        tpl(kDroneClass, 0, 0.5f, 1);
        tpl(kDroneTargetSeven, 7, 1.0f, 0);
        tpl(kDroneTargetFive, 5, 1.0f, 0);
        tpl(kDroneTargetEight, 8, 1.0f, 0);
        tpl(kDroneShooter, 7, 1.0f, 0);
        tpl(848, 8, 1.0f, 0);
        tpl(112, 0, 1.0f, 0);  // the blast shell
    }
    // Replaces the whole template of the class, so a field set on it earlier is lost. A test that
    // needs more than these three fields, such as has_update, has to set it after this call.
    void tpl(uint16_t id, uint32_t category, float scale, uint8_t grid) {
        MobySpawnTemplate t;
        t.kind_word = category;
        t.scale = mh::w(scale);
        t.kept_in_grid = grid;
        level.level.classes->templates[id] = t;
    }
    // A drone in the squad's entry `index`, circling at the point.
    void drone(uint64_t row, size_t index, float x, float y, float z, uint8_t state = 2) {
        // Sets up a squad member by hand without the launch. The squad's period is left alone, so
        // a test must set it to the number of drones it wants the ring to count.
        MobyRecord& m = moby(row);
        m.class_id = kDroneClass;
        m.state = state;
        m.scale = mh::w(0.25f);
        place(row, x, y, z);
        // The block must be sized before anything is written to it, and the assign wipes what was
        // there. Zeros also mean no target, since the target word holds a row plus 1.
        m.pvars.assign(drone_pv::kBlock, 0);
        pvar_write_u16(ctx.table, row, drone_pv::kSquadIndex, static_cast<uint16_t>(index));
        // All ones is the mark for no target class; the drone puts the same value back when it
        // loses its target.
        pvar_write_u32(ctx.table, row, drone_pv::kTargetClass, 0xFFFFFFFFu);
        game().drone_slots.rows.at(index) = row;
    }
    // By default the moby passes the filters of the search for its category. Passing active =
    // false or flags = 0 takes away one condition at a time: category 5 needs flag 0x1000, and
    // most classes need the always-active byte.
    void target(uint64_t row, uint16_t cls, float x, float y, float z, bool active = true, uint16_t flags = 0x1000) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = 1;
        m.always_active = active ? 1 : 0;
        // The flags are added to those the moby has, so passing 0 clears nothing. The cast is
        // needed because | on two 16-bit values gives an int.
        m.flags = static_cast<uint16_t>(m.flags | flags);
        place(row, x, y, z);
        solid(row, 0.5f);
        follow(row);
    }
    uint32_t u(uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
    float fv(uint64_t row, uint64_t at) { return mh::pvar_f32(ctx.table, row, at); }
    void update(uint64_t row) { drone_update(ctx, row); }
    // The claims share one array with the squad and start right after its six entries, so claim 0
    // is rows[6]. A claim holds the plain row, while a drone's target word holds row + 1: a target
    // in row 4 shows as claim 4 and target 5.
    std::optional<uint64_t> claim(size_t i) { return game().drone_slots.rows.at(kDroneSquad + i); }
};

// ---- The squad's launch ------------------------------------------------------------

// The hero moby faces 30 degrees round, leaning a little: a drone launches
// at the sum of its forward and up rows from it.
void drone_launch_pose(DroneRig& r) {
    // The matrix has four words to a row, so words 0 and 1 belong to row 0 and words 8 to 10 to
    // row 2. With c = 0.866 and s = 0.5 the two rows add up to (1.066, 0.4, 1.0), which puts a
    // launched drone at about (101.066, 100.4, 10).
    MobyRecord& hero = r.moby(r.ctx.hero_slot);
    const float c = std::cos(kDronePiF / 6.0f), s = std::sin(kDronePiF / 6.0f);
    hero.matrix = {};
    hero.matrix[0] = mh::w(c);
    hero.matrix[1] = mh::w(s);
    hero.matrix[8] = mh::w(0.2f);
    hero.matrix[9] = mh::w(-0.1f);
    hero.matrix[10] = mh::w(1.0f);
    // A value easy to recognise, so that the launch test can see that each drone took its render
    // word from the hero moby.
    hero.render_word = 0x00C0FFEEu;
}

TEST(DroneLaunch, FillsTheSquadUpToSixLinkedInTurn) {
    DroneRig r;
    ASSERT_TRUE(r.ctx.hero_found);
    drone_launch_pose(r);
    // Entries 0 and 2 are taken and the period says two, so the launch has four drones to add and
    // must put them in the gaps 1, 3, 4 and 5, not append them after the highest entry.
    r.drone(1, 0, 101, 100, 10);
    r.drone(2, 2, 99, 100, 10);
    r.game().drone_slots.period = 2;
    // Free slots holding an old block: the launch writes every field it owns.
    for (uint64_t row = 3; row < r.ctx.table.size(); ++row)
        if (r.moby(row).state == moby_state::kFree) r.moby(row).pvars.assign(drone_pv::kBlock, 0xAB);
    const float c = std::cos(kDronePiF / 6.0f), s = std::sin(kDronePiF / 6.0f);
    ASSERT_TRUE(spawn_chained_projectiles(r.ctx, 0.5f));
    EXPECT_EQ(r.game().drone_slots.period, 6);
    std::vector<uint64_t> launched;
    // Rows 1 and 2 are the drones placed by hand. A state of 128 or more does not count as alive,
    // which leaves out rows that only hold an old class.
    for (uint64_t row = 0; row < r.ctx.table.size(); ++row)
        if (row > 2 && r.moby(row).class_id == kDroneClass && r.moby(row).state < 128) launched.push_back(row);
    ASSERT_EQ(launched.size(), 4u);
    const std::array<size_t, 4> entries = {1, 3, 4, 5};
    // The link holds the row launched before plus 1, and 0 for the first. The rows were gathered
    // in ascending order, so this also checks that the launches took the free slots from the
    // lowest up.
    uint64_t previous = 0;
    for (size_t k = 0; k < launched.size(); ++k) {
        const uint64_t row = launched[k];
        const MobyRecord& m = r.moby(row);
        EXPECT_EQ(m.state, 2) << k;
        EXPECT_EQ(m.reserved_word, 511) << k;
        EXPECT_EQ(m.spawn_mark, 255) << k;
        EXPECT_EQ(m.reward_slot, 0) << k;
        EXPECT_EQ(m.render_word, 0x00C0FFEEu) << k << ": the hero moby's";
        ASSERT_GE(m.pvars.size(), drone_pv::kBlock) << k;
        EXPECT_NEAR(mh::f(m.position.x), 100.0f + (c + 0.2f), 1e-5f) << k;
        EXPECT_NEAR(mh::f(m.position.y), 100.0f + (s - 0.1f), 1e-5f) << k;
        EXPECT_EQ(mh::f(m.position.z), 10.0f) << k;
        EXPECT_EQ(r.u(row, drone_pv::kChainLink), previous) << k << ": the one launched before";
        previous = row + 1;
        EXPECT_EQ(m.pvars[drone_pv::kSquadIndex], entries[k]) << k;
        EXPECT_EQ(r.game().drone_slots.rows.at(entries[k]), row) << k;
        EXPECT_EQ(m.pvars[drone_pv::kSpawnByte], 100) << k;
        // The offset from the hero is turned into ring terms: (1.066, 0.4) gives an angle of about
        // 0.36 and a flat length of about 1.139, and the rise of 1.0 over that length a tilt of
        // about 0.72. The drone thus starts its circling from where it was launched.
        const float ox = c + 0.2f, oy = s - 0.1f, flat = std::sqrt(ox * ox + oy * oy);
        EXPECT_NEAR(r.fv(row, drone_pv::kRingAngle), std::atan2(oy, ox), 1e-5f) << k;
        EXPECT_NEAR(r.fv(row, drone_pv::kTilt), std::atan2(1.0f, flat), 1e-5f) << k;
        EXPECT_NEAR(r.fv(row, drone_pv::kRadiusFactor), flat, 1e-5f) << k;
        EXPECT_EQ(r.fv(row, drone_pv::kHeight), 9.0f) << k << ": the hero's height";
        EXPECT_EQ(r.fv(row, drone_pv::kDisplacement), 0.25f * std::cos(0.5f)) << k;
        EXPECT_EQ(r.fv(row, drone_pv::kDisplacement + 4), 0.25f * std::sin(0.5f)) << k;
        EXPECT_EQ(r.fv(row, drone_pv::kDisplacement + 8), 0.25f) << k;
        EXPECT_EQ(r.fv(row, drone_pv::kDisplacement + 12), 0.0f) << k;
    }
    // Six alive: nothing more.
    const DroneSlots squad = r.game().drone_slots;
    EXPECT_FALSE(spawn_chained_projectiles(r.ctx, 0.5f));
    EXPECT_EQ(r.game().drone_slots, squad);
}

// A launched drone is updated wherever the view is: the frame's update
// order takes every one of them with the view far away.
TEST(DroneLaunch, LaunchedDronesAreUpdatedFarFromTheView) {
    DroneRig r;
    // The rig's template leaves this at its default, so it is set here, before the launch builds
    // the drones from the template.
    r.level.level.classes->templates[kDroneClass].has_update = 1;
    ASSERT_TRUE(spawn_chained_projectiles(r.ctx, 0.0f));
    const Ps2Vec far_view{mh::w(900.0f), mh::w(-700.0f), mh::w(400.0f), mh::w(1.0f)};
    const UpdateOrder order = moby_update_order(r.ctx.table, far_view, MobyGroupTable{});
    size_t drones = 0;
    for (uint64_t row = 0; row < r.ctx.table.size(); ++row) {
        const MobyRecord& m = r.moby(row);
        if (m.class_id != kDroneClass || m.state >= 128) continue;
        ++drones;
        EXPECT_EQ(m.activation_distance, 255) << row;
        // The order is searched for the row itself, because it is a list of rows to update and a
        // row missing from it would get no tick.
        EXPECT_NE(std::find(order.order.begin(), order.order.end(), row), order.order.end()) << row;
    }
    // Without this count the loop would pass with no drone launched at all.
    EXPECT_EQ(drones, kDroneSquad);
}

TEST(DroneLaunch, NoHeroMobyOrAFullSquadTableLaunchesAsTheRulesSay) {
    {
        DroneRig r;
        r.ctx.hero_found = false;
        EXPECT_FALSE(spawn_chained_projectiles(r.ctx, 0.0f));
        EXPECT_EQ(r.game().drone_slots.period, 0);
    }
    {
        // A hero row at the table's end is no hero moby either.
        DroneRig r;
        // One past the last row: hero_found is still true here, so the launch has to check the row
        // against the table's size before it reads the moby.
        r.ctx.hero_slot = r.ctx.table.size();
        EXPECT_FALSE(spawn_chained_projectiles(r.ctx, 0.0f));
        EXPECT_EQ(r.game().drone_slots.period, 0);
    }
    {
        // Six alive already: none launched, and it says so.
        DroneRig r;
        // The squad entries are all empty here, so it is the period that stops the launch, not the
        // table. The last part of this test turns it round: full entries with a period of 5 still
        // launch one.
        r.game().drone_slots.period = kDroneSquad;
        // A copy of the whole table, so that a refused launch is shown to have changed no moby.
        const MobyArray before = r.ctx.table;
        EXPECT_FALSE(spawn_chained_projectiles(r.ctx, 0.0f));
        EXPECT_EQ(r.game().drone_slots.period, kDroneSquad);
        EXPECT_EQ(r.ctx.table, before);
    }
    {
        // A hero moby without rows: the drone starts on the hero, its angle,
        // tilt and radius all 0.
        DroneRig r;
        r.moby(r.ctx.hero_slot).matrix = {};
        // With five counted, exactly one is launched, and with the entries empty it lands in entry
        // 0, which is read back below.
        r.game().drone_slots.period = 5;
        ASSERT_TRUE(spawn_chained_projectiles(r.ctx, 0.0f));
        const uint64_t row = *r.game().drone_slots.rows.at(0);
        EXPECT_EQ(mh::f(r.moby(row).position.x), 100.0f);
        EXPECT_EQ(mh::f(r.moby(row).position.z), 9.0f);
        EXPECT_EQ(r.fv(row, drone_pv::kTilt), 0.0f);
        EXPECT_EQ(r.fv(row, drone_pv::kRingAngle), 0.0f);
        EXPECT_EQ(r.fv(row, drone_pv::kRadiusFactor), 0.0f);
    }
    // Every squad entry taken while the ring counts five: the one launched
    // holds index 6 and enters no entry.
    DroneRig r;
    drone_launch_pose(r);
    for (size_t i = 0; i < kDroneSquad; ++i) r.drone(1 + i, i, 100, 100, 10);
    r.game().drone_slots.period = 5;
    ASSERT_TRUE(spawn_chained_projectiles(r.ctx, 0.0f));
    EXPECT_EQ(r.game().drone_slots.period, 6);
    uint64_t launched = 0, count = 0;
    // Rows 1 to 6 hold the drones placed by hand, so a living drone from row 7 on is the one just
    // launched.
    for (uint64_t row = 7; row < r.ctx.table.size(); ++row)
        if (r.moby(row).class_id == kDroneClass && r.moby(row).state < 128) {
            launched = row;
            ++count;
        }
    ASSERT_EQ(count, 1u);
    // Index 6 stands for no entry. In the shared array it would be claim 0, so the launch must not
    // store the row there; the two loops below check that the six entries and the claims are as
    // they were.
    EXPECT_EQ(r.moby(launched).pvars[drone_pv::kSquadIndex], kDroneSquad);
    for (size_t i = 0; i < kDroneSquad; ++i) EXPECT_EQ(r.game().drone_slots.rows.at(i), 1 + i);
    for (size_t i = kDroneSquad; i < r.game().drone_slots.rows.size(); ++i)
        EXPECT_FALSE(r.game().drone_slots.rows.at(i).has_value()) << i << ": the claims are not squad entries";
}

// The launch point: the hero moby's position plus rows 0 and 2 of its world
// matrix on x, y and z; row 1 and the rows' fourth words take no part.
TEST(DroneLaunch, TheLaunchPointAddsRowsZeroAndTwo) {
    DroneRig r;
    MobyRecord& hero = r.moby(r.ctx.hero_slot);
    // The values are sums of powers of two, so the additions are exact and can be compared with
    // ==. The hero at (100, 100, 9) gives (100.625, 100.125, 9.25); the 7s and the fourth words 3
    // and 5 would shift the point visibly if they were taken in.
    const std::array<float, 12> rows = {0.5f, -0.25f, 0.75f, 3.0f,     // row 0
                                        7.0f, 7.0f,   7.0f,  7.0f,     // row 1
                                        0.125f, 0.375f, -0.5f, 5.0f};  // row 2
    for (size_t k = 0; k < rows.size(); ++k) hero.matrix[k] = mh::w(rows[k]);
    const std::array<float, 3> at{mh::f(hero.position.x), mh::f(hero.position.y), mh::f(hero.position.z)};
    r.game().drone_slots.period = 5;
    ASSERT_TRUE(spawn_chained_projectiles(r.ctx, 0.0f));
    const MobyRecord& m = r.moby(*r.game().drone_slots.rows.at(0));
    EXPECT_EQ(mh::f(m.position.x), at[0] + (0.5f + 0.125f));
    EXPECT_EQ(mh::f(m.position.y), at[1] + (-0.25f + 0.375f));
    EXPECT_EQ(mh::f(m.position.z), at[2] + (0.75f + -0.5f));
}

// Launched from an empty squad, the six take their ring round the hero and
// keep to it.
TEST(DroneLaunch, ALaunchedSquadCirclesTheHero) {
    DroneRig r;
    drone_launch_pose(r);
    ASSERT_TRUE(spawn_chained_projectiles(r.ctx, 0.0f));
    std::vector<uint64_t> rows;
    for (size_t i = 0; i < kDroneSquad; ++i) rows.push_back(*r.game().drone_slots.rows.at(i));
    std::array<float, kDroneSquad> angle{};
    // Every drone is updated in each tick, in the order of the entries. The ring slot of a drone
    // follows from its place in that order, so leaving one out or swapping them would hand the
    // slots to other drones.
    for (int t = 0; t < 240; ++t)
        for (const uint64_t row : rows) r.update(row);
    for (size_t i = 0; i < rows.size(); ++i) {
        const MobyRecord& m = r.moby(rows[i]);
        EXPECT_EQ(m.state, 2) << i;
        // The ring's centre: the hero moved along the x and y of his up row.
        const float dx = mh::f(m.position.x) - 100.2f, dy = mh::f(m.position.y) - 99.9f;
        // The radius factor moves 5 percent of the way to 1 each tick, so the 1.139 it starts with
        // after the launch is as good as 1 after 240 ticks. The slack of 0.2 is for the tilt of
        // the ring and the drone's lag behind its goal.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.0f, 0.2f) << i << ": on the ring";
        angle[i] = std::atan2(dy, dx);
    }
    // Spread round the ring, not bunched where they were launched.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(std::fabs(angle[i] - angle[0]), 0.3f) << i;
}

// ---- The squad's cycle -------------------------------------------------------------

TEST(DroneSquad, ANewCycleSearchesAndSendsTheNearestIdleDrone) {
    DroneRig r;
    r.drone(1, 0, 104, 100, 10);
    r.drone(2, 1, 96, 100, 10);
    r.drone(3, 2, 100, 104, 10);
    DroneSlots& s = r.game().drone_slots;
    s.period = 3;
    // The counter goes up with each drone's update, not once a tick. When it has reached the
    // period the next update starts a new cycle and sets it back to 1, so one cycle is one update
    // of each drone.
    s.frame_counter = 3;  // the next update starts a cycle
    // Category 7 at 5.0: the nearest that passes.
    r.target(4, kDroneTargetSeven, 95, 100, 9);
    // Category 5 at 2.0 without flag 0x1000: left.
    r.target(5, kDroneTargetFive, 102, 100, 9, true, 0);
    // Category 8 at 5.9, class 848 without the always-active byte: passes.
    r.target(6, 848, 100, 105.9f, 9, false);
    // Category 7 at 3.0 without the always-active byte: left.
    r.target(7, kDroneTargetSeven, 100, 97, 9, false);
    // Category 7 at 5.4: beyond its reach of 5.3.
    r.target(8, kDroneTargetSeven, 105.4f, 100, 9);
    const size_t events = r.game().moby_events.size();
    const uint32_t seed = r.ctx.seed;

    // Of the five mobys two pass, row 4 at 5.0 and row 6 at 5.9. The reach depends on the
    // category: 5.9 is near enough for category 8, while 5.4 is too far for category 7. The nearer
    // one is dealt with first.
    r.update(1);
    EXPECT_EQ(s.frame_counter, 1);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(drone_bits(mh::f(s.phase)), drone_bits(0.05f));
    // Drone 2 (x 96) is the nearest to the target in x and y.
    EXPECT_EQ(r.moby(2).state, 3);
    // Row 4 plus 1. Drone 2 is 1 away from the target at (95, 100), drone 3 about 6.4 and drone 1
    // 9 away.
    EXPECT_EQ(r.u(2, drone_pv::kTarget), 5u);
    EXPECT_EQ(r.u(2, drone_pv::kTargetClass), kDroneTargetSeven);
    EXPECT_EQ(r.fv(2, drone_pv::kTargetPoint), 95.0f);
    EXPECT_EQ(r.u(1, drone_pv::kTarget), 0u);
    EXPECT_EQ(r.claim(0), std::optional<uint64_t>{4});
    EXPECT_FALSE(r.claim(1));
    // The sound is the updating drone's: one draw picks 0, 2 or 3.
    ASSERT_EQ(r.game().moby_events.size(), events + 1);
    // The generator is run on a copy of the seed taken before the update, so the test sees the
    // draw that the update made. The mask clears the top bit before the remainder picks one of the
    // three sounds.
    uint32_t draw = seed;
    const uint32_t step = rand_next(draw);
    const std::array<int32_t, 3> sounds = {0, 2, 3};
    EXPECT_EQ(r.game().moby_events.back().sound, sounds.at((step & 0x7FFFFFFFu) % 3u));
    EXPECT_EQ(r.game().moby_events.back().slot, 1u);

    // The next two drones update within the cycle: no search.
    r.update(2);
    r.update(3);
    EXPECT_EQ(s.frame_counter, 3);
    EXPECT_EQ(r.moby(1).state, 2);
    // The next cycle keeps drone 2's target claimed and sends another drone
    // to the class-848 moby.
    r.update(1);
    EXPECT_EQ(r.claim(0), std::optional<uint64_t>{4});
    EXPECT_EQ(r.claim(1), std::optional<uint64_t>{6});
    // Either of the two idle drones may be sent, since both have moved since the first cycle and
    // the nearer one is not worked out here. 7 is row 6 plus 1.
    const bool sent = r.u(1, drone_pv::kTarget) == 7u || r.u(3, drone_pv::kTarget) == 7u;
    EXPECT_TRUE(sent);
    EXPECT_NE(r.u(2, drone_pv::kTarget), 7u) << "two drones never share a target";
}

TEST(DroneSquad, TheSearchStopsAtTheFirstFreeSlotAndSkipsWhatItCannotSee) {
    struct Case {
        const char* what;
        bool free_slot_before;
        bool wall;
        uint64_t expected;  // target row + 1, 0 none
    };
    const Case cases[] = {
        {"seen", false, false, 6},
        {"a free slot before it", true, false, 0},
        {"behind the wall", false, true, 0},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(1, 0, 100, 150, 10);
        r.game().drone_slots.period = 1;
        // A squad of one with the counter at the period: the single update below starts the cycle,
        // searches and sends the drone all in one.
        r.game().drone_slots.frame_counter = 1;
        // Both places are 4 units from the hero, so the wall between y 158 and y 162 is the only
        // difference. The reach is measured from the hero: in the first case the drone stands at y
        // 150, 46 away from a target it still takes.
        const float y = c.wall ? 162.0f : 104.0f;
        r.hero_at(100, c.wall ? 158.0f : 100.0f, 9);
        r.target(5, kDroneTargetEight, 100, y, 9);
        // Row 4 comes right before the target's row. The search treats the first free slot as the
        // end of the table, so the target behind it is not found although nothing about it has
        // changed.
        if (c.free_slot_before) r.moby(4).state = moby_state::kFree;
        r.update(1);
        EXPECT_EQ(r.u(1, drone_pv::kTarget), c.expected) << c.what;
    }
}

// Of the targets in reach the nearest that can be seen is taken, whatever
// their order in the table; of equal distances the first row.
TEST(DroneSquad, TheSearchTakesTheNearestSeenTargetAndTheFirstOfEqualOnes) {
    struct Spot {
        float x, y;
    };
    struct Case {
        const char* what;
        Spot hero, row5, row6;
        uint64_t expected;  // target row + 1
    };
    // In the last case row 5 is 4 away behind the wall and row 6 is 5 away in plain sight, so the
    // nearer one must be passed over and not end the search. With two targets both 4 away, the
    // lower row wins.
    const Case cases[] = {
        {"the nearer one later in the table", {100, 100}, {100, 104.5f}, {100, 103}, 7},
        {"the nearer one first", {100, 100}, {100, 103}, {100, 104.5f}, 6},
        {"equal distances", {100, 100}, {100, 104}, {104, 100}, 6},
        {"the nearest behind the wall", {100, 158}, {100, 162}, {100, 153}, 7},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(1, 0, 100, 150, 10);
        r.game().drone_slots.period = 1;
        r.game().drone_slots.frame_counter = 1;
        r.hero_at(c.hero.x, c.hero.y, 9);
        r.target(5, kDroneTargetEight, c.row5.x, c.row5.y, 9);
        r.target(6, kDroneTargetEight, c.row6.x, c.row6.y, 9);
        r.update(1);
        EXPECT_EQ(r.u(1, drone_pv::kTarget), c.expected) << c.what;
    }
}

// The dispatched drone asks the creature's capture record: a creature that
// is being pulled, held or caught (its record's state above 0) is no
// target; a free one, or one without a record, is.
TEST(DroneSquad, ACreatureCaughtInItsCaptureRecordIsNoTarget) {
    struct Case {
        const char* what;
        size_t block;
        uint8_t candidate;
        uint16_t state;
        uint64_t expected;  // target row + 1, 0 none
    };
    constexpr uint64_t kRecord = 96;  // capture kind 0's record
    // The state is read as a signed 16-bit word, so 0x8000 is negative and counts as free. A
    // record that does not fit whole in the moby's block is not read, and neither is one on a moby
    // without the candidate byte; both leave the creature a target.
    const Case cases[] = {
        {"free", kRecord + capture_field::kSize, 1, capture_state_value::kFree, 6},
        {"being pulled", kRecord + capture_field::kSize, 1, capture_state_value::kPulled, 0},
        {"stored", kRecord + capture_field::kSize, 1, capture_state_value::kStored, 0},
        {"exempt", kRecord + capture_field::kSize, 1, capture_state_value::kExempt, 0},
        {"a negative word", kRecord + capture_field::kSize, 1, 0x8000, 6},
        {"a block one byte short", kRecord + capture_field::kSize - 1, 1, capture_state_value::kPulled, 6},
        {"not built from a full template", kRecord + capture_field::kSize, 0, capture_state_value::kPulled, 6},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(1, 0, 100, 150, 10);
        r.game().drone_slots.period = 1;
        r.game().drone_slots.frame_counter = 1;
        // Maps the target's class to capture kind 0, whose record lies at kRecord in the moby's
        // block.
        r.game().capture_kinds[kDroneTargetEight] = 0;
        r.target(5, kDroneTargetEight, 100, 104, 9);
        MobyRecord& m = r.moby(5);
        m.hero_candidate = c.candidate;
        m.pvars.assign(c.block, 0);
        if (c.block >= kRecord + capture_field::kSize)
            pvar_write_u16(r.ctx.table, 5, kRecord + capture_field::kState, c.state);
        r.update(1);
        EXPECT_EQ(r.u(1, drone_pv::kTarget), c.expected) << c.what;
    }
}

// Without the always-active byte only classes 848 and 49 are targets.
TEST(DroneSquad, OnlyClasses848And49AreTargetsWithoutTheAlwaysActiveByte) {
    struct Case {
        uint16_t cls;
        bool active;
        uint64_t expected;  // target row + 1, 0 none
    };
    // Class 50 appears twice: left without the byte and taken with it. That shows its category and
    // distance are fine and the byte alone decides.
    const Case cases[] = {
        {848, false, 6}, {49, false, 6}, {50, false, 0}, {kDroneTargetEight, false, 0}, {50, true, 6},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.tpl(49, 8, 1.0f, 0);
        r.tpl(50, 8, 1.0f, 0);
        r.drone(1, 0, 100, 150, 10);
        r.game().drone_slots.period = 1;
        r.game().drone_slots.frame_counter = 1;
        r.target(5, c.cls, 100, 104, 9, c.active);
        r.update(1);
        EXPECT_EQ(r.u(1, drone_pv::kTarget), c.expected) << c.cls << " " << c.active;
    }
}

TEST(DroneSquad, DeadDronesLeaveTheSquadAtTheNextCycle) {
    DroneRig r;
    r.drone(1, 0, 104, 100, 10);
    r.drone(2, 1, 96, 100, 10);
    // A fading drone keeps its squad entry until it is removed, but it no longer adds to the
    // count. With drone 2 gone, entries 0 and 2 stay and the count is 1.
    r.drone(3, 2, 96, 104, 10, 4);  // fading: not counted as active
    DroneSlots& s = r.game().drone_slots;
    s.period = 3;
    s.frame_counter = 3;
    r.moby(2).state = 254;  // removed
    r.update(1);
    EXPECT_TRUE(s.rows.at(0));
    EXPECT_FALSE(s.rows.at(1));
    EXPECT_TRUE(s.rows.at(2));
    EXPECT_EQ(s.count, 1);
}

// ---- Hits, strikes, fading -----------------------------------------------------------

TEST(DroneHit, AHitFromATargetCategoryStartsTheFade) {
    struct Case {
        const char* what;
        uint64_t source_kind;
        int32_t flags;
        uint8_t marker;
        uint8_t state;
        // Only a marker for the check below: 255 means the drone's damage slot must have been
        // cleared, and 0 means it must still be the slot the hit was put in, whatever its number.
        uint8_t slot_after;
        bool source_past_table = false;  // a moby hit whose source row lies past the table
    };
    const Case cases[] = {
        {"a category-7 moby's attack", 1, 0x10000, 0, 4, 0},
        {"a kind-2 hit", 2, 0x10000, 0, 2, 0},
        {"not a hit that counts", 1, 0x20000, 0, 2, 255},
        {"another kind, marked: class 71's category", 3, 0x10000, 1, 4, 0},
        {"another kind, unmarked", 3, 0x10000, 0, 2, 0},
        {"a moby hit from no moby: no category", 1, 0x10000, 0, 2, 0, true},
    };
    for (const Case& c : cases) {
        DroneRig r;
        // A hit that is neither from a moby nor of kind 2 takes its category from class 71 when
        // its record is marked. Without this template there would be no category 8 for that case
        // to find.
        r.tpl(71, 8, 1.0f, 0);
        r.drone(1, 0, 104, 100, 10);
        r.target(6, kDroneShooter, 90, 90, 9);
        HitTemplate hit;
        hit.source_kind = c.source_kind;
        // The table's size is one past its last row, so the drone must check the source row before
        // it looks up a category; the hit then has none and starts no fade.
        hit.source = c.source_past_table ? r.ctx.table.size() : 6;
        hit.hit_kind = c.flags;
        hit.strength = mh::w(1.0f);
        damage_submit(r.ctx.table, r.game().damage_table, 1, hit);
        // The record exists only once the hit is submitted, and the moby's damage slot names it,
        // so the marker is set after that call and before the update that reads it.
        r.game().damage_table.records.at(r.moby(1).damage_slot).marker = c.marker;
        const uint8_t slot = r.moby(1).damage_slot;
        r.game().drone_slots.period = 5;  // no cycle this tick
        r.update(1);
        // The fade may begin and reach its end state in the same tick, depending on the moby's
        // opacity, which is not set here, so states 4 and 5 both count as faded.
        const bool faded = r.moby(1).state == 4 || r.moby(1).state == 5;
        EXPECT_EQ(faded ? 4 : r.moby(1).state, c.state) << c.what;
        EXPECT_EQ(r.moby(1).damage_slot, c.slot_after == 255 ? 255 : slot) << c.what;
    }
}

TEST(DroneStrike, TheHitRecordAndTheBlastOfCategoryFive) {
    struct Case {
        uint8_t category;
        uint8_t state_after;
        size_t shakes;
    };
    // The category is handed in as an argument. The target is of a category-7 class in both
    // rounds, so the blast in the second comes from the argument alone, not from a look at the
    // target.
    for (const Case& c : {Case{7, 3, 0}, Case{5, 4, 1}}) {
        DroneRig r;
        r.drone(1, 0, 104, 100, 10, 3);
        r.target(6, kDroneTargetSeven, 90, 90, 9);
        // The length is 1.3, so the hit's direction is about (0.231, -0.308) in x and y. Its z is
        // a fixed 1 and not the 0.923 the move would give.
        mh::set_pvar_vec(r.ctx.table, 1, drone_pv::kDisplacement, {0.3f, -0.4f, 1.2f, 0.0f});
        const size_t shakes = r.game().shake_requests.size();
        drone_strike(r.ctx, 1, 6, c.category);
        const uint8_t entry = r.moby(6).damage_slot;
        // 255 means the target has no hit record. Stopping here keeps that value from being used
        // as an index in the next line.
        ASSERT_NE(entry, 255);
        const DamageRecord& d = r.game().damage_table.records.at(entry);
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.source, 1u);
        EXPECT_EQ(d.hit_kind, 65536);
        const float length = std::sqrt(0.3f * 0.3f + -0.4f * -0.4f + 1.2f * 1.2f);
        EXPECT_EQ(drone_bits(mh::f(d.direction.x)), drone_bits(0.3f / length));
        EXPECT_EQ(drone_bits(mh::f(d.direction.y)), drone_bits(-0.4f / length));
        EXPECT_EQ(mh::f(d.direction.z), 1.0f);
        EXPECT_EQ(mh::f(d.direction.w), 5627.9248f);
        EXPECT_EQ(mh::f(d.strength), 1.0f);
        EXPECT_EQ(d.direction_present, 1u);
        EXPECT_EQ(d.hit_value, 479);
        EXPECT_EQ(d.byte_a, 1);
        EXPECT_EQ(d.byte_b, 2);
        EXPECT_EQ(r.moby(1).state, c.state_after) << int(c.category);
        EXPECT_EQ(r.game().shake_requests.size(), shakes + c.shakes) << int(c.category);
    }
    // Without a move the direction is zero.
    DroneRig r;
    r.drone(1, 0, 104, 100, 10, 3);
    // The drone's block is all zeros, so the length to divide by is 0 and a plain division would
    // give a NaN. The bits are compared, so not even -0 would pass.
    const HitTemplate still = drone_hit(r.ctx.table, 1);
    EXPECT_EQ(still.direction.x.bits, 0u);
    EXPECT_EQ(still.direction.y.bits, 0u);
}

TEST(DroneFade, FromOpacity128TheDroneIsRemovedAfterItsThirtyFirstTick) {
    DroneRig r;
    r.drone(1, 2, 104, 100, 10, 4);
    // The opacity falls by 4 a tick: 8 is left after tick 30 and the drone still fades, 4 after
    // tick 31 and it goes to state 5. The removal itself waits for one more update.
    r.moby(1).alpha = 128;
    DroneSlots& s = r.game().drone_slots;
    s.period = 3;
    s.frame_counter = 0;
    int tick = 0;
    // The bound of 40 ends the loop if the drone should fail to leave state 4.
    while (r.moby(1).state == 4 && tick < 40) {
        ++tick;
        s.frame_counter = 0;  // keep the cycle from starting
        r.update(1);
    }
    EXPECT_EQ(tick, 31);
    EXPECT_EQ(r.moby(1).state, 5);
    EXPECT_EQ(r.moby(1).alpha, 4);
    // The entry is held through the whole fade and given up only on the tick that removes the
    // moby, together with one from the period.
    EXPECT_TRUE(s.rows.at(2));
    r.update(1);
    EXPECT_GE(r.moby(1).state, moby_state::kRemovedStatic);
    EXPECT_FALSE(s.rows.at(2));
    EXPECT_EQ(s.period, 2);
}

TEST(DroneFade, ADroneOutsideTheSquadTableLeavesTheClaimsAlone) {
    DroneRig r;
    r.drone(1, 0, 104, 100, 10, 5);
    // Written after drone() has filled entry 0 with this row, so the block and the table now
    // disagree. Index 6 would fall on claim 0, which is why that claim is filled below and must
    // survive the removal; the period still goes down by one.
    pvar_write_u16(r.ctx.table, 1, drone_pv::kSquadIndex, 6);
    DroneSlots& s = r.game().drone_slots;
    s.rows.at(kDroneSquad) = 9;  // claim 0
    s.period = 2;
    r.update(1);
    EXPECT_GE(r.moby(1).state, moby_state::kRemovedStatic);
    EXPECT_TRUE(s.rows.at(0)) << "index 6 names no squad entry";
    EXPECT_EQ(s.rows.at(kDroneSquad), std::optional<uint64_t>{9});
    EXPECT_EQ(s.period, 1);
}

TEST(DroneAttack, ALostTargetSendsTheDroneBackToCircling) {
    struct Case {
        const char* what;
        uint8_t target_state;
        uint16_t class_now;
        bool kept;
    };
    // State 252 is the last that counts as alive and 253 the first that does not. The class is
    // kept beside the row so that a row reused by another moby is noticed; the drone then clears
    // both words and circles again.
    const Case cases[] = {
        {"alive", 252, kDroneTargetSeven, true},
        {"removed", 253, kDroneTargetSeven, false},
        {"another class in its row", 1, kDroneTargetEight, false},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(1, 0, 100, 100, 12, 3);
        r.target(6, kDroneTargetSeven, 110, 100, 9);
        pvar_write_u32(r.ctx.table, 1, drone_pv::kTarget, 7);
        pvar_write_u32(r.ctx.table, 1, drone_pv::kTargetClass, kDroneTargetSeven);
        // Set after target(), which writes a state and a class of its own. The period of 5 below
        // keeps a new cycle from giving the drone a target again in the same tick.
        r.moby(6).state = c.target_state;
        r.moby(6).class_id = c.class_now;
        r.game().drone_slots.period = 5;
        r.update(1);
        EXPECT_EQ(r.moby(1).state, c.kept ? 3 : 2) << c.what;
        EXPECT_EQ(r.u(1, drone_pv::kTarget), c.kept ? 7u : 0u) << c.what;
        EXPECT_EQ(r.u(1, drone_pv::kTargetClass), c.kept ? uint32_t{kDroneTargetSeven} : 0xFFFFFFFFu) << c.what;
    }
}

TEST(DroneAttack, TheAimPointIsRaisedByTheTargetBlocksHeight) {
    DroneRig r;
    r.drone(1, 0, 100, 100, 12, 3);
    r.target(6, kDroneTargetSeven, 110, 100, 9);
    MobyRecord& t = r.moby(6);
    t.flags = static_cast<uint16_t>(t.flags | 0x20);
    t.pvars.assign(40, 0);
    // The target's first word holds the offset of a block, and the float 16 bytes into that block
    // is the height to add: 9 + 1.5 puts the aim at z 10.5.
    pvar_write_u32(r.ctx.table, 6, 0, 8);  // the block at 8
    mh::set_pvar_f32(r.ctx.table, 6, 8 + 16, 1.5f);
    pvar_write_u32(r.ctx.table, 1, drone_pv::kTarget, 7);
    pvar_write_u32(r.ctx.table, 1, drone_pv::kTargetClass, kDroneTargetSeven);
    // The aim point of the tick before. It equals the new one in x, y and z, so the lead there is
    // zero; w differs, 0.25 against 0, to show that this lane is worked out like the others.
    mh::set_pvar_vec(r.ctx.table, 1, drone_pv::kTargetPoint, {110.0f, 100.0f, 10.5f, 0.25f});
    r.game().drone_slots.period = 5;
    r.update(1);
    const Ps2Vec aim = pvar_read_vec4(r.ctx.table, 1, drone_pv::kTargetPoint);
    EXPECT_EQ(mh::f(aim.z), 10.5f);
    EXPECT_EQ(mh::f(aim.w), 0.0f) << "the target's own w";
    // The lead step: ((T - Q) x 3.1 + T - P) x 0.19999999, lane by lane.
    const Ps2Vec d = pvar_read_vec4(r.ctx.table, 1, drone_pv::kDisplacement);
    // T is the new aim point, Q the one before and P the drone's position. The step comes to about
    // 2.0 in x, -0.3 in z and -0.155 in w. The order of the operations matters, since the bits are
    // compared.
    EXPECT_EQ(drone_bits(mh::f(d.x)), drone_bits(((110.0f - 110.0f) * 3.1f + 110.0f - 100.0f) * 0.19999999f));
    EXPECT_EQ(drone_bits(mh::f(d.z)), drone_bits(((10.5f - 10.5f) * 3.1f + 10.5f - 12.0f) * 0.19999999f));
    EXPECT_EQ(drone_bits(mh::f(d.w)), drone_bits(((0.0f - 0.25f) * 3.1f + 0.0f - 0.0f) * 0.19999999f));
}

// A drone in play casts its blob shadow on the floor below it each tick.
TEST(DroneCircle, ACirclingDroneCastsItsBlobShadow) {
    DroneRig r;
    r.drone(1, 0, 100, 99.5f, 10);
    r.moby(1).always_active = 1;
    r.game().drone_slots.period = 4;
    r.game().drone_slots.frame_counter = 1;
    r.update(1);
    ASSERT_EQ(r.moby(1).state, 2) << "circling";
    size_t shadows = 0;
    // Counts the shadows cast by row 1 alone; a second entry for the same tick would fail the test
    // as well.
    for (const BlobShadow& b : r.game().blob_shadows.entries) shadows += b.slot == 1;
    EXPECT_EQ(shadows, 1u);
}

TEST(DroneCircle, OneTickTowardTheRingPointRoundTheHerosUpAxis) {
    DroneRig r;
    r.drone(1, 0, 100, 99.5f, 10);
    // The hero's moby leans: its up axis (0.48, 0.36, 0.8).
    if (r.ctx.hero_found) {
        // The axis has length 1 (0.2304 + 0.1296 + 0.64), so it moves the ring's centre by one
        // unit: from the hero at (100, 100, 9) to (100.48, 100.36, 9.8).
        MobyRecord& body = r.moby(r.ctx.hero_slot);
        body.matrix[8] = mh::w(0.48f);
        body.matrix[9] = mh::w(0.36f);
        body.matrix[10] = mh::w(0.8f);
    }
    ASSERT_TRUE(r.ctx.hero_found);
    mh::set_pvar_f32(r.ctx.table, 1, drone_pv::kRadiusFactor, 0.5f);
    mh::set_pvar_f32(r.ctx.table, 1, drone_pv::kRingAngle, 0.4f);
    mh::set_pvar_f32(r.ctx.table, 1, drone_pv::kHeight, 9.5f);
    r.game().drone_slots.period = 4;
    r.game().drone_slots.frame_counter = 1;  // slot 2 of 4, no cycle
    // Set to 1 first, so that the check after the update shows the drone clearing it.
    r.moby(1).kept_in_grid = 1;
    r.update(1);
    EXPECT_EQ(r.moby(1).kept_in_grid, 0) << "a circling drone is kept out of the grid";
    // The plain model of the tick.
    const float slot = 2.0f / 4.0f * 6.2831855f - kDronePiF;
    const float tilt_goal = (float(int(((5 / 5) * 2) % 5)) / 4.0f * 6.2831855f - kDronePiF) * 0.25f;
    const float factor = 0.5f + (1.0f - 0.5f) * 0.05f;
    // The difference is wrapped before it is scaled, so the drone turns the short way round, and
    // the sum is wrapped again to stay in range.
    const float angle = plain_drone_wrap(0.4f + plain_drone_wrap(plain_drone_wrap(slot + 0.0f) - 0.4f) * 0.05f);
    const float tilt = plain_drone_wrap(0.0f + plain_drone_wrap(tilt_goal - 0.0f) * 0.01f);
    const float height = 9.5f + ((9.0f + 0.8f) - 9.5f) * 0.05f;
    const auto rows = formats::euler_to_matrix(Ps2Float{}, mh::w(tilt), Ps2Float{});
    const float c = std::cos(angle) * factor, s = std::sin(angle) * factor;
    const float gx = 100.0f + 0.48f + c * mh::f(rows[0].x) + s * mh::f(rows[1].x);
    const float gy = 100.0f + 0.36f + c * mh::f(rows[0].y) + s * mh::f(rows[1].y);
    const float gz = height + c * mh::f(rows[0].z) + s * mh::f(rows[1].z);
    std::array<float, 3> step{gx - 100.0f, gy - 99.5f, gz - 10.0f};
    const float len = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
    // The goal is about 1.51 away, well over the longest step of one sixth. This makes sure the
    // model is in the case where the step is cut to that length.
    ASSERT_GT(len, 0.16666667f);
    for (float& v : step) v = v * (0.16666667f / len);
    EXPECT_NEAR(r.fv(1, drone_pv::kRadiusFactor), factor, 1e-7f);
    EXPECT_NEAR(r.fv(1, drone_pv::kHeight), height, 1e-6f);
    const Ps2Vec d = pvar_read_vec4(r.ctx.table, 1, drone_pv::kDisplacement);
    EXPECT_NEAR(mh::f(d.x), step[0], 1e-5f);
    EXPECT_NEAR(mh::f(d.y), step[1], 1e-5f);
    EXPECT_NEAR(mh::f(d.z), step[2], 1e-5f);
}

// Stands in for the neighbours that drone_update_with calls. It notes the modes asked for and
// returns a different offset for each, with unlike axes, so the final position tells whether both
// were taken off.
struct RecordingDroneNeighbours final : DroneNeighbours {
    std::vector<int32_t> modes;
    std::optional<int16_t> creature_rig_target(const ServicesContext&, uint64_t) override { return std::nullopt; }
    std::array<float, 3> drone_view_offset(const ServicesContext&, int32_t mode) override {
        modes.push_back(mode);
        return mode == 1 ? std::array<float, 3>{1.0f, 0.0f, 0.5f} : std::array<float, 3>{0.0f, 2.0f, 0.25f};
    }
};

// The program's view offsets are columns 1 and 2 of the camera's view
// rotation (minus its up axis, then its forward axis); zero without one.
TEST(DroneCircle, TheProgramsViewOffsetsAreTheViewColumns) {
    DroneRig r;
    DroneProgramNeighbours program;
    EXPECT_EQ(program.drone_view_offset(r.ctx, 1), (std::array<float, 3>{})) << "no camera";
    const ViewRecord view = view_frustum_record({5.0f, 6.0f, 7.0f}, {0.0f, 0.6f, 0.8f}, {-1.0f, 0.0f, 0.0f},
                                                {0.0f, -0.8f, 0.6f}, 0.5f, 0.5f);
    r.ctx.view = &view;
    // Comparing the arrays takes -0 and 0 as equal, so the sign of the first word needs the check
    // of its bits that follows. Mode 1 flips the up axis (0, -0.8, 0.6) to (0, 0.8, -0.6); mode 2
    // hands over the forward axis as it is.
    EXPECT_EQ(program.drone_view_offset(r.ctx, 1), (std::array<float, 3>{-0.0f, 0.8f, -0.6f}));
    EXPECT_EQ(std::bit_cast<uint32_t>(program.drone_view_offset(r.ctx, 1)[0]), 0x80000000u) << "the bits copied";
    EXPECT_EQ(program.drone_view_offset(r.ctx, 2), (std::array<float, 3>{0.0f, 0.6f, 0.8f}));
}

TEST(DroneCircle, ACollidedMoveIsPutBackByTheViewOffsets) {
    struct Case {
        const char* what;
        bool view;
        uint8_t always_active;
        bool put_back;
    };
    const Case cases[] = {
        {"with a view", true, 0, true},
        {"without a view", false, 0, false},
        {"always active", true, 1, false},
    };
    const ViewRecord view = view_frustum_record({100.0f, 90.0f, 12.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                                {0.0f, 0.0f, 1.0f}, 0.6f, 0.45f);
    for (const Case& c : cases) {
        DroneRig r;
        // Its ring far below it, a solid moby just under it: the step goes
        // into the moby and the move is corrected.
        r.drone(1, 0, 100, 100, 10.1f);
        r.target(6, 600, 100, 100, 9.6f);
        r.moby(1).always_active = c.always_active;
        // With the ring so far below, the goal lies almost straight down and the step is cut to
        // its full sixth of a unit, which carries the drone from 10.1 into the solid moby centred
        // at 9.6.
        mh::set_pvar_f32(r.ctx.table, 1, drone_pv::kHeight, -40.0f);
        r.game().drone_slots.period = 5;
        if (c.view) r.ctx.view = &view;
        RecordingDroneNeighbours fake;
        drone_update_with(r.ctx, 1, fake);
        const Ps2Vec& p = r.moby(1).position;
        if (c.put_back) {
            EXPECT_EQ(fake.modes, (std::vector<int32_t>{1, 2})) << c.what;
            EXPECT_EQ(mh::f(p.x), 100.0f - 1.0f - 0.0f) << c.what;
            EXPECT_EQ(mh::f(p.y), 100.0f - 0.0f - 2.0f) << c.what;
            // The offsets are taken from z 9, the hero's height, and not from the drone's own
            // 10.1: the corrected drone ends at (99, 98, 8.25).
            EXPECT_EQ(mh::f(p.z), 9.0f - 0.5f - 0.25f) << c.what;
            EXPECT_EQ(p.w.bits, 0u) << c.what;
        } else {
            EXPECT_TRUE(fake.modes.empty()) << c.what;
            // A free step would have ended at about 9.933. Being above that shows that the
            // collision was still resolved, only without the view offsets.
            EXPECT_GT(mh::f(p.z), 10.1f - 0.16666667f) << c.what << ": pushed out of the moby";
        }
    }
}

TEST(DroneFreeze, ScenesAndHeroStateFiftyHideAndFreezeTheDrones) {
    struct Case {
        uint32_t mode;
        uint32_t hero_state;
        bool frozen;
    };
    const Case cases[] = {{2, 0, true}, {5, 0, true}, {6, 0, true}, {0, 50, true}, {1, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(1, 0, 104, 100, 10);
        r.game().flow_mode = c.mode;
        r.ctx.hero.state = c.hero_state;
        // Both bits are set beforehand: a frozen drone must still have them and a running one must
        // have cleared at least one.
        r.moby(1).flags = 0x41;
        r.game().drone_slots.period = 5;
        const Ps2Vec before = r.moby(1).position;
        r.update(1);
        EXPECT_EQ((r.moby(1).flags & 0x41) == 0x41, c.frozen) << c.mode << " " << c.hero_state;
        EXPECT_EQ(r.moby(1).position == before, c.frozen) << c.mode << " " << c.hero_state;
        // A frozen update returns without counting, so the squad's cycle stands still for the
        // length of a scene and goes on from where it was.
        EXPECT_EQ(r.game().drone_slots.frame_counter, c.frozen ? 0 : 1);
    }
}

TEST(DroneFace, DirectAndSmoothTurns) {
    struct Case {
        std::array<float, 3> to;
        float yaw;
        float pitch;
    };
    // The drone stands at this point and is turned to the direction from the origin to it. Yaw is
    // atan2(y, x) and pitch the negated angle of z over the flat length, so straight up is -pi/2
    // and a direction of length zero gives 0 for both.
    const Case cases[] = {
        {{1, 1, 0}, kDronePiF / 4.0f, 0.0f},
        {{0, 0, 1}, 0.0f, -kDronePiF / 2.0f},
        {{0, 0, 0}, 0.0f, 0.0f},
        {{-1, 0, -1}, kDronePiF, kDronePiF / 4.0f},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(1, 0, c.to[0], c.to[1], c.to[2]);
        // Starts from a pitch of 0.3 and a yaw of 0.7 so that the direct turn is seen to replace
        // them, not to add to them.
        r.moby(1).rotation = mh::point(0.0f, 0.3f, 0.7f);
        drone_face(r.ctx.table, 1, {0, 0, 0}, false);
        EXPECT_NEAR(mh::f(r.moby(1).rotation.z), c.yaw, 1e-6f);
        EXPECT_NEAR(mh::f(r.moby(1).rotation.y), c.pitch, 1e-6f);
    }
    // Smooth: the clamped steps of the plain model, kept at 88 and 92.
    std::mt19937 gen(88);
    // The steps drawn go slightly past the limit of 0.104719765, so that clamp is exercised too.
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), step(-0.11f, 0.11f), d(-2.0f, 2.0f);
    // One tick of the smooth turn. The step s is carried from tick to tick: the wrapped error e,
    // cut to the range -1 to 1, speeds it up, a small part of s slows it down, and the result is
    // limited to 6 degrees.
    const auto plain = [](float current, float wanted, float& s) {
        const float e = plain_drone_wrap(wanted - current);
        const float g = std::min(std::max(e / 0.15707964f, -1.0f), 1.0f);
        float v = (s * -0.00087266474f + g * 0.0017453295f) + s;
        v = std::min(std::max(v, -0.104719765f), 0.104719765f);
        // Keeps the turn from overshooting: with an error of 0.05 and a step of 0.1, the new step
        // would be about 0.1005 and is cut to 0.05, which lands on the wanted angle.
        v = std::min(std::max(v, -std::fabs(e)), std::fabs(e));
        s = v;
        return plain_drone_wrap(current + v);
    };
    DroneRig r(1);
    r.drone(1, 0, 0, 0, 0);
    for (int i = 0; i < 2000; ++i) {
        const std::array<float, 3> to{d(gen), d(gen), d(gen)};
        // Position, rotation and both steps are set anew in each round, so rounding differences do
        // not pile up and the small tolerances hold for single ticks.
        r.place(1, to[0], to[1], to[2]);
        const float yaw0 = angle(gen), pitch0 = angle(gen);
        float ys = step(gen), ps = step(gen);
        r.moby(1).rotation = mh::point(0.0f, pitch0, yaw0);
        mh::set_pvar_f32(r.ctx.table, 1, drone_pv::kYawStep, ys);
        mh::set_pvar_f32(r.ctx.table, 1, drone_pv::kPitchStep, ps);
        drone_face(r.ctx.table, 1, {0, 0, 0}, true);
        const float yaw = plain(yaw0, std::atan2(to[1], to[0]), ys);
        const float pitch = plain(pitch0, -std::atan2(to[2], std::sqrt(to[0] * to[0] + to[1] * to[1])), ps);
        ASSERT_NEAR(mh::f(r.moby(1).rotation.z), yaw, 2e-6f) << i;
        ASSERT_NEAR(mh::f(r.moby(1).rotation.y), pitch, 2e-6f) << i;
        ASSERT_NEAR(r.fv(1, drone_pv::kYawStep), ys, 2e-7f) << i;
    }
}

// ---- The squad round the hero ----------------------------------------------------------

// Six drones in the ring round a walking hero, with targets of categories 5,
// 7 and 8 ahead of him (the category-5 one flagged); the squad's slot count
// six.
std::unique_ptr<DroneRig> drone_run_build() {
    auto r = std::make_unique<DroneRig>(14);
    for (uint64_t i = 0; i < 6; ++i) r->drone(1 + i, i, 100.0f + float(i), 98.0f, 10.0f);
    // drone() fills the entries but not the count, so the ring would have no slots for the six
    // without this.
    r->game().drone_slots.period = 6;
    r->target(8, kDroneTargetFive, 112, 101, 9);
    r->target(9, kDroneTargetSeven, 118, 99, 9);
    r->target(10, kDroneTargetEight, 126, 100, 9);
    // This one stays out of reach: the hero's last x is 135.94, which is 5.7 away against a reach
    // of 5.3 for category 7. The run therefore ends with an unstruck target on the table.
    r->target(11, kDroneTargetSeven, 140, 104, 9);
    return r;
}

void drone_run_tick(std::unique_ptr<DroneRig>& level, uint64_t t) {
    DroneRig& r = *level;
    r.ctx.frame = t;
    // At 0.06 a tick the hero covers about 36 units in 600 ticks and passes close by the first
    // three targets, so the squad gets to strike on the way.
    r.hero_at(100.0f + 0.06f * static_cast<float>(t), 100.0f, 9.0f);
    // A drone can blow up and be removed during the run, so the class and state are looked at each
    // tick before the row is updated.
    for (uint64_t row = 1; row <= 6; ++row)
        if (r.moby(row).class_id == kDroneClass && r.moby(row).state < 128) drone_update(r.ctx, row);
}

void drone_run_digest(Digest& d, const std::unique_ptr<DroneRig>& level) {
    const DroneRig& r = *level;
    // Rows 1 to 6 are the drones and 8 to 11 the targets, so the digest sees both what the drones
    // do and what is done to their targets.
    for (uint64_t row = 1; row <= 11; ++row) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(m.position, m.rotation, m.state, m.scale, m.alpha, m.flags, m.damage_slot, m.pvars);
    }
    const GameState& g = r.ctx.game;
    const DroneSlots& s = g.drone_slots;
    d.add(r.ctx.seed, s.phase, s.frame_counter, s.period, s.count, g.moby_events.size(), g.shake_requests.size());
    // The flag is added beside the row because an empty entry and row 0 would otherwise look the
    // same.
    for (const std::optional<uint64_t>& row : s.rows) d.add(row.has_value(), row.value_or(0));
}

const test::GoldenDigests kDroneGoldens[] = {
    {"DroneRun.SixDronesCircleTheHeroAndStrike", 600, 0xaf238d1ae2faf663,
     {0xc4b27538e5788999, 0x232be77310a39cbc, 0xcfdf7f68d20347df, 0x2c3d0b764f7d8369, 0x8191f5d9248733c5,
      0xcabe6c8852fe80dc, 0xe2173e137a578ad8, 0x0f93154e9f57bffc, 0x61301d8298895488, 0x22bc54fb68509646,
      0xba181a0a18a16f34}},
};

TEST(DroneRun, SixDronesCircleTheHeroAndStrike) {
    // Two runs in the same process must agree before the goldens are consulted, which tells a run
    // that depends on leftover state from a change in behaviour.
    const auto first = test::run_headless(drone_run_build, drone_run_tick, drone_run_digest, 600);
    const auto second = test::run_headless(drone_run_build, drone_run_tick, drone_run_digest, 600);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kDroneGoldens, "DroneRun.SixDronesCircleTheHeroAndStrike", first));
    // A squad that got stuck would repeat its digests; more than 500 different ones in 600 ticks
    // show that the state keeps changing.
    EXPECT_GT(test::distinct_digests(first), 500u);

    // What the run went through: the drones keep near the hero while they
    // circle, are sent out, strike, and the category-5 strike blows one up.
    auto r = drone_run_build();
    std::array<bool, 12> struck{};
    float farthest_circling = 0.0f;
    int sent = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        drone_run_tick(r, t);
        // Remembered across ticks, because a target's damage slot may be cleared again later and a
        // look at the end of the run could miss the strike.
        for (uint64_t row = 8; row <= 11; ++row) struck[row] = struck[row] || r->moby(row).damage_slot != 255;
        for (uint64_t row = 1; row <= 6; ++row) {
            const MobyRecord& m = r->moby(row);
            // Counts each tick that a drone spends in state 3, not the times one is sent out, so
            // only whether it is above 0 has a meaning.
            if (m.state == 3) ++sent;
            // The first 120 ticks are left out: the drones start in a line beside the hero and
            // need time to find their places on the ring.
            if (m.state != 2 || t < 120) continue;
            const float dx = mh::f(m.position.x) - mh::f(r->ctx.hero.position.x);
            const float dy = mh::f(m.position.y) - mh::f(r->ctx.hero.position.y);
            farthest_circling = std::max(farthest_circling, std::sqrt(dx * dx + dy * dy));
        }
    }
    EXPECT_GT(sent, 0);
    EXPECT_LT(farthest_circling, 3.0f) << "circling drones keep to the ring round the hero";
    EXPECT_TRUE(struck[8]) << "the category-5 target is struck";
    EXPECT_TRUE(struck[9]);
    EXPECT_GE(r->game().shake_requests.size(), 1u) << "the category-5 strike blew up its drone";
}

}  // namespace
}  // namespace qz::game
