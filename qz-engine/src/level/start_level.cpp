/*
 * Keeps the number of the current level and loads everything the engine needs of one level. Both
 * load_start_level overloads end in load_level_and_fog, which reads the level record first and
 * then derives the spawn result and fog settings from it, so a failed record stops the rest.
 * Errors gather context on their way out, from the parsing step to the file to the level. The
 * level number is an atomic, since loading can run on a thread of its own.
 */
#include "qz-engine/src/level/start_level.hpp"

#include <atomic>
#include <cstdio>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "core/src/text_format.hpp"

namespace qz::engine {

namespace fs = std::filesystem;

namespace {
std::atomic<uint32_t> g_current_level{kNoLevel};
}

// Relaxed order is enough for the number by itself, but it publishes nothing else: a reader that
// sees the new level may not conclude that other data written before it is visible.
uint32_t current_level() { return g_current_level.load(std::memory_order_relaxed); }
void set_current_level(uint32_t level) { g_current_level.store(level, std::memory_order_relaxed); }

std::optional<uint32_t> parse_level_index(std::string_view value) {
    auto n = parse_unsigned(trim_ws(value), UINT32_MAX);
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

std::optional<std::string> malformed_level_switch() {
    const auto raw = env_raw("QZ_LEVEL");
    // An unset switch and a well-formed one both give nothing, so a returned text means that a
    // value is there and does not parse.
    if (!raw || parse_level_index(*raw)) return std::nullopt;
    return fmt::format("QZ_LEVEL must be a level index, got {}", debug_str(*raw));
}

uint32_t start_level_from_env() {
    if (const uint32_t level = current_level(); level != kNoLevel) return level;
    // A value that does not parse falls through to the default without a message;
    // malformed_level_switch is what puts it into words.
    if (auto raw = env_raw("QZ_LEVEL"))
        if (auto level = parse_level_index(*raw)) return *level;
    return data_folder().kep2() ? 0 : 1;
}

Res<FogWorld> load_fog_world(const fs::path& data_dir, uint32_t level) {
    const auto start = std::chrono::steady_clock::now();
    FogWorld world;
    QZ_TRY(cache::SharedBytes gameplay,
           with_context(cache::read_level_lump(data_dir, level), "decompressing gameplay_ntsc"));
    const auto file = [&](const char* name) { return fmt::format("levels/{:02}/{}", level, name); };
    // The inner context is added first and the file name around it, so the error names both the
    // step and the file. Fog zones are required: a failure here ends the load.
    QZ_TRY(world.zones, with_context(with_context(formats::read_fog_zones(*gameplay), "parsing fog zones"),
                                     file("gameplay_ntsc.bin")));
    if (auto lights = formats::read_point_lights(*gameplay); lights.ok()) {
        world.point_lights = std::move(lights).value();
    } else {
        std::fputs(fmt::format("fog: no point lights ({}: {}); the hero light takes only the fog zones\n",
                               file("gameplay_ntsc.bin"), lights.error().message())
                       .c_str(),
                   stderr);
    }
    QZ_TRY(std::vector<uint8_t> core_index, read_level_file(data_dir, level, "core_index.bin"));
    QZ_TRY(cache::SharedBytes core, with_context(cache::open_level_data(data_dir, level), "decompressing core_data"));
    QZ_TRY(formats::CoreHeader header,
           with_context(with_context(formats::read_core_header(core_index, core->size()), "parsing core index"),
                        file("core_index.bin")));
    // The collision mesh is optional, unlike the core header it is found through: a failure is
    // logged and `collision` stays empty.
    if (auto collision = formats::read_collision(header, *core); collision.ok()) {
        world.collision = std::move(collision).value();
    } else {
        std::fputs(fmt::format("fog: no collision mesh ({}); the underwater test is off\n", collision.error().message())
                       .c_str(),
                   stderr);
    }
    const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000.0;
    std::fputs(fmt::format("fog: {} fog zones, collision {}; load {:.1f} ms (QZ_FOG_ZONES=0 disables zones, "
                           "QZ_UNDERWATER=1 forces underwater)\n",
                           world.zones.records.size(), world.collision ? "loaded" : "missing", ms)
                   .c_str(),
               stdout);
    QZ_TRY(world.point_lights,
           with_context(with_context(formats::read_point_lights(*gameplay), "parsing static point lights"),
                        file("gameplay_ntsc.bin")));
    return world;
}

Res<LoadedLevel> load_start_level(const fs::path& data_dir, uint32_t level, const LevelEntry& entry,
                                  platform::TaskPool* pool) {
    return load_start_level(DataFolder::at(data_dir), level, entry, pool);
}

namespace {

Res<LoadedLevel> load_level_and_fog(const DataFolder& folder, uint32_t level, const LevelEntry& entry,
                                    platform::TaskPool* pool) {
    const fs::path& data_dir = folder.path;
    QZ_TRY(LevelData data, load_level_now(folder, level, pool));
    // The spawn result and fog start out empty and are filled below; `level` is stored with them
    // because the switch later takes the new level's number from this record.
    LoadedLevel out{std::move(data), {}, {}, level};
    if (!folder.kep2()) {
        QZ_TRY(out.spawn, spawn_level_mobys(data_dir, level, out.data, entry));
        QZ_TRY(FogWorld world, load_fog_world(data_dir, level));
        out.fog = fog_settings_new(std::move(world), out.data.fog);
    } else {
        // Here the spawn result keeps its defaults, with no ship created and no states, and no fog
        // files are read. The collision comes from the level record, by assignment and not by
        // move, because `out.data` is still returned with its own.
        FogWorld world;
        world.collision = out.data.collision;
        out.fog = fog_settings_new(std::move(world), out.data.fog);
    }
    return out;
}

}  // namespace

Res<LoadedLevel> load_start_level(const DataFolder& folder, uint32_t level, const LevelEntry& entry,
                                  platform::TaskPool* pool) {
    // Every failure says which level it was and where its files are.
    return with_context(load_level_and_fog(folder, level, entry, pool),
                        fmt::format("loading level {} ({}) from {}", level, level_place(folder, level),
                                    folder.path.string()));
}

}  // namespace qz::engine
