// The collision response: after the hero moved, a pending fence push, then
// up to eight push-outs of the hero's shape from the level and the mobys,
// and a retreat along the position history when an attempt moved him
// implausibly far (sixteen attempts at most). The hero collision section of
// the level is tested beside the capsule of the on-foot states.
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct CollisionWorld;

// The query flags of the hero's push-outs for the level (and in state 127).
uint32_t hero_collision_flags(uint32_t level, uint32_t state);

void hero_collide(HeroRecord& hero, const HeroTickContext& ctx);

struct FencePush {
    bool pushed = false;
    HeroVec3 point{};
};
// Native. A segment whose ends coincide, a point exactly on a fence point or
// on its line, and a zero gravity direction do not push.
FencePush hero_fence_push(Ps2Float radius, std::span<const Ps2Vec> points, const HeroVec3& point,
                          const Ps2Vec& gravity);

// The sphere against the level's hero collision section (status 2: no hit).
CollisionResult hero_section_sphere_query(const CollisionWorld& world, const Ps2Vec& centre, Ps2Float radius);

}  // namespace qz::game
