// The per-level registry maps: they bind the classes of the level overlay
// actually loaded to update codes, so that one build of the game logic
// serves discs whose overlays place the same routines at other addresses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"

namespace qz::game {

struct RegistryMaps {
    // class id -> (update code, routine address found in the loaded overlay)
    std::map<uint16_t, std::pair<UpdateCode, uint32_t>> class_codes;
    // class id -> the main-program reference routine its routine matches
    std::map<uint16_t, uint32_t> class_routines;
    friend bool operator==(const RegistryMaps&, const RegistryMaps&) = default;
};

// 74 for the classes 531..533; else the class code map's code when the class
// is in it (even 255); else the search by class number.
UpdateCode class_update_code(const RegistryMaps& maps, uint16_t class_id);
// (found, packed address of the class's code); not found for code 255.
std::pair<bool, uint32_t> class_routine_address(const RegistryMaps& maps, uint16_t class_id);
// Whether a manager routine drives the class.
bool class_has_manager(const RegistryMaps& maps, uint16_t class_id);
std::pair<bool, uint32_t> class_routine_lookup(const RegistryMaps& maps, uint16_t class_id);
// The other classes that share the class's unit in the linked-classes table,
// sorted and unique.
std::vector<uint16_t> linked_classes(const RegistryMaps& maps, uint16_t class_id);

// For a level number, the reference image of that level's code, or none. The
// images must outlive the build.
using OverlayReader = std::function<const formats::LoadedOverlay*(uint32_t level)>;

RegistryMaps registry_maps_build(const OverlayReader& reader, const formats::LoadedOverlay& loaded,
                                 std::span<const uint32_t> references);
RegistryMaps registry_maps_empty();

// One set of maps per level, cached under min(level, 19).
struct RegistryMapsCache {
    std::array<std::optional<RegistryMaps>, 20> sets;
};

// The level's maps, built on first use from its loaded overlay with the
// reference list [0x2bd100]. Without an overlay the empty maps are cached and
// the notice "gameplay: level {} overlay not read: class ports by class
// number" is handed to `notice`.
const RegistryMaps& registry_maps_for_level(RegistryMapsCache& cache, uint32_t level,
                                            const formats::LoadedOverlay* loaded, const OverlayReader& reader,
                                            const std::function<void(const std::string&)>& notice);

}  // namespace qz::game
