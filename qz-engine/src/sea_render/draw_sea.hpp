// The sea renderer: once per game frame, after the game tick, draw_sea reads
// the game's sea requests (kind 6 entries of the third and then the first
// deferred-call list, the sea-kind row in the code's second byte), builds
// each one's draw items from the level's sea records and the game state's
// sea slots, and keeps one entity (mesh and FX primitive material) per draw
// position, reused from frame to frame: a position a frame leaves out is
// hidden, not despawned.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/sea_render/liquid_kinds.hpp"
#include "qz-engine/src/sea_render/sea_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine {

inline constexpr float kSeaThirdListBase = -2000000.0f;
inline constexpr float kSeaFirstListBase = 899000.0f;

// One draw position: its mesh and material (none: never spawned), its
// entity, and whether this renderer last showed it.
struct SeaDrawSlot {
    std::optional<platform::Handle<platform::Mesh>> mesh;
    platform::Handle<FxPrimMaterial> material;
    platform::Entity entity;
    bool shown = false;
};

// The renderer's state: the game frame of its last drawing run, the draw
// positions, the animated textures, and the images made of level textures
// (by texture number and whether every alpha is forced to 128).
struct SeaDraw {
    std::optional<uint64_t> last_frame;
    std::vector<SeaDrawSlot> slots;
    SeaFxImages fx;
    std::map<std::pair<uint64_t, bool>, platform::ImageHandle> level_textures;
};

// The request's order key: base + 4 k in single precision.
float sea_order_key(float base, uint64_t k);

// The material params of a blend: -1 (0, 0, 0, 1), 1 (1, 0, 0, 0), 2
// (0, 1, 0, 0), anything else zero.
std::array<float, 4> sea_mode_params(int8_t mode);

// The sea requests of the lists in drawing order: (moby slot, row, order
// key) of every kind-6 entry whose slot is below `moby_count`, the third
// list first; k counts every entry of both lists.
struct SeaRequestEntry {
    uint64_t slot = 0;
    uint64_t row = 0;
    float order = 0.0f;
};
std::vector<SeaRequestEntry> sea_requests(const std::vector<game::DeferredCall>& third,
                                          const std::vector<game::DeferredCall>& first, uint64_t moby_count);

// The system: nothing without a play state or a world camera, and nothing
// a second time in one game frame.
void draw_sea(platform::World& world);

// QZ_SEA: exactly "0" leaves the renderer out.
bool sea_enabled();

class SeaRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "SeaRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
