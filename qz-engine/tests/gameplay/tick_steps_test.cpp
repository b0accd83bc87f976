// The progress exchange of the tick: the game writes applied to the progress
// record and logged, the item gifts, the bolt count and the cheat toggle,
// also over headless ticks of the gameplay plug-in.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/respawn.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/help_voice.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-engine/tests/support/tick_steps_rig.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/reload_level.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/voice_audio_fakes.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
using namespace qz::platform;
using namespace std::chrono_literals;
using game::ProgressChange;
using game::ProgressKind;
using K = ProgressKind;

// The argument order follows how the cases read, not the field order of ProgressChange. The index
// names the flag, item or level, small carries a byte, value a 32-bit word, and extra a second
// index: write(K::GoldBolt, 2, 0, 0, 3) is bolt 3 of level 2.
ProgressChange write(K kind, uint64_t index, uint8_t small = 0, int32_t value = 0, uint64_t extra = 0) {
    return ProgressChange{kind, small, value, index, extra};
}

// Deletes and rewrites the folder, so files of an earlier run cannot leak in. Two tests must not
// share a name, or one would remove the other's files. The overlays list decides for which levels
// item tables can be found.
fs::path item_folder(const std::string& name, std::vector<uint32_t> overlays = {0, 1}) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "progress-exchange" / name;
    fs::remove_all(root);
    test_support::StartStateFiles files;
    files.overlay_levels = std::move(overlays);
    test_support::write_start_state_files(root, files);
    return root;
}

// Pairs the last accepted index of a kind with the first refused one, such as 127 and 128 for
// flags. A refused write must leave the record alone yet still have its text, since the log shows
// what was queued and not what took effect.
TEST(GameWrites, AppliedWithinTheirRangesAndPrinted) {
    game::StartState base;
    base.levels[3].flags_3008[0] = 0xF3;  // cache 1 at 15, cache 2 at 3
    struct Case {
        ProgressChange w;
        std::string printed;
        std::function<void(game::StartState&)> expect;  // none: nothing changes
    };
    // A dig counts up the four-bit counter of its cache: cache c sits in byte (c - 1) / 2, odd
    // caches in the high half. Cache 2 of level 3 takes 0xF3 to 0xF4 and cache 32 is the low half
    // of byte 15. Caches 0 and 33 are out of range, and a counter at 15 stays there, as a carry
    // would spill out of its four bits.
    const std::vector<Case> cases = {
        {write(K::Flag, 127, 9), "Flag(127, 9)", [](auto& s) { s.progress_bytes[127] = 9; }},
        {write(K::Flag, 128, 9), "Flag(128, 9)", nullptr},
        {write(K::Flag, 0x8000005b, 1), "Flag(2147483739, 1)", nullptr},
        {write(K::Flag, 0xffffffffffffffff, 1), "Flag(18446744073709551615, 1)", nullptr},
        {write(K::ClearFlag, 0), "ClearFlag(0)", nullptr},
        {write(K::GoldWeapon, 39), "GoldWeapon(39)", [](auto& s) { s.gold_weapon_flags[39] = 1; }},
        {write(K::GoldWeapon, 40), "GoldWeapon(40)", nullptr},
        {write(K::UnlockPlanet, 4), "UnlockPlanet(4)",
         [](auto& s) {
             // Unlocking sets the flag and also enters the planet in the order list; with nothing
             // unlocked before, 4 lands in entry 0.
             s.planet_flags[4] = 1;
             s.planet_order[0] = 4;
         }},
        {write(K::UnlockPlanet, 20), "UnlockPlanet(20)", nullptr},
        {write(K::Talked, 120, 0, 77), "Talked(120, 77)", [](auto& s) { s.interaction_records[120][0] = 77; }},
        {write(K::Talked, 121, 0, 77), "Talked(121, 77)", nullptr},
        {write(K::GoldBolt, 2, 0, 0, 3), "GoldBolt { level: 2, index: 3 }", [](auto& s) { s.levels[2].gold_bolts[3] = 1; }},
        {write(K::GoldBolt, 2, 0, 0, 4), "GoldBolt { level: 2, index: 4 }", nullptr},
        {write(K::GoldBolt, 20, 0, 0, 0), "GoldBolt { level: 20, index: 0 }", nullptr},
        {write(K::GiveItem, 11, 1), "GiveItem { item: 11, equip: 1 }", nullptr},
        {write(K::SkillPoint, 31), "SkillPoint(31)", [](auto& s) { s.story_flags[31] = 1; }},
        {write(K::SkillPoint, 32), "SkillPoint(32)", nullptr},
        {write(K::Owned, 36, 1), "Owned(36, 1)", [](auto& s) { s.owned_items[36] = 1; }},
        {write(K::Owned, 37, 1), "Owned(37, 1)", nullptr},
        {write(K::Acquired, 0, 5), "Acquired(0, 5)", [](auto& s) { s.obtained_items[0] = 5; }},
        {write(K::Acquired, 37, 5), "Acquired(37, 5)", nullptr},
        {write(K::MaxHp, 0, 0, 12), "MaxHp(12)", [](auto& s) { s.word_19 = 12; }},
        {write(K::MetalDetectorDig, 3, 1), "MetalDetectorDig { level: 3, cache: 1 }", nullptr},  // a full nibble
        {write(K::MetalDetectorDig, 3, 2), "MetalDetectorDig { level: 3, cache: 2 }",
         [](auto& s) { s.levels[3].flags_3008[0] = 0xF4; }},
        {write(K::MetalDetectorDig, 3, 0), "MetalDetectorDig { level: 3, cache: 0 }", nullptr},
        {write(K::MetalDetectorDig, 3, 33), "MetalDetectorDig { level: 3, cache: 33 }", nullptr},
        {write(K::MetalDetectorDig, 4, 1), "MetalDetectorDig { level: 4, cache: 1 }",
         [](auto& s) { s.levels[4].flags_3008[0] = 0x10; }},
        {write(K::MetalDetectorDig, 4, 32), "MetalDetectorDig { level: 4, cache: 32 }",
         [](auto& s) { s.levels[4].flags_3008[15] = 0x01; }},
        {write(K::MetalDetectorDig, 20, 1), "MetalDetectorDig { level: 20, cache: 1 }", nullptr},
    };
    // Each case starts from a fresh copy of the base and compares the whole record, so a write
    // that also touches a neighbouring field fails too.
    for (const Case& c : cases) {
        game::StartState s = base;
        apply_game_write(s, c.w);
        game::StartState want = base;
        if (c.expect) c.expect(want);
        EXPECT_EQ(s, want) << c.printed;
        EXPECT_EQ(game_write_text(c.w), c.printed);
    }
}

// The write goes to the progress record first; the game state sees it once
// refresh_progress_snapshot has copied the record over. Skipping the refresh would leave the game
// reading the old counters.
TEST(GameWrites, ADigReachesTheMetalDetectorsMirrorBeforeTheNextTick) {
    game::StartState s;
    apply_game_write(s, write(K::MetalDetectorDig, 5, 3));
    game::GameState g;
    refresh_progress_snapshot(g, s);
    // The level list may be empty without a refresh, so its size is asserted before entry 5 is
    // read.
    ASSERT_GT(g.level_flags16.size(), 5u);
    EXPECT_EQ(g.level_flags16[5][1], 0x10) << "cache 3: the high nibble of the second byte";
}

// The queue is applied in two passes, plain writes and then gifts, while the log keeps the order
// in which they were queued. The note about a refused gift follows the lines of the writes.
TEST(GameWrites, AllAppliedBeforeTheGiftsThenLoggedInQueueOrder) {
    const fs::path root = item_folder("gifts");
    StartState start;
    HeroStatus status;
    game::GameState g;
    // The bolt count is not a queued write: it is copied from the game state to the record on each
    // call, here 75.
    g.bolts = 75;
    // The gift comes after every write: an Owned(11, 0) queued behind it does not undo it.
    g.change_log = {write(K::GiveItem, 11, 0), write(K::Owned, 11, 0), write(K::Flag, 5, 2), write(K::GiveItem, 37, 0)};
    // The last argument names the data folder and the start level whose overlay holds the item
    // tables; the ammo count of 40 for item 11 comes from there.
    const ProgressWrites done = apply_progress_writes(start, &status, g, 42, {root, 1});
    EXPECT_EQ(done.lines,
              "interact: tick 42: game write GiveItem { item: 11, equip: 0 }\n"
              "interact: tick 42: game write Owned(11, 0)\n"
              "interact: tick 42: game write Flag(5, 2)\n"
              "interact: tick 42: game write GiveItem { item: 37, equip: 0 }\n"
              "interact: GiveItem(37) not applied (no item tables or session)\n");
    EXPECT_TRUE(g.change_log.empty()) << "the queue is drained";
    // Item 11 ends up owned although Owned(11, 0) was queued behind the gift, because the gift
    // pass runs last.
    EXPECT_EQ(start.progress.owned_items[11], 1);
    EXPECT_EQ(start.progress.ammo[11], 40) << "the item tables of the start level";
    EXPECT_EQ(start.progress.progress_bytes[5], 2);
    EXPECT_EQ(start.progress.bolts, 75);
    EXPECT_TRUE(done.start_changed);

    // A gift with the notice flag reports the item in the hero status.
    g.change_log = {write(K::GiveItem, 13, 1)};
    // The 1 in the queued gift is the equip byte. It is what makes the gift reach the hero status,
    // so status_changed is reported as well.
    const ProgressWrites noticed = apply_progress_writes(start, &status, g, 43, {root, 1});
    EXPECT_EQ(status.hand_item, 13);
    EXPECT_TRUE(noticed.status_changed);

    // Without the start level's overlay, or without a hero status, nothing is given.
    const fs::path bare = item_folder("no-overlay", {0});
    // Each round removes one need and keeps the other: first a hero status with a folder that has
    // no overlay for level 1, then the full folder with no status. Both must end in the same note,
    // with the item not owned.
    for (HeroStatus* s : {&status, static_cast<HeroStatus*>(nullptr)}) {
        StartState other;
        g.change_log = {write(K::GiveItem, 12, 0)};
        const fs::path folder = s ? bare : root;
        const ProgressWrites r = apply_progress_writes(other, s, g, 7, {folder, 1});
        EXPECT_EQ(r.lines, "interact: tick 7: game write GiveItem { item: 12, equip: 0 }\n"
                           "interact: GiveItem(12) not applied (no item tables or session)\n");
        EXPECT_EQ(other.progress.owned_items[12], 0);
    }

    // Nothing queued and the same bolt count: the record is left unchanged.
    const ProgressWrites idle = apply_progress_writes(start, &status, g, 44, {root, 1});
    EXPECT_EQ(idle.lines, "");
    EXPECT_FALSE(idle.start_changed);
    EXPECT_FALSE(idle.status_changed);
}

// A toggle is served once: it is shown as a message, recorded if there is a start state, logged,
// and set back to none. Kind 1 enables, 0 disables and 2 means there is nothing to do.
TEST(CheatToggle, RecordedShownAndLoggedOnce) {
    struct Case {
        bool with_start;
        game::CheatEvent toggle;
        std::string line;
    };
    // Cheat 40 is past the records but passes without a start state, because the index is used
    // just for recording. Cheat 11 is the last one that can be recorded.
    const Case cases[] = {
        {true, {3, 1}, "cheats: tick 9: cheat 3 enabled (the move entry 0x2285a0)\n"},
        {true, {11, 0}, "cheats: tick 9: cheat 11 disabled (the move entry 0x2285a0)\n"},
        {false, {40, 1}, "cheats: tick 9: cheat 40 enabled (the move entry 0x2285a0)\n"},
        {true, {3, 2}, ""},
    };
    for (const Case& c : cases) {
        StartState start;
        game::Play play;
        play.tick.frame = 9;
        play.tick.cheat_event = c.toggle;
        play.game.message_seq = 4;
        EXPECT_EQ(serve_cheat_toggle(c.with_start ? &start : nullptr, play), c.line);
        EXPECT_EQ(play.tick.cheat_event.kind, 2) << "reset to none";
        // Kind 2 must leave no trace: the message counter stays at 4 and the progress equals a
        // fresh one.
        if (c.toggle.kind == 2) {
            EXPECT_EQ(play.game.message_seq, 4);
            EXPECT_EQ(start.progress, game::StartState{});
            continue;
        }
        // The raised counter marks a new message, from 4 to 5.
        EXPECT_EQ(play.game.message_seq, 5);
        // The kind flips the lowest bit of the message id: enabling gives 0x4fbe, disabling
        // 0x4fbf.
        EXPECT_EQ(play.game.message_id, 0x4fbf ^ c.toggle.kind);
        EXPECT_EQ(play.game.message_frames, 180u);
        if (c.with_start) {
            // The seen mark is set for a disabled cheat as well, while record_7 holds the current
            // state, 1 or 0.
            EXPECT_EQ(start.progress.record_37[c.toggle.value], 1) << "seen";
            EXPECT_EQ(start.progress.record_7[c.toggle.value], c.toggle.kind);
        }
    }
    // The body is a lambda because the commas inside braces would otherwise split the arguments of
    // the EXPECT_DEATH macro. With a start state present, index 12 is one past the last cheat and
    // stops the program.
    auto past_the_cheats = [] {
        StartState start;
        game::Play play;
        play.tick.cheat_event = {12, 1};
        serve_cheat_toggle(&start, play);
    };
    EXPECT_DEATH(past_the_cheats(), "cheat index 12");
    // The message counter is raised like every other: past its top it stops.
    auto counter_at_the_top = [] {
        // No start state is passed, so the cheat index plays no part and the stop can come from
        // the message counter alone.
        game::Play play;
        play.tick.cheat_event = {3, 1};
        play.game.message_seq = std::numeric_limits<int32_t>::max();
        serve_cheat_toggle(nullptr, play);
    };
    EXPECT_DEATH(counter_at_the_top(), "attempt to add with overflow");
}

using test_support::TickStepsRig;

// Follows queued writes through whole frames. The script runs inside the tick, and the exchange
// after it applies, logs and drains the queue, so the start state read after the frame already
// holds the result.
TEST(ProgressExchange, HeadlessTicksWriteTheProgressBack) {
    const fs::path root = item_folder("headless");
    auto run = [&] {
        TickStepsRig rig(root, StartProgress{});
        // The script sees the counter before it is raised, so what it does at t appears in the
        // line of tick t + 1: the flag written at t = 1 is logged under tick 2.
        rig.script = [](game::Play& p) {
            const uint64_t t = p.tick.frame;
            if (t == 1) p.game.change_log.push_back(write(K::Flag, 127, 3));
            if (t == 2) {
                p.game.change_log.push_back(write(K::GiveItem, 11, 1));
                p.game.change_log.push_back(write(K::MetalDetectorDig, 0, 1));
            }
            if (t == 3) p.tick.cheat_event = {5, 1};
            // The bolts change on each tick, which shows that the count is carried back even when
            // nothing is queued: t = 3 gives 30 in the line of tick 4.
            p.game.bolts = int32_t(10 * t);
        };
        std::vector<std::string> digest;
        for (int i = 0; i < 6; ++i) {
            const std::string printed = rig.frame();
            const World& w = rig.world();
            const StartState& s = w.res<StartState>();
            const HeroStatus& h = w.res<HeroStatus>();
            // State and printed text go into one string, so a change that comes a frame early or
            // late shows up next to its log line.
            digest.push_back(fmt::format(
                "tick {} steps {} ticks {} bolts {} flag127 {} dig {:#x} cheat5 {}/{} hp {} hand {} | {}",
                w.res<Play>().game.tick.frame, s.step_counter, s.tick_counter, s.progress.bolts,
                s.progress.progress_bytes[127], s.progress.levels[0].flags_3008[0], s.progress.record_37[5],
                s.progress.record_7[5], h.hit_points, h.hand_item, printed));
        }
        return digest;
    };
    const std::vector<std::string> digest = run();
    EXPECT_EQ(digest, run()) << "two runs give the same frames";
    // The hero of the hand-made play state starts with 4 hit points; the
    // tick hands them to the hero status.
    const std::vector<std::string> want = {
        "tick 0 steps 0 ticks 0 bolts 0 flag127 0 dig 0x0 cheat5 0/0 hp 0 hand 0 | ",
        "tick 1 steps 1 ticks 1 bolts 0 flag127 0 dig 0x0 cheat5 0/0 hp 4 hand 0 | ",
        "tick 2 steps 2 ticks 2 bolts 10 flag127 3 dig 0x0 cheat5 0/0 hp 4 hand 0 | "
        "interact: tick 2: game write Flag(127, 3)\n",
        "tick 3 steps 3 ticks 3 bolts 20 flag127 3 dig 0x10 cheat5 0/0 hp 4 hand 11 | "
        "interact: tick 3: game write GiveItem { item: 11, equip: 1 }\n"
        "interact: tick 3: game write MetalDetectorDig { level: 0, cache: 1 }\n",
        "tick 4 steps 4 ticks 4 bolts 30 flag127 3 dig 0x10 cheat5 1/1 hp 4 hand 11 | "
        "cheats: tick 4: cheat 5 enabled (the move entry 0x2285a0)\n",
        "tick 5 steps 5 ticks 5 bolts 40 flag127 3 dig 0x10 cheat5 1/1 hp 4 hand 11 | ",
    };
    // The first frame runs no tick, which is why its line still has 0 hit points and no counters
    // raised. The gift and the dig share tick 3, so the line shows hand 11 and 0x10 (cache 1, high
    // half) together.
    EXPECT_EQ(digest, want);
}

// Runs a help text from the request to the log entry and checks its stages, its voice line and an
// unrelated sound against the ticks on which they occur. Timing is the point: a stage that is one
// tick late changes the digest.
TEST(HelpAndVoice, HeadlessTicksShowAHelpTextSpeakItAndLogIt) {
    const fs::path root = item_folder("help");
    {
        // Voice 30001: a VAG stream of 12 blocks at 1680 Hz, 12 ticks.
        std::vector<uint8_t> line(64, 0);
        const uint8_t head[] = {'V', 'A', 'G', 'p'};
        std::copy(std::begin(head), std::end(head), line.begin());
        // The stream size, 12 blocks of 16 bytes = 192, fits in the low byte of the header's
        // big-endian size field. A VAG block holds 28 samples, so 12 * 28 = 336 samples at 1680 Hz
        // last 0.2 seconds, or 12 ticks at 60 a second. The length comes from this field: the file
        // itself is just 64 bytes long.
        line[15] = 12 * 16;
        // The rate is big-endian too: 1680 is 0x0690, so bytes 18 and 19 hold 0x06 and 0x90.
        line[18] = 1680 >> 8;
        line[19] = 1680 & 0xFF;
        // The folder has to exist first, since an ofstream does not create directories. The
        // temporary stream closes at the end of its statement, so the file is complete before the
        // first run reads it.
        fs::create_directories(root / "global/help_audio");
        std::ofstream(root / "global/help_audio/001.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(line.data()), std::streamsize(line.size()));
    }
    auto run = [&] {
        StartProgress start;
        start.state.progress.flag_28 = 1;  // speak help texts
        start.state.progress.flag_29 = 1;  // show them
        TickStepsRig rig(root, start);
        std::vector<std::string> digest;
        HelpVoice help;
        help.data_dir = root;
        auto audio = std::make_shared<RecordingVoiceAudio>();
        // The fake audio writes into the same list as the frame loop, which fixes the order
        // between its calls and the stage changes. The list must stay in place while frames run,
        // as the fake holds a plain pointer to it.
        audio->log = &digest;  // the audio's calls among the frames
        help.audio = audio;
        rig.world().insert_resource(std::move(help));
        rig.world().insert_resource(AudioState{});
        rig.play().game.game.help_state.help_table =
            std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{5, 0xFFFF, 7, 1, 9, 2, 11, 3, 13, 4});
        rig.script = [](game::Play& p) {
            p.tick.pad.frames_seen = 30;
            // The request is made inside the tick and must be accepted at once. Its first effect,
            // stage 1, is seen after this tick, when the counter reads 126.
            if (p.tick.frame == 125) {
                EXPECT_TRUE(game::help_request(p.game, 7, 4));
            }
            // A sound queued while the help text is open must still reach the audio. It changes
            // neither stage nor voice, so the digest shows the audio's own line for it and none
            // for the frame.
            if (p.tick.frame == 200) p.game.sound_requests.push_back({61, 0});
        };
        uint8_t stage = 0;
        uint32_t voice = 0;
        for (int i = 0; i < 700; ++i) {
            const std::string printed = rig.frame();
            const game::HelpState& h = rig.world().res<Play>().game.game.help_state;
            // A line is added just when the stage or the voice state changes or something was
            // printed, so 700 frames shrink to a short list and a quiet frame costs nothing.
            if (h.open != stage || h.talk_state != voice || !printed.empty()) {
                digest.push_back(fmt::format("tick {} stage {} voice {} | {}", rig.world().res<Play>().tick(), h.open,
                                             h.talk_state, printed));
                stage = h.open;
                voice = h.talk_state;
            }
        }
        // Read after the loop: the log entry belongs to the start state, so it proves that the
        // request's second number, 4, was carried out of the tick.
        const game::ProgressRecord logged = rig.world().res<StartState>().progress.records_16[4];
        digest.push_back(fmt::format("log 4: {:#x} {} {}", uint32_t(logged.word), logged.first, logged.second));
        return digest;
    };
    const std::vector<std::string> digest = run();
    EXPECT_EQ(digest, run()) << "two runs give the same frames";
    // Asked for in tick 125: the text opens after it, the line loads two
    // ticks on and plays from stage 5 for its 12 ticks; the text holds 420
    // ticks, then closes, and the help log's entry 4 reaches the start state
    // (level 0, under 600 ticks of play).
    const std::vector<std::string> want = {
        "tick 126 stage 1 voice 0 | ",
        "tick 128 stage 1 voice 3 | help: tick 128: voice line 30001 (global/help_audio/001.bin): 12 ticks\n",
        "tick 132 stage 2 voice 3 | ",
        "tick 156 stage 3 voice 3 | ",
        "tick 164 stage 4 voice 3 | ",
        "start 64 bytes",
        "tick 168 stage 5 voice 4 | ",
        "tick 180 stage 5 voice 7 | ",
        "sound 61 0",
        "tick 588 stage 6 voice 7 | ",
        "tick 592 stage 7 voice 7 | ",
        "tick 600 stage 0 voice 7 | ",
        "log 4: 0x80000001 0 0",
    };
    // The numbers hang together: the line starts at tick 168 and ends 12 ticks later at 180, and
    // the text closes 420 ticks after the same start, at 588.
    EXPECT_EQ(digest, want);
}

// The map steps the map logic was asked for, one line each.
class RecordingMapLogic final : public MapLogic {
public:
    // A borrowed list: the caller owns it and has to keep it alive for as long as the map can
    // step.
    std::vector<std::string>* out;
    explicit RecordingMapLogic(std::vector<std::string>* o) : out(o) {}
    game::MapState map_load(const MapTables&, uint32_t, uint8_t, std::optional<MapPicture>,
                            std::span<const uint8_t>) override {
        return {};
    }
    // Prints one known byte of the progress and the hero's two map values, so a record filled from
    // the wrong source gives a different line.
    void map_step(game::MapState&, const MapStepRecord& r) override {
        out->push_back(fmt::format("map step at [{}, {}, {}] level {} kind {} byte9 {} map {} {}", r.position[0],
                                   r.position[1], r.position[2], r.level, r.hero_kind, r.progress[9], r.hero_byte,
                                   r.hero_word));
    }
};

// The map steps after a tick whose outcome is 0. In the hero's own body (body 0) the hoverboard
// kind and state 50 each hold it back; in another body neither does. An outcome of 1 or 2 also
// leaves the map where it was.
TEST(MapStep, TheMapMovesAfterNormalTicksButNotOnTheHoverboardOrHeld) {
    const fs::path root = item_folder("map-step");
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kBig = std::numeric_limits<float>::max();
    // One tick's settings: what the script puts on the hero, and the outcome the tick reports.
    // Positions differ from row to row, so a step made with an earlier tick's position would be
    // noticed.
    struct Tick {
        const char* name;
        uint32_t kind, state;
        uint8_t body;
        uint32_t outcome;
        std::array<float, 3> at;
    };
    const Tick ticks[] = {
        {"walking", 1, 3, 0, 0, {1.5f, -2.0f, 3.0f}},
        {"on the hoverboard", game::hero_kind::kHoverboard, 3, 0, 0, {1, 1, 1}},
        {"the hoverboard kind in another body", game::hero_kind::kHoverboard, 3, 1, 0, {2, 2, 2}},
        {"held in state 50", 1, 50, 0, 0, {3, 3, 3}},
        {"state 50 in another body", 1, 50, 2, 0, {4, 4, 4}},
        {"the hero step did not complete", 1, 3, 0, 1, {5, 5, 5}},
        {"frozen", 1, 3, 0, 2, {6, 6, 6}},
        {"far away", 1, 3, 0, 0, {kInf, -kInf, std::numeric_limits<float>::quiet_NaN()}},
    };
    const auto run = [&](bool with_start) {
        StartProgress start;
        start.state.progress.progress_bytes[9] = 4;
        TickStepsRig rig(root, with_start ? start : StartProgress{});
        // The rig is built with a start state, so that resource is taken away again before the
        // first frame to reach the case without one.
        if (!with_start) rig.world().remove_resource<StartState>();
        std::vector<std::string> digest;
        LevelMap map;
        map.logic = std::make_shared<RecordingMapLogic>(&digest);
        rig.world().insert_resource(std::move(map));
        rig.play().level = 5;
        rig.frame();  // the first frame starts the clock: no tick
        for (const Tick& t : ticks) {
            // The name goes in before the frame runs. A tick without a map step then leaves its
            // name alone, directly followed by the next name.
            digest.push_back(t.name);
            rig.outcome = game::TickOutcome{t.outcome, 0};
            // The script refers to the current row of the table. It is replaced on each pass
            // before the frame that uses it, so it does not read a row of an earlier pass.
            rig.script = [&t](game::Play& p) {
                game::HeroRecord& hero = p.tick.hero;
                hero.state_kind = t.kind;
                hero.state = t.state;
                hero.active_body = t.body;
                hero.position.x = formats::Ps2Float::from_host(t.at[0]);
                hero.position.y = formats::Ps2Float::from_host(t.at[1]);
                hero.position.z = formats::Ps2Float::from_host(t.at[2]);
                hero.map_flag = 1;
                // 0x1234 prints as 4660 in the step lines.
                hero.map_field = 0x1234;
            };
            rig.frame();
        }
        return digest;
    };
    const std::vector<std::string> digest = run(true);
    EXPECT_EQ(digest, run(true)) << "two runs give the same steps";
    // The game's floats have no infinity or NaN. On the way in, an infinity becomes the largest
    // finite float of its sign and the NaN the positive one, so the far away step shows max, -max,
    // max.
    const std::string big = fmt::format("{}", kBig);
    const std::vector<std::string> want = {
        "walking",
        "map step at [1.5, -2, 3] level 5 kind 1 byte9 4 map 1 4660",
        "on the hoverboard",
        "the hoverboard kind in another body",
        "map step at [2, 2, 2] level 5 kind 22 byte9 4 map 1 4660",
        "held in state 50",
        "state 50 in another body",
        "map step at [4, 4, 4] level 5 kind 1 byte9 4 map 1 4660",
        "the hero step did not complete",
        "frozen",
        "far away",
        fmt::format("map step at [{}, -{}, {}] level 5 kind 1 byte9 4 map 1 4660", big, big, big),
    };
    EXPECT_EQ(digest, want);
    // The same ticks without a start state must give as many lines; the map still steps, with
    // progress byte 9 read as 0 and not 4.
    const std::vector<std::string> without = run(false);
    ASSERT_EQ(without.size(), want.size());
    EXPECT_EQ(without[1], "map step at [1.5, -2, 3] level 5 kind 1 byte9 0 map 1 4660") << "zero bytes without a start state";
}

// Two debug keys, each answered in the frame where it goes down. The empty output of the last
// frame shows that a key press does not carry over.
TEST(Diagnostics, F9DumpsTheMobysAndF10PrintsTheRespawnProbe) {
    const fs::path root = item_folder("diagnostics");
    TickStepsRig rig(root, StartProgress{});
    rig.play().level = 4;
    // The first frame runs no tick, so three frames leave the counter at 2; the frame with F10
    // raises it to 3 and the one with F9 to 4, the numbers printed below.
    for (int i = 0; i < 3; ++i) rig.frame();
    const std::string probe = rig.frame_with(SDL_SCANCODE_F10);
    EXPECT_TRUE(probe.starts_with("== respawn probe (port) tick 3  level 4\nmissions arrival: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n")) << probe;
    EXPECT_NE(probe.find("\nnever again: -\n"), std::string::npos) << probe;
    const std::string dump = rig.frame_with(SDL_SCANCODE_F9);
    EXPECT_TRUE(dump.starts_with("dump: tick 4 hero mode 0 state ")) << dump;
    EXPECT_TRUE(dump.ends_with("dump: ship classes' joint lists (class, lists): [(531, 0), (532, 0), (533, 0)]\n"))
        << dump;
    EXPECT_EQ(rig.frame(), "") << "nothing without a key";
}

// Follows both directions of the exchange. The start state fills the hero's counts and the game
// state's mirrors before a tick; after it the hero's counts come back, while a change to a mirror
// is lost.
TEST(ProgressExchange, TheHeroAndTheMirrorsTakeTheStartStateAndTheCountsComeBack) {
    const fs::path root = item_folder("exchange");
    StartProgress start;
    game::StartState& s = start.state.progress;
    s.ammo[3] = 7;
    s.owned_items[3] = 1;
    s.obtained_items[4] = 1;
    s.progress_bytes[9] = 4;
    // Entries 39, 15, 120 and 19 here and below are the last ones in range, so a mirror that is
    // one entry short fails on the checked access or prints a wrong value.
    s.gold_weapon_flags[39] = 1;
    // Two of the four bolts are set: the flags must arrive as 1010 and the total count as 2.
    s.levels[2].gold_bolts = {1, 0, 1, 0};
    s.levels[5].flags_3008[15] = 6;
    s.interaction_records[120][0] = 11;
    s.planet_flags[19] = 1;
    auto run = [&] {
        TickStepsRig rig(root, start);
        std::vector<std::string> digest;
        // The line is written before the script changes anything, so it shows what the exchange
        // handed to this tick.
        rig.script = [&digest](game::Play& p) {
            const game::GameState& g = p.game;
            digest.push_back(fmt::format(
                "tick {} hero ammo3 {} owned3 {} | owned4 {} byte9 {} gold39 {} bolts {} level2 {} flags5 {} talk {} "
                "planet19 {}",
                p.tick.frame, p.tick.hero.item_counts[3], p.tick.hero.owned_items[3], g.owned_items.at(4),
                g.level_bytes.at(9), g.gold_weapon_flags.at(39), g.gold_bolt_count, fmt::join(g.gold_bolt_flags.at(2), ""),
                g.level_flags16.at(5)[15], g.interaction_values.at(120), g.planet_flags.at(19)));
            // The shot in tick 2 takes 7 to 6. Tick 3 sees 6 because the count went to the start
            // state and came back; without the write-back the next exchange would restore 7.
            if (p.tick.frame == 2) p.tick.hero.item_counts[3] -= 1;  // a shot
            // Zeroed in each tick, yet the next line shows 4 again: the mirror is overwritten from
            // the progress record and does not flow back into it.
            p.game.level_bytes[9] = 0;  // the mirror is refreshed before the next tick
        };
        // Five frames give four ticks, since the first frame runs none; hence four tick lines and
        // the closing count.
        for (int i = 0; i < 5; ++i) rig.frame();
        digest.push_back(fmt::format("ammo3 {}", rig.world().res<StartState>().progress.ammo[3]));
        return digest;
    };
    const std::vector<std::string> digest = run();
    EXPECT_EQ(digest, run());
    const std::vector<std::string> want = {
        "tick 0 hero ammo3 7 owned3 1 | owned4 1 byte9 4 gold39 1 bolts 2 level2 1010 flags5 6 talk 11 planet19 1",
        "tick 1 hero ammo3 7 owned3 1 | owned4 1 byte9 4 gold39 1 bolts 2 level2 1010 flags5 6 talk 11 planet19 1",
        "tick 2 hero ammo3 7 owned3 1 | owned4 1 byte9 4 gold39 1 bolts 2 level2 1010 flags5 6 talk 11 planet19 1",
        "tick 3 hero ammo3 6 owned3 1 | owned4 1 byte9 4 gold39 1 bolts 2 level2 1010 flags5 6 talk 11 planet19 1",
        "ammo3 6",
    };
    EXPECT_EQ(digest, want);
}

// The item-state words, the hero values and the counters over headless
// ticks: the stand-in tick changes the hero's side at chosen ticks; each
// frame's digest holds the start state's values and the hero status.
TEST(ProgressExchange, HeadlessTicksCarryTheItemStateTheHeroValuesAndTheCountersBack) {
    const fs::path root = item_folder("exchange-back");
    StartProgress start;
    game::StartState& s = start.state.progress;
    // The fields are reached through the exchange_field helpers, as the progress record keeps them
    // in words whose names do not tell their use.
    exchange_field::selected_item(s) = 2;
    exchange_field::item_counters_first(s)[4] = 100;
    exchange_field::set_hero_values(s, {10, 20, 30, 40});
    start.status.words = {1, 2, 3};
    auto run = [&] {
        TickStepsRig rig(root, start);
        // Most changes add to the value found. The results are right only if the start state's
        // values reached the hero first: 2 + 7 = 9 for the selected item, 100 + 3 + 3 = 106 for
        // counter 4.
        rig.script = [](game::Play& p) {
            const uint64_t t = p.tick.frame;
            game::HeroProgress& hero = p.tick.hero.progress;
            if (t == 1) p.tick.items.selected += 7;
            if (t == 1 || t == 2) hero.item_counters_first[4] += 3;
            if (t == 2) hero.item_counters_second[36] = 1;
            if (t == 3) {
                // Three item words changed in one tick go to two places: previous and drawn to the
                // progress record, the requested item 12 to the hand of the hero status.
                p.tick.items.previous = 5;
                p.tick.items.wrench_drawn = 6;
                p.tick.items.requested = 12;
                hero.status_words[1] += 4;
                hero.status_half = 2;
            }
            // Just the third hero value moves, from 30 to 31, so the other three show that the
            // group is written back without being shifted or reset.
            if (t == 4) hero.kept_values[2] += 1;
        };
        std::vector<std::string> digest;
        // Both resources are read after the frame, so a change made at t appears in the line of
        // tick t + 1.
        for (int i = 0; i < 6; ++i) {
            rig.frame();
            const StartState& st = rig.world().res<StartState>();
            const HeroStatus& h = rig.world().res<HeroStatus>();
            digest.push_back(fmt::format(
                "tick {} A {} C {},{} first4 {} second36 {} hero {} | hand {} words {} half {}",
                rig.world().res<Play>().game.tick.frame, exchange_field::selected_item(st.progress),
                exchange_field::previous_item(st.progress), exchange_field::wrench_drawn(st.progress),
                exchange_field::item_counters_first(st.progress)[4], exchange_field::item_counters_second(st.progress)[36],
                fmt::join(exchange_field::hero_values(st.progress), ","), h.hand_item, fmt::join(h.words, ","), h.half));
        }
        return digest;
    };
    const std::vector<std::string> digest = run();
    EXPECT_EQ(digest, run()) << "two runs give the same frames";
    const std::vector<std::string> want = {
        "tick 0 A 2 C 0,0 first4 100 second36 0 hero 10,20,30,40 | hand 0 words 1,2,3 half 0",
        "tick 1 A 2 C 0,0 first4 100 second36 0 hero 10,20,30,40 | hand 0 words 1,2,3 half 0",
        "tick 2 A 9 C 0,0 first4 103 second36 0 hero 10,20,30,40 | hand 0 words 1,2,3 half 0",
        "tick 3 A 9 C 0,0 first4 106 second36 1 hero 10,20,30,40 | hand 0 words 1,2,3 half 0",
        "tick 4 A 9 C 5,6 first4 106 second36 1 hero 10,20,30,40 | hand 12 words 1,6,3 half 2",
        "tick 5 A 9 C 5,6 first4 106 second36 1 hero 10,20,31,40 | hand 12 words 1,6,3 half 2",
    };
    EXPECT_EQ(digest, want);
}

// R restores the hero's saved row, hit points, weapon words and hand item, but keeps the tick
// counter running and leaves the other mobys and the ammo alone. A death reload differs: it starts
// the counter again.
TEST(Respawn, RKeepsTheTickCounterAndRestoresTheHerosRow) {
    const fs::path root = item_folder("respawn");
    auto built = try_build_start_state(root, 1);
    ASSERT_TRUE(built.ok()) << built.error().alternate();
    // Weapon words 0 and 7 and hand item 13 are values the respawn has to replace; the last line
    // expects 10, 0 and 0. The scale of 0.5 and the ammo of 33 must survive.
    built->state.progress.weapon_words[0] = 0;
    built->state.progress.weapon_words[2] = 7;
    built->status.hand_item = 13;
    built->status.scale = 0.5f;
    built->state.progress.ammo[11] = 33;
    auto run = [&] {
        TickStepsRig rig(root, *built);
        Play& play = rig.play();
        // The saved row is a copy of the hero's row moved to x = 3, a place the ticks do not reach
        // on their own by then. Seeing 3 therefore proves that the copy was put back.
        play.hero_moby = 1;
        play.saved_hero_moby = play.game.tick.mobys.records[1];
        play.saved_hero_moby.position.x = formats::Ps2Float::from_host(3.0f);
        play.frozen_latch = 1;
        std::vector<std::string> digest;
        // The script writes its line while the frame is still running, so it comes before the text
        // that same frame returns. An empty string after a tick line is that frame's empty output.
        rig.script = [&digest](game::Play& p) {
            // What the tick sees of the hero's row and record, then a step away.
            game::MobyRecord& row = p.tick.mobys.records[1];
            digest.push_back(fmt::format("tick {} row x {} other x {} health {} ammo11 {}", p.tick.frame,
                                         row.position.x.to_host(), p.tick.mobys.records[0].position.x.to_host(),
                                         p.tick.hero.health, p.tick.hero.item_counts[11]));
            row.position.x = formats::Ps2Float::from_host(row.position.x.to_host() + 1.0f);
            // The neighbouring row moves along with the hero's, so after the respawn the two
            // differ and show that just one row was restored.
            p.tick.mobys.records[0].position.x = row.position.x;
            // Health is pushed down to 1 in each tick; the 8 seen in tick 2 can then come from
            // nowhere but the respawn.
            p.tick.hero.health = 1;
        };
        for (int i = 0; i < 3; ++i) digest.push_back(rig.frame());
        // The argument presses R for this frame. The respawn comes before the frame's tick, which
        // already sees the restored row.
        digest.push_back(rig.frame(true));
        digest.push_back(rig.frame());
        const HeroStatus& h = rig.world().res<HeroStatus>();
        const game::StartState& s = rig.world().res<StartState>().progress;
        digest.push_back(fmt::format("status hp {} hand {} scale {} latch {} weapon words {} {}", h.hit_points,
                                     h.hand_item, h.scale, rig.play().frozen_latch, s.weapon_words[0],
                                     s.weapon_words[2]));
        return digest;
    };
    const std::vector<std::string> digest = run();
    EXPECT_EQ(digest, run());
    const std::vector<std::string> want = {
        "",
        // The hand-made hero; the exchange before each tick hands it the counts.
        "tick 0 row x 0 other x 0 health 4 ammo11 33",
        "",
        "tick 1 row x 1 other x 1 health 1 ammo11 33",
        "",
        "tick 2 row x 3 other x 2 health 8 ammo11 33",  // the saved row; the start state's hit points
        "gameplay: respawned at the uid-0 moby (R)\n",
        "tick 3 row x 4 other x 4 health 1 ammo11 33",
        "",
        "status hp 1 hand 0 scale 0.5 latch 0 weapon words 10 0",
    };
    // The hero's x goes 0, 1, then 3 in place of 2, then 4. The other row reads 2 in tick 2,
    // untouched by the respawn, and 4 in tick 3 because the script copied the hero's new x.
    EXPECT_EQ(digest, want);
}

}  // namespace
}  // namespace qz::engine::gameplay

namespace qz::engine::gameplay {
namespace {

// A play state over the synthetic level's placed mobys (the hero is instance
// 0; instance 5 stays away once spawn id 5 was killed).
using test_support::ReloadLevel;
// Writes a synthetic level into its own folder and returns it with a play state. Callers move the
// level into the world and go on using the play state by reference, so the returned object must
// outlive the reloads.
ReloadLevel reload_level(const std::string& name, int32_t talk_slot_of_instance_1 = -1) {
    test_support::SyntheticLevelSpec spec;
    spec.placed_mobys = test_support::placed_mobys_with_hero();
    spec.placed_mobys[1].talk_slot = talk_slot_of_instance_1;
    spec.pvar_blocks = test_support::placed_moby_blocks();
    return test_support::reload_level(fs::path(QZ_TEST_TMP) / "progress-exchange" / name, spec);
}

// Talk slots are kept by row of the moby table. A rebuilt table may number its rows differently,
// so the slot of instance 1 has to be entered again under its new row.
TEST(DeathReload, TheTalkSlotsAreEnteredAgainForTheNewTable) {
    ReloadLevel r = reload_level("reload-talk", 2);
    const fs::path root = fs::path(QZ_TEST_TMP) / "progress-exchange" / "reload-talk";
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    const DeathReloadLines lines = death_reload(w, play, root);
    // Looked up after the reload, because the instance map is rebuilt together with the table; a
    // row taken before could name another moby.
    const uint64_t row = play.instance_map.at(1).value();
    const std::string talk = fmt::format("interact: 1 talk slots (instance +0x74): [({}, 2)]\n", row);
    EXPECT_TRUE(lines.out.starts_with(talk + "gameplay: death reload: ")) << lines.out;
    EXPECT_EQ(play.game.game.interaction_slots.at(row), 2);
    // Every level carries its program; this one has no talk tables.
    EXPECT_EQ(lines.err, "interact: talk tables not found in the overlay: NPC talk disabled\n");
}

// Three reloads in a row: with instance 5 killed, with the kill forgotten, and with no instance
// map to find the hero in. Leftovers are planted beforehand, so that state which refers to the old
// table is seen to be replaced or cleared.
TEST(DeathReload, TheTableAppliesTheVisitAndTheTickCounterStartsAgain) {
    ReloadLevel r = reload_level("reload-visit");
    World w;
    w.insert_resource(std::move(r.level));
    w.insert_resource(HudFeed{});
    Play& play = r.play;
    // Instance 5 must be present at first, or its absence after the reload would prove nothing.
    ASSERT_TRUE(play.instance_map.at(5).has_value());
    const uint64_t statics = play.game.tick.mobys.first_dynamic;

    // The kill is recorded under the pair of level 1 and spawn id 5, and once more in the list of
    // this visit, which is cleared at the end as no restart point is set.
    play.visit.killed_ever.insert({1, 5});
    play.visit.killed_this_visit[5] = 1;
    // Hits refer to mobys by row. Kept over a rebuild they would strike whatever moby now has that
    // row, so the whole table has to come back empty.
    play.game.game.damage_table.records[3].hit_value = 9;
    play.game.game.damage_table.head = 4;
    // Holds on to the old grid for the comparison, which also keeps its address from being used
    // again for the new one.
    const auto grid = play.game.game.spatial_grid;
    play.game.game.groups.groups = {std::vector<uint16_t>{999}};  // a group naming a row of no table
    // Count, block and handles are all made non-zero, as a simulation that was empty from the
    // start could not show that the reload empties it.
    ParticleSim sim;
    sim.count = 3;
    sim.block[511] = 7;
    sim.asset_handles[2] = {11, 12};
    w.insert_resource(std::move(sim));
    const DeathReloadLines first = death_reload(w, play);
    const ParticleSim& emptied = w.res<ParticleSim>();
    EXPECT_EQ(emptied.count, 0u);
    EXPECT_EQ(emptied.block, (std::array<uint8_t, 512>{}));
    EXPECT_TRUE(emptied.asset_handles[2].empty());
    EXPECT_EQ(emptied.load_pass_done, 1) << "the load pass ran with the particle system";
    EXPECT_EQ(play.game.game.damage_table, game::DamageTable{}) << "the hits named rows of the old table";
    EXPECT_NE(play.game.game.spatial_grid, grid) << "a new grid over the new table";
    EXPECT_TRUE(play.game.game.groups.groups.empty()) << "the group lists read again (the level has none)";
    // The load pass runs the live mobys of the new table again.
    EXPECT_EQ(first.out, fmt::format("gameplay: death reload: {} static mobys (1 gone this visit, 0 back)\n"
                                     "gameplay: death reload: 3 run by the load pass\n"
                                     "gameplay: death reload done: respawned at the uid-0 moby\n",
                                     play.game.tick.mobys.first_dynamic));
    EXPECT_EQ(first.err, "");
    EXPECT_LT(play.game.tick.mobys.first_dynamic, statics);
    EXPECT_FALSE(play.instance_map.at(5).has_value());
    EXPECT_EQ(play.game.tick.frame, 1u) << "the tick counter after a reload";
    EXPECT_EQ(play.instance_map.at(0), play.hero_moby);
    EXPECT_TRUE(play.visit.killed_this_visit.empty()) << "no restart point: cleared";
    EXPECT_EQ(w.res<HudFeed>().reload_serial, 1);

    // The visit list was already cleared by the first reload. With this record gone too nothing
    // keeps instance 5 away: the static count returns to its first value and the log says 1 back.
    play.visit.killed_ever.clear();
    const DeathReloadLines second = death_reload(w, play);
    EXPECT_EQ(second.out.substr(0, second.out.find('\n')),
              fmt::format("gameplay: death reload: {} static mobys (0 gone this visit, 1 back)", statics));
    EXPECT_TRUE(play.instance_map.at(5).has_value());

    // The hero's instance missing from the old table's map: the old table stays, the hero still respawns.
    play.instance_map.clear();
    // A counter of 9 and a damage head of 4 tell the two halves apart: the failed rebuild must
    // leave the hits alone, while the respawn still sets the counter to 1.
    play.game.tick.frame = 9;
    play.game.game.damage_table.head = 4;
    const DeathReloadLines lost = death_reload(w, play);
    EXPECT_EQ(play.game.game.damage_table.head, 4) << "the old table stays, and so do its hits";
    EXPECT_EQ(lost.err, "gameplay: death reload: Brannik's instance not created: the old table stays\n");
    EXPECT_EQ(lost.out, "gameplay: death reload: 3 run by the load pass\n"
                        "gameplay: death reload done: respawned at the uid-0 moby\n");
    EXPECT_EQ(play.game.tick.frame, 1u);
}

// The start state's saved progress of the level counts in the reload as at
// level start: an instance killed for good in an earlier visit stays away.
TEST(DeathReload, TheSavedProgressOfTheLevelCountsToo) {
    ReloadLevel r = reload_level("reload-saved-progress");
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    ASSERT_TRUE(play.instance_map.at(5).has_value());
    StartState start;
    // Bit 5 of byte 0 marks spawn id 5: 5 / 8 = 0 and 5 % 8 = 5, which is 0x20. Entry 1 belongs to
    // the level being reloaded.
    start.progress.levels[1].killed_bits[0] = 0x20;  // spawn id 5
    StartState other_level = start;
    // The swap moves the same mark to level 2. That reload runs first, since instance 5 must
    // survive it to be removed by the second.
    std::swap(other_level.progress.levels[1], other_level.progress.levels[2]);
    w.insert_resource(other_level);
    death_reload(w, play);
    EXPECT_TRUE(play.instance_map.at(5).has_value()) << "another level's progress";
    // Inserting the resource again replaces the earlier start state, so the second reload sees the
    // mark under the right level.
    w.insert_resource(start);
    const DeathReloadLines lines = death_reload(w, play);
    EXPECT_FALSE(play.instance_map.at(5).has_value());
    EXPECT_TRUE(lines.out.starts_with("gameplay: death reload: ")) << lines.out;
    EXPECT_NE(lines.out.find("(1 gone this visit, 0 back)"), std::string::npos) << lines.out;
}

// An adopted instance at or past the level's placed instances fails the
// table's build: the reload says so, keeps the old table and still respawns.
TEST(DeathReload, AnAdoptIndexPastThePlacedInstancesKeepsTheOldTable) {
    ReloadLevel r = reload_level("reload-adopt-past");
    // The count has to be taken before the level is moved into the world. Used as an index it is
    // one past the last placed instance, the smallest one that must be refused.
    const uint64_t placed = r.level.moby_instances.size();
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    play.adopted = AdoptedMoby{1, 0, placed};
    // Copies, not references, as the reload works on the play state itself and would change both
    // sides of the comparison.
    const game::MobyArray before = play.game.tick.mobys;
    const auto map_before = play.instance_map;
    const DeathReloadLines lines = death_reload(w, play);
    EXPECT_EQ(lines.err, fmt::format("gameplay: death reload: moby table not rebuilt (adopted instance {0} is not "
                                     "among the level's {0} placed instances): the old table stays\n",
                                     placed));
    EXPECT_EQ(lines.out, "gameplay: death reload: 3 run by the load pass\n"
                         "gameplay: death reload done: respawned at the uid-0 moby\n");
    // The failed build must be all or nothing: size, static count and instance map stay together.
    // A new map over the old table would send lookups to the wrong rows.
    EXPECT_EQ(play.game.tick.mobys.size(), before.size());
    EXPECT_EQ(play.game.tick.mobys.first_dynamic, before.first_dynamic);
    EXPECT_EQ(play.instance_map, map_before);
    EXPECT_EQ(play.adopted.instance, placed) << "the adoption asked for stays";
    // The respawn part still runs after the failure, so the tick counter starts again even with
    // the old table.
    EXPECT_EQ(play.game.tick.frame, 1u);
}

// The rebuild makes the follow camera with the settings level start read, not
// the defaults, and starts the hero's animation state again with the kept byte,
// for a respawn and for the rebuild inside a death reload alike.
TEST(Respawn, TheRebuildKeepsTheCameraSettingsAndStartsTheAnimationAgain) {
    const game::CameraSettings settings{3, 0, 0, 1};
    // The rebuild is reached in two ways, called directly or from within a death reload, and both
    // must give the same camera and animation.
    for (const bool reload : {false, true}) {
        ReloadLevel r = reload_level(reload ? "respawn-settings-reload" : "respawn-settings");
        World w;
        w.insert_resource(std::move(r.level));
        Play& play = r.play;
        play.camera_settings = settings;
        // The byte kept by the play state is 1 and the one in the running animation 0, so the
        // result shows that the play state's byte is the one used.
        play.kept_anim_byte = 1;
        // Values of an animation in progress; a rebuild that just patched the kept byte would
        // leave them and fail the comparison with a fresh state.
        play.hero_anim.active_seq = 4;
        play.hero_anim.curve = 2;
        play.hero_anim.kept_anim_byte = 0;
        if (reload) {
            death_reload(w, play);
        } else {
            rebuild_after_death_reload(play, nullptr, nullptr);
        }
        // The settings are held in two places, in the camera and beside it, and the rebuild has to
        // fill both.
        EXPECT_EQ(play.game.tick.camera.settings_copy, settings) << reload;
        EXPECT_EQ(play.game.tick.camera_settings, settings) << reload;
        game::HeroAnimState fresh = game::hero_anim_state_new(nullptr);  // the rig's hero class has no record
        fresh.kept_anim_byte = 1;
        EXPECT_EQ(play.hero_anim, fresh) << reload;
    }
}

// What level start installed on the hero and the follow camera survives the
// rebuild: the hero's joint lists (the same shared boxes), his level number,
// and the level's camera records in the new follow camera.
TEST(Respawn, TheRebuildKeepsTheLevelsJointListsAndCameraRecords) {
    ReloadLevel r = reload_level("respawn-level-parts");
    Play& play = r.play;
    play.level = 4;
    game::HeroRecord& hero = play.game.tick.hero;
    // The lists are filled with small distinct contents, but the checks below compare the box
    // itself: an equal copy would not pass, the same shared box must be handed on.
    hero.joint_groups = game::SharedBox<game::JointGroups>::make({{1, 2}});
    hero.equipment_joint_groups = game::SharedBox<game::JointGroups>::make({{3}});
    hero.class_sequences = game::SharedBox<std::vector<game::ClassSequences>>::make({game::ClassSequences{71, {}}});
    hero.model_joint_groups = game::SharedBox<std::vector<game::ModelJointGroups>>::make({game::ModelJointGroups{}});
    hero.body_joint_groups = game::SharedBox<std::vector<game::BodyJointGroups>>::make({game::BodyJointGroups{}});
    // Copying the record shares its boxes, so the old ones stay alive and can be compared after
    // the hero has been rebuilt.
    const game::HeroRecord before = hero;
    play.game.tick.camera.level_cameras.resize(2);
    const auto handle = std::make_shared<const int>(7);
    play.game.tick.camera.level_camera_handle = handle;
    // Set so that its return to 0 can be seen: the level's records carry over to the new camera,
    // the state of the old camera's life does not.
    play.game.tick.camera.life.flag = 1;

    rebuild_after_death_reload(play, nullptr, nullptr);
    const game::HeroRecord& after = play.game.tick.hero;
    EXPECT_TRUE(after.joint_groups.same_box(before.joint_groups));
    EXPECT_TRUE(after.equipment_joint_groups.same_box(before.equipment_joint_groups));
    EXPECT_TRUE(after.class_sequences.same_box(before.class_sequences));
    EXPECT_TRUE(after.model_joint_groups.same_box(before.model_joint_groups));
    EXPECT_TRUE(after.body_joint_groups.same_box(before.body_joint_groups));
    // The number comes from the play state's level, set to 4 above; the hero record itself was not
    // given it here.
    EXPECT_EQ(after.level, 4u);
    const game::FollowCamera& camera = play.game.tick.camera;
    EXPECT_EQ(camera.level_cameras.size(), 2u);
    EXPECT_EQ(camera.level_camera_handle, handle);
    EXPECT_EQ(camera.life.mode, 2u) << "installed as at a spawn point";
    EXPECT_EQ(camera.life.flag, 0) << "the camera's life starts again";
}

// Installing two records, switching the step off, and a damaged section. The camera starts with
// one record, so a count of 1 afterwards means that it was left alone.
TEST(DeathReload, TheLevelCamerasGoToTheFollowCameraAgainUnlessSwitchedOff) {
    struct Case {
        std::optional<std::string> value;
        uint32_t count;
        size_t installed;
    };
    const Case cases[] = {
        {std::nullopt, 2, 2},
        {"0", 2, 1},   // switched off: the records stay as they were
        {"1", 49, 1},  // unreadable: the same, silently
    };
    for (const Case& c : cases) {
        // The variable is set for one pass and put back when the pass ends, so a case cannot
        // affect the next one or another test.
        test_support::ScopedEnv env{{"QZ_LEVEL_CAMERAS", c.value}};
        formats::testing::GameplayWriter g;
        // At most two records are written whatever count the case names. The section that claims
        // 49 therefore ends long before its records do, which makes it unreadable.
        std::vector<std::array<uint32_t, 8>> cameras(std::min<uint32_t>(c.count, 2));
        for (size_t k = 0; k < cameras.size(); ++k) cameras[k] = {17 + uint32_t(k), 0, 0, 0, 0, 0, 0, 0xffffffffu};
        std::vector<uint8_t> section = formats::testing::cameras_section(cameras);
        // Overwrites the low byte of the section's record count, leaving the data behind it as it
        // was.
        section[0] = static_cast<uint8_t>(c.count);
        g.set_section("cameras", section);
        LevelData level;
        level.gameplay = g.bytes();
        Play play;
        play.game.tick.camera.level_cameras.resize(1);  // what the camera held before
        DeathReloadLines lines;
        reload_level_cameras(play, level, lines);
        const std::string label = c.value.value_or("unset") + " / " + std::to_string(c.count);
        EXPECT_EQ(play.game.tick.camera.level_cameras.size(), c.installed) << label;
        // Neither case may print anything; a section that cannot be read counts as nothing to
        // install, not as an error.
        EXPECT_EQ(lines.out + lines.err, "") << label;
    }
}

// The console's floats have no denormals: an exponent of zero means zero, with the sign kept. The
// restart point's raw bits have to be read that way before they become the hero's place.
TEST(DeathReload, AtTheRestartPointZeroExponentsReadAsSignedZeros) {
    ReloadLevel r = reload_level("reload-restart-point");
    World w;
    w.insert_resource(std::move(r.level));
    Play& play = r.play;
    game::RestartRecord& at = play.game.game.restart_record;
    // A set record makes the reload respawn at this point and not at the uid-0 moby, as the last
    // log line confirms.
    at.set = 1;
    const auto f = [](float v) { return formats::Ps2Float::from_host(v); };
    // Bits 0x80000001 are a tiny negative number on the host and must become 0x80000000;
    // 0x00400000 is positive and must become plain 0. The 2 between them is an ordinary value and
    // stays.
    at.position = {formats::Ps2Float::from_bits(0x80000001u), f(2.0f), formats::Ps2Float::from_bits(0x00400000u)};
    at.rotation = {formats::Ps2Float::from_bits(0x00000005u), f(0.5f), f(1.5f)};
    play.visit.never_again[7] = 1;
    const DeathReloadLines done = death_reload(w, play);
    EXPECT_NE(done.out.find("gameplay: death reload done: respawned at the checkpoint\n"), std::string::npos)
        << done.out;
    const game::HeroRecord& hero = play.game.tick.hero;
    EXPECT_EQ(hero.position.x.bits, 0x80000000u) << "a negative denormal is -0";
    EXPECT_EQ(hero.position.y, f(2.0f));
    EXPECT_EQ(hero.position.z.bits, 0u);
    EXPECT_EQ(hero.position.w.bits, 0u);
    EXPECT_EQ(hero.rotation.x.bits, 0u);
    // The expected rows use a zero first angle, since the 0x00000005 given above reads as zero.
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(formats::Ps2Float{}, f(0.5f), f(1.5f));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(hero.rotation_matrix[i], rows[i]) << i;
    // Mark 7 shows where the list of this visit comes from at a restart point: it is replaced by
    // the never-again marks, where a reload without such a point clears it.
    EXPECT_EQ(play.visit.killed_this_visit, play.visit.never_again) << "the restart point keeps the never-again marks";
}

// The rotation rows at the restart point come from the angles with the
// console's top exponent read as the largest finite float of its sign.
TEST(DeathReload, AtTheRestartPointAnAngleWithTheTopExponentIsTheLargestFloatOfItsSign) {
    const auto f = [](float v) { return formats::Ps2Float::from_host(v); };
    const formats::Ps2Float big = f(std::numeric_limits<float>::max());
    // On the host these bits are an infinity and, below, a negative NaN; on the console the top
    // exponent is an ordinary one. Building them from bits keeps the exact pattern, which
    // from_host would not.
    const formats::Ps2Float top = formats::Ps2Float::from_bits(0x7F800000u);
    const formats::Ps2Float low = formats::Ps2Float::from_bits(0xFFC00001u);
    struct Case {
        // The angles as stored in the restart point, and the angles the matrix must be built from.
        std::array<formats::Ps2Float, 3> rotation, read_as;
    };
    const Case cases[] = {
        {{top, f(0.5f), f(1.5f)}, {big, f(0.5f), f(1.5f)}},
        {{f(0.25f), low, top}, {f(0.25f), formats::ps2_neg(big), big}},
    };
    for (const Case& c : cases) {
        ReloadLevel r = reload_level("reload-restart-top-exponent");
        World w;
        w.insert_resource(std::move(r.level));
        Play& play = r.play;
        game::RestartRecord& at = play.game.game.restart_record;
        at.set = 1;
        at.position = {f(1.0f), f(2.0f), f(3.0f)};
        at.rotation = c.rotation;
        death_reload(w, play);
        const game::HeroRecord& hero = play.game.tick.hero;
        const formats::Ps2Mat34 want = formats::euler_to_matrix(c.read_as[0], c.read_as[1], c.read_as[2]);
        const formats::Ps2Mat34 raw = formats::euler_to_matrix(c.rotation[0], c.rotation[1], c.rotation[2]);
        // If both readings gave the same matrix the checks below would pass without testing
        // anything, so such a case stops the test.
        ASSERT_NE(want, raw) << "the case must tell the two readings apart";
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(hero.rotation_matrix[i], want[i]) << i;
        // Just the matrix uses the replaced angle; the hero's own rotation keeps the top-exponent
        // bits. A zero exponent is different: there the stored angle changes as well.
        EXPECT_EQ(hero.rotation.x, c.rotation[0]) << "the angles themselves are kept";
    }
}

// The visit entries: at a restart point the list goes back to the copy the
// restart point kept and its writes go into the rebuilt table's private
// blocks; without one the list is dropped and nothing is written. Instance
// 2 (class 501, spawn id 2) has a 16-byte block 0x40..; instance 1 (class
// 500, spawn id 1) none.
TEST(DeathReload, AtARestartPointTheKeptVisitEntriesGoIntoTheNewTable) {
    // A private write from the moby of class 501 and spawn id 2 (instance 2)
    // into the one of (target class, target spawn id).
    const auto entry = [](uint16_t target_class, uint16_t target_spawn, uint16_t offset,
                          std::vector<uint8_t> bytes) {
        // Fills the entry's bytes by hand: target spawn id at 2, target class at 4, offset at 6,
        // the writer's spawn id and class at 8 and 10, data from 14 and its length at 18. That
        // leaves room for at most four data bytes.
        game::VisitEntryBytes e{};
        // Stores a 16-bit value low byte first: class 501 is 0x01F5, so it becomes 0xF5, 0x01.
        const auto u16 = [&e](size_t at, uint16_t v) {
            e[at] = static_cast<uint8_t>(v);
            e[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        e[0] = 1;
        u16(2, target_spawn);
        u16(4, target_class);
        u16(6, offset);
        u16(8, 2);
        u16(10, 501);
        std::copy(bytes.begin(), bytes.end(), e.begin() + 14);
        e[18] = static_cast<uint8_t>(bytes.size());
        return e;
    };
    // The first entry overwrites bytes 2 and 3 inside an existing block. The second puts a 7 at
    // offset 3 of a moby that has no block, so one has to be made for it.
    const std::vector<game::VisitEntryBytes> kept = {entry(501, 2, 2, {0xaa, 0xbb}), entry(500, 1, 3, {7})};
    for (const bool at_checkpoint : {true, false}) {
        ReloadLevel r = reload_level(at_checkpoint ? "reload-patches" : "reload-patches-none");
        World w;
        w.insert_resource(std::move(r.level));
        Play& play = r.play;
        // This flag is the one difference between the two rounds; both have the same saved list
        // and the same later entry.
        play.game.game.restart_record.set = at_checkpoint ? 1 : 0;
        play.game.game.visit_record_saved.entries = kept;
        // It would turn byte 0 of the block from 0x40 into 0x11, so the expected 0x40 in both
        // rounds shows that the entry was neither kept nor written.
        play.game.game.visit_record.entries = {entry(501, 2, 0, {0x11})};  // made after the restart point: dropped
        death_reload(w, play);
        // The rows are looked up after the reload, since the references must point into the
        // rebuilt table and not into the one it replaced.
        const game::MobyRecord& with_block = play.game.tick.mobys[play.instance_map.at(2).value()];
        const game::MobyRecord& without = play.game.tick.mobys[play.instance_map.at(1).value()];
        ASSERT_GE(with_block.pvars.size(), 4u);
        if (at_checkpoint) {
            EXPECT_EQ(play.game.game.visit_record.entries, kept);
            // The level's own block begins 0x40, 0x41, 0x42, 0x43. Two bytes written at offset 2
            // leave the first two and replace the others with 0xaa and 0xbb.
            EXPECT_EQ(std::vector<uint8_t>(with_block.pvars.begin(), with_block.pvars.begin() + 4),
                      (std::vector<uint8_t>{0x40, 0x41, 0xaa, 0xbb}));
            // Grown with zeros; the crate's own update then grows its block to
            // 256 bytes and writes its words from byte 62 on.
            ASSERT_GE(without.pvars.size(), 4u);
            EXPECT_EQ(std::vector<uint8_t>(without.pvars.begin(), without.pvars.begin() + 4),
                      (std::vector<uint8_t>{0, 0, 0, 7}));
        } else {
            // Without a restart point both lists are passed over: the current one is emptied, the
            // saved one is not brought back, and the block keeps the level's bytes.
            EXPECT_TRUE(play.game.game.visit_record.entries.empty());
            EXPECT_EQ(std::vector<uint8_t>(with_block.pvars.begin(), with_block.pvars.begin() + 4),
                      (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x43}));
            // Nothing promises this moby a block of four bytes here, so the comparison covers as
            // many as exist, down to none.
            const size_t head = std::min<size_t>(without.pvars.size(), 4);
            EXPECT_EQ(std::vector<uint8_t>(without.pvars.begin(), without.pvars.begin() + head),
                      std::vector<uint8_t>(head, 0))
                << "nothing written";
        }
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
