/*
 * Checks the HUD's rules one by one, from table lookups and built-in requests to commands and
 * whole update steps. A request or command fills the requested fields of a meter slot, and
 * hud_update then moves them to the shown fields, runs the timers and opens or closes the meter.
 * Tests therefore set up a fixture state, step it with hs_steps and read the slot afterwards.
 * Where a rule concerns one step, they advance by exactly one, and some write slot fields directly
 * to skip the opening.
 */
#include "qz-game/src/hud/hud_state.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "qz-game/src/hud/meters/meter_slots.hpp"
#include "qz-game/tests/support/hud_fixture.hpp"

namespace qz::game {
namespace {

using test::bytes_of;
using test::hud_fixture_state;

// A size is 1 shifted left by the texture's exponent, so 16 comes from 4 and 64 from 6. Frame 129,
// the last in the fixture, has no texture in the table and so measures 0 by 0.
TEST(HudData, FrameSizesComeFromTheTexturesExponents) {
    const HudData data = test::hud_fixture_data();
    ASSERT_EQ(data.frame_sizes.size(), test::hud_fixture::kFrames);
    struct Row {
        size_t frame;
        int32_t w, h;
    };
    for (const Row r : {Row{0, 16, 16}, Row{1, 32, 32}, Row{2, 8, 64}, Row{3, 16, 16}, Row{129, 0, 0}}) {
        EXPECT_EQ(data.frame_sizes[r.frame].width, r.w) << r.frame;
        EXPECT_EQ(data.frame_sizes[r.frame].height, r.h) << r.frame;
    }
}

// Exponents count modulo 32: 31 gives 2^31, which reads as the lowest int32, 32 gives 1 and 33
// gives 2. Texture indexes -1 and 2 lie on either side of the two-entry table and give zero sizes.
TEST(HudData, ExponentsOf31AndAboveAndTextureIndexesOutsideTheTable) {
    formats::HudBanks banks;
    // The texture index sits in bytes 2 and 3, low byte first, so -1 is stored as FF FF.
    const auto frame = [](int16_t t) {
        formats::Record4 r;
        r.bytes[2] = static_cast<uint8_t>(t & 0xFF);
        r.bytes[3] = static_cast<uint8_t>((t >> 8) & 0xFF);
        return r;
    };
    const auto texture = [](uint8_t w, uint8_t h) {
        formats::Record8 r;
        r.bytes[6] = w;
        r.bytes[7] = h;
        return r;
    };
    banks.textures = {texture(31, 33), texture(32, 0)};
    banks.frames = {frame(0), frame(1), frame(-1), frame(2)};
    const HudData data = hud_data_new(banks, {}, {});
    ASSERT_EQ(data.frame_sizes.size(), 4u);
    EXPECT_EQ(data.frame_sizes[0].width, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(data.frame_sizes[0].height, 2);
    EXPECT_EQ(data.frame_sizes[1].width, 1);
    EXPECT_EQ(data.frame_sizes[1].height, 1);
    EXPECT_EQ(data.frame_sizes[2].width, 0);
    EXPECT_EQ(data.frame_sizes[3].height, 0);
}

TEST(HudData, SequenceLookupAndFrameNumbers) {
    const HudData data = test::hud_fixture_data();
    EXPECT_EQ(hud_frame(data, 30006, 0), 10);
    // The sequence starts at frame 10 and has 32 frames, so step 31 is 10 + 31 = 41 and step 32
    // falls outside.
    EXPECT_EQ(hud_frame(data, 30006, 31), 41);
    EXPECT_EQ(hud_frame(data, 30006, 32), 0);  // past its count
    EXPECT_EQ(hud_frame(data, 12345, 0), 0);   // the end entry
    EXPECT_EQ(hud_sequence(data, 30030)->first, 125);
    HudData no_end = data;
    no_end.sequences.pop_back();
    // With the end entry gone, 30030 is the last one, and its first frame is 125.
    EXPECT_EQ(hud_frame(no_end, 12345, 0), 125);  // the last entry stands in
    EXPECT_EQ(hud_frame(HudData{}, 30006, 0), 0);
    // The scan stops at the end entry even when entries follow it.
    HudData after_end = data;
    after_end.sequences.push_back({777, 4, 60, 0});
    EXPECT_EQ(hud_frame(after_end, 777, 1), 0);
    // The caller gets the end entry itself, not a null pointer; its id 0xFFFF reads as -1 when
    // signed.
    EXPECT_EQ(hud_sequence(after_end, 777)->id, -1);
    // Frames the size table does not hold have no size.
    const int64_t last = static_cast<int64_t>(test::hud_fixture::kFrames);
    EXPECT_EQ(hud_frame_size(data, last - 3).width, 32);  // frame 127 on texture 1
    EXPECT_EQ(hud_frame_size(data, last).width, 0);
    EXPECT_EQ(hud_frame_size(data, last).height, 0);
    EXPECT_EQ(hud_frame_size(data, -1).width, 0);
}

// The flag is taken from each call even when the text is unchanged, and an empty text is stored
// like any other, with its own flag.
TEST(HudBanner, SetBannerKeepsAnEqualTextInPlace) {
    HudState s = hud_fixture_state();
    hud_set_banner(s, 1, bytes_of("Go!"));
    const uint8_t* stored = s.banner_text.data();
    hud_set_banner(s, 0, bytes_of("Go!"));
    EXPECT_EQ(s.banner_text.data(), stored);
    EXPECT_EQ(s.banner_flag, 0);
    hud_set_banner(s, 1, {});
    EXPECT_TRUE(s.banner_text.empty());
    EXPECT_EQ(s.banner_flag, 1);
}

TEST(HudState, NewStateDefaults) {
    const HudState s = hud_fixture_state();
    EXPECT_EQ(s.message_y, 100);
    // Handles start at 1 because meter_request returns 0 for a refused request.
    EXPECT_EQ(s.next_handle, 1u);
    EXPECT_EQ(s.bubble_seed, 1u);
    // Slot 12, the banner's, has a size before anything is requested; slot 0 still has none.
    EXPECT_EQ(s.slots[12].width, 180);
    EXPECT_EQ(s.slots[12].height, 66);
    EXPECT_EQ(s.slots[0].width, 0);
    for (const MeterSlot& m : s.slots) {
        // -6 is the closed position of the show counter, and 30 the fully open one.
        EXPECT_EQ(m.show, -6);
        EXPECT_EQ(m.cap, 1);
        EXPECT_EQ(m.requested_cap, 1);
        EXPECT_EQ(m.tag, -1);
        EXPECT_EQ(m.requested_tag, -1);
    }
    const HudFrameInput in = hud_substate_init();
    // 2 means that no item selection is open; going back to it from 1 is what closes a selection.
    EXPECT_EQ(in.select_mode, 2u);
    EXPECT_EQ(in.health, 4);
    EXPECT_EQ(in.health_capacity, 4);
    EXPECT_EQ(in.body_capacity, 4);
    EXPECT_EQ(in.level, 1);
    EXPECT_EQ(in.tank_value, 10000);
    EXPECT_EQ(in.tank_owner, -1);
    EXPECT_EQ(in.bolts, 0);
}

// found says whether the kind has a value at all, not whether the value exists. An ammo index
// outside 0 to 36, or a counter id never set, is found with value 0, while kinds such as the
// banner's 4 are not found.
TEST(HudValueLookup, EveryKindAndTheAmmoIndexBounds) {
    HudState s = hud_fixture_state();
    HudFrameInput& in = s.input;
    in.health = 3;
    in.bolts = 77;
    in.ammo[0] = 5;
    in.ammo[36] = 9;
    in.tank_value = 11;
    in.tank2_value = 12;
    in.column_value = 13;
    in.alert_value = 14;
    in.pilot_value = 15;
    in.kind14_value = 16;
    // Kinds 10 and 11 both read this map by the key's id, so the two rows with id 7 give 17.
    s.counters[7] = 17;
    struct Row {
        MeterKey key;
        bool found;
        int32_t value;
    };
    const Row rows[] = {
        {{1, 0, 0}, true, 3},   {{2, 0, 0}, true, 77},  {{3, 0, 0}, true, 5},   {{3, 36, 0}, true, 9},
        {{3, 37, 0}, true, 0},  {{3, -1, 0}, true, 0},  {{5, 0, 0}, true, 11},  {{6, 0, 0}, true, 12},
        {{7, 0, 0}, true, 13},  {{8, 0, 0}, true, 14},  {{9, 0, 0}, true, 15},  {{10, 0, 7}, true, 17},
        {{11, 0, 7}, true, 17}, {{11, 0, 8}, true, 0},  {{14, 0, 0}, true, 16}, {{0, 0, 0}, false, 0},
        {{4, 0, 0}, false, 0},  {{12, 0, 0}, false, 0}, {{13, 0, 0}, false, 0}, {{15, 0, 0}, false, 0},
    };
    for (const Row& r : rows) {
        const HudValue v = hud_value_lookup(s, r.key);
        EXPECT_EQ(v.found, r.found) << r.key.kind << " " << r.key.index;
        EXPECT_EQ(v.value, r.value) << r.key.kind << " " << r.key.index;
    }
}

TEST(HudRequests, TheBuiltInTable) {
    struct Row {
        MeterRequest r;
        int16_t kind, index;
        uint32_t flags;
        int32_t cap;
        int16_t tag;
        uint8_t slot;
    };
    // Item tags are 60000 plus the item number, wrapped to 16 bits: item 0 gives 60000 - 65536 =
    // -5536 and item 3 gives -5533. Flag 0x10 holds a meter open. Kinds 5, 6 and 7 share slot 4,
    // so they compete for one place.
    const Row rows[] = {
        {hud_requests::health(), 1, 0, 0, 8, 30005, 1},
        {hud_requests::bolts(), 2, 0, 0, 9999999, 30030, 2},
        {hud_requests::bolts_held(), 2, 0, 0x10, 9999999, 30030, 2},
        {hud_requests::tank_background(), 5, 0, 0, 10000, 30015, 4},
        {hud_requests::column(), 7, 0, 0, 5, 30015, 4},
        {hud_requests::tank(), 6, 0, 0, 10000, 30003, 4},
        {hud_requests::pilot_bar(), 9, 0, 0x10, 200, -1, 0},
        {hud_requests::banner(), 4, 0, 0, 0, 0, 12},
        {hud_requests::held_item(3, 40), 3, 3, 0x10, 40, -5533, 0},
        {hud_requests::selected_item(0, 50), 3, 0, 0x30, 50, -5536, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.r.key.kind, row.kind);
        EXPECT_EQ(row.r.key.index, row.index) << row.kind;
        EXPECT_EQ(row.r.flags, row.flags) << row.kind;
        EXPECT_EQ(row.r.cap, row.cap) << row.kind;
        EXPECT_EQ(row.r.tag, row.tag) << row.kind;
        EXPECT_EQ(row.r.slot, row.slot) << row.kind;
    }
}

// What identifies a meter depends on its kind: kind 3 compares the index and ignores the id, kinds
// 10 and 11 compare the id, and kind 1 needs nothing beyond the kind.
TEST(SameMeter, KindsIndexesAndIds) {
    EXPECT_TRUE(same_meter({3, 1, 5}, {3, 1, 6}));
    EXPECT_FALSE(same_meter({3, 1, 5}, {3, 2, 5}));
    EXPECT_TRUE(same_meter({10, 1, 5}, {10, 2, 5}));
    EXPECT_FALSE(same_meter({10, 1, 5}, {10, 1, 6}));
    EXPECT_FALSE(same_meter({11, 0, 5}, {11, 0, 6}));
    EXPECT_TRUE(same_meter({1, 1, 5}, {1, 2, 6}));
    EXPECT_FALSE(same_meter({1, 0, 0}, {2, 0, 0}));
}

// n steps with the same input.
std::vector<HudItem> hs_steps(HudState& s, const HudFrameInput& in, int n) {
    // Just the last step's items are returned, and n = 0 gives an empty list.
    std::vector<HudItem> items;
    for (int i = 0; i < n; ++i) items = hud_update(s, in);
    return items;
}

TEST(HudUpdate, HealthUnchangedAtOneStaysOpen) {
    HudState s = hud_fixture_state();
    HudFrameInput in = hud_substate_init();
    in.health = 1;
    hs_steps(s, in, 1);
    hud_run_commands(s, std::array{HudCommand{.number = 4, .value = 0}});  // request health
    hs_steps(s, in, 400);
    EXPECT_EQ(s.slots[1].shown_key.kind, meter_kind::kHealth);
    // After 400 steps the timer still stands at 120, so at health 1 it is refilled and does not
    // run out. At 2 the same wait closes the meter.
    EXPECT_EQ(s.slots[1].timer, 120);
    EXPECT_EQ(s.slots[1].show, 30);
    in.health = 2;
    hs_steps(s, in, 1);
    hs_steps(s, in, 400);
    EXPECT_EQ(s.slots[1].show, -6);  // at 2 it times out
}

TEST(HudUpdate, AHealthDropOpensTheHealthMeterAndItClosesAgain) {
    HudState s = hud_fixture_state();
    HudFrameInput in = hud_substate_init();
    // Steps with unchanged health come first, so that the later change from 4 to 3 is what opens
    // the meter.
    hs_steps(s, in, 2);
    EXPECT_EQ(s.slots[1].shown_key.kind, 0);
    in.health = 3;
    hs_steps(s, in, 1);
    EXPECT_EQ(s.slots[1].shown_key.kind, meter_kind::kHealth);
    EXPECT_EQ(s.slots[1].shown, 3);
    EXPECT_EQ(s.slots[1].icon_dx, 32);
    // 210 frames to start, then 120 more after the shown value settles.
    EXPECT_EQ(s.slots[1].show, -6);  // started this step: it rises from the next
    int open = 0;
    // One step outside the loop, since show is still -6 in the step that starts the meter and the
    // loop would end at once.
    hs_steps(s, in, 1);
    // The limit of 600 ends the loop for a meter that never closes, and the check below then
    // fails.
    for (int i = 0; i < 600 && s.slots[1].show != -6; ++i, ++open) hs_steps(s, in, 1);
    EXPECT_GT(open, 200);
    EXPECT_LT(open, 600);
}

TEST(HudUpdate, HideMessageFiveRefusesAllButSlotsZeroAndTwo) {
    HudState s = hud_fixture_state();
    // Written straight into the stored input, which meter_request reads; no update has run yet.
    s.input.hide_message = 5;
    for (uint8_t slot = 0; slot < 13; ++slot) {
        const MeterRequest r{{11, 0, slot}, 0, 5, 30005, slot};
        const int32_t h = meter_request(s, r);
        EXPECT_EQ(h != 0, slot == 0 || slot == 2) << int(slot);
    }
    // A refused request leaves the slot's requested key as it was.
    EXPECT_EQ(s.slots[1].requested_key.kind, 0);
    EXPECT_EQ(meter_request(s, MeterRequest{{11, 0, 0}, 0, 5, 0, 13}), 0);
}

// suppress counts: two hides and one unhide leave 1, and an unhide at 0 stays at 0. Whoever hides
// the meter must therefore unhide it as many times.
TEST(HudCommands, HideAndUnhideTheItemMeter) {
    HudState s = hud_fixture_state();
    const HudCommand hide{.number = 6}, unhide{.number = 7};
    hud_run_commands(s, std::array{hide, unhide});
    EXPECT_EQ(s.suppress, 0);
    hud_run_commands(s, std::array{unhide});
    EXPECT_EQ(s.suppress, 0);
    hud_run_commands(s, std::array{hide, hide, unhide});
    EXPECT_EQ(s.suppress, 1);
}

// Commands 1, 2 and 3 act on a slot only when the request they carry matches the one it shows. For
// removal that includes the flags, so changing a meter's flags also changes the request needed to
// remove it.
TEST(HudCommands, ExtendSetFlagsAndRemoveMatchTheSlotsRequest) {
    HudState s = hud_fixture_state();
    const MeterRequest r{{11, 0, 9}, 0, 50, 30005, 6};
    // The counter is set in the same batch as the meter's request, so the first step already shows
    // 42 and not 0.
    hud_run_commands(s, std::array{HudCommand{.number = 99, .request = r}, HudCommand{.number = 5, .value = 42, .id = 9}});
    EXPECT_EQ(s.counters.at(9), 42);
    HudFrameInput in = hud_substate_init();
    hs_steps(s, in, 1);
    ASSERT_EQ(s.slots[6].shown_key.kind, meter_kind::kCounter);
    EXPECT_EQ(s.slots[6].shown, 42);
    EXPECT_EQ(s.slots[6].width, 14 * 1 + 46);
    // Same slot and kind but id 10, not 9: a different counter meter, so its 5000 must not reach
    // the timer.
    MeterRequest other = r;
    other.key.id = 10;
    hud_run_commands(s, std::array{HudCommand{.number = 1, .value = 5000, .request = other}});
    EXPECT_LT(s.slots[6].timer, 5000);
    hud_run_commands(s, std::array{HudCommand{.number = 1, .value = 5000, .request = r}});
    EXPECT_EQ(s.slots[6].timer, 5000);
    hud_run_commands(s, std::array{HudCommand{.number = 2, .value = 0x10, .request = r}});
    EXPECT_EQ(s.slots[6].flags, 0x10u);
    hud_run_commands(s, std::array{HudCommand{.number = 3, .request = r}});
    EXPECT_EQ(s.slots[6].shown_key.kind, meter_kind::kCounter);  // its flags are 0x10 now
    MeterRequest held = r;
    held.flags = 0x10;
    hud_run_commands(s, std::array{HudCommand{.number = 3, .request = held}});
    // Removal clears the slot at once, without a step and without the closing movement.
    EXPECT_EQ(s.slots[6].shown_key.kind, 0);
    EXPECT_EQ(s.slots[6].show, -6);
    // A slot byte past 12 matches nothing.
    MeterRequest far = r;
    far.slot = 13;
    // There is no result to compare: the call just has to return without reaching past the 13
    // slots.
    hud_run_commands(s, std::array{HudCommand{.number = 3, .request = far}});
}

TEST(HudCommands, SlotTwelveIsInReach) {
    HudState s = hud_fixture_state();
    meter_request(s, hud_requests::banner());
    hs_steps(s, hud_substate_init(), 1);
    ASSERT_EQ(s.slots[12].shown_key.kind, meter_kind::kBanner);
    hud_run_commands(s, std::array{HudCommand{.number = 1, .value = 500, .request = hud_requests::banner()}});
    EXPECT_EQ(s.slots[12].timer, 500);
}

TEST(HudUpdate, ThePulseClockStepByStep) {
    struct Row {
        int16_t pulse, speed, direction;
        int16_t pulse_after, speed_after, direction_after;
    };
    // Each step adds the speed to the pulse and keeps it within 0 to 4095, then adds the old
    // direction to the speed, within -60 to 60. The new direction is -1 from 2048 up and 1 below:
    // 2000 + 48 = 2048 turns round, while 2000 + 47 = 2047 does not.
    const Row rows[] = {
        {2000, 48, 1, 2048, 49, -1},  {2000, 47, 1, 2047, 48, 1},    {4090, 10, 1, 4095, 11, -1},
        {2100, -10, -1, 2090, -11, -1}, {2050, -10, -1, 2040, -11, 1}, {5, -10, -1, 0, -11, 1},
        {0, 60, 1, 60, 60, 1},        {100, -60, -1, 40, -60, 1},    {3000, 20, -1, 3020, 19, -1},
    };
    for (const Row& r : rows) {
        HudState s = hud_fixture_state();
        s.slots[1].shown_key = {meter_kind::kHealth, 0, 0};
        s.slots[1].cap = 8;
        // A phase of 59 is the last before the clock wraps, so the single step below takes it to
        // 0.
        s.pulse = HudPulse{59, r.pulse, r.speed, r.direction};
        hs_steps(s, hud_substate_init(), 1);
        EXPECT_EQ(s.pulse.phase, 0) << r.pulse << " " << r.speed;
        EXPECT_EQ(s.pulse.pulse, r.pulse_after) << r.pulse << " " << r.speed;
        EXPECT_EQ(s.pulse.speed, r.speed_after) << r.pulse << " " << r.speed;
        EXPECT_EQ(s.pulse.direction, r.direction_after) << r.pulse << " " << r.speed;
    }
}

// The shown value follows its goal by up to 6 a step and shortens the last move so as not to
// overshoot: 6, 12, 18, then 2 more to 20. A goal of exactly 6 is reached in one step.
TEST(HudUpdate, TheTrickPanelMovesBySixAtMost) {
    for (const auto& [goal, expected] :
         {std::pair{20, std::vector<int32_t>{6, 12, 18, 20, 20}}, std::pair{-20, std::vector<int32_t>{-6, -12, -18, -20, -20}},
          std::pair{6, std::vector<int32_t>{6, 6, 6, 6, 6}}}) {
        HudState s = hud_fixture_state();
        s.slots[3].shown_key = {meter_kind::kTrickPanel, 0, 0};
        HudFrameInput in = hud_substate_init();
        in.kind14_value = goal;
        std::vector<int32_t> seen;
        for (int i = 0; i < 5; ++i) {
            hs_steps(s, in, 1);
            seen.push_back(s.slots[3].shown);
        }
        EXPECT_EQ(seen, expected) << goal;
        EXPECT_EQ(s.slots[3].width, 256);
        EXPECT_EQ(s.slots[3].height, 64);
    }
}

TEST(HudUpdate, TheKind6TankGoesWhenItsRequestEnds) {
    HudState s = hud_fixture_state();
    HudFrameInput in = hud_substate_init();
    in.tank2_request = 1;
    in.tank2_value = 5000;
    in.tank_owner = 3;
    hs_steps(s, in, 30);
    ASSERT_EQ(s.slots[4].shown_key.kind, meter_kind::kTank);
    EXPECT_EQ(s.slots[4].width, 42);
    EXPECT_EQ(s.previous_tank_owner, 3);
    in.tank_owner = -1;
    hs_steps(s, in, 1);
    EXPECT_EQ(s.previous_tank_owner, 3);  // -1 is not remembered
    // A negative tank value is raised to 0 before it is shown, so the drawing never sees it.
    in.tank2_value = -40;  // shown as 0
    hs_steps(s, in, 1);
    EXPECT_EQ(s.slots[4].shown, 0);
    EXPECT_EQ(s.slots[4].timer, 180);
    in.tank2_request = 0;
    hs_steps(s, in, 1);
    // When the request ends, the slot is emptied within one step, both shown and requested, where
    // other meters time out and close gradually.
    EXPECT_EQ(s.slots[4].shown_key.kind, 0);
    EXPECT_EQ(s.slots[4].requested_key.kind, 0);
    EXPECT_EQ(s.previous_tank_flag, 0);
}

// States 29 and 50 are single exceptions, not the ends of a range; 51 shows that the meters open
// again just past the second.
TEST(HudUpdate, Flag0x200ShowsHealthAndBoltsButInStates29And50) {
    for (const auto& [state, shown] : {std::pair{0, true}, std::pair{29, false}, std::pair{50, false}, std::pair{51, true}}) {
        HudState s = hud_fixture_state();
        HudFrameInput in = hud_substate_init();
        in.flags = 0x200;
        in.hero_state = state;
        hs_steps(s, in, 40);
        EXPECT_EQ(s.slots[1].shown_key.kind == meter_kind::kHealth, shown) << state;
        EXPECT_EQ(s.slots[2].shown_key.kind == meter_kind::kBolts, shown) << state;
        // Extended to 180 before every timer step: one below it after the step.
        if (shown) {
            EXPECT_EQ(s.slots[1].timer, 179);
            EXPECT_EQ(s.slots[2].timer, 179);
        }
    }
}

TEST(HudUpdate, BodyMode2HoldsThePilotBarAndLeavingItReleasesIt) {
    HudState s = hud_fixture_state();
    HudFrameInput in = hud_substate_init();
    in.body_mode = 2;
    in.pilot_value = 150;
    // 300 steps outlast the normal timers, so a show counter still at 30 proves that flag 0x10
    // holds the bar open.
    hs_steps(s, in, 300);
    ASSERT_EQ(s.slots[0].shown_key.kind, meter_kind::kPilotBar);
    EXPECT_EQ(s.slots[0].flags, 0x10u);
    EXPECT_EQ(s.slots[0].show, 30);
    EXPECT_EQ(s.slots[0].shown, 150);
    EXPECT_EQ(s.pilot_meter_requested, 1);
    in.body_mode = 0;
    hs_steps(s, in, 1);
    // Leaving the mode takes the hold flag off but does not remove the bar, which from here on can
    // time out.
    EXPECT_EQ(s.slots[0].flags, 0u);
    EXPECT_EQ(s.pilot_meter_requested, 0);
}

TEST(HudUpdate, BoltHoldKeepsTheBoltMeterUntilCleared) {
    HudState s = hud_fixture_state();
    s.bolt_hold = 1;
    HudFrameInput in = hud_substate_init();
    hs_steps(s, in, 300);
    EXPECT_EQ(s.slots[2].shown_key.kind, meter_kind::kBolts);
    EXPECT_EQ(s.slots[2].flags, 0x10u);
    EXPECT_EQ(s.slots[2].show, 30);
    EXPECT_EQ(s.bolt_hold_active, 1);
    s.bolt_hold = 0;
    hs_steps(s, in, 1);
    EXPECT_EQ(s.slots[2].flags, 0u);
    EXPECT_EQ(s.bolt_hold_active, 0);
    // With the hold gone the meter runs out and is fully closed within these 60 steps.
    hs_steps(s, in, 60);
    EXPECT_EQ(s.slots[2].show, -6);
}

// Counters belong to the caller's commands, not to the meters, so neither reset may drop them.
// After both calls suppress is 1, not 2.
TEST(HudCommands, CountersSurviveResets) {
    HudState s = hud_fixture_state();
    hud_run_commands(s, std::array{HudCommand{.number = 5, .value = 3, .id = 1}});
    hud_restart(s);
    hud_reset_meters(s);
    EXPECT_EQ(s.counters.at(1), 3);
    EXPECT_EQ(s.suppress, 1);
}

TEST(HudUpdate, ItemSelectOpensTheSelectedItemAndClosingLiftsTheSuppression) {
    HudState s = hud_fixture_state();
    hud_restart(s);
    HudFrameInput in = hud_substate_init();
    in.held_flags = 1;
    in.held_item = 2;
    in.held_item_cap = 30;
    hs_steps(s, in, 5);
    EXPECT_EQ(s.slots[0].requested_key.kind, 0);  // suppressed after the restart
    in.select_mode = 1;
    // Only the low 16 bits choose the item, so the tag below is the one for item 0.
    in.select_item = 0x10000;  // item 0 in the low 16 bits
    in.select_cap = 50;
    hs_steps(s, in, 1);
    EXPECT_EQ(s.slots[0].requested_tag, -5536);
    EXPECT_EQ(s.slots[0].requested_flags, 0x30u);
    // A new request would get a new handle, so an unchanged one shows that the steps below did not
    // ask again.
    const int32_t handle = s.slots[0].handle;
    hs_steps(s, in, 3);
    EXPECT_EQ(s.slots[0].handle, handle);  // the same choice is not asked again
    // Closing the selection lifts the suppression: the held item's meter is
    // asked for in the same step.
    in.select_mode = 2;
    hs_steps(s, in, 1);
    EXPECT_EQ(s.suppress, 0);
    EXPECT_EQ(s.select_active, 0);
    EXPECT_EQ(s.slots[0].requested_key.index, 2);
    // 60000 + 2 - 65536 = -5534, the tag of held item 2.
    EXPECT_EQ(s.slots[0].requested_tag, -5534);
    EXPECT_EQ(s.slots[0].requested_flags, 0x10u);
    EXPECT_EQ(s.item_meter_active, 1u);
}

TEST(HudBanner, CloseBannerRemovesOnlyTheBanner) {
    HudState s = hud_fixture_state();
    hud_set_banner(s, 1, bytes_of("Hi"));
    HudFrameInput in = hud_substate_init();
    hs_steps(s, in, 3);
    ASSERT_EQ(s.slots[12].shown_key.kind, meter_kind::kBanner);
    // The result tells whether a banner was there to remove: true the first time, false for the
    // second call.
    EXPECT_TRUE(hud_close_banner(s));
    EXPECT_EQ(s.banner_flag, 0);
    EXPECT_EQ(s.slots[12].shown_key.kind, 0);
    EXPECT_FALSE(hud_close_banner(s));
    // The snapshot is drawn without an update and already lacks the banner, so the removal does
    // not wait for a step.
    const auto items = hud_redraw_snapshot(s);
    EXPECT_TRUE(items.empty());
}

TEST(HudMessages, NumberTextAndTheMessageCalls) {
    struct Row {
        int32_t v;
        const char* text;
    };
    // The lowest int32 has no positive counterpart, so code that negates the value before writing
    // its digits would overflow on this row.
    for (const Row r : {Row{0, "0"}, Row{-5, "-5"}, Row{std::numeric_limits<int32_t>::min(), "-2147483648"},
                        Row{std::numeric_limits<int32_t>::max(), "2147483647"}, Row{1234567, "1234567"}})
        EXPECT_EQ(push_number_text(r.v), bytes_of(r.text)) << r.v;
    EXPECT_EQ(hud_message_with_number(bytes_of("Got %d bolts"), -12), bytes_of("Got -12 bolts"));
    // Only the first %d is replaced; a second one stays in the text, as does a lone % sign.
    EXPECT_EQ(hud_message_with_number(bytes_of("%d%d"), 3), bytes_of("3%d"));
    EXPECT_EQ(hud_message_with_number(bytes_of("no number %"), 3), bytes_of("no number %"));
    HudState s = hud_fixture_state();
    hud_show_message_number(s, 100, 250);
    EXPECT_EQ(s.message_text, bytes_of("Got 250 bolts"));
    EXPECT_EQ(s.message_timer, 180);
    // A time of -1 asks for the default of 180 steps; other values, such as the 33 below, are used
    // as given.
    hud_show_message(s, 101, -1);
    EXPECT_EQ(s.message_text, bytes_of("Hello"));
    EXPECT_EQ(s.message_timer, 180);
    hud_show_message(s, 101, 33);
    EXPECT_EQ(s.message_timer, 33);
    // An unknown id still puts up a message, with a fixed text, so a missing entry shows on
    // screen.
    hud_show_message(s, 5, 33);
    EXPECT_EQ(s.message_text, bytes_of("Paradox! This message does not exist"));
    hud_set_message(s, bytes_of("x"), true, 7);
    EXPECT_EQ(s.message_timer, 7);
    hud_set_message(s, bytes_of("x"), true, -1);
    EXPECT_EQ(s.message_timer, 180);
    // With the flag false the 7 is not used as the time.
    hud_set_message(s, bytes_of("x"), false, 7);
    EXPECT_EQ(s.message_timer, 180);
}

}  // namespace
}  // namespace qz::game
