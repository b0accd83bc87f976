// The level-16 small units and the removal at once (see small_units.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/small_units.hpp"

#include <array>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vsu_h = creature_host;
namespace vgg_p = vazida_grind_goal_pvar;
namespace vgm_p = vazida_glow_marker_pvar;
namespace vsp_p = vazida_spinner_pvar;
namespace vrs_p = vazida_rail_switch_pvar;
namespace vrs_s = vazida_rail_switch_state;

// Grind goal.
constexpr uint32_t kGoalGrindKind = 15;
// Compared with the hero's state, while the grind number above is compared with his state_kind;
// the two numbers belong to different fields and can't be swapped.
constexpr uint32_t kGoalFallState = 66;

// Glow marker.
constexpr std::array<float, 4> kMarkerSteps{-1.0f, -2.25f, 1.25f, 2.5f};
constexpr std::array<float, 4> kMarkerSizes{3.5f, 4.2f, 4.2f, 3.5f};
constexpr float kMarkerShrink = 0.9f;
constexpr float kMarkerProbeUp = 0.5f;
// An absolute height, not an offset: the probe runs from half a unit above the marker down to z
// 0.01, however high the marker stands.
constexpr float kMarkerProbeEnd = 0.01f;
constexpr uint32_t kMarkerProbeFlags = 2;
constexpr float kMarkerGroundReach = 1.0f;
constexpr float kMarkerAboveGround = 0.9f;
constexpr float kMarkerTurn = 0.06981318f;  // 4 degrees a tick
constexpr float kMarkerGlowLift = 0.1f;
constexpr uint32_t kMarkerGlowA = 0x4040FFFFu;
constexpr uint32_t kMarkerGlowB = 0x1040FFFFu;

// Sky spinner.
constexpr uint8_t kSkyUpdateAnywhere = 255;
constexpr int16_t kSkyDrawDistance = 512;
constexpr float kSkyGrow = 4.0f;
constexpr float kSkyHeight = 160.0f;
constexpr float kSkyTurn = 0.0043633236f;  // a quarter degree a tick

// Spinner.
constexpr uint8_t kSpinnerRenderMode = 32;
constexpr uint32_t kSpinnerJoint = 1;
constexpr uint32_t kSpinnerAxis = 2;
constexpr float kSpinnerTurn = 0.013089971f;   // 0.75 degrees a tick
constexpr float kSpinnerJointTurn = 0.026179941f;  // 1.5 degrees a tick

// Rail switch.
constexpr float kSwitchReach = 4.0f;
constexpr int32_t kSwitchNoGrind = -1;
constexpr uint32_t kSwitchGrindState = 40;
constexpr float kSwitchOnLine = 0.1f;
constexpr int32_t kSwitchSideAhead = 3;
constexpr int32_t kSwitchSideBehind = 2;
// Bits 16, 17, 20 and 21; one of them in a hit's kind is enough for the hit to count.
constexpr uint32_t kSwitchHitBits = 0x330000u;
constexpr uint64_t kSwitchNoHitKind = 2;
constexpr int32_t kSwitchGrindEvent = 1;
constexpr int32_t kSwitchHitEvent = 0;
constexpr float kSwitchSetPulse = -3.1415925f;
constexpr float kSwitchPulseTurn = 0.20943953f;  // 12 degrees a tick
// In these colour words red is the lowest byte, then green, then blue. All three share the top
// byte 0x80, so the blend has just the lower three bytes to change.
constexpr uint32_t kSwitchGlowOn = 0x80208020u;   // green
constexpr uint32_t kSwitchGlowOff = 0x80202080u;  // red
constexpr uint32_t kSwitchGlowDark = 0x80202020u;

std::array<Ps2Float, 4> vsu_words(const std::array<float, 4>& v) {
    return {vsu_h::w(v[0]), vsu_h::w(v[1]), vsu_h::w(v[2]), vsu_h::w(v[3])};
}

vsu_h::V3 vsu_row(const std::array<Ps2Float, 16>& m, size_t row) {
    return {vsu_h::f(m[row * 4]), vsu_h::f(m[row * 4 + 1]), vsu_h::f(m[row * 4 + 2])};
}

vsu_h::V3 vsu_row(const Ps2Vec& r) { return {vsu_h::f(r.x), vsu_h::f(r.y), vsu_h::f(r.z)}; }

// The grind test: the hero grinds within 4 units across the ground, and the
// switch's point (its position less row 1 plus row 2) lies on his side line
// (within 0.1 along his row 1), ahead of him for side 3 or behind for side 2.
bool vsu_grinds_past(const ServicesContext& ctx, const MobyRecord& m) {
    const HeroRecord& hero = ctx.hero;
    const float dx = vsu_h::f(hero.position.x) - vsu_h::f(m.position.x);
    const float dy = vsu_h::f(hero.position.y) - vsu_h::f(m.position.y);
    // The distance leaves height out, so a hero well above or below the switch passes this first
    // test. Written as a negated less-than, it also turns away a NaN.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < kSwitchReach)) return false;
    const int32_t side = hero.grind_switch_side;
    if (side == kSwitchNoGrind || hero.state != kSwitchGrindState) return false;
    const vsu_h::V3 r1 = vsu_row(m.matrix, 1), r2 = vsu_row(m.matrix, 2);
    // The point is shifted by whole matrix rows, so it turns with the switch. With an unrotated
    // unit matrix and the switch at (10, 5, 2) it is (10, 4, 3).
    const vsu_h::V3 p{vsu_h::f(m.position.x) - r1[0] + r2[0], vsu_h::f(m.position.y) - r1[1] + r2[1],
                      vsu_h::f(m.position.z) - r1[2] + r2[2]};
    const Ps2Mat34 rows =
        sanitize_mat3x4_ps2({hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]});
    const vsu_h::V3 d{p[0] - vsu_h::f(hero.position.x), p[1] - vsu_h::f(hero.position.y),
                      p[2] - vsu_h::f(hero.position.z)};
    // A dot near zero means the point lies almost level with the hero along his row 1; the sign
    // along row 0 then tells ahead from behind. A point 0.3 along row 0 passes for side 3, one at
    // -0.3 for side 2, and one at exactly 0 for neither.
    if (!(vsu_h::abs_by_compare(vsu_h::dot3(vsu_row(rows[1]), d)) < kSwitchOnLine)) return false;
    const float along = vsu_h::dot3(vsu_row(rows[0]), d);
    return (side == kSwitchSideAhead && along > 0.0f) || (side == kSwitchSideBehind && along < 0.0f);
}

// Both ways of setting the switch end here. The update has no branch for the set state, so the
// switch is not tested again, and the scene byte turns its glow green. Restarting the pulse at
// minus pi gives the new glow the same starting phase whatever the random one was.
void vsu_switch_set(ServicesContext& ctx, uint64_t slot, int32_t event) {
    MobyRecord& m = ctx.table[slot];
    vsu_h::set_pvar_f32(ctx.table, slot, vrs_p::kPulse, kSwitchSetPulse);
    m.state = vrs_s::kSet;
    m.scene_state = 1;
    push_moby_event(ctx, event, 0, slot);
}

// One tick of the armed switch. The level's delay holds back the grind test alone; the hit test
// below runs from the first armed tick.
void vsu_switch_armed(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint32_t delay = pvar_read_u32(t, slot, vrs_p::kDelay);
    // A delay of 3 is written back as 2, then as 1, and the third tick stores 0 and tests the
    // grind; delays of 0 and 1 both test at once. The word is unsigned, so it must not be lowered
    // past 0.
    if (delay > 1) {
        pvar_write_u32(t, slot, vrs_p::kDelay, delay - 1);
    } else {
        pvar_write_u32(t, slot, vrs_p::kDelay, 0);
        if (vsu_grinds_past(ctx, t[slot])) vsu_switch_set(ctx, slot, kSwitchGrindEvent);
    }
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, slot);
    if (!entry) return;
    const DamageRecord& hit = at(ctx.game.damage_table.records, *entry);
    // A hit with none of the wanted bits leaves the switch armed, yet its slot goes to 255 just as
    // it does after a hit that counts.
    if ((wrapping_cast<uint32_t>(hit.hit_kind) & kSwitchHitBits) == 0) {
        t[slot].damage_slot = 255;
        return;
    }
    if (hit.source_kind == kSwitchNoHitKind) return;
    vsu_switch_set(ctx, slot, kSwitchHitEvent);
    t[slot].damage_slot = 255;
}

}  // namespace

// The run word carries the progress from tick to tick. Arming needs the start cuboid and the grind
// on the same tick; once armed, leaving that cuboid or ending the grind without the fall state
// does not disarm the goal. Run values other than 0 and 1 do nothing.
void vazida_grind_goal(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vgg_p::kBlock) return;
    const int32_t run = vsu_h::pvar_i32(t, slot, vgg_p::kRun);
    if (run == 0) {
        if (hero_in_cuboid(ctx, vsu_h::pvar_i32(t, slot, vgg_p::kStartCuboid)) &&
            ctx.hero.state_kind == kGoalGrindKind)
            pvar_write_u32(t, slot, vgg_p::kRun, 1);
    } else if (run == 1) {
        // The fall is tested first, so a hero who falls inside the goal cuboid disarms the goal
        // and raises nothing. Reaching the goal leaves the run word at 1, so the raise is repeated
        // on each update he spends there.
        if (ctx.hero.state == kGoalFallState) {
            pvar_write_u32(t, slot, vgg_p::kRun, 0);
        } else if (hero_in_cuboid(ctx, vsu_h::pvar_i32(t, slot, vgg_p::kGoalCuboid))) {
            (void)story_flag_raise(ctx, kVazidaGrindGoalFlag);
        }
    }
}

void vazida_glow_marker(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vgm_p::kBlock) return;
    if (t[slot].state == 0) {
        pulse4_init(ctx, slot, vgm_p::kPulse, vsu_words(kMarkerSteps), vsu_words(kMarkerSizes));
        MobyRecord& m = t[slot];
        // The scale is multiplied in place, so this must run once: a second pass would take it to
        // 0.81 of the placed size. Moving to state 1 below sees to that.
        m.scale = vsu_h::w(vsu_h::f(m.scale) * kMarkerShrink);
        const Ps2Vec p = m.position;
        const CollisionResult hit =
            collision_segment_query(ctx, Ps2Vec{p.x, p.y, formats::ps2_add(p.z, vsu_h::w(kMarkerProbeUp)), p.w},
                                    Ps2Vec{p.x, p.y, vsu_h::w(kMarkerProbeEnd), p.w}, kMarkerProbeFlags, 0, 0);
        // A miss counts as ground at height 0, so a marker within 1 unit of that height still
        // settles, at 0.9.
        const float ground = hit.kind == kHitNone ? 0.0f : vsu_h::f(hit.point.z);
        MobyRecord& placed = t[slot];
        const float z = vsu_h::f(placed.position.z);
        // The marker can move up or down. At 10.0 over ground at 9.4 the gap is 0.6 and it goes to
        // 10.3; over ground at 8.5 the gap is 1.5 and it keeps its height.
        if (vsu_h::abs_by_compare(ground - z) < kMarkerGroundReach)
            placed.position.z = vsu_h::w(ground + kMarkerAboveGround);
        placed.state = 1;
    } else if (t[slot].state == 1) {
        MobyRecord& m = t[slot];
        m.rotation.z = vsu_h::w(wrap_angle(vsu_h::f(m.rotation.z) + kMarkerTurn));
        const Ps2Vec p = m.position;
        pulse_glow_emit(ctx, slot, vgm_p::kPulse, {vsu_h::f(p.x), vsu_h::f(p.y), vsu_h::f(p.z) + kMarkerGlowLift}, 1.0f,
                        true, kMarkerGlowA, kMarkerGlowB);
    }
}

void vazida_sky_spinner(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = kSkyUpdateAnywhere;
        m.spawn_mark = static_cast<uint16_t>(kSkyDrawDistance);
        m.scale = vsu_h::w(vsu_h::f(m.scale) * kSkyGrow);
        // Replaces the placed height outright, while x and y stay as the level has them.
        m.position.z = vsu_h::w(kSkyHeight);
    } else if (m.state == 1) {
        m.rotation.z = vsu_h::w(wrap_angle(vsu_h::f(m.rotation.z) - kSkyTurn));
    }
}

void vazida_spinner_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Must come first: it makes the room that the manipulator record and the angle need. The goal,
    // the marker and the switch return on a short block instead.
    pvar_extend(t, slot, vsp_p::kBlock);
    if (t[slot].state == 0) {
        t[slot].state = 1;
        t[slot].template_width_a = kSpinnerRenderMode;
        pvar_write_f32(t, slot, vsp_p::kJointAngle, ps2_rand_angle(ctx.seed));
        joint_manip_install(ctx, slot, kSpinnerJoint, slot, vsp_p::kManip);
    } else if (t[slot].state == 1) {
        MobyRecord& m = t[slot];
        m.rotation.z = vsu_h::w(wrap_angle(vsu_h::f(m.rotation.z) + kSpinnerTurn));
        // The joint subtracts while the body adds. A joint turn takes 240 ticks and a body turn
        // 480, and the stored angle is where the next tick goes on from.
        const float angle = wrap_angle(vsu_h::pvar_f32(t, slot, vsp_p::kJointAngle) - kSpinnerJointTurn);
        vsu_h::set_pvar_f32(t, slot, vsp_p::kJointAngle, angle);
        moby_set_joint_axis_rotation(ctx, slot, slot, vsp_p::kManip, angle, kSpinnerAxis);
    }
}

void vazida_rail_switch_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vrs_p::kBlock) return;
    // The setup tick does not test the switch; the first grind or hit test comes on the next
    // update.
    if (t[slot].state == vrs_s::kSetup) {
        t[slot].state = vrs_s::kArmed;
        pvar_write_f32(t, slot, vrs_p::kPulse, ps2_rand_angle(ctx.seed));
    } else if (t[slot].state == vrs_s::kArmed) {
        vsu_switch_armed(ctx, slot);
    }
    // Runs in every state and after the armed step, so a switch set on this tick is already green,
    // one 12-degree step past minus pi. A whole pulse takes 30 ticks.
    const float pulse = wrap_angle(vsu_h::pvar_f32(t, slot, vrs_p::kPulse) + kSwitchPulseTurn);
    vsu_h::set_pvar_f32(t, slot, vrs_p::kPulse, pulse);
    const uint32_t lit = t[slot].scene_state != 0 ? kSwitchGlowOn : kSwitchGlowOff;
    // Maps the sine from -1..1 onto a blend weight of 0..1: pulse 0 gives 0.5 and a quarter turn
    // gives 1.
    t[slot].colour_override = rgba_lerp_ps2(vsu_h::w((host::sin_f32(pulse) + 1.0f) * 0.5f), lit, kSwitchGlowDark);
}

void unit_remove_at_once(ServicesContext& ctx, uint64_t slot) { despawn_moby(ctx, slot); }

}  // namespace qz::game
