// The level-18 boss's shots, beams and summoned mobys, and the dust of its
// shots (see boss.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vml = vuduza_mine_launch;
namespace vdl = vuduza_drone_launch;
namespace vol = vuduza_orb_launch;
namespace vlp = vuduza_lob_pvar;
namespace vrp = vuduza_ring_pvar;
namespace vlbeam = vuduza_beam_pvar;
namespace vap = vuduza_aura_pvar;
using host_words::f;
using host_words::h;

// Sizes in bytes that pvar_extend is asked for when a shot is spawned. The aim block of 56 is the
// minimum that vuduza_boss_aim_beam demands before it writes, so a beam spawned here with 80
// passes that test.
constexpr uint64_t kVuduzaLaunchLobBlock = 64, kVuduzaLaunchRingBlock = 64, kVuduzaLaunchBeamBlock = 80,
                   kVuduzaLaunchAuraBlock = 16, kVuduzaLaunchAimBlock = 56;
constexpr uint16_t kVuduzaLaunchMode = 0xff;
// Each pair holds the state a group member must be in to be picked and the state it gets when
// launched. Writing the second value is what keeps the next call from picking the same moby again.
constexpr uint8_t kVuduzaMineIdle = 5, kVuduzaMineThrown = 1, kVuduzaDroneIdle = 1, kVuduzaDroneSent = 2,
                  kVuduzaOrbWaiting = 8, kVuduzaOrbDropping = 1;
// The clear mask includes the list bit, which is then set again. The net effect is that 0x1 and
// 0x40 go off and 0x1000 is on, so flags of 0x0041 become 0x1000.
constexpr uint16_t kVuduzaLaunchClearFlags = 0x1041, kVuduzaLaunchListFlag = 0x1000;
// Distance by which a mine lands short of its target, its landing height above the target, and the
// pitch in radians it is given when thrown.
constexpr float kVuduzaMineShort = 2.5f, kVuduzaMineLift = 0.75f, kVuduzaMinePitch = -2.5f;
constexpr float kVuduzaLobSpeed = 0.33333334f;
constexpr float kVuduzaDegree = 0.017453292f;

// min and max that take the other value for a NaN.
float launch_min(float a, float b) {
    if (a != a) return b;
    if (b != b) return a;
    return a < b ? a : b;
}
float launch_max(float a, float b) {
    if (a != a) return b;
    if (b != b) return a;
    return a > b ? a : b;
}

// Group numbers must fit a signed byte. The test runs on the 64-bit value, before the callers
// narrow it to int32_t, so a large number can't wrap into a valid group.
bool launch_group_fits(int64_t group) { return group >= -128 && group <= 127; }

// (x, y, z) scaled to length `len`; zero for a zero vector.
std::array<float, 3> launch_scaled(float x, float y, float z, float len) {
    // Only the direction of the input counts. For example (3, 0, 4) with len 10 has n = 5 and
    // gives (6, 0, 8). The zero test keeps 0 / 0 out of the result.
    const float n = host::sqrt_f32(x * x + y * y + z * z);
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / n * len, y / n * len, z / n * len};
}

// The ballistic launch from `from` to `to` at horizontal speed v: the
// horizontal velocity, the vertical speed that reaches the height of `to`
// under the launch gravity, and the flight time (0 for a zero speed, where
// |D| / v would be 0 / 0 or infinite).
struct LaunchArc {
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
};
LaunchArc launch_arc(const Ps2Vec& from, const Ps2Vec& to, float v) {
    const float dx = h(to.x) - h(from.x), dy = h(to.y) - h(from.y);
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    LaunchArc arc;
    if (d != 0.0f) {
        arc.vx = dx / d * v;
        arc.vy = dy / d * v;
    }
    const float t = v == 0.0f ? 0.0f : d / v;
    if (t != 0.0f)
        arc.vz = -(t * -kVuduzaBossLaunchGravity * t * 0.5f + (h(from.z) - h(to.z))) / t;
    return arc;
}

// First row of the moby's matrix, used here as the direction for lobs and dust. Callers pass it
// through launch_scaled, so a scale in the matrix does not change the speed.
Ps2Vec launch_row0(const MobyRecord& m) { return {m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]}; }

// A fresh shot's record: always updated, drawn, mode 0xff.
void launch_shot_record(MobyRecord& m) {
    m.activation_distance = 255;
    m.always_active = 1;
    m.state = 0;
    m.spawn_mark = kVuduzaLaunchMode;
}

}  // namespace

// Creates one lob and stores all that its flight needs in its pvars. Returns false, with nothing
// written, when no slot could be taken.
bool vuduza_boss_spawn_lob(ServicesContext& ctx, float curve_yaw, float curve_pitch, const Ps2Vec& start,
                           const Ps2Vec& velocity, const Ps2Vec& target, int32_t frames, uint32_t flags) {
    const SlotSpawn s = spawn_moby(ctx, kVuduzaLobClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    // The block must be extended before the pvar writes below, which rely on its offsets being
    // there.
    pvar_extend(t, s.slot, kVuduzaLaunchLobBlock);
    MobyRecord& m = t[s.slot];
    m.scale = f(5.0f * ctx.classes.template_scale(kVuduzaLobClass));
    launch_shot_record(m);
    m.colour[0] = 192;
    m.colour[1] = 192;
    m.colour[2] = 192;
    m.position = start;
    pvar_write_vec4(t, s.slot, vlp::kLaunch, velocity);
    pvar_write_vec4(t, s.slot, vlp::kTarget, target);
    pvar_write_f32(t, s.slot, vlp::kCurveYaw, f(curve_yaw));
    pvar_write_f32(t, s.slot, vlp::kCurvePitch, f(curve_pitch));
    pvar_write_u32(t, s.slot, vlp::kFlown, 0);
    // The blend count is half the flight, rounded down: 181 frames give 90.
    pvar_write_u32(t, s.slot, vlp::kBlend, wrapping_cast<uint32_t>(frames >> 1));
    pvar_write_u32(t, s.slot, vlp::kFrames, wrapping_cast<uint32_t>(frames));
    pvar_write_u32(t, s.slot, vlp::kFlags, flags);
    const float vx = h(velocity.x), vy = h(velocity.y), vz = h(velocity.z);
    // Turns the model to face along its launch velocity. The pitch is the negated climb angle, so
    // a lob that starts upwards gets a negative rotation.y.
    m.rotation.z = f(host::angle_of(vy, vx));
    m.rotation.y = f(-host::angle_of(vz, host::sqrt_f32(vx * vx + vy * vy)));
    (void)push_moby_event(ctx, 0, 0, s.slot);
    return true;
}

// Fires from the joint's world position along the boss's own facing, not straight at the target,
// which is only handed on to the lob. The joint position is returned even when no slot was free,
// so the result does not tell whether a lob exists.
Ps2Vec vuduza_boss_fire_lob(ServicesContext& ctx, uint64_t row, uint32_t joint, const Ps2Vec& target,
                            uint32_t flags) {
    const HostVec4 j = moby_joint_world(ctx, row, joint);
    const Ps2Vec at{f(j[0]), f(j[1]), f(j[2]), f(j[3])};
    const MobyRecord& boss = ctx.table[row];
    const Ps2Vec r0 = launch_row0(boss);
    const std::array<float, 3> v = launch_scaled(h(r0.x), h(r0.y), h(r0.z), kVuduzaLobSpeed);
    const Ps2Vec velocity{f(v[0]), f(v[1]), f(v[2]), r0.w};
    // The bounds are 5 and 30 degrees for the yaw and 5 and 10 degrees for the pitch, in radians.
    // Both draws advance the shared seed, so swapping them would change the random sequence for
    // everything that follows.
    const float yaw = h(ps2_rand_signed(ctx.seed, f(0.08726646f), f(0.5235988f)));
    const float pitch = -h(ps2_rand_float(ctx.seed, f(0.08726646f), f(0.17453292f)));
    const float dx = h(ctx.hero.position.x) - h(boss.position.x), dy = h(ctx.hero.position.y) - h(boss.position.y);
    // Flight length is three frames per unit of flat distance between boss and hero, held within
    // 60 to 120 before the frame time factor is applied. A hero 30 units away gives 90, one 10
    // away gives 60 and one 50 away gives 120.
    const float reach = launch_min(120.0f, launch_max(60.0f, 3.0f * host::sqrt_f32(dx * dx + dy * dy)));
    const int32_t frames = saturating_cast<int32_t>(reach * h(ctx.game.frame_time_factor));
    (void)vuduza_boss_spawn_lob(ctx, yaw, pitch, at, velocity, target, frames, flags);
    return at;
}

// Creates a ring at `start`, with its growth and largest radius kept in its pvars and its heading
// taken from the flat part of the velocity. Returns false when no slot could be taken.
bool vuduza_boss_spawn_ring(ServicesContext& ctx, float max_radius, float growth, const Ps2Vec& start,
                            const Ps2Vec& velocity, uint64_t owner) {
    const SlotSpawn s = spawn_moby(ctx, kVuduzaRingClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, kVuduzaLaunchRingBlock);
    MobyRecord& m = t[s.slot];
    launch_shot_record(m);
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kColourOverride);
    m.colour = {192, 192, 192, 128};
    m.position = start;
    m.rotation.z = f(host::angle_of(h(velocity.y), h(velocity.x)));
    pvar_write_vec4(t, s.slot, vrp::kVelocity, velocity);
    pvar_write_f32(t, s.slot, vrp::kGrowth, f(growth));
    pvar_write_f32(t, s.slot, vrp::kMaxRadius, f(max_radius));
    pvar_write_f32(t, s.slot, vrp::kPulse, f(0.0f));
    // Owners are stored as row + 1, so that 0 can stand for no owner and row 0 stays usable. Code
    // that reads the field has to subtract one.
    pvar_write_u32(t, s.slot, vrp::kOwner, wrapping_cast<uint32_t>(owner + 1));
    return true;
}

// Creates an unfired beam of size zero and returns its row, which the caller needs for
// vuduza_boss_aim_beam. The result is empty when no slot could be taken.
std::optional<uint64_t> vuduza_boss_spawn_beam(ServicesContext& ctx, uint64_t owner, const Ps2Vec& point,
                                               int32_t flight) {
    const SlotSpawn s = spawn_moby(ctx, kVuduzaBeamClass);
    if (!s.taken) return std::nullopt;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, kVuduzaLaunchBeamBlock);
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.position = point;
    pvar_write_u32(t, s.slot, vlbeam::kOwner, wrapping_cast<uint32_t>(owner + 1));
    pvar_write_u32(t, s.slot, vlbeam::kHold, 5);
    pvar_write_u32(t, s.slot, vlbeam::kFlight, wrapping_cast<uint32_t>(flight));
    pvar_write_f32(t, s.slot, vlbeam::kSize, f(0.0f));
    return s.slot;
}

// Meant to be called repeatedly while the beam charges: each call moves it, sets its size and
// renews its hold count. With `fire` set, a beam still in state 0 also goes to state 1 and takes
// its target. Later calls still move and resize it but can't retarget it.
void vuduza_boss_aim_beam(ServicesContext& ctx, uint64_t beam, const Ps2Vec& position, float size,
                          const Ps2Vec& target, bool fire) {
    MobyArray& t = ctx.table;
    // A row outside the table, or one whose pvars are too short for the fields written below, is
    // left untouched.
    if (beam >= t.size() || t[beam].pvars.size() < kVuduzaLaunchAimBlock) return;
    MobyRecord& m = t[beam];
    m.position = position;
    pvar_write_u32(t, beam, vlbeam::kHold,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 5)));
    pvar_write_f32(t, beam, vlbeam::kSize, f(size));
    if (!fire || m.state != 0) return;
    m.state = 1;
    // Overrides the hold count written a few lines above, so this has to come after that write.
    pvar_write_u32(t, beam, vlbeam::kHold, 0);
    pvar_write_vec4(t, beam, vlbeam::kTarget, target);
}

// Creates an aura with a count of 3 frames left and returns its row, or an empty result when no
// slot could be taken.
std::optional<uint64_t> vuduza_boss_spawn_aura(ServicesContext& ctx, float radius, uint64_t owner,
                                               const Ps2Vec& point) {
    const SlotSpawn s = spawn_moby(ctx, kVuduzaAuraClass);
    if (!s.taken) return std::nullopt;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, kVuduzaLaunchAuraBlock);
    t[s.slot].activation_distance = 255;
    t[s.slot].position = point;
    pvar_write_u32(t, s.slot, vap::kOwner, wrapping_cast<uint32_t>(owner + 1));
    pvar_write_f32(t, s.slot, vap::kRadius, f(radius));
    pvar_write_u32(t, s.slot, vap::kFramesLeft, 3);
    return s.slot;
}

// Throws one idle mine from the group and returns whether it did. It searches from the end of the
// member list, so the last idle mine goes first. Unlike the drone and orb launches, it refuses
// negative groups.
bool vuduza_boss_throw_mine(ServicesContext& ctx, uint64_t owner, int64_t group, const Ps2Vec& start,
                            const Ps2Vec& target, float speed, int32_t fuse) {
    if (group < 0 || group > 127) return false;
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> members = group_members(ctx, static_cast<int32_t>(group));
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        const uint64_t row = *it;
        if (t[row].class_id != kVuduzaBossMineClass || t[row].state != kVuduzaMineIdle) continue;
        // A short block on the first idle mine found ends the search with false instead of moving
        // on to the next member.
        if (t[row].pvars.size() < vml::kBlock) return false;
        MobyRecord& m = t[row];
        m.activation_distance = 255;
        m.always_active = 1;
        m.spawn_mark = kVuduzaLaunchMode;
        m.state = kVuduzaMineThrown;
        m.flags = static_cast<uint16_t>((m.flags & ~kVuduzaLaunchClearFlags) | kVuduzaLaunchListFlag);
        m.template_byte = 0;
        m.kept_in_grid = class_grid_byte(ctx, m.class_id);
        // Brings the mine back to sequence 0, but only when it is playing or heading for another
        // one.
        if (m.anim.target_sequence != 0) (void)moby_play_anim(ctx, row, 0, 0, 1);
        t[row].position = start;
        t[row].rotation.x = f(0.0f);
        t[row].rotation.y = f(kVuduzaMinePitch);

        const float dx = h(target.x) - h(start.x), dy = h(target.y) - h(start.y);
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        // Starts with the x and y of `start`, which stay in force when the target is directly
        // above or below it and no direction can be formed.
        Ps2Vec landing{start.x, start.y, f(h(target.z) + kVuduzaMineLift), target.w};
        if (d != 0.0f) {
            // Pulls the landing point back along the flat line to the target. For a target 10
            // units away k is 0.75, so the mine lands 7.5 units out.
            const float k = (d - kVuduzaMineShort) / d;
            landing.x = f(h(start.x) + dx * k);
            landing.y = f(h(start.y) + dy * k);
        }
        pvar_write_vec4(t, row, vml::kLanding, landing);
        // The arc is solved for the shortened and lifted landing point, not for the target, so the
        // landing point must be complete by now.
        const LaunchArc arc = launch_arc(start, landing, speed);
        pvar_write_f32(t, row, vml::kVelocity, f(arc.vx));
        pvar_write_f32(t, row, vml::kVelocity + 4, f(arc.vy));
        pvar_write_f32(t, row, vml::kVelocity + 8, f(arc.vz));
        pvar_write_f32(t, row, vml::kWDelta, f(h(landing.w) - h(start.w)));
        t[row].rotation.z = f(host::angle_of(arc.vy, arc.vx));

        pvar_write_u16(t, row, vml::kFuseWait, 0);
        pvar_write_u32(t, row, vml::kFuse, wrapping_cast<uint32_t>(fuse));
        // Row + 1 again, as in the other owner fields.
        pvar_write_u32(t, row, vml::kOwner, wrapping_cast<uint32_t>(owner + 1));
        pvar_write_u32(t, row, vml::kHeavy, 0);
        (void)push_moby_event(ctx, 0, 0, row);
        return true;
    }
    return false;
}

// Sends every idle drone of the group to `point`. The result is inverted compared with the other
// launches: true means that no drone was sent, which includes a group number out of range.
bool vuduza_boss_launch_drones(ServicesContext& ctx, bool owned, uint64_t owner, int64_t group,
                               const Ps2Vec& point) {
    if (!launch_group_fits(group)) return true;
    MobyArray& t = ctx.table;
    bool none = true;
    for (const uint64_t row : group_members(ctx, static_cast<int32_t>(group))) {
        MobyRecord& m = t[row];
        if (m.class_id != kVuduzaBossDroneClass || m.pvars.size() < vdl::kBlock || m.state != kVuduzaDroneIdle)
            continue;
        m.position = point;
        // Puts all four trail points, 16 bytes apart, on the launch point, so the trail does not
        // begin with positions from before the launch.
        for (uint64_t i = 0; i < 4; ++i) pvar_write_vec4(t, row, vdl::kTrail + 16 * i, point);
        pvar_write_u32(t, row, vdl::kOwner, owned ? wrapping_cast<uint32_t>(owner + 1) : 0u);
        m.kept_in_grid = class_grid_byte(ctx, m.class_id);
        m.always_active = 1;
        m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
        m.state = kVuduzaDroneSent;
        none = false;
    }
    return none;
}

// Launches one waiting orb, the first in member order, on an arc that ends on the target itself. A
// member with a short pvar block is passed over and the search goes on. Returns false if none
// qualifies.
bool vuduza_boss_launch_1906(ServicesContext& ctx, int64_t group, const Ps2Vec& start, const Ps2Vec& target,
                             float speed) {
    if (!launch_group_fits(group)) return false;
    MobyArray& t = ctx.table;
    for (const uint64_t row : group_members(ctx, static_cast<int32_t>(group))) {
        MobyRecord& m = t[row];
        if (m.class_id != kVuduzaBossOrbClass || m.state != kVuduzaOrbWaiting || m.pvars.size() < vol::kBlock)
            continue;
        m.flags = static_cast<uint16_t>((m.flags & ~kVuduzaLaunchClearFlags) | kVuduzaLaunchListFlag);
        m.kept_in_grid = class_grid_byte(ctx, m.class_id);
        m.position = start;
        m.state = kVuduzaOrbDropping;
        pvar_write_f32(t, row, vol::kStretch, f(1.0f));
        const LaunchArc arc = launch_arc(start, target, speed);
        pvar_write_f32(t, row, vol::kVelocity, f(arc.vx));
        pvar_write_f32(t, row, vol::kVelocity + 4, f(arc.vy));
        pvar_write_f32(t, row, vol::kVelocity + 8, f(arc.vz));
        pvar_write_f32(t, row, vol::kWDelta, f(h(target.w) - h(start.w)));
        // A turn bounded by 15 and 45 degrees, converted to radians on the next line. It is drawn
        // only once an orb has been found, so a failed launch leaves the seed alone.
        const float turn = h(ps2_rand_signed(ctx.seed, f(15.0f), f(45.0f)));
        pvar_write_f32(t, row, vol::kHeading, f(turn * kVuduzaDegree));
        return true;
    }
    return false;
}

// Throws four slow puffs and one faster particle from `point` along the boss's facing, and counts
// the boss's template byte down by one.
void vuduza_boss_impact_fx(ServicesContext& ctx, uint64_t row, const Ps2Vec& point) {
    MobyRecord& boss = ctx.table[row];
    // The test stops the count at zero, since a uint8_t would otherwise wrap to 255.
    if (boss.template_byte != 0) boss.template_byte = static_cast<uint8_t>(boss.template_byte - 1);
    const Ps2Vec r0 = launch_row0(boss);
    const Ps2Float scale = ctx.game.frame_time_factor;
    for (int i = 0; i < 4; ++i) {
        // Each pass draws speed, spin and lifetime in this order from the shared seed. Keep the
        // order, as it decides which value each of them gets.
        const float len = h(ps2_rand_float(ctx.seed, f(0.06f), f(0.12f)));
        const int32_t spin = saturating_cast<int32_t>(h(ps2_rand_signed(ctx.seed, f(0.0f), f(6.0f))));
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        const std::array<float, 3> v = launch_scaled(h(r0.x), h(r0.y), h(r0.z), len);
        Type44Params puff;
        puff.size = f(100000.0f);
        puff.growth = f(5000.0f);
        puff.drag = f(0.98f);
        puff.drift = f(0.85f);
        puff.fourth = f(0.0f);
        puff.position = {point.x, point.y, point.z};
        puff.velocity = {f(v[0]), f(v[1]), f(v[2])};
        // The remainder gives a lifetime of 20 to 40 frames before scaling: r = 50 leaves 8 and so
        // 28 frames.
        puff.frames = wrapping_cast<int16_t>(formats::ps2_scale_frames(scale, static_cast<int32_t>(20 + r % 21)));
        puff.colour = 0xffffffu;
        puff.spin = spin;
        puff.alpha = 0x7f;
        (void)spawn_particle_type44(ctx, puff);
    }
    // The last particle has its own draws and moves at 0.2 to 0.3, against 0.06 to 0.12 for the
    // puffs.
    const float len = h(ps2_rand_float(ctx.seed, f(0.2f), f(0.3f)));
    const uint32_t r = rand_field15(rand_next(ctx.seed));
    const std::array<float, 3> v = launch_scaled(h(r0.x), h(r0.y), h(r0.z), len);
    const Ps2Vec velocity{f(v[0]), f(v[1]), f(v[2]), f(h(r0.w) + 1.0f)};
    (void)spawn_particle_type21(ctx, f(100000.0f), point, velocity, 0x4f007fffu, 0x1fffffffu,
                                formats::ps2_scale_frames(scale, static_cast<int32_t>(20 + r % 21)), 1);
}

}  // namespace qz::game
