// The hero's menu sequences joined to his own: from his own count on, the
// list grown to reach them, a sequence that did not load leaving its slot.
#include "qz-engine/src/menu_models/menu_models.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include <cstring>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::engine::menu_models {
namespace {

std::optional<formats::MobySequence> tagged(uint8_t tag) {
    formats::MobySequence s;
    s.header[0] = tag;
    return s;
}

uint8_t tag_of(const std::optional<formats::MobySequence>& s) { return s ? s->header[0] : 0; }

TEST(MenuHeroSequences, TheMenuSequencesFollowTheHerosOwn) {
    struct Case {
        std::vector<uint8_t> own;   // 0: an empty slot
        size_t base;
        std::vector<uint8_t> menu;  // 0: did not load
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 5, {10, 11, 12}, {1, 2, 3, 4, 5, 10, 11, 12}},  // at slots 5 to 7
        {{1, 2}, 2, {10, 0, 12}, {1, 2, 10, 0, 12}},                      // a failed load stays empty
        {{1, 2, 3, 4}, 2, {10, 0}, {1, 2, 10, 4}},                        // a failed load keeps the slot's own
        {{}, 0, {10, 11}, {10, 11}},
        {{1}, 1, {}, {1}},
    };
    for (const Case& c : cases) {
        MenuSequenceList hero;
        for (const uint8_t t : c.own) hero.push_back(t ? tagged(t) : std::nullopt);
        MenuSequenceList menu;
        for (const uint8_t t : c.menu) menu.push_back(t ? tagged(t) : std::nullopt);
        menu_hero_sequences(hero, c.base, std::move(menu));
        std::vector<uint8_t> got;
        for (const auto& s : hero) got.push_back(tag_of(s));
        EXPECT_EQ(got, c.want) << c.base;
    }
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

formats::LevelMobyClass menu_test_class(int32_t id, uint8_t joints, float scale) {
    formats::LevelMobyClass c;
    c.class_id = id;
    c.cls.header[8] = joints;
    const uint32_t bits = std::bit_cast<uint32_t>(scale);
    for (size_t k = 0; k < 4; ++k) c.cls.header[36 + k] = static_cast<uint8_t>(bits >> (8 * k));
    return c;
}

struct MenuModelsRig {
    LevelData level;
    platform::World w;
    screen_canvas::Canvases canvases;
    platform::Images images;
    std::vector<std::string> lines;
    std::optional<PreviewRt> run(const Res<GadgetClassSet>& gadgets) {
        auto rt = menu_models_setup(level, gadgets, "/nonexistent-menu-models", canvases, w.commands(), images, lines);
        w.commands().apply();
        return rt;
    }
};

// The canvases come first, under their names, whatever follows; the parts
// take their palette sizes and scales from their classes, a listed class of
// the level before a gadget class, and class 74 as ammunition tripled.
TEST(MenuModelsSetup, TheRosterOfTheLevelsClassesAndItsGadgetsOnTheFiveCanvases) {
    MenuModelsRig rig;
    rig.level.mobys.classes = {menu_test_class(7, 1, 1.0f), menu_test_class(0, 40, 0.25f),
                               menu_test_class(74, 3, 0.5f), menu_test_class(0, 9, 9.0f),
                               menu_test_class(1957, 12, 2.0f)};
    // The hero's own two sequences, before his 28 menu slots.
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->sequences = {tagged(1), tagged(2)};
    rig.level.class_data = {nullptr, pose};
    GadgetClassSet gadgets;
    gadgets.gadgets.emplace_back();
    gadgets.gadgets.back().class_id = 2001;
    gadgets.gadgets.back().cls = menu_test_class(2001, 5, 0.125f).cls;
    const std::optional<PreviewRt> rt = rig.run(gadgets);
    ASSERT_TRUE(rt);
    ASSERT_EQ(rt->canvases, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(rig.w.get<platform::Name>(rig.canvases.list.at(k).node)->value,
                  std::string("canvas ") + kMenuCanvasNames[k]);
    EXPECT_EQ(rt->roster, (std::vector<MenuModelEntry>{{0, 0, 0}, {2001, 3, 0}, {2001, 7, 1}, {74, 13, 0}, {1957, 11, 4}}));
    EXPECT_EQ(rt->parts, (std::vector<MenuModelPartLayout>{
                             {0, 40, 0.25f}, {40, 5, 0.125f}, {45, 5, 0.125f}, {50, 3, 1.5f}, {53, 12, 2.0f}}));
    EXPECT_EQ(rt->palette_total, 65u);
    EXPECT_EQ(rt->hero_seq_base, 2);
    ASSERT_EQ(rt->hero_seqs.size(), 30u);
    EXPECT_EQ(tag_of(rt->hero_seqs[1]), 2);
    EXPECT_FALSE(rt->hero_seqs[2]);  // the menu files are missing: empty slots
    // The Helpdesk girl's file is missing too: she keeps her own sequences.
    ASSERT_EQ(rig.lines.size(), 2u);
    EXPECT_TRUE(rig.lines[0].starts_with("menu models: no Helpdesk girl sequences (reading ")) << rig.lines[0];
    EXPECT_EQ(rig.lines[1], "menu models: 5 parts (65 palette slots) on four canvases over the HUD");
}

// A hero class without its animation data has no sequences of his own:
// the menu slots start at 0.
TEST(MenuModelsSetup, AHeroWithoutAnimationDataTakesTheMenuSlotsFromZero) {
    for (const size_t data : {0u, 1u}) {
        MenuModelsRig rig;
        rig.level.mobys.classes = {menu_test_class(0, 40, 1.0f)};
        rig.level.class_data.resize(data);
        const std::optional<PreviewRt> rt = rig.run(GadgetClassSet{});
        ASSERT_TRUE(rt) << data;
        EXPECT_EQ(rt->hero_seq_base, 0) << data;
        EXPECT_EQ(rt->hero_seqs.size(), 28u) << data;
    }
}

// The system runs the set-up once a level generation, once the canvas list
// exists (it waits for it without counting as done).
TEST(MenuModelsSetup, TheSystemSetsUpOnceALevelGenerationOnceTheCanvasesExist) {
    // An empty data folder: its level has no core to read gadget classes from.
    const test_support::ScopedEnv env{{"QZ_DATA_DIR", test_support::fresh_dir("menu-models-system").string()}};
    platform::World w;
    w.insert_resource(platform::Images{});
    w.insert_resource(LevelGeneration{3});
    w.insert_resource(LevelData{});
    w.insert_resource(MenuModelsRun{});
    menu_models_system(w);
    EXPECT_FALSE(w.resource<screen_canvas::Canvases>());
    w.insert_resource(screen_canvas::Canvases{});
    const auto count = [&] { return w.resource<screen_canvas::Canvases>()->list.size(); };
    menu_models_system(w);
    EXPECT_EQ(count(), 5u);
    menu_models_system(w);
    EXPECT_EQ(count(), 5u);
    w.res_mut<LevelGeneration>().value = 4;
    menu_models_system(w);
    EXPECT_EQ(count(), 10u);
    // No level data: nothing, and still to do.
    w.remove_resource<LevelData>();
    w.res_mut<LevelGeneration>().value = 5;
    menu_models_system(w);
    EXPECT_EQ(count(), 10u);
    w.insert_resource(LevelData{});
    menu_models_system(w);
    EXPECT_EQ(count(), 15u);
    EXPECT_FALSE(w.resource<PreviewRt>());
}

TEST(MenuModelsSetup, NoModelsWithoutTheGadgetClassesOrTheHero) {
    {
        MenuModelsRig rig;
        rig.level.mobys.classes = {menu_test_class(0, 40, 1.0f)};
        EXPECT_FALSE(rig.run(Err{Error("no moby_class/0000 block")}));
        EXPECT_EQ(rig.canvases.list.size(), 5u);
        EXPECT_EQ(rig.lines,
                  std::vector<std::string>{"menu models: no classes (no moby_class/0000 block): no 3D widgets"});
    }
    MenuModelsRig rig;
    rig.level.mobys.classes = {menu_test_class(74, 3, 1.0f)};
    EXPECT_FALSE(rig.run(GadgetClassSet{}));
    EXPECT_EQ(rig.canvases.list.size(), 5u);
    EXPECT_TRUE(rig.lines.empty());
}

}  // namespace
}  // namespace qz::engine::menu_models

namespace qz::engine::menu_models {
namespace {

// A class block whose joint list table holds `lists` (none: a null
// pointer), each as its first part with a one-byte second part.
std::vector<uint8_t> mm_joint_block(const std::vector<std::optional<std::vector<uint8_t>>>& lists) {
    std::vector<uint8_t> out(72, 0);
    formats::store_le32(out.data() + 28, 72);
    const size_t table = out.size();
    out.resize(table + 4 + 4 * lists.size(), 0);
    formats::store_le32(out.data() + table, static_cast<uint32_t>(lists.size()));
    for (size_t k = 0; k < lists.size(); ++k) {
        if (!lists[k]) continue;
        formats::store_le32(out.data() + table + 4 + 4 * k, static_cast<uint32_t>(out.size()));
        const std::vector<uint8_t>& first = *lists[k];
        out.push_back(static_cast<uint8_t>(first.size()));
        out.push_back(0);
        out.push_back(1);
        out.push_back(0);
        out.insert(out.end(), first.begin(), first.end());
        out.push_back(99);  // the second part
        out.push_back(0xff);
    }
    return out;
}

// The hero's attachment points are lists 0 to 6, 29 and 30 with ids 0 to
// 8; a list that does not read is left out without renumbering the rest.
// The first joints are those of lists 22 to 24, absent when a list is
// empty or does not read.
TEST(MenuModelsSetup, TheHerosJointListsGiveHisAttachmentPointsAndFirstJoints) {
    std::vector<std::optional<std::vector<uint8_t>>> lists(31);
    for (size_t k = 0; k < lists.size(); ++k) lists[k] = std::vector<uint8_t>{uint8_t(k + 1), uint8_t(k + 2)};
    lists[3].reset();          // attachment 3 left out
    lists[22] = {};            // empty: its first joint absent
    lists[23].reset();         // does not read
    lists[24] = {{57}};
    lists[29].reset();         // attachment 7 left out
    const std::vector<uint8_t> block = mm_joint_block(lists);
    const std::vector<HeroAttachment> got = hero_attachments(block);
    const std::vector<HeroAttachment> want = {{0, {1, 2}},  {1, {2, 3}},  {2, {3, 4}},  {4, {5, 6}},
                                              {5, {6, 7}},  {6, {7, 8}},  {8, {31, 32}}};
    EXPECT_EQ(got, want);
    struct Case {
        int64_t list;
        HeroJointFirst want;
    };
    const Case cases[] = {{22, {}}, {23, {}}, {24, {true, 57}}, {0, {true, 1}}, {31, {}}, {-1, {}}};
    for (const Case& c : cases) EXPECT_EQ(first_joint_of_list(block, c.list), c.want) << c.list;
    // A block too short for a class header has no lists at all.
    EXPECT_TRUE(hero_attachments(std::vector<uint8_t>(71, 0)).empty());
    EXPECT_EQ(first_joint_of_list(std::vector<uint8_t>(71, 0), 0), HeroJointFirst{});

    // The set-up keeps both from the hero's block.
    MenuModelsRig rig;
    rig.level.mobys.classes = {menu_test_class(0, 40, 1.0f)};
    GadgetClassSet gadgets;
    gadgets.hero_block = block;
    const std::optional<PreviewRt> rt = rig.run(gadgets);
    ASSERT_TRUE(rt);
    EXPECT_EQ(rt->attachments, want);
    EXPECT_EQ(rt->hero_joints, (std::array<HeroJointFirst, 3>{HeroJointFirst{}, HeroJointFirst{}, HeroJointFirst{true, 57}}));
}

// A model point of the canvases' scene: 1/128 of it, its -z along +x, its
// y up, from (256, 64, -256).
TEST(MenuModelsSetup, TheSceneLooksAlongXFromItsCorner) {
    struct Case {
        platform::Vec3 point, want;
    };
    const Case cases[] = {
        {{0, 0, 0}, {256, 64, -256}},
        {{0, 0, -128}, {257, 64, -256}},
        {{128, 0, 0}, {256, 64, -255}},
        {{0, 256, 0}, {256, 66, -256}},
        {{260, 256, 63.4f * 2}, {256 - 63.4f / 64, 66, -256 + 260.0f / 128}},
    };
    const platform::Mat4 scene = menu_scene_matrix();
    for (const Case& c : cases) {
        const platform::Vec3 got = scene.transform_point(c.point);
        EXPECT_NEAR(got.x, c.want.x, 1e-4) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(got.y, c.want.y, 1e-4) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(got.z, c.want.z, 1e-4) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    EXPECT_EQ(PreviewRt{}.scene, scene);
}

formats::MobySequence mm_sequence(size_t frames, uint8_t flags) {
    formats::MobySequence s;
    s.frames.resize(frames);
    s.header[16] = static_cast<uint8_t>(frames);
    s.header[17] = flags;
    return s;
}

// A part starts on the given sequence at phase 0 with blend step 1 and
// speed 1; a class of one still sequence (at most one frame) stands at
// speed 0, held when that sequence's flag bit 7 is set.
TEST(MenuModelsSetup, APartStartsItsSequenceOrStandsStill) {
    struct Case {
        std::vector<std::optional<formats::MobySequence>> seqs;
        uint8_t sequence;
        uint32_t speed_bits;
        bool hold;
    };
    const Case cases[] = {
        {{mm_sequence(1, 0x80)}, 0, 0, true},
        {{mm_sequence(0, 0x80)}, 0, 0, true},
        {{mm_sequence(1, 0x7f)}, 0, 0, false},
        {{mm_sequence(2, 0x80)}, 0, formats::ps2::kOne.bits, false},
        {{mm_sequence(1, 0x80), mm_sequence(1, 0x80)}, 1, formats::ps2::kOne.bits, false},
        {{std::nullopt}, 0, formats::ps2::kOne.bits, false},
        {{}, 3, formats::ps2::kOne.bits, false},
    };
    for (const Case& c : cases) {
        PreviewPart part;
        part.pose = std::make_shared<formats::MobyBindPose>();
        part.pose->sequences = c.seqs;
        part.hold = !c.hold;
        part.anim.phase = formats::Ps2Float::from_host(0.5f);
        part.anim.current_frame = 4;
        preview_part_anim_start(part, c.sequence);
        EXPECT_EQ(part.anim.speed.bits, c.speed_bits) << c.seqs.size();
        EXPECT_EQ(part.hold, c.hold) << c.seqs.size();
        EXPECT_EQ(part.anim.phase.bits, 0u);
        EXPECT_EQ(part.anim.step.bits, formats::ps2::kOne.bits);
        EXPECT_EQ(part.anim.current_sequence, c.sequence);
        EXPECT_EQ(part.anim.target_sequence, c.sequence);
        EXPECT_EQ(part.anim.current_frame, 0);
    }
}

using game::test::words_overlay;

// The lights and the menu light's words: with the level's lights the eight
// words at 0x160290 and 0x160280 (moved with the program; a word past the
// section 0), without them (0, 0, 0, 0) and (1.0, 0, 0, 0) whatever the
// overlay holds.
TEST(MenuModelsSetup, TheLevelsLightsAndTheMenuLightWords) {
    // 0x160280 .. 0x16029c moved to 0x170280; the section ends after 7 words.
    const formats::OverlayImage overlay =
        words_overlay(kPreviewLightWordsB, 0x170280, {11, 12, 13, 14, 21, 22, 23, 24 /* past: */});
    formats::OverlayImage shorter = overlay;
    shorter.overlay.sections[0].data.resize(28);
    formats::OverlayImage* none = nullptr;
    struct Case {
        bool lit;
        const formats::OverlayImage* overlay;
        std::array<uint32_t, 4> a, b;
    };
    formats::OverlayImage a_moved = overlay;
    a_moved.address_map[kPreviewLightWordsA] = 0x170290;
    const Case cases[] = {
        {true, &a_moved, {21, 22, 23, 24}, {11, 12, 13, 14}},
        {true, &overlay, {0, 0, 0, 0}, {11, 12, 13, 14}},  // 0x160290 is not mapped: unread
        {false, &a_moved, {0, 0, 0, 0}, {formats::ps2::kOne.bits, 0, 0, 0}},
        {true, none, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    shorter.address_map[kPreviewLightWordsA] = 0x170290;
    EXPECT_EQ(preview_light_words(shorter, kPreviewLightWordsA), (std::array<uint32_t, 4>{21, 22, 23, 0}));
    for (const Case& c : cases) {
        MenuModelsRig rig;
        rig.level.mobys.classes = {menu_test_class(0, 4, 1.0f)};
        if (c.lit) {
            rig.level.mobys.lights.emplace();
            rig.level.mobys.lights->lights.count = 3;
        }
        const auto rt = menu_models_setup(rig.level, GadgetClassSet{}, "/nonexistent-menu-models", rig.canvases,
                                          rig.w.commands(), rig.images, rig.lines, c.overlay);
        ASSERT_TRUE(rt);
        EXPECT_EQ(rt->lights.has_value(), c.lit);
        if (c.lit) {
            EXPECT_EQ(rt->lights->count, 3u);
        }
        EXPECT_EQ(rt->light_words_a, c.a) << c.lit;
        EXPECT_EQ(rt->light_words_b, c.b) << c.lit;
    }
}

// The parts carry their class's animation data (the hero his menu
// sequences), start unshown on sequence 0 with no animation key and an
// unknown variant; the palette is one identity per slot (at least one),
// the instance records zero, one per part; the preview slot is built over
// empty tables when the overlay has none, and "hud_seqs" has 20 slots.
TEST(MenuModelsSetup, ThePartsBuffersAndTheHeroPagesScript) {
    MenuModelsRig rig;
    rig.level.mobys.classes = {menu_test_class(0, 3, 1.0f), menu_test_class(601, 2, 1.0f)};
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->sequences = {tagged(1)};
    auto item = std::make_shared<formats::MobyBindPose>();
    item->sequences = {tagged(7), tagged(8)};
    item->joint_count = 2;
    rig.level.class_data = {pose, item};
    const formats::OverlayImage overlay;
    const auto rt = menu_models_setup(rig.level, GadgetClassSet{}, "/nonexistent-menu-models", rig.canvases,
                                      rig.w.commands(), rig.images, rig.lines, &overlay);
    ASSERT_TRUE(rt);
    ASSERT_EQ(rt->models.size(), 3u);  // the hero; 601 as roles 1 and 8
    const uint8_t roles[] = {0, 1, 8}, canvases[] = {0, 0, 1};
    const int32_t ids[] = {0, 601, 601};
    for (size_t i = 0; i < 3; ++i) {
        const PreviewPart& p = rt->models[i];
        EXPECT_EQ(p.role, roles[i]);
        EXPECT_EQ(p.canvas, canvases[i]);
        EXPECT_EQ(p.class_id, ids[i]);
        EXPECT_EQ(p.anim_key, -1);
        EXPECT_EQ(p.variant, 2);
        EXPECT_FALSE(p.shown);
        EXPECT_FALSE(p.blend);
        EXPECT_EQ(p.anim.speed.bits, formats::ps2::kOne.bits);
        EXPECT_TRUE(p.entities.empty());  // no renderer: nothing spawned
    }
    ASSERT_EQ(rt->models[0].pose->sequences.size(), 29u);
    EXPECT_EQ(tag_of(rt->models[0].pose->sequences[0]), 1);
    ASSERT_EQ(rt->models[1].pose->sequences.size(), 2u);
    EXPECT_EQ(tag_of(rt->models[2].pose->sequences[1]), 8);
    // Each part its own copy: a track swapping one sequence touches no other.
    EXPECT_NE(rt->models[1].pose.get(), rt->models[2].pose.get());
    EXPECT_EQ(rt->palette_total, 7u);
    ASSERT_EQ(rt->palette_bytes.size(), 7u * 64);
    for (size_t m = 0; m < 7; ++m)
        for (size_t k = 0; k < 16; ++k) {
            float v = 0;
            std::memcpy(&v, rt->palette_bytes.data() + 64 * m + 4 * k, 4);
            EXPECT_EQ(v, k % 5 == 0 ? 1.0f : 0.0f) << m << " " << k;
        }
    EXPECT_EQ(rt->instance_bytes, std::vector<uint8_t>(3 * kMobyInstanceBytes, 0));
    EXPECT_TRUE(rt->slot.tables.records.empty());
    EXPECT_TRUE(rt->slot.tables.assignments.empty());
    EXPECT_EQ(rt->slot.current, -1);
    EXPECT_EQ(rt->hud_seqs.size(), 20u);
    EXPECT_EQ(rt->held_classes, (std::array<int32_t, 3>{-1, -1, -1}));
    EXPECT_TRUE(rt->hero_first_frame);
    EXPECT_EQ(rt->joint_scale, 1.0f);

    // With the renderer's store both go into buffers of their own.
    platform::StorageBuffers buffers;
    MenuModelsRender render{buffers, {}, nullptr};
    MenuModelsRig drawn;
    drawn.level = rig.level;
    const auto with = menu_models_setup(drawn.level, GadgetClassSet{}, "/nonexistent-menu-models", drawn.canvases,
                                        drawn.w.commands(), drawn.images, drawn.lines, &overlay, &render);
    ASSERT_TRUE(with && with->group);
    ASSERT_TRUE(buffers.get(with->group->palette_buffer));
    EXPECT_EQ(buffers.get(with->group->palette_buffer)->bytes, with->palette_bytes);
    EXPECT_EQ(buffers.get(with->group->instance_buffer)->bytes, with->instance_bytes);

    // A hero class without joints still gets one palette matrix.
    MenuModelsRig bare;
    bare.level.mobys.classes = {menu_test_class(0, 0, 1.0f)};
    const auto one = bare.run(GadgetClassSet{});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->palette_bytes.size(), 64u);
}

// With the girl's file the part of class 1957 plays her three sequences
// in slots 1 to 3 after her own first.
TEST(MenuModelsSetup, TheHelpdesksGirlPartTakesHerSequencesFromHerFile) {
    const std::filesystem::path root = test_support::fresh_dir("menu-models-girl");
    std::filesystem::create_directories(root / "global");
    std::vector<uint8_t> file(24, 0);
    for (size_t i = 0; i < 3; ++i) {
        formats::test::SequenceSpec spec;
        for (size_t k = 0; k < 2 + i; ++k) {
            formats::test::FrameSpec f;
            f.word4 = uint16_t(16 * k);
            f.quats = {{0, 0, 0, 32767}};
            spec.frames.push_back(f);
        }
        const uint32_t head = 0xFFFFFFF0u;
        std::memcpy(spec.head.data(), &head, 4);
        formats::store_le32(file.data() + 8 * i, static_cast<uint32_t>(file.size()));
        const std::vector<uint8_t> seq = formats::test::encode_sequence(spec, 0);
        file.insert(file.end(), seq.begin(), seq.end());
    }
    test_support::write_file(root / kHelpdeskGirlFile, std::string(file.begin(), file.end()));
    MenuModelsRig rig;
    rig.level.mobys.classes = {menu_test_class(0, 3, 1.0f), menu_test_class(1957, 3, 1.0f)};
    auto girl = std::make_shared<formats::MobyBindPose>();
    girl->sequences = {tagged(5)};
    rig.level.class_data = {nullptr, girl};
    const auto rt = menu_models_setup(rig.level, GadgetClassSet{}, root, rig.canvases, rig.w.commands(), rig.images,
                                      rig.lines);
    ASSERT_TRUE(rt);
    ASSERT_EQ(rt->models.size(), 2u);
    const auto& seqs = rt->models[1].pose->sequences;
    ASSERT_EQ(seqs.size(), 4u);
    EXPECT_EQ(tag_of(seqs[0]), 5);
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(seqs[i]) << i;
        EXPECT_EQ(seqs[i]->frames.size(), i + 1) << i;
    }
    EXPECT_EQ(rig.lines.size(), 1u);  // the menu models line alone
}

}  // namespace
}  // namespace qz::engine::menu_models
