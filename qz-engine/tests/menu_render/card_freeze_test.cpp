/*
 * Drives the card dialog of the freeze screen against the card in the process-wide memcard slot,
 * from single steps up to a 300-frame run. Each test that touches the slot holds a
 * CardFreezeSlotKept, puts a prepared card in, calls the engine and then peeks at what the slot
 * holds. The frame tests also need mode_freeze_init before the first freeze_screen_frame, since it
 * sets up the screen that the frames step. Results are read from the slot, the PauseRun, the
 * Play's flow requests and the StartState resource in the world.
 */
#include "qz-engine/src/saves/save_glue.hpp"

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace qz::engine::saves {
namespace {

namespace mc = game::memcard;

// Bits of the pressed-buttons word that the steps and frames below are handed.
constexpr uint32_t kCfCross = 0x40, kCfCircle = 0x20, kCfTriangle = 0x10;

// Keeps the process's card aside for one test and puts it back after.
struct CardFreezeSlotKept {
    std::optional<mc::MemcardState> kept;
    // The lock covers only the swap and not the guard's lifetime, because put and peek lock the
    // same mutex again and would otherwise block on it.
    CardFreezeSlotKept() {
        std::lock_guard lock(memcard_slot().mutex);
        kept = std::exchange(memcard_slot().state, std::nullopt);
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so a failing test
    // does not leave its card to the next one.
    ~CardFreezeSlotKept() {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(kept);
    }
    static void put(std::optional<mc::MemcardState> s) {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(s);
    }
    // Returns a copy taken under the lock. It does not follow later steps, so a check made after
    // another step has to peek again.
    static std::optional<mc::MemcardState> peek() {
        std::lock_guard lock(memcard_slot().mutex);
        return memcard_slot().state;
    }
};

// Places a card directly in a step of the status machine, without running the frames that would
// lead there; fields not named here keep their new-state values.
mc::MemcardState card_in_step(int32_t step, int32_t type, uint32_t flags) {
    mc::MemcardState s = mc::memcard_state_new();
    s.card_step = step;
    s.card_type = type;
    s.card_flags = flags;
    return s;
}

TEST(CardFreezeStep, AnswersOnTheSlotsCardAndNothingWithoutOne) {
    CardFreezeSlotKept guard;
    game::FreezeScreen screen = game::freeze_screen_new(game::freeze_kind::kCardDialog, 0, 3);
    EXPECT_FALSE(card_freeze_step(screen, kCfCircle, 3).has_value());
    EXPECT_EQ(screen, game::freeze_screen_new(game::freeze_kind::kCardDialog, 0, 3)) << "not stepped";

    // Starting from flags 0x1, Circle adds 0x10 and gives 0x11; Triangle then adds 0x20 and gives
    // 0x31. Neither press clears the earlier bits or moves card_step.
    CardFreezeSlotKept::put(card_in_step(13, 2, 0x1));
    std::optional<game::FreezeStepResult> r = card_freeze_step(screen, kCfCircle, 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->closed, 0u);
    EXPECT_EQ(screen.counter, 1);
    EXPECT_EQ(CardFreezeSlotKept::peek()->card_flags, 0x11u) << "the yes lands in the slot's card";
    r = card_freeze_step(screen, kCfTriangle, 3);
    EXPECT_EQ(r->closed, 0u) << "a present card keeps the dialog";
    EXPECT_EQ(CardFreezeSlotKept::peek()->card_flags, 0x31u);
    EXPECT_EQ(CardFreezeSlotKept::peek()->card_step, 13) << "the status machine's step is its own";
}

// The freeze mode's frame steps the card dialog on the slot's card; with the
// slot empty (no card, or the menus hold it) it steps on a fresh state, which
// answers nothing and leaves the slot empty.
TEST(CardFreezeStep, TheFreezeFrameUsesTheSlotsCard) {
    for (const bool with_card : {true, false}) {
        // The guard lives inside the loop, so each pass starts from an empty slot and the second
        // one cannot see the first one's card.
        CardFreezeSlotKept guard;
        if (with_card) CardFreezeSlotKept::put(card_in_step(4, 2, 0x2));
        platform::World w;
        gameplay::Play play;
        play.level = 3;
        gameplay::PauseRun run;
        testing::internal::CaptureStdout();
        gameplay::mode_freeze_init(w, play, run, game::freeze_kind::kCardDialog, 0);
        // Sets the mode to go back to when the dialog closes, which is the 0 expected for run.mode
        // below.
        run.freeze->return_mode = 0;
        gameplay::freeze_screen_frame(w, play, run, 0);
        // The first frame has no button down and leaves the dialog open; this second one brings
        // Cross. With the card in step 4 and flag 0x2 set, that closes the dialog and clears the
        // flag.
        gameplay::freeze_screen_frame(w, play, run, kCfCross);
        const std::string out = testing::internal::GetCapturedStdout();
        if (with_card) {
            EXPECT_EQ(run.mode, 0);
            EXPECT_FALSE(run.freeze.has_value());
            EXPECT_NE(out.find("the dialog closed: mode 0"), std::string::npos) << out;
            EXPECT_EQ(CardFreezeSlotKept::peek()->card_flags, 0x0u);
        } else {
            // Mode 4 is the freeze mode, still running here. The counter of 2 shows that both
            // frames stepped the screen although there was no card to answer.
            EXPECT_EQ(run.mode, 4);
            ASSERT_TRUE(run.freeze.has_value());
            EXPECT_EQ(run.freeze->counter, 2);
            EXPECT_FALSE(CardFreezeSlotKept::peek().has_value());
        }
    }
}

// A save template's game part whose game has `bolts` bolts.
std::vector<uint8_t> card_freeze_template(int32_t bolts) {
    game::StartState fresh = mc::test::card_game_state();
    fresh.bolts = bolts;
    fresh.current_level = 1;
    auto file = formats::write_save_file(game::save_file_from_records(game::save_level_records(fresh)),
                                         game::save_section_sizes(fresh));
    // A game that cannot be written gives an empty vector instead of stopping the test here.
    return file.ok() ? *file : std::vector<uint8_t>{};
}

// The first two parts are short fillers; the third is the save image that card_save_image answers
// with. Passing nullopt leaves the card without any template.
mc::MemcardState card_with_template(std::optional<std::vector<uint8_t>> save) {
    mc::MemcardState s = mc::memcard_state_new();
    if (save) s.save_template = formats::SaveTemplate{{1, 2}, {3}, std::move(*save)};
    return s;
}

// Clears what an earlier run left and returns the path without creating it, so the caller decides
// whether the folder exists.
fs::path card_freeze_dir(const std::string& name) {
    const fs::path p = fs::path(QZ_TEST_TMP) / "card_freeze" / name;
    fs::remove_all(p);
    return p;
}

TEST(CardFreezeStep, SaveImageAndSaveDirAnswerOnTheSlotsCard) {
    CardFreezeSlotKept guard;
    EXPECT_FALSE(card_save_image().card);
    // The first member tells whether the slot had a card, the second is the result code. An empty
    // slot gives false and 0, while a card without a folder gives true and 1.
    EXPECT_EQ(card_make_save_dir(), (CardSaveDir{false, 0}));

    CardFreezeSlotKept::put(card_with_template(std::nullopt));
    EXPECT_TRUE(card_save_image().card);
    EXPECT_FALSE(card_save_image().image.has_value()) << "a card without a template has no image";
    EXPECT_EQ(card_make_save_dir(), (CardSaveDir{true, 1})) << "a card without a folder";
    CardFreezeSlotKept::put(card_with_template(std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(card_save_image().image, (std::vector<uint8_t>{7, 8, 9}));

    const fs::path base = card_freeze_dir("save_dir");
    fs::create_directories(base);
    // A plain file used as the card's root in the second case, where no directory can be made in
    // its place.
    std::ofstream(base / "plain") << "x";
    struct Case {
        const char* name;
        fs::path root;
        std::string folder;
        CardSaveDir answer;
        std::optional<fs::path> made;  // the save directory made on the disk
    };
    // The third case answers 0 although no save directory appears: the card's folder c is made,
    // but /NO/SAVES would need its parent NO, which is not created along the way.
    const Case cases[] = {
        {"folder and parents made", base / "a" / "b", "/SAVES", {true, 0}, base / "a" / "b" / "SAVES"},
        {"the folder is a file", base / "plain", "/SAVES", {true, 1}, std::nullopt},
        {"the save directory's parent is missing", base / "c", "/NO/SAVES", {true, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        mc::MemcardState s = mc::memcard_state_new();
        s.card.root = c.root;
        s.folder_name = c.folder;
        CardFreezeSlotKept::put(s);
        EXPECT_EQ(card_make_save_dir(), c.answer) << c.name;
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(*c.made)) << c.name;
        }
    }
    EXPECT_TRUE(fs::is_directory(base / "c")) << "the folder is made all the same";
    EXPECT_FALSE(fs::exists(base / "c" / "NO"));
}

// The card dialog's answers that take the game from the card's save image:
// the start state's game becomes the image's, the game is marked as taken
// from it, and the level is left for the space transition (kind 11, value 0).
TEST(CardFreezeStep, TheSaveImageAnswerTakesTheGameAndLeavesTheLevel) {
    // answered means the game is to be taken from the image, closes means the dialog ends. They
    // differ for Triangle in step 24, which closes the dialog without taking anything.
    struct Case {
        const char* name;
        int32_t step;
        uint32_t flags;
        uint32_t pressed;
        bool with_image;
        bool answered;
        bool closes;
    };
    const Case cases[] = {
        {"step 4, go on, Cross", 4, 0x2, kCfCross, true, true, true},
        {"step 19, go on, Cross", 19, 0x2, kCfCross, true, true, true},
        {"step 23, Cross", 23, 0, kCfCross, true, true, true},
        {"step 24, Cross", 24, 0, kCfCross, true, true, true},
        {"step 24, Cross, no image", 24, 0, kCfCross, false, true, true},
        {"step 24, Triangle", 24, 0, kCfTriangle, true, false, true},
        {"step 19 without go on", 19, 0, kCfCross, true, false, false},
    };
    for (const Case& c : cases) {
        CardFreezeSlotKept guard;
        mc::MemcardState card = card_with_template(c.with_image ? std::optional(card_freeze_template(4321))
                                                                : std::nullopt);
        card.card_step = c.step;
        card.card_type = 2;
        card.card_flags = c.flags;
        CardFreezeSlotKept::put(card);
        platform::World w;
        StartState start;
        // This game starts with 1005 bolts, so 4321 afterwards can only come from the template.
        // The case without an image keeps 1005 and still leaves the level.
        start.progress = mc::test::card_game_with_progress(5);
        // The resource has to be in the world before the frame runs, because the answer replaces
        // the progress stored in it.
        w.insert_resource(std::move(start));
        gameplay::Play play;
        play.level = 3;
        gameplay::PauseRun run;
        testing::internal::CaptureStdout();
        gameplay::mode_freeze_init(w, play, run, game::freeze_kind::kCardDialog, 0);
        // One frame is enough: the card already stands in the step under test, so the press is
        // answered at once.
        gameplay::freeze_screen_frame(w, play, run, c.pressed);
        const std::string out = testing::internal::GetCapturedStdout();
        const game::StartState& game = w.res<StartState>().progress;
        const bool exit_line = out.find("media: level exit: 0x15f5c0 = 0, 0x15f570 = 1 (DoSpaceTransition)\n") !=
                               std::string::npos;
        EXPECT_EQ(exit_line, c.answered) << c.name << out;
        EXPECT_EQ(play.saved_state, c.answered ? 1 : 0) << c.name;
        const std::vector<game::FlowRequest> exit{game::FlowRequest{11, 0, 0}};
        EXPECT_EQ(play.game.game.flow_requests, c.answered ? exit : std::vector<game::FlowRequest>{}) << c.name;
        EXPECT_EQ(game.bolts, c.answered && c.with_image ? 4321 : 1005) << c.name;
        EXPECT_EQ(run.freeze.has_value(), !c.closes) << c.name;
    }
}

// The media requests leave the level exit for the scene frames.
TEST(CardFreezeStep, TheLevelExitStaysInTheLevelFlow) {
    gameplay::Play play;
    // Request 7 is one that run_media_requests takes out of the list. Only the level exit, kind 11
    // with value 5, may be left after the call, which shows that the two kinds are told apart.
    play.game.game.flow_requests.push_back(game::FlowRequest{7, 1, 0});
    testing::internal::CaptureStdout();
    gameplay::queue_level_exit(play, 5);
    std::deque<gameplay::TitleWorldEvent> events;
    gameplay::DroppedMovieRequests movies;
    gameplay::run_media_requests(play.game.game.flow_requests, events, movies);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(play.game.game.flow_requests, (std::vector<game::FlowRequest>{{11, 5, 0}}));
}

// What the freeze screen's drawing was handed, call by call.
struct CardFreezeDrawRecord final : game::FreezeMenuRoutines {
    // Holds plain values instead of references, because the screen and the card go on changing
    // after the call that is being recorded.
    struct Call {
        int32_t kind;
        bool has_folder;
        int32_t card_step;
        uint64_t frame;
    };
    std::vector<Call> calls;
    void step(const game::FreezeScreen& screen, const mc::MemcardState& card, uint64_t frame) override {
        calls.push_back({screen.kind, card.card.root.has_value(), card.card_step, frame});
    }
};

// Every frame draws the screen on the slot's card, or on a fresh state with
// the slot empty; the card dialog first draws the level's pause page with the
// card lent to the menu, which takes the frame's clock and the card's image
// and gives the card back.
TEST(CardFreezeStep, TheScreenDrawsOnTheSlotsCardAndTheDialogLendsItToThePage) {
    // page_took_image is true only for the card dialog with a card: the quit prompt draws no pause
    // page, and an empty slot has no image to lend.
    struct Case {
        const char* name;
        int32_t kind;
        bool with_card;
        bool page_took_image;
    };
    const Case cases[] = {
        {"card dialog with a card", game::freeze_kind::kCardDialog, true, true},
        {"card dialog without a card", game::freeze_kind::kCardDialog, false, false},
        {"quit prompt with a card", game::freeze_kind::kQuit, true, false},
    };
    for (const Case& c : cases) {
        CardFreezeSlotKept guard;
        if (c.with_card) {
            mc::MemcardState card = card_with_template(std::vector<uint8_t>{5, 6});
            // The path only has to be present, since the recorder notes whether the card it was
            // handed has a root.
            card.card.root = fs::path("/nowhere");
            card.card_step = 13;
            card.card_type = 2;
            CardFreezeSlotKept::put(card);
        }
        platform::World w;
        gameplay::Play play;
        gameplay::PauseRun run;
        // The pause page is drawn through the menu, so the run needs one before the first frame.
        run.menu.emplace();
        auto draw = std::make_shared<CardFreezeDrawRecord>();
        run.freeze_menu = draw;
        testing::internal::CaptureStdout();
        gameplay::mode_freeze_init(w, play, run, c.kind, 0);
        // Set after the init and before the frame, so the 9 seen by the recorder is the run's own
        // clock.
        run.frame = 9;
        gameplay::freeze_screen_frame(w, play, run, 0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(draw->calls.size(), 1u) << c.name;
        EXPECT_EQ(draw->calls[0].kind, c.kind) << c.name;
        EXPECT_EQ(draw->calls[0].has_folder, c.with_card) << c.name;
        // A fresh state is in step 0, so 13 proves that the slot's card was the one drawn.
        EXPECT_EQ(draw->calls[0].card_step, c.with_card ? 13 : 0) << c.name;
        EXPECT_EQ(draw->calls[0].frame, 9u) << c.name;
        const game::SavesPagesRecord& pages = run.menu->saves_page.pages;
        EXPECT_EQ(pages.template_copy.has_value(), c.page_took_image) << c.name;
        EXPECT_EQ(CardFreezeSlotKept::peek().has_value(), c.with_card) << c.name << ": the card is back";
        // Lending has to end within the frame. The slot holds the card again, and the menu's own
        // card has no root left, so there are not two owners of one card folder.
        EXPECT_FALSE(run.menu->saves_page.card.card.root.has_value()) << c.name << ": the menu keeps none";
        if (c.with_card) {
            EXPECT_EQ(CardFreezeSlotKept::peek()->card_step, 13) << c.name;
        }
    }
}

// The card dialog over the frozen game with the card's task and status
// machine running every frame, the player having asked to go on (0x2): the
// folder check finds no save folder and the dialog offers to make it. Yes
// (Circle) makes the folder with its five slot files and the dialog closes
// in the usable step; declining (Triangle, with the other prompt variant)
// leads to the offer to start from the card's save image, taken with Cross.
// One digest a frame of the card, the screen, the game and the card's files.
struct CardDialogRun {
    std::vector<uint64_t> digests;
    std::vector<int32_t> steps;  // the card steps in the order reached
    game::StartState game;
    uint8_t saved_state = 0;
    std::vector<game::FlowRequest> flow;
    std::vector<std::string> files;
    uint8_t mode = 0;
};

// Digests the names and contents of the files in the folder; a folder that does not exist counts
// as having none. When names is given, the sorted file names are appended to it as well.
uint64_t card_dialog_files(const fs::path& folder, std::vector<std::string>* names) {
    std::vector<fs::path> paths;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) paths.push_back(e.path());
    // A directory iterator has no fixed order, so without the sort the same files could give
    // different digests. Only the file name goes in, not the full path, which lets runs in
    // different folders match.
    std::sort(paths.begin(), paths.end());
    game::Digest d;
    for (const fs::path& p : paths) {
        d.add(p.filename().string(), game::digest_of(mc::test::file_bytes(p)));
        if (names) names->push_back(p.filename().string());
    }
    return d.finish();
}

// Plays one whole dialog with scripted presses and returns the trace. A fresh save folder and a
// guard of its own keep each run independent of the one before.
CardDialogRun run_card_dialog(const std::string& name, bool decline) {
    CardFreezeSlotKept guard;
    const fs::path dir = mc::test::fresh_save_dir("freeze-" + name);
    mc::MemcardState card = mc::memcard_state_init(
        mc::memcard_card_new(dir), mc::kDefaultCardFolder,
        formats::SaveTemplate{std::vector<uint8_t>(900, 0x11), std::vector<uint8_t>(333, 0x22),
                              card_freeze_template(4321)});
    card.prompt_variant = decline ? 1 : 0;
    card.card_flags = 0x2;
    CardFreezeSlotKept::put(std::move(card));
    platform::World w;
    StartState start;
    start.progress = mc::test::card_game_with_progress(3);
    w.insert_resource(std::move(start));
    gameplay::Play play;
    play.level = 3;
    gameplay::PauseRun run;
    CardDialogRun out;
    testing::internal::CaptureStdout();
    gameplay::mode_freeze_init(w, play, run, game::freeze_kind::kCardDialog, 0);
    for (int frame = 0; frame < 300; ++frame) {
        // The card's machine runs before the dialog in each frame, so the press below is chosen
        // from the step the card has just reached.
        card_pump_system(w);
        const mc::MemcardState now = *CardFreezeSlotKept::peek();
        // A button is down only in the frame where the count in the step is 2, so each prompt gets
        // a single press and not a held button. Step 13 is the offer to make the folder, step 24
        // the offer of the save image.
        uint32_t pressed = 0;
        if (now.card_step == 13 && now.frames_in_step == 2) pressed = decline ? kCfTriangle : kCfCircle;
        if (now.card_step == 24 && now.frames_in_step == 2) pressed = kCfCross;
        // Once the dialog has closed the mode is no longer 4 and the screen is gone, but the loop
        // goes on pumping the card, so the trace also covers what follows the close.
        if (run.mode == 4) gameplay::freeze_screen_frame(w, play, run, pressed);
        const mc::MemcardState after = *CardFreezeSlotKept::peek();
        // Notes a step only when it differs from the last one noted. A step that lasts many frames
        // appears once, while one that is reached again later, like 12 in the declined run,
        // appears twice.
        if (out.steps.empty() || out.steps.back() != after.card_step) out.steps.push_back(after.card_step);
        game::Digest d;
        mc::digest_fields(d, after);
        // A closed screen counts as -1, which keeps it apart from an open one whose counter is 0.
        d.add(run.mode, run.freeze.has_value(), run.freeze ? run.freeze->counter : -1, play.saved_state,
              play.game.game.flow_requests.size(), w.res<StartState>().progress.bolts,
              card_dialog_files(mc::test::card_folder(dir), nullptr));
        out.digests.push_back(d.finish());
    }
    testing::internal::GetCapturedStdout();
    out.game = w.res<StartState>().progress;
    out.saved_state = play.saved_state;
    out.flow = play.game.game.flow_requests;
    card_dialog_files(mc::test::card_folder(dir), &out.files);
    out.mode = run.mode;
    return out;
}

TEST(CardFreezeHeadless, TheCardDialogMakesTheFolderOrTakesTheSaveImage) {
    struct Case {
        const char* name;
        bool decline;
        std::vector<int32_t> steps;
        std::vector<std::string> files;
        int32_t bolts;
        uint64_t all;
    };
    const std::vector<std::string> slots = {"BASCUS-01001BRANNIK", "icon.sys",  "save0.bin", "save1.bin",
                                            "save2.bin",           "save3.bin", "save4.bin", "static.ico"};
    // Accepting keeps the 1003 bolts of the starting game and leaves eight files. Declining never
    // makes the folder, so the list is empty and the game has the template's 4321 bolts.
    const Case cases[] = {
        {"yes", false, {3, 4, 9, 10, 11, 12, 13, 14, 15, 16}, slots, 1003, 0x3ec2ac37bc01a3b3ull},
        {"no", true, {3, 4, 9, 10, 11, 12, 13, 24, 12}, {}, 4321, 0xb6e3911602639cefull},
    };
    for (const Case& c : cases) {
        // The same script is played twice in two folders. Equal digests frame by frame show that
        // the run does not depend on the folder's name or on anything left over from the first
        // run.
        const CardDialogRun a = run_card_dialog(std::string(c.name) + "-a", c.decline);
        const CardDialogRun b = run_card_dialog(std::string(c.name) + "-b", c.decline);
        ASSERT_EQ(a.digests, b.digests) << c.name;
        EXPECT_EQ(a.steps, c.steps) << c.name;
        EXPECT_EQ(a.files, c.files) << c.name;
        EXPECT_EQ(a.game.bolts, c.bolts) << c.name;
        EXPECT_EQ(a.saved_state, c.decline ? 1 : 0) << c.name;
        EXPECT_EQ(a.flow.size(), c.decline ? 1u : 0u) << c.name;
        EXPECT_EQ(a.mode, 0) << c.name << ": the dialog closed";
        game::Digest all;
        // Folds the 300 frame digests into one number, so a change in a single frame is enough to
        // miss the expected value. The message prints the new number in hex, in the form used by
        // the table.
        all.add(a.digests);
        EXPECT_EQ(all.finish(), c.all) << c.name << std::hex << " 0x" << all.finish();
    }
}

}  // namespace
}  // namespace qz::engine::saves
