// The tables the hero's layers select from, over the play state, and the
// tick's animation services laying them: the kept joint lists once the
// hand-item tables were read, the holding classes level start found.
#include "qz-engine/src/gameplay/hero_layers.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace qz::engine::gameplay {
namespace {

TEST(HeroLayers, TheTablesOfThePlayState) {
    Play play;
    play.hero_anim.kept_sequences = {std::vector<uint8_t>{1}, std::vector<uint8_t>{2}, std::vector<uint8_t>{}};
    std::array<game::HeroLayerOverride, 2> holding;
    const game::HeroLayerTables none = hero_layer_tables(play, holding);
    for (const auto* m : none.models) EXPECT_EQ(m, nullptr) << "the hand-item tables were not read";
    for (const auto* o : none.overrides) EXPECT_EQ(o, nullptr);

    play.item_classes = ItemClassTable{};
    auto grip = std::make_shared<HoldingClass>();
    play.hero_anim.holding[1] = grip;
    const game::HeroLayerTables t = hero_layer_tables(play, holding);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(t.models[k], &play.hero_anim.kept_sequences[k]) << k;
    EXPECT_EQ(t.overrides[0], nullptr) << "no first holding class";
    ASSERT_EQ(t.overrides[1], &holding[1]);
    EXPECT_EQ(holding[1].pose, &grip->pose);

    // The hero's layer in the first slot comes out on list 13 (the second).
    std::array<game::ItemLayer, 5> slots{};
    slots[0].state = 0;
    slots[0].joint_list = 13;
    slots[0].weight = formats::Ps2Float::from_host(1.0f);
    const std::vector<formats::AnimLayer> layers = game::collect_render_entries(slots, t);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].joint_list, (std::vector<uint8_t>{2}));
    slots[0].source = 2;
    const std::vector<formats::AnimLayer> held = game::collect_render_entries(slots, t);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].other_class, &grip->pose);
}

}  // namespace
}  // namespace qz::engine::gameplay
