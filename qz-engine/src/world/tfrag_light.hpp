// The tfrag light bake at level load: the vertex colours of a first-game
// level's terrain are recomputed from its directional lights and the boot
// executable's normal table, as the console computed them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/task_pool.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/src/world/tfrag.hpp"

namespace qz::engine {

// Replaces every fragment's colours with its baked ones. The fragments are
// independent: on a pool of more than one thread they are shared among its
// threads, each result written to its own fragment, so the outcome is the
// same as the bake in order on one thread.
void bake_tfrags(std::vector<formats::Tfrag>& tfrags, const formats::DirectionalLights& lights,
                 const formats::NormalTable& normals, platform::TaskPool* pool);

// What the bake reads besides the fragments: the level's directional lights
// and the boot executable's normal table; absent when QZ_NO_LIGHT is set to
// anything but "0" (no bake).
struct TfragLightInputs {
    formats::DirectionalLights lights;
    formats::NormalTable normals;
};
Res<std::optional<TfragLightInputs>> read_tfrag_light_inputs(const std::filesystem::path& data_dir,
                                                             uint32_t level);

// Whether the tfrags were lit: not when QZ_NO_LIGHT is set to anything but
// "0". On an error no tfrag has been changed. `pool` as for bake_tfrags.
Res<bool> light_tfrags(const std::filesystem::path& data_dir, uint32_t level, std::vector<formats::Tfrag>& tfrags,
                       platform::TaskPool* pool = nullptr);

}  // namespace qz::engine
