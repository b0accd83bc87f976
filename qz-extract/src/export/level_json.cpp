/*
 * Reads one level's gameplay file into memory and writes its contents as JSON files under the
 * level's folder. export_level_json drives everything: each section is read from the same bytes,
 * each record becomes one object through a per-kind function, and the objects are collected in
 * arrays. A section that cannot be read adds a line to the skipped list, and the following
 * sections still run. The per-kind functions pass one object along from call to call by move, so
 * the order of the calls is the order of the keys. Floats that are still stored as raw words
 * become JSON numbers through level_json_f32.
 */
#include "qz-extract/src/export/level_json.hpp"

#include <algorithm>
#include <bit>
#include <fmt/format.h>

#include "qz-extract/src/sha1.hpp"

namespace qz::extract {

namespace {

using formats::Record128;

// A stored single-precision word, written as the float it holds.
JsonValue level_json_f32(uint32_t bits) { return JsonValue(std::bit_cast<float>(bits)); }

// The # flag adds the 0x prefix and no width is set, so 255 gives "0xff" and 0 gives "0x0".
JsonValue level_json_hex(uint32_t v) { return JsonValue(fmt::format("{:#x}", v)); }

// Takes floats that are already in host form; level_json_record_floats is the counterpart for raw
// record words.
JsonValue level_json_floats(std::span<const float> v) {
    JsonArray a;
    a.reserve(v.size());
    for (float f : v) a.emplace_back(f);
    return JsonValue(std::move(a));
}

// One inner array of four per 16 bytes.
JsonValue level_json_rows(std::span<const float> v) {
    JsonArray rows;
    // Only full groups of four are taken: 16 floats give four rows, and 18 would also give four,
    // leaving out the last two.
    for (size_t r = 0; r + 4 <= v.size(); r += 4) rows.push_back(level_json_floats(v.subspan(r, 4)));
    return JsonValue(std::move(rows));
}

// `at` is a byte offset and each value takes 4 bytes, so at 48 with a count of 3 the words at 48,
// 52 and 56 are read. The caller has to keep the whole run inside the record.
template <size_t N>
JsonValue level_json_record_floats(const formats::RawRecord<N>& r, size_t at, size_t count) {
    JsonArray a;
    a.reserve(count);
    for (size_t k = 0; k < count; ++k) a.push_back(level_json_f32(r.u32(at + 4 * k)));
    return JsonValue(std::move(a));
}

// Rows are 16 bytes apart. Three rows from offset 64 cover bytes 64 to 111, so the next field can
// start at 112, as it does in volume_json.
template <size_t N>
JsonValue level_json_record_rows(const formats::RawRecord<N>& r, size_t at, size_t row_count) {
    JsonArray rows;
    for (size_t k = 0; k < row_count; ++k) rows.push_back(level_json_record_floats(r, at + 16 * k, 4));
    return JsonValue(std::move(rows));
}

// All four components are written, w included, since path points carry a value there too.
JsonValue level_json_point(const formats::Ps2Vec& p) {
    return JsonValue(JsonArray{level_json_f32(p.x.bits), level_json_f32(p.y.bits), level_json_f32(p.z.bits),
                               level_json_f32(p.w.bits)});
}

JsonValue level_json_points(const formats::PathPoints& points) {
    JsonArray a;
    a.reserve(points.size());
    for (const formats::Ps2Vec& p : points) a.push_back(level_json_point(p));
    return JsonValue(std::move(a));
}

// Starts the object of a numbered record, which makes "index" its first key.
JsonValue level_json_indexed(uint64_t index) { return json_obj_with_u64(JsonValue::object(), "index", index); }

}  // namespace

JsonValue table_document(std::string_view source, std::string_view table, std::string_view note, JsonArray items) {
    JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
    doc = json_obj_with_str(std::move(doc), "table", table);
    doc = json_obj_with_str(std::move(doc), "note", note);
    // The size has to be taken here, because the next statement moves `items` away. An empty table
    // gives a count of 0.
    doc = json_obj_with_u64(std::move(doc), "count", items.size());
    return json_obj_with_value(std::move(doc), "items", JsonValue(std::move(items)));
}

void note_skipped_section(ExportContext& ctx, std::string_view source, std::string_view label,
                          formats::FormatError error) {
    // A failed tie section, for example, adds the source path, then "tie instances: " and the
    // reader's own message.
    note_skipped(ctx, fmt::format("{} {}: {}", source, label, error.message()));
}

JsonValue bytes_to_hex(std::span<const uint8_t> bytes) { return JsonValue(hex_lower(bytes)); }

// Keeps the order of the words, and an empty span gives an empty array.
JsonValue hex_words_json(std::span<const uint32_t> words) {
    JsonArray a;
    a.reserve(words.size());
    for (uint32_t w : words) a.push_back(level_json_hex(w));
    return JsonValue(std::move(a));
}

// The offsets are bytes into the raw record. Together the calls read each 4-byte word from 0 to
// 116 once, but not in storage order: o_class at 24 is written before size at 0. When a field is
// added or moved, check it against both the table below and the single calls.
JsonValue moby_instance_json(const formats::MobyInstanceRecord& r, uint64_t index, const formats::PvarBlocks& pvars) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_i32(std::move(o), "o_class", r.i32(24));
    o = json_obj_with_value(std::move(o), "position", level_json_record_floats(r, 48, 3));
    o = json_obj_with_value(std::move(o), "rotation", level_json_record_floats(r, 60, 3));
    o = json_obj_with_value(std::move(o), "scale", level_json_f32(r.u32(28)));
    // The digits in the unknown_ and unused_ names are the field's byte offset in hex: unknown_10
    // is at 16 and unused_2c at 44. These words are written as signed numbers, so one with all
    // bits set shows as -1.
    static constexpr std::pair<const char*, size_t> kHead[] = {
        {"size", 0}, {"unknown_4", 4}, {"spawn_flags", 8}, {"spawn_id", 12}, {"unknown_10", 16},
        {"unknown_14", 20}, {"draw_distance", 32}, {"update_distance", 36}, {"unused_28", 40},
        {"unused_2c", 44}, {"group", 72}, {"is_rooted", 76}};
    for (const auto& [key, at] : kHead) o = json_obj_with_i32(std::move(o), key, r.i32(at));
    // This is a float in the middle of integer fields, which is why it stands outside the table
    // above.
    o = json_obj_with_value(std::move(o), "rooted_distance", level_json_f32(r.u32(80)));
    o = json_obj_with_i32(std::move(o), "unknown_54", r.i32(84));
    o = json_obj_with_i32(std::move(o), "pvar_index", r.i32(88));
    o = json_obj_with_i32(std::move(o), "occlusion", r.i32(92));
    // Unsigned and in hex, so that single bits can be read off; as a signed number a set top bit
    // would show as a minus sign.
    o = json_obj_with_value(std::move(o), "mode_bits", level_json_hex(r.u32(96)));
    o = json_obj_with_i32x3(std::move(o), "color", {r.i32(100), r.i32(104), r.i32(108)});
    o = json_obj_with_value(std::move(o), "light", level_json_hex(r.u32(112)));
    o = json_obj_with_i32(std::move(o), "unknown_74", r.i32(116));
    // Stays null unless a block is found below, and the "pvar" key is written either way.
    JsonValue pvar;
    const int32_t p = r.pvar_index();
    // With three blocks, indices 0 to 2 are looked up, while -1 and 3 leave null. The upper bound
    // also covers the empty list that export_level_json passes when the blocks could not be read.
    if (p >= 0 && static_cast<uint64_t>(p) < pvars.size()) {
        const auto& block = pvars.at(static_cast<size_t>(p));
        // A slot inside the list can itself be empty, which gives null as well. The pvar_index key
        // still holds the number, so this case can be told from a negative index.
        if (block) pvar = bytes_to_hex(*block);
    }
    return json_obj_with_value(std::move(o), "pvar", std::move(pvar));
}

JsonValue tie_instance_json(const formats::TieInstance& t, uint64_t index) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_i32(std::move(o), "o_class", t.o_class);
    o = json_obj_with_i32(std::move(o), "uid", t.uid);
    // Written as an integer, whereas shrub_instance_json writes its draw distance as a float from
    // stored bits.
    o = json_obj_with_i32(std::move(o), "draw_distance", static_cast<int32_t>(t.draw_distance));
    o = json_obj_with_i32(std::move(o), "occlusion_index", t.occlusion_index);
    o = json_obj_with_value(std::move(o), "matrix", level_json_rows(t.matrix));
    o = json_obj_with_i32(std::move(o), "directional_lights", t.directional_lights);
    // The 16-bit colours are passed on packed, not split into channels.
    return json_obj_with_u16_list(std::move(o), "ambient_rgba5551", t.ambient_rgba5551);
}

JsonValue shrub_instance_json(const formats::ShrubInstance& s, uint64_t index) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_i32(std::move(o), "o_class", s.o_class);
    // The field holds the bits of a float, so it must go through level_json_f32; written as an
    // integer, 1.0 would show as 1065353216.
    o = json_obj_with_value(std::move(o), "draw_distance", level_json_f32(s.draw_distance));
    o = json_obj_with_value(std::move(o), "matrix", level_json_rows(s.matrix));
    // The casts are spelled out because a braced list rejects narrowing conversions.
    o = json_obj_with_i32x3(std::move(o), "colour",
                            {static_cast<int32_t>(s.colour[0]), static_cast<int32_t>(s.colour[1]),
                             static_cast<int32_t>(s.colour[2])});
    return json_obj_with_value(std::move(o), "dir_lights", level_json_hex(s.dir_lights));
}

// The four fields fill 128 bytes: matrix at 0 to 63, inverse at 64 to 111, euler at 112 to 123 and
// the last word at 124. There is no "index" key, so a shape is identified by its place in its
// list.
JsonValue volume_json(const formats::ShapeRecord& r) {
    JsonValue o = json_obj_with_value(JsonValue::object(), "matrix", level_json_record_rows(r, 0, 4));
    // Three rows of four, not four: a fourth row would run into the euler angles at 112.
    o = json_obj_with_value(std::move(o), "inverse", level_json_record_rows(r, 64, 3));
    o = json_obj_with_value(std::move(o), "euler", level_json_record_floats(r, 112, 3));
    return json_obj_with_value(std::move(o), "unused_7c", level_json_f32(r.u32(124)));
}

JsonValue path_json(const formats::PathPoints& points, uint64_t index) {
    return json_obj_with_value(level_json_indexed(index), "points", level_json_points(points));
}

// The first four header words are float bits and the fifth is an integer, so the two kinds need
// different conversions. The flag is read as signed, which turns 0xffffffff into -1.
JsonValue grind_path_json(const formats::GrindPath& g, uint64_t index) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_value(std::move(o), "bsphere",
                            JsonValue(JsonArray{level_json_f32(g.header[0]), level_json_f32(g.header[1]),
                                                level_json_f32(g.header[2]), level_json_f32(g.header[3])}));
    o = json_obj_with_i32(std::move(o), "flag", static_cast<int32_t>(g.header[4]));
    return json_obj_with_value(std::move(o), "points", level_json_points(g.points));
}

// The caller looks up the block and hands it in, since that needs the gameplay bytes;
// moby_instance_json instead searches a list it is given. pvar_index is written even when `pvar`
// is null.
JsonValue sound_instance_json(const formats::SoundInstance& s, uint64_t index, JsonValue pvar) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_i16(std::move(o), "o_class", s.o_class);
    o = json_obj_with_i16(std::move(o), "m_class", s.m_class);
    o = json_obj_with_i32(std::move(o), "pvar_index", s.pvar_index);
    o = json_obj_with_f32(std::move(o), "range", s.range);
    o = json_obj_with_value(std::move(o), "matrix", level_json_rows(s.matrix));
    o = json_obj_with_value(std::move(o), "inverse", level_json_rows(s.inverse));
    o = json_obj_with_value(std::move(o), "rotation", level_json_floats(s.rotation));
    return json_obj_with_value(std::move(o), "pvar", std::move(pvar));
}

JsonValue env_sample_point_json(const formats::EnvSamplePoint& p, uint64_t index) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_value(std::move(o), "position", level_json_floats(p.position));
    o = json_obj_with_i32(std::move(o), "reverb_depth", p.reverb_depth);
    o = json_obj_with_u8(std::move(o), "reverb_type", p.reverb_type);
    o = json_obj_with_u8(std::move(o), "reverb_delay", p.reverb_delay);
    o = json_obj_with_u8(std::move(o), "reverb_feedback", p.reverb_feedback);
    o = json_obj_with_u8(std::move(o), "reverb_enable", p.reverb_enable);
    return json_obj_with_i32(std::move(o), "music_track", p.music_track);
}

// Reads 16 bytes from `at`, two distance and density pairs with the near one first. fog_zone_json
// uses it for both sides of a zone.
JsonValue fog_side_json(const Record128& r, size_t at) {
    JsonValue o = json_obj_with_value(JsonValue::object(), "near_dist", level_json_f32(r.u32(at)));
    o = json_obj_with_value(std::move(o), "near_density", level_json_f32(r.u32(at + 4)));
    o = json_obj_with_value(std::move(o), "far_dist", level_json_f32(r.u32(at + 8)));
    return json_obj_with_value(std::move(o), "far_density", level_json_f32(r.u32(at + 12)));
}

// Combines two records of the same zone: the circle comes from its own 16-byte record and
// everything else from the 128-byte one. The caller must pair them by index, because nothing in
// here can tell a mismatch.
JsonValue fog_zone_json(const Record128& r, const formats::Record16& circle, uint64_t index) {
    JsonValue o = level_json_indexed(index);
    o = json_obj_with_value(std::move(o), "circle", level_json_record_floats(circle, 0, 4));
    o = json_obj_with_value(std::move(o), "inverse", level_json_record_rows(r, 0, 4));
    // Colours are shown as whole hex words, not split into channels.
    const std::array<uint32_t, 2> hero_color{r.u32(64), r.u32(68)};
    o = json_obj_with_value(std::move(o), "hero_color", hex_words_json(hero_color));
    // The widening to 64 bits keeps the sign, so a stored -1 stays -1.
    o = json_obj_with_value(std::move(o), "hero_light",
                            JsonValue(JsonArray{JsonValue(int64_t{r.i32(72)}), JsonValue(int64_t{r.i32(76)})}));
    o = json_obj_with_u32(std::move(o), "flags", r.u32(80));
    const std::array<uint32_t, 2> fog_color{r.u32(84), r.u32(88)};
    o = json_obj_with_value(std::move(o), "fog_color", hex_words_json(fog_color));
    // The second side starts 16 bytes after the first, at 108, and ends at 123, just before the
    // last word at 124.
    o = json_obj_with_value(std::move(o), "side", JsonValue(JsonArray{fog_side_json(r, 92), fog_side_json(r, 108)}));
    return json_obj_with_u32(std::move(o), "unused_7c", r.u32(124));
}

// The first three values are the position and the fourth is the yaw, all converted from stored
// bits without scaling.
JsonValue ship_json(const std::array<formats::Ps2Float, 4>& placement) {
    JsonValue o = json_obj_with_value(
        JsonValue::object(), "position",
        JsonValue(JsonArray{level_json_f32(placement[0].bits), level_json_f32(placement[1].bits),
                            level_json_f32(placement[2].bits)}));
    return json_obj_with_value(std::move(o), "yaw", level_json_f32(placement[3].bits));
}

// The sections do not depend on each other, so their order decides just the order of files and of
// skipped lines. Each one follows the same pattern: the read result lives in the if statement,
// where one branch moves out its error and the other uses its list.
XResult<void> export_level_json(const fs::path& data, ExportContext& ctx, uint32_t level) {
    const std::string source = level_folder_path(level, "gameplay_ntsc.bin");
    // Two digits at least: level 3 gives "levels/03/" and level 12 gives "levels/12/".
    const std::string dir = fmt::format("levels/{:02}/", level);
    QZ_TRY(ByteBuffer file, read_packed_archive_file(data, source));
    // A view of `file`, not a copy, so `file` has to stay alive and unchanged through all the
    // reads below.
    const Bytes g(file);
    auto write = [&](std::string_view name, const JsonValue& doc) {
        return write_json_file(ctx, dir + std::string(name), doc);
    };

    if (auto mobys = formats::read_moby_instance_records(g); !mobys) {
        note_skipped_section(ctx, source, "moby instances", std::move(mobys).error());
    } else {
        auto pvar_read = formats::read_all_pvar_blocks(g);
        // Instances are still written when the pvar blocks cannot be read: the empty list makes
        // each "pvar" null while "pvar_index" keeps its number.
        const formats::PvarBlocks pvars = pvar_read ? std::move(pvar_read).value() : formats::PvarBlocks{};
        JsonArray items;
        for (size_t k = 0; k < mobys->size(); ++k) items.push_back(moby_instance_json(mobys->at(k), k, pvars));
        QZ_CHECK(write("mobys.json",
                       table_document(source, "moby instances (gameplay +0x44)",
                                      "rotation: Euler radians, R = Rz\u00b7Ry\u00b7Rx; "
                                      "pvar: the instance's pvar block (hex)",
                                      std::move(items))));
    }

    // Shared by ties and shrubs, whose matrices both go through level_json_rows. Each inner array
    // is one column, so the x of the translation is found at matrix[3][0].
    static constexpr std::string_view kMatrixNote =
        "matrix: column-major matrix[col][row], translation in column 3; [3][3] as stored";
    if (auto ties = formats::read_tie_instances(g); !ties) {
        note_skipped_section(ctx, source, "tie instances", std::move(ties).error());
    } else {
        JsonArray items;
        for (size_t k = 0; k < ties->size(); ++k) items.push_back(tie_instance_json(ties->at(k), k));
        QZ_CHECK(write("ties.json",
                       table_document(source, "tie instances (gameplay +0x34)", kMatrixNote, std::move(items))));
    }

    if (auto shrubs = formats::read_shrub_instances(g); !shrubs) {
        note_skipped_section(ctx, source, "shrub instances", std::move(shrubs).error());
    } else {
        JsonArray items;
        for (size_t k = 0; k < shrubs->size(); ++k) items.push_back(shrub_instance_json(shrubs->at(k), k));
        QZ_CHECK(write("shrubs.json",
                       table_document(source, "shrub instances (gameplay +0x3c)", kMatrixNote, std::move(items))));
    }

    // One read feeds three files: volumes, paths and grind paths. If it fails, all three are left
    // out under the single label "volumes".
    if (auto shapes = formats::read_level_shapes(g); !shapes) {
        note_skipped_section(ctx, source, "volumes", std::move(shapes).error());
    } else {
        auto shape_list = [](const std::vector<formats::ShapeRecord>& list) {
            JsonArray a;
            a.reserve(list.size());
            for (const formats::ShapeRecord& r : list) a.push_back(volume_json(r));
            return JsonValue(std::move(a));
        };
        // These values belong to no single pill record, so they go into a flat list of their own
        // beside the pills.
        JsonArray tail;
        for (formats::Ps2Float f : shapes->pill_values) tail.push_back(level_json_f32(f.bits));
        // Built by hand because four lists stand side by side here, and table_document has room
        // for one list and one count.
        JsonValue vol = json_obj_with_str(JsonValue::object(), "source", source);
        // By this note the local point (1, 0, 0) lands on row0 + row3. Going back, the centre is
        // subtracted first and the inverse rows are applied after that.
        vol = json_obj_with_str(std::move(vol), "note",
                                "matrix: local \u2192 world, row-vector form (world = l.x\u00b7row0 + l.y\u00b7row1 + "
                                "l.z\u00b7row2 + row3); inverse: world \u2192 local rows applied to p \u2212 centre");
        vol = json_obj_with_value(std::move(vol), "cuboids", shape_list(shapes->cuboids));
        vol = json_obj_with_value(std::move(vol), "spheres", shape_list(shapes->spheres));
        vol = json_obj_with_value(std::move(vol), "cylinders", shape_list(shapes->cylinders));
        vol = json_obj_with_value(std::move(vol), "pills", shape_list(shapes->pills));
        vol = json_obj_with_value(std::move(vol), "pill_tail", JsonValue(std::move(tail)));
        QZ_CHECK(write("volumes.json", vol));
        JsonArray paths;
        for (size_t k = 0; k < shapes->paths.size(); ++k) paths.push_back(path_json(shapes->paths.at(k), k));
        QZ_CHECK(write("paths.json",
                       table_document(source, "paths (gameplay +0x70)", "points: x, y, z, w", std::move(paths))));
        JsonArray grind;
        // Grind paths are numbered from 0 on their own, apart from the paths above.
        for (size_t k = 0; k < shapes->grind_paths.size(); ++k)
            grind.push_back(grind_path_json(shapes->grind_paths.at(k), k));
        QZ_CHECK(write("grind_paths.json",
                       table_document(source, "grind paths (gameplay +0x74)", "points: x, y, z, w", std::move(grind))));
    }

    if (auto sounds = formats::read_sound_instances(g); !sounds) {
        note_skipped_section(ctx, source, "sound instances", std::move(sounds).error());
    } else {
        JsonArray items;
        for (size_t k = 0; k < sounds->size(); ++k) {
            const formats::SoundInstance& s = sounds->at(k);
            JsonValue pvar;
            // The lookup can come back empty in two ways, a failed read or no block for this
            // index, and both leave null. The double dereference first opens the result and then
            // the optional inside it.
            if (auto block = formats::read_pvar_block(g, s.pvar_index); block && block->has_value())
                pvar = bytes_to_hex(**block);
            items.push_back(sound_instance_json(s, k, std::move(pvar)));
        }
        QZ_CHECK(write("sound_instances.json",
                       table_document(source, "sound instances (gameplay +0x0c)",
                                      "o_class: 0 sphere, 1 box, 2 box one-shot, 3 reverb box, "
                                      "5 underwater loop, 6 music box",
                                      std::move(items))));
    }

    if (auto points = formats::read_env_sample_points(g); !points) {
        note_skipped_section(ctx, source, "env sample points", std::move(points).error());
    } else {
        JsonArray items;
        for (size_t k = 0; k < points->size(); ++k) items.push_back(env_sample_point_json(points->at(k), k));
        QZ_CHECK(write("env_sample_points.json",
                       table_document(source, "env sample points (gameplay +0x88)", "", std::move(items))));
    }

    if (auto fog = formats::read_fog_zones(g); !fog) {
        note_skipped_section(ctx, source, "fog zones", std::move(fog).error());
    } else {
        JsonArray items;
        // Zone k needs both record k and circle k. With 5 records and 4 circles, 4 zones are
        // written and "count" says 4; without the minimum, the loop would index past the shorter
        // list.
        const size_t n = std::min(fog->records.size(), fog->circles.size());
        for (size_t k = 0; k < n; ++k) items.push_back(fog_zone_json(fog->records.at(k), fog->circles.at(k), k));
        QZ_CHECK(write("fog_zones.json",
                       table_document(source, "environment transitions (gameplay +0x80)",
                                      "circle: x, y, z, r\u00b2; "
                                      "hero_light \u22121 already mapped to 0xb as the loader does",
                                      std::move(items))));
    }

    // Stays null when the settings cannot be read or hold no placement. Neither case adds a
    // skipped line, and level.json is still written with its "ship" key.
    JsonValue ship;
    if (auto settings = formats::read_level_settings_floats(g); settings && settings->has_value())
        ship = ship_json(**settings);
    JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
    doc = json_obj_with_u32(std::move(doc), "level", level);
    doc = json_obj_with_value(std::move(doc), "ship", std::move(ship));
    return write("level.json", doc);
}

}  // namespace qz::extract
