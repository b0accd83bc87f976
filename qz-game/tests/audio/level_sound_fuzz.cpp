// A level's sound data from files of any shape: the input is cut into the
// sound bank, the core data and its index, the gameplay file, the level
// header and music track 0 by six leading byte counts. A load either gives
// a record or an error naming the file; nothing else may end a run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/level/level_core.hpp"
#include "qz-game/src/audio/level_sound.hpp"

using namespace qz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kParts = 6;
    if (size < 2 * kParts) return 0;
    std::vector<qz::formats::Bytes> parts;
    size_t at = 2 * kParts;
    for (size_t k = 0; k < kParts; ++k) {
        size_t n = size_t(data[2 * k]) | size_t(data[2 * k + 1]) << 8;
        if (k + 1 == kParts || n > size - at) n = size - at;
        parts.emplace_back(data + at, n);
        at += n;
    }
    const auto header = qz::formats::read_core_header(parts[2], parts[1].size());
    if (!header.ok()) return 0;
    TrackFiles tracks{};
    if (!parts[5].empty()) tracks[0] = std::vector<uint8_t>(parts[5].begin(), parts[5].end());
    auto loaded = audio_load_level(parts[0], parts[1], *header, parts[1], parts[3], parts[4], tracks, std::nullopt);
    if (loaded.ok()) (void)audio_load_summary(*loaded, 0.0);
    return 0;
}
