// Placing the hero, switching bodies, the collision shape, the moby copy and
// the tick-side steps (moby requests, fade, pulse follow, taunt mask, camera
// reset at a spawn point).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using ::testing::ElementsAre;

// The bits of the largest finite single-precision float. The saturation checks compare against it
// directly for a positive value, and with the sign bit added for a negative one.
constexpr uint32_t kMaxBits = 0x7F7FFFFFu;

// The motion, riding, afterimage and spring fields start out non-zero, so a reset that skips one
// of them shows up. A default record would already hold the cleared values.
TEST(HeroSetTransform, StoresFlushedValuesAndResetsMotion) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.velocity = {f(1.0f), f(2.0f), f(3.0f), {}};
    h.push_velocity = {f(0.5f), {}, {}, {}};
    h.yaw_speed = f(0.3f);
    // The low two bits must go and bit 2 must survive: 0x7 becomes 0x4.
    h.ride_flags = 0x7;
    h.riding = 1;
    h.afterimages_active = 1;
    h.afterimages.resize(3);
    h.item_pose_active = 1;
    h.item_layers[0].state = 0;
    h.spring_bank[2].angle[0] = f(0.5f);
    h.spring_bank[2].active = 1;
    const uint32_t state_before = h.state;
    const Ps2Vec position{f(101.0f), f(102.0f), f(10.0f), {}};
    // The x and y bits are denormals, one negative and one positive: the exponent is zero and the
    // mantissa is not. Flushing clears the mantissa and keeps the sign, so 0x80000001 becomes
    // 0x80000000 and 0x00000005 becomes 0.
    const Ps2Vec rotation{Ps2Float::from_bits(0x80000001u), Ps2Float::from_bits(0x00000005u), f(0.5f), {}};
    hero_set_transform(h, rig.args(), position, rotation, 0xFFFFFFFFu, true);
    EXPECT_EQ(h.rotation.x.bits, 0x80000000u) << "a denormal keeps its sign as a zero";
    EXPECT_EQ(h.rotation.y.bits, 0u);
    EXPECT_EQ(h.rotation.z, f(0.5f));
    EXPECT_EQ(h.position, position);
    EXPECT_EQ(h.state, state_before) << "state -1 keeps the state";
    EXPECT_EQ(h.velocity, Ps2Vec{});
    EXPECT_EQ(h.push_velocity, Ps2Vec{});
    EXPECT_EQ(h.yaw_speed, Ps2Float{});
    EXPECT_EQ(h.ride_flags, 0x4u);
    EXPECT_EQ(h.riding, 0u);
    EXPECT_TRUE(h.afterimages.empty());
    EXPECT_EQ(h.afterimages_active, 0);
    EXPECT_EQ(h.item_layer_release, 1) << "an unfinished item layer is released";
    EXPECT_EQ(h.item_pose_active, 0);
    EXPECT_EQ(h.spring_bank[2].angle[0], Ps2Float{});
    EXPECT_EQ(h.camera_reset_request, 1);
    // The expected matrix is built from the stored, flushed angles, not from the ones passed in.
    // The stored rotation and its matrix must agree, and the base frame must equal that matrix at
    // once, without waiting for hero_sync_moby.
    const Ps2Mat34 rows = formats::euler_to_matrix(h.rotation.x, h.rotation.y, h.rotation.z);
    EXPECT_EQ(h.rotation_matrix[0], rows[0]);
    EXPECT_EQ(h.rotation_matrix[2], rows[2]);
    EXPECT_EQ(h.rotation_matrix[3], (Ps2Vec{{}, {}, {}, ps2::kOne}));
    EXPECT_EQ(h.base_frame, h.rotation_matrix);
    // The ground probe ran: the room's floor is at 10.0 under the hero.
    EXPECT_EQ(h.ground_point.z, f(10.0f));
}

// The counterpart of the case above: a state other than 0xFFFFFFFF is entered, and the false last
// argument leaves the camera request at 0.
TEST(HeroSetTransform, GivenStateIsEnteredAndNoCameraResetWithoutTheFlag) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.camera_reset_request = 0;
    hero_set_transform(h, rig.args(), h.position, h.rotation, 3, false);
    EXPECT_EQ(h.state, 3u);
    EXPECT_EQ(h.camera_reset_request, 0);
}

// Body and state stay at their defaults here because hero_reset takes both as arguments of its
// own. The non-zero sequence keeps the animation record from being a default one.
BodySwitchRequest request_for(uint64_t moby, uint16_t class_id) {
    BodySwitchRequest r;
    r.body_switch_moby = moby;
    r.body_switch_class = class_id;
    r.body_switch_anim.current_sequence = 7;
    return r;
}

// A full body switch: item step, body fields, list cleaning, queued commands and the first
// relaxation step of the collision shape. The two capsule heights jump straight to the giant's
// values while the radius only starts to move.
TEST(HeroReset, GiantSwitchSetsTheCapsuleAtOnceAndRelaxesTheRadius) {
    CallLog log;
    HeroRig rig;
    RecordingHeroAnim anim = live_hero_anim(&log);
    HeroFrameArgs args = rig.args();
    args.animation = &anim;
    HeroRecord& h = rig.hero;
    // Radius and speed are fixed so that the first damped step can be computed again below. The
    // hero is marked as not collided because a contact near the centre holds back the relaxation.
    h.collision_radius = f(0.45f);
    h.radius_speed = {};
    h.collided = 0;
    // Two looping voices with different stop rules. Slot 1 has stop mode 1 and owner 99, so its
    // stop command must name that owner; slot 4 keeps the default mode and gets the plain stop.
    h.loop_voices[1] = 12;
    h.loop_sound_slots[1].stop_mode = 1;
    h.loop_sound_slots[1].owner = 99;
    h.loop_voices[4] = 3;
    h.afterimages_active = 1;
    h.afterimages.resize(2);
    // The first number of an entry selects its source: 0 is the spring bank, 1 the fixed poses.
    // The reset drops the two bank entries and keeps {1, 2}.
    h.spring_active_list = {{0, 3}, {1, 2}, {0, 5}};
    h.body_spring_active_list = {1, 2};
    int calls = 0;
    // The item step gets the hero and the animation services and seed of the frame arguments.
    const ItemCallback item_step = [&](HeroRecord& hero, HeroAnimServices& services, uint32_t& seed) {
        // Counted so that a callback that never runs, or runs twice, fails the test; the checks
        // inside it would pass silently if it were not called.
        ++calls;
        EXPECT_EQ(&hero, &h);
        EXPECT_EQ(&services, static_cast<HeroAnimServices*>(&anim));
        EXPECT_EQ(&seed, args.seed);
        EXPECT_EQ(hero.reset_mark, 1) << "after the item pose ends, before the body changes";
        EXPECT_EQ(hero.active_body, 0);
    };
    hero_reset(h, args, 2, 90, request_for(17, 419), &item_step);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(h.capsule_top, f(5.25f));
    EXPECT_EQ(h.capsule_bottom.bits, 0x408E6666u);
    // The radius moves by one damped step from 0.45 toward 3.75.
    Ps2Float speed{};
    // The same damped step, run from zero speed over the distance 3.75 - 0.45 = 3.3. It writes the
    // new speed into its last argument, and the radius then moves by exactly that speed, so the
    // sum below can be compared without a tolerance.
    formats::ps2_damped_step(f(3.75f) - f(0.45f), Ps2Float::from_bits(0x3CA3D70Au), Ps2Float::from_bits(0x3E99999Au),
                             Ps2Float::from_bits(0x3D888889u), speed);
    EXPECT_EQ(h.collision_radius, f(0.45f) + speed);
    EXPECT_NE(h.collision_radius, f(3.75f));
    EXPECT_EQ(h.giant_energy, 200);
    EXPECT_EQ(h.active_body, 2u);
    EXPECT_EQ(h.body_moby, std::optional<uint64_t>{17});
    EXPECT_EQ(h.body_moby_class, 419);
    EXPECT_EQ(h.body_entry_state, 90u);
    EXPECT_EQ(h.reset_mark, 1);
    EXPECT_TRUE(h.afterimages.empty());
    EXPECT_THAT(h.spring_active_list, ElementsAre(SpringActiveEntry{1, 2}));
    EXPECT_TRUE(h.body_spring_active_list.empty());
    // The order of the queue is part of the check: the link command first, then the hide command,
    // then the flags for moby 17, the one named by the request.
    ASSERT_EQ(h.moby_commands.size(), 3u);
    EXPECT_EQ(h.moby_commands[0].kind, 2);
    EXPECT_EQ(h.moby_commands[0], HeroMobyCommand(HeroMobyLinkCommand{0xFFFFFFFFu}));
    EXPECT_EQ(h.moby_commands[1].kind, 1);
    EXPECT_EQ(h.moby_commands[1], HeroMobyCommand(HeroMobyHideCommand{1}));
    EXPECT_EQ(h.moby_commands[2].kind, 0);
    EXPECT_EQ(h.moby_commands[2], HeroMobyCommand(MobyFlagsCommand{17, 6, 0}));
    // One stop for each voice that was playing, in slot order. Slot 1 must also be set back to -1,
    // so that a stopped voice is not taken for a live one.
    ASSERT_EQ(h.sound_commands.size(), 2u);
    EXPECT_EQ(h.sound_commands[0].kind, sound_command::kStopOwnedBy);
    EXPECT_EQ(h.sound_commands[0].voice, 12);
    EXPECT_EQ(h.sound_commands[0].owner, 99u);
    EXPECT_EQ(h.sound_commands[1].kind, sound_command::kStopOwn);
    EXPECT_EQ(h.sound_commands[1].voice, 3);
    EXPECT_EQ(h.loop_voices[1], -1);
    // Superset matching lets the animation services log other calls. What counts is that the
    // override names the moby and class of the request.
    EXPECT_THAT(log.calls(), ::testing::IsSupersetOf({"anim.set_override(17, 419, 0)"}));
    EXPECT_EQ(h.state, 90u);
}

// Entering body 1 parks the hero's health and puts the body's own in its place. 0x10003 has a bit
// above the low 16, so the saved value is 3 while the live health becomes 6. The null item step is
// accepted and simply not called.
TEST(HeroReset, ZinkoSwitchSwapsHealth) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.health = 0x10003;
    h.zinko_health = 6;
    hero_reset(h, rig.args(), 1, 67, request_for(9, 87), nullptr);
    EXPECT_EQ(h.saved_hero_health, 3) << "the low 16 bits";
    EXPECT_EQ(h.health, 6);
    // Raw bits, because the height is one unit below the float nearest 0.6, which is 0x3F19999A. A
    // comparison with f(0.6f) would fail.
    EXPECT_EQ(h.capsule_top.bits, 0x3F199999u);
    EXPECT_EQ(h.capsule_bottom.bits, 0x3EE66667u);
}

// The search runs from slot 0 and ends at the first match or the first free slot. In {5, 0, 87}
// the wanted class sits behind a free slot, so no request is made.
TEST(BodySwitchRequestFromMoby, FindsTheFirstMobyOfTheClassBeforeAFreeSlot) {
    struct Case {
        const char* what;
        uint8_t body;
        std::vector<uint16_t> classes;  // 0 = a free slot
        std::optional<uint64_t> slot;
    };
    const Case cases[] = {
        {"Zinko, class 87 at slot 2", 1, {5, 6, 87, 87}, 2},
        {"Giant Zinko, class 419 at slot 1", 2, {87, 419}, 1},
        {"past a free slot: nothing", 1, {5, 0, 87}, std::nullopt},
        {"no such moby", 2, {5, 6}, std::nullopt},
        {"body 3 is never sought", 3, {87, 419}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobyArray table;
        for (uint16_t id : c.classes) {
            MobyRecord m;
            m.state = id == 0 ? moby_state::kFree : 1;
            m.class_id = id;
            // The frame is derived from the class, such as 419 & 0xFF = 163, so the copied
            // animation can be told from that of a moby of another class. The two class 87 records
            // share a frame; there the slot number tells them apart.
            m.anim.current_frame = static_cast<uint8_t>(id & 0xFF);
            table.records.push_back(m);
        }
        HeroRecord h;
        body_switch_request_from_moby(h, table, c.body, 44);
        // Must be an ASSERT: the checks below dereference the optional, which would be undefined
        // if a wanted request were missing.
        ASSERT_EQ(h.body_switch.has_value(), c.slot.has_value());
        if (c.slot) {
            EXPECT_EQ(h.body_switch->body_switch_moby, *c.slot);
            EXPECT_EQ(h.body_switch->body_switch_body, c.body);
            EXPECT_EQ(h.body_switch->body_switch_state, 44u);
            EXPECT_EQ(h.body_switch->body_switch_class, c.classes[*c.slot]);
            EXPECT_EQ(h.body_switch->body_switch_anim, table.records[*c.slot].anim);
        }
    }
}

// Checks only the targets, which depend on body, state, state kind and floor, not the relaxed
// values that move toward them. Expected values are raw bits because some lie one unit off the
// nearest decimal: the crouch top is 0x3EB33334, while 0.35f is 0x3EB33333.
TEST(HeroCollisionShape, TargetsByBodyAndState) {
    struct Case {
        const char* what;
        uint32_t body, state, kind;
        uint8_t slippery;
        uint32_t top, bottom, radius;
    };
    const Case cases[] = {
        {"hero", 0, 0, 0, 0, 0x3F4CCCCDu, 0x3F333333u, 0x3EE66666u},
        {"Zinko", 1, 0, 0, 0, 0x3F199999u, 0x3EE66667u, 0x3E99999Au},
        {"Giant Zinko", 2, 0, 0, 0, 0x40A80000u, 0x408E6666u, 0x40700000u},
        {"Zuvovuzaz", 3, 0, 0, 0, 0x3F4CCCCDu, 0x3F19999Au, 0x3EE66666u},
        {"crouch lowers the top", 0, 4, 0, 0, 0x3EB33334u, 0x3F333333u, 0x3EE66666u},
        {"state 6 lifts the bottom", 0, 6, 0, 0, 0x3F4CCCCDu, 0x3F000000u, 0x3EE66666u},
        {"swimming: no capsule", 0, 60, 17, 0, 0, 0, 0x3EE66666u},
        {"on a slippery floor", 0, 0, 0, 1, 0x3F4CCCCDu, 0x3F666666u, 0x3EE66666u},
        {"state 127 widens", 0, 127, 0, 0, 0x3F4CCCCDu, 0x3F333333u, 0x3F4CCCCDu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.active_body = c.body;
        h.state = c.state;
        // The swimming row needs its kind of 17 next to state 60. Both capsule heights then drop
        // to zero, but the radius stays at the hero's 0.45.
        h.state_kind = c.kind;
        h.on_slippery_floor = c.slippery;
        h.grounded_frames = 1;
        hero_collision_shape_update(h);
        EXPECT_EQ(h.capsule_top_target.bits, c.top);
        EXPECT_EQ(h.capsule_bottom_target.bits, c.bottom);
        EXPECT_EQ(h.radius_target.bits, c.radius);
    }
}

// The low bottom applies once the frame count is past the limit, not on it: with a limit of 4,
// frame 5 lowers it and frame 4 does not. A non-zero hold keeps the usual bottom even at frame 5.
TEST(HeroCollisionShape, JumpLowersTheBottomAfterItsFrameUnlessHeld) {
    struct Case {
        int32_t frames;
        int16_t hold;
        bool lowered;
    };
    for (const Case c : {Case{5, 0, true}, Case{4, 0, false}, Case{5, 1, false}}) {
        HeroRecord h;
        h.state_kind = 4;
        h.state_frames = c.frames;
        h.jump_low_capsule_frame = 4;
        h.jump_capsule_hold = c.hold;
        h.jump_low_capsule_bottom = f(0.2f);
        hero_collision_shape_update(h);
        EXPECT_EQ(h.capsule_bottom_target == f(0.2f), c.lowered) << c.frames << " " << c.hold;
    }
}

TEST(HeroCollisionShape, CapsuleRelaxesBy002AndRadiusSnapsWhenClose) {
    HeroRecord h;
    // The targets are 0.8, 0.7 and 0.45. The top is 0.3 away and moves one full step of 0.02; the
    // bottom is only 0.01 away and covers just the rest; the radius is 0.0003 away, inside the
    // snap distance.
    h.capsule_top = f(0.5f);
    h.capsule_bottom = f(0.69f);
    h.collision_radius = f(0.4497f);
    h.radius_speed = {};
    hero_collision_shape_update(h);
    EXPECT_EQ(h.capsule_top, f(0.5f) + Ps2Float::from_bits(0x3CA3D70Au));
    // Written as start plus remaining distance, the way the step is applied, since rounding could
    // make that sum differ from 0.7 in the last bit.
    EXPECT_EQ(h.capsule_bottom, f(0.69f) + (f(0.7f) - f(0.69f)));
    EXPECT_EQ(h.collision_radius, f(0.45f)) << "within 0.00066666666 of the target";
    EXPECT_EQ(h.radius_speed, Ps2Float{});
}

// Half of the radius 0.45 is 0.225, so a contact 0.2 away blocks the relaxation and one 0.3 away
// does not. Being in water overrides the block.
TEST(HeroCollisionShape, NoRelaxationWhileCollidedNearTheContact) {
    struct Case {
        const char* what;
        float distance;
        uint8_t in_water;
        bool relaxed;
    };
    const Case cases[] = {
        {"inside half the radius", 0.2f, 0, false},
        {"beyond half the radius", 0.3f, 0, true},
        {"in water it relaxes anyway", 0.2f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.collided = 1;
        h.in_water = c.in_water;
        h.collision_radius = f(0.45f);
        h.position = {f(100.0f), f(100.0f), f(10.0f), {}};
        // The contact is shifted along x alone, so the distance from the hero is the number in the
        // table, whichever axes the measurement uses.
        h.collision_point = {f(100.0f) + f(c.distance), f(100.0f), f(10.0f), {}};
        h.capsule_top = f(0.5f);
        hero_collision_shape_update(h);
        // The top starts at 0.5 with a target of 0.8, so a relaxation step that runs must change
        // it.
        EXPECT_EQ(h.capsule_top != f(0.5f), c.relaxed);
    }
}

// A spring with a different value in each part, so that a mix-up of axes is visible. The code
// field holds the joint number before mapping, and the single scale is spread over three axes by
// the pose.
JointSpring spring_on_joint(uint32_t joint) {
    JointSpring s;
    s.code = joint;
    s.scale = f(1.5f);
    s.offset = {f(1.0f), f(2.0f), f(3.0f)};
    s.angle = {f(0.3f), f(-0.2f), f(2.5f)};
    return s;
}

TEST(HeroSyncMoby, CopiesTheTransformSaturated) {
    HeroRecord h;
    // Both patterns have all exponent bits set, which a host float reads as NaN. The copy must
    // turn them into the largest finite value of the same sign, so that no such value reaches the
    // moby.
    h.position = {Ps2Float::from_bits(0x7F800001u), Ps2Float::from_bits(0xFFC00000u), f(3.0f), {}};
    h.rotation = {f(0.1f), f(0.2f), f(0.3f), {}};
    // Row 1 of the hero's matrix lands in elements 4 to 7 of the moby's flat matrix, hence the
    // checks on 4 and 5 below.
    h.rotation_matrix[1] = {f(0.5f), Ps2Float::from_bits(0x7F900000u), f(0.25f), f(9.0f)};
    h.moby_flag_request = 1;
    h.held_item_id = 8;
    h.item_hidden_state = 1;
    MobyRecord m;
    // The bit already set must survive: the request adds 1 to 0x0100 and gives 0x0101.
    m.flags = 0x0100;
    m.matrix[15] = f(7.0f);
    hero_sync_moby(h, m);
    EXPECT_EQ(m.position.x.bits, kMaxBits);
    EXPECT_EQ(m.position.y.bits, 0x80000000u | kMaxBits);
    EXPECT_EQ(m.position.z, f(3.0f));
    EXPECT_EQ(m.rotation.z, f(0.3f));
    EXPECT_EQ(m.matrix[4], f(0.5f));
    EXPECT_EQ(m.matrix[5].bits, kMaxBits);
    EXPECT_EQ(m.matrix[15], f(7.0f)) << "row 3 is not written";
    EXPECT_EQ(m.flags, 0x0101);
    EXPECT_EQ(h.held_item_hidden, 1) << "the wrench while items are hidden";
    EXPECT_EQ(h.base_frame, h.rotation_matrix);
}

// The blink run through a whole cycle: every fixed-pose entry becomes a
// manipulator on its mapped joint, weighted by the counter's phase (rising by
// a quarter to full, held, then falling by a fifth to nothing).
TEST(HeroSyncMoby, TheBlinkThroughACycle) {
    HeroRecord h;
    MobyRecord m;
    std::vector<uint8_t> map(22, 255);
    // The seven joints that the fixed poses use, 15 to 21, map to 115 to 121. The other entries
    // stay at 255, which means no joint.
    for (size_t joint = 15; joint <= 21; ++joint) map[joint] = uint8_t(100 + joint);
    h.joint_map = SharedBox<std::vector<uint8_t>>::make(map);
    h.spring_active_list = {};
    for (uint8_t row = 0; row < 7; ++row) h.spring_active_list.push_back({1, row});

    // An independent model of the weight with a period of 12: phase 2 gives 0.5, phases 4 to 6
    // give 1, phase 7 gives 0.8 and phase 11 is back at 0. Thirty counters cover two full cycles
    // and half of a third, so the wrap is tested as well.
    auto phase_weight = [](int32_t counter) {
        if (counter == 0) return 0.0f;
        const int32_t phase = counter % 12;
        if (phase <= 4) return 0.25f * float(phase);
        if (phase <= 6) return 1.0f;
        return 1.0f - 0.2f * float(phase - 6);
    };
    for (int32_t counter = 0; counter < 30; ++counter) {
        h.fixed_pose_counter = counter;
        hero_sync_moby(h, m);
        ASSERT_EQ(m.manipulators.size(), 7u) << counter;
        for (size_t row = 0; row < 7; ++row) {
            const JointManipulator& j = m.manipulators[row];
            EXPECT_EQ(j.joint, 115 + row) << "row " << row << " poses joint " << 15 + row;
            EXPECT_EQ(j.extra, 1) << row;
            EXPECT_EQ(j.rotation, (std::array<Ps2Float, 4>{f(0.0f), f(0.0f), f(0.0f), f(1.0f)})) << row;
            // The mode field carries the weight as float bits, not as an integer. The comparison
            // allows a few units of rounding because the model computes the weight in its own way.
            EXPECT_FLOAT_EQ(Ps2Float::from_bits(j.mode).to_host(), phase_weight(counter))
                << "counter " << counter << " row " << row;
        }
    }

    // The poses: rows 2 and 3 squashed to 0.91 along z, row 6 narrowed to
    // 0.98 along x, the rest at full size.
    const std::array<Ps2Float, 3> ones{f(1.0f), f(1.0f), f(1.0f)};
    const auto& poses = m.manipulators;
    EXPECT_EQ(poses[0].scale, ones);
    EXPECT_EQ(poses[0].offset, (std::array<Ps2Float, 3>{f(210.88184f), f(85.62652f), f(652.4599f)}));
    EXPECT_EQ(poses[1].offset, (std::array<Ps2Float, 3>{f(210.88184f), f(-85.62652f), f(652.4599f)}));
    EXPECT_EQ(poses[2].scale, (std::array<Ps2Float, 3>{f(1.0f), f(1.0f), f(0.91f)}));
    EXPECT_EQ(poses[2].offset, (std::array<Ps2Float, 3>{f(782.6689f), f(518.00507f), f(-520.8357f)}));
    EXPECT_EQ(poses[3].scale, poses[2].scale);
    // Rows 2 and 3 are not mirrored about zero but about y 2.123, the y of row 6: 518.005 and
    // -513.759 lie equally far from it. The same holds for rows 4 and 5, so these uneven numbers
    // must not be evened out.
    EXPECT_EQ(poses[3].offset, (std::array<Ps2Float, 3>{f(782.6689f), f(-513.7591f), f(-520.8357f)}));
    EXPECT_EQ(poses[4].scale, ones);
    EXPECT_EQ(poses[4].offset, (std::array<Ps2Float, 3>{f(985.0588f), f(564.71045f), f(78.54995f)}));
    EXPECT_EQ(poses[5].offset, (std::array<Ps2Float, 3>{f(985.0588f), f(-560.4645f), f(78.54995f)}));
    EXPECT_EQ(poses[6].scale, (std::array<Ps2Float, 3>{f(0.98f), f(1.0f), f(1.0f)}));
    EXPECT_EQ(poses[6].offset, (std::array<Ps2Float, 3>{f(312.78448f), f(2.1229715f), f(486.16046f)}));

    // A pose whose joint the map does not reach, or maps to 255, is left out.
    map.resize(21);
    // The map now ends at joint 20 and blocks joint 17. Rows 0, 1, 3, 4 and 5 remain and close up,
    // so index 2 holds row 3 and index 4 holds row 5.
    map[17] = 255;
    h.joint_map = SharedBox<std::vector<uint8_t>>::make(map);
    hero_sync_moby(h, m);
    ASSERT_EQ(m.manipulators.size(), 5u);
    EXPECT_EQ(m.manipulators[2].joint, 118) << "row 2 (joint 17) dropped";
    EXPECT_EQ(m.manipulators[4].joint, 120) << "row 6 (joint 21) beyond the map";
}

TEST(HeroSyncMoby, ManipulatorsFromActiveEntries) {
    HeroRecord h;
    MobyRecord m;
    // Two leftover entries show the difference between the cases: without a joint map the sync
    // does not touch the list, while with a map and no active entries it empties it.
    m.manipulators.resize(2);
    h.spring_active_list = {{0, 0}};
    hero_sync_moby(h, m);
    EXPECT_EQ(m.manipulators.size(), 2u) << "an empty joint map leaves the list alone";

    std::vector<uint8_t> map(25, 255);
    map[4] = 11;
    map[15] = 30;
    map[21] = 31;
    h.joint_map = SharedBox<std::vector<uint8_t>>::make(map);
    h.spring_active_list = {};
    hero_sync_moby(h, m);
    EXPECT_TRUE(m.manipulators.empty()) << "no active entries: an empty list";

    h.spring_bank[0] = spring_on_joint(4);
    h.spring_bank[1] = spring_on_joint(0xFFFF);  // no joint
    h.spring_bank[2] = spring_on_joint(5);       // maps to 255
    h.fixed_pose_counter = 14;
    // Walked in list order: bank 1 has no joint, bank 0 goes to 11, pose 0 goes from joint 15 to
    // 30, bank 2 maps to 255, pose 1 uses joint 16, also 255, and pose 6 goes from 21 to 31. Three
    // manipulators remain, in that order.
    h.spring_active_list = {{0, 1}, {0, 0}, {1, 0}, {0, 2}, {1, 1}, {1, 6}};
    hero_sync_moby(h, m);
    ASSERT_EQ(m.manipulators.size(), 3u);
    const JointManipulator& s = m.manipulators[0];
    EXPECT_EQ(s.joint, 11);
    // Extra tells the two sources apart: 0 for a spring, 1 for a fixed pose. A spring carries no
    // weight, so its mode is 0.
    EXPECT_EQ(s.extra, 0);
    EXPECT_EQ(s.mode, 0u);
    EXPECT_EQ(s.scale, (std::array<Ps2Float, 3>{f(1.5f), f(1.5f), f(1.5f)}));
    EXPECT_EQ(s.offset, (std::array<Ps2Float, 3>{f(1.0f), f(2.0f), f(3.0f)}));
    const JointManipulator& blink = m.manipulators[1];
    EXPECT_EQ(blink.joint, 30);
    EXPECT_EQ(blink.extra, 1);
    // Counter 14 is phase 2 of the second cycle, and two quarter steps make 0.5.
    EXPECT_EQ(blink.mode, f(0.5f).bits) << "counter 14 takes weight 2";
    EXPECT_EQ(blink.offset[0], f(210.88184f));
    EXPECT_EQ(m.manipulators[2].joint, 31);
    EXPECT_EQ(m.manipulators[2].scale[0], f(0.98f));
}

TEST(HeroAttachmentPose, RotationIsTheProductOfTheHalfAngleTurns) {
    // A plainly written model: the quaternion of each angle as the rotation by
    // minus the angle, the sign flipped past a quarter turn.
    auto axis_quat = [](double a) {
        const double c = std::cos(a), s = std::sin(a);
        // Taking the absolute cosine keeps the root at 1.41 or more, so the division below never
        // gets near zero. For a cosine of zero or more this yields cos(a/2) and -sin(a/2).
        const double root = std::sqrt(std::fabs(2 * c) + 2);
        double w = root / 2, v = -s / root;
        // With a negative cosine the two halves come out exchanged, and the swap gives the same
        // rotation with both signs flipped. For 2.5 the root is 1.898, w is 0.949 and v is -0.315;
        // after the swap w is -0.315 and v is 0.949.
        if (c < 0) std::swap(w, v);
        return std::pair{w, v};
    };
    struct Case {
        float x, y, z;
    };
    for (const Case c : {Case{0.0f, 0.0f, 0.0f}, Case{0.4f, 0.0f, 0.0f}, Case{0.0f, 0.0f, 2.5f},
                         Case{0.3f, -0.2f, 2.5f}}) {
        JointSpring s = spring_on_joint(4);
        s.angle = {f(c.x), f(c.y), f(c.z)};
        const JointManipulator m = hero_attachment_pose(s, 9);
        const auto [wx, ax] = axis_quat(c.x);
        const auto [wy, ay] = axis_quat(c.y);
        const auto [wz, az] = axis_quat(c.z);
        // (ax, 0, 0, wx) (0, ay, 0, wy) (0, 0, az, wz)
        const double xy_x = wx * 0 + ax * wy, xy_y = wx * ay, xy_z = ax * ay, xy_w = wx * wy;
        const double qx = xy_w * 0 + xy_x * wz + xy_y * az, qy = xy_w * 0 - xy_x * az + xy_y * wz;
        const double qz = xy_w * az + xy_z * wz, qw = xy_w * wz - xy_z * az;
        // The components are compared with their signs, so a quaternion negated as a whole fails
        // although it stands for the same rotation. The tolerance covers the model working in
        // double precision.
        EXPECT_NEAR(m.rotation[0].to_host(), qx, 1e-6);
        EXPECT_NEAR(m.rotation[1].to_host(), qy, 1e-6);
        EXPECT_NEAR(m.rotation[2].to_host(), qz, 1e-6);
        EXPECT_NEAR(m.rotation[3].to_host(), qw, 1e-6);
        EXPECT_EQ(m.joint, 9);
    }
}

// ---- Tick-side steps

TEST(HeroFadeStep, RiseHoldAndFallAtRateQuarter) {
    HeroRecord h;
    h.fade_rate = f(0.25f);
    h.fade_stage = 0;
    h.fade_active = 1;
    Ps2Float v{};
    std::vector<float> seen;
    std::vector<uint32_t> stages;
    // The caller owns the fade value and passes it back in on each tick. Tick 4 reaches 1 and
    // enters stage 1, tick 5 only holds and moves on to stage 2, and ticks 6 to 9 fall to 0. The
    // tenth tick shows that a finished fade stays put.
    for (int tick = 0; tick < 10; ++tick) {
        hero_fade_step(h, v);
        seen.push_back(v.to_host());
        stages.push_back(h.fade_stage);
    }
    EXPECT_THAT(seen, ElementsAre(0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f));
    EXPECT_THAT(stages, ElementsAre(0u, 0u, 0u, 1u, 2u, 2u, 2u, 2u, 2u, 2u));
    EXPECT_EQ(h.fade_active, 0);
}

TEST(HeroFadeStep, NonFiniteSumIsStoredAsTheLargestFloatAndTheStageStays) {
    HeroRecord h;
    h.fade_rate = Ps2Float::from_bits(0x7F7FFFFFu);
    h.fade_stage = 0;
    h.fade_active = 1;
    Ps2Float v = Ps2Float::from_bits(0x7F7FFFFFu);  // 1 - v is -max; v + that is 0
    hero_fade_step(h, v);
    EXPECT_EQ(h.fade_stage, 0u);
    h.fade_active = 2;
    Ps2Float w = f(0.5f);
    hero_fade_step(h, w);
    EXPECT_EQ(w, f(0.5f)) << "only fade_active 1 runs";
}

// With a rate of zero the fade neither moves nor ends. The smallest normal float is the edge case:
// it must not be taken for a value that has already reached zero, which would end the fade.
TEST(HeroFadeStep, AZeroRateHoldsTheValue) {
    struct Case {
        const char* what;
        uint32_t stage;
        uint32_t value_bits;
    };
    const Case cases[] = {
        {"rising from a half", 0, 0x3F000000u},
        {"falling from a half", 2, 0x3F000000u},
        {"falling from the least normal float", 2, 0x00800000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.fade_rate = Ps2Float{};
        h.fade_stage = c.stage;
        h.fade_active = 1;
        Ps2Float v = Ps2Float::from_bits(c.value_bits);
        hero_fade_step(h, v);
        EXPECT_EQ(v.bits, c.value_bits);
        EXPECT_EQ(h.fade_stage, c.stage);
        EXPECT_EQ(h.fade_active, 1);
    }
}

TEST(TauntMask, MarksRecordsAtThirtyTenths) {
    struct Case {
        float x, y;
        uint8_t mark;
    };
    const Case cases[] = {{3.05f, 3.0f, 1}, {2.99f, 3.0f, 0}, {3.0f, 3.09f, 1}, {3.1f, 3.0f, 0},
                          {std::nanf(""), 3.0f, 0}, {3e9f, 3.0f, 0}};
    std::vector<std::array<Ps2Float, 2>> records;
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        records.push_back({Ps2Float::from_host(c.x), Ps2Float::from_host(c.y)});
        expected.push_back(c.mark);
    }
    EXPECT_EQ(taunt_mask_from_records(records), expected);
    EXPECT_TRUE(taunt_mask_from_records({}).empty());
}

MobyRequest request(uint64_t kind, uint64_t a, uint64_t b) {
    MobyRequest r;
    r.kind = kind;
    // The first payload byte is the kind plus one, so the logged payload shows which request it
    // came from: 3 for kind 2 and 10 for kind 9.
    r.payload[0] = static_cast<uint8_t>(kind + 1);
    r.word_a = a;
    r.word_b = b;
    r.value_a = 0x21;
    r.value_b = f(2.0f).bits;
    return r;
}

TEST(HeroFlushMobyRequests, ShadowsAndQueriesInOrderUntilTheEndMark) {
    CallLog log;
    RecordingGameServices services(log);
    HeroRecord h;
    MobyArray table;
    // Two floats share one 64-bit word, the first in the low half and the second in the high half.
    // The flush must unpack them in that order to get 1, 2, 3, 4.
    const uint64_t xy = uint64_t{f(1.0f).bits} | uint64_t{f(2.0f).bits} << 32;
    const uint64_t zw = uint64_t{f(3.0f).bits} | uint64_t{f(4.0f).bits} << 32;
    // Kind 2 goes to a shadow slot, with word_b as the slot and word_a as the value logged last.
    // Kind 9 becomes an area query. The all-ones kind ends the run, so the last request is never
    // carried out, yet the list is emptied as a whole.
    h.moby_requests = {request(2, 77, 5), request(9, xy, zw), request(~uint64_t{0}, 0, 0), request(2, 1, 1)};
    hero_flush_moby_requests(h, table, 12, services);
    EXPECT_TRUE(h.moby_requests.empty());
    ASSERT_EQ(log.calls().size(), 2u);
    EXPECT_THAT(log.calls()[0], ::testing::StartsWith("services.shadow_slot(5, \"[3, 0"));
    EXPECT_THAT(log.calls()[0], ::testing::EndsWith("]\", 77)"));
    EXPECT_THAT(log.calls()[1],
                ::testing::StartsWith("services.area_query(33, [1.0(0x3f800000), 2.0(0x40000000), 3.0(0x40400000), "
                                      "4.0(0x40800000)], 2.0(0x40000000), 1, 12, 9, \"[10, 0"));
}

TEST(HeroFlushMobyRequests, AnAreaQueryHandsOnTheWorldAndTableItNames) {
    CallLog log;
    RecordingGameServices services(log);
    HeroRecord h;
    MobyArray table, named_table;
    CollisionWorld named_world;
    MobyRequest stomp = request(0, 0, 0);
    stomp.source = MobyQuerySource{&named_world, &named_table};
    MobyRequest shadow = request(2, 1, 1);
    shadow.source = stomp.source;  // a shadow record goes to its slot, not to a query
    // Only area queries record a source, so the shadow between them adds none even though it
    // carries one. The second stomp comes after the end mark and would show up as a third source.
    h.moby_requests = {request(9, 0, 0), shadow, stomp, request(~uint64_t{0}, 0, 0), stomp};
    hero_flush_moby_requests(h, table, 12, services);
    // One source a query, in order: none for the plain query, then the
    // stomp's own world and table (not the table the flush runs over).
    ASSERT_EQ(services.area_sources.size(), 2u);
    EXPECT_FALSE(services.area_sources[0].has_value());
    ASSERT_TRUE(services.area_sources[1].has_value());
    EXPECT_EQ(services.area_sources[1]->world, &named_world);
    EXPECT_EQ(services.area_sources[1]->mobys, &named_table);
}

TEST(HeroSwitchPulseFollow, HandModelFollowsThePulseOnlyWhenAsked) {
    struct Case {
        const char* what;
        uint32_t follow;
        float scale;
        float row, x;  // expected first row element and position x
    };
    // Head at x 10; the hand at x 12 with row value 2.0.
    const Case cases[] = {
        {"growing: k is capped at 1", 1, 1.5f, 2.0f, (((12.0f - 10.0f) * 1.5f + 10.0f) - 10.0f) * 1.5f + 10.0f},
        {"shrinking", 1, 0.5f, 2.0f * 0.5f * 0.5f, (((12.0f - 10.0f) * 0.5f + 10.0f) - 10.0f) * 0.5f + 10.0f},
        {"a body is active: no follow", 0, 0.5f, 2.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.switch_pulse_follow = c.follow;
        h.switch_pulse_scale = f(c.scale);
        // The head shares the hand's y but not its z. The hand's z must stay at 7, which shows
        // that the pull toward the head leaves the height alone.
        h.head_point = {f(10.0f), f(20.0f), f(5.0f), {}};
        h.held_item = HeldItem{};
        h.held_item->held_item_rows[0].x = f(2.0f);
        h.held_item->held_item_rows[2].x = f(2.0f);
        h.held_item->held_item_position = {f(12.0f), f(20.0f), f(7.0f)};
        hero_switch_pulse_follow(h);
        EXPECT_EQ(h.held_item->held_item_rows[0].x, f(c.row));
        EXPECT_EQ(h.held_item->held_item_rows[2].x, f(2.0f)) << "row 2 is not scaled";
        // The scale works twice on the offset from the head: at 0.5 the offset of 2 becomes 1 and
        // then 0.5, giving x 10.5; at 1.5 it becomes 3 and then 4.5, giving 14.5. The cap at 1
        // applies to the rows, not to the position.
        EXPECT_EQ(h.held_item->held_item_position[0], f(c.x));
        EXPECT_EQ(h.held_item->held_item_position[1], f(20.0f));
        EXPECT_EQ(h.held_item->held_item_position[2], f(7.0f));
    }
}

TEST(HeroSwitchPulse, WhileABodyIsActiveThePulseScalesTheMobyButNotTheHand) {
    HeroRecord h;
    h.active_body = 1;
    h.switch_pulse_frame = 1;
    h.held_item = HeldItem{};
    h.held_item->held_item_rows[0].x = f(2.0f);
    MobyRecord m;
    m.matrix[0] = f(1.0f);
    // The step runs before the follow, as the follow reads its flag and scale from the record. If
    // the step asked for a follow while a body is active, the hand's row would change from 2.0
    // below.
    hero_switch_pulse_step(h, m);
    hero_switch_pulse_follow(h);
    EXPECT_EQ(m.matrix[0], f(1.2f));
    EXPECT_EQ(h.held_item->held_item_rows[0].x, f(2.0f));
}

TEST(ResetFromSpawnPoint, InstallsTheSetAndClearsThePerLifeState) {
    FollowCamera camera;
    // Three old cameras against two in the new set, so the size check can tell replacing from
    // appending or keeping.
    camera.level_cameras.resize(3);
    camera.life.mode = 7;
    camera.life.path_points.push_back({});
    camera.life.path_rows = {1, 2};
    camera.life.counters[1] = 5;
    camera.life.flag = 1;
    FollowCameraLevelSet set;
    set.cameras.resize(2);
    set.handle = std::make_shared<int>(4);
    set.values[2] = {f(1.0f), {}, {}, {}};
    reset_from_spawn_point(camera, set);
    EXPECT_EQ(camera.level_cameras.size(), 2u);
    // Shared pointers compare by address, so the camera must hold the same object as the set, not
    // an equal copy. The extra pointer was never set and has to arrive as null.
    EXPECT_EQ(camera.level_camera_handle, set.handle);
    EXPECT_EQ(camera.level_camera_extra, nullptr);
    EXPECT_EQ(camera.level_camera_values[2].x, f(1.0f));
    // The expected life state is a default one with mode 2. Comparing the whole struct covers the
    // points, rows, counter and flag filled in above.
    FollowCameraLife cleared;
    cleared.mode = 2;
    EXPECT_EQ(camera.life, cleared);
}

}  // namespace
}  // namespace qz::game::test
