// The fleet beast's tick frame: activation by the cuboids, the senses
// (alarm, hit, target and sight), the head aim, the eye glow and the eyes'
// billboards (see beast.hpp). The states are in beast_states.cpp.
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fbp = fleet_beast_pvar;
namespace fbs = fleet_beast_state;
namespace fbh = creature_host;

// Decides on each tick whether the beast is awake, what it perceives and how its head and eyes
// look, then hands over to the state logic. fleet_beast_update picks a branch from the cuboids,
// and the sense step writes alarm, target and sight into the private block, where the states read
// them later in the same tick. A hit taken while sensing can change the state, so the sense step
// has to come before the wake test, the glow and the states. The eye points stored by the glow are
// read back from the block by fleet_beast_eyes when the billboards are built.
constexpr float kFbPi = 3.1415927f;
constexpr float kFbTwoPi = 6.2831855f;
// 60 degrees to either side of the heading; a clear line inside this cone gives sight 2, outside
// it sight 1.
constexpr float kFbFrontCone = 1.0471976f;
// The head turns at most 30 degrees up or down and 60 degrees to either side.
constexpr float kFbPitchLimit = 0.5235988f;
constexpr float kFbYawLimit = 1.0471976f;
constexpr uint32_t kFbEyesAddress = 0x2f0448;
constexpr uint32_t kFbLevel = 17;
// A hit of source kind 1 from a moby of this class throws the beast toward its home instead of
// along the knock.
constexpr uint16_t kFbHomingSourceClass = 99;

float fb_f(const MobyArray& t, uint64_t m, uint64_t at) { return fbh::pvar_f32(t, m, at); }
void fb_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { fbh::set_pvar_f32(t, m, at, v); }
int32_t fb_i(const MobyArray& t, uint64_t m, uint64_t at) { return fbh::pvar_i32(t, m, at); }

// The cuboids are tested against the view position, not the hero's, so a camera that stands apart
// from him decides whether the beast runs.
bool fb_view_inside(const ServicesContext& ctx, int32_t cuboid) {
    const std::array<float, 3> h{fbh::f(ctx.view_position.x), fbh::f(ctx.view_position.y),
                                 fbh::f(ctx.view_position.z)};
    return point_in_level_cuboid(ctx, cuboid, h);
}

// |a - b| folded into 0..pi.
float fb_fold(float a, float b) {
    // Both angles must lie within one turn of each other. For 3.0 and -3.0 the plain difference is
    // 6.0, which is over pi, so the result is 6.283 - 6.0 = 0.283.
    const float d = fbh::abs_by_compare(a - b);
    return d < kFbPi ? d : kFbTwoPi - d;
}

// A channel of the glow colour moved a tenth of the way to the target.
uint32_t fb_blend(uint32_t old, int shift, int32_t target) {
    // With 100 in the channel and a target of 200 the new value is 20 + 90 = 110, so a change of
    // mood fades in over many ticks. The mask keeps the result from spilling into the neighbouring
    // channel.
    const float current = static_cast<float>((old >> shift) & 0xFFu);
    const int32_t v = saturating_cast<int32_t>(0.1f * static_cast<float>(target) + 0.9f * current);
    return (static_cast<uint32_t>(v) & 0xFFu) << shift;
}

// A request is used up here and restarts the count even if an alarm is still running. The count
// drops in the same tick, so a draw of 200 frames leaves 199.
void fb_alarm(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, fbp::kAlarmRequest) != 0) {
        const Ps2Float draw = ps2_rand_float(ctx.seed, fbh::w(180.0f), fbh::w(240.0f));
        const int32_t frames = formats::ps2_float_to_int(formats::ps2_mul(draw, ctx.game.frame_time_factor));
        fb_setf(t, m, fbp::kAlarm, static_cast<float>(frames));
        pvar_write_u32(t, m, fbp::kAlarmRequest, 0);
    }
    const float alarm = fb_f(t, m, fbp::kAlarm) - 1.0f;
    // The floor at exactly zero matters, because the states take any value other than 0 as a
    // running alarm.
    fb_setf(t, m, fbp::kAlarm, alarm < 0.0f ? 0.0f : alarm);
}

// Turns an accepted hit into a knock-back: it lowers the health, fills the motion record, picks a
// heading and starts the jump that fbs_knocked_back steps on later ticks. Response 1 changes
// nothing here, and a beast already in the air is not launched again.
void fb_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, fbp::kHealth, 0, 4);
    if (r.response != 1 && t[m].state != fbs::kKnockedBack) {
        const uint64_t b = fbp::kMotion;
        pvar_write_u8(t, m, b + 61, 0);
        fb_setf(t, m, fbp::kHealth, fb_f(t, m, fbp::kHealth) - fbh::f(r.damage));
        // These defaults must be in the motion record before creature_jump_start; a marked knock
        // scales two of them below.
        fb_setf(t, m, b + 16, 0.011666669f);
        fb_setf(t, m, b + 20, 0.0066666678f);
        pvar_write_u32(t, m, b + 36, 9);
        fb_setf(t, m, b + 28, 0.26166669f);
        fb_setf(t, m, b + 24, 0.31666669f);
        fb_setf(t, m, 368, -1.0f);
        fb_setf(t, m, 372, -1.0f);
        // Heading 0 stands when the reaction carries no hit kind.
        float heading = 0.0f;
        if (r.record.source_kind != kNoHitKind) {
            const CreatureKnock k = creature_knock_of(r);
            const float x = fbh::finite_or_limit(k.x), y = fbh::finite_or_limit(k.y), z = fbh::finite_or_limit(k.z);
            heading = creature_angle_of(x, y);
            // Only a marked knock changes the strength of the throw. A knock of (3, 4, 2)
            // multiplies the value at +24 by its ground length 5, giving about 1.58, and the value
            // at +28 by 2, giving about 0.52.
            if (k.marked) {
                fb_setf(t, m, b + 24, fb_f(t, m, b + 24) * host::sqrt_f32(x * x + y * y));
                fb_setf(t, m, b + 28, fb_f(t, m, b + 28) * z);
            }
            // The source row is checked against the table size before it is used as an index.
            if (rec.source_kind == 1 && rec.source < t.size() && t[rec.source].class_id == kFbHomingSourceClass) {
                const fbh::Vec4 home = fbh::pvar_vec(t, m, fbp::kHome);
                heading = creature_angle_to(fbh::f(t[m].position.x), fbh::f(t[m].position.y), home[0], home[1]);
            }
        }
        creature_jump_start(ctx, m, b, heading, 11, 1, 0);
        t[m].state = fbs::kKnockedBack;
        pvar_write_u8(t, m, fbp::kTimerLength, 240);
        creature_flash_start(ctx, m, fbp::kTimer);
    }
    // Runs on every path, also for a hit that was refused or came during a knock-back.
    t[m].damage_slot = 255;
}

// Stores the nearest facts the states need about a target searched for within 128 units. The
// vectors are written even when nothing was found, so readers must look at the target row or kind
// first.
void fb_target(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    TargetPick pick;
    creature_find_target(pick, ctx, m, 128.0f, {}, 0, 0);
    pvar_write_vec4(t, m, fbp::kTargetPosition, pick.position);
    pvar_write_vec4(t, m, fbp::kTargetRotation, pick.rotation);
    pvar_write_vec4(t, m, fbp::kTargetAimB, pick.aim_point_alt);
    pvar_write_vec4(t, m, fbp::kTargetAim, pick.aim_point);
    // The row is stored plus one so that 0 can mean no target: row 4 is kept as 5, and
    // fbs_target_row takes the one off again.
    pvar_write_u32(t, m, fbp::kTarget, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, m, fbp::kTargetKind, pick.found != 0 ? pick.mode : kNoTarget);
}

// Rates how well the beast sees. Without a target, or with its aim point 64 units or more away,
// the byte keeps its last value.
void fb_sight(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, fbp::kTargetKind) == kNoTarget) return;
    const fbh::Vec4 p = fbh::vec(t[m].position);
    // Written as a negated less-than so that a distance that is not a number also leaves here.
    if (!(fbh::gap3(p, fbh::pvar_vec(t, m, fbp::kTargetAim)) < 64.0f)) return;
    const Ps2Vec& aim = ctx.hero.head_point;
    const Ps2Vec to = fbh::point(fbh::finite_or_limit(fbh::f(aim.x)), fbh::finite_or_limit(fbh::f(aim.y)),
                                 fbh::finite_or_limit(fbh::f(aim.z)), fbh::finite_or_limit(fbh::f(aim.w)));
    // The line starts one unit above the beast's origin and ends at the hero's head point, while
    // the distance and angle tests use the recorded target.
    const Ps2Vec from = fbh::point(p[0], p[1], p[2] + 1.0f, p[3]);
    const bool clear = collision_segment_query(ctx, from, to, 2, 0, 0).kind == kHitNone;
    const fbh::Vec4 target = fbh::pvar_vec(t, m, fbp::kTargetPosition);
    const float d = fb_fold(fbh::f(t[m].rotation.z), creature_angle_to(p[0], p[1], target[0], target[1]));
    pvar_write_u8(t, m, fbp::kSight, clear ? (d < kFbFrontCone ? 2 : 1) : 0);
}

}  // namespace

void fleet_beast_sense(ServicesContext& ctx, uint64_t row, bool skip) {
    // Health and home are first written by the set-up state, so a beast still in it takes no hits
    // and looks for no target.
    if (ctx.table[row].state == fbs::kSetup) return;
    fb_alarm(ctx, row);
    fb_take_hit(ctx, row);
    // Alarm and hits come before this exit, so a beast that is switched off can still be knocked
    // back.
    if (skip) return;
    fb_target(ctx, row);
    fb_sight(ctx, row);
}

// The order of the state numbers matters here: up to settle, or above knocked back, the glow is
// green and slow; tumble, search and the disguised taunt are red at a middle pace; the rest are
// red and fast. A new state number therefore also chooses a colour.
void fleet_beast_glow(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t st = t[row].state;
    if (st == fbs::kRig) return;
    int32_t period = 50;
    bool green = false;
    if (st <= fbs::kSettle || st > fbs::kKnockedBack) {
        period = 170;
        green = true;
    } else if (st <= fbs::kTauntDisguised) {
        period = 90;
    }
    // The lower bound of 1 keeps the modulo below from dividing by zero.
    const int32_t p = std::max(fbh::scaled_frames(ctx, period), 1);
    const float m = static_cast<float>(ctx.frame % static_cast<uint64_t>(p));
    // The phase runs from -pi to pi over one period. Three quarters through, the sine is 1 and the
    // strong channel's target is 180 + 70 = 250, the weak base 70 and blue 30; at one quarter they
    // are 110, 30 and 10.
    const float s = host::sin_f32(((m / static_cast<float>(p)) * 2.0f) * kFbPi - kFbPi);
    const int32_t a = std::min(180 + saturating_cast<int32_t>(70.0f * s), 255);
    const int32_t b = std::min(50 + saturating_cast<int32_t>(20.0f * s), 255);
    const int32_t c = 20 + saturating_cast<int32_t>(10.0f * s);
    const int32_t red = green ? b : a;
    const int32_t grn = green ? a : b >> 1;
    const uint32_t old = t[row].colour_override;
    t[row].colour_override =
        fb_blend(old, 0, red) | fb_blend(old, 8, grn) | fb_blend(old, 16, c) | fb_blend(old, 24, 128);
    // Joints 1 to 3 supply the eye points, stored each active tick so that the billboards follow
    // the animated head.
    for (uint32_t k = 0; k < 3; ++k)
        fbh::set_pvar_vec(t, row, fbp::kEyes + 16 * uint64_t{k}, moby_joint_world(ctx, row, k + 1));
    // Without a unit record at this level and address no billboards are queued, though colour and
    // eye points are already updated.
    const std::optional<uint16_t> record = unit_record_at(kFbLevel, kFbEyesAddress);
    if (!record) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBillboards, row));
}

// Gives yaw relative to the beast's heading and pitch measured from half a unit above its origin.
// Pitch is negated, so a hero above gives a negative value: 4 units away and 3 higher is about
// 0.64 radians, which becomes -0.64 and is held at -0.52.
FleetBeastHeadAim fleet_beast_head_targets(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const fbh::Vec4 p = fbh::vec(m.position);
    const fbh::Vec4 aim = fbh::vec(ctx.hero.head_point);
    const float dx = aim[0] - p[0], dy = aim[1] - p[1];
    const float yaw = wrap_angle(creature_angle_of(dx, dy) - fbh::f(m.rotation.z));
    const float pitch = creature_angle_of(host::sqrt_f32(dx * dx + dy * dy), aim[2] - (p[2] + 0.5f));
    return {std::clamp(-pitch, -kFbPitchLimit, kFbPitchLimit), std::clamp(yaw, -kFbYawLimit, kFbYawLimit)};
}

void fleet_beast_aim_head(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const FleetBeastHeadAim aim = fleet_beast_head_targets(ctx, row);
    fb_setf(t, row, fbp::kPitchTarget, aim.pitch);
    fb_setf(t, row, fbp::kYawTarget, aim.yaw);
    joint_manip_update(ctx, row, row, fbp::kHeadManip, 0, fbh::w(0.01f), fbh::w(0.3f));
}

// Only x and y are tested, so the hero's height does not matter.
bool fleet_beast_hero_in_region(const ServicesContext& ctx, uint64_t row) {
    const int32_t region = fb_i(ctx.table, row, fbp::kRegion);
    if (region < 0) return false;
    return region_contains(ctx, static_cast<uint64_t>(region), fbh::f(ctx.hero.position.x),
                           fbh::f(ctx.hero.position.y));
}

uint8_t fleet_beast_sight(const ServicesContext& ctx, uint64_t row) {
    return fbh::pvar_u8(ctx.table, row, fbp::kSight);
}

// The block is brought to full length first, since everything after it uses fixed offsets up to
// 704. A wake cuboid makes the beast run only while the view is in it or in the override; the
// sleep cuboids are looked at only when there is no wake cuboid, and then being in either one
// stops it.
void fleet_beast_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_ensure_len(ctx, row, fbp::kBlock);
    bool active = true;
    // A beast held by the rig ignores the cuboids.
    if (t[row].state == fbs::kRig) {
        fleet_beast_sense(ctx, row, false);
    } else if (const int32_t wake = fb_i(t, row, fbp::kWakeCuboid); wake != -1) {
        const bool skip = !fb_view_inside(ctx, wake);
        const int32_t over = fb_i(t, row, fbp::kOverrideCuboid);
        if (over != -1 && fb_view_inside(ctx, over)) {
            fleet_beast_sense(ctx, row, false);
        } else {
            fleet_beast_sense(ctx, row, skip);
            active = !skip;
        }
    } else if (const int32_t sleep = fb_i(t, row, fbp::kSleepCuboid); sleep == -1) {
        // With neither a wake nor a first sleep cuboid the beast is active everywhere, and the
        // second sleep cuboid is not consulted.
        fleet_beast_sense(ctx, row, false);
    } else {
        const bool skip = fb_view_inside(ctx, sleep);
        const int32_t sleep_b = fb_i(t, row, fbp::kSleepCuboidB);
        if (sleep_b != -1 && fb_view_inside(ctx, sleep_b)) {
            fleet_beast_sense(ctx, row, true);
            active = false;
        } else {
            fleet_beast_sense(ctx, row, skip);
            active = !skip;
        }
    }
    // A knocked-back beast goes on while switched off, so its flight can finish and remove it.
    // This covers a hit taken by the sense step just above.
    if (!active && t[row].state != fbs::kKnockedBack) {
        t[row].always_active = 0;
        t[row].flags = static_cast<uint16_t>(t[row].flags | 0x1u);
        return;
    }
    t[row].always_active = 1;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1u);
    fleet_beast_aim_head(ctx, row);
    fleet_beast_glow(ctx, row);
    pvar_ensure_write_f32(ctx, fbh::w(2.1f), row, fbp::kHeadManip);
    const fbh::Vec4 view{fbh::f(ctx.view_position.x), fbh::f(ctx.view_position.y), fbh::f(ctx.view_position.z), 0.0f};
    // The ground band and the shadow byte are refreshed only within 29 units of the view.
    if (fbh::gap3(fbh::vec(t[row].position), view) < 29.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 23;
    }
    // Kept last because the states may remove the beast, after which the row must not be used.
    fleet_beast_states(ctx, row);
}

// Eyes are numbered 0 to 2: eye 3 would start at 512 + 48 = 560, which is the head manipulator. An
// empty range gives an empty list.
std::vector<FxBillboard> fleet_beast_eyes(const MobyRecord& beast, uint32_t first, uint32_t end) {
    std::vector<FxBillboard> out;
    const uint32_t colour = (beast.colour_override & 0x00FFFFFFu) | 0x30000000u;
    for (uint32_t i = first; i < end; ++i) {
        const uint64_t at = fbp::kEyes + 16 * uint64_t{i};
        FxBillboard b;
        b.half_size = 0.2f;
        b.camera_offset = 0.08f;
        for (uint64_t k = 0; k < 3; ++k) {
            uint32_t bits = 0;
            // Floats are put together byte by byte, lowest first; y of eye 1 comes from offsets
            // 532 to 535.
            for (uint64_t j = 0; j < 4; ++j) bits |= uint32_t{qz::at(beast.pvars, at + 4 * k + j)} << (8 * j);
            qz::at(b.position, k) = std::bit_cast<float>(bits);
        }
        b.colour = colour;
        out.push_back(b);
    }
    return out;
}

}  // namespace qz::game
