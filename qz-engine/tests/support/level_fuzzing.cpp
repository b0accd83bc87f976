/*
 * Makes a synthetic level's file bytes, damages them as a fuzz input directs, and writes starting
 * inputs in that same form. The seed writer and the damage routine must agree on the byte layout,
 * so a change to one needs the matching change in the other.
 */
#include "qz-engine/tests/support/level_fuzzing.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "platform/src/app.hpp"
#include "qz-engine/src/view/game_camera.hpp"

namespace qz::engine::test_support {

LevelFileBytes synthetic_level_bytes(const SyntheticLevelSpec& spec) {
    const auto files = first_game_level_files(1, spec);
    const auto plain = first_game_level_plain(1, spec);
    return {files.at("levels/01/core_index.bin"), plain.at("levels/01/core_data.bin"),
            files.at("levels/01/gs_ram.bin"), plain.at("levels/01/gameplay_ntsc.bin")};
}

void damage_level_file(std::span<const uint8_t> input, std::span<std::vector<uint8_t>* const> files) {
    if (input.size() < 3 || files.empty()) return;
    // The top bit takes part in the modulo too: with four files, 0x82 picks 130 % 4 = 2.
    std::vector<uint8_t>& target = *files[input[0] % files.size()];
    const size_t cut = (size_t(input[1]) << 8 | input[2]) * 4;
    if (cut < target.size() && (input[0] & 0x80)) target.resize(cut);
    for (size_t i = 3; i + 2 < input.size(); i += 3) {
        // A cut to length 0 leaves nothing to edit, and the modulo below would divide by zero.
        if (target.empty()) break;
        const size_t at = (size_t(input[i]) << 8 | input[i + 1]) % target.size();
        target[at] = input[i + 2];
    }
}

formats::testing::FuzzSeeds level_damage_seeds(std::span<const std::vector<uint8_t>* const> files) {
    formats::testing::FuzzSeeds seeds;
    for (size_t f = 0; f < files.size(); ++f) {
        const size_t size = files[f]->size();
        // The cut is counted in units of four bytes, so an eighth of the size gives half the file:
        // 1000 bytes give 125 units, or 500 bytes. The cap keeps the count within its two bytes.
        const size_t half_words = std::min<size_t>(size / 8, 0xffff);
        seeds.push_back({fmt::format("file{}-half", f),
                         {uint8_t(0x80 | f), uint8_t(half_words >> 8), uint8_t(half_words & 0xff)}});
        const size_t reach = std::min<size_t>(size, 0x10000);
        for (const uint8_t value : {0xff, 0x00}) {
            // The top bit is clear here, so the file keeps its length and the two cut bytes have
            // no effect.
            std::vector<uint8_t> in = {uint8_t(f), 0, 0};
            for (size_t k = 0; k < 48; ++k) {
                const size_t at = reach * k / 48;
                in.insert(in.end(), {uint8_t(at >> 8), uint8_t(at & 0xff), value});
            }
            seeds.push_back({fmt::format("file{}-spread-{:02x}", f, value), std::move(in)});
        }
    }
    return seeds;
}

void prepare_level_fuzzing() {
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // Kept for the whole run: the plug-in's fog buffer lives in its app.
    static platform::App* app = [] {
        auto* a = new platform::App;
        a->add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {}});
        return a;
    }();
    (void)app;
}

}  // namespace qz::engine::test_support
