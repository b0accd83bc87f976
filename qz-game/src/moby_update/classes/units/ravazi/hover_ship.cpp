// The ravazi hover ship: its tick frame (target, removal, alert, the
// passenger's head, hits and the recoil), its set-up, the flight along
// splines with its banking, the turret, the attack run, the states, the bob
// and the carrying of the passenger.
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"

#include <bit>
#include <numbers>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/vector_sanitize.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace hf = hover_ship_field;
namespace hsst = hover_ship_state;
namespace hh = creature_host;
using HsVec = std::array<float, 4>;

constexpr float kHsPi = std::numbers::pi_v<float>;
constexpr float kHsNinth = 0.15707964f;  // 9 degrees, the damped steps' full-gain error
constexpr float kHsMaxFloat = 3.40282347e38f;

float hs_f(const MobyArray& t, uint64_t m, uint64_t at) { return hh::pvar_f32(t, m, at); }
void hs_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { hh::set_pvar_f32(t, m, at, v); }
int32_t hs_i(const MobyArray& t, uint64_t m, uint64_t at) { return hh::pvar_i32(t, m, at); }
void hs_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
int32_t hs_frames(const GameState& g, int32_t n) { return formats::ps2_scale_frames(g.frame_time_factor, n); }

HsVec hs_pos(const MobyArray& t, uint64_t m) { return hh::vec(t[m].position); }
float hs_heading(const MobyArray& t, uint64_t m) { return hh::f(t[m].rotation.z); }
float hs_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool hs_row_valid(const MobyArray& t, int32_t r) { return r >= 0 && static_cast<uint64_t>(r) < t.size(); }
bool hs_spline_valid(const GameState& g, int32_t s) {
    // A spline word of -1 fails here, so callers need no test of their own before they index the
    // path table.
    return s >= 0 && static_cast<uint64_t>(s) < g.path_table.size();
}

// The console's sine and cosine of a flushed angle, each result kept finite.
formats::Ps2SinCos hs_sincos(float angle) {
    const Ps2Float a = Ps2Float::from_host(hh::flushed(angle));
    return formats::ps2_sincos(a);
}
float hs_finite(Ps2Float v) {
    // An exponent of all ones is an ordinary large number on the console but infinity or
    // not-a-number on the host. Such a result becomes the largest finite float of the same sign,
    // so it cannot spread through the angles.
    const uint32_t b = v.bits;
    if ((b & 0x7F800000u) == 0x7F800000u) return std::bit_cast<float>((b & 0x80000000u) | 0x7F7FFFFFu);
    return v.to_host();
}

// The damped step of an angle: the new speed from error e and speed m,
// limited and never past the error.
float hs_damped_step(float e, float m, float gain, float damping, float limit) {
    // The pull grows with the error up to 9 degrees and is constant beyond. From rest, with gain
    // 0.0017453 and an error of 0.2, the pull is full and the first step is 0.0017453. The last
    // clamp limits the step to the error itself, so the angle stops on its target instead of
    // swinging past it.
    const float u = hs_clamp(e / kHsNinth, -1.0f, 1.0f);
    float v = gain * u - damping * m + m;
    v = hs_clamp(v, -limit, limit);
    const float ae = hh::abs_by_compare(e);
    return hs_clamp(v, -ae, ae);
}

Ps2Float& hs_axis(MobyRecord& r, uint32_t axis) {
    // In this code axis 0 carries the roll, 1 the pitch and 2 the heading.
    switch (axis) {
    case 0: return r.rotation.x;
    case 1: return r.rotation.y;
    case 2: return r.rotation.z;
    default: return r.rotation.w;
    }
}

// The active path's waypoint and spline words.
uint64_t hs_waypoint_at(uint32_t path) { return path == 0 ? hf::kWaypointA : hf::kWaypointB; }
uint64_t hs_spline_at(uint32_t path) { return path == 0 ? hf::kSplineA : hf::kSplineB; }
uint32_t hs_active(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, hf::kActivePath); }

HsVec hs_point(const PathPoints& l, int64_t i) { return hh::vec(at(l, narrow<uint64_t>(i))); }

// Puts the ship at the first point of spline s when it is valid and has one.
void hs_place_at_start(ServicesContext& ctx, uint64_t m, int32_t s) {
    // A missing spline or an empty one leaves the ship where it is.
    HsVec p{};
    if (hs_spline_valid(ctx.game, s) && hover_ship_spline_start(ctx.game, s, p)) ctx.table[m].position = hh::words(p);
}

void hs_pause(MobyArray& t, const GameState& g, uint64_t m, uint8_t resume) {
    // scene_state holds the state to go back to, and hs_paused copies it into state when the
    // counter runs out. Nothing may overwrite it during a pause.
    t[m].scene_state = resume;
    t[m].state = hsst::kPause;
    pvar_write_u16(t, m, hf::kPause, static_cast<uint16_t>(hs_frames(g, 15)));
}

bool hs_passenger(const MobyArray& t, uint64_t m, uint64_t& p) {
    // p is written only when the passenger word names a row of the table, so callers must test the
    // result before using it.
    const int32_t r = hs_i(t, m, hf::kPassenger);
    if (!hs_row_valid(t, r)) return false;
    p = static_cast<uint64_t>(r);
    return true;
}

void hs_remove(ServicesContext& ctx, uint64_t m) {
    uint64_t p = 0;
    // The passenger goes first, because its row number is read from the ship's own block.
    if (hs_passenger(ctx.table, m, p)) despawn_moby(ctx, p);
    despawn_moby(ctx, m);
}

// ---- The hit ------------------------------------------------------------------------------------

void hs_recoil(ServicesContext& ctx, uint64_t m, const DamageRecord& hit) {
    MobyArray& t = ctx.table;
    const HsVec here = hs_pos(t, m);
    // The hit point is sanitized before it enters the angle. That angle runs from the hit point to
    // the ship, relative to the heading, and so tells from which side the blow came.
    const float hx = sanitize_lane(hh::f(hit.hit_point.x)), hy = sanitize_lane(hh::f(hit.hit_point.y));
    const float a = hover_ship_wrap(creature_angle_of(here[0] - hx, here[1] - hy) - hs_heading(t, m));
    const formats::Ps2SinCos sc = hs_sincos(a);
    // The blow tilts the ship by up to 20 degrees of roll (0.34906584) and 5 degrees of pitch
    // (0.08726646). A blow square from the side gives full roll and almost no pitch.
    const float r = hs_finite(sc.sin) * -0.34906584f;
    // A tilt is replaced only by a larger one, so a weak hit cannot level a ship that is already
    // leaning. Its speed is zeroed so that the way back starts from rest.
    if (hh::abs_by_compare(r) > hh::abs_by_compare(hh::f(t[m].rotation.x))) {
        t[m].rotation.x = hh::w(r);
        hs_setf(t, m, hf::kRollSpeed, 0.0f);
    }
    const float p = hs_finite(sc.cos) * 0.08726646f;
    if (hh::abs_by_compare(p) > hh::abs_by_compare(hh::f(t[m].rotation.y))) {
        t[m].rotation.y = hh::w(p);
        hs_setf(t, m, hf::kPitchSpeed, 0.0f);
    }
    // hs_paused turns this speed into a backward drift and takes 0.0011111 off it each tick, so it
    // lasts 60 ticks, as long as the pause does at a frame factor of 1.
    hs_setf(t, m, hf::kSpeed, 0.06666667f);
    pvar_write_u16(t, m, hf::kPause, static_cast<uint16_t>(hs_frames(ctx.game, 60)));
    // The state is saved before it is overwritten. hs_take_hit does not call this during a pause;
    // otherwise kPause would be saved as the state to return to and the ship would never resume.
    t[m].scene_state = t[m].state;
    t[m].state = hsst::kPause;
    push_moby_event(ctx, 1, 0, m);
}

void hs_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    DamageRecord record = creature_hit_record(ctx, m);
    DamageRecord copy = record;
    copy.target = m;
    HitReaction r;
    creature_hit_react(r, ctx, m, copy, hf::kHealth, 0, 4);
    // Once the ship is marked destroyed, later hits change nothing.
    if (r.response == 1 || t[m].state == hsst::kDestroyed) return;
    const float health = hs_f(t, m, hf::kHealth) - hh::f(r.damage);
    hs_setf(t, m, hf::kHealth, health);
    // Written as a negated comparison so that a health that is not a number also destroys the
    // ship. Step 1 destroys it whatever health is left.
    if (!(health > 0.0f) || r.step == 1) {
        t[m].state = hsst::kDestroyed;
        return;
    }
    // Step 11 has already cost health but shows no flash and gives no recoil.
    if (r.step == 11) return;
    pvar_write_u8(t, m, hf::kFlashStrength, 180);
    creature_flash_start(ctx, m, hf::kFlash);
    // The record that the reaction hands back is preferred; the one fetched at the start is used
    // if the reaction's has no source.
    const DamageRecord* hit = r.record.source_kind != kNoHitKind ? &r.record
                              : record.source_kind != kNoHitKind ? &record
                                                                 : nullptr;
    if (hit == nullptr) return;
    if (hit->direction.w.bits == kPlanarPushMarker && t[m].state != hsst::kPause) hs_recoil(ctx, m, *hit);
}

// ---- States ------------------------------------------------------------------------------------

void hs_leave(ServicesContext& ctx, uint64_t m, const HsVec& target) {
    MobyArray& t = ctx.table;
    // Without an exit spline the ship moves to height 200 by 0.1333 a tick and levels out. Within
    // one step of 200 it is set to exactly 200, so 199.95 becomes 200 and the ship does not hop
    // around that height.
    if (hs_i(t, m, hf::kExitSplineA) == -1) {
        constexpr float kClimb = 0.13333334f;
        const float z = hh::f(t[m].position.z);
        const float nz = z < 200.0f - kClimb ? z + kClimb : (z > 200.0f + kClimb ? z - kClimb : 200.0f);
        t[m].position.z = hh::w(nz);
        hover_ship_seek_tilt(t, m, 1, 0.0f, 0.00014544412f, 0.00029088825f, 0.01308997f, hf::kPitchSpeed);
        hover_ship_seek_tilt(t, m, 0, 0.0f, 0.00014544412f, 0.00029088825f, 0.01308997f, hf::kRollSpeed);
        return;
    }
    const int32_t exit = hs_i(t, m, hs_active(t, m) == 0 ? hf::kExitSplineA : hf::kExitSplineB);
    hover_ship_follow_path(ctx, m, exit, target, HoverFollow::Patrol);
}

void hs_paused(MobyArray& t, uint64_t m) {
    const int16_t n = hh::pvar_i16(t, m, hf::kPause);
    // The counter ends the pause at 1, not 0: a count of 15 gives 14 ticks of drift, and the
    // fifteenth restores the saved state.
    if (n < 2) {
        pvar_write_u16(t, m, hf::kPause, 0);
        t[m].state = t[m].scene_state;
        return;
    }
    pvar_write_u16(t, m, hf::kPause, static_cast<uint16_t>(n - 1));
    // The speed left over from the flight or the recoil is bled off and moves the ship backwards
    // along its heading. A ship that stood still when the pause began just settles its tilt.
    const float v = std::max(0.0f, hs_f(t, m, hf::kSpeed) - 0.0011111112f);
    hs_setf(t, m, hf::kSpeed, v);
    const HoverSinCos h = hover_ship_sincos(hs_heading(t, m));
    hover_ship_move_and_bank(t, m, {-h.cos * v, -h.sin * v, 0.0f, 0.0f}, 10.0f);
}

}  // namespace

// ---- Console angles ----------------------------------------------------------------------------

float hover_ship_cos(float angle) { return hs_finite(hs_sincos(angle).cos); }
float hover_ship_sin(float angle) { return hs_finite(hs_sincos(angle).sin); }
HoverSinCos hover_ship_sincos(float angle) {
    const formats::Ps2SinCos sc = hs_sincos(angle);
    return {hs_finite(sc.cos), hs_finite(sc.sin)};
}

float hover_ship_wrap(float x) {
    // Takes off or adds one full turn at most, so the input must lie within three pi of zero, as
    // it does for the sum or difference of two wrapped angles. 3.5 becomes -2.783, and pi itself
    // becomes -pi.
    if (!(x < kHsPi)) return x - kHsPi - kHsPi;
    if (x < -kHsPi) return x + kHsPi + kHsPi;
    return x;
}

// ---- Splines -----------------------------------------------------------------------------------

bool hover_ship_spline_start(const GameState& game, int32_t s, std::array<float, 4>& point) {
    // The index must already be valid; callers check it with hs_spline_valid. An empty list
    // returns false and leaves point alone.
    const PathPoints& l = at(game.path_table, narrow<uint64_t>(s));
    if (l.empty()) return false;
    point = hh::vec(l.front());
    return true;
}

void hover_ship_spline_lengths(GameState& game, int32_t s) {
    PathPoints& l = at(game.path_table, narrow<uint64_t>(s));
    const PathPoints copy = l;
    // Each w written holds the distance to the next point; the last two points keep theirs. The
    // bound is i + 2 < size rather than i < size - 2, because the unsigned size would wrap on a
    // list of fewer than two points.
    for (uint64_t i = 0; i + 2 < copy.size(); ++i) l[i].w = hh::w(creature_host::gap3(hh::vec(copy[i]), hh::vec(copy[i + 1])));
}

// ---- Flight ------------------------------------------------------------------------------------

void hover_ship_seek_tilt(MobyArray& t, uint64_t m, uint32_t axis, float target, float gain, float damping,
                          float limit, uint64_t speed_at) {
    Ps2Float& angle = hs_axis(t[m], axis);
    const float a = hh::f(angle);
    // The wrap makes the axis turn the short way round: from 3.1 to -3.1 the raw error is -6.2,
    // which becomes 0.083.
    const float e = hover_ship_wrap(target - a);
    const float v = hs_damped_step(e, hs_f(t, m, speed_at), gain, damping, limit);
    angle = hh::w(hover_ship_wrap(a + v));
    hs_setf(t, m, speed_at, v);
}

void hover_ship_move_and_bank(MobyArray& t, uint64_t m, const std::array<float, 4>& step, float divisor) {
    MobyRecord& r = t[m];
    r.position.x = hh::w(hh::f(r.position.x) + step[0]);
    r.position.y = hh::w(hh::f(r.position.y) + step[1]);
    r.position.z = hh::w(hh::f(r.position.z) + step[2]);
    // The direction of travel relative to the heading splits the lean into pitch and roll: flying
    // forward pitches the ship one way, backing off the other, and sliding sideways rolls it.
    const float c = hover_ship_wrap(creature_angle_of(step[0], step[1]) - hs_heading(t, m));
    const float s = hs_f(t, m, hf::kSpeed);
    const formats::Ps2SinCos sc = hs_sincos(c);
    // divisor is the top speed in units per second. Path flight passes 20 and tops out at 0.3333 a
    // tick, the attack run passes 10 and tops out at 0.1667, so both reach a lean of 20 degrees at
    // full speed. The lean comes from kSpeed, not from the step, so callers store the new speed
    // first.
    const float scale = divisor * 0.016666668f;
    const float pitch = s * 0.34906584f * hs_finite(sc.cos) / scale;
    const float roll = s * -0.34906584f * hs_finite(sc.sin) / scale;
    hover_ship_seek_tilt(t, m, 1, pitch, 0.00014544412f, 0.00029088825f, 0.013089971f, hf::kPitchSpeed);
    hover_ship_seek_tilt(t, m, 0, roll, 0.00029088825f, 0.00058177649f, 0.026179941f, hf::kRollSpeed);
}

std::array<float, 4> hover_ship_aim_turret(ServicesContext& ctx, uint64_t m, const std::array<float, 4>& aim) {
    MobyArray& t = ctx.table;
    const HsVec j = moby_joint_world(ctx, m, 0);
    const hh::V3 d{aim[0] - j[0], aim[1] - j[1], aim[2] - j[2]};
    const auto& mx = t[m].matrix;
    const auto row = [&](uint64_t k) { return hh::V3{hh::f(mx[4 * k]), hh::f(mx[4 * k + 1]), hh::f(mx[4 * k + 2])}; };
    // The dot products with the matrix rows express the aim in the ship's own axes, so the
    // turret's yaw and pitch are relative to the hull and stay right as it turns and banks.
    const float lx = hh::dot3(d, row(0)), ly = hh::dot3(d, row(1)), lz = hh::dot3(d, row(2));
    const float yaw = hs_f(t, m, hf::kTurretYaw);
    const float ey = hover_ship_wrap(creature_angle_of(lx, ly) - yaw);
    const float vy = hs_damped_step(ey, hs_f(t, m, hf::kTurretYawSpeed), 0.0017453295f, 0.003490659f, 0.104719765f);
    const float new_yaw = hover_ship_wrap(yaw + vy);
    hs_setf(t, m, hf::kTurretYaw, new_yaw);
    hs_setf(t, m, hf::kTurretYawSpeed, vy);
    const float elevation = creature_angle_of(host::sqrt_f32(lx * lx + ly * ly), lz);
    const float pitch = hs_f(t, m, hf::kTurretPitch);
    // The elevation is negated because the pitch joint counts downward as positive. The turret
    // pitches by at most 1.5 degrees a tick and yaws by at most 6.
    const float ep = hover_ship_wrap(-elevation - pitch);
    const float vp =
        hs_damped_step(ep, hs_f(t, m, hf::kTurretPitchSpeed), 0.00087266474f, 0.0017453295f, 0.026179941f);
    const float new_pitch = hover_ship_wrap(pitch + vp);
    hs_setf(t, m, hf::kTurretPitch, new_pitch);
    hs_setf(t, m, hf::kTurretPitchSpeed, vp);
    moby_set_joint_axis_rotation(ctx, m, m, hf::kYawManip, new_yaw, 2);
    moby_set_joint_axis_rotation(ctx, m, m, hf::kPitchManip, new_pitch, 2);
    // The joint's world position goes back to the caller, which fires the sweep from there.
    return j;
}

void hover_ship_pause_then_attack(MobyArray& t, const GameState& game, uint64_t m) { hs_pause(t, game, m, hsst::kAttack); }

void hover_ship_follow_path(ServicesContext& ctx, uint64_t m, int32_t s, const std::array<float, 4>& target,
                            HoverFollow mode) {
    MobyArray& t = ctx.table;
    if (!hs_spline_valid(ctx.game, s)) return;
    const PathPoints pts = ctx.game.path_table[static_cast<uint64_t>(s)];
    const int64_t n = static_cast<int64_t>(pts.size());
    // A path needs two points to have a segment to fly along.
    if (n <= 1) return;
    std::vector<SplinePoint> sp;
    sp.reserve(pts.size());
    for (const Ps2Vec& q : pts) sp.push_back({hh::f(q.x), hh::f(q.y), hh::f(q.z), hh::f(q.w)});
    const HsVec here = hs_pos(t, m);
    const std::optional<SplineNearest> near =
        spline_nearest(sp, sp.size(), false, 1000.0f, 5.0f, 0.0f, SplineVec{here[0], here[1], here[2]});
    // The length of the first segment stands for all of them, so the points should be evenly
    // spaced, and hover_ship_spline_lengths must have filled in w before the flight starts.
    const float len = hh::f(pts[0].w);
    float v = hs_f(t, m, hf::kSpeed);
    // The distance needed to stop at 0.002777778 a tick, v * v / (2 * a). At the top speed of
    // 0.3333 that is 20 units. The speed is kept at or above 0.0016666668 so the ship creeps on to
    // the end, where this lowest speed also marks the arrival.
    const float brake = v * v / 0.005555556f;
    if (brake >= creature_host::gap3(here, hs_point(pts, n - 1))) v = std::max(v - 0.002777778f, 0.0016666668f);
    else v = std::min(v + 0.002777778f, 0.33333334f);
    hs_setf(t, m, hf::kSpeed, v);
    // The ship steers for a spot 2 units further along than its nearest point. With segments of 5
    // units, nearest index 3 and 1 unit into it, ahead is 18, which gives segment 3 and a fraction
    // of 0.6.
    const float ahead = near ? near->distance + static_cast<float>(near->index) * len + 2.0f : 2.0f;
    int64_t seg = saturating_cast<int32_t>(ahead / len);
    float frac = 0.0f;
    if (seg < n - 1) {
        frac = (ahead - static_cast<float>(seg) * len) / len;
    } else if (v <= 0.0016666668f) {
        // The end of the path.
        if (mode == HoverFollow::Entry) {
            // The entry flight hands over to attack path A: the ship is moved to its first point,
            // heads for waypoint 1 and attacks after a short pause.
            pvar_write_u32(t, m, hf::kActivePath, 0);
            hs_place_at_start(ctx, m, hs_i(t, m, hf::kSplineA));
            pvar_write_u32(t, m, hf::kWaypointA, 1);
            hs_pause(t, ctx.game, m, hsst::kAttack);
        } else if (hs_i(t, m, hf::kExitSplineB) != -1 && hs_i(t, m, hf::kAttackB) != -1) {
            const uint32_t path = hs_active(t, m) ^ 1u;
            pvar_write_u32(t, m, hf::kActivePath, path);
            hs_place_at_start(ctx, m, hs_i(t, m, hs_spline_at(path)));
            pvar_write_u32(t, m, hs_waypoint_at(path), 1);
            hover_ship_pause_then_attack(t, ctx.game, m);
        }
        return;
    } else {
        // Past the last segment but still too fast to have arrived, the ship steers for the last
        // point itself.
        seg = n - 2;
        frac = 1.0f;
    }
    const HsVec a = hs_point(pts, seg), b = hs_point(pts, seg + 1);
    // On entry the ship looks along its path and turns to the target for the last stretch. With 20
    // points, segments up to 10 face the path and those from 11 on face the target.
    const HsVec facing = mode == HoverFollow::Patrol || !(seg + 1 < n - 8) ? target : b;
    moby_turn_damped(ctx, m, creature_angle_to(here[0], here[1], facing[0], facing[1]), 0.01f, 0.3f, 0.1f,
                     hf::kTurnSpeed);
    const hh::V3 q{a[0] + frac * (b[0] - a[0]), a[1] + frac * (b[1] - a[1]), a[2] + frac * (b[2] - a[2])};
    const HsVec now = hs_pos(t, m);
    const hh::V3 d{q[0] - now[0], q[1] - now[1], q[2] - now[2]};
    const float l = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    HsVec step{};
    if (l != 0.0f) {
        // The step is cut to the distance left so that the ship does not overshoot, and a distance
        // of zero leaves it at zero instead of dividing by it.
        const float k = std::min(v, l);
        step = {d[0] * k / l, d[1] * k / l, d[2] * k / l, 0.0f};
    }
    hover_ship_move_and_bank(t, m, step, 20.0f);
}

void hover_ship_attack_run(ServicesContext& ctx, uint64_t m, const std::array<float, 4>& target) {
    MobyArray& t = ctx.table;
    const uint32_t path = hs_active(t, m);
    const int32_t w = hs_i(t, m, hs_waypoint_at(path));
    const int32_t s = hs_i(t, m, hs_spline_at(path));
    const HsVec here = hs_pos(t, m);
    moby_turn_damped(ctx, m, creature_angle_to(here[0], here[1], target[0], target[1]), 0.01f, 0.3f, 0.1f,
                     hf::kTurnSpeed);
    // The link holds the sweep's row plus one, so that 0 can mean none.
    const int32_t k = hs_i(t, m, hf::kSweepLink) - 1;
    // The row may have been given to something else since, so its class and state are checked
    // before the turret follows it. If they fail, the turret aims at the target again and the link
    // is cleared.
    HsVec gun{};
    if (k >= 0 && hs_row_valid(t, k) && t[static_cast<uint64_t>(k)].class_id == kHoverShipSweepClass &&
        t[static_cast<uint64_t>(k)].state < 253) {
        gun = hover_ship_aim_turret(ctx, m, hh::vec(t[static_cast<uint64_t>(k)].position));
    } else {
        gun = hover_ship_aim_turret(ctx, m, target);
        pvar_write_u32(t, m, hf::kSweepLink, 0);
    }
    if (!hs_spline_valid(ctx.game, s)) return;
    const PathPoints& pts = ctx.game.path_table[static_cast<uint64_t>(s)];
    const int64_t n = static_cast<int64_t>(pts.size());
    if (w < 0 || w >= n) return;
    const HsVec p = hs_point(pts, w);
    if (w != 0 && w < n - 1) {
        const float d1 = creature_host::gap3(p, target);
        // A target within 20 units of the waypoint and 10 of the ship's height makes the ship
        // retreat one waypoint, provided the next one is farther from the target. The last point
        // is never chosen. The step below still uses the old point and follows the new one from
        // the next tick.
        if (d1 < 20.0f && hh::abs_by_compare(target[2] - here[2]) < 10.0f && w < n - 2 && creature_host::gap3(hs_point(pts, w + 1), target) > d1)
            hs_seti(t, m, hs_waypoint_at(path), w + 1);
    }
    const float dist = creature_host::gap3(here, p);
    const float ship_to_target = creature_host::gap3(here, target), point_to_target = creature_host::gap3(p, target);
    float v = hs_f(t, m, hf::kSpeed);
    // Slows down when the stopping distance reaches the waypoint, 12.5 units at the top speed of
    // 0.1667, and also when the ship is farther from the target than the waypoint is.
    if (v * v / 0.0022222224f > dist || ship_to_target > point_to_target) v = std::max(v - 0.0011111112f, 0.0f);
    else v = std::min(v + 0.0011111112f, 0.16666667f);
    hs_setf(t, m, hf::kSpeed, v);
    HsVec step{};
    if (dist != 0.0f) {
        // When the waypoint is nearer to the target than the ship is, the step points away from
        // it. The speed is falling in that case, so this movement dies out and the ship holds its
        // distance.
        const float sigma = point_to_target < ship_to_target ? -v : v;
        step = {(p[0] - here[0]) * sigma / dist, (p[1] - here[1]) * sigma / dist, (p[2] - here[2]) * sigma / dist,
                0.0f};
    }
    hover_ship_move_and_bank(t, m, step, 10.0f);
    const std::array<float, 3> aim{target[0], target[1], target[2]};
    const int32_t exit = hs_i(t, m, path == 0 ? hf::kExitCuboidA : hf::kExitCuboidB);
    // The target inside the exit cuboid ends the attack. The lengths are refreshed first, because
    // hover_ship_follow_path relies on them when it flies the exit spline, and the ship does not
    // fire on this tick.
    if (exit != -1 && point_in_level_cuboid(ctx, exit, aim)) {
        const int32_t spline = hs_i(t, m, path == 0 ? hf::kExitSplineA : hf::kExitSplineB);
        if (hs_spline_valid(ctx.game, spline)) hover_ship_spline_lengths(ctx.game, spline);
        hs_pause(t, ctx.game, m, hsst::kLeaving);
        return;
    }
    const int32_t fire_cuboid = hs_i(t, m, hf::kFireCuboid);
    if (fire_cuboid == -1 || !point_in_level_cuboid(ctx, fire_cuboid, aim)) return;
    const int16_t c = hh::pvar_i16(t, m, hf::kFireCooldown);
    // The cooldown runs only while the target is inside the fire cuboid. A count of 2 drops to 1
    // without a shot, and 1 drops to 0 and fires. An alerted ship with no live sweep fires without
    // waiting for the rest.
    bool fire = c == 0;
    if (!fire) {
        const int16_t next = c >= 2 ? static_cast<int16_t>(c - 1) : int16_t{0};
        pvar_write_u16(t, m, hf::kFireCooldown, static_cast<uint16_t>(next));
        fire = next == 0 || (pvar_read_u32(t, m, hf::kSweepLink) == 0 && hs_i(t, m, hf::kAlertTimer) != 0);
    }
    if (!fire) return;
    pvar_write_u16(t, m, hf::kFireCooldown, static_cast<uint16_t>(hs_frames(ctx.game, 360)));
    const float dx = target[0] - gun[0], dy = target[1] - gun[1];
    const float l = host::sqrt_f32(dx * dx + dy * dy);
    constexpr float kSweepSpeed = std::bit_cast<float>(0x3DCCCCCEu);
    // The sweep travels level, so only the flat direction counts. A target straight above or below
    // the gun gives no direction and a sweep speed of zero.
    const std::array<float, 3> dir =
        l == 0.0f ? std::array<float, 3>{0.0f, 0.0f, 0.0f} : std::array<float, 3>{dx / l * kSweepSpeed, dy / l * kSweepSpeed, 0.0f};
    const auto [made, row] =
        spawn_class848(ctx, target[2], dir, hh::words(gun), narrow<int32_t>(m), hs_frames(ctx.game, 240));
    pvar_write_u32(t, m, hf::kSweepLink, made != 0 ? narrow<uint32_t>(row + 1) : 0u);
}

// ---- Set-up, bob and carry -------------------------------------------------------------------

void hover_ship_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].shadow_byte = 32;
    hs_setf(t, m, hf::kHealth, 3.0f);
    pvar_write_u16(t, m, 36, 3);
    pvar_write_u8(t, m, 40, 2);
    pvar_write_u8(t, m, 88, 25);
    pvar_write_u8(t, m, 89, 1);
    pvar_write_u8(t, m, 90, 6);
    pvar_write_u8(t, m, hf::kAliveMarker, 1);
    pvar_write_u8(t, m, 41, 0);
    // The attack splines are copied into the working words that the attack run reads. B is copied
    // only if it is set.
    const int32_t a = hs_i(t, m, hf::kAttackA);
    hs_seti(t, m, hf::kSplineA, a);
    if (hs_i(t, m, hf::kAttackB) != -1) hs_seti(t, m, hf::kSplineB, hs_i(t, m, hf::kAttackB));
    HsVec p{};
    if (hs_spline_valid(ctx.game, a) && hover_ship_spline_start(ctx.game, a, p)) t[m].position = hh::words(p);
    hs_setf(t, m, hf::kSpeed, 0.0f);
    hs_setf(t, m, hf::kRollSpeed, 0.0f);
    hs_setf(t, m, hf::kPitchSpeed, 0.0f);
    pvar_write_u32(t, m, hf::kActivePath, 0);
    // The ship stands on point 0 of its path, so the first waypoint to fly to is 1.
    pvar_write_u32(t, m, hf::kWaypointA, 1);
    joint_manip_install(ctx, m, 0, m, hf::kYawManip);
    joint_manip_install(ctx, m, 1, m, hf::kPitchManip);
    hs_seti(t, m, hf::kVoice, -1);
    pvar_write_u32(t, m, hf::kSweepLink, 0);
    hs_setf(t, m, hf::kTurretYaw, hs_heading(t, m));
    hs_setf(t, m, hf::kTurretYawSpeed, 0.0f);
    hs_setf(t, m, hf::kTurretPitch, hh::f(t[m].rotation.y));
    hs_setf(t, m, hf::kTurretPitchSpeed, 0.0f);
    if (static_cast<int16_t>(t[m].spawn_mark) < 128) t[m].spawn_mark = 128;
    uint64_t pass = 0;
    // The passenger stops being handled by its own distance and grid settings;
    // hover_ship_bob_and_carry then moves it, advances its animation and refreshes its place in
    // the grid.
    if (hs_passenger(t, m, pass)) {
        moby_play_anim(ctx, pass, 8, 0, 0);
        t[pass].activation_distance = 0;
        t[pass].kept_in_grid = 0;
        t[pass].flags = static_cast<uint16_t>(t[pass].flags & ~0x0041u);
    }
    const bool active = !level_request_pending(ctx, t[m].respawn_group);
    const int32_t entry = hs_i(t, m, hf::kEntrySpline);
    // The entry flight needs a valid spline, a wake cuboid and no pending request for the respawn
    // group. Otherwise the ship starts attacking from the first point of path A.
    if (active && hs_spline_valid(ctx.game, entry) && hs_i(t, m, hf::kWakeCuboid) != -1) {
        hover_ship_spline_lengths(ctx.game, entry);
        t[m].state = hsst::kEntry;
        hs_place_at_start(ctx, m, entry);
    } else {
        t[m].state = hsst::kAttack;
    }
}

void hover_ship_bob_and_carry(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].always_active != 0 && creature_host::gap3(hs_pos(t, m), hh::vec(ctx.view_position)) < 40.0f)
        moby_ground_band(ctx, m);
    float phase = hs_f(t, m, hf::kBobPhase);
    // Last tick's bob is taken off before the phase moves, and the new one is added after, so the
    // offset stays within 0.17 of the flight height and does not build up. At a frame factor of 1
    // the phase gains 2 * pi / 30 = 0.209 a tick.
    float z = hh::f(t[m].position.z) - 0.17f * hover_ship_cos(phase);
    const float cycle = (hh::w(30.0f) * ctx.game.frame_time_factor).to_host();
    phase = hover_ship_wrap(phase + 2.0f * kHsPi / cycle);
    hs_setf(t, m, hf::kBobPhase, phase);
    z = z + 0.17f * hover_ship_cos(phase);
    t[m].position.z = hh::w(z);
    uint64_t p = 0;
    if (!hs_passenger(t, m, p)) return;
    // Copied after the bob, so that ship and passenger share the same height.
    t[p].position = t[m].position;
    t[p].rotation = t[m].rotation;
    if ((t[p].flags & 0x40u) == 0) moby_anim_advance(ctx, p);
    moby_refresh_grid(ctx.game, t, ctx.classes, p);
    t[p].flags = static_cast<uint16_t>(t[p].flags | 0x0006u);
}

// ---- The update ------------------------------------------------------------------------------------

void hover_ship_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < hf::kSize) return;
    // 2.
    TargetPick tgt;
    // An alerted ship looks for targets twice as far. The timer is read before it is renewed
    // below, so a notice widens the search from the next tick on.
    creature_find_target(tgt, ctx, m, hs_i(t, m, hf::kAlertTimer) != 0 ? 80.0f : 40.0f, {}, 0, 0);
    const HsVec target = hh::vec(tgt.position);
    // 3, 4.
    if (moby_spawn_destroyed(t, ctx.game, m) || hs_i(t, m, hf::kAttackA) == -1 ||
        (t[m].state != hsst::kSetUp && hh::pvar_u8(t, m, hf::kAliveMarker) != 1)) {
        hs_remove(ctx, m);
        return;
    }
    // 5, 6.
    if (pvar_read_u32(t, m, hf::kAlertNotice) != 0) {
        pvar_write_u32(t, m, hf::kAlertNotice, 0);
        hs_seti(t, m, hf::kAlertTimer, hs_frames(ctx.game, 240));
    }
    const int32_t alert = hs_i(t, m, hf::kAlertTimer);
    if (alert != 0) hs_seti(t, m, hf::kAlertTimer, alert >= 2 ? alert - 1 : 0);
    // 7.
    uint64_t p = 0;
    if (hs_passenger(t, m, p) && t[p].class_id == 574 && t[p].state < 128) {
        pvar_ensure_write_f32(ctx, hh::w(2.5f), p, 336);
        joint_manip_update(ctx, p, p, 336, 2, hh::w(0.03f), hh::w(0.3f));
    }
    // 8, 9.
    hs_take_hit(ctx, m);
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, hf::kFlash);
    // 10.
    switch (t[m].state) {
    case hsst::kSetUp: hover_ship_init(ctx, m); break;
    case hsst::kEntry: {
        const int32_t c = hs_i(t, m, hf::kWakeCuboid);
        const HsVec h = hh::vec(ctx.hero.position);
        if (c != -1 && !point_in_level_cuboid(ctx, c, {h[0], h[1], h[2]})) break;
        // Once the hero has entered the cuboid the word becomes -1, so the flight goes on even if
        // the hero steps out again.
        hs_seti(t, m, hf::kWakeCuboid, -1);
        hover_ship_follow_path(ctx, m, hs_i(t, m, hf::kEntrySpline), target, HoverFollow::Entry);
        break;
    }
    case hsst::kAttack: hover_ship_attack_run(ctx, m, target); break;
    case hsst::kLeaving: hs_leave(ctx, m, target); break;
    case hsst::kPause: hs_paused(t, m); break;
    // Returns without the bob and carry, which must not run on a ship that has just been
    // destroyed.
    case hsst::kDestroyed: hover_ship_destroy(ctx, m); return;
    default: break;
    }
    hover_ship_bob_and_carry(ctx, m);
}

}  // namespace qz::game
