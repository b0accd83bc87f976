// The hero's interaction target: the nearest shown booth or giant pad within
// reach.
#include "qz-game/src/tick/hero_interaction.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// One moby, placed by its offset from the hero. The defaults describe a shown booth, so a row
// spells out state and flags only when it tests them.
struct Placed {
    uint16_t class_id = 1135;
    float x = 0, y = 0, z = 0;
    uint8_t state = 1;
    uint16_t flags = 0;
};

TEST(HeroInteractionSearch, TheNearestShownBoothWithinReach) {
    const struct {
        const char* what;
        std::vector<Placed> mobys;  // rows 1 on; row 0 is the hero's own moby
        // The second number is the table row, so the first entry of `mobys` is {1, 1}; an empty
        // reference means no target.
        HeroSlotRef target;
    } cases[] = {
        {"none about", {}, {}},
        {"one within reach", {{1135, 1.5f, 0, 0}}, {1, 1}},
        {"the nearer of two", {{1135, 1.5f, 0, 0}, {1135, 0, -1.0f, 0}}, {1, 2}},
        {"equally near: the first", {{1135, 1.0f, 0, 0}, {1135, -1.0f, 0, 0}}, {1, 1}},
        {"exactly at the reach", {{1135, 0, 2.0f, 0}}, {1, 1}},
        {"just past the reach", {{1135, 0, 2.001f, 0}}, {}},
        {"x and y together past it", {{1135, 1.5f, 1.5f, 0}}, {}},
        {"two above", {{1135, 1.0f, 0, 2.0f}}, {1, 1}},
        {"more than two above", {{1135, 1.0f, 0, 2.01f}}, {}},
        {"two below", {{1135, 1.0f, 0, -2.0f}}, {1, 1}},
        {"more than two below", {{1135, 1.0f, 0, -2.01f}}, {}},
        {"hidden", {{1135, 1.0f, 0, 0, 1, 0x01}, {1135, 1.8f, 0, 0}}, {1, 2}},
        {"other flags do not hide it", {{1135, 1.0f, 0, 0, 1, 0x10}}, {1, 1}},
        {"a free slot", {{1135, 1.0f, 0, 0, 255}}, {}},
        {"another class", {{1134, 0.5f, 0, 0}, {1136, 0.5f, 0, 0}, {1450, 0.5f, 0, 0}, {1900, 0.5f, 0, 0}}, {}},
        {"a giant pad", {{1451, 1.0f, 0, 0}}, {1, 1}},
        {"the pad's second class", {{1899, 0, 1.0f, 0}}, {1, 1}},
        {"a nearer pad before a booth", {{1135, 1.5f, 0, 0}, {1451, 0.5f, 0, 0}}, {1, 2}},
        {"a hidden pad", {{1451, 0.5f, 0, 0, 1, 0x01}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord hero;
        // Away from the origin, so the search passes only if it measures from the hero and not
        // from zero.
        hero.position = {f(10), f(20), f(5), {}};
        hero.interaction_target = {1, 9};  // a stale target is replaced
        MobyArray table;
        table.records.resize(1 + c.mobys.size());
        table.records[0].state = 0;
        // The hero's own moby lies at distance zero, yet "none about" expects no target, so it
        // must not be picked.
        table.records[0].position = hero.position;
        for (size_t k = 0; k < c.mobys.size(); ++k) {
            const Placed& p = c.mobys[k];
            // The table already has its full size, so this reference stays valid while the row is
            // filled.
            MobyRecord& m = table.records[k + 1];
            m.class_id = p.class_id;
            m.state = p.state;
            m.flags = p.flags;
            // An offset of 2.001 in y gives 22.001 against the hero's 20, just past the reach of
            // 2. Offsets of 1.5 in both x and y are about 2.12 away, so they fail together though
            // each alone would pass.
            m.position = {f(10 + p.x), f(20 + p.y), f(5 + p.z), {}};
        }
        hero_interaction_search(hero, table);
        EXPECT_EQ(hero.interaction_target, c.target);
    }
}

}  // namespace
}  // namespace qz::game
