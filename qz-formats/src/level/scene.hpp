// Cut-scenes: chunks of a fixed window of ticks (96 for NTSC, 80 for PAL),
// each WAD-packed, holding a camera frame per tick, the actors that appear
// and the subtitles that start in the window. Chunks come from a level's
// region file (through the level header's scene records) or from a scene lump,
// and are assembled into one loaded scene that owns all its data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_header.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

enum class SceneRegion : uint8_t { Ntsc = 0, Pal = 1 };

// 96 for NTSC, 80 for PAL.
int32_t scene_ticks_per_chunk(SceneRegion region);
// "ntsc" or "pal".
std::string_view scene_region_word(SceneRegion region);

inline constexpr uint64_t kSceneRecordCount = 15;
inline constexpr uint64_t kSceneRecordSize = 592;
inline constexpr uint64_t kSceneRecordsAt = 388;  // in the level header
inline constexpr size_t kSceneSectorEntries = 71;
inline constexpr size_t kSceneLumpEntries = 70;
// A subtitle table offset of at most this means the chunk has no subtitles.
inline constexpr int32_t kSceneNoSubtitlesBelow = 1024;

struct SceneCameraFrame {
    Ps2Float x, y, z;
    uint8_t cut = 0;  // non-zero: a camera cut at this tick
    Ps2Float rot_x, rot_y, rot_z;
    uint32_t value = 0;  // handed to the scene camera unchanged
    bool operator==(const SceneCameraFrame&) const = default;
};

struct SceneActor {
    std::vector<uint32_t> frame_offsets;
    MobySequence sequence;  // trigger count restored to 255 when the file held 255
    std::vector<std::array<uint32_t, 4>> track;  // one position record per frame
    uint32_t offset = 0;  // in the chunk
    uint32_t class_id = 0;
    uint32_t word4 = 0;
    uint32_t word8 = 0;
    int32_t track_offset = 0;
};

struct SceneSubtitle {
    // English, French, German, Spanish, Italian; bytes as stored, empty when absent.
    std::array<std::vector<uint8_t>, 5> texts;
    int16_t first_tick = 0;
    int16_t last_tick = 0;
    std::array<int16_t, 5> text_offsets{};
    uint16_t value14 = 0;
    bool operator==(const SceneSubtitle&) const = default;
};

struct SceneChunk {
    std::vector<SceneCameraFrame> cameras;
    std::vector<SceneActor> actors;
    std::vector<SceneSubtitle> subtitles;
    int16_t end_tick = 0;
    uint16_t value2 = 0;
    int32_t subtitle_offset = 0;
    uint32_t value8 = 0;
    uint16_t actor_count = 0;
    uint16_t value14 = 0;
    int32_t camera_offset = 0;
};

struct CutScene {
    std::vector<SceneChunk> chunks;  // at least one
    uint64_t number = 0;
    SceneRegion region = SceneRegion::Ntsc;
    // The scene's speech number, handed to the scene audio unchanged: the
    // speech files of a level are numbered as its scenes.
    uint64_t speech = 0;
};

// The chunks of a scene lump, as views into it.
FResult<std::vector<Bytes>> read_scene_lump(Bytes lump);
FResult<CutScene> load_scene_lump(Bytes lump, uint64_t number, SceneRegion region);

// One region's sector list of a level scene record.
struct SceneSectors {
    std::vector<std::pair<int32_t, int32_t>> chunks;  // (first sector, sector count)
    int32_t last = 0;                                 // the scene's last sector
    int32_t first = 0;                                // where the region file begins
};
struct SceneChunkLists {
    std::optional<SceneSectors> ntsc;  // absent when the list's first entry is 0
    std::optional<SceneSectors> pal;
};
// `record` is one 592-byte scene record of the level header.
FResult<SceneChunkLists> check_scene_chunks(Bytes record);
// Scene `number` of the level from its region file ("scene/NN_ntsc.bin").
FResult<CutScene> load_level_scene(const LevelHeaderBytes& header, Bytes region_file, uint64_t number,
                                   SceneRegion region);

FResult<SceneChunk> read_scene_chunk(Bytes chunk, uint64_t index, SceneRegion region);
FResult<CutScene> assemble_scene(uint64_t number, SceneRegion region, std::vector<SceneChunk> chunks);

// 0 without a scene, else the first chunk's end tick.
int32_t scene_end_tick(const CutScene* scene);
// The moby class id of every actor of the first chunk.
std::vector<uint32_t> scene_actor_words(const CutScene& scene);
// The ticks 1 .. end - 1 whose camera frame marks a cut.
std::vector<int32_t> scene_cut_ticks(const CutScene& scene);

}  // namespace qz::formats
