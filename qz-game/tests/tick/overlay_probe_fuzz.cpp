// The overlay probe over any overlay file: the image against itself, and
// against a second image that differs from it in its first code word, so
// that both the identical and the matching paths see the key records, code
// windows and call targets the bytes give.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/tick/overlay_probe.hpp"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto overlay = formats::load_level_overlay(formats::Bytes(data, size));
    if (!overlay.ok()) return 0;
    const formats::LoadedOverlay& current = *overlay;
    game::overlay_probe(current, [&](uint32_t) { return &current; });

    formats::LevelOverlay changed = current.overlay;
    if (changed.sections.size() > 6 && changed.sections[6].data.size() >= 4) changed.sections[6].data[0] ^= 0x5a;
    const formats::LoadedOverlay other = formats::load_overlay(std::move(changed));
    game::overlay_probe(current, [&](uint32_t level) { return level % 2 == 0 ? &other : &current; });
    game::overlay_probe(other, [&](uint32_t level) { return level == 3 ? nullptr : &current; });
    return 0;
}
