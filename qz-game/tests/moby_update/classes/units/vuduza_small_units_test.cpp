// The small units of level 0: the talker (its first visit and a later one,
// its radius in and out of its box, its level-flow requests, the lock it
// releases, hidden in flow mode 2), the pose prop (the table of when it is
// hidden, the pose it copies and hands on), the pulse light (its colour
// against a plain model, its alpha by level, its once-a-tick group call);
// and a headless run of the three, pinned.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_pose_prop.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_pulse_light.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_talker.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vuduza_talker_pv = vuduza_talker_pvar;
namespace vuduza_pulse_light_pv = vuduza_pulse_light_pvar;
namespace vuduza_pose_prop_pv = vuduza_pose_prop_pvar;

// Compares floats by their bits: a plain comparison would take 0 and -0 as equal.
uint32_t small_bits(float x) { return std::bit_cast<uint32_t>(x); }

// ---- The talker ------------------------------------------------------------------

constexpr uint64_t kTalker = 1;

// The talker stands at (5, 5) and the hero at (50, 50), which is the middle of cuboid 1 and far
// from cuboid 0. The block starts at 64 bytes, shorter than the talker needs, so that the set-up
// has to grow it.
struct TalkerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    uint64_t frame = 1;
    TalkerRig() {
        level.game.current_level = 0;
        MobyRecord& m = talker();
        m.class_id = 834;
        m.state = 0;
        m.position = {f(5.0f), f(5.0f), f(0.0f), f(1.0f)};
        m.pvars.assign(64, 0);
        level.hero.position = {f(50.0f), f(50.0f), f(0.0f), f(1.0f)};
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(100, 100, 0), test::cuboid_at(50, 50, 0)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
    }
    MobyRecord& talker() { return level.table.records[kTalker]; }
    float radius() { return pvar_read_word(level.table, kTalker, vuduza_talker_pv::kRadius).to_host(); }
    void update() {
        // A new context for each update, with frames counted from 1.
        ServicesContext ctx = level.context(frame++);
        vuduza_talker_update(ctx, kTalker);
    }
};

TEST(VuduzaTalker, AFirstVisitSetsByteEightWithARadiusOf255) {
    TalkerRig rig;
    rig.update();
    EXPECT_EQ(rig.talker().pvars.size(), vuduza_talker_pv::kBlock) << "grown to 100";
    EXPECT_EQ(rig.talker().state, 1);
    EXPECT_EQ(rig.talker().activation_distance, 255);
    EXPECT_EQ(rig.radius(), 255.0f);
    // The rig leaves the level bytes empty, so the 128 entries come from this first update.
    ASSERT_EQ(rig.level.game.level_bytes.size(), 128u);
    EXPECT_EQ(rig.level.game.level_bytes[8], 1);
    ASSERT_EQ(rig.level.game.item_events.size(), 1u);
    // The event carries 8, the index of the byte just set.
    EXPECT_EQ(rig.level.game.item_events[0], (ItemEvent{257, 8, 0}));
    ASSERT_TRUE(rig.level.game.hero_snapshot_cache.has_value());
    EXPECT_EQ(rig.level.game.hero_snapshot_cache->second.two_words, (std::array<uint16_t, 2>{1, 1}));
    // Byte 8 is set by now, yet the radius does not drop to the 3 of a later visit: the kind of
    // visit was settled on the first tick.
    rig.update();
    EXPECT_EQ(rig.radius(), 255.0f) << "kept for the visit";
    // A list of eight set bytes has no entry 8: a first visit too.
    TalkerRig short_list;
    // Eight bytes are the indices 0 to 7. All are 1 here, so a read of the wrong index would look
    // like a later visit.
    short_list.level.game.level_bytes.assign(8, 1);
    short_list.update();
    EXPECT_EQ(short_list.radius(), 255.0f);
    EXPECT_EQ(short_list.level.game.level_bytes.size(), 128u);
}

TEST(VuduzaTalker, ALaterVisitTalksWithinThreeOrSixteenInsideItsBox) {
    struct Case {
        int32_t box;
        float hero_x;
        float radius;
        float hero_y = 50.0f;
    };
    // Box 1 is centred on (50, 50): a hero on its centre gives 16, one 3 units along x is outside
    // and gives 3. Box 0 is centred on (100, 100), so it gives 3 for the hero at 50 and 16 for the
    // hero at 100. Boxes -1 and 7 name no cuboid of the two and count as outside.
    for (const Case& c : {Case{1, 50.0f, 16.0f}, Case{1, 53.0f, 3.0f}, Case{0, 50.0f, 3.0f}, Case{-1, 50.0f, 3.0f},
                          Case{7, 50.0f, 3.0f}, Case{0, 100.0f, 16.0f, 100.0f}}) {
        TalkerRig rig;
        rig.level.game.level_bytes.assign(128, 0);
        rig.level.game.level_bytes[8] = 1;
        // The block is grown by hand before the first update, so that the counter and the box can
        // be written ahead of the set-up.
        pvar_extend(rig.level.table, kTalker, vuduza_talker_pv::kBlock);
        // A counter of 9 is above the limit of three, so the reset to 0 by the set-up can be seen
        // below.
        pvar_write_u16(rig.level.table, kTalker, vuduza_talker_pv::kCounter, 9);
        pvar_write_u32(rig.level.table, kTalker, vuduza_talker_pv::kBox, static_cast<uint32_t>(c.box));
        rig.level.hero.position.x = f(c.hero_x);
        rig.level.hero.position.y = f(c.hero_y);
        rig.update();
        // The first tick gives 3 even where the hero is inside the box; the box decides from the
        // second tick on.
        EXPECT_EQ(rig.radius(), 3.0f);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kTalker, vuduza_talker_pv::kSeen), 1);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kTalker, vuduza_talker_pv::kCounter), 0) << "its counter restarts";
        rig.update();
        EXPECT_EQ(rig.radius(), c.radius) << c.box << " " << c.hero_x;
    }
}

TEST(VuduzaTalker, AsksTheLevelFlowEveryTickWhileItsCounterIsAboveThree) {
    struct Case {
        int16_t counter;
        uint32_t flow_mode;
        bool asks;
    };
    // The limit is strict: 4 asks and 3 does not. The counter is signed: -5 would be 65531 as an
    // unsigned word and would ask. Flow mode 6 stops the request, mode 2 does not.
    for (const Case& c : {Case{4, 0, true}, Case{3, 0, false}, Case{-5, 0, false}, Case{4, 6, false},
                          Case{4, 2, true}}) {
        TalkerRig rig;
        rig.update();
        // Written after the first update, so that the set-up tick is over before the counter is
        // tested.
        pvar_write_u16(rig.level.table, kTalker, vuduza_talker_pv::kCounter, static_cast<uint16_t>(c.counter));
        rig.level.game.flow_mode = c.flow_mode;
        rig.update();
        rig.update();
        // Two updates follow the write and each adds its own request, so asking once does not stop
        // the next.
        const size_t want = c.asks ? 2u : 0u;
        ASSERT_EQ(rig.level.game.flow_requests.size(), want) << c.counter << " " << c.flow_mode;
        if (c.asks) {
            EXPECT_EQ(rig.level.game.flow_requests[0], (FlowRequest{11, 1, 0}));
        }
    }
}

TEST(VuduzaTalker, ReleasesItsLockAndHidesInFlowModeTwo) {
    TalkerRig rig;
    rig.update();
    rig.talker().state = 2;
    // Bits 0, 1 and 8 are set. Bit 0 is the one that hides; the other two show whether the rest of
    // the word is kept.
    rig.talker().flags = 0x0103;
    rig.level.game.interaction_active = 1;
    // The lock first belongs to row 2 while the talker is row 1, so the talker must compare the
    // owner and not just see that a lock is held.
    rig.level.game.interaction_moby = kTalker + 1;  // another's
    rig.level.game.flow_mode = 2;
    rig.update();
    EXPECT_EQ(rig.level.game.interaction_active, 1u) << "another moby's lock stays";
    EXPECT_EQ(rig.talker().always_active, 0);
    EXPECT_EQ(rig.talker().flags, 0x0103);
    EXPECT_EQ(rig.talker().state, 2) << "the mode is 2";
    // The same state with the owner and the mode changed: now the lock goes, bit 0 is cleared
    // (0x0103 to 0x0102) and the state falls from 2 to 1.
    rig.level.game.interaction_moby = kTalker;
    rig.level.game.flow_mode = 0;
    rig.update();
    EXPECT_EQ(rig.level.game.interaction_active, 0u) << "its own is released";
    EXPECT_EQ(rig.talker().always_active, 1);
    EXPECT_EQ(rig.talker().flags, 0x0102) << "only bit 0 is cleared";
    EXPECT_EQ(rig.talker().state, 1) << "released and the mode not 2: back to waiting";
}

// ---- The pose prop ----------------------------------------------------------------

TEST(VuduzaPoseProp, HiddenOnlyInFlowModeTwoOutsideStagesThreeAndAboveFour) {
    struct Case {
        int32_t word, stage;
        uint32_t mode;
        bool hidden;
    };
    // In mode 2 with word 0 or 7, stages 3, 5 and 99 show the prop and stages -3, 0, 2 and 4 hide
    // it. Stage 3 with word -1 is hidden, so the word is tested as well as the stage. Modes 0, 1
    // and 6 show it even at stage 4 or with word -1, so the mode must equal 2.
    const Case cases[] = {{-1, 0, 0, false}, {-1, 5, 1, false}, {3, 4, 0, false}, {-1, 3, 2, true},
                          {0, 4, 2, true},   {0, 3, 2, false},  {7, 5, 2, false}, {7, 99, 2, false},
                          {7, 2, 2, true},   {7, 0, 2, true},   {7, -3, 2, true}, {0, 4, 6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(vuduza_pose_prop_hidden(c.word, c.stage, c.mode), c.hidden) << c.word << " " << c.stage << " " << c.mode;
}

TEST(VuduzaPoseProp, CopiesItsPoseAndHandsItOnWhileShown) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    MobyRecord& m = level.table.records[1];
    m.class_id = 530;
    m.state = 0;
    m.position = {f(3.0f), f(4.0f), f(5.0f), f(1.0f)};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = f(1.0f);
    // The block is short and filled with 0xAA, so the zero word read below must have been written
    // by the update or by the growth of the block.
    m.pvars.assign(16, 0xAA);
    ServicesContext ctx = level.context(1);
    vuduza_pose_prop_update(ctx, 1);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.scene_state, 1);
    EXPECT_EQ(m.pvars.size(), vuduza_pose_prop_pv::kBlock);
    EXPECT_EQ(pvar_read_u32(level.table, 1, vuduza_pose_prop_pv::kWord), 0u);
    // Worked out again by the same joint service the pose is expected to come from, so the
    // comparison can be exact.
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, 1, 0, nullptr);
    // The pose fills the first 64 bytes of the block, four rows of four words: row 3, lane 0 is at
    // byte 48.
    for (size_t r = 0; r < 4; ++r)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(pvar_read_word(level.table, 1, 16 * r + 4 * size_t(lane)), pose[r][lane]) << r << " " << lane;
    const DeferredBlock& d = level.game.deferred;
    ASSERT_EQ(d.second.size(), 1u);
    EXPECT_EQ(d.second[0].kind, kPosePropCallKind);
    EXPECT_EQ(d.second[0].argument, 1u);
    EXPECT_EQ(d.second[0], (DeferredCall{kPosePropCallKind, 0, 0, 0, 1})) << "code 2 and the row, nothing more";
    // The kept transform is filed under the moby's row and is flat: element 12 is row 3, lane 0,
    // the x of the translation.
    ASSERT_EQ(d.transforms.count(1), 1u);
    EXPECT_EQ(d.transforms.at(1)[12], pose[3][0]);
    EXPECT_EQ(m.always_active, 1);

    // Hidden: no call, no pose kept, flags bit 0 set.
    level.game.deferred = deferred_block_new();
    // Mode 2 with scene word -1 is one of the hidden cases of the table above. The deferred block
    // was renewed first, so anything found in it would be from this update.
    level.game.flow_mode = 2;
    level.game.small_units.scene_word = -1;
    vuduza_pose_prop_update(ctx, 1);
    EXPECT_TRUE(level.game.deferred.second.empty());
    EXPECT_TRUE(level.game.deferred.transforms.empty());
    EXPECT_EQ(m.flags & 1u, 1u);
    EXPECT_EQ(m.always_active, 0);

    // Shown with a full second queue: the pose is kept all the same.
    level.game.flow_mode = 0;
    // The queue is filled to its limit, so the call is dropped and the size stays as it was. The
    // pose is stored apart from the queue and has to arrive even then.
    level.game.deferred.second.assign(kDeferredQueueLimit, DeferredCall{});
    vuduza_pose_prop_update(ctx, 1);
    EXPECT_EQ(level.game.deferred.second.size(), kDeferredQueueLimit);
    EXPECT_EQ(level.game.deferred.transforms.count(1), 1u);
    // The hidden step before this one set bit 0, so this shows that being shown again clears it.
    EXPECT_EQ(m.flags & 1u, 0u);
}

// The pose is its class's joint 0, moved off the origin: not the moby's
// own matrix, not another joint.
TEST(VuduzaPoseProp, ThePoseIsJointZeroOfItsClass) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    // Gives class 530 real joints; a prop without them could not show which joint it takes.
    level.classes->data[530] = test::moved_joint_class();
    level.game.class_joints[530] = {{0}};
    MobyRecord& m = level.table.records[1];
    m.class_id = 530;
    // State 1 with a block of full size: the update goes straight to its running part, without the
    // set-up.
    m.state = 1;
    m.position = {f(3.0f), f(4.0f), f(5.0f), f(1.0f)};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = f(1.0f);
    m.scale = f(1024.0f);
    m.pvars.assign(vuduza_pose_prop_pv::kBlock, 0);
    ServicesContext ctx = level.context(1);
    const Ps2Mat4 joint0 = moby_class_joint_pose(ctx, 1, 0, nullptr);
    const Ps2Mat4 joint1 = moby_class_joint_pose(ctx, 1, 1, nullptr);
    // If both joints had the same x, the checks below would pass for either of them.
    ASSERT_NE(joint0[3][0], joint1[3][0]) << "the fixture tells the joints apart";
    vuduza_pose_prop_update(ctx, 1);
    for (size_t r = 0; r < 4; ++r)
        for (int lane = 0; lane < 4; ++lane) {
            // The same pose is checked in both places it goes: row 3, lane 1 is byte 52 of the
            // block and element 13 of the transform.
            EXPECT_EQ(pvar_read_word(level.table, 1, 16 * r + 4 * size_t(lane)), joint0[r][lane]) << r << " " << lane;
            EXPECT_EQ(level.game.deferred.transforms.at(1)[4 * r + size_t(lane)], joint0[r][lane]) << r << " " << lane;
        }
}

// ---- The pulse light ---------------------------------------------------------------

uint32_t colour_model(float angle, uint32_t level) {
    // Moves the sine from the range -1 to 1 into 0 to 1: b is 1 at the top of the pulse, 0 at the
    // bottom and 0.5 at angle 0.
    const float b = 0.5f * host::sin_f32(angle) + 0.5f;
    // The conversion cuts the fraction off and does not round, and the light must do the same to
    // match. At angle 0 red is 56 + 16 = 72 and green is 32 + 16 = 48.
    const uint32_t r = uint32_t(112.0f * (1.0f - b) + 32.0f * b);
    const uint32_t g = uint32_t(64.0f * (1.0f - b) + 32.0f * b);
    // Red is the low byte, and blue takes the value of green. At angle 0 on level 0 the word is
    // 0x20303048. The alpha is 32 on levels 0 and 18 and 56 on the others.
    return r | g << 8 | g << 16 | (level == 0 || level == 18 ? 32u : 56u) << 24;
}

TEST(VuduzaPulseLight, ColourFollowsThePlainModelWithItsAlphaByLevel) {
    // The levels are the two special ones and their neighbours. The 801 angles run from -3.14 to
    // 3.14, one full turn and just inside the range the light keeps its angle in.
    for (uint32_t level : {0u, 1u, 2u, 17u, 18u, 19u})
        for (int i = -400; i <= 400; ++i) {
            const float angle = 0.00785f * float(i);
            ASSERT_EQ(vuduza_pulse_colour(angle, level), colour_model(angle, level)) << angle << " " << level;
        }
    EXPECT_EQ(vuduza_pulse_colour(1.5707964f, 0), 0x20202020u) << "at the top: 32, 32, 32";
    // From the high byte down: alpha 0x38 is 56, blue and green 0x40 are 64, red 0x70 is 112.
    EXPECT_EQ(vuduza_pulse_colour(-1.5707964f, 2), 0x38404070u) << "at the bottom: 112, 64, 64";
}

constexpr uint64_t kLightA = 1, kLightB = 2;

// Two lights that share group 3 and one marker at byte 8 of a 16-byte buffer. The marker holds a
// 4-byte stamp, bytes 8 to 11. The angles are given in degrees, which the first tick turns into
// radians, and the set-up tick runs on frame 5, so the first pulsing tick is frame 6.
struct LightRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 5;
    LightRig() {
        level.game.current_level = 0;
        level.game.marker_buffer.assign(16, 0);
        for (uint64_t row : {kLightA, kLightB}) {
            MobyRecord& m = level.table.records[row];
            m.class_id = 1060;
            m.state = 0;
            m.group = 3;
            m.pvars.assign(12, 0);
            pvar_write_f32(level.table, row, vuduza_pulse_light_pv::kAngle, f(90.0f));
            pvar_write_u32(level.table, row, vuduza_pulse_light_pv::kMarker, 8);
        }
    }
    MobyRecord& light(uint64_t row) { return level.table.records[row]; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        // Light A goes first, so it is the one to find the old stamp and queue the call for the
        // group.
        vuduza_pulse_light_update(ctx, kLightA);
        vuduza_pulse_light_update(ctx, kLightB);
    }
};

TEST(VuduzaPulseLight, TurnsThreeDegreesATickAndColoursItself) {
    LightRig rig;
    rig.tick();
    // 90 degrees becomes about 1.5708. The first tick converts and does not add a step.
    EXPECT_EQ(pvar_read_word(rig.level.table, kLightA, vuduza_pulse_light_pv::kAngle), f(90.0f * 0.017453292f)) << "to radians";
    EXPECT_EQ(rig.light(kLightA).state, 1);
    EXPECT_TRUE(rig.level.game.deferred.calls.empty()) << "nothing more on the first tick";
    float angle = 90.0f * 0.017453292f;
    bool wrapped = false;
    // Forty steps of 3 degrees take the angle from 90 to 210 degrees, so it must cross 180, at
    // about the thirtieth step; fewer than thirty would leave the wrap untested.
    for (int t = 0; t < 40; ++t) {
        rig.tick();
        angle = angle + 0.052359883f;
        if (angle >= 3.14159265f) {
            // One whole turn is taken off in two halves, which brings an angle just past pi to
            // just above -pi. The result is compared bit for bit, so the model keeps this order of
            // operations.
            angle = (angle - 3.14159265f) - 3.14159265f;
            wrapped = true;
        }
        ASSERT_EQ(pvar_read_word(rig.level.table, kLightA, vuduza_pulse_light_pv::kAngle).bits, small_bits(angle)) << t;
        const uint32_t c = colour_model(angle, 0);
        ASSERT_EQ(pvar_read_u32(rig.level.table, kLightA, vuduza_pulse_light_pv::kColour), c);
        EXPECT_EQ(rig.light(kLightA).colour[0], c & 0xff);
        EXPECT_EQ(rig.light(kLightA).colour[1], (c >> 8) & 0xff);
        EXPECT_EQ(rig.light(kLightA).colour[2], 0) << "blue only in the word";
    }
    EXPECT_TRUE(wrapped);
}

TEST(VuduzaPulseLight, AGroupIsQueuedForItsGlowsOnceATick) {
    LightRig rig;
    rig.tick();
    // The first tick was the set-up on frame 5. This one, on frame 6, is the first to queue
    // anything.
    rig.tick();
    const std::optional<uint16_t> record = unit_record_at(0, kPulseLightAddress);
    ASSERT_TRUE(record.has_value());
    // The same 17 must come back below as the value of the queued call.
    EXPECT_EQ(*record, 17);
    ASSERT_EQ(rig.level.game.deferred.calls.size(), 1u) << "the second light of the group finds the stamp";
    const DeferredCall& call = rig.level.game.deferred.calls[0];
    EXPECT_EQ(call.kind, deferred_kind::kBillboards);
    EXPECT_EQ(call.value, 17);
    EXPECT_EQ(call.argument, kLightA);
    uint32_t stamp = 0;
    std::memcpy(&stamp, rig.level.game.marker_buffer.data() + 8, 4);
    EXPECT_EQ(stamp, 6u);
    // At 93 degrees a light that coloured itself would have red 32, so 64 shows that B stopped
    // before its colour was written.
    EXPECT_EQ(rig.light(kLightB).colour[0], 64) << "its tick ended with the stamp";
    rig.tick();
    EXPECT_EQ(rig.level.game.deferred.calls.size(), 2u) << "once again the next tick";

    struct Case {
        const char* what;
        uint8_t group;
        int32_t marker;
        uint64_t frame;
        size_t calls;  // over one tick of both lights
    };
    // Without a group nothing is queued. A stamp at byte 13 would end at 17, past the 16 bytes,
    // and -4 lies before the buffer: with no stamp to share, both lights queue. Byte 0 is a valid
    // marker, so one call. Frame 2^32 has a low word of 0, which equals the untouched stamp, so
    // both lights take the tick as done.
    const Case cases[] = {{"no group", 255, 8, 9, 0},
                          {"a marker past the buffer", 3, 13, 9, 2},
                          {"a negative marker", 3, -4, 9, 2},
                          {"the marker at the buffer's start", 3, 0, 9, 1},
                          {"frame 0 of the low word", 3, 8, 1ull << 32, 0}};
    for (const Case& c : cases) {
        LightRig r;
        // The set-up tick comes first and queues nothing, so the count at the end is that of the
        // one tick under test.
        r.tick();
        for (uint64_t row : {kLightA, kLightB}) {
            r.light(row).group = c.group;
            pvar_write_u32(r.level.table, row, vuduza_pulse_light_pv::kMarker, static_cast<uint32_t>(c.marker));
        }
        // Set after the set-up tick, because tick() would otherwise go on from frame 6.
        r.frame = c.frame;
        r.tick();
        EXPECT_EQ(r.level.game.deferred.calls.size(), c.calls) << c.what;
    }
    LightRig short_block;
    // One byte under the 12 the light needs: the update leaves before it touches the state.
    short_block.light(kLightA).pvars.resize(11);
    short_block.tick();
    EXPECT_EQ(short_block.light(kLightA).state, 0) << "under 12 bytes: nothing";
}

// ---- Headless: the vuduza fixture ----------------------------------------------------

// The talker on a first visit, the pose prop, two pulse lights of one group
// and one of none; the flow mode goes to 2 over ticks 300 to 420 with the
// scene word set and its stage climbing; the hero walks past.
struct VuduzaSmallRun {
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 0);
    uint64_t frame = 1;
    VuduzaSmallRun() {
        level.game.current_level = 0;
        // Eight bytes with the marker at 4: the stamp takes bytes 4 to 7 and just fits.
        level.game.marker_buffer.assign(8, 0);
        const auto place = [&](uint64_t row, uint16_t cls, float x, uint64_t block) {
            MobyRecord& m = level.table.records[row];
            m.class_id = cls;
            m.state = 0;
            m.position = {f(x), f(0.0f), f(0.0f), f(1.0f)};
            m.matrix[0] = m.matrix[5] = m.matrix[10] = f(1.0f);
            m.pvars.assign(block, 0);
        };
        place(1, 834, 0.0f, 64);
        place(2, 530, 4.0f, 16);
        for (uint64_t row : {3u, 4u, 5u}) {
            place(row, 1060, 8.0f + float(row), 12);
            // The lights start at 90, 120 and 150 degrees, so their colours and their wraps come
            // at different ticks.
            pvar_write_f32(level.table, row, vuduza_pulse_light_pv::kAngle, f(30.0f * float(row)));
            pvar_write_u32(level.table, row, vuduza_pulse_light_pv::kMarker, 4);
            // Rows 3 and 4 share group 1 and one stamp. Row 5 has the same marker but group 255,
            // so it must not queue.
            level.table.records[row].group = row == 5 ? 255 : 1;
        }
    }
    void tick(uint64_t t) {
        // The hero starts at x -20 and is level with the talker at tick 400, while the flow mode
        // is still 2; the last tick leaves him near x 70.
        level.hero.position = {f(-20.0f + 0.05f * float(t)), f(1.0f), f(0.0f), f(1.0f)};
        level.game.flow_mode = t >= 300 && t < 420 ? 2 : 0;
        level.game.small_units.scene_word = t >= 300 ? 1 : -1;
        // Each stage lasts 20 ticks and the seventh is followed by stage 0. Over ticks 300 to 419
        // the stages are 1 to 6, so the prop is hidden, shown at stage 3, hidden at stage 4 and
        // shown again from stage 5.
        level.game.small_units.scene_stage = static_cast<int32_t>((t / 20) % 7);
        // Above the limit of three and after the flow mode has gone back to 0, so the talker
        // begins its level-flow requests here.
        if (t == 500) pvar_write_u16(level.table, 1, vuduza_talker_pv::kCounter, 5);
        // Renewed before the units run, so the digest sees the calls of one tick. The flow
        // requests and item events are not cleared by the run and add up.
        level.game.deferred = deferred_block_new();
        ServicesContext ctx = level.context(frame++);
        vuduza_talker_update(ctx, 1);
        vuduza_pose_prop_update(ctx, 2);
        for (uint64_t row : {3u, 4u, 5u}) vuduza_pulse_light_update(ctx, row);
    }
};

void vuduza_small_digest(Digest& d, const std::unique_ptr<VuduzaSmallRun>& r) {
    for (uint64_t row = 1; row <= 5; ++row) {
        const MobyRecord& m = r->level.table.records[row];
        d.add(m.state, m.flags, m.always_active, m.colour, m.scene_state, m.pvars);
    }
    const GameState& g = r->level.game;
    for (const auto* list : {&g.deferred.calls, &g.deferred.second}) {
        // The size goes in ahead of the calls, so a call that moves from one queue to the other
        // changes the digest.
        d.add(static_cast<uint64_t>(list->size()));
        for (const DeferredCall& c : *list) d.add(c.kind, c.value, c.argument);
    }
    // The count is enough here: the pose itself is in the block of the pose prop, which is added
    // above.
    d.add(static_cast<uint64_t>(g.deferred.transforms.size()));
    for (const FlowRequest& q : g.flow_requests) d.add(q.kind, q.value);
    for (const ItemEvent& e : g.item_events) d.add(e.code, e.item);
    d.add(g.level_bytes, g.marker_buffer);
}

// The name and the tick count must agree with the test below. A change to the fields of the
// digest, their order, the placing of the units or the order of the updates changes these numbers.
const test::GoldenDigests kVuduzaSmallGoldens[] = {
    {"VuduzaSmallUnits", 1800, 0xd4f911801a398074,
     {0x301ff24325d16c6f, 0x3ffa2f27738c8aa6, 0x5514ac769ee2d88a, 0x9755bc3b26923f98, 0xaacc968129977bc3,
      0x220e8c1b6c665e84, 0xec9ab0c52be1ef76, 0xba3744ff254767bd, 0xee8cdd19725fa8d2, 0xec270076877180e4,
      0xd28b56fb5a427abc, 0xac179e1556e4b9c6, 0x0400b666f6cfdc2c, 0x0c7a24d0bc1f23b1, 0xb51ee6a76e1c6be8,
      0xaa26993547f470c8, 0x452f60c7fa9c9447, 0x9f26508f224acb0c, 0x0e9edd38bfbc89f5, 0x1dd424100d368988,
      0x97f298229e64584b, 0xb9518e38bf37a985, 0xb8b8da5240ce8f79, 0xd0dbcc82f81ce839, 0x38d03a0b339f3e82,
      0xf9ab6a6fe546fcf0, 0x2e1f98dc82330de6, 0x305bb16a7b31c43d, 0x1ec7e447ea3bc2a1, 0x217b2ec89a97f64a,
      0xa03b269afe752710}},
};

TEST(VuduzaSmallUnitsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaSmallRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaSmallRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_small_digest, 1800);
    // The second run is built from nothing, so state that outlives a run would show as a
    // difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_small_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kVuduzaSmallGoldens, "VuduzaSmallUnits", digests));
    // A run that stands still would also repeat and could be pinned; this asks that more than 1000
    // of the 1800 ticks differ.
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

}  // namespace
}  // namespace qz::game
