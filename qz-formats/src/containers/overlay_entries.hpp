// Recognising, in a level's overlay, the entries that refer to known routines:
// each entry's three routine addresses are compared with reference triples
// from other levels' overlays through the code match. The result maps each
// recognised entry's 16-bit key to its match number 0 to 13.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::formats {

using RoutineTriple = std::array<uint32_t, 3>;
using OverlayEntryMatches = std::map<uint16_t, uint8_t>;
// The overlay of a level, or none when it cannot be had.
using OverlayProvider = std::function<std::optional<LoadedOverlay>(uint32_t level)>;

// Whether the entry at `entry_address` in the loaded overlay holds (at +0, +8
// and +12) routines that correspond to the reference triple.
bool entry_matches_triple(const CodeMatch& match, const LoadedOverlay& reference, const LoadedOverlay& loaded,
                          const RoutineTriple& triple, uint32_t entry_address);
// Matches 0 to 2, against level 1's overlay.
OverlayEntryMatches match_builtin_triples(const LoadedOverlay& loaded, const LoadedOverlay& reference);
// Matches 0 to 13: the built-in triples, then the rows of other levels.
OverlayEntryMatches match_overlay_entries(const LoadedOverlay& loaded, const LoadedOverlay& reference,
                                          const OverlayProvider& provider);

}  // namespace qz::formats
