// Hits on everything around a point: the mobys within a radius are offered
// a damage record whose push points away from the centre or along the
// attacker's facing (the offer rule of the sphere hits: a stronger stored
// hit stays). Also the explosion that ends a moby and the stepped segment
// sweep of moving blades. Plain single precision in the order written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/game_state/damage.hpp"

namespace qz::game {

struct ServicesContext;

// What every offer of these routines carries besides its push.
struct AreaHit {
    uint64_t source = 0;
    Ps2Float strength{};
    float push_size = 0.0f;
    float push_height = 0.0f;
    bool skip = false;  // the skip index is left out
    uint64_t skip_index = 0;
    int32_t flags = 0;
    uint8_t reaction_class = 0;
    uint8_t severity = 0;
};

// Each listed moby in order is offered a push of the size away from the
// centre in the ground plane (+x on the centre itself), with the height.
void radial_offer_list(ServicesContext& ctx, std::span<const uint64_t> mobys, const Ps2Vec& centre,
                       const AreaHit& hit);

// The mobys within the radius (mask 16, on behalf of the source) offered a
// radial push: the number found.
uint64_t area_hit(ServicesContext& ctx, Ps2Float radius, const Ps2Vec& centre, const AreaHit& hit);

// The mobys the query finds offered a push along the source's facing (its
// world matrix's first row under flag 0x100, else its heading), height 1.0.
uint64_t collision_query_objects_ctx(ServicesContext& ctx, Ps2Float radius, Ps2Float strength, float push_size,
                                     uint64_t source, const Ps2Vec& centre, int32_t flags, uint8_t reaction_class,
                                     uint8_t severity, uint32_t mask);

// The explosion of the hero's size at the moby (inside the level box only:
// no blast of its own, a radial push around it, a class-sound event), then
// the moby is despawned in every case.
void moby_explode_and_despawn(ServicesContext& ctx, uint64_t moby);

// Segments between the old and the new pair at t = i / steps for i = 1 to
// steps, until the first that hits; the offer goes to a moby it hits.
void collision_sweep_steps(ServicesContext& ctx, const Ps2Vec& new_start, const Ps2Vec& new_end,
                           const Ps2Vec& old_start, const Ps2Vec& old_end, uint64_t skip,
                           const std::optional<HitTemplate>& offer, int32_t steps);

}  // namespace qz::game
