/*
 * Reads two text switches into small values the scene code can branch on. The *_from_env functions
 * fetch the raw text and hand it to the parse functions, which trim it and depend on nothing else.
 * A blank scene switch counts as unset, while a blank subtitles switch counts as on.
 */
#include "qz-engine/src/scene_render/scene_switches.hpp"

#include <fmt/format.h>

#include "core/src/switches.hpp"

namespace qz::engine::scene_render {

namespace {

std::string_view scene_switch_trimmed(std::string_view v) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const size_t first = v.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // The result views the caller's characters, which must outlive it; " 12 " has first 1 and last
    // 2, so two characters are kept.
    return v.substr(first, v.find_last_not_of(kSpace) - first + 1);
}

// An optional "+" and decimal digits that fit in 64 bits.
std::optional<uint64_t> scene_switch_whole_number(std::string_view v) {
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    uint64_t n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication so that n never wraps: with n at 1844674407370955161 a
        // next digit 5 still fits, a 6 is refused.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

SceneSwitch parse_scene_switch(std::optional<std::string_view> raw) {
    if (!raw) return {};
    const std::string_view v = scene_switch_trimmed(*raw);
    if (v.empty()) return {};
    // Must come before the number test, which would take "0" as scene 0; "00" and "+0" do reach it
    // and ask for scene 0.
    if (v == "0") return {kSceneSwitchNoArrival, 0};
    if (const std::optional<uint64_t> n = scene_switch_whole_number(v)) return {kSceneSwitchNumber, *n};
    return {kSceneSwitchNoArrival, 0};
}

std::string scene_switch_line(const SceneSwitch& s) {
    switch (s.kind) {
        case kSceneSwitchNoArrival: return "scene: QZ_SCENE=0: the arrival scene is not played (other scenes are)\n";
        case kSceneSwitchNumber:
            return fmt::format("scene: QZ_SCENE={0}: scene {0} of this level starts after gameplay tick 1\n", s.scene);
        default: return {};
    }
}

uint8_t parse_subtitles_switch(std::optional<std::string_view> raw) {
    if (!raw) return kSubtitlesGameOption;
    return scene_switch_trimmed(*raw) == "0" ? kSubtitlesOff : kSubtitlesOn;
}

SceneSwitch scene_switch_from_env() {
    const std::optional<std::string> raw = switch_raw("QZ_SCENE");
    // raw owns the text while the view is parsed; the result holds no part of it.
    return raw ? parse_scene_switch(std::string_view(*raw)) : SceneSwitch{};
}

uint8_t subtitles_switch_from_env() {
    const std::optional<std::string> raw = switch_raw("QZ_SUBTITLES");
    return raw ? parse_subtitles_switch(std::string_view(*raw)) : kSubtitlesGameOption;
}

}  // namespace qz::engine::scene_render
