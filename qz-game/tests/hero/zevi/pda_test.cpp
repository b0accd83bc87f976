// The PDA: its input through the hero's attack check (the state kinds it
// opens in, the eight-entry press window, what it raises after the state
// change), the notice on the game state (each condition of the voice stop,
// the close, the flow request in every case) and the item dispatch running
// the notice once with a services context, held model or not.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/zevi/pda.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// The hero standing with the PDA drawn, the fire button on circle.
struct PdaInputRig {
    HeroTickContext ctx;
    PadState pad;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 11;
    HeroRecord hero = hero_record_default();
    PdaInputRig() {
        // This points into the rig itself, so a copied rig would still read the first one's pad;
        // each case builds its own in place.
        ctx.pad = &pad;
        // More entries seen than the eight of the press window, so only the cases that lower this
        // to 3 meet that limit.
        pad.frames_seen = 30;
        pad.ring_pos = 5;
        hero.state = 0;
        hero.state_kind = hero_kind::kIdle;
        hero.held_item = HeldItem{};
        hero.held_item_tag = 2;
        hero.held_item_id = kPdaItem;
        hero.attack_button_mask = pad::kCircle;
    }
    // The arguments are pointers into the rig, so a case's later edit, such as clearing ctx.pad,
    // reaches the check, and the rig must outlive the call.
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

// The pad's history holding only this press.
void at_age(PdaInputRig& r, uint32_t mask, int32_t age) {
    // The case loop has already put in a circle press at age 0. Left there, it would open the PDA
    // in the cases that expect an old press or another button to be refused.
    r.pad.pressed_history = {};
    press_in_history(r.pad, mask, age);
}

// The unedited rig opens the PDA, and the other cases each change what decides the outcome: the
// press, the entries seen, the state kind, the block or the pad. Ages count from 0, so the eight
// newest entries are ages 0 to 7.
TEST(PdaInput, OpensFromAPressInTheNewestEightEntriesInItsStateKinds) {
    struct Case {
        const char* what;
        void (*edit)(PdaInputRig&);
        bool opens;
    };
    const Case cases[] = {
        {"a press this tick", [](PdaInputRig&) {}, true},
        {"a press 7 ticks back", [](PdaInputRig& r) { at_age(r, pad::kCircle, 7); }, true},
        {"a press 8 ticks back is too old", [](PdaInputRig& r) { at_age(r, pad::kCircle, 8); }, false},
        {"another button", [](PdaInputRig& r) { at_age(r, pad::kSquare, 0); }, false},
        {"only three entries seen: a press 3 back is not one of them",
         [](PdaInputRig& r) {
             // Age 3 is well inside the eight-entry window, so only the count of entries seen can
             // refuse it: with 3 seen, ages 0, 1 and 2 count.
             at_age(r, pad::kCircle, 3);
             r.pad.frames_seen = 3;
         },
         false},
        {"only three entries seen: a press 2 back is",
         [](PdaInputRig& r) {
             at_age(r, pad::kCircle, 2);
             r.pad.frames_seen = 3;
         },
         true},
        {"walking (kind 1)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kWalk; }, true},
        {"falling (kind 2)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kFall; }, true},
        {"on a ledge (kind 3)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kLedge; }, false},
        {"jumping (kind 4)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kJump; }, true},
        {"gliding (kind 5)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kGlide; }, true},
        {"attacking (kind 6)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kAttack; }, false},
        {"in a cut-scene (kind 24)", [](PdaInputRig& r) { r.hero.state_kind = hero_kind::kCutscene; }, false},
        {"attacks blocked", [](PdaInputRig& r) { r.hero.attack_block = 1; }, false},
        {"no pad", [](PdaInputRig& r) { r.ctx.pad = nullptr; }, false},
    };
    for (const Case& c : cases) {
        PdaInputRig r;
        // Pressed before the edit, so that a case can replace the press or take the pad away.
        press_in_history(r.pad, pad::kCircle, 0);
        c.edit(r);
        const uint32_t state = r.hero.state;
        hero_attack_input(r.hero, r.args());
        if (c.opens) {
            EXPECT_EQ(r.hero.state, kPdaState) << c.what;
            // The kind it ends in is one the PDA does not open from, and the block raised below
            // refuses it too, so the same press, still in the window on the next ticks, cannot
            // open it again.
            EXPECT_EQ(r.hero.state_kind, hero_kind::kCutscene) << c.what;
            // Raised after the state change, which clears the first two.
            EXPECT_EQ(r.hero.moby_flag_request, 1) << c.what;
            EXPECT_EQ(r.hero.attack_block, 1) << c.what;
            EXPECT_EQ(r.hero.equipment.pda_notice_pending, 1) << c.what;
        } else {
            EXPECT_EQ(r.hero.state, state) << c.what;
            // attack_block is not checked here, because the blocked case sets it to 1 itself.
            EXPECT_EQ(r.hero.moby_flag_request, 0) << c.what;
            EXPECT_EQ(r.hero.equipment.pda_notice_pending, 0) << c.what;
        }
    }
}

// Apart from the item id, the rig is the one that opens on a press this tick, so the id alone
// makes the difference.
TEST(PdaInput, OnlyThePdasRowCallsIt) {
    PdaInputRig r;
    press_in_history(r.pad, pad::kCircle, 0);
    r.hero.held_item_id = 27;  // the Dezuz Urarador: no input function
    hero_attack_input(r.hero, r.args());
    EXPECT_EQ(r.hero.state, 0u);
    EXPECT_EQ(r.hero.equipment.pda_notice_pending, 0);
}

// An open help text of kind 1 on entry word 3 (voice word 0x0102, so its
// voice is 30258), the player on that voice and playing (4).
GameState open_help() {
    GameState g = game_state_new();
    HelpState& h = g.help_state;
    h.open = 2;
    h.kind = 1;
    // This and reset_word start at values the close does not leave (0 and -1), so a close that
    // skipped either would show.
    h.after_kind = 9;
    h.entry_index = 3;
    h.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{7, 0x0055, 8, 0x0102});
    // The voice is 30000 plus the entry's word: 0x0102 is 258, which gives 30258.
    h.talk_value = 30258;
    h.talk_state = 4;
    h.reset_word = 12;
    return g;
}

// The unedited help meets every condition of the stop. An expected talk_state of 4 is the value
// open_help set, so it means no stop was asked for; 5 is the stop.
TEST(PdaNotice, StopsTheOpenEntrysVoiceOnlyUnderEveryCondition) {
    struct Case {
        const char* what;
        void (*edit)(HelpState&);
        uint32_t talk_state;
    };
    // The state test clears bit 0 and compares with 6: 6 and 7 both give 6 and are left, while 3,
    // 4, 5 and 8 do not and become 5. The list has four words, so index 3 is the last valid one
    // and 4 is past it.
    const Case cases[] = {
        {"its voice playing", [](HelpState&) {}, 5},
        {"its voice loaded (3)", [](HelpState& h) { h.talk_state = 3; }, 5},
        {"already asked to stop (5)", [](HelpState& h) { h.talk_state = 5; }, 5},
        {"state 6 is left", [](HelpState& h) { h.talk_state = 6; }, 6},
        {"finished (7) is left", [](HelpState& h) { h.talk_state = 7; }, 7},
        {"state 8 is not 6 with bit 0 cleared", [](HelpState& h) { h.talk_state = 8; }, 5},
        {"kind 2", [](HelpState& h) { h.kind = 2; }, 4},
        {"kind 0", [](HelpState& h) { h.kind = 0; }, 4},
        {"the index past the list", [](HelpState& h) { h.entry_index = 4; }, 4},
        {"the last word of the list", [](HelpState& h) { h.entry_index = 3; }, 5},
        {"an empty entry (-1)",
         [](HelpState& h) {
             h.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{7, 0, 8, 0xFFFF});
             // 30000 - 1, the voice this word would give, so the voices match and only the rule
             // for empty entries keeps the stop away.
             h.talk_value = 29999;
         },
         4},
        {"a negative voice word reads signed",
         [](HelpState& h) {
             h.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{7, 0, 8, 0xFFFE});
             // 0xFFFE read signed is -2, and 30000 - 2 is 29998. Read unsigned it would give
             // 95534, which would not match, and the state would stay 4.
             h.talk_value = 29998;
         },
         5},
        {"another voice held", [](HelpState& h) { h.talk_value = 30259; }, 4},
        {"the voice word itself held", [](HelpState& h) { h.talk_value = 0x0102; }, 4},
    };
    for (const Case& c : cases) {
        GameState g = open_help();
        c.edit(g.help_state);
        pda_notice(g);
        const HelpState& h = g.help_state;
        EXPECT_EQ(h.talk_state, c.talk_state) << c.what;
        // Closed whatever the voice.
        EXPECT_EQ(h.open, 0) << c.what;
        // The voice check needs the kind and the index as they were: clearing the kind first would
        // turn the first case into the kind 0 case, and its voice would play on.
        EXPECT_EQ(h.kind, 0u) << c.what;
        EXPECT_EQ(h.after_kind, 0u) << c.what;
        EXPECT_EQ(h.entry_index, 0u) << c.what;
        EXPECT_EQ(h.reset_word, -1) << c.what;
        EXPECT_EQ(g.flow_requests, (std::vector<FlowRequest>{FlowRequest{}})) << c.what;
    }
}

TEST(PdaNotice, NothingOpenOnlyQueuesTheFlowRequest) {
    GameState g = open_help();
    // All else still meets the voice stop's conditions, so an unchanged help state shows that open
    // is tested before anything is touched.
    g.help_state.open = 0;
    // A request already waiting shows that the new one is added behind it and does not replace it.
    g.flow_requests = {FlowRequest{2, 4, 0}};
    const HelpState before = g.help_state;
    pda_notice(g);
    EXPECT_EQ(g.help_state, before);
    EXPECT_EQ(g.flow_requests, (std::vector<FlowRequest>{FlowRequest{2, 4, 0}, FlowRequest{}}));
}

// What each services closure runs over: a context of its own with the help open.
struct PdaClosureWorld {
    GameState state = open_help();
    MobyArray table;
    // Not the rig's hero: the pending byte is raised and read back on the rig's record, while the
    // notice works on this world's state.
    HeroRecord hero = hero_record_default();
    uint32_t seed = 0;
    FakeClassProvider classes;
};

TEST(PdaNotice, TheDispatchRunsItOnceAfterTheInputWithOrWithoutAModel) {
    for (const bool held : {true, false}) {
        ItemRig r;
        RecordingGameServices svc;
        PdaClosureWorld world;
        // The body runs at once, inside the dispatch, so its effects can be checked as soon as
        // that returns. The rule keeps a reference to world, which must outlive both dispatches.
        svc.run_rule = [&world](const std::function<void(ServicesContext&)>& body) {
            ServicesContext ctx{false, 0, world.table, world.hero, world.seed, world.classes, nullptr, nullptr,
                                world.state};
            body(ctx);
        };
        if (held) {
            r.update();  // the wrench drawn
            ASSERT_TRUE(r.hero.held_item);
        }
        // Raised by hand instead of through a press, so the case without a model needs no PDA
        // input to reach the notice.
        r.hero.equipment.pda_notice_pending = 1;
        item_dispatch(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), svc, r.handlers);
        EXPECT_EQ(svc.runs, 1u) << held;
        EXPECT_EQ(r.hero.equipment.pda_notice_pending, 0) << held;
        EXPECT_EQ(world.state.help_state.open, 0) << held;
        EXPECT_EQ(world.state.help_state.talk_state, 5u) << held;
        EXPECT_EQ(world.state.flow_requests.size(), 1u) << held;
        // The byte is not raised again, so a dispatch that failed to clear it would run the notice
        // a second time and queue a second request.
        item_dispatch(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), svc, r.handlers);
        EXPECT_EQ(svc.runs, 1u) << "read once: " << held;
        EXPECT_EQ(world.state.flow_requests.size(), 1u) << held;
    }
}

TEST(PdaNotice, TheRaisedByteShowsInTheEquipmentDigest) {
    HeroEquipment e;
    Digest plain;
    digest_fields(plain, e);
    // Both digests read the same record and this byte is the only change between them, so a
    // difference can come from nothing else. A digest that left the byte out would let runs
    // differing only in it compare equal.
    e.pda_notice_pending = 1;
    Digest raised;
    digest_fields(raised, e);
    EXPECT_NE(plain.finish(), raised.finish());
}

}  // namespace
}  // namespace qz::game::test
