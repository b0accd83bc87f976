/*
 * Turns the file views of one level into the records its subsystems keep, reading extra files from
 * the data folder where a step needs them. The moby, tie, shrub, sky and water steps mainly unpack
 * `LevelFiles` into the arguments of other loaders, while the particle, HUD and sound steps do
 * their own reading here. Order matters: the sea step needs the water step's result, and the moby
 * and sound steps take the collision. Failure differs by step: the HUD passes on its first error,
 * whereas sound prints a message and leaves the level silent. The armour step instead changes moby
 * data and textures already built.
 */
#include "qz-engine/src/level/level_steps.hpp"

#include "qz-engine/src/data/data_files.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/switches.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/level/bank_textures.hpp"
#include "qz-formats/src/level/kep2_level.hpp"
#include "qz-formats/src/level/title_world.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/ui/hud_fx.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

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
    // The boot file is read when the builder calls the callback in `in`, which captures `files` by
    // reference; the callback must therefore not be kept beyond the life of `files`.
    return build_moby_level_data(in);
}
Res<TieLevelData> load_tie_level_data(const LevelFiles& files, std::span<const formats::LevelTexture> textures) {
    return load_tie_level_data(files.header, files.core, files.gs_ram, files.gameplay, textures, files.names);
}
Res<ShrubLevelData> load_shrub_level_data(const LevelFiles& files, std::span<const formats::LevelTexture> textures) {
    return load_shrub_level_data(files.header, files.core, files.gs_ram, files.gameplay, textures, files.names);
}
Res<std::optional<SkyLevelData>> load_sky_level_data(const LevelFiles& files) {
    return load_sky_level_data(files.header.blocks, files.core, static_cast<int32_t>(files.level), files.names.core);
}
Res<ParticleLevelData> load_particle_level_data(const LevelFiles& files) {
    // Level numbers above 19 share the routine maps of 19: level 25 looks up map 19, while the
    // record still carries 25.
    return load_particle_level_data(files, level_class_routine_maps(std::min(files.level, 19u)));
}

Res<ParticleLevelData> load_particle_level_data(const LevelFiles& files, const game::RegistryMaps& class_maps) {
    ParticleLevelData out;
    out.level = files.level;
    // Unreadable banks do not end the step: `banks` stays empty and the emitters are still
    // collected. Instances or pvars that do not parse, further down, do end it.
    if (auto banks = formats::parse_particle_banks(files.header, files.core_index, files.core); banks.ok()) {
        out.banks = std::move(banks).value();
        // A picture that does not hold its own size becomes an empty entry, said once here.
        out.banks->fx_textures = fx_texture_list(std::move(out.banks->fx_textures));
    } else
        std::fputs(fmt::format("particles: no textures ({})\n", banks.error().message()).c_str(), stderr);
    QZ_TRY(std::vector<formats::MobyInstanceRecord> instances,
           in_level_file(formats::read_moby_instance_records(files.gameplay), "parsing moby instances",
                         files.names.gameplay));
    QZ_TRY(formats::PvarBlocks blocks,
           in_level_file(formats::read_all_pvar_blocks(files.gameplay), "parsing pvars", files.names.gameplay));
    for (uint64_t i = 0; i < instances.size(); ++i) {
        const formats::MobyInstanceRecord& r = at(instances, i);
        // The lookup key is the low 16 bits of the record's word at byte 24, so 0x00010005 is
        // looked up as 5.
        const auto [found, address] = game::class_routine_lookup(class_maps, static_cast<uint16_t>(r.u32(24)));
        if (!found || address != game::kUnportedEmitterRoutine) continue;
        const int32_t pvar = r.pvar_index();
        // An instance whose pvar index is negative or past the block table is passed over without
        // an error, as is one whose block is absent.
        if (pvar < 0 || static_cast<uint64_t>(pvar) >= blocks.size()) continue;
        const std::optional<std::vector<uint8_t>>& block = at(blocks, static_cast<uint64_t>(pvar));
        // A block of 223 bytes is skipped and one of 224 is the shortest accepted, so readers of
        // an emitter source may rely on byte 223 being there.
        if (!block || block->size() <= 223) continue;
        // Takes the bits of the word as a float without converting the number: 0x3F800000 gives
        // 1.0.
        auto word = [&](size_t at) { return std::bit_cast<float>(r.u32(at)); };
        // The block is copied because `blocks` ends with this function. `i` counts all placed
        // instances, not just emitters, so it can index the level's instance list.
        out.emitter_sources.push_back({*block, i, {word(48), word(52), word(56)}, 0, {word(60), word(64), word(68)},
                                       r.u8(36)});
    }
    // A missing grid file is silent and one that does not parse is reported; both leave
    // `height_grid` null and the step successful.
    if (auto grid_file = read_level_file(files.data_dir, files.level, "rain_grid.bin"); grid_file.ok()) {
        if (std::optional<game::GroundHeightGrid> grid = parse_rain_grid(*grid_file))
            out.height_grid = std::make_shared<const game::GroundHeightGrid>(std::move(*grid));
        else
            std::fputs("particles: rain_grid.bin does not read; no height grid\n", stderr);
    }
    return out;
}

std::optional<game::GroundHeightGrid> parse_rain_grid(std::span<const uint8_t> bytes) {
    constexpr size_t kHeader = 12;
    if (bytes.size() < kHeader) return std::nullopt;
    uint32_t width = 0, lowest = 0, highest = 0;
    // The header words are copied out byte by byte because the span gives no promise of alignment.
    std::memcpy(&width, bytes.data(), 4);
    std::memcpy(&lowest, bytes.data() + 4, 4);
    std::memcpy(&highest, bytes.data() + 8, 4);
    const size_t cells = bytes.size() - kHeader;
    // The width must fit a signed 32-bit integer and at least one full row must follow the header.
    // With width 4, a 22-byte file has 10 cells and passes; all 10 are kept, including the 2
    // beyond the second row.
    if (width == 0 || width > uint32_t{std::numeric_limits<int32_t>::max()} || cells < width) return std::nullopt;
    game::GroundHeightGrid grid;
    grid.width = width;
    grid.lowest = formats::Ps2Float::from_bits(lowest);
    grid.highest = formats::Ps2Float::from_bits(highest);
    grid.bytes.assign(bytes.begin() + kHeader, bytes.end());
    return grid;
}
Res<HudLevelData> load_level_hud_data(const LevelFiles& files, uint32_t language) {
    const auto level_file = [&](const std::string& name) { return fmt::format("levels/{:02}/{}", files.level, name); };
    HudLevelData out;
    QZ_TRY(std::vector<uint8_t> header, read_level_file(files.data_dir, files.level, "hud_header.bin"));
    // Checks the header before its bank sizes are used; the parsed value is dropped, as
    // `read_hud_banks` takes the raw bytes again.
    QZ_CHECK(of_level_file(formats::read_hud_header(header), level_file("hud_header.bin")));
    std::array<std::vector<uint8_t>, formats::kHudBankCount> bank_bytes;
    std::array<Bytes, formats::kHudBankCount> banks;
    for (size_t n = 0; n < formats::kHudBankCount; ++n) {
        // Bank n has its size word at 84 + 4n, so bank 2 is at byte 92. A zero or unreadable size
        // leaves the bank an empty view and its file is not opened.
        auto size = formats::read_u32_at(header, 84 + 4 * n);
        if (!size.ok() || *size == 0) continue;
        QZ_TRY(at(bank_bytes, n),
               with_context(read_level_file(files.data_dir, files.level, fmt::format("hud_bank_{}.bin", n)),
                            fmt::format("hud bank {}", n)));
        // This is a view into `bank_bytes`, which must stay unchanged until `read_hud_banks` has
        // run.
        at(banks, n) = at(bank_bytes, n);
    }
    QZ_TRY(out.hud, in_level_file(formats::read_hud_banks(header, banks), "parsing hud", level_file("hud_header.bin")));
    out.frame_images.reserve(out.hud.frames.size());
    for (size_t f = 0; f < out.hud.frames.size(); ++f) {
        auto picture = formats::hud_frame_rgba(out.hud, static_cast<int32_t>(f));
        // A frame that fails still gets an entry, which keeps `frame_images[f]` in step with
        // `hud.frames[f]`.
        out.frame_images.push_back(picture.ok() ? std::move(picture).value() : formats::RgbaPicture{{}, 0, 0});
    }
    QZ_TRY(std::vector<uint8_t> overlay, read_level_file(files.data_dir, files.level, "overlay.bin"));
    QZ_TRY(out.fonts, in_level_file(formats::read_glyph_tables(overlay), "glyph tables", level_file("overlay.bin")));
    QZ_TRY(out.fx_textures, in_level_file(formats::hud_fx_textures(files.header, files.core_index, files.core),
                                          "fx textures", files.names.core));
    out.language = language;
    // A slot whose offset is 0 has no text block: the HUD shows the missing
    // message's text wherever it asks for one.
    auto offset = formats::read_u32_at(files.gameplay, 16 + 4 * uint64_t{language});
    // Slot 2, for example, has its offset at 16 + 4 * 2 = 24. Only a valid slot with a readable
    // zero returns early with no messages; a language out of range or an unreadable word goes on
    // to `read_language_text`, whose error ends the step.
    if (language < formats::kLanguageSlots && offset.ok() && *offset == 0) return out;
    QZ_TRY(out.messages,
           in_level_file(formats::read_language_text(files.gameplay, language), "level text", files.names.gameplay));
    return out;
}
Res<HudLevelData> load_level_hud_data(const LevelFiles& files) { return load_level_hud_data(files, game_language()); }
Res<WaterLevelData> load_level_water(const LevelFiles& files) {
    return load_level_water(files.data_dir, files.level, files.gameplay);
}
SeaFxBank load_sea_fx_bank(const LevelFiles& files, const WaterLevelData& water) {
    if (!water.water_world) return {};
    return sea_fx_bank_from(files.header, files.core_index, files.core, water.water_world->sea_records,
                            [](const std::string& line) {
                                std::fprintf(stderr, "%s\n", line.c_str());
                                std::fflush(stderr);
                            });
}
std::optional<SoundLevelData> load_level_sound_data(const LevelFiles& files,
                                                    const std::optional<LevelCollision>& collision) {
    // Just the exact text "0" turns sound off, and this comes before the timer and the file reads,
    // so a disabled load costs no disk access.
    if (switch_raw("QZ_AUDIO") == "0") return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    // Every failure below returns through this, so the caller gets an absent record instead of an
    // error and can carry on loading.
    const auto fail = [](const Error& e) {
        std::fprintf(stderr, "audio: cannot load the level's sound data (%s); no audio\n", e.alternate().c_str());
        std::fflush(stderr);
        return std::nullopt;
    };
    auto bank = read_level_file(files.data_dir, files.level, "sound_bank.bin");
    if (!bank.ok()) return fail(bank.error());
    auto header = read_level_file(files.data_dir, files.level, "level_header.bin");
    if (!header.ok()) return fail(header.error());
    auto words = with_context(game::level_music_words(*header), "level_header.bin");
    if (!words.ok()) return fail(words.error());
    game::TrackFiles tracks;
    for (size_t k = 0; k < game::kMusicTracks; ++k) {
        // A zero word means the level has no track k, so no file is tried. Tracks keep their own
        // index, with gaps left empty rather than closed up.
        if ((*words)[k] == 0) continue;
        // A track that cannot be read is only left out.
        if (auto file = read_level_file(files.data_dir, files.level, game::music_track_file_name(k)); file.ok())
            tracks[k] = std::move(file).value();
    }
    game::SoundFileNames names;
    names.core = files.names.core;
    names.gameplay = files.names.gameplay;
    auto data = game::audio_load_level(*bank, files.core, files.header, files.core, files.gameplay, *header, tracks,
                                       collision, names);
    if (!data.ok()) return fail(data.error());
    // The time covers the file reads as well as the building of the sound data.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\n", game::audio_load_summary(*data, ms).c_str());
    std::fflush(stdout);
    return std::move(data).value();
}
// The files, the armour table and class 0 are all checked before anything is written, so a failure
// up to that point leaves `mobys` and `textures` untouched.
Res<void> load_kep2_armour(const fs::path& data_dir, uint64_t first_texture, MobyLevelData& mobys,
                           std::vector<formats::LevelTexture>& textures) {
    QZ_TRY(std::vector<uint8_t> hdr_file, read_file_bytes(data_dir / "QZ2.HDR"));
    QZ_TRY(formats::kep2::Kep2Header hdr, with_context(formats::kep2::parse_kep2_hdr(hdr_file), "QZ2.HDR"));
    QZ_TRY(std::vector<formats::Kep2ArmourEntry> table,
           with_context(formats::kep2_armour_table(hdr), "reading the armour table"));
    if (table.empty()) return Err{Error("no armour 0")};
    const formats::Kep2ArmourEntry& entry = table.front();
    QZ_TRY(std::vector<uint8_t> archive, read_file_bytes(data_dir / "G/ARMOR.WAD"));
    QZ_TRY(formats::ArmourMesh armour,
           with_context(formats::read_armour(archive, {entry.mesh_start, entry.mesh_length},
                                             {entry.texture_start, entry.texture_length}),
                        "reading armour 0"));
    // Class 0 is searched for by id, since its place in the class list is not assumed.
    auto hero = std::find_if(mobys.classes.begin(), mobys.classes.end(),
                             [](const formats::LevelMobyClass& c) { return c.class_id == 0; });
    if (hero == mobys.classes.end()) return Err{Error("no class 0 in the level")};
    QZ_CHECK(with_context(formats::read_moby_mesh(true, armour.mesh, hero->cls), "loading the armour mesh"));

    // Finds the first free index among the list 1 textures; other lists do not count. With
    // `first_texture` 40 and a highest listed index of 57, `base` becomes 58.
    uint64_t base = first_texture;
    for (const formats::LevelTexture& t : textures)
        if (t.list == 1) base = std::max<uint64_t>(base, uint64_t{t.index} + 1);
    // Indices must fit a byte. A base of 250 leaves 6 places, 250 to 255, and a seventh picture
    // fails; a base past 256 gives 0 instead of wrapping to a huge unsigned count.
    const uint64_t free = base > 256 ? 0 : 256 - base;
    for (size_t k = 0; k < armour.textures.size(); ++k) {
        if (k == free) return Err{Error("moby texture index past 255")};
        // The class entry maps its k-th texture to a level index through the bytes from 16 on.
        // This value and `texture.index` below must agree, or the mesh would name another picture.
        qz::at(hero->entry.bytes, 16 + k) = static_cast<uint8_t>(base + k);
        formats::LevelTexture texture;
        texture.image = std::move(qz::at(armour.textures, k));
        texture.kind = formats::LevelTextureKind::Texture;
        texture.index = static_cast<uint32_t>(base + k);
        texture.list = 1;
        textures.push_back(std::move(texture));
    }
    return {};
}

}  // namespace qz::engine
