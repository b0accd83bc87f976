/*
 * Drives the pause menu's mode run by run against a hub that does no real work but writes down
 * what it is asked to do, and checks what came out. A test puts an action record into the fake,
 * the mode picks it up through the page update, and its effects show up in the call list, the
 * layers, the play state, the hero status and the log text. A close with a post-action spans
 * sixteen runs whose progress is kept in the menu state, so those tests must keep one rig and run
 * it repeatedly. Other tests check the conversion of the game menu's output into an action record
 * and the small text, level-count and equip helpers without the rig. The last test plays a longer
 * session through the menus frame driver and compares digests.
 */
#include "qz-engine/src/menu_render/pause_frame.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <climits>
#include <string>
#include <variant>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/travel/fades.hpp"
#include "qz-engine/tests/support/menus_frame_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::menu_render {
namespace {

using movie_render::MovieRequest;

// Records every call in order; the page update hands out `action` (then the
// open page's empty record), the end-page slot keeps one choice.
struct PauseFrameFake final : PauseFrameHubs {
    // With `pause` false a run makes no page calls at all, and with `audio` false the voice,
    // sounds, stop and mix calls drop out of the expected lists.
    bool pause = true, audio = false;
    PauseAction action;
    // While true, the record is handed out by one update and then emptied, so a close is not asked
    // for again on the next run.
    bool action_once = true;
    uint32_t kind = 0;
    // Returned for whatever item is asked; the item number itself is checked through the "count"
    // entry in `calls`.
    uint32_t level_count = 1;
    std::optional<uint8_t> end_page;
    std::vector<std::string> calls;
    // Kept apart from `calls`, so a pushed movie does not appear in the expected call lists and is
    // checked by its fields instead.
    std::vector<MovieRequest> movies;

    void call(std::string s) { calls.push_back(std::move(s)); }
    bool has_pause() override { return pause; }
    bool has_audio() override { return audio; }
    void sync_port_options_page() override { call("sync"); }
    void apply_port_options_page() override { call("apply"); }
    void pull_card_state() override { call("pull"); }
    void return_card_state() override { call("return"); }
    PauseAction widget_update() override {
        call("update");
        // The copy has to be taken before the reset below, or the first update would already
        // return an empty record.
        PauseAction a = action;
        if (action_once) action = {};
        return a;
    }
    void widget_draw(game::MenuDrawList& layers) override {
        call("draw");
        // One item per draw, so a draw list of size 1 after a run means the page was drawn exactly
        // once.
        layers.emplace_back(game::menus::menu_draw::Dim{1});
    }
    uint32_t page_kind() override { return kind; }
    void set_menu_voice(bool on) override { call(fmt::format("voice {}", on)); }
    void play_menu_sounds(const std::vector<uint8_t>& s) override { call(fmt::format("sounds {}", s.size())); }
    void stop_scene_voice(bool release) override { call(fmt::format("stop {}", release)); }
    void mix_menu_audio_frame() override { call("mix"); }
    void play_code_sound() override { call("code sound"); }
    void rebuild_audio_state() override { call("rebuild"); }
    void dialogue_line_step(const PauseDialogueLine& l, uint64_t) override {
        // An empty line leaves no entry, so the call lists of runs without dialogue need not
        // mention it.
        if (l != PauseDialogueLine{}) call(fmt::format("dialogue {} {}", l.line_word, l.value));
    }
    void queue_level_exit(int32_t v) override { call(fmt::format("level exit {}", v)); }
    void set_end_page(uint8_t c) override {
        call(fmt::format("end page {}", c));
        end_page = c;
    }
    // The exchange empties the slot as it reads it, so one stored choice leads to one challenge
    // save and a second take finds nothing.
    std::optional<uint8_t> take_end_page() override { return std::exchange(end_page, std::nullopt); }
    void challenge_mode_save(uint8_t c) override { call(fmt::format("challenge {}", c)); }
    void language_changed(uint32_t l) override { call(fmt::format("language {}", l)); }
    void hud_event(uint32_t k, uint32_t v) override { call(fmt::format("hud {} {}", k, v)); }
    uint32_t item_level_count(uint32_t item) override {
        call(fmt::format("count {}", item));
        return level_count;
    }
    void map_state_back() override { call("map back"); }
    void queue_ship_travel(int32_t p) override { call(fmt::format("ship {}", p)); }
    // A fixed text that the tests expect to find again inside the "menu closed, mode 0" line.
    std::string stub_calls() override { return "[FUN_1 x2]"; }
    void menu_models_hand_off() override { call("models"); }
    void movie_request_push(const MovieRequest& r) override { movies.push_back(r); }
    void scene_talk_reset() override { call("talk reset"); }
    void slideshow_new() override { call("slideshow"); }
    void mode_freeze_init(int32_t k, int32_t a) override { call(fmt::format("freeze {} {}", k, a)); }
};

// Holds what one run of the mode reads and writes. Nothing is rebuilt between runs, so a pending
// post-action and its step carry over from one `run()` to the next and the fade moves on.
struct PauseFrameRig {
    MenuRt rt;
    gameplay::MenuMode mode{.mode = kMenuModePause};
    gameplay::Play play;
    PauseFrameFake fake;
    std::string out;
    // With 0 here a replay close still fades and sets the replay mode, but no movie is pushed.
    int32_t request_word = 1;
    HeroStatus status;  // the hero's item requests the next tick reads
    // The play state's menu word starts at 3 to go with the pause mode, so that a test can see it
    // drop to 0 at a close.
    PauseFrameRig() { play.menu_mode_word = 3; }
    // Both layer lists are cleared first, so their sizes describe a single run. `out` and the
    // fake's calls are not cleared and pile up over runs; a test that wants one run's calls clears
    // them itself. The default 9 is the frame number in the expected log lines.
    void run(uint64_t frame = 9) {
        rt.draw_list.clear();
        rt.fade_layers.clear();
        pause_mode_run(rt, mode, play, request_word, &status, fake, frame, out);
    }
};

// All other fields stay at their defaults, so what a run does beyond the page's usual calls comes
// from the close alone.
PauseAction closing_with(PostAction close) {
    PauseAction a;
    a.close = close;
    return a;
}

// Looks at the last layer alone, because the fade's rectangle is drawn on top of the others. The
// alpha sits in the top byte: 128 << 24 is 0x80000000 and comes back as 128. UINT32_MAX stands for
// an empty list or a last layer of another kind, and cannot be mistaken for an alpha, which is at
// most 255.
uint32_t rect_alpha(const game::menus::MenuDrawList& layers) {
    const auto* r = layers.empty() ? nullptr : std::get_if<game::menus::menu_draw::FilledRect>(&layers.back());
    return r ? r->colour >> 24 : UINT32_MAX;
}

// The discriminants 1 to 4 have a text of their own; -1, 0, 5 and INT32_MIN all print as Resume.
// The movie text uses both numbers, ship travel and scene the first one, the slideshow neither.
TEST(PauseFrame, PostActionsPrintByTheirVariant) {
    struct Row {
        PostAction action;
        const char* text;
    };
    const Row rows[] = {
        {{-1, 0, 0}, "Resume"},
        {{0, 9, 9}, "Resume"},
        {{1, 7, 0}, "ShipTravel(7)"},
        {{2, 4, 5}, "Movie { kind: 4, arg: 5 }"},
        {{3, 12, 0}, "Scene(12)"},
        {{4, 1, 1}, "Slideshow"},
        {{5, 3, 3}, "Resume"},
        {{INT32_MIN, 0, 0}, "Resume"},
    };
    for (const Row& r : rows) EXPECT_EQ(post_action_text(r.action), r.text) << r.action.discriminant;
    const PauseCodeEntry codes[] = {{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 7}, {9, 8}};
    // Paired with `codes` by index. Kinds 0 to 3 are named and both 4 and 9 give None, while the
    // value is printed in all cases.
    const char* texts[] = {"Item(3)", "Planet(4)", "Flag(5)", "SkillPoint(6)", "None(7)", "None(8)"};
    for (size_t k = 0; k < std::size(codes); ++k) EXPECT_EQ(pause_code_grant_text(codes[k]), texts[k]);
}

TEST(PauseFrame, TheFadeCoverOfEachStep) {
    // Step 0 is already 1/16 dark, the 16th step black: each run draws only
    // the snapshot, the dimming by 48 and the black rectangle, over no menu.
    const uint32_t alphas[16] = {8, 16, 25, 33, 41, 49, 57, 65, 73, 81, 89, 97, 105, 112, 120, 128};
    PauseFrameRig rig;
    rig.fake.action = closing_with({3, 12, 0});
    // The fake gives the close out on the first pass only; on the other fifteen the fade advances
    // from the state kept in `rt`.
    for (uint32_t k = 0; k < 16; ++k) {
        rig.run();
        EXPECT_TRUE(rig.rt.draw_list.empty()) << k;
        // An assertion rather than an expectation, since the checks below index three layers and
        // would read past the end of a shorter list.
        ASSERT_EQ(rig.rt.fade_layers.size(), 3u) << k;
        EXPECT_EQ(game::menus::menu_draw_kind(rig.rt.fade_layers[0]), 7u);
        EXPECT_EQ(rig.rt.fade_layers[1], game::menus::MenuDrawItem(game::menus::menu_draw::Dim{48}));
        EXPECT_EQ(rig.rt.fade_layers[2], game::menus::MenuDrawItem(game::menus::menu_draw::FilledRect{
                                             1, 1, 513, 417, alphas[k] << 24}))
            << k;
    }
    EXPECT_EQ(rig.rt.post_action.pending.discriminant, -1) << "the 16th run performs the action";
}

// Each post-action: the closing run draws step 0, fifteen runs follow, the
// last performs the action.
TEST(PauseFrame, EachPostActionRunsAfterSixteenFadeRuns) {
    // One row is one close and the state expected after its last run. The second movie row differs
    // from the first in the request word alone: no file is pushed, yet the replay mode still
    // becomes 2. Discriminants 5 and -7 name no action, but they too fade for sixteen runs and
    // then end in mode 0.
    struct Row {
        PostAction close;
        int32_t request_word;
        std::vector<int32_t> files;  // the movies pushed
        uint32_t replay_mode;
        uint8_t mode_after;
        uint32_t menu_word_after;
        size_t flow_after;
    };
    const Row rows[] = {
        {{2, 3, 5}, 1, {7}, 2, 0, 0, 0},
        {{2, 3, 5}, 0, {}, 2, 0, 0, 0},
        {{2, 4, 5}, 1, {45}, 1, 0, 0, 0},
        {{2, 6, 5}, 1, {75}, 1, 0, 0, 0},
        {{3, 12, 0}, 1, {}, 1, 0, 0, 1},
        {{4, 0, 0}, 1, {}, 0, 7, 7, 0},
        {{5, 0, 0}, 1, {}, 0, 0, 0, 0},
        {{-7, 0, 0}, 1, {}, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(post_action_text(r.close) + fmt::format(" {}", r.close.discriminant));
        PauseFrameRig rig;
        rig.request_word = r.request_word;
        rig.fake.action = closing_with(r.close);
        rig.run();
        // The word changes on the closing run, fifteen runs before the mode itself leaves the
        // pause menu.
        EXPECT_EQ(rig.play.menu_mode_word, 0u) << "the menu word leaves 3 at the close";
        // The two checks come before the run, so at k = 15 they show that the action has not been
        // performed early. The run then draws the cover of step k; with step 0 from the closing
        // run that makes sixteen.
        for (uint32_t k = 1; k <= 15; ++k) {
            EXPECT_EQ(rig.mode.mode, kMenuModePause) << k;
            EXPECT_EQ(rig.rt.post_action.pending, r.close) << k;
            rig.run();
            game::menus::MenuDrawList cover;
            // The expected cover comes from the game's own fade function, so this test follows
            // that curve, while the fade cover test above holds the literal alphas.
            game::menu_fade_quad(k, cover);
            EXPECT_EQ(rect_alpha(rig.rt.fade_layers), rect_alpha(cover)) << k;
        }
        EXPECT_EQ(rig.rt.post_action.pending.discriminant, -1);
        EXPECT_EQ(rig.mode.mode, r.mode_after);
        EXPECT_EQ(rig.mode.replay_mode, r.replay_mode);
        EXPECT_EQ(rig.play.menu_mode_word, r.menu_word_after);
        std::vector<int32_t> files;
        for (const MovieRequest& m : rig.fake.movies) files.push_back(m.file);
        EXPECT_EQ(files, r.files);
        ASSERT_EQ(rig.play.game.game.flow_requests.size(), r.flow_after);
        if (r.flow_after != 0) {
            EXPECT_EQ(rig.play.game.game.flow_requests[0], (game::FlowRequest{0, 0, 12}));
        }
        // Position 0 means that nothing was logged ahead of the closing line.
        EXPECT_EQ(rig.out.find(fmt::format("menus: frame 9: menu closed, post-action {}: FadeToBlack(16) over the "
                                           "menu image first\n",
                                           post_action_text(r.close))),
                  0u)
            << rig.out;
        const std::string done = fmt::format("menus: frame 9: post-action {} after FadeToBlack(16) (replay mode "
                                             "0x15eed8 = {})\n",
                                             post_action_text(r.close), r.replay_mode);
        // The last match must reach exactly to the end of the text, so nothing may be logged after
        // the done line; for a slideshow the mode's own line therefore comes before it.
        EXPECT_EQ(rig.out.size() - rig.out.rfind(done), done.size()) << rig.out;
        EXPECT_EQ(rig.out.find("EnterSlideshowMode") != std::string::npos, r.mode_after == 7) << rig.out;
        // One more run of the mode does no fade work.
        rig.run();
        // The rig cleared the layers before this run, so the missing rectangle shows that the
        // finished post-action is not faded a second time.
        EXPECT_EQ(rect_alpha(rig.rt.fade_layers), UINT32_MAX);
    }
}

TEST(PauseFrame, AReplayRequestAndTheSavedReplayMode) {
    PauseFrameRig rig;
    // Starts at 2 because a kind-6 movie sets the mode to 1; with different values before and
    // after, the saved one can be told from the new one.
    rig.mode.replay_mode = 2;
    rig.fake.action = closing_with({2, 6, 5});
    // Sixteen runs are the closing run with step 0 and the fifteen that follow, the last of which
    // pushes the movie.
    for (int k = 0; k < 16; ++k) rig.run();
    ASSERT_EQ(rig.fake.movies.size(), 1u);
    MovieRequest want;
    want.file = 75;
    want.movie = 5;
    want.fade_length = 4;
    want.language = 0;
    want.no_fade = true;
    // Compares the whole request, so the fields not set above must have kept their defaults.
    EXPECT_EQ(rig.fake.movies[0], want);
    EXPECT_EQ(rig.rt.post_action.saved_replay_mode, 2u) << "the replay mode before the action";
    // Kind 4 carries no language.
    PauseFrameRig four;
    four.fake.action = closing_with({2, 4, 5});
    for (int k = 0; k < 16; ++k) four.run();
    ASSERT_EQ(four.fake.movies.size(), 1u);
    EXPECT_EQ(four.fake.movies[0].file, 45);
    EXPECT_EQ(four.fake.movies[0].language, std::nullopt);
    EXPECT_TRUE(four.fake.movies[0].no_fade);
}

// The order within the last run is part of the check. A movie rebuilds the audio state and a scene
// resets the talk before the scene voice is stopped and the frame mixed, whereas the slideshow is
// made after the mix. Discriminant 6 performs nothing but still stops the voice.
TEST(PauseFrame, TheSoundOfTheFadeAndOfItsAction) {
    struct Row {
        PostAction close;
        std::vector<std::string> last;  // the calls of the 16th run
    };
    const Row rows[] = {
        {{2, 4, 5}, {"rebuild", "stop true", "mix"}},
        {{3, 2, 0}, {"talk reset", "stop true", "mix"}},
        {{4, 0, 0}, {"stop true", "mix", "slideshow"}},
        {{6, 0, 0}, {"stop true", "mix"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.close.discriminant);
        PauseFrameRig rig;
        rig.fake.audio = true;
        rig.fake.action = closing_with(r.close);
        rig.run();
        // The closing run: no mix after its fade step (mix = false).
        ASSERT_FALSE(rig.fake.calls.empty());
        EXPECT_EQ(rig.fake.calls.back(), "return");
        // These are the fourteen runs between the closing one and the last. Their only call is the
        // mix: while the fade is on, the page is neither updated nor drawn and the card state is
        // not pulled.
        for (int k = 1; k < 15; ++k) {
            rig.fake.calls.clear();
            rig.run();
            EXPECT_EQ(rig.fake.calls, std::vector<std::string>{"mix"}) << k;
        }
        rig.fake.calls.clear();
        rig.run();
        EXPECT_EQ(rig.fake.calls, r.last);
    }
}

// Discriminants 0 and 1 close within a single run, without a fade. They differ in the flag passed
// when the scene voice is stopped (true for 0, false for 1) and in the ship travel that 1 queues;
// the 7 carried by the 0 row has no effect.
TEST(PauseFrame, ClosingStraightBackToTheGame) {
    for (const int32_t d : {0, 1}) {
        PauseFrameRig rig;
        rig.fake.audio = true;
        rig.fake.action = closing_with({d, 7, 0});
        rig.run();
        EXPECT_EQ(rig.mode.mode, kMenuModeGame);
        EXPECT_EQ(rig.play.menu_mode_word, 0u);
        EXPECT_EQ(rig.rt.post_action.pending.discriminant, -1);
        EXPECT_TRUE(rig.rt.draw_list.empty()) << "no page drawn, no fade";
        std::vector<std::string> want = {"sync",  "pull",     "update", "apply", "voice false", "sounds 0",
                                         d == 0 ? "stop true" : "stop false", "mix", "map back"};
        if (d == 1) want.push_back("ship 7");
        // The models hand-off and the return of the card state still end the run on this path, and
        // the ship travel is queued before them.
        want.insert(want.end(), {"models", "return"});
        EXPECT_EQ(rig.fake.calls, want);
        const std::string closed = "menus: frame 9: menu closed, mode 0 (stub calls [FUN_1 x2])\n";
        // This log line says ShipTravelTo, not the ShipTravel that `post_action_text` prints, and
        // it comes before the closing line.
        EXPECT_EQ(rig.out, d == 0 ? closed : "menus: frame 9: post-action ShipTravelTo(7)\n" + closed);
    }
}

// Page kind 32 turns the menu voice on and 31 turns it off. Without audio the voice, sounds and
// mix calls vanish, and the remaining calls keep their order. The number after "sounds" is how
// many were passed on, not which.
TEST(PauseFrame, TheOpenPageIsDrawnAndTheMenuVoiceFollowsItsKind) {
    struct Row {
        uint32_t kind;
        bool audio;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {32, true, {"sync", "pull", "update", "apply", "voice true", "sounds 2", "mix", "draw", "models", "return"}},
        {31, true, {"sync", "pull", "update", "apply", "voice false", "sounds 2", "mix", "draw", "models", "return"}},
        {32, false, {"sync", "pull", "update", "apply", "draw", "models", "return"}},
    };
    for (const Row& r : rows) {
        PauseFrameRig rig;
        rig.fake.kind = r.kind;
        rig.fake.audio = r.audio;
        rig.fake.action.sounds = {0, 1};
        rig.run();
        EXPECT_EQ(rig.fake.calls, r.calls) << r.kind << r.audio;
        EXPECT_EQ(rig.mode.mode, kMenuModePause);
        EXPECT_EQ(rig.rt.draw_list.size(), 1u);
        EXPECT_EQ(rig.play.menu_mode_word, 3u);
        EXPECT_EQ(rig.out, "") << "no trace";
    }
    // Audio is off in this rig, so the trace line depends on the trace flag and not on the sounds
    // being played.
    PauseFrameRig traced;
    traced.rt.trace = true;
    traced.fake.action.sounds = {0, 4};
    traced.run();
    EXPECT_EQ(traced.out, "menus: frame 9: sounds [0, 4]\n");
}

// These lines appear without the trace flag, unlike the sounds line. The kind 0x2d comes from the
// hub's `page_kind`, not from the action record, and the whole text is compared, so the order
// transition, page, quit is fixed.
TEST(PauseFrame, TheLogLinesOfTheAction) {
    PauseFrameRig rig;
    rig.fake.kind = 0x2d;
    rig.fake.action.transition = std::array<uint32_t, 2>{0x1b2a08, 0x1b3998};
    rig.fake.action.page_entered = 0x1b3998;
    rig.fake.action.quit_game = true;
    rig.run(12);
    EXPECT_EQ(rig.out,
              "menus: frame 12: transition 0x1b2a08 \u2192 0x1b3998 (kind 1, 12 ticks)\n"
              "menus: frame 12: page 0x1b3998 entered (kind 0x2d)\n"
              "menus: frame 12: Quit Game \u25cb (0x13d384 = 0, 0x15f5c0 = \u22121, 0x15f570 = 1)\n");
}

// Every hand-off of the action record, one at a time.
TEST(PauseFrame, EachHandOffOfTheActionRecord) {
    struct Row {
        const char* name;
        PauseAction action;
        bool audio;
        uint32_t level_count;
        std::vector<std::string> extra;  // calls beyond the page's own
        std::string out;
    };
    // Builds a record that is empty but for what the given function sets, so that a row exercises
    // one hand-off. The refused code still logs its entry although it is not counted, and an equip
    // request with no slot still raises the HUD event but logs nothing. The freeze argument 0x1b20
    // shows up as 6944 in decimal.
    auto with = [](auto set) {
        PauseAction a;
        set(a);
        return a;
    };
    const Row rows[] = {
        {"level exit", with([](PauseAction& a) { a.level_exit = 12; }), false, 1, {"level exit 12"}, ""},
        {"end page", with([](PauseAction& a) { a.end_page = 1; }), false, 1, {"end page 1", "challenge 1"}, ""},
        {"end page 0", with([](PauseAction& a) { a.end_page = 0; }), false, 1, {"end page 0", "challenge 0"}, ""},
        {"code", with([](PauseAction& a) { a.code_entry = PauseCodeEntry{1, 4, true, 0x55, true}; }), true, 1,
         {"code sound"}, "menus: frame 9: code entry: Planet(4)\n"},
        {"code refused", with([](PauseAction& a) { a.code_entry = PauseCodeEntry{0, 2, false, 0x55, true}; }), false,
         1, {}, "menus: frame 9: code entry: Item(2)\n"},
        {"saved", with([](PauseAction& a) { a.saved_byte = 0; }), false, 1, {}, ""},
        {"language", with([](PauseAction& a) { a.language = 3; }), false, 1, {"language 3"},
         "menus: frame 9: language 0x15ed88 = 3\n"},
        {"equip", with([](PauseAction& a) { a.equip = PauseEquipRequest{{5, std::nullopt, 9, std::nullopt}}; }),
         false, 1, {"hud 4 180"}, "menus: frame 9: equip requests (hand, feet, head, back) [5, none, 9, none]\n"},
        {"equip nothing", with([](PauseAction& a) { a.equip = PauseEquipRequest{}; }), false, 1, {"hud 4 180"}, ""},
        {"drones", with([](PauseAction& a) { a.drone_device = true; }), false, 2, {"count 24"},
         "menus: frame 9: drone device: 6 drones shown, launch requested\n"},
        {"no drones", with([](PauseAction& a) { a.drone_device = true; }), false, 0, {"count 24"}, ""},
        {"freeze", with([](PauseAction& a) { a.freeze = true, a.freeze_argument = 0x1b20; }), false, 1,
         {"freeze 3 6944"}, ""},
        {"dialogue", with([](PauseAction& a) { a.dialogue = {1, 8, false, false}; }), false, 1, {"dialogue 1 8"}, ""},
        {"help", with([](PauseAction& a) { a.help = true; }), false, 1, {}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PauseFrameRig rig;
        // Starts at 7 so that the "saved" row, which writes 0, makes a visible change.
        rig.play.saved_state = 7;
        rig.play.drones_shown = 5;
        // The four slot values all differ, so a value written to the wrong slot would show. The
        // equip row asks for 5 in the hand and 9 on the head, turning 1 and {2, 3, 4} into 5 and
        // {2, 9, 4}.
        rig.status = HeroStatus{.hit_points = 1, .hand_item = 1, .words = {2, 3, 4}};
        rig.fake.audio = r.audio;
        rig.fake.level_count = r.level_count;
        rig.fake.action = r.action;
        rig.run();
        std::vector<std::string> calls;
        // Drops the calls an open page makes anyway. Voice and sounds are matched by prefix
        // because their entries end in an argument.
        for (const std::string& c : rig.fake.calls)
            if (c != "sync" && c != "pull" && c != "update" && c != "apply" && c != "draw" && c != "models" &&
                c != "return" && c.rfind("voice", 0) != 0 && c.rfind("sounds", 0) != 0 && c != "mix")
                calls.push_back(c);
        EXPECT_EQ(calls, r.extra);
        EXPECT_EQ(rig.out, r.out);
        // Made a std::string so that the comparisons below compare text; on the plain pointers
        // `==` would compare addresses.
        const std::string name = r.name;
        EXPECT_EQ(rig.play.code_count, name == "code" ? 1u : 0u);
        EXPECT_EQ(rig.play.last_code, name == "code" ? 0x55u : 0u);
        EXPECT_EQ(rig.play.saved_state, name == "saved" ? 0 : 7);
        EXPECT_EQ(rig.play.language_word, name == "language" ? 3u : 0u);
        EXPECT_EQ(rig.status.hand_item, name == "equip" ? 5 : 1);
        EXPECT_EQ(rig.status.words, (name == "equip" ? std::array<int32_t, 3>{2, 9, 4} : std::array<int32_t, 3>{2, 3, 4}));
        EXPECT_EQ(rig.play.drones_shown, name == "drones" ? 6 : 5);
        EXPECT_EQ(rig.status.flag, name == "drones" ? 1 : 0);
        EXPECT_EQ(rig.status.hit_points, 1);
        EXPECT_EQ(rig.play.help_shown, name == "help" ? 1 : 0);
        // Holds for the freeze row as well, because the fake merely records `mode_freeze_init` and
        // leaves the mode alone.
        EXPECT_EQ(rig.mode.mode, kMenuModePause);
    }
}

TEST(PauseFrame, AFreezeAskedWithACloseOpensNoScreen) {
    PauseFrameRig rig;
    rig.fake.action = closing_with({0, 0, 0});
    rig.fake.action.freeze = true;
    rig.run();
    EXPECT_EQ(rig.mode.mode, kMenuModeGame);
    for (const std::string& c : rig.fake.calls) EXPECT_EQ(c.rfind("freeze", 0), std::string::npos) << c;
    // A freeze asked while a post-action fades: the mode is still 3, the
    // screen opens over it.
    PauseFrameRig fading;
    fading.fake.action = closing_with({2, 4, 1});
    fading.fake.action.freeze = true;
    fading.fake.action.freeze_argument = 2;
    fading.run();
    EXPECT_EQ(fading.fake.calls.back(), "freeze 3 2");
}

TEST(PauseFrame, WithoutAPauseStateOnlyThePostActionAndTheEndPageRun) {
    PauseFrameRig rig;
    rig.fake.pause = false;
    // Placed in the slot directly, so the challenge save appears without an "end page" call before
    // it: the slot is emptied even when there is no pause state.
    rig.fake.end_page = 1;
    rig.run();
    EXPECT_EQ(rig.fake.calls, std::vector<std::string>{"challenge 1"});
    EXPECT_TRUE(rig.rt.draw_list.empty());
    EXPECT_EQ(rig.mode.mode, kMenuModePause);
    // A post-action pending when the pause state went away still fades and runs.
    rig.fake.calls.clear();
    // Set at step 15, the last one, so a single run both draws the final cover with alpha 128 and
    // performs the action.
    rig.rt.post_action = {{4, 0, 0}, 15, 0};
    rig.run();
    EXPECT_EQ(rig.fake.calls, std::vector<std::string>{"slideshow"});
    EXPECT_EQ(rig.mode.mode, kMenuModeSlideshow);
    EXPECT_EQ(rect_alpha(rig.rt.fade_layers), 128u);
    EXPECT_EQ(rig.out, "menus: frame 9: EnterSlideshowMode: mode 7 (FadeToBlack(8) over black)\n"
                       "menus: frame 9: post-action Slideshow after FadeToBlack(16) (replay mode 0x15eed8 = 0)\n");
}

TEST(PauseFrame, TheGameMenusOutputAsAnActionRecord) {
    struct Row {
        bool closed;
        uint8_t close_kind;
        uint32_t value;
        std::optional<uint32_t> second;
        PostAction want;
    };
    // The first row carries a close kind and values but is not closed, so they are ignored and the
    // record keeps -1. A missing second value becomes 0.
    const Row rows[] = {
        {false, 3, 4, 5, {-1, 0, 0}},     {true, 0, 0, std::nullopt, {0, 0, 0}},
        {true, 1, 6, std::nullopt, {1, 6, 0}}, {true, 2, 4, 5, {2, 4, 5}},
        {true, 3, 12, std::nullopt, {3, 12, 0}}, {true, 4, 7, std::nullopt, {4, 7, 0}},
    };
    for (const Row& r : rows) {
        game::PauseMenu menu;
        game::PauseMenuOutput out;
        out.closed = r.closed;
        out.close_kind = r.close_kind;
        out.close_value = r.value;
        out.close_second = r.second;
        EXPECT_EQ(pause_action_record(menu, out).close, r.want) << int{r.close_kind};
    }
    game::PauseMenu menu;
    game::PauseMenuOutput out;
    out.transition_started = true;
    out.transition = {1, 2};
    out.page_entered = true;
    out.entered_page = 3;
    out.sound_events = {0, 2};
    // The first number tells whether the slot changed: slot 1 with {1, 38} becomes a request for
    // 38, while slot 2 with {0, 9} is left out although it has a value.
    out.equipment_changes[1] = {1, 38};
    out.equipment_changes[2] = {0, 9};
    out.item24 = 1;
    out.saves_start_level = 4;
    out.saves_loaded_game = 1;
    // A kind-4 entry of the saves pages asked for the card dialog; a kind-5
    // entry's request stays with the menu.
    menu.saves_page.menu_requests = 2 | 4;
    // Two things ask for the freeze here, the suspension and the card dialog bit; the argument in
    // the record is the suspended value.
    out.suspended = true;
    out.suspended_value = 0x1b20;
    const PauseAction a = pause_action_record(menu, out);
    EXPECT_EQ(a.transition, (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(a.page_entered, 3u);
    EXPECT_EQ(a.sounds, (std::vector<uint8_t>{0, 2}));
    ASSERT_TRUE(a.equip);
    EXPECT_EQ(a.equip->items, (std::array<std::optional<uint32_t>, 4>{std::nullopt, 38, std::nullopt, std::nullopt}));
    EXPECT_TRUE(a.drone_device);
    EXPECT_EQ(a.level_exit, 4);
    EXPECT_EQ(a.saved_byte, 1);
    EXPECT_TRUE(a.freeze);
    EXPECT_EQ(a.freeze_argument, 0x1b20);
    // The conversion changes the menu it is given: 6 went in, the 2 was taken and the 4 is left.
    // Converting the same menu again would not find the card request any more.
    EXPECT_EQ(menu.saves_page.menu_requests, 4u);
    EXPECT_EQ(a.close.discriminant, -1);
    // Nothing asked: an empty record.
    game::PauseMenu quiet;
    EXPECT_EQ(pause_action_record(quiet, game::PauseMenuOutput{}), PauseAction{});
    game::PauseMenu five;
    five.saves_page.menu_requests = 4;
    EXPECT_FALSE(pause_action_record(five, game::PauseMenuOutput{}).freeze);
}

// Only bit 1 of the saves pages' requests is the card dialog's: it alone
// asks for the freeze screen and is taken; every other bit stays.
TEST(PauseFrame, TheCardDialogRequestIsItsBitAlone) {
    // The expected values follow from the bits: `freeze` is whether requests & 2 is set, and
    // `left` is requests & ~2. For example 3 asks for the freeze and leaves 1, while ~2u has all
    // the other bits set and still asks for nothing.
    struct Row {
        uint32_t requests;
        bool freeze;
        uint32_t left;
    };
    for (const Row& r : {Row{2, true, 0}, Row{1, false, 1}, Row{3, true, 1}, Row{~2u, false, ~2u}, Row{~0u, true, ~2u},
                         Row{0x80000000u, false, 0x80000000u}}) {
        game::PauseMenu menu;
        menu.saves_page.menu_requests = r.requests;
        EXPECT_EQ(pause_action_record(menu, game::PauseMenuOutput{}).freeze, r.freeze) << r.requests;
        EXPECT_EQ(menu.saves_page.menu_requests, r.left) << r.requests;
    }
}

TEST(PauseFrame, ItemLevelCountsAndEquipRequests) {
    // 37 entries make 36 the last valid index, so the rows can test the end of the list and the
    // item just past it.
    std::vector<uint8_t> owned(37, 0);
    owned[24] = 1;
    owned[36] = 1;
    const std::vector<uint32_t> levels(37, 3);
    struct Row {
        uint32_t item, count;
    };
    // Items 24 and 36 are owned and give their kept count of 3. Item 23 is in range but not owned,
    // 37 and UINT32_MAX are out of range, and these three give 1, as do an empty owned list and an
    // empty level list below.
    const Row rows[] = {{24, 3}, {36, 3}, {23, 1}, {37, 1}, {UINT32_MAX, 1}};
    for (const Row& r : rows) EXPECT_EQ(item_level_count(owned, levels, r.item), r.count) << r.item;
    EXPECT_EQ(item_level_count(owned, {}, 24), 1u) << "no count kept";
    EXPECT_EQ(item_level_count({}, levels, 24), 1u);
}

// Each slot given replaces its own word of the hero's status (hand, feet,
// head, back = the hand item and the three words after it) and no other;
// none given changes nothing; the hit points, scale, 16-bit word and flag
// stay.
TEST(PauseFrame, EquipRequestsGoIntoTheHeroStatusSlotBySlot) {
    using Items = std::array<std::optional<uint32_t>, 4>;
    const struct {
        const char* name;
        // An empty optional leaves the slot as it is, but 0 is a real value: the "all" row writes
        // 0 to the back slot.
        Items request;
        int32_t hand;
        std::array<int32_t, 3> words;
    } rows[] = {
        {"none", {}, 1, {2, 3, 4}},
        {"hand", {10, std::nullopt, std::nullopt, std::nullopt}, 10, {2, 3, 4}},
        {"feet", {std::nullopt, 28, std::nullopt, std::nullopt}, 1, {28, 3, 4}},
        {"head", {std::nullopt, std::nullopt, 6, std::nullopt}, 1, {2, 6, 4}},
        {"back", {std::nullopt, std::nullopt, std::nullopt, 9}, 1, {2, 3, 9}},
        {"all", {10, 28, 6, 0}, 10, {28, 6, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        HeroStatus status{.hit_points = 5, .hand_item = 1, .words = {2, 3, 4}, .scale = 0.5f, .half = 7, .flag = 1};
        apply_equip_requests(status, PauseEquipRequest{r.request});
        EXPECT_EQ(status, (HeroStatus{.hit_points = 5, .hand_item = r.hand, .words = r.words, .scale = 0.5f,
                                      .half = 7, .flag = 1}));
    }
}

// A headless session of the driver over the mode: the pause menu opened,
// its page updated for a while, closed to the game, opened again and closed
// with a replay movie (16 fade runs), opened again and closed with a cut
// scene; per run a digest of the menu record, the post-action, the layers,
// the play state's menu fields, the level flow, the movies and the lines.
struct PauseHeadlessRun {
    std::vector<uint64_t> digests;
    std::string lines;
};

// Builds all of its state locally, so two calls start from the same point and can be compared run
// by run.
PauseHeadlessRun pause_headless_run() {
    MenuRt rt;
    gameplay::MenuMode mode;
    gameplay::Play play;
    PauseFrameFake fake;
    std::string out;
    HeroStatus status;
    RecordingMenusHubs hubs(mode, rt);
    hubs.bodies_draw = false;
    // The driver calls this for the pause mode and the lambda passes on the frame number the
    // driver keeps in `mode`, which is why the log lines carry the session's own frame numbers.
    hubs.on_pause = [&] { pause_mode_run(rt, mode, play, 1, &status, fake, mode.frame, out); };
    PauseHeadlessRun run;
    for (uint64_t t = 0; t < 120; ++t) {
        // Opened at runs 5, 40 and 80; closed 12 runs after each.
        if (t == 5 || t == 40 || t == 80) {
            mode.mode = kMenuModePause;
            play.menu_mode_word = 3;
        }
        // Reset on each pass because the fake empties its record only when the page is updated.
        // Sounds set while the game runs or a fade is on would otherwise wait and be played when
        // the menu next opens.
        fake.action = {};
        // For example t = 9 plays sound 4, and t = 45 plays sound 0 on the same run that enters a
        // page.
        if (t % 4 == 1) fake.action.sounds = {static_cast<uint8_t>(t % 5)};
        if (t == 17) fake.action.close = {0, 0, 0};
        if (t == 52) fake.action.close = {2, 4, 5};
        if (t == 92) fake.action.close = {3, 12, 0};
        if (t == 45) fake.action.page_entered = 0x1b3998;
        if (t == 46) fake.action.drone_device = true;
        menus_frame_run(mode, rt, t, hubs);
        run.lines += out;
        game::Digest d;
        // The values are hashed in this order, so adding, removing or moving one changes the
        // pinned digests. The calls enter by their running count, not by their text, while the
        // run's log text goes in whole.
        d.add(mode.mode, mode.frame, mode.frames_in_mode, mode.previous_mode, mode.replay_mode,
              rt.post_action.pending.discriminant, rt.post_action.pending.first, rt.post_action.pending.second,
              rt.post_action.step, rt.post_action.saved_replay_mode, rt.draw_list.size() + rt.fade_layers.size(),
              rect_alpha(rt.fade_layers),
              play.menu_mode_word, play.drones_shown, status.flag, play.game.game.flow_requests.size(),
              fake.movies.size(), fake.calls.size(), out);
        // Cleared only after the text has gone into both `lines` and the digest; left in place, it
        // would be counted again on the next run.
        out.clear();
        run.digests.push_back(d.finish());
    }
    return run;
}

// The 120 is the number of runs in the session. Changes to the schedule or to the digested fields
// call for new values here.
const game::test::GoldenDigests kPauseHeadlessGoldens[] = {
    {"PauseFrame.OpenCloseReplayScene", 120, 0x5c3d278abc187ecf,
     {0xc23a87f499570a53, 0x524d8683fbd66581, 0x31e0644734e489df}},
};

// The two sessions are first compared with each other, which shows that no state leaks from one
// into the next, and then the first is held against the pinned digests. The log check that follows
// says in plain words which step went missing.
TEST(PauseFrame, AHeadlessSessionOfCloseReplayAndSceneIsRepeatableAndPinned) {
    const PauseHeadlessRun a = pause_headless_run(), b = pause_headless_run();
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_TRUE(game::test::matches_golden(kPauseHeadlessGoldens, "PauseFrame.OpenCloseReplayScene", a.digests));
    const std::vector<std::string> order = {
        "menus: frame 17: menu closed, mode 0 (stub calls [FUN_1 x2])",
        "menus: frame 52: menu closed, post-action Movie { kind: 4, arg: 5 }: FadeToBlack(16)",
        "menus: frame 67: post-action Movie { kind: 4, arg: 5 } after FadeToBlack(16) (replay mode 0x15eed8 = 1)",
        "menus: frame 92: menu closed, post-action Scene(12): FadeToBlack(16)",
        "menus: frame 107: post-action Scene(12) after FadeToBlack(16) (replay mode 0x15eed8 = 1)",
    };
    // Moves past each line found, so the lines must appear in this order. The action lines come
    // fifteen frames after their closes: 52 + 15 = 67 and 92 + 15 = 107.
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = a.lines.find(line, at);
        // Has to stop the test, since adding the line's length to npos would wrap round to a
        // meaningless start for the next search.
        ASSERT_NE(found, std::string::npos) << line << "\n" << a.lines;
        at = found + line.size();
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
