// The level-6 swing gate (see swing_gate.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/swing_gate.hpp"

#include <array>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"

namespace qz::game {

namespace {

// Swings a gate about a hinge by one angle, the current swing, which seeks a target set when a
// scene starts. State 0 measures the radius and base heading and picks the side, so the gate is
// first placed on the following tick. States 1 and 2 work out heading and position afresh from
// those stored values each tick, so rounding errors do not pile up.
constexpr float kSwingGateAccel = 0.00043633237f;
constexpr float kSwingGateTopSpeed = 0.026179941f;  // 1.5 degrees a tick
constexpr float kSwingGateQuarter = 1.570795f;

// The x, y of the hinge cuboid's centre; (0, 0) without it.
std::array<float, 2> swing_gate_hinge(const ServicesContext& ctx, int32_t cuboid) {
    const GameState& g = ctx.game;
    if (cuboid < 0 || g.shared_level_record == nullptr) return {0.0f, 0.0f};
    const formats::LevelShape* box = formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (box == nullptr) return {0.0f, 0.0f};
    const std::array<float, 3> c = formats::shape_centre(*box);
    return {c[0], c[1]};
}

}  // namespace

void swing_gate_update(ServicesContext& ctx, uint64_t row) {
    namespace sg = swing_gate_pvar;
    using host_words::f;
    using host_words::h;
    MobyArray& t = ctx.table;
    // Must come before the reads below, which reach up to the last word of the block.
    pvar_extend(t, row, sg::kBlock);
    if (ctx.game.flow_mode == 6) {
        // The latch holds for as long as flow mode 6 lasts, so a scene still pending on later
        // ticks does not restart the swing; leaving the mode clears it. Other scene ids leave it
        // unset.
        if (pvar_read_u32(t, row, sg::kLatch) == 0 && ctx.game.pending_scene) {
            const int64_t id = ctx.game.pending_scene->scene;
            if (id == 3 || id == 8) {
                pvar_write_u32(t, row, sg::kLatch, 1);
                pvar_write_f32(t, row, sg::kTarget, f(id == 3 ? kRirizSwingOpen : 0.0f));
                // The swing is put at the opposite end first, so it runs its full 20 degrees
                // wherever the gate stood.
                pvar_write_f32(t, row, sg::kCurrent, f(id == 3 ? 0.0f : kRirizSwingOpen));
            }
        }
    } else {
        pvar_write_u32(t, row, sg::kLatch, 0);
    }
    const float target = h(pvar_read_word(t, row, sg::kTarget));
    float current = h(pvar_read_word(t, row, sg::kCurrent));
    if (!(target == current)) {
        float speed = h(pvar_read_word(t, row, sg::kSpeed));
        angle_seek_accel(target, kSwingGateAccel, kSwingGateAccel, kSwingGateTopSpeed, current, speed);
        pvar_write_f32(t, row, sg::kCurrent, f(current));
        pvar_write_f32(t, row, sg::kSpeed, f(speed));
    }
    const std::array<float, 2> hinge =
        swing_gate_hinge(ctx, wrapping_cast<int32_t>(pvar_read_u32(t, row, sg::kHinge)));
    MobyRecord& m = t[row];
    if (m.state == 1 || m.state == 2) {
        const float base = h(pvar_read_word(t, row, sg::kBase));
        const float radius = h(pvar_read_word(t, row, sg::kRadius));
        const bool ahead = m.state == 1;
        // The direction from hinge to gate. With no swing both states give -90 degrees, the gate
        // straight towards lower y; at 20 degrees state 1 gives -70 and state 2 gives -110. Only
        // the distance is measured at set-up, so the gate has to be placed on that side of the
        // hinge.
        const float v = wrap_angle(ahead ? current - kSwingGateQuarter : -kSwingGateQuarter - current);
        const float heading = wrap_angle(ahead ? base + current : base - current);
        m.rotation.z = f(heading);
        m.position.x = f(hinge[0] + radius * host::cos_f32(v));
        m.position.y = f(hinge[1] + radius * host::sin_f32(v));
        return;
    }
    if (m.state != 0) return;
    const float dx = h(m.position.x) - hinge[0];
    const float dy = h(m.position.y) - hinge[1];
    // Measured from the placed position before anything moves the gate: offsets of 3 and -4 give a
    // radius of 5.
    pvar_write_f32(t, row, sg::kRadius, f(host::sqrt_f32(dx * dx + dy * dy)));
    pvar_write_f32(t, row, sg::kBase, m.rotation.z);
    m.state = h(m.rotation.y) == 0.0f ? 2 : 1;
}

}  // namespace qz::game
