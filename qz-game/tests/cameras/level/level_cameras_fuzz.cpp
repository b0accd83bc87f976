// Level cameras from any bytes: the first byte picks the kind (the kinds with
// parts, and one without), the rest is the camera's block (empty input: no
// block). Every part present must belong to the kind and fit the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-game/src/cameras/level/level_cameras.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    static constexpr uint32_t kKinds[] = {3, 8, 14, 17, 18, 19, 20, 21, 22, 23, 0};
    RawLevelCamera raw;
    raw.words[0] = size > 0 ? kKinds[data[0] % std::size(kKinds)] : 20;
    if (size > 1) raw.pvar = std::vector<uint8_t>(data + 1, data + size);
    const LevelCamera c = level_camera_of(raw);
    const size_t n = raw.pvar ? raw.pvar->size() : 0;
    const uint32_t k = raw.words[0];
    auto fits = [&](bool present, bool kind_ok, size_t need) {
        if (present && (!kind_ok || n < need)) std::abort();
        if (!present && kind_ok && n >= need) std::abort();
    };
    fits(c.base.has_value(), true, 32);
    fits(c.kind17.has_value(), k == 17, 88);
    fits(c.kind18.has_value(), k == 18, 84);
    fits(c.kind23.has_value(), k == 23, 72);
    fits(c.kind8.has_value(), k == 8, 76);
    fits(c.kind19_20.has_value(), k == 19 || k == 20, 80);
    fits(c.kind20.has_value(), k == 20, 88);
    fits(c.kind21.has_value(), k == 21, 64);
    fits(c.kind22.has_value(), k == 22, 32);
    if (c.kind3.has_value() != (k == 3)) std::abort();
    if (c.kind3 && n < 40 && c.kind3->word_36 != -1) std::abort();
    std::vector<LevelCamera> out;
    level_cameras_build(std::span<const RawLevelCamera>(&raw, 1), out);
    if (out.size() != 1 || !(out[0] == c)) std::abort();
    return 0;
}
