// The after-image copies drawn: the copies' buffers, each slot's instance
// record and pose, the tick gate, the hero moby's light, and the system over
// a world (copies from the level, uploads, a level change).
#include "qz-engine/src/afterimage_render/afterimage_draw.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <bit>
#include <cstring>

#include "platform/src/material.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/hero/afterimage.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

Ps2Float f(float v) { return Ps2Float::from_host(v); }

// A class of `joints` joints whose sequence s has one frame per entry of
// `turns[s]`, frame k turning every joint by the quaternion (q, 0, 0, w).
std::shared_ptr<const formats::MobyBindPose> test_pose(
    uint32_t joints, const std::vector<std::vector<std::array<int16_t, 2>>>& turns) {
    // The outer list of `turns` is sequences and the inner one frames: {{A, B}, {C}} gives
    // sequence 0 the frames A and B and sequence 1 the single frame C. Every joint of a frame gets
    // the same turn.
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->joint_count = joints;
    for (uint32_t j = 0; j < joints; ++j) {
        formats::Ps2Mat4 m{};
        for (int i = 0; i < 4; ++i) m[size_t(i)][i] = f(1.0f);
        pose->bind.push_back(m);
        // Joint j carries j in its second component, so joints that share one turn can still be
        // told apart in the palette.
        pose->joint_records.push_back({f(0), f(float(j)), f(0)});
        pose->joint_words.push_back(0);
    }
    for (const auto& frames : turns) {
        formats::MobySequence seq;
        for (const auto& [q, w] : frames) {
            formats::test::FrameSpec spec;
            for (uint32_t j = 0; j < joints; ++j) spec.quats.push_back({q, 0, 0, w});
            // The frame passes through the encoder and the reader instead of being filled in by
            // hand. The dereference relies on the decode succeeding.
            seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(spec), 0));
        }
        // Byte 16 of the header is the frame count and has to agree with the frames pushed. It is
        // one byte, so a sequence here may have at most 255 frames.
        seq.header[16] = static_cast<uint8_t>(frames.size());
        pose->sequences.push_back(std::move(seq));
    }
    return pose;
}

AfterImageCopy test_copy(int32_t class_id, uint32_t joints, float scale) {
    AfterImageCopy c;
    c.record.class_id = class_id;
    // Three different turns: sequence 0 has two frames and sequence 1 has one. Each sequence and
    // frame pair the tests name therefore gives its own palette, and a wrong choice shows up as
    // different bytes.
    c.pose = test_pose(joints, {{{0, 0x7fff}, {12000, 0x7000}}, {{-9000, 0x7400}}});
    c.scale = scale;
    // The joint count is given to the pose and to the copy. The copy's value sizes the palettes,
    // so the two must agree.
    c.joints = joints;
    return c;
}

// The low byte of anim_b is the sequence and the next byte the frame: 0x000 is sequence 0 frame 0,
// 0x100 is sequence 0 frame 1, and 0x001 is sequence 1 frame 0.
game::AfterImageRecord entry_at(float x, float y, float z, uint32_t anim_b = 0, uint32_t visible = 1) {
    game::AfterImageRecord e;
    e.visible = visible;
    // The axes are a quarter turn, not an identity, so a swapped axis or a lost sign is seen.
    // Every fourth component is 7, a value the instance record must not pick up: it writes 0, 0, 0
    // and 1 there.
    e.pose[0] = {f(0), f(1), f(0), f(7)};
    e.pose[1] = {f(-1), f(0), f(0), f(7)};
    e.pose[2] = {f(0), f(0), f(1), f(7)};
    e.pose[3] = {f(x), f(y), f(z), f(7)};
    e.anim_b = anim_b;
    return e;
}

// Sixteen floats starting at byte `at`, which must have 64 bytes behind it. The copy avoids
// reading the byte vector through a float pointer.
std::array<float, 16> floats_at(const std::vector<uint8_t>& bytes, size_t at) {
    std::array<float, 16> out{};
    std::memcpy(out.data(), bytes.data() + at, 64);
    return out;
}
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The palette a pose gives: the class's matrices, then identities up to e.
std::vector<uint8_t> palette_of(const formats::MobyBindPose& pose, const formats::MobyAnimState& state, uint32_t e) {
    // The expected palette comes from evaluate_pose itself. A comparison with it therefore checks
    // which class, state and slot were used and how the bytes are laid out, not the arithmetic of
    // posing.
    std::vector<uint8_t> out(size_t{e} * 64);
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t m = 0; m < e; ++m) std::memcpy(out.data() + 64 * m, identity.data(), 64);
    const std::vector<formats::Ps2Mat4> posed = formats::evaluate_pose(pose, state, nullptr, {}, {});
    // The smaller of the two counts keeps the copy inside the buffer. With 3 joints and e = 5,
    // matrices 0 to 2 are posed and 3 and 4 stay identities.
    for (size_t m = 0; m < std::min<size_t>(posed.size(), e); ++m)
        for (size_t r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const float v = posed[m][r][c].to_host();
                // Each matrix takes 64 bytes, row after row: matrix 1, row 2, column 3 lands at 64
                // + 32 + 12 = 108.
                std::memcpy(out.data() + 64 * m + 16 * r + 4 * size_t(c), &v, 4);
            }
    return out;
}
std::vector<uint8_t> slot_palette(const AfterImageBuffers& b, size_t h) {
    // Each slot has room for joints_each matrices, whatever its own class needs. With 5 a slot,
    // slot 4 starts at byte 5 * 4 * 64 = 1280.
    const size_t at = size_t{b.joints_each} * h * 64;
    return {b.joint_bytes.begin() + static_cast<std::ptrdiff_t>(at),
            b.joint_bytes.begin() + static_cast<std::ptrdiff_t>(at + size_t{b.joints_each} * 64)};
}

// Copy 0 the hero (3 joints, twice unit size), copy 1 class 71 (5 joints).
AfterImageBuffers built() {
    AfterImageBuffers b;
    // The larger copy sets the palette size, so joints_each is 5 and a slot of copy 0 ends in two
    // identity matrices. The scales divide by 1024 to give 2 for copy 0 and 1 for copy 1.
    afterimage_build(b, {test_copy(0, 3, 2048.0f), test_copy(71, 5, 1024.0f)});
    return b;
}

TEST(AfterImageBuild, EIsTheLargerPaletteAndTheBuffersStartZeroAndIdentity) {
    struct Case {
        const char* what;
        std::optional<uint32_t> joints0, joints1;
        uint32_t want_e;
    };
    // The last two cases pin the lower bound: with no copy, or a copy of 0 joints, each slot still
    // has one matrix, so the joint buffer holds 8 * 1 * 64 = 512 bytes and is not empty.
    const Case cases[] = {
        {"both copies, list 1 larger", 3, 5, 5},
        {"both copies, list 0 larger", 60, 5, 60},
        {"no class-71 copy", 4, std::nullopt, 4},
        {"no copies", std::nullopt, std::nullopt, 1},
        {"a copy without joints", 0, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        AfterImageBuffers b;
        // Starting from 2 makes the check for 1 below show that the build itself sets the state.
        b.state = 2;
        std::array<std::optional<AfterImageCopy>, 2> copies;
        if (c.joints0) copies[0] = test_copy(0, *c.joints0, 1024);
        if (c.joints1) copies[1] = test_copy(71, *c.joints1, 1024);
        afterimage_build(b, copies);
        EXPECT_EQ(b.state, 1) << c.what;
        EXPECT_EQ(b.joints_each, c.want_e) << c.what;
        // Eight slots of 208 bytes. In each, bytes 0 to 63 are the transform, 64 to 191 the
        // lighting, the word at 192 the palette base, and the word at 196 tells lit (0) from unlit
        // (2).
        ASSERT_EQ(b.instance_bytes.size(), 1664u) << c.what;
        EXPECT_TRUE(std::all_of(b.instance_bytes.begin(), b.instance_bytes.end(), [](uint8_t v) { return v == 0; }));
        ASSERT_EQ(b.joint_bytes.size(), 8u * c.want_e * 64) << c.what;
        for (size_t m = 0; m < 8u * c.want_e; ++m)
            EXPECT_EQ(floats_at(b.joint_bytes, 64 * m), (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}))
                << c.what << " matrix " << m;
    }
}

TEST(AfterImageEntryState, PhaseAndTheFourSequenceBytesLowByteFirst) {
    game::AfterImageRecord e;
    e.anim_a = 0x3f400000;  // 0.75
    // Four different byte values, so mixing up any two of the fields fails a check.
    e.anim_b = 0x04030201;
    const formats::MobyAnimState s = afterimage_entry_state(e);
    EXPECT_EQ(s.phase.bits, 0x3f400000u);
    // Speed and step are both 1.0 in bits. The entry has no field for them, so they are fixed by
    // the conversion.
    EXPECT_EQ(s.speed.bits, 0x3f800000u);
    EXPECT_EQ(s.step.bits, 0x3f800000u);
    EXPECT_EQ(s.current_sequence, 1);
    EXPECT_EQ(s.current_frame, 2);
    EXPECT_EQ(s.target_sequence, 3);
    EXPECT_EQ(s.advance_flags, 4);
    EXPECT_EQ(s.trigger_count, 0);
    EXPECT_EQ(s.next_frame, 0);
    // The bytes are read as unsigned: 0xFF must come out as 255 and not as -1, because 255 is the
    // sequence that selects the live pose.
    e.anim_b = 0xFFFFFFFF;
    EXPECT_EQ(afterimage_entry_state(e).current_sequence, 255);
    EXPECT_EQ(afterimage_entry_state(e).advance_flags, 255);
}

// Entries 0, 2, 3 and 4 of the hero's list shown (the fifth shown one is
// not drawn), one trail entry; slots 0-3 and 4 written, 5-7 left alone.
TEST(AfterImageUpdate, EachShownSlotGetsItsRecordAndItsPose) {
    // Slots are counted over the shown entries, not over the list positions. Entry 1 is invisible
    // and takes no slot, so entry 2 lands in slot 1, entry 3 in slot 2 and entry 4 in slot 3. The
    // trail list starts at slot 4 however many the hero's list fills.
    AfterImageBuffers b = built();
    const std::vector<game::AfterImageRecord> hero = {
        entry_at(1, 2, 3, 0x00000100), entry_at(9, 9, 9, 0, 0), entry_at(4, 5, 6, 0x00000000),
        entry_at(-1, -2, -3, 0x00000001), entry_at(10, 20, 30, 0x00000100), entry_at(50, 50, 50)};
    const std::vector<game::AfterImageRecord> trail = {entry_at(7, 8, 9, 0x00000000)};
    AfterImageInputs in;
    in.lists = {AfterImageListView{hero, 0, 1}, AfterImageListView{trail, 71, 1}};
    ASSERT_TRUE(afterimage_update(b, 5, in));
    EXPECT_TRUE(b.instances_changed);
    EXPECT_TRUE(b.joints_changed);
    EXPECT_EQ(b.shown, (std::array<bool, 8>{true, true, true, true, true, false, false, false}));

    // Which entry and which copy each written slot is expected to show.
    struct Slot {
        size_t h;
        const game::AfterImageRecord* entry;
        const AfterImageCopy* copy;
    };
    const Slot slots[] = {{0, &hero[0], &*b.copies[0]}, {1, &hero[2], &*b.copies[0]}, {2, &hero[3], &*b.copies[0]},
                          {3, &hero[4], &*b.copies[0]}, {4, &trail[0], &*b.copies[1]}};
    for (const Slot& s : slots) {
        const size_t at = s.h * 208;
        // Rows: game (x, y, z) as (x, z, -y), the axes times scale / 1024.
        const float k = s.copy->scale / 1024.0f;
        const game::AfterImageRecord& e = *s.entry;
        // For slot 0, k is 2. The first axis (0, 1, 0) becomes (0, 0, -2), while the position (1,
        // 2, 3) becomes (1, 3, -2), since the scale applies to the axes and not to the position.
        // Float comparison takes -0 and 0 as equal, so the negated zeros do no harm.
        EXPECT_EQ(floats_at(b.instance_bytes, at),
                  (std::array<float, 16>{e.pose[0].x.to_host() * k, e.pose[0].z.to_host() * k, -e.pose[0].y.to_host() * k, 0,
                                         e.pose[1].x.to_host() * k, e.pose[1].z.to_host() * k, -e.pose[1].y.to_host() * k, 0,
                                         e.pose[2].x.to_host() * k, e.pose[2].z.to_host() * k, -e.pose[2].y.to_host() * k, 0,
                                         e.pose[3].x.to_host(), e.pose[3].z.to_host(), -e.pose[3].y.to_host(), 1}))
            << "slot " << s.h;
        // The base counts matrices, not bytes: slot 4 starts at matrix 20.
        EXPECT_EQ(u32_at(b.instance_bytes, at + 192), 5u * s.h) << "palette base e x h, slot " << s.h;
        // The inputs carry no lights, so the record is marked unlit and its lighting bytes keep
        // the zeros of the build.
        EXPECT_EQ(u32_at(b.instance_bytes, at + 196), 2u) << "unlit, slot " << s.h;
        for (size_t i = 64; i < 192; ++i) ASSERT_EQ(b.instance_bytes[at + i], 0) << "no lighting, slot " << s.h;
        // Slots 0 to 3 use the 3-joint class and are padded with identities; slot 4 uses the
        // 5-joint class and fills its whole palette.
        EXPECT_EQ(slot_palette(b, s.h), palette_of(*s.copy->pose, afterimage_entry_state(e), 5)) << "slot " << s.h;
    }
    // The frames differ, so the palettes tell them apart.
    EXPECT_NE(slot_palette(b, 0), slot_palette(b, 1));
    // Slot 1 shows sequence 0 and slot 2 sequence 1, both at frame 0, so this pair tells the
    // sequence byte apart where the pair before it tells the frame byte apart.
    EXPECT_NE(slot_palette(b, 1), slot_palette(b, 2));
    // These slots have not been shown since the build, so they must still hold its zero records
    // and identity matrices.
    for (size_t h = 5; h < 8; ++h) {
        for (size_t i = 0; i < 208; ++i) ASSERT_EQ(b.instance_bytes[h * 208 + i], 0) << "slot " << h;
        EXPECT_EQ(floats_at(b.joint_bytes, h * 5 * 64),
                  (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    }
}

TEST(AfterImageUpdate, ListsHiddenByTheirEnabledByteTheirClassOrAMissingCopy) {
    const std::vector<game::AfterImageRecord> two = {entry_at(1, 0, 0), entry_at(2, 0, 0)};
    struct Case {
        const char* what;
        uint8_t enabled0, enabled1;
        uint16_t class1;
        bool trail_copy;
        std::array<bool, 8> want;
    };
    // A list is drawn when its enabled byte is exactly 1 (2 hides it just as 0 does), its copy
    // exists and its class equals the copy's class. Hiding list 0 does not move list 1 forward:
    // its two entries stay in slots 4 and 5.
    const Case cases[] = {
        {"both drawn", 1, 1, 71, true, {true, true, false, false, true, true, false, false}},
        {"list 0 enabled 0", 0, 1, 71, true, {false, false, false, false, true, true, false, false}},
        {"list 1 enabled 2", 1, 2, 71, true, {true, true, false, false, false, false, false, false}},
        {"list 1 names class 70", 1, 1, 70, true, {true, true, false, false, false, false, false, false}},
        {"no class-71 copy", 1, 1, 71, false, {true, true, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        AfterImageBuffers b;
        // The conditional needs one common type, so the first branch is wrapped in an optional to
        // match the nullopt.
        afterimage_build(b, {test_copy(0, 3, 1024), c.trail_copy ? std::optional(test_copy(71, 5, 1024)) : std::nullopt});
        AfterImageInputs in;
        in.lists = {AfterImageListView{two, 0, c.enabled0}, AfterImageListView{two, c.class1, c.enabled1}};
        // The update still counts as run when a list is hidden; the return value tells about the
        // tick, not about what was drawn.
        ASSERT_TRUE(afterimage_update(b, 1, in)) << c.what;
        EXPECT_EQ(b.shown, c.want) << c.what;
        // A hidden slot's bytes are not written.
        for (size_t h = 0; h < 8; ++h) {
            // Byte 60 is the last float of the transform, which is 1 in a written record. Zero
            // bits there show that the slot was left alone.
            if (!c.want[h]) {
                EXPECT_EQ(u32_at(b.instance_bytes, h * 208 + 60), 0u) << c.what << " slot " << h;
            }
        }
    }
}

// A copy whose class id does not fit 16 bits shows no list, not the list
// of its low 16 bits.
TEST(AfterImageUpdate, ACopyClassBeyondSixteenBitsShowsNoList) {
    const std::vector<game::AfterImageRecord> one = {entry_at(1, 0, 0)};
    // Both ids have 71 as their low 16 bits: 65607 is 65536 + 71, and -65465 is 71 - 65536. A
    // comparison after narrowing to the list's 16-bit class would accept them.
    for (const int32_t id : {71 + 65536, -65465}) {
        AfterImageBuffers b;
        afterimage_build(b, {test_copy(0, 3, 1024), test_copy(id, 5, 1024)});
        AfterImageInputs in;
        in.lists = {AfterImageListView{one, 0, 1}, AfterImageListView{one, 71, 1}};
        ASSERT_TRUE(afterimage_update(b, 1, in));
        EXPECT_EQ(b.shown, (std::array<bool, 8>{true, false, false, false, false, false, false, false})) << id;
    }
}

TEST(AfterImageUpdate, OneRunPerTickAndOnlyChangedBytesRewritten) {
    AfterImageBuffers b = built();
    // Entry 1 stays the same through the whole test, so each change reported below comes from
    // entry 0.
    std::vector<game::AfterImageRecord> hero = {entry_at(1, 2, 3, 0x100), entry_at(4, 5, 6)};
    AfterImageInputs in;
    in.lists = {AfterImageListView{hero, 0, 1}, AfterImageListView{}};
    // The first run after the build goes on even at tick 0.
    ASSERT_TRUE(afterimage_update(b, 0, in));
    EXPECT_TRUE(b.instances_changed && b.joints_changed);
    const std::vector<uint8_t> instances = b.instance_bytes, joints = b.joint_bytes;

    // The same tick again: nothing done, whatever the entries say now.
    hero[0] = entry_at(100, 100, 100);
    // The entry has already moved to (100, 100, 100), so unchanged buffers here prove that the
    // tick gate comes before any reading of the lists.
    EXPECT_FALSE(afterimage_update(b, 0, in));
    EXPECT_EQ(b.instance_bytes, instances);
    EXPECT_EQ(b.joint_bytes, joints);

    struct Step {
        const char* what;
        uint64_t tick;
        game::AfterImageRecord first;
        bool instances_changed, joints_changed;
    };
    // Each step is compared with the bytes the step before left, so their order matters. Moving z
    // from 3 to 4 changes the record alone, and going from frame 1 to frame 0 changes the palette
    // alone. The last step goes from tick 4 to tick 1: the gate looks for a different tick, not a
    // later one.
    const Step steps[] = {
        {"same entries on a new tick", 1, entry_at(1, 2, 3, 0x100), false, false},
        {"moved, same pose", 2, entry_at(1, 2, 4, 0x100), true, false},
        {"same place, another frame", 3, entry_at(1, 2, 4, 0x000), false, true},
        {"both", 4, entry_at(0, 0, 0, 0x001), true, true},
        {"tick back to an older value", 1, entry_at(0, 0, 0, 0x001), false, false},
    };
    for (const Step& s : steps) {
        hero[0] = s.first;
        ASSERT_TRUE(afterimage_update(b, s.tick, in)) << s.what;
        EXPECT_EQ(b.instances_changed, s.instances_changed) << s.what;
        EXPECT_EQ(b.joints_changed, s.joints_changed) << s.what;
        // Float 14 is the render z, the negated game y. Checking it on every step shows that the
        // buffer matches the current entry even where nothing was rewritten.
        EXPECT_EQ(floats_at(b.instance_bytes, 0)[14], -s.first.pose[3].y.to_host()) << s.what;
    }
}

// Sequence 255 takes the list's live state for the pose and keeps the
// entry's own transform; with no live state the entry's state stands.
TEST(AfterImageUpdate, SequenceTwoFiftyFiveFollowsTheLivePose) {
    AfterImageBuffers b = built();
    // 0xFF puts 255 in the sequence byte with frame 0. The second entry names sequence 0 frame 1
    // and serves as the one that must not follow the live pose.
    const std::vector<game::AfterImageRecord> hero = {entry_at(3, 4, 5, 0x000000FF), entry_at(6, 7, 8, 0x100)};
    const std::vector<game::AfterImageRecord> trail = {entry_at(1, 1, 1, 0x000000FF)};
    formats::MobyAnimState live;
    live.current_sequence = 1;  // the one frame of sequence 1
    AfterImageInputs in;
    in.lists = {AfterImageListView{hero, 0, 1}, AfterImageListView{trail, 71, 1}};
    // Live state is given for list 0 alone; the trail list's entry also names sequence 255 and so
    // covers the case without one.
    in.live[0] = live;
    ASSERT_TRUE(afterimage_update(b, 1, in));
    EXPECT_EQ(slot_palette(b, 0), palette_of(*b.copies[0]->pose, live, 5));
    EXPECT_NE(slot_palette(b, 0), slot_palette(b, 1));
    // Floats 12 and 14 hold x and -y of the entry's own position (3, 4, 5), so the live state
    // supplied the joints and not the place.
    EXPECT_EQ(floats_at(b.instance_bytes, 0)[12], 3.0f);
    EXPECT_EQ(floats_at(b.instance_bytes, 0)[14], -4.0f);
    // List 1 has no live state: its entry is posed with its own bytes.
    EXPECT_EQ(slot_palette(b, 4), palette_of(*b.copies[1]->pose, afterimage_entry_state(trail[0]), 5));

    // The hero's pose moves on: slot 0 follows, slot 1 keeps its own.
    const std::vector<uint8_t> slot1 = slot_palette(b, 1);
    // The entries stay as they are and the live state moves from sequence 1 to sequence 0 frame 1,
    // so the palettes change and the instance records do not.
    in.live[0]->current_sequence = 0;
    in.live[0]->current_frame = 1;
    ASSERT_TRUE(afterimage_update(b, 2, in));
    EXPECT_TRUE(b.joints_changed);
    EXPECT_FALSE(b.instances_changed);
    EXPECT_EQ(slot_palette(b, 0), palette_of(*b.copies[0]->pose, *in.live[0], 5));
    EXPECT_EQ(slot_palette(b, 1), slot1);
}

TEST(AfterImageUpdate, LitRecordsCarryTheHerosLightAndColour) {
    AfterImageBuffers b = built();
    const std::vector<game::AfterImageRecord> hero = {entry_at(1, 2, 3)};
    formats::DirectionalLights lights;
    lights.count = 2;
    lights.records[0].rows = {formats::Ps2Vec{f(0.5f), f(-0.5f), f(0.7f), f(0)}, formats::Ps2Vec{f(1), f(0.5f), f(0.25f), f(1)},
                              formats::Ps2Vec{}, formats::Ps2Vec{}};
    lights.records[1].rows = {formats::Ps2Vec{f(-1), f(0), f(0), f(0)}, formats::Ps2Vec{f(0.2f), f(0.3f), f(0.4f), f(1)},
                              formats::Ps2Vec{}, formats::Ps2Vec{}};
    AfterImageInputs in;
    in.lists = {AfterImageListView{hero, 0, 1}, AfterImageListView{}};
    in.lights = &lights;
    in.light_word = 0x00400100;  // slots 0 and 1, blend 0x40
    in.colour = {0x20, 0x50, 0x90};
    ASSERT_TRUE(afterimage_update(b, 1, in));
    // The word is 0 once lights are passed, where the unlit records have 2.
    EXPECT_EQ(u32_at(b.instance_bytes, 196), 0u) << "lit";
    // The expected light uses the entry's own axes in game space, before the swap to render axes
    // and without the scale. The colour bytes are packed with the first one lowest: 0x20, 0x50,
    // 0x90 become 0x905020.
    const formats::MobyLightMatrices want = formats::light_matrices(
        {hero[0].pose[0], hero[0].pose[1], hero[0].pose[2]}, lights, 0x00400100, 0x905020, 0x80);
    // The axes and position given here are empty, so the first 64 bytes differ from the slot's.
    // The comparison starts at byte 64 and covers the 128 bytes of lighting.
    const std::array<uint8_t, 192> head = encode_moby_instance({}, {}, 1024, &want);
    EXPECT_TRUE(std::equal(head.begin() + 64, head.end(), b.instance_bytes.begin() + 64));
    // Another colour gives other lighting bytes.
    const std::vector<uint8_t> before = b.instance_bytes;
    // Entry, lights and light word stay the same, so the rewrite on tick 2 can come from the
    // colour alone.
    in.colour = {0x40, 0x40, 0x40};
    ASSERT_TRUE(afterimage_update(b, 2, in));
    EXPECT_TRUE(b.instances_changed);
    EXPECT_FALSE(std::equal(before.begin() + 64, before.begin() + 192, b.instance_bytes.begin() + 64));
}

TEST(FindHeroMoby, TheFirstRunningDrawnClassZeroMoby) {
    const auto moby = [](uint16_t cls, uint8_t state, uint8_t drawn) {
        game::MobyRecord m;
        m.class_id = cls;
        m.state = state;
        m.always_active = drawn;
        return m;
    };
    struct Case {
        const char* what;
        std::vector<game::MobyRecord> rows;
        bool found;
        uint64_t row;
    };
    // A row matches when its class is 0, its state is at most 252 and its drawn byte is not zero;
    // 2 counts as well as 1. When no row matches, `row` is the table's length: 3 for three rows
    // and 0 for an empty table.
    const Case cases[] = {
        {"the first row", {moby(0, 0, 1), moby(0, 0, 1)}, true, 0},
        {"another class first", {moby(71, 0, 1), moby(0, 1, 1)}, true, 1},
        {"state 252 counts", {moby(0, 252, 1)}, true, 0},
        {"state 253 does not", {moby(0, 253, 1), moby(0, 128, 2)}, true, 1},
        {"not drawn", {moby(0, 0, 0), moby(0, 0, 0), moby(0, 3, 1)}, true, 2},
        {"none", {moby(1, 0, 1), moby(0, 255, 1), moby(0, 0, 0)}, false, 3},
        {"an empty table", {}, false, 0},
    };
    for (const Case& c : cases) {
        game::MobyArray table;
        table.records = c.rows;
        const HeroMobyFound got = find_hero_moby(table);
        EXPECT_EQ(got.found, c.found) << c.what;
        EXPECT_EQ(got.row, c.row) << c.what;
    }
}


// 300 ticks of scripted lists: the hero's after-images as the game makes
// them (started, stepped with a turning pose and a cycling animation, faded
// out at tick 200 and started again at 260), a trail list whose entries come
// and go, a live pose that moves on, the lights on from tick 100, and every
// fifth frame a repeat of the tick before. One digest per frame of both
// buffers and the shown slots.
struct AfterImageHeadlessRun {
    // One entry per frame, repeated ticks included, so an index here is a frame number and not a
    // tick.
    std::vector<uint64_t> digests;
    std::vector<uint8_t> shown;  // per frame, bit h for slot h
};
// Every input is computed from the frame number, with no clock and no random source, so two runs
// must give the same digests. The buffers, the hero record and the trail carry over from frame to
// frame, so a change to an early frame can alter later digests too.
AfterImageHeadlessRun afterimage_headless_run() {
    AfterImageBuffers b;
    afterimage_build(b, {test_copy(0, 3, 2048.0f), test_copy(71, 5, 1024.0f)});
    game::HeroRecord hero;
    std::vector<game::AfterImageRecord> trail;
    formats::DirectionalLights lights;
    lights.count = 1;
    lights.records[0].rows = {formats::Ps2Vec{f(0.6f), f(0), f(-0.8f), f(0)}, formats::Ps2Vec{f(0.9f), f(0.8f), f(0.7f), f(1)},
                              formats::Ps2Vec{}, formats::Ps2Vec{}};
    AfterImageHeadlessRun out;
    uint64_t tick = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // Frames 4, 9, 14 and so on repeat, which leaves 240 ticks for the 300 frames. The entries
        // are not stepped then, but the live state and the colour below still follow the frame, so
        // an update that got past the gate could write different bytes.
        const bool repeat = frame % 5 == 4;
        if (!repeat) {
            ++tick;
            // The start comes before the step of the same frame. Neither 0 nor 260 is a repeated
            // frame; a start placed on one would be skipped.
            if (frame == 0 || frame == 260) game::afterimage_start(hero);
            const float a = 0.05f * float(frame);
            formats::Ps2Mat4 pose{};
            // Frame 0 gives exactly 1.0 and each later frame one float step lower, 0.99999994 at
            // frame 1, so the pose bits keep changing by the smallest amounts.
            pose[0] = {f(std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) - uint32_t(frame))), f(a), f(0), f(0)};
            pose[1] = {f(-a), f(1), f(0), f(0)};
            pose[2] = {f(0), f(0), f(1), f(0)};
            pose[3] = {f(0.25f * float(frame)), f(-0.5f * float(frame)), f(3), f(1)};
            game::HeroAnimQuery q;
            q.phase = f(float(frame % 4) * 0.25f);
            // Every thirtieth frame records sequence 255, which takes the live pose. The other
            // frames swap between sequence 0 and sequence 1 every ten frames.
            q.active_seq = frame % 30 == 0 ? uint8_t{255} : static_cast<uint8_t>(frame / 10 % 2);
            q.target_seq = static_cast<uint8_t>(frame / 20 % 2);
            q.from_frame = static_cast<uint8_t>(frame % 2);
            game::afterimage_step(hero, pose, q, frame >= 200 && frame < 260 ? uint8_t{1} : uint8_t{0});
            // Entries are added on frames 0, 7, 21, 28, 35 and 42; frame 14 is divisible by 7 but
            // is a repeat and adds none. The odd frames among them give sequence 0 frame 1, the
            // even ones frame 0.
            if (frame % 7 == 0 && trail.size() < 6) trail.push_back(entry_at(float(frame), 1, 2, uint32_t(frame % 2) << 8));
            // An entry is hidden in one of every four 3-frame spans, staggered by its index. Once
            // there are six entries, four or five are visible at a time, so the limit of four
            // slots is reached.
            for (size_t i = 0; i < trail.size(); ++i) trail[i].visible = (frame / 3 + i) % 4 != 0;
        }
        AfterImageInputs in;
        // The trail list is switched off on frames 50 to 99 and 200 to 249, where frame / 50 is 1
        // or 4. The first span gives frames with the hero's images alone.
        in.lists = {hero_afterimage_list(hero), AfterImageListView{trail, 71, uint8_t(frame / 50 % 3 == 1 ? 0 : 1)}};
        formats::MobyAnimState live;
        live.current_sequence = static_cast<uint8_t>(frame / 15 % 2);
        // Sequence 1 has a single frame, so the frame must be 0 there; sequence 0 has two and
        // alternates.
        live.current_frame = static_cast<uint8_t>(live.current_sequence == 0 ? frame % 2 : 0);
        in.live[0] = live;
        // Before frame 100 there are no lights, so the pinned frames cover unlit and lit records.
        in.lights = frame >= 100 ? &lights : nullptr;
        in.light_word = 0x00000000;
        in.colour = {static_cast<uint8_t>(frame), 0x40, 0x40};
        // The result is not needed: on a repeated tick the update does nothing, and the digest is
        // still taken over the buffers as they stand.
        afterimage_update(b, tick, in);
        XXH64_state_t* st = XXH64_createState();
        XXH64_reset(st, 0);
        // The order is part of the pinned values: instance bytes, joint bytes, then the eight
        // shown flags, one byte each. The seed is 0.
        XXH64_update(st, b.instance_bytes.data(), b.instance_bytes.size());
        XXH64_update(st, b.joint_bytes.data(), b.joint_bytes.size());
        for (bool v : b.shown) XXH64_update(st, &v, 1);
        out.digests.push_back(XXH64_digest(st));
        XXH64_freeState(st);
        uint8_t mask = 0;
        // Slots 0 and 4 shown give 0x01 | 0x10 = 0x11, so the low half is the hero's list and the
        // high half the trail.
        for (size_t h = 0; h < 8; ++h) mask |= static_cast<uint8_t>(b.shown[h] << h);
        out.shown.push_back(mask);
    }
    return out;
}

TEST(AfterImageHeadless, ThreeHundredTicksPinned) {
    const AfterImageHeadlessRun run = afterimage_headless_run();
    const std::vector<uint64_t>& first = run.digests;
    // Repeatability is checked first. Were the run to differ from itself, the pinned values below
    // would mean nothing.
    ASSERT_EQ(first, afterimage_headless_run().digests);
    // The script reaches every case: the three after-images, none once
    // they faded, and up to four trail slots.
    const auto count = [&](uint8_t want) { return std::count(run.shown.begin(), run.shown.end(), want); };
    // The masks read as three hero slots with four trail slots, three hero slots with no trail,
    // and then trail slots with no hero slot.
    EXPECT_GT(count(0x07 | 0xF0), 0);
    EXPECT_GT(count(0x07), 0);
    EXPECT_GT(std::count_if(run.shown.begin(), run.shown.end(), [](uint8_t m) { return (m & 0x0F) == 0 && m != 0; }), 0);
    EXPECT_EQ(run.shown[0] & 0x0F, 0);  // no history yet
    // A repeated tick leaves every byte as it was.
    for (size_t i = 4; i < first.size(); i += 5) EXPECT_EQ(first[i], first[i - 1]) << "frame " << i;
    // Any change to the script, the record layout, the posing or the lighting moves these values,
    // and a mismatch prints the new digest in hex. Frame 299 is a repeated tick, so its digest is
    // also that of frame 298.
    const std::vector<std::pair<size_t, uint64_t>> pinned = {
        {0, 0x4766755b0ca51d1bull},   {60, 0xe50e02df2ecbee4bull},  {120, 0x2e4c001b66cb5afcull},
        {180, 0x751a366ca65ae7d4ull}, {240, 0x28544ced88c4fa85ull}, {299, 0x718a853a42f6c717ull}};
    for (const auto& [frame, want] : pinned)
        EXPECT_EQ(first[frame], want) << "frame " << frame << ": 0x" << std::hex << first[frame];
}

// The system over a world: copy 0 from the level's class-0 instance, copy 1
// from the gadget classes (none of class 71 here), the buffers uploaded on a
// new tick only, and a level change dropping the copies.
struct AfterImageWorld {
    platform::World world;
    AfterImageRun run;
    // Counts how often the gadget classes are asked for, which stands for how often the copies are
    // made.
    int gadget_reads = 0;

    AfterImageWorld() {
        LevelData level;
        formats::MobyInstanceRecord placed{};  // class 0
        level.mobys.instances = {placed};
        MobyLightRecord light;
        light.class_index = 0;
        light.scale = f(1024.0f);
        // The light record sits at the same index as the placed instance and names its class by
        // index into the level's class list, with the scale of the copy beside it.
        level.mobys.light_records = {light};
        formats::LevelMobyClass cls;
        cls.class_id = 0;
        // Byte 8 of the class header is the joint count, and it must agree with the 3 joints of
        // the pose below.
        cls.cls.header[8] = 3;  // joints
        level.mobys.classes = {cls};
        // The animation data is parallel to the classes: entry 0 belongs to class index 0.
        level.class_data = {test_pose(3, {{{0, 0x7fff}, {12000, 0x7000}}})};
        world.insert_resource(std::move(level));
        world.insert_resource(platform::StorageBuffers{});
        world.insert_resource(LevelGeneration{});
        gameplay::Play play;
        play.game.tick.frame = 10;
        play.game.tick.hero.afterimages = {entry_at(1, 2, 3, 0x100), entry_at(4, 5, 6)};
        play.game.tick.hero.afterimages_active = 1;
        game::MobyRecord hero;
        hero.class_id = 0;
        hero.state = 0;
        hero.always_active = 1;
        play.game.tick.mobys.records = {hero};
        world.insert_resource(std::move(play));
        // The reader captures `this`, so the object must stay where it was built and must not be
        // copied or moved. An empty set is a valid answer and leaves copy 1 absent.
        run.gadget_classes = [this]() -> Res<GadgetClassSet> {
            ++gadget_reads;
            return GadgetClassSet{};
        };
    }
    // The resource is dereferenced without a check, so this may be called only while the world
    // holds a Play.
    gameplay::Play& play() { return *world.resource_mut<gameplay::Play>(); }
    const std::vector<uint8_t>& uploaded(platform::Handle<platform::StorageBuffer> h) {
        return world.resource<platform::StorageBuffers>()->get(h)->bytes;
    }
};

TEST(AfterImageSystem, CopiesOncePerLevelAndUploadsOnANewTick) {
    AfterImageWorld w;
    // The runs below share one world and one AfterImageRun, so each step depends on the tick and
    // level the step before left.
    w.run.run(w.world);
    EXPECT_EQ(w.gadget_reads, 1);
    ASSERT_TRUE(w.run.buffers.copies[0].has_value());
    EXPECT_FALSE(w.run.buffers.copies[1].has_value());
    // Copy 0 has 3 joints and there is no copy 1, so the palette size is 3.
    EXPECT_EQ(w.run.buffers.joints_each, 3u);
    EXPECT_EQ(w.run.buffers.shown, (std::array<bool, 8>{true, true, false, false, false, false, false, false}));
    EXPECT_EQ(w.uploaded(w.run.instance_buffer), w.run.buffers.instance_bytes);
    EXPECT_EQ(w.uploaded(w.run.joint_buffer), w.run.buffers.joint_bytes);
    // Byte 208 starts slot 1, whose palette base is 3 * 1 = 3. Its float 12, checked next, is the
    // x of the second entry.
    EXPECT_EQ(u32_at(w.uploaded(w.run.instance_buffer), 208 + 192), 3u);
    EXPECT_EQ(floats_at(w.uploaded(w.run.instance_buffer), 208)[12], 4.0f);

    // The same tick: the entries' change is not seen.
    w.play().game.tick.hero.afterimages[1] = entry_at(40, 5, 6);
    // The frame is still 10, so this run must leave the uploaded bytes alone although an entry has
    // moved to x = 40.
    w.run.run(w.world);
    EXPECT_EQ(floats_at(w.uploaded(w.run.instance_buffer), 208)[12], 4.0f);
    // The next tick: it is.
    w.play().game.tick.frame = 11;
    w.run.run(w.world);
    EXPECT_EQ(floats_at(w.uploaded(w.run.instance_buffer), 208)[12], 40.0f);
    EXPECT_EQ(w.gadget_reads, 1);

    // The after-images end: both slots hidden, their bytes kept.
    w.play().game.tick.hero.afterimages_active = 0;
    w.play().game.tick.frame = 12;
    w.run.run(w.world);
    EXPECT_EQ(w.run.buffers.shown, (std::array<bool, 8>{}));

    // A new level: the copies are made again.
    w.world.resource_mut<LevelGeneration>()->value = 1;
    // The tick stays at 12, so the changed level generation alone makes the system ask for the
    // gadget classes a second time.
    w.run.run(w.world);
    EXPECT_EQ(w.gadget_reads, 2);
}

// Copy 1 is the gadget class 71 whatever comes before it, with its own
// palette; the slots drawn through the moby renderer's dynamic slots stand
// at their records' positions (render axes).
// Gadget classes 70, 71 (4 joints) and 72, and the moby renderer's
// resources, so that both copies are made and drawn.
void afterimage_world_with_trail_copy(AfterImageWorld& w) {
    // This replaces the reader from the constructor and must be set before the first run, as the
    // copies are made once a level. Class 71 stands between two others and each has its own joint
    // count (9, 4, 2), so a pick by position instead of by id would show. The world is held by
    // reference and has to outlive the reader.
    w.run.gadget_classes = [&w]() -> Res<GadgetClassSet> {
        ++w.gadget_reads;
        GadgetClassSet set;
        for (const auto& [id, joints] : {std::pair{70, 9}, std::pair{71, 4}, std::pair{72, 2}}) {
            formats::GadgetClass g;
            g.class_id = id;
            g.cls.header[8] = static_cast<uint8_t>(joints);
            set.gadgets.push_back(std::move(g));
        }
        return set;
    };
    // The tests that use this helper read `slots`, the dynamic slots of the moby renderer, which
    // work on these resources.
    w.world.insert_resource(MobyOcclusion{});
    w.world.insert_resource(platform::Meshes{});
    w.world.insert_resource(platform::Images{});
    w.world.insert_resource(MobyMaterials{});
    w.world.insert_resource(MobyMetalMaterials{});
}

TEST(AfterImageSystem, TheTrailCopyIsClassSeventyOneAndTheSlotsStandAtTheirRecords) {
    AfterImageWorld w;
    afterimage_world_with_trail_copy(w);
    w.run.run(w.world);
    ASSERT_TRUE(w.run.buffers.copies[1].has_value());
    EXPECT_EQ(w.run.buffers.copies[1]->record.class_id, 71);
    EXPECT_EQ(w.run.buffers.copies[1]->joints, 4u);
    // The larger of 3 and 4 joints.
    EXPECT_EQ(w.run.buffers.joints_each, 4u);
    EXPECT_EQ(describe_afterimage_copies(w.run.buffers),
              "copy 0 class 0 (3 joints), copy 1 class 71 (4 joints), 4 joints a slot");
    ASSERT_TRUE(w.run.slots);
    // Entries at (1, 2, 3) and (4, 5, 6): render (x, z, -y).
    ASSERT_EQ(w.run.slots->last.count(0), 1u);
    ASSERT_EQ(w.run.slots->last.count(1), 1u);
    EXPECT_EQ(w.run.slots->last.at(0).position, (std::array<float, 3>{1, 3, -2}));
    EXPECT_EQ(w.run.slots->last.at(1).position, (std::array<float, 3>{4, 6, -5}));
    EXPECT_EQ(w.run.slots->last.count(2), 0u);
    // The list ends: the slots are hidden.
    w.play().game.tick.hero.afterimages_active = 0;
    w.play().game.tick.frame = 11;
    w.run.run(w.world);
    // `last` has an entry per shown slot, so a hidden slot is gone from it rather than marked.
    EXPECT_EQ(w.run.slots->last.count(0), 0u);
    EXPECT_EQ(w.run.slots->last.count(1), 0u);
    // Buffers that were never built have no copies but already count one joint a slot.
    EXPECT_EQ(describe_afterimage_copies(AfterImageBuffers{}), "copy 0 absent, copy 1 absent, 1 joints a slot");
}

// List 1 is the wrench's trail in the hero record: its shown images in
// slots 4 on, in their order, at their poses; hidden again when the trail
// stops or names another class. The hero's own list keeps slots 0 to 3.
TEST(AfterImageSystem, TheWrenchsTrailFillsTheSlotsFromFourOn) {
    AfterImageWorld w;
    afterimage_world_with_trail_copy(w);
    // This refers to the hero inside the world's Play, so the later changes to the trail reach the
    // next run without inserting the resource again.
    game::HeroRecord& hero = w.play().game.tick.hero;
    const auto image = [](float x, uint32_t visible, uint32_t draw_param) {
        game::TrailEntry e;
        e.visible = visible;
        e.pose = entry_at(x, 20, 30).pose;
        e.delay = 3;
        e.draw_param = draw_param;
        return e;
    };
    // Four images fill two slots: x = 10 goes to slot 4 and x = 12 to slot 5. The second image is
    // invisible, and the last one takes no slot although its visible word is 1; its draw_param is
    // 0x100, where the drawn ones have 48 and 23.
    hero.trail_entries = {image(10, 1, 48), image(11, 0, 23), image(12, 1, 23), image(13, 1, 0x100)};
    hero.trail_class = 71;
    hero.trail_active = 1;
    w.run.run(w.world);
    EXPECT_EQ(w.run.buffers.shown, (std::array<bool, 8>{true, true, false, false, true, true, false, false}));
    ASSERT_TRUE(w.run.slots);
    ASSERT_EQ(w.run.slots->last.count(4), 1u);
    ASSERT_EQ(w.run.slots->last.count(5), 1u);
    EXPECT_EQ(w.run.slots->last.at(4).position, (std::array<float, 3>{10, 30, -20}));
    EXPECT_EQ(w.run.slots->last.at(5).position, (std::array<float, 3>{12, 30, -20}));
    // The slot carries the trail copy's class, not the hero's.
    EXPECT_EQ(w.run.slots->last.at(4).class_id, 71u);
    EXPECT_EQ(w.run.slots->last.count(6), 0u);
    // Its records carry copy 1's palette: base e x h.
    EXPECT_EQ(u32_at(w.uploaded(w.run.instance_buffer), 4 * 208 + 192), 16u);
    EXPECT_EQ(u32_at(w.uploaded(w.run.instance_buffer), 5 * 208 + 192), 20u);

    struct Case {
        const char* name;
        uint8_t active;
        uint16_t cls;
    };
    for (const Case& c : {Case{"stopped", 0, 71}, Case{"another class", 1, 70}}) {
        SCOPED_TRACE(c.name);
        hero.trail_active = c.active;
        hero.trail_class = c.cls;
        // The tick has to move for each case, or the gate would keep the slots of the run before.
        w.play().game.tick.frame += 1;
        w.run.run(w.world);
        EXPECT_EQ(w.run.buffers.shown, (std::array<bool, 8>{true, true, false, false, false, false, false, false}));
        EXPECT_EQ(w.run.slots->last.count(4), 0u);
    }
}

TEST(AfterImageSlotsLine, TheShownSlotsInOrder) {
    const std::array<bool, 8> none{}, some{true, false, false, false, true, true, false, true};
    // With no slot shown the line has its own wording instead of an empty list of numbers.
    EXPECT_EQ(describe_afterimage_slots(none), "no slots");
    EXPECT_EQ(describe_afterimage_slots(some), "slots 0 4 5 7");
}

// Copy 0 needs the first class-0 instance's class with its animation data:
// a class index past the classes or the animation data, a missing one, or
// an instance without a class leave it absent and list 0 hidden.
TEST(AfterImageSystem, NoHeroCopyWithoutTheFirstHeroInstancesClass) {
    struct Case {
        const char* what;
        uint64_t class_index;
        MobyLightKind kind;
        bool drop_data;
        bool extra_class;
        bool extra_data = false;
    };
    // The world starts with one class and one set of animation data, so index 1 lies past both. An
    // extra set of data leaves it past the classes alone, and an extra class leaves it past the
    // data alone. This checks each bound by itself.
    const Case cases[] = {
        {"index past the classes", 1, MobyLightKind::Plain, false, false},
        {"index past the classes, not the animation data", 1, MobyLightKind::Plain, false, false, true},
        {"index past the animation data", 1, MobyLightKind::Plain, false, true},
        {"no animation data", 0, MobyLightKind::Plain, true, false},
        {"no class", 0, MobyLightKind::NoClass, false, false},
    };
    for (const Case& c : cases) {
        AfterImageWorld w;
        // The level is changed before the first run, since the copies are made then and kept for
        // the level.
        LevelData& level = *w.world.resource_mut<LevelData>();
        level.mobys.light_records[0].class_index = c.class_index;
        level.mobys.light_records[0].kind = c.kind;
        if (c.drop_data) level.class_data[0].reset();
        if (c.extra_class) level.mobys.classes.push_back(level.mobys.classes[0]);
        if (c.extra_data) level.class_data.push_back(level.class_data[0]);
        w.run.run(w.world);
        EXPECT_FALSE(w.run.buffers.copies[0].has_value()) << c.what;
        // The hero's list is active with two visible entries, so the hidden slots come from the
        // absent copy.
        EXPECT_EQ(w.run.buffers.shown, (std::array<bool, 8>{})) << c.what;
    }
}

TEST(AfterImageSystem, NothingWithoutAGame) {
    AfterImageWorld w;
    // Without a Play the run stops before it asks for the gadget classes and leaves the state at
    // 2, where a build would have set 1.
    w.world.remove_resource<gameplay::Play>();
    w.run.run(w.world);
    EXPECT_EQ(w.gadget_reads, 0);
    EXPECT_EQ(w.run.buffers.state, 2);
}

}  // namespace
}  // namespace qz::engine
