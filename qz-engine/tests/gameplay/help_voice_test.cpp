// The engine's side of the help machine: voice-line files loaded and logged,
// the stream voice started and stopped through the audio, the queued sounds,
// and the level's help log table installed at level start.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/help_voice.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-engine/tests/support/voice_audio_fakes.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent directories first, because opening a stream does not. The stream is a
// temporary that closes at the end of its statement, so the file is complete when the function
// returns.
void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A VAG stream of `length` bytes lasting `blocks` 16-byte blocks at 1680 Hz
// (one tick a block).
std::vector<uint8_t> vag(size_t length, uint32_t blocks, uint32_t rate = 1680) {
    std::vector<uint8_t> b(length, 0);
    const char magic[] = "VAGp";
    for (size_t k = 0; k < 4; ++k) b[k] = uint8_t(magic[k]);
    // Both header words are big-endian: the data size at byte 12 and the sample rate at byte 16.
    // Twelve blocks give 192, stored as 00 00 00 C0, and 1680 is stored as 00 00 06 90. The size
    // is written independently of the real length, so a 64-byte file can claim 192 bytes of sound.
    // The length has to be at least 20 for these writes to stay inside the vector.
    for (size_t k = 0; k < 4; ++k) {
        b[12 + k] = uint8_t((blocks * 16) >> (24 - 8 * k));
        b[16 + k] = uint8_t(rate >> (24 - 8 * k));
    }
    return b;
}

// A play state, a help voice and an audio state over a freshly written data directory. The
// recording audio is shared between the rig and the help voice, so a test can read the calls that
// serving the commands made. Level 7 matches the levels/07 directory, and frame 42 is the tick
// number expected in the printed lines.
struct VoiceRig {
    fs::path root;
    Play play;
    HelpVoice help;
    AudioState audio;
    std::shared_ptr<RecordingVoiceAudio> fake = std::make_shared<RecordingVoiceAudio>();
    explicit VoiceRig(const std::string& name) : root(fs::path(QZ_TEST_TMP) / "help-voice" / name) {
        // Clears what an earlier run left, so a file that should be missing really is.
        fs::remove_all(root);
        // The file lengths around the limit matter: the 47-byte stream is refused and the 48-byte
        // ones load, so 48 bytes is the shortest accepted.
        write_file(root / "global/help_audio/001.bin", vag(64, 12));
        write_file(root / "global/help_audio/002.bin", vag(47, 12));   // too short
        write_file(root / "global/help_audio/003.bin", vag(48, 0));    // 0 ticks, kept as 1
        write_file(root / "global/help_audio/004.bin", vag(64, 5, 0)); // sample rate 0
        write_file(root / "levels/07/bindata/002.bin", vag(48, 40));
        help.data_dir = root;
        help.audio = fake;
        play.level = 7;
        play.game.tick.frame = 42;
    }
    // One load command for `id`, served; returns what was printed.
    std::string load(int32_t id, bool with_audio = true) {
        // The line identifier goes in through the help state's second word, and the same serve
        // call picks it up, loads the file and prints the result.
        play.game.game.help_state.second_word = id;
        testing::internal::CaptureStdout();
        serve_help_and_voice(play, help, with_audio ? &audio : nullptr, nullptr, TickResult{});
        return testing::internal::GetCapturedStdout();
    }
};

TEST(HelpVoiceLines, LoadedLoggedAndKeptOnlyWhenTheyAreVagStreams) {
    struct Case {
        int32_t id;
        std::string line;
        bool kept;
        uint32_t state;
        uint32_t timer;
    };
    // The identifier selects the directory and the file: 30001 is file 1 of the global help audio,
    // 20002 is file 2 of the current level's bindata, and 40000 belongs to neither, so it has no
    // stream. Number 30005 has a valid path but no file was written for it. All failures read
    // "missing", whether the file is absent, too short or has a sample rate of 0.
    const Case cases[] = {
        {30001, "help: tick 42: voice line 30001 (global/help_audio/001.bin): 12 ticks\n", true, game::kVoiceLoaded, 12},
        {30002, "help: tick 42: voice line 30002 (global/help_audio/002.bin): missing\n", false, game::kVoiceIdle, 0},
        {30003, "help: tick 42: voice line 30003 (global/help_audio/003.bin): 0 ticks\n", true, game::kVoiceLoaded, 1},
        {30004, "help: tick 42: voice line 30004 (global/help_audio/004.bin): missing\n", false, game::kVoiceIdle, 0},
        {30005, "help: tick 42: voice line 30005 (global/help_audio/005.bin): missing\n", false, game::kVoiceIdle, 0},
        {20002, "help: tick 42: voice line 20002 (levels/07/bindata/002.bin): 40 ticks\n", true, game::kVoiceLoaded, 40},
        {40000, "help: tick 42: voice line 40000 (no stream): missing\n", false, game::kVoiceIdle, 0},
    };
    for (const Case& c : cases) {
        VoiceRig rig("load");
        // An earlier line that no case uses, so a value left in place can be told from one that
        // was written.
        rig.play.game.game.help_state.talk_value = 30009;
        EXPECT_EQ(rig.load(c.id), c.line);
        EXPECT_EQ(rig.help.loaded_line.has_value(), c.kept) << c.id;
        const game::HelpState& h = rig.play.game.game.help_state;
        EXPECT_EQ(h.talk_state, c.state) << c.id;
        // For 30003 the printed length is 0 ticks while the timer holds 1.
        EXPECT_EQ(rig.play.game.game.help_machine.voice_timer, c.timer) << c.id;
        EXPECT_EQ(h.talk_value, c.kept ? uint32_t(c.id) : 30009u) << c.id << ": a failed load goes back to the last line";
    }
}

TEST(HelpVoiceLines, PlayAndStopReachTheStreamVoiceOnlyWithAnAudioState) {
    VoiceRig rig("play");
    rig.load(30001);
    game::HelpMachine& m = rig.play.game.game.help_machine;
    // Inaudible, then audible: only the audible one starts the stream.
    m.voice_commands = {game::voice_command(game::kVoiceCommandPlay, 0),
                        game::voice_command(game::kVoiceCommandPlay | 0x100, 0)};
    // Queued together with the voice commands to show the order of service: the sound is played
    // before the stream starts.
    rig.play.game.game.sound_requests = {{17, 3}};
    serve_help_and_voice(rig.play, rig.help, &rig.audio, nullptr, TickResult{});
    // The recorded 64 bytes are the whole file with its header, not the 192 bytes that the header
    // claims.
    EXPECT_EQ(rig.fake->calls, (std::vector<std::string>{"sound 17 3", "start 64 bytes"}));
    EXPECT_TRUE(rig.play.game.game.sound_requests.empty());
    // The first stop releases the loaded line. The second then has nothing to stop and must not
    // reach the audio, so the total stays at three calls: sound, start and stop.
    m.voice_commands = {game::voice_command(game::kVoiceCommandStop, 0), game::voice_command(game::kVoiceCommandStop, 0)};
    serve_help_and_voice(rig.play, rig.help, &rig.audio, nullptr, TickResult{});
    EXPECT_EQ(rig.fake->calls.back(), "stop");
    EXPECT_EQ(rig.fake->calls.size(), 3u) << "the second stop finds no line";
    EXPECT_FALSE(rig.help.loaded_line);

    // Without the audio state nothing reaches the audio, and the queues still empty.
    VoiceRig quiet("quiet");
    // The line is loaded without an audio state too, which gives the stop below something to
    // release.
    quiet.load(30001, false);
    quiet.play.game.game.help_machine.voice_commands = {game::voice_command(game::kVoiceCommandPlay | 0x100, 0),
                                         game::voice_command(game::kVoiceCommandStop, 0)};
    quiet.play.game.game.sound_requests = {{17, 3}};
    serve_help_and_voice(quiet.play, quiet.help, nullptr, nullptr, TickResult{});
    // The recorder is still attached to the help voice here; it stays empty because no audio state
    // was passed in.
    EXPECT_TRUE(quiet.fake->calls.empty());
    EXPECT_TRUE(quiet.play.game.game.sound_requests.empty());
    EXPECT_FALSE(quiet.help.loaded_line) << "the stop releases the line even without audio";
}

// While the game keeps help texts away the machine reads the value each tick,
// and a stop command releases the line without cutting off the stream.
TEST(HelpVoiceLines, TheBlockedValueReachesTheMachineAndKeepsTheStreamGoing) {
    VoiceRig rig("blocked");
    rig.load(30001);
    // Any value other than 0 blocks, and the machine's input carries the number itself, 3, not
    // just a flag.
    rig.play.game.game.help_blocked = 3;
    EXPECT_EQ(help_tick_input(rig.play, nullptr).blocked, 3u);
    rig.play.game.game.help_machine.voice_commands = {game::voice_command(game::kVoiceCommandStop, 0)};
    serve_help_and_voice(rig.play, rig.help, &rig.audio, nullptr, TickResult{});
    // The same stop command that reached the stream in the unblocked case makes no call here.
    EXPECT_TRUE(rig.fake->calls.empty());
    EXPECT_FALSE(rig.help.loaded_line) << "the line is released all the same";
    rig.play.game.game.help_blocked = 0;
    EXPECT_EQ(help_tick_input(rig.play, nullptr).blocked, 0u);
}

// A hero swimming with item 4, the help table with entry 120 in it, the
// machine past its warm-up: the swimming hint is due.
void hint_due(VoiceRig& rig) {
    game::GameState& g = rig.play.game.game;
    // The table has 148 entries of two 16-bit words, 296 words in all, so the first word of entry
    // 120 is at index 240. 20014 fits in 16 bits, so the mask leaves it unchanged. The state holds
    // the table as shared constant data, which is why it is filled before it is handed over.
    std::vector<uint16_t> table(2 * 148, 0);
    table[2 * 120] = 20014 & 0xFFFF;
    g.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(std::move(table));
    g.help_machine.warm_up_done = 1;
    rig.play.game.tick.hero.state_kind = game::hero_kind::kUnderwater;
    rig.play.game.tick.hero.owned_items[4] = 1;
}

TEST(HelpVoiceTick, HintsOnlyAfterANormalTickInTheHerosOwnBody) {
    // The scene flag comes last with a default of 0, so the rows that do not concern a scene can
    // leave it out.
    struct Case {
        const char* name;
        TickResult result;
        uint8_t body;
        bool asked;
        uint8_t scene = 0;
    };
    // Each row after the first changes one condition of the normal tick, so a hint that appears by
    // mistake points to the check that let it through.
    const Case cases[] = {
        {"a normal tick", {}, 0, true},
        {"a single step", {game::TickOutcome{}, true}, 0, false},
        {"the hero step did not complete", {game::TickOutcome{1, 0}, false}, 0, false},
        {"a frozen hero", {game::TickOutcome{2, 0x2a}, false}, 0, false},
        {"in another body", {}, 1, false},
        {"inside a scene", {}, 0, false, 1},
    };
    for (const Case& c : cases) {
        VoiceRig rig("hints");
        // Every rig is given the same due hint, so in the rows that expect none it is the tick,
        // the body or the scene that holds it back, not a missing condition.
        hint_due(rig);
        rig.play.game.tick.hero.active_body = c.body;
        rig.play.game.game.scene_flag = c.scene;
        serve_help_and_voice(rig.play, rig.help, nullptr, nullptr, c.result);
        const game::HelpState& h = rig.play.game.game.help_state;
        // The hint counts as asked for when both the pending entry is 120 and its kind is 1.
        EXPECT_EQ(h.pending_index == 120 && h.kind == 1, c.asked) << c.name;
        EXPECT_EQ(game::help_log_entry(h, 120).first, 0) << c.name << ": the text is counted only once shown";
    }
}

// Compares a full tick with a single step and with a tick inside a scene. In all three the forced
// request is taken from the HUD and the voice timer runs, but just the full tick moves the text
// stages on and uses the request up.
TEST(HelpVoiceTick, ASingleStepOrASceneRunsOnlyTheVoicePlayer) {
    for (const auto& [single_step, scene] : {std::pair{false, false}, {true, false}, {false, true}}) {
        const bool single = single_step || scene;
        VoiceRig rig("single");
        rig.play.game.game.scene_flag = scene ? 1 : 0;
        hint_due(rig);
        // Has to follow hint_due, which sets the swimming state. The help table and the finished
        // warm-up stay, and just the reason for a hint goes, so a text that opens comes from the
        // forced request.
        rig.play.game.tick.hero.state_kind = game::hero_kind::kIdle;  // no hint
        game::GameState& g = rig.play.game.game;
        g.help_state.talk_state = game::kVoicePlaying;
        // One tick is left on the playing line, so a single run of the voice player is enough to
        // finish it.
        g.help_machine.voice_timer = 1;
        rig.play.hud_help = {1, 20014};  // the forced request is still taken
        serve_help_and_voice(rig.play, rig.help, nullptr, nullptr, TickResult{game::TickOutcome{}, single_step});
        const game::HelpState& h = g.help_state;
        // The request is moved, not copied: the game state is marked as forced, and further down
        // the HUD's present field is back at 0, so the next tick does not take it again.
        EXPECT_EQ(g.help_forced, 1) << single << ": the forced request marks the game state";
        EXPECT_EQ(g.help_forced_word, -1) << single;
        EXPECT_EQ(h.talk_state, game::kVoiceFinished) << single << ": the player ran its last tick";
        EXPECT_EQ(rig.play.hud_help.present, 0u) << single;
        EXPECT_EQ(h.open, single ? 0 : 1) << single << ": a single step leaves the stages alone";
        // In a full tick the word is used and returns to -1. Otherwise 20014 stays there.
        EXPECT_EQ(h.reset_word, single ? 20014 : -1) << single << ": the request waits for the next full tick";
    }
}

TEST(HelpLogTableInstall, ReplacedFromTheOverlayOrKeptWithoutOne) {
    using namespace formats::testing;
    const fs::path root = fs::path(QZ_TEST_TMP) / "help-voice" / "install";
    fs::remove_all(root);
    std::vector<uint8_t> table;
    // The table is stored as little-endian 16-bit words, so 11 becomes the bytes 0B 00. 0xFFFF is
    // included to show that it is kept as an ordinary value and does not end the table.
    for (uint16_t v : {uint16_t(11), uint16_t(0xFFFF), uint16_t(12), uint16_t(3)}) {
        table.push_back(uint8_t(v));
        table.push_back(uint8_t(v >> 8));
    }
    // A single section at the reference address holding exactly the four words, so the length of
    // the installed table follows from the section.
    const OverlaySectionSpec sections[] = {{0x1798d0, table, 1}};
    write_file(root / "levels/02/overlay.bin", overlay_file(sections));
    game::GameState g;
    install_help_log_table(g, root, 2);
    EXPECT_EQ(*g.help_state.help_table, (std::vector<uint16_t>{11, 0xFFFF, 12, 3}))
        << "without level 1's overlay the table is read at the reference address";
    // Level 3 has no overlay file. That is reported on standard error, and the table installed for
    // level 2 stays in use.
    testing::internal::CaptureStderr();
    install_help_log_table(g, root, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gameplay: overlay not read: no help log table\n");
    EXPECT_EQ(g.help_state.help_table->size(), 4u) << "the previous level's table stays";
    // Here the file exists but its three bytes are no overlay. Unlike a file that cannot be read,
    // this replaces the table, and the pointer still leads to a valid empty vector.
    write_file(root / "levels/04/overlay.bin", {1, 2, 3});
    install_help_log_table(g, root, 4);
    EXPECT_TRUE(g.help_state.help_table->empty()) << "an overlay that does not parse gives an empty table";
}

}  // namespace
}  // namespace qz::engine::gameplay

namespace qz::engine::gameplay {
namespace {

// The machine's pad: the warm-up byte (the pad's decoded ticks, at most
// 255) and the newly pressed buttons as the little-endian word at 4.
TEST(HelpVoiceTick, TheMachinesPadIsTheWarmUpByteAndThePressedWord) {
    Play play;
    // Four different bytes make the order visible: the lowest, 01, has to land at index 4 and the
    // highest, 04, at index 7.
    play.game.tick.pad.pressed = 0x04030201u;
    // The count is held at 255 and not cut to its low byte, which would turn 300 into 44 and make
    // a long-running pad look freshly started.
    play.game.tick.pad.frames_seen = 300;
    const game::HelpTickInput in = help_tick_input(play, nullptr);
    EXPECT_EQ(in.pad, (std::array<uint8_t, 8>{0, 255, 0, 0, 1, 2, 3, 4}));
    play.game.tick.pad.frames_seen = 7;
    EXPECT_EQ(help_tick_input(play, nullptr).pad[1], 7);
}

// The audio state's own voice for the help machine: the queued sounds are
// the level's entries 0 and 1 (no other), the stream lines play on the
// scene voice and stop there.
TEST(HelpVoiceLines, TheSceneVoiceAudioPlaysOnTheAudioState) {
    game::LevelSoundData level;
    // An empty bank: the sounds can be requested and traced, but none of them is defined, which is
    // where the slot of -1 below comes from.
    level.bank = std::make_shared<const formats::SoundBank>();
    AudioState audio;
    // Assigns just the game part of the engine's audio state, leaving the members that the
    // engine's own type adds as they were constructed.
    static_cast<game::AudioState&>(audio) = game::audio_state_new(std::move(level));
    // The trace is optional and is switched on before the first sound, so that both requests are
    // recorded.
    audio.class_sound_trace.emplace();
    SceneVoiceAudio voice;
    voice.play_indexed_sound(audio, game::SoundRequest{1, 40});
    voice.play_indexed_sound(audio, game::SoundRequest{7, 40});
    ASSERT_EQ(audio.class_sound_trace->size(), 2u);
    for (const game::ClassSoundTrace& t : *audio.class_sound_trace) {
        EXPECT_EQ(t.source, -2) << "a level sound";
        EXPECT_EQ(t.flags, 0u);
        EXPECT_EQ(t.slot, -1) << "the level defines none";
    }
    // The entries are in request order, and the index of each request is passed through as the
    // sound number.
    EXPECT_EQ(audio.class_sound_trace->at(0).sound, 1u);
    EXPECT_EQ(audio.class_sound_trace->at(1).sound, 7u);

    std::vector<uint8_t> flags(40, 0);
    flags.back() = 1;
    const std::vector<uint8_t> line =
        formats::testing::vagp_bytes("line", 22050, formats::testing::adpcm_sample(flags));
    voice.stream_start(audio, line);
    // Asked directly after the start, with no audio processed in between, so the line cannot have
    // ended by itself; the later change to false comes from the stop.
    EXPECT_TRUE(game::speech_active(audio));
    voice.stream_stop(audio);
    EXPECT_FALSE(game::speech_active(audio));
    // One command for the start and one for the stop. The two level sounds played earlier are not
    // counted here.
    EXPECT_EQ(audio.scene_commands, 2u);
    // The temporary HelpVoice lives until the end of this statement, so the raw pointer is still
    // valid for the cast, which gives null for a voice of another type.
    EXPECT_NE(dynamic_cast<SceneVoiceAudio*>(HelpVoice{}.audio.get()), nullptr) << "the help voice's own default";
}

}  // namespace
}  // namespace qz::engine::gameplay
