#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vsp = vizod_shield_pvar;
namespace vss = vizod_shield_state;

constexpr float kVizodShieldFadeStep = 0.02f;
constexpr float kVizodShieldGrowth = 4.0f;
constexpr int32_t kVizodShieldScrollStep = -64;

// A tenth of the way toward the target.
void vp_ease_scale(MobyRecord& m, float target) {
    const float s = hv::load(m.scale);
    m.scale = hv::word(s + (target - s) * 0.1f);
}

bool vp_present(const MobyArray& t, int32_t link) {
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return false;
    const uint8_t state = t[static_cast<uint64_t>(link - 1)].state;
    return state != 253 && state != 254;
}

}  // namespace

void vizod_ship_shield_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vsp::kBlock) pvar_extend(t, row, vsp::kBlock);
    MobyRecord& m = t[row];
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(m.class_id);
    const float s = c ? hv::load(c->scale) : 0.0f;
    float fade = hv::load(pvar_read_word(t, row, vsp::kFade));
    const uint8_t state = m.state;
    switch (state) {
        case vss::kNew:
            m.state = vss::kFadingIn;
            m.kept_in_grid = c ? c->kept_in_grid : 0;
            break;
        case vss::kFadingIn:
            vp_ease_scale(m, kVizodShieldGrowth * s);
            fade += kVizodShieldFadeStep;
            if (fade >= 1.0f) {
                fade = 1.0f;
                m.state = vss::kUp;
            }
            break;
        case vss::kUp:
            vp_ease_scale(m, kVizodShieldGrowth * s);
            if (!vp_present(t, std::bit_cast<int32_t>(pvar_read_u32(t, row, vsp::kBoss)))) m.state = vss::kFadingOut;
            break;
        case vss::kFadingOut:
            vp_ease_scale(m, s);
            fade -= kVizodShieldFadeStep;
            if (fade <= 0.0f) {
                fade = 0.0f;
                m.state = vss::kDone;
            }
            break;
        case vss::kDone: despawn_moby(ctx, row); return;
        default: break;
    }
    pvar_write_f32(t, row, vsp::kFade, hv::word(fade));
    if (state == vss::kFadingIn || state == vss::kFadingOut) m.alpha = saturating_cast<uint8_t>(fade * 60.0f);
    const int32_t angle = std::bit_cast<int32_t>(pvar_read_u32(t, row, vsp::kScroll));
    const int32_t scrolled = shared_angle_advance(ctx, static_cast<int16_t>(m.class_id), angle,
                                                  kVizodShieldScrollStep, false);
    pvar_write_u32(t, row, vsp::kScroll, std::bit_cast<uint32_t>(scrolled));
}

}  // namespace qz::game
