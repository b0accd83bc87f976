// The hero's menu sequences joined to his own: from his own count on, the
// list grown to reach them, a sequence that did not load leaving its slot.
#include "qz-engine/src/menu_models/menu_models.hpp"

#include <gtest/gtest.h>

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
