/*
 * Loads the start level ahead of the application's assembly and later hands the results to its
 * world. load_start_up picks the level, stops at one asked for but missing, builds the start state
 * for first-game data, loads the level and prints its report. The StartUpLoad it returns then goes
 * to insert_spawn_record and insert_level_resources, which move the level's parts out of it, so
 * the spawn record has to be inserted first. The front end's loader and the hint for a failed load
 * stand beside this path.
 */
#include "qz-engine/src/app/start_up_load.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "platform/src/window.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/kep2/front_end_load.hpp"
#include "qz-engine/src/kep2/front_end_plugin.hpp"

namespace qz::engine {

// The arguments follow the placeholders in order; two swapped times would still compile and print
// wrong figures. Level 3 prints as 03.
std::string load_report(const LevelData& d, uint32_t level, const std::filesystem::path& data_dir) {
    return fmt::format(
        "level {:02} from {}: {} tfrags, {} textures; load {:.1f} ms (read {:.1f}, WAD {:.1f}, core {:.1f}, tfrags "
        "{:.1f}, textures {:.1f})\n"
        "background (GS clear colour): [{}, {}, {}]\n"
        "controls: hold right mouse (or press Tab to toggle) to look | WASD move | Space/E up, Ctrl/Q down\n"
        "          Shift fast | mouse wheel changes speed | Esc releases the cursor | P prints the game camera "
        "(QZ_CAM + VU matrix)\n",
        level, data_dir.string(), d.tfrags.size(), d.textures.size(), d.load_millis(), d.read_time.millis(),
        d.wad_time.millis(), d.core_time.millis(), d.tfrags_time.millis(), d.textures_time.millis(),
        d.background[0], d.background[1], d.background[2]);
}

Res<StartUpLoad> load_start_up(const DataFolder& data, platform::TaskPool* pool) {
    const std::filesystem::path& data_dir = data.path;
    const bool kep2 = data.kep2();
    StartUpLoad out;
    out.level = start_level_from_env();
    // The level's record in the start state's level table: the start state is
    // not built yet, so the all-zero record stands in.
    LevelEntry entry;
    // A level asked for by number that the folder does not have.
    if (env_raw("QZ_LEVEL") && current_level() == kNoLevel)
        if (auto missing = missing_level(data, out.level)) return Err{Error(*missing)};
    // Stays empty for second-game data, so users of start_state must test it.
    if (!kep2) out.start_state = build_start_state(data_dir, out.level);
    // A failure ends the start with the failing step's own chain.
    QZ_TRY(out.loaded, load_start_level(data, out.level, entry, pool));
    // Copies of the colour and the fog outlast the move of the level into the world.
    out.background = out.loaded->data.background;
    out.fog = out.loaded->data.fog;
    std::fputs(load_report(out.loaded->data, out.level, data_dir).c_str(), stdout);
    std::fflush(stdout);
    // Needs the gameplay data, so it runs while the level is still held here.
    set_level_text_slots(text_slots_with_messages(out.loaded->data.gameplay));
    return out;
}

std::vector<uint32_t> levels_in(const DataFolder& data) {
    std::vector<uint32_t> out;
    std::error_code ec;
    const std::filesystem::path dir = data.kep2() ? data.path / "G" : data.path / "levels";
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (data.kep2()) {
            if (!name.starts_with("LEVEL") || !name.ends_with(".WAD")) continue;
            // The 9 is the length of LEVEL (5) plus .WAD (4): LEVEL12.WAD has 11 characters, so 2
            // are kept, "12". LEVEL.WAD leaves an empty name, dropped below.
            name = name.substr(5, name.size() - 9);
        }
        if (name.empty() || name[0] == '+') continue;
        if (const auto n = parse_unsigned(name, UINT32_MAX)) out.push_back(static_cast<uint32_t>(*n));
    }
    // Directory order is unspecified; sorting makes the message list the levels in ascending
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> missing_level(const DataFolder& data, uint32_t level) {
    std::error_code ec;
    if (std::filesystem::exists(data.path / level_place(data, level), ec)) return std::nullopt;
    const std::vector<uint32_t> levels = levels_in(data);
    std::string list;
    for (const uint32_t n : levels) list += (list.empty() ? "" : ", ") + (data.kep2() ? fmt::format("{}", n) : fmt::format("{:02}", n));
    return fmt::format("the data folder {} has no level {} ({}); {}", data.path.string(), level,
                       level_place(data, level),
                       levels.empty() ? std::string("it holds no levels") : "it has levels " + list);
}

std::string level_load_hint(const DataFolder& data, uint32_t level) {
    if (written_by_demo_tool(data.path))
        return fmt::format("level {} ({}) could not be loaded from {}; quelm-demo-folder wrote that folder: write it "
                           "again with `quelm-demo-folder {}`",
                           level, level_place(data, level), data.path.string(), data.path.string());
    return fmt::format("level {} ({}) could not be loaded from {}; run `quelm-extract verify --out {}` to check the "
                       "game data folder",
                       level, level_place(data, level), data.path.string(), data.path.string());
}

Res<void> load_front_end(platform::App& app, const std::filesystem::path& data_dir) {
    auto loaded = kep2::load_kep2_front_end(data_dir);
    // On failure the application is left as it was: the plug-in is added only after a complete
    // load.
    if (!loaded.ok()) return Err{std::move(loaded).error().context(fmt::format("loading the front end from {}", data_dir.string()))};
    app.add_plugin<kep2::Kep2FrontEndPlugin>(std::move(loaded).value());
    return {};
}

gameplay::AdoptedInstance adopted_ship_instance(const MobySpawnResult* spawn) {
    // A null record is a normal case, since insert_spawn_record inserts nothing without a loaded
    // level.
    if (!spawn || spawn->ship_created == 0) return {};
    return {1, spawn->ship_instance};
}

// Moves out the spawn record alone; `loaded` stays set, so insert_level_resources still finds the
// fog and the data.
void insert_spawn_record(platform::App& app, StartUpLoad& load) {
    if (load.loaded) app.insert_resource(std::move(load.loaded->spawn));
}

void insert_level_resources(platform::App& app, StartUpLoad& load) {
    if (load.loaded) app.insert_resource(std::move(load.loaded->fog));
    // Scales bytes to 0..1, so 51 becomes 0.2. Without a loaded level the zeros of StartUpLoad
    // give opaque black.
    app.insert_resource(platform::ClearColor{load.background[0] / 255.0f, load.background[1] / 255.0f,
                                             load.background[2] / 255.0f, 1.0f});
    if (load.loaded) {
        app.insert_resource(std::move(load.loaded->data));
        // Reads the record back from the world, so insert_spawn_record must have run; otherwise no
        // ship is adopted.
        app.insert_resource(adopted_ship_instance(app.world().resource<MobySpawnResult>()));
    }
}

}  // namespace qz::engine
