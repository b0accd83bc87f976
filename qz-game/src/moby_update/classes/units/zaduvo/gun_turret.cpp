// The class-1258 shot spawner (see gun_turret.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gth = creature_host;
namespace gsp = zaduvo_shot1258_pvar;

constexpr uint16_t kGunTurretShotFlag = 0x200;

}  // namespace

void spawn_shot1258(ServicesContext& ctx, uint64_t shooter, const formats::Ps2Vec& point,
                    const formats::Ps2Vec& direction, uint16_t life) {
    const SlotSpawn s = spawn_moby(ctx, kZaduvoShot1258Class);
    MobyArray& t = ctx.table;
    if (!s.taken || s.slot >= t.size() || t[s.slot].state >= moby_state::kRemovedStatic) return;
    const uint64_t shot = s.slot;
    t[shot].pvars.assign(std::max<size_t>(t[shot].pvars.size(), gsp::kBlock), 0);
    pvar_write_u32(t, shot, gsp::kShooter, wrapping_cast<uint32_t>(shooter + 1));
    const gth::Vec4 d = gth::vec(direction);
    {
        MobyRecord& m = t[shot];
        m.rotation.x = Ps2Float{};
        m.activation_distance = 255;
        m.always_active = 1;
        m.render_word = 255;
        m.scale = gth::w(gth::f(m.scale) * 4.0f);
        const float flat = host::sqrt_f32(d[0] * d[0] + d[1] * d[1]);
        m.rotation.y = gth::w(-host::atan2_f32(d[2], flat));
        m.rotation.z = gth::w(host::atan2_f32(d[1], d[0]));
        m.position = point;
    }
    pvar_write_vec4(t, shot, gsp::kDirection, direction);
    pvar_write_f32(t, shot, gsp::kWobble, ps2_rand_float(ctx.seed, gth::w(-0.026179941f), gth::w(0.026179941f)));
    pvar_write_u32(t, shot, gsp::kWord20, 5);
    pvar_write_u16(t, shot, gsp::kLife, life);
    pvar_write_u16(t, shot, gsp::kLifeCopy, life);
    const gth::Vec4 hero = gth::vec(ctx.hero.position), p = gth::vec(point);
    gth::set_pvar_f32(t, shot, gsp::kHeroGap, gth::gap3(hero, p));
    pvar_write_u32(t, shot, gsp::kWord40, 10);
    pvar_write_u32(t, shot, gsp::kWord36, 9);
    t[shot].flags = static_cast<uint16_t>(t[shot].flags | kGunTurretShotFlag);
    t[shot].alpha = 64;
    const int32_t glow = int32_t{life} * 5 / 4;
    spawn_particle_type26(ctx, 400000.0f, shot, 0x2f7f4f4fu, glow);
    spawn_particle_type26(ctx, 160000.0f, shot, 0x4f7f7f7fu, glow);
    moby_refresh_grid(ctx.game, t, ctx.classes, shot);
}

}  // namespace qz::game
