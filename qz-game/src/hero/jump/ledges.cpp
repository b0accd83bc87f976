/*
 * Finds ledges and walls near the hero and runs the states that hang on, move along or leave them.
 * ledge_detect searches for a top, the wall below it and its edge, and stores the hang point and
 * heading in the hero record, from which hero_ledge_motion pulls the hero into place. ledge_check
 * makes a similar search without storing anything, and hero_ledge_logic uses it to decide whether
 * he may stay or move sideways. air_ledge_and_wall_probe opens the wall jump window only where no
 * ledge is in reach. States 17 and 28 pass through to the jump code.
 */
#include "qz-game/src/hero/jump/ledges.hpp"

#include <array>
#include <cmath>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/mover.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

using host::kPi;
constexpr uint32_t kFloorFlags = 4;
constexpr uint32_t kWallFlags = 2;

// The sizes of the hero (body 0) and of the Zinko body (body 1).
struct LedgeSizes {
    // spacing separates the forward probes, and segment_top and segment_bottom bound each vertical
    // probe above the point. highest limits the top's height above the hero, lowest is its least
    // height above the ground, wall_height is the stretch of wall searched below it, and hang_out
    // and hang_below place the hanging body.
    float spacing, segment_top, segment_bottom, highest, lowest, wall_height, hang_out, hang_below;
};
// hang_below must lie between segment_bottom and segment_top and not exceed highest, or a hanging
// hero would fail his own ledge_check and drop. Here 1.43 lies within 1.15 to 1.65 and below 1.5;
// the other body's 0.71 lies within 0.7 to 0.875 and below 0.725.
constexpr LedgeSizes kHeroSizes{0.075f, 1.65f, 1.15f, 1.5f, 1.8f, 0.7f, 0.45f, 1.43f};
constexpr LedgeSizes kZinkoSizes{0.0625f, 0.875f, 0.7f, 0.725f, 0.7f, 0.4f, 0.32f, 0.71f};
const LedgeSizes& sizes_of(uint32_t body) { return body == 1 ? kZinkoSizes : kHeroSizes; }

// Indexed by the whole part of the animation time and halved on use: time 5.7 takes entry 5,
// 0.162, and gives a speed of 0.081.
constexpr std::array<float, 24> kShimmySpeed = {-0.0f, -0.0f, 0.025f, 0.05f, 0.075f, 0.162f, 0.162f, 0.107f,
                                                0.037f, 0.037f, 0.037f, -0.017f, -0.017f, -0.035f, -0.035f, 0.0f,
                                                0.0f,  0.0f,  0.0f,   0.0f,  0.0f,   0.0f,   0.0f,   0.0f};

Ps2Vec out3(float x, float y, float z) { return {out(x), out(y), out(z), ps2::kZero}; }

CollisionResult segment(const HeroFrameArgs& args, const Ps2Vec& a, const Ps2Vec& b, uint32_t flags,
                        bool with_mobys = true) {
    const HeroTickContext& ctx = args.ctx();
    // Without a world the result is empty, and the callers take it as no hit.
    if (!ctx.world) return CollisionResult{};
    return collision_query_segment(ctx.world->level, with_mobys ? ctx.query : nullptr, a, b, flags, 0, 0);
}

bool hit(const CollisionResult& r) { return r.kind != kHitNone; }

// The angle between a surface normal and straight up: 0 for a level floor, about 1.571 for an
// upright wall. It is never negative, so callers need only one comparison.
float tilt_of(const Ps2Vec& n) {
    const float x = in(n.x), y = in(n.y);
    return host::atan2_f32(host::sqrt_f32(x * x + y * y), in(n.z));
}

float yaw_of(const HeroRecord& hero) { return in(hero.rotation.z); }

bool pressed_recently(const HeroFrameArgs& args, int32_t n) {
    return args.ctx().pad && pad_history_any(*args.ctx().pad, pad::kCross, n);
}
bool shoulder_pressed(const HeroFrameArgs& args) {
    return args.ctx().pad && (args.ctx().pad->pressed & (pad::kR1 | pad::kR2)) != 0;
}

void drop(HeroRecord& hero, const HeroFrameArgs& args, int16_t block) {
    hero_set_state(hero, args, 6, true);
    // Written after the state change so that nothing done on entering state 6 can replace it.
    // While it is not zero ledge_detect finds nothing, which keeps the hero from catching the
    // ledge he just left.
    hero.ledge_regrab_block = block;
}

// The turn toward target_heading of the grab and the hang.
void face_target(HeroRecord& hero) {
    const Ps2Float gain = Ps2Float::from_host(0.04f), damping = Ps2Float::from_host(0.2f);
    // The turn is limited to about 6 degrees per frame.
    const Ps2Float max = Ps2Float::from_host(0.104719758f);
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, gain, damping, max);
    else
        formats::ps2_turn_toward(hero.target_heading, gain, damping, max, hero.rotation.z, hero.yaw_speed, 0);
}

float side_angle(uint32_t state) { return state == 26 ? kPi / 2.0f : -kPi / 2.0f; }

}  // namespace

// Brings an angle into the range from -pi up to but not including pi, so that a difference of two
// headings can be compared by its size. For 4.0 the result is 4.0 - 2 pi, about -2.283, and pi
// itself becomes -pi.
float ledge_wrap(float a) {
    float r = host::fmod_f32(a + kPi, 2.0f * kPi);
    // fmod keeps the sign of its first operand, so a negative remainder needs one more full turn.
    if (r < 0.0f) r += 2.0f * kPi;
    float w = r - kPi;
    if (w < -kPi) w += 2.0f * kPi;
    return w;
}

// Tries four vertical segments ahead of the point, at the collision radius plus one to four
// spacings, and returns the nearest acceptable top. A refused surface does not end the search; the
// next distance is still tried.
CollisionResult ledge_top_probe(const HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& point, bool strict) {
    const LedgeSizes& s = sizes_of(hero.active_body);
    const float yaw = yaw_of(hero), r = in(hero.collision_radius);
    const float c = host::cos_f32(yaw), sn = host::sin_f32(yaw);
    const float px = in(point.x), py = in(point.y), pz = in(point.z);
    for (int k = 1; k <= 4; ++k) {
        const float reach = r + static_cast<float>(k) * s.spacing;
        const float qx = px + reach * c, qy = py + reach * sn;
        const CollisionResult top =
            segment(args, out3(qx, qy, pz + s.segment_top), out3(qx, qy, pz + s.segment_bottom), kFloorFlags);
        if (!hit(top)) continue;
        const int16_t surface = hit_surface_id(top);
        // A surface without an id is accepted. strict, which ledge_detect asks for, also refuses
        // id 0, so a new grab is pickier than the checks made while hanging.
        const bool allowed = surface < 0 || (surface != 9 && surface != 12 && !(strict && surface == 0));
        // The limit is 20 degrees from level.
        if (allowed && tilt_of(top.normal) < 0.34906584f) return top;
    }
    return CollisionResult{};
}

// Casts level segments from the point through below the top and two radii beyond it, and returns
// the heading of the wall's normal, which points away from the wall. When the first value is false
// the heading means nothing.
std::pair<bool, float> ledge_wall_probe(Ps2Float radius, uint32_t body, const HeroFrameArgs& args,
                                        const Ps2Vec& point, const Ps2Vec& top) {
    const LedgeSizes& s = sizes_of(body);
    const float px = in(point.x), py = in(point.y);
    const float tx = in(top.x), ty = in(top.y), tz = in(top.z);
    const float a = host::atan2_f32(ty - py, tx - px);
    const float r2 = 2.0f * in(radius);
    const float ex = tx + r2 * host::cos_f32(a), ey = ty + r2 * host::sin_f32(a);
    // The lowest height comes first: for the hero 0.7 below the top, then 0.56, 0.42, 0.28 and
    // 0.14. The order decides which normal is returned when the wall is uneven.
    for (const float f : {1.0f, 0.8f, 0.6f, 0.4f, 0.2f}) {
        const float z = tz - f * s.wall_height;
        const CollisionResult wall = segment(args, out3(px, py, z), out3(ex, ey, z), kWallFlags, false);
        if (hit(wall)) return {true, host::atan2_f32(in(wall.normal.y), in(wall.normal.x))};
    }
    return {false, 0.0f};
}

// Walks from the top along the heading, away from the wall, until a vertical probe half a unit up
// and down finds no floor, and returns that first point past the edge at the top's height. The
// step must be above zero, or the loop would stay on one point while it has floor.
std::pair<bool, Ps2Vec> ledge_edge_walk(const HeroFrameArgs& args, const Ps2Vec& top, float heading, float step) {
    const float tx = in(top.x), ty = in(top.y), tz = in(top.z);
    const float c = host::cos_f32(heading), s = host::sin_f32(heading);
    // The points are k steps out, each from its own product: a running sum
    // would drift by the step's rounding.
    for (int32_t k = 0;; ++k) {
        const float d = static_cast<float>(k) * step;
        // Floor that reaches 2.4 or further counts as having no edge. With a step of 0.07 up to 35
        // points are tried, the last at 2.38.
        if (!(d < 2.4f)) break;
        const float x = tx + d * c, y = ty + d * s;
        if (!hit(segment(args, out3(x, y, tz + 0.5f), out3(x, y, tz - 0.5f), kFloorFlags)))
            return {true, out3(x, y, tz)};
    }
    return {false, Ps2Vec{}};
}

// Tells whether a ledge can be held from the given point and yaw, without changing the hero. The
// point may be his own position, one beside him or one predicted ahead, but the ground height and
// the body sizes are his current ones.
bool ledge_check(const HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& point, Ps2Float yaw) {
    if (hero.gravity_mode_request == 2) return false;
    const CollisionResult top = ledge_top_probe(hero, args, point, false);
    if (!hit(top)) return false;
    const LedgeSizes& s = sizes_of(hero.active_body);
    const float tz = in(top.point.z);
    if (tz > in(point.z) + s.highest || tz - in(hero.ground_height) < s.lowest) return false;
    const auto [ok, e] = ledge_wall_probe(hero.collision_radius, hero.active_body, args, point, top.point);
    if (!ok) return false;
    // The wall's heading points outward, so the hero faces the wall at half a turn from it.
    const float facing = ledge_wrap(e + kPi);
    const float y = in(yaw);
    // This 65 degree limit only saves the edge walk for hopeless angles; the 30 degree test at the
    // end is the one that decides.
    if (!(std::fabs(ledge_wrap(y - facing)) < 1.134464f)) return false;
    if (!ledge_edge_walk(args, top.point, e, 0.07f).first) return false;
    return std::fabs(ledge_wrap(facing - y)) <= 0.52359879f;
}

// The 0.015 is half the step of 0.03 with which ledge_detect walks to the edge, so it goes to the
// middle between the last point with floor and the first without. For the hero the net distance is
// 0.435 outward, with his position 1.43 below the top.
HeroVec3 ledge_hang_point(uint32_t body, const Ps2Vec& edge, float heading, Ps2Float top_z) {
    const LedgeSizes& s = sizes_of(body);
    const float c = host::cos_f32(heading), sn = host::sin_f32(heading);
    // Back 0.015 from the edge, then out by the body's hang distance.
    const float x = in(edge.x) + -0.015f * c + s.hang_out * c;
    const float y = in(edge.y) + -0.015f * sn + s.hang_out * sn;
    return {out(x), out(y), out(in(top_z) - s.hang_below)};
}

// The point 0.3 to the side of the hero at his own height. hero_ledge_motion takes its second
// sample at the same distance, so the check and the movement look at the same place.
Ps2Vec ledge_side_point(const HeroRecord& hero, float angle) {
    const float d = ledge_wrap(yaw_of(hero) + angle);
    return {out(in(hero.position.x) + 0.3f * host::cos_f32(d)), out(in(hero.position.y) + 0.3f * host::sin_f32(d)),
            hero.position.z, hero.position.w};
}

// Searches for a ledge to grab and fills the ledge fields in steps. Hit kind, flags, top height
// and heading can change even when the search fails later, so they count only together with
// ledge_found; the hang position is written only on success.
void ledge_detect(HeroRecord& hero, const HeroFrameArgs& args, const HeroAnimQuery& query) {
    if (hero.gravity_mode_request == 2) return;
    // Cleared before the other tests, so an old find does not outlive a failed search. With
    // gravity_mode_request 2 the return above comes first and leaves the old value.
    hero.ledge_found = 0;
    if (hero.ledge_regrab_block != 0) return;
    const float vz = in(hero.velocity.z);
    bool probed = false;
    if (hero.active_body == 0) {
        // States 24 and 25 have kind 3 and are not listed, so for body 0 no search runs in them
        // and the hang position from the grab stays fixed. In a jump the search waits until the
        // rise is nearly over or jump_capsule_hold is set.
        probed = hero.state_kind == 2 || (hero.state_kind == 4 && (hero.jump_capsule_hold != 0 || vz < 0.058333337f)) ||
                 hero.state == 8 || hero.state == 26 || hero.state == 27;
        if (hero.state == 14 && query.time < Ps2Float::from_host(37.0f)) probed = false;
    } else if (hero.active_body == 1) {
        probed = hero.state_kind == 2 || (hero.state_kind == 4 && (hero.jump_capsule_hold != 0 || vz < 0.041666668f)) ||
                 (hero.state >= 77 && hero.state <= 79);
    }
    if (!probed) return;

    const LedgeSizes& s = sizes_of(hero.active_body);
    const float g = in(hero.state_kind == 4 ? hero.jump_gravity : hero.fall_gravity);
    const native::V3 p = native::in3(hero.position);
    const native::V3 v = native::in3(hero.effective_velocity);
    // The place expected two frames from now. Gravity acts before each step, so the drop is g in
    // the first and 2g in the second: z moves by (v - g) + (v - 2g) = 2v - 3g.
    const Ps2Vec q = out3(p.x + 2.0f * v.x, p.y + 2.0f * v.y, p.z + 2.0f * v.z - 3.0f * g);
    const CollisionResult top = ledge_top_probe(hero, args, q, true);
    if (!hit(top)) return;
    if (top.kind == kHitMoby) {
        const TickView* view = args.ctx().view;
        bool accepted = false;
        // A ledge on a moby is taken only if the moby is a trigger row or has a mover with flag
        // bit 0 set. Without a view neither can be shown, so it is refused.
        if (view) {
            const std::optional<MoverRecord> mover = tick_mover_lookup(*view, top.moby_index);
            accepted = view->is_trigger_row(top.moby_index) || (mover && (mover->flags & 1) != 0);
        }
        if (!accepted) return;
    }
    hero.ledge_hit_kind = top.kind;
    hero.ledge_hit_moby = top.moby_index;

    const native::V3 t = native::in3(top.point);
    // From here on the tests use the hero's present position, not the predicted one.
    if (t.z > p.z + s.highest) return;
    // Something between the hero and the top, just 0.05 above its level, blocks the grab.
    if (hit(segment(args, out3(p.x, p.y, t.z + 0.05f), out3(t.x, t.y, t.z + 0.05f), kFloorFlags))) return;
    if (args.ctx().world) {
        const CollisionResult room =
            collision_query_capsule(args.ctx().world->level, args.ctx().query, out3(t.x, t.y, t.z + 0.6f),
                                    Ps2Float::from_host(0.6f), Ps2Float::from_host(0.45f), kFloorFlags, 0, 0);
        // Lack of room above the ledge does not prevent the grab. It is only noted in bit 0, and
        // the other bits are kept.
        hero.ledge_flags = (hero.ledge_flags & ~1u) | (hit(room) ? 1u : 0u);
    }
    hero.ledge_top_height = top.point.z;

    if (t.z - in(hero.ground_height) < s.lowest) return;
    const auto [ok, e] = ledge_wall_probe(hero.collision_radius, hero.active_body, args, hero.position, top.point);
    if (!ok) return;
    hero.ledge_heading = out(e);
    // A grab allows 65 degrees, while ledge_check in state 25 allows 30. The turn made in state 24
    // has to close that gap before the hanging check begins.
    if (!(std::fabs(ledge_wrap(yaw_of(hero) - ledge_wrap(e + kPi))) < 1.134464f)) return;
    const auto [found, edge] = ledge_edge_walk(args, top.point, e, 0.03f);
    if (!found) return;
    hero.ledge_hang_position = ledge_hang_point(hero.active_body, edge, e, top.point.z);
    hero.ledge_found = 1;
}

// ---- The air probe and the steering --------------------------------------------

void air_ledge_and_wall_probe(HeroRecord& hero, const HeroFrameArgs& args) {
    const float vz = in(hero.velocity.z);
    // Leaves early close to the ground or in a fast fall, without touching the wall jump window.
    if (in(hero.ground_distance) < 0.4f || vz < -0.33333334f) return;
    if (hero.ledge_found != 0) {
        hero.wall_jump_window = 0;
        return;
    }
    const native::V3 p = native::in3(hero.position);
    const native::V3 d = native::in3(hero.frame_displacement);
    // The place about 20 frames ahead, where gravity takes off half of g times 20 squared, that is
    // 200 g. With a rise of 0.1 and g = 0.008 the height changes by 2 - 1.6 = 0.4.
    const Ps2Vec ahead = out3(p.x + 20.0f * d.x, p.y + 20.0f * d.y, p.z + 20.0f * vz - 200.0f * in(hero.jump_gravity));
    if (ledge_check(hero, args, ahead, hero.rotation.z)) {
        // A ledge that will come into reach goes before the wall jump, so the window is closed.
        hero.wall_jump_window = 0;
        hero.ledge_probe_pause = 22;
        return;
    }
    const native::V3 fw = native::in3(hero.rotation_matrix[0]);
    const native::V3 side = native::in3(hero.rotation_matrix[1]);
    const native::V3 up = native::in3(hero.rotation_matrix[2]);
    const float r = in(hero.collision_radius);
    auto at = [&](float forward, float lift) {
        const native::V3 q = p + fw * forward + up * lift;
        return out3(q.x, q.y, q.z);
    };
    if (!hit(segment(args, at(r - 0.02f, 0.3f), at(1.0f, 0.3f), kWallFlags))) return;
    const bool wall_jump = hero.state == 17;
    // The wall must also be there at this second height, so a low obstacle that stopped only the
    // probe at 0.3 gives no wall jump. State 17, or a moby ahead that is not special, needs only
    // 1.7.
    const float k = wall_jump || (hero.wall_ahead_moby != 0 && hero.wall_ahead_special == 0) ? 1.7f : 3.0f;
    const Ps2Vec start = at(0.0f, k);
    const CollisionResult wall = segment(args, start, at(r + 1.4f, k), kWallFlags);
    if (!hit(wall)) return;
    const int16_t surface = hit_surface_id(wall);
    if (surface == 10 || surface == 12) return;
    // Only surfaces at least 75 degrees from level count as walls.
    if (tilt_of(wall.normal) < 1.308997f) return;
    const native::V3 n = native::in3(wall.normal);
    // A wall faced squarely has its normal straight behind the hero's forward axis, which gives an
    // angle of pi and a difference of 0. Up to 50 degrees to either side is accepted.
    if (std::fabs(ledge_wrap(host::atan2_f32(native::dot(side, n), native::dot(fw, n)) - kPi)) > 0.87266457f) return;
    const float hx = in(wall.point.x) - in(start.x), hy = in(wall.point.y) - in(start.y);
    if (host::sqrt_f32(hx * hx + hy * hy) > (wall_jump ? 0.95f : 0.72f)) return;
    // The candidate is stored before the last two tests, so it can be newer than the window and
    // does not by itself mean that a wall jump is allowed.
    hero.wall_candidate_normal = {wall.normal.x, wall.normal.y, wall.normal.z};
    hero.wall_candidate_heading = out(host::atan2_f32(n.y, n.x));
    if (hero.state_kind != 4 && hero.prev_state_kind != 4 && hero.prev_prev_state_kind != 4) return;
    // After a wall jump the next wall must face at least 170 degrees away from the last jump's
    // heading. The same wall differs by 0 and is refused, while the opposite wall of a shaft
    // differs by pi and is accepted.
    if (hero.wall_jumped != 0 &&
        std::fabs(ledge_wrap(in(hero.wall_jump_heading) - in(hero.wall_candidate_heading))) < 2.9670596f)
        return;
    hero.wall_jump_window = wall_jump ? 7 : 6;
}

void wall_jump_climb_steer(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float anim_time) {
    (void)args;
    if (hero.state == 28) {
        if (hero.state_frames > 40) {
            formats::ps2_turn_toward(hero.target_heading, Ps2Float::from_host(0.04f), Ps2Float::from_host(0.2f),
                                     Ps2Float::from_host(0.250163853f), hero.rotation.z, hero.yaw_speed, 0);
            hero_air_accelerate(hero, Ps2Float::from_host(0.0055555557f));
        }
        // This block comes after the air acceleration and overwrites the horizontal velocity, so
        // while both apply the climb push wins. The push rises toward 0.0333 up to time 27 and
        // then falls toward 0, by at most 0.00222 a frame.
        if (Ps2Float::from_host(13.0f) <= anim_time && anim_time <= Ps2Float::from_host(30.0f)) {
            const Ps2Float goal = Ps2Float::from_host(27.0f) < anim_time ? ps2::kZero
                                                                         : Ps2Float::from_host(0.033333335f);
            const Ps2Float step = Ps2Float::from_host(0.0022222223f);
            Ps2Float d = goal - hero.climb_push_speed;
            if (step < d) d = step;
            if (d < formats::ps2_neg(step)) d = formats::ps2_neg(step);
            hero.climb_push_speed = hero.climb_push_speed + d;
            const formats::Ps2SinCos k = formats::ps2_sincos(hero.rotation.z);
            hero.velocity.x = hero.climb_push_speed * k.cos;
            hero.velocity.y = hero.climb_push_speed * k.sin;
        }
    } else if (hero.state == 17) {
        // Overrides the heading hero_jump_motion has just taken from the stick, so the player
        // cannot steer during a wall jump. From frame 9 the horizontal speed is a fixed 0.0817
        // along the stored heading.
        hero.target_heading = hero.wall_jump_heading;
        hero.input_direction = {hero.wall_jump_normal[0], hero.wall_jump_normal[1], hero.wall_jump_normal[2],
                                hero.input_direction.w};
        if (hero.state_frames >= 10)
            formats::ps2_turn_toward(hero.wall_jump_heading, Ps2Float::from_host(0.042f), Ps2Float::from_host(0.2f),
                                     Ps2Float::from_host(0.197803974f), hero.rotation.z, hero.yaw_speed, -1);
        if (hero.state_frames >= 9) {
            const formats::Ps2SinCos k = formats::ps2_sincos(hero.wall_jump_heading);
            const Ps2Float speed = Ps2Float::from_host(0.08166667f);
            hero.velocity.x = speed * k.cos;
            hero.velocity.y = speed * k.sin;
        }
    }
    hero.ground_speed = hero.along_speed_xy;
}

// ---- The ledge states ---------------------------------------------------------

EnterOutcome hero_ledge_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                              uint32_t previous_phase) {
    switch (state) {
        case 17:
        case 28: return hero_jump_enter(hero, args, state, start_anim, previous_phase);
        case 24:
            // A grab out of a jump takes over its gravity and reference height; any other grab
            // starts from a fixed gravity and the hero's own height. hero_ledge_motion then moves
            // the follow height on from there.
            if (hero.prev_state_kind == 4) {
                hero.ledge_grab_gravity = hero.jump_gravity;
                hero.ledge_follow_height = hero.jump_ref_height;
            } else {
                hero.ledge_grab_gravity = Ps2Float::from_host(0.0066666668f);
                hero.ledge_follow_height = hero.position.z;
            }
            hero.state_kind = 3;
            hero.activity_code = 13;
            hero.item_stowed = 1;
            if (start_anim) {
                if (hero.along_speed_xy <= Ps2Float::from_host(0.058333337f))
                    hero_start_anim(hero, args, Ps2Float::from_host(11.0f), 32, 1);
                else
                    hero_start_anim(hero, args, Ps2Float::from_host(9.0f), 32, 0);
            }
            return EnterOutcome::Done;
        case 25:
            hero.state_kind = 3;
            hero.state_fx_code = 104;
            hero.activity_code = 13;
            hero.item_stowed = 1;
            if (start_anim) hero_start_anim(hero, args, Ps2Float::from_host(6.0f), 33, 0);
            return EnterOutcome::Done;
        case 26:
        case 27:
            hero.item_stowed = 1;
            hero.state_kind = 3;
            hero.activity_code = 13;
            if (start_anim) hero_start_anim(hero, args, Ps2Float::from_host(6.0f), state == 26 ? 36 : 37, 0);
            return EnterOutcome::Done;
        default: return EnterOutcome::Done;
    }
}

void hero_ledge_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t state = hero.state;
    if (state == 17 || state == 28) {
        hero_jump_logic(hero, args);
        return;
    }
    const HeroAnimQuery q = args.anim().anim_query();
    const bool ended = (q.flags & anim_flag::kEnded) != 0;
    const float yaw = yaw_of(hero);
    auto turned_back = [&] { return std::fabs(ledge_wrap(in(hero.target_heading) - yaw)) > 2.3561945f; };
    if (state == 24) {
        // No new animation is asked for here: sequence 32 plays on, and state 25 starts 33 once it
        // has ended.
        if (Ps2Float::from_host(13.5f) < q.time) hero_set_state(hero, args, 25, false);
        return;
    }
    if (state == 25) {
        if (ended && q.target_seq == 32) hero_start_anim(hero, args, Ps2Float::from_host(6.0f), 33, 0);
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        // The hold is tested again on each frame, so the hero drops when the ledge moves away,
        // turns or ceases to be there.
        if (!ledge_check(hero, args, hero.position, hero.rotation.z)) {
            drop(hero, args, 10);
            return;
        }
        if (ps2::kHalf < hero.stick_magnitude) {
            // The order matters. A recent cross with the stick more than 135 degrees away from the
            // wall means letting go, and must be tested before the wider window of 17 below, which
            // would take the same press as a climb.
            if (pressed_recently(args, 9) && turned_back()) {
                drop(hero, args, 10);
            } else if (shoulder_pressed(args)) {
                drop(hero, args, 10);
            } else if (pressed_recently(args, 17)) {
                hero_set_state(hero, args, 28, true);
            } else {
                const float target = in(hero.target_heading);
                uint32_t side = 0;
                float angle = 0.0f;
                // The stick must point within 45 degrees of a quarter turn to the side. With yaw 0
                // and a target of 1.4 the difference from 1.571 is 0.17, which chooses state 26.
                if (std::fabs(ledge_wrap(target - ledge_wrap(yaw + kPi / 2.0f))) < kPi / 4.0f) {
                    side = 26;
                    angle = kPi / 2.0f;
                } else if (std::fabs(ledge_wrap(target - ledge_wrap(yaw - kPi / 2.0f))) < kPi / 4.0f) {
                    side = 27;
                    angle = -kPi / 2.0f;
                }
                // The move starts only if the ledge can also be held 0.3 further on, so the hero
                // stops at its end instead of falling off.
                if (side != 0 && ledge_check(hero, args, ledge_side_point(hero, angle), hero.rotation.z))
                    hero_set_state(hero, args, side, true);
            }
        } else if (shoulder_pressed(args)) {
            drop(hero, args, 10);
        } else if (pressed_recently(args, 17)) {
            hero_set_state(hero, args, 28, true);
        }
        return;
    }
    if (state == 26 || state == 27) {
        const float angle = side_angle(state);
        const Ps2Vec point = ledge_side_point(hero, angle);
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        const bool goes_on = Ps2Float::from_host(0.5f) <= hero.stick_magnitude &&
                             std::fabs(ledge_wrap(angle + yaw - in(hero.target_heading))) <= kPi / 4.0f &&
                             ledge_check(hero, args, point, hero.rotation.z);
        // A side move that may not go on still plays its animation to the end. The cross test
        // below can run after this change to 25, and its state then takes the place of 25.
        if (!goes_on && ended) hero_set_state(hero, args, 25, true);
        if (ps2::kHalf < hero.stick_magnitude && pressed_recently(args, 9)) {
            if (turned_back())
                drop(hero, args, 40);
            else
                hero_set_state(hero, args, 28, true);
        }
    }
}

bool hero_ledge_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t state = hero.state;
    if (state == 24 || state == 25) {
        // Faces the wall, half a turn from the outward ledge heading.
        hero.target_heading = out(ledge_wrap(in(hero.ledge_heading) + kPi));
        face_target(hero);
        const float pitch = in(hero.rotation.y);
        hero.rotation.y = std::fabs(pitch) <= 0.07853982f ? ps2::kZero
                                                          : out(pitch > 0.0f ? pitch - 0.07853982f
                                                                             : pitch + 0.07853982f);
        const native::V3 p = native::in3(hero.position);
        native::V3 to = native::in3(hero.ledge_hang_position) - p;
        const float length = host::sqrt_f32(native::dot(to, to));
        // The velocity is the whole way left to the hang point, cut to 0.0667 a frame, so the last
        // step arrives exactly. Dividing only above that length also avoids a division by zero on
        // arrival.
        if (length > 0.06666667f) to = to * (0.06666667f / length);
        hero.velocity = {out(to.x), out(to.y), out(to.z), hero.velocity.w};
        const float follow = in(hero.ledge_follow_height), dz = p.z - follow;
        // The follow height moves toward the hero by at most 0.05 a frame and takes over a smaller
        // difference whole, so it does not swing around him.
        const float step = std::fabs(dz) <= 0.050000004f ? dz : (dz > 0.0f ? 0.050000004f : -0.050000004f);
        hero.ledge_follow_height = out(follow + step);
        return true;
    }
    if (state == 26 || state == 27) {
        // Cleared first, so that each early return below leaves the hero standing still on the
        // ledge.
        hero.velocity.x = ps2::kZero;
        hero.velocity.y = ps2::kZero;
        hero.velocity.z = ps2::kZero;
        const HeroAnimQuery q = args.anim().anim_query();
        const float d = ledge_wrap(yaw_of(hero) + side_angle(state));
        ledge_detect(hero, args, q);
        if (hero.ledge_found == 0) return true;
        const native::V3 a = native::in3(hero.ledge_hang_position);
        const float h1 = in(hero.ledge_heading);
        const Ps2Vec kept = hero.position;
        // The hero is moved aside only for the second search and put back before any return. Both
        // results go into the same fields, so the first pair has to be copied out beforehand, and
        // afterwards the fields hold the side sample.
        hero.position.x = out(in(kept.x) + 0.3f * host::cos_f32(d));
        hero.position.y = out(in(kept.y) + 0.3f * host::sin_f32(d));
        ledge_detect(hero, args, q);
        hero.position = kept;
        if (hero.ledge_found == 0) return true;
        const native::V3 b = native::in3(hero.ledge_hang_position);
        const float h2 = in(hero.ledge_heading);
        const float v = ledge_wrap(ledge_wrap(h1 + kPi) - ledge_wrap(h2 + kPi));
        // Where the wall's direction changes by more than 30 degrees between the two samples, the
        // hero does not move round the corner.
        if (std::fabs(v) > 0.52359879f) return true;
        hero.target_heading = out(ledge_wrap(ledge_wrap(h1 + kPi) + v / 2.0f));
        face_target(hero);
        const native::V3 p = native::in3(hero.position);
        // Aims at the midpoint of the two hang points; the horizontal length is then replaced by
        // the speed from the table.
        hero.velocity = {out((a.x + b.x) / 2.0f - p.x), out((a.y + b.y) / 2.0f - p.y), out((a.z + b.z) / 2.0f - p.z),
                         hero.velocity.w};
        const int32_t i = ps2_float_to_int(q.time);
        // A time outside the table takes entry 0, which is zero, so the index stays in range.
        const float speed = i < 0 || i > 23 ? kShimmySpeed[0] : kShimmySpeed[static_cast<size_t>(i)];
        hero.velocity = vec2_set_length(hero.velocity, Ps2Float::from_host(speed / 2.0f));
        return true;
    }
    if (state == 17 || state == 28) {
        const HeroAnimQuery q = args.anim().anim_query();
        // True only on the frame in which the animation passes time 10, so the sound is queued
        // once: with a step of 1, time 10.5 came from 9.5 and qualifies, while 11.5 came from 10.5
        // and does not.
        if (state == 28 && hero.pack_busy == 0 && hero.pack_item == 3 && Ps2Float::from_host(10.0f) < q.time &&
            q.time - q.time_delta <= Ps2Float::from_host(10.0f)) {
            HeroSoundCommand c;
            c.kind = sound_command::kPlayOnce;
            c.sound = 4;
            c.flags = 0;
            hero.sound_commands.push_back(c);
        }
        hero_jump_motion(hero, args, q.time);
        return true;
    }
    // Any other state is left without a new velocity, and the result tells the caller so.
    return false;
}

void hero_ledge_wall_probes(HeroRecord& hero, const HeroFrameArgs& args, const HeroAnimQuery& query) {
    ledge_detect(hero, args, query);
}

}  // namespace qz::game
