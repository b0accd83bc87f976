#include "qz-engine/src/menu_render/front_end.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::menu_render {
namespace {

constexpr uint32_t kFeCross = 0x40;

// The length is found by scanning for the terminator, so text must be a zero-terminated string;
// the terminator itself is not stored.
formats::TextMessage fe_text(uint32_t id, const char* text) {
    formats::TextMessage m;
    m.id = id;
    m.text.assign(text, text + std::char_traits<char>::length(text));
    return m;
}

// Records every call in order; the card, the menu's actions and the texts
// are what a case gives it.
struct FrontEndFake final : FrontEndRoutines {
    // One log serves all the hubs, so a case can check the order between card, menu, audio and
    // travel calls. The title screens keep a log of their own, and the order between the two logs
    // is not recorded.
    std::vector<std::string> calls;
    std::vector<MovieRequest> movies;
    std::vector<int32_t> leaves;
    saves::CardSaveDir dir{true, 0};
    std::optional<game::FreezeStepResult> answer;
    std::vector<FrontEndMenuAction> actions;  // one per update, the last repeated; none: the default
    std::map<uint32_t, std::vector<formats::TextMessage>> texts;
    std::optional<std::string> skip;
    bool pause = true, audio = false;
    std::vector<uint32_t> languages;

    saves::CardSaveDir card_make_save_dir() override {
        calls.push_back("save dir");
        return dir;
    }
    std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                           uint32_t level) override {
        calls.push_back(fmt::format("card step {} {:#x} {}", screen.kind, pressed, level));
        return answer;
    }
    saves::CardSaveImage card_save_image() override {
        calls.push_back("image");
        // Three bytes are enough to follow the image: when it is handed on to the page, the log
        // shows "load 3".
        return {true, std::vector<uint8_t>{1, 2, 3}};
    }
    void saves_page_load(const std::optional<std::vector<uint8_t>>& image) override {
        // An absent image is logged as 0, just like an empty one.
        calls.push_back(fmt::format("load {}", image ? image->size() : 0));
    }
    bool card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) override {
        calls.push_back(fmt::format("dialog menu {} {}", screen.kind, frame));
        return true;
    }
    bool has_pause() override { return pause; }
    void pull_card_state() override { calls.push_back("pull"); }
    void return_card_state() override { calls.push_back("return"); }
    void open_pause_page(uint32_t kind) override { calls.push_back(fmt::format("open {:#x}", kind)); }
    FrontEndMenuAction menu_update() override {
        calls.push_back("update");
        if (actions.empty()) return {};
        FrontEndMenuAction a = actions.front();
        // The front action is dropped only while another follows it. With {a, b} the updates
        // return a, b, b and so on, so a case of several runs must add a default action at the end
        // if b is to happen once.
        if (actions.size() > 1) actions.erase(actions.begin());
        return a;
    }
    void menu_draw(game::MenuDrawList& layers) override {
        calls.push_back("draw");
        // Exactly one layer is added per draw, so the number of layers tells whether the page was
        // drawn.
        layers.push_back(game::menus::menu_draw::Dim{7});
    }
    void pause_value(int32_t value) override { calls.push_back(fmt::format("pause value {}", value)); }
    void movie_request_push(const MovieRequest& request) override {
        calls.push_back(fmt::format("movie {}", request.file));
        movies.push_back(request);
    }
    void queue_leave_level(int32_t level) override {
        calls.push_back(fmt::format("leave {}", level));
        leaves.push_back(level);
    }
    std::vector<formats::TextMessage> load_all_text(uint32_t language) override {
        calls.push_back(fmt::format("texts {}", language));
        // A lookup with find leaves the map as the case set it, and a language without an entry
        // yields an empty list.
        const auto found = texts.find(language);
        return found == texts.end() ? std::vector<formats::TextMessage>{} : found->second;
    }
    void language_chosen(uint32_t index) override {
        calls.push_back(fmt::format("language {}", index));
        languages.push_back(index);
    }
    std::optional<std::string> skip_logos_switch() override { return skip; }
    bool has_audio() override { return audio; }
    void end_scene_audio() override { calls.push_back("end scene audio"); }
    void play_menu_sounds(const std::vector<uint8_t>& sounds) override {
        calls.push_back(fmt::format("sounds [{}]", fmt::join(sounds, ", ")));
    }
    void mix_menu_audio_frame() override { calls.push_back("mix"); }
    void stop_scene_voice() override { calls.push_back("stop voice"); }
    void front_end_flags_clear() override { calls.push_back("flags clear"); }
};

// A recording title screen: answers the step it is given.
struct FrontEndScreensFake final : FrontEndScreens {
    // The answer is not used up: each later run of the same rig gets it again until the case
    // changes it.
    FrontEndStep next;
    std::vector<std::string> calls;
    FrontEndStep step(FrontEndRt&, uint32_t pressed) override {
        calls.push_back(fmt::format("step {:#x}", pressed));
        return next;
    }
    void draw(const FrontEndRt&, game::MenuDrawList& layers) override {
        calls.push_back("draw");
        layers.push_back(game::menus::menu_draw::Dim{1});
    }
    void draw_second(const FrontEndRt&, game::MenuDrawList& layers) override {
        calls.push_back("draw second");
        layers.push_back(game::menus::menu_draw::Dim{2});
    }
    void select_language(FrontEndRt& fe, uint32_t index) override {
        calls.push_back(fmt::format("select {}", index));
        // The record's language is written here, as the cases read fe.language after a language
        // was chosen.
        fe.language = index;
    }
};

// One front end with its surroundings.
struct FrontEndRig {
    FrontEndRt fe{.active = true, .sequence = 1};
    uint8_t mode = 3;
    FrontEndTexts texts;
    std::vector<formats::TextMessage> table, context;
    FrontEndPlayBytes play;
    game::MenuDrawList layers;
    FrontEndFake routines;
    FrontEndScreensFake screens;
    // The defaults put the rig past the one-time work: the texts count as read for language 0 and
    // the scene audio as ended, so neither shows up in the call log. The texts point at the rig's
    // own vectors, so a copied rig would still point into the first one.
    FrontEndRig() {
        texts.loaded_for = 0;
        texts.table = &table;
        texts.context = &context;
        fe.scene_audio_released = 1;
    }
    // The layers are not cleared here and add up over several runs of one rig. The returned string
    // holds the lines of this run alone.
    std::string run(uint64_t frame, uint32_t pressed = 0, uint32_t level = 1) {
        FrontEndFrame f{fe, mode, frame, pressed, level, texts, play, layers};
        std::string out;
        front_end_run(f, routines, screens, out);
        return out;
    }
};

// The switch is compared as a whole string: " 1" with a leading space, an empty value and "yes"
// all let the logos play, and an unset switch does too.
TEST(FrontEnd, TheLogosPlayUnlessTheSwitchIsExactlyOne) {
    struct Case {
        std::optional<std::string> skip;
        bool skipped;
    };
    const Case cases[] = {{std::nullopt, false}, {"1", true}, {"yes", false}, {"0", false}, {" 1", false},
                          {"", false}};
    for (const Case& c : cases) {
        FrontEndRig rig;
        rig.routines.skip = c.skip;
        rig.screens.next.logos_now = 1;
        const std::string out = rig.run(12);
        const std::string label = c.skip.value_or("(unset)");
        if (c.skipped) {
            EXPECT_EQ(out, "menus: frame 12: front end: the logos skipped (QZ_SKIP_LOGOS=1)\n") << label;
            EXPECT_TRUE(rig.routines.movies.empty()) << label;
        } else {
            EXPECT_EQ(out, "menus: frame 12: front end: the logos (mpegs[0])\n") << label;
            ASSERT_EQ(rig.routines.movies.size(), 1u) << label;
            EXPECT_EQ(rig.routines.movies[0], front_end_logos_request());
        }
    }
    // The logos' request: file 0, id 0, unskippable, a 4-frame fade, channel
    // 0, back to the menu mode at its end.
    const MovieRequest logos = front_end_logos_request();
    EXPECT_EQ(logos, (MovieRequest{std::nullopt, -1, 0, 0, 4, uint8_t{0}, false, true}));
    // Without the logos-now byte nothing is asked of the switch's answer.
    FrontEndRig quiet;
    // The switch is on but the title doesn't ask for the logos, so even the line about skipping
    // them must stay away.
    quiet.routines.skip = "1";
    EXPECT_EQ(quiet.run(3), "");
    EXPECT_TRUE(quiet.routines.movies.empty());
}

TEST(FrontEnd, AttractMoviesQueueTheirFileWithALongFade) {
    // The file is the index plus 80 and the index itself goes along as the id: index 3 asks for
    // file 83 with id 3. The fade is 12 where the logos have 4.
    for (const uint32_t index : {0u, 3u, 9u}) {
        FrontEndRig rig;
        rig.screens.next.attract = 1;
        rig.screens.next.attract_index = index;
        EXPECT_EQ(rig.run(40), fmt::format("menus: frame 40: front end: attract movie {} (mpegs[{}])\n", index,
                                           index + 80));
        ASSERT_EQ(rig.routines.movies.size(), 1u);
        EXPECT_EQ(rig.routines.movies[0],
                  (MovieRequest{std::nullopt, 2, int32_t(index + 80), int32_t(index), 12, uint8_t{0}, false, true}));
    }
    FrontEndRig not_one;  // only the flag 1 starts one
    not_one.screens.next.attract = 2;
    not_one.screens.next.attract_index = 3;
    EXPECT_EQ(not_one.run(40), "");
    EXPECT_TRUE(not_one.routines.movies.empty());
}

// Sequence byte 0: the card's save directory decides when the boot
// sequence starts; the title screens are not stepped in that run.
TEST(FrontEnd, TheCardSetUpStartsTheBootSequence) {
    struct Case {
        bool card;
        int32_t code;
        // Put into the record's wait counter before the run, so a case needn't run the front end
        // that many times.
        uint32_t waited_runs;
        uint32_t pressed;
        bool starts;
    };
    // With no card, or with code 0, the sequence starts at once and needs no press. Any other code
    // here needs both a press and a counter above ten: at 10 a press of Cross is still ignored and
    // the counter goes to 11, and at 11 the same press starts it. Time alone is not enough, as the
    // case without a press shows.
    const Case cases[] = {
        {false, 1, 0, 0, true},       // no card
        {true, 0, 0, 0, true},        // the folder is there
        {true, 1, 0, kFeCross, false}, // not yet waited long enough
        {true, 1, 10, kFeCross, false},
        {true, 1, 11, kFeCross, true},
        {true, 1, 11, 0, false},       // waited, but no press
        {true, 2, 40, 0x800, true},
    };
    for (const Case& c : cases) {
        FrontEndRig rig;
        rig.fe.sequence = 0;
        rig.fe.waited = 1;
        rig.fe.wait_counter = c.waited_runs;
        rig.routines.dir = {c.card, c.code};
        // The title would ask for the logos if it were stepped, so the empty movie list below also
        // shows that it wasn't.
        rig.screens.next.logos_now = 1;
        EXPECT_EQ(rig.run(5, c.pressed), "");
        const std::string label = fmt::format("card {} code {} waited {} pressed {:#x}", c.card, c.code,
                                              c.waited_runs, c.pressed);
        EXPECT_TRUE(rig.screens.calls.empty() || rig.screens.calls[0] != "step") << label;
        // The whole log is compared: both draws happen even in a run that leaves out the step.
        EXPECT_EQ(rig.screens.calls, (std::vector<std::string>{"draw", "draw second"})) << label;
        EXPECT_EQ(rig.fe.sequence, c.starts ? 1 : 0) << label;
        EXPECT_EQ(rig.fe.waited, c.starts ? 0 : 1) << label;
        // Starting leaves the counter at its value and clears only the waited byte; a run that
        // goes on waiting adds one.
        EXPECT_EQ(rig.fe.wait_counter, c.starts ? c.waited_runs : c.waited_runs + 1) << label;
        EXPECT_TRUE(rig.routines.movies.empty()) << label;
    }
}

// The line is printed with or without a pause menu; only the call that opens the page depends on
// it.
TEST(FrontEnd, MainMenuNowOpensThePageOfKind0x2d) {
    for (const bool pause : {true, false}) {
        FrontEndRig rig;
        rig.routines.pause = pause;
        rig.screens.next.main_menu_now = 1;
        EXPECT_EQ(rig.run(100, 0x800), "menus: frame 100: front end: the main menu (kind 0x2d)\n");
        EXPECT_EQ(rig.routines.calls,
                  pause ? std::vector<std::string>{"open 0x2d"} : std::vector<std::string>{})
            << pause;
    }
}

// The main menu (state 3): one widget update a run and what its action asks.
TEST(FrontEnd, TheMainMenusActions) {
    struct Case {
        const char* name;
        FrontEndMenuAction action;
        bool audio;
        std::vector<std::string> calls;
        std::string out;
        uint32_t state;
        // The expected bytes in the order help shown, saved state, language. The rig starts them
        // at zero, so {0, 0, 4} means that only the language was written.
        FrontEndPlayBytes play;
    };
    FrontEndMenuAction help;
    help.help = 1;
    help.saved = 0;
    FrontEndMenuAction sounds;
    sounds.sounds = {0, 3};
    FrontEndMenuAction language;
    language.language = 4;
    FrontEndMenuAction closing;
    // The value 0 is a real request to close; an action that leaves the menu open carries -1.
    closing.close = 0;
    closing.saved = 1;
    FrontEndMenuAction freeze;
    freeze.freeze = true;
    freeze.freeze_argument = 9;
    const std::string lang_line =
        "menus: frame 8: front end: language 0x15ed88 = 4 (the text, PRESS START and every later load follow)\n";
    // Each update is enclosed by "pull" and "return", and the return happens even when the menu
    // closes and the draw is left out. Sounds go out before the draw, and without audio they are
    // dropped along with the mix. The freeze flag moves the state to 4 after the page is done, and
    // the dialog's menu step follows in the same run, but the card is not stepped yet.
    const Case cases[] = {
        {"nothing", {}, false, {"pull", "update", "draw", "return"}, "", 3, {}},
        {"help and saved 0", help, false, {"pull", "update", "draw", "return"}, "", 3, {1, 0, 0}},
        {"sounds with audio", sounds, true, {"pull", "update", "sounds [0, 3]", "mix", "draw", "return"}, "", 3, {}},
        {"sounds without audio", sounds, false, {"pull", "update", "draw", "return"}, "", 3, {}},
        {"language", language, false, {"pull", "update", "language 4", "draw", "return"}, lang_line, 3, {0, 0, 4}},
        {"closed", closing, false, {"pull", "update", "return"},
         "menus: frame 8: front end: the menu closed, the title\n", 0, {0, 1, 0}},
        {"freeze", freeze, false, {"pull", "update", "draw", "return", "dialog menu 3 8"}, "", 4, {}},
    };
    for (const Case& c : cases) {
        FrontEndRig rig;
        rig.fe.state = 3;
        rig.routines.audio = c.audio;
        rig.routines.actions = {c.action};
        EXPECT_EQ(rig.run(8), c.out) << c.name;
        EXPECT_EQ(rig.routines.calls, c.calls) << c.name;
        EXPECT_EQ(rig.fe.state, c.state) << c.name;
        EXPECT_EQ(rig.play, c.play) << c.name;
        EXPECT_TRUE(rig.fe.active) << c.name;
        EXPECT_EQ(rig.mode, 3) << c.name;
        // The page under the title screens' two draws.
        EXPECT_EQ(rig.layers.size(), c.action.close == -1 ? 3u : 2u) << c.name;
        EXPECT_EQ(rig.screens.calls.back(), "draw second") << c.name;
    }
    // The language goes to the title screens' selection too.
    FrontEndRig rig;
    rig.fe.state = 3;
    rig.routines.actions = {language};
    rig.run(8);
    EXPECT_EQ(rig.fe.language, 4u);
    // The selection comes after the step and before the draws, so the new language is in place for
    // this very frame.
    EXPECT_EQ(rig.screens.calls, (std::vector<std::string>{"step 0x0", "select 4", "draw", "draw second"}));
    // The dialog the freeze flag opens: the card dialog with its argument,
    // back to the pause mode.
    FrontEndRig frozen;
    frozen.fe.state = 3;
    frozen.routines.actions = {freeze};
    frozen.run(8);
    ASSERT_TRUE(frozen.fe.dialog.has_value());
    // The arguments are the kind 3, the argument 9 taken from the action, and the mode 3 to return
    // to.
    EXPECT_EQ(*frozen.fe.dialog, game::freeze_screen_new(3, 9, 3));
    // Without the pause menu the main menu does nothing.
    FrontEndRig no_menu;
    // The action asks for a close, so a state that stays at 3 shows that the update was never
    // reached.
    no_menu.fe.state = 3;
    no_menu.routines.pause = false;
    no_menu.routines.actions = {closing};
    EXPECT_EQ(no_menu.run(8), "");
    EXPECT_TRUE(no_menu.routines.calls.empty());
    EXPECT_EQ(no_menu.fe.state, 3u);
}

// "New Game": the action's level exit ends the front end.
TEST(FrontEnd, ALevelExitEndsTheFrontEnd) {
    for (const bool audio : {false, true}) {
        FrontEndRig rig;
        rig.fe.state = 3;
        // A dialog is left in the record on purpose, to check that leaving the front end drops it.
        rig.fe.dialog = game::freeze_screen_new(3, 0, 3);
        rig.routines.audio = audio;
        FrontEndMenuAction exit;
        exit.level_exit = 7;
        rig.routines.actions = {exit};
        EXPECT_EQ(rig.run(300), "menus: frame 300: front end over: level 7 (the travel lane's level change loads it)\n");
        // The page is still drawn and the card state returned before the exit is queued, and the
        // flags are cleared after that.
        std::vector<std::string> calls = {"pull", "update", "draw", "return", "leave 7", "flags clear"};
        if (audio) {
            // The two audio calls belong between "update" and "draw", hence the offset of 2. The
            // action has no sounds, yet the empty list is still passed on and the frame still
            // mixed; the voice is stopped at the very end.
            calls.insert(calls.begin() + 2, {"sounds []", "mix"});
            calls.push_back("stop voice");
        }
        EXPECT_EQ(rig.routines.calls, calls) << audio;
        EXPECT_EQ(rig.fe.sequence, kFrontEndSequenceOver);
        EXPECT_FALSE(rig.fe.active);
        EXPECT_FALSE(rig.fe.dialog.has_value());
        EXPECT_EQ(rig.mode, 6);
        EXPECT_EQ(rig.routines.leaves, std::vector<int32_t>{7});
    }
}

// The dialog (state 4): the card's answer each run.
TEST(FrontEnd, TheDialogsAnswers) {
    struct Case {
        const char* name;
        std::optional<game::FreezeStepResult> answer;
        bool pause;
        std::vector<std::string> calls;
        uint32_t state;
        bool over;
        uint8_t saved;
    };
    // A default result stands for a card step in which nothing happened; the other answers start
    // from it and change only the fields they test.
    game::FreezeStepResult untouched;
    game::FreezeStepResult closed = untouched;
    closed.closed = 1;
    // The result becomes the next state, so 3 leads back to the main menu.
    closed.result = 3;
    game::FreezeStepResult value = untouched;
    value.pause_kind = 1;
    value.pause_value = 5;
    game::FreezeStepResult value2 = value;
    // Only kind 1 hands its value to the pause menu; the same 5 under kind 2 must leave no call.
    value2.pause_kind = 2;
    game::FreezeStepResult loaded = untouched;
    loaded.save_now = 1;
    const std::string step = "card step 3 0x40 4";
    const std::vector<std::string> page = {"pull", "draw", "return"};
    // Builds the call list of a run whose dialog stays open: the given head, then the page's three
    // calls if there is a pause menu, then the dialog's menu step. With {step} and pg false that
    // makes just two entries. The head is taken by value, so the caller's list is untouched.
    auto with = [&](std::vector<std::string> head, bool pg = true) {
        if (pg) head.insert(head.end(), page.begin(), page.end());
        head.push_back("dialog menu 3 20");
        return head;
    };
    // A closed dialog still gets its page drawn but no menu step. A loaded save fetches the image,
    // hands it to the page, finishes drawing as usual and only then leaves for level 0, with the
    // saved byte at 1 and the state still 4. The answer without a pause menu carries a value that
    // must go nowhere.
    const Case cases[] = {
        {"no card", std::nullopt, true, with({step}), 4, false, 0},
        {"untouched", untouched, true, with({step}), 4, false, 0},
        {"closed into the main menu", closed, true, {step, "pull", "draw", "return"}, 3, false, 0},
        {"a pause value", value, true, with({step, "pause value 5"}), 4, false, 0},
        {"a value of another kind", value2, true, with({step}), 4, false, 0},
        {"no pause menu", value, false, with({step}, false), 4, false, 0},
        {"a loaded save", loaded, true,
         {step, "image", "load 3", "pull", "draw", "return", "dialog menu 3 20", "leave 0", "flags clear"}, 4, true,
         1},
    };
    for (const Case& c : cases) {
        FrontEndRig rig;
        rig.fe.state = 4;
        rig.fe.dialog = game::freeze_screen_new(3, 2, 3);
        rig.routines.pause = c.pause;
        rig.routines.answer = c.answer;
        // Kind 3 from the dialog, the Cross bit and level 4 make up the expected "card step 3 0x40
        // 4".
        const std::string out = rig.run(20, kFeCross, 4);
        EXPECT_EQ(rig.routines.calls, c.calls) << c.name;
        EXPECT_EQ(rig.fe.state, c.state) << c.name;
        EXPECT_EQ(!rig.fe.active, c.over) << c.name;
        EXPECT_EQ(rig.play.saved_state, c.saved) << c.name;
        EXPECT_EQ(out, c.over ? "menus: frame 20: front end over: level 0 (the travel lane's level change loads it)\n"
                              : "")
            << c.name;
    }
    // State 4 without a dialog record: nothing but the title screens.
    FrontEndRig none;
    none.fe.state = 4;
    none.run(20, kFeCross);
    EXPECT_TRUE(none.routines.calls.empty());
}

TEST(FrontEnd, TextsAreReadOncePerLanguage) {
    FrontEndRig rig;
    // An empty optional means that no language was read yet, which differs from 0 and makes the
    // first run load the texts.
    rig.texts.loaded_for = std::nullopt;
    rig.context = {fe_text(1, "old")};
    rig.routines.texts[0] = {fe_text(1, "START")};
    rig.routines.texts[2] = {fe_text(1, "DEMARRER")};
    rig.run(1);
    EXPECT_EQ(rig.table, rig.routines.texts[0]);
    EXPECT_EQ(rig.context, rig.routines.texts[0]);
    // Same language as before, so this run must not load again; the log at the end has three loads
    // for five runs.
    rig.run(2);
    rig.fe.language = 2;
    rig.run(3);
    EXPECT_EQ(rig.table, rig.routines.texts[2]);
    EXPECT_EQ(rig.context, rig.routines.texts[2]);
    // A language without texts: the table empties, the drawing context keeps
    // its texts, and the language counts as read.
    rig.fe.language = 3;
    rig.run(4);
    // A second run in the language that has no texts: the empty result must not bring about
    // another load in every frame.
    rig.run(5);
    EXPECT_TRUE(rig.table.empty());
    EXPECT_EQ(rig.context, rig.routines.texts[2]);
    EXPECT_EQ(rig.texts.loaded_for, 3u);
    EXPECT_EQ(rig.routines.calls, (std::vector<std::string>{"texts 0", "texts 2", "texts 3"}));
}

TEST(FrontEnd, TheSceneAudioIsEndedOnTheFirstRunOnly) {
    for (const bool audio : {false, true}) {
        FrontEndRig rig;
        rig.fe.scene_audio_released = 0;
        rig.routines.audio = audio;
        // The flag is set in this run even without audio, so having no sound doesn't leave the
        // step pending for later runs.
        rig.run(1);
        rig.run(2);
        EXPECT_EQ(rig.fe.scene_audio_released, 1);
        EXPECT_EQ(rig.routines.calls, audio ? std::vector<std::string>{"end scene audio"} : std::vector<std::string>{});
    }
}

TEST(FrontEnd, TheBareTitleShowsTheLogosThenWaitsForStart) {
    BareFrontEndScreens screens;
    FrontEndRt fe;
    // The first step answers with the logos even though Start is pressed, so that press is used up
    // and opens nothing.
    EXPECT_EQ(screens.step(fe, 0x800), (FrontEndStep{0, 0, 1, 0}));
    EXPECT_EQ(screens.step(fe, kFeCross), FrontEndStep{});
    EXPECT_EQ(fe.state, 0u);
    // Start is tested as a bit of the mask, so Cross held along with it does no harm; Cross alone
    // opened nothing in the step before.
    EXPECT_EQ(screens.step(fe, 0x800 | kFeCross), (FrontEndStep{0, 0, 0, 1}));
    EXPECT_EQ(fe.state, kFrontEndMainMenu);
    EXPECT_EQ(screens.step(fe, 0x800), FrontEndStep{});  // the menu is open
    fe.state = kFrontEndDialog;
    EXPECT_EQ(screens.step(fe, 0x800), FrontEndStep{});
    fe.state = 0;  // the menu closed: Start opens it again
    EXPECT_EQ(screens.step(fe, 0x800), (FrontEndStep{0, 0, 0, 1}));
    screens.select_language(fe, 5);
    EXPECT_EQ(fe.language, 5u);
}

TEST(LanguageSetting, WrittenForTheDiscLanguagesOnly) {
    // A null name means that nothing may be written: index 1 lies inside the range and is still
    // left out, as are 6 and the largest value.
    const std::pair<uint32_t, const char*> cases[] = {{0, "0"}, {1, nullptr}, {2, "2"}, {3, "3"}, {4, "4"},
                                                      {5, "5"}, {6, nullptr}, {0xFFFFFFFF, nullptr}};
    for (const auto& [index, want] : cases) {
        std::vector<std::pair<std::string, std::string>> written;
        // The writer is passed in as a callback, so the key and value can be collected here
        // without touching any settings file.
        write_language_setting(index, [&](std::string_view k, std::string_view v) { written.emplace_back(k, v); });
        if (want) {
            EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{{"language", want}})) << index;
        } else {
            EXPECT_TRUE(written.empty()) << index;
        }
    }
}

TEST(LanguageSetting, InterfaceLanguageCodes) {
    // The low ten bits decide the language: 0x0809 and 0x0409 both leave 9 and give "en", 0x0c0a
    // leaves 0xa and gives "es", and 0x1000a does so despite its high bit. An id that isn't known
    // yields a text with the whole id padded to four hex digits and the unpadded low part, as
    // 0x0416 does with 0x16.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x0407, "de"}, {0x0409, "en"}, {0x0809, "en"}, {0x040a, "es"}, {0x0c0a, "es"}, {0x040c, "fr"},
        {0x0410, "it"}, {0x0416, "langid 0x0416 (primary 0x16)"}, {0x0411, "langid 0x0411 (primary 0x11)"},
        {0x0000, "langid 0x0000 (primary 0x0)"}, {0x0408, "langid 0x0408 (primary 0x8)"},
        {0x3ff, "langid 0x03ff (primary 0x3ff)"}, {0x0407 | 0x400, "de"}, {0x1000a, "es"}, {0x1000b, "langid 0x1000b (primary 0xb)"}};
    for (const auto& [id, want] : cases) EXPECT_EQ(language_id_code(id), want) << id;
}

TEST(TravelRequests, LeaveAndShipTravelAreTakenInTheirOrder) {
    TravelRequestQueue queue;
    testing::internal::CaptureStdout();
    queue_leave_level(3, queue);
    queue_ship_travel(14, queue);
    queue_leave_level(-1, queue);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "travel: leave the level for 3 (0x15f570 = 1: DoSpaceTransition)\n"
              "travel: ShipTravelTo(14)\n"
              "travel: leave the level for -1 (0x15f570 = 1: DoSpaceTransition)\n");
    const std::vector<TravelRequest> want = {{0, 0, 3, 0}, {1, 0, 14, 0}, {0, 0, -1, 0}};
    // Peeking leaves the queue as it is, so the take after it must return the same three requests,
    // and only the second take finds nothing.
    EXPECT_EQ(peek_travel_requests(queue), want);
    EXPECT_EQ(take_travel_requests(queue), want);
    EXPECT_TRUE(take_travel_requests(queue).empty());
}

// A headless front end of 600 runs over the bare title: the card waits
// for a press, the logos, Start opens the main menu, the language changes
// to French, a dialog opens and closes back into the menu, the menu closes
// to the title, opens again, and "New Game" leaves for level 1. Each run's
// digest covers the record, the mode, the layers, the calls, the texts'
// language, the play's bytes and the queued requests.
struct FrontEndHeadless {
    // One digest per run made, so the length also tells in which run the front end ended.
    std::vector<uint64_t> digests;
    std::string lines;
};

FrontEndHeadless front_end_headless() {
    FrontEndRig rig;
    rig.fe.sequence = 0;
    rig.fe.scene_audio_released = 0;
    rig.texts.loaded_for = std::nullopt;
    // A card with code 1 makes the sequence wait for a press: the one at run 5 comes too early and
    // the one at run 30 starts it. The title is first stepped in run 31, which is the frame in the
    // logos line.
    rig.routines.dir = {true, 1};
    rig.routines.audio = true;
    rig.routines.texts[0] = {fe_text(1, "START")};
    rig.routines.texts[2] = {fe_text(1, "DEMARRER")};
    BareFrontEndScreens title;
    FrontEndHeadless run;
    std::vector<uint32_t> levels;
    // The loop stops when the front end is over. The exit comes in run 400, so there are 401 runs,
    // counted from 0, and not 600.
    for (uint64_t t = 0; t < 600 && rig.fe.active; ++t) {
        uint32_t pressed = 0;
        if (t == 5 || t == 30) pressed = kFeCross;  // 5: within the card's ten waits; 30: past them
        if (t == 60 || t == 300) pressed = 0x800;
        // The menu's action, by run.
        FrontEndMenuAction a;
        if (t == 120) a.language = 2;
        if (t == 150) a.freeze = true, a.freeze_argument = 4;
        if (t == 250) a.close = 0;
        if (t == 400) a.level_exit = 1;
        if (t % 17 == 0) a.sounds = {uint8_t(t % 5)};
        // The list is replaced in each run and so holds one action. It takes effect only when the
        // main menu is updated: the sounds offered at run 51, with the title still showing, go
        // unused.
        rig.routines.actions = {a};
        game::FreezeStepResult answer;
        if (t == 180) answer.closed = 1, answer.result = 3;
        // The dialog opens at run 150, has no card answer up to run 159, gets untouched answers
        // from 160 on and is closed at 180 into state 3.
        rig.routines.answer = t >= 160 ? std::optional(answer) : std::nullopt;
        // With the layers cleared, their count in the digest is that of one run, while the numbers
        // of calls and movies go on growing.
        rig.layers.clear();
        FrontEndFrame f{rig.fe, rig.mode, t, pressed, 1, rig.texts, rig.play, rig.layers};
        std::string out;
        front_end_run(f, rig.routines, title, out);
        run.lines += out;
        game::Digest d;
        d.add(rig.fe.active, rig.fe.sequence, rig.fe.waited, rig.fe.wait_counter, rig.fe.state, rig.fe.language,
              rig.fe.dialog.has_value(), rig.fe.scene_audio_released, rig.mode, rig.layers.size(),
              rig.routines.calls.size(), rig.texts.loaded_for.value_or(99), rig.table.size(), rig.play.help_shown,
              rig.play.saved_state, rig.play.language, rig.routines.movies.size(), rig.routines.leaves, out);
        if (rig.fe.dialog) d.add(rig.fe.dialog->kind, rig.fe.dialog->argument, rig.fe.dialog->return_mode);
        run.digests.push_back(d.finish());
    }
    return run;
}

// Changing the script, the fields put into the digest or their order gives other values, so these
// have to be renewed together with such a change.
const game::test::GoldenDigests kFrontEndGoldens[] = {
    {"FrontEnd.Headless", 401, 0x36262d4856d791bc,
     {0x7009d1a02ac9a343, 0xb233b3a36943ba74, 0x817311735fd0f9bb, 0x51ebd794e6564fa5, 0x406ed7c1119eac91,
      0x18984fdcc3633d17, 0x6801cf92a0ffbb90, 0x547f4e2f9593cbeb}},
};

TEST(FrontEnd, AHeadlessRunIsRepeatableAndPinned) {
    // Two runs in one process must agree, which would fail if a run left something behind that the
    // next one picks up. The pinned values then compare the first run with earlier builds.
    const FrontEndHeadless a = front_end_headless(), b = front_end_headless();
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_TRUE(game::test::matches_golden(kFrontEndGoldens, "FrontEnd.Headless", a.digests));
    EXPECT_EQ(a.lines,
              "menus: frame 31: front end: the logos (mpegs[0])\n"
              "menus: frame 60: front end: the main menu (kind 0x2d)\n"
              "menus: frame 120: front end: language 0x15ed88 = 2 (the text, PRESS START and every later load "
              "follow)\n"
              "menus: frame 250: front end: the menu closed, the title\n"
              "menus: frame 300: front end: the main menu (kind 0x2d)\n"
              "menus: frame 400: front end over: level 1 (the travel lane's level change loads it)\n");
    EXPECT_EQ(a.digests.size(), 401u);
}

// The program's front end through the menus frame driver: nothing until
// the set-up has started the run in the front end; then a run each fixed
// step with the scripted pad at the menus' frame, counted once by the
// driver; while a movie waits in the queue or plays, a run that only counts.
TEST(FrontEndSystem, TheDriverRunsItOverTheWorld) {
    // With the switch on, the logos never enter the movie queue; a request waiting there would
    // turn the following runs into ones that only count.
    test_support::ScopedEnv env({{"QZ_SKIP_LOGOS", "1"}});
    bool& cell = menu_front_end_cell();
    const bool was = cell;
    auto& slot = saves::memcard_slot();
    // Taking the card out lets the set-up pass in its first run without a press; the state is
    // moved back at the end, as the slot is shared by the whole process.
    std::optional<game::memcard::MemcardState> card = std::exchange(slot.state, std::nullopt);  // no card
    platform::World w;
    MenuRt rt;
    // A layer left from before, to show that the runs empty the list themselves.
    rt.draw_list.push_back(game::menus::menu_draw::Dim{3});
    w.insert_resource(std::move(rt));
    w.insert_resource(gameplay::Play{});
    w.insert_resource(gameplay::MenuMode{.frame = 0, .mode = 8});
    // Start is pressed at menus frame 5 only.
    w.insert_resource(gameplay::PadScript{std::vector<gameplay::PadScriptStep>{
        {5, 5, gameplay::PadScriptStep::Buttons, kFrontEndStart, 0}}});
    const auto mode = [&] { return *w.resource<gameplay::MenuMode>(); };
    cell = false;
    menus_frame_system(w);
    // With the cell off no front end is created; the driver leaves mode 8 alone and just counts
    // the frame.
    EXPECT_EQ(w.resource<FrontEndRt>(), nullptr);
    EXPECT_EQ(mode().mode, 8);
    EXPECT_EQ(mode().frame, 1u);
    // Counting starts again from 0, so that the eight runs below are frames 0 to 7 and include the
    // scripted press.
    w.resource_mut<gameplay::MenuMode>()->frame = 0;
    cell = true;
    testing::internal::CaptureStdout();
    // Frame 0 passes the card set-up, frame 1 takes the title's first step and skips the logos,
    // and frame 5 sees Start and opens the main menu. The counter then stands at 8, one per run.
    for (int k = 0; k < 8; ++k) menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menus: frame 1: front end: the logos skipped (QZ_SKIP_LOGOS=1)\n"
              "menus: frame 5: front end: the main menu (kind 0x2d)\n");
    ASSERT_NE(w.resource<FrontEndRt>(), nullptr);
    EXPECT_TRUE(w.resource<FrontEndRt>()->active);
    EXPECT_EQ(w.resource<FrontEndRt>()->state, kFrontEndMainMenu);
    EXPECT_EQ(mode().mode, 3);
    EXPECT_EQ(mode().frame, 8u);
    // The front end's runs do not take the mode's start: the runs in the
    // mode stay 0.
    EXPECT_EQ(mode().frames_in_mode, 0u);
    EXPECT_EQ(w.resource<MenuRt>()->mode, 3);
    EXPECT_TRUE(w.resource<MenuRt>()->draw_list.empty());
    // A queued movie, then a movie the player has taken from the queue: the
    // run only counts, the mode left as the movie set it.
    w.resource_mut<gameplay::MenuMode>()->mode = 1;
    w.resource_mut<MenuRt>()->draw_list.push_back(game::menus::menu_draw::Dim{3});
    movie_render::movie_request_push(front_end_logos_request());
    testing::internal::CaptureStdout();
    menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mode().mode, 1);
    EXPECT_EQ(mode().frame, 9u);
    EXPECT_TRUE(w.resource<MenuRt>()->draw_list.empty());
    // The queue is emptied first, so the next check depends on the playing movie alone.
    while (movie_render::movie_request_pop()) {
    }
    movie_render::MoviePlayback playing;
    playing.current.emplace();
    w.insert_resource(std::move(playing));
    w.resource_mut<MenuRt>()->draw_list.push_back(game::menus::menu_draw::Dim{3});
    // The title state and this pad frame are also what the live-pad check further down builds on,
    // once the script is removed.
    w.insert_resource(game::pad_frame_press(game::PadFrame{}, kFrontEndStart));
    w.resource_mut<FrontEndRt>()->state = 0;
    testing::internal::CaptureStdout();
    menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mode().mode, 1);
    EXPECT_EQ(mode().frame, 10u);
    // The two modes are separate here: the menus' own stays 3 while the shared one keeps the 1
    // that was set for the movie.
    EXPECT_EQ(w.resource<MenuRt>()->mode, 3);
    EXPECT_TRUE(w.resource<MenuRt>()->draw_list.empty());
    EXPECT_EQ(w.resource<FrontEndRt>()->state, 0u);
    // The movie over: the front end runs again and forces the pause mode.
    w.res_mut<movie_render::MoviePlayback>().current.reset();
    // The main menu state keeps this run from opening the menu again; what counts is that the mode
    // goes from 1 back to 3.
    w.resource_mut<FrontEndRt>()->state = kFrontEndMainMenu;
    menus_frame_system(w);
    EXPECT_EQ(mode().mode, 3);
    EXPECT_EQ(mode().frame, 11u);
    // The live pad, without a script and without a game camera: Start on
    // the title (the menu closed) opens the main menu again.
    w.remove_resource<gameplay::PadScript>();
    w.resource_mut<FrontEndRt>()->state = 0;
    testing::internal::CaptureStdout();
    menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "menus: frame 11: front end: the main menu (kind 0x2d)\n");
    // Once it is over the driver's own modes run again: mode 8 counts.
    w.resource_mut<FrontEndRt>()->active = false;
    w.resource_mut<gameplay::MenuMode>()->mode = 8;
    menus_frame_system(w);
    // The live-pad run brought the count to 12 and this one makes it 13.
    EXPECT_EQ(mode().frame, 13u);
    EXPECT_EQ(mode().previous_mode, 8);
    cell = was;
    slot.state = std::move(card);
}

}  // namespace
}  // namespace qz::engine::menu_render
