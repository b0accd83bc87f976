/*
 * Tests the life of a freeze screen: it is made from the play state, stepped with the pressed
 * buttons, has its effects applied, is drawn, and either stays open or closes into another mode.
 * The screen lives in an optional that the caller passes to every run, and a closing run empties
 * it and returns the next mode. A fake set of routines stands in for the card slot, voice,
 * requests and drawing and logs the calls, so tests can check their order as well as the changes
 * in the play state. The last test chains five screens over one shared play state and pins a
 * digest for the whole.
 */
#include "qz-engine/src/menu_render/freeze.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <variant>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::menu_render {
namespace {

namespace mc = game::memcard;
using formats::Ps2Float;

// Each button is its own bit of the pressed word, so presses can be combined: Cross with Triangle
// is 0x50.
constexpr uint32_t kFmCross = 0x40, kFmCircle = 0x20, kFmTriangle = 0x10;

// Records every call; the card is the fake slot's (none: the slot is empty).
struct FreezeModeFake final : FreezeRoutines {
    // With no card, the two card routines report failure and log nothing, so the call list shows
    // which path a run took.
    std::optional<mc::MemcardState> card;
    // Independent of the card: the effects test sets an image without a card and still expects it
    // to be loaded.
    std::optional<std::vector<uint8_t>> image;
    std::vector<std::string> calls;
    // Runs the real screen step against the fake's own card, so screens open, answer and close
    // here by the game's rules. Without a card it returns nothing and leaves the screen untouched.
    std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                           uint32_t level) override {
        if (!card) return std::nullopt;
        calls.push_back("card step");
        return game::freeze_screen_step(screen, pressed, *card, level);
    }
    saves::CardSaveImage card_save_image() override {
        calls.push_back("image");
        return {card.has_value(), image};
    }
    // The log keeps the byte count alone, which is enough to tell a passed image from a missing
    // one.
    void saves_page_load(const std::optional<std::vector<uint8_t>>& bytes) override {
        calls.push_back(bytes ? "load " + std::to_string(bytes->size()) : "load none");
    }
    void queue_level_exit(gameplay::Play&, int32_t value) override { calls.push_back("exit " + std::to_string(value)); }
    void queue_save_request(gameplay::Play&) override { calls.push_back("save"); }
    void stop_scene_voice() override { calls.push_back("voice"); }
    // Pushes a dim of strength 1 as a marker, so the page can be told from the run's own dim of 64
    // in the layer list.
    void draw_card_page(game::PauseMenu&, game::MenuDrawList& layers) override {
        calls.push_back("page");
        layers.push_back(game::menus::menu_draw::Dim{1});
    }
    // False tells the caller that no card was there to draw with; the run then falls back to the
    // drawing that needs no card, logged as "menu fresh".
    bool card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t) override {
        if (!card) return false;
        calls.push_back("menu on card");
        drawn = screen;
        return true;
    }
    void freeze_menu_step(const game::FreezeScreen& screen, uint64_t) override {
        calls.push_back("menu fresh");
        drawn = screen;
    }
    std::optional<game::FreezeScreen> drawn;  // the last screen handed to a drawing
};

// The play state most tests start from. Frame 100 gives the expected stamps (100 for a snapshot,
// 99 for a race quit), and the four moby records make indices 0 to 3 valid and 4 the first one
// past the table.
gameplay::Play freeze_mode_play() {
    gameplay::Play play;
    play.game.tick.frame = 100;
    play.level = 5;
    play.game.tick.mobys.records.resize(4);
    return play;
}

// Four different values, so that a swapped component shows: the first three are the position and
// the last is the heading.
const std::array<Ps2Float, 4> kFmPose = {Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f),
                                         Ps2Float::from_host(3.0f), Ps2Float::from_host(0.5f)};

// The expected screen is built by the plain constructor and compared whole, so a race field
// leaking into kind 1 or 3 fails as surely as one missing from kind 0.
TEST(FreezeMode, TheRecordTakesTheRacesFieldsForTheRaceQuitPromptOnly) {
    gameplay::Play play = freeze_mode_play();
    play.race_hud_handle = 12;
    play.race_time = 4300;
    play.race_stage = 4;
    for (const int32_t kind : {0, 1, 3}) {
        const game::FreezeScreen s = freeze_record_for(play, kind, 9, 3);
        game::FreezeScreen want = game::freeze_screen_new(kind, 9, 3);
        if (kind == 0) {
            want.value = 12;
            want.race_time = 4300;
            want.race_stage = 4;
        }
        EXPECT_EQ(s, want) << kind;
    }
}

// What is drawn of a race screen is a copy with this frame's race fields:
// the hero's place and trick score, the best times and results of both
// races, the level, the race's time and stage (the stage as it is now, after
// the record was made); the screen kept for the next run is left as it was.
// Another kind is drawn as it is.
TEST(FreezeMode, TheDrawnRaceScreenTakesThisFramesRaceFields) {
    // Kind 0 is the race prompt that gets filled; kind 1 goes through the same setup and must come
    // out unfilled.
    for (const int32_t kind : {0, 1}) {
        gameplay::Play play = freeze_mode_play();
        play.level = 16;
        play.race_time = 4300;
        play.race_stage = 4;
        std::optional<game::FreezeScreen> screen = freeze_record_for(play, kind, 0, 0);
        // A copy from before the run, against which the kept screen is compared at the end.
        const game::FreezeScreen made = *screen;
        // Stage and time move on after the record was made, from 4 to 3 and from 4300 to 4310. The
        // drawn copy must show the later pair, which proves they are read again at drawing time.
        play.race_stage = 3;
        play.race_time = 4310;
        game::BoardRaceState& race = play.game.tick.hero.equipment.board_race;
        race.race_rank = 2;
        race.trick_score = 7700;
        play.game.game.race_best = {5000, 4310};
        play.game.game.race_record = {100, 7700};
        FreezeModeFake fake;
        game::MenuDrawList layers;
        std::string out;
        (void)freeze_mode_run(play, screen, nullptr, 0, 8, fake, layers, out);
        ASSERT_TRUE(fake.drawn.has_value()) << kind;
        ASSERT_TRUE(screen.has_value());
        if (kind != 0) {
            EXPECT_EQ(fake.drawn->race_position, 0);
            EXPECT_EQ(fake.drawn->level, 0) << "a message screen is drawn as it is";
            continue;
        }
        EXPECT_EQ(fake.drawn->race_position, 2);
        EXPECT_EQ(fake.drawn->result_value, 7700);
        EXPECT_EQ(fake.drawn->stored_times, (std::array<int32_t, 2>{5000, 4310}));
        EXPECT_EQ(fake.drawn->stored_values, (std::array<int32_t, 2>{100, 7700}));
        EXPECT_EQ(fake.drawn->level, 16);
        EXPECT_EQ(fake.drawn->race_time, 4310u);
        EXPECT_EQ(fake.drawn->race_stage, 3);
        // Filling the kept screen instead of a copy would carry one frame's race fields over into
        // the next step.
        EXPECT_EQ(screen->race_position, made.race_position) << "the kept screen is not filled";
        EXPECT_EQ(screen->stored_times, made.stored_times);
        EXPECT_EQ(screen->level, made.level);
    }
}

// Each effect on its own: what it changes in the play state, the menu and
// the routines, and its line.
TEST(FreezeMode, EachEffectOnThePlayState) {
    // One row is one step result with what it must cause: the routine calls in order and the exact
    // text printed. The flag says whether the play state has an entry pose to return to.
    struct Case {
        const char* label;
        game::FreezeStepResult r;
        bool entry_pose_saved;
        std::vector<std::string> calls;
        std::string line;
    };
    // Starts from a default result and sets the named fields, so each row shows just what differs
    // from a step that asks for nothing.
    auto with = [](auto set) {
        game::FreezeStepResult r;
        set(r);
        return r;
    };
    // Near misses stand beside the hits: pause kind 2 must not reach the menu, and counter index 5
    // lies outside the two finished counters, so it must change neither. A video mode without a
    // fade prints "none" for the fade.
    const Case cases[] = {
        {"untouched", {}, true, {}, ""},
        {"pause value", with([](auto& r) { r.pause_kind = 1, r.pause_value = 7; }), false, {}, ""},
        {"pause value of another kind", with([](auto& r) { r.pause_kind = 2, r.pause_value = 7; }), false, {}, ""},
        {"race over", with([](auto& r) { r.race_over = 1; }), false, {}, ""},
        {"entry pose, counter 1", with([](auto& r) { r.entry_pose = 1, r.counter_index = 1, r.hud_stop = 1, r.hud_value = 12; }),
         true, {},
         "menus: frame 40: Quit Race: HUD handle 12 stopped, finished counter 1 + 1, update_resource_counter, "
         "HeroTeleport(entry pose)\n"},
        {"entry pose, no count, no saved pose", with([](auto& r) { r.entry_pose = 0; }), false, {},
         "menus: frame 40: Quit Race: HUD handle none stopped, finished counter unchanged, update_resource_counter, "
         "HeroTeleport(entry pose)\n"},
        {"entry pose, counter 5", with([](auto& r) { r.entry_pose = 1, r.counter_index = 5; }), true, {},
         "menus: frame 40: Quit Race: HUD handle none stopped, finished counter unchanged, update_resource_counter, "
         "HeroTeleport(entry pose)\n"},
        {"race declined", with([](auto& r) { r.race_declined = 1; }), false, {},
         "menus: frame 40: Quit Race? no: the race stage \u2212 1, the race moby +0xbc = 3\n"},
        {"quit", with([](auto& r) { r.quit = 1; }), false, {}, "menus: frame 40: Quit? yes: 0x14095f |= 1\n"},
        {"giant", with([](auto& r) { r.giant_quit = 1; }), true, {},
         "menus: frame 40: Giant Zinko's Quit? yes: the body left, HeroTeleport(entry pose)\n"},
        {"60 Hz fade", with([](auto& r) { r.fade_present = 1, r.fade_value = 4, r.video_present = 1; }), false, {},
         "menus: frame 40: the 60 Hz test: FadeToBlack 4, 0x16040c = 0 (PAL only: no video mode switch on NTSC)\n"},
        {"60 Hz back", with([](auto& r) { r.video_present = 1, r.video_mode = 1; }), false, {},
         "menus: frame 40: the 60 Hz test: FadeToBlack none, 0x16040c = 1 (PAL only: no video mode switch on NTSC)\n"},
        {"save now", with([](auto& r) { r.save_now = 1; }), false, {"image", "load 3", "exit 0"}, ""},
        {"queue save", with([](auto& r) { r.queue_save = 1; }), false, {"save"}, ""},
        {"stop voice", with([](auto& r) { r.stop_voice = 1; }), false, {"voice"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gameplay::Play play = freeze_mode_play();
        // The moby indices, the HUD handle and the stage are set for every row, so a row without
        // the matching effect also proves that they stay as they are.
        play.race_stage = 4;
        play.race_moby = 2;
        play.giant_moby = 3;
        play.race_hud_handle = 12;
        // Both fields start nonzero so the giant's quit is visible: the grid mark must fall to 0,
        // while bit 0 is added to the flags without losing 0x0100, giving 0x0101.
        play.game.tick.mobys[3].kept_in_grid = 1;
        play.game.tick.mobys[3].flags = 0x0100;
        // Rows without a saved pose leave this empty; the move to the entry pose must then still
        // print its line and make a snapshot, but request no pose.
        if (c.entry_pose_saved) play.entry_pose = kFmPose;
        game::PauseMenu menu;
        FreezeModeFake fake;
        fake.image = std::vector<uint8_t>{1, 2, 3};
        std::string out;
        freeze_effects_apply(play, &menu, c.r, 40, fake, out);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(menu.freeze_value, c.r.pause_kind == 1 ? 7 : 0);
        // The quit request carries the tick before the current one: frame 100 gives 99.
        EXPECT_EQ(play.race_quit, (c.r.race_over ? gameplay::Play::RaceQuitRequest{1, 99, 2}
                                                 : gameplay::Play::RaceQuitRequest{}));
        // An entry pose value of 2 means that no move was asked for. Both 0 and 1 ask for one, and
        // 1 can also raise a finished counter.
        const bool pose = c.r.entry_pose != 2;
        // A stopped handle is replaced by -1, so it cannot be stopped a second time through the
        // stale number.
        EXPECT_EQ(play.race_hud_handle, c.r.hud_stop ? -1 : 12);
        // Counter 0 stays 0 in every row; counter 1 rises when the pose value is 1 and the index
        // is 1.
        EXPECT_EQ(play.finished_counters,
                  (std::array<uint32_t, 2>{0, pose && c.r.entry_pose == 1 && c.r.counter_index == 1 ? 1u : 0u}));
        // Each move to the entry pose queues one HUD command, number 7, even when no counter went
        // up.
        const std::deque<std::pair<uint64_t, game::HudCommand>>& events = play.game.game.hud_asks.events;
        ASSERT_EQ(events.size(), pose ? 1u : 0u);
        if (pose) {
            EXPECT_EQ(events[0].second.number, 7u);
        }
        EXPECT_EQ(play.race_stage, c.r.race_declined ? 3 : 4);
        // Answering no puts the race moby, index 2 here, in state 3; otherwise it keeps the state
        // its fresh record had.
        EXPECT_EQ(play.game.tick.mobys[2].state, c.r.race_declined ? 3 : game::moby_state::kFree);
        EXPECT_EQ(play.quit_flags, c.r.quit ? 1u : 0u);
        EXPECT_EQ(play.game.tick.mobys[3].kept_in_grid, c.r.giant_quit ? 0 : 1);
        EXPECT_EQ(play.game.tick.mobys[3].flags, c.r.giant_quit ? 0x0101 : 0x0100);
        EXPECT_EQ(play.saved_state, c.r.save_now);

        // The snapshot the next tick takes: stamped now, with the pose (when
        // one is saved) and its request, after the giant's end of the body.
        const bool snapshot = pose || c.r.giant_quit;
        // Asserted rather than expected, because the checks below read through the optional.
        ASSERT_EQ(play.game.game.hero_snapshot_cache.has_value(), snapshot);
        EXPECT_EQ(play.pose_requests.size(), snapshot && c.entry_pose_saved ? 1u : 0u);
        // Without a snapshot there is nothing further to look at, and reading the empty cache
        // would be undefined.
        if (!snapshot) continue;
        EXPECT_EQ(play.game.game.hero_snapshot_cache->first, 100u);
        const game::HeroSnapshot& s = play.game.game.hero_snapshot_cache->second;
        std::vector<game::HeroOverride> used;
        // Free entries are skipped, so the comparison covers the used overrides in the order they
        // were added.
        for (const game::HeroOverride& o : s.overrides)
            if (o.kind != game::hero_override::kFree) used.push_back(o);
        std::vector<std::array<uint32_t, 3>> kinds;
        for (const game::HeroOverride& o : used) kinds.push_back({o.kind, o.byte_arg, o.word_arg});
        std::vector<std::array<uint32_t, 3>> want;
        // Order matters here: the giant's entry comes before the pose's. The giant row has a saved
        // pose, so it expects {6, 0, 4} and then {0, 1, 0}.
        if (c.r.giant_quit) want.push_back({6, 0, 4});
        if (c.entry_pose_saved) want.push_back({0, 1, 0});
        EXPECT_EQ(kinds, want);
        EXPECT_EQ(s.posed, c.entry_pose_saved ? 1u : 0u);
        if (c.entry_pose_saved) {
            EXPECT_EQ(play.pose_requests[0][0], 6);
            EXPECT_EQ(s.pose_position, (std::array<Ps2Float, 3>{kFmPose[0], kFmPose[1], kFmPose[2]}));
            // The single saved heading fills both heading slots of the snapshot.
            EXPECT_EQ(s.pose_heading, (std::array<Ps2Float, 2>{kFmPose[3], kFmPose[3]}));
            EXPECT_EQ(s.pose_mark, 1u);
        }
    }
}

// All at once: the effects keep their order, and mobys past the table and a
// missing menu are left alone.
TEST(FreezeMode, TheEffectsKeepTheirOrder) {
    gameplay::Play play = freeze_mode_play();
    // The table has four records, so 4 is just past its end and 9 well past it; neither index may
    // be followed.
    play.race_moby = 4;
    play.giant_moby = 9;
    // Frame 0 has no tick before it, so the quit request must hold 0 and not wrap round to a huge
    // number.
    play.game.tick.frame = 0;
    game::FreezeStepResult r;
    r.pause_kind = 1;
    r.race_over = r.race_declined = r.quit = r.giant_quit = r.save_now = r.queue_save = r.stop_voice = 1;
    // No entry pose is saved in this play state, so the move is asked for with nothing to move to.
    r.entry_pose = 0;
    r.video_present = 1;
    FreezeModeFake fake;
    std::string out;
    freeze_effects_apply(play, nullptr, r, 3, fake, out);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"image", "load none", "exit 0", "save", "voice"}));
    const std::vector<std::string> order = {"Quit Race:", "Quit Race? no", "Quit? yes", "Giant Zinko", "60 Hz"};
    // Each search begins where the last part was found, so a line printed too early is not found
    // and the test fails.
    size_t at_line = 0;
    for (const std::string& part : order) {
        const size_t found = out.find(part, at_line);
        ASSERT_NE(found, std::string::npos) << part << " in\n" << out;
        at_line = found;
    }
    EXPECT_EQ(play.race_quit, (gameplay::Play::RaceQuitRequest{1, 0, 2})) << "the tick before tick 0 is 0";
    // Neither index past the table may have landed on one of the real records.
    for (const game::MobyRecord& m : play.game.tick.mobys.records) EXPECT_EQ(m.state, game::moby_state::kFree);
}

// A run: the mode it leaves for, the calls in order and the layers.
TEST(FreezeMode, ARunStepsDrawsAndClosesIntoTheResultsMode) {
    // The card step is the status given to the fake card, and the dims list the strengths in the
    // layer list from first to last.
    struct Case {
        const char* label;
        int32_t kind, return_mode;
        bool card, menu;
        int32_t card_step;
        uint32_t pressed;
        std::optional<uint8_t> next;
        std::vector<std::string> calls;
        std::vector<uint32_t> dims;
    };
    // With status 16 the card dialog closes at once into its return mode, and -1 gives mode 8.
    // Without a card the dialog cannot step and stays open. The page is drawn first and the dim of
    // 64 over it, hence {1, 64}. The quit prompt closes into mode 0 although its return mode is 3.
    const Case cases[] = {
        {"card dialog from the pause menu", 3, 3, true, true, 16, 0, 3, {"card step", "page", "menu on card"}, {1, 64}},
        {"card dialog back to mode 8", 3, -1, true, false, 16, 0, 8, {"card step", "voice", "menu on card"}, {64}},
        {"card dialog without a card", 3, 3, false, true, 16, 0, std::nullopt, {"page", "menu fresh"}, {1, 64}},
        {"quit prompt, Cross", 1, 3, false, true, 0, kFmCross, 0, {"voice", "menu fresh"}, {64}},
        {"quit prompt, open", 1, 3, true, true, 0, kFmCircle, std::nullopt, {"card step", "menu on card"}, {64}},
        {"a kind past the table", 9, 3, false, false, 0, kFmCross | kFmTriangle, std::nullopt, {"menu fresh"}, {64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gameplay::Play play = freeze_mode_play();
        game::PauseMenu menu;
        FreezeModeFake fake;
        if (c.card) {
            fake.card = mc::memcard_state_new();
            fake.card->card_step = c.card_step;
        }
        // The argument 5 is what the pause menu must receive when the card dialog closes.
        std::optional<game::FreezeScreen> screen = freeze_record_for(play, c.kind, 5, c.return_mode);
        game::MenuDrawList layers;
        std::string out;
        const std::optional<uint8_t> next =
            freeze_mode_run(play, screen, c.menu ? &menu : nullptr, c.pressed, 8, fake, layers, out);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(screen.has_value(), !c.next.has_value()) << "an open screen goes back";
        // The voice is stopped among the effects, before the drawing.
        EXPECT_EQ(fake.calls, c.calls);
        std::vector<uint32_t> dims;
        // Getting a dim from an item of another kind throws, so this also checks that the layers
        // hold nothing but dims.
        for (const game::MenuDrawItem& item : layers) dims.push_back(std::get<game::menus::menu_draw::Dim>(item).alpha);
        EXPECT_EQ(dims, c.dims);
        // The line prints the dialog's own return mode, so the row that goes to mode 8 still
        // prints -1. Kinds other than the card dialog print 0.
        const std::string closed = c.next ? fmt::format("menus: frame 8: the dialog closed: mode {}\n",
                                                        c.return_mode == -1 && c.kind == 3 ? -1
                                                        : c.kind == 3                      ? c.return_mode
                                                                                           : 0)
                                          : "";
        EXPECT_EQ(out, closed);
        if (c.card_step == 16 && c.card && c.menu) {
            EXPECT_EQ(menu.freeze_value, 5);
        }
    }

    // With no screen at all, the run gives mode 0 straight away and ignores the pressed Cross.
    gameplay::Play play = freeze_mode_play();
    std::optional<game::FreezeScreen> none;
    FreezeModeFake fake;
    game::MenuDrawList layers;
    std::string out;
    EXPECT_EQ(freeze_mode_run(play, none, nullptr, kFmCross, 8, fake, layers, out), uint8_t{0});
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(layers.empty()) << "without a screen nothing is drawn";
}

// "Quit Race?" answered no: 16 opening runs, Circle, 16 closing runs; the
// race stage falls exactly once and the race moby is told.
TEST(FreezeMode, QuitRaceAnsweredNoLowersTheStageOnce) {
    gameplay::Play play = freeze_mode_play();
    play.race_stage = 5;
    play.race_moby = 1;
    std::optional<game::FreezeScreen> screen = freeze_record_for(play, 0, 0, 0);
    FreezeModeFake fake;
    game::MenuDrawList layers;
    std::string out;
    int runs = 0;
    std::optional<uint8_t> next;
    // The limit of 100 ends the test with a failure, not a hang, if the screen never closes.
    while (!next && runs < 100) {
        // Runs count from 0, so 0 to 15 open the prompt, 16 takes the Circle and 17 to 32 close
        // it: 33 in all.
        next = freeze_mode_run(play, screen, nullptr, runs == 16 ? kFmCircle : 0, 8, fake, layers, out);
        ++runs;
    }
    EXPECT_EQ(next, uint8_t{0});
    EXPECT_EQ(runs, 33);
    EXPECT_EQ(play.race_stage, 4);
    EXPECT_EQ(play.game.tick.mobys[1].state, 3);
    // The text gathers over all the runs, so an effect applied twice would show as a repeated
    // line.
    EXPECT_EQ(out, "menus: frame 8: Quit Race? no: the race stage \u2212 1, the race moby +0xbc = 3\n"
                   "menus: frame 8: the dialog closed: mode 0\n");
}


// A headless run of the freeze mode: five screens opened one after the other
// (the quit prompt, the race-quit prompt answered yes on level 16, the card
// dialog whose card changes its status, the timed notice after a save on
// level 1 and the 60 Hz test), pressed from a fixed script; each run's
// digest covers the mode, the screen, the play state's prompt fields, the
// calls, the layers and the lines. Two runs agree and the digests are pinned.
struct FreezeHeadlessRun {
    // One digest per run, in run order.
    std::vector<uint64_t> digests;
    std::string lines;
};

// All state is local and the input depends on the run number alone, so two calls must give equal
// results.
FreezeHeadlessRun freeze_headless_run() {
    struct Opening {
        int32_t kind, return_mode;
        uint32_t level;
    };
    // The first prompt closes on run 0, where all three buttons are down. The race prompt opens on
    // run 1, takes its Cross on run 18 after the opening runs, and closes 16 runs later, on 34.
    const Opening openings[] = {{1, 3, 3}, {0, 0, 16}, {3, 3, 3}, {5, 0, 1}, {6, 0, 3}};
    gameplay::Play play = freeze_mode_play();
    play.entry_pose = kFmPose;
    play.race_hud_handle = 21;
    play.race_time = 5000;
    play.race_stage = 3;
    play.race_moby = 1;
    game::PauseMenu menu;
    FreezeModeFake fake;
    fake.card = mc::memcard_state_new();
    fake.image = std::vector<uint8_t>{5, 6};
    std::optional<game::FreezeScreen> screen;
    size_t next_opening = 0;
    uint8_t mode = 0;
    FreezeHeadlessRun run;
    for (uint64_t t = 0; t < 720; ++t) {
        // The play state's frame is offset by 1000 from the number handed to the run, so snapshot
        // stamps and printed frame numbers cannot be mixed up unnoticed.
        play.game.tick.frame = 1000 + t;
        // The next screen opens on the run after the last one closed. Once the fifth is gone the
        // runs go on without a screen, and the digest settles on one value.
        if (!screen && next_opening < std::size(openings)) {
            const Opening& o = openings[next_opening++];
            play.level = o.level;
            screen = freeze_record_for(play, o.kind, 2, o.return_mode);
        }
        // The card walks through three statuses while its dialog is open.
        fake.card->card_step = t < 200 ? 6 : t < 260 ? 13 : 4;
        fake.card->card_type = 2;
        // Set while the card has status 13, which lasts from run 200 to 259; the dialog closes on
        // run 260, the first with status 4.
        if (t == 250) fake.card->card_flags |= 0x2;
        // Every 7th run Circle, every 11th Cross, every 13th Triangle; Cross
        // answers the race-quit prompt yes and starts the 60 Hz test.
        const uint32_t pressed = (t % 7 == 0 ? kFmCircle : 0) | (t % 11 == 0 ? kFmCross : 0) |
                                 (t % 13 == 0 ? kFmTriangle : 0) | (t == 18 || t == 401 ? kFmCross : 0);
        game::MenuDrawList layers;
        std::string out;
        // Read before the run, which may empty the screen.
        const bool was_open = screen.has_value();
        const std::optional<uint8_t> next = freeze_mode_run(play, screen, &menu, pressed, t, fake, layers, out);
        // A run that returns no mode leaves its screen open, and 4 is recorded for it.
        if (next) mode = *next;
        else if (was_open) mode = 4;
        run.lines += out;
        game::Digest d;
        d.add(mode, screen.has_value(), layers.size(), out, fake.calls.size(), fake.card->card_flags);
        // Whether a screen is open has already gone into the digest, so leaving out its fields
        // cannot make a closed run look like an open one.
        if (screen)
            d.add(screen->kind, screen->argument, screen->return_mode, screen->timer_a, screen->counter,
                  screen->timer_b, screen->phase, screen->value, screen->race_stage);
        d.add(play.race_quit.flag, play.race_quit.tick, play.race_quit.mode, play.race_hud_handle,
              play.finished_counters[0], play.finished_counters[1], play.race_stage, play.quit_flags,
              play.saved_state, play.game.game.hud_asks.events.size(), play.pose_requests.size(), menu.freeze_value,
              play.game.game.hero_snapshot_cache.has_value());
        // The stamp exists only with a snapshot, and the presence added just before keeps the two
        // cases apart.
        if (play.game.game.hero_snapshot_cache) d.add(play.game.game.hero_snapshot_cache->first);
        run.digests.push_back(d.finish());
    }
    return run;
}

// The test finds the entry by this name. Changing the script, the digested fields or their order
// changes the values, even when the game behaves as before.
const game::test::GoldenDigests kFreezeHeadlessGoldens[] = {
    {"FreezeMode.FiveScreens", 720, 0xf7478fc56b8a3b43,
     {0x858027e2b66e6a68, 0x3ac646dae6e04bf9, 0x4fe51e8e91dfc4ba, 0x515bde64682f8cec, 0x200e84a3b8cb9c1d,
      0xcbc303083d1886f5, 0x02425050bfa35e2b, 0xe3c9e910b35706b6, 0xe3c9e910b35706b6, 0xe3c9e910b35706b6,
      0xe3c9e910b35706b6, 0xe3c9e910b35706b6, 0xe3c9e910b35706b6}},
};

TEST(FreezeMode, AHeadlessRunOfFiveScreensIsRepeatableAndPinned) {
    const FreezeHeadlessRun a = freeze_headless_run(), b = freeze_headless_run();
    // The two runs are compared first, so results that vary from run to run can be told from
    // results that changed but are steady.
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_TRUE(game::test::matches_golden(kFreezeHeadlessGoldens, "FreezeMode.FiveScreens", a.digests));
    // Each screen closed once, in order, and the effects showed.
    const std::vector<std::string> order = {
        "frame 0: Quit? yes",
        "frame 0: the dialog closed: mode 0",
        "frame 34: Quit Race: HUD handle 21 stopped, finished counter 1 + 1",
        "frame 34: the dialog closed: mode 0",
        "frame 260: the dialog closed: mode 3",
        "frame 385: the dialog closed: mode 0",
        "frame 401: the 60 Hz test: FadeToBlack 4, 0x16040c = 0",
        "frame 403: the 60 Hz test: FadeToBlack 4, 0x16040c = 1",
        "frame 403: the dialog closed: mode 0",
    };
    // The search position moves only forward, so the nine lines must appear in this order.
    size_t at_line = 0;
    for (const std::string& part : order) {
        const size_t found = a.lines.find(part, at_line);
        ASSERT_NE(found, std::string::npos) << part << " in\n" << a.lines;
        at_line = found;
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
