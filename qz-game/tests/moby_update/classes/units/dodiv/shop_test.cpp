// The dodiv vendor, collectible and gate: the vendor's front sector and
// reach, the price that must be below the bolts, the confirm button, the
// order of its two purchases, the wait on the level flow and the cool-down;
// the collectible's pick-up (only while the hero has health), its texts, the
// item and the respawn place; the gate's rise and fall and its doorway. And a
// headless run in which a pad script buys both purchases (the second first
// refused with the bolts at its price), takes the collectible, opens, closes
// and reopens the gate, and goes through a warp trigger and back. One digest a tick; two runs agree and are
// pinned.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/collectible.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/gate.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/vendor.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/warp_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace shh = creature_host;
constexpr uint64_t kShopVendor = 1, kShopItem = 2, kShopGate = 3, kShopWalker = 4, kShopSpot = 5, kShopWarp = 6,
                   kShopWarpBody = 7;
constexpr float kShopHalfPi = 1.5707964f;
constexpr uint32_t kShopConfirm = 0x10;

// A vendor at (100, 100) facing -y, a collectible at (120, 100) whose
// respawn place is the spot moby, a gate at (110, 120) across x with group 7
// (the walker) and unlock index 2; a warp trigger (spawn id 40) whose body
// moby P is row 7, to the arena's cuboid 1, back at cuboid 3.
struct DodivShop : test::UnitArena {
    // The vendor looks along -y and the hero starts at (100, 97), so he is straight in front and 3
    // away. Tests that don't move him begin with the vendor ready to offer.
    DodivShop() : UnitArena(7) {
        game().current_level = 10;
        MobyRecord& v = moby(kShopVendor);
        v.class_id = 1326;
        v.state = 0;
        // The vendor starts without a block, so its update has to make room for the cool-down that
        // the tests read later.
        v.pvars.clear();
        place(kShopVendor, 100, 100, 8);
        v.rotation.z = shh::w(-kShopHalfPi);
        MobyRecord& c = moby(kShopItem);
        c.class_id = 18;
        c.state = 0;
        c.pvars.assign(8, 0);
        c.scale = shh::w(1.5f);
        pvar_write_u32(ctx.table, kShopItem, dodiv_collectible_pvar::kRespawnMoby, uint32_t{kShopSpot});
        place(kShopItem, 120, 100, 8);
        MobyRecord& g = moby(kShopGate);
        g.class_id = 1015;
        g.state = 0;
        g.pvars.assign(dodiv_gate_pvar::kBlock, 0);
        place(kShopGate, 110, 120, 8);
        g.matrix = {};
        g.matrix[0] = g.matrix[5] = g.matrix[10] = g.matrix[15] = shh::w(1.0f);
        set_i32(kShopGate, dodiv_gate_pvar::kGroup, 7);
        set_i32(kShopGate, dodiv_gate_pvar::kUnlock, 2);
        moby(kShopWalker).class_id = 1;
        moby(kShopWalker).state = 1;
        place(kShopWalker, 130, 130, 8);
        group(7, {kShopWalker});
        place(kShopSpot, 90, 80, 9);
        moby(kShopSpot).rotation.z = shh::w(0.5f);
        game().owned_items.assign(37, 0);
        game().level_bytes.clear();
        // This is above the first price of 4000 but below the second of 30000; tests that need the
        // second purchase to be affordable set their own bolts.
        game().bolts = 10000;
        MobyRecord& w = moby(kShopWarp);
        w.class_id = 22;
        w.state = 1;
        w.spawn_id = 40;
        w.respawn_group = 5;
        w.pvars.assign(dodiv_warp_pvar::kBlock, 0xff);  // every word -1 until set
        set_i32(kShopWarp, dodiv_warp_pvar::kBody, int32_t{kShopWarpBody});
        set_i32(kShopWarp, dodiv_warp_pvar::kReturn, 3);
        set_i32(kShopWarp, dodiv_warp_pvar::kEnter, 1);
        set_i32(kShopWarp, dodiv_warp_pvar::kEnterAlt, 2);
        moby(kShopWarpBody).class_id = 900;
        moby(kShopWarpBody).state = 1;
        // The context keeps a pointer to this fixture's own member, so a copied or moved fixture
        // would still point into the old one. Build it in place.
        ctx.level_groups = &groups;
        ctx.sound = &run.sound;
        hero_at(100, 97);
    }
    test::RecordingLevelGroups groups;
    void set_i32(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    int32_t i32(uint64_t row, uint64_t at) { return shh::pvar_i32(ctx.table, row, at); }
    // A byte past the end of the list reads as 0, so a list that was never grown counts as nothing
    // bought.
    uint8_t unlock(uint64_t i) { return i < game().level_bytes.size() ? game().level_bytes[i] : 0; }
    // The frame must advance with each update, because the hero snapshot is stamped with it and a
    // sale is checked against that stamp.
    void vendor() {
        ++ctx.frame;
        dodiv_vendor_update(ctx, kShopVendor);
    }
    // The level flow answers a pending request at once.
    void flow_done() { game().flow_mode = 0; }
};

// ---- The vendor -------------------------------------------------------------

TEST(DodivVendor, SellsOnlyWhenTheBoltsAreAboveThePriceAndTheOfferIsConfirmed) {
    struct Case {
        const char* name;
        int32_t bolts;
        uint32_t pad;
        bool sold;
        int32_t text;
    };
    // The comparison is strict: with 4000 bolts the price of 4000 is refused with text 10016,
    // while 4001 buys and leaves 1. Without the confirm bit the offer text 10014 is shown and
    // nothing is spent. A pad value of 0x20 shows that not just any button will do.
    const Case cases[] = {
        {"bolts at the price", 4000, kShopConfirm, false, 10016},
        {"one bolt short", 3999, kShopConfirm, false, 10016},
        {"one bolt above", 4001, kShopConfirm, true, 10014},
        {"offer not confirmed", 9000, 0, false, 10014},
        {"another button", 9000, 0x20, false, 10014},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivShop s;
        s.game().bolts = c.bolts;
        s.game().pad_bits = c.pad;
        // A single tick covers both the offer and the sale, since the pad is already set when the
        // vendor first looks.
        s.vendor();
        EXPECT_EQ(s.game().message_box_text_id, c.text);
        EXPECT_EQ(s.game().bolts, c.sold ? c.bolts - 4000 : c.bolts);
        EXPECT_EQ(s.unlock(4), c.sold ? 1 : 0);
        EXPECT_EQ(s.moby(kShopVendor).state, c.sold ? 1 : 0);
        EXPECT_EQ(s.game().flow_requests.size(), c.sold ? 1u : 0u);
        // Mode 2 marks a request the level flow has not answered yet; the vendor waits in state 1
        // until it goes back to 0.
        EXPECT_EQ(s.game().flow_mode, c.sold ? 2u : 0u);
    }
}

TEST(DodivVendor, ASaleRecordsItsByteSideAndFlowRequest) {
    DodivShop s;
    // 4500 less the price of 4000 leaves the 500 checked below.
    s.game().bolts = 4500;
    s.game().pad_bits = kShopConfirm;
    s.vendor();
    const GameState& g = s.game();
    EXPECT_EQ(g.level_bytes.size(), 128u) << "the progress bytes grow to 128";
    EXPECT_EQ(g.bolts, 500);
    EXPECT_EQ(g.side_word, 5u);
    // The side word goes to the game state and also into the hero snapshot of this very frame; a
    // snapshot with an older frame number would not count.
    ASSERT_TRUE(g.hero_snapshot_cache.has_value());
    EXPECT_EQ(g.hero_snapshot_cache->first, s.ctx.frame);
    EXPECT_EQ(g.hero_snapshot_cache->second.side_word, 5u);
    // The order in the log matters: the flag for byte 4 is next to last and the side word's entry
    // comes after it. The size is checked first because size() - 2 would wrap round on a shorter
    // log.
    ASSERT_GE(g.change_log.size(), 2u);
    const ProgressChange& flag = g.change_log[g.change_log.size() - 2];
    const ProgressChange& side = g.change_log.back();
    EXPECT_EQ(flag.kind, ProgressKind::Flag);
    EXPECT_EQ(flag.small, 1);
    EXPECT_EQ(flag.index, 4u);
    EXPECT_EQ(static_cast<int>(side.kind), 10);
    EXPECT_EQ(side.value, 5);
    ASSERT_EQ(g.flow_requests.size(), 1u);
    EXPECT_EQ(g.flow_requests[0].kind, 0u);
    EXPECT_EQ(g.flow_requests[0].extra, 0u) << "the first purchase's flow value";
}

TEST(DodivVendor, OffersOnlyInItsFrontSectorAndReach) {
    struct Case {
        const char* name;
        float x, y;
        bool offered;
    };
    // The aside cases stay 3 away, inside the reach, so the angle alone decides. At 80 degrees
    // (1.396 radians) the hero is at about (102.95, 99.48), still a little in front; at 100
    // degrees he is at about (102.95, 100.52), a little behind. The reach is bracketed the same
    // way by 3.9 and 4.1.
    const Case cases[] = {
        {"straight in front", 100, 97, true},
        {"in front, 3.9 away", 100, 96.1f, true},
        {"in front, 4.1 away", 100, 95.9f, false},
        {"80 degrees aside", 100 + 3 * std::sin(1.3962634f), 100 - 3 * std::cos(1.3962634f), true},
        {"100 degrees aside", 100 + 3 * std::sin(1.7453293f), 100 - 3 * std::cos(1.7453293f), false},
        {"behind", 100, 103, false},
        {"the other way round, 80 degrees", 100 - 3 * std::sin(1.3962634f), 100 - 3 * std::cos(1.3962634f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivShop s;
        s.hero_at(c.x, c.y);
        s.vendor();
        // The fixture's 10000 bolts cover the first price, so an offer shows as 10014 and not as
        // the refusal text. A value of 0 means that no box was asked for.
        EXPECT_EQ(s.game().message_box_text_id, c.offered ? 10014 : 0);
    }
}

// The heading difference is folded across the half turn: a vendor facing
// 3.0 sees a hero at -3.0 (0.28 away), and the other way round.
TEST(DodivVendor, TheFrontSectorReachesAcrossTheHalfTurn) {
    struct Case {
        float heading, hero_angle;
        bool offered;
    };
    // Without the fold, 3.0 and -3.0 would be 6.0 apart and the hero would be turned away; folded,
    // 6.0 - 6.283 is about -0.28. The pairs 3.0 with 1.3 and -3.0 with -1.3 are 1.7 apart, just
    // over a quarter turn (1.571), and must stay refused on both sides.
    const Case cases[] = {{3.0f, -3.0f, true}, {-3.0f, 3.0f, true}, {3.0f, 1.3f, false}, {-3.0f, -1.3f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        SCOPED_TRACE(c.hero_angle);
        DodivShop s;
        s.moby(kShopVendor).rotation.z = shh::w(c.heading);
        // The hero is put 3 away along the given angle, so again the reach cannot be what turns
        // him down.
        s.hero_at(100 + 3 * std::cos(c.hero_angle), 100 + 3 * std::sin(c.hero_angle));
        s.vendor();
        EXPECT_EQ(s.game().message_box_text_id, c.offered ? 10014 : 0);
    }
}

TEST(DodivVendor, OffersTheSecondPurchaseOnlyAfterTheFirstAndIsSilentWithBoth) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t text;
    };
    // Byte 4 records the first purchase and byte 5 the second. The five-byte list ends right after
    // byte 4, so the second purchase has to be read as not owned there without touching memory
    // past the end.
    std::vector<uint8_t> first(128, 0), both(128, 0), second_only(128, 0), short_list(5, 0);
    first[4] = 1;
    both[4] = both[5] = 1;
    second_only[5] = 1;
    short_list[4] = 1;
    // Owning just the second still brings up the first offer: byte 4 is what opens the way to the
    // second one, and silence needs both bytes.
    const Case cases[] = {
        {"none owned", {}, 10014},
        {"first owned", first, 10015},
        {"both owned", both, 0},
        {"only the second owned", second_only, 10014},
        {"first owned, five bytes", short_list, 10015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivShop s;
        // 50000 is above both prices, so the texts seen are offers and never refusals.
        s.game().bolts = 50000;
        s.game().level_bytes = c.bytes;
        s.vendor();
        EXPECT_EQ(s.game().message_box_text_id, c.text);
    }
}

TEST(DodivVendor, WaitsForTheFlowThenThanksAndCoolsDown) {
    DodivShop s;
    // After the first purchase 36000 bolts are left, above the second price of 30000, so the last
    // check sees the second offer and not its refusal.
    s.game().bolts = 40000;
    s.game().pad_bits = kShopConfirm;
    s.vendor();
    ASSERT_EQ(s.moby(kShopVendor).state, 1);
    // The confirm button is still held during these ticks, so they also show that a waiting vendor
    // does not sell again or repeat its request.
    for (int i = 0; i < 3; ++i) s.vendor();
    EXPECT_EQ(s.moby(kShopVendor).state, 1) << "while the flow is pending";
    EXPECT_EQ(s.game().flow_requests.size(), 1u);
    // The message number is taken before the answer arrives, so the check below counts just the
    // thanks.
    const int32_t seq = s.game().message_seq;
    s.flow_done();
    s.vendor();
    EXPECT_EQ(s.moby(kShopVendor).state, 0);
    // The answer makes the vendor send a second request, of kind 5, next to the one from the sale.
    ASSERT_EQ(s.game().flow_requests.size(), 2u);
    EXPECT_EQ(s.game().flow_requests[1].kind, 5u);
    EXPECT_EQ(s.game().message_seq, seq + 1);
    EXPECT_EQ(s.game().message_id, 10012) << "the second purchase is not owned";
    EXPECT_EQ(s.game().message_frames, 180u);
    EXPECT_EQ(s.i32(kShopVendor, dodiv_vendor_pvar::kCooldown), 240);
    // The cool-down keeps the next offer away; the count ends at 0.
    s.game().message_box_text_id = 0;
    // The cool-down was set to 240 on the tick of the thanks, so 239 further ticks leave 1. The
    // box text was set to 0 above so that an offer made too early would show.
    for (int i = 0; i < 239; ++i) s.vendor();
    EXPECT_EQ(s.i32(kShopVendor, dodiv_vendor_pvar::kCooldown), 1);
    EXPECT_EQ(s.game().message_box_text_id, 0);
    // The 240th tick takes the count to 0 and offers again in the same tick, not one tick later.
    s.vendor();
    EXPECT_EQ(s.i32(kShopVendor, dodiv_vendor_pvar::kCooldown), 0);
    EXPECT_EQ(s.game().message_box_text_id, 10015) << "the cool-down reached 0 and the second is offered";
}

TEST(DodivVendor, ThanksForTheSecondPurchaseWithItsOwnText) {
    DodivShop s;
    s.game().bolts = 40000;
    s.game().level_bytes.assign(128, 0);
    // The first purchase is marked by hand, which lets the second be bought on the vendor's first
    // tick.
    s.game().level_bytes[4] = 1;
    s.game().pad_bits = kShopConfirm;
    s.vendor();
    // 40000 less 10000 gives the second price, 30000.
    EXPECT_EQ(s.game().bolts, 10000);
    EXPECT_EQ(s.unlock(5), 1);
    ASSERT_EQ(s.game().flow_requests.size(), 1u);
    // The flow value tells the two purchases apart: 0 for the first and 1 for the second. The side
    // word differs too, 5 against 8.
    EXPECT_EQ(s.game().flow_requests[0].extra, 1u);
    EXPECT_EQ(s.game().side_word, 8u);
    s.flow_done();
    s.vendor();
    EXPECT_EQ(s.game().message_id, 10013);
}

TEST(DodivVendor, NoOfferWhileAFlowIsPendingOrTheBoxIsTaken) {
    DodivShop a;
    // The hero stands where an offer would be made and has the bolts for it, so the pending flow
    // alone keeps the box empty.
    a.game().flow_mode = 2;
    a.vendor();
    EXPECT_EQ(a.game().message_box_text_id, 0);
    DodivShop b;
    // Bolts and button would be enough for a sale here. A vendor that cannot get the message box
    // must not sell unseen, so both the bolts and the state stay as they were.
    b.game().message_box_owner = 7;  // another owner holds the box
    b.game().bolts = 9000;
    b.game().pad_bits = kShopConfirm;
    b.vendor();
    EXPECT_EQ(b.game().bolts, 9000);
    EXPECT_EQ(b.moby(kShopVendor).state, 0);
}

// ---- The collectible --------------------------------------------------------

TEST(DodivCollectible, IsRemovedAtOnceWhenItsItemIsOwned) {
    DodivShop s;
    // The item is marked before the first tick, so the removal has to happen during set-up, before
    // the moby can be taken a second time.
    s.game().owned_items[kDodivCollectibleItem] = 1;
    ++s.ctx.frame;
    dodiv_collectible_update(s.ctx, kShopItem);
    EXPECT_TRUE(s.gone(kShopItem));
}

TEST(DodivCollectible, RisesShrinksAndSpinsOnItsFirstTick) {
    DodivShop s;
    // The start angle is chosen close to pi so that one step crosses it: 3.13 + 0.02618 is
    // 3.15618, which wraps to about -3.12701.
    s.moby(kShopItem).rotation.z = shh::w(3.13f);
    ++s.ctx.frame;
    dodiv_collectible_update(s.ctx, kShopItem);
    const MobyRecord& m = s.moby(kShopItem);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.pvars.size(), dodiv_collectible_pvar::kBlock);
    // The rise is half a unit, from 8 to 8.5. The reach is then measured from the raised place,
    // which the height cases of the next test rely on.
    EXPECT_EQ(shh::f(m.position.z), 8.5f);
    EXPECT_FLOAT_EQ(shh::f(m.scale), 1.5f * 0.667f);
    EXPECT_NEAR(shh::f(m.rotation.z), 3.13f + 0.026179941f - 2 * 3.1415927f, 1e-5f) << "wrapped into [-pi, pi)";
}

TEST(DodivCollectible, IsTakenWithinReachOnlyWhileTheHeroHasHealth) {
    struct Case {
        const char* name;
        float x, y, z;
        int32_t health;
        bool taken;
    };
    // The height cases count from 8.5, where the first tick leaves the item, and not from its
    // placement at 8: 10.4 is 1.9 above it and 6.4 is 2.1 below. Across, 2.9 and 3.1 bracket the
    // reach. The last case repeats the first place with no health, so health alone makes the
    // difference.
    const Case cases[] = {
        {"beside it", 121, 100, 8, 4, true},
        {"2.9 across", 120, 102.9f, 8, 4, true},
        {"3.1 across", 120, 103.1f, 8, 4, false},
        {"1.9 above", 120, 100, 10.4f, 4, true},
        {"2.1 below", 120, 100, 6.4f, 4, false},
        {"no health", 121, 100, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivShop s;
        s.hero_at(c.x, c.y, c.z);
        s.ctx.hero.health = c.health;
        // The first tick sets the item up and the second looks for the hero.
        for (int i = 0; i < 2; ++i) {
            ++s.ctx.frame;
            dodiv_collectible_update(s.ctx, kShopItem);
        }
        EXPECT_EQ(s.moby(kShopItem).state, c.taken ? 2 : 1);
        // Taking the item sets both bits of 0x41 at once; while it waits, neither may be set.
        EXPECT_EQ(s.moby(kShopItem).flags & 0x41, c.taken ? 0x41 : 0);
        EXPECT_EQ(s.game().flow_requests.size(), c.taken ? 1u : 0u);
    }
}

TEST(DodivCollectible, HandsOverTheItemTextsAndRespawnPlaceAfterTheFlow) {
    struct Case {
        const char* name;
        uint8_t second_text_flag;
        int32_t entry28, entry65;
        int32_t last_text;
        int32_t texts;
    };
    // A pick-up sends text 10011 first and then an entry from the level's table: 28 normally, 65
    // when the hero's flag is set. An entry of -1 sends nothing, so 10011 stays the last text and
    // the message number rises by 1 instead of 2.
    const Case cases[] = {
        {"text 28", 0, 501, 502, 501, 2},
        {"text 65", 1, 501, 502, 502, 2},
        {"no text 28", 0, -1, 502, 10011, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivShop s;
        auto tables = std::make_shared<TalkTables>();
        // The remaining entries are -1, so reading a wrong index would show up as a missing text.
        tables->item_messages.assign(74, -1);
        tables->item_messages[28] = c.entry28;
        tables->item_messages[65] = c.entry65;
        s.game().level_tables = tables;
        s.ctx.hero.hero_gate_c = c.second_text_flag;
        s.hero_at(120, 101);
        // The three ticks are the set-up, the pick-up and one tick of waiting. The item must not
        // be owned yet after them, because it is handed over when the flow has answered.
        for (int i = 0; i < 3; ++i) {
            ++s.ctx.frame;
            dodiv_collectible_update(s.ctx, kShopItem);
        }
        ASSERT_EQ(s.moby(kShopItem).state, 2) << "waiting on the flow";
        EXPECT_EQ(s.game().owned_items[kDodivCollectibleItem], 0);
        const int32_t seq = s.game().message_seq;
        s.flow_done();
        ++s.ctx.frame;
        dodiv_collectible_update(s.ctx, kShopItem);
        EXPECT_EQ(s.moby(kShopItem).state, 3);
        EXPECT_EQ(s.game().message_seq, seq + c.texts);
        EXPECT_EQ(s.game().message_id, c.last_text);
        // The frame count belongs to the last message sent: 300 for an entry from the table, 180
        // for 10011.
        EXPECT_EQ(s.game().message_frames, c.texts == 2 ? 300u : 180u);
        EXPECT_EQ(s.game().owned_items[kDodivCollectibleItem], 1);
        EXPECT_EQ(s.game().change_log.back().kind, ProgressKind::GiveItem);
        EXPECT_EQ(s.game().change_log.back().index, kDodivCollectibleItem);
        EXPECT_EQ(s.game().change_log.back().small, 1);
        EXPECT_EQ(s.game().change_log.back().value, 0);
        EXPECT_EQ(s.game().change_log.back().extra, 0u);
        // The restart place comes from the spot moby at (90, 80, 9), turned by 0.5, and not from
        // the item or the hero.
        EXPECT_EQ(s.game().restart_record.position[0], shh::w(90.0f));
        EXPECT_EQ(s.game().restart_record.position[2], shh::w(9.0f));
        EXPECT_EQ(s.game().restart_record.rotation[2], shh::w(0.5f));
        EXPECT_EQ(s.game().flow_requests.back().kind, 5u);
        // State 3 lasts one tick: the hand-over and the removal fall on separate ticks.
        ++s.ctx.frame;
        dodiv_collectible_update(s.ctx, kShopItem);
        EXPECT_TRUE(s.gone(kShopItem));
    }
}

TEST(DodivCollectible, ARespawnMobyOutsideTheTableMovesNoRespawnPlace) {
    DodivShop s;
    // 5000 lies far past the rows of this small arena, so the row number must be checked before it
    // is used.
    s.set_i32(kShopItem, dodiv_collectible_pvar::kRespawnMoby, 5000);
    s.hero_at(120, 101);
    for (int i = 0; i < 2; ++i) {
        ++s.ctx.frame;
        dodiv_collectible_update(s.ctx, kShopItem);
    }
    // The record is copied while the flow is still pending, since the hand-over is the step that
    // would write it. State 3 below shows that the hand-over itself went through.
    const RestartRecord before = s.game().restart_record;
    s.flow_done();
    ++s.ctx.frame;
    dodiv_collectible_update(s.ctx, kShopItem);
    EXPECT_EQ(s.moby(kShopItem).state, 3);
    EXPECT_EQ(s.game().restart_record, before);
}

// ---- The gate ---------------------------------------------------------------

void shop_gate(DodivShop& s, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        ++s.ctx.frame;
        dodiv_gate_update(s.ctx, kShopGate);
    }
}

TEST(DodivGate, RisesFourUnitsInTwentyTicksAndSetsItsUnlockByte) {
    DodivShop s;
    s.game().level_bytes.assign(128, 0);
    // The first tick closes the gate and stores its placement at the start of the block. That
    // stored height is what it later rises from and comes back to, so the tests run this tick
    // before they move the gate.
    shop_gate(s, 1);
    EXPECT_EQ(s.moby(kShopGate).state, dodiv_gate_state::kClosed);
    EXPECT_EQ(pvar_read_vec4(s.ctx.table, kShopGate, 0).z, shh::w(8.0f));
    s.moby(kShopGate).state = dodiv_gate_state::kOpening;
    // The rise is 4 units in 20 ticks, 0.2 a tick, so after 19 ticks the gate is still short of
    // the top and its byte must still be 0.
    shop_gate(s, 19);
    EXPECT_EQ(s.moby(kShopGate).state, dodiv_gate_state::kOpening);
    EXPECT_EQ(s.unlock(78), 0);
    shop_gate(s, 2);
    EXPECT_EQ(s.moby(kShopGate).state, dodiv_gate_state::kOpen);
    // The height is compared exactly, so adding up 0.2 many times must not leave a small error at
    // the top.
    EXPECT_EQ(s.moby(kShopGate).position.z, shh::w(12.0f));
    // The gate's unlock index 2 ends up at byte 78 on this level.
    EXPECT_EQ(s.unlock(78), 1);
    EXPECT_EQ(s.game().change_log.back().index, 78u);
    // Closing: back at the placement height, not below.
    s.moby(kShopGate).state = dodiv_gate_state::kClosing;
    // 25 ticks are more than the way down needs at the speed of the rise. The exact 8 below shows
    // that the gate stops there and does not sink on.
    shop_gate(s, 25);
    EXPECT_EQ(s.moby(kShopGate).state, dodiv_gate_state::kClosed);
    EXPECT_EQ(s.moby(kShopGate).position.z, shh::w(8.0f));
}

TEST(DodivGate, ReopensWhileSomethingStandsInItsDoorway) {
    struct Case {
        const char* name;
        bool hero;  // the hero, else the group member
        float dx, dy;
        uint8_t member_state;
        bool reopens;
    };
    // The gate lies across x, so dx runs along it and dy goes through it. The doorway reaches less
    // than 1.75 to either side and less than 0.5 through: a member exactly on either limit no
    // longer counts. A member in state 200 is ignored even in the middle.
    const Case cases[] = {
        {"member on the line", false, 0, 0, 1, true},
        {"member 1.7 aside", false, 1.7f, 0, 1, true},
        {"member 1.8 aside", false, 1.8f, 0, 1, false},
        {"member just 1.75 aside", false, 1.75f, 0, 1, false},
        {"member just 0.5 through", false, 0, 0.5f, 1, false},
        {"member 1.7 the other side", false, -1.7f, 0, 1, true},
        {"member 0.4 through", false, 0, 0.4f, 1, true},
        {"member 0.6 through", false, 0, -0.6f, 1, false},
        {"member dying", false, 0, 0, 200, false},
        {"hero on the line", true, 1.0f, 0.2f, 1, true},
        {"hero away", true, 5.0f, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivShop s;
        shop_gate(s, 1);
        // Height 10 is halfway between closed (8) and open (12), so a single closing tick cannot
        // reach the bottom and turn the expected kClosing into kClosed.
        s.moby(kShopGate).position.z = shh::w(10.0f);
        s.moby(kShopGate).state = dodiv_gate_state::kClosing;
        s.moby(kShopWalker).state = c.member_state;
        // Just one of the two is moved into the doorway; the other keeps its far-off place from
        // the fixture, so each case tests one body.
        if (c.hero) s.hero_at(110 + c.dx, 120 + c.dy, 8);
        else s.place(kShopWalker, 110 + c.dx, 120 + c.dy, 8);
        shop_gate(s, 1);
        EXPECT_EQ(s.moby(kShopGate).state, c.reopens ? dodiv_gate_state::kOpening : dodiv_gate_state::kClosing);
    }
}

// The camera position and the hero's are each tested.
TEST(DodivGate, TheCameraOrTheHeroInTheDoorwayReopensIt) {
    for (bool camera : {true, false}) {
        SCOPED_TRACE(camera);
        DodivShop s;
        shop_gate(s, 1);
        s.moby(kShopGate).position.z = shh::w(10.0f);
        s.moby(kShopGate).state = dodiv_gate_state::kClosing;
        // The hero and the camera are both put in the doorway, then one of them is sent off to
        // (150, 150), so the one that stays must be enough to reopen the gate.
        s.hero_at(110, 120, 8);
        if (camera) s.ctx.hero.position = shh::point(150, 150, 8, 1);
        else s.ctx.view_position = shh::point(150, 150, 8, 1);
        shop_gate(s, 1);
        EXPECT_EQ(s.moby(kShopGate).state, dodiv_gate_state::kOpening);
    }
}

TEST(DodivGate, AnEmptyBlockRemovesItAndAShortOneHoldsIt) {
    DodivShop s;
    s.moby(kShopGate).pvars.clear();
    shop_gate(s, 1);
    EXPECT_TRUE(s.gone(kShopGate));
    DodivShop t;
    // 23 bytes are too few for the gate's block but not none. The gate stays in the table, yet it
    // must not move although it is told to open.
    t.moby(kShopGate).pvars.assign(23, 0);
    t.moby(kShopGate).state = dodiv_gate_state::kOpening;
    shop_gate(t, 3);
    EXPECT_EQ(t.moby(kShopGate).position.z, shh::w(8.0f));
}

TEST(DodivGate, NoUnlockByteWithoutAnIndexOrWithAShortList) {
    // -1 means that the gate has no unlock index; 60 leads to a byte that the 128-byte list does
    // not hold.
    for (int32_t unlock : {-1, 60}) {
        SCOPED_TRACE(unlock);
        DodivShop s;
        s.game().level_bytes.assign(128, 0);
        s.set_i32(kShopGate, dodiv_gate_pvar::kUnlock, unlock);
        shop_gate(s, 1);
        s.moby(kShopGate).state = dodiv_gate_state::kOpening;
        // The log is measured after the set-up tick, so the difference below belongs to the
        // opening alone.
        const size_t logged = s.game().change_log.size();
        shop_gate(s, 21);
        EXPECT_EQ(s.moby(kShopGate).state, dodiv_gate_state::kOpen);
        // In both cases the gate opens fully and no byte is set.
        EXPECT_EQ(std::count(s.game().level_bytes.begin(), s.game().level_bytes.end(), 1), 0);
        // The two cases differ in the log: with 60 the change is still recorded although there is
        // no byte to write, while -1 records nothing.
        EXPECT_EQ(s.game().change_log.size(), logged + (unlock == -1 ? 0 : 1));
    }
}

// ---- A pad-script run -------------------------------------------------------

// The hero walks up to the vendor and confirms its first offer; after the
// cool-down the second is refused with the bolts at its price, a bolt comes
// in and it is bought; then he walks to the collectible and takes it. The
// gate opens, closes, is reopened by the walker in its doorway, and closes
// again once the walker has gone. The warp trigger is reached after the
// purchases: it hands the hero body 1 (which he then wears), counts his
// visits while he stays, and gives the normal body back once the hero core
// raises flag F. The level flow answers 30 ticks after a request.
struct ShopScript {
    DodivShop s;
    // This is the tick on which the script first saw the pending request; 0 doubles as "none
    // pending".
    uint64_t flow_since = 0;
    // 34000 less the first price of 4000 leaves exactly 30000, the second price, which is refused
    // because the bolts must be above it.
    ShopScript() { s.game().bolts = 34000; }
    void tick(uint64_t t) {
        ++s.ctx.frame;
        GameState& g = s.game();
        // The flow is looked at before the updates run, so a request is first seen one tick after
        // it was made. A sale at tick 20 is seen at 21 and answered at 51, and the vendor and the
        // collectible see the answer in that same tick.
        if (g.flow_mode == 2) {
            if (flow_since == 0) flow_since = t;
            if (t - flow_since >= 30) {
                g.flow_mode = 0;
                flow_since = 0;
            }
        }
        // The button is down for three ticks in every forty: 20 to 22, 60 to 62 and so on. The
        // presses from 300 on meet the second offer, as the cool-down begun at 51 ends at 291.
        g.pad_bits = (t % 40 >= 20 && t % 40 < 23) ? kShopConfirm : 0;
        // The extra bolt comes in before the vendor's update and on the first tick of a button
        // press (420 % 40 is 20), so the second purchase can go through at once.
        if (t == 420) g.bolts = g.bolts + 1;
        // Counting from 599 makes tick 600 the first step, to (101, 97.15). After 20 steps he is
        // at (120, 100), the collectible's place.
        if (t >= 600 && t < 620) s.hero_at(100 + (t - 599) * 1.0f, 97 + (t - 599) * 0.15f);
        if (t == 100) s.moby(kShopGate).state = dodiv_gate_state::kOpening;
        if (t == 200) s.moby(kShopGate).state = dodiv_gate_state::kClosing;
        // The walker stands 0.5 aside and 0.2 through, well inside the doorway, five ticks after
        // the gate starts to close. He must be moved away before the closing at 320, or the gate
        // would open again.
        if (t == 205) s.place(kShopWalker, 110.5f, 120.2f, 8);
        if (t == 300) s.place(kShopWalker, 130, 130, 8);
        if (t == 320) s.moby(kShopGate).state = dodiv_gate_state::kClosing;
        dodiv_vendor_update(s.ctx, kShopVendor);
        // The collectible removes itself during the run, so it must not be updated after that.
        if (!s.gone(kShopItem)) dodiv_collectible_update(s.ctx, kShopItem);
        dodiv_gate_update(s.ctx, kShopGate);
        // This plays the part of the hero putting on the body the trigger gave him on the tick
        // before. It is set ahead of the trigger's update, which therefore sees it in the same
        // tick.
        if (t == 451) s.ctx.hero.active_body = 1;
        if (t == 680) s.ctx.hero.hero_flag_f = 1;
        // The trigger is first ticked at 450, when both purchases are done, and no longer once it
        // has removed itself.
        if (t >= 450 && !s.gone(kShopWarp)) dodiv_warp_trigger_update(s.ctx, kShopWarp);
    }
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kShopGoldens[] = {
    {"ShopRun", 720, 0x4212c325bb8777ff,
     {0x056e354068890602, 0xeddeeff6c9469018, 0xa25f090ab09ef59e, 0x0e5691a793462a32, 0x2038c9ed33f22efc,
      0x94382a9fe59738c3, 0x66894898b75b951d, 0x58a7ee9728477ebb, 0x163a13102a05a47b, 0x8f3f1bd497b11b3b,
      0x351346e7ddcfe87b, 0xf5062f99939e802c, 0x620d792109b807a4}},
};

auto shop_build = [] { return std::make_unique<ShopScript>(); };
auto shop_tick = [](std::unique_ptr<ShopScript>& f, uint64_t t) { f->tick(t); };
// The pinned digests depend on which values are added and in what order, so a change here needs
// new golden rows even when the game behaves the same.
auto shop_digest = [](Digest& d, const std::unique_ptr<ShopScript>& f) {
    for (uint64_t r : {kShopVendor, kShopItem, kShopGate, kShopWalker, kShopWarp, kShopWarpBody}) {
        const MobyRecord& m = f->s.ctx.table[r];
        d.add(m.pvars, m.state, m.flags, m.position, m.rotation, m.scale);
    }
    const GameState& g = f->s.game();
    // The random seed is part of the digest, so an extra or missing random draw shows up even when
    // nothing else has changed yet.
    d.add(g.bolts, g.side_word, g.level_bytes, g.owned_items, g.flow_mode, g.message_seq, g.message_id,
          g.message_frames, g.message_box_text_id, g.restart_record.position, f->s.ctx.seed);
    // The counts go in ahead of the entries, so a list that grows changes the digest by its length
    // as well as by its contents.
    d.add(g.flow_requests.size(), g.change_log.size());
    for (const FlowRequest& r : g.flow_requests) d.add(r.kind, r.value, r.extra);
    for (const ProgressChange& c : g.change_log) d.add(static_cast<uint8_t>(c.kind), c.small, c.value, c.index);
    d.add(g.visit_counter, g.visit_maximum, g.visit_level_mask, g.destroyed_ids.size(), g.sound_scene_ops);
    // A snapshot from an earlier frame is left out, so its last values do not linger in the
    // digests of later ticks.
    if (g.hero_snapshot_cache && g.hero_snapshot_cache->first == f->s.ctx.frame) {
        const HeroSnapshot& h = g.hero_snapshot_cache->second;
        d.add(h.posed, h.pose_position, h.side_word, h.shimmer_flag, h.shimmer_side);
        for (const HeroOverride& o : h.overrides) d.add(o.kind, o.byte_arg, o.short_arg, o.word_arg, o.reference);
    }
};

TEST(DodivShopHeadless, APadScriptBuysTakesAndOpensAsPinned) {
    const auto digests = test::run_headless(shop_build, shop_tick, shop_digest, 720);
    // Comparing two runs finds anything that varies from run to run; the golden rows find a change
    // that is the same in both.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(shop_build, shop_tick, shop_digest, 720)));
    EXPECT_TRUE(test::matches_golden(kShopGoldens, "ShopRun", digests));

    // The script is run once more with its values in view, because a digest that differs does not
    // say which step of the story went wrong.
    ShopScript f;
    int32_t bolts_at_400 = 0;
    bool refused_at_price = false, reopened = false;
    for (uint64_t t = 0; t < 720; ++t) {
        f.tick(t);
        const GameState& g = f.s.game();
        // Tick 400 lies after the first purchase and before the extra bolt at 420, so the bolts
        // show the first price and nothing else.
        if (t == 400) bolts_at_400 = g.bolts;
        if (t > 300 && t < 420 && g.message_box_text_id == 10017) refused_at_price = true;
        // The window leaves out the opening that the script itself starts at 100, so a kOpening
        // seen here comes from the walker in the doorway.
        if (t > 205 && t < 300 && f.s.moby(kShopGate).state == dodiv_gate_state::kOpening) reopened = true;
    }
    const GameState& g = f.s.game();
    EXPECT_EQ(bolts_at_400, 30000) << "the first purchase";
    EXPECT_TRUE(refused_at_price) << "the second is refused with the bolts at its price";
    // The 30000 left over plus the one bolt from tick 420, less the second price of 30000, makes
    // 1.
    EXPECT_EQ(g.bolts, 1);
    EXPECT_EQ(f.s.unlock(4), 1);
    EXPECT_EQ(f.s.unlock(5), 1);
    EXPECT_EQ(f.s.unlock(78), 1);
    EXPECT_TRUE(reopened);
    // The last closing starts at 320, after the walker has left at 300, so nothing holds the gate
    // open.
    EXPECT_EQ(f.s.moby(kShopGate).state, dodiv_gate_state::kClosed);
    EXPECT_TRUE(f.s.gone(kShopItem));
    EXPECT_EQ(g.owned_items[kDodivCollectibleItem], 1);
    EXPECT_TRUE(f.s.gone(kShopWarp)) << "flag F gave the normal body back";
    // The key is the level, 10, and the trigger's spawn id, 40.
    EXPECT_TRUE(g.destroyed_ids.contains({10, 40}));
    EXPECT_EQ(g.sound_scene_ops, (std::vector<std::array<uint8_t, 2>>{{2, 4}, {0, 5}}));
    EXPECT_GT(g.visit_counter, 0);
    // The shift binds tighter than the or, so the mask is bit 10 for level 10 together with the
    // top bit: 0x80000400.
    EXPECT_EQ(g.visit_level_mask, 1u << 10 | 0x80000000u);
}

}  // namespace
}  // namespace qz::game
