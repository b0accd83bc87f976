// Volume shadows: the mobys whose class has a shadow block cast closed
// volumes (spheres and capsules on their joints, swept along a light
// direction between the two heights of the moby's slab) that darken the
// world picture where they enclose it. This module owns the switches, the
// per-level shadow state and the registration of every shadow system; the
// slabs, the casters and the geometry live beside it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "platform/src/shadow_volume_pass.hpp"
#include "qz-engine/src/shadows/shadow_volume.hpp"
#include "qz-engine/src/shadows/shadow_volumes.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"

namespace qz::engine {

struct LevelData;

inline constexpr platform::SystemLabel kLoadShadowClasses{"load_shadow_classes"};
inline constexpr platform::SystemLabel kUnloadShadows{"unload_shadows"};
inline constexpr platform::SystemLabel kTagShadowCameras{"tag_shadow_cameras"};
inline constexpr platform::SystemLabel kUpdateShadowSlabs{"update_shadow_slabs"};
inline constexpr platform::SystemLabel kUpdateShadowVolumes{"update_shadow_volumes"};
inline constexpr platform::SystemLabel kPrepareShadowGpu{"prepare_shadow_gpu"};

// The player's choice, fixed at start (the options page may change `enabled`).
struct ShadowSettings {
    bool enabled = true;
    bool debug = false;
};

// Marks the world camera whose view gets shadows (the renderer's marker).
using ShadowCamera = platform::ShadowVolumeView;

using ShadowDirection = std::array<float, 4>;  // x, y, z; the fourth is unused

// A moby's slab and light direction: between `bottom` and `top` (world
// units; top 0 = no slab) along direction `dir` of the shadow state.
struct ShadowSlab {
    float bottom = 0;
    float top = 0;
    uint8_t dir = 0;
    friend bool operator==(const ShadowSlab&, const ShadowSlab&) = default;
};

// The shadow state of the running level.
struct ShadowGame {
    // The moby table's tick counter when the hero's slab was last computed.
    uint32_t stamp_valid = 0;
    uint64_t stamp = 0;
    // One direction per directional-light slot (16), or none when the
    // level's light section did not read.
    std::vector<ShadowDirection> level_lights;
    // Class id -> its primitives; class id -> its index in the class table.
    std::map<uint16_t, std::shared_ptr<const std::vector<ShadowPrimitiveDef>>> class_shadows;
    std::map<uint16_t, uint64_t> class_slots;
    // 0: every moby's default, 1: the hero's; 2 and 3 stay zero.
    std::array<ShadowDirection, 4> directions{};
    float angle = 0;  // the hero's elevation, radians
    // The mobys' slabs by moby slot (a slot without an entry has none).
    std::map<uint64_t, ShadowSlab> slabs;

    const ShadowSlab* slab(uint64_t slot) const {
        const auto it = slabs.find(slot);
        return it == slabs.end() ? nullptr : &it->second;
    }
    // Direction `index`; 4 or more: direction 0.
    const ShadowDirection& direction(uint8_t index) const { return directions[index < 4 ? index : 0]; }
};

// Every field in order, for the per-frame digests.
void digest_fields(game::Digest& d, const ShadowPrimitiveDef& p);
void digest_fields(game::Digest& d, const ShadowGame& g);
void digest_fields(game::Digest& d, const ShadowVolumes& v);

// How the plug-in decided `enabled`.
struct ShadowSwitches {
    ShadowSettings settings;
    const char* source = "default";  // "QZ_SHADOWS", "settings file" or "default"
};
// QZ_SHADOW_DEBUG and QZ_SHADOWS from the switches, else the settings key
// "shadows" as `settings_key` gives it.
ShadowSwitches read_shadow_switches(const std::optional<std::string>& settings_key);
// "shadows: on (default)", with ", QZ_SHADOW_DEBUG: count target shown" when debugging.
std::string shadow_start_line(const ShadowSwitches& s);

// The level's shadow state from its light list and its class blocks: what
// `load_shadow_classes` inserts, with the lines it prints (standard output
// and standard error).
struct ShadowLevelLoad {
    ShadowGame game;
    std::string out;
    std::string err;
};
// `core` is the level's parsed core index with its data, or the error of reading them.
ShadowLevelLoad shadow_game_for_level(const LevelData& level, const Res<gameplay::LevelCore>& core);

// LevelStartup: a fresh ShadowGame for the level that starts (from the data folder's core).
void load_shadow_classes(platform::World& world);
// Update: a ShadowCamera on every 3D fly camera without one.
void tag_shadow_cameras(platform::World& world);

// Last, after the volumes: the frame's volumes and the debug switch handed
// to the renderer's count and resolve passes.
void prepare_shadow_gpu(platform::World& world);

class ShadowPlugin : public platform::Plugin {
public:
    std::string name() const override { return "ShadowPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
