/*
 * Checks the life of the message box from a post to its release. A post names an owner and a text
 * id; it claims the box or is refused, copies the text and sets a count of 2. The frame step
 * lowers that count once a run, frees the box when it runs out and decides whether the box shows.
 * Both sides work on the same fields of the game state, so the last test alternates them, step
 * first and post second.
 */
#include "qz-game/src/moby_update/services/message_box.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
namespace {

// The view of a literal leaves out its closing zero, so the expected texts carry no terminator.
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Ids 6 and 7 are 79 and 80 bytes long, the two sides of the length limit.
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
    // The result is 0 for a refusal, 1 for claiming a free box, 2 for the owner posting again and
    // 3 for taking it from someone else. Text id 0 still claims the box and sets the count to 2,
    // but leaves the old text in place.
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
        // The box starts with values that no successful post leaves behind, a text id of 9 and a
        // count of 1, so a refused post can be seen to change nothing.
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
    // The same owner posts again, so the call isn't refused and the 80 bytes reach the length
    // check, where a fixed notice replaces them.
    show_message_text(g, 1, 7);
    EXPECT_EQ(g.message_text, bytes("Message too long"));
}

// The frame hook's count down, one step from each state that matters.
TEST(MessageBoxFrameStep, TheCountDownFreesTheBoxAndSaysWhetherItShows) {
    struct Case {
        const char* name;
        uint32_t hero_state;
        uint32_t state, owner;
        int32_t text;
        uint8_t showing_before;
        uint32_t state_after, owner_after;
        uint8_t showing;
    };
    // Hero states 29 and 50 stop the count and hide the box without freeing it. Their neighbours
    // 28, 30, 49 and 51 are listed to show that these are two single values, not a range.
    const Case cases[] = {
        {"just posted: one more run", 0, 2, 10, 5, 0, 1, 10, 1},
        {"not posted again: freed", 0, 1, 10, 5, 1, 0, 0, 0},
        {"free box stays free", 0, 0, 0, 5, 1, 0, 0, 0},
        {"an owner at count 0 is let go", 0, 0, 7, 5, 1, 0, 0, 0},
        {"claimed with text 0: held, not shown", 0, 2, 6, 0, 1, 1, 6, 0},
        {"a longer count", 12, 5, 11, 9, 0, 4, 11, 1},
        {"hero state 29: kept, not shown", 29, 2, 10, 5, 1, 2, 10, 0},
        {"hero state 50: kept, not shown", 50, 1, 10, 5, 1, 1, 10, 0},
        {"hero state 28 counts", 28, 1, 10, 5, 1, 0, 0, 0},
        {"hero state 51 counts", 51, 2, 10, 5, 0, 1, 10, 1},
        {"hero state 30 counts", 30, 2, 10, 5, 0, 1, 10, 1},
        {"hero state 49 counts", 49, 2, 10, 5, 0, 1, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState g = game_state_new();
        g.message_box_state = c.state;
        g.message_box_owner = c.owner;
        g.message_box_text_id = c.text;
        // Each row starts with the opposite of the flag it expects, so a step that forgets to
        // write the flag fails in every row.
        g.message_showing = c.showing_before;
        // No row uses 99 as an owner, so this field can only match if the step wrote it, and did
        // so after freeing the box.
        g.message_box_owner_seen = 99;
        g.message_text = bytes("kept");
        message_box_frame_step(g, c.hero_state);
        EXPECT_EQ(g.message_box_state, c.state_after);
        EXPECT_EQ(g.message_box_owner, c.owner_after);
        EXPECT_EQ(g.message_showing, c.showing);
        EXPECT_EQ(g.message_box_owner_seen, c.owner_after) << "the owner the hook saw";
        EXPECT_EQ(g.message_box_text_id, c.text) << "the text id is left";
        EXPECT_EQ(g.message_text, bytes("kept"));
    }
}

// A post lasts two moby runs: the run that posts and the next; an owner that
// posts every run keeps the box, and another owner gets it once it is freed.
TEST(MessageBoxFrameStep, APostLastsTwoRunsUnlessPostedAgain) {
    GameState g = with_texts();
    std::vector<std::pair<uint32_t, uint8_t>> seen;  // owner and showing, after each step
    for (int run = 0; run < 6; ++run) {
        // The step comes before the post, as the counts assume. Owner 10 posts last in run 1; run
        // 2 still shows the box and refuses owner 11, and the step of run 3 frees it.
        message_box_frame_step(g, 0);
        seen.emplace_back(g.message_box_owner, g.message_showing);
        if (run < 2) {
            EXPECT_EQ(show_message_text(g, 10, 5), run == 0 ? 1u : 2u) << run;
        } else {
            // The expected results are 0 in run 2 while owner 10 holds the box, 1 in run 3 when
            // owner 11 claims it, and 2 in runs 4 and 5.
            EXPECT_EQ(show_message_text(g, 11, 6), run == 2 ? 0u : 1u + (run > 3 ? 1u : 0u)) << run;
        }
    }
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {{0, 0}, {10, 1}, {10, 1}, {0, 0}, {11, 1}, {11, 1}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qz::game
