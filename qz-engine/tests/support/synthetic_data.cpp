/*
 * Turns a SyntheticLevelSpec into the bytes of a small game data folder that tests can load.
 * core_of builds a level's geometry, collision, textures, classes, sky and occlusion, and
 * gameplay_bytes its gameplay sections; first_game_level_files names and packs these and adds
 * overlay, HUD and map files, while write_second_game_folder lays the same two parts out in one
 * sector-aligned archive. The builders are tied by shared numbers: class ids, occlusion keys, GS
 * blocks and texture slots have to agree between them. Contents are computed from indices, so a
 * test can work out what it should read back. Both folder writers empty the root first, so extra
 * files must be added after them.
 */
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/hand_item_level.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "qz-formats/src/level/occlusion.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"
#include "qz-formats/tests/support/level_settings_writer.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine::test_support {

namespace fs = std::filesystem;
using namespace qz::formats::testing;
using formats::test::ByteWriter;
using formats::Record128;
using formats::Record16;
namespace wt = formats::world_test;

namespace {

// The light entries of the small fragment, chosen to take the bake's paths:
// a plain light word, blends of two records, and a word past the records.
// Bit 15 of each base colour makes the baked alpha 0x80 (opaque).
constexpr std::array<std::array<uint16_t, 4>, 4> kLightEntries = {{{1, 0x0101, 0x8040, 0x0010},
                                                                   {2, 0x0101, 0xa010, 0x00f0},
                                                                   {3, 0x0101, 0x8808, 0x0010},
                                                                   {4, 0x0101, 0xffff, 0x0000}}};

// One strip of `indices` (4 to 127 of them) with the texture record `record`,
// and the index list, as a level of detail's list carries them.
void put_strip(ByteWriter& list, std::span<const uint8_t> indices, uint8_t record) {
    ByteWriter strips, idx;
    // The count is stored less 128, which sets the byte's high bit: 4 indices give 0x84 and 127
    // give 0xff. The third byte is the record's offset in 16-byte units, and a texture record is
    // 80 bytes, so record 1 is at 5.
    strips.u8(uint8_t(int(indices.size()) - 128)).u8(0).u8(uint8_t(5 * record)).u8(0);
    // A zero entry closes the strip list.
    strips.u8(0).u8(0).u8(0).u8(0);
    for (uint8_t i : indices) idx.u8(i);
    // The unpack below counts groups of four bytes, so without the padding up to three trailing
    // indices would be dropped by the division.
    idx.align(4);
    wt::vif_unpack_at(list, 0xe, uint8_t(strips.size() / 4), 0x1c0, strips.bytes);
    wt::vif_unpack_at(list, 0xe, uint8_t(idx.size() / 4), 0x180, idx.bytes);
}


// The small fragment: a square of four positions (game x and y ±3 units
// around the sphere's centre, z from 0 to 0.75 above it), drawn at LOD 0
// with corners 0-3, at LOD 1 with corners 4-7 (each morph-linked through
// table 1 to corner k - 4) and at LOD 2 with corners 8-11 (8 and 9 through
// table 3 to corners 4 and 5, 10 and 11 through table 4 to corners 6 and 7).
wt::TfragSpec square_fragment(size_t i, bool damaged_strip, uint8_t damaged_lod) {
    wt::TfragSpec f;
    wt::TfragVuSpec vu;
    // Sizes of morph tables 1 to 4. They must match the tables unpacked below: four entries in
    // table 1, none in table 2, two each in tables 3 and 4.
    vu.morph_sizes = {4, 0, 2, 2};
    // The address of the group B corners, which corners_at(0x90, ...) fills below; the two have to
    // move together.
    vu.vertex_info_b = 0x90;
    ByteWriter common;
    wt::tfrag_vu_header(common, vu);
    ByteWriter positions;
    const int16_t corners[4][2] = {{-3072, -3072}, {3072, -3072}, {-3072, 3072}, {3072, 3072}};
    // Each corner is 0.25 units higher than the one before (0, 256, 512, 768 in 1/1024), so a
    // mixed-up corner shows in its height as well as its place.
    for (int k = 0; k < 4; ++k) positions.i16(corners[k][0]).i16(corners[k][1]).i16(int16_t(256 * k));
    wt::vif_unpack_at(common, 0x9, 4, 0x10, positions.bytes);
    // s and t in 1/4096: LOD 0 spans the texture once, LODs 1 and 2 twice.
    auto corners_at = [&](uint16_t address, int16_t span) {
        // Writes one group of four corners, eight bytes each: s, t, a word that counts down 6, 4,
        // 2, 0 and one that is twice the corner's position index. The three groups share the four
        // positions and differ in address and texture span.
        ByteWriter info;
        const int16_t st[4][2] = {{0, 0}, {span, 0}, {0, span}, {span, span}};
        for (int k = 0; k < 4; ++k) info.i16(st[k][0]).i16(st[k][1]).i16(int16_t(2 * (3 - k))).i16(int16_t(2 * k));
        wt::vif_unpack_at(common, 0xd, 4, address, info.bytes);
    };
    // The groups are numbered in this order by the strips: A is corners 0 to 3, B 4 to 7 and C 8
    // to 11.
    corners_at(0x80, 4096);  // group A
    corners_at(0x90, 8192);  // group B
    corners_at(0xa0, 8192);  // group C
    // Entry j of a table is the finer corner that its j-th morphing corner is linked to. Tables 3
    // and 4 have two real entries; the two zeros fill the four-byte group and lie outside the
    // sizes given in morph_sizes.
    const uint8_t table1[] = {0, 1, 2, 3}, table3[] = {4, 5, 0, 0}, table4[] = {6, 7, 0, 0};
    wt::vif_unpack_at(common, 0xe, 1, 0x200, table1);
    wt::vif_unpack_at(common, 0xe, 1, 0x220, table3);
    wt::vif_unpack_at(common, 0xe, 1, 0x230, table4);
    // Fragment i draws texture i: texture 0 repeats, texture 1 is clamped in s
    // (with TEX1's mip bits at 3); fragment 2's texture 2 is not in the level.
    const uint32_t tex1 = i == 1 ? 3u << 2 : 0u;
    const std::array<uint8_t, 80> record = tfrag_texture_record(int32_t(i), tex1, i == 1, false);
    // The record goes into the common list because the strips of all three levels of detail refer
    // to it.
    put_texture_records(common, std::span(&record, 1));
    f.lists[0] = common.bytes;
    ByteWriter lod2, lod1, lod0;
    const uint8_t lod0_idx[] = {0, 1, 2, 3}, lod1_idx[] = {4, 5, 6, 7}, lod2_idx[] = {8, 9, 10, 11};
    // Picks the texture record a strip names. The common list holds record 0 alone, so the 1
    // returned for fragment 1 at the chosen LOD makes that strip name a record that was not
    // written; the other strips get 0.
    const auto damaged = [&](uint8_t lod) { return damaged_strip && i == 1 && damaged_lod == lod ? 1 : 0; };
    put_strip(lod2, lod2_idx, damaged(2));
    put_strip(lod1, lod1_idx, damaged(1));
    put_strip(lod0, lod0_idx, damaged(0));
    // The lists run from coarse to fine: 1 is LOD 2, 2 is LOD 1 and 4 is LOD 0. List 3 is left as
    // the spec has it, here and in the larger fragments.
    f.lists[1] = lod2.bytes;
    f.lists[2] = lod1.bytes;
    f.lists[4] = lod0.bytes;
    f.rgba = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // One light entry per vertex: the table has four rows because the square has four corners.
    f.lights.assign(kLightEntries.begin(), kLightEntries.end());
    // Fragments stand 10 units apart along x. The positions above are relative to this origin, so
    // the cube below adds it back in.
    f.origin = {int32_t(10240 * i), 40960, 2048, 1};
    f.cube = tfrag_cube({int32_t(10240 * i) - 3072, 40960 - 3072, 2048}, {int32_t(10240 * i) + 3072, 40960 + 3072, 2048 + 768});
    // The link to the occlusion data: gameplay_bytes maps key i + 1 to mask bit 16 + i, so the two
    // formulas must change together.
    f.occlusion_key = uint8_t(i + 1);
    return f;
}

// A fragment with `vertices` colours and light entries that the bake
// replaces (the selector's high bit: each entry's own word), and its bounding
// sphere on a row along game x. The small one (4) is the square above; a
// larger one has its positions, corners and strips of up to 96 corners over
// them at LOD 0, over every second corner at LOD 1 and every fourth at LOD 2.
wt::TfragSpec fragment(size_t i, const SyntheticLevelSpec& spec) {
    // Outside the square, light records are chosen modulo `lights`, so directional_lights must not
    // be 0. It must not exceed 16 either, since a record index gets four bits of the light word.
    const size_t vertices = spec.tfrag_vertices, lights = spec.directional_lights;
    wt::TfragSpec f;
    if (vertices == 4) {
        f = square_fragment(i, spec.damaged_strip, spec.damaged_strip_lod);
    } else {
        ByteWriter common;
        wt::tfrag_vu_header(common, wt::TfragVuSpec{});
        // The vertex count and the strip indices are stored in single bytes, which limits a
        // fragment to 255 vertices.
        const auto n = uint8_t(vertices);
        ByteWriter positions, info;
        for (size_t v = 0; v < vertices; ++v) {
            // A grid twelve vertices wide with steps of 1/16 unit and uneven heights: vertex 13 is
            // at x 64, y 64 and z 481 % 256 = 225.
            positions.i16(int16_t(64 * (v % 12))).i16(int16_t(64 * (v / 12))).i16(int16_t((v * 37) % 256));
            info.i16(int16_t(v * 16)).i16(int16_t(v * 8)).i16(0).i16(int16_t(2 * v));
        }
        wt::vif_unpack_at(common, 0x9, n, 0x10, positions.bytes);
        wt::vif_unpack_at(common, 0xd, n, 0x80, info.bytes);
        // The max keeps the modulo defined for a level without textures, where each fragment then
        // names texture 0. Odd fragments clamp in s, so both wrap modes occur.
        const std::array<uint8_t, 80> record =
            tfrag_texture_record(int32_t(i % std::max<size_t>(spec.textures, 1)), 0, i % 2 == 1, false);
        put_texture_records(common, std::span(&record, 1));
        f.lists[0] = common.bytes;
        // Strips of at most 96 corners each, for every `step`-th corner.
        auto strips_over = [&](size_t step) {
            ByteWriter list, strips, indices;
            std::vector<uint8_t> chosen;
            // With 96 vertices a step of 4 chooses 24 corners, 2 chooses 48 and 1 chooses 96. The
            // indices point into the full vertex set, so the levels share positions and corners.
            for (size_t v = 0; v < vertices; v += step) chosen.push_back(uint8_t(v));
            for (size_t at = 0; at < chosen.size(); at += 96) {
                const size_t length = std::min<size_t>(96, chosen.size() - at);
                // The first strip has the high bit set, as in put_strip; a following one has its
                // plain length. For 100 corners the bytes are 0xe0 (96 - 128) and then 4.
                strips.u8(at == 0 ? uint8_t(int(length) - 128) : uint8_t(length)).u8(0).u8(0).u8(0);
            }
            // The zero entry that ends the strip list; it also keeps the list from being empty.
            strips.u8(0).u8(0).u8(0).u8(0);
            for (uint8_t c : chosen) indices.u8(c);
            // Padded because the count below is in groups of four bytes.
            indices.align(4);
            wt::vif_unpack_at(list, 0xe, uint8_t(strips.size() / 4), 0x1c0, strips.bytes);
            wt::vif_unpack_at(list, 0xe, uint8_t(indices.size() / 4), 0x180, indices.bytes);
            return list.bytes;
        };
        f.lists[1] = strips_over(4);
        f.lists[2] = strips_over(2);
        f.lists[4] = strips_over(1);
        for (size_t v = 0; v < vertices; ++v) {
            // Colours differ by vertex and fragment under a fixed top byte of 0x80: vertex 2 of
            // fragment 1 gets 0x80020407.
            f.rgba.push_back(0x80000000u | uint32_t(v * 0x010203u + i));
            // The first three words are replaced below. What survives from the table is the last
            // word of row 3, a zero, for the one vertex in four that does not blend.
            std::array<uint16_t, 4> e = kLightEntries[v % 4];
            e[0] = uint16_t(v);
            e[1] = uint16_t(((v * 7 + i) & 0xff) | ((v * 13 + 1) & 0xff) << 8);  // normal pair
            e[2] = uint16_t(0x8000 | ((v * 0x0421u + i) & 0x7fff));              // base colour, opaque
            if (v % 4 != 3) {  // three in four blend two records
                // The two records are picked by vertex and by vertex plus fragment, so
                // neighbouring fragments blend different pairs.
                const size_t a = v % lights, b = (v + i + 1) % lights;
                // The high byte is the blend weight, and the + 1 keeps it in 1 to 255. The low
                // byte holds the two record indices, four bits each: vertex 1 of fragment 0 with
                // two lights has a = 1, b = 0 and weight 6, which makes 0x0601.
                e[3] = uint16_t(((v * 5 + i) % 255 + 1) << 8 | b << 4 | a);
            }
            f.lights.push_back(e);
        }
        f.origin = {int32_t(10240 * i), 40960, 2048, 1};
        // The box must enclose the grid: twelve columns reach 704, the eight rows of 96 vertices
        // reach 448, and heights stay below 256.
        f.cube = tfrag_cube({int32_t(10240 * i), 40960, 2048}, {int32_t(10240 * i) + 768, 40960 + 512, 2048 + 256});
        f.occlusion_key = uint8_t(i + 1);
    }
    // Set after the branch, so that the square and the larger fragments are both rebaked from
    // their light entries.
    f.light_selector = 0x80;
    // Game units times 1024: centre (10 i, 40, 2), radius 5.
    f.bounds = std::array<float, 4>{10240.0f * float(i), 40960.0f, 2048.0f, 5120.0f};
    return f;
}

// Record 0 has one light straight down; the others (up to 12) two lights
// each, of other colours and directions.
std::vector<uint8_t> directional_lights_section(size_t count) {
    ByteWriter w;
    // A 16-byte header with the count, then records of 64 bytes, two lights of eight floats each.
    w.i32(int32_t(count)).zeros(12);
    for (float v : {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) w.f32(v);  // colour 1, direction 1
    // Record 0 has no second light; the zeros fill its place so that record 1 starts 64 bytes on.
    w.zeros(32);
    for (size_t r = 1; r < count; ++r) {
        // Makes the records differ by sixteenths: record 4 has t = 0.25 and a first colour of
        // 0.75, 0.25, 0.5. At record 12 the term 0.75 - t reaches 0, and beyond it a colour would
        // turn negative.
        const float t = float(r) / 16.0f;
        for (float v : {0.5f + t, 0.25f, 0.75f - t, 0.5f, t, 0.5f - t, 0.75f, 0.0f,                     // light 1
                        0.125f, 0.25f + t, 0.5f, 0.25f, -0.5f, 0.25f + t, -t, 0.0f})                  // light 2
            w.f32(v);
    }
    return w.bytes;
}

// Marks the first byte of the circles from 1 and that of the records from 0x40, so a test can tell
// whether a circle was paired with its own record: zone 2 has 3 in its circle and 0x42 in its
// record.
std::vector<uint8_t> fog_zones(size_t n) {
    std::vector<Record16> circles(n);
    std::vector<Record128> records(n);
    for (size_t i = 0; i < n; ++i) {
        circles[i].bytes[0] = uint8_t(i + 1);
        records[i].bytes[0] = uint8_t(0x40 + i);
    }
    return fog_zones_section(circles, records);
}

// Builds the unpacked gameplay file of either game from one spec. Sections for optional things are
// left out when the spec has none, so a test can also cover their absence. The second game keeps
// some sections under other header words, which the branches on first_game take care of.
std::vector<uint8_t> gameplay_bytes(const SyntheticLevelSpec& spec, bool first_game) {
    GameplayWriter g;
    LevelSettingsSpec s;
    s.background = spec.background;
    s.fog_colour = {spec.fog_colour[0], spec.fog_colour[1], spec.fog_colour[2]};
    s.fog_near = spec.fog_near;
    s.fog_far = spec.fog_far;
    s.fog_near_value = spec.fog_near_value;
    s.fog_far_value = spec.fog_far_value;
    s.death_height = spec.death_height;
    s.ship = spec.ship;
    s.ship_words = spec.ship_words;
    g.set_section("level_settings", level_settings_bytes(s));
    if (!spec.paths.empty()) g.set_section("paths", paths_section(spec.paths));
    g.set_section("directional_lights", directional_lights_section(spec.directional_lights));
    std::vector<TextEntry> english = {{1, 0, "Welcome"}};
    const std::vector<TextEntry> french = {{1, 0, "Bienvenue"}};
    // A non-zero count replaces "Welcome": 3 gives ids 1 to 3 with "Message 1" to "Message 3". The
    // French block keeps its single entry, so ids past 1 exist in English alone.
    if (spec.level_messages != 0) {
        english.clear();
        for (uint32_t k = 1; k <= spec.level_messages; ++k) english.push_back({k, 0, fmt::format("Message {}", k)});
    }
    g.set_section("help_us_english", text_block_bytes(english));
    g.set_section("help_french", text_block_bytes(french));
    if (first_game) {
        std::vector<std::array<uint32_t, 5>> lights(spec.point_lights, {1, 2, 3, 4, 5});
        g.set_section("point_lights", point_lights_section(lights));
        g.set_section("env_transitions", fog_zones(spec.fog_zones));
    }
    if (first_game && spec.occlusion) {
        // Fragment i (its key i + 1) owns mask bit 16 + i.
        std::vector<formats::Record8> pairs(spec.tfrags);
        // Each pair is the mask bit and then the key: fragment 1 gives 17 and 2. Bit 17 is the one
        // that occlusion_masks clears in its second mask.
        for (size_t i = 0; i < pairs.size(); ++i) {
            ByteWriter w;
            w.i32(int32_t(16 + i)).i32(int32_t(i + 1));
            std::copy(w.bytes.begin(), w.bytes.end(), pairs[i].bytes.begin());
        }
        g.set_section("occlusion_mappings", occlusion_mappings_section(pairs, {}, {}));
    }
    if (first_game && spec.ties) {
        std::vector<uint8_t> records;
        for (size_t i = 0; i < spec.ties; ++i) {
            // No rotation or scaling, and the translation in the last row: tie 1 is at (20, 36,
            // 2.5). The spacing of 8 leaves a gap of 2 between squares 6 units wide.
            std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20.0f, 28.0f + 8.0f * float(i), 2.5f, 1};
            auto r = wt::tie_instance_record(42, m, 0, 0xffff);
            // Instance 1 gets a draw word of 0 and the others 100, so both cases occur once there
            // are two ties. It is written low byte first over bytes 4 to 7 of the finished record.
            const uint32_t draw = i == 1 ? 0 : 100;
            for (size_t k = 0; k < 4; ++k) r[4 + k] = uint8_t(draw >> (8 * k));
            records.insert(records.end(), r.begin(), r.end());
        }
        g.set_section("tie_instances", wt::counted_section(uint32_t(spec.ties), records));
    }
    if (!first_game && spec.ties) {
        // 96-byte records: the first 80 bytes of the first game's, the light word, an id, two zero words.
        ByteWriter w;
        // The same 16-byte header as a counted section, written by hand because the records that
        // follow are put together here.
        w.u32(uint32_t(spec.ties)).zeros(12);
        for (size_t i = 0; i < spec.ties; ++i) {
            std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20.0f, 28.0f + 8.0f * float(i), 2.5f, 1};
            auto r = wt::tie_instance_record(42, m, 0);
            const uint32_t draw = i == 1 ? 0 : 100;
            for (size_t k = 0; k < 4; ++k) r[4 + k] = uint8_t(draw >> (8 * k));
            w.raw(std::span(r).first(80));
            // These four words bring the 80 bytes to 96. The id starts at 700, so tie 1 can be
            // recognised by 701.
            w.u32(0).i32(int32_t(700 + i)).u32(0).u32(0);
        }
        g.set_section("tie_instances", w.bytes);
    }
    if (!first_game && spec.shrubs) {
        std::vector<uint8_t> records;
        for (size_t i = 0; i < spec.shrubs; ++i) {
            // Shrubs line up at x = 0 with the spacing of the ties, which stand at x = 20, so the
            // two rows do not overlap.
            std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0f, 28.0f + 8.0f * float(i), 2.5f, 1};
            const auto r = wt::shrub_instance_record(43, m, {0x40, 0x50, 0x60}, 0xffff);
            records.insert(records.end(), r.begin(), r.end());
        }
        // The second game's shrub instances have the header word the first game gives its moby classes.
        const uint32_t at = g.set_section("shrub_instances", wt::counted_section(uint32_t(spec.shrubs), records));
        // set_section has entered the offset under the first game's name. It is cleared there and
        // entered under the other word, so that the section is found in one place.
        g.set_word("shrub_instances", 0);
        g.set_word("moby_classes", at);
    }
    if (first_game && spec.shrubs) {
        std::vector<uint8_t> records;
        for (size_t i = 0; i < spec.shrubs; ++i) {
            std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0f, 28.0f + 8.0f * float(i), 2.5f, 1};
            const auto r = wt::shrub_instance_record(43, m, {0x40, 0x50, 0x60}, 0xffff);
            records.insert(records.end(), r.begin(), r.end());
        }
        g.set_section("shrub_instances", wt::counted_section(uint32_t(spec.shrubs), records));
    }
    // Placed mobys take precedence: when there are any, the plain count in moby_instances is
    // ignored.
    if (!spec.placed_mobys.empty()) {
        std::vector<MobyInstanceFields> mobys;
        for (const SyntheticMoby& p : spec.placed_mobys) {
            MobyInstanceFields m;
            m.class_id = p.class_id;
            m.rule_flags = p.rule_flags;
            m.instance_id = p.spawn_id;
            m.slot_key = p.mission;
            m.first_value = p.count;
            m.second_value = p.second_count;
            m.pvar_index = p.pvar;
            m.talk_slot = p.talk_slot;
            m.position = p.position;
            m.scale = p.scale;
            // The yaw is a turn about z; the other two angles stay 0.
            m.rotation = {0.0f, 0.0f, p.yaw};
            m.draw_distance = p.draw_distance;
            mobys.push_back(m);
        }
        if (first_game)
            g.set_section("moby_instances", moby_instances_section(mobys));
        else  // the second game's moby instances have the header word of the first game's shared data
            g.set_section("shared_data", formats::testing::kep2_moby_instances_section(mobys));
        // Private variable blocks are written along with placed mobys, whose pvar_index points
        // into them; -1 is used for a moby without a block.
        if (!spec.pvar_blocks.empty()) set_pvar_sections(g, spec.pvar_blocks);
    } else if (spec.moby_instances) {
        std::vector<MobyInstanceFields> mobys(spec.moby_instances);
        // Filler instances that can be told apart by index: number 3 has slot key 0x1234, instance
        // id 3 and first value 9.
        for (size_t i = 0; i < mobys.size(); ++i) {
            mobys[i].slot_key = i % 2 ? 0x1234 : 7;
            mobys[i].instance_id = int32_t(i);
            mobys[i].first_value = int32_t(i * 3);
        }
        g.set_section("moby_instances", moby_instances_section(mobys));
    }
    // The second game's placed mobys are already stored under this name, so a spec for that game
    // should use either placed_mobys or shared_data, not both.
    if (!spec.shared_data.empty()) g.set_section("shared_data", shared_data_section(spec.shared_data, {}));
    if (spec.camera_records) {
        std::vector<std::array<uint32_t, 8>> cameras(spec.camera_records);
        // Cameras are numbered from 17 in their first word, so camera 2 begins with 19.
        for (size_t k = 0; k < cameras.size(); ++k)
            cameras[k] = {17 + static_cast<uint32_t>(k), 0, 0, 0, 0, 0, 0, 0xffffffffu};
        g.set_section("cameras", cameras_section(cameras));
    }
    // Runs after the sections above are in place, so a test can change or replace any of them
    // before the file is put together.
    if (spec.edit_gameplay) spec.edit_gameplay(g);
    return g.bytes();
}

// A floor of two cells, a grid of n x n cells, or a block without a mesh.
std::vector<uint8_t> collision(const SyntheticLevelSpec& spec) {
    // A ready-made block wins over the other settings; then comes the choice between no mesh, the
    // small floor and the grid.
    if (!spec.collision_block.empty()) return spec.collision_block;
    if (!spec.collision) return std::vector<uint8_t>(16, 0);
    // Cells are 4 units wide and vertex offsets are sixteenths of a unit from the cell's centre,
    // so ±32 reaches the edges: cell 1 has its centre at x = 6 and covers 4 to 8.
    std::vector<CollisionCellSpec> cells;
    if (spec.collision_grid == 0) {
        // x 0..8, y 0..4 at z 2: quads clockwise from above, so that their
        // normals point up, of surface id 10 (plain ground).
        for (int16_t x : {0, 1})
            cells.push_back({x, 0, 0,
                             {pack_collision_vertex(-32, -32, 0), pack_collision_vertex(-32, 32, 0),
                              pack_collision_vertex(32, 32, 0), pack_collision_vertex(32, -32, 0)},
                             {{0, 1, 2, 10}},
                             {3}});
        return collision_block(collision_mesh(cells));
    }
    const auto n = int16_t(spec.collision_grid);
    for (int16_t y = 0; y < n; ++y)
        for (int16_t x = 0; x < n; ++x) {
            CollisionCellSpec c{x, y, 0, {}, {}, {}};
            // Nine vertices per cell in rows of three, so vertex 3 r + k is in row r and column k.
            // The heights vary from 0 to 7 with the cell and the vertex.
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t k = 0; k < 3; ++k) c.vertices.push_back(pack_collision_vertex(32 * k - 32, 32 * r - 32, (x + y + r + k) % 8));
            for (uint8_t r = 0; r < 2; ++r)
                for (uint8_t k = 0; k < 2; ++k) {
                    // The quad's lowest vertex index. With r = 1 and k = 1 it is 4, and the quad
                    // is 4, 5, 8 and 7, the last of which goes into the separate quads list.
                    const auto a = uint8_t(3 * r + k);
                    // The fourth value is the surface id, which runs through 1 to 4 along the
                    // cells' diagonals.
                    c.faces.push_back({a, uint8_t(a + 1), uint8_t(a + 4), uint8_t(1 + (x + y) % 4)});
                    c.quads.push_back(uint8_t(a + 3));
                }
            cells.push_back(std::move(c));
        }
    return collision_block(collision_mesh(cells));
}

// The three blobs of a level's core, as core_of returns them. `data` is unpacked here; the callers
// that write it to a folder pack it, while first_game_level_plain hands it on as it is.
struct Core {
    std::vector<uint8_t> index, data, gs_ram;
};

// The occlusion masks: 0 sees everything, 1 hides fragment 1 (mask bit 17).
std::vector<formats::OcclusionMask> occlusion_masks() {
    formats::OcclusionMask all, no_fragment_1;
    all.fill(0xff);
    no_fragment_1 = all;
    // Bit 17 is bit 1 of byte 2 (2 * 8 + 1), the bit that gameplay_bytes gives to fragment 1.
    no_fragment_1[2] = uint8_t(~0x02);
    return {all, no_fragment_1};
}

// A texture's pixels: gradients with a little noise, as packed as painted pixels are.
std::vector<uint8_t> texture_pixels(size_t t, size_t side) {
    std::vector<uint8_t> pixels(side * side);
    // Textures of side 4 get values that can be read off directly: texture 2 holds 32 to 47 in
    // order.
    if (side == 4) {
        for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t(t * 16 + p);
        return pixels;
    }
    // The + 1 gives texture 0 a seed other than 0; a xorshift generator that starts at 0 yields
    // nothing but zeros.
    uint32_t noise = uint32_t(t) * 2654435761u + 1;
    for (size_t p = 0; p < pixels.size(); ++p) {
        noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
        // The gradient rises by one every two texels, and three bits of noise are laid over it.
        // Nothing random enters, so the same texture number gives the same pixels in each run.
        pixels[p] = uint8_t((p % side + p / side) / 2 + t + (noise & 7));
    }
    return pixels;
}

// Every second pixel of every second row.
std::vector<uint8_t> halved(const std::vector<uint8_t>& pixels, size_t side) {
    // Expects side * side pixels. For side 4 it keeps texels 0, 2, 8 and 10.
    std::vector<uint8_t> out;
    for (size_t y = 0; y < side; y += 2)
        for (size_t x = 0; x < side; x += 2) out.push_back(pixels[y * side + x]);
    return out;
}

// The flat square of the synthetic ties: four dinky vertices at (±3, ±3,
// 0.5) in one strip, at scale 1024 (one unit per step).
std::vector<uint8_t> tie_class_bytes(const SyntheticLevelSpec& spec, bool packed) {
    // Has the packet builder lay out four vertices, then overwrites their positions in the
    // finished bytes. The packet must be patched before it is copied into the class spec.
    wt::TiePacketSpec p;
    p.dinky_single = 4;
    p.strips = {{{0, 1, 2, 3}, 0, 0}};
    wt::BuiltTiePacket packet = wt::build_tie_packet(p);
    // Where the vertices start in the packet, in units of 16 bytes.
    const size_t vq = packet.header[8];
    const int16_t corners[4][3] = {{-3, -3, 0}, {3, -3, 0}, {-3, 3, 0}, {3, 3, 0}};
    for (size_t v = 0; v < 4; ++v)
        for (size_t k = 0; k < 3; ++k) {
            const uint16_t c = static_cast<uint16_t>(corners[v][k]);
            // A vertex takes 16 bytes and begins with x, y and z as 16-bit words, low byte first;
            // the rest of it is left as the builder made it.
            packet.bytes[16 * vq + 16 * v + 2 * k] = uint8_t(c);
            packet.bytes[16 * vq + 16 * v + 2 * k + 1] = uint8_t(c >> 8);
        }
    wt::TieClassSpec c;
    c.packed = packed;
    c.lods[0] = {packet};
    c.ad_gifs = 1;
    c.scale = 1024.0f;
    c.bsphere = {0, 0, 0, 5};
    std::vector<uint8_t> bytes = wt::build_tie_class(c);
    // The three distances go in as floats at bytes 16, 20 and 24 of the class header.
    const float distances[3] = {100.0f, 200.0f, 300.0f};
    for (size_t k = 0; k < 3; ++k) {
        const uint32_t b = std::bit_cast<uint32_t>(distances[k]);
        for (size_t i = 0; i < 4; ++i) bytes[16 + 4 * k + i] = uint8_t(b >> (8 * i));
    }
    // Cuts the class off inside its header. This has to come last, because the distances above are
    // written past byte 8.
    if (spec.damaged_tie_class) bytes.resize(8);
    return bytes;
}

// The synthetic shrub class: one packet of six vertices, a billboard whose
// fade distance is 4, width 4, height 6 and lift 0, and (at scale 1024, one
// unit per step) a sphere of radius 4 whose centre lies 3 units above the
// instance (the sphere is in steps).
std::vector<uint8_t> shrub_class_bytes() {
    wt::ShrubClassSpec c;
    c.packets = {wt::shrub_vif_list(wt::shrub_input({{4, 6, 0, true}}))};
    c.billboard = true;
    c.scale = 1024.0f;
    // The sphere is stored before scaling, hence the division: 3 / 1024 at scale 1024 is 3 units.
    c.bsphere = {0, 0, 3.0f / 1024.0f, 4.0f / 1024.0f};
    std::vector<uint8_t> bytes = wt::build_shrub_class(c);
    // The class header holds the offset of its billboard data at byte 28; it is read back because
    // the builder decides where that data goes.
    const uint32_t at = uint32_t(bytes[28]) | uint32_t(bytes[29]) << 8 | uint32_t(bytes[30]) << 16 |
                        uint32_t(bytes[31]) << 24;
    // Fade distance, width and height as floats. The zeros need no conversion, since 0.0f has the
    // same bits.
    const uint32_t words[5] = {std::bit_cast<uint32_t>(4.0f), std::bit_cast<uint32_t>(4.0f),
                               std::bit_cast<uint32_t>(6.0f), 0, 0};
    for (size_t k = 0; k < 5; ++k)
        for (size_t i = 0; i < 4; ++i) bytes[at + 4 * k + i] = uint8_t(words[k] >> (8 * i));
    return bytes;
}

// The GS block of the shrub billboard's 8 x 8 indices (colour 200 of the
// opaque palette).
constexpr uint16_t kBillboardBlock = 200;

wt::SkySpec sky_spec_of() {
    wt::SkySpec s;
    // Three equal 2 x 2 textures, red and green in a chequered pattern.
    for (int k = 0; k < 3; ++k) {
        std::vector<Rgba> colours(2);
        colours[0] = {255, 0, 0, 0x80};
        colours[1] = {0, 200, 0, 0x80};
        s.textures.push_back({2, 2, {0, 1, 1, 0}, console_palette(colours)});
    }
    // Octahedron corners: +x, -x, +y, -y, +z, -z.
    const int16_t r = 1000;
    wt::SkyClusterSpec dome;
    dome.vertices = {{r, 0, 0, 0x80}, {-r, 0, 0, 0x80}, {0, r, 0, 0x80}, {0, -r, 0, 0x80}, {0, 0, r, 0x80}, {0, 0, -r, 0x80}};
    // One colour word per vertex, in the order of the corners above; +x and -x share theirs.
    dome.entries = {0x80905030, 0x80905030, 0x80a06030, 0x80804020, 0x80c08040, 0x80402010};
    for (uint8_t x : {0, 1})
        for (uint8_t y : {2, 3})
            for (uint8_t z : {4, 5}) dome.faces.push_back({x, y, z, 0});
    // The second shell reuses the dome's vertices but has a single face, +x, +y, -z, and other
    // words per vertex, made of halves that are 0 or 0x1000.
    wt::SkyClusterSpec front = dome;
    front.entries = {0, 0x1000, 0x10000000, 0, 0, 0x10001000};
    front.faces = {{0, 2, 5, 0}};
    s.shells = {{1, {dome}}, {0, {front}}};
    return s;
}

// The sky block, with `records` star records (record k: bytes 32 k + i of
// value k + i) after it.
std::vector<uint8_t> sky_block(size_t records) {
    std::vector<uint8_t> block = wt::build_sky(sky_spec_of());
    if (records == 0) return block;
    // Rounds up to 16 bytes so that the star records start aligned; a block of 100 bytes grows to
    // 112.
    block.resize((block.size() + 15) / 16 * 16);
    const uint32_t at = uint32_t(block.size());
    for (size_t k = 0; k < records; ++k)
        for (size_t i = 0; i < 32; ++i) block.push_back(uint8_t(k + i));
    // The header is filled in last, once the offset is known: the record count at bytes 10 and 11
    // and the offset of the records at 28, both low byte first.
    block[10] = uint8_t(records);
    block[11] = uint8_t(records >> 8);
    for (size_t i = 0; i < 4; ++i) block[28 + i] = uint8_t(at >> (8 * i));
    return block;
}

// The second game's tie classes are of the packed layout.
// The packet with its one triangle drawing texture slot `slot` (the index
// stream switches to the ad-gif block's texture before its first index).
formats::test::PacketSpec with_texture_slot(formats::test::PacketSpec p, uint32_t slot) {
    // Replaces the packet's whole command list, keeping the other fields. Metal packets go without
    // the texture coordinates.
    ByteWriter w;
    if (!p.metal) formats::test::vif_st(w, {{0, 0}, {1, 0}, {0, 1}});
    formats::test::vif_indices(w, 1, {0, 2, 3, 1, 2, 3, 0});
    formats::test::vif_adgif(w, {slot}, {0});
    p.vif = w.bytes;
    return p;
}

// Packs four signed words low byte first; going through uint32_t keeps negative values exact, so
// -1 becomes four 0xff bytes.
Record16 bank_record(int32_t a, int32_t b, int32_t c, int32_t d) {
    Record16 r;
    const int32_t words[4] = {a, b, c, d};
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 4; ++i) r.bytes[4 * k + i] = static_cast<uint8_t>(static_cast<uint32_t>(words[k]) >> (8 * i));
    return r;
}

void add_particle_banks(CoreWriter& core) {
    std::vector<Rgba> colours(3);
    colours[1] = {0, 0, 255, 0x80};
    colours[2] = {255, 0, 0, 0x40};
    // A palette of 256 four-byte colours takes the first 1024 bytes, which is why the pictures
    // start at 1024.
    std::vector<uint8_t> bank = formats::testing::console_palette(colours);
    for (uint8_t p : {1, 2, 2, 1, 2, 1, 1, 2}) bank.push_back(p);  // two 2 x 2 pictures at 1024 and 1028
    core.set_block(CoreBlockField::PartBank, bank);
    core.set_block(CoreBlockField::FxBank, bank);
    // A part record holds palette offset, 0, picture offset and side; the fx records below hold
    // palette offset, picture offset, width and height.
    core.part_textures = {bank_record(0, 0, 1024, 2)};
    // The middle record, with -1 offsets and no size, is an empty entry, so the second picture has
    // index 2 rather than 1.
    core.fx_textures = {bank_record(0, 1024, 2, 2), bank_record(-1, -1, 0, 0), bank_record(0, 1028, 2, 2)};
    // Two definitions: offsets 0 and 8 into an 8-byte blob.
    core.part_defs = {2, 0, 0, 0, 0x44, 0, 0, 0, 24, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                      1, 2, 3, 4, 5, 6, 7, 8};
}

// Two part textures of 32 x 32 and 64 x 64 texels, after the banks' 2 x 2
// pictures: palette 1 (at 1032) has alphas 0x80, 127, 64 and 1, which
// decode to 255, 254, 128 and 2; texel i takes entry i % 4.
void add_particle_array_banks(CoreWriter& core) {
    // Must run after add_particle_banks. It repeats that bank's first 1032 bytes, so the fx
    // records made there still point at the same pictures once the longer bank takes its place.
    std::vector<Rgba> colours(3);
    colours[1] = {0, 0, 255, 0x80};
    colours[2] = {255, 0, 0, 0x40};
    std::vector<uint8_t> bank = formats::testing::console_palette(colours);
    for (uint8_t p : {1, 2, 2, 1, 2, 1, 1, 2}) bank.push_back(p);
    const int32_t palette = int32_t(bank.size());
    const std::vector<Rgba> cycle = {{200, 100, 50, 0x80}, {10, 20, 30, 127}, {90, 80, 70, 64}, {1, 2, 3, 1}};
    const std::vector<uint8_t> second = formats::testing::console_palette(cycle);
    bank.insert(bank.end(), second.begin(), second.end());
    std::vector<Record16> parts;
    for (int32_t side : {32, 64}) {
        // The offset is taken before the texels are added: the palette ends at 2056, where the
        // 32-texel picture starts, and the 64-texel one follows at 3080.
        parts.push_back(bank_record(palette, 0, int32_t(bank.size()), side));
        for (int32_t i = 0; i < side * side; ++i) bank.push_back(uint8_t(i % 4));
    }
    core.set_block(CoreBlockField::PartBank, bank);
    core.set_block(CoreBlockField::FxBank, bank);
    // The part list is replaced, while the fx list gains a fourth entry that shares the picture at
    // 1028.
    core.part_textures = parts;
    core.fx_textures.push_back(bank_record(0, 1028, 2, 2));
}

// Builds a level's core for either game; first_game selects the layout of the tie and moby
// classes. The class ids used here, 42 for ties and 43 for shrubs, are the ones gameplay_bytes
// puts in its instances.
Core core_of(const SyntheticLevelSpec& spec, bool first_game = true) {
    CoreWriter core;
    std::vector<wt::TfragSpec> fragments;
    // Fragments given in full by the test replace the generated ones, and spec.tfrags is then not
    // used here.
    if (!spec.tfrag_specs.empty()) fragments = spec.tfrag_specs;
    else
        for (size_t i = 0; i < spec.tfrags; ++i) fragments.push_back(fragment(i, spec));
    core.set_block(CoreBlockField::Tfrags, wt::build_tfrag_block(fragments, spec.lod_scale));
    core.set_block(CoreBlockField::Collision, collision(spec));
    // Palettes at GS blocks 2 (opaque) and 6 (alphas 0, 0x40, 0x60, 0x80 by
    // the index's low bits); mip levels 2 and 3 from block 16 on.
    constexpr uint16_t kOpaquePalette = 2, kTranslucentPalette = 6;
    GsRamWriter gs;
    std::vector<Rgba> opaque(256), translucent(256);
    const uint8_t alphas[] = {0, 0x40, 0x60, 0x80};
    for (size_t c = 0; c < 256; ++c) {
        opaque[c] = {uint8_t(c), uint8_t(255 - c), 0x40, 0x80};
        translucent[c] = {uint8_t(c), uint8_t(255 - c), 0x40, alphas[c & 3]};
    }
    gs.put_block(kOpaquePalette, console_palette(opaque));
    gs.put_block(kTranslucentPalette, console_palette(translucent));
    // GS blocks are 256 bytes and a palette takes four, so the palettes at 2, 6 and 10 end before
    // block 14. Mip levels grow upwards from 16 and must stay below the shrub billboard's block
    // when there are shrubs.
    uint32_t next_block = 16;
    // Starts with 16 bytes of its own, so the first texture is at offset 16 and not 0.
    ByteBuilder textures(16);
    const size_t side = spec.texture_side;
    for (size_t t = 0; t < spec.textures; ++t) {
        // The last listed count applies to the textures beyond the list: {3, 1} gives texture 0
        // three levels and the others one.
        const uint16_t mips = spec.texture_mips.empty() ? 1 : spec.texture_mips[std::min(t, spec.texture_mips.size() - 1)];
        std::vector<std::vector<uint8_t>> levels{texture_pixels(t, side)};
        // The base shifts the palette indices, wrapping at 256. It is added before the mip levels
        // are derived, so they carry it too.
        if (t < spec.texture_bases.size())
            for (uint8_t& p : levels[0]) p = uint8_t(p + spec.texture_bases[t]);
        for (uint16_t k = 1; k < mips; ++k) levels.push_back(halved(levels.back(), side >> (k - 1)));
        const int32_t at = int32_t(textures.add_bytes(levels[0]));
        // Levels 0 and 1 are stored back to back in the core's texture block; levels from 2 on go
        // to GS memory.
        if (mips > 1) textures.add_bytes(levels[1]);
        // 0x8000 stands for a level that is not there. There are two places, for levels 2 and 3,
        // so a texture can have at most four levels.
        std::array<uint16_t, 2> gs_blocks{0x8000, 0x8000};
        for (uint16_t k = 2; k < mips; ++k) {
            gs_blocks[k - 2] = uint16_t(next_block);
            gs.put_block(next_block, levels[k]);
            // Rounded up to whole blocks: a 4 x 4 level still takes one, and a 32 x 32 level takes
            // four.
            next_block += uint32_t((levels[k].size() + 255) / 256);
        }
        textures.align(16);
        // Texture 1 gets the palette with varying alpha; the others are opaque.
        core.add_texture(TextureList::Tfrag,
                         texture_entry(at, int16_t(side), int16_t(side), mips,
                                       int16_t(t == 1 ? kTranslucentPalette : kOpaquePalette), gs_blocks[0], gs_blocks[1]));
        // The tie and shrub textures are further entries for texture 0's pixels, so a level with
        // ties or shrubs needs at least one texture.
        if (t == 0 && spec.ties)
            core.add_texture(TextureList::Tie, texture_entry(at, int16_t(side), int16_t(side), mips, kOpaquePalette,
                                                             gs_blocks[0], gs_blocks[1]));
        if (t == 0 && spec.shrubs)
            core.add_texture(TextureList::Shrub, texture_entry(at, int16_t(side), int16_t(side), mips, kOpaquePalette,
                                                               gs_blocks[0], gs_blocks[1]));
    }
    // The moby textures: one palette entry each, at GS block 10.
    if (!spec.moby_texture_colours.empty()) {
        constexpr uint16_t kMobyPalette = 10;
        std::vector<Rgba> colours;
        for (const auto& c : spec.moby_texture_colours) colours.push_back({c[0], c[1], c[2], 0x80});
        gs.put_block(kMobyPalette, console_palette(colours));
        for (size_t k = 0; k < colours.size(); ++k) {
            // Texture k is 8 x 8 texels of index k, so it shows colour k of the spec as one flat
            // colour.
            const int32_t at = int32_t(textures.add_bytes(std::vector<uint8_t>(64, uint8_t(k))));
            textures.align(16);
            core.add_texture(TextureList::Moby, texture_entry(at, 8, 8, 1, kMobyPalette));
        }
    }
    // Has to wait until the moby textures are added, as they share this buffer.
    core.set_block(CoreBlockField::Textures, textures.bytes());
    if (spec.ties) core.add_tie_class(42, tie_class_bytes(spec, !first_game));
    if (spec.shrubs) {
        core.add_shrub_class(43, shrub_class_bytes(),
                             billboard_entry(8, 8, 1, kOpaquePalette, {kBillboardBlock, 0x8000, 0x8000, 0x8000}));
        // Bytes 16 to 31 are the class's texture slots. They are set to 255, meaning no texture,
        // apart from slot 0, which names shrub texture 0.
        auto& entry = core.shrub_classes.back().bytes;
        std::fill(entry.begin() + 16, entry.begin() + 32, 255);
        entry[16] = 0;
        gs.put_block(kBillboardBlock, std::vector<uint8_t>(64, 200));
    }
    if (spec.sky) core.set_block(CoreBlockField::Sky, sky_block(spec.sky_star_records));
    if (spec.occlusion) {
        const formats::OcclusionCell cells[] = {{2, 8, 1, 0}, {2, 5, 5, 1}};
        std::vector<uint8_t> block = occlusion_block_bytes(cells, occlusion_masks());
        // Sets the block's first word to 8 in place of its real value; the comma keeps both steps
        // under the condition.
        if (spec.damaged_occlusion) std::fill(block.begin(), block.begin() + 4, 0), block[0] = 8;
        core.set_block(CoreBlockField::Occlusion, block);
        std::array<formats::OcclusionMask, 8> octants;
        // The octant masks have all bits set, so they hide no fragment.
        for (auto& m : octants) m.fill(0xff);
        // Word 168 of the core header receives the offset that add_data returns for the octant
        // block.
        core.set_word(168, core.add_data(octant_block_bytes(10.0f, 40.0f, 2.0f, 0, octants)));
    }
    core.add_moby_class(7, {});
    core.add_moby_class(0x1234, {});
    // The classes of the placed mobys, each one single-joint packet at class scale 1.
    {
        // Several mobys may share a class, which must still be added once; the ids are kept in
        // order of first appearance.
        std::vector<int32_t> placed_classes;
        for (const SyntheticMoby& p : spec.placed_mobys)
            if (std::find(placed_classes.begin(), placed_classes.end(), p.class_id) == placed_classes.end())
                placed_classes.push_back(p.class_id);
        for (int32_t id : placed_classes) {
            formats::test::ClassSpec c;
            c.second_game = !first_game;
            c.group0 = {formats::test::single_joint_packet(1)};
            // Gives the hero's class a second high-detail packet, a low-detail group and a metal
            // packet, with slots that are not plain textures.
            if (id == 0 && spec.hero_low_and_metal) {
                c.group0.push_back(with_texture_slot(formats::test::single_joint_packet(1), 1));
                c.group1 = {formats::test::single_joint_packet(1)};
                c.metal = {with_texture_slot(formats::test::metal_packet(1), 0xFFFFFFFEu)};
            }
            if (id == 0 && spec.hand_items) {
                // List n holds joint n in its first part and n twice in its second. There are
                // seven lists with attached items and three without.
                for (uint8_t n = 0; n < (spec.attached_items ? 7 : 3); ++n) c.joint_lists.push_back({{n}, {n, n}});
                c.collision = std::vector<uint8_t>(16, 0);  // an empty blob
            }
            const auto one = std::bit_cast<std::array<uint8_t, 4>>(1.0f);
            // Writes the class scale of 1.0 into the header as raw float bytes.
            std::copy(one.begin(), one.end(), c.header_extra.begin() + 36);
            // A block supplied by the test replaces the encoded class, and the `continue` also
            // skips the slot change made to the hero's class below.
            if (const auto own = spec.class_blocks.find(id); own != spec.class_blocks.end()) {
                core.add_moby_class(id, own->second);
                continue;
            }
            core.add_moby_class(id, formats::test::encode_class(c));
            // Texture slot 1 of the hero's class names no texture.
            if (id == 0 && spec.hero_low_and_metal) core.moby_classes.back().bytes[16 + 1] = 255;
        }
        if (spec.hand_items) {
            // The wrench's gadget class, packed in the core's gadget table.
            const auto own = spec.class_blocks.find(71);
            const std::vector<uint8_t> plain = own != spec.class_blocks.end() ? own->second : class_block_with(0, 2);
            core.add_moby_class(71, plain);
            // The same bytes are entered as a moby class and as a packed gadget, so both ways of
            // finding the class give the same result.
            add_packed_gadget(core, 71, plain);
            if (spec.attached_items) {
                core.add_moby_class(192, class_block_with(0, 1));
                add_packed_gadget(core, 192, class_block_with(0, 1));
                // These two are added as moby classes alone, with no entry in the gadget table.
                core.add_moby_class(607, class_block_with(0, 1));
                core.add_moby_class(601, class_block_with(7, 1));
            }
        }
    }
    if (spec.particle_banks) add_particle_banks(core);
    if (spec.particle_banks && spec.particle_array_banks) add_particle_array_banks(core);
    // The last change before the core is turned into bytes. The hook reaches the core writer but
    // not the GS memory.
    if (spec.edit_core) spec.edit_core(core);
    return {core.index(), core.data(), gs.bytes()};
}

// The description file the extractor writes, with the disc's serial as it
// names the boot executable.
std::string extract_info(const std::string& game, const std::string& disc) {
    // The doubled braces are fmt's escape for single ones in the JSON.
    return fmt::format(R"({{"game":"{}","disc":"{}","data_format":1,"extractor_version":"0.3.9",)"
                       R"("ntsc_only":true,"files":7,"bytes":123456,"written_by":"quelm-demo-folder"}})",
                       game, disc);
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

std::array<uint8_t, 80> tfrag_texture_record(int32_t texture, uint32_t tex1, bool clamp_s, bool clamp_t) {
    ByteWriter w;
    // The fields add up to exactly 80 bytes, the size of `out`: the texture at 0, TEX1 at 16 and
    // the two clamp words at 32 and 36. A longer record would make the copy run past the array.
    w.i32(texture).zeros(12).u32(tex1).zeros(12).u32(clamp_s ? 1 : 0).u32(clamp_t ? 1 : 0).zeros(40);
    std::array<uint8_t, 80> out{};
    std::copy(w.bytes.begin(), w.bytes.end(), out.begin());
    return out;
}

void put_texture_records(ByteWriter& list, std::span<const std::array<uint8_t, 80>> records) {
    std::vector<uint8_t> bytes;
    for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    // A record is five 16-byte units, and the unit count is a byte, so one call can carry at most
    // 51 records.
    wt::vif_unpack_at(list, 0xc, uint8_t(records.size() * 5), 0x300, bytes);
}

std::array<std::array<int16_t, 4>, 8> tfrag_cube(const std::array<int32_t, 3>& lo, const std::array<int32_t, 3>& hi) {
    std::array<std::array<int16_t, 4>, 8> c{};
    for (int k = 0; k < 8; ++k)
        for (int a = 0; a < 3; ++a) c[k][a] = int16_t(((k >> a) & 1 ? hi[a] : lo[a]) / 64);
    return c;
}

// One moby per case of the placement rules, with spawn ids 0 to 5 in order. Moby 501 refers to
// private variable block 0, so placed_moby_blocks has to go into the same spec.
std::vector<SyntheticMoby> placed_mobys_with_hero() {
    constexpr float kNatural = 1024.0f;
    constexpr uint32_t kDrawDistance = 64;
    const auto [hx, hy, hz] = kSyntheticHeroStart;
    return {
        {0, 0, 0, 0, 0, 0, -1, -1, {hx, hy, hz}, kNatural, 0.0f, kDrawDistance},         // the hero
        {500, 0, 1, 0, 0, 0, -1, -1, {1.0f, 1.0f, 2.0f}, kNatural, 0.0f, kDrawDistance},    // static, no private variables
        {501, 0, 2, 0, 0, 0, 0, -1, {2.0f, 1.0f, 2.0f}, kNatural, 1.5f, kDrawDistance},     // static with its block
        {502, 0x1, 3, 3, 4, 0, -1, -1, {6.0f, 1.0f, 2.0f}, kNatural, 0.0f, kDrawDistance},  // bound to mission 3
        {503, 0x2, 4, 20, 2, 6, -1, -1, {7.0f, 2.0f, 2.0f}, kNatural, 0.0f, kDrawDistance},  // while mission 20 is not under way
        {504, 0x4, 5, 0, 0, 0, -1, -1, {7.0f, 3.0f, 2.0f}, kNatural, 0.0f, kDrawDistance},  // kept away once spawn id 5 was killed
    };
}

std::vector<std::vector<uint8_t>> placed_moby_blocks() {
    // The one block holds 0x40 to 0x4f, so a wrong offset shows in the value read.
    std::vector<uint8_t> block(16);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0x40 + i);
    return {block};
}

// A level with amounts of data near a real load: 192000 vertices, 4096 collision cells of four
// quads and about 1.2 million texels. The eight light records fit the four-bit indices that
// fragment() writes.
SyntheticLevelSpec level_sized_spec() {
    SyntheticLevelSpec spec;
    spec.tfrags = 2000;
    spec.tfrag_vertices = 96;
    spec.textures = 300;
    spec.texture_side = 64;
    spec.texture_mips = {1};
    spec.collision_grid = 64;
    spec.moby_instances = 600;
    spec.directional_lights = 8;
    return spec;
}

// Keeps the low byte of each component, for comparison with 8-bit colours.
std::array<uint8_t, 3> background_of(const SyntheticLevelSpec& spec) {
    return {uint8_t(spec.background[0]), uint8_t(spec.background[1]), uint8_t(spec.background[2])};
}

// The unpacked contents of two files that first_game_level_files packs, under the same names, so a
// test can compare them with what a reader unpacks.
std::map<std::string, std::vector<uint8_t>> first_game_level_plain(uint32_t level, const SyntheticLevelSpec& spec) {
    const std::string dir = fmt::format("levels/{:02}/", level);
    Core core = core_of(spec);
    return {{dir + "core_data.bin", std::move(core.data)}, {dir + "gameplay_ntsc.bin", gameplay_bytes(spec, true)}};
}

// Levels 0 and 1 both have shift 0; from level 2 on the tables move by 0x40 per level, so level 2
// gives 0x80.
uint32_t synthetic_table_shift(uint32_t level) { return level == 1 ? 0 : 0x40 * level; }

// Rectangle c is moved right by 10 for each step: c = 3 gives 30, 20, 130, 120 and the same last
// four values as the others.
std::array<float, 8> synthetic_map_sources(uint32_t c) {
    const float x = 10.0f * float(c);
    return {x, 20.0f, x + 100.0f, 120.0f, 0.0f, 0.0f, 512.0f, 256.0f};
}

std::vector<uint8_t> synthetic_map_picture(uint8_t mark) {
    const uint32_t o1 = 32 + 1040, o3 = o1 + 0x40000, o4 = o3 + 0x40000;
    ByteBuilder b(o4);
    const uint32_t offsets[] = {32, o1, o1, o3, o4, o4, o4, o4};
    // Equal neighbouring offsets mean an empty part: part 1 is empty, parts 2 and 3 are 0x40000
    // bytes each, and those from 4 on lie empty at the end of the file.
    for (size_t k = 0; k < 8; ++k) b.put_u32(4 * k, offsets[k]);
    std::vector<uint8_t> bytes = b.bytes();
    // The tile table at 40: tile 0 ends at 0x200 + mark (zero codes: class
    // 0), tile 1 three bytes later with two codes, 64 pixels of class 2 and
    // 32 of class 3; the other tiles are empty.
    constexpr size_t kTable = 40;
    // Tile ends count from the start of the table. The mark moves the codes by a few bytes, so
    // pictures made for different levels differ.
    const uint32_t end0 = 0x200u + mark, end1 = end0 + 3;
    bytes[kTable] = uint8_t(end0);
    bytes[kTable + 1] = uint8_t(end0 >> 8);
    bytes[kTable + 2] = uint8_t(end1);
    bytes[kTable + 3] = uint8_t(end1 >> 8);
    bytes[kTable + end0] = 0x02;
    bytes[kTable + end0 + 1] = 0x34;
    bytes[kTable + end0 + 2] = 0x20;
    return bytes;
}

namespace {

// The overlay of the level's code-found tables (see SyntheticLevelSpec).
std::vector<uint8_t> synthetic_tables_overlay(uint32_t level, const SyntheticLevelSpec& spec) {
    const uint32_t shift = synthetic_table_shift(level);
    constexpr uint32_t kHelp = 0x1798d0, kSources = 0x182c90, kTables = 0x183020, kPairs = 0x184370;
    std::vector<OverlaySectionSpec> sections;
    std::vector<uint8_t> help;
    for (uint16_t w : spec.help_log_table) {
        help.push_back(uint8_t(w));
        help.push_back(uint8_t(w >> 8));
    }
    // Without help words the section still gets four zero bytes, because the code below loads from
    // its address in either case.
    sections.push_back({kHelp + shift, help.empty() ? std::vector<uint8_t>(4, 0) : help, 1});
    if (spec.map_tables) {
        // One section covers the three map tables, with the gaps between them left at zero.
        // Offsets within it are addresses less kSources, and it ends after the 19 pairs of 8
        // bytes.
        ByteBuilder m(kPairs + 8 * 19 - kSources);
        for (uint32_t c = 0; c < 19; ++c) {
            const auto f = synthetic_map_sources(c);
            for (size_t k = 0; k < 8; ++k) m.put_u32(kSources - kSources + 32 * c + 4 * k, std::bit_cast<uint32_t>(f[k]));
            // Entry k of table c is 0x1000 c + k, so 0x2005 can come only from table 2, entry 5.
            for (uint32_t k = 0; k < 64; ++k) m.put_u32(kTables - kSources + 256 * c + 4 * k, 0x1000 * c + k);
            m.put_u32(kPairs - kSources + 8 * c, c).put_u32(kPairs - kSources + 8 * c + 4, 0xab);
        }
        sections.push_back({kSources + shift, m.bytes(), 1});
    }
    while (sections.size() < 6) sections.push_back({0x1C0000 + 0x1000 * uint32_t(sections.size()), std::vector<uint8_t>(16, 0), 1});
    // One routine per table: it forms the table's address and loads from it;
    // the filler shifts make each routine's code its own.
    std::vector<uint32_t> code = {0x03E00008, formats::testing::kMipsNop};
    uint32_t n = 0;
    for (uint32_t reference : {kHelp, kSources, kTables, kPairs}) {
        const uint32_t at = reference + shift;
        // Each routine lowers the stack pointer by 16 first and restores it in the delay slot of
        // its return.
        code.push_back(0x27BDFFF0);
        // addiu sign-extends its low half, so the high half has to make up for it: 0x1798d0 has
        // the low half 0x98d0, which counts as negative, and needs 0x18 rather than 0x17.
        code.push_back(formats::testing::mips_lui(8, formats::testing::mips_hi_of(at)));
        code.push_back(formats::testing::mips_addiu(8, 8, at & 0xFFFF));
        code.push_back(formats::testing::mips_lw(9, 8, 0));
        // The shift amounts run on from routine to routine, 1 to 4 in the first and 5 to 8 in the
        // second, so no two are alike.
        for (uint32_t k = 0; k < 4; ++k) code.push_back(0x00094800 | ((n * 4 + k + 1) % 31) << 6);  // sll t1, t1, ..
        code.push_back(0x03E00008);
        code.push_back(0x27BD0010);
        ++n;
    }
    // A closing routine without a table access, so the last table's routine is also followed by
    // the start of another.
    code.push_back(0x27BDFFF0);
    code.push_back(0x03E00008);
    code.push_back(0x27BD0010);
    // The sections were filled up to six before this, so the code is section 6 whether or not the
    // map tables are present.
    sections.push_back({0x2B0000, formats::testing::word_bytes(code), 1});
    return overlay_file(sections);
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> first_game_level_files(uint32_t level, const SyntheticLevelSpec& spec) {
    const std::string dir = fmt::format("levels/{:02}/", level);
    Core core = core_of(spec);
    std::map<std::string, std::vector<uint8_t>> files;
    files[dir + "core_index.bin"] = core.index;
    files[dir + "gs_ram.bin"] = core.gs_ram;
    // The core data and gameplay are packed, while the index and the GS memory are stored plain.
    files[dir + "core_data.bin"] = formats::wad_pack(core.data);
    files[dir + "gameplay_ntsc.bin"] = formats::wad_pack(gameplay_bytes(spec, true));
    files[dir + "level_header.bin"] = level_header_with_scene(0, {}, {});
    // One source of the overlay wins, in this order: the spec's own bytes, the help and map
    // tables, the hand items, the HUD glyphs, the bare program. A spec with map_tables and
    // hand_items therefore gets no item sections.
    if (!spec.overlay.empty()) {
        files[dir + "overlay.bin"] = spec.overlay;
    } else if (!spec.help_log_table.empty() || spec.map_tables) {
        files[dir + "overlay.bin"] = synthetic_tables_overlay(level, spec);
    } else if (spec.hand_items) {
        std::vector<OverlaySectionSpec> sections = formats::testing::item_overlay_sections(
            formats::testing::give_item_site(formats::testing::kFixtureVendorAt,
                                             formats::testing::kFixtureDefinitionsAt),
            hand_item_definitions());
        // The glyph sections are told how many item sections come before them.
        if (spec.hud)
            for (OverlaySectionSpec& s : hud_glyph_sections_after(sections.size())) sections.push_back(std::move(s));
        files[dir + "overlay.bin"] = overlay_file(sections);
    } else if (spec.hud) {
        files[dir + "overlay.bin"] = overlay_file(hud_glyph_sections());
    } else {
        // Every level has its program: here one word of data and nothing else.
        const std::vector<OverlaySectionSpec> bare = {{0x100000, {0, 0, 0, 0}, 1}};
        files[dir + "overlay.bin"] = overlay_file(bare);
    }
    // Levels 0, 1 and 14 keep a fire-field table (all indices 0) and its two
    // alpha lists; sections appended after the program's own, under its tag.
    struct FireFieldAt {
        // The level the entry is for and the load addresses of its two sections.
        uint32_t level, table, alphas;
    };
    for (const FireFieldAt f : {FireFieldAt{0, 0x1E11A0, 0x1619A0}, FireFieldAt{1, 0x1FA840, 0x161C98},
                                FireFieldAt{14, 0x1E04D0, 0x161D38}}) {
        if (f.level != level) continue;
        // Refers to the overlay chosen above, including one given by the spec, so for these levels
        // the file is longer than the bytes passed in.
        std::vector<uint8_t>& overlay = files[dir + "overlay.bin"];
        // The tag is read from bytes 12 to 15 of the first section's header; an overlay too short
        // to have one gets a fixed tag.
        const uint32_t tag = overlay.size() >= 16 ? uint32_t(overlay[12]) | uint32_t(overlay[13]) << 8 |
                                                        uint32_t(overlay[14]) << 16 | uint32_t(overlay[15]) << 24
                                                  : 0x4C564C31u;
        const std::vector<OverlaySectionSpec> fire = {{f.table, std::vector<uint8_t>(0x300, 0), 1},
                                                      {f.alphas, std::vector<uint8_t>(0x20, 0x40), 1}};
        const std::vector<uint8_t> more = overlay_file(fire, tag);
        overlay.insert(overlay.end(), more.begin(), more.end());
    }
    // Two banks take precedence over level pictures; with neither, the HUD has a header and no
    // bank file.
    if (spec.hud && spec.hud_two_banks) {
        files[dir + "hud_header.bin"] = hud_two_bank_header();
        std::array<std::vector<uint8_t>, 2> banks = hud_two_bank_files();
        files[dir + "hud_bank_0.bin"] = std::move(banks[0]);
        files[dir + "hud_bank_1.bin"] = std::move(banks[1]);
    } else if (spec.hud && spec.hud_pictures) {
        // The bank size in the header and the bank itself depend on the same flag, so they must be
        // built with the same value.
        files[dir + "hud_header.bin"] = hud_level_header(
            {spec.hud_menu_art ? kHudMenuArtBankSize : kHudLevelBankSize, 0, 0, 0, 0}, spec.hud_menu_art);
        files[dir + "hud_bank_0.bin"] = hud_level_bank(spec.hud_menu_art);
    } else if (spec.hud) {
        files[dir + "hud_header.bin"] = hud_level_header();
    }
    if (spec.map_pictures) {
        // Each level has two pictures 19 numbers apart, the first plain and the second packed:
        // level 2 writes 002.bin and 021.bin. The number is also the picture's mark.
        files[fmt::format("global/unknown_0820/{:03}.bin", level)] = synthetic_map_picture(uint8_t(level));
        files[fmt::format("global/unknown_0820/{:03}.bin", level + 19)] =
            formats::wad_pack(synthetic_map_picture(uint8_t(level + 19)));
    }
    return files;
}

void put_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a write that fails late is seen by the check below.
    out.close();
    // A full disk cuts the file short: the folder is then not the one asked for.
    if (!out) {
        // errno is read before the message is formatted, as later calls could change it.
        const std::error_code ec(errno, std::generic_category());
        throw fs::filesystem_error(fmt::format("cannot write its {} bytes", bytes.size()), path, ec);
    }
}

std::vector<uint8_t> synthetic_voice_line(uint32_t ticks) {
    // A header without sound data, though its size word announces 16 bytes per tick. Such a block
    // decodes to 28 samples, so at 1680 samples a second a tick is 1/60 second, and 60 ticks are
    // 960 bytes or one second.
    std::vector<uint8_t> b(48, 0);
    const uint32_t words[] = {0x56414770, 0, 0, 16 * ticks, 1680};  // "VAGp", .., data size, sample rate
    // These words are stored high byte first, unlike the rest of the synthetic files.
    for (size_t w = 0; w < 5; ++w)
        for (size_t k = 0; k < 4; ++k) b[4 * w + k] = uint8_t(words[w] >> (24 - 8 * k));
    return b;
}

void write_first_game_folder(const fs::path& root, const std::map<uint32_t, SyntheticLevelSpec>& levels) {
    // Deletes whatever is at `root`, so it must be a folder of the test's own.
    fs::remove_all(root);
    put_file(root / "toc.bin", std::vector<uint8_t>(64, 0x5a));
    put_file(root / "extract-info.json", text(extract_info("kep1", "SCUS_010.01")));
    ByteWriter normals;
    // 256 pairs of floats, each the same direction, so shading does not depend on which entry is
    // used.
    for (int i = 0; i < 256; ++i) normals.f32(0.0f).f32(-1.0f);
    std::vector<ElfSegment> segments = {{1, formats::kNormalTableAddress, normals.bytes}};
    // The boot program is shared by the levels, so one level with hand items is enough to add the
    // item segment.
    if (std::any_of(levels.begin(), levels.end(), [](const auto& l) { return l.second.hand_items; }))
        segments.push_back(formats::testing::item_boot_segment());
    put_file(root / "boot/SCUS_010.01", mips_elf(segments));
    put_file(root / "global/save_game.bin", save_template_bytes(text("icon"), text("ico"), std::vector<uint8_t>(64)));
    put_file(root / "global/help_audio/000.bin", synthetic_voice_line(60));
    std::vector<uint8_t> cut = synthetic_voice_line(60);
    // The second voice line is 47 bytes, one short of its header, to cover a file that was cut
    // off.
    cut.pop_back();
    put_file(root / "global/help_audio/001.bin", cut);
    for (const auto& [level, spec] : levels)
        for (const auto& [name, bytes] : first_game_level_files(level, spec)) put_file(root / name, bytes);
}

// Writes the second game's folder with a single level. edit_gameplay receives the gameplay bytes
// before they are packed, so a test can alter them without dealing with the compression.
void write_second_game_folder(const fs::path& root, uint32_t level, const SyntheticLevelSpec& spec,
                              const std::function<void(std::vector<uint8_t>&)>& edit_gameplay) {
    fs::remove_all(root);
    // A header whose front-end entries name files the folder does not hold,
    // and the hero's armour of two pictures.
    put_file(root / "QZ2.HDR", formats::testing::kep2_hdr_bytes(
                                   {.misc = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}}, .armour = {{0, 1, 1, 2}}}));
    put_file(root / "G/ARMOR.WAD", formats::testing::kep2_armour_wad(2));
    put_file(root / "extract-info.json", text(extract_info("kep2", "SCUS_020.02")));
    const Core core = core_of(spec, false);
    // The data part: the lump table, then CoreIndex (1), GsRam (2) and the packed CoreData (9).
    ByteBuilder data(96);
    auto lump = [&](uint32_t k, const std::vector<uint8_t>& bytes) {
        data.align(16);
        // Entry k of the table is an offset and a size at byte 8 k; the 96 bytes reserved above
        // give room for twelve. For the packed lump the size is the packed one.
        data.put_u32(8 * k, uint32_t(data.add_bytes(bytes))).put_u32(8 * k + 4, uint32_t(bytes.size()));
    };
    lump(1, core.index);
    lump(2, core.gs_ram);
    lump(9, formats::wad_pack(core.data));
    std::vector<uint8_t> plain_gameplay = gameplay_bytes(spec, false);
    if (edit_gameplay) edit_gameplay(plain_gameplay);
    const std::vector<uint8_t> gameplay = formats::wad_pack(plain_gameplay);
    constexpr uint64_t kSector = 2048;
    // Rounds up to whole sectors: 2048 bytes take one and 2049 take two.
    auto sectors = [&](size_t n) { return uint32_t((n + kSector - 1) / kSector); };
    ByteBuilder file(kSector);
    file.put_u32(0, 0x60);
    const uint32_t data_sectors = sectors(data.size());
    file.put_u32(16, 1).put_u32(20, data_sectors);                                 // Data
    // The header takes sector 0 and the data starts at 1, so 5000 bytes of data fill sectors 1 to
    // 3 and the gameplay starts at 4. The put_bytes calls below must use the same positions.
    file.put_u32(32, 1 + data_sectors).put_u32(36, sectors(gameplay.size()));      // Gameplay
    file.put_bytes(kSector, data.bytes());
    file.put_bytes(kSector * (1 + data_sectors), gameplay);
    // Fills the last sector, so the file is as long as the header's sector count says.
    file.align(kSector);
    put_file(root / fmt::format("G/LEVEL{}.WAD", level), file.bytes());
}

// Adds to a folder that already exists, so it must be called after write_second_game_folder, which
// clears the root.
void write_kep2_front_end_files(const fs::path& root, bool movie_archives, uint32_t palette_textures) {
    for (const auto& [name, bytes] : formats::testing::kep2_front_end_files(palette_textures)) put_file(root / name, bytes);
    if (!movie_archives) return;
    // The movie archives are empty files: they can be found by name but hold nothing.
    for (const char* name : {"G/MPEG.WAD", "G/MPEG1.WAD", "G/MPEG2.WAD"}) put_file(root / name, {});
}

}  // namespace qz::engine::test_support
