/*
 * Checks the steps that take a vendor scene's models to posed joints on a screen.
 * vendor_screen_models turns the scene's models into records, screen_model_entries orders the
 * present ones and gives them a slot and a sequence, and screen_moby_pose picks the animation
 * state to evaluate from a record's frame word. For a still model that state comes from
 * screen_first_frame_state, which needs the sequence number the entry carries. The tests share no
 * state: helpers build small records, sequences and a one-joint class by hand, and tables of cases
 * hold the expected values.
 */
#include "qz-game/src/menus/vendor/screen_models/screen_models.hpp"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::game::vendor {
namespace {

using formats::Ps2Float;

// The default mode counts as present, so listed records need no mode of their own; the optional
// models pass theirs, since it decides whether they appear at all.
ScreenMobyRecord screen_record(uint16_t class_id, int32_t mode = kScreenNoFrame) {
    ScreenMobyRecord r;
    r.class_id = class_id;
    r.frame_mode = mode;
    return r;
}

struct EntriesCase {
    const char* name;
    std::vector<uint16_t> listed;
    std::array<int32_t, 4> optional_modes;  // salesman, world a, world b, pop-up
    // (slot, sequence, class) in order
    std::vector<std::array<uint32_t, 3>> want;
};

TEST(ScreenModelEntries, SlotsAndSequencesInDrawingOrder) {
    constexpr int32_t kAbsent = kScreenAbsent;
    // Class and position act separately here: class 13 moves a listed model to slot 1, while
    // sequence 1 goes to whichever listed model comes first. So {20, 13, 13} gives slot 0 with
    // sequence 1, then slot 1 twice with sequence 0. Among the optional models the first world
    // model gets sequence 1; the pop-up gets 0 even in first-frame mode. The -4 row shows that a
    // negative frame word alone does not make a model absent.
    const EntriesCase cases[] = {
        {"classes 13 and 20: the first to slot 1 with sequence 1", {13, 20}, {kAbsent, kAbsent, kAbsent, kAbsent},
         {{1, 1, 13}, {0, 0, 20}}},
        {"class 20 first, then two of 13", {20, 13, 13}, {kAbsent, kAbsent, kAbsent, kAbsent},
         {{0, 1, 20}, {1, 0, 13}, {1, 0, 13}}},
        {"classes 12 and 14 keep slot 0", {12, 14}, {kAbsent, kAbsent, kAbsent, kAbsent}, {{0, 1, 12}, {0, 0, 14}}},
        {"every optional model, in its slot", {},
         {kScreenNoFrame, kScreenFirstFrame, 0, 7},
         {{2, 0, 102}, {3, 1, 103}, {4, 0, 104}, {5, 0, 105}}},
        {"only the pop-up model, after the listed one", {20}, {kAbsent, kAbsent, kAbsent, kScreenFirstFrame},
         {{0, 1, 20}, {5, 0, 105}}},
        {"a frame word of -4 is present", {}, {-4, kAbsent, kAbsent, kAbsent}, {{2, 0, 102}}},
        {"nothing", {}, {kAbsent, kAbsent, kAbsent, kAbsent}, {}},
    };
    for (const EntriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        VendorScreenModels m;
        for (const uint16_t id : c.listed) m.listed.push_back(screen_record(id));
        // Classes 102 to 105 tell the optional models apart, so a record that lands in the wrong
        // slot shows up in the comparison.
        m.salesman = screen_record(102, c.optional_modes[0]);
        m.world_a = screen_record(103, c.optional_modes[1]);
        m.world_b = screen_record(104, c.optional_modes[2]);
        m.popup = screen_record(105, c.optional_modes[3]);
        // The entries hold pointers into m, so m must outlive them and its listed vector must not
        // reallocate while they are in use.
        const std::vector<ScreenModelEntry> entries = screen_model_entries(m);
        std::vector<std::array<uint32_t, 3>> got;
        for (const ScreenModelEntry& e : entries) got.push_back({e.slot, e.sequence, e.record->class_id});
        EXPECT_EQ(got, c.want);
        // The entries point at the records themselves.
        for (size_t k = 0; k < entries.size() && k < m.listed.size(); ++k) EXPECT_EQ(entries[k].record, &m.listed[k]);
    }
}

// A sequence of `frames` frames (each of step `step`) whose header says
// `count` frames, with its flag and trigger-count bytes.
formats::MobySequence screen_sequence(size_t frames, uint8_t count, uint8_t flags, uint8_t triggers, float step) {
    // The header's count is set apart from the number of frames pushed, so a case can make the two
    // disagree and show which one a result depends on.
    formats::MobySequence s;
    s.header[16] = count;
    s.header[17] = flags;
    s.header[18] = triggers;
    for (size_t k = 0; k < frames; ++k) {
        formats::MobyFrame f;
        // Frame k gets step + k: with 0.25 the frames hold 0.25, 1.25, 2.25, so a step read from a
        // frame other than the first would fail the test.
        const float this_step = step + float(k);
        std::memcpy(f.header.data(), &this_step, 4);
        s.frames.push_back(f);
    }
    return s;
}

struct FirstFrameCase {
    const char* name;
    // An empty optional still takes up its index, so it counts towards the list's length although
    // there is no sequence to play.
    std::vector<std::optional<formats::MobySequence>> sequences;
    uint8_t sequence;
    // phase, speed, step (as f32), current seq, current frame, next seq, next frame, flags, triggers, hold
    float step;
    std::array<uint8_t, 7> bytes;  // current_sequence, current_frame, target_sequence, next_frame, flags, triggers, hold
};

TEST(ScreenFirstFrame, TheStateOfEachSequenceShape) {
    const auto seq = [](size_t frames, uint8_t count, uint8_t flags = 0, uint8_t triggers = 0) {
        return std::optional(screen_sequence(frames, count, flags, triggers, 0.25f));
    };
    // The rows fix three rules. A missing sequence falls back to sequence 0, and without a first
    // frame there either, the state stays still with step 1. The next frame is 1 when the header
    // counts two or more frames, otherwise 0. Hold needs a list of exactly one slot, a header
    // count below 2 and the top flag bit: three frames with a count of 1 and 0x80 hold, two such
    // sequences do not.
    const FirstFrameCase cases[] = {
        {"sequence 1 of five frames", {seq(1, 1), seq(5, 5, 0x80, 3)}, 1, 0.25f, {1, 0, 1, 1, 0, 3, 0}},
        {"two frames: next frame 1", {seq(1, 1), seq(2, 2)}, 1, 0.25f, {1, 0, 1, 1, 0, 0, 0}},
        {"one frame: next frame 0", {seq(1, 1), seq(1, 1, 0, 9)}, 1, 0.25f, {1, 0, 1, 0, 0, 9, 0}},
        {"a frame count of 0: current frame 255", {seq(1, 1), seq(1, 0)}, 1, 0.25f, {1, 255, 1, 0, 0, 0, 0}},
        {"no sequence 1: sequence 0", {seq(3, 3, 0, 2), std::nullopt}, 1, 0.25f, {0, 0, 0, 1, 0, 2, 0}},
        {"a byte past the list: sequence 0", {seq(3, 3), seq(3, 3)}, 9, 0.25f, {0, 0, 0, 1, 0, 0, 0}},
        {"neither there: still, blend step 1", {std::nullopt, std::nullopt}, 1, 1.0f, {0, 0, 0, 0, 0, 0, 0}},
        {"a sequence without frames: still", {seq(0, 4)}, 0, 1.0f, {0, 0, 0, 0, 0, 0, 0}},
        {"one sequence of one frame holds with its top flag bit", {seq(1, 1, 0x80, 4)}, 0, 0.25f,
         {0, 0, 0, 0, 0, 4, 1}},
        {"one sequence of one frame without the bit", {seq(1, 1, 0x7F)}, 0, 0.25f, {0, 0, 0, 0, 0, 0, 0}},
        {"one sequence of two frames does not hold", {seq(2, 2, 0x80)}, 0, 0.25f, {0, 0, 0, 1, 0, 0, 0}},
        {"the only sequence's count decides, not its frames", {seq(3, 1, 0x80)}, 0, 0.25f, {0, 0, 0, 0, 0, 0, 1}},
        {"two sequences never hold", {seq(1, 1, 0x80), seq(1, 1, 0x80)}, 0, 0.25f, {0, 0, 0, 0, 0, 0, 0}},
        {"one empty slot and nothing else: still, no hold", {std::nullopt}, 0, 1.0f, {0, 0, 0, 0, 0, 0, 0}},
        {"held although the first frame is missing", {seq(0, 0, 0x80)}, 0, 1.0f, {0, 0, 0, 0, 0, 0, 1}},
    };
    for (const FirstFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        formats::MobyBindPose pose;
        pose.sequences = c.sequences;
        const formats::MobyAnimState s = screen_first_frame_state(pose, c.sequence);
        // Comparing bits demands a positive zero; a float comparison would let -0 through.
        EXPECT_EQ(s.phase.bits, 0u);
        EXPECT_EQ(s.speed.bits, 0u);
        EXPECT_EQ(s.step.bits, std::bit_cast<uint32_t>(c.step));
        const std::array<uint8_t, 7> got{s.current_sequence, s.current_frame, s.target_sequence, s.next_frame,
                                         s.advance_flags,    s.trigger_count, s.hold};
        EXPECT_EQ(got, c.bytes);
    }
}

TEST(ScreenModelColour, RedGreenBlueFromTheColourWord) {
    // Red is bits 16 to 23, green 8 to 15 and blue 0 to 7. The second word's 0xFF shows that the
    // top byte is dropped.
    EXPECT_EQ(screen_moby_colour(0x00A1B2C3), (std::array<uint8_t, 3>{0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(screen_moby_colour(0xFF010203), (std::array<uint8_t, 3>{1, 2, 3}));
}

// The position, rotation and animation values differ from field to field, so two swapped fields
// cannot pass unnoticed.
VendorModel screen_scene_model(uint16_t cls, int32_t track, float x) {
    VendorModel m;
    m.model_class = cls;
    m.track = track;
    m.position = {x, x + 1, x + 2};
    for (size_t k = 0; k < 9; ++k) m.rotation[k] = 0.5f + float(k);
    m.colour = 0x202020;
    m.anim.blend = 0.25f;
    m.anim.rate = -1.0f;
    m.anim.speed = 0.125f;
    m.anim.sequence = 2;
    m.anim.target_sequence = 3;
    m.anim.frame = 4;
    m.anim.target_frame = 5;
    return m;
}

// The scene's slots go to the records in the screens' order: the listed
// models, then the salesman, the close-up and the ammunition emblem as the
// world models, the pop-up; an animated model shows its own state, a still
// one its first frame.
TEST(ScreenModelRecords, TheScenesModelsInTheScreensSlots) {
    // The close-up is left unset on purpose: its world slot must come out absent without the
    // emblem moving up into it.
    VendorSceneModels scene;
    scene.models = {screen_scene_model(300, kTrackAbsent, 1), screen_scene_model(kEmblemClass, kTrackAbsent, 2)};
    scene.salesman = screen_scene_model(kSalesmanClass, kTrackOwn, 3);
    scene.ammo_emblem = screen_scene_model(kEmblemClass, kTrackAbsent, 5);
    scene.popup = screen_scene_model(kPopupClass, kTrackOwn, 6);
    const VendorScreenModels out = vendor_screen_models(scene);
    ASSERT_EQ(out.listed.size(), 2u);
    EXPECT_EQ(out.listed[0].class_id, 300);
    EXPECT_EQ(out.listed[1].class_id, kEmblemClass);
    // The track chooses the frame word: kTrackAbsent gives the first-frame mode, kTrackOwn the
    // mode that plays the model's own state.
    EXPECT_EQ(out.listed[0].frame_mode, kScreenFirstFrame);
    EXPECT_EQ(out.salesman.class_id, kSalesmanClass);
    EXPECT_EQ(out.salesman.frame_mode, kScreenNoFrame);
    EXPECT_EQ(out.world_a.frame_mode, kScreenAbsent) << "no close-up";
    EXPECT_EQ(out.world_b.class_id, kEmblemClass);
    EXPECT_EQ(out.world_b.frame_mode, kScreenFirstFrame);
    EXPECT_EQ(out.popup.class_id, kPopupClass);
    EXPECT_EQ(out.popup.frame_mode, kScreenNoFrame);
    // Two listed models, the salesman, the emblem and the pop-up make five; the absent close-up
    // yields no entry.
    EXPECT_EQ(screen_model_entries(out).size(), 5u);
    // One record in full: position, rows, colour and the state's mapping.
    const ScreenMobyRecord& r = out.salesman;
    EXPECT_EQ(r.position, (std::array<Ps2Float, 3>{Ps2Float::from_host(3), Ps2Float::from_host(4), Ps2Float::from_host(5)}));
    // The nine scene values fill the rows in order, so row 1, column 2 is value 5, which is 5.5.
    for (size_t k = 0; k < 3; ++k)
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(r.rotation[k][j].to_host(), 0.5f + float(3 * k + j)) << k << j;
    EXPECT_EQ(r.colour, 0x202020u);
    // The names cross over here: the scene's blend becomes the phase, its rate becomes the speed,
    // and its speed becomes the step.
    EXPECT_EQ(r.anim.phase.to_host(), 0.25f);
    EXPECT_EQ(r.anim.speed.to_host(), -1.0f);
    EXPECT_EQ(r.anim.step.to_host(), 0.125f);
    EXPECT_EQ(r.anim.current_sequence, 2);
    EXPECT_EQ(r.anim.target_sequence, 3);
    EXPECT_EQ(r.anim.current_frame, 4);
    EXPECT_EQ(r.anim.next_frame, 5);
    EXPECT_FALSE(r.frame.has_value());
    const VendorScreenModels none = vendor_screen_models(VendorSceneModels{});
    EXPECT_TRUE(none.listed.empty());
    EXPECT_TRUE(screen_model_entries(none).empty());
}

// One joint; sequence k's frame j turned about z by a quarter of 15 + 10k + j
// (every frame a different turn).
formats::MobyBindPose screen_pose_class() {
    // The bind matrix, joint record and joint word lists hold one element for the single joint and
    // must grow together with joint_count.
    formats::MobyBindPose c;
    c.joint_count = 1;
    c.bind = {formats::identity_matrix()};
    c.joint_records = {{}};
    c.joint_words = {0};
    for (int k = 0; k < 2; ++k) {
        formats::MobySequence s;
        for (int j = 0; j < 2; ++j) {
            formats::test::FrameSpec fs;
            fs.step = 0.25f;
            // This gives z 1000 and 2000 in sequence 0, 3000 and 4000 in sequence 1. With w at
            // 32767 - z the ratio differs between all four frames, so a pose reveals which frame
            // it came from.
            const int16_t z = static_cast<int16_t>(1000 * (1 + 2 * k + j));
            fs.quats = {{0, 0, z, static_cast<int16_t>(32767 - z)}};
            s.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(fs), 0));
        }
        // The count must match the two frames pushed above, because the first-frame state takes
        // its next frame from the header.
        s.header[16] = 2;
        c.sequences.emplace_back(std::move(s));
    }
    return c;
}

// Mode -1 poses the record's own state without a frame record, mode -2 the
// first frame of the sequence asked for, any other its state with its frame.
TEST(ScreenMobyPose, EachFrameWordPosesItsWay) {
    const formats::MobyBindPose pose = screen_pose_class();
    ScreenMobyRecord r;
    // The record's state sits in sequence 0, going from frame 1 to frame 0, while the calls below
    // ask for sequence 1, so the two sources cannot be confused.
    r.anim.current_sequence = r.anim.target_sequence = 0;
    r.anim.current_frame = 1;
    r.anim.next_frame = 0;
    r.anim.step = formats::Ps2Float::from_host(0.25f);
    r.anim.speed = formats::Ps2Float::from_host(1.0f);
    const auto own = formats::evaluate_pose_default(pose, r.anim, nullptr);
    const auto first = formats::evaluate_pose_default(pose, screen_first_frame_state(pose, 1), nullptr);
    // If both poses were equal, the checks below could not tell the two modes apart, so the test
    // stops here.
    ASSERT_NE(own, first);
    r.frame_mode = kScreenNoFrame;
    // The sequence argument is 1 here too, yet the pose stays that of sequence 0: this mode
    // ignores the argument.
    EXPECT_EQ(screen_moby_pose(pose, r, 1), own);
    r.frame_mode = kScreenFirstFrame;
    EXPECT_EQ(screen_moby_pose(pose, r, 1), first);
    r.frame_mode = 0;
    // The frame comes from sequence 1, which the record's state does not use, so it serves as a
    // separate input beside the state.
    r.frame = pose.sequences[1]->frames[1];
    EXPECT_EQ(screen_moby_pose(pose, r, 1), formats::evaluate_pose_default(pose, r.anim, &*r.frame));
}

}  // namespace
}  // namespace qz::game::vendor
