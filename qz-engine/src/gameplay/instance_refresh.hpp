// The GPU instance records of the placed mobys, brought up to date after each
// tick: mobys without an update routine sit in a tracker until they first
// change; the bound mobys and every moby that changed once are written every
// tick, with new lights only when the moby's light signature changed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine {
struct MobyAnim;
}

namespace qz::engine::gameplay {

struct InstanceBinding;
using MobyAnim = engine::MobyAnim;
struct Play;

// What the tracker compares of a moby: position, the first three matrix
// rows, scale, flags, state and visibility.
struct MobyDrawState {
    formats::Ps2Vec position{};
    std::array<formats::Ps2Float, 12> rows{};
    formats::Ps2Float scale{};
    uint16_t flags = 0;
    uint8_t state = 0;
    uint8_t visibility = 0;
    friend bool operator==(const MobyDrawState&, const MobyDrawState&) = default;
};
MobyDrawState moby_draw_state(const game::MobyRecord& m);

// What the moby's lights depend on.
struct MobyLightSignature {
    formats::Ps2Vec position{};
    std::array<formats::Ps2Float, 12> rows{};
    std::array<uint8_t, 4> colour{};
    uint32_t light_word = 0;
    friend bool operator==(const MobyLightSignature&, const MobyLightSignature&) = default;
};

struct TrackedMoby {
    uint64_t slot = 0;
    uint64_t instance = 0;
    MobyDrawState snapshot;
};
struct RefreshedMoby {
    uint64_t slot = 0;
    uint64_t instance = 0;
    uint8_t animated = 0;
    uint64_t anim_index = 0;
};

struct InstanceRefresh {
    std::vector<TrackedMoby> tracker;
    std::vector<RefreshedMoby> dynamic;
    std::map<uint64_t, MobyLightSignature> light_cache;
    std::map<uint16_t, uint32_t> class_materials;  // class id -> the material its instances switch to
    std::map<uint16_t, uint32_t> class_values;     // class id -> value for the instance information
};

// The refresh state at level start: the bindings are refreshed every tick;
// every other moby that has an instance goes into the tracker.
// `instance_map` holds per placed instance its moby slot.
InstanceRefresh instance_refresh_start(const game::MobyArray& table,
                                       std::span<const std::optional<uint64_t>> instance_map,
                                       std::span<const InstanceBinding> bindings);

// One tick's refresh; `lights` none: the level is unlit. A material switch
// of an animated moby goes into its entry of `anim` when there is one.
void moby_instance_refresh(InstanceRefresh& refresh, game::MobyArray& table, const formats::DirectionalLights* lights,
                           MobyOcclusion& store, MobyAnim* anim = nullptr);
// The tick's step over the play state's moby table, the level's lights and
// the render state; nothing without the render state.
void refresh_moby_instances(platform::World& w, Play& play);

}  // namespace qz::engine::gameplay
