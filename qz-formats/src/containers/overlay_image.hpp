// A level overlay read by console address: its sections, the map from the
// reference overlay's addresses (level 1's) to this overlay's, found by
// matching the two overlays' code and menu graphs, and the map that takes a
// routine address stored in this overlay's widgets back to the reference
// routine. Fixed addresses of the reference overlay go through the address
// map before use; addresses read out of tables are used as they stand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::formats {

struct OverlayImage {
    LevelOverlay overlay;
    std::map<uint32_t, uint32_t> address_map;  // reference address -> this overlay's
    std::map<uint32_t, uint32_t> handler_map;  // this overlay's routine address -> the reference's
};

// An image of a parsed overlay with both maps empty.
OverlayImage overlay_image_new(LevelOverlay overlay);
// The handler map's entry of a routine address, or the address itself.
uint32_t overlay_handler(const OverlayImage& image, uint32_t address);

// The mapped address, or the same address when the map has no entry for it.
uint32_t overlay_lookup(const OverlayImage& image, uint32_t address);
// `length` bytes at `address` when one section (not a hidden one) holds them all.
std::optional<Bytes> overlay_image_slice(const OverlayImage& image, uint32_t address, uint64_t length);
// The little-endian words at `address`; none when no section holds them.
std::optional<uint32_t> overlay_u32(const OverlayImage& image, uint32_t address);
std::optional<uint16_t> overlay_u16(const OverlayImage& image, uint32_t address);
// The same as a view.
std::optional<Bytes> overlay_bytes(const OverlayImage& image, uint32_t address, uint64_t length);

}  // namespace qz::formats
