// The menu's dialogue voice (the dialogue step that the Helpdesk's talk
// waits on, its line files and their lengths) and the pages' sources beside the
// menu's texts (the ammunition table, the picture lists).
#include "qz-engine/src/menu_render/pause_frame.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/tests/support/dialogue_file_fakes.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-game/src/audio/scene.hpp"

namespace qz::engine::menu_render {
namespace {

std::vector<uint8_t> pause_dialogue_vag(uint32_t data_size, uint32_t rate, size_t size = 48) {
    std::vector<uint8_t> b(size, 0);
    const char magic[] = "VAGp";
    for (size_t k = 0; k < 4 && k < b.size(); ++k) b[k] = static_cast<uint8_t>(magic[k]);
    const auto put = [&b](size_t o, uint32_t v) {
        if (o + 4 > b.size()) return;
        for (size_t k = 0; k < 4; ++k) b[o + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    put(12, data_size);
    put(16, rate);
    return b;
}

TEST(PauseDialogue, TheStepSetsTheValueStartsStopsAndRunsTheQueue) {
    RecordingDialogueFiles files;
    files.files["global/post_credits_audio/006.bin"] = pause_dialogue_vag(16 * 50, 16800);
    files.files["levels/03/bindata/001.bin"] = {1, 2, 3};  // not a sound file
    gameplay::Play play;
    std::optional<DialogueClip> clip;
    std::string out;

    // A line word of 1 sets the value; nothing else happens without commands.
    dialogue_line_step(play, clip, {1, 77, false, false}, 5, 0, 3, files, out);
    EXPECT_EQ(play.dialogue_value, 77u);
    EXPECT_EQ(play.dialogue_state, 0u);
    EXPECT_TRUE(out.empty());
    dialogue_line_step(play, clip, {2, 78, false, false}, 5, 0, 3, files, out);
    EXPECT_EQ(play.dialogue_value, 77u) << "only line word 1 sets it";

    // A start before any line is ready does nothing.
    dialogue_line_step(play, clip, {0, 0, true, false}, 6, 0, 3, files, out);
    EXPECT_EQ(play.dialogue_state, 0u);

    // A load: found, with its length; the dialogue is ready (mode 1, state 3).
    play.dialogue_commands = {uint64_t{60006} << 32};
    dialogue_line_step(play, clip, {}, 7, 0, 3, files, out);
    EXPECT_EQ(out, "menus: frame 7: dialogue line 60006: 5 ticks\n");
    EXPECT_EQ(clip, (DialogueClip{60006, 5}));
    EXPECT_EQ(play.dialogue_mode, 1u);
    EXPECT_EQ(play.dialogue_state, 3u);
    EXPECT_TRUE(play.dialogue_commands.empty());

    // The start in mode 1, state 3.
    dialogue_line_step(play, clip, {0, 0, true, false}, 8, 0, 3, files, out);
    EXPECT_EQ(play.dialogue_state, 4u);
    EXPECT_EQ(clip, (DialogueClip{60006, 5})) << "a start keeps the clip";
    // The same start in another mode does nothing.
    play.dialogue_state = 3;
    play.dialogue_mode = 2;
    dialogue_line_step(play, clip, {0, 0, true, false}, 8, 0, 3, files, out);
    EXPECT_EQ(play.dialogue_state, 3u);
    play.dialogue_mode = 1;

    // The stop, except in states 6 and 7.
    struct StopRow {
        uint32_t before, after;
    };
    for (const StopRow r : {StopRow{0, 5}, StopRow{3, 5}, StopRow{4, 5}, StopRow{6, 6}, StopRow{7, 7}, StopRow{8, 5}}) {
        play.dialogue_state = r.before;
        dialogue_line_step(play, clip, {0, 0, false, true}, 9, 0, 3, files, out);
        EXPECT_EQ(play.dialogue_state, r.after) << r.before;
    }

    // A release drops the clip; 255 ends the list; a line of no file and a
    // file that is no sound are both missing, and still leave a line ready.
    out.clear();
    play.dialogue_state = 0;
    play.dialogue_commands = {2, uint64_t{10} << 32, uint64_t{20001} << 32 | 0x40, 0x1FF, uint64_t{60006} << 32};
    dialogue_line_step(play, clip, {}, 10, 0, 3, files, out);
    EXPECT_EQ(out, "menus: frame 10: dialogue line 10: missing\nmenus: frame 10: dialogue line 20001: missing\n");
    EXPECT_EQ(clip, std::nullopt);
    EXPECT_EQ(play.dialogue_state, 3u);
    EXPECT_EQ(files.asked.back(), "levels/03/bindata/001.bin") << "no file is asked for a line of no name";
    EXPECT_TRUE(play.dialogue_commands.empty()) << "the commands after the end are dropped";

    // A start asked in the frame of a load goes first: it finds no line ready.
    play.dialogue_state = 0;
    play.dialogue_commands = {uint64_t{60006} << 32};
    dialogue_line_step(play, clip, {1, 60006, true, false}, 11, 0, 3, files, out);
    EXPECT_EQ(play.dialogue_state, 3u);
    EXPECT_EQ(play.dialogue_value, 60006u);
}

// A load's file name by line and language, its length from the file's
// header, and every way a line goes missing.
TEST(PauseDialogue, ALoadsLengthComesFromTheHeaderOrTheLineIsMissing) {
    RecordingDialogueFiles files;
    files.files["global/help_audio/007.bin"] = test_support::synthetic_voice_line(42);
    files.files["global/help_audio/307.bin"] = test_support::synthetic_voice_line(9);
    std::vector<uint8_t> no_rate = test_support::synthetic_voice_line(42);
    for (size_t k = 16; k < 20; ++k) no_rate[k] = 0;
    files.files["global/help_audio/008.bin"] = no_rate;
    std::vector<uint8_t> not_vag = test_support::synthetic_voice_line(42);
    not_vag[3] = 'i';
    files.files["global/help_audio/009.bin"] = not_vag;
    files.files["levels/04/bindata/005.bin"] = test_support::synthetic_voice_line(3);
    struct Case {
        uint32_t id, language;
        std::optional<uint64_t> ticks;
        std::string line;
    };
    const Case cases[] = {
        {30007, 0, 42, "menus: frame 9: dialogue line 30007: 42 ticks\n"},
        {30007, 2, 9, "menus: frame 9: dialogue line 30007: 9 ticks\n"},  // language 2: 150 lines further
        {20005, 0, 3, "menus: frame 9: dialogue line 20005: 3 ticks\n"},  // the level's own lines
        {30008, 0, std::nullopt, "menus: frame 9: dialogue line 30008: missing\n"},  // sample rate 0
        {30009, 0, std::nullopt, "menus: frame 9: dialogue line 30009: missing\n"},  // no VAG magic
        {30010, 0, std::nullopt, "menus: frame 9: dialogue line 30010: missing\n"},  // no file
        {19999, 0, std::nullopt, "menus: frame 9: dialogue line 19999: missing\n"},  // no file name
        {45000, 0, std::nullopt, "menus: frame 9: dialogue line 45000: missing\n"},
    };
    for (const Case& c : cases) {
        gameplay::Play play;
        std::optional<DialogueClip> clip;
        std::string out;
        play.dialogue_commands = {uint64_t{c.id} << 32};
        dialogue_line_step(play, clip, {}, 9, c.language, 4, files, out);
        EXPECT_EQ(clip ? std::optional(clip->ticks) : std::nullopt, c.ticks) << c.id;
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(clip && clip->bytes, c.ticks.has_value()) << c.id;
        if (c.id == 30007 && c.language == 0 && clip && clip->bytes) {
            EXPECT_EQ(*clip->bytes, test_support::synthetic_voice_line(42)) << "the clip is the whole file";
        }
    }
}

// What the dialogue asked of its voice, in order.
struct PauseDialogueVoiceLog final : DialogueVoice {
    std::vector<std::string> calls;
    void start(const std::shared_ptr<const std::vector<uint8_t>>& line) override {
        calls.push_back(line ? "start " + std::to_string(line->size()) + " bytes" : "start none");
    }
    void stop() override { calls.push_back("stop"); }
};

TEST(PauseDialogue, TheLoadedLinePlaysOnTheVoiceWhenAStartCarriesItsFlag) {
    RecordingDialogueFiles files;
    files.files["global/help_audio/007.bin"] = pause_dialogue_vag(16 * 50, 16800, 96);
    gameplay::Play play;
    std::optional<DialogueClip> clip;
    std::string out;
    PauseDialogueVoiceLog voice;
    struct Row {
        const char* what;
        std::vector<uint64_t> commands;
        std::vector<std::string> calls;  // after the row
        bool loaded;                     // a clip after the row
    };
    const Row rows[] = {
        {"a start before a load plays nothing", {0x0101}, {}, false},
        {"the load", {uint64_t{30007} << 32}, {}, true},
        {"a start without its flag byte plays nothing", {0x0001}, {}, true},
        {"a start with it plays the whole file", {0x0101}, {"start 96 bytes"}, true},
        {"any flag bit counts", {0x8001}, {"start 96 bytes", "start 96 bytes"}, true},
        {"the release stops the voice", {2}, {"start 96 bytes", "start 96 bytes", "stop"}, false},
        {"a start after the release plays nothing", {0x0101}, {"start 96 bytes", "start 96 bytes", "stop"}, false},
    };
    for (const Row& r : rows) {
        play.dialogue_commands = r.commands;
        dialogue_line_step(play, clip, {}, 3, 0, 1, files, out, &voice);
        EXPECT_EQ(voice.calls, r.calls) << r.what;
        EXPECT_EQ(clip.has_value(), r.loaded) << r.what;
    }
    // The flag-1 start of the Helpdesk's page goes first and carries the flag.
    play.dialogue_commands = {uint64_t{30007} << 32};
    dialogue_line_step(play, clip, {}, 4, 0, 1, files, out, &voice);
    voice.calls.clear();
    play.dialogue_mode = 1;
    play.dialogue_state = 3;
    dialogue_line_step(play, clip, {0, 0, true, false}, 5, 0, 1, files, out, &voice);
    EXPECT_EQ(voice.calls, (std::vector<std::string>{"start 96 bytes"}));
    EXPECT_EQ(play.dialogue_state, 4u);
    // Without a voice (a level without sound) the same steps only keep the clip.
    dialogue_line_step(play, clip, {0, 0, true, false}, 6, 0, 1, files, out);
    play.dialogue_commands = {0x0101, 2};
    dialogue_line_step(play, clip, {}, 6, 0, 1, files, out);
    EXPECT_EQ(clip, std::nullopt);
    EXPECT_EQ(voice.calls.size(), 1u);
}

TEST(PauseDialogue, TheSceneVoiceSpeaksTheLineAndStopsIt) {
    game::LevelSoundData level;
    level.bank = std::make_shared<const formats::SoundBank>();
    game::AudioState audio = game::audio_state_new(std::move(level));
    std::vector<uint8_t> flags(40, 0);
    flags.back() = 1;
    const auto line = std::make_shared<const std::vector<uint8_t>>(
        formats::testing::vagp_bytes("line", 22050, formats::testing::adpcm_sample(flags)));
    SceneDialogueVoice voice(audio);
    voice.start(line);
    EXPECT_TRUE(game::speech_active(audio));
    EXPECT_EQ(audio.scene_commands, 1u);
    voice.stop();
    EXPECT_FALSE(game::speech_active(audio));
    EXPECT_EQ(audio.scene_commands, 2u);
    voice.start(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(game::speech_active(audio)) << "a file that is no sound plays nothing";
}

TEST(PauseDialogue, TheHelpdesksVoiceRequestAndTalkStartAsTheDialogueLine) {
    game::PauseMenu menu;
    game::PauseMenuOutput out;
    out.voice_request = 1;
    out.voice_id = 60007;
    EXPECT_EQ(pause_action_record(menu, out).dialogue, (PauseDialogueLine{1, 60007, false, false}));
    game::PauseMenuOutput talk;
    talk.talk_started = 1;
    EXPECT_EQ(pause_action_record(menu, talk).dialogue, (PauseDialogueLine{0, 0, true, false}));
    EXPECT_EQ(pause_action_record(menu, game::PauseMenuOutput{}).dialogue, PauseDialogueLine{});
}

TEST(PausePageSources, TheAmmunitionTableAndThePictureLists) {
    game::ProgressItemTables items;
    items.has_ammo[3] = 1;
    items.max_ammo[3] = 1500;
    items.max_ammo[4] = 9;
    items.has_ammo[36] = 1;
    items.max_ammo[36] = 40;
    const std::vector<game::MenuAmmoEntry> table = menu_ammo_table(items);
    ASSERT_EQ(table.size(), 37u);
    EXPECT_EQ(table[3], (game::MenuAmmoEntry{1, 1500}));
    EXPECT_EQ(table[4], (game::MenuAmmoEntry{0, 9}));
    EXPECT_EQ(table[36], (game::MenuAmmoEntry{1, 40}));
    EXPECT_EQ(table[0], game::MenuAmmoEntry{});

    // A list's id is a section's key; sections back to back count together.
    const SectionPictureLists lists;
    struct Row {
        int32_t id;
        uint32_t length;
    };
    // "goodies_images" (2080, 38 files) runs on back to back up to the end
    // of "irx" (3840, 240 files), whose next section starts elsewhere.
    const Row rows[] = {{2080, 38 + 10 + 19 + 19 + 31 + 12 + 12 + 12 + 12 + 12 + 30 + 4 + 9 + 240},
                        {2616, 19 + 31 + 12 + 12 + 12 + 12 + 12 + 30 + 4 + 9 + 240},
                        {3840, 240},
                        {2081, 0},
                        {-2080, 0},
                        {0, 0}};
    for (const Row& r : rows) EXPECT_EQ(lists.picture_list_length(r.id), r.length) << r.id;

    gameplay::Play play;
    play.game.tick.hero.item_counts[3] = 1200;
    MenuRt rt;
    rt.ammo_table = table;
    const PausePageSources sources(play, &rt);
    game::MenuPageSources pages;
    sources.fill(pages, &rt);
    ASSERT_NE(pages.ammo, nullptr);
    EXPECT_EQ(pages.ammo->ammunition.size(), 37u);
    EXPECT_EQ(pages.ammo->ammunition[3], 1200);
    EXPECT_EQ(pages.ammo->table.size(), 37u);
    EXPECT_EQ(pages.picture_lists, &sources.pictures);
    const PausePageSources none(play, nullptr);
    game::MenuPageSources bare;
    none.fill(bare, nullptr);
    EXPECT_EQ(bare.ammo, nullptr) << "without the menus' runtime the count is not drawn";
    EXPECT_NE(bare.picture_lists, nullptr);
}

}  // namespace
}  // namespace qz::engine::menu_render

namespace qz::engine::menu_render {
namespace {

// The progress entries of an opened page by the two counts, for a list of
// ten entries and a text-id list of nine ids; a short list and a short
// text-id list change what they have, another kind of widget nothing.
TEST(PauseOpenPage, TheProgressEntriesFollowTheProgressAndBonusCounts) {
    constexpr uint32_t kList = 0x1B2B38, kOther = 0x1B2CC8;
    struct Row {
        uint32_t progress, bonus;
        uint8_t flag;
        std::array<int16_t, 4> kinds;
        std::array<uint32_t, 4> ids;
    };
    const Row rows[] = {
        {0, 0, 0, {2, 2, 2, 2}, {20441, 20442, 20443, 20443}},
        {14, 9, 0, {2, 2, 2, 2}, {20441, 20442, 20443, 20443}},
        {15, 9, 1, {3, 2, 10, 3}, {20435, 20442, 20439, 20440}},
        {29, 10, 0, {3, 2, 10, 3}, {20435, 20442, 20439, 20440}},
        {30, 36, 1, {3, 3, 10, 3}, {20435, 20436, 20439, 20440}},
        {31, 0, 0, {3, 3, 2, 2}, {20435, 20436, 20443, 20443}},  // only 30 bytes count
    };
    for (const Row& r : rows) {
        game::PauseMenu menu;
        game::WidgetEntry list;
        list.kind = 0;
        list.table.assign(10, formats::MenuTableEntry{0x1B4000, 7, 9, 0, 0});
        menu.widget_map[kList] = list;
        game::WidgetEntry other;
        other.kind = 1;
        other.table.assign(10, formats::MenuTableEntry{0x1B4000, 7, 9, 0, 0});
        menu.widget_map[kOther] = other;
        PauseOpenRecord record{kList, std::vector<uint32_t>(9, 1)};
        // The progress bytes set at the front (one more byte than counted
        // when progress is 31), the bonus bytes set at the back.
        std::vector<uint8_t> progress(40, 0), bonus(40, 0);
        for (uint32_t k = 0; k < r.progress; ++k) progress[k] = 1;
        for (uint32_t k = 0; k < r.bonus; ++k) bonus[35 - k] = 2;
        bonus[36] = 1;  // past the 36 that count
        open_pause_page(menu, record, 17, game::MenuGameView{}, {progress, bonus, r.flag});
        const auto& table = menu.widget_map.at(kList).table;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(table[5 + k].kind, r.kinds[k]) << r.progress << " " << r.bonus << " entry " << 5 + k;
            EXPECT_EQ(record.progress_text_ids[5 + k], r.ids[k]) << r.progress << " " << r.bonus << " id " << 5 + k;
        }
        EXPECT_EQ(table[4].kind, 9);
        EXPECT_EQ(table[9].kind, 9);
        EXPECT_EQ(record.progress_text_ids[4], 1u);
        EXPECT_EQ(menu.widget_map.at(kOther).table[5].kind, 9);
        EXPECT_EQ(menu.menu_state, 17u) << "the page is opened";
        EXPECT_EQ(menu.menu_open, 1);
    }
    game::PauseMenu menu;
    game::WidgetEntry list;
    list.kind = 0;
    list.table.assign(7, formats::MenuTableEntry{0, 1, 9, 0, 0});
    menu.widget_map[kList] = list;
    PauseOpenRecord record{kList, std::vector<uint32_t>(8, 1)};
    const std::vector<uint8_t> all(30, 1);
    open_pause_page(menu, record, 0, game::MenuGameView{}, {all, {}, 0});
    EXPECT_EQ(menu.widget_map.at(kList).table[5].kind, 3);
    EXPECT_EQ(menu.widget_map.at(kList).table[6].kind, 3);
    EXPECT_EQ(record.progress_text_ids, std::vector<uint32_t>(8, 1)) << "eight ids or fewer are left alone";
    PauseOpenRecord none;
    open_pause_page(menu, none, 0, game::MenuGameView{}, {all, {}, 0});
    EXPECT_EQ(none, PauseOpenRecord{});
}

}  // namespace
}  // namespace qz::engine::menu_render
