// Item sellers: the offer table, the first choice, a purchase with its
// change records (the owned and new bytes are the tick's mirrors), a price
// above the bolts, the waiting classes and the enable word, and a headless
// purchase.
#include "qz-game/src/moby_update/classes/item_seller.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint64_t kSeller = 1;

// Level 1: a class-304 seller in slot 1 offering index 1 (item 10) with a
// script in talk slot 0; item 10 costs 700 bolts; the hero has 1000 and the
// booth-enable word is set (so even offers stay).
struct SellerLevel {
    test::BoltLevel b{2, 2, 10.0f, 10.0f};
    uint64_t frame = 10;
    explicit SellerLevel(uint32_t offer = 1) {
        MobyRecord& m = b.level.table.records[kSeller];
        m.class_id = kSellerClass;
        m.state = seller_state::kChoose;
        m.position = {f(12.0f), f(10.0f), f(test::kBoltFloor), f(0)};
        m.pvars.assign(seller_pvar::kSize, 0);
        pvar_write_u32(b.level.table, kSeller, seller_pvar::kOffer, offer);
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges = {0, 0, 4, 4};
        tables->node_lists = {{InteractionEntry{5, -1, 0, 0, 0, 0, 0, 0}}};
        tables->price_table.resize(43);
        tables->price_table[10].bytes[20] = 700 & 0xff;
        tables->price_table[10].bytes[21] = 700 >> 8;
        game().level_tables = tables;
        game().interaction_slots[kSeller] = 0;
        game().owned_items.assign(37, 0);
        game().bolts = 1000;
        game().booths.enable_word = 1;
    }
    MobyRecord& moby() { return b.level.table.records[kSeller]; }
    GameState& game() { return b.level.game; }
    // Chosen and offering for one tick (the interaction block set up), then
    // the script answers `a`.
    void offer_and_answer(int16_t a) {
        tick();
        tick();
        answer(a);
    }
    void answer(int16_t a) { pvar_write_u16(b.level.table, kSeller, seller_pvar::kAnswer, static_cast<uint16_t>(a)); }
    void tick() {
        ++frame;
        ServicesContext ctx = b.context(frame);
        item_seller_update(ctx, kSeller);
    }
};

TEST(ItemSellerOffers, TheTenItemsAndNothingBeyond) {
    const std::array<uint8_t, 10> items = {19, 10, 11, 16, 17, 15, 21, 20, 25, 9};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(item_seller_offer_item(i), items[i]) << i;
    for (uint32_t i : {10u, 11u, 0x7fffffffu, 0xffffffffu}) EXPECT_EQ(item_seller_offer_item(i), std::nullopt) << i;
}

TEST(ItemSellerChoice, OwnedItemOrNoScriptEndsAndOtherClassesWait) {
    const struct {
        const char* what;
        uint16_t class_id;
        uint32_t offer;
        bool owned;
        bool script;
        uint8_t state;
    } cases[] = {
        {"offering", kSellerClass, 1, false, true, seller_state::kOffering},
        {"already owned", kSellerClass, 1, true, true, seller_state::kDone},
        {"no script", kSellerClass, 1, false, false, seller_state::kDone},
        {"offer above 9 with a script", kSellerClass, 11, false, true, seller_state::kOffering},
        {"no offer with a script", kSellerClass, 0xffffffffu, false, true, seller_state::kOffering},
        {"another class", 1456, 1, false, true, seller_state::kWaitOwned},
        {"another class, owned", 1456, 1, true, false, seller_state::kWaitOwned},
    };
    for (const auto& c : cases) {
        SellerLevel l(c.offer);
        l.moby().class_id = c.class_id;
        if (c.owned) l.game().owned_items[10] = 1;
        if (!c.script) l.game().interaction_slots.clear();
        l.tick();
        EXPECT_EQ(l.moby().state, c.state) << c.what;
    }
}

TEST(ItemSellerSale, APurchaseGivesTheItemTakesThePriceAndTellsTheEngine) {
    SellerLevel l;
    l.tick();
    ASSERT_EQ(l.moby().state, seller_state::kOffering);
    l.tick();
    EXPECT_EQ(pvar_read_word(l.b.level.table, kSeller, seller_pvar::kReach).to_host(), 1.9f);
    EXPECT_EQ(l.moby().state, seller_state::kOffering) << "no answer yet";
    l.answer(kSellerAccepted);
    l.game().help_state.open = 1;
    l.tick();
    EXPECT_EQ(l.moby().state, seller_state::kSold);
    EXPECT_EQ(l.game().owned_items[10], 1);
    EXPECT_EQ(l.b.level.hero.owned_items[10], 1);
    EXPECT_EQ(l.game().bolts, 300);
    ASSERT_EQ(l.game().sellers.hud_requests.size(), 1u);
    EXPECT_EQ(l.game().sellers.hud_requests[0], (HudRequest{2, 10}));
    ASSERT_EQ(l.game().item_events.size(), 1u);
    EXPECT_EQ(l.game().item_events[0], (ItemEvent{4, 10, kSeller}));
    EXPECT_EQ(l.game().help_state.open, 0) << "the dialogue closed";
    // The mirrors are replaced before the next tick: the records carry the sale.
    const std::vector<ProgressChange> records = {{ProgressKind::Acquired, 1, 0, 10, 0},
                                                 {ProgressKind::Owned, 1, 0, 10, 0}};
    EXPECT_EQ(l.game().change_log, records);

    l.game().sellers.freeze_word = 1;
    l.tick();
    EXPECT_EQ(l.moby().state, seller_state::kSold) << "frozen: the request waits";
    EXPECT_TRUE(l.game().flow_requests.empty());
    l.game().sellers.freeze_word = 0;
    l.tick();
    EXPECT_EQ(l.moby().state, seller_state::kDone);
    ASSERT_EQ(l.game().flow_requests.size(), 1u);
    EXPECT_EQ(l.game().flow_requests[0].kind, 5u);
    l.tick();
    EXPECT_EQ(l.game().bolts, 300) << "sold once";
}

// The sale closes an open dialogue: a help message (kind 1) whose entry's
// voice is the one speaking (its value + 30000) is told to stop (mode 5)
// unless it is already stopping (6, 7); the record is cleared either way.
// A closed record is left as it is.
TEST(ItemSellerSale, TheSaleClosesTheOpenDialogue) {
    const struct {
        const char* what;
        uint8_t open;
        uint32_t kind, talk_value, talk_state;
        uint32_t state_after;
        bool cleared;
    } cases[] = {
        {"the voice speaking", 1, 1, 30007, 2, 5, true},
        {"already stopping (6)", 1, 1, 30007, 6, 6, true},
        {"already stopping (7)", 1, 1, 30007, 7, 7, true},
        {"another voice", 1, 1, 30008, 2, 2, true},
        {"not a help message", 1, 2, 30007, 2, 2, true},
        {"no dialogue open", 0, 1, 30007, 2, 2, false},
    };
    for (const auto& c : cases) {
        SellerLevel l;
        HelpState& h = l.game().help_state;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{0xffff, 7});
        h.entry_index = 1;
        h.open = c.open;
        h.kind = c.kind;
        h.after_kind = 9;
        h.reset_word = 3;
        h.talk_value = c.talk_value;
        h.talk_state = c.talk_state;
        l.offer_and_answer(kSellerAccepted);
        l.tick();
        ASSERT_EQ(l.moby().state, seller_state::kSold) << c.what;
        EXPECT_EQ(h.talk_state, c.state_after) << c.what;
        EXPECT_EQ(h.open, 0) << c.what;
        EXPECT_EQ(h.kind, c.cleared ? 0u : c.kind) << c.what;
        EXPECT_EQ(h.after_kind, c.cleared ? 0u : 9u) << c.what;
        EXPECT_EQ(h.reset_word, c.cleared ? -1 : 3) << c.what;
    }
}

// The owned and new bytes are written only where their lists reach the
// item; the sale, its records and its price go ahead either way.
TEST(ItemSellerSale, AShortOwnedListIsNotWritten) {
    SellerLevel l;
    l.game().owned_items.assign(10, 0);  // items 0..9: item 10 lies beyond
    l.offer_and_answer(kSellerAccepted);
    l.tick();
    EXPECT_EQ(l.moby().state, seller_state::kSold);
    EXPECT_EQ(l.game().owned_items, std::vector<uint8_t>(10, 0));
    EXPECT_EQ(l.b.level.hero.owned_items[10], 1);
    EXPECT_EQ(l.game().bolts, 300);
    EXPECT_EQ(l.game().change_log.size(), 2u);
}

TEST(ItemSellerSale, ThePriceIsTakenEvenAboveTheBolts) {
    const struct {
        int32_t bolts;
        uint32_t offer;
        int32_t after;
    } cases[] = {{100, 1, -600}, {0, 1, -700}, {700, 1, 0}, {50, 0, 50}};  // item 19 has no price
    for (const auto& c : cases) {
        SellerLevel l(c.offer);
        l.game().bolts = c.bolts;
        l.offer_and_answer(kSellerAccepted);
        l.tick();
        EXPECT_EQ(l.moby().state, seller_state::kSold) << c.bolts;
        EXPECT_EQ(l.game().bolts, c.after) << c.bolts;
    }
    // No price table at all costs nothing.
    SellerLevel none;
    auto unpriced = std::make_shared<TalkTables>(*none.game().level_tables);
    unpriced->price_table.clear();
    none.game().level_tables = unpriced;
    none.offer_and_answer(kSellerAccepted);
    none.tick();
    EXPECT_EQ(none.game().bolts, 1000);
    // A table that ends just before the item has no entry for it either.
    SellerLevel short_table;
    auto ten = std::make_shared<TalkTables>(*short_table.game().level_tables);
    ten->price_table.resize(10);
    short_table.game().level_tables = ten;
    short_table.offer_and_answer(kSellerAccepted);
    short_table.tick();
    EXPECT_EQ(short_table.moby().state, seller_state::kSold);
    EXPECT_EQ(short_table.game().bolts, 1000);
}

TEST(ItemSellerSale, AnOfferAboveNineOrAnotherAnswerNeverSells) {
    const struct {
        uint32_t offer;
        int16_t answer;
    } cases[] = {{10, 2}, {0xffffffffu, 2}, {1, 1}, {1, 3}, {1, -2}};
    for (const auto& c : cases) {
        SellerLevel l(c.offer);
        l.offer_and_answer(c.answer);
        l.tick();
        EXPECT_EQ(l.moby().state, seller_state::kOffering) << c.offer << " " << c.answer;
        EXPECT_EQ(l.game().bolts, 1000);
        EXPECT_TRUE(l.game().change_log.empty());
    }
}

TEST(ItemSellerWait, AWaitingSellerGoesOnceTheItemIsOwned) {
    SellerLevel l;
    l.moby().class_id = 1456;
    l.moby().state = seller_state::kWaitOwned;
    l.tick();
    EXPECT_EQ(l.moby().state, seller_state::kWaitOwned);
    l.game().owned_items[10] = 1;
    l.tick();
    EXPECT_EQ(l.moby().state, moby_state::kRemovedStatic);
}

TEST(ItemSellerEnable, AnEvenOfferWithoutTheEnableWordIsRemoved) {
    const struct {
        uint32_t offer;
        uint32_t enable;
        uint64_t block;
        bool removed;
    } cases[] = {
        {0, 0, seller_pvar::kSize, true},  {2, 0, seller_pvar::kSize, true},   {1, 0, seller_pvar::kSize, false},          {0, 1, seller_pvar::kSize, false},
        {8, 0, 128, true},    {0xffffffffu, 0, seller_pvar::kSize, false},
    };
    for (const auto& c : cases) {
        SellerLevel l(c.offer);
        l.moby().pvars.resize(c.block);
        l.game().booths.enable_word = c.enable;
        l.moby().state = seller_state::kDone;
        l.tick();
        EXPECT_EQ(l.moby().state == moby_state::kRemovedStatic, c.removed) << c.offer << " " << c.enable;
    }
    // A block too short for the offer skips the check; state 3 reads nothing.
    SellerLevel s(0);
    s.moby().pvars.resize(seller_pvar::kSize - 1);
    s.game().booths.enable_word = 0;
    s.moby().state = seller_state::kDone;
    s.tick();
    EXPECT_EQ(s.moby().state, seller_state::kDone);
}

// ---- Headless: a purchase ------------------------------------------------------

void seller_run_tick(SellerLevel& l, uint64_t t) {
    if (t == 30) l.answer(kSellerAccepted);
    l.game().sellers.freeze_word = t >= 31 && t < 40 ? 1 : 0;
    l.tick();
}

void seller_run_digest(Digest& d, const SellerLevel& l) { test::digest_fields(d, l.b.level); }

const test::GoldenDigests kSellerGoldens[] = {
    {"SellerRun.Purchase", 60, 0x11abf5301040adba,
     {0x71acd838d22e1cfa, 0xae65ea4a58d7f0b5}},
};

TEST(SellerRun, APurchaseIsRepeatableAndPinned) {
    const auto build = [] { return SellerLevel{}; };
    const auto first = test::run_headless(build, seller_run_tick, seller_run_digest, 60);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, seller_run_tick, seller_run_digest, 60)));
    EXPECT_TRUE(test::matches_golden(kSellerGoldens, "SellerRun.Purchase", first));
}

}  // namespace
}  // namespace qz::game
