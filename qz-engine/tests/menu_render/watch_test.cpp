#include "qz-engine/src/menu_render/watch.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::menu_render {
namespace {

// The routine written plainly as a list of rules, the first that holds
// deciding: S is Start pressed, E a run within 8 of a mode change.
MenuDecisionResult decision_model(const MenuDecision& d) {
    const bool S = (d.pressed & 0x0800) != 0;
    const bool E = d.frames_in_mode < 8;
    const bool bound = d.hero_state == 114;
    const bool held = d.hero_state == 50, driven = d.hero_state == 29;
    const bool talk = d.hero_phase == 9 && held && d.has_focus != 0 &&
                      (d.focus_class == 69 || d.focus_class == 1242 || d.focus_class == 1379);
    const bool game = d.mode == 0;
    const bool select = (d.pressed & 0x0500) != 0 && d.hero_phase != 22 && !driven && !held && !bound &&
                        d.position_invalid == 0;
    const uint8_t select_action = game && d.extra_1 == 0 && !talk && d.requests_allowed != 0 ? 1 : 2;
    const bool refused = !game || held || driven || d.extra_3 == 2 || d.position_invalid != 0 ||
                         d.requests_allowed == 0;

    if (d.body == 2 && d.level == 15 && !E && S && !bound) return {d.extra_2 == 19 ? uint8_t{2} : uint8_t{0}, 4};
    if (!E && S && talk && !bound && d.extra_2 != 19) return {0, 1};
    if (game && d.level == 8 && S && held) return {0, 1};
    if (game && d.level == 8 && S && E) return {2, 1};
    if (game && d.level == 12 && S && held) return {0, 1};
    if (S && E) return {2, 1};
    if (!S && (E || d.hold != 0)) return {2, 1};
    if (S && !bound && d.hero_phase == 22) return {0, 0};
    if (S && !bound && !refused) return {1, 0};
    // Here Start was refused (q 0) or was bound (q 1), or nothing opened yet (q 1).
    const uint32_t q = S && !bound ? 0 : 1;
    if (S && d.hold != 0) return {2, q};
    if (select) return {select_action, 10};
    return {2, q};
}

template <class T, size_t N>
T pick(std::mt19937& rng, const std::array<T, N>& from) {
    return from[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Random records over the values each rule tells apart, and their
// neighbours.
TEST(MenuWatch, TheDecisionAgreesWithThePlainRulesOverRandomRecords) {
    std::mt19937 rng(32);
    std::array<uint32_t, 8> seen{};  // (action, kind) pairs met, for the sweep's reach
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        MenuDecision d;
        d.has_focus = pick(rng, std::array<uint16_t, 2>{0, 1});
        d.focus_class = pick(rng, std::array<uint16_t, 6>{69, 1242, 1379, 68, 1243, 0});
        d.mode = pick(rng, std::array<int32_t, 5>{0, 0, 3, 4, -1});
        d.frames_in_mode = pick(rng, std::array<uint32_t, 5>{0, 7, 8, 9, 1000});
        d.level = pick(rng, std::array<uint32_t, 7>{8, 12, 15, 1, 7, 13, 16});
        d.pressed = std::uniform_int_distribution<uint32_t>(0, 15)(rng) * 0x100 |
                    pick(rng, std::array<uint32_t, 3>{0, 0x10, 0x1000});
        d.hero_state = pick(rng, std::array<uint32_t, 7>{0, 29, 50, 114, 49, 51, 113});
        d.hero_phase = pick(rng, std::array<uint32_t, 5>{9, 22, 0, 8, 21});
        d.requests_allowed = pick(rng, std::array<int32_t, 4>{0, 1, -1, 2});
        d.extra_1 = pick(rng, std::array<uint32_t, 3>{0, 0, 1});
        d.extra_2 = pick(rng, std::array<uint16_t, 4>{0, 19, 18, 20});
        d.start_gate = 1;
        d.position_invalid = pick(rng, std::array<uint8_t, 3>{0, 0, 1});
        d.hold = pick(rng, std::array<uint8_t, 3>{0, 0, 1});
        d.body = pick(rng, std::array<uint8_t, 3>{0, 2, 1});
        d.extra_3 = pick(rng, std::array<uint8_t, 4>{0, 2, 1, 3});
        const MenuDecisionResult got = menu_request_decision(d);
        const MenuDecisionResult want = decision_model(d);
        if (got != want && mismatches++ < 5)
            ADD_FAILURE() << "record " << i << ": got (" << int(got.action) << ", " << got.kind << "), want ("
                          << int(want.action) << ", " << want.kind << ") for mode " << d.mode << " frames "
                          << d.frames_in_mode << " level " << d.level << " pressed " << d.pressed << " state "
                          << d.hero_state << " phase " << d.hero_phase << " requests " << d.requests_allowed
                          << " hold " << int(d.hold) << " body " << int(d.body) << " focus " << d.has_focus << "/"
                          << d.focus_class << " extras " << d.extra_1 << "/" << d.extra_2 << "/" << int(d.extra_3)
                          << " invalid " << int(d.position_invalid);
        const size_t slot = got.action == 2 ? (got.kind == 10 ? 0 : got.kind == 4 ? 1 : 2)
                            : got.action == 1 ? (got.kind == 0 ? 3 : 4)
                                              : (got.kind == 0 ? 5 : got.kind == 1 ? 6 : 7);
        ++seen[slot];
    }
    EXPECT_EQ(mismatches, 0);
    for (size_t s = 0; s < seen.size(); ++s) EXPECT_GT(seen[s], 100u) << "outcome " << s << " reached";
}


// Records every call of the watch in order; the pause menu enters mode 3,
// a freeze screen mode 4.
struct WatchCallsFake final : WatchCalls {
    uint8_t current = 0;
    bool comes_back = false;
    uint8_t save_answer = 0;
    std::vector<std::string> log;
    uint8_t mode() const override { return current; }
    void set_mode(uint8_t m) override {
        log.push_back(fmt::format("mode {}", m));
        current = m;
    }
    uint8_t ring_mode = 0;  // the mode the ring leaves (it changes none in the game)
    void quick_select() override {
        log.push_back("ring");
        current = ring_mode;
    }
    void count_item_use() override { log.push_back("item use"); }
    bool menu_return() override {
        log.push_back("return");
        if (comes_back) current = 3;
        return comes_back;
    }
    void enter_pause_mode(uint32_t kind) override {
        log.push_back(fmt::format("pause {}", kind));
        current = 3;
    }
    void mode_freeze_init(int32_t kind, int32_t argument) override {
        log.push_back(fmt::format("freeze {} {}", kind, argument));
        current = 4;
    }
    uint8_t card_save_prompt_allowed() override {
        log.push_back("save check");
        return save_answer;
    }
    void set_save_prompt() override { log.push_back("save prompt"); }
    void hud_feed_stamp() override { log.push_back("stamp"); }
    void hud_feed_menu_off() override { log.push_back("hud menu off"); }
};

// Serves kind 7 (the slideshow over black) and kind 9 (a menu mode) by
// pushing front-end requests, as the media routines do; keeps the rest.
struct WatchMediaFake final : MediaRoutines {
    std::vector<std::string>* log = nullptr;
    Slideshow slideshow_new(uint8_t black_start) override {
        log->push_back(fmt::format("slideshow {}", black_start));
        return Slideshow{black_start};
    }
    bool slideshow_system(Slideshow&) override { return true; }
    std::string run_media_requests(gameplay::Play& play) override {
        log->push_back("media");
        std::string out;
        std::vector<game::FlowRequest> kept;
        for (const game::FlowRequest& r : play.game.game.flow_requests) {
            if (r.kind == 7) {
                push_slideshow_request(1);
                out += "media: 7\n";
            } else if (r.kind == 9) {
                push_menu_mode_request(static_cast<uint32_t>(r.value));
                out += "media: 9\n";
            } else {
                kept.push_back(r);
            }
        }
        play.game.game.flow_requests = kept;
        return out;
    }
    void queue_level_exit(gameplay::Play&, int32_t) override {}
};

struct WatchVendorsFake final : VendorScreens {
    std::vector<std::string>* log = nullptr;
    void vendor_interact_system(gameplay::Play&, gameplay::MenuMode& menu, uint64_t frame) override {
        log->push_back(fmt::format("vendor {} {}", menu.mode, frame));
    }
    void vendor_screen_frame(gameplay::Play&, gameplay::MenuMode&, uint64_t) override {}
};

void watch_drain_front_end() {
    while (pop_front_end_request()) {
    }
}

constexpr uint32_t kWatchStart = 0x0800, kWatchSelect = 0x0100;

// A hero free to act, 8 runs into mode 0.
MenuDecision watch_free_decision(uint32_t pressed) {
    MenuDecision d;
    d.frames_in_mode = 8;
    d.level = 3;
    d.pressed = pressed;
    d.requests_allowed = 1;
    d.start_gate = 1;
    return d;
}

struct WatchSetup {
    gameplay::Play play;
    MenuRt rt;
    gameplay::MenuMode menu;
    WatchRun in;
    WatchCallsFake calls;
    WatchMediaFake media;
    WatchVendorsFake vendors;
    std::string out;
    WatchSetup() {
        in.pause_state = true;
        in.frame = 41;
        in.decision = watch_free_decision(0);
        media.log = &calls.log;
        vendors.log = &calls.log;
    }
    void run() { watch_run(play, &rt, menu, in, calls, media, vendors, out); }
};

// Each step of the watch by the situation that reaches it: which calls run,
// in which order, and the mode the run ends in.
TEST(MenuWatch, EachStepRunsInItsOrderWhileTheModeIsStillZero) {
    using Log = std::vector<std::string>;
    const Log idle = {"return", "media", "save check", "stamp", "hud menu off", "vendor 0 41"};
    struct Case {
        const char* label;
        std::function<void(WatchSetup&)> set;
        Log want;
        uint8_t mode;
    };
    const Case cases[] = {
        {"nothing happens", [](WatchSetup&) {}, idle, 0},
        {"the ring and an item chosen in the pause menu",
         [](WatchSetup& s) {
             s.in.ring = true;
             s.in.item_chosen = 1;
         },
         {"ring", "item use", "return", "media", "save check", "stamp", "hud menu off", "vendor 0 41"}, 0},
        {"a mode changed by the ring stops every later step",
         [](WatchSetup& s) {
             s.in.ring = true;
             s.in.item_chosen = 1;
             s.in.decision.pressed = kWatchStart;
             s.calls.ring_mode = 4;
         },
         {"ring", "stamp"}, 4},
        {"an item-chosen byte of 2 counts nothing", [](WatchSetup& s) { s.in.item_chosen = 2; }, idle, 0},
        {"an item chosen without the pause state",
         [](WatchSetup& s) {
             s.in.item_chosen = 1;
             s.in.pause_state = false;
         },
         idle, 0},
        {"Start opens the pause menu with kind 0",
         [](WatchSetup& s) { s.in.decision.pressed = kWatchStart; }, {"return", "pause 0", "stamp"}, 3},
        {"Select opens it with kind 10",
         [](WatchSetup& s) { s.in.decision.pressed = kWatchSelect; }, {"return", "pause 10", "stamp"}, 3},
        {"Start without the pause state opens nothing",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.in.pause_state = false;
         },
         idle, 0},
        {"Start in phase 22 opens freeze kind 0",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.in.decision.hero_phase = 22;
         },
         {"return", "freeze 0 0", "stamp"}, 4},
        {"the giant on level 15 opens freeze kind 4",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.in.decision.body = 2;
             s.in.decision.level = 15;
         },
         {"return", "freeze 4 0", "stamp"}, 4},
        {"Start within 8 runs of a mode change",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.in.decision.frames_in_mode = 7;
         },
         idle, 0},
        {"a scene hand-off blocks the decision",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.play.hand_offs.push_back({1, 0, 0, 0});
         },
         idle, 0},
        {"a movie hand-off blocks it",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.play.hand_offs.push_back({2, 0, 0, 0});
         },
         idle, 0},
        {"a vendor hand-off does not",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.play.hand_offs.push_back({0, 0, 0, 0});
         },
         {"return", "pause 0", "stamp"}, 3},
        {"a scene start in the level flow blocks it",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.play.game.game.flow_requests.push_back({0, 1, 0});
         },
         idle, 0},
        {"a movie in the level flow blocks it",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.play.game.game.flow_requests.push_back({8, 1, 0});
         },
         idle, 0},
        {"a fade in the level flow does not",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.play.game.game.flow_requests.push_back({3, 16, 0});
         },
         {"return", "pause 0", "stamp"}, 3},
        {"the menu coming back takes the decision's place",
         [](WatchSetup& s) {
             s.in.decision.pressed = kWatchStart;
             s.calls.comes_back = true;
         },
         {"return", "stamp"}, 3},
        {"a menu-mode request opens the pause menu with its value",
         [](WatchSetup&) { push_menu_mode_request(14); },
         {"return", "media", "pause 14", "stamp"}, 3},
        {"a menu-mode request without the pause state",
         [](WatchSetup& s) {
             s.in.pause_state = false;
             push_menu_mode_request(14);
         },
         idle, 0},
        {"the slideshow, then a menu-mode request popped in the same run",
         [](WatchSetup&) {
             push_slideshow_request(0);
             push_menu_mode_request(5);
         },
         {"return", "media", "slideshow 0", "mode 7", "stamp"}, 7},
        {"a media request's slideshow is entered in the same run",
         [](WatchSetup& s) { s.play.game.game.flow_requests.push_back({7, 0, 0}); },
         {"return", "media", "slideshow 1", "mode 7", "stamp"}, 7},
        {"a media request's menu mode",
         [](WatchSetup& s) { s.play.game.game.flow_requests.push_back({9, 2, 0}); },
         {"return", "media", "pause 2", "stamp"}, 3},
        {"the save prompt opens freeze kind 5",
         [](WatchSetup& s) { s.calls.save_answer = 1; },
         {"return", "media", "save check", "save prompt", "freeze 5 0", "stamp"}, 4},
        {"no card (2) opens no prompt", [](WatchSetup& s) { s.calls.save_answer = 2; }, idle, 0},
        {"a run that started in another mode hands nothing to the interaction",
         [](WatchSetup& s) { s.in.started_in_game = false; }, {"return", "media", "save check", "stamp"}, 0},
    };
    for (const Case& c : cases) {
        watch_drain_front_end();
        WatchSetup s;
        c.set(s);
        s.run();
        EXPECT_EQ(s.calls.log, c.want) << c.label;
        EXPECT_EQ(s.calls.current, c.mode) << c.label;
        EXPECT_EQ(pop_front_end_request(), std::nullopt) << c.label << ": the queue was emptied";
    }
    watch_drain_front_end();
}

// A menu opened by the decision leaves the front-end requests for a later
// run; the slideshow's line, state and menu-mode word.
TEST(MenuWatch, TheSlideshowEntersModeSevenAndAnOpenMenuLeavesTheQueue) {
    watch_drain_front_end();
    WatchSetup opened;
    opened.in.decision.pressed = kWatchStart;
    push_slideshow_request(1);
    opened.run();
    EXPECT_EQ(opened.calls.current, 3);
    EXPECT_EQ(opened.rt.slideshow, std::nullopt);
    EXPECT_EQ(pop_front_end_request(), (FrontEndRequest{0, 1})) << "left in the queue";

    for (const uint8_t black : {uint8_t{0}, uint8_t{1}, uint8_t{0x80}}) {
        WatchSetup s;
        s.rt.slideshow = Slideshow{9};
        push_slideshow_request(black);
        s.run();
        EXPECT_EQ(s.rt.slideshow, Slideshow{black}) << int(black) << ": the new state replaces the old";
        EXPECT_EQ(s.play.menu_mode_word, 7u);
        EXPECT_EQ(s.out, fmt::format("menus: frame 41: EnterSlideshowMode: mode 7 (FadeToBlack(8){})\n",
                                     black != 0 ? " over black" : ""));
    }
    // Without the menus' record the mode still changes.
    WatchSetup bare;
    push_slideshow_request(0);
    watch_run(bare.play, nullptr, bare.menu, bare.in, bare.calls, bare.media, bare.vendors, bare.out);
    EXPECT_EQ(bare.calls.current, 7);
    watch_drain_front_end();
}

// A headless run of the watch over 600 scripted ticks, with the menus it
// opens closing after a while as the driver would run them: Start, Select,
// a quit prompt in phase 22, a scene that blocks, media requests of the level
// flow, front-end requests from elsewhere and a save prompt. Each tick's
// digest covers the mode, the runs in it, the menu-mode word, the level
// flow, the calls and the lines; two runs agree and the digests are pinned.
struct WatchHeadlessRun {
    std::vector<uint64_t> digests;
    std::string lines;
    std::vector<std::string> log;
};

WatchHeadlessRun watch_headless_run() {
    watch_drain_front_end();
    WatchSetup s;
    s.in.ring = true;
    uint8_t last_mode = 0;
    uint32_t frames_in_mode = 0;
    uint32_t held_for = 0;  // runs the open menu has been up
    WatchHeadlessRun run;
    for (uint64_t t = 0; t < 600; ++t) {
        s.play.game.tick.frame = 2000 + t;
        s.in.frame = t;
        // The script: Start every 97 ticks, Select at 150, phase 22 from 300
        // to 305, a scene hand-off from 400 to 420, media requests at 200 and
        // 450, front-end requests from elsewhere at 330, the card's answer
        // from 520 to 521.
        s.in.decision = watch_free_decision((t % 97 == 0 ? kWatchStart : 0) | (t == 150 ? kWatchSelect : 0));
        s.in.decision.frames_in_mode = frames_in_mode;
        s.in.decision.hero_phase = t >= 300 && t <= 305 ? 22 : 0;
        if (t == 300) s.in.decision.pressed |= kWatchStart;
        if (t == 400) s.play.hand_offs.push_back({1, 0, 0, 0});
        if (t == 410) s.in.decision.pressed |= kWatchStart;
        if (t == 420) s.play.hand_offs.clear();
        if (t == 200) s.play.game.game.flow_requests = {{7, 0, 0}, {3, 16, 0}};
        if (t == 450) s.play.game.game.flow_requests.push_back({9, 6, 0});
        if (t == 330) {
            push_menu_mode_request(14);
            push_slideshow_request(1);
        }
        s.calls.save_answer = t >= 520 && t <= 521 ? 1 : 0;
        s.in.item_chosen = t % 61 == 0 ? 1 : 0;
        s.out.clear();
        // An open menu closes in its 25th run, and the watch runs in that
        // same run, which did not start in mode 0.
        const bool started_in_game = s.calls.current == 0;
        if (!started_in_game && ++held_for == 25) {
            s.calls.current = 0;
            std::erase_if(s.play.game.game.flow_requests, [](const game::FlowRequest& r) { return r.kind == 3; });
        }
        if (s.calls.current == 0) {
            s.in.started_in_game = started_in_game;
            s.run();
            held_for = 0;
        }
        frames_in_mode = s.calls.current == last_mode ? frames_in_mode + 1 : 0;
        last_mode = s.calls.current;
        run.lines += s.out;
        game::Digest d;
        d.add(s.calls.current, frames_in_mode, s.play.menu_mode_word, s.play.game.game.flow_requests.size(),
              s.play.hand_offs.size(), s.calls.log.size(), s.out, s.rt.slideshow.has_value());
        if (!s.calls.log.empty()) d.add(s.calls.log.back());
        run.digests.push_back(d.finish());
    }
    run.log = s.calls.log;
    watch_drain_front_end();
    return run;
}

const game::test::GoldenDigests kWatchHeadlessGoldens[] = {
    {"MenuWatch.ScriptedTicks", 600, 0xb88cf543eb387a20,
     {0x26a9333dbae366a6, 0x45a2fde30891ff34, 0x6d26741d3468639d, 0x603b93f8ab2caaa5, 0xc462833f8d874608,
      0x55911c8d4c877fa2, 0xc881a3a361a03c93, 0xa64f08e4273865b2, 0xd5b65ebc216044da, 0xf4e097688da052cd,
      0xc04df959cfeac9a4}},
};

TEST(MenuWatch, AHeadlessRunOverScriptedTicksIsRepeatableAndPinned) {
    const WatchHeadlessRun a = watch_headless_run(), b = watch_headless_run();
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_EQ(a.log, b.log);
    EXPECT_TRUE(game::test::matches_golden(kWatchHeadlessGoldens, "MenuWatch.ScriptedTicks", a.digests));
    // What opened, in order: Start at 0 is too early, at 97 it opens the
    // menu; Select at 150; Start at 194; the slideshow of the level flow's
    // request in the run the menu closed (219); Start at 291 (the phase-22
    // Start at 300 finds the menu open); at 330 the menu-mode request and
    // then the slideshow, which takes the mode from the menu; Start at 388
    // (at 410 the scene blocks it); the level flow's menu mode at 450; Start
    // at 485; the save prompt at 520; Start at 582.
    std::vector<std::string> opened;
    for (const std::string& l : a.log)
        if (l.starts_with("pause") || l.starts_with("freeze") || l.starts_with("mode")) opened.push_back(l);
    EXPECT_EQ(opened, (std::vector<std::string>{"pause 0", "pause 10", "pause 0", "mode 7", "pause 0", "pause 14",
                                                "mode 7", "pause 0", "pause 6", "pause 0", "freeze 5 0",
                                                "pause 0"}));
    EXPECT_EQ(a.lines,
              "media: 7\n"
              "menus: frame 219: EnterSlideshowMode: mode 7 (FadeToBlack(8) over black)\n"
              "menus: frame 330: EnterSlideshowMode: mode 7 (FadeToBlack(8) over black)\n"
              "media: 9\n");
}

}  // namespace
}  // namespace qz::engine::menu_render
