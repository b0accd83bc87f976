// The hazard panel of level 13 (see hazard_panel.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/hazard_panel.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace zhp = zidedi_hazard_panel_pvar;
namespace zhs = zidedi_hazard_panel_state;
using host_words::f;
using host_words::h;

using ZidediHazardAxis = std::array<float, 3>;

constexpr uint16_t kZidediHazardPanelFlags = 0xa08;
// With 4096 steps to a turn, 192 is 16.875 degrees.
constexpr int32_t kZidediHazardPanelSpinStep = 192;
constexpr float kZidediHazardPanelFadeStep = 0.05f;

// The block's 16-bit words are read unsigned and reinterpreted as signed, so 0xffff comes back as
// -1.
int16_t zidedi_hazard_i16(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, row, at));
}

// The rows of the panel's Euler matrix: its axes.
std::array<ZidediHazardAxis, 3> zidedi_hazard_axes(const MobyRecord& m) {
    // The matrix is built with console arithmetic and its rows are then turned into host floats;
    // the dot products and offsets below work on those.
    const Ps2Mat4 rows = matrix_from_euler_ps2({m.rotation.x, m.rotation.y, m.rotation.z});
    std::array<ZidediHazardAxis, 3> out{};
    for (uint64_t k = 0; k < 3; ++k) {
        const Ps2Vec& r = qz::at(rows, k);
        qz::at(out, k) = {h(r.x), h(r.y), h(r.z)};
    }
    return out;
}

float zidedi_hazard_dot(const ZidediHazardAxis& a, const ZidediHazardAxis& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// True means the panel should start to fade. A negative link or one past the table also counts as
// ended, so a panel without a linked moby starts to fade on its first active tick.
bool zidedi_hazard_link_ends(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(t, row, zhp::kLink));
    if (link < 0 || uint64_t(link) >= t.size()) return true;
    const MobyRecord& linked = t[uint64_t(link)];
    if (moby_state::is_removed(linked.state)) return true;
    // The linked moby's spawn id is looked up for the current level, so a recorded key ends the
    // link even while the moby's row is still in use.
    return key_set_find(ctx.game, wrapping_cast<int32_t>(ctx.game.current_level), linked.spawn_id) != 0;
}

std::vector<uint64_t> zidedi_hazard_query(ServicesContext& ctx, uint64_t row, float radius, const Ps2Vec& centre) {
    return collision_query_objects_with(moby_routines(ctx), ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                        f(radius), centre, 16, 1, row, std::nullopt);
}

// Two passes find the victims. A wide query gathers the mobys around the panel, then a small query
// at each one's own touch point decides whether it really meets the rectangle.
void zidedi_hazard_strike(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& panel = t[row];
    const std::array<ZidediHazardAxis, 3> axes = zidedi_hazard_axes(panel);
    const float w = static_cast<float>(zidedi_hazard_i16(t, row, zhp::kWidth));
    const float hh = static_cast<float>(zidedi_hazard_i16(t, row, zhp::kHeight));
    // With width 4 and height 10 the reach is 5: the wide query has radius 5 and its centre lies 5
    // along the panel's third axis from its position.
    const float reach = std::max(w, hh) / 2.0f;
    const Ps2Vec p = panel.position;
    const ZidediHazardAxis& c = qz::at(axes, 2);
    const Ps2Vec centre{f(h(p.x) + reach * c[0]), f(h(p.y) + reach * c[1]), f(h(p.z) + reach * c[2]), p.w};
    const std::vector<uint64_t> near = zidedi_hazard_query(ctx, row, reach, centre);
    for (const uint64_t other : near) {
        // The list was gathered before the loop began, so the bounds and the removed state are
        // tested again when each row's turn comes.
        if (other >= t.size() || moby_state::is_removed(t[other].state)) continue;
        const Ps2Vec touch = zidedi_hazard_panel_touch_point(ctx, row, t[other].position);
        const std::vector<uint64_t> felt = zidedi_hazard_query(ctx, row, kZidediHazardPanelTouchRadius, touch);
        // Being near the panel is not enough: this moby must itself be among the rows found around
        // its touch point. Another moby found there does not count for it.
        if (std::find(felt.begin(), felt.end(), other) == felt.end()) continue;
        attack_submit(ctx, other, row, f(1.0f), kZidediHazardPanelHitKind, touch, Ps2Vec{});
    }
}

}  // namespace

// The offset from the panel to the point is projected on the first and third axes, and the part
// along the second axis is dropped, which brings the point onto the panel's plane. The position's
// w is passed through unchanged.
Ps2Vec zidedi_hazard_panel_touch_point(const ServicesContext& ctx, uint64_t row, const Ps2Vec& at) {
    const MobyArray& t = ctx.table;
    const MobyRecord& panel = t[row];
    const std::array<ZidediHazardAxis, 3> axes = zidedi_hazard_axes(panel);
    const float half_w = static_cast<float>(zidedi_hazard_i16(t, row, zhp::kWidth)) / 2.0f;
    const float half_h = static_cast<float>(zidedi_hazard_i16(t, row, zhp::kHeight)) / 2.0f;
    const Ps2Vec& p = panel.position;
    const ZidediHazardAxis d{h(at.x) - h(p.x), h(at.y) - h(p.y), h(at.z) - h(p.z)};
    float a = zidedi_hazard_dot(d, qz::at(axes, 0));
    float c = zidedi_hazard_dot(d, qz::at(axes, 2));
    // Within the margin the offset is kept, not clamped. For width 4 the half width is 2: an
    // offset of 2.5 stays 2.5, because it is under 2.7, while 3.0 becomes 2.0.
    if (a < -(kZidediHazardPanelSideMargin + half_w)) a = -half_w;
    else if (a > kZidediHazardPanelSideMargin + half_w) a = half_w;
    // The same rule with the wider margin: for height 6 an offset of 4.4 is kept and one of 4.6
    // becomes 3.0.
    if (c < -(kZidediHazardPanelEndMargin + half_h)) c = -half_h;
    else if (c > kZidediHazardPanelEndMargin + half_h) c = half_h;
    const ZidediHazardAxis& ax = qz::at(axes, 0);
    const ZidediHazardAxis& cx = qz::at(axes, 2);
    return {f(h(p.x) + a * ax[0] + c * cx[0]), f(h(p.y) + a * ax[1] + c * cx[1]), f(h(p.z) + a * ax[2] + c * cx[2]),
            p.w};
}

// The states run from start through active and fading to gone, one switch case a tick. Cases that
// break out of the switch go on to advance the spin; the gone and default cases return before it.
void zidedi_hazard_panel_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The block is grown before the switch because the cases read and write fields up to its last
    // word.
    pvar_extend(t, row, zhp::kBlock);
    switch (t[row].state) {
        case zhs::kStart: {
            MobyRecord& m = t[row];
            m.state = zhs::kActive;
            // This is the value that a fade of 1.0 gives through the factor of 20 used while
            // fading, so the byte does not jump when the fade begins.
            m.fade_byte = 20;
            m.flags = static_cast<uint16_t>(m.flags | kZidediHazardPanelFlags);
            m.colour = {0x80, 0x80, 0x80, 0x00};
            pvar_write_u16(t, row, zhp::kMark, 0xffff);
            pvar_write_f32(t, row, zhp::kFade, f(1.0f));
            break;
        }
        case zhs::kActive:
            // The link is tested before the strike, and the strike follows either way. On the tick
            // the link ends the panel therefore attacks one last time; while it fades it does not
            // strike.
            if (zidedi_hazard_link_ends(ctx, row)) {
                pvar_write_f32(t, row, zhp::kFade, f(1.0f));
                t[row].state = zhs::kFading;
            }
            zidedi_hazard_strike(ctx, row);
            break;
        case zhs::kFading: {
            // The fade lives in the block between ticks, so the step adds up: 1.0 becomes 0.95 on
            // the first fading tick, then 0.90.
            const float fade = h(pvar_read_word(t, row, zhp::kFade)) - kZidediHazardPanelFadeStep;
            pvar_write_f32(t, row, zhp::kFade, f(fade));
            // Only a value below zero ends the fade. At 0.5 the byte is 10; at exactly 0 it is 0
            // and the panel stays one more tick. Once below zero the byte is left alone and the
            // despawn follows on the next tick.
            if (fade < 0.0f) t[row].state = zhs::kGone;
            else t[row].fade_byte = saturating_cast<uint8_t>(fade * 20.0f);
            break;
        }
        // The return keeps the spin code below from touching a row that has just been despawned.
        case zhs::kGone: despawn_moby(ctx, row); return;
        default: return;
    }
    // The stored angle goes in and the result is written back to the same word, so the next tick
    // continues from it. The class id is passed along, which keeps classes 404 and 405 apart in
    // this call.
    const int32_t spin = shared_angle_advance(ctx, static_cast<int16_t>(t[row].class_id),
                                              zidedi_hazard_i16(t, row, zhp::kSpin), kZidediHazardPanelSpinStep, true);
    pvar_write_u16(t, row, zhp::kSpin, wrapping_cast<uint16_t>(spin));
}

}  // namespace qz::game
