/*
 * Checks how the texts of two switches are read: the scene switch, with the line reported for it,
 * and the subtitles switch. Both parsers take an optional text, so a switch that is not set stays
 * distinct from an empty one, and the two treat an empty text differently.
 */
#include "qz-engine/src/scene_render/scene_switches.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qz::engine::scene_render {
namespace {

// Blanks around the text are dropped first. What remains is a scene number if it reads as an
// unsigned 64-bit value with at most one plus sign; one past UINT64_MAX no longer fits. A lone "0"
// is the exception and means no arrival, while "00" and "+0" still name scene 0. Text that is not
// a number falls back to no arrival, not to unset.
TEST(SceneSwitches, QzSceneFormsAndTheirLines) {
    struct Case {
        std::optional<std::string> raw;
        SceneSwitch want;
    };
    const std::string no_arrival = "scene: QZ_SCENE=0: the arrival scene is not played (other scenes are)\n";
    const Case cases[] = {
        {std::nullopt, {kSceneSwitchUnset, 0}},
        {"", {kSceneSwitchUnset, 0}},
        {"   ", {kSceneSwitchUnset, 0}},
        {" 12 ", {kSceneSwitchNumber, 12}},
        {"\t7\n", {kSceneSwitchNumber, 7}},
        {"00", {kSceneSwitchNumber, 0}},
        {"+0", {kSceneSwitchNumber, 0}},
        {"+5", {kSceneSwitchNumber, 5}},
        {"18446744073709551615", {kSceneSwitchNumber, UINT64_MAX}},
        {"0", {kSceneSwitchNoArrival, 0}},
        {" 0 ", {kSceneSwitchNoArrival, 0}},
        {"+", {kSceneSwitchNoArrival, 0}},
        {"-", {kSceneSwitchNoArrival, 0}},
        {"abc", {kSceneSwitchNoArrival, 0}},
        {"-3", {kSceneSwitchNoArrival, 0}},
        {"1 2", {kSceneSwitchNoArrival, 0}},
        {"++1", {kSceneSwitchNoArrival, 0}},
        {"7x", {kSceneSwitchNoArrival, 0}},
        {"18446744073709551616", {kSceneSwitchNoArrival, 0}},
        {"99999999999999999999", {kSceneSwitchNoArrival, 0}},
    };
    for (const Case& c : cases) {
        const std::string name = c.raw ? "\"" + *c.raw + "\"" : "unset";
        // An unset switch has to be passed as `nullopt`; an empty view would test the "" case
        // instead.
        const SceneSwitch got = c.raw ? parse_scene_switch(std::string_view(*c.raw)) : parse_scene_switch(std::nullopt);
        EXPECT_EQ(got, c.want) << name;
        const std::string line = scene_switch_line(got);
        switch (c.want.kind) {
            case kSceneSwitchUnset: EXPECT_EQ(line, "") << name; break;
            case kSceneSwitchNoArrival: EXPECT_EQ(line, no_arrival) << name; break;
            default:
                EXPECT_EQ(line, "scene: QZ_SCENE=" + std::to_string(c.want.scene) + ": scene " +
                                    std::to_string(c.want.scene) + " of this level starts after gameplay tick 1\n")
                    << name;
        }
    }
}

// The test is on the text, not on its number: "00" leaves the subtitles on, and so do "no" and
// "off". An empty text counts as on here, while an unset switch leaves the choice to the game's
// option.
TEST(SceneSwitches, OnlyZeroTurnsTheSubtitlesOff) {
    struct Case {
        std::optional<std::string> raw;
        uint8_t want;
    };
    const Case cases[] = {
        {std::nullopt, kSubtitlesGameOption}, {"0", kSubtitlesOff}, {" 0 ", kSubtitlesOff},
        {"no", kSubtitlesOn},                 {"1", kSubtitlesOn},  {"00", kSubtitlesOn},
        {"", kSubtitlesOn},                   {"off", kSubtitlesOn},
    };
    for (const Case& c : cases) {
        const uint8_t got =
            c.raw ? parse_subtitles_switch(std::string_view(*c.raw)) : parse_subtitles_switch(std::nullopt);
        EXPECT_EQ(got, c.want) << (c.raw ? *c.raw : "unset");
    }
}

}  // namespace
}  // namespace qz::engine::scene_render
