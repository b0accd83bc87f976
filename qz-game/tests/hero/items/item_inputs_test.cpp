// The held item's input function through the hero's attack check: the
// Zuvovuzaz puts the disguise on when its attack button was pressed within
// the newest seven pad-history entries, and only under every one of its
// conditions.
#include <gtest/gtest.h>

#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/item_inputs.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

// Starts from a hero who meets the conditions for the switch, varies one thing per case and runs
// the attack check once, so a failure points at a single condition. A switch shows in the timer,
// the pulse frame and the sound list; a refusal is judged by the timer alone.
struct InputRig {
    HeroTickContext ctx;
    PadState pad;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 11;
    HeroRecord hero;
    InputRig() {
        // The context keeps the address of this rig's own pad, so a copied rig would still point
        // at the first one's pad. Build a new rig for each case instead.
        ctx.pad = &pad;
        pad.frames_seen = 30;
        pad.ring_pos = 5;
        hero.state = 0;
        hero.state_kind = hero_kind::kIdle;
        // The optional must hold a value before the next line writes through it.
        hero.held_item = HeldItem{};
        hero.held_item->held_item_class = 483;
        hero.held_item_tag = 2;
        hero.held_item_id = 31;
        // Both ids start at 31, and the cases change one at a time.
        hero.current_item_id = 31;
        hero.attack_button_mask = pad::kCircle;
    }
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
};

TEST(ItemInputs, TheZuvovuzazPutsTheDisguiseOn) {
    struct Case {
        const char* what;
        void (*edit)(InputRig&);
        bool switched;
    };
    // The history cases clear the ring first, or the press made before the edit would still count.
    // Age 6 is the seventh entry and passes, age 7 the eighth. States 100 and 104 pin both ends of
    // the refused range 101 to 103.
    const Case cases[] = {
        {"a press this tick", [](InputRig&) {}, true},
        {"a press 6 ticks back", [](InputRig& r) { r.pad.pressed_history = {}; press_in_history(r.pad, pad::kCircle, 6); }, true},
        {"a press 7 ticks back is too old",
         [](InputRig& r) { r.pad.pressed_history = {}; press_in_history(r.pad, pad::kCircle, 7); }, false},
        {"another button", [](InputRig& r) { r.pad.pressed_history = {}; press_in_history(r.pad, pad::kSquare, 0); }, false},
        {"in a jump (kind 4)", [](InputRig& r) { r.hero.state_kind = hero_kind::kJump; }, true},
        {"on a ledge (kind 3)", [](InputRig& r) { r.hero.state_kind = hero_kind::kLedge; }, false},
        {"in state 100", [](InputRig& r) { r.hero.state = 100; }, true},
        {"in state 101", [](InputRig& r) { r.hero.state = 101; }, false},
        {"in state 102", [](InputRig& r) { r.hero.state = 102; }, false},
        {"in state 103", [](InputRig& r) { r.hero.state = 103; }, false},
        {"in state 104", [](InputRig& r) { r.hero.state = 104; }, true},
        {"a body's end pending", [](InputRig& r) { r.hero.body_end_reason = 1; }, false},
        {"in the water", [](InputRig& r) { r.hero.in_water = 1; }, false},
        {"another current item", [](InputRig& r) { r.hero.current_item_id = 30; }, false},
        {"another model in hand", [](InputRig& r) { r.hero.held_item->held_item_class = 482; }, false},
        {"the switch timer running", [](InputRig& r) { r.hero.switch_timer = 4; }, false},
        {"another held item (no input of its own yet)", [](InputRig& r) { r.hero.held_item_id = 15; }, false},
    };
    for (const Case& c : cases) {
        InputRig r;
        press_in_history(r.pad, pad::kCircle, 0);
        c.edit(r);
        // Read after the edit, since one case starts the timer at 4 and must find 4 afterwards,
        // not 0.
        const uint16_t timer = r.hero.switch_timer;
        hero_attack_input(r.hero, r.args());
        if (c.switched) {
            EXPECT_EQ(r.hero.switch_timer, 18u) << c.what;
            EXPECT_EQ(r.hero.switch_pulse_frame, 1u) << c.what;
            // The disguise's own sound, once, in slot 0.
            ASSERT_EQ(r.hero.sound_commands.size(), 1u) << c.what;
            // The size check above leaves the test on failure, so an empty list is never indexed.
            EXPECT_EQ(r.hero.sound_commands[0].sound, 24u) << c.what;
            EXPECT_EQ(r.hero.sound_commands[0].kind, sound_command::kPlayOnce) << c.what;
        } else {
            EXPECT_EQ(r.hero.switch_timer, timer) << c.what;
        }
    }
}

}  // namespace
}  // namespace qz::game::test
