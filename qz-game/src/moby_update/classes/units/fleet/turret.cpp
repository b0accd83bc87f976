#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"

#include <optional>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kFleetFighterClass = 1843;
constexpr float kFleetLaunchPitchLimit = 0.17453292f;

void fleet_place_fighter(ServicesContext& ctx, uint64_t m, uint16_t cls, const FighterLaunchAim& aim) {
    MobyArray& t = ctx.table;
    pvar_extend(t, m, 720);
    float pitch = aim.pitch;
    if (pitch > kFleetLaunchPitchLimit) pitch = kFleetLaunchPitchLimit;
    if (pitch < -kFleetLaunchPitchLimit) pitch = -kFleetLaunchPitchLimit;
    const Ps2Mat4 rows = matrix_from_euler_ps2({hv::word(0.0f), hv::word(pitch), hv::word(aim.yaw)});
    const float theta = wrap_angle(hv::load(pvar_read_word(t, m, 136)) * 1.5707964f + 0.7853982f);
    hv::Vec3 at = hv::add(hv::point(ctx.view_position), hv::scale(hv::point(rows[0]), 6.0f));
    at = hv::add(at, hv::scale(hv::point(rows[2]), 12.0f * host::cos_f32(theta)));
    at = hv::add(at, hv::scale(hv::point(rows[1]), 12.0f * host::sin_f32(theta)));
    t[m].position.x = hv::word(at[0]);
    t[m].position.y = hv::word(at[1]);
    t[m].position.z = hv::word(at[2]);
    pvar_write_f32(t, m, 176, ctx.hero.position.x);
    pvar_write_f32(t, m, 180, ctx.hero.position.y);
    pvar_write_f32(t, m, 184, ctx.hero.position.z);
    pvar_write_f32(t, m, 188, hv::word(0.0f));
    t[m].scene_state = 1;
    t[m].state = 5;
    pvar_write_f32(t, m, 108, hv::word(0.33333334f));
    if (cls != kFleetFighterClass) pvar_write_f32(t, m, 152, hv::word(0.0f));
    pvar_write_f32(t, m, 148, hv::word(5.0f));
    // Woken the fighters' way: its first sequence, back in the grid, shown.
    moby_show_again(ctx, m);
}

}  // namespace

bool fleet_turret_launch_fighter(ServicesContext& ctx, int32_t group, uint16_t cls, const FighterLaunchAim& aim) {
    if (group < -128 || group > 127) return false;
    for (const uint64_t m : group_members(ctx, group)) {
        const MobyRecord& r = ctx.table[m];
        if (r.class_id != cls || r.state != 4) continue;
        if (rand_field15(rand_next(ctx.seed)) % 10 != 0) continue;
        fleet_place_fighter(ctx, m, cls, aim);
        return true;
    }
    return false;
}

}  // namespace qz::game
