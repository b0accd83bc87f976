// The wrench's trail as list 1 of the after-image copies: each image read
// field for field as a copy entry, and the list taken from the hero record
// in its order with its class and running byte.
#include "qz-engine/src/afterimage_render/afterimage_trail.hpp"

#include <gtest/gtest.h>

namespace qz::engine {
namespace {

using formats::Ps2Float;

game::TrailEntry trail_image(uint32_t visible, uint32_t draw_param, float x = 0.0f) {
    game::TrailEntry e;
    e.visible = visible;
    e.pose[0] = {Ps2Float::from_host(0.0f), Ps2Float::from_host(1.0f), {}, {}};
    e.pose[3] = {Ps2Float::from_host(x), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f),
                 Ps2Float::from_host(1.0f)};
    e.anim_word = 0x3F000000u;
    e.anim_bytes = {0x11, 0x22, 0x33, 0x44};
    e.delay = 5;
    e.draw_param = draw_param;
    return e;
}

TEST(AfterImageTrailEntry, TheImageReadInRecordOrder) {
    struct Case {
        const char* name;
        uint32_t visible, draw_param;
        uint32_t drawn;
        uint8_t shown_byte;
    };
    const Case cases[] = {
        {"filled, delay 3's parameter", 1, 48, 1, 48},
        {"filled, delay 5's parameter", 1, 23, 1, 23},
        {"not filled yet", 0, 48, 0, 48},
        {"only bit 0 of the word counts", 2, 48, 0, 48},
        {"other bits beside bit 0", 0xFFFFFFFFu, 23, 1, 23},
        {"a parameter whose low byte is 0", 1, 0x100, 0, 0},
        {"the low byte of a wide parameter", 1, 0x1230, 1, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const game::TrailEntry e = trail_image(c.visible, c.draw_param, 4.0f);
        const game::AfterImageRecord r = afterimage_trail_entry(e);
        EXPECT_EQ(r.visible, c.drawn);
        EXPECT_EQ(r.alpha, c.shown_byte);
        EXPECT_EQ(r.pose, e.pose);
        EXPECT_EQ(r.anim_a, 0x3F000000u);
        // Sequence, next sequence, then the byte after each: low byte first,
        // as the hero's own after-images carry theirs.
        EXPECT_EQ(r.anim_b, 0x44332211u);
        EXPECT_EQ(r.delay, 5u);
    }
    game::TrailEntry behind = trail_image(1, 48);
    behind.delay = -1;
    EXPECT_EQ(afterimage_trail_entry(behind).delay, 0xFFFFFFFFu);
}

TEST(AfterImageTrailSource, TheHerosTrailAsListOneAndItsSlots) {
    game::HeroRecord hero;
    AfterImageTrailSource source;
    // Before any throw: no class, not running, no images.
    AfterImageListView view = source.trail(hero);
    EXPECT_TRUE(view.entries.empty());
    EXPECT_EQ(view.class_id, 0u);
    EXPECT_EQ(view.enabled, 0u);

    hero.trail_entries = {trail_image(1, 48, 1.0f), trail_image(0, 23, 2.0f), trail_image(1, 23, 3.0f),
                          trail_image(1, 48, 4.0f)};
    hero.trail_class = 71;
    hero.trail_active = 1;
    view = source.trail(hero);
    ASSERT_EQ(view.entries.size(), 4u);
    EXPECT_EQ(view.class_id, 71u);
    EXPECT_EQ(view.enabled, 1u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(view.entries[i], afterimage_trail_entry(hero.trail_entries[i]));
    // The slots: list 1's shown images from slot 4 on, in their order.
    const std::array<AfterImageListView, 2> lists = {AfterImageListView{}, view};
    const auto slots = afterimage_slot_entries(lists, {std::optional<uint16_t>(0), std::optional<uint16_t>(71)});
    EXPECT_EQ(slots[4], &view.entries[0]);
    EXPECT_EQ(slots[5], &view.entries[2]);
    EXPECT_EQ(slots[6], &view.entries[3]);
    EXPECT_EQ(slots[7], nullptr);

    // The next read follows the record: the trail ended, its images gone.
    hero.trail_entries.clear();
    hero.trail_active = 0;
    view = source.trail(hero);
    EXPECT_TRUE(view.entries.empty());
    EXPECT_EQ(view.enabled, 0u);
    EXPECT_EQ(view.class_id, 71u);
}

}  // namespace
}  // namespace qz::engine
