// The level-18 boss's drones (see drones.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"

#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vdrp = vuduza_drone_pvar;
namespace vdrh = creature_host;

constexpr uint32_t kVdrLevel = 18;
constexpr float kVdrRollStep = 0.10471976f;  // 6 degrees a frame
// Twelve degrees, twice the roll step. It serves both as the glow phase step of a landed drone and
// as the pitch step of vdr_landed.
constexpr float kVdrFastPhase = 0.20943953f;
// Radians: 0.05 degrees of speed gained per step, up to 12 degrees a frame. Set-up copies these
// and the climb rates into the block, and vdr_circle reads them from there.
constexpr float kVdrTurnAccel = 0.00087266474f, kVdrTurnTop = 0.20943953f;
constexpr float kVdrClimbAccel = 0.0027777778f, kVdrClimbTop = 0.16666667f;
// One frame of a 60 Hz second. vdr_circle uses it as the time step, vdr_dive as the blend step.
constexpr float kVdrSixtieth = 0.016666668f;
constexpr float kVdrCruise = 0.33333334f;  // 20 units a second
// Twice the cruise speed, so 40 units a second.
constexpr float kVdrDive = 0.6666667f;
constexpr float kVdrLandedPitch = 0.8726646f;  // 50 degrees
constexpr int32_t kVdrTargetFrames = 180, kVdrLandedFrames = 90;
// State 1, the idle wait, has no name here: vdr_set_up writes it as a bare 1 and the update's
// switch has no case for it, so the drone only rolls until the boss launches it.
constexpr uint8_t kVdrSetUp = 0, kVdrCircling = 2, kVdrDiving = 3, kVdrLanded = 4;
// Radius 1, strength 1, small shells, 10 sparks, 3 fire pairs, 16 embers, no
// debris mobys, the class's blast sound 2, no shake.
constexpr ExplosionRecord kVdrBlast{1.0f, 1.0f, 1.5f, 0.5f, 9.0f, 1.0f, 5.0f, 10, 3, 16, 0, 2, 0};

float vdr_f(const MobyArray& t, uint64_t row, uint64_t at) { return vdrh::pvar_f32(t, row, at); }
void vdr_set(MobyArray& t, uint64_t row, uint64_t at, float v) { vdrh::set_pvar_f32(t, row, at, v); }
int32_t vdr_countdown(const MobyArray& t, uint64_t row) { return vdrh::pvar_i32(t, row, vdrp::kCountdown); }
void vdr_set_countdown(MobyArray& t, uint64_t row, int32_t v) {
    pvar_write_u32(t, row, vdrp::kCountdown, wrapping_cast<uint32_t>(v));
}
// Moves the shared generator on, so the order of the calls decides which value each caller gets.
float vdr_draw(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, vdrh::w(a), vdrh::w(b)).to_host();
}
// Returns 0 for a zero vector instead of asking atan2 for its direction. vdr_dive also uses it for
// pitch, with the climb as y and the flat speed as x.
float vdr_heading_of(float y, float x) { return x == 0.0f && y == 0.0f ? 0.0f : host::atan2_f32(y, x); }

// A group list may name other mobys, so the class and block size are tested before a drone field
// is read. The state is not looked at, which is all that sets this apart from vdr_flying.
bool vdr_drawn(const MobyRecord& m) {
    return m.class_id == kVuduzaDroneClass && m.pvars.size() >= vdrp::kBlock;
}
bool vdr_flying(const MobyRecord& m) {
    return vdr_drawn(m) && (m.state == kVdrCircling || m.state == kVdrDiving || m.state == kVdrLanded);
}

// The owner's row while the reference names a row of the table.
std::optional<uint64_t> vdr_owner(const MobyArray& t, uint64_t row) {
    // The stored value is row + 1, so 5 names row 4 and 0 names none. A value past the end of the
    // table also counts as no owner.
    const uint32_t value = pvar_read_u32(t, row, vdrp::kOwner);
    const uint64_t owner = uint64_t{value} - 1u;
    if (value == 0 || owner >= t.size()) return std::nullopt;
    return owner;
}

// A point about home: radius 5 .. 15, any angle, 4 .. 16 above it, drawn
// in that order; the countdown restarts.
void vdr_new_target(ServicesContext& ctx, uint64_t row) {
    // Home must be in the block already. With home at height 10 the target lies between 14 and 26.
    // The turn and climb speeds are left alone, so the drone bends toward the new point rather
    // than stopping.
    MobyArray& t = ctx.table;
    const float radius = vdr_draw(ctx, 5.0f, 15.0f);
    const float angle = ps2_rand_angle(ctx.seed).to_host();
    const float height = vdr_draw(ctx, 4.0f, 16.0f);
    const vdrh::Vec4 home = vdrh::pvar_vec(t, row, vdrp::kHome);
    vdrh::set_pvar_vec(t, row, vdrp::kTarget,
                       {home[0] + host::cos_f32(angle) * radius, home[1] + host::sin_f32(angle) * radius,
                        home[2] + height, home[3]});
    vdr_set_countdown(t, row, vdrh::scaled_frames(ctx, kVdrTargetFrames));
}

void vdr_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vdr_set(t, row, vdrp::kTurnAccel, kVdrTurnAccel);
    vdr_set(t, row, vdrp::kTurnTop, kVdrTurnTop);
    vdr_set(t, row, vdrp::kClimbAccel, kVdrClimbAccel);
    vdr_set(t, row, vdrp::kClimbTop, kVdrClimbTop);
    // A random start keeps the glows of a group from pulsing in step.
    pvar_write_f32(t, row, vdrp::kGlowPhase, ps2_rand_angle(ctx.seed));
    t[row].spawn_mark = 255;
    const Ps2Vec p = t[row].position;
    // The probe starts 5.5 above the drone and ends at height 0.01: from height 20 it runs from
    // 25.5 down. If it hits nothing, the ground counts as height 0.
    const Ps2Vec from{p.x, p.y, formats::ps2_add(vdrh::w(vdrh::f(p.z) + 5.0f), vdrh::w(0.5f)), p.w};
    const CollisionResult ground = collision_segment_query(ctx, from, {p.x, p.y, vdrh::w(0.01f), p.w}, 2, 0, 0);
    const Ps2Float g = ground.kind == kHitNone ? vdrh::w(0.0f) : ground.point.z;
    // This has to come before vdr_new_target, which reads home back from the block.
    pvar_write_vec4(t, row, vdrp::kHome, {p.x, p.y, g, p.w});
    vdr_new_target(ctx, row);
    vdr_set_countdown(t, row, vdrh::scaled_frames(ctx, kVdrTargetFrames));
    MobyRecord& m = t[row];
    m.state = 1;
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
    m.always_active = 0;
}

// Steers by heading while the flat speed stays fixed, and climbs separately. The turn and climb
// speeds live in the block because each frame's seek carries on from the last; a dive leaves both
// untouched.
void vdr_circle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const vdrh::Vec4 target = vdrh::pvar_vec(t, row, vdrp::kTarget);
    const vdrh::Vec4 before = vdrh::vec(t[row].position);
    const float dx = target[0] - before[0], dy = target[1] - before[1];
    const float wanted = wrap_angle(vdr_heading_of(dy, dx) + vdr_f(t, row, vdrp::kHeadingOffset));
    float heading = vdrh::f(t[row].rotation.z);
    float turn = vdr_f(t, row, vdrp::kTurnSpeed);
    const float turn_accel = vdr_f(t, row, vdrp::kTurnAccel);
    // The same rate serves for speeding up and for braking. Heading and turn speed are both
    // changed by the call, so both are stored again below.
    angle_seek_accel(wanted, turn_accel, turn_accel, vdr_f(t, row, vdrp::kTurnTop), heading, turn);
    vdr_set(t, row, vdrp::kTurnSpeed, turn);
    t[row].rotation.z = vdrh::w(heading);

    float z = before[2];
    float climb = vdr_f(t, row, vdrp::kClimbSpeed);
    const float climb_accel = vdr_f(t, row, vdrp::kClimbAccel);
    seek_with_braking(target[2], climb_accel, climb_accel, vdr_f(t, row, vdrp::kClimbTop), z, climb);
    vdr_set(t, row, vdrp::kClimbSpeed, climb);
    {
        MobyRecord& m = t[row];
        // The move follows the heading just turned, not the direct line to the target: 20 / 60, a
        // third of a unit a frame.
        m.position.x = vdrh::w(before[0] + host::cos_f32(heading) * 20.0f * kVdrSixtieth);
        m.position.y = vdrh::w(before[1] + host::sin_f32(heading) * 20.0f * kVdrSixtieth);
        m.position.z = vdrh::w(z);
        // Negative pitch goes with climbing, as in vdr_dive. At the top climb of 1/6 this gives
        // about -0.67, or 38 degrees.
        m.rotation.y = vdrh::w(-4.0f * climb);
    }

    // The distance is measured from the position before this frame's move, as dx and dy were.
    const float dz = target[2] - before[2];
    if (host::sqrt_f32((dx * dx + dy * dy) + dz * dz) < 2.0f) {
        vdr_new_target(ctx, row);
    } else if (const int32_t left = vdr_countdown(t, row); left > 1) {
        vdr_set_countdown(t, row, left - 1);
        if (const std::optional<uint64_t> owner = vdr_owner(t, row)) {
            const vdrh::Vec4 o = vdrh::vec(t[*owner].position);
            const vdrh::Vec4 p = vdrh::vec(t[row].position);
            const float ox = p[0] - o[0], oy = p[1] - o[1];
            const float gap = host::sqrt_f32(ox * ox + oy * oy);
            // Only the flat distance counts. The target is put 15 to 20 from the owner, on the
            // drone's side of it: owner at (0, 0) and drone at (3, 0) give a target x of 15 to 20
            // and y 0. Its height and the countdown stay, and a fresh distance is drawn each frame
            // the drone is this close.
            if (gap < 4.5f) {
                const float d = vdr_draw(ctx, 15.0f, 20.0f);
                float ux = 0.0f, uy = 0.0f;
                // Avoids dividing by zero. With no direction to use, the target goes to the
                // owner's own x and y.
                if (gap != 0.0f) {
                    ux = ox / gap;
                    uy = oy / gap;
                }
                const vdrh::Vec4 now = vdrh::pvar_vec(t, row, vdrp::kTarget);
                vdrh::set_pvar_vec(t, row, vdrp::kTarget, {o[0] + ux * d, o[1] + uy * d, now[2], now[3]});
            }
        }
    } else {
        vdr_set_countdown(t, row, 0);
        vdr_new_target(ctx, row);
    }

    vuduza_drones_trail_tick(ctx, row);

    // One number is drawn every circling frame, whether or not a dive follows, so the generator's
    // sequence depends on how many drones circle.
    if (rand_field15(rand_next(ctx.seed)) % 1000 == 0) {
        t[row].state = kVdrDiving;
        // The dive needs the present velocity to swing back to, so it is saved here, climb speed
        // included. The blend restarts at 0, or a second dive would begin where the last one
        // ended.
        const vdrh::Vec4 cruise = vdrh::pvar_vec(t, row, vdrp::kCruise);
        vdrh::set_pvar_vec(t, row, vdrp::kCruise,
                           {host::cos_f32(heading) * kVdrCruise, host::sin_f32(heading) * kVdrCruise,
                            vdr_f(t, row, vdrp::kClimbSpeed), cruise[3]});
        vdr_set(t, row, vdrp::kDiveBlend, 0.0f);
    }
}

// Mixes a fresh velocity straight at home with the saved cruise velocity, moves by it, and takes
// heading and pitch from the result.
void vdr_dive(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const vdrh::Vec4 home = vdrh::pvar_vec(t, row, vdrp::kHome);
    const vdrh::Vec4 p = vdrh::vec(t[row].position);
    const float dx = home[0] - p[0], dy = home[1] - p[1], dz = home[2] - p[2];
    const float dist = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    vdrh::Vec4 direct{0.0f, 0.0f, 0.0f, 2.0f};
    if (dist != 0.0f) {
        const float k = kVdrDive / dist;
        direct = {dx * k, dy * k, dz * k, (home[3] - p[3]) * kVdrDive / dist};
    }
    float blend = vdr_f(t, row, vdrp::kDiveBlend);
    // Within one step of 1 the blend snaps to 1, so rounding over 60 additions cannot leave it
    // stepping back and forth around the end.
    if (vdrh::abs_by_compare(1.0f - blend) <= kVdrSixtieth) blend = 1.0f;
    else blend = blend < 1.0f ? blend + kVdrSixtieth : blend - kVdrSixtieth;
    vdr_set(t, row, vdrp::kDiveBlend, blend);

    const vdrh::Vec4 cruise = vdrh::pvar_vec(t, row, vdrp::kCruise);
    vdrh::Vec4 v{};
    // Blend 0 is the direct velocity and blend 1 the cruise one; at 0.25 it is three quarters
    // direct. As the blend is raised first, the opening frame already uses 1/60.
    for (size_t i = 0; i < 4; ++i) v[i] = direct[i] + blend * (cruise[i] - direct[i]);
    MobyRecord& m = t[row];
    m.position = vdrh::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
    m.rotation.z = vdrh::w(vdr_heading_of(v[1], v[0]));
    // Descending gives positive pitch: velocity (0.3, 0.4, -0.5) has a flat speed of 0.5 and so a
    // pitch of 45 degrees.
    const float flat = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    m.rotation.y = vdrh::w(-vdr_heading_of(v[2], flat));

    vuduza_drones_trail_tick(ctx, row);

    // The nose: the forward axis's height over its length.
    const MobyRecord& r = t[row];
    const float fx = vdrh::f(r.matrix[0]), fy = vdrh::f(r.matrix[1]), fz = vdrh::f(r.matrix[2]);
    const float len = host::sqrt_f32((fx * fx + fy * fy) + fz * fz);
    const float nose = len == 0.0f ? 0.0f : fz / len;
    const float z = vdrh::f(r.position.z);
    // The nose value runs from -1 to 1. With home at 10 and nose -0.6 the drone lands once it is
    // below 10.6, and is then lifted to 10.7.
    if (home[2] > z + nose) {
        push_moby_event(ctx, 1, 0, row);
        t[row].state = kVdrLanded;
        vdr_set_countdown(t, row, vdrh::scaled_frames(ctx, kVdrLandedFrames));
        if (z < home[2] + 0.7f) t[row].position.z = vdrh::w(home[2] + 0.7f);
    }
}

void vdr_landed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float pitch = vdrh::f(t[row].rotation.y);
    // From level this takes five frames: 12, 24, 36, 48, then held at 50 degrees. A steeper pitch
    // left by the dive is kept.
    if (pitch < kVdrLandedPitch) {
        const float up = pitch + kVdrFastPhase;
        t[row].rotation.y = vdrh::w(up < kVdrLandedPitch ? up : kVdrLandedPitch);
    }
    if (const int32_t left = vdr_countdown(t, row); left > 1) {
        vdr_set_countdown(t, row, left - 1);
        vuduza_drones_trail_tick(ctx, row);
        return;
    }
    // The 0 makes the first circling frame choose a new target about the old home, which is never
    // moved.
    vdr_set_countdown(t, row, 0);
    t[row].state = kVdrCircling;
    pvar_write_u16(t, row, vdrp::kTrailCount, 0);
    // The blast takes its place from the record, so it must come before the drone is moved to the
    // view.
    explode_at(ctx, kVdrBlast, vdr_owner(t, row), t[row].position, 0);
    const Ps2Vec& view = ctx.view_position;
    MobyRecord& m = t[row];
    m.position = {view.x, view.y, vdrh::w(vdrh::f(view.z) + 20.0f), m.position.w};
    for (uint64_t k = 0; k < 4; ++k) pvar_write_vec4(t, row, vdrp::kTrail + 16 * k, t[row].position);
}

// The group's members named by the requesting drone's group byte (entries
// AND 0x7fff inside the table); none for a row outside the table or a group
// byte that names no list.
std::optional<std::vector<uint64_t>> vdr_group(const MobyArray& table, const GameState& game, uint64_t row) {
    // An empty list still gives a value, so the hooks can tell a group without members from no
    // group at all.
    if (row >= table.size()) return std::nullopt;
    const uint8_t g = table[row].group;
    if (g >= 128 || g >= game.groups.groups.size()) return std::nullopt;
    const std::optional<std::vector<uint16_t>>& entry = qz::at(game.groups.groups, g);
    if (!entry) return std::nullopt;
    return member_slots_masked(*entry, table);
}

// Only the low byte survives, so 300 would become 44. Callers keep their values within 0 to 255.
uint8_t vdr_byte(float v) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(v)); }

// The trail's colour at t along it: red 128 t, green 255, alpha 64 (1 - t),
// t at most 1.
uint32_t vdr_trail_colour(float t) {
    // The oldest end can reach 1 + 0.1875. Unclamped, its alpha would be -12, which wraps to 244
    // and shows nearly opaque.
    if (t > 1.0f) t = 1.0f;
    // Red is the lowest byte and alpha the highest, with blue 0: t = 0.5 gives red 64 and alpha
    // 32, 0x2000ff40.
    return uint32_t{vdr_byte(128.0f * t)} | 255u << 8 | uint32_t{vdr_byte(64.0f * (1.0f - t))} << 24;
}

}  // namespace

void vuduza_drones_trail_tick(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (ctx.frame % 4 == 0) {
        const int32_t index = vdrh::pvar_i16(t, row, vdrp::kTrailIndex);
        pvar_write_u16(t, row, vdrp::kTrailIndex, static_cast<uint16_t>((index + 1) & 15));
        const int32_t count = vdrh::pvar_i16(t, row, vdrp::kTrailCount);
        pvar_write_u16(t, row, vdrp::kTrailCount, static_cast<uint16_t>(count + 1 < 4 ? count + 1 : 4));
    }
    // The slot is read after the ring may have moved. In the three frames between moves the same
    // slot is rewritten, so the newest point stays on the drone.
    const uint64_t slot = static_cast<uint64_t>(vdrh::pvar_i16(t, row, vdrp::kTrailIndex) & 15);
    const Ps2Vec p = t[row].position;
    pvar_write_vec4(t, row, vdrp::kTrail + 16 * slot, {p.x, p.y, p.z, vdrh::w(1.0f)});

    const uint32_t now = wrapping_cast<uint32_t>(ctx.frame);
    std::map<uint32_t, uint32_t>& globals = ctx.game.console_globals;
    // The mark is shared by all drones, so whichever runs first has its group's effects asked for.
    // Each drone records its own point above before this return.
    if (ps2_global_read(globals, kVuduzaDroneFrameGlobal) == now) return;
    globals[kVuduzaDroneFrameGlobal] = now;
    globals[kVuduzaDroneFadeGlobal] = now;
    if (const std::optional<uint16_t> trail = unit_record_at(kVdrLevel, kVuduzaDroneTrailAddress))
        deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *trail, 0, row});
    if (const std::optional<uint16_t> glow = unit_record_at(kVdrLevel, kVuduzaDroneAddress))
        deferred_push(ctx.game.deferred, {deferred_kind::kBillboards, 0, *glow, 0, row});

    // Being behind the frame check, this moves each phase once a frame however many drones run. A
    // pulse takes 60 frames, or 30 when landed.
    for (uint64_t s : group_members(ctx, t[row].group)) {
        const MobyRecord& m = t[s];
        if (!vdr_flying(m)) continue;
        const float step = m.state == kVdrLanded ? kVdrFastPhase : kVdrRollStep;
        vdr_set(t, s, vdrp::kGlowPhase, wrap_angle(vdr_f(t, s, vdrp::kGlowPhase) + step));
    }
}

void vuduza_drones_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Every field offset used below lies inside these 368 bytes, so this test comes before any of
    // them is read.
    if (t[row].pvars.size() < vdrp::kBlock) return;
    if (t[row].state != kVdrLanded)
        t[row].rotation.x = vdrh::w(wrap_angle(vdrh::f(t[row].rotation.x) + kVdrRollStep));
    const GameState& g = ctx.game;
    // Tested ahead of the state switch, so a drone in any state is removed, and the return keeps
    // state code off the removed row.
    if (g.flow_mode == 2 && g.pending_scene && g.pending_scene->scene == 3) {
        despawn_moby(ctx, row);
        return;
    }
    switch (t[row].state) {
        case kVdrSetUp: vdr_set_up(ctx, row); return;
        case kVdrCircling: vdr_circle(ctx, row); return;
        case kVdrDiving: vdr_dive(ctx, row); return;
        case kVdrLanded: vdr_landed(ctx, row); return;
        default: return;
    }
}

std::vector<FxBillboard> vuduza_drones_glow_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    std::vector<FxBillboard> out;
    const std::optional<std::vector<uint64_t>> members = vdr_group(table, game, row);
    if (!members) return out;
    for (uint64_t s : *members) {
        const MobyRecord& m = table[s];
        if (!vdr_flying(m)) continue;
        const vdrh::Vec4 p = vdrh::vec(m.position);
        const float fx = vdrh::f(m.matrix[0]), fy = vdrh::f(m.matrix[1]), fz = vdrh::f(m.matrix[2]);
        const float len = host::sqrt_f32((fx * fx + fy * fy) + fz * fz);
        std::array<float, 3> at{p[0], p[1], p[2]};
        // A zero forward axis has no direction, so the glow then sits on the drone's position.
        if (len != 0.0f) at = {p[0] - 0.1f * (fx / len), p[1] - 0.1f * (fy / len), p[2] - 0.1f * (fz / len)};
        // Brings the sine into 0 to 1, so red runs from 32 to 128; phase 0 gives 80.
        const float c = (host::sin_f32(vdr_f(table, s, vdrp::kGlowPhase)) + 1.0f) / 2.0f;
        const uint32_t colour = uint32_t{vdr_byte(32.0f + 96.0f * c)} | 128u << 8 | 32u << 16 | 128u << 24;
        out.push_back({0.333f, 0.0f, at, colour});
    }
    return out;
}

std::optional<FxPrimBatch> vuduza_drones_trail_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    const std::optional<std::vector<uint64_t>> members = vdr_group(table, game, row);
    if (!members) return std::nullopt;
    const uint32_t clock = ps2_global_read(game.console_globals, kVuduzaDroneFadeGlobal);
    // Goes through 0, 1/16, 1/8 and 3/16 with the frame: frame 5 gives 0, frame 8 gives 3/16. It
    // stays below the 0.25 between neighbouring points.
    const float fade = static_cast<float>((clock - 1u) & 3u) * 0.0625f;
    FxPrimBatch batch;
    batch.texture = kVuduzaDroneTrailTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    for (uint64_t s : *members) {
        if (!vdr_drawn(table[s])) continue;
        const int32_t recorded = vdrh::pvar_i16(table, s, vdrp::kTrailCount);
        // The tick stops at 4; this clamp also keeps any other stored count within the 16 points.
        const int32_t n = recorded < 0 ? 0 : (recorded > 16 ? 16 : recorded);
        const int32_t index = vdrh::pvar_i16(table, s, vdrp::kTrailIndex);
        for (int32_t k = 0; k < n; ++k) {
            // Segment k joins the point k steps back to the one before it. The mask wraps negative
            // numbers: index 0 and k 0 take slot 15 as the older point.
            const vdrh::Vec4 a =
                vdrh::pvar_vec(table, s, vdrp::kTrail + 16 * static_cast<uint64_t>((index - 1 - k) & 15));
            const vdrh::Vec4 b = vdrh::pvar_vec(table, s, vdrp::kTrail + 16 * static_cast<uint64_t>((index - k) & 15));
            FxPrim q;
            q.uv = {{{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.5f}}};
            q.corners = {{{a[0], a[1], a[2] + 0.15f},
                          {a[0], a[1], a[2] - 0.15f},
                          {b[0], b[1], b[2] + 0.15f},
                          {b[0], b[1], b[2] - 0.15f}}};
            // The older end of segment k has the same colour as the newer end of k + 1, so they
            // meet without a seam. At fade 0 the alphas run 64, 48, 32, 16, 0.
            const uint32_t older = vdr_trail_colour(static_cast<float>(k + 1) * 0.25f + fade);
            const uint32_t newer = vdr_trail_colour(static_cast<float>(k) * 0.25f + fade);
            q.colours = {older, older, newer, newer};
            batch.prims.push_back(q);
        }
    }
    return batch;
}

}  // namespace qz::game
