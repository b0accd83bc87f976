// Joints of posed models, leg joint numbers, the gunner's weapon at its
// parent's joint, the child trio, and the straight switch of a sequence.
#include "qz-game/src/moby_update/creature/joint_links.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"

namespace qz::game::test {
namespace {

// Builds small synthetic levels and posed models by hand, calls the joint and link operations on
// them and compares the results with worked figures or with a lower-level pose function. A moby's
// links to others are words in its own byte block, so most tests write those words through the
// rig, make one call and read back the block and the linked records. Sentinel values are planted
// first wherever a call must leave something alone. Paths that stop the program run as death
// tests. The attachment test captures poses before it places them back, since placing reads what
// the capture wrote.
Ps2Float links_w(float v) { return Ps2Float::from_host(v); }
Ps2Vec links_v4(float x, float y, float z, float fourth = 0.0f) {
    return {links_w(x), links_w(y), links_w(z), links_w(fourth)};
}

// The first static moby is record 1, so the default level has class 40 at 1 and class 41 at 2, 3
// and 4. The tests address records by these numbers, and a change to the default list would shift
// them.
struct LinkRig {
    SyntheticLevel level;
    // Declared after the level because its initializer takes the level's mobys, hero, seed,
    // classes and game; members are initialized in declaration order.
    ServicesContext ctx;
    explicit LinkRig(SyntheticLevelBuilder b =
                         SyntheticLevelBuilder().static_moby(40).static_moby(41).static_moby(41).static_moby(41))
        : level(b.build()),
          ctx(services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed, *level.classes,
                                   level.play->game, 0)) {
        // The level's mobys live; the dynamic slots stay free for spawns.
        for (uint64_t i = 0; i < table().first_dynamic && i < table().size(); ++i) table().records[i].state = 1;
    }
    MobyArray& table() { return level.play->tick.mobys; }
    MobyRecord& at(uint64_t i) { return table().records[i]; }
    // Stores the value low byte first and grows the block with zeros when it is too short, so
    // writing at offset 64 of an empty block leaves 68 bytes. A test that needs an exact block
    // size must set it with assign or resize. The cast to unsigned lets -1 be stored as four 0xff
    // bytes.
    void link(uint64_t moby, uint64_t offset, int32_t value) {
        std::vector<uint8_t>& b = at(moby).pvars;
        if (b.size() < offset + 4) b.resize(offset + 4, 0);
        for (uint64_t i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
    void put(uint64_t moby, uint64_t offset, float value) { link(moby, offset, std::bit_cast<int32_t>(value)); }
    // The inverse of link, but it never grows the block: at() throws when one of the four bytes
    // lies past the end.
    int32_t word(uint64_t moby, uint64_t offset) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{at(moby).pvars.at(offset + i)} << (8 * i);
        return static_cast<int32_t>(v);
    }
};

TEST(JointWorldPosition, ScaleListsAndTheFallback) {
    const formats::MobyBindPose cls = encoded_class_data();
    PosedModel model;
    model.model_class = &cls;
    // List 0 holds joint 0 and list 1 is empty. The number given to the functions under test picks
    // a list, which is why the loop below asks for 1, 2 and 99.
    model.joint_lists = {{0}, {}};
    model.position = {3.0f, -2.0f, 7.5f};
    model.scale = 1024.0f;
    // The expected translation comes from the pose function itself, so the checks cover only what
    // is added to it: the scale factor, the model position and the choice of list.
    const formats::Ps2Mat4 posed = formats::pose_joints_in_lists(cls, model.anim, nullptr, model.joint_lists[0]);
    const std::array<float, 4> p = joint_world_position(model, 0);
    // Scale 1024: the translation unscaled.
    EXPECT_EQ(p[0], 3.0f + posed[3].x.to_host());
    EXPECT_EQ(p[1], -2.0f + posed[3].y.to_host());
    EXPECT_EQ(p[2], 7.5f + posed[3].z.to_host());
    EXPECT_EQ(p[3], posed[3].w.to_host());
    const formats::Ps2Mat4 m = joint_pose_matrix(model, 0);
    for (size_t r = 0; r < 3; ++r) EXPECT_EQ(m[r], posed[r]) << r;  // the rotation rows not scaled
    EXPECT_EQ(m[3].x, links_w(p[0]));

    // An empty list, a list past the model's and no class: the position
    // itself with the identity.
    for (uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{99}}) {
        EXPECT_EQ(joint_world_position(model, n), (std::array<float, 4>{3.0f, -2.0f, 7.5f, 1.0f})) << n;
        const formats::Ps2Mat4 id = joint_pose_matrix(model, n);
        EXPECT_EQ(id[0], links_v4(1, 0, 0)) << n;
        EXPECT_EQ(id[2], links_v4(0, 0, 1)) << n;
    }
    // List 0 still names a joint here, so the missing class alone must bring the fallback.
    model.model_class = nullptr;
    EXPECT_EQ(joint_world_position(model, 0), (std::array<float, 4>{3.0f, -2.0f, 7.5f, 1.0f}));
}

// A joint moved off the model's origin on every axis: each axis of the
// translation is scaled by scale / 1024 and added to its own axis.
TEST(JointWorldPosition, AMovedJointAtHalfScale) {
    const formats::MobyBindPose cls = test::moved_joint_class();
    ASSERT_EQ(cls.joint_count, 1u);
    PosedModel model;
    model.model_class = &cls;
    model.joint_lists = {{0}};
    model.position = {3.0f, -2.0f, 7.5f};
    // 512 / 1024 gives the factor 0.5. Halving a float of ordinary size is exact, so the sums
    // below can be compared for equality.
    model.scale = 512.0f;
    const formats::Ps2Mat4 posed = formats::pose_joints_in_lists(cls, model.anim, nullptr, model.joint_lists[0]);
    const float tx = posed[3].x.to_host(), ty = posed[3].y.to_host(), tz = posed[3].z.to_host();
    // A zero on some axis would pass the checks below even if that axis were left unscaled or
    // mixed up with another, so the test ends here if the class has one.
    ASSERT_NE(tx, 0.0f);
    ASSERT_NE(ty, 0.0f);
    ASSERT_NE(tz, 0.0f);
    const std::array<float, 4> p = joint_world_position(model, 0);
    EXPECT_EQ(p[0], 3.0f + tx * 0.5f);
    EXPECT_EQ(p[1], -2.0f + ty * 0.5f);
    EXPECT_EQ(p[2], 7.5f + tz * 0.5f);
    const formats::Ps2Mat4 m = joint_pose_matrix(model, 0);
    EXPECT_EQ(m[3].x, links_w(3.0f + tx * 0.5f));
    EXPECT_EQ(m[3].y, links_w(-2.0f + ty * 0.5f));
}

TEST(LegJoints, IdsAndTheirBounds) {
    LinkRig r;
    r.at(1).pvars.assign(64, 0);
    // Each group of four bytes holds its own number, 200 + i / 4, so the result shows which
    // position was read. With base 40 and offset 4 the byte is at 44, and 200 + 11 = 211.
    for (uint8_t i = 0; i < 64; ++i) r.at(1).pvars[i] = static_cast<uint8_t>(200 + i / 4);
    const std::array<uint64_t, 6> offsets = {0, 4, 8, 12, 16, 20};
    EXPECT_EQ(leg_joint_ids(offsets, r.ctx, 1, 40), (std::array<uint64_t, 6>{210, 211, 212, 213, 214, 215}));
    // One position past the block stops before any byte is read.
    const std::array<uint64_t, 6> past = {0, 4, 8, 12, 16, 24};
    EXPECT_DEATH(leg_joint_ids(past, r.ctx, 1, 40), "index out of bounds: the len is 64 but the index is 64");
    const std::array<uint64_t, 6> joints = {0, 1, 2, 3, 4, 5};
    const auto positions = leg_joint_positions(joints, r.ctx, 1);
    // The ids 0 to 5 are passed directly, so this part does not depend on the bytes set above. The
    // comparison is exact: each position must be the very result of the single-joint call.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(positions[i], moby_joint_world(r.ctx, 1, static_cast<uint32_t>(i))) << i;
}

TEST(PlaceChildTrio, PushAndPitch) {
    struct Case {
        float e, f;
        float push, pitch;
    };
    // The rows fit a push of 1.2 * (2e - 1) and a pitch of -20 - 60f degrees. For the last row, e
    // = 0 gives -1.2 and f = 0.5 gives -50 degrees, which is -0.87266463 radians.
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, -0.34906584f},  // q 0: 0.4 below, -20 degrees
        {1.0f, 1.0f, 1.2f, -1.3962634f},   // -80 degrees
        {0.0f, 0.5f, -1.2f, -0.87266463f},
    };
    for (const Case& c : cases) {
        LinkRig r;
        r.at(1).position = links_v4(50, 60, 10, 3);
        r.at(1).pvars.assign(40, 0);
        r.put(1, 32, c.e);
        r.put(1, 36, c.f);
        // These link words hold the record index plus one, which leaves 0 free to mean no child.
        r.link(1, 20, 3);  // moby 2
        r.link(1, 24, 0);  // none
        r.link(1, 28, 4);  // moby 3
        r.at(2).rotation = links_v4(0, 0, 0.5f);
        r.at(3).rotation = links_v4(0.2f, 0, -2.0f);
        r.at(4).position = links_v4(1, 1, 1);
        place_child_trio(r.ctx, 1);
        for (uint64_t k : {uint64_t{2}, uint64_t{3}}) {
            const MobyRecord& m = r.at(k);
            const float dx = m.position.x.to_host() - 50, dy = m.position.y.to_host() - 60;
            const float dz = m.position.z.to_host() - (10 - 0.4f);
            // The children have different headings, so only the distance from the point 0.4 below
            // the parent is compared. A distance has no sign, hence the absolute value of the
            // push.
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::fabs(c.push), 1e-5f) << c.e << " " << k;
            EXPECT_NEAR(m.rotation.y.to_host(), c.pitch, 1e-6f) << c.e;
            EXPECT_EQ(m.position.w, links_w(3)) << c.e;
        }
        EXPECT_EQ(r.at(4).position, links_v4(1, 1, 1));  // word 24 names none; moby 4 is left alone
    }
    // A link past the array is skipped; a block shorter than 40 bytes stops.
    LinkRig r;
    r.at(1).pvars.assign(40, 0);
    r.link(1, 20, 99);
    r.link(1, 24, static_cast<int32_t>(r.table().size()) + 1);  // the slot just past the last
    place_child_trio(r.ctx, 1);
    // The word at 36 needs bytes 36 to 39, and 38 bytes cut it in half.
    r.at(1).pvars.resize(38);
    EXPECT_DEATH(place_child_trio(r.ctx, 1), "index out of bounds");
}

// Makes a frame whose first four header bytes hold the step as a little-endian float; the rest of
// the frame keeps its defaults.
formats::MobyFrame links_frame_with_step(float step) {
    formats::MobyFrame f;
    const uint32_t b = std::bit_cast<uint32_t>(step);
    for (int i = 0; i < 4; ++i) f.header[static_cast<size_t>(i)] = static_cast<uint8_t>(b >> (8 * i));
    return f;
}

TEST(MobySetAnimSequence, FramesStartAndMissingSequences) {
    LinkRig r;
    formats::MobyBindPose cls;
    // The header's count and the number of stored frames are set separately so that they can
    // disagree. Steps run 0.25, 0.375, 0.5, so taking the step from a later frame would show.
    auto sequence = [](uint8_t count, size_t frames, uint8_t triggers) {
        formats::MobySequence s;
        s.header[16] = count;
        s.header[18] = triggers;
        for (size_t i = 0; i < frames; ++i) s.frames.push_back(links_frame_with_step(0.25f + 0.125f * float(i)));
        return std::optional<formats::MobySequence>(s);
    };
    // Sequence 2 is absent, 3 has four frames but a count of 0, and 4 has a count of 2 but no
    // frames. Number 9 in the cases lies past the list. All of these must be refused.
    cls.sequences = {sequence(1, 1, 0), sequence(3, 3, 2), std::nullopt, sequence(0, 4, 0), sequence(2, 0, 0)};
    r.level.classes->data[41] = cls;
    struct Case {
        uint8_t sequence;
        bool set;
        uint8_t frame, start, triggers;
    };
    // The next frame is 1 where the sequence has three frames, but 0 where it has only one, since
    // there is no second frame to move to.
    const Case cases[] = {{0, true, 0, 0, 0},  {1, true, 0, 1, 2},  {2, false, 0, 0, 0},
                          {3, false, 0, 0, 0}, {4, false, 0, 0, 0}, {9, false, 0, 0, 0}};
    for (const Case& c : cases) {
        MobyRecord& m = r.at(2);
        m.anim = {};
        m.anim.phase = links_w(0.6f);
        m.anim.current_sequence = 7;
        m.anim.advance_flags = 0x3;
        // A refused call is compared against the whole saved state, so a partial write before the
        // refusal would fail too.
        const formats::MobyAnimState before = m.anim;
        moby_set_anim_sequence(r.ctx, 2, c.sequence);
        if (!c.set) {
            EXPECT_EQ(m.anim, before) << int(c.sequence);
            continue;
        }
        EXPECT_EQ(m.anim.current_sequence, c.sequence);
        EXPECT_EQ(m.anim.target_sequence, c.sequence);
        EXPECT_EQ(m.anim.current_frame, c.frame);
        EXPECT_EQ(m.anim.next_frame, c.start);
        EXPECT_EQ(m.anim.trigger_count, c.triggers);
        EXPECT_EQ(m.anim.step, cls.sequences[c.sequence]->frames[0].step());
        // Starting from 0x3, bit 0x2 is cleared and bit 0x1 survives.
        EXPECT_EQ(m.anim.advance_flags, 0x1);
        EXPECT_EQ(m.anim.phase, links_w(0.6f));  // the phase stays
    }
    // A class without data: nothing.
    MobyRecord& none = r.at(1);
    const formats::MobyAnimState kept = none.anim;
    moby_set_anim_sequence(r.ctx, 1, 0);
    EXPECT_EQ(none.anim, kept);
}

TEST(JointChildFollow, SpawnsThenCarriesTheChild) {
    MobySpawnTemplate t;
    t.has_update = 1;
    LinkRig r(SyntheticLevelBuilder().static_moby(40).class_template(499, t).dynamic_slots(2));
    MobyRecord& parent = r.at(1);
    parent.position = links_v4(5, 6, 7, 1);
    parent.rotation = links_v4(0, 0, 1.25f);
    parent.spawn_mark = 77;
    parent.render_word = 0xABCD;
    parent.colour = {1, 2, 3, 4};
    r.link(1, 64, 0);
    joint_child_follow(r.ctx, 1, 64);
    const int32_t link = r.word(1, 64);
    // The link is the child's index plus one. The test must end here on 0 or less, because the
    // subtraction below would wrap to a huge unsigned index.
    ASSERT_GE(link, 1);
    const uint64_t child = static_cast<uint64_t>(link) - 1;
    const MobyRecord& c = r.at(child);
    EXPECT_EQ(c.class_id, 499);
    EXPECT_EQ(c.activation_distance, 255);
    EXPECT_EQ(c.always_active, 1);
    EXPECT_EQ(c.spawn_mark, 77);
    EXPECT_EQ(c.rotation, links_v4(0, 0, 1.25f));
    EXPECT_EQ(c.render_word, 0xABCDu);
    EXPECT_EQ(c.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // The call is given no joint number; the child is expected at joint 1 of its parent.
    const HostVec4 joint = moby_joint_world(r.ctx, 1, 1);
    EXPECT_EQ(c.position.x, links_w(joint[0]));

    // The next call carries it: at the joint's pose, flags by the parent's.
    parent.position = links_v4(8, 6, 7, 1);
    parent.flags = 0x1;
    // Bit 0x80 is planted to show that carrying the child changes single bits and does not
    // overwrite the whole word.
    r.at(child).flags = 0x80;
    joint_child_follow(r.ctx, 1, 64);
    // The same link means that the existing child was moved and no second one was spawned.
    EXPECT_EQ(r.word(1, 64), link);
    const formats::Ps2Mat4 pose = moby_class_joint_pose(r.ctx, 1, 1, nullptr);
    EXPECT_EQ(r.at(child).position.x, pose[3].x);
    EXPECT_EQ(r.at(child).flags, 0x80 | 0x41 | 0x6);  // 0x100 only for the grid refresh
    parent.flags = 0;
    joint_child_follow(r.ctx, 1, 64);
    // The child went in with 0xC7 and comes out with 0x86: the 0x41 bits are removed again when
    // the parent's flag is clear, while 0x6 stays set.
    EXPECT_EQ(r.at(child).flags, 0x80 | 0x6);

    // No free slot: the link word stays, the next call tries again.
    LinkRig full(SyntheticLevelBuilder().static_moby(40).class_template(499, t));
    full.link(1, 64, 0);
    joint_child_follow(full.ctx, 1, 64);
    EXPECT_EQ(full.word(1, 64), 0);
    full.link(1, 64, 50);  // past the array: a spawn is tried
    joint_child_follow(full.ctx, 1, 64);
    EXPECT_EQ(full.word(1, 64), 50);
}

TEST(MobyCaptureAttached, RelativeToTheCarrierAndBackInPlace) {
    LinkRig r;
    MobyRecord& carrier = r.at(1);
    carrier.position = links_v4(10, 20, 30, 2);
    carrier.rotation = links_v4(0, 0, 1.5707964f);  // its x axis points along world +y
    r.at(2).position = links_v4(10, 21, 30, 5);
    r.at(2).rotation = links_v4(0, 0, 1.5707964f);
    // Seen from the carrier this moby is at about (-1.75, 2.5, 3), and it is turned on all three
    // axes, so the round trip below exercises more than the simple case of moby 2.
    r.at(3).position = links_v4(7.5f, 18.25f, 33, 2);
    r.at(3).rotation = links_v4(0.3f, -0.4f, 2.9f);
    // Four entries of 48 bytes from offset 64, 256 bytes in all. An entry has its position at 0,
    // its rotation at 16 and its moby at 32. That word is the plain record index with a negative
    // value for none, unlike the plus-one links of the child trio.
    carrier.pvars.assign(64 + 4 * 48, 0);
    r.link(1, 64 + 32, 2);       // entry 0: moby 2
    r.link(1, 64 + 48 + 32, -1);  // entry 1: none
    r.link(1, 64 + 96 + 32, 3);   // entry 2: moby 3
    r.link(1, 64 + 144 + 32, 9);  // entry 3: past the array
    r.link(1, 64 + 28, 0x5a5a5a5a);
    r.put(1, 64 + 48, 7.0f);
    r.put(1, 64 + 144, 8.0f);
    moby_capture_attached(r.ctx, 1, 64, 5);  // the fifth entry lies past the block: the loop stops

    // One unit along the carrier's x axis, no turn of its own, w 5 - 2.
    auto f32 = [&](uint64_t at) { return std::bit_cast<float>(r.word(1, at)); };
    // The float nearest to half pi is not exact, so its cosine is a tiny nonzero number and x and
    // y need a tolerance.
    EXPECT_NEAR(f32(64), 1.0f, 1e-6f);
    EXPECT_NEAR(f32(68), 0.0f, 1e-6f);
    EXPECT_EQ(f32(72), 0.0f);
    EXPECT_EQ(f32(76), 3.0f);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_NEAR(f32(80 + 4 * k), 0.0f, 1e-6f) << k;
    EXPECT_EQ(r.word(1, 64 + 28), 0x5a5a5a5a);  // kept
    EXPECT_EQ(f32(64 + 48), 7.0f);               // skipped entries are untouched
    EXPECT_EQ(f32(64 + 144), 8.0f);

    // Placing them back with the carrier unmoved leaves them where they were.
    const Ps2Vec p2 = r.at(2).position, p3 = r.at(3).position, a3 = r.at(3).rotation;
    r.at(2).position = links_v4(0, 0, 0);
    r.at(3).position = links_v4(0, 0, 0);
    r.at(3).rotation = links_v4(0, 0, 0);
    moby_place_attached(r.ctx, 1, 64, 3);
    // The fourth component is included: for moby 2 the stored 3 plus the carrier's 2 must give 5
    // again.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(r.at(2).position[k].to_host(), p2[k].to_host(), 2e-6f) << k;
        EXPECT_NEAR(r.at(3).position[k].to_host(), p3[k].to_host(), 4e-6f) << k;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.at(3).rotation[k].to_host(), a3[k].to_host(), 1e-5f) << k;
}

}  // namespace
}  // namespace qz::game::test
