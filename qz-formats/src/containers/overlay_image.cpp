/*
 * Answers reads and address translations for one overlay by going through its sections and its two
 * maps. An address missing from a map comes back unchanged, so an image with empty maps works as
 * one that needs no translation.
 */
#include "qz-formats/src/containers/overlay_image.hpp"

namespace qz::formats {

OverlayImage overlay_image_new(LevelOverlay overlay) {
    OverlayImage image;
    image.overlay = std::move(overlay);
    return image;
}

uint32_t overlay_handler(const OverlayImage& image, uint32_t address) {
    const auto hit = image.handler_map.find(address);
    return hit == image.handler_map.end() ? address : hit->second;
}

std::optional<Bytes> overlay_bytes(const OverlayImage& image, uint32_t address, uint64_t length) {
    return overlay_slice_at(image.overlay.sections, address, length);
}

uint32_t overlay_lookup(const OverlayImage& image, uint32_t address) {
    const auto hit = image.address_map.find(address);
    return hit == image.address_map.end() ? address : hit->second;
}

std::optional<Bytes> overlay_image_slice(const OverlayImage& image, uint32_t address, uint64_t length) {
    return overlay_slice_at(image.overlay.sections, address, length);
}

std::optional<uint32_t> overlay_u32(const OverlayImage& image, uint32_t address) {
    return overlay_u32_at(image.overlay.sections, address);
}

std::optional<uint16_t> overlay_u16(const OverlayImage& image, uint32_t address) {
    const auto b = overlay_image_slice(image, address, 2);
    if (!b) return std::nullopt;
    // The shift binds tighter than the `|`, so bytes 0x34, 0x12 give 0x1234; both are promoted to
    // int, where the value fits.
    return static_cast<uint16_t>((*b)[0] | (*b)[1] << 8);
}

}  // namespace qz::formats
