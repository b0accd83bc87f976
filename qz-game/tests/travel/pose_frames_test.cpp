/*
 * Tests build_moby_pose, which assembles one frame from a class's animated pose for a chosen list
 * of joints, and scene_actor_frame_pose, which puts key frame rotations into a copy of sequence 2.
 * Small factories make joint chains and frames with known values, so expected sizes and offsets
 * can be worked out by hand. For random classes the expected frame comes from naive_pose, a second
 * builder that writes the stored bytes one by one and reads them back. Both it and build_moby_pose
 * start from the same snapshot of the source class, so a mismatch points at the assembly and not
 * at the animation.
 */
#include "qz-game/src/travel/pose_frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::MobyBindPose;
using formats::MobyFrame;
using formats::MobySequence;
using formats::test::f;
using formats::test::FrameSpec;

// Encodes the spec to bytes and reads them back, so test frames take the same decoding path as
// stored ones. The result is dereferenced directly, so the spec must encode to something
// read_moby_frame accepts.
MobyFrame pose_frame_of(const FrameSpec& s) { return *formats::read_moby_frame(formats::test::encode_frame(s), 0); }

// A chain of `joints` joints at rest (1, 2, 3) apart, one sequence of one frame.
MobyBindPose pose_chain(uint32_t joints, const FrameSpec& frame) {
    MobyBindPose c;
    c.joint_count = joints;
    // Each bind matrix is the identity. Joint 0 has the word 0 and every later joint names the one
    // before it as its parent.
    for (uint32_t j = 0; j < joints; ++j) {
        formats::Ps2Mat4 m{};
        for (int i = 0; i < 4; ++i) m[i][i] = f(1.0f);
        c.bind.push_back(m);
        c.joint_records.push_back({f(1.0f), f(2.0f), f(3.0f)});
        c.joint_words.push_back(j == 0 ? 0 : formats::test::parent_word(j - 1));
    }
    MobySequence s;
    s.frames.push_back(pose_frame_of(frame));
    // Byte 16 of the sequence header holds the frame count; scene_class writes its own count to
    // the same place.
    s.header[16] = 1;
    c.sequences.push_back(std::move(s));
    return c;
}

// Only the speed is set. Tests that need another sequence change current_sequence on the returned
// copy.
formats::MobyAnimState first_frame() {
    formats::MobyAnimState s;
    s.speed = f(1.0f);
    return s;
}

// Gives each joint the rotation (0, 0, 0, 0x7fff), the same value the built pose carries in its
// slot 0 and in its padding.
FrameSpec unturned(uint32_t joints) {
    FrameSpec s;
    for (uint32_t j = 0; j < joints; ++j) s.quats.push_back({0, 0, 0, 0x7fff});
    return s;
}

// Reads a little-endian 16-bit header word; `at` is a byte offset, not a word index, so the fifth
// word is at 8.
uint16_t word_at(const std::array<uint8_t, 16>& h, size_t at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); }

// The frame written plainly as the bytes the class format stores and read back.
MobyFrame naive_pose(const MobyBindPose& cls, const MobyFrame& snap, const MobyBindPose* target,
                     const std::vector<uint8_t>& joints, uint32_t pad) {
    std::vector<uint8_t> body;
    auto word = [&](uint64_t w) {
        for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    // Reads the eight bytes of one rotation slot. The bound is the payload size, not the joint
    // count, and bytes past the end count as zero, so a joint number far beyond the class gives an
    // all-zero word instead of an out-of-range read.
    auto payload_word = [&](uint64_t index) {
        uint64_t w = 0;
        for (uint64_t b = 0; b < 8; ++b) {
            const uint64_t at = index * 8 + b;
            if (at < snap.payload.size()) w |= uint64_t{snap.payload[at]} << (8 * b);
        }
        return w;
    };
    // Rest position of one lane as stored in a record: truncated toward zero, clamped to 32 bits,
    // then cut to the low 16. A null class or a joint past its end rests at zero, which is what
    // lets a missing target be compared like any other.
    auto rest = [](const MobyBindPose* c, uint64_t j, int lane) -> uint16_t {
        if (!c || j >= c->joint_records.size()) return 0;
        const float v = c->joint_records[j][static_cast<size_t>(lane)].to_host();
        int64_t i = 0;
        // NaN has to be caught first, because it fails both range comparisons and would reach the
        // cast, which is undefined for it. The upper bound is 2^31 because a float cannot hold
        // 2147483647 exactly.
        if (std::isnan(v)) i = 0;
        else if (v >= 2147483648.0f) i = 2147483647;
        else if (v <= -2147483648.0f) i = -2147483647 - 1;
        else i = static_cast<int64_t>(std::trunc(v));
        return static_cast<uint16_t>(static_cast<uint64_t>(i) & 0xffff);
    };
    // Slot 0 is the unturned rotation, with 0x7fff in the top lane. It pushes the listed joints up
    // by one, so list entry k becomes joint k + 1 in everything written below.
    word(0x7fff000000000000ull);
    for (uint8_t j : joints) word(payload_word(j));
    for (uint32_t k = 0; k < pad; ++k) word(0x7fff000000000000ull);
    // Offsets count from the start of the body, since the header is put in front only at the end.
    // Two joints and no padding give 8 * (1 + 2) = 24.
    const size_t scale_at = body.size();
    size_t scales = 0;
    for (size_t k = 0; k < joints.size(); ++k)
        for (const auto& r : snap.scale_records) {
            // The first record for a joint settles its scale. The break after it runs for a unit
            // scale too, so a later record for the same joint is not looked at.
            if (r[6] != joints[k]) continue;
            const bool unit = r[0] == 0x00 && r[1] == 0x10 && r[2] == 0x00 && r[3] == 0x10 && r[4] == 0x00 && r[5] == 0x10;
            if (!unit) {
                body.insert(body.end(), r.begin(), r.begin() + 6);
                // Records carry the new joint number, not the source one. A source joint listed
                // twice therefore gets two records with different numbers.
                body.push_back(static_cast<uint8_t>(k + 1));
                body.push_back(0x80);
                ++scales;
            }
            break;
        }
    const size_t move_at = body.size();
    size_t moves = 0;
    // Each joint's offset comes from the first translation record that names it, or else from its
    // rest position in the source class. Both are held as six bytes so they can be compared with
    // the target in stored form.
    for (size_t k = 0; k < joints.size(); ++k) {
        uint8_t v[6];
        bool found = false;
        for (const auto& r : snap.translation_records)
            if (r[6] == joints[k]) {
                for (int b = 0; b < 6; ++b) v[b] = r[static_cast<size_t>(b)];
                found = true;
                break;
            }
        if (!found)
            for (int lane = 0; lane < 3; ++lane) {
                const uint16_t r = rest(&cls, joints[k], lane);
                v[2 * lane] = static_cast<uint8_t>(r);
                v[2 * lane + 1] = static_cast<uint8_t>(r >> 8);
            }
        bool same = true;
        for (int lane = 0; lane < 3; ++lane) {
            // The comparison is with the target's joint k + 1, the slot this joint will occupy,
            // not with the joint of the same source number. An offset equal to that rest position
            // needs no record.
            const uint16_t t = rest(target, k + 1, lane);
            if (v[2 * lane] != static_cast<uint8_t>(t) || v[2 * lane + 1] != static_cast<uint8_t>(t >> 8)) same = false;
        }
        if (same) continue;
        body.insert(body.end(), v, v + 6);
        body.push_back(static_cast<uint8_t>(k + 1));
        body.push_back(0);
        ++moves;
    }
    while (body.size() % 16) body.push_back(0);
    // Word 3 is the body length in 16-byte units, exact because the body has just been padded to a
    // multiple of 16. Words 4 and 5 are the offset and count of the scale records, words 6 and 7
    // those of the translation records.
    const uint16_t head[8] = {0, 0, 0, static_cast<uint16_t>(body.size() / 16), static_cast<uint16_t>(scale_at),
                              static_cast<uint16_t>(scales), static_cast<uint16_t>(move_at), static_cast<uint16_t>(moves)};
    std::vector<uint8_t> raw;
    for (uint16_t h : head) {
        raw.push_back(static_cast<uint8_t>(h));
        raw.push_back(static_cast<uint8_t>(h >> 8));
    }
    raw.insert(raw.end(), body.begin(), body.end());
    return *formats::read_moby_frame(raw, 0);
}

TEST(BuildMobyPose, EdgeCasesOfTheJointList) {
    FrameSpec shape = unturned(4);
    shape.quats[2] = {100, -200, 300, 0x7000};
    shape.scales = {{0x1000, 0x1000, 0x1000, 1, 0x80},   // the unit scale: never stored
                   {0x2000, 0x1000, 0x1000, 2, 0x80}};  // doubled in x
    shape.translations = {{5, 6, 7, 3}};
    const MobyBindPose src = pose_chain(4, shape);
    MobyBindPose target = pose_chain(3, unturned(3));
    target.joint_records[1] = {f(5.0f), f(6.0f), f(7.0f)};  // new joint 1 rests where joint 3 is moved to

    // `scale_at` is the byte offset just past the rotations and `data` the padded payload size.
    // For joints 0 and 1 with no target, three rotations end at 24, two translation records bring
    // that to 40, and padding makes it 48.
    struct Row {
        const char* what;
        std::vector<uint8_t> joints;
        uint32_t pad;
        const MobyBindPose* target;
        uint16_t scales, moves, scale_at, data;
    };
    const Row rows[] = {
        {"empty list, two pads", {}, 2, &target, 0, 0, 24, 32},
        {"unit scale, rest as the target's joint 1", {1}, 0, &src, 0, 0, 16, 16},
        {"doubled scale kept", {2}, 0, &src, 1, 0, 16, 32},
        {"moved joint equal to the target's rest", {3}, 0, &target, 0, 0, 16, 16},
        {"moved joint against another rest", {3}, 1, &src, 0, 1, 24, 32},
        {"joint past the class: zero against the target's rest", {9}, 0, &target, 0, 1, 16, 32},
        {"joint past the class with no target: nothing", {9}, 0, nullptr, 0, 0, 16, 16},
        {"rest against no target", {0, 1}, 0, nullptr, 0, 2, 24, 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<MobyFrame> got =
            build_moby_pose(src, first_frame(), nullptr, {}, {}, row.target, row.joints, row.pad);
        ASSERT_TRUE(got.has_value());
        // One leading slot, one per listed joint, then the padding slots.
        const size_t rotations = 1 + row.joints.size() + row.pad;
        ASSERT_EQ(got->quaternions.size(), rotations);
        EXPECT_EQ(got->quaternions[0], (std::array<int16_t, 4>{0, 0, 0, 0x7fff}));
        EXPECT_EQ(got->quaternions.back(),
                  row.pad || row.joints.empty() ? (std::array<int16_t, 4>{0, 0, 0, 0x7fff}) : got->quaternions.back());
        EXPECT_EQ(got->scale_records.size(), row.scales);
        EXPECT_EQ(got->translation_records.size(), row.moves);
        EXPECT_EQ(word_at(got->header, 8), row.scale_at);
        // Translation records follow the scale records directly, at eight bytes per scale record.
        EXPECT_EQ(word_at(got->header, 12), row.scale_at + 8 * row.scales);
        EXPECT_EQ(got->payload.size(), row.data);
        EXPECT_EQ(word_at(got->header, 6), row.data / 16);
        EXPECT_EQ(got->step(), formats::Ps2Float{});
        for (const auto& r : got->scale_records) EXPECT_EQ(r[7], 0x80);
        for (size_t k = 0; k < row.joints.size(); ++k)
            if (row.joints[k] < 4) {
                // A listed joint keeps the rotation word the source snapshot has for it, moved
                // from its old index to k + 1. Joint 9 is left out because the source has only
                // joints 0 to 3.
                const uint64_t w = formats::read_u64_padded(*got, k + 1);
                EXPECT_EQ(w, formats::read_u64_padded(*formats::snapshot_pose_default(src, first_frame(), nullptr),
                                                      row.joints[k]));
            }
    }
    // The doubled joint is renumbered 1; the moved one keeps its offsets.
    const auto doubled = build_moby_pose(src, first_frame(), nullptr, {}, {}, &src, std::vector<uint8_t>{2}, 0);
    EXPECT_EQ(doubled->scale_records[0], (std::array<uint8_t, 8>{0x00, 0x20, 0x00, 0x10, 0x00, 0x10, 1, 0x80}));
    // Joint 0 rests at (1, 2, 3), as does the target's joint 1, so it gets no record. Joint 3 is
    // second in the list and becomes joint 2, hence the 2 in the seventh byte.
    const auto moved = build_moby_pose(src, first_frame(), nullptr, {}, {}, &src, std::vector<uint8_t>{0, 3}, 0);
    ASSERT_EQ(moved->translation_records.size(), 1u);
    EXPECT_EQ(moved->translation_records[0], (std::array<uint8_t, 8>{5, 0, 6, 0, 7, 0, 2, 0}));
    // The turned joint's word, lane by lane.
    const auto turned = build_moby_pose(src, first_frame(), nullptr, {}, {}, &src, std::vector<uint8_t>{2}, 0);
    EXPECT_EQ(turned->quaternions[1], (std::array<int16_t, 4>{100, -200, 300, 0x7000}));
}

TEST(BuildMobyPose, RestPositionsTruncateAndSaturateIntoTheirLowHalf) {
    struct Row {
        float value;
        uint16_t packed;
    };
    const Row rows[] = {
        {2.9f, 2},
        {-2.9f, 0xfffe},
        {70000.5f, static_cast<uint16_t>(70000 & 0xffff)},
        {3.0e9f, 0xffff},       // 0x7fffffff
        {-3.0e9f, 0x0000},      // 0x80000000
        {std::numeric_limits<float>::infinity(), 0xffff},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        MobyBindPose src = pose_chain(1, unturned(1));
        src.joint_records[0] = {f(row.value), f(0.0f), f(0.0f)};
        const auto got = build_moby_pose(src, first_frame(), nullptr, {}, {}, nullptr, std::vector<uint8_t>{0}, 0);
        ASSERT_TRUE(got.has_value());
        // With no target the comparison is against zero, and the other two lanes are zero as well,
        // so a value that packs to 0 produces no record at all.
        if (row.packed == 0) {
            EXPECT_TRUE(got->translation_records.empty());
            continue;
        }
        ASSERT_EQ(got->translation_records.size(), 1u);
        const auto& r = got->translation_records[0];
        EXPECT_EQ(r[0] | r[1] << 8, row.packed);
    }
}

// A pose needs a snapshot to start from. The first state names a sequence the one-sequence class
// lacks; the second selects kSnapshotSequence while the third argument is null. Both must give an
// empty result.
TEST(BuildMobyPose, NoSnapshotNoPose) {
    const MobyBindPose src = pose_chain(2, unturned(2));
    formats::MobyAnimState missing = first_frame();
    missing.current_sequence = 4;  // no such sequence
    EXPECT_FALSE(build_moby_pose(src, missing, nullptr, {}, {}, &src, std::vector<uint8_t>{0}, 0).has_value());
    formats::MobyAnimState from_snapshot = first_frame();
    from_snapshot.current_sequence = formats::kSnapshotSequence;
    EXPECT_FALSE(build_moby_pose(src, from_snapshot, nullptr, {}, {}, &src, std::vector<uint8_t>{0}, 0).has_value());
}

TEST(BuildMobyPose, AgreesWithAPlainBuilderOverRandomClasses) {
    formats::test::AnimRandom rnd(69);
    int built = 0;
    for (int i = 0; i < 300; ++i) {
        const uint32_t joints = 1 + rnd.below(24);
        const MobyBindPose src = rnd.pose_class(joints);
        const MobyBindPose other = rnd.pose_class(1 + rnd.below(24));
        const formats::MobyAnimState state = rnd.state(src);
        // Entries may repeat and may lie past the class, so missing joints and duplicates are
        // covered along with valid ones. A list of 32 puts the scale offset at 8 * 33 = 264, which
        // needs the high byte of the header word.
        std::vector<uint8_t> list;
        // Now and then a list long enough to put the offsets past 255 bytes.
        for (uint32_t k = rnd.chance(10) ? 32 + rnd.below(10) : rnd.below(8); k > 0; --k)
            list.push_back(static_cast<uint8_t>(rnd.chance(10) ? rnd.below(256) : rnd.below(joints + 2)));
        const uint32_t pad = rnd.below(7);
        const MobyBindPose* target = rnd.chance(15) ? nullptr : rnd.chance(30) ? &src : &other;
        const std::optional<MobyFrame> snap = formats::snapshot_pose_default(src, state, nullptr);
        const std::optional<MobyFrame> got = build_moby_pose(src, state, nullptr, {}, {}, target, list, pad);
        // Building must succeed exactly when the source snapshot does; a state without one is then
        // skipped, as there is nothing to compare.
        ASSERT_EQ(got.has_value(), snap.has_value()) << i;
        if (!snap) continue;
        ++built;
        EXPECT_EQ(*got, naive_pose(src, *snap, target, list, pad)) << i;
    }
    // Makes sure that more than half of the 300 rounds really compared two frames, so the test
    // cannot pass by skipping nearly everything.
    EXPECT_GT(built, 150);
}

// A class with `sequences` slots, slot 2 holding `frames` frames whose payload
// is 48 bytes of 0x10 + byte index.
MobyBindPose scene_class(size_t sequences, uint32_t frames) {
    MobyBindPose c = pose_chain(3, unturned(3));
    // Slots added here are empty, and a count of 0 also removes the sequence pose_chain made. Slot
    // 2 is filled below only if it exists.
    c.sequences.resize(sequences);
    if (sequences > 2) {
        MobySequence s;
        for (uint32_t k = 0; k < frames; ++k) {
            FrameSpec shape = unturned(6);
            // The step differs per frame, so taking the wrong frame shows up in the header
            // comparison. The odd header byte and the trigger below likewise show whether the
            // header is kept and the triggers dropped.
            shape.step = 0.25f * static_cast<float>(k + 1);
            s.frames.push_back(pose_frame_of(shape));
        }
        s.header[16] = static_cast<uint8_t>(frames);
        s.header[0] = 0xa5;
        s.triggers = {7};
        c.sequences[2] = std::move(s);
    }
    return c;
}

// Key frame k: 8 rotations whose lanes all hold 100 k + lane number.
MobyFrame scene_key(int k, uint32_t rotations) {
    FrameSpec shape;
    for (uint32_t r = 0; r < rotations; ++r) {
        // The value names both key and rotation: rotation 3 of key 2 holds 203 in all four lanes.
        const auto v = static_cast<int16_t>(100 * k + static_cast<int>(r));
        shape.quats.push_back({v, v, v, v});
    }
    return pose_frame_of(shape);
}

TEST(SceneActorFramePose, WhichKeyAndHowMuchOfIt) {
    const std::vector<MobyFrame> keys = {scene_key(0, 8), scene_key(1, 8), scene_key(2, 8), scene_key(3, 2)};
    struct Row {
        const char* what;
        std::vector<MobyFrame> keys;
        uint64_t key;
        int from;         // the key whose words show; -1 none
        size_t rotations;  // how many rotations it gives
    };
    // The key shown is the one after the index given, held at the last one. For UINT64_MAX a plain
    // index + 1 would wrap to 0 and show the first key, so that row expects key 2. `from` is the
    // number built into the key's values, not its place in the row's list, which is why the
    // single-key row has 1.
    const Row rows[] = {
        {"no keys: sequence 2's first frame", {}, 0, -1, 0},
        {"key 0 shows key 1", keys, 0, 1, 4},
        {"key 1 shows key 2", keys, 1, 2, 4},
        {"the last key: itself", {keys[0], keys[1], keys[2]}, 2, 2, 4},
        {"past the end: the last", {keys[0], keys[1], keys[2]}, 40, 2, 4},
        {"the largest index: the last", {keys[0], keys[1], keys[2]}, UINT64_MAX, 2, 4},
        {"a short key: its 16 bytes", keys, 2, 3, 2},
        {"one key", {keys[1]}, 0, 1, 4},
    };
    const MobyBindPose cls = scene_class(3, 2);
    const MobyFrame& base = cls.sequences[2]->frames[0];
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<MobySequence> got = scene_actor_frame_pose(cls, row.keys, row.key);
        ASSERT_TRUE(got.has_value());
        // The header is copied whole, so its frame count byte still says 2 although the result
        // holds a single frame.
        EXPECT_EQ(got->header, cls.sequences[2]->header);
        EXPECT_TRUE(got->triggers.empty());
        ASSERT_EQ(got->frames.size(), 1u);
        const MobyFrame& fr = got->frames[0];
        EXPECT_EQ(fr.header, base.header);
        EXPECT_EQ(fr.payload.size(), base.payload.size());
        EXPECT_EQ(fr.scale_records, base.scale_records);
        ASSERT_EQ(fr.quaternions.size(), base.quaternions.size());
        for (size_t r = 0; r < fr.quaternions.size(); ++r) {
            // Keys replace at most the first four of the base frame's six rotations, 32 bytes of
            // 48. The rest, and whatever a short key does not reach, must keep the base values.
            const bool from_key = row.from >= 0 && r < row.rotations;
            const auto v = static_cast<int16_t>(100 * row.from + static_cast<int>(r));
            EXPECT_EQ(fr.quaternions[r], from_key ? (std::array<int16_t, 4>{v, v, v, v}) : base.quaternions[r]) << r;
            // The bytes agree with the rotations they came from.
            for (size_t lane = 0; lane < 4; ++lane)
                EXPECT_EQ(static_cast<int16_t>(fr.payload[8 * r + 2 * lane] | fr.payload[8 * r + 2 * lane + 1] << 8),
                          fr.quaternions[r][lane]);
        }
    }
}

// Covers a list too short to have slot 2, an empty list, a slot 2 with no frames, and a slot 2
// that is in range but empty. The last check shows that a single frame is enough.
TEST(SceneActorFramePose, ClassesWithoutAUsableSequenceTwo) {
    const std::vector<MobyFrame> keys = {scene_key(0, 4)};
    EXPECT_FALSE(scene_actor_frame_pose(scene_class(2, 0), keys, 0).has_value());
    EXPECT_FALSE(scene_actor_frame_pose(scene_class(0, 0), keys, 0).has_value());
    EXPECT_FALSE(scene_actor_frame_pose(scene_class(3, 0), keys, 0).has_value());
    MobyBindPose empty_slot = scene_class(4, 1);
    empty_slot.sequences[2].reset();
    EXPECT_FALSE(scene_actor_frame_pose(empty_slot, keys, 0).has_value());
    EXPECT_TRUE(scene_actor_frame_pose(scene_class(3, 1), keys, 0).has_value());
}

}  // namespace
}  // namespace qz::game
