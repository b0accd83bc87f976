/*
 * Holds four separate per-tick updates: foliage that rustles as the hero moves through it, an arm
 * that swings back to its pivot, a marker placed by the hero's ground point, and a dispenser that
 * offers itself as the nearest one. Each works on the moby in its slot and keeps its progress in
 * that record or its private block. The dispensers also share a serial and a nearest record in the
 * game state, so for them the order in which slots run matters.
 */
#include "qz-game/src/moby_update/classes/small_props.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr uint8_t kFoliageRest = 0, kFoliageRustle = 1;
constexpr float kSwingStep = 0.008333334f;
constexpr float kSwingAngle = 0.62831855f;  // 36 degrees at a swing of 1
constexpr uint8_t kSwingSignal = 2;
constexpr float kMarkerReach = 2.5f, kMarkerOffset = 0.1f, kMarkerFacing = 2.3561945f;
constexpr float kMarkerStill = 0.0016666668f;
constexpr uint32_t kMarkerSwimKind = 17;
constexpr uint16_t kDispenserHidden = 0x41;
constexpr int64_t kDispenserNoLink = -2;
constexpr uint32_t kDispenserAltKind = 27;
constexpr int32_t kDispenserTakeUnits = 5;
constexpr uint32_t kDispenserLastLevel = 19;
constexpr float kDispenserNear = 20.0f;

float props_dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<float, 3> props_host(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }

void props_place(MobyRecord& m, const std::array<float, 3>& p) {
    m.position.x = f(p[0]);
    m.position.y = f(p[1]);
    m.position.z = f(p[2]);
}

}  // namespace

void foliage_update(ServicesContext& ctx, uint64_t slot) {
    const int32_t blend = formats::ps2_scale_frames(ctx.game.frame_time_factor, 6);
    const Ps2Vec d = formats::vec3_sub(ctx.hero.position, ctx.table[slot].position);
    if (formats::vec3_length(d) < ps2::kOne) {
        // The threshold is never zero, so "not both zero" holds whenever it
        // is below the movement length.
        const Ps2Float third = Ps2Float::from_host(0.016666668f);
        // The sum is about 0.033, the distance the hero must exceed in a frame. The test of the
        // target sequence keeps a rustle already under way from being restarted each tick.
        const Ps2Float s = formats::ps2_add(third, third);
        const Ps2Float v = formats::vec3_length(ctx.hero.frame_displacement);
        if (s < v && ctx.table[slot].anim.target_sequence != kFoliageRustle)
            moby_play_anim(ctx, slot, kFoliageRustle, 0, blend);
    }
    const formats::MobyAnimState& a = ctx.table[slot].anim;
    // Goes back to rest only from the rustle, so a resting plant is not restarted. A hero still
    // moving within reach can set it off again on a later tick.
    if ((a.advance_flags & 0x2) != 0 && a.target_sequence == kFoliageRustle)
        moby_play_anim(ctx, slot, kFoliageRest, 0, blend);
}

// State 0 sets up, 1 waits for a signal, 2 runs the swing down to 0 and returns to 1. The
// placement below the switch runs in each state, so the arm stands at its full angle from the
// first tick. The swing is filled only in state 0; a signal after it has run down finds 0 and ends
// in one tick.
void swing_arm_update(ServicesContext& ctx, uint64_t slot) {
    namespace sp = swing_arm_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < sp::kBlock) return;
    switch (t[slot].state) {
        case 0:
            // The pivot has to be saved before the placement moves the position. Later ticks work
            // from the saved point, so the offset does not add up.
            pvar_write_vec4(t, slot, sp::kPivot, t[slot].position);
            pvar_write_f32(t, slot, sp::kSwing, ps2::kOne);
            pvar_write_u32(t, slot, sp::kVoice, wrapping_cast<uint32_t>(-1));
            t[slot].state = 1;
            break;
        case 1:
            if (t[slot].scene_state == kSwingSignal || level_request_pending(ctx, t[slot].respawn_group)) {
                t[slot].state = 2;
                // Clears the signal, so that it does not start the arm again when state 2 hands
                // back to 1.
                t[slot].scene_state = 0;
            }
            break;
        case 2: {
            // A step is 1/120, so a full swing lasts about 120 ticks. The clamp makes it end at
            // exactly 0, which the test below relies on.
            const float swing = std::max(h(pvar_read_word(t, slot, sp::kSwing)) - kSwingStep, 0.0f);
            pvar_write_f32(t, slot, sp::kSwing, f(swing));
            const int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(t, slot, sp::kVoice));
            if (swing != 0.0f) {
                // With a sound service the event is pushed again whenever this slot no longer owns
                // the voice; without one, only while no voice is stored.
                const bool restart =
                    ctx.sound != nullptr
                        ? !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))
                        : voice == -1;
                if (restart)
                    pvar_write_u32(t, slot, sp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, slot)));
            } else {
                // The voice is released before its number is overwritten with -1, as the number is
                // needed to name it.
                if (ctx.sound != nullptr && voice != -1)
                    ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
                pvar_write_u32(t, slot, sp::kVoice, wrapping_cast<uint32_t>(-1));
                t[slot].state = 1;
            }
            break;
        }
        default: break;
    }
    const Ps2Vec pivot = pvar_read_vec4(t, slot, sp::kPivot);
    const float theta = h(pvar_read_word(t, slot, sp::kSwing)) * kSwingAngle;
    MobyRecord& m = t[slot];
    m.rotation.y = f(theta);
    const float heading = h(m.rotation.z);
    // At swing 1 the angle is 36 degrees: the arm stands about 0.59 of its length out along its
    // heading and 0.19 of it below the pivot. At swing 0 both offsets vanish and it is back on the
    // pivot.
    const float reach = kSwingArmLength * host::sin_f32(theta);
    props_place(m, {h(pivot.x) + reach * host::cos_f32(heading), h(pivot.y) + reach * host::sin_f32(heading),
                    kSwingArmLength * host::cos_f32(theta) + (h(pivot.z) - kSwingArmLength)});
}

void ground_marker_update(ServicesContext& ctx, uint64_t slot) {
    const HeroRecord& hero = ctx.hero;
    const Ps2Vec pc = console_form(hero.position);
    const Ps2Vec qc = hero.ground_point;
    // The up direction is the world's z, or row 2 of the hero's body matrix once that body is
    // found, so the heights below also hold when he stands tilted.
    std::array<float, 3> u{0.0f, 0.0f, 1.0f};
    if (ctx.hero_found) {
        const MobyRecord& body = ctx.table[ctx.hero_slot];
        u = {h(body.matrix[8]), h(body.matrix[9]), h(body.matrix[10])};
    }
    const std::array<float, 3> q = props_host(qc), p = props_host(pc);
    const std::array<float, 3> qp = props_host(formats::vec3_sub(qc, pc));
    const float height = props_dot(qp, u);
    MobyRecord& m = ctx.table[slot];
    // With the ground 2.5 or more away along the up direction, on either side, the marker goes
    // straight to the ground point; facing and speed do not count.
    if (height >= kMarkerReach || height <= -kMarkerReach) {
        props_place(m, q);
        return;
    }
    const Ps2Float pi = Ps2Float::from_host(3.1415927f);
    // The difference between the hero's yaw and the camera's, made positive by clearing the sign
    // bit and folded at a half turn: 5.0 becomes about 1.28.
    Ps2Float turn = formats::ps2_sub(hero.rotation.z, formats::ps2_flush_zero(ctx.camera_yaw));
    if (turn.negative()) turn = Ps2Float::from_bits(turn.bits & ~ps2::kSign);
    if (turn > Ps2Float::from_host(3.1415925f)) turn = formats::ps2_sub(formats::ps2_add(pi, pi), turn);
    // What is left of the way to the ground point once its part along the up direction is taken
    // out: the sideways offset.
    const std::array<float, 3> g{qp[0] - height * u[0], qp[1] - height * u[1], qp[2] - height * u[2]};
    const float offset = host::sqrt_f32(props_dot(g, g));
    const std::array<float, 3> parked{kGroundMarkerParked, kGroundMarkerParked, kGroundMarkerParked};
    const float facing = h(turn);
    // The marker is parked unless the ground point lies at least 0.1 to the side and the two yaws
    // differ by at least 135 degrees.
    if (offset < kMarkerOffset || facing < kMarkerFacing) {
        props_place(m, parked);
        return;
    }
    // A NaN offset or turn answers neither test: the marker stays.
    if (!(offset >= kMarkerOffset && facing >= kMarkerFacing)) return;
    if (h(hero.ground_speed) < kMarkerStill) {
        props_place(m, parked);
        return;
    }
    if (hero.state_kind == kMarkerSwimKind) {
        props_place(m, q);
        return;
    }
    // Slides the ground point along the up direction to the hero's own height: with up (0, 0, 1),
    // the hero at z 5 and the ground at 3, k is -2 and the marker lands at z 5.
    const float k = props_dot(q, u) - props_dot(p, u);
    props_place(m, {q[0] - k * u[0], q[1] - k * u[1], q[2] - k * u[2]});
}

void dispenser_update(ServicesContext& ctx, uint64_t slot) {
    namespace dp = dispenser_pvar;
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // A dispenser already set up puts the serial back to 0, so a later group is numbered from 0
    // again. Those set up one after another get consecutive numbers in slot run order.
    if (t[slot].state != 0) g.dispenser_serial = 0;
    if (t[slot].pvars.size() < dp::kBlock) {
        despawn_moby(ctx, slot);
        return;
    }
    if (t[slot].state == 0) {
        MobyRecord& m = t[slot];
        m.activation_distance = 255;
        pvar_write_vec4(t, slot, dp::kHome, m.position);
        m.flags |= kDispenserHidden;
        m.state = 1;
        // A scene state of 0 means not numbered yet. The number stored is the serial plus one, so
        // it never reads as 0 for the first dispenser, and one that already has a number skips the
        // reduction.
        if (g.current_level <= kDispenserLastLevel && m.scene_state == 0) {
            const uint8_t d = g.dispenser_serial;
            std::array<uint8_t, 16> takes{};
            if (g.current_level < g.dispenser_takes.size()) takes = g.dispenser_takes[g.current_level];
            const uint8_t e = d / 2 < takes.size() ? takes[d / 2] : uint8_t{0};
            g.dispenser_serial = strict_add(d, uint8_t{1});
            m.scene_state = g.dispenser_serial;
            // Two dispensers share a byte, the even serial in the high half and the odd one in the
            // low half. Serial 3 with a second byte of 0x42 reads 2, which takes 10 off the
            // amount. Serials past the table read 0 and lose nothing.
            const int32_t n = (d % 2 != 0) ? (e & 0x0F) : (e >> 4);
            const int32_t amount = strict_sub(wrapping_cast<int32_t>(pvar_read_u32(t, slot, dp::kAmount)),
                                              strict_mul(kDispenserTakeUnits, n));
            pvar_write_u32(t, slot, dp::kAmount, wrapping_cast<uint32_t>(amount));
            // An emptied dispenser goes at once: an amount of 20 with 4 takes leaves 0.
            if (amount < 1) {
                despawn_moby(ctx, slot);
                return;
            }
        }
    }
    const HeroRecord& hero = ctx.hero;
    const Ps2Vec p = hero.alt_link != kDispenserNoLink && hero.alt_kind == kDispenserAltKind
                         ? hero.alt_point
                         : console_form(hero.position);
    const int32_t area = wrapping_cast<int32_t>(pvar_read_u32(t, slot, dp::kArea));
    const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(t, slot, dp::kCuboid));
    // The outline is tried first, then the cuboid. With neither set the hero counts as inside
    // everywhere; with only an outline set, missing it means outside. A cuboid without a level
    // record also counts as outside.
    bool inside = area != -1 && point_in_path_outline(g.path_table, {h(p.x), h(p.y)}, area);
    if (!inside) {
        if (cuboid != -1)
            inside = g.shared_level_record &&
                     point_in_level_cuboid(g.shared_level_record->shapes, props_host(p), cuboid);
        else
            inside = area == -1;
    }
    if (!inside) return;
    const MobyRecord& m = t[slot];
    const float dx = h(m.position.x) - h(p.x), dy = h(m.position.y) - h(p.y);
    const float o = host::sqrt_f32(dx * dx + dy * dy);
    // Only a strictly smaller flat distance replaces the stored one, so on a tie the earlier
    // dispenser stays, and a NaN distance is turned away. Height plays no part.
    if (!(h(g.nearest_distance) > o)) return;
    g.nearest_pending = 1;
    g.nearest_value = slot;
    g.nearest_distance = f(o);
    if (o < kDispenserNear) g.nearest_near = 1;
}

}  // namespace qz::game
