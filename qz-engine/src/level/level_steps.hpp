// The load steps that the renderers, the particle, HUD, water, sea and audio
// code and the moby spawner own. The level load runs them in their fixed
// order and keeps what they return in the level record; each subsystem fills
// in its record and its step as it is built. Until then a step reads nothing
// and returns its empty record.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "core/src/error.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-formats/src/world/effect_banks.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-formats/src/world/tfrag.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/world/sky_level.hpp"
#include "qz-engine/src/world/occlusion_level.hpp"
#include "qz-engine/src/world/tfrag_textures.hpp"
#include "qz-engine/src/world/shrub_level.hpp"
#include "qz-engine/src/world/tie_level.hpp"
#include "qz-engine/src/level/level_file_names.hpp"
#include "qz-engine/src/water_render/level_water.hpp"
#include "qz-engine/src/sea_render/sea_fx.hpp"
#include "qz-game/src/audio/level_sound.hpp"
#include "qz-game/src/particles/ground_marks.hpp"

namespace qz::game {
struct RegistryMaps;
}

namespace qz::engine {

namespace fs = std::filesystem;
using formats::Bytes;
using formats::CoreHeader;
using formats::LevelCollision;

// One particle emitter moby of the level: a copy of its private variables
// (more than 223 bytes), its index among the level's instances, and from its
// instance record the position, a zero word, the rotation and the flag byte.
struct ParticleEmitterSource {
    std::vector<uint8_t> pvars;
    uint64_t instance = 0;
    std::array<float, 3> position{};
    uint32_t zero = 0;
    std::array<float, 3> rotation{};
    uint8_t flag = 0;
    friend bool operator==(const ParticleEmitterSource&, const ParticleEmitterSource&) = default;
};

struct ParticleLevelData {
    uint32_t level = 0;
    std::optional<formats::ParticleBanks> banks;  // none: the banks did not read
    std::vector<ParticleEmitterSource> emitter_sources;
    // The ground the falling weather lands on, from the level folder's
    // "rain_grid.bin" (none: no file, or one that does not read).
    std::shared_ptr<const game::GroundHeightGrid> height_grid;
};
// The rain height grid file: the width in cells (u32), the lowest and the
// highest height (f32), then one byte per cell, row by row (0 the highest).
// None when it is shorter than its header, names no width or holds no whole
// row.
std::optional<game::GroundHeightGrid> parse_rain_grid(std::span<const uint8_t> bytes);
// The level's HUD: its header and banks, the three fonts of its overlay, its
// FX textures (one slot per entry of the core's FX texture table, absent for
// an empty entry) and its messages in the language of the load.
struct HudLevelData {
    formats::HudBanks hud;
    // Frame f of the header decoded to RGBA; a frame whose texture or palette
    // its banks do not hold is an empty 0 x 0 picture (drawn flat).
    std::vector<formats::RgbaPicture> frame_images;
    formats::GlyphTables fonts;
    std::vector<std::optional<formats::RgbaPicture>> fx_textures;
    std::vector<formats::TextMessage> messages;
    uint32_t language = 0;
};
// The level's water data (water_render/level_water.hpp).
using WaterLevelData = LevelWater;
// The level's sound data (the audio state is built from it).
using SoundLevelData = game::LevelSoundData;
// The level's record in the start state's level table.
struct LevelEntry {
    std::array<uint8_t, 408> bytes{};
};

// One level's files as the load steps read them, each under its own name:
// the core index, the unpacked core data, the GS memory image and the
// unpacked gameplay file, with the core header parsed from the index, the
// data folder and the level number, and the names of the files for the
// steps' errors. Views only: the load keeps the bytes while its steps run.
struct LevelFiles {
    const fs::path& data_dir;
    uint32_t level = 0;
    const CoreHeader& header;
    Bytes core_index;
    Bytes core;
    Bytes gs_ram;
    Bytes gameplay;
    LevelFileNames names;
};

// The moby data of a level: classes, instances (rooted ones on the ground),
// lights, per-instance light records and the environment maps. The first
// game's form takes the GS memory image the level load read.
Res<MobyLevelData> load_moby_env_maps(const LevelFiles& files, const LevelCollision* collision);
// Second game: its level file holds the GS memory image too.
Res<MobyLevelData> load_moby_level_data(const LevelFiles& files, const LevelCollision* collision);
// decode_tfrag_mips (world/tfrag_textures.hpp) runs before the gameplay
// file is read, on the two files it needs.
Res<TieLevelData> load_tie_level_data(const LevelFiles& files, std::span<const formats::LevelTexture> textures);
Res<ShrubLevelData> load_shrub_level_data(const LevelFiles& files, std::span<const formats::LevelTexture> textures);
// The level's sky; absent when its core has none.
Res<std::optional<SkyLevelData>> load_sky_level_data(const LevelFiles& files);
// The occlusion grid of the core's "occlusion" block and the mapping words of
// the gameplay file (world/occlusion_level.cpp).
Res<OcclusionLevel> load_occlusion_mappings(const LevelFiles& files, std::span<const formats::Tfrag> tfrags,
                                            const TieLevelData& ties, const MobyLevelData& mobys);
// The level's particle and effect texture banks ("particles: no textures
// (...)" on standard error when they do not read) and its emitter mobys: the
// instances whose class runs the emitter routine in the loaded level's class
// tables and whose private variables hold more than 223 bytes.
Res<ParticleLevelData> load_particle_level_data(const LevelFiles& files);
Res<ParticleLevelData> load_particle_level_data(const LevelFiles& files, const game::RegistryMaps& class_maps);
// The level's "hud_header.bin", the bank files its header names
// ("hud_bank_<n>.bin"), the fonts found in its "overlay.bin", the FX
// textures of its core ("fx textures" when the table does not read) and the
// messages of the language slot `language` of its gameplay file (none when
// the slot has no text block). The first failure ends it, under the name of
// the file or the step.
Res<HudLevelData> load_level_hud_data(const LevelFiles& files, uint32_t language);
// The same in the game's text language.
Res<HudLevelData> load_level_hud_data(const LevelFiles& files);
Res<WaterLevelData> load_level_water(const LevelFiles& files);
// The pictures of the animated textures that the level's sea records name
// (sea_render/sea_fx.hpp); the lines of textures that cannot be drawn go to
// standard error. Empty without a water world.
SeaFxBank load_sea_fx_bank(const LevelFiles& files, const WaterLevelData& water);
// Reads the level's sound bank, level header and music tracks and builds its
// sound data, with a summary line on standard output; none, silently, when
// QZ_AUDIO is "0", and none with a message on standard error when the data
// cannot be loaded (the level then plays without sound).
std::optional<SoundLevelData> load_level_sound_data(const LevelFiles& files,
                                                    const std::optional<LevelCollision>& collision);
// Second game: armour 0 of QZ2.HDR's table, read from G/ARMOR.WAD, becomes
// the mesh of moby class 0, and its pictures are appended to the level's
// moby textures from index `first_texture` up (raised past the highest moby
// texture already listed). A failure in the texture step leaves the mesh
// and the textures appended so far.
Res<void> load_kep2_armour(const fs::path& data_dir, uint64_t first_texture, MobyLevelData& mobys,
                           std::vector<formats::LevelTexture>& textures);

}  // namespace qz::engine
