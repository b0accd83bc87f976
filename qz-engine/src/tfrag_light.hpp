// The tfrag light bake at level load: the vertex colours of a first-game
// level's terrain are recomputed from its directional lights and the boot
// executable's normal table, as the console computed them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {

// Whether the tfrags were lit: not when QZ_NO_LIGHT is set to anything but
// "0". On an error no tfrag has been changed.
Res<bool> light_tfrags(const std::filesystem::path& data_dir, uint32_t level, std::vector<formats::Tfrag>& tfrags);

}  // namespace qz::engine
