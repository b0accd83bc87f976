/*
 * Checks the steps that turn a moby's skeleton and sequences into glTF nodes, a skin and
 * animations. Small functions are tested first with hand-computed values: frame times, splitting a
 * palette matrix into rotation, translation and scale, deciding which channels are needed, and
 * keeping quaternion signs continuous. Later tests put them together, building a class with the
 * test encoders, parsing it back, and writing it through add_moby_skeleton and add_moby_animations
 * into one GltfBuilder. Node numbers come from the order of additions to that builder, so the
 * skeleton has to exist before the channels that target its joints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "qz-extract/src/export/moby_skin.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::extract {
namespace {

std::string moby_skin_test_json(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 0, 0);
    return out;
}

// Lays the three axes out one after another, each padded with 0, followed by the translation and a
// 1. Elements 0 to 2 are the first axis and 12 to 14 the translation, which is also the
// column-major order of glTF.
JointMatrix moby_skin_test_matrix(std::array<float, 3> a0, std::array<float, 3> a1, std::array<float, 3> a2,
                                  std::array<float, 3> t) {
    return {a0[0], a0[1], a0[2], 0, a1[0], a1[1], a1[2], 0, a2[0], a2[1], a2[2], 0, t[0], t[1], t[2], 1};
}

TEST(MobySkin, FrameTimes) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> speeds;
        // A value of 0 means that no override is set, so the speeds count.
        float rate_override;
        float step;  // every frame's length
    };
    // A frame lasts 1 / (60 * speed) seconds, so speed 0.5 gives 1/30. Negative, zero and infinite
    // speeds fall back to 1/60, and 2000 is held to 1000. A NaN override still replaces the
    // speeds, but then falls back itself: the result is 1/60 and not the 1/30 the speeds would
    // give.
    const Case cases[] = {
        {"speed 0.5", {0.5f, 0.5f, 0.5f}, 0.0f, 1.0f / 30.0f},
        {"negative speed", {-1.0f, -1.0f, -1.0f}, 0.0f, 1.0f / 60.0f},
        {"infinite speed", {inf, inf, inf}, 0.0f, 1.0f / 60.0f},
        {"zero speed", {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f / 60.0f},
        {"speed 2000", {2000.0f, 2000.0f, 2000.0f}, 0.0f, 0.001f / 60.0f},
        {"override wins", {0.5f, 0.5f, 0.5f}, 4.0f, 0.25f / 60.0f},
        {"a NaN override is set", {0.5f, 0.5f, 0.5f}, nan, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        const std::vector<float> t = moby_frame_times(c.speeds, c.rate_override);
        // Must stop the test on a wrong size, because the next lines index three entries.
        ASSERT_EQ(t.size(), 3u) << c.name;
        EXPECT_EQ(t[0], 0.0f) << c.name;
        EXPECT_FLOAT_EQ(t[1], c.step) << c.name;
        EXPECT_FLOAT_EQ(t[2], 2 * c.step) << c.name;
    }
    // Per-frame speeds, accumulated in single precision.
    const std::vector<float> mixed = moby_frame_times(std::vector<float>{1.0f, 0.5f, 2.0f, 1.0f}, 0.0f);
    // Repeats the expected sum in float and in the same order, so exact equality can be asked for.
    // Summing in double or multiplying a step could differ in the last bit. The times are 0, 1/60,
    // 3/60 and 3.5/60.
    float want = 0.0f;
    const float steps[] = {1.0f / 60.0f, 2.0f / 60.0f, 0.5f / 60.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mixed[i], want) << i;
        want += steps[i];
    }
    // The fourth time uses the first three speeds. The last frame's own speed moves no time, since
    // no frame starts after it.
    EXPECT_EQ(mixed[3], want);
    EXPECT_TRUE(moby_frame_times({}, 0.0f).empty());
}

// Quaternions are in x, y, z, w order. The matrices are written by hand so that each expected part
// can be read off its axes.
TEST(MobySkin, DecomposesPaletteEntries) {
    // The sine and cosine of 45 degrees, half of the quarter turn, as a quaternion holds half
    // angles.
    const float h = std::sqrt(0.5f);
    const double pi = 3.14159265358979323846;
    const float c150 = static_cast<float>(std::cos(150 * pi / 180)), s150 = static_cast<float>(std::sin(150 * pi / 180));
    // Half of 150 degrees. The matrices use the full angle and the expected quaternions use this
    // one.
    const float c75 = static_cast<float>(std::cos(75 * pi / 180)), s75 = static_cast<float>(std::sin(75 * pi / 180));
    struct Case {
        const char* name;
        JointMatrix m;
        std::array<float, 4> rotation;
        std::array<float, 3> translation;
        std::array<float, 3> scale;
    };
    // The half turns have w = 0, where a formula that divides by w breaks down. At 150 degrees the
    // matrix trace is 1 + 2cos(150°), about -0.73, so x, y or z is the large component. A mirrored
    // matrix puts its sign into the x scale and leaves the rotation alone. A zero axis gives scale
    // 0 and must not spoil the quaternion.
    const Case cases[] = {
        {"identity", moby_skin_test_matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), {0, 0, 0, 1}, {0, 0, 0},
         {1, 1, 1}},
        {"a quarter turn about z, scaled and moved",
         moby_skin_test_matrix({0, 2, 0}, {-3, 0, 0}, {0, 0, 4}, {10, 20, -30}), {0, 0, h, h}, {5, 10, -15}, {2, 3, 4}},
        {"half a turn about x", moby_skin_test_matrix({1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}), {1, 0, 0, 0},
         {0, 0, 0}, {1, 1, 1}},
        {"half a turn about y", moby_skin_test_matrix({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}), {0, 1, 0, 0},
         {0, 0, 0}, {1, 1, 1}},
        {"half a turn about z", moby_skin_test_matrix({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}), {0, 0, 1, 0},
         {0, 0, 0}, {1, 1, 1}},
        {"150 degrees about x", moby_skin_test_matrix({1, 0, 0}, {0, c150, s150}, {0, -s150, c150}, {0, 0, 0}),
         {s75, 0, 0, c75}, {0, 0, 0}, {1, 1, 1}},
        {"150 degrees about y", moby_skin_test_matrix({c150, 0, -s150}, {0, 1, 0}, {s150, 0, c150}, {0, 0, 0}),
         {0, s75, 0, c75}, {0, 0, 0}, {1, 1, 1}},
        {"150 degrees about z", moby_skin_test_matrix({c150, s150, 0}, {-s150, c150, 0}, {0, 0, 1}, {0, 0, 0}),
         {0, 0, s75, c75}, {0, 0, 0}, {1, 1, 1}},
        {"mirrored", moby_skin_test_matrix({-2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), {0, 0, 0, 1}, {0, 0, 0},
         {-2, 1, 1}},
        {"a collapsed axis", moby_skin_test_matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 0, 0}), {0, 0, 0, 1},
         {1, 0, 0}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        // The second argument scales the translation but not the axes: (10, 20, -30) becomes (5,
        // 10, -15) while the scales stay 2, 3, 4.
        const JointDecomposition d = decompose_joint_matrix(c.m, 0.5f);
        // Compares signs too, although q and -q are the same rotation, so the decomposition has to
        // keep to the sign listed in the table.
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(d.rotation[i], c.rotation[i], 1e-6f) << c.name << " q" << i;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(d.translation[i], c.translation[i]) << c.name << " t" << i;
            EXPECT_FLOAT_EQ(d.scale[i], c.scale[i]) << c.name << " s" << i;
        }
        EXPECT_LE(d.residual, 1e-6f) << c.name;
    }
    // What the unit axes and scales cannot rebuild is the residual.
    const JointAxes unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The second and third axes lean away from the unit axes, which no scale along those axes can
    // express.
    const JointMatrix sheared = moby_skin_test_matrix({1, 0, 0}, {0.25f, 1, 0}, {0, -0.5f, 2}, {0, 0, 0});
    EXPECT_EQ(axis_residual(unit, {1, 1, 1}, sheared, 0), 0.0f);
    // The residual is the largest component difference of one axis. Here (0.25, 1, 0) against (0,
    // 1, 0) gives 0.25.
    EXPECT_EQ(axis_residual(unit, {1, 1, 1}, sheared, 1), 0.25f);
    // The differences are 0.5 in y and 1 in z. The larger one counts, not their sum or the length
    // of the difference.
    EXPECT_EQ(axis_residual(unit, {1, 1, 1}, sheared, 2), 1.0f);
    // With the scale of 2 the z difference is gone and the 0.5 in y remains.
    EXPECT_EQ(axis_residual(unit, {1, 1, 2}, sheared, 2), 0.5f);
}

TEST(MobySkin, ChannelsAndHemispheres) {
    // A joint that only rotates needs a rotation channel alone.
    const JointDecomposition turn =
        decompose_joint_matrix(moby_skin_test_matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}), 1.0f);
    // The channel tests take the values of all frames of one joint. A single frame is enough here.
    EXPECT_FALSE(translation_channel_needed(std::vector<std::array<float, 3>>{turn.translation}));
    EXPECT_FALSE(scale_channel_needed(std::vector<std::array<float, 3>>{turn.scale}));
    EXPECT_TRUE(rotation_channel_needed(std::vector<std::array<float, 4>>{turn.rotation}));
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> translations, scales;
        std::vector<std::array<float, 4>> rotations;
        bool t, r, s;
    };
    // A difference of 1e-6 from the rest value still counts as none, while 2e-6 is written. The
    // rotation (0, 0, 0, -1) is also the identity, so it needs no channel. NaN must count as
    // needed, even in z when w is exactly 1; a plain "difference > limit" comparison is false for
    // NaN and would drop the channel.
    const Case cases[] = {
        {"identity frames", {{0, 0, 0}, {1e-6f, -1e-6f, 0}}, {{1, 1, 1}, {1.0000009f, 1, 0.9999995f}},
         {{0, 0, 0, 1}, {0, 0, 0, -1}}, false, false, false},
        {"one moved frame", {{0, 0, 0}, {0, 2e-6f, 0}}, {{1, 1, 1}}, {{0, 0, 0, 1}}, true, false, false},
        {"one scaled frame", {{0, 0, 0}}, {{1, 1, 1}, {1, 1, 1.00001f}}, {{0, 0, 0, 1}}, false, false, true},
        {"w away from one", {{0, 0, 0}}, {{1, 1, 1}}, {{0, 0, 0, 0.99999f}}, false, true, false},
        {"not a number", {{NAN, 0, 0}}, {{1, NAN, 1}}, {{0, 0, NAN, 1}}, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translation_channel_needed(c.translations), c.t) << c.name;
        EXPECT_EQ(rotation_channel_needed(c.rotations), c.r) << c.name;
        EXPECT_EQ(scale_channel_needed(c.scales), c.s) << c.name;
    }
    // Each quaternion joins the hemisphere of the one written before it.
    std::vector<std::array<float, 4>> q = {{0, 0, 0.6f, 0.8f}, {0, 0, -0.6f, -0.8f}, {0, 0, 0.5f, 0.866f},
                                           {0, 0, 0.6f, -0.8f}};
    // The second is the negative of the first and is flipped. The third already agrees with it.
    // The fourth has a dot product of 0.3 - 0.693 with the third, which is negative, so it is
    // flipped as well.
    align_quaternion_hemisphere(q);
    EXPECT_EQ(q, (std::vector<std::array<float, 4>>{
                     {0, 0, 0.6f, 0.8f}, {0, 0, 0.6f, 0.8f}, {0, 0, 0.5f, 0.866f}, {0, 0, -0.6f, 0.8f}}));
    // The third follows the second as written (negated), not as stored.
    std::vector<std::array<float, 4>> chain = {{0, 0, 0, 1}, {0, 0, 0.6f, -0.8f}, {0, 0, -0.6f, 0.8f}};
    align_quaternion_hemisphere(chain);
    EXPECT_EQ(chain[1], (std::array<float, 4>{0, 0, -0.6f, 0.8f}));
    // Against the stored second value the dot product would be -1 and this one would be flipped.
    // Against the written one it is 1, so it stays.
    EXPECT_EQ(chain[2], (std::array<float, 4>{0, 0, -0.6f, 0.8f}));
}

// A parent word is turned into a joint index by taking its distance from 0x70000000 in steps of
// 64: 128 gives 2. A distance that is not a multiple of 64, an address below the base, or index
// 112 (7168 / 64) gives null, while 7104 / 64 = 111 is still accepted.
TEST(MobySkin, ParentsAndRows) {
    const std::vector<uint32_t> words = {0x70000000u, 0x70000000u + 128, 0x70000000u + 132, 0x70000000u + 7168,
                                         0x70000000u + 7104, 0x6FFFFFC0u, 0};
    EXPECT_EQ(moby_skin_test_json(moby_joint_parents(words)), "[0,2,null,null,111,null,null]");
    EXPECT_EQ(moby_skin_test_json(moby_joint_parents({})), "[]");
    JointMatrix m{};
    // Sixteen different values, exact in float, so a swapped or transposed element would show in
    // the text.
    for (size_t i = 0; i < 16; ++i) m[i] = static_cast<float>(i) + 0.5f;
    EXPECT_EQ(moby_skin_test_json(moby_skeleton_rows(std::vector<JointMatrix>{m})),
              "[[0.5,1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5,9.5,10.5,11.5,12.5,13.5,14.5,15.5]]");
}

TEST(MobySkin, SkeletonNodesSkinAndChannels) {
    // The node added first takes index 0. It makes the joints start at 1 and shows that the
    // skeleton uses real node indices rather than joint numbers.
    GltfBuilder b = gltf_builder_new();
    gltf_push_value(b.nodes, JsonValue::object());  // a mesh node before them
    // Joint count 4 with vertices naming joint 6: seven joints and "static".
    const MobySkeletonNodes s = add_moby_skeleton(b, 7, 12);
    ASSERT_EQ(s.joints.size(), 8u);
    EXPECT_EQ(s.joints.front(), 1u);
    EXPECT_EQ(s.joints.back(), 8u);
    // The parent node is added after the joints it lists, so its index is one past the static
    // joint.
    EXPECT_EQ(s.skeleton, 9u);
    EXPECT_EQ(moby_skin_test_json(b.nodes[1]), R"({"name":"joint_00"})");
    EXPECT_EQ(moby_skin_test_json(b.nodes[7]), R"({"name":"joint_06"})");
    EXPECT_EQ(moby_skin_test_json(b.nodes[8]), R"({"name":"static"})");
    EXPECT_EQ(moby_skin_test_json(b.nodes[9]), R"({"name":"skeleton","children":[1,2,3,4,5,6,7,8]})");
    EXPECT_EQ(s.skin, 0u);
    EXPECT_EQ(moby_skin_test_json(b.skins[0]), R"({"name":"moby_0012","skeleton":9,"joints":[1,2,3,4,5,6,7,8]})");
    // The root adds a turn of -90 degrees about x, (-sin 45°, 0, 0, cos 45°), above the skeleton.
    // It takes glTF's y-up axes from data in which z is up.
    EXPECT_EQ(add_skeleton_root(b, s.skeleton), 10u);
    EXPECT_EQ(moby_skin_test_json(b.nodes[10]),
              R"({"name":"skeleton_root","rotation":[-0.70710677,0,0,0.70710677],"children":[9]})");

    // The two arrays grow together. A channel refers to its sampler by position, so both calls
    // must receive the same pair of arrays.
    JsonArray samplers, channels;
    add_anim_channel(samplers, 3, channels, s.joints, 2, "translation", 4);
    // Joint numbers go through s.joints: joint 2 is node 3, and joint 7, the static one, is node
    // 8. Passing the number straight through would move the wrong node.
    add_anim_channel(samplers, 3, channels, s.joints, 7, "rotation", 5);
    EXPECT_EQ(moby_skin_test_json(JsonValue(samplers)),
              R"([{"input":3,"output":4,"interpolation":"LINEAR"},{"input":3,"output":5,"interpolation":"LINEAR"}])");
    EXPECT_EQ(moby_skin_test_json(JsonValue(channels)),
              R"([{"sampler":0,"target":{"node":3,"path":"translation"}},)"
              R"({"sampler":1,"target":{"node":8,"path":"rotation"}}])");
}

}  // namespace
}  // namespace qz::extract

namespace qz::extract {
namespace {

namespace fs = std::filesystem;
namespace mt = formats::test;

// Frames keep their default contents, since the caller checks frame counts. The one trigger is
// read back at the end of that test.
mt::SequenceSpec moby_skin_test_sequence(size_t frames) {
    mt::SequenceSpec s;
    for (size_t i = 0; i < frames; ++i) s.frames.push_back(mt::FrameSpec{});
    s.triggers = {0x00100002u};
    return s;
}

// Loads a small level from disk and checks where moby_class_sequences finds the sequences of a
// class: in the class's own block, or for class 0 in the blocks set through set_brannik_seq.
// Absent entries keep their place in the list, so an index remains the sequence number.
TEST(MobySkin, ClassSequences) {
    formats::testing::CoreWriter w;
    mt::ClassSpec plain;
    plain.group0 = {mt::single_joint_packet(0)};
    plain.joint_count = 1;
    plain.sequences = {moby_skin_test_sequence(2), std::nullopt, moby_skin_test_sequence(1)};
    w.add_moby_class(12, mt::encode_class(plain));
    mt::ClassSpec hero = plain;
    // Both entries are absent in the class itself, so a sequence found for it must have come from
    // the separate blocks.
    hero.sequences = {std::nullopt, std::nullopt};
    w.add_moby_class(0, mt::encode_class(hero));
    w.set_brannik_seq(1, mt::encode_sequence(moby_skin_test_sequence(3), 0));
    w.set_brannik_seq(2, std::vector<uint8_t>(4, 0xEE));  // unreadable
    const fs::path data = testing::fresh_dir("moby-skin-class-sequences") / "data";
    // The index is written as it is and the data packed. read_level_core needs both before any
    // class can be loaded.
    testing::write_file(data / "levels/03/core_index.bin", testing::text_of_bytes(w.index()));
    testing::write_file(data / "levels/03/core_data.bin", testing::text_of_bytes(formats::wad_pack(w.data())));
    testing::write_file(data / "levels/03/gs_ram.bin", "");
    auto core = read_level_core(data, 3);
    ASSERT_TRUE(core.ok()) << core.error();
    auto classes = formats::load_moby_class_blob(core->header, core->core);
    ASSERT_TRUE(classes.ok()) << classes.error().message();
    ASSERT_EQ(classes->size(), 2u);
    // Class 12 was added first and is therefore entry 0. The reference stays valid because classes
    // is not changed afterwards; the altered versions below are copies.
    const formats::LevelMobyClass& twelve = (*classes)[0];
    ASSERT_EQ(twelve.class_id, 12);

    struct Case {
        const char* name;
        formats::LevelMobyClass c;
        std::vector<int> frames;  // per entry, -1 absent
        std::vector<std::string> notes;
    };
    formats::LevelMobyClass damaged = twelve;
    // One pointer outside the block costs the class its whole list, including the entry that was
    // still good, and leaves a note.
    damaged.cls.sequence_pointers[0] = 0x7FFFFF0u;
    formats::LevelMobyClass elsewhere = twelve;
    elsewhere.entry.bytes[0] ^= 0x10;  // an offset no block starts at
    // A changed offset gives an empty list without a note, unlike the damaged pointer. The hero
    // gets two entries and no note, although the third block set above does not parse.
    const std::vector<Case> cases = {
        {"its own sequences", twelve, {2, -1, 1}, {}},
        {"a sequence past its block", damaged, {}, {"level 03 moby 12 sequences: "}},
        {"no block at its offset", elsewhere, {}, {}},
        {"the hero from its own blocks", (*classes)[1], {-1, 3}, {}},
    };
    for (const Case& c : cases) {
        // Notes collect in the context, so a shared one would carry the notes of earlier cases
        // into the next.
        ExportContext ctx(data.parent_path() / "out");
        const MobySequenceList list = moby_class_sequences(ctx, *core, c.c);
        std::vector<int> frames;
        for (const auto& s : list) frames.push_back(s ? static_cast<int>(s->frames.size()) : -1);
        EXPECT_EQ(frames, c.frames) << c.name;
        const std::vector<std::string> notes = ctx.skipped();
        // Must hold before the loop, which indexes c.notes by the position in notes.
        ASSERT_EQ(notes.size(), c.notes.size()) << c.name;
        for (size_t i = 0; i < notes.size(); ++i) EXPECT_TRUE(notes[i].starts_with(c.notes[i])) << notes[i];
        // Counts the entries that are not absent, here 2, 0, 0 and 1, and compares the sum with
        // moby_present_sequences.
        uint64_t present = 0;
        for (int f : c.frames) present += f >= 0 ? 1 : 0;
        EXPECT_EQ(moby_present_sequences(list), present) << c.name;
    }
    // Bytes 17 and 18 of a sequence header: its flags and its trigger count.
    ExportContext quiet(data.parent_path() / "out");
    const MobySequenceList list = moby_class_sequences(quiet, *core, twelve);
    ASSERT_TRUE(list.at(0).has_value());
    EXPECT_EQ(list[0]->trigger_count(), 1u);
    EXPECT_EQ(list[0]->triggers, (std::vector<uint32_t>{0x00100002u}));
}

}  // namespace
}  // namespace qz::extract

namespace qz::extract {
namespace {

// Runs a one-joint class from encoded bytes to finished animation. Entry 0 has frames that do not
// move, entry 1 is absent and entry 2 turns and returns, so one animation is expected from three
// entries.
TEST(MobySkin, AnimationsOfMovingSequences) {
    namespace mt = formats::test;
    mt::ClassSpec spec;
    spec.group0 = {mt::single_joint_packet(0)};
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    mt::FrameSpec still;
    still.step = 0.5f;
    still.quats = {{0, 0, 0, 0x7FFF}};
    mt::FrameSpec turned = still;
    // 23170 is about 32768 times the square root of one half. With z and w both near 0.7071 this
    // is a quarter turn about z.
    turned.quats = {{0, 0, 23170, 23170}};
    mt::SequenceSpec quiet;
    quiet.frames = {still, still};
    mt::SequenceSpec turning;
    turning.frames = {still, turned, still};
    turning.triggers = {0x00200001u, 0x00400002u};
    // Comes out again as "loop_sound":5 in the extras.
    turning.flags = 0x05;
    spec.sequences = {quiet, std::nullopt, turning};
    auto cls = formats::parse_moby_class(mt::encode_class(spec));
    ASSERT_TRUE(cls.ok()) << cls.error().message();
    // The pointers were read from a separate encoding of the same spec. They fit these bytes
    // because spec does not change in between.
    auto seqs = formats::parse_moby_sequences(mt::encode_class(spec), cls->sequence_pointers);
    ASSERT_TRUE(seqs.ok()) << seqs.error().message();
    const formats::MobyBindPose rig = formats::moby_class_bind_pose(*cls, *seqs);

    GltfBuilder b = gltf_builder_new();
    // The builder is empty, so the joint becomes node 0, the target expected below.
    const MobySkeletonNodes nodes = add_moby_skeleton(b, 1, 5);
    // Returns the largest part of the pose that rotation, translation and scale could not express.
    // For this plain turn it has to be close to zero.
    const float shear = add_moby_animations(b, rig, 1, 1024.0f, nodes.joints);
    EXPECT_LE(shear, 1e-5f);
    ASSERT_EQ(b.animations.size(), 1u) << moby_skin_test_json(JsonValue(b.animations));
    const std::string anim = moby_skin_test_json(b.animations[0]);
    // The number in the name is the entry's index, 2, not its position among the written
    // animations.
    EXPECT_TRUE(anim.starts_with(R"({"name":"seq_002","samplers":[{"input":)")) << anim;
    EXPECT_NE(anim.find(R"("target":{"node":0,"path":"rotation"}})"), std::string::npos) << anim;
    EXPECT_EQ(anim.find(R"("path":"translation")"), std::string::npos) << anim;
    // A stored quarter turn has 15-bit components, so its length is 0.99998:
    // the palette entry also scales, and that is written.
    EXPECT_NE(anim.find(R"({"sampler":1,"target":{"node":0,"path":"scale"}})"), std::string::npos) << anim;
    EXPECT_TRUE(anim.ends_with(R"("extras":{"sequence":2,"frames":3,"loop_sound":5,"rate_override":0,)"
                               R"("triggers":["0x200001","0x400002"]}})"))
        << anim;
    // Both sequences with frames leave their frame times behind.
    EXPECT_EQ(b.accessors.size(), 4u);
    // Accessor 0 belongs to the still sequence: two frames with step 0.5 end at 1/30 of a second.
    // glTF requires min and max on animation input accessors.
    EXPECT_NE(moby_skin_test_json(b.accessors[0]).find(R"("max":[0.033333335])"), std::string::npos)
        << moby_skin_test_json(b.accessors[0]);
}

}  // namespace
}  // namespace qz::extract
