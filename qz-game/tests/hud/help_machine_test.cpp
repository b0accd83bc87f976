// The help machine: voice-line files and their durations, the help events,
// the warm-up, a help text's stages with its voice line, the help logs and
// the level's help log table.
#include "qz-game/src/hud/help_machine.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_log_table.hpp"

namespace qz::game {
namespace {

using formats::testing::OverlaySectionSpec;

std::vector<uint8_t> vag_bytes(size_t length, uint32_t data_size, uint32_t rate, const char* magic = "VAGp") {
    std::vector<uint8_t> b(length, 0);
    for (size_t k = 0; k < 4 && k < length; ++k) b[k] = static_cast<uint8_t>(magic[k]);
    const auto be = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k)
            if (at + k < length) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    be(12, data_size);
    be(16, rate);
    return b;
}

TEST(VoiceLines, PathsByVoiceId) {
    struct Case {
        int32_t id;
        int32_t bank;
        uint32_t level;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {19999, 0, 3, std::nullopt},
        {20000, 0, 3, "levels/03/bindata/000.bin"},
        {20042, 1, 12, "levels/12/bindata/042.bin"},
        {30000, 0, 3, "global/help_audio/000.bin"},
        {30007, 2, 3, "global/help_audio/307.bin"},
        {39999, 0, 3, "global/help_audio/9999.bin"},
        {39999, 2, 3, "global/help_audio/10299.bin"},
        {40000, 0, 3, std::nullopt},
        {49999, 5, 3, std::nullopt},
        {50000, 0, 3, "global/vizod_boss_audio/000.bin"},
        {50000, 4, 3, "global/vizod_boss_audio/004.bin"},
        {50002, 1, 3, "global/vizod_boss_audio/013.bin"},
        {60000, 3, 3, "global/post_credits_audio/000.bin"},
        {60012, 0, 3, "global/post_credits_audio/012.bin"},
        {29999, 2, 17, "levels/17/bindata/9999.bin"},
        {59999, 5, 1, "global/vizod_boss_audio/59999.bin"},
        {-1, 0, 3, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(voice_line_path(c.id, c.bank, c.level), c.path) << c.id << " bank " << c.bank;
}

TEST(VoiceLines, VagDurations) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<uint64_t> ticks;
    };
    const Case cases[] = {
        {"47 bytes", vag_bytes(47, 0x1000, 44100), std::nullopt},
        {"48 bytes", vag_bytes(48, 0x1000, 44100), 10},  // 256 blocks of 28 samples: 9.75 ticks
        {"another magic", vag_bytes(64, 0x1000, 44100, "VAGi"), std::nullopt},
        {"sample rate 0", vag_bytes(64, 0x1000, 0), std::nullopt},
        {"no data", vag_bytes(64, 0, 22050), 0},
        {"part of a block", vag_bytes(64, 15, 22050), 0},
        {"one block", vag_bytes(64, 16, 1680), 1},
        {"exactly 60 ticks", vag_bytes(64, 16 * 3000, 1400), 3600},
        {"the largest size at 1 Hz", vag_bytes(64, 0xFFFFFFFF, 1), uint64_t{0x0FFFFFFF} * 1680},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(vag_duration_ticks(c.bytes), c.ticks) << c.name;
    // Against plainly written arithmetic: blocks of 28 samples at 60 ticks a second.
    for (uint32_t size : {16u, 4096u, 123457u, 0x7FFFFFF0u})
        for (uint32_t rate : {1u, 11025u, 44100u, 48000u, 0xFFFFFFFFu}) {
            const uint64_t samples = uint64_t{size / 16} * 28;
            const uint64_t want = (samples * 60 + rate - 1) / rate;
            EXPECT_EQ(vag_duration_ticks(vag_bytes(48, size, rate)), want) << size << " at " << rate;
        }
}

// A game state with a help table of entries (help id, voice number).
GameState help_game(std::vector<uint16_t> table) {
    GameState g = game_state_new();
    g.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(std::move(table));
    return g;
}

HelpTickInput tick_input(uint32_t play_time, bool dismiss = false) {
    HelpTickInput in;
    in.pad[1] = 30;
    in.pad[4] = dismiss ? 0x10 : 0;
    in.play_time = play_time;
    in.level = 35;  // bit 3 of the level mask
    in.options = {1, 1};
    return in;
}

TEST(HelpMachine, VoiceLoadAnswers) {
    struct Case {
        bool ok;
        uint64_t ticks;
        uint32_t timer, state, current;
        uint8_t busy;
    };
    const Case cases[] = {
        {true, 0, 1, kVoiceLoaded, 30001, 1},
        {true, 45, 45, kVoiceLoaded, 30001, 1},
        {true, uint64_t{1} << 40, UINT32_MAX, kVoiceLoaded, 30001, 1},
        {false, 45, 0, kVoiceIdle, 30000, 0},
    };
    for (const Case& c : cases) {
        GameState g = help_game({});
        HelpMachine m;
        g.help_state.talk_value = 30000;
        g.help_state.second_word = 30001;
        help_voice_step(g, m);
        ASSERT_EQ(m.voice_commands, std::vector<uint64_t>{voice_command(kVoiceCommandLoad, 30001)});
        ASSERT_EQ(g.help_state.talk_state, kVoiceLoadRequested);
        help_voice_loaded(g, m, c.ok, c.ticks);
        EXPECT_EQ(m.voice_timer, c.timer) << c.ticks;
        EXPECT_EQ(g.help_state.talk_state, c.state);
        EXPECT_EQ(g.help_state.talk_value, c.current);
        EXPECT_EQ(g.help_state.busy, c.busy);
    }
}

TEST(HelpMachine, VoicePlayerStopsAPlayingLineForANewOne) {
    GameState g = help_game({});
    HelpMachine m;
    HelpState& h = g.help_state;
    h.talk_value = 30001;
    h.talk_state = kVoicePlaying;
    h.busy = 1;
    m.voice_timer = 3;
    h.second_word = 30002;
    help_voice_step(g, m);  // timer 3 -> 2, still playing: the pending line asks for a stop
    EXPECT_EQ(h.talk_state, kVoiceStopRequested);
    EXPECT_EQ(h.second_word, 30002);
    help_voice_step(g, m);  // the stop is queued, then the new line is loaded
    EXPECT_EQ(m.voice_commands, (std::vector<uint64_t>{voice_command(kVoiceCommandStop, 0),
                                                       voice_command(kVoiceCommandLoad, 30002)}));
    EXPECT_EQ(h.talk_value, 30002u);
    EXPECT_EQ(m.previous_voice, 30001);
    EXPECT_EQ(h.second_word, -1);
    // A line that plays out: the timer's last tick finishes it.
    h.talk_state = kVoicePlaying;
    m.voice_timer = 1;
    help_voice_step(g, m);
    EXPECT_EQ(h.talk_state, kVoiceFinished);
    EXPECT_EQ(h.busy, 0);
}

TEST(HelpMachine, EventsAcceptOrRefuseRequestsAndRecordTheSecondLog) {
    struct Case {
        const char* name;
        HelpMachineEvent event;
        void (*setup)(GameState&);
        bool accepted;
    };
    const Case cases[] = {
        {"accepted", {0, 7, 3}, [](GameState&) {}, true},
        {"index 147 is the last", {0, 7, 147}, [](GameState&) {}, true},
        {"index 148", {0, 7, 148}, [](GameState&) {}, false},
        {"a stage runs", {0, 7, 3}, [](GameState& g) { g.help_state.open = 2; }, false},
        {"a request pending", {0, 7, 3}, [](GameState& g) { g.help_state.reset_word = 9; }, false},
        {"a voice pending", {0, 7, 3}, [](GameState& g) { g.help_state.second_word = 30001; }, false},
        {"a voice playing", {0, 7, 3}, [](GameState& g) { g.help_state.busy = 1; }, false},
        {"the log entry disabled", {0, 7, 3},
         [](GameState& g) { set_help_log_entry(g.help_state, 3, {0, -1, 0}); }, false},
    };
    for (const Case& c : cases) {
        GameState g = help_game({7, 1, 8, 2});
        c.setup(g);
        HelpMachine m;
        m.events = {c.event};
        help_events_apply(g, m);
        EXPECT_TRUE(m.events.empty()) << c.name;
        EXPECT_EQ(g.help_state.reset_word == 7, c.accepted) << c.name;
        EXPECT_EQ(g.help_state.queue.count, c.accepted ? 1 : 0) << c.name;
        if (c.accepted) {
            EXPECT_EQ(g.help_state.pending_index, c.event.index) << c.name;
        }
    }

    // Kinds 1 and 2 on the second log: 10 minutes of play at level 35.
    GameState g = help_game({});
    HelpMachine m;
    m.level = 35;
    m.play_time = 36000;
    set_second_log_entry(g.help_state, 5, {0x10, 2, 70});
    set_second_log_entry(g.help_state, 6, {0, -1, 0});
    m.events = {{1, -1, 5}, {1, -1, 6}, {2, -1, 7}, {1, -1, 36}};
    help_events_apply(g, m);
    EXPECT_EQ(second_log_entry(g.help_state, 5), (ProgressRecord{int32_t(0x80000018u), 3, 70}));
    EXPECT_EQ(second_log_entry(g.help_state, 6), (ProgressRecord{int32_t(0x80000008u), -1, 60}))
        << "a disabled entry is recorded but not counted";
    EXPECT_EQ(second_log_entry(g.help_state, 7), (ProgressRecord{int32_t(0x80000008u), 0, 60}));
}

TEST(HelpMachine, WarmUpHoldsTheMachineUntilItsCounterReaches120) {
    GameState g = help_game({7, 1});
    HelpMachine m;
    HelpTickInput quiet = tick_input(0);
    quiet.pad[1] = 15;
    for (int t = 0; t < 200; ++t) help_stage_step(g, m, quiet);
    EXPECT_EQ(m.warm_up_counter, 0) << "a warm-up byte of 15 never starts it";
    const HelpTickInput in = tick_input(0);
    help_stage_step(g, m, in);
    EXPECT_EQ(m.warm_up_counter, 2);
    int ticks = 1;
    while (m.warm_up_done == 0 && ticks < 1000) {
        g.help_state.reset_word = 7;  // dropped while the warm-up runs
        help_stage_step(g, m, in);
        ++ticks;
    }
    EXPECT_EQ(ticks, 119);
    EXPECT_EQ(m.warm_up_counter, 120);
    EXPECT_EQ(g.help_state.reset_word, -1);
    EXPECT_EQ(g.help_state.open, 0);
    g.help_state.reset_word = 7;
    help_stage_step(g, m, in);
    EXPECT_EQ(g.help_state.open, 1) << "the first tick after the warm-up opens the text";
}

std::string fmt_event(uint32_t t, uint64_t c) {
    const std::string at = std::to_string(t) + " ";
    switch (voice_command_kind(c)) {
    case kVoiceCommandLoad: return at + "load " + std::to_string(voice_command_id(c));
    case kVoiceCommandPlay: return at + "play " + std::to_string(c & 0x100);
    default: return at + "stop";
    }
}

// The machine after its warm-up, with a request for help id 7 (voice 1)
// pending at help-log index 4.
struct HelpRun {
    GameState g = help_game({5, 0xFFFF, 7, 1});
    HelpMachine m;
    HelpRun() {
        m.warm_up_done = 1;
        g.help_state.reset_word = 7;
        g.help_state.pending_index = 4;
    }
};

TEST(HelpMachine, AHelpTextWithItsVoiceLineRunsThroughTheStages) {
    // The second option byte (speak the texts) makes the line audible.
    for (const uint8_t speak : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(int{speak});
        HelpRun r;
        HelpState& h = r.g.help_state;
        std::vector<std::string> events;
        bool answered = false;
        uint32_t t = 0;
        for (; t < 600; ++t) {
            const uint8_t before = h.open;
            HelpTickInput in = tick_input(6000 + t);
            in.options = {1, speak};
            help_frame_step(r.g, r.m, in);
            for (const uint64_t c : std::exchange(r.m.voice_commands, {})) {
                events.push_back(fmt_event(t, c));
                if (voice_command_kind(c) == kVoiceCommandLoad) {
                    help_voice_loaded(r.g, r.m, true, 30);
                    answered = true;
                }
            }
            if (h.open != before) events.push_back(std::to_string(t) + " stage " + std::to_string(h.open));
            if (h.open == 0 && before != 0) break;
        }
        EXPECT_TRUE(answered);
        EXPECT_EQ(h.entry_index, 3u);
        EXPECT_EQ(r.m.opened, std::vector<uint64_t>{uint64_t{1} << 32});
        EXPECT_EQ(r.m.text_box, (std::array<int32_t, 6>{10, 5, 256, 356, 8, 8}));
        // Stage 1 queues voice 30001, the player loads it the next tick; stage
        // 2 waits 24 ticks, stage 3 8, stage 4 4, then the line plays (audible when spoken)
        // for its 30 ticks; stage 5 holds the text 420 ticks, stage 6 4, stage 7 8.
        const std::vector<std::string> want = {
            "0 stage 1",      "2 load 30001", "6 stage 2",  "30 stage 3", "38 stage 4",
            speak ? "42 play 256" : "42 play 0",
            "42 stage 5",     "462 stage 6",  "466 stage 7", "474 stage 0",
        };
        EXPECT_EQ(events, want);
        EXPECT_EQ(h.talk_state, kVoiceFinished);
        EXPECT_EQ(h.kind, 0u);
        // The entry was recorded once, at stage 5's end: level 35 and bit 31,
        // 6462 ticks of play (10 units).
        EXPECT_EQ(help_log_entry(h, 4), (ProgressRecord{int32_t(0x80000008u), 0, 10}));
    }
}

TEST(HelpMachine, StageFourPlaysOnlyTheTextsOwnLoadedLine) {
    // Loaded as the text's line, the line plays as stage 4 ends; when the
    // loaded line is another's by then (its voice word changed), nothing
    // plays and the text goes on to stage 5 all the same.
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own);
        HelpRun r;
        HelpState& h = r.g.help_state;
        std::vector<uint64_t> plays;
        for (uint32_t t = 0; t <= 42; ++t) {
            if (t == 41 && !own) h.talk_value = 0;
            HelpTickInput in = tick_input(6000 + t);
            in.options = {1, 1};
            help_frame_step(r.g, r.m, in);
            for (const uint64_t c : std::exchange(r.m.voice_commands, {})) {
                if (voice_command_kind(c) == kVoiceCommandLoad) help_voice_loaded(r.g, r.m, true, 30);
                if ((c & 0xFF) == kVoiceCommandPlay) plays.push_back(c);
            }
        }
        EXPECT_EQ(h.open, 5);
        EXPECT_EQ(plays, own ? std::vector<uint64_t>{voice_command(kVoiceCommandPlay | 0x100, 0)}
                             : std::vector<uint64_t>{});
        EXPECT_EQ(h.talk_state, own ? kVoicePlaying : kVoiceLoaded);
    }
}

TEST(HelpMachine, TheLinePlaysForItsDurationInTicks) {
    // The loaded duration (at least 1) counts down one a tick from the play.
    struct Case {
        uint32_t duration, ticks;
    };
    for (const Case& c : {Case{30, 30}, Case{2, 2}, Case{1, 1}, Case{0, 1}}) {
        HelpRun r;
        HelpState& h = r.g.help_state;
        uint32_t playing = 0;
        for (uint32_t t = 0; t < 200; ++t) {
            help_frame_step(r.g, r.m, tick_input(6000 + t));
            for (const uint64_t cmd : std::exchange(r.m.voice_commands, {}))
                if (voice_command_kind(cmd) == kVoiceCommandLoad) help_voice_loaded(r.g, r.m, true, c.duration);
            if (h.talk_state == kVoicePlaying) ++playing;
        }
        EXPECT_EQ(playing, c.ticks) << c.duration;
        EXPECT_EQ(h.talk_state, kVoiceFinished) << c.duration;
    }
}

TEST(HelpMachine, TheMessageSlotIsGivenInStagesOneToFiveAndSeven) {
    HelpRun r;
    HelpState& h = r.g.help_state;
    r.m.keep = 1;  // the text ends held in stage 8
    std::map<uint8_t, std::set<uint8_t>> given;  // stage -> the slot values seen
    for (uint32_t t = 0; t < 600 && h.open != 8; ++t) {
        const uint8_t stage = h.open;
        help_frame_step(r.g, r.m, tick_input(6000 + t));
        for (const uint64_t cmd : std::exchange(r.m.voice_commands, {}))
            if (voice_command_kind(cmd) == kVoiceCommandLoad) help_voice_loaded(r.g, r.m, true, 30);
        given[stage].insert(r.m.message_slot_5);
    }
    ASSERT_EQ(h.open, 8);
    EXPECT_EQ(r.m.ticks_in_stage, 0u) << "stage 8 starts its count at 0";
    help_frame_step(r.g, r.m, tick_input(7000));
    given[8].insert(r.m.message_slot_5);
    const std::map<uint8_t, std::set<uint8_t>> want = {{0, {0}}, {1, {1}}, {2, {1}}, {3, {1}}, {4, {1}},
                                                       {5, {1}}, {6, {0}}, {7, {1}}, {8, {0}}};
    EXPECT_EQ(given, want);
}

TEST(HelpMachine, StageSevenAsksTheTextsUnfinishedLineToStop) {
    // The line playing (or in any state but 6 and finished) when the text,
    // dismissed in stage 5, reaches stage 7: a stop is asked for.
    struct Case {
        uint32_t state, after;
    };
    for (const Case& c : {Case{kVoicePlaying, kVoiceStopRequested}, Case{kVoiceLoaded, kVoiceStopRequested},
                          Case{6, 6}, Case{kVoiceFinished, kVoiceFinished}}) {
        SCOPED_TRACE(c.state);
        HelpRun r;
        HelpState& h = r.g.help_state;
        uint32_t t = 0;
        for (; t <= 42; ++t) {
            help_frame_step(r.g, r.m, tick_input(6000 + t));
            for (const uint64_t cmd : std::exchange(r.m.voice_commands, {}))
                if (voice_command_kind(cmd) == kVoiceCommandLoad) help_voice_loaded(r.g, r.m, true, 30);
        }
        ASSERT_EQ(h.open, 5);
        h.talk_state = c.state;
        help_frame_step(r.g, r.m, tick_input(6000 + t++, true));
        while (h.open != 7 && t < 60) help_frame_step(r.g, r.m, tick_input(6000 + t++));
        ASSERT_EQ(h.open, 7);
        EXPECT_EQ(h.talk_state, c.state) << "not before stage 7 runs";
        help_frame_step(r.g, r.m, tick_input(6000 + t));
        EXPECT_EQ(h.talk_state, c.after);
    }
}

TEST(HelpMachine, DismissingCutsTheStagesShort) {
    struct Case {
        const char* name;
        uint32_t dismiss_at;  // the tick of the dismiss press
        uint8_t stage_after;
        uint32_t count_after;
    };
    const Case cases[] = {
        {"in stage 1, its third tick", 3, 7, 5},  // 7 minus the two ticks before
        {"in stage 2", 10, 7, 0},
        {"in stage 3", 32, 7, 0},
        {"in stage 4, its second tick", 40, 6, 2},  // 3 minus the tick before
    };
    for (const Case& c : cases) {
        HelpRun r;
        for (uint32_t t = 0; t <= c.dismiss_at; ++t) {
            help_frame_step(r.g, r.m, tick_input(0, t == c.dismiss_at));
            for (const uint64_t cmd : std::exchange(r.m.voice_commands, {}))
                if (voice_command_kind(cmd) == kVoiceCommandLoad) help_voice_loaded(r.g, r.m, true, 30);
        }
        EXPECT_EQ(r.g.help_state.open, c.stage_after) << c.name;
        EXPECT_EQ(r.m.ticks_in_stage, c.count_after) << c.name;
        EXPECT_EQ(help_log_entry(r.g.help_state, 4).word, int32_t(0x80000008u)) << c.name << ": recorded";
    }
}

// A pending index past the 148-entry log (the help state is open to every
// writer) records nothing and does not stop the machine.
TEST(HelpMachine, APendingIndexPastTheLogRecordsNothing) {
    HelpRun r;
    r.g.help_state.pending_index = kHelpLogEntries;
    const auto area = r.g.help_state.area;
    for (uint32_t t = 0; t <= 10; ++t) help_frame_step(r.g, r.m, tick_input(0, t == 10));
    EXPECT_EQ(r.g.help_state.open, 7) << "dismissed and closed";
    EXPECT_EQ(r.g.help_state.area, area);
}

// A text layout that answers one size and keeps what it was asked.
struct FixedTextLayout final : HelpTextLayout {
    HelpTextSize size;
    std::vector<std::pair<uint16_t, HelpTextBox>> asked;
    HelpTextSize help_text_size(uint16_t help_id, const HelpTextBox& box) override {
        asked.emplace_back(help_id, box);
        return size;
    }
};

// Opening a text lays it out only with the layout flag: the box is 10 wider
// than half the text's width and 5 higher than half its height, and moves
// up to 399 less the half height once that exceeds 43.
TEST(HelpMachine, OpeningATextLaysItOutWithTheLayoutFlag) {
    struct Case {
        uint8_t flag;
        int32_t width, height;
        std::array<int32_t, 6> box;
    };
    const Case cases[] = {
        {0, 100, 200, {10, 5, 256, 356, 8, 8}},   {1, 0, 0, {10, 5, 256, 356, 8, 8}},
        {1, 101, 60, {60, 35, 256, 356, 8, 8}},  {1, 40, 87, {30, 48, 256, 356, 8, 8}},
        {1, 40, 88, {30, 49, 256, 355, 8, 8}},   {1, 300, 150, {160, 80, 256, 324, 8, 8}},
    };
    for (const Case& c : cases) {
        HelpRun r;
        r.m.layout_flag = c.flag;
        FixedTextLayout layout;
        layout.size = {c.width, c.height};
        HelpTickInput in = tick_input(0);
        in.layout = &layout;
        help_stage_step(r.g, r.m, in);
        ASSERT_EQ(r.g.help_state.open, 1);
        EXPECT_EQ(r.m.text_box, c.box) << int{c.flag} << " " << c.width << " x " << c.height;
        if (c.flag == 1) {
            ASSERT_EQ(layout.asked.size(), 1u);
            EXPECT_EQ(layout.asked[0].first, 7) << "the active entry's help id";
            EXPECT_EQ(layout.asked[0].second, (HelpTextBox{240, 480, 44, 468, 256, 360, 16, 7}));
        } else {
            EXPECT_TRUE(layout.asked.empty());
        }
    }
    // Without a layout object the stand-in lays every text out empty.
    HelpRun r;
    r.m.layout_flag = 1;
    help_stage_step(r.g, r.m, tick_input(0));
    EXPECT_EQ(r.m.text_box, (std::array<int32_t, 6>{10, 5, 256, 356, 8, 8}));
}

// An odd-length help table: its last id has no voice word. Found in the
// last entry, it opens with that id laid out and no voice.
TEST(HelpMachine, TheLastIdOfAnOddTableOpens) {
    EXPECT_EQ(help_table_find(help_game({1, 0, 2, 0, 3, 0}).help_state, 3), std::optional<uint32_t>{2});
    EXPECT_EQ(help_table_find(help_game({1, 0, 2, 0, 3}).help_state, 3), std::optional<uint32_t>{2});
    EXPECT_EQ(help_table_find(help_game({1, 0, 2, 0, 3}).help_state, 0), std::optional<uint32_t>{});
    EXPECT_EQ(help_table_find(help_game({1, 0, 2, 0, 3}).help_state, 4), std::optional<uint32_t>{});
    HelpRun r;
    r.g = help_game({5, 0xFFFF, 9});
    r.g.help_state.reset_word = 9;
    r.m.layout_flag = 1;
    FixedTextLayout layout;
    HelpTickInput in = tick_input(0);
    in.layout = &layout;
    help_stage_step(r.g, r.m, in);
    EXPECT_EQ(r.g.help_state.open, 1);
    EXPECT_EQ(r.g.help_state.kind, 1u);
    EXPECT_EQ(r.g.help_state.entry_index, 3u);
    EXPECT_EQ(r.g.help_state.reset_word, -1) << "the request taken";
    ASSERT_EQ(layout.asked.size(), 1u);
    EXPECT_EQ(layout.asked[0].first, 9);
    // Found in the first entry, its id is the table's first word.
    HelpRun first;
    first.g = help_game({9, 0xFFFF, 5});
    first.g.help_state.reset_word = 9;
    first.m.layout_flag = 1;
    FixedTextLayout first_layout;
    in.layout = &first_layout;
    help_stage_step(first.g, first.m, in);
    EXPECT_EQ(first.g.help_state.entry_index, 1u);
    ASSERT_EQ(first_layout.asked.size(), 1u);
    EXPECT_EQ(first_layout.asked[0].first, 9);
}

// Stage 8 holds the text while the keep byte is set; without it the entry
// waits out the repeat delay and opens once more, and on its next pass is
// recorded with its shown count raised (an entry no longer active is
// recorded without counting).
TEST(HelpMachine, StageEightRepeatsOnceThenRecordsTheCount) {
    const auto in_stage_8 = [](HelpRun& r, uint32_t kind, uint8_t keep, uint8_t repeats, int32_t delay) {
        r.g.help_state.reset_word = -1;
        r.g.help_state.open = 8;
        r.g.help_state.kind = kind;
        r.g.help_state.entry_index = 3;
        r.m.warm_up_done = 1;
        r.m.keep = keep;
        r.m.repeat_count = repeats;
        r.m.repeat_delay = delay;
    };
    // Kept: it stays, nothing recorded.
    {
        HelpRun r;
        in_stage_8(r, 1, 1, 0, 0);
        for (int t = 0; t < 5; ++t) help_stage_step(r.g, r.m, tick_input(6000));
        EXPECT_EQ(r.g.help_state.open, 8);
        EXPECT_EQ(help_log_entry(r.g.help_state, 4), ProgressRecord{});
    }
    // The delay counts down by one a tick, then the text opens again.
    {
        HelpRun r;
        in_stage_8(r, 1, 0, 0, 2);
        help_stage_step(r.g, r.m, tick_input(6000));
        EXPECT_EQ(r.m.repeat_delay, 1);
        help_stage_step(r.g, r.m, tick_input(6000));
        EXPECT_EQ(r.m.repeat_delay, 0);
        EXPECT_EQ(r.g.help_state.open, 8);
        EXPECT_TRUE(r.m.opened.empty());
        help_stage_step(r.g, r.m, tick_input(6000));
        EXPECT_EQ(r.g.help_state.open, 1);
        EXPECT_EQ(r.m.ticks_in_stage, 0u);
        EXPECT_EQ(r.m.repeat_count, 1);
        EXPECT_EQ(r.m.opened.size(), 1u);
        EXPECT_EQ(help_log_entry(r.g.help_state, 4), ProgressRecord{});
    }
    // The second pass: recorded and counted, unless the entry is disabled.
    struct Case {
        uint32_t kind;
        int16_t count_before, count_after;
    };
    for (const Case& c : {Case{1, 2, 3}, Case{1, -1, -1}, Case{0, 2, 2}}) {
        HelpRun r;
        set_help_log_entry(r.g.help_state, 4, ProgressRecord{0, c.count_before, 0});
        in_stage_8(r, c.kind, 0, 1, 0);
        help_stage_step(r.g, r.m, tick_input(6000));
        EXPECT_EQ(help_log_entry(r.g.help_state, 4), (ProgressRecord{int32_t(0x80000008u), c.count_after, 10}))
            << c.kind << " " << c.count_before;
        EXPECT_EQ(r.g.help_state.open, 0);
        EXPECT_EQ(r.g.help_state.kind, 0u);
        EXPECT_EQ(r.m.repeat_count, 0);
    }
}

// A take-over view holds the help: a running stage is moved to its way
// out, then stage 8 waits for the keep byte. The stage count is unsigned, so
// a stage-4 count past its end wraps and stage 6 leaves on the next tick.
TEST(HelpMachine, TheHoldMovesARunningStageOutAndKeepsItInStageEight) {
    struct Case {
        uint8_t stage;
        uint32_t count;
        uint8_t stage_after;
        uint32_t count_after;
        uint8_t stage_next;  // one tick later
    };
    const Case cases[] = {
        {0, 5, 8, 5, 8},          {1, 5, 7, 0, 7},          {2, 5, 7, 0, 7}, {3, 5, 7, 0, 7},
        {4, 2, 6, 2, 6},          {4, 4, 6, 0, 6},          {4, 1, 6, 3, 7}, {4, 7, 6, 0xFFFFFFFDu, 7},
        {5, 9, 6, 0, 6},          {6, 2, 6, 2, 6},          {7, 2, 7, 2, 7}, {8, 2, 8, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.stage) << " / " << c.count);
        HelpRun r;
        HelpMachine& m = r.g.help_machine;  // the hold works on the game state's machine
        m.warm_up_done = 1;
        r.g.help_state.open = c.stage;
        r.g.help_state.reset_word = 44;
        m.ticks_in_stage = c.count;
        help_hold(r.g);
        EXPECT_EQ(r.g.help_state.open, c.stage_after);
        EXPECT_EQ(m.ticks_in_stage, c.count_after);
        EXPECT_EQ(r.g.help_state.reset_word, c.stage == 0 ? -1 : 44);
        EXPECT_EQ(m.keep, 1);
        EXPECT_EQ(m.repeat_delay, 60);
        help_stage_step(r.g, m, tick_input(6000));
        EXPECT_EQ(r.g.help_state.open, c.stage_next);
    }
    // Held already: a second hold changes nothing.
    HelpRun r;
    HelpMachine& m = r.g.help_machine;
    m.keep = 1;
    m.repeat_delay = 12;
    r.g.help_state.open = 4;
    m.ticks_in_stage = 1;
    help_hold(r.g);
    EXPECT_EQ(r.g.help_state.open, 4);
    EXPECT_EQ(m.ticks_in_stage, 1u);
    EXPECT_EQ(m.repeat_delay, 12);
}

TEST(HelpMachine, BlockedValueHoldsStageZero) {
    HelpRun r;
    HelpTickInput in = tick_input(0);
    in.blocked = 1;
    help_frame_step(r.g, r.m, in);
    EXPECT_EQ(r.g.help_state.open, 0);
    EXPECT_EQ(r.g.help_state.reset_word, -1) << "the pending request is dropped";
    EXPECT_EQ(r.m.active_this_tick, 0);
}

TEST(HelpMachine, OnlyAnActiveTickGivesTheMessageSlotItsText) {
    // Stage 1 is active; the tick after it is held (blocked, or in a fresh
    // warm-up) and must not leave the slot's text asked for.
    for (const bool warm_up : {false, true}) {
        HelpRun r;
        help_frame_step(r.g, r.m, tick_input(0));  // stage 0 opens the text
        help_frame_step(r.g, r.m, tick_input(0));  // stage 1
        ASSERT_EQ(r.m.message_slot_5, 1) << warm_up;
        HelpTickInput held = tick_input(0);
        if (warm_up) {
            r.m.warm_up_done = 0;
        } else {
            held.blocked = 1;
        }
        help_frame_step(r.g, r.m, held);
        EXPECT_EQ(r.m.message_slot_5, 0) << (warm_up ? "warm-up" : "blocked");
    }
}

TEST(HelpMachine, LogSaveCopiesOnlyWhatDiffers) {
    GameState g = help_game({});
    StartState start;
    EXPECT_FALSE(help_log_save(g, start)) << "all zero on both sides";
    // The first and the last record of each of the three parts.
    set_help_log_entry(g.help_state, 0, {4, 5, 6});
    set_help_log_entry(g.help_state, 147, {int32_t(0x80000001u), 2, 3});
    set_second_log_entry(g.help_state, 0, {7, 8, 9});
    set_second_log_entry(g.help_state, 35, {1, 1, 1});
    g.help_state.area[1472] = 0x34;               // the first record of the 296-byte block
    g.help_state.area[1472 + 8 * 36 + 7] = 0x12;  // the last record of the 296-byte block
    g.help_state.queue.count = 1;
    g.help_state.queue.entries[0] = 9;
    EXPECT_TRUE(help_log_save(g, start));
    EXPECT_EQ(start.records_16[0], (ProgressRecord{4, 5, 6}));
    EXPECT_EQ(start.records_16[147], (ProgressRecord{int32_t(0x80000001u), 2, 3}));
    EXPECT_EQ(start.records_17[0], (ProgressRecord{7, 8, 9}));
    EXPECT_EQ(start.records_18[0].word, 0x34);
    EXPECT_EQ(start.records_17[35], (ProgressRecord{1, 1, 1}));
    EXPECT_EQ(start.records_18[36].second, 0x1200);
    EXPECT_EQ(start.word_1011, 1);
    EXPECT_EQ(start.bytes_1010[0], 9);
    EXPECT_FALSE(help_log_save(g, start));
    // Loaded back into a fresh help block, the same bytes come out.
    GameState back = help_game({});
    help_log_load(start, back);
    EXPECT_EQ(back.help_state.area, g.help_state.area);
    EXPECT_EQ(back.help_state.queue, g.help_state.queue);
}

// ---- The help log table ------------------------------------------------------

std::vector<uint8_t> table_words(uint32_t entries, uint16_t first) {
    std::vector<uint8_t> b;
    for (uint32_t i = 0; i < entries; ++i)
        for (uint16_t v : {uint16_t(first + i), uint16_t(0x8000 + i)}) {
            b.push_back(static_cast<uint8_t>(v & 0xFF));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    return b;
}

// Seven sections; the code (section 6) has one routine that forms the
// table's address; the table has `entries` entries at `table_at`.
std::vector<uint8_t> help_overlay(uint32_t table_at, uint32_t entries, uint16_t first) {
    using namespace formats::testing;
    const uint32_t words[] = {
        0x03E00008, kMipsNop,  // the end of a routine before
        0x27BDFFF0,            // addiu sp, sp, -16
        mips_lui(8, mips_hi_of(table_at)), mips_addiu(8, 8, table_at & 0xFFFF), mips_lw(9, 8, 0),
        0x00094880, 0x01284821, 0x000948C2, 0x01094823, 0x03E00008, 0x27BD0010,
        0x27BDFFF0, 0x03E00008, 0x27BD0010,
    };
    std::vector<OverlaySectionSpec> s;
    for (uint32_t k = 0; k < 6; ++k) s.push_back({0x1C0000 + 0x1000 * k, std::vector<uint8_t>(16, uint8_t(k)), 1});
    s[0] = {table_at, table_words(entries, first), 1};
    s.push_back({0x2B0000, word_bytes(words), 1});
    return overlay_file(s);
}

TEST(HelpLogTable, ReadAtTheReferenceOrTheTranslatedAddress) {
    const std::vector<uint8_t> level1 = help_overlay(kHelpLogTableAddress, 150, 100);
    const std::vector<uint8_t> moved = help_overlay(0x17A000, 150, 300);
    const std::vector<uint8_t> short_table = help_overlay(kHelpLogTableAddress, 40, 500);
    const std::vector<uint8_t> garbage = {1, 2, 3};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* level;
        const std::vector<uint8_t>* reference;
        size_t entries;
        uint16_t first;
    };
    const Case cases[] = {
        {"level 1 itself", &level1, &level1, 150, 100},
        {"level 1 without a reference", &level1, nullptr, 150, 100},
        {"moved: found through the code", &moved, &level1, 150, 300},
        {"moved without a reference: read at the reference address", &moved, nullptr, 0, 0},
        {"a section that ends 40 entries on", &short_table, nullptr, 40, 500},
        {"a reference that does not parse", &level1, &garbage, 150, 100},
        {"an overlay that does not parse", &garbage, &level1, 0, 0},
    };
    for (const Case& c : cases) {
        std::optional<std::span<const uint8_t>> ref;
        if (c.reference) ref = std::span<const uint8_t>(*c.reference);
        const std::vector<uint16_t> t = read_help_log_table(*c.level, ref);
        ASSERT_EQ(t.size(), 2 * c.entries) << c.name;
        if (c.entries == 0) continue;
        EXPECT_EQ(t[0], c.first) << c.name;
        EXPECT_EQ(t[1], 0x8000) << c.name;
        EXPECT_EQ(t[2 * c.entries - 2], uint16_t(c.first + c.entries - 1)) << c.name;
    }
}

TEST(HelpMachineDeathTest, AHelpLogIndexOf148Stops) {
    HelpState h = help_state_new();
    EXPECT_DEATH(set_help_log_entry(h, 148, {}), "index out of bounds");
    EXPECT_DEATH((void)help_log_entry(h, 148), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
