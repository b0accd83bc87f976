// The hover ship's destruction.
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {
namespace hw = hover_ship_wreck;
namespace bbh = creature_host;

// The passenger let go: its release byte, always updated, no longer carried,
// and a push away from the ship.
void hover_ship_release_passenger(ServicesContext& ctx, uint64_t row, uint64_t passenger) {
    MobyArray& t = ctx.table;
    if (t[passenger].pvars.size() > hw::kPassengerRelease) pvar_write_u8(t, passenger, hw::kPassengerRelease, 2);
    t[passenger].activation_distance = 255;
    t[passenger].flags = static_cast<uint16_t>(t[passenger].flags & ~0x0006u);
    const float dx = bbh::f(t[passenger].position.x) - bbh::f(t[row].position.x);
    const float dy = bbh::f(t[passenger].position.y) - bbh::f(t[row].position.y);
    const float l = host::sqrt_f32(dx * dx + dy * dy);
    const float ux = l == 0.0f ? 0.0f : dx / l, uy = l == 0.0f ? 0.0f : dy / l;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {bbh::w(ux), bbh::w(uy), ps2::kOne, Ps2Float::from_bits(kPlanarPushMarker)};
    hit.hit_kind = 0x830000;
    hit.strength = bbh::w(20.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[row].class_id);
    hit.byte_a = 3;
    hit.byte_b = 3;
    damage_submit(t, ctx.game.damage_table, passenger, hit);
}
}  // namespace

void hover_ship_destroy(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    bbh::pvar_check(t, row, 0, hw::kMinBlock);
    rand_next(ctx.seed);
    const int32_t passenger = bbh::pvar_i32(t, row, hw::kPassenger);
    if (passenger >= 0 && static_cast<uint64_t>(passenger) < t.size())
        hover_ship_release_passenger(ctx, row, static_cast<uint64_t>(passenger));
    explode_at(ctx, kHoverShipBlast, row, t[row].position, 0);
    moby_on_destroyed(ctx, row, 0, -1);
    for (uint16_t c : kHoverShipDebris) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, row, c, t[row].position, t[row].rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    joint_manip_remove(ctx, row, row, hw::kYawManip);
    joint_manip_remove(ctx, row, row, hw::kPitchManip);
    const int32_t voice = bbh::pvar_i32(t, row, hw::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    pvar_write_u32(t, row, hw::kVoice, 0xFFFFFFFFu);
    despawn_moby(ctx, row);
}

}  // namespace qz::game
