// Ledges and the wall jump: the ledge detector the frame update runs, the
// ledge check at a point, the probes for the top, the wall and the edge, the
// air probe of the jumps for ledges ahead and walls to jump from, the grab,
// hang, shimmy and climb states, and the steering of the climb and the wall
// jump. The geometry is host single precision with the fmod wrap of angles.
#pragma once

#include <utility>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// The angle wrapped into -pi..pi through the floating remainder.
float ledge_wrap(float a);

// A flat, allowed top above the point (strict: surface 0 refused too); status 2 when none.
CollisionResult ledge_top_probe(const HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& point, bool strict);
// (found, heading of the wall's outward normal) below the top.
std::pair<bool, float> ledge_wall_probe(Ps2Float radius, uint32_t body, const HeroFrameArgs& args,
                                        const Ps2Vec& point, const Ps2Vec& top);
// (found, the first point along the heading from the top with nothing under it).
std::pair<bool, Ps2Vec> ledge_edge_walk(const HeroFrameArgs& args, const Ps2Vec& top, float heading, float step);
// Where the body hangs from the edge point found along the wall's heading,
// below a top at top_z.
HeroVec3 ledge_hang_point(uint32_t body, const Ps2Vec& edge, float heading, Ps2Float top_z);
// True when a grabbable ledge faces the hero at the point.
bool ledge_check(const HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& point, Ps2Float yaw);
// The point 0.3 beside the hero at the side angle.
Ps2Vec ledge_side_point(const HeroRecord& hero, float side_angle);
// The detector: ledge_found and the ledge fields.
void ledge_detect(HeroRecord& hero, const HeroFrameArgs& args, const HeroAnimQuery& query);

}  // namespace qz::game
