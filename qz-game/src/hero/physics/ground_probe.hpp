// What the hero stands on: one segment through the hero (along gravity in
// the oriented modes), the special surfaces, the water level under him, the
// ground point, normal, slope and height above ground, the grounded counters,
// and the tilt of the ground with probes at both sides of the hero.
#pragma once

#include <utility>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

void hero_ground_probe(HeroRecord& hero, const HeroTickContext& ctx);
// False when there is no ground; may rewrite the start's z and the hit.
bool hero_ground_surface_check(HeroRecord& hero, const HeroTickContext& ctx, Ps2Vec& start, const Ps2Vec& end,
                               CollisionResult& hit);
std::pair<Ps2Vec, Ps2Vec> hero_gravity_probe_segment(const HeroRecord& hero, Ps2Float up_distance);
void clip_segment_to_level(const Ps2Vec& start, Ps2Vec& end);
void hero_ground_tilt_probe(HeroRecord& hero, const HeroTickContext& ctx);
// (roll, pitch) of the normal relative to the base frame.
std::pair<Ps2Float, Ps2Float> hero_ground_tilt_angles(const HeroRecord& hero, const Ps2Vec& normal);
Ps2Vec vec3_unit_ps2(const Ps2Vec& v);

// The surface id of a hit's surface word (-1 when it carries none).
int16_t hit_surface_id(const CollisionResult& hit);
// The class id of a moby handle through the tick context's table; none when
// it is not found.
std::optional<uint16_t> moby_table_lookup(const HeroTickContext& ctx, uint64_t handle);

}  // namespace qz::game
