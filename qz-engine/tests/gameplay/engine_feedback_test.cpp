// The engine's feedback into the moby records and the hero's meshes: which
// mobys the engine shows, the twin requests, the hero hidden with his moby.
#include "qz-engine/src/gameplay/engine_feedback.hpp"

#include <gtest/gtest.h>

#include "platform/src/visibility.hpp"

namespace qz::engine::gameplay {
namespace {

// Six rows: 0 the hero (slot 0), 1 .. 3 static with slots 1 .. 3, row 4
// static without a slot, row 5 dynamic. Slot 1 is linked and shown, slot 2
// linked but hidden by its level of detail, slot 3 not linked; the hero's
// slot is culled.
struct FeedbackRig {
    Play play;
    MobyOcclusion occlusion;
    FeedbackRig() {
        play.game.tick.mobys.records.resize(6);
        play.game.tick.mobys.first_dynamic = 5;
        for (auto& m : play.game.tick.mobys.records) m.visibility = 7;
        play.instance_map = {0, 1, 2, 3, std::nullopt};
        play.hero_moby = 0;
        occlusion.anim_links = {0, 1, 2, std::nullopt};
        occlusion.lod_states.resize(4);
        occlusion.lod_states[0].level = 2;
        occlusion.lod_states[2].level = 2;
        occlusion.settings.resize(4);
    }
    std::vector<int> visible() const {
        std::vector<int> v;
        for (const auto& m : play.game.tick.mobys.records) v.push_back(m.visibility);
        return v;
    }
};

TEST(MobyVisibleFeedback, StaticRowsFromTheirSlotsTheHeroAlwaysShown) {
    FeedbackRig rig;
    moby_visible_feedback(rig.play, rig.occlusion);
    EXPECT_EQ(rig.visible(), (std::vector<int>{1, 1, 0, 0, 0, 7}))
        << "the hero's byte is 1 though culled; the dynamic row keeps its byte";
    // The adopted moby (a dynamic row here) follows its slot's rule.
    rig.play.adopted = {1, 5, 1};
    moby_visible_feedback(rig.play, rig.occlusion);
    EXPECT_EQ(rig.visible()[5], 1);
    rig.play.adopted = {1, 5, 3};
    moby_visible_feedback(rig.play, rig.occlusion);
    EXPECT_EQ(rig.visible()[5], 0);
}

TEST(TwinSelectorSync, EachSlotTakesItsMobysTwinRequest) {
    FeedbackRig rig;
    rig.play.game.tick.mobys.records[1].flags = 0x800;
    rig.play.game.tick.mobys.records[2].flags = 0x801;
    rig.play.instance_map.push_back(5);  // slot 5: past the settings
    EXPECT_TRUE(twin_selector_sync(rig.play, rig.occlusion));
    std::vector<int> twins;
    for (const auto& s : rig.occlusion.settings) twins.push_back(s.twin);
    EXPECT_EQ(twins, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_FALSE(twin_selector_sync(rig.play, rig.occlusion)) << "nothing changed the second time";
}

TEST(HeroHiddenSync, TheHerosMeshesFollowBitZeroOfHisMoby) {
    platform::World w;
    FeedbackRig rig;
    const platform::Entity a = w.spawn(), b = w.spawn();
    w.insert(a, platform::Visibility::Inherited);
    w.insert(b, platform::Visibility::Inherited);
    rig.play.hero_mesh.entities = {a, b};
    rig.play.game.tick.mobys.records[0].flags = 1;
    w.insert_resource(std::move(rig.play));
    hero_hidden_sync(w);
    EXPECT_EQ(*w.get<platform::Visibility>(a), platform::Visibility::Hidden);
    EXPECT_EQ(*w.get<platform::Visibility>(b), platform::Visibility::Hidden);
    w.resource_bypass_change<Play>()->game.tick.mobys.records[0].flags = 0;
    hero_hidden_sync(w);
    EXPECT_EQ(*w.get<platform::Visibility>(a), platform::Visibility::Inherited);
}

}  // namespace
}  // namespace qz::engine::gameplay
