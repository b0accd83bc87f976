/*
 * Holds the table of QZ_ environment switches to its promises, against the program's sources, the
 * help text, the value check and the built program. The in-process tests fill a SwitchValues by
 * hand, pass it to the check and compare both the warning lines and the values that are kept.
 * form_cases() supplies a good and a bad value per checked switch, and serves the per-switch test
 * as well as the run that sets the bad values together. The end-to-end tests start the program
 * through run_program and look for the same warnings on its error stream. short_run and
 * folder_with_start_state prepare those runs, and each test that uses them names its own folder.
 */
#include "qz-engine/src/app/switches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-engine/tests/support/form_lists.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(Switches, EveryNameOnceAndEveryEntryComplete) {
    std::set<std::string> names;
    for (const SwitchSpec& s : switch_table()) {
        EXPECT_TRUE(std::string_view(s.name).starts_with("QZ_")) << s.name;
        // insert() returns false in its second member for a name already in the set, so a
        // duplicate fails at its second entry. The set is used again below to search the help.
        EXPECT_TRUE(names.insert(s.name).second) << s.name << " is declared twice";
        // Each test reads the first character: an empty text starts with the terminating zero and
        // counts as false. The pointers are dereferenced without a check, so an entry needs real
        // strings here, not nulls.
        EXPECT_TRUE(*s.form && *s.fallback && *s.description) << s.name;
        // Compares addresses, not contents: the lookup has to return the table's own entry, and a
        // second entry of the same name could not satisfy it.
        EXPECT_EQ(find_switch(s.name), &s);
    }
    EXPECT_EQ(find_switch("QZ_NO_SUCH_SWITCH"), nullptr);
    // The help names every switch, each on its own line.
    const std::string help = quelm_help();
    // The newline and two spaces before the name and the space after it make this a match of the
    // whole name at the start of a line. Without the trailing space, QZ_LOD would be found in the
    // line of QZ_LOD_TINT.
    for (const std::string& n : names) EXPECT_NE(help.find("\n  " + n + " "), std::string::npos) << n;
    // The start camera's six numbers: the eye first, then the point it looks at.
    const size_t cam = help.find("\n  QZ_CAM ");
    ASSERT_NE(cam, std::string::npos);
    // Cuts out the one help line: cam is at the newline before it, so the text starts at cam + 1
    // and its length is the next newline's position less cam + 1. The order test below then cannot
    // pick up words from other lines.
    const std::string line = help.substr(cam + 1, help.find('\n', cam + 1) - cam - 1);
    ASSERT_NE(line.find("eye"), std::string::npos) << line;
    EXPECT_LT(line.find("eye"), line.find("target")) << line;
}

// The sources of the game program and its libraries (not the extraction
// tool's, not the tests').
std::vector<fs::path> program_sources() {
    std::vector<fs::path> out;
    for (const char* package :
         {"core", "platform", "engine-cache", "qz-formats", "qz-game", "qz-game2", "qz-video", "qz-engine"}) {
        const fs::path src = fs::path(QZ_SOURCE_DIR) / package / "src";
        // recursive_directory_iterator throws on a folder that does not exist, so this test has to
        // come before the loop.
        if (!fs::is_directory(src)) continue;  // a package still without sources
        for (const auto& entry : fs::recursive_directory_iterator(src)) {
            // The extension is taken with its dot, and only .cpp and .hpp count. A switch read
            // from a source with another ending would go unseen by the test below.
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".hpp")) out.push_back(entry.path());
        }
    }
    return out;
}

// A switch is read by its name as a whole literal ("QZ_FOG"); names inside
// longer texts are messages.
TEST(Switches, TheTableDeclaresEverySwitchTheProgramReads) {
    // The table's own source has to be left out of the scan. It would count as a reader of the
    // names it declares, and the search for switches that nothing reads could then find none.
    const fs::path table_source = fs::path(QZ_SOURCE_DIR) / "qz-engine/src/app/switches.cpp";
    // emplace keeps the first file found for a name, so a failure points to one reader, not to all
    // of them.
    std::map<std::string, std::string> read;  // name -> a file that names it
    for (const fs::path& p : program_sources()) {
        if (p == table_source) continue;
        const std::string s = read_file(p);
        for (size_t at = s.find("\"QZ_"); at != std::string::npos; at = s.find("\"QZ_", at + 1)) {
            // at is the opening quote, and at + 4 is the first character after the prefix. For
            // "QZ_FOG" with at = 0, end runs from 4 to 7, where the closing quote stands, and
            // substr(1, 6) gives QZ_FOG.
            size_t end = at + 4;
            // The cast to uint8_t is needed because isupper and isdigit are undefined for negative
            // values, which a plain char holds for bytes above 127 where it is signed.
            while (end < s.size() && (std::isupper(uint8_t(s[end])) || std::isdigit(uint8_t(s[end])) || s[end] == '_'))
                ++end;
            // The name needs at least one character after the prefix and a closing quote right
            // behind it. A literal such as "QZ_FOG=" stops at the equals sign and is passed over.
            if (end > at + 4 && end < s.size() && s[end] == '"')
                read.emplace(s.substr(at + 1, end - at - 1), p.lexically_relative(QZ_SOURCE_DIR).string());
        }
    }
    // Guards against an empty scan, with which the first loop below would pass without checking
    // anything. ASSERT ends the test here, before the second loop reports every switch as unread.
    ASSERT_GT(read.size(), 80u) << "the sources were not found under " << QZ_SOURCE_DIR;
    for (const auto& [name, file] : read) EXPECT_NE(find_switch(name), nullptr) << name << " is read in " << file;
    // And the table lists no switch that nothing reads.
    for (const SwitchSpec& s : switch_table()) EXPECT_TRUE(read.contains(s.name)) << s.name << " is read nowhere";
}

// One value of each switch's form and one that breaks it.
struct FormCase {
    const char* name;
    std::string good;
    std::string bad;
};
// Built once on the first call and shared by reference. Good values with spaces or a sign show
// what a rule tolerates, and bad ones often sit just past a limit, as 18446744073709551616 is one
// more than 64 bits hold. Where a rule takes any text, as QZ_NO_LIGHT takes "whatever", the bad
// value has to be a byte that is not UTF-8.
const std::vector<FormCase>& form_cases() {
    static const std::vector<FormCase> cases = {
        {"QZ_FRONTEND", " 1 ", "yes"},
        {"QZ_THREADS", "+2", "-2"},
        {"QZ_LANG", "2", "english"},
        {"QZ_CACHE", "0", " 0"},
        {"QZ_ASPECT", "16:9", "16:8"},
        {"QZ_RESOLUTION", "720p", "719p"},
        {"QZ_FULLSCREEN", "1", "true"},
        {"QZ_GFX_PRESET", " original ", "fancy"},
        {"QZ_GFX_ANTI_ALIASING", "4x", "4"},
        {"QZ_MSAA", "3", "eight"},
        {"QZ_MSAA_SWITCH", "60:4", "60"},
        {"QZ_GFX_HUD", "sharp", "Sharp"},
        {"QZ_GFX_TEXTURES", "smooth", "blurry"},
        {"QZ_GFX_DETAIL", "far", "max"},
        {"QZ_FOG", "0", "off"},
        {"QZ_FOG_ZONES", " 0 ", "no"},
        {"QZ_UNDERWATER", "1", "yes"},
        {"QZ_NO_LIGHT", "whatever", "1\xff"},
        {"QZ_CAM", "1,2,3,4,5,6", "1,2,3,4,5"},
        {"QZ_OCCL", "1", "1 "},
        {"QZ_OCCL_STATS", "1", "yes"},
        {"QZ_GS_ALPHA", "0", "no"},
        {"QZ_LOD", "0", "none"},
        {"QZ_LOD_TINT", "1", "on"},
        {"QZ_NO_TIES", "1", "yes"},
        {"QZ_TIE_LOD_TINT", "1", "2"},
        {"QZ_TIE_LOD", "0", "-"},
        {"QZ_TIE_CPU_CULL", "0", "off"},
        {"QZ_SWAY", "0", "00"},
        {"QZ_NO_SHRUBS", "1", "all"},
        {"QZ_NO_BILLBOARDS", "1", "true"},
        {"QZ_WORLD_LIGHTS", "0", "off"},
        {"QZ_WORLD_LIGHTS_TRACE", "1", "trace"},
        {"QZ_SKY_ROT", "-0.5", "inf"},
        {"QZ_SKY_STARS", "0", "none"},
        {"QZ_STAR_STATS", "1", "y"},
        {"QZ_DRAW_STATS", "1", "10"},
        {"QZ_FRAME_LOG", "1", "yes"},
        {"QZ_MOBY_LOD", "0", "low"},
        {"QZ_MOBY_LOD_TINT", "1", "on"},
        {"QZ_MOBY_METAL", "0", "no"},
        {"QZ_MOBY_GLOW", "0", "dim"},
        {"QZ_ANIM", "0", "still"},
        {"QZ_MOBY_CPU_LIGHT", "1", "cpu"},
        {"QZ_MOBY_LIGHT_CHECK", "1", "check"},
        {"QZ_FRAME_CAP", "0", "60"},
        {"QZ_NOVSYNC", "1", "yes"},
        {"QZ_RENDER_DIAG", "1", "11"},
        {"QZ_PLAY", " 0 ", "false"},
        {"QZ_PLAY_FLY", "1", "fly"},
        {"QZ_HERO_AT", "1, 2.5, -3, 90", "abc"},
        {"QZ_LEVEL_CAMERAS", "0", " 0"},
        {"QZ_SHIP", "+2", "3"},
        {"QZ_SHIP_ADOPTED", "1", "adopted"},
        {"QZ_SPAWN_RULES", "0", "rules"},
        {"QZ_ATTACH", "0", "none"},
        {"QZ_HUD_HELP", "-3", "abc"},
        {"QZ_HUD", " 0 ", "0\xff"},
        {"QZ_HUD_DEMO", "true", "1\xff"},
        {"QZ_HUD_TEXT_WINDOW", "01", "\xff"},
        {"QZ_DEBUG_HUD", " mobys ", "\xff"},
        {"QZ_DEBUG_HIT", "hero@3, 2@+5", "nope"},
        {"QZ_DEBUG_HIT_FLAGS", " 4 ", "0x4"},
        {"QZ_PLAY_TRACE", "1", "on"},
        {"QZ_KEP2_TRACE", " 1 ", "1\xff"},
        {"QZ_SCENE", " 12 ", "12\xff"},
        {"QZ_SUBTITLES", "no", "0\xff"},
        {"QZ_PLAY_MOVIE", " -1 ", "1.5"},
        {"QZ_MOVIE_SKIP", "+40", "-40"},
        {"QZ_MOVIE_TRACE", "1", "1\xff"},
        {"QZ_LANDING", "1", "1\xff"},
        {"QZ_TRAVEL_TRACE", "1", "\xff"},
        {"QZ_UNPORTED", "1", "1 "},
        {"QZ_PART_STATS", " 1 ", "stats"},
        {"QZ_TRACE_BOTS", "1", "01"},
        {"QZ_TRACE_RESPAWN", "1", "true"},
        {"QZ_GIVE_HYDROPACK", "1", "yes"},
        {"QZ_GIVE_BOLTS", "-5", "abc"},
        {"QZ_GIVE_GOLD_BOLTS", "18446744073709551615", "18446744073709551616"},
        {"QZ_GIVE_GOLD_WEAPONS", "3, 0x10 ,39", "3,40"},
        {"QZ_UNLOCK_PLANETS", "19,0,19", "0x3"},
        {"QZ_GAME_BEATEN", "1", "beaten"},
        {"QZ_COMPLETES", "2147483647", "-5"},
        {"QZ_SKILL_POINTS", " all ", "All"},
        {"QZ_GIVE_ITEMS", "0x24,2", "999"},
        {"QZ_GIVE_ITEMS_EQUIP", "0", "none"},
        {"QZ_DEBUG_KILL", "0", "soon"},
        {"QZ_RESPAWN_PROBE_AT", "+7", "-7"},
        {"QZ_MOBY_DUMP_AT", " 42 ", "42a"},
        {"QZ_MOBY_DUMP_RADIUS", "2.5", "-7"},
        {"QZ_MAP_TRACE", "1", "map"},
        {"QZ_MENU_TRACE", "1", "1\xff"},
        {"QZ_SETTINGS_PAGE", " 0 ", "0\xff"},
        {"QZ_SCREENSHOT_DELAY", "2.5", "soon"},
        {"QZ_SCREENSHOT_FRAME", "+12", "-3"},
        {"QZ_DETERMINISTIC", "1", "on"},
        {"QZ_DUMP_FRAMES", "3..=3", "0..5"},
        {"QZ_DUMP_REALTIME", "1", "real"},
        {"QZ_DUMP_TICKS", "0,1000", "4294967295"},
        {"QZ_CAPTURE_WINDOW", "1", "window"},
        {"QZ_SAVE_DIR", "/tmp/saves", "saves\xff"},
        {"QZ_SAVE_TRACE", "1", "trace"},
        {"QZ_AUDIO", "00", "0\xff"},
        {"QZ_AUDIO_MUSIC", " -5 ", "loud"},
        {"QZ_AUDIO_SFX", "+2048", "2147483648"},
        {"QZ_AUDIO_WAV_SECONDS", " +22369 ", "22370"},
        {"QZ_AUDIO_TRACE", "1", "\xff"},
        {"QZ_REVERB", "00", "0\xff"},
        {"QZ_SKIP_LOGOS", "yes", "1\xff"},
        {"QZ_INTERACT_TRACE", "01", "1\xff"},
        {"QZ_WATER", "00", "0\xff"},
        {"QZ_WATER_STATS", "1", "\xff"},
        {"QZ_SHADOWS", "false", "0\xff"},
        {"QZ_SHADOW_DEBUG", " 1 ", "1\xff"},
        {"QZ_SHADOW_TRACE", "1", "\xff"},
        {"QZ_SHADOW_PERF", "2", "\xfe"},
        {"QZ_SEA", "00", "0\xff"},
        {"QZ_CAM_PATH_FRAMES", " +60 ", "-5"},
        {"QZ_SCREEN_TINT", "800000FF:44", "abc"},
        {"QZ_HUD_TEXT", "BOLTS", "BOLTS\xff"},
    };
    return cases;
}

// The switches whose readers take any bytes, or word their own message.
const std::set<std::string> kTakenAsTheyStand = {"QZ_DATA_DIR",     "QZ_EXTRACTED",   "QZ_ISO",        "QZ_SOURCE",
                                                 "QZ_SETTINGS_FILE", "QZ_PERF_LOG",    "QZ_PLAY_SCRIPT", "QZ_SCREENSHOT",
                                                 "QZ_DUMP_DIR",     "QZ_CAM_PATH",    "QZ_AUDIO_WAV",
                                                 "QZ_LEVEL"};

// Takes each case through three states of the same switch: the good value, the bad one, and the
// good one with a stray byte. A second pass over the table then makes sure that no switch was left
// out.
TEST(Switches, EverySwitchTakesItsFormAndRefusesWhatBreaksIt) {
    std::set<std::string> covered;
    for (const FormCase& c : form_cases()) {
        const SwitchSpec* spec = find_switch(c.name);
        ASSERT_NE(spec, nullptr) << c.name;
        // Only switches with a rule belong in form_cases(). Those in kTakenAsTheyStand have a null
        // rule and would end the test here.
        ASSERT_TRUE(spec->valid) << c.name;
        covered.insert(c.name);
        SwitchValues values;
        // The unknown name carries the bad value on purpose: the check must neither warn about it
        // nor drop it, however odd the value is.
        values.set("QZ_NOT_IN_THE_TABLE", c.bad);
        values.set(c.name, c.good);
        SwitchCheck good = check_switches(values);
        EXPECT_EQ(good.lines, std::vector<std::string>{}) << c.name << "=" << debug_str(c.good);
        // Silence is not enough, the good value must also come through unchanged: " 1 " keeps its
        // spaces in the kept set, since the check judges values and does not rewrite them.
        EXPECT_EQ(good.kept.all(), values.all()) << c.name << "=" << debug_str(c.good);

        values.set(c.name, c.bad);
        SwitchCheck bad = check_switches(values);
        ASSERT_EQ(bad.lines.size(), 1u) << c.name << "=" << debug_str(c.bad);
        // The encoding is judged before the form, so "1\xff" is reported as bad text and not as a
        // wrong number. The other reason is the form alone, so a bad value must not be one that
        // earns extra words: QZ_THREADS uses "-2" here because a number that is too large also
        // names this machine's limit.
        const std::string reason = valid_utf8(c.bad) ? fmt::format("is not {}", spec->form) : "is not UTF-8 text";
        EXPECT_EQ(bad.lines[0], fmt::format("warning: {}={} {}; using {}", c.name, debug_str(c.bad), reason,
                                            spec->fallback));
        // Removing the refused value from the kept set is what brings the default into force, as a
        // reader then finds the switch unset.
        EXPECT_EQ(bad.kept.raw(c.name), std::nullopt) << c.name << ": the reader takes the default";
        EXPECT_EQ(bad.kept.raw("QZ_NOT_IN_THE_TABLE"), c.bad) << "a name the table does not know is kept";
        // A valid value that is not UTF-8 is no value either.
        values.set(c.name, c.good + "\xff");
        // Only the number of lines is compared. The stray byte alone must cause the refusal, as
        // the same value without it passed above.
        EXPECT_EQ(check_switches(values).lines.size(), 1u) << c.name;
    }
    // A new switch in the table fails here until it gets a row in form_cases(), or an entry in
    // kTakenAsTheyStand together with a null rule.
    for (const SwitchSpec& s : switch_table()) {
        if (kTakenAsTheyStand.contains(s.name)) {
            EXPECT_EQ(s.valid, nullptr) << s.name;
            SwitchValues values;
            // A lone 0xff byte is not UTF-8, so the silence expected for it shows that not even
            // the encoding is checked for these switches.
            values.set(s.name, "\xff");
            EXPECT_EQ(check_switches(values).lines, std::vector<std::string>{}) << s.name;
        } else {
            EXPECT_TRUE(covered.contains(s.name)) << s.name << " has no case of a good and a bad value";
        }
    }
}

// A form that lists its values names what the rule takes.
TEST(Switches, EachFormListsTheValuesItsRuleTakes) {
    size_t lists = 0;
    for (const SwitchSpec& s : switch_table()) {
        bool exactly = false;
        // listed_values also sets exactly, which tells whether the form allows spaces around a
        // value. The flag starts as false for each switch, and a switch without a rule is skipped
        // through the empty list.
        const std::vector<std::string> values = s.valid ? listed_values(s.form, exactly) : std::vector<std::string>{};
        if (values.empty()) continue;
        ++lists;
        for (const std::string& v : values) {
            EXPECT_TRUE(s.valid(v)) << s.name << ": " << v;
            // Both directions are checked: a form that says its values are exact must refuse them
            // with spaces, and any other list must accept them. QZ_FOG takes " 1 ", for instance,
            // while QZ_CACHE refuses " 0".
            EXPECT_EQ(s.valid(" " + v + " "), !exactly) << s.name << ": " << v;
        }
        for (const char* probe : kFormProbes) {
            const bool listed = std::find(values.begin(), values.end(), probe) != values.end();
            // The listed values are checked above, and the probes look for values that the rule
            // takes but the form does not mention. Either kind of disagreement fails.
            EXPECT_EQ(s.valid(probe), listed) << s.name << " (" << s.form << "): " << probe;
        }
    }
    // Keeps the test from passing on nothing if listed_values stops recognising the wording of the
    // forms.
    EXPECT_GT(lists, 50u);
}

// A help line that opens with a value ("0 turns the fog off", "1: start
// with the fly camera", also after a "; ") names a value its rule takes.
TEST(Switches, TheValuesAHelpLineNamesAreValuesOfItsForm) {
    size_t named = 0;
    for (const SwitchSpec& s : switch_table()) {
        if (!s.valid) continue;
        const std::string_view d = s.description;
        // Visits the start of the text and then each place behind a "; ". In "0 off; 1: on" the
        // first value is at 0, the separator is found at 5, and the step of 2 lands on the "1" at
        // 7. A continue still runs the find, which goes on from the moved position.
        for (size_t at = 0; at != std::string_view::npos; at = d.find("; ", at)) {
            if (at > 0) at += 2;
            size_t end = at;
            while (end < d.size() && std::isdigit(uint8_t(d[end]))) ++end;
            // Only whole digits followed by a space or a colon count as a named value. A part that
            // opens with "720p" or "2.5" is passed over, and so is one that ends right after its
            // digits.
            if (end == at || end == d.size() || (d[end] != ' ' && d[end] != ':')) continue;
            ++named;
            EXPECT_TRUE(s.valid(d.substr(at, end - at))) << s.name << ": " << d;
        }
    }
    EXPECT_GT(named, 40u);
}

// Spells out whole warning lines, where the form test above builds them from the table's own
// fields. A change to a form or a default text therefore has to be made here too.
TEST(Switches, InvalidValuesAreReportedWithTheirDefault) {
    struct Case {
        const char* name;
        std::string value;
        std::string line;  // empty: valid, nothing said
    };
    // Many cases come in pairs around a limit: 1..5184000 passes and 1..5184001 does not, movie
    // 997 passes and 998 does not. 2147483648 is one more than a signed 32-bit number holds, and
    // 1e39 is beyond the range of a float. The thread cases compute their limit, since it depends
    // on the machine that runs the test.
    const std::vector<Case> cases = {
        {"QZ_FOG", "0", ""},
        {"QZ_FOG", " 1 ", ""},
        {"QZ_FOG", "yes", "warning: QZ_FOG=\"yes\" is not 0 or 1; using on"},
        {"QZ_UNDERWATER", "yes", "warning: QZ_UNDERWATER=\"yes\" is not 0 or 1; using detection"},
        {"QZ_THREADS", "8", ""},
        {"QZ_THREADS", "-2",
         "warning: QZ_THREADS=\"-2\" is not a number from 0 to 4 per core (at most 256); using one thread per core"},
        {"QZ_THREADS", "100000",
         "warning: QZ_THREADS=\"100000\" is not a number from 0 to 4 per core (at most 256), at most " +
             std::to_string(task_thread_limit()) + " on this machine; using one thread per core"},
        {"QZ_THREADS", std::to_string(task_thread_limit() + 1),
         "warning: QZ_THREADS=\"" + std::to_string(task_thread_limit() + 1) +
             "\" is not a number from 0 to 4 per core (at most 256), at most " + std::to_string(task_thread_limit()) +
             " on this machine; using one thread per core"},
        {"QZ_LANG", "2\xff", "warning: QZ_LANG=\"2\\xff\" is not UTF-8 text; using the settings file, then the "
                              "system's language"},
        {"QZ_SCREENSHOT_DELAY", "2.5", ""},
        {"QZ_SCREENSHOT_DELAY", "soon", "warning: QZ_SCREENSHOT_DELAY=\"soon\" is not a number of seconds; using 3 seconds"},
        {"QZ_SCREENSHOT_DELAY", "-1", "warning: QZ_SCREENSHOT_DELAY=\"-1\" is not a number of seconds; using 3 seconds"},
        {"QZ_DUMP_FRAMES", "3..1", "warning: QZ_DUMP_FRAMES=\"3..1\" is not A..B with 1 <= A <= B <= 5184000; using no dump"},
        {"QZ_DUMP_FRAMES", "1..5184000", ""},
        {"QZ_PLAY_MOVIE", "997", ""},
        {"QZ_PLAY_MOVIE", "998", "warning: QZ_PLAY_MOVIE=\"998\" is not a movie number up to 997; using none"},
        {"QZ_DUMP_FRAMES", "1..5184001",
         "warning: QZ_DUMP_FRAMES=\"1..5184001\" is not A..B with 1 <= A <= B <= 5184000; using no dump"},
        {"QZ_DUMP_FRAMES", "1..18446744073709551615",
         "warning: QZ_DUMP_FRAMES=\"1..18446744073709551615\" is not A..B with 1 <= A <= B <= 5184000; using no dump"},
        {"QZ_RESOLUTION", "720p", ""},
        {"QZ_RESOLUTION", "719p", "warning: QZ_RESOLUTION=\"719p\" is not window, 416p, 720p, 1080p, 1440p or "
                                  "2160p; using the settings file"},
        {"QZ_CAM", "1,2,3,4,5,6", ""},
        // The developer switches.
        {"QZ_HERO_AT", "abc",
         "warning: QZ_HERO_AT=\"abc\" is not three or four numbers: x, y, z and the heading; using the level's start"},
        {"QZ_HERO_AT", "1,x,2,3",
         "warning: QZ_HERO_AT=\"1,x,2,3\" is not three or four numbers: x, y, z and the heading; using the level's "
         "start"},
        {"QZ_HERO_AT", "1,2,3,90,7",
         "warning: QZ_HERO_AT=\"1,2,3,90,7\" is not three or four numbers: x, y, z and the heading; using the level's "
         "start"},
        {"QZ_HERO_AT", "1,2,1e39",
         "warning: QZ_HERO_AT=\"1,2,1e39\" is not three or four numbers: x, y, z and the heading; using the level's "
         "start"},
        {"QZ_GIVE_BOLTS", "abc", "warning: QZ_GIVE_BOLTS=\"abc\" is not a number; using the save's bolts"},
        {"QZ_GIVE_BOLTS", "2147483648", "warning: QZ_GIVE_BOLTS=\"2147483648\" is not a number; using the save's bolts"},
        {"QZ_GIVE_ITEMS", "999",
         "warning: QZ_GIVE_ITEMS=\"999\" is not item numbers below 37, comma-separated (0x: hexadecimal); using none"},
        {"QZ_GIVE_ITEMS", "3,4,", "warning: QZ_GIVE_ITEMS=\"3,4,\" is not item numbers below 37, comma-separated (0x: "
                                  "hexadecimal); using none"},
        {"QZ_UNLOCK_PLANETS", "0x3",
         "warning: QZ_UNLOCK_PLANETS=\"0x3\" is not planet numbers below 20, comma-separated; using none"},
        {"QZ_HUD_HELP", "abc", "warning: QZ_HUD_HELP=\"abc\" is not a number; using no help message"},
        {"QZ_DEBUG_HIT", "nope",
         "warning: QZ_DEBUG_HIT=\"nope\" is not row@tick pieces (row: hero or a moby row), comma-separated; using no "
         "hits"},
        {"QZ_DEBUG_HIT", "hero@100, 3@x",
         "warning: QZ_DEBUG_HIT=\"hero@100, 3@x\" is not row@tick pieces (row: hero or a moby row), comma-separated; "
         "using no hits"},
        {"QZ_DUMP_TICKS", "1001",
         "warning: QZ_DUMP_TICKS=\"1001\" is not comma-separated numbers up to 1000, not all 0; using 1 tick per "
         "frame"},
        // Paths and switches with their own message take any value here.
        {"QZ_SCREENSHOT", "\xff.png", ""},
        {"QZ_LEVEL", "7a", ""},
        {"QZ_LEVEL", "7\xff", ""},
        {"QZ_PLAY_SCRIPT", "\xff", ""},
        {"QZ_NO_LIGHT", "whatever", ""},
    };
    for (const Case& c : cases) {
        SwitchValues values;
        values.set(c.name, c.value);
        values.set("QZ_NOT_IN_THE_TABLE", "x");
        const auto lines = invalid_switch_lines(values);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name << "=" << debug_str(c.value) << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            // The whole list is compared, so a second line, such as one about the name that is not
            // in the table, would fail as well.
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name << "=" << debug_str(c.value);
        }
    }
}

TEST(Switches, TheThreadTotalIsBoundedByTheCores) {
    // The limit is four per core, capped at 256: 15 cores give 60, 63 give 252, and 64 reach the
    // cap exactly. A count of 0 is treated like one core and gives 4, so the limit never falls to
    // nothing.
    for (const auto& [cores, limit] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 4}, {1, 4}, {15, 60}, {63, 252}, {64, 256}, {1000, 256}, {UINT32_MAX, 256}})
        EXPECT_EQ(task_thread_limit_for(cores), limit) << cores;
    const uint32_t limit = task_thread_limit();
    // The limit itself is still allowed and one more is refused. Zero is a valid value of its own
    // and must come back as 0, not as the empty result that marks a refusal.
    EXPECT_EQ(parse_task_threads(fmt::format(" {} ", limit)), limit);
    EXPECT_EQ(parse_task_threads(std::to_string(limit + 1)), std::nullopt);
    EXPECT_EQ(parse_task_threads("0"), 0u);
}

TEST(Switches, ReadersTakeTheSnapshotNotTheEnvironment) {
    ScopedEnv env({{"QZ_FOG", "0"}});
    EXPECT_TRUE(env_counts_as("QZ_FOG", "0"));
    // Holds only when the test process itself was started without QZ_FOG, as ScopedEnv leaves the
    // real environment alone.
    EXPECT_EQ(std::getenv("QZ_FOG"), nullptr) << "the snapshot was set, not the environment";
    // A variable set in the environment after the snapshot was taken is not seen.
    ::setenv("QZ_LATE_SWITCH", "1", 1);
    EXPECT_FALSE(env_text("QZ_LATE_SWITCH"));
    ::unsetenv("QZ_LATE_SWITCH");
    // The snapshot of the environment holds the QZ_* variables only, as they stand.
    ::setenv("QZ_TAKEN", " a ", 1);
    // The variable is removed again before the value is compared, so the snapshot has to hold its
    // own copy of the text.
    const SwitchValues fresh = SwitchValues::from_environment();
    ::unsetenv("QZ_TAKEN");
    EXPECT_EQ(fresh.raw("QZ_TAKEN"), " a ");
    for (const auto& [name, value] : fresh.all()) EXPECT_TRUE(name.starts_with("QZ_")) << name;
}

// End to end: the real environment of the program.
TEST(Switches, QuelmReportsAnInvalidValueOnceAtStart) {
    // The folder does not exist, so the program stops soon after its start with status 3 and the
    // test needs no game data.
    const fs::path missing = fresh_dir("switches-once") / "missing";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", missing.string()},
                                       {{"QZ_SETTINGS_FILE", "0"}, {"QZ_FOG", "off"}, {"QZ_FRAME_CAP", "1"}});
    EXPECT_EQ(run.status, 3);
    // Comparing the start of the error stream fixes the order: the warning is the first line and
    // the error follows directly. The valid QZ_FRAME_CAP therefore adds no line between them.
    EXPECT_TRUE(run.err.starts_with("warning: QZ_FOG=\"off\" is not 0 or 1; using on\nerror: the game data folder "))
        << run.err;

    const ProgramRun help = run_program(quelm_binary(), {"--help"}, {{"QZ_SETTINGS_FILE", "0"}});
    EXPECT_EQ(help.status, 0);
    // The program must print exactly the text that quelm_help() returns in this process, so the
    // tests of that text also hold for what a user sees.
    EXPECT_EQ(help.out, quelm_help());
    EXPECT_EQ(help.err, "");
}

// A first-game folder whose level 1 has the hero and five more mobys (a
// table of six rows) and whose start state is built, so that the gifts apply.
fs::path folder_with_start_state(const std::string& name) {
    // The name becomes the folder under the test directory, so callers need different names to
    // keep their files and captures apart.
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / name;
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    write_first_game_folder(root, {{1, spec}});
    write_start_state_files(root);
    return root;
}

// A frame-exact run of level 1 to the capture of frame 4 (without `capture`,
// to the end of the dump that the switches ask for): it ends with 0 only
// when every step on the way ran.
ProgramRun short_run(const fs::path& root, const std::string& tag, std::map<std::string, std::string> env,
                     bool capture = true) {
    // emplace does not replace an entry that is there, so a caller's own value wins: the edge case
    // that sets QZ_SETTINGS_FILE to a folder keeps it. env is a copy, and the caller's map does
    // not gain these names.
    env.emplace("QZ_SETTINGS_FILE", "0");
    env.emplace("QZ_LEVEL", "1");
    if (capture) {
        env.emplace("QZ_SCREENSHOT_FRAME", "4");
        // The tag goes into the file name, which keeps runs that share a folder from writing to
        // the same picture.
        env.emplace("QZ_SCREENSHOT", (root / (tag + ".png")).string());
    }
    return run_program(quelm_binary(), {"--data-dir", root.string()}, env, 60);
}

// Every bad value of the table at once: each is said once, in the table's
// order, and the run goes on with every default.
TEST(Switches, QuelmRunsOnTheDefaultsOfEveryBadValue) {
    const fs::path root = folder_with_start_state("switches-all-bad");
    std::map<std::string, std::string> env;
    // QZ_SCREENSHOT_FRAME is left out because short_run only fills in names that are not set. A
    // bad value here would block its "4", and the run would have no frame to capture and end at.
    for (const FormCase& c : form_cases())
        if (std::string_view(c.name) != "QZ_SCREENSHOT_FRAME") env[c.name] = c.bad;
    const ProgramRun run = short_run(root, "all-bad", env);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t at = 0;
    for (const SwitchSpec& s : switch_table()) {
        if (!env.contains(s.name)) continue;
        // invalid_switch_line gives an empty result for a valid value, so the dereference relies
        // on every value in env being a bad one. The newline makes the match reach to the end of
        // the line.
        const std::string line = *invalid_switch_line(s, env[s.name]) + "\n";
        const size_t found = run.err.find(line);
        EXPECT_NE(found, std::string::npos) << line << run.err;
        // Searches again from just behind the first match. If there was none, npos + 1 wraps to 0
        // and the search covers the whole text, again without a match, so only the check above
        // fails.
        EXPECT_EQ(run.err.find(line, found + 1), std::string::npos) << "said once: " << line;
        if (found != std::string::npos) {
            // at is the position of the last warning found, so each line must come no earlier than
            // the one before it in the table.
            EXPECT_GE(found, at) << "in the table's order: " << line;
            at = found;
        }
    }
    // A gift that is applied prints a line with this start, as the notes of the edge cases below
    // show, so its absence means that none of the refused gifts took effect.
    EXPECT_EQ(run.out.find("game state: QZ_"), std::string::npos) << "no gift was given: " << run.out;
    EXPECT_EQ(run.out.find("QZ_HERO_AT: Brannik placed"), std::string::npos) << run.out;
}

// Values that the table takes, at the edges of their forms, each in a run of
// its own: none stops the program.
TEST(Switches, EdgeValuesRunWithoutAStop) {
    const fs::path root = folder_with_start_state("switches-edges");
    const std::string dir_as_file = (root / "toc.bin").string();
    struct Case {
        std::map<std::string, std::string> env;
        // Left empty, it switches the search of the output off, and the run is then judged by its
        // status and by the absence of a refusal.
        std::string note;  // a line the run prints, when there is one to check
        int status = 0;
    };
    // The values are the ends of their ranges: the 32-bit and 64-bit limits, 3e38 just inside a
    // float and 1e308 just inside a double. Row 6 is the first one past a table of six, rows 0 to
    // 5, and is skipped with a warning of its own while the run goes on. Only the dump into a file
    // expects status 1.
    const std::vector<Case> cases = {
        {{{"QZ_DEBUG_HIT", "6@0,hero@1,18446744073709551615@2"}},
         "warning: QZ_DEBUG_HIT: moby row 6 is not on this level (6 mobys, rows 0 to 5); its hit at tick 0 is "
         "skipped\n"},
        {{{"QZ_THREADS", std::to_string(task_thread_limit())}}, ""},
        {{{"QZ_HUD_HELP", "2147483647"}}, ""},
        {{{"QZ_HUD_HELP", "-2147483648"}}, ""},
        {{{"QZ_HERO_AT", "3e38,-3e38,3e38,-3e38"}}, "gameplay: QZ_HERO_AT: Brannik placed at "},
        {{{"QZ_GIVE_ITEMS", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,"
                            "32,33,34,35,36"}},
         "game state: QZ_GIVE_ITEMS: items [0, 1, "},
        {{{"QZ_GIVE_GOLD_BOLTS", "18446744073709551615"}},
         "game state: QZ_GIVE_GOLD_BOLTS: 18446744073709551615 gold bolts\n"},
        {{{"QZ_GIVE_BOLTS", "-2147483648"}, {"QZ_COMPLETES", "2147483647"}},
         "game state: QZ_GIVE_BOLTS: -2147483648 bolts\n"},
        {{{"QZ_UNLOCK_PLANETS", "19,0,19"}, {"QZ_GIVE_GOLD_WEAPONS", "39,0"}},
         "game state: QZ_UNLOCK_PLANETS: planets [19, 0, 19] unlocked"},
        {{{"QZ_DEBUG_KILL", "0"}}, ""},
        {{{"QZ_RESPAWN_PROBE_AT", "0"}}, ""},
        {{{"QZ_MOBY_DUMP_AT", "0"}, {"QZ_MOBY_DUMP_RADIUS", "3e38"}}, "dump: tick "},
        {{{"QZ_SKY_ROT", "1e308"}}, ""},
        {{{"QZ_DUMP_TICKS", "1000,0"}}, ""},
        {{{"QZ_LANG", "4294967295"}}, ""},
        {{{"QZ_CAM", "1,1,1,1,1,1"}}, ""},
        {{{"QZ_MSAA_SWITCH", "18446744073709551615:8"}, {"QZ_MSAA", "8"}}, ""},
        {{{"QZ_SETTINGS_FILE", root.string()}}, "it is a folder"},
        // A dump into a folder that is a file: the capture fails, and says so.
        {{{"QZ_DUMP_FRAMES", "1..2"}, {"QZ_DUMP_DIR", (root / "toc.bin").string()}}, "QZ_DUMP_FRAMES: ", 1},
    };
    // Four runs at a time.
    std::vector<ProgramRun> runs(cases.size());
    // The shared counter hands each case to one worker. With 19 cases the indices 0 to 18 are run,
    // and each of the four workers then draws one number past the end and stops.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // Each worker writes only to the element it has drawn, so runs needs no lock. It must
            // keep the size it was given above, because growing it would move the elements while
            // other threads write to them.
            for (size_t i; (i = next++) < cases.size();)
                runs[i] = short_run(root, fmt::format("edge-{}", i), cases[i].env, !cases[i].env.contains("QZ_DUMP_FRAMES"));
        });
    // The results may be read only after every join. The checks stay in this thread and report in
    // the order of the cases, whichever run ended first.
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const ProgramRun& run = runs[i];
        // The map is sorted by name, so the label is the alphabetically first switch: the case for
        // QZ_GIVE_BOLTS is shown as QZ_COMPLETES=2147483647.
        const std::string what = c.env.begin()->first + "=" + c.env.begin()->second;
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
        for (const auto& [name, value] : c.env)
            EXPECT_EQ(run.err.find("warning: " + name + "="), std::string::npos) << what << ": the table takes it";
        if (!c.note.empty()) {
            // Some notes are printed to the output and some to the error stream, so both are
            // searched as one text.
            EXPECT_NE((run.out + run.err).find(c.note), std::string::npos) << what << "\n" << run.out << run.err;
        }
    }
}

}  // namespace
}  // namespace qz::engine
