// The hero's menu sequences joined to his own: from his own count on, the
// list grown to reach them, a sequence that did not load leaving its slot.
#include "qz-engine/src/menu_models/menu_models.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "platform/src/ui.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/tests/support/process.hpp"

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
    EXPECT_EQ(rig.lines, std::vector<std::string>{
                             "menu models: 5 parts (65 palette slots) on four canvases over the HUD"});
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
