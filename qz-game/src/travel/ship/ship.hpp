// The player's ship parked on a planet: its class update (the near test, the
// travel prompt, the boarding help scenes, the engine pulse) and its effects,
// drawn from effect items the game state keeps by moby: the ground shadow
// (effect call 13), the engine glow (call 14) and the two engine trails
// (call 15) built from the trail ring the space scenes fill.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/game_state/space_scene_words.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_update/classes/ship_glow.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"

namespace qz::game {

struct MobyRecord;
struct ServicesContext;
struct ViewRecord;

// The ship's update (kind 74) is ship_update of class_updates.hpp.

inline constexpr int32_t kShipPromptText = 21476;
inline constexpr uint8_t kShipBoardingState = 42;

// The shadow: when the play mode is 6 the ground is probed below the ship
// (and in a fly-away the shadow fades with the scene's tick); the quad goes
// into the shadow map under the moby with effect call 13 on the first list.
void ship_shadow_update(ServicesContext& ctx, uint64_t moby);

// The shadow quad of the ship variant (0..2) under the ship's bounding
// centre, at the ground height (use_ground) or 0.1 above the ship; its alpha
// from the camera view when there is one, else from the distance to the
// reference point; none when it is not seen.
std::optional<FxPrimBatch> ship_shadow_quad(const MobyRecord& ship, uint32_t variant, bool use_ground, float ground,
                                            const std::array<float, 3>& reference, const ViewRecord* view,
                                            bool fading, int32_t tick);

struct ShipShadowAlpha {
    bool visible = false;
    int32_t alpha = 0;  // 0..128
    friend bool operator==(const ShipShadowAlpha&, const ShipShadowAlpha&) = default;
};
// In console arithmetic: opaque up to 16 units of depth beyond the sphere's
// surface, gone at `radius`; not visible outside the view.
ShipShadowAlpha ship_shadow_alpha(const ViewRecord& view, Ps2Float radius, const Ps2Vec& sphere);
// The point less the view's camera position, lane by lane.
Ps2Vec view_offset(const Ps2Vec& point, const ViewRecord& view);

// The two trails as bands: per segment from the newest point back, a cross
// band and a flat band for the left trail, then for the right one, narrowing
// and blending from the start colour to the end colour of pair
// `colour_index` (0..2). Texture 19, or 0 in the flight view.
FxPrimBatch ship_trail_mesh(const TrailRing& ring, const std::array<uint64_t, 3>& colours, uint32_t colour_index,
                            bool flight);

// The take-off's and the landing's shadow update.
class GameShipShadows final : public ShipShadows {
public:
    void update(ServicesContext& ctx, uint64_t moby) override { ship_shadow_update(ctx, moby); }
};

}  // namespace qz::game
