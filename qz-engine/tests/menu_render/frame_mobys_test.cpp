#include "qz-engine/src/menu_render/frame_mobys.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "platform/src/visibility.hpp"
#include "qz-engine/tests/support/moby_packets.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::engine::menu_render {
namespace {

namespace enc = formats::test;
using formats::Ps2Float;

// A frame class of `joints` joints whose skinned vertices use joint
// `skinned_joint`, with the joint lists {{j..}, {}} given.
std::vector<uint8_t> frame_class_bytes(uint8_t joints, uint8_t skinned_joint,
                                       const std::vector<std::vector<uint8_t>>& lists, float scale) {
    enc::ClassSpec spec;
    spec.joint_count = joints;
    for (uint8_t j = 0; j < joints; ++j) {
        spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        spec.common.push_back({0, 0, 0, j == 0 ? 0u : enc::parent_word(0)});
    }
    spec.group0.push_back(enc::single_joint_packet(skinned_joint));
    spec.sequences.push_back(enc::SequenceSpec{{enc::FrameSpec{}}, {}, 0, 0.0f, {}});
    spec.sequences.push_back(std::nullopt);
    for (const auto& l : lists) spec.joint_lists.push_back({l, {}});
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    return enc::encode_class(spec);
}

formats::LevelMobyClass frame_class_of(const std::vector<uint8_t>& bytes) {
    formats::LevelMobyClass c;
    c.cls = formats::parse_moby_class(bytes).value();
    c.class_id = 1138;
    return c;
}

using game::test::words_overlay;

uint32_t word_of(int32_t v) { return std::bit_cast<uint32_t>(v); }

// The corner lists are the ones the four words name (through the address
// map), in the words' order; every way the words can fail is an error.
TEST(FrameMobyRead, TheFourWordsNameTheCornerListsAndEachFaultIsAnError) {
    const std::vector<std::vector<uint8_t>> lists = {{0, 1}, {0, 2}, {0, 3}, {0, 1, 4}, {0, 5}, {}};
    const std::vector<uint8_t> bytes = frame_class_bytes(6, 8, lists, 512.0f);
    const formats::LevelMobyClass cls = frame_class_of(bytes);
    const formats::MobyBindPose pose = formats::moby_class_bind_pose(cls.cls, {});
    struct Case {
        const char* label;
        uint32_t address;  // where the words lie (kFrameCornerListWords: not moved)
        std::vector<uint32_t> words;
        std::string error;  // empty: read
        std::array<uint8_t, 4> joints{};
    };
    const Case cases[] = {
        {"in order", kFrameCornerListWords, {0, 1, 2, 3}, "", {1, 2, 3, 4}},
        {"moved and turned about", 0x171FE0, {4, 3, 0, 1}, "", {5, 4, 1, 2}},
        {"an empty list ends on joint 0", kFrameCornerListWords, {0, 5, 2, 3}, "", {1, 0, 3, 4}},
        {"negative", kFrameCornerListWords, {0, 1, word_of(-1), 3}, "joint list -1: joint list -1 of 6", {}},
        {"past the table", kFrameCornerListWords, {0, 6, 2, 3}, "joint list 6: joint list 6 of 6", {}},
        {"three words only", kFrameCornerListWords, {0, 1, 2}, "0x161fe0 not in the overlay", {}},
        {"nothing there", 0x100000, {}, "0x161fe0 not in the overlay", {}},
    };
    for (const Case& c : cases) {
        const formats::OverlayImage overlay =
            c.words.empty() ? words_overlay(c.address, c.address, {1})
                            : words_overlay(kFrameCornerListWords, c.address, c.words);
        auto read = frame_moby_read(cls, pose, bytes, overlay);
        if (!c.error.empty()) {
            ASSERT_FALSE(read) << c.label;
            EXPECT_EQ(read.error().alternate(), c.error) << c.label;
            continue;
        }
        ASSERT_TRUE(read) << c.label << ": " << read.error().alternate();
        EXPECT_EQ(read->corner_joints, c.joints) << c.label;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(read->corner_lists[k], int32_t(c.words[k])) << c.label;
            EXPECT_EQ(read->model.pose_inputs[k], lists[c.words[k]]) << c.label << " list " << k;
        }
        EXPECT_EQ(read->joints, 6u);
        EXPECT_EQ(read->sequences, 2u);
        EXPECT_EQ(read->palette_slots, 9u) << "the skinned vertices use joint 8";
        EXPECT_EQ(read->model.point_scale.to_host(), 512.0f);
        EXPECT_EQ(read->model.pose.joint_count, 6u);
    }
    // A block too short for its header.
    const formats::OverlayImage overlay = words_overlay(kFrameCornerListWords, kFrameCornerListWords, {0, 1, 2, 3});
    EXPECT_FALSE(frame_moby_read(cls, pose, formats::Bytes(bytes).subspan(0, 71), overlay));
}

// The palette holds the class's joints, or more when its vertices use more.
TEST(FrameMobyRead, ThePaletteCoversTheJointsAndEveryJointTheVerticesUse) {
    struct Case {
        uint8_t joints, skinned;
        uint32_t slots;
    };
    for (const Case c : {Case{6, 2, 6}, Case{6, 5, 6}, Case{6, 6, 7}, Case{1, 0, 1}}) {
        const std::vector<uint8_t> bytes = frame_class_bytes(c.joints, c.skinned, {{0}, {0}, {0}, {0}}, 1024.0f);
        const formats::LevelMobyClass cls = frame_class_of(bytes);
        auto read = frame_moby_read(cls, formats::moby_class_bind_pose(cls.cls, {}), bytes,
                                    words_overlay(kFrameCornerListWords, kFrameCornerListWords, {0, 1, 2, 3}));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->palette_slots, c.slots) << int(c.joints) << " joints, vertex joint " << int(c.skinned);
    }
}

// The menu light's words: the direction's first three with denormals made
// zeros of their sign, its fourth and the colour's as they stand, 0 where
// nothing can be read.
TEST(MenuLight, TheWordsAreReadThroughTheMapAndDenormalsBecomeSignedZeros) {
    const std::vector<uint32_t> words = {0x00000001, 0x80400000, 0x3F800000, 0x00000007,
                                         0x3F000000, 0x00000002, 0x80000003, 0x3F800000};
    const formats::OverlayImage moved = words_overlay(kMenuLightDirectionWords, 0x170280, words);
    // Both groups lie where the map puts the first; the second has no entry
    // of its own and is read where it stands (nothing there).
    const MenuLightWords read = menu_light_words(moved);
    EXPECT_EQ(read.direction, (std::array<uint32_t, 4>{0, 0x80000000, 0x3F800000, 7}));
    EXPECT_EQ(read.colour, (std::array<uint32_t, 4>{}));
    const MenuLightWords both = menu_light_words(words_overlay(kMenuLightDirectionWords, kMenuLightDirectionWords, words));
    EXPECT_EQ(both.direction, (std::array<uint32_t, 4>{0, 0x80000000, 0x3F800000, 7}));
    EXPECT_EQ(both.colour, (std::array<uint32_t, 4>{0x3F000000, 2, 0x80000003, 0x3F800000}))
        << "the colour keeps its denormals";
    EXPECT_EQ(menu_light_words(formats::OverlayImage{}), MenuLightWords{});
}

// Through the identity rotation the light points against its direction, its
// colour is the menu's, the second light is dark, whatever the level's
// record 14 held; the other records do not count and the level's table is
// left as it was.
TEST(MenuLight, RecordFourteenAloneLightsTheFramesAsAPlainModelSaysItShould) {
    formats::DirectionalLights level;
    level.count = 16;
    for (auto& r : level.records)
        for (auto& row : r.rows) row = {Ps2Float::from_host(9), Ps2Float::from_host(-9), Ps2Float::from_host(3), {}};
    const formats::DirectionalLights before = level;
    struct Case {
        std::array<float, 4> direction, colour;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -1.0f, 0.0f}, {0.5f, 0.25f, 0.125f, 1.0f}},
        {{0.6f, -0.8f, 0.0f, 5.0f}, {1.0f, 1.0f, 1.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, -2.0f}},
    };
    for (const Case& c : cases) {
        MenuLightWords w;
        for (size_t i = 0; i < 4; ++i) {
            w.direction[i] = std::bit_cast<uint32_t>(c.direction[i]);
            w.colour[i] = std::bit_cast<uint32_t>(c.colour[i]);
        }
        const formats::MobyLightMatrices m = menu_light(level, w);
        EXPECT_EQ(level.records, before.records);
        for (int i = 0; i < 3; ++i) {
            // -0.0 * 0 terms sum to +0 on the console; compare as values.
            EXPECT_EQ(m.rows[size_t(i)].x.to_host(), -c.direction[size_t(i)]) << i;
            EXPECT_EQ(m.rows[size_t(i)].y.to_host(), 0.0f) << i;
            EXPECT_EQ(m.rows[3][i].to_host(), c.colour[size_t(i)]) << i;
            EXPECT_EQ(m.rows[4][i].to_host(), 0.0f) << i;
        }
        const float back = c.colour[3] == 0.0f ? 0.0f : -std::abs(c.colour[3]);
        EXPECT_EQ(m.rows[6].x.to_host(), back);
        EXPECT_EQ(m.rows[6].w.to_host(), 1.0f);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(m.rows[7][i].bits, 0x47800000u + 0x20) << "ambient 0x20 a channel";
        EXPECT_EQ(m.rows[7].w.bits, 0x47800000u + 128);
    }
}

// F and V against the points they are said to map.
TEST(MenuMatrices, FrameAndViewPlaceModelPointsInTheMenuLayer) {
    const platform::Vec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5f, 10}, {100, -50, 25}};
    for (const float scale : {1024.0f, 512.0f, 3072.0f}) {
        const platform::Mat4 f = menu_frame_matrix(Ps2Float::from_host(scale));
        const float k = scale / 1024.0f;
        for (const platform::Vec3 p : points) {
            const platform::Vec3 q = f.transform_point(p);
            EXPECT_EQ(q.x, 256 + k * p.x) << scale;
            EXPECT_EQ(q.y, 64 + k * p.z) << scale;
            EXPECT_EQ(q.z, -256 - k * p.y) << scale;
        }
    }
    const platform::Mat4 v = menu_view_matrix();
    for (const platform::Vec3 p : points) {
        const platform::Vec3 q = v.transform_point(p);
        EXPECT_EQ(q.x, 256 - p.z);
        EXPECT_EQ(q.y, 64 + p.y);
        EXPECT_EQ(q.z, -256 + p.x);
    }
    // Its local -z (the way it looks) is +x, its up +y.
    const platform::Vec4 ahead = v * platform::Vec4{0, 0, -1, 0};
    EXPECT_EQ(ahead, (platform::Vec4{1, 0, 0, 0}));
}

TEST(MenuFrameMobys, TheLineNamesTheClassItsListsAndTheLight) {
    FrameMobyRead read;
    read.joints = 6;
    read.sequences = 2;
    read.palette_slots = 9;
    read.corner_joints = {1, 2, 3, 4};
    EXPECT_EQ(frame_mobys_line(1138, read, std::nullopt),
              "menus: frame mobys: class 1138 (6 joints, 2 sequences, corner joints [1, 2, 3, 4]), 9 palette slots "
              "each; menu light none / none\n");
    MenuLightWords w;
    w.direction = {std::bit_cast<uint32_t>(0.6f), 0, std::bit_cast<uint32_t>(-0.8f), 0};
    w.colour = {std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.25f), std::bit_cast<uint32_t>(0.75f), 0};
    EXPECT_EQ(frame_mobys_line(1138, read, menu_light(formats::DirectionalLights{}, w)),
              "menus: frame mobys: class 1138 (6 joints, 2 sequences, corner joints [1, 2, 3, 4]), 9 palette slots "
              "each; menu light [0.5, 0.25, 0.75] / [-0.6, 0, 0.8]\n");
}

// The frame mobys' buffers hold 14 slots of the class's palette (identity
// matrices) and 14 zeroed instance records; with the renderer's assets each
// slot has its own entities, all on layer 27 and hidden until the menu
// layer shows them.
TEST(FrameMobyDrawing, FourteenSlotsOfBuffersAndEntitiesOnLayerTwentySeven) {
    formats::LevelMobyClass cls;
    formats::MobyPacket p;
    p.vertices = {test_support::moby_vertex_at(0), test_support::moby_vertex_at(1), test_support::moby_vertex_at(2)};
    for (int k = 0; k < 12; ++k) p.rgba_multipliers.push_back(0x80);
    p.entry.transfer_count = 3;
    p.triangles = {{0, 1, 2, formats::kMobyNoTexture}};
    cls.class_id = 1138;
    cls.entry.bytes.fill(255);
    cls.cls.packets0 = {p};
    MobyLevelData level;
    level.classes = {cls};
    for (const bool with_assets : {true, false}) {
        platform::World world;
        world.insert_resource(MobyMetalMaterials{});
        platform::Meshes meshes;
        platform::Images images;
        MobyMaterials materials;
        platform::StorageBuffers buffers;
        MobySpawnAssets assets{world.commands(), meshes, images, materials, world.res_mut<MobyMetalMaterials>(), {}};
        FrameMobySetup setup;
        setup.palette_slots = 3;
        prepare_frame_mobys(setup, level, cls, buffers, {}, with_assets ? &assets : nullptr);
        world.commands().apply();
        ASSERT_TRUE(setup.group);
        const auto& palette = buffers.get(setup.group->palette_buffer)->bytes;
        ASSERT_EQ(palette.size(), 14u * 3 * 64);
        for (size_t m = 0; m < 14 * 3; ++m)
            for (size_t i = 0; i < 16; ++i) {
                float v = 0;
                std::memcpy(&v, palette.data() + 64 * m + 4 * i, 4);
                ASSERT_EQ(v, i % 5 == 0 ? 1.0f : 0.0f) << "matrix " << m;
            }
        const auto& instances = buffers.get(setup.group->instance_buffer)->bytes;
        EXPECT_EQ(instances, std::vector<uint8_t>(14 * 208, 0));
        if (!with_assets) {
            EXPECT_TRUE(setup.groups.empty());
            continue;
        }
        ASSERT_EQ(setup.groups.size(), 14u);
        for (const auto& group : setup.groups) {
            ASSERT_FALSE(group.empty());
            for (const platform::Entity e : group) {
                EXPECT_EQ(*world.get<platform::RenderLayers>(e), platform::RenderLayers::layer(27));
                EXPECT_EQ(*world.get<platform::Visibility>(e), platform::Visibility::Hidden);
            }
        }
        EXPECT_NE(setup.groups[0][0], setup.groups[13][0]);
    }
    // A palette of no matrices still holds one.
    platform::StorageBuffers buffers;
    FrameMobySetup empty;
    prepare_frame_mobys(empty, level, cls, buffers, {}, nullptr);
    EXPECT_EQ(buffers.get(empty.group->palette_buffer)->bytes.size(), 64u);
}

}  // namespace
}  // namespace qz::engine::menu_render
