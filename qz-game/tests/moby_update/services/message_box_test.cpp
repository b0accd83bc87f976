#include "qz-game/src/moby_update/services/message_box.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

GameState with_texts() {
    GameState g = game_state_new();
    auto texts = std::make_shared<TextTable>();
    texts->push_back({bytes("Hello"), 5, 0});
    texts->push_back({std::vector<uint8_t>(79, 'a'), 6, 0});
    texts->push_back({std::vector<uint8_t>(80, 'b'), 7, 0});
    g.text_table = texts;
    return g;
}

TEST(MessageBox, OwnershipRules) {
    struct Case {
        const char* name;
        bool forced;
        uint32_t owner_before;
        int32_t owner, text;
        uint32_t result;
        uint32_t owner_after;
        std::string text_after;
        int32_t id_after;
        uint32_t state_after;
    };
    const Case cases[] = {
        {"free box", false, 0, 10, 5, 1, 10, "Hello", 5, 2},
        {"same owner", false, 10, 10, 5, 2, 10, "Hello", 5, 2},
        {"another owner refuses", false, 11, 10, 5, 0, 11, "old", 9, 1},
        {"forced over another owner", true, 11, 10, 5, 3, 10, "Hello", 5, 2},
        {"forced on a free box", true, 0, 6, 5, 1, 6, "Hello", 5, 2},
        {"forced by the same owner", true, 6, 6, 5, 2, 6, "Hello", 5, 2},
        {"text 0 keeps the text", false, 10, 10, 0, 2, 10, "old", 0, 2},
        {"claim with text 0", true, 0, 6, 0, 1, 6, "old", 0, 2},
        {"unknown text id", false, 0, 3, 12345, 1, 3, "Paradox! This message does not exist", 12345, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState g = with_texts();
        g.message_box_owner = c.owner_before;
        g.message_text = bytes("old");
        g.message_box_text_id = 9;
        g.message_box_state = 1;
        const uint32_t r = c.forced ? show_message_text_forced(g, c.owner, c.text) : show_message_text(g, c.owner, c.text);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(g.message_box_owner, c.owner_after);
        EXPECT_EQ(g.message_text, bytes(c.text_after));
        EXPECT_EQ(g.message_box_text_id, c.id_after);
        EXPECT_EQ(g.message_box_state, c.state_after);
    }
}

TEST(MessageBox, LongTexts) {
    GameState g = with_texts();
    show_message_text(g, 1, 6);
    EXPECT_EQ(g.message_text, std::vector<uint8_t>(79, 'a'));
    show_message_text(g, 1, 7);
    EXPECT_EQ(g.message_text, bytes("Message too long"));
}

}  // namespace
}  // namespace qz::game
