// The gameplay-file readers of the world formats (lights, cuboids, word lists)
// and the sound bank's remap tables on arbitrary bytes. The runs start from a
// gameplay file with both sections, a boot executable holding the normal
// table at its address, and a bank whose first four bytes ask for a remap
// table and a word list that it holds.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/level/sound_remap.hpp"
#include "qz-formats/src/world/water.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using world_test::ByteWriter;
    ByteWriter lights;
    lights.i32(12).zeros(12);
    for (int r = 0; r < 12; ++r)
        for (int i = 0; i < 16; ++i) lights.f32(0.25f * float(r + i));
    ByteWriter cuboids;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 32; ++k) cuboids.u32(r * 1000 + k);
    ByteWriter normals;
    for (uint32_t k = 0; k < 256; ++k) normals.f32(0.5f + float(k) / 512.0f).f32(-0.5f);
    const testing::ElfSegment segment{1, kNormalTableAddress, normals.bytes, std::nullopt};
    ByteWriter bank;
    bank.u8(16).u8(0).u8(8).u8(4).zeros(12);
    for (uint16_t k = 0; k < 40; ++k) bank.u16(uint16_t(0x100 + k));
    testing::FuzzSeeds seeds;
    seeds.push_back({"gameplay", world_test::gameplay_file({{4, lights.bytes},
                                                            {96, world_test::counted_section(3, cuboids.bytes)}})});
    seeds.push_back({"boot", testing::mips_elf(std::span(&segment, 1))});
    seeds.push_back({"bank", bank.bytes});
    testing::add_fuzz_seeds(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes raw(data, size);
    (void)read_directional_lights(raw);
    (void)read_water_cuboids(raw);
    (void)normal_table_from_bytes(raw);
    (void)read_normal_table(raw, kNormalTableAddress);
    if (size >= 4) {
        const int16_t offset = static_cast<int16_t>(data[0] | (data[1] << 8));
        const uint64_t count = data[2], base = data[3];
        (void)read_remap_table(raw, base, offset, count);
        (void)read_u32_list(raw, count);
    }
    return 0;
}
