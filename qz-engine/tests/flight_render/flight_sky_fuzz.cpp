// The flight sky's read from damaged transition lumps: the lump's header
// words, the sky block's shells, clusters and texture definitions are
// edited as the input asks; the read gives a sky or an error, never a
// fault, and every shell of a sky it gives has a placement.
#include <cstddef>
#include <cstdint>

#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const std::vector<uint8_t>& flight_lump_base() {
    static const std::vector<uint8_t>* b = [] {
        namespace fwt = formats::world_test;
        fwt::SkySpec s;
        std::vector<formats::testing::Rgba> colours(2, {10, 20, 30, 0x80});
        s.textures = {{2, 2, {0, 1, 1, 0}, formats::testing::console_palette(colours)}};
        fwt::SkyClusterSpec c;
        c.vertices = {{10, 20, 30, 0x40}, {-1, -2, -3, 0xff}, {7, 8, 9, 0}};
        c.entries = {0x80102030, 0x80405060, 0x80708090};
        c.faces = {{0, 1, 2, 0}, {1, 2, 0, 0}};
        fwt::SkyClusterSpec t = c;
        t.entries = {0, 0x1000, 0x10000000};
        s.shells = {{1, {c}}, {0, {t}}, {0, {t, t}}};
        formats::testing::TransitionSpec spec;
        spec.flight_sky = fwt::build_sky(s);
        return new std::vector<uint8_t>(formats::testing::transition_lump_bytes(spec));
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::vector<uint8_t>* files[] = {&flight_lump_base()};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> lump = flight_lump_base();
    std::vector<uint8_t>* files[] = {&lump};
    test_support::damage_level_file({data, size}, files);
    auto sky = read_flight_sky(lump);
    if (sky.ok()) {
        if (sky->level != -1 || !sky->star_records.empty()) __builtin_trap();
        for (uint64_t n = 0; n < sky->sky.shells.size(); ++n) (void)flight_shell_place(n, float(n));
    }
    return 0;
}
