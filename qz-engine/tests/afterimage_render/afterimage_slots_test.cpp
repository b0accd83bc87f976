// The after-image slots: which shown entry of which list each of the eight
// slots holds, and the instance rows an entry is drawn at.
#include "qz-engine/src/afterimage_render/afterimage_slots.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qz::engine {
namespace {

// The delay of an entry is its index in the list, and hidden entries take a number too: {1, 0, 1}
// gives delays 0, 1, 2, of which 0 and 2 are shown. as_slots reads that number back to say which
// entry a slot holds.
std::vector<game::AfterImageRecord> as_list(std::initializer_list<uint32_t> visible) {
    std::vector<game::AfterImageRecord> out;
    uint32_t tag = 0;
    for (uint32_t v : visible) {
        game::AfterImageRecord r;
        r.visible = v;
        r.delay = tag++;  // tells the entries apart
        out.push_back(r);
    }
    return out;
}

// The delay of each slot's entry, -1 for a hidden slot.
std::array<int, 8> as_slots(const std::array<AfterImageListView, 2>& lists,
                            const std::array<std::optional<uint16_t>, 2>& copies) {
    std::array<int, 8> out{};
    const auto slots = afterimage_slot_entries(lists, copies);
    // as_list counts its delays from 0, so -1 cannot be mistaken for an entry.
    for (size_t h = 0; h < 8; ++h) out[h] = slots[h] ? static_cast<int>(slots[h]->delay) : -1;
    return out;
}

TEST(AfterImageSlots, ShownEntriesOfEnabledListsWhoseCopyShowsTheirClass) {
    // The shown entries are 0, 2, 3, 4 and 5. List 0 has slots 0 to 3, so entry 5 finds no place
    // and must not spill into slot 4, where list 1 begins.
    const auto hero = as_list({1, 0, 1, 1, 1, 1});  // five shown, one not
    const auto trail = as_list({1, 1});
    const std::optional<uint16_t> hero_copy = 0, trail_copy = 71;
    struct Case {
        const char* what;
        uint8_t hero_enabled, trail_enabled;
        std::optional<uint16_t> copy0, copy1;
        uint16_t trail_class;
        std::array<int, 8> want;
    };
    const Case cases[] = {
        {"both lists", 1, 1, hero_copy, trail_copy, 71, {0, 2, 3, 4, 0, 1, -1, -1}},
        {"the hero's list not enabled", 0, 1, hero_copy, trail_copy, 71, {-1, -1, -1, -1, 0, 1, -1, -1}},
        {"enabled 2 is not 1", 2, 1, hero_copy, trail_copy, 71, {-1, -1, -1, -1, 0, 1, -1, -1}},
        {"no class-71 copy", 1, 1, hero_copy, std::nullopt, 71, {0, 2, 3, 4, -1, -1, -1, -1}},
        {"a copy of another class", 1, 1, hero_copy, uint16_t{70}, 71, {0, 2, 3, 4, -1, -1, -1, -1}},
        {"the list names another class", 1, 1, hero_copy, trail_copy, 72, {0, 2, 3, 4, -1, -1, -1, -1}},
        {"no hero copy", 1, 0, std::nullopt, trail_copy, 71, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // The trail's class and the class of its copy have to agree: 71 with 71 fills slots 4 and
        // 5, while 70 with 71 or 71 with 72 leaves them hidden.
        const std::array<AfterImageListView, 2> lists{AfterImageListView{hero, 0, c.hero_enabled},
                                                      AfterImageListView{trail, c.trail_class, c.trail_enabled}};
        EXPECT_EQ(as_slots(lists, {c.copy0, c.copy1}), c.want) << c.what;
    }
    // Default views have no entries, so all eight slots stay hidden although both copies are
    // present.
    const std::array<AfterImageListView, 2> empty{};
    EXPECT_EQ(as_slots(empty, {hero_copy, trail_copy}), (std::array<int, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(AfterImageSlots, TheHerosListIsHisAfterImagesWhileTheyRun) {
    game::HeroRecord hero;
    hero.afterimages = as_list({1, 1, 1});
    hero.afterimages_active = 1;
    const AfterImageListView v = hero_afterimage_list(hero);
    EXPECT_EQ(v.entries.size(), 3u);
    // The same data pointer means the view borrows the record's vector, so it must not be used
    // after that vector reallocates or is destroyed.
    EXPECT_EQ(v.entries.data(), hero.afterimages.data());
    EXPECT_EQ(v.class_id, 0u);
    EXPECT_EQ(v.enabled, 1u);
}

TEST(AfterImageRows, TheAxesScaledIntoRenderAxesAndThePosition) {
    using formats::Ps2Float;
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    game::AfterImageRecord e;
    // Each row carries a 9 as its fourth component, so one copied through would show up: the
    // expected rows end in 0, 0, 0 and 1.
    e.pose[0] = {f(1), f(2), f(3), f(9)};
    e.pose[1] = {f(-4), f(5), f(-6), f(9)};
    e.pose[2] = {f(0.5f), f(0), f(-0.25f), f(9)};
    e.pose[3] = {f(10), f(20), f(30), f(9)};
    // A scale of 2048 doubles the axes and 1024 leaves them as they are. Each row goes from (x, y,
    // z) to (x, z, -y), so (1, 2, 3) becomes (2, 6, -4) here.
    const auto rows = afterimage_instance_rows(e, 2048.0f);
    EXPECT_EQ(rows[0], (std::array<float, 4>{2, 6, -4, 0}));
    EXPECT_EQ(rows[1], (std::array<float, 4>{-8, -12, -10, 0}));
    // The comparison treats -0.0f and 0.0f as equal, so the sign of this zero is not checked.
    EXPECT_EQ(rows[2], (std::array<float, 4>{1, -0.5f, -0.0f, 0}));
    EXPECT_EQ(rows[3], (std::array<float, 4>{10, 30, -20, 1})) << "the position is not scaled";
    const auto unit = afterimage_instance_rows(e, 1024.0f);
    EXPECT_EQ(unit[0], (std::array<float, 4>{1, 3, -2, 0}));
}

}  // namespace
}  // namespace qz::engine
