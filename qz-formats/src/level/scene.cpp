/*
 * Turns compressed scene chunks into a CutScene and answers simple questions about it.
 * load_scene_lump takes the chunks from a table in the lump itself, while load_level_scene takes a
 * sector list from the level header and cuts up the region file with it. Both then decompress each
 * chunk, parse it with read_scene_chunk and pass the set to assemble_scene, which checks that the
 * chunks fit together. A chunk's index and region decide how many camera frames it must hold, so
 * chunks have to be handled in order and with one region throughout.
 */
#include "qz-formats/src/level/scene.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::formats {
namespace {

constexpr uint64_t kSector = 2048;

// Parses the actor at chunk offset `a`: a 16-byte head, then an embedded moby sequence whose frame
// count also sizes the frame offsets and the position track.
FResult<SceneActor> read_actor(Bytes chunk, uint32_t a) {
    const uint64_t seq_at = uint64_t{a} + 16;
    // The minimum keeps the length from wrapping below zero when the actor offset lies past the
    // chunk.
    QZ_TRY(Bytes seq, sub_slice(chunk, seq_at, chunk.size() - std::min<uint64_t>(seq_at, chunk.size()),
                                "scene actor sequence"));
    // Reading byte 18 of the sequence also proves that the 16-byte head before it and the frame
    // count at byte 16 are present, so these are read below without a check.
    QZ_TRY(uint8_t triggers, read_u8_at(seq, 18));

    SceneActor actor;
    actor.offset = a;
    actor.class_id = *read_u32_at(chunk, a);
    actor.word4 = *read_u32_at(chunk, uint64_t{a} + 4);
    actor.word8 = *read_u32_at(chunk, uint64_t{a} + 8);
    actor.track_offset = *read_i32_at(chunk, uint64_t{a} + 12);
    if (triggers == 255) {
        // 255 marks a sequence without triggers: read it as having none.
        std::vector<uint8_t> copy(seq.begin(), seq.end());
        // The change is made in a copy because the chunk is only a view of the caller's bytes.
        copy[18] = 0;
        QZ_TRY(actor.sequence, read_moby_sequence(copy, 0, 0, 0));
        // Puts the stored value back, so the header still shows the marker.
        actor.sequence.header[18] = 255;
    } else {
        QZ_TRY(actor.sequence, read_moby_sequence(seq, 0, 0, 0));
    }
    if (actor.track_offset < 0) return FormatError::msg("scene actor: negative position track offset");

    const uint64_t frames = seq[16];
    QZ_TRY(Bytes offsets, sub_slice(chunk, uint64_t{a} + 44, 4 * frames, "scene actor frame offsets"));
    for (uint64_t f = 0; f < frames; ++f) actor.frame_offsets.push_back(*read_u32_at(offsets, 4 * f));
    // The track offset counts from the start of the chunk, not from the actor.
    QZ_TRY(Bytes track, sub_slice(chunk, static_cast<uint64_t>(actor.track_offset), 16 * frames,
                                  "scene actor position track"));
    for (uint64_t f = 0; f < frames; ++f) {
        std::array<uint32_t, 4> r;
        for (uint64_t w = 0; w < 4; ++w) r[w] = *read_u32_at(track, 16 * f + 4 * w);
        actor.track.push_back(r);
    }
    return actor;
}

// Reads 16-byte entries from `t` until one starts with 0xFFFF. Text offsets count from `t` too,
// not from their entry.
FResult<std::vector<SceneSubtitle>> read_subtitles(Bytes chunk, uint64_t t) {
    std::vector<SceneSubtitle> out;
    for (uint64_t p = t;; p += 16) {
        // Reads two bytes before asking for the whole entry, so the end marker may be the last
        // thing in the chunk.
        QZ_TRY(uint16_t first, read_u16_at(chunk, p));
        if (first == 0xFFFF) break;
        QZ_TRY(Bytes entry, sub_slice(chunk, p, 16, "scene subtitle entry"));
        SceneSubtitle s;
        s.first_tick = static_cast<int16_t>(first);
        s.last_tick = *read_i16_at(entry, 2);
        s.value14 = *read_u16_at(entry, 14);
        for (size_t k = 0; k < 5; ++k) {
            const int16_t off = *read_i16_at(entry, 4 + 2 * k);
            s.text_offsets[k] = off;
            // A negative offset means no text in this place: the offset is kept and the text stays
            // empty.
            if (off < 0) continue;
            const uint64_t start = t + static_cast<uint64_t>(off);
            // A start equal to the chunk size passes here and then fails the NUL search.
            if (start > chunk.size()) return FormatError::range("scene subtitle text", start, 0, chunk.size());
            const auto begin = chunk.begin() + start;
            const auto nul = std::find(begin, chunk.end(), uint8_t{0});
            if (nul == chunk.end()) return FormatError::msg("scene subtitle text without a NUL");
            s.texts[k].assign(begin, nul);
        }
        out.push_back(std::move(s));
    }
    return out;
}

// The entries of one 71-entry sector list before its first zero.
std::vector<int32_t> counted_sectors(Bytes list) {
    // Reads unchecked, so the caller must pass a list of full length.
    std::vector<int32_t> out;
    for (size_t i = 0; i < kSceneSectorEntries; ++i) {
        const int32_t s = *read_i32_at(list, 4 * i);
        if (s == 0) break;
        out.push_back(s);
    }
    return out;
}

// Turns sector boundaries into (start, count) pairs. Entries 10, 14, 20 give chunks (10, 4) and
// (14, 6), with first 10 and last 20; the last entry closes a chunk and starts none. A single
// entry therefore gives no chunks.
FResult<std::optional<SceneSectors>> sector_pairs(Bytes list) {
    const auto entries = counted_sectors(list);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] < 1 || (i > 0 && entries[i] <= entries[i - 1]))
            return FormatError::msg(
                fmt::format("scene chunk sectors not strictly increasing: {}", debug_list(entries)));
    }
    // An empty list is a success without a value, so a scene may exist for one region only.
    if (entries.empty()) return std::optional<SceneSectors>();
    SceneSectors out;
    out.first = entries.front();
    out.last = entries.back();
    for (size_t i = 0; i + 1 < entries.size(); ++i) out.chunks.emplace_back(entries[i], entries[i + 1] - entries[i]);
    return std::optional<SceneSectors>(std::move(out));
}

}  // namespace

// A region value of 0 gives 96 ticks and a value of 1 gives 80.
int32_t scene_ticks_per_chunk(SceneRegion region) { return (static_cast<int32_t>(region) ^ 1) * 16 + 80; }

std::string_view scene_region_word(SceneRegion region) { return region == SceneRegion::Ntsc ? "ntsc" : "pal"; }

FResult<std::vector<Bytes>> read_scene_lump(Bytes lump) {
    std::vector<Bytes> out;
    for (uint64_t i = 0; i < kSceneLumpEntries; ++i) {
        QZ_TRY(int32_t offset, read_i32_at(lump, 8 * i));
        QZ_TRY(int32_t size, read_i32_at(lump, 8 * i + 4));
        // A size of 0 ends the table, whatever its offset says.
        if (size == 0) break;
        if (offset < 0 || size < 0)
            return FormatError::msg(fmt::format("scene lump entry {}: offset {} size {}", i, offset, size));
        // Offsets count from the end of the lump's first 2048 bytes. The result is a view, so the
        // lump must outlive it.
        QZ_TRY(Bytes chunk, sub_slice(lump, uint64_t(offset) + kSector, uint64_t(size), "scene lump chunk"));
        out.push_back(chunk);
    }
    return out;
}

FResult<CutScene> load_scene_lump(Bytes lump, uint64_t number, SceneRegion region) {
    QZ_TRY(auto views, read_scene_lump(lump));
    std::vector<SceneChunk> chunks;
    for (size_t i = 0; i < views.size(); ++i) {
        QZ_TRY(auto unpacked, wad_decompress(views[i]));
        QZ_TRY(SceneChunk chunk, read_scene_chunk(unpacked, i, region));
        chunks.push_back(std::move(chunk));
    }
    return assemble_scene(number, region, std::move(chunks));
}

FResult<SceneChunkLists> check_scene_chunks(Bytes record) {
    QZ_CHECK(check_range(record, 0, kSceneRecordSize, "scene record"));
    SceneChunkLists out;
    // 71 entries of 4 bytes fill bytes 24 to 307, so the second list follows directly at 308. Both
    // lists are checked even if the caller wants one region.
    QZ_TRY(out.ntsc, sector_pairs(record.subspan(24, 4 * kSceneSectorEntries)));
    QZ_TRY(out.pal, sector_pairs(record.subspan(308, 4 * kSceneSectorEntries)));
    return out;
}

FResult<CutScene> load_level_scene(const LevelHeaderBytes& header, Bytes region_file, uint64_t n,
                                   SceneRegion region) {
    // Must come before the subspan below, which does not check its range.
    if (n >= kSceneRecordCount) return FormatError::msg(fmt::format("no scene record {}", n));
    QZ_TRY(SceneChunkLists lists,
           check_scene_chunks(Bytes(header).subspan(kSceneRecordsAt + kSceneRecordSize * n, kSceneRecordSize)));
    const auto& list = region == SceneRegion::Ntsc ? lists.ntsc : lists.pal;
    const std::string_view word = scene_region_word(region);
    if (!list) return FormatError::msg(fmt::format("scene {} has no {} chunks", n, word));
    // The sector numbered `last` is counted as well: 10 to 20 needs 11 sectors, 22528 bytes.
    const uint64_t needed = (static_cast<uint64_t>(list->last - list->first) + 1) * kSector;
    if (region_file.size() < needed)
        return FormatError::msg(fmt::format("scene {} {}: region file is {} bytes, the table needs {}", n, word,
                                            region_file.size(), needed));
    std::vector<SceneChunk> chunks;
    for (size_t i = 0; i < list->chunks.size(); ++i) {
        const auto [sector, count] = list->chunks[i];
        // The region file begins at the list's first sector, so that number is subtracted from
        // each start.
        QZ_TRY(Bytes packed, sub_slice(region_file, uint64_t(sector - list->first) * kSector,
                                       uint64_t(count) * kSector, "scene chunk"));
        QZ_TRY(auto unpacked, wad_decompress(packed));
        QZ_TRY(SceneChunk chunk, read_scene_chunk(unpacked, i, region));
        chunks.push_back(std::move(chunk));
    }
    return assemble_scene(n, region, std::move(chunks));
}

FResult<SceneChunk> read_scene_chunk(Bytes chunk, uint64_t index, SceneRegion region) {
    QZ_CHECK(check_range(chunk, 0, 20, "scene chunk header"));
    SceneChunk out;
    out.end_tick = *read_i16_at(chunk, 0);
    out.value2 = *read_u16_at(chunk, 2);
    out.subtitle_offset = *read_i32_at(chunk, 4);
    out.value8 = *read_u32_at(chunk, 8);
    out.actor_count = *read_u16_at(chunk, 12);
    out.value14 = *read_u16_at(chunk, 14);
    out.camera_offset = *read_i32_at(chunk, 16);

    // `rem` is what is left of the scene when this chunk begins. With 96 ticks per chunk and end
    // tick 250, chunk 2 has 58 left. The index is capped so that the product fits 64 bits.
    const int64_t per = scene_ticks_per_chunk(region);
    const int64_t rem = int64_t{out.end_tick} - static_cast<int64_t>(std::min<uint64_t>(index, INT32_MAX)) * per;
    if (rem < 1)
        return FormatError::msg(
            fmt::format("scene chunk {} starts at or after the end tick {}", index, out.end_tick));

    if (out.camera_offset < 0) return FormatError::msg("scene chunk: negative camera offset");
    // One frame more than the chunk's ticks is required: 97 for a full chunk of 96, and 59 for the
    // last chunk of that scene.
    const uint64_t frames = static_cast<uint64_t>(std::min(per, rem)) + 1;
    QZ_TRY(Bytes cameras, sub_slice(chunk, uint64_t(out.camera_offset), 32 * frames, "scene camera table"));
    for (uint64_t f = 0; f < frames; ++f) {
        const uint64_t at = 32 * f;
        SceneCameraFrame c;
        c.x.bits = *read_u32_at(cameras, at);
        c.y.bits = *read_u32_at(cameras, at + 4);
        c.z.bits = *read_u32_at(cameras, at + 8);
        c.cut = *read_u8_at(cameras, at + 12);
        c.rot_x.bits = *read_u32_at(cameras, at + 16);
        c.rot_y.bits = *read_u32_at(cameras, at + 20);
        c.rot_z.bits = *read_u32_at(cameras, at + 24);
        c.value = *read_u32_at(cameras, at + 28);
        out.cameras.push_back(c);
    }

    // The offsets follow the 20-byte header directly. They are checked as a block because the loop
    // unwraps each one.
    QZ_CHECK(check_range(chunk, 20, 4 * uint64_t{out.actor_count}, "scene actor offsets"));
    for (uint64_t i = 0; i < out.actor_count; ++i) {
        QZ_TRY(SceneActor actor, read_actor(chunk, *read_u32_at(chunk, 20 + 4 * i)));
        out.actors.push_back(std::move(actor));
    }

    if (out.subtitle_offset >= kSceneNoSubtitlesBelow) {
        QZ_TRY(out.subtitles, read_subtitles(chunk, uint64_t(out.subtitle_offset)));
    }
    return out;
}

FResult<CutScene> assemble_scene(uint64_t n, SceneRegion region, std::vector<SceneChunk> chunks) {
    if (chunks.empty()) return FormatError::msg(fmt::format("scene {}: no chunks", n));
    const int32_t end = chunks[0].end_tick;
    for (const auto& c : chunks)
        if (c.end_tick != end) return FormatError::msg(fmt::format("scene {}: chunks disagree on the end tick", n));
    const int32_t per = scene_ticks_per_chunk(region);
    // Rounds up: end tick 250 at 96 ticks per chunk needs 3 chunks. Too few or too many are
    // refused, so a tick divided by `per` can serve as a chunk index.
    if (static_cast<int64_t>(chunks.size()) != (end + per - 1) / per)
        return FormatError::msg(fmt::format("scene {}: {} chunks for end tick {}", n, chunks.size(), end));
    return CutScene{std::move(chunks), n, region, n};
}

// A null scene ends at 0. A scene without chunks would make at() throw, but assemble_scene does
// not produce one.
int32_t scene_end_tick(const CutScene* scene) { return scene ? scene->chunks.at(0).end_tick : 0; }

std::vector<uint32_t> scene_actor_words(const CutScene& scene) {
    std::vector<uint32_t> out;
    for (const auto& a : scene.chunks.at(0).actors) out.push_back(a.class_id);
    return out;
}

std::vector<int32_t> scene_cut_ticks(const CutScene& scene) {
    std::vector<int32_t> out;
    const int32_t per = scene_ticks_per_chunk(scene.region);
    const int32_t end = scene_end_tick(&scene);
    // Starts at 1, so a cut flag on the very first frame is not reported.
    for (int32_t t = 1; t < end; ++t) {
        // At 96 ticks per chunk, tick 200 is frame 8 of chunk 2. The remainder stays below `per`,
        // so the extra last frame of a full chunk is not looked at; the next chunk's frame 0
        // stands for that tick.
        const size_t chunk = static_cast<size_t>(t / per), frame = static_cast<size_t>(t % per);
        if (chunk >= scene.chunks.size() || frame >= scene.chunks[chunk].cameras.size()) continue;
        if (scene.chunks[chunk].cameras[frame].cut != 0) out.push_back(t);
    }
    return out;
}

}  // namespace qz::formats
