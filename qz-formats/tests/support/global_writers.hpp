// Fixture writers for the level and global formats read in qz-formats: each
// builds the bytes that one reader takes, so tests (and later a whole
// synthetic data folder) can be made without any game data.
#pragma once

#include <cstdint>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/occlusion.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats::testing {

using test::ByteWriter;

// The bytes of a text, as a file holds them.
std::vector<uint8_t> bytes_of_text(std::string_view s);

// ---- save files and the save template ----

// A raw section: L, the stored CRC and the chunk area as given.
std::vector<uint8_t> save_section_bytes(uint32_t length, uint32_t crc, std::span<const uint8_t> area);
// A chunk area: {id, n, data, zero padding} per chunk, then the terminator.
struct RawChunk {
    uint32_t id;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> save_chunk_area(std::span<const RawChunk> chunks);
// A whole file from its A and B words and the section bytes, each padded with
// zeros to its size (A for the global section, B for the per-level ones).
std::vector<uint8_t> save_file_bytes(uint32_t a, uint32_t b, std::span<const uint8_t> global,
                                     std::span<const uint8_t> level);
// "global/save_game.bin": the three files one after the other after the header.
std::vector<uint8_t> save_template_bytes(std::span<const uint8_t> icon_sys, std::span<const uint8_t> static_ico,
                                         std::span<const uint8_t> template_save);

// ---- text blocks ----

struct TextEntry {
    uint32_t id;
    uint32_t audio;
    std::string text;  // written with a NUL after it
};
// A text block: count, size (the whole block), the entries, then the texts.
std::vector<uint8_t> text_block_bytes(std::span<const TextEntry> entries);
// A file whose header words at 16 + 4 * slot point at the given blocks (empty
// blocks leave their slot at 0); the blocks follow a 148-byte header.
std::vector<uint8_t> language_file_bytes(std::span<const std::vector<uint8_t>> blocks);

// ---- gameplay file sections ----

// A gameplay file holding these sections, in this order (by section name).
std::vector<uint8_t> gameplay_file(std::initializer_list<std::pair<std::string_view, std::vector<uint8_t>>> sections);

// A 120-byte moby instance record.
struct MobyInstanceFields {
    uint32_t slot_key = 0;
    uint32_t rule_flags = 0;
    int32_t instance_id = 0;
    int32_t first_value = 0;
    int32_t second_value = 0;
    int32_t class_id = 0;  // at byte 24
    float scale = 0.0f;    // at 28, times the class's scale
    uint32_t draw_distance = 0;          // at 32 (the renderer reads its low 16 bits, signed)
    std::array<float, 3> position{};     // at 48, game axes
    std::array<float, 3> rotation{};     // at 60, Euler angles (the third is the heading)
    int32_t pvar_index = -1;
    std::array<uint32_t, 3> colour{};    // at 100, 104, 108: red, green, blue
    uint32_t light_word = 0;             // at 112
    uint32_t size_word = 120;
    int32_t talk_slot = -1;  // at byte 0x74; -1: none
};
std::vector<uint8_t> moby_instance_bytes(const MobyInstanceFields& m);
// "moby_instances": count, then the records from 16.
std::vector<uint8_t> moby_instances_section(std::span<const MobyInstanceFields> mobys);
// "pvar_table": {offset, size} entries.
std::vector<uint8_t> pvar_table_section(std::span<const std::pair<int32_t, int32_t>> entries);
// "pvar_moby_links" / "pvar_pointer_fixups": the pairs, then a pair with index -1.
std::vector<uint8_t> pvar_list_section(std::span<const std::pair<int32_t, int32_t>> pairs);

// "paths": count, data offset, data size, the path offsets, then the data
// area with each path's count and points.
std::vector<uint8_t> paths_section(std::span<const PathPoints> paths);
// "grind_paths": count, data offset, data size, 32-byte headers, offsets, data.
std::vector<uint8_t> grind_paths_section(std::span<const GrindPath> paths);
// A volume shape section: count, then the records from 16, then `tail` (the
// word that follows the last record).
std::vector<uint8_t> shape_section(std::span<const ShapeRecord> records, uint32_t tail = 0);

// ---- occlusion ----

// An occlusion block holding these cells (a mask of 0xFFFF writes a cell
// without mask) and masks; the masks follow the grid.
std::vector<uint8_t> occlusion_block_bytes(std::span<const OcclusionCell> cells, std::span<const OcclusionMask> masks);
// The 1040-byte octant block.
std::vector<uint8_t> octant_block_bytes(float cx, float cy, float cz, uint32_t kept,
                                        std::span<const OcclusionMask, 8> masks);

// ---- cut-scenes ----

struct SceneActorSpec {
    uint32_t class_id = 0;
    uint32_t word4 = 0, word8 = 0;
    test::SequenceSpec sequence;  // its frame count is the actor's
    bool triggers_255 = false;    // write 255 in the trigger-count byte (no triggers)
    std::vector<std::array<uint32_t, 4>> track;  // one record per frame
};
struct SceneSubtitleSpec {
    int16_t first = 0, last = 0;
    std::array<std::optional<std::string>, 5> texts;  // none: offset -1
    uint16_t value14 = 0;
};
struct SceneChunkSpec {
    int16_t end_tick = 0;
    std::vector<SceneCameraFrame> cameras;  // the chunk's whole camera table
    std::vector<SceneActorSpec> actors;
    std::vector<SceneSubtitleSpec> subtitles;  // written at 1024 or later when not empty
    uint16_t value2 = 0, value14 = 0;
    uint32_t value8 = 0;
};
// An unpacked chunk.
std::vector<uint8_t> scene_chunk_bytes(const SceneChunkSpec& spec);
// Camera frames for ticks of a window; `cuts` lists the frame indices with a cut.
std::vector<SceneCameraFrame> scene_cameras(size_t count, std::initializer_list<size_t> cuts = {});
// A scene lump of packed chunks: the table, then the chunks after the first sector.
std::vector<uint8_t> scene_lump_bytes(std::span<const std::vector<uint8_t>> packed);
// Camera keys that turn and move: key i at (i, 2i, -i) with angles
// (0.01i, -0.02i, 0.5 + 0.03i) and the field-of-view tangent 0.63; `cuts`
// lists the keys with a cut.
std::vector<SceneCameraFrame> scene_camera_sweep(size_t count, std::initializer_list<size_t> cuts = {});
// An actor of `class_id` with `keys` position keys (key k at (k, 2k, -k), w =
// k) and a sequence of as many frames.
SceneActorSpec scene_track_actor(uint32_t class_id, size_t keys);
// Chunk `index` of a scene of `end` frames: its whole camera table (the
// frames of the chunk and one more, from scene_camera_sweep with the given
// cuts), no actors, no subtitles.
SceneChunkSpec scene_chunk_of(int16_t end, uint64_t index, SceneRegion region,
                              std::initializer_list<size_t> cuts = {});
// The lump of these chunks, each packed.
std::vector<uint8_t> scene_lump_of(std::span<const SceneChunkSpec> chunks);
// A region file of packed chunks, each padded to whole sectors; `sectors`
// receives the sector list (starting at `first_sector`, ending with the last).
std::vector<uint8_t> scene_region_file(std::span<const std::vector<uint8_t>> packed, int32_t first_sector,
                                       std::vector<int32_t>& sectors);
// A 9268-byte level header whose scene record `number` holds the two lists.
std::vector<uint8_t> level_header_with_scene(uint64_t number, std::span<const int32_t> ntsc,
                                             std::span<const int32_t> pal);

// ---- HUD header, banks and GUI sprite blocks ----

struct HudSpec {
    std::vector<std::array<uint16_t, 3>> icons;  // id (0xFFFF ends), frame count, first frame
    std::vector<std::array<uint16_t, 2>> frames;  // palette index, texture index
    std::vector<uint32_t> palettes;               // offsets in their banks
    std::vector<std::array<uint32_t, 3>> textures;  // offset, width exponent, height exponent
    std::array<uint32_t, 5> palette_ends{};  // the last is the palette count
    std::array<uint32_t, 5> texture_ends{};  // the last is the texture count
    std::array<uint32_t, 5> bank_sizes{};
};
// The header file: the 180-byte header, then the four tables.
std::vector<uint8_t> hud_header_bytes(const HudSpec& spec);

struct GuiSpriteSpec {
    uint32_t key = 0;
    bool packed = false;
    uint32_t packed_value = 0;                         // given to every packed vertex
    std::vector<uint32_t> packed_vertices;             // 4-byte form
    std::vector<std::array<uint16_t, 8>> vertices;     // 16-byte form: x y z g u v c(lo, hi)
    std::vector<uint32_t> quads;
    uint16_t joints = 0;
    std::vector<std::vector<std::array<uint16_t, 12>>> frames;  // per frame, per joint: the 24 bytes
    float scale = 1.0f;
    uint16_t value6 = 0;
};
std::vector<uint8_t> gui_block_bytes(std::span<const GuiSpriteSpec> sprites);

// ---- the planet transition lump and the IRX lump ----

struct TransitionSpec {
    uint32_t base = 1104;  // the data base; the header and the FX table come before it
    std::vector<std::vector<uint8_t>> pictures;  // PIF2 images
    std::vector<uint8_t> flight_sky;
    std::array<std::vector<uint8_t>, 5> variants;
    std::vector<uint8_t> sound_bank;
    std::vector<std::array<int32_t, 4>> fx_entries;  // palette offset, pixel offset, width, height
    std::vector<uint8_t> fx_data;                    // the FX texture data, at the base
};
// Unpacked; the data from the base: FX data, flight sky, picture table,
// variants 0 to 4, sound bank.
std::vector<uint8_t> transition_lump_bytes(const TransitionSpec& spec);
// The 112-byte header of fourteen (offset, size) pairs, then the pictures.
std::vector<uint8_t> irx_lump_bytes(std::span<const std::vector<uint8_t>, 14> packed);

// ---- the title world lump and the armour archive ----

struct TitleWorldSpec {
    std::vector<uint8_t> gs_image;
    std::vector<std::array<int32_t, 4>> fx_entries;  // palette offset, pixel offset, width, height
    std::vector<uint8_t> fx_data;                    // the core's fx bank
    std::vector<uint8_t> gameplay;
    std::vector<uint8_t> scene_chunks;
    std::vector<uint8_t> logo;  // follows the scene chunks: the chunk table's end is the logo's offset
    std::vector<std::pair<size_t, uint32_t>> words;  // header words set by hand, last
};
// Unpacked: the 0x88-byte header, the FX table and the GS image before the
// data base; the core data (fx data at 16, gameplay, scene chunks, logo) after it.
std::vector<uint8_t> title_world_lump_bytes(const TitleWorldSpec& spec);
// The texture span: a count, the offsets, then the PIF2 images.
std::vector<uint8_t> armour_textures_bytes(std::span<const std::vector<uint8_t>> pif2_images);

// ---- spaceship files ----

// A one-PIF list of side x side PSMT8 pixels that all use palette entry 1 (red).
std::vector<uint8_t> spaceship_pif_list(uint32_t side);
// A spaceship file: the four block words, the two class blocks, then the
// 256 and the 128 texture.
std::vector<uint8_t> spaceship_file(const std::vector<uint8_t>& class0, const std::vector<uint8_t>& class1);

}  // namespace qz::formats::testing
