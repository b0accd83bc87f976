// The level-18 patrol tank: its target (the hero within 10 in place of the
// finder's choice unless that is none, lost beyond 30 with the row kept),
// the hits it takes (the kinds it ignores, state 0, the exact remaining
// health), the wreck, the hull's speed ramp about the 15-degree cone, the
// random next waypoint and the one-point, empty and missing paths, the
// tracks, the shells on frames 4 and 10 from the barrel of the frame, and a
// headless patrol of three tanks, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_rotation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vtp = vuduza_tank_pvar;
namespace vtsp = vuduza_tank_shell_pvar;
namespace vtth = creature_host;

// Row 0 is the hero. Links in a tank's block hold the row plus one, so a target of 1 is the hero,
// kVtTankDecoy + 1 is the decoy and 0 is nobody.
constexpr uint64_t kVtTankRow = 2, kVtTankDecoy = 3, kVtTankSecond = 4, kVtTankThird = 5;
// Indexes into the table from unit_routines(), which the headless patrol uses to run the tank, its
// shells and its tracks.
constexpr uint16_t kVtTankUnitRow = 245, kVtTankShellUnitRow = 246, kVtTankTrackUnitRow = 247;
// Paths of the rig past the arena's two: a square, one point, none, two points.
constexpr int32_t kVtTankSquare = 2, kVtTankOnePoint = 3, kVtTankNoPoints = 4, kVtTankTwoPoints = 5;

// The tank's class: three sequences of 14 frames; joint 1 (the first
// barrel) 1/32 to the left of the origin, joint 2 (the second) 1/32 to the
// right, each the first joint of its list.
formats::MobyBindPose vuduza_tank_barrels_class() {
    // The class is built as a spec, encoded to bytes and read back by the real parser, so the tank
    // gets its barrels by the same route as class data and not from a pose filled in by hand.
    formats::test::ClassSpec spec;
    spec.joint_count = 3;
    // Identity matrices, so that the small offsets of the common data below are the only thing
    // that sets the barrels apart.
    for (int j = 0; j < 3; ++j) spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The offsets are in units of 1/1024: 32 gives the 1/32 to the left and -32 the same to the
    // right. The firing test tells the barrels apart by the sign of this y.
    spec.common = {{}, {0, 32, 0, formats::test::parent_word(0)}, {0, -32, 0, formats::test::parent_word(0)}};
    for (int s = 0; s < 3; ++s) {
        formats::test::SequenceSpec sequence;
        // Fourteen frames are enough to hold both firing frames, 4 and 10, in one loop. The firing
        // test derives its gaps of 6 and 8 frames from this length.
        for (int k = 0; k < 14; ++k) {
            formats::test::FrameSpec frame;
            frame.word4 = static_cast<uint16_t>(16 * k);
            // Three quaternions with only w set, one for each joint: no rotation, so the barrels
            // stay at their offsets in every frame.
            frame.quats.assign(3, {0, 0, 0, 0x7fff});
            sequence.frames.push_back(frame);
        }
        spec.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    // A failed parse gives back an empty pose. The sequences are read second because they need the
    // pointers found by this first parse.
    if (!cls.ok()) return {};
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!parsed.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

struct VuduzaTankRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    VuduzaTankRig() : UnitArena(6) {
        ctx.particles = particles.get();
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        // Everything a tank can bring into the world in these tests: its shells, its tracks and
        // the classes of the wreck's pieces, which the destruction test lists. They all get the
        // same bare template at scale 1.
        for (uint16_t c : {kVuduzaTankShellClass, kVuduzaTankTrackClass, uint16_t{1790}, uint16_t{1791},
                           uint16_t{1792}, uint16_t{1793}, uint16_t{1794}, uint16_t{1796}})
            level.level.classes->templates[c] = plain;
        level.level.classes->data[kVuduzaTankClass] = vuduza_tank_barrels_class();
        // One list for each barrel after the first entry, each holding a single joint, so lists 1
        // and 2 lead to joints 1 and 2 of the pose above.
        game().class_joints[kVuduzaTankClass] = {{0}, {1}, {2}};
        animated(kVuduzaTankTrackClass, 2, 4);
        const auto p = [](float x, float y) { return vtth::point(x, y, 8, 1); };
        // The paths are appended behind the two that the arena brings, so their order here is what
        // makes the constants 2 to 5 true. A path inserted between them would silently shift the
        // rest.
        game().path_table.push_back({p(100, 100), p(130, 100), p(130, 130), p(100, 130)});
        game().path_table.push_back({p(100, 140)});
        game().path_table.push_back({});
        game().path_table.push_back({p(100, 100), p(100, 140)});
        // About 70 units from a tank at (100, 100) and so well beyond 30: unless a test moves the
        // hero, the tank has no target.
        hero_at(150, 150, 8);
    }
    // A tank at the point facing +x, in the state, on the path.
    void tank(uint64_t row, float x, float y, int32_t path, uint8_t state = 1) {
        MobyRecord& m = moby(row);
        m.class_id = kVuduzaTankClass;
        m.state = state;
        // Zeroed before the path and the health are written, as assign would wipe them. The
        // waypoint, the speed, the turret's angles and the track links therefore start at 0, and a
        // link of 0 means no track yet.
        m.pvars.assign(vtp::kBlock, 0);
        place(row, x, y, 8);
        solid(row, 0.5f);
        // The path is signed in the tests and stored as 32 raw bits, so -1 is written as
        // 0xFFFFFFFF and must be taken as no path.
        pvar_write_u32(ctx.table, row, vtp::kPath, static_cast<uint32_t>(path));
        vtth::set_pvar_f32(ctx.table, row, vtp::kHealth, 6.0f);
    }
    // Something other than the hero that the target finder can choose. The cases below expect
    // target mode 1 when it does.
    void decoy(float x, float y) {
        MobyRecord& m = moby(kVtTankDecoy);
        m.class_id = 203;
        m.state = 3;
        place(kVtTankDecoy, x, y, 8);
    }
    float f(uint64_t row, uint64_t at) { return vtth::pvar_f32(ctx.table, row, at); }
    uint32_t u(uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
    // Lists the classes that came to life since the snapshot, in slot order and not in the order
    // of spawning. An expected list has to follow the slots.
    std::vector<uint16_t> made_classes(const std::vector<bool>& before) {
        std::vector<uint16_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (!before[s] && live()[s]) out.push_back(moby(s).class_id);
        return out;
    }
    // Counts live records only: a removed or free slot may still carry its old class id.
    uint64_t count_class(uint16_t c) {
        uint64_t n = 0;
        for (const MobyRecord& m : ctx.table.records)
            if (m.class_id == c && !moby_state::is_removed(m.state) && m.state != moby_state::kFree) ++n;
        return n;
    }
};

// ---- Target -----------------------------------------------------------------------------------

TEST(VuduzaTank, TheHeroWithinTenTakesOverUnlessNothingWasFoundAndBeyondThirtyIsLost) {
    // Two steps are tested together. First the finder chooses: mode 0 is the hero, 1 the decoy, 2
    // nothing. Then the hero within 10 takes the place of a choice that was made, which changes
    // the target row but not the mode. That is why decoy at 20 and hero at 5 ends with mode 1 and
    // row link 1.
    struct Case {
        const char* what;
        float hero_x;        // the tank stands at x 100, y 100
        bool untargetable;   // the hero in the cinematic state
        float decoy_x;       // 0: no decoy
        uint32_t mode, moby;  // moby: row + 1
        uint8_t state;
    };
    const Case cases[] = {
        {"hero at 20: the hero", 120, false, 0, 0, 1, 2},
        {"decoy at 20, hero at 5: the hero in its place, the decoy's mode", 105, false, 120, 1, 1, 2},
        {"hero at 35: lost, its row kept", 135, false, 0, 2, 1, 1},
        {"hero at 30 exactly: kept", 130, false, 0, 0, 1, 2},
        {"decoy at 20, hero at 10 exactly: the hero", 110, false, 120, 1, 1, 2},
        {"untargetable hero at 5: no target at all", 105, true, 0, 2, 0, 1},
        {"untargetable hero at 5, decoy at 20: the hero overrides", 105, true, 120, 1, 1, 2},
        {"untargetable hero at 15, decoy at 20: the decoy", 115, true, 120, 1, kVtTankDecoy + 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VuduzaTankRig r;
        r.tank(kVtTankRow, 100, 100, kVtTankSquare);
        r.hero_at(c.hero_x, 100, 8);
        // State 114 makes the finder pass the hero over. It does not stop the override: with a
        // decoy found he still becomes the target at 5, and without one nothing does.
        if (c.untargetable) r.ctx.hero.state = 114;
        if (c.decoy_x != 0) r.decoy(c.decoy_x, 100);
        vuduza_tank_update(r.ctx, kVtTankRow);
        EXPECT_EQ(r.u(kVtTankRow, vtp::kTargetMode), c.mode);
        EXPECT_EQ(r.u(kVtTankRow, vtp::kTargetMoby), c.moby);
        EXPECT_EQ(r.moby(kVtTankRow).state, c.state);
        // Whenever the link names the hero, the stored point is his position. This includes the
        // case at 35, where the mode is already 2 but the row is kept.
        if (c.moby == 1) {
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVtTankRow, vtp::kTargetPoint), r.moby(0).position);
        }
        // State 2 is the engaged state. Entering it leaves these two fields at fixed starting
        // values, whatever the choice of target was.
        if (c.state == 2) {
            EXPECT_EQ(r.f(kVtTankRow, vtp::kEngagement), 10.0f);
            EXPECT_EQ(r.f(kVtTankRow, vtp::kWobble), 0.0f);
        }
    }
}

TEST(VuduzaTank, TheTurretTurnsTowardTheTargetAtItsRateAndLevelsWithoutOne) {
    VuduzaTankRig r;
    // With a path of -1 the hull neither drives nor turns, so any change of the yaw comes from the
    // turret alone.
    r.tank(kVtTankRow, 100, 100, -1);
    r.hero_at(100, 120, 8);  // a quarter turn to the left, level
    vuduza_tank_update(r.ctx, kVtTankRow);
    // One frame from rest: the yaw speed grows by 0.2 degrees (0.003490659 radians) and is added
    // to the yaw in the same frame, so both fields hold the same value.
    EXPECT_FLOAT_EQ(r.f(kVtTankRow, vtp::kYawSpeed), 0.003490659f);
    EXPECT_FLOAT_EQ(r.f(kVtTankRow, vtp::kYaw), 0.003490659f);
    // The target 3 below the turret's line: it aims down (positive), limited to 20 degrees.
    EXPECT_GT(r.f(kVtTankRow, vtp::kPitch), 0.0f);
    // Lost: the yaw goes back toward the hull's heading (0).
    VuduzaTankRig l;
    l.tank(kVtTankRow, 100, 100, -1);
    // The turret starts half a radian off and the hero is 100 away, beyond the limit of 30. The
    // yaw must shrink toward the hull's heading of 0 and not stay where it was.
    vtth::set_pvar_f32(l.ctx.table, kVtTankRow, vtp::kYaw, 0.5f);
    l.hero_at(200, 100, 8);
    vuduza_tank_update(l.ctx, kVtTankRow);
    EXPECT_LT(l.f(kVtTankRow, vtp::kYaw), 0.5f);
    EXPECT_EQ(l.u(kVtTankRow, vtp::kTargetMode), 2u);
    // The hero right above the tank: no offset, the wanted yaw is 0 (no wobble yet) and the turret stays.
    VuduzaTankRig o;
    o.tank(kVtTankRow, 100, 100, -1);
    // Tank and hero share x and y, so the direction to the target has no horizontal part. The yaw
    // must come out as a plain 0.
    o.hero_at(100, 100, 8);
    vuduza_tank_update(o.ctx, kVtTankRow);
    EXPECT_EQ(o.f(kVtTankRow, vtp::kYaw), 0.0f);
    EXPECT_EQ(o.f(kVtTankRow, vtp::kYawSpeed), 0.0f);
}

// ---- Hits and the wreck -----------------------------------------------------------------------

TEST(VuduzaTank, HitsOfItsKindsWearTheHealthDownAndTheLastDestroysTankAndTracks) {
    // A negative health in the table stands for a destroyed tank. The tank starts with 6, so 5.5
    // leaves 0.5, and 6.0 destroys it: reaching exactly zero is enough.
    struct Case {
        const char* what;
        uint8_t state;
        int32_t kind;
        float strength;
        float health;  // after the frame; < 0: destroyed
    };
    const Case cases[] = {
        {"a hit under the health", 1, 0x10000, 5.5f, 0.5f},
        {"a hit of exactly the health", 1, 0x10000, 6.0f, -1},
        {"a kind it does not take", 1, 0x4, 6.0f, 6.0f},
        {"another kind it takes", 2, 0x200000, 6.5f, -1},
        {"state 0 takes no damage", 0, 0x10000, 6.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VuduzaTankRig r;
        // The tank begins in state 0, since the first update is what gives it its tracks. The
        // state under test is set only after that.
        r.tank(kVtTankRow, 100, 100, kVtTankSquare, 0);
        r.hero_at(150, 150);
        vuduza_tank_update(r.ctx, kVtTankRow);  // the tracks
        ASSERT_EQ(r.count_class(kVuduzaTankTrackClass), 2u);
        // Putting it back into state 0 also checks that the start does not make a second pair: the
        // count of tracks is still 2 at the end.
        r.moby(kVtTankRow).state = c.state;
        HitTemplate h;
        h.hit_kind = c.kind;
        h.strength = vtth::w(c.strength);
        // The hit waits in the damage table until the next update of the tank, which is where the
        // kind and the state are checked.
        damage_submit(r.ctx.table, r.game().damage_table, kVtTankRow, h);
        // A bystander beside it: the wreck's blast hits nothing.
        r.moby(kVtTankDecoy).class_id = 500;
        r.moby(kVtTankDecoy).state = 1;
        r.place(kVtTankDecoy, 100.3f, 100, 8.6f);
        r.solid(kVtTankDecoy, 0.5f);
        r.follow(kVtTankDecoy);
        // Taken after the tracks and the bystander exist, so made_classes() sees only what the
        // destruction itself creates.
        const std::vector<bool> before = r.live();
        vuduza_tank_update(r.ctx, kVtTankRow);
        // The bystander stands 0.3 away, close enough for a damaging blast to reach it, and must
        // not appear as a target in any record.
        for (const DamageRecord& d : r.game().damage_table.records) EXPECT_NE(d.target, kVtTankDecoy);
        if (c.health < 0) {
            EXPECT_TRUE(r.gone(kVtTankRow));
            EXPECT_EQ(r.count_class(kVuduzaTankTrackClass), 0u) << "the tracks go with it";
            std::vector<uint16_t> pieces;
            // Only the classes from 1790 to 1796 are kept, so the blast's own shells don't disturb
            // the list. What remains is nine pieces: four single ones, then two of 1790 and three
            // of 1791.
            for (uint16_t k : r.made_classes(before))
                if (k >= 1790 && k <= 1796) pieces.push_back(k);
            EXPECT_EQ(pieces, (std::vector<uint16_t>{1792, 1793, 1794, 1796, 1790, 1790, 1791, 1791, 1791}));
            continue;
        }
        EXPECT_FALSE(r.gone(kVtTankRow));
        EXPECT_FLOAT_EQ(r.f(kVtTankRow, vtp::kHealth), c.health);
        // The slot reads 255 in every surviving case, the refused kind and state 0 included, so a
        // hit that did no damage is not left attached for a later frame.
        EXPECT_EQ(r.moby(kVtTankRow).damage_slot, 255);
        EXPECT_EQ(r.count_class(kVuduzaTankTrackClass), 2u);
    }
}

TEST(VuduzaTank, TheStartSetsHealthAndTracksOnceAndRespawnsOnlyAMissingOne) {
    VuduzaTankRig r;
    r.tank(kVtTankRow, 100, 100, kVtTankSquare, 0);
    // The rig's tank is given 6 at creation. Zeroing it here is what shows that the start writes
    // the health itself.
    vtth::set_pvar_f32(r.ctx.table, kVtTankRow, vtp::kHealth, 0.0f);
    vuduza_tank_update(r.ctx, kVtTankRow);
    EXPECT_EQ(r.moby(kVtTankRow).state, 1);
    EXPECT_EQ(r.f(kVtTankRow, vtp::kHealth), 6.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVtTankRow, vtp::kReactCount), 6);
    // The links are turned back into rows. An empty link of 0 would wrap to a huge number here,
    // and the two asserts below stop the test before it is used as an index.
    const uint64_t a = r.u(kVtTankRow, vtp::kTrackA) - 1, b = r.u(kVtTankRow, vtp::kTrackB) - 1;
    ASSERT_LT(a, r.ctx.table.size());
    ASSERT_LT(b, r.ctx.table.size());
    // The two tracks are told apart by these bits, 0x4000 for the first and 0x8000 for the second.
    // The mask leaves the other flags out of the comparison.
    EXPECT_EQ(r.moby(a).flags & 0xC000, 0x4000);
    EXPECT_EQ(r.moby(b).flags & 0xC000, 0x8000);
    EXPECT_EQ(r.moby(a).spawn_mark, 64);
    EXPECT_EQ(r.moby(a).position, r.moby(kVtTankRow).position);
    EXPECT_EQ(r.moby(a).anim.target_sequence, 0);
    {
        // Started at once: as a track played from frame 0 without a blend.
        VuduzaTankRig m;
        // A second rig plays the same sequence by hand and the whole animation record is compared,
        // which covers every field without naming them.
        const SlotSpawn plain = spawn_moby(m.ctx, kVuduzaTankTrackClass);
        moby_play_anim(m.ctx, plain.slot, 0, 0, 0);
        EXPECT_EQ(r.moby(a).anim, m.moby(plain.slot).anim);
    }
    EXPECT_EQ(r.moby(a).colour, r.moby(0).colour) << "lit as the hero";
    // Back in state 0 with the second track's link gone: only that one again.
    r.moby(kVtTankRow).state = 0;
    // Only the link is cleared while the old second track stays alive in its slot. The replacement
    // must therefore take another row, which the check against b + 1 relies on.
    pvar_write_u32(r.ctx.table, kVtTankRow, vtp::kTrackB, 0);
    vuduza_tank_update(r.ctx, kVtTankRow);
    EXPECT_EQ(r.u(kVtTankRow, vtp::kTrackA), a + 1);
    EXPECT_NE(r.u(kVtTankRow, vtp::kTrackB), 0u);
    EXPECT_NE(r.u(kVtTankRow, vtp::kTrackB), b + 1);
    // A link just past the table names no track either; without the hero
    // the new one takes the plain lighting.
    r.moby(kVtTankRow).state = 0;
    r.ctx.hero_found = false;
    // Size plus one names the first row past the end. The start has to treat such a link as empty
    // and replace it, not follow it out of the table.
    pvar_write_u32(r.ctx.table, kVtTankRow, vtp::kTrackA, static_cast<uint32_t>(r.ctx.table.size() + 1));
    vuduza_tank_update(r.ctx, kVtTankRow);
    const uint64_t c = r.u(kVtTankRow, vtp::kTrackA) - 1;
    ASSERT_LT(c, r.ctx.table.size());
    EXPECT_EQ(r.moby(c).class_id, kVuduzaTankTrackClass);
    // Without the hero there is no lighting to copy, so the track gets a render word of 0 and an
    // even 0x40 in all four colour lanes.
    EXPECT_EQ(r.moby(c).render_word, 0u);
    EXPECT_EQ(r.moby(c).colour, (std::array<uint8_t, 4>{0x40, 0x40, 0x40, 0x40}));
}

// ---- Driving ----------------------------------------------------------------------------------

TEST(VuduzaTankDrive, TheSpeedRampsTowardFastInsideTheConeAndSlowOutsideIt) {
    // The cone reaches 15 degrees to each side of the direction to the waypoint. Inside it the
    // goal is 1/15 and outside it 1/60, and the speed moves toward its goal by at most one step a
    // frame, up or down.
    struct Case {
        const char* what;
        float heading;  // the next waypoint lies at +x
        float speed, after;
    };
    // The step is 1/3600. From 0.0666 a full step would reach about 0.06688, past 1/15, so the
    // last case expects to stop on 1/15 exactly.
    const float step = 0.0002777778f;
    const Case cases[] = {
        {"on course: toward 1/15", 0.0f, 0.03f, 0.03f + step},
        {"14 degrees off: still fast", 0.2443461f, 0.03f, 0.03f + step},
        {"20 degrees off: toward 1/60", 0.34906584f, 0.03f, 0.03f - step},
        {"a quarter turn off, below 1/60: up toward it", 1.5707964f, 0.01f, 0.01f + step},
        {"within a step of 1/15: onto it", 0.0f, 0.0666f, 0.06666667f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VuduzaTankRig r;
        // From (110, 100) the waypoint (130, 100) lies straight along +x, so the heading in the
        // table is also the angle off course.
        r.tank(kVtTankRow, 110, 100, kVtTankSquare);
        pvar_write_u32(r.ctx.table, kVtTankRow, vtp::kWaypoint, 1);  // (130, 100)
        r.moby(kVtTankRow).rotation.z = vtth::w(c.heading);
        vtth::set_pvar_f32(r.ctx.table, kVtTankRow, vtp::kSpeed, c.speed);
        // Driving is called by itself, without the update around it, so neither the target nor the
        // state can change the speed under test.
        vuduza_tank_drive(r.ctx, kVtTankRow);
        EXPECT_FLOAT_EQ(r.f(kVtTankRow, vtp::kSpeed), c.after);
    }
}

TEST(VuduzaTankDrive, AtAWaypointTheNextIsDrawnAmongTheOthersAndShortPathsStand) {
    // Being 0.5 from the waypoint counts as reaching it and being 2 from it does not. The two
    // flags are separate, because the one-point path moves without a draw.
    struct Case {
        const char* what;
        int32_t path;
        float x, y;  // waypoint 0 of the square at (100, 100), the one point at (100, 140)
        bool draws, moves;
    };
    const Case cases[] = {
        {"square, on waypoint 0", kVtTankSquare, 100.5f, 100, true, true},
        {"square, 2 from it", kVtTankSquare, 102, 100, false, true},
        {"one point, on it: it stays, nothing drawn", kVtTankOnePoint, 100.5f, 140, false, true},
        {"two points, on the first: the other", kVtTankTwoPoints, 100.5f, 100, true, true},
        {"no points: stands", kVtTankNoPoints, 105, 100, false, false},
        {"no path", -1, 105, 100, false, false},
        {"a path past the table", 99, 105, 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several seeds, so that a waypoint that matches the formula by luck for one draw does not
        // pass.
        for (uint32_t seed : {1u, 77u, 4242u}) {
            VuduzaTankRig r;
            r.tank(kVtTankRow, c.x, c.y, c.path);
            r.moby(kVtTankRow).rotation.z = vtth::w(3.14159f);
            // The tank starts in motion, so a path it can follow shows as a change of position
            // within a single frame.
            vtth::set_pvar_f32(r.ctx.table, kVtTankRow, vtp::kSpeed, 0.05f);
            r.ctx.seed = seed;
            const Ps2Vec was = r.moby(kVtTankRow).position;
            vuduza_tank_drive(r.ctx, kVtTankRow);
            const uint32_t wp = r.u(kVtTankRow, vtp::kWaypoint);
            EXPECT_EQ(r.moby(kVtTankRow).position != was, c.moves);
            if (!c.draws) {
                // An unchanged seed proves that no number was drawn. This matters beyond the tank,
                // as every other user of the stream would otherwise get different numbers.
                EXPECT_EQ(r.ctx.seed, seed);
                EXPECT_EQ(wp, 0u);
                continue;
            }
            // The model repeats the draw on a copy of the seed. Matching seeds afterwards mean
            // that exactly one number was taken.
            uint32_t model = seed;
            const uint32_t draw = rand_field15(rand_next(model));
            EXPECT_EQ(r.ctx.seed, model);
            if (c.path == kVtTankTwoPoints) {
                EXPECT_EQ(wp, 1u);
            } else {
                // With four points and the tank on waypoint 0, the draw is reduced to 0, 1 or 2
                // and moved past the current one: a draw of 7 gives 7 % 3 + 1 = 2. The point it
                // stands on can't come up again.
                EXPECT_EQ(wp, draw % 3 + 1) << "one of the three others";
            }
        }
    }
}

TEST(VuduzaTankDrive, TheTracksRideWithTheHullAtTheSpeedsShare) {
    // The speed is set before the drive and the share is taken after the ramp. A stored 0.2 is
    // three times 1/15 and is cut to 2, and a negative speed gives 0 and not a track running
    // backwards.
    struct Case {
        float speed, anim;
    };
    // The hull's speed after its ramp over 1/15, limited to 0..2.
    // A stored speed far past 1/15 (a damaged block) still spins them at most twice as fast.
    const Case cases[] = {{0.0f, 0.0f}, {0.0333333f, 0.5f}, {0.0666667f, 1.0f}, {0.2f, 2.0f}, {-0.2f, 0.0f}};
    for (const Case& c : cases) {
        VuduzaTankRig r;
        r.tank(kVtTankRow, 110, 100, kVtTankSquare, 0);
        // This first update creates the tracks. The waypoint and the speed are written only
        // afterwards, so they are what the drive below works on.
        vuduza_tank_update(r.ctx, kVtTankRow);
        pvar_write_u32(r.ctx.table, kVtTankRow, vtp::kWaypoint, 1);
        vtth::set_pvar_f32(r.ctx.table, kVtTankRow, vtp::kSpeed, c.speed);
        vuduza_tank_drive(r.ctx, kVtTankRow);
        const float s = r.f(kVtTankRow, vtp::kSpeed);
        for (uint64_t at : {vtp::kTrackA, vtp::kTrackB}) {
            const MobyRecord& t = r.moby(r.u(kVtTankRow, at) - 1);
            EXPECT_NEAR(t.anim.speed.to_host(), std::clamp(s / 0.06666667f, 0.0f, 2.0f), 1e-6f);
            // The table ignores the ramp, which changes the share by at most 1/3600 times 15,
            // about 0.004. The tolerance of 0.01 covers that, and the line above checks the exact
            // share.
            EXPECT_NEAR(t.anim.speed.to_host(), c.anim, 0.01f);
            // Exact equality with the hull after its move: the tracks must be placed after the
            // hull, or they would trail it by a frame.
            EXPECT_EQ(t.position, r.moby(kVtTankRow).position);
            EXPECT_EQ(t.rotation, r.moby(kVtTankRow).rotation);
        }
    }
}

// ---- Firing -----------------------------------------------------------------------------------

TEST(VuduzaTankFire, TheShellTakesTheMuzzleTheFlightAndTheTankAndAFullTableGivesNone) {
    VuduzaTankRig r;
    r.tank(kVtTankRow, 100, 100, kVtTankSquare);
    const Ps2Vec muzzle = vtth::point(101, 100, 9, 1), v = vtth::point(0.3f, 0.0f, -0.1f, 0.0f);
    const std::vector<bool> before = r.live();
    // The return value is the number of shells made, 1 or 0, and the last argument ends up as the
    // shell's homing flag.
    EXPECT_EQ(vuduza_tank_fire(r.ctx, kVtTankRow, muzzle, v, 1), 1);
    const uint64_t s = r.made_since(before);
    ASSERT_LT(s, r.ctx.table.size());
    const MobyRecord& m = r.moby(s);
    EXPECT_EQ(m.class_id, kVuduzaTankShellClass);
    EXPECT_EQ(m.position, muzzle);
    // The template's scale is 1, so the 3 has to be set by the firing itself.
    EXPECT_EQ(m.scale.to_host(), 3.0f);
    EXPECT_EQ(m.pvars.size(), vtsp::kBlock);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, s, vtsp::kVelocity), v);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, s, vtsp::kLife), 240);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, s, vtsp::kHoming), 1);
    // The same row plus one that the shell uses to pass through its owner and to find where to
    // push from.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, s, vtsp::kOwner), kVtTankRow + 1);
    EXPECT_EQ(m.rotation.z.to_host(), 0.0f);
    // The pitch is positive for a falling shell: the vertical part is negated before the angle is
    // taken, so (0.3, 0, -0.1) gives atan2(0.1, 0.3).
    EXPECT_NEAR(m.rotation.y.to_host(), std::atan2(0.1f, 0.3f), 1e-6f) << "pitched up by the fall's negation";
    // Straight down: no heading, pitched a quarter turn.
    const std::vector<bool> before_down = r.live();
    EXPECT_EQ(vuduza_tank_fire(r.ctx, kVtTankRow, muzzle, vtth::point(0, 0, -0.3f, 0), 0), 1);
    const MobyRecord& down = r.moby(r.made_since(before_down));
    EXPECT_EQ(down.rotation.z.to_host(), 0.0f);
    EXPECT_NEAR(down.rotation.y.to_host(), 1.5707964f, 1e-6f);
    // No slot left.
    while (spawn_moby(r.ctx, 500).taken) {
    }
    EXPECT_EQ(vuduza_tank_fire(r.ctx, kVtTankRow, muzzle, v, 0), 0);
}

// The frames the engaged tank fires on, its animation stepped each frame.
TEST(VuduzaTankFire, EngagedItFiresOnFramesFourAndTenAlongTheTurret) {
    VuduzaTankRig r;
    r.tank(kVtTankRow, 100, 100, -1, 0);
    r.hero_at(105, 100, 8);  // near: the shells home
    // The first update only brings the tank out of state 0. The loop then watches it engage and
    // fire, with the path of -1 keeping the hull in place.
    vuduza_tank_update(r.ctx, kVtTankRow);
    std::vector<int> fired_at;
    std::vector<float> sides;  // the new shell's y less the tank's
    for (int k = 0; k < 60; ++k) {
        const std::vector<bool> before = r.live();
        // The animation is advanced before the update, in the same order as in the headless
        // patrol, because the update fires on the frame it finds.
        moby_anim_advance(r.ctx, kVtTankRow);
        vuduza_tank_update(r.ctx, kVtTankRow);
        const uint64_t s = r.made_since(before);
        // The range check comes first, since in a frame without a new moby the returned slot can't
        // be used as an index.
        if (s < r.ctx.table.size() && r.moby(s).class_id == kVuduzaTankShellClass) {
            fired_at.push_back(k);
            sides.push_back(r.moby(s).position.y.to_host() - r.moby(kVtTankRow).position.y.to_host());
        }
    }
    ASSERT_EQ(r.moby(kVtTankRow).state, 2);
    // Sequence 2 has 14 frames: two shots a loop, six frames apart.
    ASSERT_GE(fired_at.size(), 4u);
    for (size_t i = 1; i < fired_at.size(); ++i) {
        const int gap = fired_at[i] - fired_at[i - 1];
        // From frame 4 to frame 10 are 6 frames, and from 10 round the end of the 14 to the next 4
        // are 8. Any other gap means a missed or doubled shot.
        EXPECT_TRUE(gap == 6 || gap == 8) << gap;
        // Frame 4 (then 6 frames to frame 10) from the first barrel, frame 10 from the second.
        if (gap == 6) {
            // The barrels sit 1/32, about 0.031, to each side, so a limit of 0.02 tells left from
            // right and leaves room for the turret's small turn.
            EXPECT_GT(sides[i - 1], 0.02f) << "frame 4: barrel 1";
            EXPECT_LT(sides[i], -0.02f) << "frame 10: barrel 2";
        }
    }
    // The shells are never updated in this test, so their blocks still hold the velocity they were
    // fired with. Its length must be 1/3 whatever the turret's direction.
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
        if (r.moby(s).class_id != kVuduzaTankShellClass || r.gone(s)) continue;
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, s, vtsp::kVelocity);
        const float vx = v.x.to_host(), vy = v.y.to_host(), vz = v.z.to_host();
        EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + vz * vz), 1.0f / 3.0f, 1e-5f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, s, vtsp::kHoming), 1);
    }
    // The hero gone far: back to patrol on sequence 1.
    r.hero_at(200, 100, 8);
    // One update is enough to leave the engaged state: the hero at 100 away is past the limit, and
    // state 1 is the patrol.
    vuduza_tank_update(r.ctx, kVtTankRow);
    EXPECT_EQ(r.moby(kVtTankRow).state, 1);
}

// ---- Headless ---------------------------------------------------------------------------------

// Three tanks: on the square, on the one-point path and on the empty one;
// the hero circles through their ranges; hits now and then, the square's
// tank destroyed late. Shells and tracks run through the routine table.
struct VuduzaTankPatrolRun {
    VuduzaTankRig r;
    VuduzaTankPatrolRun() {
        // All three start in state 0, so their tracks are made by the first tick of the run itself
        // and are part of what is pinned.
        r.tank(kVtTankRow, 100, 100, kVtTankSquare, 0);
        r.tank(kVtTankSecond, 104, 136, kVtTankOnePoint, 0);
        r.tank(kVtTankThird, 112, 112, kVtTankNoPoints, 0);
    }
    void tick(uint64_t t) {
        r.ctx.frame = t + 1;
        const float a = 0.01f * static_cast<float>(t);
        // The circle of 28 about (110, 110) carries the hero in and out of the tanks' range, at
        // 0.01 radians a tick or a little under two rounds in 1200 ticks.
        r.hero_at(110 + 28 * std::cos(a), 110 + 28 * std::sin(a), 8);
        // Eight hits of 0.5 fall within the 1200 ticks, at most 4 of the tank's 6, so this one is
        // worn down but never destroyed. The 7 at tick 1000 is more than the full health and ends
        // the other tank at once.
        if (t % 150 == 75) r.hit(kVtTankSecond, 0.5f, false);
        if (t == 1000) r.hit(kVtTankRow, 7.0f, false);
        const auto routines = unit_routines();
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            const MobyRecord& m = r.ctx.table[s];
            if (m.state >= 128) continue;
            if (m.class_id == kVuduzaTankClass) {
                // The order within a tank's turn is fixed: animation, routine, then the rotation
                // from its block. The last step is left out for a tank that the routine has just
                // removed.
                moby_anim_advance(r.ctx, s);
                routines[kVtTankUnitRow](r.ctx, s);
                if (!r.gone(s)) moby_apply_pvar_rotation(r.ctx, s);
            } else if (m.class_id == kVuduzaTankShellClass) {
                routines[kVtTankShellUnitRow](r.ctx, s);
            } else if (m.class_id == kVuduzaTankTrackClass) {
                routines[kVtTankTrackUnitRow](r.ctx, s);
            }
        }
        // Blast shells are cleared after the loop over all slots, so they last through the tick in
        // which they were made but don't fill the table over the long run.
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s)
            if (r.ctx.table[s].class_id == kBlastShellClass && r.ctx.table[s].state < 128) despawn_moby(r.ctx, s);
    }
};

// Besides the records this takes in the queued moby events, so a changed sound or its order shows
// even when no record differs. Fields and their order are fixed by the pinned values.
void vuduza_tank_patrol_digest(Digest& d, const std::unique_ptr<VuduzaTankPatrolRun>& run) {
    const MobyArray& t = run->r.ctx.table;
    for (const MobyRecord& m : t.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars, m.flags, m.anim.speed, m.scale);
    for (const MobyEvent& e : run->r.ctx.game.moby_events) d.add(e.slot, e.sound, e.kind);
    for (const auto& [type, count] : run->r.ctx.game.particle_types.counts) d.add(type, count);
    d.add(run->r.ctx.seed);
}

// Found by its name, which the test passes again, and made for 1200 ticks. A wanted change of
// behaviour in the tank, its shells or its tracks means pinning these anew.
const test::GoldenDigests kVuduzaTankPatrolGoldens[] = {
    {"VuduzaTankPatrol", 1200, 0x06ca2ed4d8bdf0ea,
     {0xf2711f59f8fa99f8, 0xa9eff3aa68435a71, 0xa973363945dd14be, 0xd96b762ab5c1a1c4, 0x63dbcced130d69da,
      0xfa800d839725e392, 0xce19eea3abc0def9, 0x803e4ae5be3030e4, 0x43c3ac0dafeacd4a, 0x8b4628b85cf1e20e,
      0xd63c0ce5de72d9d9, 0x8726a886f8f4d1f3, 0x1474e4220ed998bd, 0xd52ff69948653a4a, 0x775ab5c28fcd843d,
      0x3ce3db3d35e9a480, 0xf20c4ae86d447f44, 0x9bf67e48e985d92a, 0xae90cb0a845030a4, 0xe8605ecfb07aaa30,
      0x25f9f0977ca3dd79}},
};

TEST(VuduzaTankHeadless, ThreeTanksPatrolRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaTankPatrolRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaTankPatrolRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_tank_patrol_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_tank_patrol_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kVuduzaTankPatrolGoldens, "VuduzaTankPatrol", digests));
    // More than 1000 different states in 1200 ticks, so the match above can't come from a patrol
    // that stopped early.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
    // What the run went through: the square's tank wrecked, the one-point tank engaged, shells fired.
    const auto run = build();
    uint64_t most_shells = 0;
    bool engaged = false;
    for (uint64_t t = 0; t < 1200; ++t) {
        run->tick(t);
        // The largest number of live shells is kept, because shells end during the run and the
        // last tick alone might show none.
        most_shells = std::max(most_shells, run->r.count_class(kVuduzaTankShellClass));
        engaged = engaged || run->r.moby(kVtTankSecond).state == 2;
    }
    EXPECT_TRUE(run->r.gone(kVtTankRow));
    EXPECT_TRUE(engaged);
    EXPECT_GT(most_shells, 0u);
    // A fresh run gives the starting position to compare with, so the check holds even if the
    // third tank is set up somewhere else.
    EXPECT_EQ(run->r.moby(kVtTankThird).position, VuduzaTankPatrolRun().r.moby(kVtTankThird).position) << "no points: it stood";
}

}  // namespace
}  // namespace qz::game
