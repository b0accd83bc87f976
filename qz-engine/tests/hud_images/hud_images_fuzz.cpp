// The HUD picture decode over any bytes, then the picture placed into a slot
// of a small atlas: never a fault, a decoded picture always holds its own
// size, and a placed slot never exceeds 512 x 512.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qz-engine/src/hud_images/hud_images.hpp"

using namespace qz::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::optional<qz::formats::RgbaPicture> picture = hud_image_from_bytes(qz::formats::Bytes(data, size), error);
    if (!picture) return 0;
    if (picture->rgba.size() != uint64_t{picture->width} * picture->height * 4) std::abort();
    qz::platform::Images assets;
    HudImages images;
    qz::platform::Image atlas;
    atlas.width = kHudAtlasWidth;
    atlas.height = 1 + 1024;
    atlas.pixels.assign(size_t(atlas.width) * atlas.height * 4, 0);
    images.atlas = assets.add(std::move(atlas));
    images.base_row = 1;
    const auto slot = hud_images_get(images, {-1, 1}, assets, &*picture);
    if (!slot) std::abort();
    const HudImageSlot& s = images.slots.at(*slot);
    if (s.width > 512 || s.height > 512) std::abort();
    return 0;
}
