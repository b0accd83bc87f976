/*
 * Checks the per-frame menus driver, the mode-to-integer conversions and the scripted pad it is
 * fed with. The table test seeds a mode and a menu state, makes one run over recording hubs, then
 * compares the exit, the order of hub calls and the counters left behind. The session test
 * replaces the hub bodies with small ones that read a scripted pad, so a mode change made in one
 * step decides which body the driver calls in the next. The mode and the menu state are shared by
 * reference between driver, hubs and bodies. Each step of the session is hashed, and chosen hashes
 * are compared with stored values.
 */
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/tests/support/menus_frame_fakes.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xxhash.h>

namespace qz::engine::menu_render {
namespace {

using gameplay::PadScriptStep;

// Mode 8 and the integer -1 stand for each other, while bytes above 8 and integers outside -1 to 7
// fall back to 0, so a bad value lands in the game mode.
TEST(MenusFrame, ModeIntegersBothWays) {
    struct Case {
        uint8_t mode;
        int32_t as_int;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{6, 6},
                          Case{7, 7}, Case{8, -1}, Case{9, 0}, Case{255, 0}})
        EXPECT_EQ(menu_mode_to_int(c.mode), c.as_int) << int(c.mode);
    struct Back {
        int32_t value;
        uint8_t mode;
    };
    // The last entry, 256 + 3, would come out as 3 if the value were narrowed to a byte before its
    // range is checked; 0 is expected. Plain 8 also gives 0, since mode 8 is reached through -1
    // alone.
    for (const Back& b : {Back{-1, 8}, Back{0, 0}, Back{7, 7}, Back{3, 3}, Back{8, 0}, Back{-2, 0},
                          Back{INT32_MIN, 0}, Back{INT32_MAX, 0}, Back{256 + 3, 0}})
        EXPECT_EQ(menu_mode_from_int(b.value), b.mode) << b.value;
}

// Both ends of the range are inclusive: first and last of 20 cover exactly frame 20.
PadScriptStep script_buttons(uint64_t first, uint64_t last, uint32_t mask) {
    return {first, last, PadScriptStep::Buttons, mask, 0};
}
// The step has the same two 32-bit payload fields for buttons and sticks, so the floats are stored
// as their bit patterns. A numeric cast here would lose fractions such as -0.5.
PadScriptStep script_stick(uint32_t kind, uint64_t first, uint64_t last, float x, float y) {
    return {first, last, kind, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)};
}

// Button entries that overlap are combined, while a later stick entry replaces an earlier one for
// the same stick. Frame 18 therefore has the left stick at (-0.5, 0.5), and frame 20 is back to
// (1, 0) because the replacing entry covers frame 18 alone.
TEST(MenusFrame, TheScriptedPadOfAFrame) {
    const std::vector<PadScriptStep> script = {
        script_buttons(10, 20, 0x0040),                           // Cross
        script_buttons(20, 20, 0x0800),                           // Start, one frame
        script_stick(PadScriptStep::LeftStick, 15, 30, 1.0f, 0.0f),
        script_stick(PadScriptStep::LeftStick, 18, 18, -0.5f, 0.5f),  // replaces the earlier stick
        script_stick(PadScriptStep::RightStick, 0, 0, 0.0f, -1.0f),
    };
    const game::PadFrame neutral{};
    struct Case {
        uint64_t frame;
        game::PadFrame want;
    };
    const game::PadFrame cross = game::pad_frame_press(neutral, 0x0040);
    const std::vector<Case> cases = {
        {0, game::pad_frame_with_right_stick(neutral, 0.0f, -1.0f)},
        {9, neutral},
        {10, cross},
        {15, game::pad_frame_with_left_stick(cross, 1.0f, 0.0f)},
        {18, game::pad_frame_with_left_stick(cross, -0.5f, 0.5f)},
        {20, game::pad_frame_press(game::pad_frame_with_left_stick(neutral, 1.0f, 0.0f), 0x0840)},
        {21, game::pad_frame_with_left_stick(neutral, 1.0f, 0.0f)},
        {31, neutral},
    };
    for (const Case& c : cases) EXPECT_EQ(gameplay::play_script_pad(script, c.frame), c.want) << c.frame;
    // 0x0040 from the entry for 10 to 20, or-ed with 0x0800 from the one for 20, gives 0x0840.
    EXPECT_EQ(gameplay::play_script_pad(script, 20).buttons, 0x0840) << "Cross and Start in the frame both entries cover";
    // The expected frames above are built with the pad helpers, so this literal is what holds the
    // stored axis value for -0.5 in place.
    EXPECT_EQ(gameplay::play_script_pad(script, 18).left_x, 41);
    EXPECT_EQ(gameplay::play_script_pad({}, 5), neutral);
}

// Each row makes one run from a fresh state, so rows are independent and can be reordered. The
// defaults describe a plain counted run in mode 0, and a row names just what differs from it.
TEST(MenusFrame, OneRunOfEachModeAndGate) {
    struct Case {
        const char* name;
        uint8_t mode;
        // Empty means no run has been recorded yet, which lets mode 0 through whatever the tick
        // is.
        std::optional<uint64_t> last_tick;
        uint8_t snapshot_wanted = 0, shown = 0, reset = 0;
        bool front_end = false, busy = false, freeze_request = false, card_request = false, counts_itself = false;
        // The mode a hub body switches to during the run, as when the freeze screen closes into
        // mode 3.
        std::optional<uint8_t> body_sets;
        // After the run (tick 50, frame 10, 5 runs in the mode, two stale layers).
        MenusFrameExit exit = MenusFrameExit::Counted;
        std::string calls;
        // The second value is compared for counted runs; after an early exit the shown mode must
        // still be the one the row started with.
        uint8_t mode_after = 0, shown_after = 0;
        uint64_t frame_after = 11;
        // One more than the starting 5 when the mode is kept, and 0 when the run ends in a
        // different mode from the one it began in.
        uint32_t frames_in_mode_after = 6;
        // The two stale layers are dropped and the fake body adds one, giving 1. Modes without a
        // body leave 0, and an early exit leaves the stale 2 untouched.
        size_t layers = 1;
        bool card_left = false;
    };
    using E = MenusFrameExit;
    // A last tick of 50 equals the tick passed to the run. It stops mode 0, yet modes such as 4, 5
    // and 7 still count on it, as does the front end. The number in pad10 is the frame before
    // counting, and the calls string fixes the order: pad, body, hud, then the freeze and card
    // requests. Mode 4 skips both requests unless its body has just left that mode.
    const std::vector<Case> cases = {
        {.name = "mode 0, the tick has not advanced", .mode = 0, .last_tick = 50, .exit = E::NoTickYet,
         .frame_after = 10, .frames_in_mode_after = 5, .layers = 2},
        {.name = "mode 0, a new tick", .mode = 0, .last_tick = 49, .calls = "watch hud freq card"},
        {.name = "mode 0, the first run", .mode = 0, .last_tick = std::nullopt, .calls = "watch hud freq card"},
        {.name = "mode 3 waits for the snapshot", .mode = 3, .last_tick = 50, .snapshot_wanted = 1, .shown = 0,
         .exit = E::WaitsForSnapshot, .mode_after = 3, .frame_after = 10, .frames_in_mode_after = 5, .layers = 2},
        {.name = "mode 3 once the menu is shown", .mode = 3, .last_tick = 49, .snapshot_wanted = 1, .shown = 3,
         .calls = "pad10 pause hud freq card", .mode_after = 3, .shown_after = 3},
        {.name = "mode 3 with the snapshot taken", .mode = 3, .last_tick = 50, .snapshot_wanted = 0, .shown = 0,
         .calls = "pad10 pause hud freq card", .mode_after = 3, .shown_after = 3},
        {.name = "mode 3 consuming a reset", .mode = 3, .last_tick = 49, .shown = 3, .reset = 1,
         .calls = "pad10 hud freq card", .mode_after = 3, .shown_after = 0, .layers = 0},
        {.name = "mode 4", .mode = 4, .last_tick = 50, .calls = "pad10 freeze hud", .mode_after = 4,
         .shown_after = 4},
        {.name = "mode 4 closing into mode 3", .mode = 4, .last_tick = 50, .body_sets = 3,
         .calls = "pad10 freeze hud freq card", .mode_after = 3, .shown_after = 4, .frames_in_mode_after = 0},
        {.name = "mode 5", .mode = 5, .last_tick = 50, .calls = "pad10 vendor hud freq card", .mode_after = 5,
         .shown_after = 5},
        {.name = "mode 7", .mode = 7, .last_tick = 50, .calls = "pad10 slideshow hud freq card", .mode_after = 7,
         .shown_after = 7},
        {.name = "mode 1", .mode = 1, .last_tick = 50, .calls = "hud freq card", .mode_after = 1, .shown_after = 1,
         .layers = 0},
        {.name = "mode 2", .mode = 2, .last_tick = 50, .calls = "hud freq card", .mode_after = 2, .shown_after = 2,
         .layers = 0},
        {.name = "mode 6", .mode = 6, .last_tick = 50, .calls = "hud freq card", .mode_after = 6, .shown_after = 6,
         .layers = 0},
        {.name = "mode 8 only counts", .mode = 8, .last_tick = 50, .calls = "hud freq card", .mode_after = 8,
         .shown_after = 8, .layers = 0},
        {.name = "the game's request wins over the card's", .mode = 0, .last_tick = 49, .freeze_request = true,
         .card_request = true, .calls = "watch hud freq init(0,0)", .mode_after = 4, .frames_in_mode_after = 0,
         .card_left = true},
        {.name = "the card's request alone", .mode = 8, .last_tick = 50, .card_request = true,
         .calls = "hud freq card init(3,0)", .mode_after = 4, .shown_after = 8, .frames_in_mode_after = 0, .layers = 0},
        {.name = "no request is taken in mode 4", .mode = 4, .last_tick = 50, .freeze_request = true,
         .card_request = true, .calls = "pad10 freeze hud", .mode_after = 4, .shown_after = 4, .card_left = true},
        {.name = "the front end waits on a movie", .mode = 6, .last_tick = 50, .shown = 6, .front_end = true,
         .busy = true, .calls = "busy", .mode_after = 6, .shown_after = 3, .frames_in_mode_after = 0, .layers = 0},
        {.name = "the front end runs", .mode = 6, .last_tick = 50, .front_end = true, .freeze_request = true,
         .calls = "busy pad10 front", .mode_after = 3, .shown_after = 3, .frames_in_mode_after = 0},
        {.name = "the front end ignores the tick gate", .mode = 0, .last_tick = 50, .front_end = true,
         .calls = "busy pad10 front", .mode_after = 3, .shown_after = 3, .frames_in_mode_after = 0},
        {.name = "a body that still counts itself", .mode = 3, .last_tick = 50, .shown = 3, .counts_itself = true,
         .calls = "pad10 pause hud freq card", .mode_after = 3, .shown_after = 3, .frame_after = 10,
         .frames_in_mode_after = 5},
    };
    for (const Case& c : cases) {
        gameplay::MenuMode mode{.frame = 10, .frames_in_mode = 5, .mode = c.mode, .previous_mode = 9};
        // Outside the front end the previous mode starts equal to the current one, so a
        // frames-in-mode result of 0 comes from a change within the run. Front-end rows keep 9,
        // which matches none of the modes 0 to 8, and expect 0.
        if (!c.front_end) mode.previous_mode = c.mode;
        MenuRt rt;
        rt.last_tick = c.last_tick;
        rt.snapshot_wanted = c.snapshot_wanted;
        rt.mode = c.shown;
        rt.reset_pending = c.reset;
        rt.draw_list.assign(2, game::menus::menu_draw::Dim{7});
        RecordingMenusHubs hubs(mode, rt);
        hubs.front_end_on = c.front_end;
        hubs.movie_busy = c.busy;
        hubs.freeze_request = c.freeze_request;
        hubs.card_request = c.card_request;
        hubs.counts_itself = c.counts_itself;
        hubs.body_sets_mode = c.body_sets;
        EXPECT_EQ(menus_frame_run(mode, rt, 50, hubs), c.exit) << c.name;
        EXPECT_EQ(hubs.calls, c.calls) << c.name;
        EXPECT_EQ(mode.mode, c.mode_after) << c.name;
        EXPECT_EQ(rt.mode, c.exit == E::Counted ? c.shown_after : c.shown) << c.name;
        EXPECT_EQ(mode.frame, c.frame_after) << c.name;
        EXPECT_EQ(mode.frames_in_mode, c.frames_in_mode_after) << c.name;
        EXPECT_EQ(rt.draw_list.size(), c.layers) << c.name;
        // A card request that loses to the game's request, or arrives in mode 4, must stay pending
        // rather than be dropped.
        EXPECT_EQ(hubs.card_request, c.card_left) << c.name;
        EXPECT_EQ(rt.reset_pending, 0) << c.name;
        // An ordinary counted run records its tick and the mode it began in, not the one it ended
        // in: closing mode 4 into 3 leaves the previous mode at 4. Early exits and front-end runs
        // must leave the last tick alone.
        if (c.exit == E::Counted && !c.front_end) {
            EXPECT_EQ(rt.last_tick, std::optional<uint64_t>(50)) << c.name;
            EXPECT_EQ(mode.previous_mode, c.mode) << c.name;
        } else {
            EXPECT_EQ(rt.last_tick, c.last_tick) << c.name;
        }
    }
}

// The second run at tick 7 returns before it reaches any hub, so the counters stay at 1 and the
// call log holds two groups for three runs.
TEST(MenusFrame, TwoFixedStepsOfOneTickCountOnceInModeZero) {
    gameplay::MenuMode mode;
    MenuRt rt;
    RecordingMenusHubs hubs(mode, rt);
    EXPECT_EQ(menus_frame_run(mode, rt, 7, hubs), MenusFrameExit::Counted);
    EXPECT_EQ(menus_frame_run(mode, rt, 7, hubs), MenusFrameExit::NoTickYet);
    EXPECT_EQ(mode.frame, 1u);
    EXPECT_EQ(mode.frames_in_mode, 1u);
    EXPECT_EQ(menus_frame_run(mode, rt, 8, hubs), MenusFrameExit::Counted);
    EXPECT_EQ(mode.frame, 2u);
    EXPECT_EQ(mode.frames_in_mode, 2u);
    EXPECT_EQ(hubs.calls, "watch hud freq card watch hud freq card");
}

// A pad-scripted session through the driver over bodies that read the
// scripted pad as the menu code would: Start in the game opens the pause
// menu (which waits for the snapshot of the frame), Cross in it raises the
// game's freeze request, Circle closes the freeze screen back into the mode
// it came from, Start closes the menu; at step 300 the card asks for its
// dialog. The game tick advances in the first fixed step of a frame while
// the mode does not hold it; frames alternate one and two fixed steps.
struct ScriptedMenus {
    static constexpr uint16_t kStart = 0x0800, kCross = 0x0040, kCircle = 0x0020;
    std::vector<gameplay::PadScriptStep> script;
    // Written when the freeze screen opens and read when Circle closes it, so one body serves both
    // the pause menu and the game.
    uint8_t freeze_return = 0;
    uint16_t pressed = 0, held = 0;
    // Keeps the buttons that are down now and were not at the previous call. Cross held over
    // frames 140 and 141 is pressed at 140 and merely held at 141. A second call for the same
    // frame would clear the press, so a run must sample the pad once, before its body.
    void pad(uint64_t frame) {
        const uint16_t now = gameplay::play_script_pad(script, frame).buttons;
        pressed = now & static_cast<uint16_t>(~held);
        held = now;
    }
    // The bodies, over the fake's requests.
    void attach(RecordingMenusHubs& hubs, gameplay::MenuMode& mode, MenuRt& rt) {
        // The callbacks keep this object, the mode, the menu state and the hubs by pointer or
        // reference, so all of them must stay in place while the driver runs.
        hubs.bodies_draw = false;
        hubs.on_step_pad = [this](uint64_t frame) { pad(frame); };
        hubs.on_watch = [this, &mode, &rt] {
            pad(mode.frame);  // the tick's own pad step, at the same script time
            rt.draw_list.push_back(game::menus::menu_draw::Dim{1});
            if (pressed & kStart) {
                mode.mode = kMenuModePause;
                rt.snapshot_wanted = 1;
            }
        };
        hubs.on_pause = [this, &mode, &rt, &hubs] {
            rt.draw_list.push_back(game::menus::menu_draw::Dim{2});
            rt.draw_list.push_back(game::menus::menu_draw::Dim{3});
            if (pressed & kStart) mode.mode = kMenuModeGame;
            // The body raises the request and leaves the mode alone; the switch to the freeze
            // screen happens in the init callback.
            if (pressed & kCross) hubs.freeze_request = true;
        };
        hubs.on_freeze = [this, &mode, &rt] {
            rt.draw_list.push_back(game::menus::menu_draw::Dim{64});
            if (pressed & kCircle) mode.mode = freeze_return;
        };
        hubs.on_freeze_init = [this, &mode](int32_t, int32_t) {
            // The mode must be saved before it is overwritten, or Circle would return to the
            // freeze screen itself.
            freeze_return = mode.mode;
            mode.mode = kMenuModeFreeze;
        };
    }
};

struct ScriptedMenusRun {
    std::vector<uint64_t> digests;
    std::vector<uint8_t> modes;  // each mode entered, in order
};

// Returns one digest per fixed step, not per app frame, and is cut off at the requested count even
// between the two steps of a frame.
ScriptedMenusRun scripted_menus_run(size_t steps) {
    using S = ScriptedMenus;
    gameplay::MenuMode mode;
    MenuRt rt;
    RecordingMenusHubs hubs(mode, rt);
    S scripted;
    scripted.attach(hubs, mode, rt);
    // Ranges count menu frames, not steps. In the game mode two app frames make three steps but
    // two menu frames, so Start at frame 100 falls on step 150. Setting the script after attaching
    // works because the callbacks read it through the object.
    scripted.script = {script_buttons(100, 100, S::kStart), script_buttons(140, 141, S::kCross),
                   script_buttons(170, 170, S::kCircle), script_buttons(200, 200, S::kStart),
                   script_buttons(330, 330, S::kCircle)};
    // Starting the list with mode 0 gives the comparison with its last element something to read
    // on the first step.
    ScriptedMenusRun out{{}, {0}};
    uint64_t tick = 0;
    size_t step = 0;
    for (uint64_t app_frame = 0; step < steps; ++app_frame) {
        // Even app frames make one step and odd ones two. The tick moves in the first, so a second
        // step in mode 0 finds the tick unchanged and does not count.
        for (uint64_t fixed = 0; fixed < 1 + app_frame % 2 && step < steps; ++fixed, ++step) {
            if (fixed == 0 && !mode.holds_game()) ++tick;
            if (step == 300) hubs.card_request = true;
            menus_frame_run(mode, rt, tick, hubs);
            if (mode.mode != out.modes.back()) out.modes.push_back(mode.mode);
            std::vector<uint8_t> bytes;
            // Copies values one by one, so struct padding never reaches the hash. The order and
            // width of these writes are part of the stored digests: reordering them or changing a
            // field's type changes the hashes.
            const auto put = [&bytes](const auto& v) {
                const size_t at = bytes.size();
                bytes.resize(at + sizeof v);
                std::memcpy(bytes.data() + at, &v, sizeof v);
            };
            put(mode.frame);
            put(mode.replay_mode);
            put(mode.frames_in_mode);
            put(mode.mode);
            put(mode.previous_mode);
            put(mode.tick_request);
            put(mode.tick_ran);
            put(rt.mode);
            // All ones marks a missing last tick, keeping it apart from a real tick 0.
            put(rt.last_tick.value_or(~uint64_t{0}));
            put(static_cast<uint64_t>(rt.draw_list.size()));
            put(hubs.freeze_request);
            put(hubs.card_request);
            put(tick);
            out.digests.push_back(XXH64(bytes.data(), bytes.size(), 0));
        }
        // Cleared after the frame's steps, not between them. Left set, it would hold the pause
        // mode waiting, since the menu is not yet shown there.
        rt.snapshot_wanted = 0;  // the frame's snapshot system took the capture
    }
    return out;
}

// The run is made twice to show that nothing outside the script affects it. The first 4 comes from
// Cross in the pause menu and returns to 3; the second comes from the card at step 300, in the
// game, and returns to 0.
TEST(MenusFrame, APadScriptedSessionThroughPauseAndFreezeScreens) {
    const ScriptedMenusRun a = scripted_menus_run(600);
    const ScriptedMenusRun b = scripted_menus_run(600);
    // Stops the test on a wrong length, since the lookups below go up to step 599.
    ASSERT_EQ(a.digests.size(), 600u);
    EXPECT_EQ(a.digests, b.digests);
    EXPECT_EQ(a.modes, (std::vector<uint8_t>{0, 3, 4, 3, 0, 4, 0}));
    // Every 60th step and the last.
    const std::vector<std::pair<size_t, uint64_t>> pinned = {
        {0, 0x5dcb19d28347eb4aull},   {60, 0x128af297c713be2eull},  {120, 0x8f22606576e846f0ull},
        {180, 0x49bb7f7db6506ab4ull}, {240, 0xc4ab343c68721e59ull}, {300, 0x0c1e36befdfd3b10ull},
        {360, 0xcc7a646967c147c1ull}, {420, 0x69a3abbeac319753ull}, {480, 0x037f55fdaaf62e62ull},
        {540, 0x3e1023677b0e0ea5ull}, {599, 0xb9a300771148a354ull},
    };
    for (const auto& [step, digest] : pinned) EXPECT_EQ(a.digests.at(step), digest) << "step " << step;
}

}  // namespace
}  // namespace qz::engine::menu_render
