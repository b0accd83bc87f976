/*
 * Assembles a gameplay file in memory, section by section, and packs such a file into a level's
 * folder. Records are filled through the format writers where these have a field for the value,
 * and otherwise patched as little-endian words at fixed offsets. The flags of the spec damage or
 * leave out single parts while the rest stays as it is. The bytes from export_fixture_gameplay are
 * unpacked; write_fixture_gameplay does the packing, so a caller can still edit them in between.
 */
#include "qz-extract/tests/support/export_folder.hpp"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <limits>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract::testing {

namespace {

namespace ft = formats::testing;
namespace wt = formats::world_test;

// Writes the low byte first: 8000 is 0x1F40 and becomes 40 1F 00 00. The checked access throws
// when the word does not fit, so a wrong offset stops the test instead of growing or overrunning
// the buffer.
void export_folder_put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

template <size_t N>
void export_folder_record_u32(formats::RawRecord<N>& r, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) r.bytes.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

// Keeps the bit pattern and does not convert the number: 1.0f gives 0x3F800000, not 1.
uint32_t export_folder_f32(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

std::vector<uint8_t> export_fixture_gameplay(const ExportGameplaySpec& spec) {
    ft::GameplayWriter w;
    // Without a ship only the first float is zero; the other three stay nonzero, so a reader has
    // to decide by the first one and not by the whole vector.
    const std::array<float, 4> ship = spec.ship ? std::array<float, 4>{1.5f, 2.0f, -3.0f, 0.25f}
                                                : std::array<float, 4>{0.0f, 2.0f, 3.0f, 1.0f};
    w.set_section("level_settings", ft::level_settings_section(ship));

    std::vector<ft::SoundInstanceSpec> sounds(1);
    sounds[0].o_class = 3;
    sounds[0].m_class = -2;
    sounds[0].pvar_index = 0;
    sounds[0].position = {4, 5, 6};
    w.set_section("sound_instances", ft::sound_instances_section(sounds));

    // No turn and no scaling; the last row moves the instance to (7, 8, 9). The tie and the shrub
    // share this matrix.
    const std::array<float, 16> ident{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    const auto tie = wt::tie_instance_record(12, ident, 0x21, 0x7FFF);
    w.set_section("tie_instances", wt::counted_section(1, tie));
    const auto shrub = wt::shrub_instance_record(3, ident, {10, 20, 30}, 0x44);
    w.set_section("shrub_instances", wt::counted_section(1, shrub));

    std::vector<ft::MobyInstanceFields> mobys(3);
    mobys[0].class_id = 500;
    mobys[0].scale = std::numeric_limits<float>::quiet_NaN();
    mobys[0].position = {1, 2, 3};
    mobys[0].pvar_index = -1;
    // Has to be set before the records are turned into bytes below, since later changes to the
    // fields would not reach the section.
    if (spec.moby_size_wrong) mobys[0].size_word = 112;
    mobys[1].class_id = 501;
    mobys[1].scale = 1.0f;
    mobys[1].pvar_index = 0;
    mobys[2].class_id = 502;
    mobys[2].pvar_index = 100000;  // past the end of the file: no table entry
    std::vector<uint8_t> moby_section = ft::moby_instances_section(mobys);
    // The offset skips the 16-byte section header and the first record of 120 bytes, then goes 96
    // bytes into the second record, which is byte 232 of the section.
    export_folder_put_u32(moby_section, 16 + 120 + 96, 8000);  // the second moby's mode bits
    // When skipped, the pvar sections below are still written, so the file then holds pvar data
    // without any mobys to use it.
    if (!spec.mobys_empty) w.set_section("moby_instances", moby_section);
    // One block gives the table index 0 as its sole entry, which the second moby and the sound
    // instance both name.
    const std::vector<std::vector<uint8_t>> blocks{{0x00, 0x0A, 0xFF}};
    ft::set_pvar_sections(w, blocks);

    formats::ShapeRecord cuboid{};
    export_folder_record_u32(cuboid, 0, export_folder_f32(1.0f));
    export_folder_record_u32(cuboid, 112, export_folder_f32(0.5f));
    std::vector<uint8_t> cuboids = ft::shape_section(std::span<const formats::ShapeRecord>(&cuboid, 1));
    // Replaces the count of 1 at the start of the section; the single record behind it stays
    // unchanged.
    if (spec.shapes_damaged) export_folder_put_u32(cuboids, 0, 40000);
    w.set_section("cuboids", cuboids);
    formats::ShapeRecord pill{};
    w.set_section("pills", ft::shape_section(std::span<const formats::ShapeRecord>(&pill, 1), export_folder_f32(2.5f)));
    // A single path of one point, used again below as the points of the grind path.
    const std::vector<formats::PathPoints> paths{{formats::Ps2Vec{formats::Ps2Float::from_host(1.0f),
                                                                  formats::Ps2Float::from_host(2.0f),
                                                                  formats::Ps2Float::from_host(3.0f),
                                                                  formats::Ps2Float::from_host(0.0f)}}};
    w.set_section("paths", ft::paths_section(paths));
    formats::GrindPath grind;
    grind.points = paths[0];
    grind.header = {export_folder_f32(1.0f), export_folder_f32(2.0f), export_folder_f32(3.0f), export_folder_f32(4.0f), 7};
    w.set_section("grind_paths", ft::grind_paths_section(std::span<const formats::GrindPath>(&grind, 1)));

    formats::Record16 circle{};
    export_folder_record_u32(circle, 12, export_folder_f32(16.0f));
    formats::Record128 fog{};
    // Reads as -1 when taken as a signed word.
    export_folder_record_u32(fog, 72, 0xFFFFFFFFu);
    export_folder_record_u32(fog, 76, 4);
    export_folder_record_u32(fog, 80, 3);
    export_folder_record_u32(fog, 84, 0x1f40);
    w.set_section("env_transitions", ft::fog_zones_section(std::span<const formats::Record16>(&circle, 1),
                                                           std::span<const formats::Record128>(&fog, 1)));

    std::vector<formats::EnvSamplePoint> points(2);
    points[0].position = {1, 1, 1};
    // Too large for a signed byte, where it would turn into -56.
    points[0].reverb_type = 200;
    points[1].music_track = 3;
    w.set_section("env_sample_points", ft::env_sample_points_section(points));
    return w.bytes();
}

// Level 3 goes to levels/03, as the number is padded to two digits. The folder is created first
// because opening a stream does not create it, and a file already there is replaced.
void write_fixture_gameplay(const std::filesystem::path& data, uint32_t level, std::span<const uint8_t> plain) {
    const std::filesystem::path dir = data / "levels" / fmt::format("{:02}", level);
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> packed = formats::wad_pack(formats::Bytes(plain.data(), plain.size()));
    std::ofstream out(dir / "gameplay_ntsc.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
}

}  // namespace qz::extract::testing
