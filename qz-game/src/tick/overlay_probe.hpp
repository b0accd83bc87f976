// The overlay probe: ported routines are keyed to console addresses of one
// build of the game, but the overlays on a user's disc may hold a routine
// elsewhere or in another form. Before play a fixed set of routines is
// checked: each is located in the start level's overlay through its key
// record and its code compared with the code at a known address in another
// level's overlay of the same disc. The eleven answers go with every tick;
// a routine that consults its flag uses the ported behaviour only when the
// flag is set.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::game {

inline constexpr size_t kOverlayProbeFlagCount = 11;
using OverlayProbeFlags = std::array<uint8_t, kOverlayProbeFlagCount>;
// What a start level gets when its overlays cannot be read: every flag set.
inline constexpr OverlayProbeFlags kOverlayProbeAllSet = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The level overlay reader: the loaded overlay of a level number, or none.
// The probe asks it on demand; its images must outlive the probe.
using OverlayProbeLoader = OverlayReader;

// The eleven flags of the current image (the start level's overlay).
OverlayProbeFlags overlay_probe(const formats::LoadedOverlay& current, const OverlayProbeLoader& loader);

// Whether the n words at `address` of level L's image equal, normalised, the
// n words at the first address of the current image's key-k record, and
// every address of `unique` has exactly one match in the current image.
bool overlay_probe_routine(const formats::LoadedOverlay& current, const OverlayProbeLoader& loader, uint32_t key,
                           uint32_t level, uint32_t address, size_t words, std::span<const uint32_t> unique);

// Whether the code at each of the four addresses of level L's image
// corresponds to the code at the four addresses of the current image's
// key-k record, in order, and every address of `unique` has exactly one
// match.
bool overlay_probe_record(const formats::LoadedOverlay& current, const OverlayProbeLoader& loader, uint32_t key,
                          uint32_t level, const std::array<uint32_t, 4>& addresses, std::span<const uint32_t> unique);

// The n words at `address` of each image, normalised, are equal; false when
// either window is absent (below the code, not a word address, or fewer than
// n words there).
bool overlay_code_windows_equal(const formats::LoadedOverlay& a, uint32_t address_a,
                                const formats::LoadedOverlay& b, uint32_t address_b, size_t words);

}  // namespace qz::game
