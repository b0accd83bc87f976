// What the game asks of the HUD: the event ring's running index and its
// bound, the sellers' requests turned into the item's meter, and the frame's
// lists emptied when the next moby run starts, so that a long headless run
// keeps them bounded.
#include "qz-game/src/game_state/hud_asks.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/hud_state.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game {
namespace {

// The HUD takes the events after the last index it saw: the indices run on
// by one, and only the newest kHudEventsKept stay.
TEST(HudAsks, TheEventRingRunsItsIndexAndKeepsTheNewest) {
    struct Row {
        uint64_t pushed;
        size_t kept;
        uint64_t first, last;
    };
    for (const Row& row : {Row{1, 1, 1, 1}, Row{kHudEventsKept, kHudEventsKept, 1, kHudEventsKept},
                           Row{kHudEventsKept + 1, kHudEventsKept, 2, kHudEventsKept + 1},
                           Row{500, kHudEventsKept, 500 - kHudEventsKept + 1, 500}}) {
        HudAsks asks;
        for (uint64_t k = 0; k < row.pushed; ++k) {
            HudCommand c;
            c.value = static_cast<int32_t>(k);
            push_hud_event(asks, c);
        }
        ASSERT_EQ(asks.events.size(), row.kept) << row.pushed;
        EXPECT_EQ(asks.events.front().first, row.first) << row.pushed;
        EXPECT_EQ(asks.events.back().first, row.last) << row.pushed;
        EXPECT_EQ(asks.events.back().second.value, static_cast<int32_t>(row.pushed - 1)) << "the newest last";
        EXPECT_EQ(asks.next_event, row.pushed + 1);
    }
}

// A price table whose record for item `item` gives the ammunition limit.
std::shared_ptr<const TalkTables> tables_with_limit(size_t items, uint8_t item, uint16_t limit) {
    auto t = std::make_shared<TalkTables>();
    t->price_table.resize(items);
    t->price_table[item].bytes[14] = static_cast<uint8_t>(limit);
    t->price_table[item].bytes[15] = static_cast<uint8_t>(limit >> 8);
    return t;
}

// A sale's request {2, item} becomes the item's held meter with the limit of
// its price record (0 past the table); requests of other kinds, and values
// no item has, are dropped; the sellers' list is emptied.
TEST(HudAsks, TheSellersRequestsBecomeTheItemsMeter) {
    GameState g = game_state_new();
    g.level_tables = tables_with_limit(20, 16, 300);
    // 20 is the table's length, 255 the largest item a byte holds.
    g.sellers.hud_requests = {{2, 16}, {1, 16}, {2, 30}, {2, 256}, {2, 20}, {2, 255}};
    hud_asks_new_frame(g);
    EXPECT_TRUE(g.sellers.hud_requests.empty());
    ASSERT_EQ(g.hud_asks.events.size(), 4u);
    EXPECT_EQ(g.hud_asks.events[0].second.request, hud_requests::held_item(16, 300));
    EXPECT_EQ(g.hud_asks.events[1].second.request, hud_requests::held_item(30, 0)) << "past the price table";
    EXPECT_EQ(g.hud_asks.events[2].second.request, hud_requests::held_item(20, 0)) << "just past the price table";
    EXPECT_EQ(g.hud_asks.events[3].second.request, hud_requests::held_item(255, 0)) << "the last byte's item";
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(g.hud_asks.events[k].first, k + 1);
}

// Run on the HUD, the sale's event opens slot 0 with the item's meter,
// showing its count up to the limit, and it stays open.
TEST(HudAsks, TheSalesEventOpensTheItemsMeterOnTheHud) {
    HudState s = hud_state_new(HudData{});
    HudFrameInput in = hud_substate_init();
    in.ammo[16] = 450;
    const HudCommand sale[] = {hud_item_obtained_event(16, 300)};
    hud_run_commands(s, sale);
    for (int k = 0; k < 400; ++k) hud_update(s, in);
    const MeterSlot& slot = s.slots[0];
    EXPECT_EQ(slot.shown_key.kind, meter_kind::kItemAmmo);
    EXPECT_EQ(slot.shown_key.index, 16);
    EXPECT_EQ(slot.shown, 300) << "the count up to the limit";
    EXPECT_GT(slot.fade_box, 0) << "still open after 400 ticks";
}

// The next run's start empties the last frame's draw, text, sprite and
// countdown lists; the events, the block and the two requests stay.
TEST(HudAsks, TheNextFrameEmptiesTheFramesLists) {
    GameState g = game_state_new();
    g.hud_asks.draws.resize(3);
    g.hud_asks.texts.resize(2);
    g.hud_asks.sprites.resize(4);
    g.hud_asks.quads.resize(5);
    g.countdown_texts.resize(6);
    push_hud_event(g.hud_asks, HudCommand{hud_command::kUnhideItem});
    g.hud_asks.block.progress = 3;
    g.hud_asks.number = {4, 5, 6};
    g.hud_asks.hidden = {1, 77};
    const HudAsks before = g.hud_asks;
    hud_asks_new_frame(g);
    EXPECT_TRUE(g.hud_asks.draws.empty());
    EXPECT_TRUE(g.hud_asks.texts.empty());
    EXPECT_TRUE(g.hud_asks.sprites.empty());
    EXPECT_TRUE(g.hud_asks.quads.empty());
    EXPECT_TRUE(g.countdown_texts.empty());
    EXPECT_EQ(g.hud_asks.events, before.events);
    EXPECT_EQ(g.hud_asks.block, before.block);
    EXPECT_EQ(g.hud_asks.number, before.number);
    EXPECT_EQ(g.hud_asks.hidden, before.hidden);
}

// Every tick class code asks for a countdown, a sale, a draw and a text: the
// lists hold one tick's worth after each tick and the event ring stops at
// its bound, over 10,000 ticks. Two runs give the same digests, pinned.
auto build_asking_level = [] {
    auto l = test::TickLevel::make(40);
    l->game().level_tables = tables_with_limit(20, 16, 300);
    auto run = l->hooks.moby_frame_hook;
    test::TickLevel* level = l.get();
    l->hooks.moby_frame_hook = [run, level](MobyArray& table, Play& play, uint32_t& seed, const CameraOutput& view,
                                            const CollisionWorld& w, uint64_t frame) {
        run(table, play, seed, view, w, frame);
        GameState& g = level->game();
        ServicesContext ctx = services_context_new(table, play.tick.hero, seed, *level->level.classes, g, frame);
        push_countdown_text(ctx, static_cast<int32_t>(36000 - frame % 36000), 250, 350, 0x804040FF'80C0C0C0ull);
        g.sellers.hud_requests.push_back({2, 16});
        g.hud_asks.draws.emplace_back();
        g.hud_asks.texts.emplace_back();
    };
    return l;
};

TEST(HudAsks, TheListsStayBoundedOverALongRun) {
    constexpr uint64_t kTicks = 10000;
    auto l = build_asking_level();
    for (uint64_t t = 0; t < kTicks; ++t) {
        l->tick();
        const GameState& g = l->game();
        ASSERT_EQ(g.countdown_texts.size(), 1u) << t;
        ASSERT_EQ(g.sellers.hud_requests.size(), 1u) << t;
        ASSERT_EQ(g.hud_asks.draws.size(), 1u) << t;
        ASSERT_EQ(g.hud_asks.texts.size(), 1u) << t;
        ASSERT_EQ(g.hud_asks.events.size(), std::min<uint64_t>(t, kHudEventsKept)) << t;
    }
    EXPECT_EQ(l->game().hud_asks.next_event, kTicks) << "one sale's event a tick after the first";
}

const test::GoldenDigests kHudAsksGoldens[] = {
    {"HudAsks.AskingRunDigestsArePinned", 300, 0x56f238563e418671,
     {0x5a3bc0e601e4bcb3, 0x2d662cb164fa724b, 0x8ac39e6d46cae589, 0x7f2908b6d73e02b6, 0x024d2a7ba81d5638,
      0xe410f23acf97b0c4}},
};

TEST(HudAsks, AskingRunDigestsArePinned) {
    auto tick = [](std::unique_ptr<test::TickLevel>& l, uint64_t) { l->tick(); };
    const auto pinned = test::run_headless(build_asking_level, tick, 300);
    EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build_asking_level, tick, 300)));
    EXPECT_TRUE(test::matches_golden(kHudAsksGoldens, "HudAsks.AskingRunDigestsArePinned", pinned));
}

}  // namespace
}  // namespace qz::game
