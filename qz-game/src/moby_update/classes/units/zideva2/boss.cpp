// The level-18 boss's frame (see boss.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"

namespace qz::game {

namespace {

namespace vbp = vuduza_boss_pvar;
using host_words::f;
using host_words::h;

constexpr uint16_t kVuduzaBossChildBClass = 1249;
// Three degrees a tick, so a full bob takes 120 ticks.
constexpr float kVuduzaBossBobStep = 0.05235988f;
constexpr float kVuduzaBossBobRate = 0.0011111111f;
constexpr float kVuduzaBossBobTop = 0.06666667f;
// One 108th of a turn a tick; the glow therefore drifts in and out of step with the 120-tick bob.
constexpr float kVuduzaBossGlowStep = 0.058177646f;
constexpr float kVuduzaBossShadowReach = 32.0f;
constexpr uint8_t kVuduzaBossShadowByte = 26;

float vuduza_boss_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void vuduza_boss_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }

// A lane of the view position: infinite or NaN lanes read as signed zero.
float vuduza_boss_view_lane(Ps2Float v) {
    // Without this, one bad lane would make the distance in vuduza_boss_frame infinite or NaN, and
    // its comparison with the shadow reach would fail.
    const float x = h(v);
    return std::isfinite(x) ? x : std::copysign(0.0f, x);
}

void vuduza_boss_publish_health(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    // A boss without a spawn id is identified by its table row with bit 15 set, so row 3 becomes
    // 0x8003 and stays apart from spawn ids below 0x8000.
    const uint32_t id = m.spawn_id >= 0 ? static_cast<uint32_t>(m.spawn_id)
                                        : (wrapping_cast<uint32_t>(row) | 0x8000u);
    // The id fills the upper half of the key and the field's offset the lower half. The entry is
    // appended on each frame that gets this far, whether or not the health changed.
    const uint32_t key = wrapping_add(wrapping_mul(id, 65536u), static_cast<uint32_t>(vbp::kHealthInt));
    EventLogEntry e;
    e.kind = 5;
    e.payload = {key, pvar_read_u32(ctx.table, row, vbp::kHealthInt), 0, 0, 0};
    event_log_append(ctx.game.event_log, e);
}

// Joint 8's puff along the line from joint 9, 0.1 long.
void vuduza_boss_exhaust(ServicesContext& ctx, uint64_t row) {
    const HostVec4 j8 = moby_joint_world(ctx, row, 8);
    const HostVec4 j9 = moby_joint_world(ctx, row, 9);
    const float dx = j8[0] - j9[0], dy = j8[1] - j9[1], dz = j8[2] - j9[2];
    const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    // If the joints coincide there is no direction, and the puff is given a zero offset instead of
    // a division by zero.
    if (len != 0.0f) {
        sx = dx / len * 0.1f;
        sy = dy / len * 0.1f;
        sz = dz / len * 0.1f;
    }
    const Ps2Vec a{f(j8[0]), f(j8[1]), f(j8[2]), f(j8[3])};
    const Ps2Vec d{f(sx), f(sy), f(sz), f(j8[3] - j9[3])};
    creature_splash_fx(ctx, f(600000.0f), f(0.0f), a, a, d);
}

// Expects the position to have just been reset from kBasePos. The height is added to z, so without
// that reset it would pile up from frame to frame.
void vuduza_boss_bob(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float phase = wrap_angle(vuduza_boss_f32(t, row, vbp::kBobPhase) + kVuduzaBossBobStep);
    vuduza_boss_set_f32(t, row, vbp::kBobPhase, phase);
    // The sine gives the wanted height, not the applied one: amplitude 0.5 at the top of the wave
    // with a bias of 0.2 asks for 0.7, and the stored height then moves towards it with limited
    // speed.
    const float target =
        host::sin_f32(phase) * vuduza_boss_f32(t, row, vbp::kBobAmplitude) + vuduza_boss_f32(t, row, vbp::kBobBias);
    float height = vuduza_boss_f32(t, row, vbp::kBobHeight);
    float speed = vuduza_boss_f32(t, row, vbp::kBobSpeed);
    seek_with_braking(target, kVuduzaBossBobRate, kVuduzaBossBobRate, kVuduzaBossBobTop, height, speed);
    vuduza_boss_set_f32(t, row, vbp::kBobHeight, height);
    vuduza_boss_set_f32(t, row, vbp::kBobSpeed, speed);
    t[row].position.z = f(h(t[row].position.z) + height);
    // The bias counts for one frame, so a state that wants a lasting offset has to write it again
    // every frame.
    vuduza_boss_set_f32(t, row, vbp::kBobBias, 0.0f);
}

void vuduza_boss_glow_colour(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float phase = wrap_angle(vuduza_boss_f32(t, row, vbp::kGlowPhase) + kVuduzaBossGlowStep);
    vuduza_boss_set_f32(t, row, vbp::kGlowPhase, phase);
    // Maps the sine to 0..1 as a blend weight. At 1 the boss has grey 57 and alpha 28, at 0 grey
    // 200 and alpha 48.
    const float e = host::sin_f32(phase) * 0.5f + 0.5f;
    const float rest = 1.0f - e;
    const uint8_t a = wrapping_cast<uint8_t>(saturating_cast<int32_t>(28.0f * e + 48.0f * rest));
    const uint8_t k = wrapping_cast<uint8_t>(saturating_cast<int32_t>(57.0f * e + 200.0f * rest));
    t[row].colour = {k, k, k, a};
    // The glow word keeps the full level in its second byte and a third of it in the first and
    // third. For example, level 200 with alpha 48 packs to 0x3042C842.
    const uint32_t third = k / 3u;
    pvar_write_u32(t, row, vbp::kGlowColour, third | uint32_t{k} << 8 | third << 16 | uint32_t{a} << 24);
}

void vuduza_boss_glow_points(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    std::vector<HostVec4> points;
    const uint32_t child_a = pvar_read_u32(t, row, vbp::kChildARef);
    if (vuduza_boss_ref_valid(t, child_a)) {
        points.push_back(moby_joint_world(ctx, child_a - 1u, 1));
        points.push_back(moby_joint_world(ctx, child_a - 1u, 2));
    } else {
        // Zero points hold the two child slots when the child is gone, so the points that follow
        // keep their places in the block.
        points.push_back({});
        points.push_back({});
    }
    const uint8_t seq = t[row].anim.target_sequence;
    const bool mouth = seq == 11 || seq == 12 || seq == 13;
    // The two mouth points go in before joints 11 to 18 and move them up two slots, making twelve
    // points instead of ten. A reader needs kGlowExtra to tell the layouts apart, because the last
    // two slots are not cleared when the mouth points are left out.
    if (mouth) {
        points.push_back(moby_joint_world(ctx, row, 5));
        points.push_back(moby_joint_world(ctx, row, 6));
    }
    for (uint32_t j = 11; j <= 18; ++j) points.push_back(moby_joint_world(ctx, row, j));
    for (size_t j = 0; j < points.size(); ++j) {
        const HostVec4& p = points[j];
        pvar_write_vec4(t, row, vbp::kGlowPoints + 16 * j, {f(p[0]), f(p[1]), f(p[2]), f(p[3])});
    }
    pvar_write_u32(t, row, vbp::kGlowExtra, mouth ? 1u : 0u);
}

}  // namespace

// References hold the row plus one, with 0 for none. A row whose state is above 252 is treated as
// gone even though it is still inside the table.
bool vuduza_boss_ref_valid(const MobyArray& table, uint32_t value) {
    const uint64_t r = uint64_t{value} - 1u;
    return value != 0 && r < table.size() && table[r].state <= 252;
}

// True for states 0 to 5, 7 to 21, 26 and 27.
bool vuduza_boss_state_has_behaviour(uint8_t s) {
    if (s == 6 || (s >= 22 && s <= 25)) return false;
    return s <= 27;
}

// Returns false when the state's behaviour wants the rest of the frame skipped. A state without
// behaviour returns true, so bobbing, glow and health reports carry on.
bool vuduza_boss_step(ServicesContext& ctx, uint64_t row, VuduzaBossSteps& steps, bool target_valid,
                      uint32_t target) {
    const uint8_t s = ctx.table[row].state;
    if (!vuduza_boss_state_has_behaviour(s)) return true;
    return steps.state(ctx, row, s, target_valid, target);
}

void vuduza_boss_frame(ServicesContext& ctx, uint64_t row, VuduzaBossSteps& steps) {
    MobyArray& t = ctx.table;
    {
        std::vector<uint8_t>& block = t[row].pvars;
        if (block.size() < vbp::kMinBlock) return;
        // A block that is long enough to use but shorter than the full layout is extended with
        // zeros, so the later reads and writes at high offsets stay inside it.
        if (block.size() < vbp::kBlock) block.resize(vbp::kBlock, 0);
    }
    // Both run before the state is read in vuduza_boss_step, so a state change they make takes
    // effect in this same frame.
    steps.fall_watch(ctx, row);
    steps.hit_step(ctx, row);

    // An empty reference wraps to 0xFFFFFFFF and fails the size test. Unlike
    // vuduza_boss_ref_valid, this check does not look at the target's state.
    const uint32_t target = pvar_read_u32(t, row, vbp::kTargetRef) - 1u;
    const bool target_valid = uint64_t{target} < t.size();

    static constexpr std::array<uint16_t, 1> kHeadClasses{kVuduzaBossChildBClass};
    scene_big_head_manip(ctx, kHeadClasses, 0, f(2.5f));

    const uint32_t child_b = pvar_read_u32(t, row, vbp::kChildBRef);
    if (vuduza_boss_ref_valid(t, child_b) && t[child_b - 1u].state < 128)
        joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, child_b - 1u, 0, row,
                              vbp::kChildScaleManip);

    if (t[row].always_active != 0) {
        const Ps2Vec& p = t[row].position;
        const float dx = h(p.x) - vuduza_boss_view_lane(ctx.view_position.x);
        const float dy = h(p.y) - vuduza_boss_view_lane(ctx.view_position.y);
        const float dz = h(p.z) - vuduza_boss_view_lane(ctx.view_position.z);
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kVuduzaBossShadowReach) {
            moby_ground_band(ctx, row);
            t[row].shadow_byte = kVuduzaBossShadowByte;
        }
    }

    // Stopping here also leaves out the position reset, so the row keeps whatever position the
    // state step left.
    if (!vuduza_boss_step(ctx, row, steps, target_valid, target)) return;
    steps.camera_step(ctx, row);
    vuduza_boss_publish_health(ctx, row);
    if (t[row].always_active != 0) vuduza_boss_exhaust(ctx, row);
    if (wrapping_cast<int32_t>(pvar_read_u32(t, row, vbp::kStage)) > 1)
        ctx.game.console_globals[kVuduzaBossRowGlobal] = wrapping_cast<uint32_t>(row + 1);

    // States have to move the boss through kBasePos, because a position written directly to the
    // row is replaced here. The bob then goes on top, and the base stays free of it.
    t[row].position = pvar_read_vec4(t, row, vbp::kBasePos);
    vuduza_boss_bob(ctx, row);
    joint_manip_update(ctx, row, row, vbp::kHeadManip, 7, f(0.03f), f(0.3f));
    joint_manip_update(ctx, row, row, vbp::kBodyManip, 19, f(0.03f), f(0.3f));
    vuduza_boss_glow_colour(ctx, row);

    // The glow points are gathered after the bob and both joint manipulators, and just for an
    // active boss; the colour above is updated either way, so its phase keeps running.
    if (t[row].always_active == 0) return;
    vuduza_boss_glow_points(ctx, row);
    ctx.game.console_globals[kVuduzaBossClockGlobal] = wrapping_cast<uint32_t>(ctx.frame);
    const std::optional<uint16_t> glow = unit_record_at(kVuduzaBossLevel, kVuduzaBossGlowAddress);
    if (!glow) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*glow} << 16 | deferred_kind::kBillboards, row));
}

void vuduza_boss_update(ServicesContext& ctx, uint64_t row) {
    // The steps object lives for one call, so anything that must last until the next frame belongs
    // in the boss's block or the game state.
    VuduzaBossBuiltSteps steps;
    vuduza_boss_frame(ctx, row, steps);
}

}  // namespace qz::game
