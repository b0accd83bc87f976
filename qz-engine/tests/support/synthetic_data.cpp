#include "qz-engine/tests/support/synthetic_data.hpp"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_settings_writer.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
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
constexpr std::array<std::array<uint16_t, 4>, 4> kLightEntries = {{{1, 0x0101, 0x0040, 0x0010},
                                                                   {2, 0x0101, 0x2010, 0x00f0},
                                                                   {3, 0x0101, 0x0808, 0x0010},
                                                                   {4, 0x0101, 0x7fff, 0x0000}}};

// A fragment with `vertices` colours and light entries that the bake
// replaces (the selector's high bit: each entry's own word), and its bounding
// sphere on a row along game x. The small one (4) has a single strip of one
// triangle; a larger one has its positions, vertex records and strips of up
// to 96 vertices over them.
wt::TfragSpec fragment(size_t i, size_t vertices, size_t lights) {
    wt::TfragSpec f;
    ByteWriter common;
    wt::tfrag_vu_header(common, wt::TfragVuSpec{});
    if (vertices == 4) {
        const uint8_t strip[] = {0x83, 0, 0, 0}, indices[] = {0, 1, 2, 0};
        wt::vif_unpack_at(common, 0xe, 1, 0x1c0, strip);
        wt::vif_unpack_at(common, 0xe, 1, 0x180, indices);
        f.rgba = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        f.lights.assign(kLightEntries.begin(), kLightEntries.end());
    } else {
        const auto n = uint8_t(vertices);
        ByteWriter positions, info, strips, indices;
        for (size_t v = 0; v < vertices; ++v) {
            positions.i16(int16_t(64 * (v % 12))).i16(int16_t(64 * (v / 12))).i16(int16_t((v * 37) % 256));
            info.i16(int16_t(v * 16)).i16(int16_t(v * 8)).i16(0).i16(int16_t(v));
            indices.u8(uint8_t(v));
        }
        for (size_t at = 0; at < vertices; at += 96) {
            const size_t length = std::min<size_t>(96, vertices - at);
            strips.u8(at == 0 ? uint8_t(length - 128) : uint8_t(length)).u8(0).u8(0).u8(0);
        }
        strips.u8(0).u8(0).u8(0).u8(0);
        indices.align(4);
        wt::vif_unpack_at(common, 0x9, n, 0x10, positions.bytes);
        wt::vif_unpack_at(common, 0xd, n, 0x80, info.bytes);
        wt::vif_unpack_at(common, 0xe, uint8_t(strips.size() / 4), 0x1c0, strips.bytes);
        wt::vif_unpack_at(common, 0xe, uint8_t(indices.size() / 4), 0x180, indices.bytes);
        for (size_t v = 0; v < vertices; ++v) {
            f.rgba.push_back(0x80000000u | uint32_t(v * 0x010203u + i));
            std::array<uint16_t, 4> e = kLightEntries[v % 4];
            e[0] = uint16_t(v);
            e[1] = uint16_t(((v * 7 + i) & 0xff) | ((v * 13 + 1) & 0xff) << 8);  // normal pair
            e[2] = uint16_t((v * 0x0421u + i) & 0x7fff);                         // base colour
            if (v % 4 != 3) {  // three in four blend two records
                const size_t a = v % lights, b = (v + i + 1) % lights;
                e[3] = uint16_t(((v * 5 + i) % 255 + 1) << 8 | b << 4 | a);
            }
            f.lights.push_back(e);
        }
    }
    f.lists[0] = common.bytes;
    f.origin = {int32_t(100 * i), 200, 300, 1};
    f.light_selector = 0x80;
    // Game units times 1024: centre (10 i, 40, 2), radius 5.
    f.bounds = std::array<float, 4>{10240.0f * float(i), 40960.0f, 2048.0f, 5120.0f};
    return f;
}

// Record 0 has one light straight down; the others (up to 12) two lights
// each, of other colours and directions.
std::vector<uint8_t> directional_lights_section(size_t count) {
    ByteWriter w;
    w.i32(int32_t(count)).zeros(12);
    for (float v : {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) w.f32(v);  // colour 1, direction 1
    w.zeros(32);
    for (size_t r = 1; r < count; ++r) {
        const float t = float(r) / 16.0f;
        for (float v : {0.5f + t, 0.25f, 0.75f - t, 0.5f, t, 0.5f - t, 0.75f, 0.0f,                     // light 1
                        0.125f, 0.25f + t, 0.5f, 0.25f, -0.5f, 0.25f + t, -t, 0.0f})                  // light 2
            w.f32(v);
    }
    return w.bytes;
}

std::vector<uint8_t> fog_zones(size_t n) {
    std::vector<Record16> circles(n);
    std::vector<Record128> records(n);
    for (size_t i = 0; i < n; ++i) {
        circles[i].bytes[0] = uint8_t(i + 1);
        records[i].bytes[0] = uint8_t(0x40 + i);
    }
    return fog_zones_section(circles, records);
}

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
    g.set_section("level_settings", level_settings_bytes(s));
    g.set_section("directional_lights", directional_lights_section(spec.directional_lights));
    const std::vector<TextEntry> english = {{1, 0, "Welcome"}}, french = {{1, 0, "Bienvenue"}};
    g.set_section("help_us_english", text_block_bytes(english));
    g.set_section("help_french", text_block_bytes(french));
    if (first_game) {
        std::vector<std::array<uint32_t, 5>> lights(spec.point_lights, {1, 2, 3, 4, 5});
        g.set_section("point_lights", point_lights_section(lights));
        g.set_section("env_transitions", fog_zones(spec.fog_zones));
    }
    if (spec.moby_instances) {
        std::vector<MobyInstanceFields> mobys(spec.moby_instances);
        for (size_t i = 0; i < mobys.size(); ++i) {
            mobys[i].slot_key = i % 2 ? 0x1234 : 7;
            mobys[i].instance_id = int32_t(i);
            mobys[i].first_value = int32_t(i * 3);
        }
        g.set_section("moby_instances", moby_instances_section(mobys));
    }
    return g.bytes();
}

// A floor of two cells, a grid of n x n cells, or a block without a mesh.
std::vector<uint8_t> collision(const SyntheticLevelSpec& spec) {
    if (!spec.collision) return std::vector<uint8_t>(16, 0);
    std::vector<CollisionCellSpec> cells;
    if (spec.collision_grid == 0) {
        for (int16_t x : {0, 1})
            cells.push_back({x, 0, 0,
                             {pack_collision_vertex(-32, -32, 0), pack_collision_vertex(32, -32, 0),
                              pack_collision_vertex(32, 32, 0), pack_collision_vertex(-32, 32, 0)},
                             {{0, 1, 2, 3}},
                             {3}});
        return collision_block(collision_mesh(cells));
    }
    const auto n = int16_t(spec.collision_grid);
    for (int16_t y = 0; y < n; ++y)
        for (int16_t x = 0; x < n; ++x) {
            CollisionCellSpec c{x, y, 0, {}, {}, {}};
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t k = 0; k < 3; ++k) c.vertices.push_back(pack_collision_vertex(32 * k - 32, 32 * r - 32, (x + y + r + k) % 8));
            for (uint8_t r = 0; r < 2; ++r)
                for (uint8_t k = 0; k < 2; ++k) {
                    const auto a = uint8_t(3 * r + k);
                    c.faces.push_back({a, uint8_t(a + 1), uint8_t(a + 4), uint8_t(1 + (x + y) % 4)});
                    c.quads.push_back(uint8_t(a + 3));
                }
            cells.push_back(std::move(c));
        }
    return collision_block(collision_mesh(cells));
}

struct Core {
    std::vector<uint8_t> index, data, gs_ram;
};

Core core_of(const SyntheticLevelSpec& spec) {
    CoreWriter core;
    std::vector<wt::TfragSpec> fragments;
    for (size_t i = 0; i < spec.tfrags; ++i) fragments.push_back(fragment(i, spec.tfrag_vertices, spec.directional_lights));
    core.set_block(CoreBlockField::Tfrags, wt::build_tfrag_block(fragments));
    core.set_block(CoreBlockField::Collision, collision(spec));
    ByteBuilder textures(16);
    std::vector<int32_t> at;
    const size_t side = spec.texture_side;
    for (size_t t = 0; t < spec.textures; ++t) {
        std::vector<uint8_t> pixels(side * side);
        if (side == 4) {
            for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t(t * 16 + p);
        } else {
            // Gradients with a little noise, as packed as painted pixels are.
            uint32_t noise = uint32_t(t) * 2654435761u + 1;
            for (size_t p = 0; p < pixels.size(); ++p) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                pixels[p] = uint8_t((p % side + p / side) / 2 + t + (noise & 7));
            }
        }
        at.push_back(int32_t(textures.add_bytes(pixels)));
    }
    core.set_block(CoreBlockField::Textures, textures.bytes());
    for (int32_t a : at) core.add_texture(TextureList::Tfrag, texture_entry(a, int16_t(side), int16_t(side), 1, 2));
    core.add_moby_class(7, {});
    core.add_moby_class(0x1234, {});
    GsRamWriter gs;
    std::vector<Rgba> colours(256);
    for (size_t c = 0; c < colours.size(); ++c) colours[c] = {uint8_t(c), uint8_t(255 - c), 0x40, 0x80};
    gs.put_block(2, console_palette(colours));
    return {core.index(), core.data(), gs.bytes()};
}

std::string extract_info(const std::string& game) {
    return fmt::format(R"({{"game":"{}","disc":"SCUS-97199","data_format":1,"extractor_version":"0.3.9",)"
                       R"("ntsc_only":true,"files":7,"bytes":123456}})",
                       game);
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

SyntheticLevelSpec level_sized_spec() {
    SyntheticLevelSpec spec;
    spec.tfrags = 2000;
    spec.tfrag_vertices = 96;
    spec.textures = 300;
    spec.texture_side = 64;
    spec.collision_grid = 64;
    spec.moby_instances = 600;
    spec.directional_lights = 8;
    return spec;
}

std::array<uint8_t, 3> background_of(const SyntheticLevelSpec& spec) {
    return {uint8_t(spec.background[0]), uint8_t(spec.background[1]), uint8_t(spec.background[2])};
}

std::map<std::string, std::vector<uint8_t>> first_game_level_plain(uint32_t level, const SyntheticLevelSpec& spec) {
    const std::string dir = fmt::format("levels/{:02}/", level);
    Core core = core_of(spec);
    return {{dir + "core_data.bin", std::move(core.data)}, {dir + "gameplay_ntsc.bin", gameplay_bytes(spec, true)}};
}

std::map<std::string, std::vector<uint8_t>> first_game_level_files(uint32_t level, const SyntheticLevelSpec& spec) {
    const std::string dir = fmt::format("levels/{:02}/", level);
    Core core = core_of(spec);
    std::map<std::string, std::vector<uint8_t>> files;
    files[dir + "core_index.bin"] = core.index;
    files[dir + "gs_ram.bin"] = core.gs_ram;
    files[dir + "core_data.bin"] = formats::wad_pack(core.data);
    files[dir + "gameplay_ntsc.bin"] = formats::wad_pack(gameplay_bytes(spec, true));
    files[dir + "level_header.bin"] = level_header_with_scene(0, {}, {});
    return files;
}

void put_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_first_game_folder(const fs::path& root, const std::map<uint32_t, SyntheticLevelSpec>& levels) {
    fs::remove_all(root);
    put_file(root / "toc.bin", std::vector<uint8_t>(64, 0x5a));
    put_file(root / "extract-info.json", text(extract_info("kep1")));
    ByteWriter normals;
    for (int i = 0; i < 256; ++i) normals.f32(0.0f).f32(-1.0f);
    const std::vector<ElfSegment> segments = {{1, formats::kNormalTableAddress, normals.bytes}};
    put_file(root / "boot/SCUS_010.01", mips_elf(segments));
    put_file(root / "global/save_game.bin", save_template_bytes(text("icon"), text("ico"), std::vector<uint8_t>(64)));
    for (const auto& [level, spec] : levels)
        for (const auto& [name, bytes] : first_game_level_files(level, spec)) put_file(root / name, bytes);
}

void write_second_game_folder(const fs::path& root, uint32_t level, const SyntheticLevelSpec& spec,
                              const std::function<void(std::vector<uint8_t>&)>& edit_gameplay) {
    fs::remove_all(root);
    put_file(root / "QZ2.HDR", std::vector<uint8_t>(64, 0x2b));
    put_file(root / "extract-info.json", text(extract_info("kep2")));
    const Core core = core_of(spec);
    // The data part: the lump table, then CoreIndex (1), GsRam (2) and the packed CoreData (9).
    ByteBuilder data(96);
    auto lump = [&](uint32_t k, const std::vector<uint8_t>& bytes) {
        data.align(16);
        data.put_u32(8 * k, uint32_t(data.add_bytes(bytes))).put_u32(8 * k + 4, uint32_t(bytes.size()));
    };
    lump(1, core.index);
    lump(2, core.gs_ram);
    lump(9, formats::wad_pack(core.data));
    std::vector<uint8_t> plain_gameplay = gameplay_bytes(spec, false);
    if (edit_gameplay) edit_gameplay(plain_gameplay);
    const std::vector<uint8_t> gameplay = formats::wad_pack(plain_gameplay);
    constexpr uint64_t kSector = 2048;
    auto sectors = [&](size_t n) { return uint32_t((n + kSector - 1) / kSector); };
    ByteBuilder file(kSector);
    file.put_u32(0, 0x60);
    const uint32_t data_sectors = sectors(data.size());
    file.put_u32(16, 1).put_u32(20, data_sectors);                                 // Data
    file.put_u32(32, 1 + data_sectors).put_u32(36, sectors(gameplay.size()));      // Gameplay
    file.put_bytes(kSector, data.bytes());
    file.put_bytes(kSector * (1 + data_sectors), gameplay);
    file.align(kSector);
    put_file(root / fmt::format("G/LEVEL{}.WAD", level), file.bytes());
}

}  // namespace qz::engine::test_support
