// The level-4 checkpoint terminal and item pickup: the terminal's start by
// its respawn group, its prompt cuboid, the conversation that plays the
// cinematic and places the respawn point facing back, the conversation end
// that comes before its state; the pickup's spin and hiding, the item
// already got, the take with its messages, item and checkpoint, a missing
// checkpoint moby; and a headless run with the moving pieces and the ledge
// block beside them, pinned.
#include "qz-game/src/moby_update/classes/units/dedaza/terminal.hpp"

#include <array>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/ledge_block.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/dedaza_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace tp = dedaza_terminal_pvar;
namespace ts = dedaza_terminal_state;
namespace pkp = dedaza_pickup_pvar;
namespace ps = dedaza_pickup_state;

constexpr uint64_t kTerminalRow = 2, kPickupRow = 3, kCheckpointRow = 4;
constexpr uint8_t kTerminalGroup = 5;
// Two flag bits that the units set together. The tests mask with both and compare with the mask
// itself, so one bit alone does not count as hidden.
constexpr uint16_t kHidden = 0x41;

Ps2Float tw(float v) { return Ps2Float::from_host(v); }

// Level 4: the terminal at (110, 110, 8) facing +y (its world matrix's
// second row (0, 3, 0)), respawn group 5, prompt cuboid 0 round (140, 140,
// 8), talk slot 0 of one entry that starts as soon as the hero is in reach;
// the pickup at (120, 100, 8) linked to the checkpoint moby at (130, 105, 9)
// turned (0.1, 0.2, 0.7); the level's item texts 5009 at 9 and 5046 at 46;
// the hero far off at (150, 150).
struct DedazaRig : test::DedazaArena {
    uint64_t frame = 0;
    DedazaRig() : DedazaArena(8) {
        // The calls name the base because the tick methods below have the same names as its
        // placing helpers and hide them.
        DedazaArena::terminal(kTerminalRow, 110, 110, kTerminalGroup, test::kUnitCuboidA);
        DedazaArena::pickup(kPickupRow, 120, 100, static_cast<int32_t>(kCheckpointRow));
        checkpoint_moby(kCheckpointRow, 130, 105, 9, 0.7f);
    }
    // Runs the terminal alone for one tick. It shares the frame counter with pickup(), so calls to
    // either one move the same clock on.
    void terminal() {
        ctx.frame = frame++;
        dedaza_checkpoint_terminal_update(ctx, kTerminalRow);
    }
    void pickup() {
        ctx.frame = frame++;
        dedaza_item_pickup_update(ctx, kPickupRow);
    }
    MobyRecord& t() { return moby(kTerminalRow); }
    MobyRecord& p() { return moby(kPickupRow); }
    // Counts requests of one kind whatever their value; the list keeps what earlier ticks added.
    size_t requests(uint32_t kind) {
        size_t n = 0;
        for (const FlowRequest& r : game().flow_requests) n += r.kind == kind ? 1 : 0;
        return n;
    }
    // The reach the terminal wrote on its last tick, read back from its block.
    float prompt() { return pvar_read_word(ctx.table, kTerminalRow, tp::kPrompt).to_host(); }
};

// ---- The terminal --------------------------------------------------------------------

TEST(DedazaTerminal, ADoneRespawnGroupHidesItAtOnceForGood) {
    struct Case {
        const char* what;
        bool requested, table_done;
        uint8_t state;
    };
    // The group can be found done in two independent ways, a request still waiting in the list or
    // the level's table, and either one is enough.
    const Case cases[] = {
        {"not done: waits", false, false, ts::kWaiting},
        {"a kind-2 request for its group", true, false, ts::kDone},
        {"the level's group table answers 255", false, true, ts::kDone},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        // The request is in place before the first tick, as the check belongs to the terminal's
        // start.
        if (c.requested) r.game().flow_requests.push_back({2, kTerminalGroup, 0});
        if (c.table_done) r.groups.states[kTerminalGroup] = 255;
        r.terminal();
        EXPECT_EQ(r.t().state, c.state) << c.what;
        // The block is grown to its full size even when the terminal hides at once.
        EXPECT_EQ(r.t().pvars.size(), tp::kBlock) << c.what << ": grown";
        const bool hidden = c.state == ts::kDone;
        EXPECT_EQ((r.t().flags & kHidden) == kHidden, hidden) << c.what;
        EXPECT_EQ(r.t().kept_in_grid, hidden ? 0 : 1) << c.what;
        // Even with the hero inside the prompt cuboid a done terminal never talks.
        r.hero_at(140, 140);
        // The waiting case goes through the same ticks and must start an interaction, which shows
        // that the hero's place would be enough for a terminal that is not done.
        for (int i = 0; i < 3; ++i) r.terminal();
        EXPECT_EQ(r.game().interaction_active, hidden ? 0u : 1u) << c.what;
    }
}

TEST(DedazaTerminal, ThePromptCuboidWidensItsReach) {
    struct Case {
        const char* what;
        int32_t cuboid;
        float hx, hy;
        float prompt;
        bool talks;
    };
    // The hero is in reach within twice the prompt value. At (140, 140) he is sqrt(30 * 30 + 30 *
    // 30), about 42.4, away: inside 2 * 255 but far outside 2 * 1. An index of -1 and one with no
    // cuboid behind it both leave the value at 1.
    const Case cases[] = {
        {"in the cuboid, 42 away: reach 255", test::kUnitCuboidA, 140, 140, 255.0f, true},
        {"outside it, far: reach 1", test::kUnitCuboidA, 150, 150, 1.0f, false},
        {"outside it, 1.5 away: within 2 x 1", test::kUnitCuboidA, 111.5f, 110, 1.0f, true},
        {"no cuboid: always 1", -1, 140, 140, 1.0f, false},
        {"a cuboid the level lacks", 40, 140, 140, 1.0f, false},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        pvar_write_u32(r.ctx.table, kTerminalRow, tp::kPromptCuboid, static_cast<uint32_t>(c.cuboid));
        // The start tick runs with the hero still far off; the second tick is the one that writes
        // the prompt value and may begin the talk.
        r.terminal();
        r.hero_at(c.hx, c.hy);
        r.terminal();
        EXPECT_EQ(r.prompt(), c.prompt) << c.what;
        EXPECT_EQ(r.t().state, c.talks ? ts::kTalking : ts::kWaiting) << c.what;
    }
}

TEST(DedazaTerminal, UsingItPlaysTheCinematicAndPlacesTheRespawnPointFacingBack) {
    struct Case {
        const char* what;
        float heading;
        uint8_t group;
        float spot_heading;
        size_t group_requests;
    };
    // The heading is turned by 3.14159 and not by the nearest float to pi, 3.1415927, so heading 0
    // stays just under the limit. For 0.5 the sum 3.64159 is over it and becomes about -2.6416.
    // The expected value subtracts pi twice, in that order, because a single subtraction of two pi
    // may round differently.
    const Case cases[] = {
        {"heading 0: 3.14159, just under pi, not wrapped", 0.0f, kTerminalGroup, 3.14159f, 1},
        {"heading 0.5: wrapped by two pi", 0.5f, kTerminalGroup, (0.5f + 3.14159f - 3.1415927f) - 3.1415927f, 1},
        {"group 255: no group request", -1.0f, 255, -1.0f + 3.14159f, 0},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        // Group 255 stands for no group: the cinematic and the respawn point still come, only the
        // group request is left out.
        r.t().respawn_group = c.group;
        r.t().rotation.z = tw(c.heading);
        r.terminal();
        r.hero_at(140, 140);
        r.terminal();
        ASSERT_EQ(r.t().state, ts::kTalking) << c.what;
        // The dialog has not answered yet: the interaction goes on, no cinematic.
        r.terminal();
        EXPECT_EQ(r.t().state, ts::kTalking) << c.what;
        EXPECT_EQ(r.game().cinematic_request.counter, 0u) << c.what;
        EXPECT_EQ(r.game().interaction_spot.flag, 0) << c.what;
        // The test plays the dialog's part by writing the answer 2 into the result byte; the next
        // tick acts on it.
        r.t().pvars[tp::kResult] = 2;
        r.terminal();
        EXPECT_EQ(r.game().cinematic_request.counter, 1u) << c.what;
        EXPECT_EQ(r.game().cinematic_request.code, cinematic_code(kDedazaTerminalCinematic)) << c.what;
        const InteractionSpot& spot = r.game().interaction_spot;
        EXPECT_EQ(spot.flag, 1) << c.what;
        EXPECT_EQ(spot.position[0].to_host(), 110.0f) << c.what;
        // The matrix row is (0, 3, 0), so the length 3 has to be divided out: 110 + 2 * 1 = 112,
        // where the raw row would give 116.
        EXPECT_EQ(spot.position[1].to_host(), 112.0f) << c.what << ": 2.0 along the unit second row";
        EXPECT_EQ(spot.position[2].to_host(), 8.0f) << c.what;
        EXPECT_EQ(spot.heading.to_host(), c.spot_heading) << c.what;
        // Fails if the half turn is made with the full float pi, which for heading 0 would give
        // exactly this number.
        EXPECT_NE(spot.heading.to_host(), 3.1415927f) << c.what;
        size_t group_requests = 0;
        for (const FlowRequest& q : r.game().flow_requests)
            group_requests += q.kind == 2 && q.value == kTerminalGroup ? 1 : 0;
        EXPECT_EQ(group_requests, c.group_requests) << c.what;
        EXPECT_EQ(r.requests(5), 1u) << c.what;
        // Finishing, hiding and leaving the grid happen in the same tick as the requests, so no
        // later tick can send them twice.
        EXPECT_EQ(r.t().state, ts::kDone) << c.what;
        EXPECT_EQ(r.t().flags & kHidden, kHidden) << c.what;
        EXPECT_EQ(r.t().kept_in_grid, 0) << c.what;
    }
}

TEST(DedazaTerminal, TheRespawnPointLies2AlongTheFrontRowMadeUnit) {
    struct Case {
        std::array<float, 4> row;  // the fourth lane is not the row's
        std::array<float, 3> spot;
    };
    // Both rows have length 5 over their first three lanes. With the 9 of the fourth lane counted
    // in, the length would be about 10.3 and the point too close. The first row gives (108.8,
    // 111.6, 8), the second also moves in z: 8 - 1.6 = 6.4.
    const Case cases[] = {
        {{-3, 4, 0, 9}, {110.0f + 2.0f * (-3.0f / 5.0f), 110.0f + 2.0f * (4.0f / 5.0f), 8.0f}},
        {{0, 3, -4, 9}, {110.0f, 110.0f + 2.0f * (3.0f / 5.0f), 8.0f + 2.0f * (-4.0f / 5.0f)}},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        // Elements 4 to 7 are the second row of the matrix.
        for (size_t k = 0; k < 4; ++k) r.t().matrix[4 + k] = tw(c.row[k]);
        // Starting in the talking state with the answer already given needs one tick instead of a
        // whole conversation.
        r.t().state = ts::kTalking;
        r.t().pvars[tp::kResult] = 2;
        r.terminal();
        const InteractionSpot& spot = r.game().interaction_spot;
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(spot.position[k].to_host(), c.spot[k]) << c.row[1] << " lane " << k;
    }
}

TEST(DedazaTerminal, AZeroFrontRowPlacesTheRespawnPointOnTheTerminal) {
    DedazaRig r;
    // Element 5 is the only nonzero one of the row (0, 3, 0), so clearing it leaves a row of
    // length 0. Dividing by that length would give NaN; the expected result is no offset at all.
    r.t().matrix[5] = tw(0.0f);
    r.t().state = ts::kTalking;
    // The start tick that grows the block is skipped here, so the block gets its full size before
    // the result byte is written.
    r.t().pvars.assign(tp::kBlock, 0);
    r.t().pvars[tp::kResult] = 2;
    r.terminal();
    const InteractionSpot& spot = r.game().interaction_spot;
    EXPECT_EQ(spot.position[0].to_host(), 110.0f);
    EXPECT_EQ(spot.position[1].to_host(), 110.0f);
    EXPECT_EQ(spot.position[2].to_host(), 8.0f);
}

// In flow mode 2 the talking state does nothing, not even the setup that writes 1 to byte 9 of the
// block. Once the mode is back at 0 the next tick carries on, so the talk is delayed and not lost.
TEST(DedazaTerminal, WhileALevelFlowPausesTheTalkWaits) {
    DedazaRig r;
    r.t().state = ts::kTalking;
    r.t().pvars.assign(tp::kBlock, 0);
    r.game().flow_mode = 2;
    r.hero_at(140, 140);
    r.terminal();
    EXPECT_EQ(r.game().interaction_active, 0u) << "no interaction step in flow mode 2";
    EXPECT_EQ(r.t().pvars[9], 0) << "the interaction block is not even set up";
    r.game().flow_mode = 0;
    r.terminal();
    EXPECT_EQ(r.t().pvars[9], 1);
}

// The end of a conversation runs before the state: a done terminal whose
// conversation ends is shown by the end and hidden again by its state.
TEST(DedazaTerminal, TheConversationEndComesBeforeTheState) {
    for (uint8_t state : {ts::kWaiting, ts::kDone}) {
        DedazaRig r;
        r.terminal();
        // The first tick has done the start; state and flags are then forced, so both cases begin
        // hidden and differ in the state alone.
        r.t().state = state;
        r.t().flags = kHidden;
        GameState& g = r.game();
        // A conversation still marked as held by this terminal. The tick is expected to close it,
        // clearing both the lock and the active mark.
        g.interaction_lock = 1;
        g.interaction_active = 1;
        g.interaction_moby = kTerminalRow;
        r.terminal();
        EXPECT_EQ(g.interaction_lock, 0) << int(state);
        EXPECT_EQ(g.interaction_active, 0u) << int(state);
        // Closing the conversation clears bit 0x1, and the done state then sets it again. If the
        // state ran first, the done terminal would be left showing.
        EXPECT_EQ(r.t().flags & 0x1, state == ts::kDone ? 0x1 : 0x0) << int(state);
    }
}

TEST(DedazaTerminal, InABigHeadSceneItsHeadGrowsTo2_75) {
    DedazaRig r;
    GameState& g = r.game();
    // The enlarged head is set up here with scene state 2, the first option byte on, and a pending
    // scene that has the terminal among its actors.
    g.scene_state = 2;
    g.option_bytes[0] = 1;
    g.class_map_c[kDedazaTerminalClass] = {3};  // joint 0 of the class: the record's joint 3
    // Another joint for class 0, so that reading the map for the wrong class gives 4 and fails the
    // joint check below.
    g.class_map_c[0] = {4};
    PendingScene scene;
    scene.actors.resize(2);
    // The first actor must be passed over, so the search cannot simply take the scene's first
    // entry.
    scene.actors[0].moby = 0;  // the hero's: not of the listed class
    scene.actors[1].moby = kTerminalRow;
    g.pending_scene = scene;
    r.terminal();
    EXPECT_EQ(g.big_head_actor, std::optional<uint64_t>(kTerminalRow));
    ASSERT_EQ(r.t().manipulators.size(), 1u);
    EXPECT_EQ(r.t().manipulators[0].joint, 3);
    EXPECT_EQ(r.t().manipulators[0].scale[1], tw(2.75f));
}

TEST(DedazaTerminal, ItsShadowNeedsItDrawnAndTheCameraWithin30) {
    struct Case {
        uint8_t drawn;
        float camera_x;
        uint8_t shadow;
    };
    // The camera differs from the terminal in x alone, so the distances are 29, 30 and 0. Exactly
    // 30 is already too far, and a terminal that is not drawn has no shadow even at distance 0.
    const Case cases[] = {{1, 139.0f, 24}, {1, 140.0f, 0}, {0, 110.0f, 0}};
    for (const Case& c : cases) {
        DedazaRig r;
        r.t().always_active = c.drawn;
        r.ctx.view_position = {tw(c.camera_x), tw(110.0f), tw(8.0f), tw(1.0f)};
        r.terminal();
        EXPECT_EQ(r.t().shadow_byte, c.shadow) << c.camera_x << " drawn " << int(c.drawn);
    }
}

// ---- The pickup ----------------------------------------------------------------------

TEST(DedazaPickup, AnItemAlreadyGotRemovesItOnItsFirstTick) {
    struct Case {
        const char* what;
        size_t items;
        uint8_t got;
        bool stays;
    };
    // The item is entry 9, so a list needs ten entries to hold it. A shorter list counts as not
    // got and must not be read past its end.
    const Case cases[] = {
        {"not got", 37, 0, true},
        {"got", 37, 1, false},
        {"a list of 9 entries: not got", 9, 0, true},
        {"a list of 10 entries with entry 9 set", 10, 1, false},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        r.game().owned_items.assign(c.items, 0);
        if (c.got != 0) r.game().owned_items[9] = 1;
        r.pickup();
        // The block is grown before the item is looked up, so this holds for a removed pickup as
        // well.
        EXPECT_EQ(r.p().pvars.size(), pkp::kBlock) << c.what;
        EXPECT_EQ(r.gone(kPickupRow), !c.stays) << c.what;
        if (!c.stays) continue;
        EXPECT_EQ(r.p().state, ps::kWaiting) << c.what;
        EXPECT_EQ(r.p().position.z.to_host(), 9.0f) << c.what << ": raised by 1.0";
    }
}

TEST(DedazaPickup, ItSpinsAndHidesWhileALevelFlowIsPending) {
    DedazaRig r;
    // Just under pi, so the very first step crosses it: 3.13 + 0.02618 = 3.15618, which wraps to
    // about -3.12701. The step is pi / 120, a full turn in 240 ticks, and the start tick already
    // takes one.
    r.p().rotation.z = tw(3.13f);
    r.pickup();
    EXPECT_EQ(r.p().rotation.z.to_host(), (3.13f + 0.0261799414f - 3.1415927f) - 3.1415927f) << "wrapped";
    const float before = r.p().rotation.z.to_host();
    r.pickup();
    EXPECT_EQ(r.p().rotation.z.to_host(), before + 0.0261799414f);
    // Hiding follows the flow mode tick by tick: set while it is 2, cleared on the next tick after
    // it is back at 0.
    r.game().flow_mode = 2;
    r.pickup();
    EXPECT_EQ(r.p().flags & kHidden, kHidden);
    r.game().flow_mode = 0;
    r.pickup();
    EXPECT_EQ(r.p().flags & kHidden, 0) << "shown again";
    // Showing depends on bit 0x1, so a lone 0x40 set by something else is left in place.
    r.p().flags = 0x40;
    r.pickup();
    EXPECT_EQ(r.p().flags, 0x40) << "without bit 0x1 nothing is cleared";
}

// The glow: four lanes a tick along the line from the hero through a point
// 0.25 above the pickup, none while a level flow is pending.
TEST(DedazaPickup, ItGlowsAQuarterAboveItselfUnlessAFlowIsPending) {
    DedazaRig r;
    // This tick does the start, which raises the pickup from 8 to 9; the glow below is measured
    // from there.
    r.pickup();
    // Straight under the pickup, so the line runs along z and the distance of a lane along it
    // shows in z alone.
    r.hero_at(120, 100, 4.0f);
    ParticleSystem particles;
    r.ctx.particles = &particles;
    auto& glows = r.run.particles.glows;
    glows.clear();
    r.pickup();
    ASSERT_EQ(glows.size(), 4u);
    EXPECT_EQ(glows[0].position.x.to_host(), 120.0f);
    // The first lane lies 0.3 beyond the point 0.25 above the pickup, away from the hero: 9 + 0.25
    // + 0.3 = 9.55. A small tolerance covers the rounding of the line's direction.
    EXPECT_NEAR(glows[0].position.z.to_host(), 9.0f + 0.25f + 0.3f, 1e-5f) << "straight above the hero's line";
    EXPECT_EQ(glows[0].size.to_host(), 2.5f) << "the lane's size at strength 1";
    glows.clear();
    r.game().flow_mode = 2;
    r.pickup();
    EXPECT_TRUE(glows.empty());
}

TEST(DedazaPickup, TheHeroWithin3FlatTakesIt) {
    struct Case {
        const char* what;
        float hx, hy, hz;
        bool taken;
    };
    // The distance is measured in x and y only and has to be less than 3, so exactly 3.0 misses
    // while a hero 20 above still takes it.
    const Case cases[] = {
        {"2.9 away", 122.9f, 100, 8, true},
        {"3.0 away", 123.0f, 100, 8, false},
        {"flat 2.0 away, 20 above", 120, 102, 28, true},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        r.pickup();
        r.hero_at(c.hx, c.hy, c.hz);
        r.pickup();
        EXPECT_EQ(r.p().state, c.taken ? ps::kTaken : ps::kWaiting) << c.what;
        if (!c.taken) continue;
        EXPECT_EQ(r.p().flags & kHidden, kHidden) << c.what;
        ASSERT_EQ(r.game().flow_requests.size(), 1u) << c.what;
        // The list holds this one request and nothing else; the item and the checkpoint wait for
        // the taken state's own tick.
        EXPECT_EQ(r.game().flow_requests[0], (FlowRequest{0, 0, 2})) << c.what;
    }
}

TEST(DedazaPickup, TakingItShowsTheMessagesHandsOutItem9AndMovesTheCheckpoint) {
    struct Case {
        const char* what;
        bool owns, in_body;
        size_t texts;
        int32_t message;
        uint32_t ticks;
        int32_t seq;
    };
    // A general message comes first, 4007 or, when the item is owned, 21471, and the item's text
    // then replaces it. So seq is 2 with 300 ticks when there is a text and 1 with 180 when there
    // is none. The text index is 9, or 46 in a body, and has to be inside the list: 46 entries end
    // at 45, so the last lookup by 46 finds nothing.
    const Case cases[] = {
        {"entry 9 over 4007", false, false, 50, 5009, 300, 2},
        {"in a body: entry 46", false, true, 50, 5046, 300, 2},
        {"owned, entry 9 over 21471", true, false, 50, 5009, 300, 2},
        {"a short text list: 4007 alone", false, false, 9, 4007, 180, 1},
        {"owned, a short list: 21471 alone", true, false, 9, 21471, 180, 1},
        {"in a body, entry 46 past the list", false, true, 46, 4007, 180, 1},
        {"entry 9 is -1: 4007 alone", false, false, 0, 4007, 180, 1},
    };
    for (const Case& c : cases) {
        DedazaRig r;
        r.inventory.bytes[9] = c.owns ? 1 : 0;
        r.ctx.hero.active_body = c.in_body ? 1 : 0;
        // A texts value of 0 is a marker, not a size: the list keeps its length and entry 9
        // becomes -1, which counts as no text.
        if (c.texts == 0) {
            r.game().item_texts[9] = -1;
        } else {
            r.game().item_texts.resize(c.texts);
        }
        r.pickup();
        r.hero_at(121, 100);
        r.pickup();
        ASSERT_EQ(r.p().state, ps::kTaken) << c.what;
        // With a level flow pending the taken state holds everything back, messages included, and
        // does it all in one tick once the mode is 0 again.
        r.game().flow_mode = 2;
        r.pickup();
        EXPECT_EQ(r.p().state, ps::kTaken) << c.what << ": waits for the flow";
        EXPECT_EQ(r.game().message_seq, 0) << c.what;
        r.game().flow_mode = 0;
        r.pickup();
        const GameState& g = r.game();
        EXPECT_EQ(g.message_seq, c.seq) << c.what;
        EXPECT_EQ(g.message_id, c.message) << c.what;
        EXPECT_EQ(g.message_frames, c.ticks) << c.what;
        EXPECT_EQ(g.owned_items[9], 1) << c.what;
        ASSERT_EQ(g.item_events.size(), 1u) << c.what;
        EXPECT_EQ(g.item_events[0].code, kDedazaPickupItemEvent) << c.what;
        EXPECT_EQ(g.item_events[0].item, 9u) << c.what;
        // The restart record takes position and rotation from the linked checkpoint moby, not from
        // the pickup at (120, 100).
        EXPECT_EQ(g.restart_record.set, 1) << c.what;
        EXPECT_EQ(g.restart_record.position[0].to_host(), 130.0f) << c.what;
        EXPECT_EQ(g.restart_record.position[1].to_host(), 105.0f) << c.what;
        EXPECT_EQ(g.restart_record.position[2].to_host(), 9.0f) << c.what;
        EXPECT_EQ(g.restart_record.rotation[2].to_host(), 0.7f) << c.what;
        EXPECT_EQ(r.requests(5), 1u) << c.what;
        EXPECT_EQ(r.p().state, ps::kGone) << c.what;
        // The removal takes one more tick after the hand-out.
        r.pickup();
        EXPECT_TRUE(r.gone(kPickupRow)) << c.what;
    }
}

TEST(DedazaPickup, TheFirstRowIsACheckpointMobyToo) {
    DedazaRig r;
    // Index 0 is a valid row, so the link must be tested by range. The empty counters show that
    // the path for a missing checkpoint was not taken.
    pvar_write_u32(r.ctx.table, kPickupRow, pkp::kCheckpoint, 0);
    r.p().state = ps::kTaken;
    r.pickup();
    EXPECT_EQ(r.game().restart_record.set, 1);
    EXPECT_EQ(r.game().restart_record.position[0], r.moby(0).position.x);
    EXPECT_TRUE(r.game().named_counters.empty());
}

TEST(DedazaPickup, WithoutACheckpointMobyItCountsAndLeavesTheCheckpoint) {
    // The -2 is a marker replaced by the table's size, the first index past the end; -1 and 400
    // are used as they are.
    for (int32_t index : {-1, 400, -2}) {
        DedazaRig r;
        if (index == -2) index = static_cast<int32_t>(r.ctx.table.size());
        pvar_write_u32(r.ctx.table, kPickupRow, pkp::kCheckpoint, static_cast<uint32_t>(index));
        // Nine entries leave no place for entry 9. The hand-out must skip the write and keep the
        // list's size, while the item event is still sent.
        r.game().owned_items.assign(9, 0);
        r.p().state = ps::kTaken;
        r.pickup();
        // The second tick removes the pickup and must not count the missing checkpoint again.
        r.pickup();
        EXPECT_EQ(r.game().named_counters[kDedazaPickupNoCheckpointNote], 1u) << index;
        EXPECT_EQ(r.game().restart_record.set, 0) << index;
        EXPECT_EQ(r.game().item_events.size(), 1u) << index << ": the item is still handed out";
        EXPECT_EQ(r.game().owned_items.size(), 9u) << index << ": a short list is not written";
        EXPECT_TRUE(r.gone(kPickupRow)) << index;
    }
}

TEST(DedazaTerminal, TheRegistryRowsRunTheUnits) {
    const struct {
        const char* name;
        // The moving piece and the ledge block are listed too because the run below calls their
        // routines directly.
        UnitRoutine routine;
    } rows[] = {{"U170 1190", &dedaza_checkpoint_terminal_update},
                {"U169 1120", &dedaza_item_pickup_update},
                {"U162 1101", &dedaza_moving_piece_update},
                {"U172 584", &dedaza_ledge_block_update}};
    for (const auto& row : rows) {
        EXPECT_EQ(test::only_row_routine(row.name), row.routine) << row.name;
    }
}

// ---- Headless ----------------------------------------------------------------------

// The terminal, the pickup and its checkpoint, a rising piece the terminal
// triggers (row 5), a fast-sinking piece remembered as done (row 6), a
// sinking piece that the class-615 moby of row 1 triggers at tick 300 (row
// 8) and a ledge block swaying along x (row 7), 600 ticks. The hero takes
// the pickup at tick 100 (a level flow pending from 110 to 119), walks into
// the prompt cuboid at 200, and the dialog answers "use" at 260.
struct DedazaRun {
    DedazaRig rig;
    DedazaRun() {
        rig.piece(5, kDedazaRisingPiece, 31, static_cast<int32_t>(kTerminalRow), 105, 120, 6.0f);
        rig.piece(6, kDedazaFastSinkingPiece, 32, 400, 106, 120, 12.0f);
        rig.piece(8, kDedazaSinkingPiece, -1, 1, 108, 120, 10.0f);
        // The pair is level 4 and the id 32 given to the piece in row 6, which makes that piece
        // start as done.
        rig.game().destroyed_ids.insert({4, 32});
        // State 1 is not the triggering state, so the piece in row 8 waits until the tick below
        // changes it at 300.
        rig.moby(1).class_id = kDedazaPieceTriggerA;
        rig.moby(1).state = 1;
        rig.ledge(7, 110, 130, 9);
    }
    // Inputs are changed before the units run, so they take effect in the same tick. The pickup is
    // taken at 100, hands out its item at 101 and is removed at 102, so the pending flow from 110
    // finds it gone and falls on the others.
    void tick(uint64_t t) {
        GameState& g = rig.game();
        if (t == 100) rig.hero_at(121, 100);
        // Written on every tick, which also puts the mode back to 0 from tick 120 on.
        g.flow_mode = t >= 110 && t < 120 ? 2 : 0;
        if (t == 200) rig.hero_at(140, 140);
        if (t == 260) rig.t().pvars[tp::kResult] = 2;
        if (t == 300) rig.moby(1).state = kDedazaPieceTriggerStateA;
        // A sway of 1 to either side of x = 110, about 126 ticks a period. The block is placed
        // before its update, so the update sees this tick's position.
        rig.place(7, 110.0f + host::sin_f32(static_cast<float>(t) * 0.05f), 130, 9);
        rig.ctx.frame = t;
        // The terminal runs before the pieces, so the rising piece in row 5 sees the state the
        // terminal reached in this tick. Another order could shift the trigger by a tick and with
        // it the pinned digests.
        dedaza_checkpoint_terminal_update(rig.ctx, kTerminalRow);
        dedaza_item_pickup_update(rig.ctx, kPickupRow);
        for (uint64_t row : {5, 6, 8}) dedaza_moving_piece_update(rig.ctx, row);
        dedaza_ledge_block_update(rig.ctx, 7);
    }
};

// Covers rows 1 to 8 and the game state the units write; row 0 is left out. Lists go in by their
// size, so an extra or missing request shows at the tick where it happens. A change to these
// fields needs new pinned values.
void dedaza_digest(Digest& d, const std::unique_ptr<DedazaRun>& r) {
    for (uint64_t row = 1; row <= 8; ++row) {
        const MobyRecord& m = r->rig.moby(row);
        d.add(m.state, m.position, m.rotation, m.flags, m.kept_in_grid, m.shadow_byte, m.pvars);
    }
    const GameState& g = r->rig.game();
    d.add(static_cast<uint64_t>(g.flow_requests.size()), g.message_seq, g.message_id, g.message_frames,
          g.restart_record.set, g.restart_record.position, g.interaction_spot.flag, g.interaction_spot.position,
          g.interaction_spot.heading, static_cast<uint64_t>(g.item_events.size()),
          static_cast<uint64_t>(g.moby_events.size()), static_cast<uint64_t>(g.destroyed_ids.size()),
          g.cinematic_request.counter, r->rig.ctx.seed);
}

const test::GoldenDigests kDedazaGoldens[] = {
    {"DedazaCheckpointUnits", 600, 0x6dd85c3b4e5e47ef,
     {0x95f9a6ab7984c9fb, 0x87d56f8009f00ff3, 0x9ecb6f7edd39449d, 0x7c617facb775d60e, 0x8cbf8c4e8922812c,
      0x758554ca9f6da4e6, 0x0e2cf04fcd6750c0, 0x674d7b20b4955b93, 0x97e802b099317651, 0x9ac82cb23d90cf46,
      0x9f851e80ce490eb5}},
};

// The digests show that nothing changed but not that the story was played to its end, so a further
// run is ticked by hand and its final state checked: pickup gone, terminal and all three pieces
// done, restart point at the checkpoint.
TEST(DedazaCheckpointHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DedazaRun>(); };
    const auto tick = [](std::unique_ptr<DedazaRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dedaza_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dedaza_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDedazaGoldens, "DedazaCheckpointUnits", digests));
    EXPECT_GT(test::distinct_digests(digests), 500u);
    const auto end = build();
    for (uint64_t t = 0; t < 600; ++t) end->tick(t);
    EXPECT_TRUE(end->rig.gone(kPickupRow));
    EXPECT_EQ(end->rig.t().state, ts::kDone);
    for (uint64_t row : {5, 6, 8}) EXPECT_EQ(end->rig.moby(row).state, dedaza_moving_piece_state::kDone) << row;
    EXPECT_EQ(end->rig.game().restart_record.position[0].to_host(), 130.0f);
}

}  // namespace
}  // namespace qz::game
