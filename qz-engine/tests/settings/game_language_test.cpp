/*
 * Checks how the game's text language is picked from a settings value, the QZ_LANG switch, a
 * run-time choice and the system's locale variables. The parsers get literal texts, and those that
 * report get a captured stream, so the returned number and the exact console line are both
 * compared. The last test joins the sources through game_language(), which reads process-wide
 * state, so the order of the set_ calls there matters.
 */
#include "qz-engine/src/settings/game_language.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/tests/support/captured_stream.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;

TEST(GameLanguage, LanguageCodes) {
    // Case and outer blanks do not matter, so " DE " gives 3, but an inner blank, a longer word or
    // an unlisted language gives no number. English is 0, a real value, so it must stay distinct
    // from an empty optional.
    for (const auto& [code, want] : std::vector<std::pair<std::string, std::optional<uint32_t>>>{
             {"en", 0}, {"fr", 2}, {" DE ", 3}, {"Es", 4}, {"it", 5}, {"ja", {}}, {"eng", {}}, {"", {}}, {"e n", {}}}) {
        EXPECT_EQ(parse_language_code(code), want) << code;
    }
    // The first variable that is neither unset nor empty decides, in the order LC_ALL,
    // LC_MESSAGES, LANG, and only its language part is kept: an empty LC_ALL passes on to
    // "de_DE@euro", which gives "de".
    for (const auto& [vars, want] : std::vector<std::pair<std::array<std::optional<std::string>, 3>, std::string>>{
             {{"fr_FR.UTF-8", "de_DE", "it"}, "fr"},
             {{"", "de_DE@euro", "it"}, "de"},
             {{std::nullopt, std::nullopt, "ja_JP.UTF-8"}, "ja"},
             {{std::nullopt, std::nullopt, std::nullopt}, "C"},
             {{"C.UTF-8", std::nullopt, std::nullopt}, "C"}}) {
        ScopedEnv env({{"LC_ALL", vars[0]}, {"LC_MESSAGES", vars[1]}, {"LANG", vars[2]}});
        EXPECT_EQ(system_language_code(), want);
    }
}

TEST(GameLanguage, SettingsFileValues) {
    struct Case {
        std::optional<std::string> value;
        std::optional<uint32_t> want;
        std::string err;
    };
    // A missing value is silent, a refused one is named. 1 is refused although 0 and 3 are taken,
    // so a plain upper bound would not do.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, {}, ""},
             {"3", 3, ""},
             {" 0 ", 0, ""},
             {"+5", 5, ""},
             {"1", {}, "hud: settings file: language = 1 is not one of the disc's languages; English\n"},
             {"6", {}, "hud: settings file: language = 6 is not one of the disc's languages; English\n"},
             {"de", {}, "hud: settings file: language = de is not one of the disc's languages; English\n"}}) {
        CapturedStream err;
        EXPECT_EQ(settings_language(c.value, err.get()), c.want) << c.value.value_or("(none)");
        EXPECT_EQ(err.text(), c.err);
    }
}

TEST(GameLanguage, SystemLanguageLine) {
    struct Case {
        bool deterministic;
        std::string code;
        std::optional<uint32_t> want;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{{false, "fr", 2, "hud: system language fr: language 2\n"},
                                           {false, "ja", {}, "hud: system language ja: English (no text in it)\n"},
                                           {true, "fr", {}, ""}}) {
        CapturedStream out;
        EXPECT_EQ(system_language(c.deterministic, c.code, out.get()), c.want) << c.code;
        EXPECT_EQ(out.text(), c.out);
    }
}

TEST(GameLanguage, TheSwitchIsTakenOnlyForSlotsWithTexts) {
    const std::vector<formats::testing::TextEntry> one = {{7, 0, "hello"}};
    const auto block = formats::testing::text_block_bytes(one);
    // Slots 0 and 3 have texts; slot 2's block is empty; the others point nowhere.
    const auto file = formats::testing::language_file_bytes(
        std::vector<std::vector<uint8_t>>{block, {}, formats::testing::text_block_bytes({}), block});
    // Bit n of the mask stands for slot n: texts in slots 0 and 3 give 1 + 8 = 9.
    const uint8_t slots = text_slots_with_messages(file);
    EXPECT_EQ(slots, 0b1001);

    struct Case {
        std::optional<std::string> value;
        std::optional<uint32_t> want;
        bool said;
    };
    // The mask has eight bits: 3 finds its bit set, 2 finds it clear, and 9 and 4294967295 lie
    // past the last bit, so they must not be used as a shift.
    for (const Case& c : std::vector<Case>{{"3", 3, false},
                                           {" +0 ", 0, false},
                                           {"de", {}, false},  // not a number: the next source decides, quietly
                                           {"2", {}, true},
                                           {"9", {}, true},
                                           {"4294967295", {}, true},
                                           {std::nullopt, {}, false}}) {
        CapturedStream err;
        EXPECT_EQ(env_language(c.value, slots, err.get()), c.want) << c.value.value_or("(unset)");
        if (c.said)
            EXPECT_EQ(err.text(), fmt::format("hud: QZ_LANG={} names a language without texts on this disc; ignored\n",
                                              trim_ws(*c.value)));
        else
            EXPECT_EQ(err.text(), "");
        // A fresh stream shows that the memory of what was said outlasts the call and is not tied
        // to one stream.
        CapturedStream again;  // said once per value
        env_language(c.value, slots, again.get());
        EXPECT_EQ(again.text(), "");
    }
}

TEST(GameLanguage, TheRunTimeChoiceWinsOverTheSwitch) {
    // No settings file and a system language without texts behind the switch.
    ScopedEnv env({{"QZ_LANG", "2"}, {"QZ_SETTINGS_FILE", "0"}, {"LC_ALL", "C"}});
    set_level_text_slots(0xFF);
    EXPECT_EQ(game_language(), 2u);
    set_language_choice(3);
    EXPECT_EQ(game_language(), 3u);
    set_language_choice(kNoLanguageChoice);
    EXPECT_EQ(game_language(), 2u);
    // Bit 2 is now clear, so QZ_LANG=2 is passed over; the locale C gives no number either, and
    // the result falls to 0.
    set_level_text_slots(0b1);  // a level without French texts: the switch no longer counts
    EXPECT_EQ(game_language(), 0u);
    set_level_text_slots(0xFF);
}

}  // namespace
}  // namespace qz::engine
