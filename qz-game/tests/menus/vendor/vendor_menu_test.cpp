// The vendor over tables built in code: the offer list (a damaged save's
// ids skipped), the opening, the carousel and the short list, the popup's
// quantity under a held button, the prices and purchases, the exit into a
// demonstration, the salesman's lines, and a headless run of 600 steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qz-game/src/menus/vendor/vendor_menu.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/vendor_animator_fakes.hpp"

namespace qz::game::vendor {
namespace {

// Item i: price 100 i (alternative 50 i), ammunition at 2 bolts a unit (3 in
// mode 1) for even items, at most 40; the ticker text 30000 + i; every
// third item has demonstration scene i.
VendorTables vendor_test_tables(bool with_classes = true) {
    VendorTables t;
    // Ids run from 0 to 36, so the lists filled here get 37 entries. Odd ids keep the default
    // ammunition figures, which leaves them without an ammunition offer; tests pick an odd id when
    // an offer must vanish once its item is owned.
    for (int32_t i = 0; i < 37; ++i) {
        ItemPriceRecord r;
        r.price = 100 * i;
        r.alt_price = 50 * i;
        if (i % 2 == 0) {
            r.ammo_unit_price = {2, 3, 0};
            r.max_ammo = 40;
        }
        t.prices.push_back(r);
        t.item_ticker_texts.push_back(30000 + i);
    }
    VendorLayout layout;
    for (int32_t i = 0; i < 37; ++i) layout.demo_scenes[static_cast<size_t>(i)] = i % 3 == 0 ? i : -1;
    layout.talk_thresholds = {4, 4, 4, 4, 4, 4};
    t.layout = layout;
    t.classes = new_vendor_class_cell();
    // Without classes the cell still exists but its popup and salesman stay empty, which is the
    // case the silent vendor test needs.
    if (with_classes) {
        t.classes->popup = VendorClassAnim{{{5, 1.0f, {}}, {3, 1.0f, {}}}};
        VendorClassAnim salesman;
        // Ten sequences reach up to number 9, the highest one the tests expect to be played. The
        // frame times are sixteenths, so 0, 32, 64 and 96 read as positions 0, 2, 4 and 6, and a
        // talk threshold of 4 falls on the third frame.
        for (uint32_t k = 0; k < 10; ++k) salesman.sequences.push_back({4, 1.0f, {0, 32, 64, 96}});
        t.classes->salesman = salesman;
    }
    return t;
}

// The vendor slot list from bytes (255 after them).
StartState vendor_test_game(std::initializer_list<uint8_t> slots, int32_t bolts = 1000) {
    StartState g;
    // A 255 ends the slot list, so a byte placed after one is ignored. In a slot byte the low six
    // bits are the item id and 0x40 marks it as owned, which turns the offer from the weapon into
    // its ammunition. The loop below does not check its index, so pass no more bytes than the
    // array holds.
    g.quick_select.fill(255);
    size_t k = 0;
    for (const uint8_t b : slots) g.quick_select[k++] = b;
    g.bolts = bolts;
    return g;
}

// Keeps the game, seed, texts and animator alive beside the menu, so what one step changes, such
// as bolts spent or a random draw, is what the next step and the test's checks see.
struct VendorRig {
    StartState game;
    ProgressItemTables items;
    ProgressReport give;
    // Messages 20319 and 20320 are the ticker's answers to a purchase and to a lack of bolts;
    // 30004 is the ticker text that the test tables give item 4.
    HudData texts = test::menu_fixture_data({test::menu_message(20319, "THANKS"), test::menu_message(20320, "NO BOLTS"),
                                             test::menu_message(30004, "FOUR")});
    uint32_t seed = 12345;
    test::RecordingVendorAnimator animator;
    VendorMenu menu;
    VendorFrameOut opened;

    explicit VendorRig(StartState g, uint8_t mode = 0, bool classes = true) : game(std::move(g)) {
        // Reads the member and not the parameter, which has already been moved from.
        menu = vendor_menu_open(vendor_test_tables(classes), game, mode, opened);
    }
    // Takes pressed before held, while the pad it builds has held first. A button reported as
    // pressed in two steps running acts only in the first, so tests put a step without it between
    // two presses.
    VendorFrameOut step(uint32_t pressed = 0, uint32_t held = 0) {
        return vendor_menu_step(menu, {held, pressed}, {game, items, give, texts, seed, animator});
    }
    // Through the start delay and the opening.
    void open() {
        // In mode 0 the delay and the opening take 4 + 40 = 44 steps. The limit of 60 keeps a menu
        // that never leaves state 0 from hanging the test.
        for (int k = 0; k < 60 && menu.state == 0; ++k) step();
    }
    std::string ticker() const { return std::string(menu.ticker.begin(), menu.ticker.end()); }
};

// The ammunition line's figures for the offer under the cursor: only an
// ammunition offer that exists has them; an item without a price record has
// no maximum.
TEST(VendorAmmoInfo, OnlyAnAmmunitionOfferUnderTheCursor) {
    StartState game = vendor_test_game({});
    game.ammo[4] = 17;
    game.ammo[6] = 3;
    struct Case {
        const char* what;
        std::vector<VendorOffer> offers;
        uint64_t cursor;
        bool priced;
        std::optional<VendorAmmoInfo> want;
    };
    // An offer is written as item id, then 1 for ammunition or 0 for the weapon. The expected
    // figures are the ammunition carried, the item id and the maximum: 17 of at most 40 for item
    // 4. The last case leaves the tables empty, so the maximum falls back to 0 while the other two
    // figures remain.
    const Case cases[] = {
        {"no offers", {}, 0, true, std::nullopt},
        {"the cursor past the list", {{4, 1, 0}}, 1, true, std::nullopt},
        {"a weapon", {{4, 1, 0}, {6, 0, 0}}, 1, true, std::nullopt},
        {"ammunition", {{6, 0, 0}, {4, 1, 0}}, 1, true, VendorAmmoInfo{17, 4, 40}},
        {"ammunition without a price record", {{6, 1, 0}}, 0, false, VendorAmmoInfo{3, 6, 0}},
    };
    for (const Case& c : cases) {
        VendorMenu m;
        if (c.priced) m.tables = vendor_test_tables();
        m.offers = c.offers;
        m.cursor = c.cursor;
        EXPECT_EQ(vendor_ammo_info(m, game), c.want) << c.what;
    }
}

TEST(VendorOffers, FromTheSlotListThenTheOwnedItems) {
    struct Case {
        std::initializer_list<uint8_t> slots;
        std::vector<uint8_t> owned;
        uint8_t mode;
        std::vector<VendorOffer> offers;
    };
    // Mode 0 lists weapons and ammunition, mode 1 ammunition only, which is why 7 disappears in
    // the second case. In the damaged list 0x3F and 0x3E are ids 63 and 62; they and 37 are passed
    // over without ending the list, so 2 is still found. An owned item adds an ammunition offer
    // only if its id is not listed yet and it has an ammunition price.
    const Case cases[] = {
        {{0x40 | 4, 7, 0x40 | 5}, {}, 0, {{4, 1, 0}, {7, 0, 0}}},  // 5 has no ammunition price
        {{0x40 | 4, 7}, {}, 1, {{4, 1, 0}}},
        {{0x40 | 4, 255, 6}, {}, 0, {{4, 1, 0}}},
        {{0x40 | 0x3F, 0x3E, 0x40 | 37, 2}, {}, 0, {{2, 0, 0}}},  // ids above 36 from a damaged save
        {{2}, {2, 8, 9}, 0, {{2, 0, 0}, {8, 1, 0}}},              // 2 listed already, 9 has no price
        {{}, {36}, 1, {{36, 1, 0}}},
    };
    for (const Case& c : cases) {
        StartState g = vendor_test_game(c.slots);
        for (const uint8_t i : c.owned) g.owned_items[i] = 1;
        VendorMenu m;
        m.tables = vendor_test_tables();
        EXPECT_EQ(build_vendor_offers(g, m, c.mode), c.offers);
    }
    // Twelve slot bytes and no end mark: all of them.
    StartState full;
    // These bytes lack the 0x40 mark, so mode 0 turns each of them into a weapon offer. The count
    // shows that reading stops at the twelfth slot even when no 255 does it.
    for (uint8_t k = 0; k < 12; ++k) full.quick_select[k] = k;
    VendorMenu m;
    m.tables = vendor_test_tables();
    EXPECT_EQ(build_vendor_offers(full, m, 0).size(), 12u);
}

TEST(VendorOpen, CursorOffsetDelayAndTheOpenersReport) {
    struct Case {
        std::initializer_list<uint8_t> slots;
        uint64_t cursor;
        int32_t offset;
    };
    // The cursor opens on the middle offer, the count halved and rounded down: 5 offers give 2, 3
    // give 1. With fewer than two offers it stays at 0 and the list starts 40 off its resting
    // place.
    const Case cases[] = {{{}, 0, 40}, {{1}, 0, 40}, {{1, 3}, 1, 0}, {{1, 3, 5}, 1, 0}, {{1, 3, 5, 7, 9}, 2, 0}};
    for (const Case& c : cases) {
        VendorRig rig(vendor_test_game(c.slots));
        EXPECT_EQ(rig.menu.cursor, c.cursor);
        EXPECT_EQ(rig.menu.scroll_offset, c.offset);
    }
    VendorRig rig(vendor_test_game({1}));
    EXPECT_EQ(rig.menu.start_delay, 4);
    EXPECT_EQ(rig.opened.cues, std::vector<uint8_t>{3});
    EXPECT_EQ(rig.opened.commands, (std::vector<VendorAnimCommand>{{0, 2, 0, 0, 0}, {2, 0, 0, 0.5f, 0}}));
    EXPECT_EQ(rig.opened.texts_changed, 1);
    // Four steps of delay, then 40 opening steps.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.step(), VendorFrameOut{});
    for (int k = 1; k < 40; ++k) EXPECT_TRUE(rig.step().cues.empty()) << k;
    const VendorFrameOut done = rig.step();
    EXPECT_EQ(done.cues, std::vector<uint8_t>{4});
    EXPECT_EQ(done.commands, (std::vector<VendorAnimCommand>{{1, 3, 0, 0, 8}, {2, 0, 0, 1.0f, 0}}));
    EXPECT_EQ(rig.menu.state, 1);
    EXPECT_EQ(rig.menu.fade, 0.0f);

    // Mode 1 skips both the delay and the 40 opening steps, so the cue that ends the opening comes
    // from the very first step. The slot is marked as owned because mode 1 would not list a
    // weapon.
    VendorRig one(vendor_test_game({0x40 | 2}), 1);
    EXPECT_EQ(one.menu.start_delay, 0);
    EXPECT_EQ(one.opened.commands[0], (VendorAnimCommand{0, 3, 0, 0, 0}));
    EXPECT_EQ(one.step().cues, std::vector<uint8_t>{4});

    // Opening for a demonstration starts directly in state 3, the state a normal exit reaches when
    // it has a demonstration to show, with the item given standing in as the weapon bought.
    const VendorMenu demo = vendor_open_for_demo(vendor_test_tables(), vendor_test_game({1}), 9);
    EXPECT_EQ(demo.state, 3);
    EXPECT_EQ(demo.bought_weapon, 9);
    EXPECT_EQ(demo.mode, 1);
    EXPECT_EQ(demo.fade, 0.0f);
    EXPECT_EQ(demo.start_delay, 0);
}

TEST(VendorBrowse, TheCarouselWrapsAndSettlesTheShortListDoesNot) {
    // Eight offers are enough for the carousel and seven are not, so the two rigs sit on either
    // side of that limit.
    VendorRig eight(vendor_test_game({1, 3, 5, 7, 9, 11, 13, 15}));
    eight.open();
    // The cursor is put on the last offer so that one press to the right has to wrap to 0.
    eight.menu.cursor = 7;
    const VendorFrameOut moved = eight.step(kVendorRight);
    EXPECT_EQ(eight.menu.cursor, 0u);
    EXPECT_EQ(moved.cues, std::vector<uint8_t>{1});
    EXPECT_EQ(moved.texts_changed, 1);
    EXPECT_EQ(eight.menu.scroll_offset, 52);  // 56, then the first 4 of the settle
    EXPECT_EQ(eight.menu.scroll_settled, 0);
    eight.step(kVendorRight);  // held: not pressed anew
    EXPECT_EQ(eight.menu.cursor, 0u);
    // The offset shrinks by 4 a step. The repeated press took it from 52 to 48, so twelve more
    // steps reach 0. The settled flag follows one step later, when a step begins with the offset
    // already at 0.
    for (int k = 0; k < 12; ++k) eight.step();
    EXPECT_EQ(eight.menu.scroll_offset, 0);
    EXPECT_EQ(eight.menu.scroll_settled, 0);
    eight.step();
    EXPECT_EQ(eight.menu.scroll_settled, 1);
    // Two quick presses: the second waits for the offset to fall below 57.
    eight.step(kVendorLeft);
    EXPECT_EQ(eight.menu.cursor, 7u);
    // Forces the first value that still blocks a press. The refused press is lost, not queued:
    // after the offset has dropped, the button must be released and pressed again to move the
    // cursor.
    eight.menu.scroll_offset = 57;
    eight.step(kVendorRight);
    EXPECT_EQ(eight.menu.cursor, 7u);
    eight.step();
    eight.step(kVendorRight);
    EXPECT_EQ(eight.menu.cursor, 0u);

    VendorRig seven(vendor_test_game({1, 3, 5, 7, 9, 11, 13}));
    seven.open();
    // At the last of seven offers Right must neither wrap, sound a cue nor start a scroll; Left at
    // offer 0 is refused in the same way.
    seven.menu.cursor = 6;
    EXPECT_TRUE(seven.step(kVendorRight).cues.empty());
    EXPECT_EQ(seven.menu.cursor, 6u);
    EXPECT_EQ(seven.menu.scroll_offset, 0);
    seven.menu.cursor = 0;
    seven.step();
    seven.step(kVendorLeft);
    EXPECT_EQ(seven.menu.cursor, 0u);
    seven.step();
    seven.step(kVendorRight);
    EXPECT_EQ(seven.menu.cursor, 1u);
}

TEST(VendorPopup, HoldingRightRaisesTheQuantityByTheRepeatTable) {
    StartState g = vendor_test_game({0x40 | 4}, 100000);
    g.owned_items[4] = 1;
    VendorRig rig(std::move(g));
    // Together with the 100000 bolts this lifts the cap well above the 19 units reached below, so
    // only the repeat timing decides when the quantity rises.
    rig.menu.tables.prices[4].max_ammo = 200;
    rig.open();
    rig.step(kVendorCross);
    ASSERT_EQ(rig.menu.substate, 2);
    EXPECT_EQ(rig.menu.popup.rate, 1.0f);
    EXPECT_EQ(rig.menu.can_adjust, 1);
    std::vector<int32_t> raised_at, cued_at;
    for (int32_t count = 1; count <= 60; ++count) {
        const int32_t before = rig.menu.quantity;
        // The press is reported in the first step only while held stays set, as with a real pad.
        // The menu's own counter of held steps is what the repeat table is checked against.
        const VendorFrameOut out = rig.step(count == 1 ? kVendorRight : 0, kVendorRight);
        ASSERT_EQ(rig.menu.right_held, count);
        if (rig.menu.quantity != before) raised_at.push_back(count);
        if (!out.cues.empty()) cued_at.push_back(count);
    }
    std::vector<int32_t> raised = {1, 16, 24, 32, 40};
    // From count 48 on the quantity rises every step, but the cue sounds only at every fourth
    // count, so the two lists part here.
    for (int32_t c = 48; c <= 60; ++c) raised.push_back(c);
    EXPECT_EQ(raised_at, raised);
    EXPECT_EQ(cued_at, (std::vector<int32_t>{1, 16, 24, 32, 40, 48, 52, 56, 60}));
}

TEST(VendorPopup, AOneFramePopupDoesNotRun) {
    VendorRig rig(vendor_test_game({1}));
    // Only the popup's first sequence is made still; the second keeps its 3 frames. The rate must
    // drop to 0 all the same, so it follows the sequence being played and not the number of
    // sequences in the class.
    rig.menu.tables.classes->popup->sequences[0] = {1, 0.5f, {}};
    rig.open();
    rig.step(kVendorCross);
    EXPECT_EQ(rig.menu.popup.rate, 0.0f);
    EXPECT_EQ(rig.menu.popup.speed, 0.5f);
    EXPECT_EQ(rig.menu.popup_track, kTrackOwn);
}

TEST(VendorPopup, TheQuantityIsCappedByBoltsAndRoom) {
    struct Case {
        int32_t bolts, ammo, presses, quantity;
    };
    // The quantity starts at 1 and every other step is a press. Thirty steps make 15 presses,
    // hence 16 with bolts to spare; 10 bolts at 2 a unit stop it at 5. With 39 carried there is
    // room for 1, and with 30 carried ten presses would give 11 but the room is 10.
    const Case cases[] = {{100, 0, 30, 16}, {10, 0, 30, 5}, {1000, 39, 5, 1}, {1000, 30, 20, 10}};
    for (const Case& c : cases) {
        StartState g = vendor_test_game({0x40 | 4}, c.bolts);
        g.ammo[4] = c.ammo;
        VendorRig rig(std::move(g));
        rig.open();
        rig.step(kVendorCross);
        for (int k = 0; k < c.presses; ++k) rig.step(k % 2 == 0 ? kVendorRight : 0);
        EXPECT_EQ(rig.menu.quantity, std::min(c.quantity, 40 - c.ammo)) << c.bolts << " " << c.ammo;
    }
}

// Cross on the offer under the cursor, Cross again in the popup, and the
// steps until the popup has played back; the cues of every step.
std::vector<uint8_t> vendor_test_buy(VendorRig& rig, int right_presses = 0) {
    std::vector<uint8_t> cues;
    const auto take = [&](const VendorFrameOut& o) { cues.insert(cues.end(), o.cues.begin(), o.cues.end()); };
    take(rig.step(kVendorCross));
    for (int k = 0; k < right_presses; ++k) take(rig.step(k % 2 == 0 ? kVendorRight : 0));
    // Lets go of the button, since a Cross in the step right after the first one would not count
    // as a new press.
    rig.step();
    take(rig.step(kVendorCross));
    // The purchase is over once the substate is back to 0. The limit of 20 steps keeps a popup
    // that never closes from hanging the test.
    for (int k = 0; k < 20 && rig.menu.substate != 0; ++k) take(rig.step());
    return cues;
}

TEST(VendorPurchase, AmmunitionAndWeaponsWithTheirRulesAndMessages) {
    {
        StartState g = vendor_test_game({0x40 | 4}, 100);
        g.owned_items[4] = 1;
        g.ammo[4] = 10;
        VendorRig rig(std::move(g));
        rig.open();
        // Five steps hold three presses (the first, third and fifth), so the quantity is 4: 8
        // bolts leave 92 of 100, and the ammunition goes from 10 to 14.
        std::vector<uint8_t> cues = vendor_test_buy(rig, 5);  // 1 + 3
        EXPECT_EQ(cues.back(), 7);
        EXPECT_EQ(rig.game.ammo[4], 14);
        EXPECT_EQ(rig.game.bolts, 92);
        EXPECT_EQ(rig.game.purchased_ammo[4], 4);
        // A message enters the ticker behind 18 spaces, so comparisons have to include them.
        EXPECT_EQ(rig.ticker(), std::string(18, ' ') + "THANKS");
        EXPECT_EQ(rig.menu.popup_track, kTrackAbsent);
        // Ammunition does not count as a weapon bought, so this purchase alone would not lead to a
        // demonstration on exit.
        EXPECT_EQ(rig.menu.bought_weapon, -1);
    }
    struct Case {
        const char* name;
        uint8_t owns_35;
        int32_t bolts;
        int32_t ammo;
        int32_t bolts_after;
        uint8_t last_cue;
        const char* ticker;
    };
    // Item 6 costs 600, or 300 once item 35 is owned, so 1000 bolts become 400 or 700, and 599 is
    // one short. A cue of 7 marks a purchase and also decides the ownership and bought weapon
    // expected below.
    const Case cases[] = {
        {"paid", 0, 1000, 0, 400, 7, "THANKS"},
        {"alternative price", 1, 1000, 0, 700, 7, "THANKS"},
        {"too few bolts", 0, 599, 0, 599, 0, "NO BOLTS"},
        {"too few bolts and no room: no message", 0, 599, 40, 599, 0, ""},
    };
    for (const Case& c : cases) {
        StartState g = vendor_test_game({6}, c.bolts);
        g.owned_items[35] = c.owns_35;
        g.ammo[6] = c.ammo;
        VendorRig rig(std::move(g));
        rig.open();
        const std::vector<uint8_t> cues = vendor_test_buy(rig);
        EXPECT_EQ(rig.game.bolts, c.bolts_after) << c.name;
        ASSERT_FALSE(cues.empty());
        EXPECT_EQ(cues.back(), c.last_cue) << c.name;
        EXPECT_EQ(rig.ticker(), *c.ticker ? std::string(18, ' ') + c.ticker : "") << c.name;
        EXPECT_EQ(rig.game.owned_items[6], c.last_cue == 7 ? 1 : 0) << c.name;
        EXPECT_EQ(rig.menu.bought_weapon, c.last_cue == 7 ? 6 : -1) << c.name;
    }
    // No room for ammunition: cue 2 at the start, nothing bought.
    StartState g = vendor_test_game({0x40 | 8});
    g.ammo[8] = 40;
    VendorRig rig(std::move(g));
    rig.open();
    const std::vector<uint8_t> cues = vendor_test_buy(rig);
    EXPECT_EQ(cues, (std::vector<uint8_t>{0, 2, 0}));
    EXPECT_EQ(rig.game.bolts, 1000);
}

TEST(VendorPurchase, TheCursorFollowsAListThatShrinks) {
    // A level item bought takes its ring slot with the owned mark; without an
    // ammunition price its offer leaves the list.
    for (const bool alone : {false, true}) {
        VendorRig rig(alone ? vendor_test_game({5}) : vendor_test_game({3, 5}));
        // Naming 5 as a level item is what makes the purchase write 0x45, the id with the owned
        // mark, into its slot. The offer is then rebuilt as ammunition, and since 5 has no
        // ammunition price it drops out. The cursor has to come back from 1 to 0, and it stays at
        // 0 when the list is empty.
        rig.items.level_items[0] = 5;
        rig.open();
        rig.menu.cursor = alone ? 0 : 1;
        EXPECT_EQ(vendor_test_buy(rig).back(), 7);
        EXPECT_EQ(rig.game.quick_select[alone ? 0 : 1], 0x45);
        EXPECT_EQ(rig.menu.offers.size(), alone ? 0u : 1u);
        EXPECT_EQ(rig.menu.cursor, 0u);
    }
}

TEST(VendorExit, TheLastWeaponBoughtIsDemonstrated) {
    struct Case {
        std::initializer_list<uint8_t> buy;  // cursor positions bought in turn
        uint8_t mode;
        bool layout;
        uint64_t demo;  // 0: none
    };
    // Offers 3 (scene 3), 6 (scene 6) and 4 (no scene).
    const Case cases[] = {{{0, 1}, 0, true, 6}, {{1, 0}, 0, true, 3}, {{2}, 0, true, 0}, {{0}, 0, false, 0},
                          {{}, 0, true, 0}};
    for (const Case& c : cases) {
        VendorRig rig(vendor_test_game({3, 6, 4}, 100000));
        if (!c.layout) rig.menu.tables.layout.reset();
        rig.open();
        for (const uint8_t at : c.buy) {
            rig.menu.cursor = at;
            vendor_test_buy(rig);
        }
        // The exit waits before it closes: six steps without commands, then the closing commands
        // in the seventh. From there state 2 lasts 40 steps, as long as the opening.
        rig.step(kVendorTriangle);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(rig.step().commands.size(), 0u);
        const VendorFrameOut closing = rig.step();
        EXPECT_EQ(closing.commands, (std::vector<VendorAnimCommand>{{1, 4, 9, 0, 8}, {2, 0, 0, -0.5f, 0}}));
        EXPECT_EQ(rig.menu.state, 2);
        for (int k = 0; k < 39; ++k) EXPECT_EQ(rig.step().finished, 0);
        const VendorFrameOut end = rig.step();
        EXPECT_EQ(end.closed, 1);
        // The machine's closing animation: sequence 1 from its start, blended over 8.
        EXPECT_EQ(std::count(end.commands.begin(), end.commands.end(), VendorAnimCommand{1, 1, 0, 0, 8}), 1);
        EXPECT_EQ(end.finished, 1);
        EXPECT_EQ(end.demo_present, c.demo != 0 ? 1u : 0u);
        if (c.demo != 0) {
            EXPECT_EQ(end.demo_item, c.demo);
            EXPECT_EQ(end.demo_scene, static_cast<int32_t>(c.demo));
            EXPECT_EQ(end.demo_voice, kDemonstrationVoice);
            EXPECT_EQ(rig.menu.state, 3);
        } else {
            EXPECT_EQ(end.resume_play, 1);
            EXPECT_EQ(end.cues, std::vector<uint8_t>{6});
        }
    }
    // Item 0 has demonstration scene 0.
    VendorRig zero(vendor_test_game({0}));
    zero.open();
    vendor_test_buy(zero);
    zero.step(kVendorTriangle);
    VendorFrameOut last;
    for (int k = 0; k < 60 && last.finished == 0; ++k) last = zero.step();
    EXPECT_EQ(last.demo_present, 1u);
    EXPECT_EQ(last.demo_scene, 0);

    // An empty list: Triangle is not handled.
    VendorRig empty(vendor_test_game({}));
    empty.open();
    empty.step(kVendorTriangle);
    EXPECT_EQ(empty.menu.exiting, 0);
}

TEST(Salesman, GreetingCommentsAndTheirGap) {
    uint32_t seed = 1;
    test::RecordingVendorAnimator animator;
    const VendorClassAnim cls = *vendor_test_tables().classes->salesman;
    SalesmanAnim s = salesman_greeting(cls, 5, seed, animator);
    // A copy of the seed is drawn from once to predict the variant, which also proves that the
    // greeting uses exactly one draw. The argument 5 becomes line base 4, and the second variant's
    // lines lie 18 further on.
    uint32_t check = 1;
    const uint32_t variant = vendor_random_bit(check);
    EXPECT_EQ(seed, check);
    EXPECT_EQ(s.line, 10000 + 18 * static_cast<int32_t>(variant) + 4);
    EXPECT_EQ(s.state, 10);
    EXPECT_EQ(animator.plays, (std::vector<test::RecordingVendorAnimator::Play>{{1, 0, 10}}));
    // Moving every frame: at most one comment per 361 frames, one draw each try.
    s.state = 0;
    uint64_t comments = 0, draws = 0;
    int64_t last = -1000;
    for (uint64_t frame = 1; frame <= 3000; ++frame) {
        const uint32_t before = seed;
        salesman_event_cursor_moved(s, seed, frame);
        uint32_t one = before;
        vendor_random_bit(one);
        // One step of the generator from the old seed tells the two outcomes apart: equal means a
        // single draw, otherwise two are counted. The sum checked at the end shows that the second
        // draw belongs to frames that made a comment, for its variant.
        draws += seed == one ? 1 : 2;
        if (s.state == 11) {
            EXPECT_GT(static_cast<int64_t>(frame) - last, 360);
            last = static_cast<int64_t>(frame);
            ++comments;
            EXPECT_EQ(s.line, 10012 + 18 * static_cast<int32_t>(s.variant) + 4);
            s.state = 0;
        }
    }
    EXPECT_EQ(draws, 3000 + comments);
    EXPECT_GE(comments, 4u);
    EXPECT_LE(comments, 8u);
}

TEST(Salesman, TheLineIsSpokenOnceWhenTheTalkReachesItsThreshold) {
    uint32_t seed = 7;
    test::RecordingVendorAnimator animator;
    const VendorClassAnim cls = *vendor_test_tables().classes->salesman;
    SalesmanAnim s = salesman_greeting(cls, 0, seed, animator);
    const std::array<int32_t, 6> thresholds = {4, 4, 4, 4, 4, 4};
    std::vector<int32_t> spoken;
    std::vector<uint8_t> states;
    // Twenty steps run on well past the threshold, so a line that was spoken again while the talk
    // continued would show up as a second entry.
    for (int k = 0; k < 20; ++k) {
        if (const auto line = salesman_step(s, cls, thresholds, animator)) spoken.push_back(*line);
        states.push_back(s.state);
    }
    EXPECT_EQ(spoken, std::vector<int32_t>{s.line});
    EXPECT_EQ(s.line_stage, 3);
    EXPECT_EQ(s.state, 2);
    // The position: frame times in sixteenths, blended.
    SalesmanAnim p;
    p.anim.sequence = p.anim.target_sequence = 2;
    p.anim.frame = 1;
    p.anim.target_frame = 2;
    EXPECT_EQ(salesman_position(p, cls), 2.0f);
    // Within one sequence the two frame times are mixed: three quarters of 32 and a quarter of 64
    // make 40 sixteenths, so 2.5.
    p.anim.blend = 0.25f;
    EXPECT_EQ(salesman_position(p, cls), (32 * 0.75f + 0.25f * 64) / 16);
    p.anim.blend = 1.0f;
    EXPECT_EQ(salesman_position(p, cls), 4.0f);
    p.anim.blend = 0.25f;
    // Between different sequences the times are not mixed: the track's own frame gives 32 / 16 = 2
    // and the blend is added as it is, making 2.25.
    p.anim.target_sequence = 3;
    EXPECT_EQ(salesman_position(p, cls), 2.25f);
    p.anim.sequence = 255;  // the target's time then, and none for the track's own
    EXPECT_EQ(salesman_position(p, cls), 64.0f / 16 + 0.25f);
    p.anim.target_sequence = 255;
    EXPECT_EQ(salesman_position(p, cls), 0.0f);
}

TEST(Salesman, RequestsTurnIntoTheirVariantsTalk) {
    struct Case {
        uint8_t state;
        uint32_t variant;
        uint8_t talking;
        uint8_t sequence;
    };
    // Request 11 turns into state 6 and request 12 into state 5. The sequence has the state's
    // number for variant 0 and lies three higher for variant 1.
    const Case cases[] = {{11, 0, 6, 6}, {11, 1, 6, 9}, {12, 0, 5, 5}, {12, 1, 5, 8}};
    const VendorClassAnim cls = *vendor_test_tables().classes->salesman;
    for (const Case& c : cases) {
        test::RecordingVendorAnimator animator;
        SalesmanAnim s;
        s.track = kTrackOwn;
        s.state = c.state;
        s.variant = c.variant;
        s.line_stage = 1;
        s.line_wanted = 1;
        salesman_step(s, cls, kDefaultTalkThresholds, animator);
        EXPECT_EQ(s.state, c.talking) << +c.state << " " << c.variant;
        EXPECT_EQ(s.line_armed, 1);
        ASSERT_EQ(animator.plays.size(), 1u);
        EXPECT_EQ(animator.plays[0], (test::RecordingVendorAnimator::Play{c.sequence, 0, 18}));
    }
    // 600 idle steps, then the chatter request on sequence 2.
    test::RecordingVendorAnimator animator;
    SalesmanAnim s;
    s.track = kTrackOwn;
    s.variant = 1;
    s.line_base = 3;
    // The state is still 0 after 601 steps and changes in the next one. The single play recorded
    // below also shows that the idle sequence is started once and not again in every step.
    for (int k = 0; k < 601; ++k) salesman_step(s, cls, kDefaultTalkThresholds, animator);
    EXPECT_EQ(s.state, 0);
    salesman_step(s, cls, kDefaultTalkThresholds, animator);
    EXPECT_EQ(s.state, 12);
    EXPECT_EQ(s.frames_in_state, 1);
    // Chatter lines start at 10006, between the greetings at 10000 and the comments at 10012;
    // variant 1 adds 18 and the line base 3.
    EXPECT_EQ(s.line, 10006 + 18 + 3);
    EXPECT_EQ(animator.plays, (std::vector<test::RecordingVendorAnimator::Play>{{2, 0, 18}}));
}

// The greeting's animation start: speed 1.0 unless the first sequence has a
// frame record, rate factor 0.0 only for a class of one still sequence.
TEST(Salesman, TheGreetingsSpeedAndRateFromTheClass) {
    struct Case {
        const char* what;
        std::vector<VendorSequence> sequences;
        float speed, rate;
    };
    const Case cases[] = {
        {"no sequences", {}, 1.0f, 1.0f},
        {"one still sequence with a frame record", {{1, 0.5f, {0}}}, 0.5f, 0.0f},
        {"one sequence of no frames", {{0, 0.5f, {}}}, 1.0f, 0.0f},
        {"one sequence of two frames", {{2, 0.5f, {0, 10}}}, 0.5f, 1.0f},
        {"two sequences, the first still", {{1, 0.25f, {}}, {4, 1.0f, {0}}}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        uint32_t seed = 1;
        test::RecordingVendorAnimator animator;
        const SalesmanAnim s = salesman_greeting(VendorClassAnim{c.sequences}, 5, seed, animator);
        EXPECT_EQ(s.anim.speed, c.speed) << c.what;
        EXPECT_EQ(s.anim.rate, c.rate) << c.what;
    }
}

TEST(Salesman, NotStartedWithoutAGreetingRequest) {
    VendorRig rig(vendor_test_game({1, 3}));
    rig.open();
    // 700 steps outlast the 600 idle steps after which a running salesman would start to chatter,
    // so the silence means that he never started.
    for (int k = 0; k < 700; ++k) EXPECT_EQ(rig.step().line_present, 0u);
    EXPECT_EQ(rig.menu.salesman, SalesmanAnim{});
}

TEST(Salesman, WithoutClassDataTheVendorStaysSilent) {
    VendorRig rig(vendor_test_game({1, 3}), 0, false);
    rig.menu.greeting_pending = 1;
    rig.open();
    for (int k = 0; k < 700; ++k) EXPECT_EQ(rig.step(k % 50 == 0 ? kVendorRight : 0).line_present, 0u);
    EXPECT_EQ(rig.menu.salesman.track, kTrackAbsent);
    // The greeting request is used up even though nobody can speak it, so it does not stay pending
    // for later steps.
    EXPECT_EQ(rig.menu.greeting_pending, 0);
    // Without popup class data the popup ends at once and the purchase goes through.
    rig.menu.cursor = 1;
    const std::vector<uint8_t> cues = vendor_test_buy(rig);
    EXPECT_EQ(cues.back(), 7);
    EXPECT_EQ(rig.game.owned_items[3], 1);
}

// 600 steps: browse both ways (presses 15 steps apart, so the carousel
// takes each), hold Right in an ammunition popup, buy it, buy a weapon,
// leave into its demonstration.
uint32_t vendor_headless_pad(int step) {
    // The run opens on offer 4 of eight. Two presses of Right lead to 6 and five of Left back to
    // 1, the ammunition of item 4, which Cross opens at 170 and buys at 250. Right at 300 moves on
    // to item 6, bought by the Crosses at 320 and 340. The first press comes at 60 because the
    // opening takes 44 steps.
    switch (step) {
        case 60:
        case 75:
        case 300: return kVendorRight;
        case 90:
        case 105:
        case 120:
        case 135:
        case 150: return kVendorLeft;
        case 170:
        case 250:
        case 320:
        case 340: return kVendorCross;
        case 180: return kVendorRight;
        case 400: return kVendorTriangle;
        default: return 0;
    }
}

std::vector<uint64_t> vendor_headless_run() {
    StartState g = vendor_test_game({3, 0x40 | 4, 6, 0x40 | 8, 9, 12, 15, 18}, 5000);
    g.owned_items[4] = g.owned_items[8] = 1;
    g.ammo[4] = 5;
    VendorRig rig(std::move(g));
    rig.menu.greeting_pending = 1;
    std::vector<uint64_t> digests;
    for (int step = 0; step < 600; ++step) {
        uint32_t held = vendor_headless_pad(step);
        // Holds Right for counts 1 to 60. The quantity starts at 1 and rises at 1, 16, 24, 32 and
        // 40 and then at each count from 48 to 60, which makes 19 units for 38 bolts.
        if (step >= 180 && step < 240) held = kVendorRight;
        const VendorFrameOut out = rig.step(vendor_headless_pad(step), held);
        Digest d;
        // Each step gets a digest of its own, so when two runs differ the first unequal entry
        // names the step. The seed is included, so an extra or missing random draw shows even if
        // nothing visible changes.
        d.add(rig.menu, out, rig.seed, rig.game.bolts, rig.game.ammo, rig.game.owned_items, rig.game.purchased_ammo);
        digests.push_back(d.finish());
    }
    EXPECT_EQ(rig.menu.state, 3);
    EXPECT_EQ(rig.game.purchased_ammo[4], 19);  // 1 + 4 repeats + 13 from count 48 on
    EXPECT_EQ(rig.game.ammo[4], 24);
    EXPECT_EQ(rig.game.owned_items[6], 1);
    EXPECT_EQ(rig.game.bolts, 5000 - 38 - 600);
    EXPECT_EQ(rig.menu.bought_weapon, 6);
    return digests;
}

TEST(VendorHeadless, SixHundredStepsAgreeAndArePinned) {
    const std::vector<uint64_t> first = vendor_headless_run();
    // The second run catches results that vary within one build; the pinned number catches a
    // change between builds. A deliberate change to any digested value or to the order of the
    // fields needs a new number.
    EXPECT_EQ(first, vendor_headless_run());
    Digest all;
    all.add(first);
    EXPECT_EQ(all.finish(), 4750687998695787336u);
}

}  // namespace
}  // namespace qz::game::vendor
