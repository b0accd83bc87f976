// The class-routine maps of the levels: which console routine the overlay of
// a level binds each class to, found by matching that overlay against the
// data folder's level overlays. The unported-routine hook asks them which
// classes run the particle emitter routine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::engine {

// The maps of `level` kept in `cache` (levels past 19 share the last set),
// built on first use from the overlays in `data_dir`. Without a readable
// overlay of the level the maps are empty and `notice` hears of it once.
const game::RegistryMaps& class_routine_maps_in(game::RegistryMapsCache& cache, const std::filesystem::path& data_dir,
                                                uint32_t level, const std::function<void(const std::string&)>& notice);

// The same over the data folder, kept for the process; the notice goes to
// standard error.
const game::RegistryMaps& level_class_routine_maps(uint32_t level);

}  // namespace qz::engine
