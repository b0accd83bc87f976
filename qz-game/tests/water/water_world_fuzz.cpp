// The water world of damaged levels. The base level is the water data of the
// synthetic program at its reference addresses (the ripple tables, the
// module variables, the body sources, masks, grids and strip tables) with a
// class table naming the water routines, and a gameplay file with cuboids,
// a light and the ripple-zone moby. The input's first byte chooses what is
// damaged (bit 0: the gameplay file, else the program) and whether the
// reference program is the level's own (identical: every module is read at
// its reference address) or a copy with other code (bit 1: every routine
// and address goes through the code match); the rest are edits (offset in
// 8-byte steps, two bytes, then the byte written). Whatever the bytes, the
// build gives a world or an error, and only "sea: " lines.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/mips_overlay.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace {

using namespace qz;
using formats::testing::OverlaySectionSpec;

std::vector<uint8_t> pattern(uint32_t first, uint32_t end) {
    const auto& fixture = formats::testing::water_fixture_words();
    formats::testing::ByteBuilder b;
    for (uint32_t a = first; a < end; a += 4) {
        const auto it = fixture.find(a);
        b.add_u32(it != fixture.end() ? it->second : formats::testing::water_fixture_word(a));
    }
    return b.take();
}

std::vector<uint8_t> ripple_section() {
    std::vector<uint8_t> s(0x1270, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto put16 = [&](size_t at, uint16_t v) {
        s[at] = static_cast<uint8_t>(v), s[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    for (uint32_t i = 0; i < 9; ++i) put32(0xD00 + 4 * i, std::bit_cast<uint32_t>(0.5f * static_cast<float>(i + 1)));
    for (uint32_t i = 0; i < 46; ++i) {
        put16(0xD40 + 2 * i, static_cast<uint16_t>((i % 20) * 4));
        put16(0xDA0 + 2 * i, static_cast<uint16_t>((i % 20) * 8));
        put16(0xE00 + 2 * i, static_cast<uint16_t>((i % 20) * 12));
        put32(0xFE0 + 8 * i, std::bit_cast<uint32_t>(0.25f * static_cast<float>(i)));
        put32(0x11B0 + 4 * i, i % 3);
    }
    return s;
}

std::vector<uint8_t> class_table() {
    formats::testing::ByteBuilder b;
    const std::pair<uint32_t, uint32_t> rows[] = {{751, 0x2fd0e8}, {831, 0x30ca80}, {982, 0x318a68}, {902, 0x30c508},
                                                  {1158, 0x30e088}, {19, 0x2bf140}, {1263, 0x309e88}};
    for (const auto& [id, routine] : rows) {
        b.add_u32(id);
        b.add_u32(routine);
        b.add_u32(0);
    }
    return b.take();
}

std::vector<OverlaySectionSpec> base_sections() {
    std::vector<OverlaySectionSpec> s;
    s.push_back({0x161000, pattern(0x161000, formats::testing::kWaterSmallEnd), 1});
    s.push_back({0x1CB280, pattern(0x1CB280, formats::testing::kWaterBigEnd), 1});
    s.push_back({0x1CA000, ripple_section(), 1});
    s.push_back({0x1C0000, class_table(), 1});
    s.push_back({0x1C1000, std::vector<uint8_t>(16, 0), 1});
    s.push_back({0x1C2000, std::vector<uint8_t>(16, 0), 8});
    // The code: a routine entry and its return, enough for a match to be made.
    s.push_back({0x2B0000, formats::testing::word_bytes(std::vector<uint32_t>{0x27BDFFF0, 0x03E00008, 0x27BD0010,
                                                                              0x27BDFFF0, 0x03E00008, 0x27BD0010}),
                 1});
    return s;
}

std::vector<uint8_t> base_gameplay() {
    formats::testing::GameplayWriter w;
    formats::testing::ByteBuilder light;
    light.add_u32(1);
    for (int i = 0; i < 3 + 16; ++i) light.add_u32(i == 7 ? std::bit_cast<uint32_t>(0.5f) : 0);
    w.set_section("directional_lights", light.bytes());
    formats::testing::ByteBuilder cuboids;
    cuboids.add_u32(2);
    for (int i = 0; i < 3 + 64; ++i) cuboids.add_u32(static_cast<uint32_t>(i));
    w.set_section("cuboids", cuboids.bytes());
    std::vector<formats::testing::MobyInstanceFields> mobys(1);
    mobys[0].class_id = 751;
    mobys[0].pvar_index = 0;
    w.set_section("moby_instances", formats::testing::moby_instances_section(mobys));
    const std::vector<std::vector<uint8_t>> blocks = {std::vector<uint8_t>(28, 1)};
    formats::testing::set_pvar_sections(w, blocks);
    return w.bytes();
}

void edit(std::vector<uint8_t>& bytes, const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const size_t at = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) * 8 % (bytes.size() + 1);
        if (at < bytes.size()) bytes[at] = data[i + 2];
    }
}

}  // namespace

// A run is slow, so its inputs (edit lists over the level program and gameplay file) may be long from the start.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, {}, {"-len_control=0", "-max_len=1024"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> level = formats::testing::overlay_file(base_sections());
    static const std::vector<uint8_t> file = base_gameplay();
    if (size < 1) return 0;
    std::vector<uint8_t> overlay = level, gameplay = file;
    edit((data[0] & 1) ? gameplay : overlay, data + 1, size - 1);

    auto loaded = formats::load_level_overlay(overlay);
    if (!loaded.ok()) return 0;
    auto reference = std::make_shared<formats::LoadedOverlay>(*loaded);
    if ((data[0] & 2) && !reference->code.empty()) reference->code.back() ^= 0x1;
    const game::ReferenceProvider provider = [&](uint32_t level_index) -> std::shared_ptr<const formats::LoadedOverlay> {
        if (level_index == 3) return nullptr;  // one level without its program
        return reference;
    };
    auto world = game::water_world_build(overlay, *loaded, provider, gameplay, [](const std::string& line) {
        if (line.rfind("sea: ", 0) != 0) std::abort();
    });
    if (!world.ok()) return 0;
    for (const auto& d : world->manager_data)
        if (d.kind_index >= game::water_manager_kinds().size()) std::abort();
    for (const auto& r : world->sea_records)
        if (r.kind_index >= game::sea_kinds().size() || r.kind > 5 || r.payload.index() != r.kind) std::abort();
    if (world->ripple_zone_data && world->zone_cuboids.size() > world->ripple_zone_data->managers.size()) std::abort();
    (void)game::water_world_surfaces(*world);
    return 0;
}
