// The hinged part of level 13 (see hinge.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/hinge.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace zhgp = zidedi_hinge_pvar;
namespace zhgs = zidedi_hinge_state;
using host_words::f;
using host_words::h;
using ZhgAngles = std::array<float, 3>;

// Pi / 180: a configured turn of 90 degrees becomes about 1.5708 radians.
constexpr float kZhgDegree = 0.017453292f;
constexpr float kZhgTicksPerSecond = 60.0f;
constexpr int32_t kZhgNone = -1;
// A part with this group number belongs to no respawn group, and the release test is skipped for
// it.
constexpr uint8_t kZhgNoGroup = 255;

float zhg_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void zhg_put(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
int32_t zhg_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}

ZhgAngles zhg_rotation(const MobyRecord& m) { return {h(m.rotation.x), h(m.rotation.y), h(m.rotation.z)}; }
void zhg_set_rotation(MobyRecord& m, const ZhgAngles& a) {
    m.rotation.x = f(a[0]);
    m.rotation.y = f(a[1]);
    m.rotation.z = f(a[2]);
}
// Reads three consecutive floats, at the given offset and 4 and 8 bytes further on.
ZhgAngles zhg_angles(const MobyArray& t, uint64_t row, uint64_t at) {
    return {zhg_f32(t, row, at), zhg_f32(t, row, at + 4), zhg_f32(t, row, at + 8)};
}
// The turn about each axis in radians.
ZhgAngles zhg_turn(const MobyArray& t, uint64_t row) {
    // The turn is stored in degrees while the rest and live rotations are in radians, so it has to
    // be converted before the two are added.
    const ZhgAngles deg = zhg_angles(t, row, zhgp::kTurn);
    return {deg[0] * kZhgDegree, deg[1] * kZhgDegree, deg[2] * kZhgDegree};
}

void zhg_event(ServicesContext& ctx, uint64_t row, int32_t kind) { push_moby_event(ctx, kind, 0, row); }
// Event A when it is configured.
void zhg_event_a(ServicesContext& ctx, uint64_t row) {
    const int32_t a = zhg_i32(ctx.table, row, zhgp::kEventA);
    if (a != kZhgNone) zhg_event(ctx, row, a);
}

// The controller's state, when the controller row names a moby that is
// there.
std::optional<uint8_t> zhg_controller(const MobyArray& t, uint64_t row) {
    // A negative row, one past the table and a removed moby all give no value, and the update then
    // acts as if no controller were configured.
    const int32_t c = zhg_i32(t, row, zhgp::kController);
    if (c < 0 || uint64_t(c) >= t.size()) return std::nullopt;
    const uint8_t s = t[uint64_t(c)].state;
    if (moby_state::is_removed(s)) return std::nullopt;
    return s;
}

// Runs once, on the part's first update, and does no turning itself; the state it picks takes
// effect on the next tick.
void zhg_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const ZhgAngles r = zhg_rotation(m);
    // The rest rotation has to be taken before anything turns the part, since both movements
    // compute their final rotation from it.
    for (uint64_t k = 0; k < 3; ++k) zhg_put(t, row, zhgp::kRest + 4 * k, at(r, k));
    zhg_put(t, row, zhgp::kProgress, 0.0f);
    // A nonzero start word skips the rest state, so this first movement begins without event A.
    m.state = zhg_i32(t, row, zhgp::kStartOut) != 0 ? zhgs::kTurningOut : zhgs::kRest;
    const float factor = zhg_f32(t, row, zhgp::kScale);
    // A factor of 2 with a template scale of 0.5 gives 1.0. A factor of 0 or less leaves the scale
    // as it was.
    if (factor > 0.0f) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        m.scale = f(factor * (tpl ? h(tpl->scale) : 0.0f));
    }
}

// One tick's turn out by the step; at full progress the turned rotation.
void zhg_turn_out(ServicesContext& ctx, uint64_t row, float step) {
    // Progress and rotation move by the same fraction each tick. A turn of 90 degrees over 1.5
    // seconds takes about 90 ticks of one degree each.
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const ZhgAngles turn = zhg_turn(t, row);
    const float progress = zhg_f32(t, row, zhgp::kProgress) + step;
    zhg_put(t, row, zhgp::kProgress, progress);
    ZhgAngles r = zhg_rotation(m);
    for (uint64_t k = 0; k < 3; ++k) at(r, k) = wrap_angle(at(r, k) + step * at(turn, k));
    // On arrival the rotation is worked out again from the rest rotation plus the whole turn, and
    // progress is put at exactly 1. This drops the overshoot and the rounding gathered from the
    // many small steps.
    if (progress >= 1.0f) {
        const ZhgAngles rest = zhg_angles(t, row, zhgp::kRest);
        for (uint64_t k = 0; k < 3; ++k) at(r, k) = wrap_angle(at(rest, k) + at(turn, k));
        zhg_put(t, row, zhgp::kProgress, 1.0f);
        m.state = zhgs::kTurned;
        if (zhg_i32(t, row, zhgp::kEventB) != kZhgNone) zhg_event(ctx, row, zhg_i32(t, row, zhgp::kEventA));
    }
    zhg_set_rotation(m, r);
}

// One tick's turn back by the step; at no progress the rest rotation.
void zhg_turn_back(ServicesContext& ctx, uint64_t row, float step) {
    // The mirror of the turn out: the same step is taken off, so a reversed movement retraces the
    // way it came at the same speed.
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const ZhgAngles turn = zhg_turn(t, row);
    const float progress = zhg_f32(t, row, zhgp::kProgress) - step;
    zhg_put(t, row, zhgp::kProgress, progress);
    ZhgAngles r = zhg_rotation(m);
    for (uint64_t k = 0; k < 3; ++k) at(r, k) = wrap_angle(at(r, k) - step * at(turn, k));
    if (progress <= 0.0f) {
        // The stored rest rotation is copied back as it is, so repeated openings and closings do
        // not let the part drift.
        r = zhg_angles(t, row, zhgp::kRest);
        zhg_put(t, row, zhgp::kProgress, 0.0f);
        if (zhg_i32(t, row, zhgp::kEventA) != kZhgNone) zhg_event(ctx, row, zhg_i32(t, row, zhgp::kEventB));
        m.state = zhgs::kRest;
    }
    zhg_set_rotation(m, r);
}

}  // namespace

// The controller is read afresh each tick and reduced to two wishes, back and out. Each state
// listens only to the wish that can move it on, and a tick that changes direction does no turning.
void zidedi_hinge_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zhgp::kBlock) return;
    const uint8_t group = t[row].respawn_group;
    // The -1 is written into the block, so the controller stays cut off after the request has
    // passed. It is done before the controller is read, so the part already counts as uncontrolled
    // on this tick.
    if (group != kZhgNoGroup && level_request_pending(ctx, group))
        pvar_write_u32(t, row, zhgp::kController, wrapping_cast<uint32_t>(kZhgNone));
    const std::optional<uint8_t> controller = zhg_controller(t, row);
    // Without a controller this is false, so an uncontrolled part does not start to turn back.
    const bool back = controller && int32_t{*controller} == zhg_i32(t, row, zhgp::kBackState);
    // Without a controller the part turns out.
    const bool go_out = !controller || int32_t{*controller} == zhg_i32(t, row, zhgp::kOutState);
    // The step is the share of the whole movement made in one tick: a duration of 2 seconds gives
    // 1/120.
    const float step = 1.0f / (zhg_f32(t, row, zhgp::kDuration) * kZhgTicksPerSecond);
    switch (t[row].state) {
        case zhgs::kStart: zhg_start(ctx, row); break;
        case zhgs::kRest:
            if (go_out) {
                zhg_event_a(ctx, row);
                zhg_put(t, row, zhgp::kProgress, 0.0f);
                t[row].state = zhgs::kTurningOut;
            }
            break;
        case zhgs::kTurningOut:
            // Progress is kept on a reversal. A part stopped at 0.4 turns back through that 0.4
            // and does not first jump to the turned position.
            if (back) {
                zhg_event_a(ctx, row);
                t[row].state = zhgs::kTurningBack;
                break;
            }
            zhg_turn_out(ctx, row, step);
            break;
        // The out wish is ignored here; the part holds its turned rotation until the controller
        // asks for it back.
        case zhgs::kTurned:
            if (back) {
                zhg_put(t, row, zhgp::kProgress, 1.0f);
                zhg_event_a(ctx, row);
                t[row].state = zhgs::kTurningBack;
            }
            break;
        case zhgs::kTurningBack:
            // This also catches a part whose controller vanished on the way back: it turns out
            // again from where it is.
            if (go_out) {
                zhg_event_a(ctx, row);
                t[row].state = zhgs::kTurningOut;
                break;
            }
            zhg_turn_back(ctx, row, step);
            break;
        default: break;
    }
}

}  // namespace qz::game
