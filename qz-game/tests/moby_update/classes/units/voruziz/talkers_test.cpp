// Level 14's talkers and item pickup: the talk cuboid's volume test with its
// group and checkpoint, the PDA giver (its cart switched while the hero is
// in its cuboid, the PDA and the cart sent back after results 3 and 4), the
// cinema talker (cinematic 15 after result 4), the pickup (its rest point,
// the spin, the tenth-tick reach test, its messages and help) and a headless
// run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/talkers.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace tpv = voruziz_talker_pvar;
namespace tst = voruziz_talker_state;
namespace gpv = voruziz_pda_giver_pvar;
namespace cinpv = voruziz_cinema_talker_pvar;
namespace ppv = voruziz_pickup_pvar;
namespace pst = voruziz_pickup_state;
using test::f32_of;
using test::i32_of;

// Runs the PDA giver, the cinema talker and the item pickup one update at a time in a level with a
// talk cuboid, two stations and a cart. TalkRig sets up the four mobies, and its update() picks
// the routine by row. Most tests spend one update on leaving the start state, then set a state, a
// result, the hero's place or the flow mode by hand, in place of the dialog and the level flow.
// They read the outcome from the moby records and from the requests and messages in GameState.
// TalkRun plays the three one after another on one rig for the headless digests.
constexpr uint64_t kGiver = 1, kCinema = 2, kPickup = 3, kTalkCart = 4;
constexpr uint8_t kTalkGroup = 6;
constexpr std::array<float, 3> kGiverAt = {50, 50, 0}, kCinemaAt = {80, 50, 0}, kPickupAt = {20, 20, 3};

Ps2Vec point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
}

// The hero starts at the origin, outside the talk cuboid and out of reach of the talkers and the
// item, so a first update changes nothing on his account.
struct TalkRig {
    test::VoruzizLevel v;
    test::RecordingTalkerNeighbours neighbours;
    int32_t talk_cuboid = 0, checkpoint = 0, placement = 0;

    TalkRig() {
        // Centred 10 from the giver, well beyond the 3.4 at which a talk can otherwise start, so a
        // talk begun in here proves the unlimited reach.
        talk_cuboid = v.add_cuboid(kGiverAt[0] - 10, kGiverAt[1], 0);
        // The checkpoint test looks for this y of 60 and this heading of 0.75 in the restart
        // record.
        checkpoint = v.add_station({30, 60, 2}, {0, 0, 0.75f});
        // Where the cinema talker puts the hero for its talk: the test expects (84, 52) and
        // heading -2.
        placement = v.add_station({84, 52, 1}, {0, 0, -2.0f});
        GameState& g = v.level.game;
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges.assign(20, 4);
        tables->level_ranges[14] = 0;
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}}};
        g.level_tables = tables;
        // All items start as not owned. The giver's reward sets entry 32 and the pickup sets entry
        // 21, so the list has to reach past both.
        g.owned_items.assign(37, 0);
        g.interaction_slots[kGiver] = 0;
        g.interaction_slots[kCinema] = 0;
        v.level.hero.health = 8;
        // 300 entries, enough to cover index 122, the help that the picked item asks for.
        std::vector<uint16_t> help(300, 0);
        g.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(help);
        place(kGiver, kVoruzizPdaGiverClass, kGiverAt, 11);
        test::put_i32(moby(kGiver), tpv::kTalkCuboid, talk_cuboid);
        test::put_i32(moby(kGiver), gpv::kCart, int32_t(kTalkCart));
        test::put_i32(moby(kGiver), gpv::kCheckpoint, checkpoint);
        place(kCinema, kVoruzizCinemaTalkerClass, kCinemaAt, 12);
        test::put_i32(moby(kCinema), tpv::kTalkCuboid, talk_cuboid);
        test::put_i32(moby(kCinema), cinpv::kCheckpoint, -2);  // not a cuboid, but not -1
        test::put_i32(moby(kCinema), cinpv::kPlacement, placement);
        place(kPickup, kVoruzizPickupClass, kPickupAt, 13);
        moby(kPickup).matrix = {};
        // With the rest of the matrix zero, the second row is (0, 1, 0), so the pickup's swing of
        // 0.4 shows up on y alone.
        moby(kPickup).matrix[5] = Ps2Float::from_host(1.0f);
        MobyRecord& cart = moby(kTalkCart);
        cart.class_id = kVoruzizCartClass;
        cart.state = 1;
        // Shorter than the 296 bytes a cart with a second path needs, so the cuboid test can see
        // that the giver enlarges the block before it writes kUseB.
        cart.pvars.assign(200, 0);
        test::put_f32(cart, voruziz_cart_pvar::kDirection, -1.0f);
        // The three share one group, so a test that marks group 6 as done affects whichever of
        // them it updates.
        for (uint64_t row : {kGiver, kCinema, kPickup}) moby(row).respawn_group = kTalkGroup;
        v.put_hero(0, 0, 0);
    }
    // Replaces the whole pvar block, so the put_i32 calls for a row must come after it. The
    // heading of 0.5 set here goes into the giver's expected interaction spot.
    void place(uint64_t row, uint16_t class_id, const std::array<float, 3>& at, int16_t spawn_id) {
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = 0;
        m.spawn_id = spawn_id;
        m.pvars.assign(128, 0);
        m.position = point(at[0], at[1], at[2]);
        m.rotation = {Ps2Float{}, Ps2Float{}, Ps2Float::from_host(0.5f), Ps2Float{}};
    }
    MobyRecord& moby(uint64_t row) { return v.moby(row); }
    GameState& game() { return v.level.game; }
    // The giver is run through the variant that takes its neighbours, so the rows it marks end up
    // in the recorder where tests can read them. The cart's row runs no routine: it changes only
    // through the giver or by a test's hand.
    void update(uint64_t row) {
        ServicesContext ctx = v.context();
        if (row == kGiver) voruziz_pda_giver_update_with(ctx, row, neighbours);
        if (row == kCinema) voruziz_cinema_talker_update(ctx, row);
        if (row == kPickup) voruziz_item_pickup_update(ctx, row);
    }
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kDormant; }
    // Calls the volume test directly on the giver's pvars, without its update. It is more than a
    // question: a hit can also post the group's request and store the checkpoint.
    bool in_talk_cuboid() {
        ServicesContext ctx = v.context();
        return hero_in_pvar_volume(ctx, kGiver, gpv::kCheckpoint);
    }
    // Counts the pending requests of one kind; none is taken off the list.
    size_t flow_count(uint32_t kind) {
        size_t n = 0;
        for (const FlowRequest& r : game().flow_requests) n += r.kind == kind ? 1 : 0;
        return n;
    }
};

TEST(VoruzizTalkers, AreTheBuiltRoutinesOfTheirRows) {
    const std::pair<std::string_view, UnitRoutine> rows[] = {{"U464 851", &voruziz_pda_giver_update},
                                                             {"U469 924", &voruziz_cinema_talker_update},
                                                             {"U474 1354", &voruziz_item_pickup_update}};
    for (const auto& [name, routine] : rows) {
        // The position found here indexes unit_routines(), so a row and its routine must stand at
        // the same place in the two tables.
        const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [&](const auto& r) { return r.name == name; });
        ASSERT_NE(it, kUnitRows.end());
        EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], routine) << name;
    }
}

// ---- The talk cuboid ------------------------------------------------------------------

TEST(VoruzizTalkCuboid, CountsOnlyWithTheScriptFetchedAndTheHeroInside) {
    struct Case {
        uint8_t enabled;
        int32_t cuboid;  // -1: none, 99: missing, 0: the rig's
        std::array<float, 3> hero;
        bool inside;
    };
    // The cuboid reaches 2 from its centre (40, 50, 0) with the edge included: (42, 52, 2) is
    // inside and x = 42.1 is not. The enabled byte must be exactly 1, since 2 is refused like 0.
    const Case cases[] = {
        {1, 0, {40, 50, 0}, true},  {1, 0, {42, 52, 2}, true}, {1, 0, {42.1f, 50, 0}, false},
        {0, 0, {40, 50, 0}, false}, {2, 0, {40, 50, 0}, false}, {1, -1, {40, 50, 0}, false}, {1, 99, {40, 50, 0}, false},
    };
    for (const Case& c : cases) {
        TalkRig rig;
        // This drops the words the rig had set, so the cuboid and the checkpoint have to be
        // written again below.
        rig.moby(kGiver).pvars.assign(gpv::kBlock, 0);
        rig.moby(kGiver).pvars[tpv::kEnabled] = c.enabled;
        // 0 in the table stands for the rig's cuboid, whatever index add_cuboid gave it; -1 and 99
        // are stored as they are.
        test::put_i32(rig.moby(kGiver), tpv::kTalkCuboid, c.cuboid == 0 ? rig.talk_cuboid : c.cuboid);
        test::put_i32(rig.moby(kGiver), gpv::kCheckpoint, rig.checkpoint);
        rig.v.put_hero(c.hero[0], c.hero[1], c.hero[2]);
        EXPECT_EQ(rig.in_talk_cuboid(), c.inside) << c.hero[0] << " " << int(c.enabled) << " " << c.cuboid;
        // Kind 2 is the request that completes the group. A miss must leave no trace, so it has to
        // be absent whenever the test says outside.
        EXPECT_EQ(rig.flow_count(2), c.inside ? 1u : 0u);
    }
}

TEST(VoruzizTalkCuboid, TheFirstTickInsideCompletesTheGroupAndStoresTheCheckpointOnce) {
    TalkRig rig;
    rig.moby(kGiver).pvars.assign(gpv::kBlock, 0);
    rig.moby(kGiver).pvars[tpv::kEnabled] = 1;
    test::put_i32(rig.moby(kGiver), tpv::kTalkCuboid, rig.talk_cuboid);
    test::put_i32(rig.moby(kGiver), gpv::kCheckpoint, rig.checkpoint);
    rig.v.put_hero(40, 50, 0);
    EXPECT_TRUE(rig.in_talk_cuboid());
    ASSERT_EQ(rig.game().flow_requests.size(), 1u);
    EXPECT_EQ(rig.game().flow_requests[0].value, kTalkGroup);
    const RestartRecord& r = rig.game().restart_record;
    EXPECT_EQ(r.set, 1);
    EXPECT_EQ(r.position[1].to_host(), 60.0f);
    EXPECT_EQ(r.rotation[2].to_host(), 0.75f);
    // Cleared so that a checkpoint stored by the next call would be noticed. The steps further
    // down clear what they check in the same way, as they all share one rig.
    rig.game().restart_record = {};
    EXPECT_TRUE(rig.in_talk_cuboid());
    EXPECT_EQ(rig.game().flow_requests.size(), 1u) << "the group's request is pending";
    EXPECT_EQ(rig.game().restart_record.set, 0) << "no second checkpoint";
    // No group (255): nothing to complete, the checkpoint every tick; a
    // missing checkpoint cuboid stores none.
    rig.game().flow_requests.clear();
    rig.moby(kGiver).respawn_group = 255;
    EXPECT_TRUE(rig.in_talk_cuboid());
    EXPECT_TRUE(rig.game().flow_requests.empty());
    EXPECT_EQ(rig.game().restart_record.set, 1);
    rig.game().restart_record = {};
    // Without a checkpoint cuboid the call still says the hero is inside; only the storing falls
    // away.
    test::put_i32(rig.moby(kGiver), gpv::kCheckpoint, -1);
    EXPECT_TRUE(rig.in_talk_cuboid());
    EXPECT_EQ(rig.game().restart_record.set, 0);
}

// ---- The PDA giver -----------------------------------------------------------------------

TEST(VoruzizPdaGiver, LeavesAtOnceWhenUsedOrWithoutItsCartOrCheckpointWord) {
    struct Case {
        int32_t cart, checkpoint;
        bool marked;
        bool stays;
    };
    // Only -1 counts as a missing word at the start: with cart 40, which the rig does not set up,
    // and checkpoint -7, which is no cuboid, the giver stays.
    for (const Case& c : {Case{4, 1, false, true}, Case{-1, 1, false, false}, Case{4, -1, false, false},
                          Case{4, 1, true, false}, Case{40, -7, false, true}}) {
        TalkRig rig;
        test::put_i32(rig.moby(kGiver), gpv::kCart, c.cart);
        test::put_i32(rig.moby(kGiver), gpv::kCheckpoint, c.checkpoint);
        // A used giver is known by its level and spawn id, here 14 and the 11 that the rig gave
        // it.
        if (c.marked) rig.game().destroyed_ids.insert({14, int16_t{11}});
        rig.update(kGiver);
        EXPECT_EQ(!rig.gone(kGiver), c.stays) << c.cart << " " << c.checkpoint;
        if (!c.stays) continue;
        EXPECT_EQ(rig.moby(kGiver).state, tst::kIdle);
        // Staying also sets the enabled byte, without which the talk cuboid would not count.
        EXPECT_EQ(rig.moby(kGiver).pvars[tpv::kEnabled], 1);
    }
}

TEST(VoruzizPdaGiver, InItsCuboidTheCartTakesItsSecondPathAndTheReachIsUnlimited) {
    struct Case {
        float direction;
        uint8_t mode;
    };
    // The cart's direction decides its mode: -1 leads to 2 and +1 to 1. Both set kUseB.
    for (const Case& c : {Case{-1.0f, 2}, Case{1.0f, 1}}) {
        TalkRig rig;
        test::put_f32(rig.moby(kTalkCart), voruziz_cart_pvar::kDirection, c.direction);
        // This update has the hero still outside and takes the giver out of its start state; the
        // next one is the first with him in the cuboid.
        rig.update(kGiver);
        rig.v.put_hero(40, 50, 0);
        rig.update(kGiver);
        EXPECT_EQ(rig.moby(kTalkCart).scene_state, c.mode);
        EXPECT_GE(rig.moby(kTalkCart).pvars.size(), 296u);
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kTalkCart, voruziz_cart_pvar::kUseB), 1);
        EXPECT_EQ(f32_of(rig.moby(kGiver), tpv::kRange), 255.0f);
        EXPECT_EQ(rig.moby(kGiver).state, tst::kTalking) << "talking from 10 away";
    }
    TalkRig away;
    away.update(kGiver);
    // Outside the cuboid the range is 1.7 and a talk starts within twice that, 3.4: at 3.5 the
    // giver stays idle, at 3.3 it talks. The cart is left alone.
    away.v.put_hero(kGiverAt[0] + 3.5f, kGiverAt[1], 0);
    away.update(kGiver);
    EXPECT_EQ(f32_of(away.moby(kGiver), tpv::kRange), 1.7f);
    EXPECT_EQ(away.moby(kGiver).state, tst::kIdle) << "3.5 is beyond twice 1.7";
    EXPECT_EQ(away.moby(kTalkCart).scene_state, 0);
    away.v.put_hero(kGiverAt[0] + 3.3f, kGiverAt[1], 0);
    away.update(kGiver);
    EXPECT_EQ(away.moby(kGiver).state, tst::kTalking);
    const InteractionSpot& spot = away.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    // The spot lies 3 ahead of the giver along its heading of 0.5, at about (52.63, 51.44). The
    // host functions are used because the comparison is exact.
    EXPECT_EQ(spot.position[0].to_host(), kGiverAt[0] + 3.0f * host::cos_f32(0.5f));
    EXPECT_EQ(spot.position[1].to_host(), kGiverAt[1] + 3.0f * host::sin_f32(0.5f));
    // The hero faces back to the giver: 0.5 + pi is past pi, so a full turn comes off and about
    // -2.64 is left. The steps stay separate because each one rounds, and the result is compared
    // exactly.
    EXPECT_EQ(spot.heading.to_host(), 0.5f + 3.1415927f - 3.1415927f - 3.1415927f);
}

TEST(VoruzizPdaGiver, SeenWithinTwentyEightOfTheCameraItCastsItsShadow) {
    struct Case {
        uint8_t visible;
        float camera_x;  // from the giver
        uint8_t shadow;
    };
    // Both conditions are needed: a visible giver at 27.9 gets its shadow, one at exactly 28 does
    // not, and neither does an unseen one at 5.
    for (const Case& c : {Case{1, 27.9f, 22}, Case{0, 5.0f, 0}, Case{1, 28.0f, 0}}) {
        TalkRig rig;
        rig.moby(kGiver).always_active = c.visible;
        rig.v.level.view_position = point(kGiverAt[0] + c.camera_x, kGiverAt[1], kGiverAt[2]);
        rig.update(kGiver);
        EXPECT_EQ(rig.moby(kGiver).shadow_byte, c.shadow) << int(c.visible) << " " << c.camera_x;
    }
}

TEST(VoruzizPdaGiver, ResultsThreeAndFourGiveThePdaSendTheCartBackAndLeave) {
    struct Case {
        int16_t result;
        int32_t message;  // 0: none, it stays
    };
    // Results 4 and 3 give the same reward with different texts; 2 and 0 only send the giver back
    // to idle.
    for (const Case& c : {Case{4, 21469}, Case{3, 14003}, Case{2, 0}, Case{0, 0}}) {
        TalkRig rig;
        rig.update(kGiver);
        // Puts the cart in the condition the cuboid would have left it in, so that sending it back
        // is a visible change. The block is enlarged first to make room for kUseB.
        rig.moby(kTalkCart).scene_state = 2;
        rig.moby(kTalkCart).pvars.resize(296);
        pvar_write_u16(rig.v.level.table, kTalkCart, voruziz_cart_pvar::kUseB, 1);
        rig.moby(kGiver).state = tst::kTalking;
        pvar_write_u16(rig.v.level.table, kGiver, tpv::kResult, uint16_t(c.result));
        // Held while the dialog keeps it, and while the level flow is busy.
        rig.game().interaction_active = 1;
        rig.game().interaction_moby = kGiver;
        rig.update(kGiver);
        EXPECT_EQ(rig.moby(kGiver).state, tst::kTalking);
        rig.game().interaction_active = 0;
        rig.game().flow_mode = 2;
        rig.update(kGiver);
        EXPECT_EQ(rig.moby(kGiver).state, tst::kTalking);
        rig.game().flow_mode = 0;
        // Taken just before the update that pays out, so the text is shown to be posted exactly
        // once.
        const int32_t seq = rig.game().message_seq;
        rig.update(kGiver);
        if (c.message == 0) {
            EXPECT_EQ(rig.moby(kGiver).state, tst::kIdle) << c.result;
            // Without a reward the item stays at 0 and the cart is not marked.
            EXPECT_EQ(rig.game().owned_items[32], 0);
            EXPECT_TRUE(rig.neighbours.marked.empty());
            continue;
        }
        EXPECT_TRUE(rig.gone(kGiver)) << c.result;
        EXPECT_EQ(rig.game().message_seq, seq + 1);
        EXPECT_EQ(rig.game().message_id, c.message);
        EXPECT_EQ(rig.game().message_frames, 180u);
        EXPECT_EQ(rig.game().owned_items[32], 1);
        EXPECT_EQ(rig.moby(kTalkCart).scene_state, 0);
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, kTalkCart, voruziz_cart_pvar::kUseB), 0);
        EXPECT_EQ(rig.neighbours.marked, (std::vector<uint64_t>{kTalkCart}));
        // The spawn id goes into both sets; destroyed_ids is the one that makes a giver leave at
        // its next start.
        EXPECT_TRUE(rig.game().destroyed_ids.contains({14, int16_t{11}}));
        EXPECT_TRUE(rig.game().active_ids.contains(int16_t{11}));
        EXPECT_EQ(rig.flow_count(5), 1u);
    }
}

TEST(VoruzizPdaGiver, AnEndedTalkIsReleasedAndItIsShownAgain) {
    TalkRig rig;
    rig.update(kGiver);
    // Of the two bits set here only the lowest is cleared on release; the other must survive.
    rig.moby(kGiver).flags = 0x0003;
    rig.game().interaction_lock = 1;
    rig.game().interaction_active = 1;
    rig.game().interaction_moby = kGiver;
    rig.update(kGiver);
    EXPECT_EQ(rig.game().interaction_lock, 0);
    EXPECT_EQ(rig.game().interaction_active, 0u);
    EXPECT_EQ(rig.moby(kGiver).flags, 0x0002);
    // Held for another moby: left alone.
    rig.moby(kGiver).flags = 0x0003;
    rig.game().interaction_lock = 1;
    rig.game().interaction_active = 1;
    // The dialog now belongs to the cinema talker, so the giver may touch neither the lock nor its
    // own flags.
    rig.game().interaction_moby = kCinema;
    rig.update(kGiver);
    EXPECT_EQ(rig.game().interaction_lock, 1);
    EXPECT_EQ(rig.moby(kGiver).flags, 0x0003);
}

// ---- The cinema talker -----------------------------------------------------------------------

TEST(VoruzizCinemaTalker, LeavesAtOnceWithLevelFlag15SetOrWithoutItsWords) {
    struct Case {
        size_t flag_bytes;
        uint8_t flag;
        int32_t checkpoint, placement;
        bool stays;
    };
    // The flag is byte 15, so the list needs at least 16 bytes for it to be set. With 15 or none
    // it counts as clear and the talker stays.
    for (const Case& c : {Case{0, 0, 0, 1, true}, Case{16, 1, 0, 1, false}, Case{15, 1, 0, 1, true},
                          Case{16, 0, 0, 1, true}, Case{0, 0, -1, 1, false}, Case{0, 0, 0, -1, false}}) {
        TalkRig rig;
        rig.game().level_bytes.assign(c.flag_bytes, 0);
        if (c.flag_bytes > 15) rig.game().level_bytes[15] = c.flag;
        // Sets byte 14, the last one there is, to show that a neighbouring byte is not taken for
        // the flag.
        if (c.flag_bytes == 15) rig.game().level_bytes.back() = 1;
        test::put_i32(rig.moby(kCinema), cinpv::kCheckpoint, c.checkpoint);
        test::put_i32(rig.moby(kCinema), cinpv::kPlacement, c.placement);
        rig.update(kCinema);
        EXPECT_EQ(!rig.gone(kCinema), c.stays) << c.flag_bytes << " " << c.checkpoint << " " << c.placement;
    }
}

TEST(VoruzizCinemaTalker, ATalkPlacesTheHeroInItsCuboidAndResultFourStartsCinematic15) {
    TalkRig rig;
    rig.update(kCinema);
    // The range is 3.0 and the talk starts within twice that: 6.1 is too far, 5.9 is near enough.
    rig.v.put_hero(kCinemaAt[0] + 6.1f, kCinemaAt[1], 0);
    rig.update(kCinema);
    EXPECT_EQ(f32_of(rig.moby(kCinema), tpv::kRange), 3.0f);
    EXPECT_EQ(rig.moby(kCinema).state, tst::kIdle) << "beyond twice 3.0";
    rig.v.put_hero(kCinemaAt[0] + 5.9f, kCinemaAt[1], 0);
    rig.update(kCinema);
    ASSERT_EQ(rig.moby(kCinema).state, tst::kTalking);
    // Unlike the giver's spot, which is worked out from its heading, this one is the placement
    // station's own position and heading.
    const InteractionSpot& spot = rig.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    EXPECT_EQ(spot.position[0].to_host(), 84.0f);
    EXPECT_EQ(spot.position[1].to_host(), 52.0f);
    EXPECT_EQ(spot.heading.to_host(), -2.0f);
    // Ends the dialog by hand, so that the next update reads the result written below.
    rig.game().interaction_active = 0;
    pvar_write_u16(rig.v.level.table, kCinema, tpv::kResult, 3);
    rig.update(kCinema);
    EXPECT_EQ(rig.moby(kCinema).state, tst::kIdle) << "result 3 rewards nothing";
    EXPECT_EQ(rig.game().cinematic_request.counter, 0u);
    // Result 3 has sent the talker back to idle, so the talk is put back by hand to try result 4
    // on the same rig.
    rig.moby(kCinema).state = tst::kTalking;
    pvar_write_u16(rig.v.level.table, kCinema, tpv::kResult, 4);
    rig.update(kCinema);
    EXPECT_TRUE(rig.gone(kCinema));
    EXPECT_EQ(rig.game().cinematic_request.counter, 1u);
    EXPECT_EQ(rig.game().message_id, 14001);
    EXPECT_EQ(rig.game().message_frames, 1180u);
    EXPECT_TRUE(rig.game().destroyed_ids.contains({14, int16_t{12}}));
    EXPECT_EQ(rig.flow_count(5), 1u);
}

// ---- The item pickup -------------------------------------------------------------------------

TEST(VoruzizItemPickup, StartsLyingAboveTheGroundOrIsGoneWithItsGroupDone) {
    TalkRig rig;
    rig.update(kPickup);
    const MobyRecord& m = rig.moby(kPickup);
    EXPECT_EQ(m.state, pst::kLying);
    // The item was placed at z = 3, but with no ground found below it the height counts from 0 and
    // not from where it was placed.
    EXPECT_EQ(m.position.z.to_host(), 0.8f) << "nothing below: 0.8 up from 0";
    EXPECT_EQ(m.rotation.y.to_host(), -1.5707964f);
    // The rest point is stored as a vector of floats, so its z is 8 bytes in.
    EXPECT_EQ(f32_of(m, ppv::kRest + 8), 0.8f);
    TalkRig done;
    // 255 marks the group as done, and the item then leaves in its first update.
    done.v.groups.states[kTalkGroup] = 255;
    done.update(kPickup);
    EXPECT_TRUE(done.gone(kPickup));
}

TEST(VoruzizItemPickup, SpinsRoundItsRestPointAndIsTakenOnlyOnTenthTicksWithinReach) {
    struct Case {
        std::array<float, 3> hero;  // from the item's place
        bool taken;
    };
    // Height and ground distance are tested apart: 1.99 up is still within reach and 2.0 is not,
    // while (0.8, 0.7) is about 1.06 away on the ground and too far.
    for (const Case& c : {Case{{0.5f, 0, 0.5f}, true}, Case{{0.5f, 0, 1.99f}, true}, Case{{0.5f, 0, 2.0f}, false},
                          Case{{0.8f, 0.7f, 0}, false}}) {
        TalkRig rig;
        rig.v.frame = 5;
        rig.update(kPickup);
        const float spin = rig.moby(kPickup).rotation.z.to_host();
        for (int n = 0; n < 3; ++n) rig.update(kPickup);
        // The spin is 1.5 degrees a tick, so three updates add 4.5 degrees.
        EXPECT_NEAR(rig.moby(kPickup).rotation.z.to_host(), spin + 3 * 0.02617994f, 1e-6f);
        // Swung 0.4 along the matrix's second row (the engine's; fixed here).
        EXPECT_EQ(rig.moby(kPickup).position.y.to_host(), kPickupAt[1] + 0.4f);
        const Ps2Vec at = rig.moby(kPickup).position;
        // The offsets count from where the item hangs now, swung to y = 20.4, and not from
        // kPickupAt.
        rig.v.put_hero(at.x.to_host() + c.hero[0], at.y.to_host() + c.hero[1], at.z.to_host() + c.hero[2]);
        // Each update moves the frame on. The loop stops at a multiple of 10, and the update after
        // it is the one that tests the reach.
        while (rig.v.frame % 10 != 0) {
            rig.update(kPickup);
            EXPECT_EQ(rig.moby(kPickup).state, pst::kLying) << "not a tenth tick";
        }
        rig.update(kPickup);
        EXPECT_EQ(rig.moby(kPickup).state, c.taken ? pst::kPicked : pst::kLying) << c.hero[0] << " " << c.hero[2];
        if (!c.taken) continue;
        EXPECT_EQ(rig.game().owned_items[21], 1);
        ASSERT_EQ(rig.flow_count(0), 1u);
        EXPECT_EQ(rig.game().flow_requests[0].value, 0);
        EXPECT_EQ(rig.game().flow_requests[0].extra, 6u);
    }
}

TEST(VoruzizItemPickup, ThePickedItemWaitsForTheFlowThenPostsItsTextAndHelp) {
    struct Case {
        uint32_t had;
        int32_t text;
    };
    for (const Case& c : {Case{0, 14002}, Case{1, 21472}}) {
        TalkRig rig;
        rig.update(kPickup);
        rig.moby(kPickup).state = pst::kPicked;
        // The test skips the pick-up tick, so it writes the word that tick would have left:
        // whether the hero had the item before. That word chooses the text.
        pvar_write_u32(rig.v.level.table, kPickup, ppv::kHadItem, c.had);
        rig.game().flow_mode = 2;
        // While the flow is busy the item is hidden but must stay alive, since its text and help
        // are still to be posted.
        rig.update(kPickup);
        EXPECT_EQ(rig.moby(kPickup).flags & 0x41, 0x41) << "hidden while the flow runs";
        EXPECT_FALSE(rig.gone(kPickup));
        rig.game().flow_mode = 0;
        rig.update(kPickup);
        EXPECT_TRUE(rig.gone(kPickup));
        EXPECT_EQ(rig.game().message_id, c.text);
        EXPECT_EQ(rig.flow_count(2), 1u);
        EXPECT_EQ(rig.flow_count(5), 1u);
        EXPECT_EQ(rig.game().help_state.reset_word, 14000);
        EXPECT_EQ(rig.game().help_state.pending_index, 122u);
    }
    // Its group already done: no requests; a busy help record: no help.
    TalkRig busy;
    busy.update(kPickup);
    busy.moby(kPickup).state = pst::kPicked;
    // Set after the first update, because an item that starts with its group done would leave at
    // once and never get to the picked state.
    busy.v.groups.states[kTalkGroup] = 255;
    busy.game().help_state.open = 1;
    busy.update(kPickup);
    EXPECT_TRUE(busy.gone(kPickup));
    EXPECT_TRUE(busy.game().flow_requests.empty());
    // -1 is the value left when no help was posted; the case above sets 14000 here.
    EXPECT_EQ(busy.game().help_state.reset_word, -1);
    EXPECT_EQ(busy.game().message_id, 14002) << "the text is posted all the same";
}

TEST(VoruzizItemPickup, AShrinkingItemStepsItsScaleToZero) {
    struct Case {
        float scale, template_scale;
        bool has_template;
        int ticks;  // until it is gone
    };
    // The step grows with the template's scale: 0.04 takes 2 ticks without a template, while 1.0
    // takes just 4 with a template of 12.5. A negative scale climbs to 0 in the same number of
    // ticks, and a scale of 0 still needs one update to be gone.
    for (const Case& c : {Case{0.04f, 1.0f, false, 2}, Case{-0.04f, 1.0f, false, 2}, Case{1.0f, 12.5f, true, 4},
                          Case{0.0f, 1.0f, false, 1}}) {
        TalkRig rig;
        rig.update(kPickup);
        if (c.has_template) rig.v.level.classes->templates[kVoruzizPickupClass].scale = Ps2Float::from_host(c.template_scale);
        rig.moby(kPickup).state = pst::kShrinking;
        rig.moby(kPickup).scale = Ps2Float::from_host(c.scale);
        int n = 0;
        // The limit of 100 turns an item that never leaves into a failed count instead of an
        // endless loop.
        while (!rig.gone(kPickup) && n < 100) {
            rig.update(kPickup);
            ++n;
        }
        EXPECT_EQ(n, c.ticks) << c.scale << " " << c.template_scale;
        // The last step must land on 0 and not pass it.
        EXPECT_EQ(rig.moby(kPickup).scale.to_host(), 0.0f);
    }
}

// ---- Headless --------------------------------------------------------------------------------

// The hero walks into the talk cuboid, talks to the PDA giver (result 4),
// then to the cinema talker (result 4), then picks the item up; the level
// flow it asks for ends 100 ticks later.
struct TalkRun {
    TalkRig rig;
    void tick(uint64_t t) {
        GameState& g = rig.game();
        if (t == 20) rig.v.put_hero(40, 50, 0);
        // The dialog itself is not run here, so its end and its result are written by hand; the
        // same is done for the cinema talker at 140.
        if (t == 60) {
            g.interaction_active = 0;
            pvar_write_u16(rig.v.level.table, kGiver, tpv::kResult, 4);
        }
        if (t == 100) rig.v.put_hero(kCinemaAt[0] + 2, kCinemaAt[1], 0);
        if (t == 140) {
            g.interaction_active = 0;
            pvar_write_u16(rig.v.level.table, kCinema, tpv::kResult, 4);
        }
        // Exactly where the item hangs: 0.4 along y from its place and 0.8 above the ground. It is
        // taken at the next tenth tick.
        if (t == 200) rig.v.put_hero(kPickupAt[0], kPickupAt[1] + 0.4f, 0.8f);
        // The pickup's level-flow request has run its course.
        if (t == 300) g.flow_mode = 0;
        // A row that is gone gets no more updates, so its routine cannot run again after its
        // rewards.
        for (uint64_t row : {kGiver, kCinema, kPickup})
            if (!rig.gone(row)) rig.update(row);
    }
};

void talk_digest(Digest& d, const std::unique_ptr<TalkRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    // The recorder belongs to the rig and not to the level, so the marked rows have to be added to
    // the digest separately.
    d.add(r->rig.neighbours.marked);
}

// The last three values are equal, which fits the end of the run: with the three mobies gone,
// tick() updates nothing more.
const test::GoldenDigests kTalkGoldens[] = {
    {"VoruzizTalkers", 400, 0x5ea6a0e88bab216a,
     {0x68ab4e1f1c504535, 0xabe8518a8b377088, 0xb33daa8a7b355c6e, 0xd35c596d07320a45, 0xb950b9526964e942,
      0x7680ca97f4b18124, 0x7680ca97f4b18124, 0x7680ca97f4b18124}},
};

TEST(VoruzizTalkersHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TalkRun>(); };
    const auto tick = [](std::unique_ptr<TalkRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, talk_digest, 400);
    // Both runs build their own rig, so a result that depends on leftovers from an earlier run
    // would differ.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, talk_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kTalkGoldens, "VoruzizTalkers", digests));
    // Played once more by hand, because the digests cannot tell which moby left or what was given.
    auto run = build();
    for (uint64_t t = 0; t < 400; ++t) tick(run, t);
    EXPECT_TRUE(run->rig.gone(kGiver));
    EXPECT_TRUE(run->rig.gone(kCinema));
    EXPECT_TRUE(run->rig.gone(kPickup));
    // message_id holds the latest text, so finding the pickup's here shows that it posted after
    // both talkers.
    EXPECT_EQ(run->rig.game().message_id, 14002);
    EXPECT_EQ(run->rig.game().owned_items[32], 1);
    EXPECT_EQ(run->rig.game().owned_items[21], 1);
    EXPECT_EQ(run->rig.game().cinematic_request.counter, 1u);
}

}  // namespace
}  // namespace qz::game
