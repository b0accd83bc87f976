/*
 * Fills one level-shaped record from the global title lump and two tables of the boot executable.
 * read_title_world_data parses the lump, checks and lights the tfrags, reads textures and
 * settings, then loads the models and sky. Occlusion comes after those because it takes the
 * finished tfrags, ties and mobys. Most parts end the read with an error when they fail, but
 * collision, particle banks, fog zones and sound are optional and leave their field unfilled. The
 * lump has to stay whole until its last reader has run.
 */
#include "qz-engine/src/title_world/title_world_data.hpp"

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/src/world/tfrag_light.hpp"
#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/level/level_settings.hpp"
#include "qz-formats/src/level/title_world.hpp"
#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-formats/src/world/effect_banks.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {
namespace {

void title_data_say_err(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Unless QZ_NO_LIGHT is set to other than "0": the gameplay block's lights and
// the boot executable's normal table, baked into every tfrag's colours.
Res<void> title_light_tfrags(const std::filesystem::path& data_dir, formats::Bytes gameplay,
                             std::vector<formats::Tfrag>& tfrags, platform::TaskPool* pool) {
    // Skipping counts as success: the load goes on with the colours as the tfrags were read, and
    // the boot executable is not opened for its normals.
    if (auto v = env_text("QZ_NO_LIGHT"); v && *v != "0") return {};
    QZ_TRY(std::vector<uint8_t> boot, read_data_file(data_dir, data_dir / "boot/SCUS_010.01"));
    QZ_TRY(formats::DirectionalLights lights, with_context(formats::read_directional_lights(gameplay), "title lights"));
    QZ_TRY(formats::NormalTable normals,
           with_context(formats::read_normal_table(boot, formats::kNormalTableAddress), "the normal table"));
    // Lights and normals are both read before this step, so a failure in either leaves the tfrags
    // unchanged.
    bake_tfrags(tfrags, lights, normals, pool);
    return {};
}

}  // namespace

formats::SoundDef read_title_sound_record(formats::Bytes record28) {
    // The definition has 32 bytes and the record 28, so bytes 28 to 31 keep the zeros set here.
    std::array<uint8_t, 32> def{};
    for (size_t i = 0; i < 28; ++i) qz::at(def, i) = qz::at(record28, i);
    return formats::sound_def_from(formats::Bytes(def));
}

std::optional<SoundLevelData> load_title_sound_data(const std::filesystem::path& data_dir) {
    auto bank_file = read_file_bytes(data_dir / "global/sound_bank.bin");
    if (!bank_file.ok()) return std::nullopt;
    auto bank = formats::parse_sound_bank(*bank_file);
    if (!bank.ok()) {
        title_data_say_err(fmt::format("title world: sound bank: {}\n", bank.error().message()));
        return std::nullopt;
    }
    auto boot = read_data_file(data_dir, data_dir / "boot/SCUS_010.01");
    if (!boot.ok()) return std::nullopt;
    // Seven entries of 32 bytes take 224 (0xE0), so this table runs from 0x186100 up to 0x1861E0,
    // where the records table starts.
    auto entries = formats::read_elf_at(*boot, kTitleSoundEntriesAddress, 32 * kTitleSoundEntries);
    if (!entries.ok()) return std::nullopt;
    auto records = formats::read_elf_at(*boot, kTitleSoundRecordsAddress, 32 * kTitleSoundRecords);
    if (!records.ok()) return std::nullopt;

    SoundLevelData out;
    // Entries lie 32 bytes apart but only the first 28 are used: entry 2 is read from bytes 64 to
    // 91, and 92 to 95 are dropped.
    for (size_t i = 0; i < kTitleSoundEntries; ++i)
        out.defs.level_defs.push_back(read_title_sound_record(entries->subspan(32 * i, 28)));
    formats::ClassSoundEntry a;
    a.class_id = kTitleSoundClassA;
    for (size_t i = 0; i < kTitleSoundRecords; ++i) a.defs.push_back(read_title_sound_record(records->subspan(32 * i, 28)));
    a.present = true;
    a.count = static_cast<uint8_t>(kTitleSoundRecords);
    // The second class gets its id alone; no definitions are added to it.
    formats::ClassSoundEntry b;
    b.class_id = kTitleSoundClassB;
    out.defs.class_sounds = {std::move(a), std::move(b)};
    out.bank = std::make_shared<const formats::SoundBank>(std::move(bank).value());
    return out;
}

Res<TitleWorldData> read_title_world_data(const std::filesystem::path& data_dir, platform::TaskPool* pool) {
    QZ_TRY(std::vector<uint8_t> file, with_context(read_file_bytes(data_dir / kTitleWorldFile), "reading the title world"));
    QZ_TRY(formats::TitleWorldLump lump, with_context(formats::read_title_world(file), "parsing the title world"));
    const formats::CoreHeader& header = lump.header;
    const formats::Bytes core(lump.core_data);

    TitleWorldData out;
    LevelData& level = out.level;
    // Set before the particle data and the LevelFiles are filled, since both copy this number.
    level.level = UINT32_MAX;
    QZ_TRY(level.tfrags, with_context(read_tfrags_on(header, core, pool), "title tfrags"));
    // The triangles are thrown away. The call is made for its check, so a bad strip list stops the
    // load here with its tfrag and lod in the error.
    for (size_t i = 0; i < level.tfrags.size(); ++i)
        for (size_t lod = 0; lod < 3; ++lod)
            QZ_CHECK(with_context(formats::tfrag_lod_triangles(qz::at(level.tfrags, i), lod),
                                  fmt::format("title tfrag {} strip list {}", i, lod)));
    QZ_CHECK(title_light_tfrags(data_dir, lump.gameplay, level.tfrags, pool));
    QZ_TRY(level.textures,
           with_context(formats::read_level_textures(header, core, lump.gs_image), "title textures"));
    QZ_TRY(level.tfrag_mips, decode_tfrag_mips(header, core, lump.gs_image));
    QZ_TRY(level.fog, with_context(formats::read_level_fog(lump.gameplay), "title level settings"));
    QZ_TRY(level.background, with_context(formats::read_background_colour(lump.gameplay), "title level settings"));
    // A failed collision read is not reported. The field stays empty and the moby loader below
    // gets a null pointer.
    if (auto collision = formats::read_collision(header, core); collision.ok())
        level.collision = std::move(collision).value();

    // All four names are the same because every part comes out of the one lump.
    const LevelFileNames names{kTitleWorldFile, kTitleWorldFile, kTitleWorldFile, kTitleWorldFile};
    const LevelFiles files{data_dir, level.level, header, lump.core_index, core, lump.gs_image, lump.gameplay, names};
    const formats::LevelCollision* collision = level.collision ? &*level.collision : nullptr;
    QZ_TRY(level.mobys, with_context(load_moby_level_data(files, collision), "title mobys"));
    QZ_TRY(level.ties, with_context(load_tie_level_data(files, level.textures), "title ties"));
    QZ_TRY(level.shrubs, with_context(load_shrub_level_data(files, level.textures), "title shrubs"));
    QZ_TRY(level.sky, with_context(load_sky_level_data(files), "title sky"));
    QZ_TRY(level.occlusion,
           with_context(load_occlusion_mappings(files, level.tfrags, level.ties, level.mobys), "title occlusion words"));
    level.particles.level = level.level;
    // Unreadable particle banks are reported on standard error and the load carries on without
    // them.
    if (auto banks = formats::parse_particle_banks(header, lump.core_index, core); banks.ok())
        level.particles.banks = std::move(banks).value();
    else
        title_data_say_err(fmt::format("title world: particle textures: {}\n", banks.error().message()));
    if (auto zones = formats::read_fog_zones(lump.gameplay); zones.ok()) out.fog_zones = std::move(zones).value();
    QZ_TRY(formats::CutScene scene,
           with_context(formats::load_scene_lump(lump.scene_chunks, 0, formats::SceneRegion::Ntsc), "title scene chunks"));
    out.scene = std::make_shared<const formats::CutScene>(std::move(scene));
    level.moby_class_ids = level_moby_class_ids(header);
    // Moved out only now: the light bake, fog, background, model loaders and fog zones above all
    // take the block from the lump.
    level.gameplay = std::move(lump.gameplay);
    out.sound = load_title_sound_data(data_dir);
    return out;
}

}  // namespace qz::engine
