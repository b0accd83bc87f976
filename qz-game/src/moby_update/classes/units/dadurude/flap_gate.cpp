// The level-11 flap gate (see flap_gate.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/flap_gate.hpp"

#include <array>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dfg = dadurude_flap_gate_pvar;

// Spawns two flap mobys for a gate, waits for the hero, then opens the flaps in three stages
// picked by the gate's state byte. The gate's private block carries everything from tick to tick:
// the two flap slots, the progress and the speed. States 2 to 4 share one function, which drives
// the progress from 0 to 1 and computes the pose of both flaps from it alone. A finished stage
// resets the progress and adds one to the state, and state 5 has no case, so the flaps then stay
// as they are.
constexpr float kFlapGateQuarterTurn = 1.5707964f;
constexpr float kFlapGateDegree = 0.0174532924f;
constexpr float kFlapGateReach = 12.0f;
constexpr float kFlapGateSunk = 4.0f;
constexpr uint16_t kFlapGateDrawDistance = 64;
// A flap's own block: its word at 8 and bit 0 of its word at 92.
constexpr uint64_t kFlapGateFlapBlock = 96;

// The three limits handed to seek_with_braking for one stage; each later stage has a larger set
// than the one before.
struct FlapGateStage {
    float step, accel, top;
};
// States 2, 3 and 4.
constexpr std::array<FlapGateStage, 3> kFlapGateStages = {{
    {0.0022222225f, 0.004444445f, 0.13333334f},
    {0.0027777781f, 0.0055555562f, 0.16666667f},
    {0.0033333339f, 0.0066666678f, 0.20000002f},
}};

Ps2Float flap_gate_w(float v) { return Ps2Float::from_host(v); }
float flap_gate_h(Ps2Float v) { return v.to_host(); }
int32_t flap_gate_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
// The sign is tested before the cast, so the -1 of a flap that was not spawned can't turn into a
// huge index.
bool flap_gate_valid(const MobyArray& t, int32_t index) {
    return index >= 0 && static_cast<uint64_t>(index) < t.size();
}

// Must run only once, because it doubles the gate's scale; moving to state 1 at the end ensures
// that.
void flap_gate_start(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].scale = flap_gate_w(flap_gate_h(ctx.table[row].scale) * 2.0f);
    for (uint64_t k = 0; k < 2; ++k) {
        const SlotSpawn s = spawn_moby(ctx, kDadurudeFlapClass);
        MobyArray& t = ctx.table;
        // A failed spawn is stored as -1, and the gate goes on with one flap or none.
        pvar_write_u32(t, row, k == 0 ? dfg::kFirst : dfg::kSecond,
                       s.taken ? wrapping_cast<uint32_t>(s.slot) : 0xffffffffu);
        if (!s.taken) continue;
        // Both references are taken after the spawn and end with the loop pass, so neither has to
        // outlive a spawn.
        MobyRecord& flap = t[s.slot];
        const MobyRecord& gate = t[row];
        flap.spawn_mark = kFlapGateDrawDistance;
        flap.always_active = 1;
        if (ctx.hero_found && ctx.hero_slot < t.size()) {
            flap.render_word = t[ctx.hero_slot].render_word;
            flap.colour = t[ctx.hero_slot].colour;
        }
        flap.flags = static_cast<uint16_t>(gate.flags | 0x20u | (k == 1 ? 0x8000u : 0u));
        flap.position = gate.position;
        // Same height as the rising stage gives at progress 0, where 4 x 0 - 4 = -4, so the flap
        // doesn't jump when it starts.
        flap.position.z = flap_gate_w(flap_gate_h(gate.position.z) - kFlapGateSunk);
        flap.rotation = gate.rotation;
        // The signs of the two zeros match the folding stage, which turns the first flap by a
        // negative angle and the second by a positive one.
        flap.rotation.x = flap_gate_w(k == 0 ? -0.0f : 0.0f);
        // Equals the tilting stage at progress 0, (1 - 0) x -90 degrees.
        flap.rotation.y = flap_gate_w(-kFlapGateQuarterTurn);
        // The word at 92 ends at byte 96, so a shorter flap block is left alone.
        if (flap.pvars.size() >= kFlapGateFlapBlock) {
            pvar_write_u32(t, s.slot, 8, 32);
            pvar_write_u32(t, s.slot, 92, pvar_read_u32(t, s.slot, 92) | 1u);
        }
    }
    ctx.table[row].state = 1;
}

void flap_gate_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& gate = t[row];
    const float dx = flap_gate_h(ctx.hero.position.x) - flap_gate_h(gate.position.x);
    const float dy = flap_gate_h(ctx.hero.position.y) - flap_gate_h(gate.position.y);
    // Height plays no part in this first test; the cuboid below also bounds it.
    if (host::sqrt_f32(dx * dx + dy * dy) >= kFlapGateReach) return;
    const int32_t trigger = flap_gate_i32(t, row, dfg::kTrigger);
    // Without a trigger cuboid or level record the gate just keeps waiting.
    if (trigger == -1 || ctx.game.shared_level_record == nullptr) return;
    const formats::LevelShape* box =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, trigger);
    if (box == nullptr) return;
    const std::array<float, 3> local = formats::point_to_shape_space(
        *box, {flap_gate_h(ctx.hero.position.x), flap_gate_h(ctx.hero.position.y), flap_gate_h(ctx.hero.position.z)});
    // Inside the cuboid each local coordinate lies in -1 to 1, whatever its size or rotation. The
    // negated test also turns away a NaN.
    for (const float c : local)
        if (!(c >= -1.0f && c <= 1.0f)) return;
    pvar_write_f32(t, row, dfg::kProgress, flap_gate_w(0.0f));
    t[row].state = 2;
    const int32_t first = flap_gate_i32(t, row, dfg::kFirst);
    // One event per opening, sent for the first flap only; if that flap is missing the gate still
    // opens, without the event.
    if (flap_gate_valid(t, first)) push_moby_event(ctx, 0, 4, static_cast<uint64_t>(first));
}

// Stage 2: the flap at the gate, (f - 1) x 4 below it, half a unit along
// the gate's first matrix row.
void flap_gate_rise(const MobyRecord& gate, MobyRecord& flap, float f) {
    std::array<float, 4> r{};
    for (uint64_t i = 0; i < 4; ++i) at(r, i) = flap_gate_h(at(gate.matrix, i));
    // Only x, y and z enter the length. A zero row gives a factor of 0, which leaves the flap on
    // the gate's own x and y instead of dividing by zero.
    const float len = host::sqrt_f32((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]);
    const float k = len == 0.0f ? 0.0f : 0.5f / len;
    flap.position.x = flap_gate_w(flap_gate_h(gate.position.x) + r[0] * k);
    flap.position.y = flap_gate_w(flap_gate_h(gate.position.y) + r[1] * k);
    // Progress 0 gives -4, 0.5 gives -2 and 1 gives 0, the gate's own height.
    flap.position.z = flap_gate_w(flap_gate_h(gate.position.z) + (kFlapGateSunk * f - kFlapGateSunk));
    flap.position.w = flap_gate_w(flap_gate_h(gate.position.w) + r[3]);
}

void flap_gate_stage(ServicesContext& ctx, uint64_t row, uint8_t state) {
    MobyArray& t = ctx.table;
    // Only valid for states 2, 3 and 4, which map to entries 0, 1 and 2.
    const FlapGateStage& st = at(kFlapGateStages, static_cast<uint64_t>(state - 2));
    float f = flap_gate_h(pvar_read_word(t, row, dfg::kProgress));
    float speed = flap_gate_h(pvar_read_word(t, row, dfg::kSpeed));
    seek_with_braking(1.0f, st.step, st.accel, st.top, f, speed);
    pvar_write_f32(t, row, dfg::kProgress, flap_gate_w(f));
    pvar_write_f32(t, row, dfg::kSpeed, flap_gate_w(speed));
    const std::array<int32_t, 2> flaps = {flap_gate_i32(t, row, dfg::kFirst), flap_gate_i32(t, row, dfg::kSecond)};
    for (uint64_t k = 0; k < 2; ++k) {
        const int32_t index = at(flaps, k);
        // A missing flap is skipped, while the progress, kept on the gate, runs on for the other
        // one.
        if (!flap_gate_valid(t, index)) continue;
        const uint64_t slot = static_cast<uint64_t>(index);
        MobyRecord& flap = t[slot];
        const MobyRecord& gate = t[row];
        if (state == 2) {
            flap_gate_rise(gate, flap, f);
        } else if (state == 3) {
            // At progress 0.25 this is 0.75 x -90 = -67.5 degrees; at 1 the flap has reached 0.
            flap.rotation.y = flap_gate_w((1.0f - f) * -90.0f * kFlapGateDegree);
        } else {
            // The flaps turn opposite ways while lifting: at progress 0.5 they stand at -45 and
            // +45 degrees, 0.125 above the gate.
            flap.position.z = flap_gate_w(flap_gate_h(gate.position.z) + 0.25f * f);
            flap.rotation.x = flap_gate_w(k == 0 ? -kFlapGateQuarterTurn * f : kFlapGateQuarterTurn * f);
        }
        moby_refresh_grid(ctx.game, t, ctx.classes, slot);
    }
    // Tested after the poses are written, so the end pose at progress 1 is applied before the next
    // stage starts from 0.
    if (f >= 1.0f) {
        t[row].state = static_cast<uint8_t>(state + 1);
        pvar_write_f32(t, row, dfg::kProgress, flap_gate_w(0.0f));
    }
}

}  // namespace

void flap_gate_update(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < dfg::kBlock) return;
    const uint8_t state = ctx.table[row].state;
    switch (state) {
        case 0: flap_gate_start(ctx, row); return;
        case 1: flap_gate_wait(ctx, row); return;
        case 2:
        case 3:
        case 4: flap_gate_stage(ctx, row, state); return;
        default: return;
    }
}

}  // namespace qz::game
