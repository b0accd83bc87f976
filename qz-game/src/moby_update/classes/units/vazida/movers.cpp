#include "qz-game/src/moby_update/classes/units/vazida/movers.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

namespace {

namespace vbp_p = vazida_bounce_pad_pvar;
namespace vtb_p = vazida_trigger_box_pvar;
namespace vmv_h = creature_host;

constexpr float kPadLift = 3.0f;
constexpr float kPadRate = 0.002777778f;
constexpr float kPadTop = 0.16666667f;
constexpr int32_t kBoxPulseFrames = 30;
constexpr int32_t kBoxRestFrames = 600;
constexpr float kBoxPulseTurn = 6.28318f;
constexpr float kBoxPulseHalf = 3.14159f;
constexpr float kBoxReach = 16.0f;

struct VmvBox {
    uint32_t colour_a;
    uint32_t colour_b;
    std::array<float, 3> low;
    std::array<float, 3> high;
};

constexpr VmvBox kBox1441{0x80202020u, 0x80808080u, {-3.0f, -1.0f, -1.0f}, {3.0f, 1.0f, 8.0f}};
constexpr VmvBox kBox1439{0x80808080u, 0x80202020u, {-4.0f, -1.0f, -1.0f}, {4.0f, 1.0f, 9.0f}};

// Whether the hero is within reach and strictly inside the box, measured
// along the moby's three rows.
bool vmv_hero_inside(const ServicesContext& ctx, uint64_t slot, const VmvBox& box) {
    const MobyRecord& m = ctx.table[slot];
    const Ps2Vec& hero = ctx.hero.position;
    const vmv_h::V3 d{vmv_h::f(hero.x) - vmv_h::f(m.position.x), vmv_h::f(hero.y) - vmv_h::f(m.position.y),
                      vmv_h::f(hero.z) - vmv_h::f(m.position.z)};
    if (!(host::sqrt_f32(vmv_h::dot3(d, d)) < kBoxReach)) return false;
    for (size_t axis = 0; axis < 3; ++axis) {
        const vmv_h::V3 row{vmv_h::f(m.matrix[axis * 4]), vmv_h::f(m.matrix[axis * 4 + 1]),
                            vmv_h::f(m.matrix[axis * 4 + 2])};
        const float along = vmv_h::dot3(d, row);
        if (!(along > box.low[axis] && along < box.high[axis])) return false;
    }
    return true;
}

void vmv_trigger_box(ServicesContext& ctx, uint64_t slot, const VmvBox& box) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vtb_p::kBlock) return;
    MobyRecord& m = t[slot];
    const int32_t n = std::max(formats::ps2_scale_frames(ctx.game.frame_time_factor, kBoxPulseFrames), 1);
    const uint32_t frame = static_cast<uint32_t>(ctx.frame & 0xFFFFFFFFu);
    const float turn = static_cast<float>(frame % static_cast<uint32_t>(n)) / static_cast<float>(n);
    const float pulse = host::sin_f32(turn * kBoxPulseTurn - kBoxPulseHalf);
    m.colour_override = rgba_lerp_ps2(vmv_h::w(pulse * 0.5f + 0.5f), box.colour_a, box.colour_b);
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
    }
    if (m.state == 1) {
        if (!vmv_hero_inside(ctx, slot, box)) return;
        pvar_write_u32(t, slot, vtb_p::kCountdown, wrapping_cast<uint32_t>(vmv_h::scaled_frames(ctx, kBoxRestFrames)));
        m.scene_state = 1;
        m.state = 2;
        push_moby_event(ctx, 1, 0, slot);
    } else if (m.state == 2) {
        const uint32_t left = pvar_read_u32(t, slot, vtb_p::kCountdown);
        if (left >= 2) {
            pvar_write_u32(t, slot, vtb_p::kCountdown, left - 1);
            return;
        }
        pvar_write_u32(t, slot, vtb_p::kCountdown, 0);
        m.state = 1;
        m.scene_state = 0;
    }
}

}  // namespace

void vazida_bounce_pad_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vbp_p::kBlock) return;
    MobyRecord& m = t[slot];
    if (m.state == 0) {
        m.state = 1;
        pvar_write_f32(t, slot, vbp_p::kRest, m.position.z);
        return;
    }
    if (m.state != 1) return;
    float target = vmv_h::pvar_f32(t, slot, vbp_p::kRest);
    const int32_t left = vmv_h::pvar_i32(t, slot, vbp_p::kCountdown);
    if (left >= 2) {
        pvar_write_u32(t, slot, vbp_p::kCountdown, wrapping_cast<uint32_t>(left - 1));
        target += kPadLift;
    } else if (left == 1) {
        pvar_write_u32(t, slot, vbp_p::kCountdown, 0);
        if (vazida_lift_sound_claim(ctx)) push_moby_event(ctx, 1, 0, slot);
    }
    float height = vmv_h::f(m.position.z);
    float speed = vmv_h::pvar_f32(t, slot, vbp_p::kSpeed);
    seek_with_braking(target, kPadRate, kPadRate, kPadTop, height, speed);
    m.position.z = vmv_h::w(height);
    vmv_h::set_pvar_f32(t, slot, vbp_p::kSpeed, speed);
}

void vazida_trigger_box_1441_update(ServicesContext& ctx, uint64_t slot) { vmv_trigger_box(ctx, slot, kBox1441); }

void vazida_trigger_box_1439_update(ServicesContext& ctx, uint64_t slot) { vmv_trigger_box(ctx, slot, kBox1439); }

}  // namespace qz::game
