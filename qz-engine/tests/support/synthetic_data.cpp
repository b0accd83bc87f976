#include "qz-engine/tests/support/synthetic_data.hpp"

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

// A fragment with one strip, four stored colours and four light entries
// that the bake replaces (the selector's high bit: each entry's own word),
// and its bounding sphere on a row along game x.
wt::TfragSpec fragment(size_t i) {
    wt::TfragSpec f;
    ByteWriter common;
    wt::tfrag_vu_header(common, wt::TfragVuSpec{});
    const uint8_t strip[] = {0x83, 0, 0, 0}, indices[] = {0, 1, 2, 0};
    wt::vif_unpack_at(common, 0xe, 1, 0x1c0, strip);
    wt::vif_unpack_at(common, 0xe, 1, 0x180, indices);
    f.lists[0] = common.bytes;
    f.origin = {int32_t(100 * i), 200, 300, 1};
    f.rgba = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    f.lights = {{1, 0x0101, 0x0040, 0x0010}, {2, 0x0101, 0x2010, 0x00f0},
                {3, 0x0101, 0x0808, 0x0010}, {4, 0x0101, 0x7fff, 0x0000}};
    f.light_selector = 0x80;
    // Game units times 1024: centre (10 i, 40, 2), radius 5.
    f.bounds = std::array<float, 4>{10240.0f * float(i), 40960.0f, 2048.0f, 5120.0f};
    return f;
}

std::vector<uint8_t> directional_lights_section() {
    ByteWriter w;
    w.i32(1).zeros(12);
    for (float v : {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) w.f32(v);  // colour 1, direction 1
    w.zeros(32);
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
    g.set_section("directional_lights", directional_lights_section());
    const std::vector<TextEntry> english = {{1, 0, "Welcome"}}, french = {{1, 0, "Bienvenue"}};
    g.set_section("help_us_english", text_block_bytes(english));
    g.set_section("help_french", text_block_bytes(french));
    if (first_game) {
        std::vector<std::array<uint32_t, 5>> lights(spec.point_lights, {1, 2, 3, 4, 5});
        g.set_section("point_lights", point_lights_section(lights));
        g.set_section("env_transitions", fog_zones(spec.fog_zones));
    }
    return g.bytes();
}

// A floor of two cells, or a block without a mesh.
std::vector<uint8_t> collision(bool valid) {
    if (!valid) return std::vector<uint8_t>(16, 0);
    std::vector<CollisionCellSpec> cells;
    for (int16_t x : {0, 1})
        cells.push_back({x, 0, 0,
                         {pack_collision_vertex(-32, -32, 0), pack_collision_vertex(32, -32, 0),
                          pack_collision_vertex(32, 32, 0), pack_collision_vertex(-32, 32, 0)},
                         {{0, 1, 2, 3}},
                         {3}});
    return collision_block(collision_mesh(cells));
}

struct Core {
    std::vector<uint8_t> index, data, gs_ram;
};

Core core_of(const SyntheticLevelSpec& spec) {
    CoreWriter core;
    std::vector<wt::TfragSpec> fragments;
    for (size_t i = 0; i < spec.tfrags; ++i) fragments.push_back(fragment(i));
    core.set_block(CoreBlockField::Tfrags, wt::build_tfrag_block(fragments));
    core.set_block(CoreBlockField::Collision, collision(spec.collision));
    ByteBuilder textures(16);
    std::vector<int32_t> at;
    for (size_t t = 0; t < spec.textures; ++t) {
        std::vector<uint8_t> pixels(16);
        for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t(t * 16 + p);
        at.push_back(int32_t(textures.add_bytes(pixels)));
    }
    core.set_block(CoreBlockField::Textures, textures.bytes());
    for (int32_t a : at) core.add_texture(TextureList::Tfrag, texture_entry(a, 4, 4, 1, 2));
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
