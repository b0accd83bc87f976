/*
 * Holds the switch table and derives from it the start-up warnings, the help text and the look-up
 * by name. At start the environment is taken into a snapshot, checked row by row against the
 * table, reported and then published to the process. The checks judge form alone: they answer true
 * or false and drop whatever they parsed. A row added to the table therefore brings its help line
 * with it, and its warning too if it names a check.
 */
#include "qz-engine/src/switches.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "core/src/utf8.hpp"
#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/display.hpp"
#include "qz-engine/src/fog_state.hpp"
#include "qz-engine/src/graphics_settings.hpp"

namespace qz::engine {

namespace {

// Spaces around the digit are allowed, so " 1 " passes, while "01", "true" and an empty value
// fail.
bool zero_or_one(std::string_view v) {
    v = trim_ws(v);
    return v == "0" || v == "1";
}
// Switches compared untrimmed.
bool one_character_switch(std::string_view v) { return v == "0" || v == "1"; }
// For a switch where 1 is the one accepted value: even "0" is reported as invalid, and so is "1"
// with a space beside it.
bool exactly_one(std::string_view v) { return v == "1"; }
// The bound makes 4294967295 the largest value that passes. QZ_MSAA uses this check too, so 3
// gives no warning although the row's form reads "2, 4 or 8"; that row is reported when the value
// is no such number at all.
bool u32_value(std::string_view v) { return parse_unsigned(trim_ws(v), UINT32_MAX).has_value(); }
// Like u32_value but without the 32-bit bound, because a frame number may be larger.
bool u64_value(std::string_view v) { return parse_unsigned(trim_ws(v)).has_value(); }
// From here down to msaa_switch the text goes untrimmed to the switch's own parser, so whether
// spaces are allowed is that parser's rule. Each check accepts exactly what its parser accepts,
// and a changed rule there carries over without an edit here.
bool seconds(std::string_view v) { return parse_decimal_f32(v).has_value(); }
bool frame_range(std::string_view v) { return parse_dump_frames(v).has_value(); }
bool tick_list(std::string_view v) { return parse_dump_ticks(v).has_value(); }
bool aspect(std::string_view v) { return parse_aspect(v).has_value(); }
bool resolution(std::string_view v) { return parse_resolution(v).has_value(); }
bool camera(std::string_view v) { return parse_camera_numbers(v).has_value(); }
bool anti_aliasing(std::string_view v) { return parse_anti_aliasing(v).has_value(); }
bool textures(std::string_view v) { return parse_texture_filter(v).has_value(); }
bool detail(std::string_view v) { return parse_detail_level(v).has_value(); }
bool msaa_switch(std::string_view v) { return parse_msaa_switch(v).has_value(); }
// Trimmed but case-sensitive: " sharp" passes and "Sharp" does not. The names are spelled out here
// rather than taken from a parser, so a new HUD style has to be added both here and in the form
// text of its row.
bool hud(std::string_view v) {
    v = trim_ws(v);
    return v == "original" || v == "sharp";
}

// Row order is the order of the help lines and of the warnings. The form and fallback texts are
// set into the sentence "is not <form>; using <fallback>" and have to read well there. They are
// wording alone: changing a fallback here changes no default, so it must be kept in step with the
// code that reads the switch. A null check means that this table gives no warning for the switch,
// whatever its value.
constexpr SwitchSpec kTable[] = {
    // Data folder and start.
    {"QZ_DATA_DIR", "path", nullptr, "the next source", "game data folder (after --data-dir)"},
    {"QZ_EXTRACTED", "path", nullptr, "the build tree's folder", "game data folder of the development tree"},
    {"QZ_ISO", "any", nullptr, "no note", "ignored by the game (disc images go to quelm-extract)"},
    {"QZ_SOURCE", "any", nullptr, "no note", "ignored by the game (disc images go to quelm-extract)"},
    {"QZ_LEVEL", "a level number", nullptr, "level 1 (second game: 0)", "start level"},
    {"QZ_FRONTEND", "0 or 1", zero_or_one, "the front end unless QZ_LEVEL is set",
     "second game: start in the front end"},
    {"QZ_THREADS", "a number", u32_value, "one thread per core", "threads of the task pools (0: one per core)"},
    {"QZ_LANG", "a number", u32_value, "the settings file, then the system's language", "language of the game's texts"},
    {"QZ_SETTINGS_FILE", "path", nullptr, "settings.toml in the user's configuration folder",
     "settings file (empty or 0: none)"},
    // Engine data cache.
    {"QZ_CACHE", "0", nullptr, "the cache on", "0 turns the engine data cache off"},
    {"QZ_PERF_LOG", "any", nullptr, "off", "one timing line per data request (empty or 0: off)"},
    // Display and graphics.
    {"QZ_ASPECT", "4:3, 16:10, 16:9 or fill", aspect, "the settings file", "display aspect"},
    {"QZ_RESOLUTION", "window, 416p, 720p, 1080p, 1440p or 2160p", resolution, "the settings file",
     "render resolution"},
    {"QZ_FULLSCREEN", "0 or 1", zero_or_one, "windowed (unset: the settings file)", "full screen"},
    {"QZ_GFX_PRESET", "enhanced", nullptr, "the settings file",
     "enhanced: 4x anti-aliasing, smooth textures, far detail; set at all, the settings file's graphics are skipped"},
    {"QZ_GFX_ANTI_ALIASING", "an anti-aliasing name", anti_aliasing, "the settings file", "anti-aliasing"},
    {"QZ_MSAA", "2, 4 or 8", u32_value, "off (unset: the settings file)", "multisampling count (other numbers: off)"},
    {"QZ_MSAA_SWITCH", "frame:samples", msaa_switch, "no switch", "changes the multisampling at one frame"},
    {"QZ_GFX_HUD", "original or sharp", hud, "the settings file", "HUD style"},
    {"QZ_GFX_TEXTURES", "a texture filter name", textures, "the settings file", "texture filter"},
    {"QZ_GFX_DETAIL", "a detail level name", detail, "the settings file", "draw distance"},
    {"QZ_FOG", "0 or 1", zero_or_one, "on", "0 turns the fog off"},
    {"QZ_NO_LIGHT", "any", nullptr, "lit", "any value but 0 skips the tfrag light bake and leaves ties and shrubs unlit"},
    {"QZ_CAM", "six numbers", camera, "the start camera", "start camera position and angles"},
    // The world renderers.
    {"QZ_OCCL", "0 or 1 (exactly)", one_character_switch, "the level's occlusion",
     "0 turns occlusion off; 1 freezes its mask after the first frame"},
    {"QZ_OCCL_STATS", "1 (exactly)", exactly_one, "off", "1 prints the occlusion trace once a second"},
    {"QZ_GS_ALPHA", "0 or 1", zero_or_one, "on", "0 draws alpha-tested world textures blended, without the split"},
    {"QZ_LOD", "0 or 1", zero_or_one, "on", "0 draws every tfrag at its nearest level of detail"},
    {"QZ_LOD_TINT", "0 or 1", zero_or_one, "off", "1 tints the tfrags by their level of detail"},
    {"QZ_NO_TIES", "1", nullptr, "ties drawn", "1 (trimmed) builds no ties"},
    {"QZ_TIE_LOD_TINT", "1", nullptr, "off", "1 (trimmed) tints the ties by their level of detail"},
    {"QZ_TIE_LOD", "0", nullptr, "on", "0 (trimmed) draws every tie at its nearest level of detail"},
    {"QZ_TIE_CPU_CULL", "0", nullptr, "on", "0 (trimmed) leaves culled ties' entities shown"},
    {"QZ_SWAY", "0", nullptr, "on", "0 (trimmed) stops the wind sway of ties and shrubs"},
    {"QZ_DRAW_STATS", "0 or 1", zero_or_one, "off", "1 prints draw statistics every 300 frames"},
    {"QZ_FRAME_LOG", "0 or 1", zero_or_one, "off", "1 prints every frame that takes over 25 ms"},
    // Pacing.
    {"QZ_FRAME_CAP", "0 or 1", zero_or_one, "on", "0 turns the frame cap off"},
    {"QZ_NOVSYNC", "0 or 1", zero_or_one, "off", "1 turns vertical sync off"},
    {"QZ_RENDER_DIAG", "0 or 1", zero_or_one, "off", "1 logs the render views every 5 seconds"},
    // Play mode.
    {"QZ_PLAY", "0", nullptr, "play mode on", "0: fly camera only, no game tick"},
    {"QZ_PLAY_SCRIPT", "ticks:action pieces", nullptr, "the keyboard and gamepad",
     "scripted pad, e.g. 0-59:stick 0 -127,60:press x+square (a malformed script ends the start)"},
    {"QZ_PLAY_FLY", "1", nullptr, "the game camera", "1: start with the fly camera"},
    {"QZ_HUD_HELP", "a number", nullptr, "no help message", "the help message the first tick forces"},
    {"QZ_DEBUG_HIT", "row@tick list", nullptr, "no hits", "hits on mobys (hero or a row) at ticks, comma-separated"},
    {"QZ_PLAY_TRACE", "1", nullptr, "off", "1 prints one trace line per tick"},
    // Screenshots and frame-exact runs.
    {"QZ_SCREENSHOT", "path", nullptr, "no screenshot", "saves a screenshot to this PNG file"},
    {"QZ_SCREENSHOT_DELAY", "a number of seconds", seconds, "3 seconds", "delay before the timed screenshot"},
    {"QZ_SCREENSHOT_FRAME", "a frame number", u64_value, "a timed screenshot",
     "frame-exact mode: the screenshot of this frame"},
    {"QZ_DETERMINISTIC", "0 or 1", zero_or_one, "off", "1 turns on frame-exact mode"},
    {"QZ_DUMP_FRAMES", "A..B", frame_range, "no dump", "frame-exact mode: saves frames A to B"},
    {"QZ_DUMP_DIR", "path", nullptr, "frames", "folder of the dumped frames"},
    {"QZ_DUMP_REALTIME", "0 or 1", zero_or_one, "off", "1 dumps frames without frame-exact mode"},
    {"QZ_DUMP_TICKS", "comma-separated numbers", tick_list, "1 tick per frame",
     "frame-exact mode: ticks per frame, cycled"},
    {"QZ_CAPTURE_WINDOW", "0 or 1", zero_or_one, "the game frame", "1 captures the window"},
};

}  // namespace

// The span views the constant table itself, so it stays valid for the life of the process, as do
// the entries that find_switch returns.
std::span<const SwitchSpec> switch_table() { return kTable; }

// A linear scan for the exact, case-sensitive name. The first match wins, so a name must not
// appear twice in the table.
const SwitchSpec* find_switch(std::string_view name) {
    for (const SwitchSpec& s : kTable)
        if (name == s.name) return &s;
    return nullptr;
}

std::vector<std::string> invalid_switch_lines(const SwitchValues& values) {
    std::vector<std::string> out;
    for (const SwitchSpec& s : kTable) {
        const auto v = values.raw(s.name);
        // Unset switches and rows without a check are passed over before the UTF-8 test, so a path
        // that is not UTF-8 gives no warning here.
        if (!v || !s.valid) continue;
        // Tested first so that the checks and their parsers see valid UTF-8 alone, and so that one
        // bad value gives one line, not two.
        if (!valid_utf8(*v)) {
            out.push_back(fmt::format("warning: {}={} is not UTF-8 text; using {}", s.name, debug_str(*v), s.fallback));
        } else if (!s.valid(*v)) {
            out.push_back(fmt::format("warning: {}={} is not {}; using {}", s.name, debug_str(*v), s.form, s.fallback));
        }
    }
    return out;
}

std::string quelm_help() {
    std::string out =
        "usage: quelm [--data-dir <folder>] | --version-json | --help\n"
        "\n"
        "Switches (environment variables; a value that breaks its form is reported and its default used):\n";
    // The name column is as wide as the longest name: QZ_GFX_ANTI_ALIASING has 20 characters, so
    // QZ_FOG is padded with 14 spaces and the descriptions line up.
    size_t width = 0;
    for (const SwitchSpec& s : kTable) width = std::max(width, std::string_view(s.name).size());
    // The inner braces of the first field take the next argument as its width, so width must
    // directly follow the name in the argument list.
    for (const SwitchSpec& s : kTable)
        out += fmt::format("  {:<{}}  {} ({}; default: {})\n", s.name, width, s.description, s.form, s.fallback);
    return out;
}

// Must run before the code that relies on the process's switch values, since they are set on its
// last line. The warnings are made from the same snapshot that is then published, so both describe
// one state of the environment.
void read_switches_at_start() {
    const SwitchValues values = SwitchValues::from_environment();
    // Printed through "%s" because a line quotes the user's value, and a percent sign in it must
    // not be taken as a format.
    for (const std::string& line : invalid_switch_lines(values)) std::fprintf(stderr, "%s\n", line.c_str());
    // Invalid values go in unchanged; falling back to the default is left to the code that reads
    // the switch.
    set_switch_values(values);
}

}  // namespace qz::engine
