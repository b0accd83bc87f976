// The hero record built from the hero's moby at level start and after a
// death reload.
#include "qz-game/src/hero/hero_init.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_to_ieee;

HeroRecord hero_init_from_moby(MobyRecord& moby, const CollisionWorld& world, uint32_t& seed) {
    const Ps2Float x = ps2_flush_zero(moby.position.x);
    const Ps2Float y = ps2_flush_zero(moby.position.y);
    const Ps2Float z = ps2_flush_zero(moby.position.z);
    // Down onto the ground below (a floor up to 0.5 above counts).
    const Ps2Vec from{ps2_to_ieee(x), ps2_to_ieee(y), ps2_to_ieee(z + ps2::kHalf), ps2::kZero};
    const Ps2Vec to{ps2_to_ieee(x), ps2_to_ieee(y), Ps2Float::from_host(0.01f), ps2::kZero};
    const CollisionResult hit = collision_query_segment(world.level, nullptr, from, to, 2, 0, 0);
    if (hit.kind != kHitNone && hit.point.z > ps2::kZero) moby.position.z = hit.point.z;
    moby.flags = static_cast<uint16_t>(moby.flags | 0x2);

    HeroRecord hero = hero_record_default();
    // The moby run publishes the nearest treasure to the hero (which the
    // detector reads) only while this byte is set: on for the hero made
    // from his moby.
    hero.candidate_switch = 1;
    hero.position = {x, y, ps2_flush_zero(moby.position.z), ps2::kZero};
    const Ps2Float heading = ps2_flush_zero(moby.rotation.z);
    hero.rotation = {ps2::kZero, ps2::kZero, heading, ps2::kZero};
    hero.target_heading = heading;
    const Ps2Mat34 rows = formats::euler_to_matrix(ps2_to_ieee(hero.rotation.x), ps2_to_ieee(hero.rotation.y),
                                                   ps2_to_ieee(hero.rotation.z));
    hero.rotation_matrix = {rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero.base_frame = hero.rotation_matrix;
    hero.base_angles = hero.rotation;
    hero.air_turn_max = Ps2Float::from_bits(0x3E80157Au);
    HeroTickContext ctx;
    ctx.world = &world;
    hero_ground_probe(hero, ctx);
    hero_sync_moby(hero, moby);
    hero.look_timer = ps2_rand_range(seed, 180, 300);
    hero.step_count = 1;
    return hero;
}

}  // namespace qz::game
