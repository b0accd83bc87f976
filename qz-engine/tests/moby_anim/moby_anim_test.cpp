// The moby animation table: the bridge's hand-over, the fixed step (advance,
// start records) and the palette evaluation, the latter against a plain model
// that evaluates every instance on its own.
#include "qz-engine/src/moby_anim/moby_anim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "platform/src/visibility.hpp"

namespace qz::engine {
namespace {

using AnimClasses = std::vector<std::shared_ptr<const MobyClassAnim>>;

// The plain model of one instance's palette bytes.
std::vector<uint8_t> anim_pose_alone(const MobyClassAnim& cls, const MobyAnim& a, size_t i) {
    // Manipulators are kept in the table as encoded records, so the model decodes them afresh for
    // each instance and shares nothing with the pose cache it is compared against.
    std::vector<formats::JointManipulator> manips;
    for (const JointManipulatorRecord& r : a.manipulators[i]) manips.push_back(decode_joint_manipulator(r));
    const auto& snap = a.snapshots[i];
    // The pose code gets a null snapshot when the instance holds none.
    const std::vector<formats::Ps2Mat4> pose =
        formats::evaluate_pose(cls, a.instances[i].state, snap ? &*snap : nullptr, {}, manips);
    // Each matrix gives 16 host floats of 4 bytes, row by row, so a class of 3 joints yields 192
    // bytes. The result can be compared byte for byte with a range of the palette.
    std::vector<uint8_t> out;
    for (const formats::Ps2Mat4& m : pose)
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) {
                const float f = m[r][c].to_host();
                const auto* p = reinterpret_cast<const uint8_t*>(&f);
                out.insert(out.end(), p, p + 4);
            }
    return out;
}

// A table over `classes`: instance i of class classes[i % n], palette ranges
// packed one after the other.
MobyAnim anim_table_of(const AnimClasses& classes, size_t count, uint32_t extra_palette = 0) {
    std::vector<MobyAnimSeed> seeds;
    // `at` is the running first matrix. With classes of 2 and 5 joints and three instances, the
    // ranges start at 0, 2 and 7 and the palette needs 9 matrices.
    uint32_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t c = i % classes.size();
        // A class without joints still takes one matrix, so no instance has an empty range.
        const uint32_t n = std::max<uint32_t>(classes[c]->joint_count, 1);
        seeds.push_back({c, at, n});
        at += n;
    }
    // Link i names instance i, so the index given to the hand-over and the index into the
    // instances are the same number in these tests.
    std::vector<std::optional<uint64_t>> links;
    for (size_t i = 0; i < count; ++i) links.push_back(i);
    platform::StorageBuffers buffers;
    // The table gets a default buffer handle here. A test that looks at uploads must set
    // `palette_buffer` itself afterwards, as the rig and the plug-in run do.
    MobyAnim a = moby_anim_new(seeds, links, at + extra_palette, {}, true);
    // Inactive instances are neither posed nor given the early start of their records, so tests
    // that want one clear the flag again.
    for (MobyAnimInstance& inst : a.instances) inst.active = 1;
    return a;
}

// A random class whose sequences 0 and 1 exist with at least two frames.
MobyClassAnim anim_moving_class(formats::test::AnimRandom& random, uint32_t joints) {
    // Random classes are drawn until one fits. Each rejected draw moves the generator on, so the
    // class depends on the seed and on everything drawn before it. The limit keeps a generator
    // that never fits from hanging the test.
    for (int tries = 0; tries < 10000; ++tries) {
        MobyClassAnim c = random.pose_class(joints);
        bool ok = true;
        for (uint32_t q : {0u, 1u}) {
            const formats::MobySequence* seq = c.sequence(q);
            // The null test has to come first: a class may lack the sequence, and the frame checks
            // dereference it.
            ok = ok && seq && seq->frames.size() >= 2 && seq->frame_count() >= 2;
        }
        if (ok) return c;
    }
    // ADD_FAILURE marks the test failed but does not leave the function, so a class must still be
    // returned.
    ADD_FAILURE() << "no class with two moving sequences";
    return random.pose_class(joints);
}

// Between frames 0 and 1 of sequence 0, at `phase`.
formats::MobyAnimState anim_moving_state(float phase) {
    // A phase strictly between 0 and 1 gives a pose that mixes frames 0 and 1, so tests can change
    // the pose by changing the phase alone. The class must come from `anim_moving_class`, which
    // guarantees that both frames exist.
    formats::MobyAnimState s;
    s.current_sequence = 0;
    s.current_frame = 0;
    s.target_sequence = 0;
    s.next_frame = 1;
    s.phase = formats::Ps2Float::from_host(phase);
    s.speed = formats::ps2::kOne;
    s.step = formats::Ps2Float::from_host(0.25f);
    return s;
}

// Owns everything one palette evaluation needs: the classes, the table that indexes them and the
// buffer store the palette is uploaded to. Nothing here steps the table, so a test that wants a
// second evaluation must change `tick` or set `force` by hand.
struct AnimPaletteRig {
    formats::test::AnimRandom random{21, true};
    AnimClasses classes;
    platform::StorageBuffers buffers;
    MobyAnim anim;
    explicit AnimPaletteRig(size_t count, size_t class_count = 4) {
        // The joint counts are 2, 5, 8 and 11 for four classes, so neighbouring ranges differ in
        // length and a wrong offset shows up in the bytes.
        for (size_t c = 0; c < class_count; ++c)
            classes.push_back(std::make_shared<const MobyClassAnim>(anim_moving_class(random, 2 + 3 * uint32_t(c))));
        anim = anim_table_of(classes, count);
        // The handle is set after the table is assigned, since the assignment replaces the whole
        // table. The 64 zero bytes are no valid palette, so a test can tell that an upload took
        // place.
        anim.palette_buffer = buffers.add({std::vector<uint8_t>(64, 0), "moby palette"});
    }
    const std::vector<uint8_t>& gpu() const { return buffers.get(anim.palette_buffer)->bytes; }
    void evaluate(float elapsed = 0) { evaluate_moby_palette(&anim, classes, &buffers, elapsed); }
};

TEST(MobyAnimStore, TheBridgesHandOver) {
    formats::test::AnimRandom random{3, true};
    const auto cls = std::make_shared<const MobyClassAnim>(random.pose_class(3));
    MobyAnim a = anim_table_of({cls}, 2);
    // Instance 1 starts with a pending record and hidden, so the checks below prove that the
    // hand-over itself marks the record applied and shows the instance again.
    a.start_records[1].set_state(0);
    a.hidden[1] = 1;
    formats::MobyAnimState s = random.state(*cls);
    s.current_sequence = formats::kSnapshotSequence;
    const formats::MobyFrame snap = random.frame(3);
    const std::vector<JointManipulatorRecord> manips = {encode_joint_manipulator(random.manipulator(3))};

    store_joint_pose_if_changed(a, 1, s, &snap, manips);
    // The state drawn at random may carry any `hold`; the hand-over is expected to store 1, which
    // keeps the fixed step from advancing a pose the game has set.
    formats::MobyAnimState driven = s;
    driven.hold = 1;
    EXPECT_EQ(a.instances[1].state, driven) << "stored, marked game-driven";
    EXPECT_EQ(a.snapshots[1], snap) << "a snapshot for sequence 255";
    EXPECT_EQ(a.manipulators[1], manips);
    EXPECT_TRUE(a.start_records[1].applied());
    EXPECT_EQ(a.hidden[1], 0);
    EXPECT_EQ(a.instances[0].state, formats::MobyAnimState{}) << "the other instance is left alone";

    // Another sequence: no snapshot, even when one is passed; fewer manipulators replace the list.
    s.current_sequence = 1;
    store_joint_pose_if_changed(a, 1, s, &snap, {});
    EXPECT_FALSE(a.snapshots[1]);
    EXPECT_TRUE(a.manipulators[1].empty());

    // The table has two instances, so index 2 is the first one past the end.
    const MobyAnim before = a;
    store_joint_pose_if_changed(a, 2, s, &snap, manips);
    EXPECT_EQ(a.instances, before.instances) << "an index past the instances does nothing";
}

TEST(MobyAnimManipulator, RecordsRoundTripAtTheirOffsets) {
    formats::test::AnimRandom random{5};
    const formats::JointManipulator m = random.manipulator(9);
    const JointManipulatorRecord r = encode_joint_manipulator(m);
    // Fixes the byte layout of a record: `h` at 16, the translation from 32, the joint at 44 and
    // the mode at 45. Floats are compared by their bits, so a changed NaN or a lost sign of zero
    // would also fail.
    float w;
    std::memcpy(&w, r.data() + 16, 4);
    EXPECT_EQ(std::bit_cast<uint32_t>(w), std::bit_cast<uint32_t>(m.h));
    float t0;
    std::memcpy(&t0, r.data() + 32, 4);
    EXPECT_EQ(std::bit_cast<uint32_t>(t0), std::bit_cast<uint32_t>(m.translation[0]));
    EXPECT_EQ(r[44], m.joint);
    EXPECT_EQ(r[45], m.mode);
    // Going from bytes to values and back covers the fields that have no offset check of their
    // own.
    EXPECT_EQ(encode_joint_manipulator(decode_joint_manipulator(r)), r);
}

TEST(MobyAnimTick, EngineDrivenInstancesAdvanceAndTheStepIsCounted) {
    formats::test::AnimRandom random{8, true};
    const auto cls = std::make_shared<const MobyClassAnim>(random.pose_class(4));
    MobyAnim a = anim_table_of({cls}, 3);
    for (MobyAnimInstance& i : a.instances) {
        i.state = random.state(*cls);
        i.state.speed = formats::ps2::kOne;
        i.state.hold = 0;
    }
    a.instances[2].state.hold = 1;  // game-driven
    // The model is copied after all states are set. Only its instances 0 and 1 are advanced below,
    // while all three are compared, so instance 2 must stay exactly as it was.
    MobyAnim model = a;
    for (int step = 0; step < 20; ++step) {
        tick_moby_anim(&a, AnimClasses{cls}, std::nullopt);
        for (size_t i = 0; i < 2; ++i) formats::anim_advance(model.instances[i].state, *cls);
        for (size_t i = 0; i < 3; ++i) ASSERT_EQ(a.instances[i].state, model.instances[i].state) << step << "/" << i;
    }
    EXPECT_EQ(a.tick, 20u);

    a.enabled = false;
    const MobyAnim off = a;
    tick_moby_anim(&a, AnimClasses{cls}, std::nullopt);
    EXPECT_EQ(a.tick, 20u) << "a disabled table does not count";
    EXPECT_EQ(a.instances, off.instances);
    // A null table must be accepted; reaching the end of the test is the check.
    tick_moby_anim(nullptr, AnimClasses{cls}, std::nullopt);
}

TEST(MobyAnimTick, AClassPastTheListStops) {
    formats::test::AnimRandom random{8, true};
    const auto cls = std::make_shared<const MobyClassAnim>(random.pose_class(2));
    MobyAnim a = anim_table_of({cls}, 1);
    // One class is listed, so index 1 is the smallest bad one. The step must stop the program with
    // the message rather than skip the instance.
    a.instances[0].class_index = 1;
    EXPECT_DEATH(tick_moby_anim(&a, AnimClasses{cls}, std::nullopt), "index out of bounds: the len is 1 but the index is 1");
}

// A pending record: hard cut into sequence 1 at frame 0 (or a blend of 5 ticks).
AnimStartRecord anim_pending(uint8_t radius, std::array<float, 3> at, bool blend = false) {
    // Bytes 24 and 25 hold the blend flag and the blend's ticks, 34 and 35 the sequence and frame
    // to start, 36 to 47 the position as three floats, and 48 the radius. Byte 25 is 5 in both
    // variants, yet a hard cut reports 0 ticks because the flag is clear.
    AnimStartRecord r;
    r.set_state(0);
    r.bytes[24] = blend ? 1 : 0;
    r.bytes[25] = 5;
    r.bytes[33] = 2;
    r.bytes[34] = 1;
    r.bytes[35] = 0;
    std::memcpy(r.bytes.data() + 36, at.data(), 12);
    r.bytes[48] = radius;
    return r;
}

TEST(MobyAnimTick, StartRecordsApplyWhenDue) {
    formats::test::AnimRandom random{13, true};
    const auto cls = std::make_shared<const MobyClassAnim>(anim_moving_class(random, 3));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The distance test includes the radius itself: 6,8,0 is exactly 10 away and applies, 10.01
    // does not. Off the origin, the offset 2,3,6 gives the root of 49, which is 7. Radius 255
    // needs no camera at all. A NaN distance compares false, so such a record stays pending. An
    // active instance applies without a camera, but not in the table's first step.
    struct Case {
        const char* name;
        AnimStartRecord record;
        std::optional<std::array<float, 3>> camera;
        uint8_t active;
        std::vector<bool> applied_after;  // after each of two steps
    } cases[] = {
        {"radius 255, no camera", anim_pending(255, {500, 0, 0}), std::nullopt, 0, {true, true}},
        {"radius 10, camera 10 away", anim_pending(10, {10, 0, 0}), std::array<float, 3>{0, 0, 0}, 0, {true, true}},
        {"radius 10, camera 6,8 away", anim_pending(10, {6, 8, 0}), std::array<float, 3>{0, 0, 0}, 0, {true, true}},
        {"radius 10, camera 7 away off the origin", anim_pending(10, {1000, 2000, 3000}),
         std::array<float, 3>{1002, 2003, 3006}, 0, {true, true}},
        {"radius 10, camera 10.01 away", anim_pending(10, {0, 0, 10.01f}), std::array<float, 3>{0, 0, 0}, 0, {false, false}},
        {"radius 10, no camera", anim_pending(10, {0, 0, 0}), std::nullopt, 0, {false, false}},
        {"a NaN position", anim_pending(10, {nan, 0, 0}), std::array<float, 3>{0, 0, 0}, 0, {false, false}},
        {"active: after the first step", anim_pending(10, {500, 0, 0}), std::nullopt, 1, {false, true}},
        {"already applied", AnimStartRecord::applied_record(), std::nullopt, 1, {true, true}},
    };
    for (const Case& c : cases) {
        MobyAnim a = anim_table_of({cls}, 1);
        a.instances[0].active = c.active;
        a.instances[0].state.hold = 1;  // keep the state still but for the record
        a.start_records[0] = c.record;
        for (size_t step = 0; step < 2; ++step) {
            // The capture spans a single step, so a printed line can be tied to the step that
            // applied the record.
            testing::internal::CaptureStdout();
            tick_moby_anim(&a, AnimClasses{cls}, c.camera);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(a.start_records[0].applied(), c.applied_after[step]) << c.name << ", step " << step;
            const bool printed = !out.empty();
            // A line is due only in the step where the record changes from pending to applied.
            // Step 0 compares with the record as given, step 1 with the result expected after step
            // 0, so a record applied from the start never prints.
            const bool became = c.applied_after[step] && (step == 0 ? !c.record.applied() : !c.applied_after[0]);
            EXPECT_EQ(printed, became) << c.name << ", step " << step << ": " << out;
            if (became) {
                EXPECT_EQ(out, fmt::format("moby anim: first update after load of animation instance 0 at tick {}: "
                                           "seq B 1 over 0 ticks\n",
                                           step + 1))
                    << c.name;
                EXPECT_EQ(a.instances[0].state.current_sequence, 1) << c.name << ": the hard cut ran";
            }
        }
    }
}

TEST(MobyAnimTick, ABlendFromAMovingPoseTakesASnapshot) {
    formats::test::AnimRandom random{17, true};
    const auto cls = std::make_shared<const MobyClassAnim>(anim_moving_class(random, 3));
    MobyAnim a = anim_table_of({cls}, 1);
    // At phase 0.5 the pose lies between two frames, so no single frame of the class can serve as
    // the blend's source and the current pose must be kept as a snapshot.
    a.instances[0].state = anim_moving_state(0.5f);
    a.instances[0].state.hold = 1;
    a.start_records[0] = anim_pending(255, {0, 0, 0}, true);
    testing::internal::CaptureStdout();
    tick_moby_anim(&a, AnimClasses{cls}, std::nullopt);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(a.snapshots[0]);
    EXPECT_EQ(out,
              "moby anim: first update after load of animation instance 0 at tick 1: seq B 1 over 5 ticks (from a "
              "snapshot of the current pose)\n");
}

// The palette with the pose cache against every instance posed alone, over
// shared states, snapshot states, manipulated instances, hidden and inactive
// ones and ranges cut at the palette's end.
TEST(MobyAnimPalette, TheCacheGivesWhatEachInstanceAloneGives) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        // The rig builds its classes from its own fixed seed. Replacing the generator afterwards
        // changes the states and the choices below but not the classes.
        AnimPaletteRig rig(60);
        rig.random = formats::test::AnimRandom{seed, true};
        std::vector<std::vector<formats::MobyAnimState>> states(rig.classes.size());
        for (size_t c = 0; c < rig.classes.size(); ++c)
            for (int k = 0; k < 3; ++k) states[c].push_back(rig.random.state(*rig.classes[c]));
        // Sixty instances over 4 classes with 3 states each can share at most 12 plain poses. Only
        // instances with a snapshot or manipulators add more.
        for (size_t i = 0; i < rig.anim.instances.size(); ++i) {
            MobyAnimInstance& inst = rig.anim.instances[i];
            inst.state = states[inst.class_index][rig.random.below(3)];
            if (rig.random.chance(10)) {
                inst.state.current_sequence = formats::kSnapshotSequence;
                rig.anim.snapshots[i] = rig.random.frame(rig.classes[inst.class_index]->joint_count);
            }
            if (rig.random.chance(10))
                rig.anim.manipulators[i] = {encode_joint_manipulator(
                    rig.random.manipulator(rig.classes[inst.class_index]->joint_count))};
            if (rig.random.chance(10)) rig.anim.hidden[i] = 1;
            if (rig.random.chance(10)) inst.active = 0;
        }
        // The last instance's range runs past the palette: it is skipped.
        rig.anim.instances.back().first_matrix = rig.anim.palette_size;
        rig.evaluate();

        // The model starts as identity matrices throughout, so the ranges of hidden and inactive
        // instances are expected to hold the identity.
        std::vector<uint8_t> model(size_t{rig.anim.palette_size} * 64);
        for (size_t k = 0; k < rig.anim.palette_size; ++k) std::memcpy(model.data() + 64 * k, kIdentityMatrix.data(), 64);
        std::set<std::tuple<uint64_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, int64_t>> keys;
        for (size_t i = 0; i < rig.anim.instances.size(); ++i) {
            const MobyAnimInstance& inst = rig.anim.instances[i];
            if (inst.active == 0 || rig.anim.hidden[i] != 0) continue;
            const formats::MobyAnimState& s = inst.state;
            // A snapshot and manipulators belong to one instance, so such a pose cannot be shared
            // and its key carries the instance's index; the others carry -1. Two instances of one
            // class in the same state make one key, and giving one of them a manipulator makes
            // two.
            const bool unique = s.current_sequence == 255 || !rig.anim.manipulators[i].empty();
            keys.insert({inst.class_index, s.phase.bits, s.current_sequence, s.current_frame, s.target_sequence,
                         s.next_frame, unique ? int64_t(i) : -1});
            const std::vector<uint8_t> b = anim_pose_alone(*rig.classes[inst.class_index], rig.anim, i);
            // The copy takes the shorter of the range and the pose, so a pose never spills into
            // the next instance's matrices.
            const size_t n = std::min<size_t>(size_t{inst.matrix_count} * 64, b.size());
            const size_t at = size_t{inst.first_matrix} * 64;
            // The last instance begins at the palette's end and is not written. If drawn, its key
            // was already added above, so its pose still counts as distinct.
            if (at + n <= model.size()) std::memcpy(model.data() + at, b.data(), n);
        }
        EXPECT_EQ(rig.anim.palette, model) << "seed " << seed;
        EXPECT_EQ(rig.gpu(), model) << "seed " << seed << ": uploaded";
        EXPECT_EQ(rig.anim.distinct_poses, keys.size()) << "seed " << seed;
        EXPECT_LT(rig.anim.distinct_poses, 40u) << "shared poses are evaluated once";
        EXPECT_EQ(rig.anim.evaluated_ticks, 1u);
    }
}

TEST(MobyAnimPalette, EvaluatesOnlyAfterAStepAndUploadsOnlyChanges) {
    AnimPaletteRig rig(6);
    for (MobyAnimInstance& i : rig.anim.instances) i.state = anim_moving_state(0.25f);
    rig.evaluate();
    const auto v1 = rig.buffers.version(rig.anim.palette_buffer);
    EXPECT_EQ(rig.anim.evaluated_ticks, 1u);
    // The new state alone must not cause an evaluation; the table goes by its tick, which has not
    // moved.
    rig.anim.instances[0].state = anim_moving_state(0.75f);
    rig.evaluate();
    EXPECT_EQ(rig.anim.evaluated_ticks, 1u) << "no step since the last run: nothing";
    // Moving the tick makes the state changed above take effect.
    rig.anim.tick = 1;
    const std::vector<uint8_t> before = rig.anim.palette;
    rig.evaluate();
    EXPECT_EQ(rig.anim.evaluated_ticks, 2u);
    const auto v2 = rig.buffers.version(rig.anim.palette_buffer);
    EXPECT_NE(rig.anim.palette, before);
    EXPECT_NE(v2, v1) << "a changed pose is uploaded";
    // `force` evaluates even at an unchanged tick and is cleared by that run. The states are the
    // same, so the bytes are too and the buffer keeps its version.
    rig.anim.force = true;
    rig.evaluate();
    EXPECT_EQ(rig.anim.evaluated_ticks, 3u) << "forced";
    EXPECT_FALSE(rig.anim.force);
    EXPECT_EQ(rig.buffers.version(rig.anim.palette_buffer), v2) << "the same bytes: no upload";
}

TEST(MobyAnimPalette, AnInstanceThatStopsBeingDrawnIsResetOnce) {
    AnimPaletteRig rig(2);
    for (MobyAnimInstance& i : rig.anim.instances) i.state = anim_moving_state(0.5f);
    rig.evaluate();
    // The reference stays valid because the instances are never resized here, and it lets `at` and
    // `len` describe the range for the whole test.
    const MobyAnimInstance& one = rig.anim.instances[1];
    const size_t at = size_t{one.first_matrix} * 64, len = size_t{one.matrix_count} * 64;
    // Returns a copy of the range as it is at the call, so `posed` outlives later evaluations.
    auto range = [&] { return std::vector<uint8_t>(rig.anim.palette.begin() + at, rig.anim.palette.begin() + at + len); };
    const std::vector<uint8_t> posed = range();
    ASSERT_EQ(rig.anim.written[1], 1);
    // A reset matrix other than the identity shows which matrices the reset wrote.
    rig.anim.reset_matrix[0] = 2.0f;
    // Each pass hides the instance one way, checks the reset, then clears both flags, so the
    // second pass starts from a posed range again.
    for (const char* how : {"hidden", "inactive"}) {
        if (std::string(how) == "hidden")
            rig.anim.hidden[1] = 1;
        else
            rig.anim.instances[1].active = 0;
        ++rig.anim.tick;
        rig.evaluate();
        std::vector<uint8_t> reset(len);
        for (size_t k = 0; k < one.matrix_count; ++k) std::memcpy(reset.data() + 64 * k, rig.anim.reset_matrix.data(), 64);
        EXPECT_EQ(range(), reset) << how;
        EXPECT_EQ(rig.anim.written[1], 0) << how;
        // Once: a range written over afterwards stays as it is.
        rig.anim.palette[at] ^= 1;
        // `written` is now 0, so this evaluation must leave the range alone and the flipped bit
        // survives. Without a new tick the evaluation would not run and the check would show
        // nothing.
        ++rig.anim.tick;
        rig.evaluate();
        EXPECT_NE(range(), reset) << how << ": reset once only";
        // Shown again: posed again.
        rig.anim.hidden[1] = 0;
        rig.anim.instances[1].active = 1;
        ++rig.anim.tick;
        rig.evaluate();
        // The pose comes back exactly because raising the tick by hand advances no animation
        // state.
        EXPECT_EQ(range(), posed) << how;
    }
}

TEST(MobyAnimPalette, SizeZeroAndDisabledTables) {
    AnimPaletteRig rig(0);
    // Even with no instances and a size of zero, the palette is expected to end up holding one
    // identity matrix.
    rig.anim.palette_size = 0;
    rig.anim.palette.clear();
    rig.evaluate();
    EXPECT_EQ(rig.anim.palette, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(kIdentityMatrix.data()),
                                                     reinterpret_cast<const uint8_t*>(kIdentityMatrix.data()) + 64));
    EXPECT_EQ(rig.gpu(), rig.anim.palette) << "the first evaluation uploads";

    AnimPaletteRig off(3);
    off.anim.enabled = false;
    // Random states make a real evaluation differ from the identity, so the comparison below shows
    // that a disabled table poses nothing.
    for (MobyAnimInstance& i : off.anim.instances) i.state = off.random.state(*off.classes[i.class_index]);
    off.evaluate();
    std::vector<uint8_t> identity(size_t{off.anim.palette_size} * 64);
    for (size_t k = 0; k < off.anim.palette_size; ++k) std::memcpy(identity.data() + 64 * k, kIdentityMatrix.data(), 64);
    EXPECT_EQ(off.gpu(), identity) << "disabled: the identity palette, once";
    EXPECT_EQ(off.anim.evaluated_ticks, 0u);
    const auto v = off.buffers.version(off.anim.palette_buffer);
    // A moved tick would make an enabled table evaluate; here the version must stay the same.
    off.anim.tick = 5;
    off.evaluate();
    EXPECT_EQ(off.buffers.version(off.anim.palette_buffer), v);
}

TEST(MobyAnimPalette, TheStatisticsLineEveryFiveSeconds) {
    AnimPaletteRig rig(4, 2);
    for (MobyAnimInstance& i : rig.anim.instances) i.state = rig.random.state(*rig.classes[i.class_index]);
    rig.anim.tick = 7;
    testing::internal::CaptureStdout();
    // The argument is a running time in seconds, not the length of a frame: 4.9 prints nothing,
    // 5.0 prints and becomes `last_report`.
    rig.evaluate(4.9f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Without a new tick the second call would evaluate nothing, and the average below would not
    // cover two runs. The silent run at 4.9 counts towards it as well.
    rig.anim.tick = 8;
    testing::internal::CaptureStdout();
    rig.evaluate(5.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with(fmt::format("moby anim: 8 ticks, 4 instances, {} distinct poses per tick, palette {} "
                                            "matrices, evaluation ",
                                            rig.anim.distinct_poses, rig.anim.palette_size)))
        << out;
    EXPECT_TRUE(out.ends_with(" ms per tick (avg of 2)\n")) << out;
    EXPECT_EQ(rig.anim.last_report, 5.0f);

    AnimDuration d;
    d.seconds = 3;
    d.nanos = 999'999'999;
    // 999,999,999 plus 2 is 1,000,000,001 nanoseconds, which carries one second and leaves 1.
    d.add(2);
    EXPECT_EQ(d.seconds, 4u);
    EXPECT_EQ(d.nanos, 1u);
    EXPECT_DOUBLE_EQ((AnimDuration{1, 500'000'000}.millis()), 1500.0);
    AnimDuration long_run{2, 700'000'000};
    // The addend splits into 3 s and 500,000,000 ns. The nanoseconds sum to 1.2 s, so the seconds
    // are 2 + 3 + 1 and 200,000,000 ns remain.
    long_run.add(3'500'000'000);
    EXPECT_EQ(long_run.seconds, 6u) << "whole seconds of the addend, and the carry of the nanoseconds";
    EXPECT_EQ(long_run.nanos, 200'000'000u);
    // With the seconds at their maximum, one more whole second must stop the program instead of
    // wrapping to zero.
    d.seconds = UINT64_MAX;
    EXPECT_DEATH(d.add(1'000'000'000), "overflow when adding durations");
}

// The plug-in in an app: 120 fixed steps, one step a frame, with a camera that
// walks toward two pending instances; a digest of the table and the palette
// buffer after each frame, two runs alike and pinned.
const game::test::GoldenDigests kMobyAnimGoldens[] = {
    {"MobyAnim.FixedSteps", 120, 0xbffc94caf8eb7d35,
     {0xb8d9ddee4539fb26, 0xe7a0028bc504868d, 0xe13451bc90fc443c}},
};

// Builds the whole scene from a fixed seed on each call and returns one digest a frame, so two
// calls share no state and their results can be compared directly.
std::vector<uint64_t> anim_fixed_step_run() {
    formats::test::AnimRandom random{99, true};
    AnimClasses classes;
    for (uint32_t j : {3u, 5u}) classes.push_back(std::make_shared<const MobyClassAnim>(anim_moving_class(random, j)));
    platform::App app;
    // A set number of steps for each update takes the wall clock out of the run; otherwise the
    // step count, and with it the digests, could vary.
    app.insert_resource(platform::TimeUpdateStrategy{platform::TimeUpdateStrategy::Mode::FixedSteps, 1});
    app.add_plugin<MobyAnimPlugin>();
    LevelData level;
    level.class_data = classes;
    MobyAnim anim = anim_table_of(classes, 8);
    platform::StorageBuffers buffers;
    anim.palette_buffer = buffers.add({{}, "moby palette"});
    for (size_t i = 0; i < anim.instances.size(); ++i) {
        anim.instances[i].state = random.state(*classes[anim.instances[i].class_index]);
        anim.instances[i].state.speed = formats::ps2::kOne;
        // Instance 3 is game-driven and instance 5 inactive, so the digests also cover states that
        // stand still.
        anim.instances[i].state.hold = i == 3 ? 1 : 0;
        anim.instances[i].active = i == 5 ? 0 : 1;
    }
    anim.start_records[1] = anim_pending(10, {0, 40, 0});
    // Instance 5 is inactive, so its record waits for the camera: with radius 20 around y 80 it
    // comes into reach when the camera is at y 60, at frame 60. Instance 1 is active and need not
    // wait for its camera distance.
    anim.start_records[5] = anim_pending(20, {0, 80, 0}, true);
    app.insert_resource(std::move(level));
    app.insert_resource(std::move(anim));
    app.insert_resource(std::move(buffers));
    const platform::Entity cam = app.world().spawn();
    app.world().insert(cam, platform::Camera3d{});
    app.world().insert(cam, platform::Transform{});
    std::vector<uint64_t> out;
    for (int frame = 0; frame < 120; ++frame) {
        // Toward the instances along game y (render -z), a unit a frame.
        app.world().get_mut<platform::Transform>(cam)->translation = {0, 0, -float(frame)};
        // The start and statistics lines are captured only to keep them out of the test's output;
        // the text is dropped.
        testing::internal::CaptureStdout();
        app.update();
        testing::internal::GetCapturedStdout();
        const MobyAnim& a = app.world().res<MobyAnim>();
        game::Digest d;
        // Fields are added one by one in a fixed order. Changing that order, or adding a field,
        // changes each digest and so the pinned values.
        d.add(a.tick, a.evaluated_ticks, a.distinct_poses);
        for (const MobyAnimInstance& i : a.instances)
            d.add(i.state.phase, i.state.speed, i.state.step, i.state.current_sequence, i.state.current_frame,
                  i.state.target_sequence, i.state.next_frame, i.state.advance_flags, i.state.trigger_count,
                  i.state.hold);
        for (const AnimStartRecord& r : a.start_records) d.add(r.state());
        d.add(app.world().res<platform::StorageBuffers>().get(a.palette_buffer)->bytes);
        out.push_back(d.finish());
    }
    return out;
}

TEST(MobyAnimPlugin, HeadlessFixedStepsRepeatAndArePinned) {
    const std::vector<uint64_t> a = anim_fixed_step_run();
    // The second run catches results that vary from run to run; the pinned digests catch those
    // that changed with the code.
    EXPECT_TRUE(game::test::same_digests(a, anim_fixed_step_run()));
    EXPECT_GT(game::test::distinct_digests(a), 100u) << "the poses move every step";
    EXPECT_TRUE(game::test::matches_golden(kMobyAnimGoldens, "MobyAnim.FixedSteps", a));
}

// The palette is written before the framework propagates visibility, even
// when a propagation system was added first.
TEST(MobyAnimPlugin, ThePaletteIsWrittenBeforeVisibilityPropagates) {
    platform::App app;
    // Stays empty if the probe never runs, so expecting `true` also proves that it ran.
    std::optional<bool> evaluated_first;
    // The probe is added before the plug-in, so the order of adding cannot put the palette first;
    // only the ordering against the propagation set can.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("propagation probe", [&](platform::World& w) {
                       evaluated_first = w.res<MobyAnim>().last_evaluated_tick.has_value();
                   }).in_set(platform::visibility_set::Propagate));
    app.add_plugin<MobyAnimPlugin>();
    app.insert_resource(LevelData{});
    MobyAnim a;
    a.force = true;
    app.insert_resource(std::move(a));
    testing::internal::CaptureStdout();
    app.update();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(evaluated_first, std::optional<bool>(true));
}

TEST(MobyAnimPlugin, BuildsItsSystemsUnderItsName) {
    platform::App app;
    app.add_plugin<MobyAnimPlugin>();
    EXPECT_TRUE(app.has_plugin("quelm::moby_anim::MobyAnimPlugin"));
    // Without a table both systems do nothing.
    app.insert_resource(LevelData{});
    // Two fixed steps in the update make sure the stepping system really runs without a table.
    app.insert_resource(platform::TimeUpdateStrategy{platform::TimeUpdateStrategy::Mode::FixedSteps, 2});
    app.update();
    EXPECT_FALSE(app.world().has_resource<MobyAnim>());
    // A table without the level's data: neither system touches it.
    app.world().remove_resource<LevelData>();
    MobyAnim a;
    a.instances.resize(1);
    a.instances[0].active = 1;
    app.insert_resource(std::move(a));
    app.update();
    // The tick at 0 shows that the fixed step left the table alone, the empty
    // `last_evaluated_tick` that the palette evaluation did.
    EXPECT_EQ(app.world().res<MobyAnim>().tick, 0u);
    EXPECT_FALSE(app.world().res<MobyAnim>().last_evaluated_tick);
}

// The fixed-step clock: the application's own is kept; without one the
// plug-in brings a 60 Hz one.
TEST(MobyAnimPlugin, KeepsTheApplicationsFixedClock) {
    platform::App own;
    // About 30 Hz, unlike the 60 Hz the plug-in would bring, so an overwritten clock would show.
    own.world().res_mut<platform::FixedTime>().step = platform::Duration{33'333'334};
    own.add_plugin<MobyAnimPlugin>();
    EXPECT_EQ(own.world().res<platform::FixedTime>().step, platform::Duration{33'333'334});
    platform::App none;
    // A new application already has a fixed clock, as the lines above rely on, so it must be
    // removed to reach the other case.
    none.world().remove_resource<platform::FixedTime>();
    none.add_plugin<MobyAnimPlugin>();
    ASSERT_TRUE(none.world().has_resource<platform::FixedTime>());
    EXPECT_EQ(none.world().res<platform::FixedTime>().step, platform::FixedTime{}.step);
}

}  // namespace
}  // namespace qz::engine
