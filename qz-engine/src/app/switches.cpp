/*
 * Describes the program's environment switches in one table and checks the values given for them
 * against it. At the start read_switches_at_start collects the values, and check_switches passes
 * those that are set to invalid_switch_line, which applies the row's own check. A refused value
 * yields a warning and is taken out of a copy of the values; that copy is then installed for the
 * readers, who fall back to their defaults. The same table feeds the help text and the lookup by
 * name, so a switch is described in one place. The small predicates at the top mostly wrap the
 * parsers and tell whether a value reads, without keeping the result.
 */
#include "qz-engine/src/app/switches.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "core/src/utf8.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-engine/src/display/timed_screenshot.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/post/screen_tint.hpp"
#include "qz-engine/src/audio_out/wav_dump.hpp"
#include "qz-engine/src/settings/value_forms.hpp"
#include "qz-engine/src/world/sky_render.hpp"

namespace qz::engine {

namespace {

// On/off switches compared untrimmed.
bool one_character_switch(std::string_view v) { return v == "0" || v == "1"; }
// Any text: the value only has to be UTF-8.
bool any_text(std::string_view) { return true; }
// Trimming changes the local view alone; the reader of the switch still gets the value with its
// white space. Case counts: " mobys " passes and "Mobys" does not.
bool debug_hud_page(std::string_view v) {
    v = trim_ws(v);
    return v == "show" || v == "mobys" || v == "sound" || v == "1";
}
// Checks that the number fits 32 bits, not that it makes sense for the switch: 4294967296 is
// refused, while QZ_MSAA=3 passes and, as its row says, means off.
bool u32_value(std::string_view v) { return parse_unsigned(trim_ws(v), UINT32_MAX).has_value(); }
// Also checks QZ_GIVE_GOLD_BOLTS, which is a count and not a tick, so a change to the tick parser
// changes what that switch accepts.
bool u64_value(std::string_view v) { return parse_tick_value(v).has_value(); }
bool i32_value(std::string_view v) { return parse_i32_value(v).has_value(); }
// The -1 stands for text that does not read, so unreadable and negative values fail the same
// comparison. 0 passes.
bool count_value(std::string_view v) { return parse_i32_value(v).value_or(-1) >= 0; }
// The upper bound depends on the machine's cores, so one value can pass on one machine and be
// refused on another; machine_note adds the bound to the warning.
bool threads(std::string_view v) { return parse_task_threads(v).has_value(); }
// Tests that a value was read, not what it is: a distance of 0 is present and so passes.
bool distance(std::string_view v) { return parse_distance_value(v).has_value(); }
bool delay(std::string_view v) { return parse_screenshot_delay(v).has_value(); }
// By the form in the table, 10..20 passes, while 20..10 and 0..5 are refused.
bool frame_range(std::string_view v) { return parse_dump_frames(v).has_value(); }
// The list is cycled, one entry per frame, so a list of zeros would never advance the game; 0,2 is
// fine, as it moves on every second frame.
bool tick_list(std::string_view v) { return parse_dump_ticks(v).has_value(); }
// Serves QZ_CAM alone. QZ_CAM_PATH, made of two such values, has no check in its row and is not
// tested here.
bool camera(std::string_view v) { return parse_camera_numbers(v).has_value(); }
bool path_frames(std::string_view v) { return parse_unsigned(trim_ws(v)).has_value(); }
bool wav_seconds(std::string_view v) { return audio_out::parse_wav_seconds(v).has_value(); }
bool msaa_switch(std::string_view v) { return parse_msaa_switch(v).has_value(); }
// Exact lower-case names after trimming; "Enhanced" is refused, and the settings file's graphics
// then stay in force.
bool preset(std::string_view v) {
    v = trim_ws(v);
    return v == "enhanced" || v == "original";
}
bool sky_speed(std::string_view v) { return parse_sky_rotation(v).has_value(); }
// The table's example 800000FF:44 reads from the high byte down as alpha 80, blue 00, green 00 and
// red FF, with the blend byte 44 after the colon.
bool screen_tint(std::string_view v) { return parse_screen_tint(v).has_value(); }
// A number whose movie file name fits: the reader drops a larger one.
bool play_movie(std::string_view v) {
    // Unreadable text is replaced by one more than the limit and so fails: with the limit of 997
    // named in the table it becomes 998, which is refused like a typed 998. Negative numbers pass,
    // and the row describes them as playing no movie.
    return parse_i32_value(v).value_or(movie_render::kMostPlayMovie + 1) <= movie_render::kMostPlayMovie;
}
bool ship(std::string_view v) { return parse_ship_kind(v).has_value(); }
// A single word is accepted; "1" is refused, unlike in the on/off switches.
bool every_skill_point(std::string_view v) { return trim_ws(v) == "all"; }
bool hero_position(std::string_view v) {
    const NumberList list = read_number_list(v);
    // The count alone is not enough: one unreadable piece spoils the whole value, even beside
    // three good numbers. The fourth number, the heading, may be left out.
    return list.bad == 0 && (list.numbers.size() == 3 || list.numbers.size() == 4);
}
// One bad piece refuses the whole list. In hero@60,oops the good hit is lost too, because
// check_switches removes the switch and not the piece.
bool hits(std::string_view v) { return read_debug_hits(v).bad == 0; }
// The last argument goes with the forms in the table: true for the two item lists, which admit 0x
// numbers, and false for the planets, which do not.
bool items(std::string_view v) { return read_item_list(v, kGiveItemsLimit, true).bad == 0; }
// The limit differs from that of QZ_GIVE_ITEMS: by the table, item 38 can be made gold here but
// cannot be given there.
bool gold_items(std::string_view v) { return read_item_list(v, kGoldItemsLimit, true).bad == 0; }
bool planets(std::string_view v) { return read_item_list(v, kPlanetsLimit, false).bad == 0; }

// Each row holds the name, the accepted form, the check, the default and the description. A null
// check means that the value is never tested, not even for UTF-8, whereas any_text still demands
// UTF-8. The form and the default are plain text that must fit the sentence "is not <form>; using
// <default>"; nothing ties them to the check or to the reader, so a change there has to be
// repeated here. Names must be unique, since find_switch stops at the first match. The row order
// is the order of the warnings and of the help.
constexpr SwitchSpec kTable[] = {
    // Data folder and start.
    {"QZ_DATA_DIR", "path", nullptr, "the next source", "game data folder (after --data-dir)"},
    {"QZ_EXTRACTED", "path", nullptr, "the build tree's folder", "game data folder of the development tree"},
    {"QZ_ISO", "any", nullptr, "no note", "ignored by the game (disc images go to quelm-extract)"},
    {"QZ_SOURCE", "any", nullptr, "no note", "ignored by the game (disc images go to quelm-extract)"},
    // A value that is no level number, text or not, ends the start with its own message.
    {"QZ_LEVEL", "a level number", nullptr, "level 1 (second game: 0)",
     "start level (a value that is not a level number ends the start)"},
    {"QZ_FRONTEND", "0 or 1", forms::zero_or_one, "the front end unless QZ_LEVEL is set",
     "start in the front end (first and second game)"},
    {"QZ_THREADS", "a number from 0 to 4 per core (at most 256)", threads, "one thread per core",
     "threads of the task pools (0: one per core)"},
    {"QZ_LANG", "a number", u32_value, "the settings file, then the system's language", "language of the game's texts"},
    {"QZ_SETTINGS_FILE", "path", nullptr, "settings.toml in the user's configuration folder",
     "settings file (empty or 0: none)"},
    // Engine data cache.
    {"QZ_CACHE", "0 or 1 (exactly)", one_character_switch, "the cache on", "0 turns the engine data cache off"},
    {"QZ_PERF_LOG", "any", nullptr, "off", "one timing line per data request (empty or 0: off)"},
    // Display and graphics.
    {"QZ_ASPECT", "4:3, 16:10, 16:9 or fill", forms::aspect, "the settings file", "display aspect"},
    {"QZ_RESOLUTION", "window, 416p, 720p, 1080p, 1440p or 2160p", forms::resolution, "the settings file",
     "render resolution"},
    {"QZ_FULLSCREEN", "0 or 1", forms::zero_or_one, "the settings file", "full screen"},
    {"QZ_GFX_PRESET", "enhanced or original", preset, "the settings file",
     "enhanced: 4x anti-aliasing, smooth textures, far detail; original: the game's own look; either way the "
     "settings file's graphics are skipped"},
    {"QZ_GFX_ANTI_ALIASING", "an anti-aliasing name", forms::anti_aliasing, "the settings file", "anti-aliasing"},
    {"QZ_MSAA", "a number", u32_value, "the settings file", "multisampling count (2, 4 or 8; other numbers: off)"},
    {"QZ_MSAA_SWITCH", "frame:samples", msaa_switch, "no switch", "changes the multisampling at one frame"},
    {"QZ_GFX_HUD", "original or sharp", forms::hud, "the settings file", "HUD style"},
    {"QZ_GFX_TEXTURES", "a texture filter name", forms::textures, "the settings file", "texture filter"},
    {"QZ_GFX_DETAIL", "a detail level name", forms::detail, "the settings file", "draw distance"},
    {"QZ_FOG", "0 or 1", forms::zero_or_one, "on", "0 turns the fog off"},
    {"QZ_FOG_ZONES", "0 or 1", forms::zero_or_one, "on", "0 turns the level's fog zones off"},
    {"QZ_UNDERWATER", "0 or 1", forms::zero_or_one, "detection",
     "1: the camera is always under water; 0: never (otherwise it is detected)"},
    {"QZ_NO_LIGHT", "any text", any_text, "lit",
     "any value but 0 skips the tfrag light bake and leaves ties and shrubs unlit"},
    {"QZ_CAM", "six numbers: the eye's x, y, z, then the target's x, y, z", camera, "the start camera",
     "start camera: it stands at the eye and looks at the target (game axes)"},
    {"QZ_CAM_PATH", "two QZ_CAM values separated by ;", nullptr, "no path",
     "the world camera flies from the first placement to the second"},
    {"QZ_CAM_PATH_FRAMES", "an unsigned number", path_frames, "120", "frames the camera path's flight takes"},
    {"QZ_SCREEN_TINT", "a hexadecimal colour (red in the low byte, alpha 80 opaque), a colon, a hexadecimal blend byte",
     screen_tint, "none", "one more full-screen tint over the 3D picture, read every frame (800000FF:44 is solid red)"},
    // The world renderers.
    {"QZ_OCCL", "0 or 1 (exactly)", one_character_switch, "the level's occlusion",
     "0 turns occlusion off; 1 freezes its mask after the first frame"},
    {"QZ_OCCL_STATS", "0 or 1 (exactly)", one_character_switch, "off", "1 prints the occlusion trace once a second"},
    {"QZ_GS_ALPHA", "0 or 1", forms::zero_or_one, "on", "0 draws alpha-tested world textures blended, without the split"},
    {"QZ_LOD", "0 or 1", forms::zero_or_one, "on", "0 draws every tfrag at its nearest level of detail"},
    {"QZ_LOD_TINT", "0 or 1", forms::zero_or_one, "off", "1 tints the tfrags by their level of detail"},
    {"QZ_NO_TIES", "0 or 1", forms::zero_or_one, "ties drawn", "1 builds no ties"},
    {"QZ_TIE_LOD_TINT", "0 or 1", forms::zero_or_one, "off", "1 tints the ties by their level of detail"},
    {"QZ_TIE_LOD", "0 or 1", forms::zero_or_one, "on", "0 draws every tie at its nearest level of detail"},
    {"QZ_TIE_CPU_CULL", "0 or 1", forms::zero_or_one, "on", "0 leaves culled ties' entities shown"},
    {"QZ_SWAY", "0 or 1", forms::zero_or_one, "on", "0 stops the wind sway of ties and shrubs"},
    {"QZ_NO_SHRUBS", "0 or 1", forms::zero_or_one, "shrubs drawn", "1 builds no shrubs and no shrub billboards"},
    {"QZ_NO_BILLBOARDS", "0 or 1", forms::zero_or_one, "billboards drawn", "1 builds no shrub billboards"},
    {"QZ_WORLD_LIGHTS", "0 or 1", forms::zero_or_one, "on", "0 turns the world lights of ties and shrubs off"},
    {"QZ_WORLD_LIGHTS_TRACE", "0 or 1", forms::zero_or_one, "off", "1 prints the world lights' table every frame"},
    {"QZ_SKY_ROT", "a number", sky_speed, "1", "speed of the sky's rotation (1: the game's)"},
    {"QZ_SKY_STARS", "0 or 1", forms::zero_or_one, "on",
     "0 neither makes nor draws the star field (the random stream then differs from the game's)"},
    {"QZ_STAR_STATS", "0 or 1", forms::zero_or_one, "off", "1 prints the star field's counts"},
    {"QZ_DRAW_STATS", "0 or 1", forms::zero_or_one, "off", "1 prints draw statistics every 300 frames"},
    {"QZ_PART_STATS", "0 or 1", forms::zero_or_one, "off", "1 prints the particle statistics every 60 particle ticks"},
    {"QZ_WATER", "any text", any_text, "water on", "0 (white space trimmed) leaves out the water, its strips and the level's effect meshes"},
    {"QZ_SEA", "any text", any_text, "sea on", "0 (exactly) leaves out the sea, the liquid grids, pools and the ocean"},
    {"QZ_WATER_STATS", "any text", any_text, "off", "1 (exactly) prints the water statistics lines"},
    {"QZ_FRAME_LOG", "0 or 1", forms::zero_or_one, "off", "1 prints every frame that takes over 25 ms"},
    // Volume shadows.
    {"QZ_SHADOWS", "any text", any_text, "the settings file, else on", "0 (trimmed) turns the volume shadows off"},
    {"QZ_SHADOW_DEBUG", "any text", any_text, "off", "1 (trimmed) shows the shadow count target instead of the shadows"},
    {"QZ_SHADOW_TRACE", "any text", any_text, "off", "1 (trimmed) prints one line per shadow caster and frame"},
    {"QZ_SHADOW_PERF", "any text", any_text, "off",
     "1 (trimmed) prints the shadow volumes' mean build time every 600 frames"},
    // The moby renderer.
    {"QZ_MOBY_LOD", "0 or 1", forms::zero_or_one, "on", "0 draws every moby at its nearest level of detail"},
    {"QZ_MOBY_LOD_TINT", "0 or 1", forms::zero_or_one, "off", "1 tints the mobys by their level of detail"},
    {"QZ_MOBY_METAL", "0 or 1", forms::zero_or_one, "on", "0 leaves out the mobys' metal pass"},
    {"QZ_MOBY_GLOW", "0 or 1", forms::zero_or_one, "on", "0 leaves out the mobys' glow"},
    {"QZ_ANIM", "0 or 1", forms::zero_or_one, "on", "0 leaves every moby in its bind pose"},
    {"QZ_MOBY_CPU_LIGHT", "0 or 1", forms::zero_or_one, "off",
     "1 lights the mobys with the game's own colours, in the bind pose"},
    {"QZ_MOBY_LIGHT_CHECK", "0 or 1", forms::zero_or_one, "off", "1 compares the mobys' lighting with the game's colours"},
    // Pacing.
    {"QZ_FRAME_CAP", "0 or 1", forms::zero_or_one, "on", "0 turns the frame cap off"},
    {"QZ_NOVSYNC", "0 or 1", forms::zero_or_one, "off", "1 turns vertical sync off"},
    {"QZ_RENDER_DIAG", "0 or 1", forms::zero_or_one, "off", "1 logs the render views every 5 seconds"},
    // Play mode.
    {"QZ_PLAY", "0 or 1", forms::zero_or_one, "play mode on", "0: fly camera only, no game tick"},
    {"QZ_PLAY_SCRIPT", "ticks:action pieces", nullptr, "the keyboard and gamepad",
     "scripted pad, e.g. 0-59:stick 0 -127,60:press x+square (a script that does not read ends the start)"},
    {"QZ_PLAY_FLY", "0 or 1", forms::zero_or_one, "the game camera", "1: start with the fly camera"},
    {"QZ_HERO_AT", "three or four numbers: x, y, z and the heading", hero_position, "the level's start",
     "places the hero on the start level (game axes)"},
    {"QZ_LEVEL_CAMERAS", "0 or 1 (exactly)", one_character_switch, "the level's cameras",
     "0 leaves the level's camera records out (the follow camera only)"},
    {"QZ_SPAWN_RULES", "0 or 1", forms::zero_or_one, "on",
     "0: every placed moby starts on sequence 0, nothing hidden or moved, no ship"},
    {"QZ_SHIP", "0, 1 or 2", ship, "the travel's ship, else the level's", "the ship of the level start"},
    {"QZ_SHIP_ADOPTED", "0 or 1", forms::zero_or_one, "off",
     "1: on level 13 with ship 2, the placed ship is the ship and none is created"},
    {"QZ_ATTACH", "0 or 1", forms::zero_or_one, "on", "0 puts no items on Brannik (no wrench, packs, Zinko or gadgets)"},
    {"QZ_HUD_HELP", "a number", i32_value, "no help message", "the help message the first tick forces"},
    {"QZ_HUD", "0 or anything else", any_text, "on", "0 (trimmed) draws no HUD"},
    {"QZ_HUD_DEMO", "1 (exactly) or anything else", any_text, "off",
     "1: the HUD shows 1234 bolts from HUD tick 60 and 3 health points from tick 180"},
    {"QZ_HUD_TEXT", "a game text", any_text, "none", "a text the HUD shows for 180 ticks from its first tick"},
    {"QZ_HUD_TEXT_WINDOW", "1 (exactly) or anything else", any_text, "off",
     "1 shows QZ_HUD_TEXT wrapped in a box instead"},
    {"QZ_DEBUG_HUD", "show, mobys, sound or 1", debug_hud_page, "off",
     "the debug overlay: show, mobys or sound on that page, 1 hidden until F3 (F4 page, F8 repro)"},
    {"QZ_DEBUG_HIT", "row@tick pieces (row: hero or a moby row), comma-separated", hits, "no hits",
     "hits on mobys at ticks"},
    {"QZ_DEBUG_HIT_FLAGS", "a number", u32_value, "65536 (0x10000)",
     "the flag word of QZ_DEBUG_HIT's hits on mobys other than the hero"},
    {"QZ_PLAY_TRACE", "0 or 1", forms::zero_or_one, "off", "1 prints one trace line per tick"},
    {"QZ_KEP2_TRACE", "any text", any_text, "off", "1 (trimmed) prints the second game's front-end movies and sounds"},
    {"QZ_SCENE", "a scene number, or 0", any_text, "the level's scenes as the game asks for them",
     "n starts scene n of the level after gameplay tick 1 (once); 0 or anything else keeps the arrival scene out"},
    {"QZ_PLAY_MOVIE", "a movie number up to 997", play_movie, "none",
     "n plays in-level movie n (the file global/mpegs of n + 2) after gameplay tick 1 (once; a negative n none)"},
    {"QZ_MOVIE_SKIP", "a movie frame number", u32_value, "none",
     "presses Start with L1, L2, R1 and R2 held on this frame of every movie"},
    {"QZ_MOVIE_TRACE", "1 (exactly) or anything else", any_text, "off", "1 prints the movies' phases and pictures"},
    {"QZ_LANDING", "1 (exactly) or anything else", any_text, "off",
     "1 enters the start level with its landing scene once, after start-up"},
    {"QZ_TRAVEL_TRACE", "1 (exactly) or anything else", any_text, "off",
     "1 prints the transitions built, ship travel, each step done and the leave requests dropped"},
    {"QZ_SUBTITLES", "0 or anything else", any_text, "the game option", "0 (trimmed) turns the scene subtitles off, any other value on"},
    {"QZ_UNPORTED", "0 or 1 (exactly)", one_character_switch, "off",
     "1 prints the routines met that are not ported yet, every 600 ticks"},
    {"QZ_TRACE_BOTS", "0 or 1 (exactly)", one_character_switch, "off", "1 prints the gadget bots' trace lines"},
    {"QZ_TRACE_RESPAWN", "0 or 1 (exactly)", one_character_switch, "off", "1 prints the respawn's trace lines"},
    // Developer gifts of the start state.
    {"QZ_GIVE_HYDROPACK", "0 or 1", forms::zero_or_one, "not given", "1 gives the hydro pack"},
    {"QZ_GIVE_BOLTS", "a number", i32_value, "the save's bolts", "the bolt count at the start"},
    {"QZ_GIVE_GOLD_BOLTS", "a number", u64_value, "none", "marks this many gold bolts collected, in level order"},
    {"QZ_GIVE_GOLD_WEAPONS", "item numbers below 40, comma-separated (0x: hexadecimal)", gold_items, "none",
     "makes these items gold"},
    {"QZ_UNLOCK_PLANETS", "planet numbers below 20, comma-separated", planets, "none", "unlocks these planets"},
    {"QZ_GAME_BEATEN", "0 or 1", forms::zero_or_one, "off", "1 marks the game beaten"},
    {"QZ_COMPLETES", "a number of 0 or more", count_value, "the save's count",
     "how often the game was completed (challenge mode)"},
    {"QZ_SKILL_POINTS", "all", every_skill_point, "none", "all: every skill point earned"},
    {"QZ_GIVE_ITEMS", "item numbers below 37, comma-separated (0x: hexadecimal)", items, "none",
     "gives these items"},
    {"QZ_GIVE_ITEMS_EQUIP", "0 or 1", forms::zero_or_one, "on", "0: the items of QZ_GIVE_ITEMS are not equipped"},
    // Diagnostics.
    {"QZ_DEBUG_KILL", "a tick number", u64_value, "none", "kills the hero at this tick"},
    {"QZ_RESPAWN_PROBE_AT", "a tick number", u64_value, "none", "prints the respawn state at this tick"},
    {"QZ_MOBY_DUMP_AT", "a tick number", u64_value, "none", "dumps the hero and the mobys near him at this tick"},
    {"QZ_MOBY_DUMP_RADIUS", "a distance (a number of 0 or more)", distance, "12",
     "how far from the hero the dump lists mobys"},
    {"QZ_MAP_TRACE", "0 or 1", forms::zero_or_one, "off", "1 prints the level map's trace lines"},
    {"QZ_MENU_TRACE", "1 (exactly) or anything else", any_text, "off", "1 logs the menus' events"},
    {"QZ_SETTINGS_PAGE", "0 or anything else", any_text, "installed", "0 (trimmed) leaves the pause menu's Port Options page out"},
    // Screenshots and frame-exact runs.
    {"QZ_SCREENSHOT", "path", nullptr, "no screenshot", "saves a screenshot to this PNG file"},
    {"QZ_SCREENSHOT_DELAY", "a number of seconds", delay, "3 seconds", "delay before the timed screenshot"},
    {"QZ_SCREENSHOT_FRAME", "a frame number", u64_value, "a timed screenshot",
     "frame-exact mode: the screenshot of this frame"},
    {"QZ_DETERMINISTIC", "0 or 1", forms::zero_or_one, "off", "1 turns on frame-exact mode"},
    {"QZ_DUMP_FRAMES", "A..B with 1 <= A <= B <= 5184000", frame_range, "no dump", "frame-exact mode: saves frames A to B"},
    {"QZ_DUMP_DIR", "path", nullptr, "frames", "folder of the dumped frames"},
    {"QZ_DUMP_REALTIME", "0 or 1", forms::zero_or_one, "off", "1 dumps frames without frame-exact mode"},
    {"QZ_DUMP_TICKS", "comma-separated numbers up to 1000, not all 0", tick_list, "1 tick per frame",
     "frame-exact mode: ticks per frame, cycled"},
    {"QZ_CAPTURE_WINDOW", "0 or 1", forms::zero_or_one, "the game frame", "1 captures the window"},
    // Saves.
    {"QZ_SAVE_DIR", "a folder (empty or 0: no memory card)", any_text, "the settings file's memcard_dir, else the default",
     "the memory-card folder"},
    {"QZ_SAVE_TRACE", "0 or 1", forms::zero_or_one, "off", "1 prints the memory card's state changes"},
    // Audio.
    {"QZ_AUDIO", "any text", any_text, "sound on", "0 (exactly) loads no sound data: the game plays silent"},
    {"QZ_AUDIO_MUSIC", "a signed number", i32_value, "the game's music option", "music volume, 1024 full (not clamped)"},
    {"QZ_AUDIO_SFX", "a signed number", i32_value, "the game's effects option", "effects volume, 1024 full (not clamped)"},
    {"QZ_AUDIO_WAV", "path", nullptr, "no dump", "records the audio output into this WAV file (empty: no dump)"},
    {"QZ_AUDIO_WAV_SECONDS", "a number of seconds from 1 to 22369", wav_seconds, "10 seconds",
     "length of the QZ_AUDIO_WAV dump"},
    {"QZ_AUDIO_TRACE", "any text", any_text, "off", "1 (trimmed) prints the sounds started and the audio state"},
    {"QZ_REVERB", "any text", any_text, "reverb on", "0 (trimmed) turns the reverb output off"},
    // The front end.
    {"QZ_SKIP_LOGOS", "1 (exactly) or anything else", any_text, "the logos play",
     "1 skips the front end's logos movie"},
    // The vendor and character interaction.
    {"QZ_INTERACT_TRACE", "1 (exactly) or anything else", any_text, "off",
     "1 prints the talk prompts, the vendor screen's substates, sounds and salesman lines"},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run and nobody has to keep a
// copy.
std::span<const SwitchSpec> switch_table() { return kTable; }

// Matches the full name with its QZ_ prefix, case included. The result points into the table and
// must not be freed; an unknown name gives null, which the caller has to test.
const SwitchSpec* find_switch(std::string_view name) {
    // The loop variable has to be a reference: the address returned is that of the table's row,
    // while a copy would be gone after the return.
    for (const SwitchSpec& s : kTable)
        if (name == s.name) return &s;
    return nullptr;
}

namespace {

// A thread count above this machine's limit is told with that limit.
std::string machine_note(const SwitchSpec& s, std::string_view value) {
    // The name is a C string, so the string_view makes this compare text and not pointers. Text
    // that is no number gets no note, because the machine's limit would not explain why it was
    // refused.
    if (std::string_view(s.name) != "QZ_THREADS" || !parse_unsigned(trim_ws(value))) return "";
    // Begins with a comma because it is set directly behind the form. On 8 cores, with 4 threads
    // per core, QZ_THREADS=99 is told "is not a number from 0 to 4 per core (at most 256), at most
    // 32 on this machine".
    return fmt::format(", at most {} on this machine", task_thread_limit());
}

}  // namespace

// Gives the warning for one set value, or nothing when the value is accepted. It changes no state;
// taking the value out is left to check_switches.
std::optional<std::string> invalid_switch_line(const SwitchSpec& s, std::string_view value) {
    // Comes before the UTF-8 test, so that paths and the other unchecked switches pass with
    // whatever bytes they hold.
    if (!s.valid) return std::nullopt;
    // Done ahead of the row's own check, which therefore sees valid UTF-8 only. It is also the one
    // test that a switch with any_text can fail. debug_str gives the raw bytes a printable form
    // for the message.
    if (!valid_utf8(value))
        return fmt::format("warning: {}={} is not UTF-8 text; using {}", s.name, debug_str(value), s.fallback);
    // QZ_CACHE=yes ends here: one_character_switch takes just "0" and "1", so the line says that
    // it is not "0 or 1 (exactly)" and that the cache on is used.
    if (!s.valid(value))
        return fmt::format("warning: {}={} is not {}{}; using {}", s.name, debug_str(value), s.form,
                           machine_note(s, value), s.fallback);
    return std::nullopt;
}

// For callers that want the messages alone: the cleaned values are dropped and nothing is
// installed.
std::vector<std::string> invalid_switch_lines(const SwitchValues& values) { return check_switches(values).lines; }

SwitchCheck check_switches(const SwitchValues& values) {
    // Starts from a full copy, so accepted values, and values whose switch has no check, carry
    // over untouched. The loop reads `values` and writes to the copy, which leaves the caller's
    // set as it was.
    SwitchCheck out{values, {}};
    for (const SwitchSpec& s : kTable) {
        const auto v = values.raw(s.name);
        // An unset switch is no error; its reader uses the default without a warning.
        if (!v) continue;
        if (auto line = invalid_switch_line(s, *v)) {
            out.lines.push_back(std::move(*line));
            // Makes the switch look unset, which is what lets the reader take the default that the
            // warning promised. Without this the warning would name one value while the reader met
            // the other.
            out.kept.set(s.name, std::nullopt);
        }
    }
    return out;
}

// Builds the text from the table, so a new row shows up in the help with no change here.
std::string quelm_help() {
    std::string out =
        "usage: quelm [--data-dir <folder>] | --version-json | --help\n"
        "\n"
        "Switches (environment variables; a value that breaks its form is reported and its default used):\n";
    // A first pass finds the longest name, so that the descriptions line up in one column; a
    // longer name added later widens it by itself.
    size_t width = 0;
    for (const SwitchSpec& s : kTable) width = std::max(width, std::string_view(s.name).size());
    // The inner braces take the column width from the argument after the name, so `width` must
    // stay second. The row for QZ_FOG ends in "0 turns the fog off (0 or 1; default: on)".
    for (const SwitchSpec& s : kTable)
        out += fmt::format("  {:<{}}  {} ({}; default: {})\n", s.name, width, s.description, s.form, s.fallback);
    return out;
}

// Has to run before code that reads the switches through the installed values; a reader that ran
// earlier could act on a value that is refused here.
void read_switches_at_start() {
    const SwitchCheck checked = check_switches(SwitchValues::from_environment());
    // The line is passed as an argument and not as the format, because a user's value in it may
    // contain percent signs. Warnings go to stderr, apart from the load report on stdout.
    for (const std::string& line : checked.lines) std::fprintf(stderr, "%s\n", line.c_str());
    // Installs the whole cleaned set, also when there was nothing to warn about.
    set_switch_values(checked.kept);
}

}  // namespace qz::engine
