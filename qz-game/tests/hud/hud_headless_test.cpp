// 600 scripted HUD steps: a health drop, bolts, an item selection, the tank
// and race sub-states, the column, the trick panel, a banner, messages and a
// restart; one digest of the state and the frame's items per step.
#include <gtest/gtest.h>

#include <set>

#include "qz-game/src/hud/hud_state.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hud_fixture.hpp"

namespace qz::game {
namespace {

// A fresh run starts from the fixture state. The items are replaced by each tick, so they belong
// to the last step alone.
struct HudRun {
    HudState state = test::hud_fixture_state();
    std::vector<HudItem> items;
};

// Depends on the step number alone, which makes two runs see the same input. The ranges include
// their first step and leave out their last.
HudFrameInput hud_script_input(uint64_t t) {
    HudFrameInput in = hud_substate_init();
    in.health_capacity = 8;
    in.health = t < 100 ? 8 : t < 200 ? 5 : 6;
    // Grows by 13 every 7 steps, from 191 at step 50 to 646 at step 299, then jumps to a
    // seven-digit number.
    in.bolts = static_cast<int32_t>(t < 50 ? 100 : t < 300 ? 100 + (t / 7) * 13 : 1234567);
    in.held_flags = t >= 20 && t < 500 ? 1 : 0;
    in.held_item = 4;
    in.held_item_cap = 40;
    // At step 599 this is 40 - 29 = 11, so the unsigned count does not wrap.
    in.ammo[4] = static_cast<uint32_t>(40 - t / 20);
    in.select_mode = t >= 120 && t < 130 ? 0 : t >= 130 && t < 160 ? 1 : 2;
    in.select_item = 9;
    in.select_cap = 150;
    in.ammo[9] = 77;
    in.hero_substate = t >= 200 && t < 280 ? 17 : t >= 380 && t < 470 ? 22 : 0;
    // Falls by 90 a step to 2890 at step 279; the 2800 that follows continues the same line
    // without a jump.
    in.tank_value = static_cast<int32_t>(t < 200 ? 10000 : t < 280 ? 10000 - (t - 200) * 90 : 2800);
    in.column_request = t >= 480 && t < 560 ? 1 : 0;
    in.column_step = 1;
    in.column_value = static_cast<int32_t>((t / 15) % 11);
    in.kind14_value = static_cast<int32_t>((t % 97) * 3);
    in.trick_ids = {1, 2, 0, 0};
    in.trick_count = 2;
    in.trick_value = static_cast<int32_t>(t);
    // Packs three values: 0 to 4 in the low byte, 7 from bit 8 and 0 to 20 from bit 16. Step 100
    // gives 3, 7 and 16, or 0x100703.
    in.style_word = (t / 30) % 5 | 7u << 8 | static_cast<uint32_t>(t % 21) << 16;
    in.trick_level = static_cast<uint8_t>(t % 200);
    in.alert_clock = static_cast<uint32_t>(t);
    in.alert_value = t >= 480 && t < 520 ? 1 : 0;
    in.race_lap = static_cast<int32_t>(t / 40);
    in.race_place = static_cast<int32_t>(t / 25 % 5);
    in.race_figure1 = static_cast<int32_t>(t * 37);
    in.level = 16;
    in.flags = t >= 540 && t < 560 ? 0x200 : 0;
    return in;
}

void hud_script_tick(HudRun& run, uint64_t t) {
    HudState& s = run.state;
    // A restart leaves suppress set, which holds back the held item's meter although the input
    // offers it from step 20; closing the item selection at step 160 lifts it.
    if (t == 0) hud_restart(s);
    if (t == 10) hud_show_message_number(s, 100, 42);
    if (t == 250) hud_show_message(s, 101, 1030);
    if (t == 520) hud_restart(s);
    hud_set_banner(s, t >= 60 && t < 90 ? 1 : 0, test::bytes_of("Level\x01Two"));
    if (t == 150) hud_close_banner(s);
    std::vector<HudCommand> commands;
    // Counter 8 gets its value one step before a meter asks for it, and changes again at step 33
    // while that meter is up.
    if (t == 30) commands.push_back({.number = 5, .value = 3, .id = 8});
    if (t == 31) commands.push_back({.number = 11, .request = {{11, 0, 8}, 0, 9, 30005, 6}});
    if (t == 33) commands.push_back({.number = 5, .value = 7, .id = 8});
    if (t == 470) commands.push_back({.number = 20, .request = {{8, 0, 0}, 0, 1, 30030, 8}});
    if (t == 400) commands.push_back({.number = 12, .request = {{12, 0, 0}, 0, 0, -1, 5}});
    if (t == 401) commands.push_back({.number = 14, .request = {{14, 0, 0}, 0, 300, -1, 3}});
    if (t == 402) commands.push_back({.number = 13, .request = {{13, 0, 0}, 0, 0, -1, 6}});
    // Changes every 8 steps: 420 / 8 = 52 and 52 % 7 = 3 give mode 4 for steps 420 to 423, then
    // come 5, 6, 7, 1 and 2.
    s.overlay.mode = static_cast<uint8_t>(t >= 420 && t < 460 ? 1 + (t / 8) % 7 : 0);
    s.overlay.enable = {1, 1};
    s.overlay.progress = static_cast<int32_t>(t % 9);
    s.overlay.half_width = 70;
    s.overlay.half_height = 40;
    s.overlay.centre_x = 250;
    s.overlay.centre_y = 200;
    s.overlay.has_caption = 1;
    s.overlay.caption = 1;
    s.side_inset = t < 300 ? 0 : 43;
    hud_run_commands(s, commands);
    run.items = hud_update(s, hud_script_input(t));
}

void hud_run_digest(Digest& d, const HudRun& run) {
    d.add(run.state);
    // The count goes in before the items, so lists of different length differ even before their
    // contents are compared.
    d.add(static_cast<uint64_t>(run.items.size()));
    for (const HudItem& i : run.items) d.add(i);
}

// A change to the script, or to state or items that the digest takes in, gives other values here
// and fails the comparison.
const test::GoldenDigests kHudGoldens[] = {
    {"HudHeadless.ScriptedMeters", 600, 0x0afff24589eb5e84,
     {0x1fd7eae0ebda5390, 0x28e0bfc9fb42fc5d, 0x346faa93d6b58cec, 0xb3af1406841b798f, 0xf09511147bd84313,
      0xe408a1e11a124f43, 0x7cbb62120651f4ef, 0x7864fe7d66424bd7, 0x821314ebd12ae32c, 0xe3cc2b8363c63875,
      0xe6a57eba46571c45}},
};

TEST(HudHeadless, ScriptedMeters) {
    const auto build = [] { return HudRun{}; };
    EXPECT_TRUE(test::runs_repeatably(build, hud_script_tick, hud_run_digest, 600));
    const auto digests = test::run_headless(build, hud_script_tick, hud_run_digest, 600);
    // More than 500 of the 600 steps must differ, which would catch a digest that misses most of
    // what moves.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    EXPECT_TRUE(test::matches_golden(kHudGoldens, "HudHeadless.ScriptedMeters", digests));
}

// The script shows each meter kind it asks for at least once.
TEST(HudHeadless, TheScriptShowsEveryMeterItAsksFor) {
    HudRun run;
    std::set<int16_t> kinds;
    for (uint64_t t = 0; t < 600; ++t) {
        hud_script_tick(run, t);
        // Looked at after each tick, because slots are reused and a meter may be gone by the end.
        // A closed slot has a show counter of -6, so above 0 means it has begun to open.
        for (const MeterSlot& m : run.state.slots)
            if (m.fade_box > 0 || m.show > 0) kinds.insert(m.shown_key.kind);
    }
    // Kinds 6, 9 and 10 are not listed; a script that starts asking for one needs it added here to
    // have it checked.
    for (int16_t k : {1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14}) EXPECT_TRUE(kinds.contains(k)) << k << " of " << ::testing::PrintToString(kinds);
}

}  // namespace
}  // namespace qz::game
