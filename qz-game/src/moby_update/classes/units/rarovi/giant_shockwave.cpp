#include "qz-game/src/moby_update/classes/units/rarovi/giant_shockwave.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace gsp = giant_shockwave_pvar;

float gsw_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }

}  // namespace

void giant_shockwave_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The body's spawner always gives the block its 16 bytes; a shorter
    // one (level data that is not the spawner's) runs nothing.
    if (t[slot].pvars.size() < gsp::kBlock) return;
    // 1. The ring grows by the growth in radius.
    const std::optional<MobySpawnTemplate> kind = ctx.classes.class_spawn_template(kGiantShockwaveClass);
    const float base = kind ? hv::load(kind->scale) : 1.0f;
    const float radius = hv::load(t[slot].scale) / base * 0.5f + gsw_f(t, slot, gsp::kGrowth);
    t[slot].scale = hv::word(2.0f * radius * base);
    // 2. The fade.
    const int32_t left = std::bit_cast<int32_t>(pvar_read_u32(t, slot, gsp::kLeft));
    const int32_t fade = formats::ps2_scale_frames(ctx.game.frame_time_factor, 40);
    if (left < fade && fade != 0)
        t[slot].alpha = wrapping_cast<uint8_t>(int64_t{left} * 127 / int64_t{fade});
    // 3. The hit on everything in the ring, on the hero's behalf.
    const uint64_t source = giant_missile_hero_moby(ctx).value_or(0);
    const float damage = static_cast<float>(saturating_cast<int32_t>(gsw_f(t, slot, gsp::kDamage)));
    (void)collision_query_objects_ctx(ctx, hv::word(radius), hv::word(damage), 1.0f, source, t[slot].position,
                                      0x30000, 0, 1, 0);
    // 4. The life; gone when it runs out.
    const int32_t rest = (left > 1 ? left : 1) - 1;
    pvar_write_u32(t, slot, gsp::kLeft, std::bit_cast<uint32_t>(rest));
    if (rest == 0) despawn_moby(ctx, slot);
}

}  // namespace qz::game
