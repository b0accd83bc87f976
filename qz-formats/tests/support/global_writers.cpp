/*
 * Builds byte images of save, text, gameplay, occlusion, scene, HUD, GUI and texture data from
 * small in-memory specs. Bytes are appended to a ByteWriter in file order; where a header word
 * depends on data that lands later, room is reserved first and the word is patched once the
 * position is known. Offsets are counted from different origins (file start, data base, a table, a
 * sprite), so a builder keeps the origin it needs in a local. The scene functions chain: camera
 * keys go into a chunk spec, the spec becomes bytes, the bytes are packed, and packed chunks go
 * into a lump or a region file. Counts and offsets are cast to the width of their field, so a spec
 * has to fit it. No state is shared between calls.
 */
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

#include <algorithm>

namespace qz::formats::testing {

std::vector<uint8_t> bytes_of_text(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> save_section_bytes(uint32_t length, uint32_t crc, std::span<const uint8_t> area) {
    ByteWriter s;
    s.u32(length).u32(crc).raw(area);
    return s.bytes;
}

std::vector<uint8_t> save_chunk_area(std::span<const RawChunk> chunks) {
    ByteWriter s;
    // The size word holds the length without padding: 5 data bytes in the first chunk store 5, yet
    // the next chunk starts at 16, not 13.
    for (const auto& c : chunks) s.u32(c.id).u32(static_cast<uint32_t>(c.data.size())).raw(c.data).align(4);
    s.u32(0xFFFFFFFFu).u32(0);
    return s.bytes;
}

std::vector<uint8_t> save_file_bytes(uint32_t a, uint32_t b, std::span<const uint8_t> global,
                                     std::span<const uint8_t> level) {
    ByteWriter s;
    s.u32(a).u32(b).raw(global).pad_to(8 + size_t{a});
    // The same level bytes fill twenty slots. The pad target is the absolute end of slot i, so
    // with a = 100 and b = 50 the global part ends at 108, the first slot at 158 and the last at
    // 1108. Each section has to fit its size for these positions to hold.
    for (int i = 0; i < 20; ++i) s.raw(level).pad_to(8 + size_t{a} + size_t{b} * (i + 1));
    return s.bytes;
}

std::vector<uint8_t> save_template_bytes(std::span<const uint8_t> icon_sys, std::span<const uint8_t> static_ico,
                                         std::span<const uint8_t> template_save) {
    ByteWriter s;
    // 24 is the length of the header, three pairs of offset and size. The parts follow without
    // alignment: sizes 10, 20 and 30 give offsets 24, 34 and 54.
    uint32_t at = 24;
    for (auto part : {icon_sys, static_ico, template_save}) {
        s.u32(at).u32(static_cast<uint32_t>(part.size()));
        at += static_cast<uint32_t>(part.size());
    }
    s.raw(icon_sys).raw(static_ico).raw(template_save);
    return s.bytes;
}

std::vector<uint8_t> text_block_bytes(std::span<const TextEntry> entries) {
    ByteWriter s;
    s.u32(static_cast<uint32_t>(entries.size())).u32(0);
    // Text offsets count from the start of the block, so the block can be placed anywhere in a
    // file. Two entries "ab" and "c" put the first text at 8 + 32 = 40 and the second at 43,
    // because the NUL takes a byte; the size word then becomes 45.
    size_t text_at = 8 + 16 * entries.size();
    for (const auto& e : entries) {
        s.u32(static_cast<uint32_t>(text_at)).u32(e.id).u32(e.audio).u32(0);
        text_at += e.text.size() + 1;
    }
    for (const auto& e : entries) s.raw(bytes_of_text(e.text)).u8(0);
    s.put_u32(4, static_cast<uint32_t>(s.size()));
    return s.bytes;
}

std::vector<uint8_t> language_file_bytes(std::span<const std::vector<uint8_t>> blocks) {
    ByteWriter s;
    s.pad_to(148);
    for (size_t slot = 0; slot < blocks.size(); ++slot) {
        // Skipping leaves the slot's word at zero while later blocks keep their own slot numbers.
        // The 148-byte header has room for 33 slot words, (148 - 16) / 4; a block in slot 33 would
        // have its word written at 148, over block data.
        if (blocks[slot].empty()) continue;
        s.put_u32(16 + 4 * slot, static_cast<uint32_t>(s.size()));
        s.raw(blocks[slot]);
    }
    return s.bytes;
}

std::vector<uint8_t> gameplay_file(std::initializer_list<std::pair<std::string_view, std::vector<uint8_t>>> sections) {
    GameplayWriter w;
    for (const auto& [name, bytes] : sections) w.set_section(name, bytes);
    return w.bytes();
}

// The pad targets are offsets from the start of the record, which works because each record gets
// its own writer. The result is 120 bytes whatever size_word says; that field is only stored.
std::vector<uint8_t> moby_instance_bytes(const MobyInstanceFields& m) {
    ByteWriter s;
    s.u32(m.size_word).u32(m.slot_key).u32(m.rule_flags).i32(m.instance_id).i32(m.first_value).i32(m.second_value);
    s.i32(m.class_id).f32(m.scale).u32(m.draw_distance).pad_to(48);
    for (float v : m.position) s.f32(v);
    for (float v : m.rotation) s.f32(v);
    s.pad_to(88).i32(m.pvar_index).pad_to(100);
    for (uint32_t c : m.colour) s.u32(c);
    s.u32(m.light_word).i32(m.talk_slot);
    return s.bytes;
}

std::vector<uint8_t> moby_instances_section(std::span<const MobyInstanceFields> mobys) {
    ByteWriter s;
    s.u32(static_cast<uint32_t>(mobys.size())).pad_to(16);
    for (const auto& m : mobys) s.raw(moby_instance_bytes(m));
    return s.bytes;
}

std::vector<uint8_t> pvar_table_section(std::span<const std::pair<int32_t, int32_t>> entries) {
    ByteWriter s;
    for (auto [offset, size] : entries) s.i32(offset).i32(size);
    return s.bytes;
}

std::vector<uint8_t> pvar_list_section(std::span<const std::pair<int32_t, int32_t>> pairs) {
    ByteWriter s;
    for (auto [pvar, offset] : pairs) s.i32(pvar).i32(offset);
    s.i32(-1).i32(0);
    return s.bytes;
}

namespace {

// Coordinates are written as their stored bits, with no conversion through a host float. The count
// is padded to 16 bytes and a point takes 16, so a list's length is a multiple of 16 and lists
// placed one after another stay aligned: after a first list of 3 points the second starts at 64.
void put_point_list(ByteWriter& s, const PathPoints& points) {
    s.u32(static_cast<uint32_t>(points.size())).zeros(12);
    for (const auto& p : points) s.u32(p.x.bits).u32(p.y.bits).u32(p.z.bits).u32(p.w.bits);
}

// The data area of point lists, with the offset of each list inside it.
std::pair<ByteWriter, std::vector<uint32_t>> point_area(std::span<const PathPoints> lists) {
    ByteWriter area;
    std::vector<uint32_t> offsets;
    for (const auto& l : lists) {
        offsets.push_back(static_cast<uint32_t>(area.size()));
        put_point_list(area, l);
    }
    return {area, offsets};
}

}  // namespace

std::vector<uint8_t> paths_section(std::span<const PathPoints> paths) {
    auto [area, offsets] = point_area(paths);
    ByteWriter s;
    // Rounds the end of the offset table up to 16, so the point data starts aligned: one path ends
    // at 20 and gives 32, four paths end at exactly 32 and stay there. The stored offsets count
    // from this position, not from the section start.
    const size_t data_at = (16 + 4 * paths.size() + 15) / 16 * 16;
    s.u32(static_cast<uint32_t>(paths.size())).u32(static_cast<uint32_t>(data_at));
    s.u32(static_cast<uint32_t>(area.size())).u32(0);
    for (uint32_t o : offsets) s.u32(o);
    s.pad_to(data_at).raw(area.bytes);
    return s.bytes;
}

std::vector<uint8_t> grind_paths_section(std::span<const GrindPath> paths) {
    std::vector<PathPoints> lists;
    for (const auto& p : paths) lists.push_back(p.points);
    auto [area, offsets] = point_area(lists);
    ByteWriter s;
    // Each path takes 36 bytes before the data: a 32-byte header and a 4-byte offset. Two paths
    // end at 16 + 72 = 88, rounded up to 96. The headers are written as one run and the offsets as
    // another, not interleaved.
    const size_t data_at = (16 + 36 * paths.size() + 15) / 16 * 16;
    s.u32(static_cast<uint32_t>(paths.size())).u32(static_cast<uint32_t>(data_at));
    s.u32(static_cast<uint32_t>(area.size())).u32(0);
    for (const auto& p : paths) {
        for (uint32_t w : p.header) s.u32(w);
        s.zeros(12);
    }
    for (uint32_t o : offsets) s.u32(o);
    s.pad_to(data_at).raw(area.bytes);
    return s.bytes;
}

std::vector<uint8_t> shape_section(std::span<const ShapeRecord> records, uint32_t tail) {
    ByteWriter s;
    s.u32(static_cast<uint32_t>(records.size())).pad_to(16);
    for (const auto& r : records) s.raw(r.bytes);
    s.u32(tail);
    return s.bytes;
}

// Writes a sparse grid of three levels, z to y to x. A node holds its lowest index and a count,
// then one 16-bit entry per index in that range. In z and y nodes an entry is the child's position
// in 4-byte words from the block start, with 0 for an empty slice; no child can be at 0, since the
// header is there. In x nodes the entry is the cell's mask value. Word units let 16 bits reach
// 262140 bytes, so the grid must stay within that.
std::vector<uint8_t> occlusion_block_bytes(std::span<const OcclusionCell> cells, std::span<const OcclusionMask> masks) {
    // An empty range returns lo = 0xFFFF and hi = 0, so callers must rule that out first: the z
    // level tests cells.empty(), and the y and x levels skip empty lists before calling.
    auto range_of = [](auto first, auto last, auto key) {
        uint16_t lo = 0xFFFF, hi = 0;
        for (auto it = first; it != last; ++it) lo = std::min(lo, key(*it)), hi = std::max(hi, key(*it));
        return std::pair<uint16_t, uint16_t>{lo, hi};
    };
    ByteWriter s;
    const auto [z_lo, z_hi] = range_of(cells.begin(), cells.end(), [](const OcclusionCell& c) { return c.z; });
    // The count spans the whole range, gaps included: cells at z 3 and 5 give 3, and the entry for
    // z 4 stays 0.
    const uint16_t z_count = cells.empty() ? 0 : uint16_t(z_hi - z_lo + 1);
    s.u32(0).u16(cells.empty() ? 0 : z_lo).u16(z_count).zeros(2 * size_t{z_count}).align(4);
    for (uint16_t zi = 0; zi < z_count; ++zi) {
        std::vector<OcclusionCell> in_z;
        for (const auto& c : cells)
            if (c.z == z_lo + zi) in_z.push_back(c);
        if (in_z.empty()) continue;
        const auto [y_lo, y_hi] = range_of(in_z.begin(), in_z.end(), [](const OcclusionCell& c) { return c.y; });
        const size_t y_at = s.size();
        // The division is exact only because each node is padded to 4 bytes before the next
        // begins. With three z entries the table ends at 14, the first y node starts at 16 and the
        // stored value is 4.
        s.put_u16(8 + 2 * size_t{zi}, uint16_t(y_at / 4));
        const uint16_t y_count = uint16_t(y_hi - y_lo + 1);
        s.u16(y_lo).u16(y_count).zeros(2 * size_t{y_count}).align(4);
        for (uint16_t yj = 0; yj < y_count; ++yj) {
            std::vector<OcclusionCell> row;
            for (const auto& c : in_z)
                if (c.y == y_lo + yj) row.push_back(c);
            if (row.empty()) continue;
            const auto [x_lo, x_hi] = range_of(row.begin(), row.end(), [](const OcclusionCell& c) { return c.x; });
            const size_t x_at = s.size();
            s.put_u16(y_at + 4 + 2 * size_t{yj}, uint16_t(x_at / 4));
            const uint16_t x_count = uint16_t(x_hi - x_lo + 1);
            s.u16(x_lo).u16(x_count);
            // Gaps in the row keep 0xFFFF, the value for no mask: cells at x 2 and 4 with masks 7
            // and 9 give 7, 0xFFFF, 9. If two cells share a position, the later one in the input
            // wins.
            std::vector<uint16_t> entries(x_count, 0xFFFF);
            for (const auto& c : row) entries[c.x - x_lo] = c.mask;
            for (uint16_t e : entries) s.u16(e);
            s.align(4);
        }
    }
    s.align(16);
    // Word 0 is the byte offset of the masks, unlike the grid entries, which count words. It is
    // set even when there are no masks, and then equals the block size.
    s.put_u32(0, static_cast<uint32_t>(s.size()));
    for (const auto& m : masks) s.raw(m);
    return s.bytes;
}

std::vector<uint8_t> octant_block_bytes(float cx, float cy, float cz, uint32_t kept,
                                        std::span<const OcclusionMask, 8> masks) {
    ByteWriter s;
    s.f32(cx).f32(cy).f32(cz).u32(kept);
    for (const auto& m : masks) s.raw(m);
    return s.bytes;
}

// The header words at 4 (subtitles), 16 (cameras) and 20 + 4 * i (actors) are written as 0 and
// patched when their part is placed. They count from the chunk start; the word at 4 stays 0 when
// there are no subtitles. The number of camera records is not stored, so spec.cameras must already
// have the length that end_tick and the chunk's place in the scene call for.
std::vector<uint8_t> scene_chunk_bytes(const SceneChunkSpec& spec) {
    ByteWriter w;
    w.i16(spec.end_tick).u16(spec.value2).i32(0).u32(spec.value8);
    w.u16(static_cast<uint16_t>(spec.actors.size())).u16(spec.value14).i32(0);
    w.zeros(4 * spec.actors.size()).align(16);
    w.put_i32(16, static_cast<int32_t>(w.size()));
    for (const auto& c : spec.cameras) {
        w.u32(c.x.bits).u32(c.y.bits).u32(c.z.bits).u8(c.cut).zeros(3);
        w.u32(c.rot_x.bits).u32(c.rot_y.bits).u32(c.rot_z.bits).u32(c.value);
    }
    for (size_t i = 0; i < spec.actors.size(); ++i) {
        const auto& a = spec.actors[i];
        w.align(16);
        const size_t at = w.size();
        w.put_u32(20 + 4 * i, static_cast<uint32_t>(at));
        w.u32(a.class_id).u32(a.word4).u32(a.word8).i32(0);
        auto seq = test::encode_sequence(a.sequence, 0);
        // Patched in the encoded bytes, so the rest of the sequence is exactly as the encoder
        // wrote it.
        if (a.triggers_255) seq[18] = 255;
        w.raw(seq).align(16);
        // The actor's word at 12 points to its track, counted from the chunk start. The track's
        // length is not written, so it has to match the sequence's frame count.
        w.put_i32(at + 12, static_cast<int32_t>(w.size()));
        for (const auto& r : a.track) w.u32(r[0]).u32(r[1]).u32(r[2]).u32(r[3]);
    }
    if (!spec.subtitles.empty()) {
        w.align(16).pad_to(1024);
        const size_t t = w.size();
        w.put_i32(4, static_cast<int32_t>(t));
        // The whole table is reserved before any text is written, because the texts follow it and
        // their offsets are patched into the rows. One extra 16-byte row starting with 0xFFFF ends
        // the table.
        w.zeros(16 * spec.subtitles.size()).u16(0xFFFF).zeros(14);
        for (size_t i = 0; i < spec.subtitles.size(); ++i) {
            const auto& sub = spec.subtitles[i];
            const size_t e = t + 16 * i;
            w.put_u16(e, static_cast<uint16_t>(sub.first));
            w.put_u16(e + 2, static_cast<uint16_t>(sub.last));
            w.put_u16(e + 14, sub.value14);
            for (size_t k = 0; k < 5; ++k) {
                int16_t off = -1;
                if (sub.texts[k]) {
                    // Text offsets count from the subtitle table, not from the chunk. With one
                    // subtitle the table and its end row take 32 bytes, so the first text is at
                    // 32, and after "Hi" and its NUL the next is at 35. The field is signed
                    // 16-bit, so texts must start below 32768. An empty string still gets an
                    // offset and a NUL; only an absent one gives -1.
                    off = static_cast<int16_t>(w.size() - t);
                    w.raw(bytes_of_text(*sub.texts[k])).u8(0);
                }
                w.put_u16(e + 4 + 2 * k, static_cast<uint16_t>(off));
            }
        }
    }
    return w.bytes;
}

std::vector<SceneCameraFrame> scene_cameras(size_t count, std::initializer_list<size_t> cuts) {
    std::vector<SceneCameraFrame> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i].x = Ps2Float::from_host(float(i));
        out[i].rot_z = Ps2Float::from_host(0.5f);
        out[i].value = static_cast<uint32_t>(1000 + i);
    }
    // at() throws std::out_of_range for a cut beyond the last frame, so a wrong index stops the
    // test instead of being dropped.
    for (size_t c : cuts) out.at(c).cut = 1;
    return out;
}

std::vector<uint8_t> scene_lump_bytes(std::span<const std::vector<uint8_t>> packed) {
    ByteWriter w;
    w.pad_to(2048);
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (const auto& c : packed) {
        w.align(16);
        // Offsets count from the end of the first sector, so the first chunk has offset 0. Sizes
        // are the packed lengths without alignment: chunks of 100 and 50 bytes give (0, 100) and
        // (112, 50). The table sector holds 256 pairs of 8 bytes; more would overwrite the first
        // chunk.
        entries.emplace_back(static_cast<uint32_t>(w.size() - 2048), static_cast<uint32_t>(c.size()));
        w.raw(c);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        w.put_u32(8 * i, entries[i].first);
        w.put_u32(8 * i + 4, entries[i].second);
    }
    return w.bytes;
}

// The position and angle components grow at different rates or with different signs, so from key 1
// on a swapped axis or lost sign changes the values read back.
std::vector<SceneCameraFrame> scene_camera_sweep(size_t count, std::initializer_list<size_t> cuts) {
    std::vector<SceneCameraFrame> out(count);
    for (size_t i = 0; i < count; ++i) {
        const float f = float(i);
        out[i].x = Ps2Float::from_host(f);
        out[i].y = Ps2Float::from_host(2.0f * f);
        out[i].z = Ps2Float::from_host(-f);
        out[i].rot_x = Ps2Float::from_host(0.01f * f);
        out[i].rot_y = Ps2Float::from_host(-0.02f * f);
        out[i].rot_z = Ps2Float::from_host(0.5f + 0.03f * f);
        out[i].value = Ps2Float::from_host(0.63f).bits;
    }
    for (size_t c : cuts) out.at(c).cut = 1;
    return out;
}

SceneActorSpec scene_track_actor(uint32_t class_id, size_t keys) {
    SceneActorSpec a;
    a.class_id = class_id;
    // The same key count sizes the sequence and the track, which keeps the two in step as the
    // chunk format needs.
    a.sequence.frames.resize(keys);
    for (auto& f : a.sequence.frames) f.quats = {{0, 0, 0, 0x7FFF}};
    for (size_t k = 0; k < keys; ++k) {
        const float f = float(k);
        a.track.push_back({Ps2Float::from_host(f).bits, Ps2Float::from_host(2.0f * f).bits,
                           Ps2Float::from_host(-f).bits, static_cast<uint32_t>(k)});
    }
    return a;
}

SceneChunkSpec scene_chunk_of(int16_t end, uint64_t index, SceneRegion region, std::initializer_list<size_t> cuts) {
    SceneChunkSpec c;
    c.end_tick = end;
    const int64_t per = scene_ticks_per_chunk(region);
    // Ticks from the start of this chunk to the end of the scene. A full chunk gets per + 1
    // cameras, the last one for the tick where the next chunk begins; a final chunk with 50 ticks
    // left gets 51. The index must lie inside the scene, since a rem below -1 would turn into a
    // huge size_t. The sweep restarts at key 0 for each chunk, so keys do not continue across
    // chunks.
    const int64_t rem = end - int64_t(index) * per;
    c.cameras = scene_camera_sweep(size_t(std::min(per, rem) + 1), cuts);
    return c;
}

std::vector<uint8_t> scene_lump_of(std::span<const SceneChunkSpec> chunks) {
    std::vector<std::vector<uint8_t>> packed;
    // Chunks are packed one by one, so each can be unpacked alone and the lump's table holds
    // packed sizes.
    for (const auto& c : chunks) packed.push_back(wad_pack(scene_chunk_bytes(c)));
    return scene_lump_bytes(packed);
}

std::vector<uint8_t> scene_region_file(std::span<const std::vector<uint8_t>> packed, int32_t first_sector,
                                       std::vector<int32_t>& sectors) {
    ByteWriter w;
    // Replaces whatever the caller's list held. Afterwards it has one entry more than there are
    // chunks: entry i is where chunk i starts and the last is the closing zero sector. With
    // first_sector 100 and chunks of 3000 and 500 bytes the list is 100, 102, 103 and the file is
    // four sectors long.
    sectors.assign(1, first_sector);
    for (const auto& c : packed) {
        w.raw(c).align(2048);
        sectors.push_back(first_sector + static_cast<int32_t>(w.size() / 2048));
    }
    w.zeros(2048);  // the last sector itself
    return w.bytes;
}

std::vector<uint8_t> level_header_with_scene(uint64_t number, std::span<const int32_t> ntsc,
                                             std::span<const int32_t> pal) {
    ByteWriter w;
    w.pad_to(9268);
    // 0x2434 is 9268, the header's own size.
    w.put_u32(4, 0x2434);
    // Fifteen records of 592 bytes fill the header exactly, 388 + 15 * 592 = 9268, so number must
    // be 0 to 14. Each list has room for 71 words: a longer ntsc list runs into the pal list at
    // 308, and a longer pal list into the next record.
    const size_t record = 388 + 592 * number;
    for (size_t i = 0; i < ntsc.size(); ++i) w.put_i32(record + 24 + 4 * i, ntsc[i]);
    for (size_t i = 0; i < pal.size(); ++i) w.put_i32(record + 308 + 4 * i, pal[i]);
    return w.bytes;
}

std::vector<uint8_t> hud_header_bytes(const HudSpec& spec) {
    ByteWriter w;
    w.pad_to(180);
    w.put_u16(0, static_cast<uint16_t>(spec.icons.size()));
    w.put_u16(2, static_cast<uint16_t>(spec.frames.size()));
    for (size_t i = 0; i < 5; ++i) {
        // These arrays are written as given, not computed from the tables. The last palette and
        // texture ends serve as the counts, so they must equal the sizes of spec.palettes and
        // spec.textures.
        w.put_u32(20 + 4 * i, spec.palette_ends[i]);
        w.put_u32(52 + 4 * i, spec.texture_ends[i]);
        w.put_u32(84 + 4 * i, spec.bank_sizes[i]);
    }
    w.put_u32(4, static_cast<uint32_t>(w.size()));
    for (const auto& icon : spec.icons) w.u16(icon[0]).u16(icon[1]).u16(icon[2]).u16(0);
    w.put_u32(8, static_cast<uint32_t>(w.size()));
    for (const auto& f : spec.frames) w.u16(f[0]).u16(f[1]);
    w.put_u32(12, static_cast<uint32_t>(w.size()));
    for (uint32_t p : spec.palettes) w.u32(p).u32(0);
    w.put_u32(16, static_cast<uint32_t>(w.size()));
    for (const auto& t : spec.textures) w.u32(t[0]).u16(0).u8(uint8_t(t[1])).u8(uint8_t(t[2]));
    return w.bytes;
}

std::vector<uint8_t> gui_block_bytes(std::span<const GuiSpriteSpec> sprites) {
    ByteWriter w;
    w.u32(0x485F4542u).zeros(20).u32(static_cast<uint32_t>(sprites.size()));
    w.zeros(8 * sprites.size());
    for (size_t h = 0; h < sprites.size(); ++h) {
        const auto& sp = sprites[h];
        w.align(16);
        const size_t at = w.size();
        // The directory of key and offset pairs starts at 28 and its offsets count from the block
        // start; the table offsets inside a sprite count from that sprite's own start, at.
        w.put_u32(28 + 8 * h, sp.key);
        w.put_u32(32 + 8 * h, static_cast<uint32_t>(at));
        // Only the list chosen by packed is counted and written; the other is ignored even if
        // filled.
        const size_t vertex_count = sp.packed ? sp.packed_vertices.size() : sp.vertices.size();
        w.u16(uint16_t(vertex_count)).u16(uint16_t(sp.quads.size())).u16(sp.joints).u16(sp.value6);
        // The second value is the byte length of one frame, 24 per joint, so 3 joints give 72.
        // Each frame must therefore hold exactly sp.joints records, or the following frames are no
        // longer where this stride puts them.
        w.u16(uint16_t(sp.frames.size())).u16(uint16_t(24 * sp.joints)).f32(sp.scale);
        w.zeros(20).u32(sp.packed ? 1 : 0).u32(sp.packed_value);  // table offsets patched below
        w.put_u32(at + 16, static_cast<uint32_t>(w.size() - at));
        if (sp.packed)
            for (uint32_t v : sp.packed_vertices) w.u32(v);
        else
            for (const auto& v : sp.vertices)
                for (uint16_t x : v) w.u16(x);
        w.put_u32(at + 20, static_cast<uint32_t>(w.size() - at));
        for (uint32_t q : sp.quads) w.u32(q);
        w.put_u32(at + 32, static_cast<uint32_t>(w.size() - at));
        for (const auto& frame : sp.frames)
            for (const auto& joint : frame)
                for (uint16_t x : joint) w.u16(x);
    }
    return w.bytes;
}

std::vector<uint8_t> transition_lump_bytes(const TransitionSpec& spec) {
    ByteWriter w;
    w.pad_to(104);
    w.put_u32(40, static_cast<uint32_t>(spec.fx_entries.size()));
    w.put_u32(44, 104);
    for (const auto& e : spec.fx_entries) w.i32(e[0]).i32(e[1]).i32(e[2]).i32(e[3]);
    // The FX table starts at 104 and must end before the base: the default 1104 leaves room for 62
    // entries of 16 bytes, and more need a larger base.
    w.pad_to(spec.base);
    w.put_u32(4, spec.base);
    // Position relative to the data base, for the part about to be written. Only starts are
    // stored, not lengths, so an empty part gets the same offset as the one after it.
    auto here = [&] { return static_cast<uint32_t>(w.size() - spec.base); };
    w.put_u32(56, here());
    w.raw(spec.fx_data);
    w.put_u32(72, here());
    w.raw(spec.flight_sky);
    w.put_u32(76, here());
    const size_t table = w.size();
    w.u32(static_cast<uint32_t>(spec.pictures.size())).zeros(4 * spec.pictures.size());
    for (size_t i = 0; i < spec.pictures.size(); ++i) {
        w.align(16);
        // Picture offsets count from the picture table itself, not from the base, while the
        // alignment applies to the position in the lump.
        w.put_u32(table + 4 + 4 * i, static_cast<uint32_t>(w.size() - table));
        w.raw(spec.pictures[i]);
    }
    for (size_t i = 0; i < 5; ++i) {
        w.put_u32(80 + 4 * i, here());
        w.raw(spec.variants[i]);
    }
    w.put_u32(100, here());
    w.raw(spec.sound_bank);
    return w.bytes;
}

std::vector<uint8_t> irx_lump_bytes(std::span<const std::vector<uint8_t>, 14> packed) {
    ByteWriter w;
    w.pad_to(112);
    for (size_t i = 0; i < 14; ++i) {
        // The first picture lands at 112, already a multiple of 16. The stored size leaves out the
        // padding, and an empty picture still gets a valid offset with size 0.
        w.align(16);
        w.put_u32(8 * i, static_cast<uint32_t>(w.size()));
        w.put_u32(8 * i + 4, static_cast<uint32_t>(packed[i].size()));
        w.raw(packed[i]);
    }
    return w.bytes;
}

std::vector<uint8_t> title_world_lump_bytes(const TitleWorldSpec& spec) {
    ByteWriter w;
    w.pad_to(0x90);
    w.put_u32(0x58, static_cast<uint32_t>(spec.fx_entries.size()));
    w.put_u32(0x5C, static_cast<uint32_t>(w.size()));
    for (const auto& e : spec.fx_entries) w.i32(e[0]).i32(e[1]).i32(e[2]).i32(e[3]);
    w.align(16);
    w.put_u32(0, static_cast<uint32_t>(w.size()));
    w.raw(spec.gs_image).align(16);
    // Words 0 and 4 and the FX table's offset count from the start of the lump; the words at 0x68,
    // 0x7C, 0x80 and 0x84 count from this base. The 16 zero bytes written next are why the FX
    // data's offset is the constant 16.
    const size_t base = w.size();
    w.put_u32(4, static_cast<uint32_t>(base));
    w.zeros(16);
    w.put_u32(0x68, 16);
    w.raw(spec.fx_data).align(16);
    w.put_u32(0x7C, static_cast<uint32_t>(w.size() - base));
    w.raw(spec.gameplay).align(16);
    w.put_u32(0x80, static_cast<uint32_t>(w.size() - base));
    w.raw(spec.scene_chunks);
    // There is no alignment before the logo, because its offset also marks the end of the scene
    // chunks; padding would make them look longer.
    w.put_u32(0x84, static_cast<uint32_t>(w.size() - base));
    w.raw(spec.logo);
    // Applied last so that a test can override a word computed above.
    for (auto [at, v] : spec.words) w.put_u32(at, v);
    return w.bytes;
}

std::vector<uint8_t> armour_textures_bytes(std::span<const std::vector<uint8_t>> pif2_images) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(pif2_images.size())).zeros(4 * pif2_images.size());
    for (size_t i = 0; i < pif2_images.size(); ++i) {
        // Offsets count from the start of the span. Three images make a 16-byte table and the
        // first follows at 16; four make 20 bytes and the first moves to 32.
        w.align(16);
        w.put_u32(4 + 4 * i, static_cast<uint32_t>(w.size()));
        w.raw(pif2_images[i]);
    }
    return w.bytes;
}

std::vector<uint8_t> spaceship_pif_list(uint32_t side) {
    ByteWriter w;
    // One entry at offset 16, where a 32-byte image header begins. The palette then starts at 48
    // and the pixels at 1072. Format 19 is PSMT8, one byte per pixel.
    w.u32(1).u32(16).zeros(8).u32(0x50494632).u32(0).u32(side).u32(side).u32(19).zeros(12);
    std::vector<uint8_t> palette(1024);
    // Entry 1 occupies bytes 4 to 7: red at 4 and alpha at 7, where 0x80 is full opacity on the
    // PS2. The other entries stay zero.
    palette[4] = 0xff;
    palette[7] = 0x80;
    w.raw(palette);
    w.raw(std::vector<uint8_t>(size_t{side} * side, 1));
    return w.bytes;
}

std::vector<uint8_t> spaceship_file(const std::vector<uint8_t>& class0, const std::vector<uint8_t>& class1) {
    ByteWriter w;
    w.zeros(16).raw(class0);
    // The header order is not the data order: the word at 4 points to the 256 texture, which lies
    // after the second class block named by the word at 8. That block follows the first without
    // padding, so its offset is also the end of the first.
    const uint32_t w8 = static_cast<uint32_t>(w.size());
    w.raw(class1).align(16);
    const uint32_t w4 = static_cast<uint32_t>(w.size());
    w.raw(spaceship_pif_list(256)).align(16);
    const uint32_t w12 = static_cast<uint32_t>(w.size());
    w.raw(spaceship_pif_list(128)).zeros(16);
    w.put_u32(0, 16);
    w.put_u32(4, w4);
    w.put_u32(8, w8);
    w.put_u32(12, w12);
    return w.bytes;
}

}  // namespace qz::formats::testing
