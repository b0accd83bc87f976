/*
 * Adapts the pieces of one level, gathered in a LevelFiles, to the builders that turn them into
 * moby, tie, shrub and sky data. Those loaders only pick the fields their builder takes and pass
 * its result, or its error, on unchanged. The particle loader keeps just the level number, and the
 * water, HUD, sea, sound and armour steps return empty values without touching their arguments.
 */
#include "qz-engine/src/level_steps.hpp"

#include "qz-engine/src/data_files.hpp"

namespace qz::engine {

Res<MobyLevelData> load_moby_env_maps(const LevelFiles& files, const LevelCollision* collision) {
    return load_moby_level_data(files, collision);
}
Res<MobyLevelData> load_moby_level_data(const LevelFiles& files, const LevelCollision* collision) {
    // The level record names no place for the environment maps yet: they
    // stay absent and metal draws magenta.
    MobyLevelInput in{files.header, files.core, files.gameplay, files.gs_ram, MobyEnvMapPlaces{}, collision,
                      [&files] { return read_data_file(files.data_dir, files.data_dir / "boot/SCUS_010.01"); },
                      files.names};
    // `in` carries a callback that reads the boot executable and holds `files` by reference, so it
    // is valid only while the caller's `files` lives.
    return build_moby_level_data(in);
}
Res<TieLevelData> load_tie_level_data(const LevelFiles& files, std::span<const formats::LevelTexture> textures) {
    return load_tie_level_data(files.header, files.core, files.gs_ram, files.gameplay, textures, files.names);
}
Res<ShrubLevelData> load_shrub_level_data(const LevelFiles& files, std::span<const formats::LevelTexture> textures) {
    return load_shrub_level_data(files.header, files.core, files.gs_ram, files.gameplay, textures, files.names);
}
// The result has two layers: an error, or a success that may still hold no sky.
Res<std::optional<SkyLevelData>> load_sky_level_data(const LevelFiles& files) {
    return load_sky_level_data(files.header.blocks, files.core, static_cast<int32_t>(files.level), files.names.core);
}
Res<ParticleLevelData> load_particle_level_data(const LevelFiles& files) { return ParticleLevelData{files.level}; }
Res<HudLevelData> load_level_hud_data(const LevelFiles&) { return HudLevelData{}; }
Res<WaterLevelData> load_level_water(const LevelFiles&) { return WaterLevelData{}; }
SeaFxBank load_sea_fx_bank(const LevelFiles&, const WaterLevelData&) { return {}; }
std::optional<SoundLevelData> load_level_sound_data(const LevelFiles&, const std::optional<LevelCollision>&) {
    return std::nullopt;
}
Res<void> load_kep2_armour(const fs::path&, MobyLevelData&, std::span<const formats::LevelTexture>) { return {}; }

}  // namespace qz::engine
