// Movement integration: the carry of a mover the hero stands on or hangs
// from, the speed limit, the position update, the two collision passes with
// the ground probe and snap, and the derived motion values.
#include "qz-game/src/hero/physics/integrate.hpp"

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/physics/collision.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/mover.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

using formats::vec3_length;
using formats::vec3_set_length;
using formats::vec2_length;

namespace {

// Set while ride_anchor holds a point in the mover's local space; when hanging, ride_ledge_anchor
// is filled along with it.
constexpr uint32_t kAnchorPoint = 0x1;
// Set while ride_anchor_angles holds the hero's angles in the mover's local space. It is managed
// apart from kAnchorPoint, so either may be set alone.
constexpr uint32_t kAnchorAngles = 0x2;

native::V3 v3(const HeroVec3& v) { return native::in3(v); }
HeroVec3 h3(const native::V3& v) { return {native::out(v.x), native::out(v.y), native::out(v.z)}; }
float vlen(const native::V3& v) { return host::sqrt_f32(native::dot(v, v)); }

// Takes off or adds one turn at most, which is enough for a heading within pi plus a half turn:
// 3.5 becomes about -2.783.
float wrap_native(float a) {
    if (a > 3.14159265f) return a - 6.2831853f;
    if (a < -3.14159265f) return a + 6.2831853f;
    return a;
}

// Computes how far the mover takes the hero in this step and adds it to extra_displacement. A d of
// zero means he is on the mover or hangs from it; otherwise d is his airborne count and the last
// carry fades out. yaw0 is the heading before the call, needed for the yaw change. Without a view
// or a matching mover nothing is changed.
void mover_follow(HeroRecord& hero, const HeroTickContext& ctx, float d, Ps2Float yaw0) {
    if (!ctx.view) return;
    const std::optional<MoverRecord> found = tick_mover_lookup(*ctx.view, hero.ride_mover);
    if (!found) return;
    const MoverRecord& m = *found;
    const uint8_t step = tick_mover_step(*ctx.view);
    const HeroVec3 p = {formats::ps2_to_ieee(hero.position.x), formats::ps2_to_ieee(hero.position.y),
                        formats::ps2_to_ieee(hero.position.z)};
    const HeroVec3 angles = {formats::ps2_to_ieee(hero.rotation.x), formats::ps2_to_ieee(hero.rotation.y),
                             formats::ps2_to_ieee(hero.rotation.z)};
    const bool hanging = hero.state == 24 || hero.state == 25;
    // The velocity must be exactly zero. Only then is the hero pinned to one local point, which
    // avoids a drift built up from repeated small moves.
    const bool still = hero.airborne_frames == 0 &&
                       (hero.state_kind == hero_kind::kIdle || hero.state_kind == hero_kind::kCrouch) &&
                       vec3_length(hero.velocity).is_zero();

    // 1. The anchor point.
    auto ledge_anchors = [&] {
        // The grab point lies 0.45 behind the hang position, opposite to ledge_heading, and 1.43
        // above it. The hanging branch of the carry applies the reverse offsets, so these
        // constants must change together.
        const float h = wrap_native(native::in(hero.ledge_heading) + 3.14159265f);
        const native::V3 hang = v3(hero.ledge_hang_position);
        const native::V3 grab{hang.x + 0.45f * host::cos_f32(h), hang.y + 0.45f * host::sin_f32(h), hang.z + 1.43f};
        hero.ride_anchor = mover_world_to_local(m, hero.ledge_hang_position, angles).point;
        const MoverPose moved = mover_rigid_move(m, h3(grab), angles);
        hero.ride_ledge_anchor = mover_world_to_local(m, moved.point, angles).point;
        hero.ride_flags |= kAnchorPoint;
    };
    if (still) {
        // An anchor that is already set is kept, since taking it again on each call would let
        // errors add up. Mover flag 0x4 anchors the current position; without it the position
        // after the mover's rigid move is used.
        if (hero.fence_push_frames == 0 && (hero.ride_flags & kAnchorPoint) == 0) {
            const HeroVec3 q = (m.flags & 0x4) != 0 ? p : mover_rigid_move(m, p, angles).point;
            hero.ride_anchor = mover_world_to_local(m, q, angles).point;
            hero.ride_flags |= kAnchorPoint;
        } else if (hero.fence_push_frames != 0) {
            // A fence push moves the hero on purpose, so the anchor is dropped and taken again
            // where he stands once the push is over.
            hero.ride_flags &= ~kAnchorPoint;
        }
    } else if (!hanging) {
        hero.ride_flags &= ~kAnchorPoint;
    } else if ((hero.ride_flags & kAnchorPoint) == 0) {
        ledge_anchors();
    }

    // 2. The anchor angles.
    if (hero.state_kind == hero_kind::kIdle || hero.state_kind == hero_kind::kCrouch) {
        // Turning on the spot releases the angles so that the mover does not pull the heading
        // back; the point anchor may remain.
        if (hero.airborne_frames != 0 || !hero.yaw_speed.is_zero()) {
            hero.ride_flags &= ~kAnchorAngles;
        } else if ((hero.ride_flags & kAnchorAngles) == 0) {
            hero.ride_anchor_angles = mover_world_to_local(m, p, angles).angles;
            hero.ride_flags |= kAnchorAngles;
        }
    } else {
        hero.ride_flags &= ~kAnchorAngles;
    }

    // 3. The carry.
    native::V3 c{};
    const bool rotates = !(m.frame_rotation[0].is_zero() && m.frame_rotation[1].is_zero() &&
                           m.frame_rotation[2].is_zero());
    if (d != 0.0f) {
        // The faded carry is written back to ride_carry below, so the next call shrinks it further
        // and by a larger d. Mover flag 0x2 keeps it at full strength.
        c = native::in3(hero.ride_carry);
        if ((m.flags & 0x2) == 0) {
            // The vertical part fades faster: a d of 6 takes about 0.0417 off z but only about
            // 0.0033 off the horizontal length. Both stop at zero instead of changing sign.
            const float dz = d / 144.0f;
            if (c.z > 0.0f)
                c.z = c.z - dz < 0.0f ? 0.0f : c.z - dz;
            else if (c.z < 0.0f)
                c.z = c.z + dz > 0.0f ? 0.0f : c.z + dz;
            const float hl = host::sqrt_f32(c.x * c.x + c.y * c.y);
            if (hl != 0.0f) {
                const float shorter = hl - d / 1800.0f < 0.0f ? 0.0f : hl - d / 1800.0f;
                // Scaling x and y by one ratio keeps the horizontal direction; the test above
                // keeps a zero length out of the division.
                c.x = c.x * (shorter / hl);
                c.y = c.y * (shorter / hl);
            }
        }
    } else if ((hero.ride_flags & (kAnchorPoint | kAnchorAngles)) == 0) {
        const MoverPose moved = mover_rigid_move(m, p, angles);
        // The heading is taken over only from a mover that rotates, so a purely translating one
        // leaves rotation.z exactly as it was.
        if (rotates) hero.rotation.z = moved.angles[2];
        c = v3(moved.point) - v3(p);
    } else {
        const MoverPose moved = mover_rigid_move(m, p, angles);
        MoverPose anchor{hero.ride_anchor, hero.ride_anchor_angles};
        const MoverPose a = mover_local_to_world(m, step, anchor);
        // mover_local_to_world receives the anchor as a modifiable variable, so its result is
        // stored back. The ledge pose built next relies on the angles already being stored.
        hero.ride_anchor = anchor.point;
        hero.ride_anchor_angles = anchor.angles;
        MoverPose ledge{hero.ride_ledge_anchor, hero.ride_anchor_angles};
        const MoverPose l = mover_local_to_world(m, step, ledge);
        hero.ride_ledge_anchor = ledge.point;
        if ((hero.ride_flags & kAnchorAngles) != 0)
            hero.rotation.z = l.angles[2];
        else if (rotates)
            hero.rotation.z = moved.angles[2];
        if ((hero.ride_flags & kAnchorPoint) == 0) {
            c = v3(moved.point) - v3(p);
        } else if (hanging) {
            c = v3(moved.point) - v3(p);
            const float k = native::in(hero.ledge_heading);
            const native::V3 lp = v3(l.point);
            // Rebuilds the hang position from the moved ledge point, still with the heading from
            // before this step. The new heading is then the direction from the ledge point to the
            // moved hang anchor.
            hero.ledge_hang_position = h3(native::V3{lp.x + 0.45f * host::cos_f32(k), lp.y + 0.45f * host::sin_f32(k),
                                             lp.z - 1.43f});
            const native::V3 ap = v3(a.point);
            hero.ledge_heading = native::out(host::atan2_f32(ap.y - lp.y, ap.x - lp.x));
        } else {
            c = v3(a.point) - v3(p);
            const float cl = vlen(c);
            // So small an offset is written straight to the position and the carry cleared. The
            // same 0.0001 is the limit above which hero_integrate runs its second pass, so resting
            // on a mover does not start one by itself.
            if (cl < 0.0001f) {
                hero.position.x = a.point[0];
                hero.position.y = a.point[1];
                hero.position.z = a.point[2];
                c = {};
            } else if (cl > 2.0f) {
                // An offset of more than 2 units is not treated as a carry: both anchors are
                // dropped and the hero stays where he is.
                hero.ride_flags &= ~(kAnchorPoint | kAnchorAngles);
                c = {};
            }
            const native::V3 hang = v3(hero.ledge_hang_position) + c;
            hero.ledge_hang_position = h3(hang);
            // extra_displacement_applied still holds what the previous hero_integrate achieved. A
            // carry of 0.3 against 0.05 achieved differs by 0.25, so the hero was held back and
            // the anchor is released rather than pulling him on.
            if (vlen(c - native::in3(hero.extra_displacement_applied)) > 0.1f) hero.ride_flags &= ~kAnchorPoint;
        }
    }
    const HeroVec3 carry = h3(c);
    // Kept for the steps after he leaves the mover, when the fading starts from this value.
    hero.ride_carry = {carry[0], carry[1], carry[2], ps2::kZero};

    // 4. Into the extra displacement, with the yaw change in its w.
    hero.extra_displacement.x = hero.extra_displacement.x + carry[0];
    hero.extra_displacement.y = hero.extra_displacement.y + carry[1];
    hero.extra_displacement.z = hero.extra_displacement.z + carry[2];
    hero.extra_displacement.w = hero_wrap_angle(hero.rotation.z - yaw0);
}

void speed_limit(HeroRecord& hero, const HeroTickContext& ctx) {
    // Keeps one step shorter than the collision radius, so the hero does not pass a surface
    // between two collision tests. A radius of 0.5 allows 0.48.
    const Ps2Float r = hero.collision_radius - Ps2Float::from_host(0.02f);
    const bool clamp_state = hero.state == 34 || hero.state == 20;
    // While no_collide_frames runs the cap does not apply, but states 34 and 20 go on to the limit
    // on falling below.
    if (hero.no_collide_frames != 0 && !clamp_state) return;
    if (clamp_state) {
        if (hero.no_collide_frames == 0 && r < vec2_length(hero.velocity.x, hero.velocity.y))
            hero.velocity = vec3_set_length(hero.velocity, r);
        // ground_distance comes from the previous probe. With 0.3 left to the ground a fall of 0.5
        // is cut to 0.3, and at or below the ground the vertical speed becomes zero.
        if (hero.velocity.z < -hero.ground_distance)
            hero.velocity.z = hero.ground_distance > ps2::kZero ? -hero.ground_distance : ps2::kZero;
        return;
    }
    if (hero.state_kind == hero_kind::kHoverboard) {
        if (!ctx.world) return;
        const Ps2Vec& p = hero.position;
        const Ps2Vec& v = hero.velocity;
        // On the hoverboard the speed is cut only if something lies ahead, so open ground leaves
        // it unlimited here. The end is raised by a half, which tilts the segment away from the
        // ground.
        const Ps2Vec end{p.x + v.x, p.y + v.y, (p.z + v.z) + ps2::kHalf, ps2::kZero};
        const CollisionResult hit = collision_query_segment(ctx.world->level, ctx.query, p, end, 2, 0, 0);
        bool wall = hit.kind == kHitLevel;
        if (hit.kind == kHitMoby) {
            const std::optional<uint16_t> cls = moby_table_lookup(ctx, hit.moby_index);
            // Of the mobys only these two classes count as a wall; other hits do not slow the
            // board.
            wall = cls && (*cls == 502 || *cls == 1439);
        }
        if (wall && r < vec2_length(v.x, v.y)) {
            // v refers to the velocity being changed, so the shortened vector is computed in full
            // before either component is written.
            const Ps2Vec flat = vec2_set_length(v, r);
            hero.velocity.x = flat.x;
            hero.velocity.y = flat.y;
        }
        return;
    }
    if (r < vec3_length(hero.velocity)) hero.velocity = vec3_set_length(hero.velocity, r);
}

Ps2Vec unit(const Ps2Vec& v) { return vec3_set_length(v, ps2::kOne); }
Ps2Float positive(Ps2Float x) { return x > ps2::kZero ? x : ps2::kZero; }

// Reduces the wanted velocity v to the part that the real displacement d bears out, keeping the
// direction of v. With v = (0.2, 0, 0) and d = (0.1, 0.1, 0) the projection is about 0.141, so the
// result is (0.141, 0, 0). A displacement against v gives zero.
void derived_values(HeroRecord& hero, const Ps2Vec& d, const Ps2Vec& v) {
    const Ps2Vec dv{d.x, d.y, d.z, ps2::kZero};
    const Ps2Vec vv{v.x, v.y, v.z, v.w};
    hero.effective_velocity = vec3_set_length(vv, positive(formats::ps2_dot3(unit(dv), vv)));
    const Ps2Vec vxy{v.x, v.y, ps2::kZero, v.w};
    hero.effective_velocity_xy =
        vec3_set_length(vxy, positive(formats::ps2_dot3(unit(Ps2Vec{d.x, d.y, ps2::kZero, ps2::kZero}), vxy)));
    const Ps2Vec vz{ps2::kZero, ps2::kZero, v.z, v.w};
    hero.effective_velocity_z =
        vec3_set_length(vz, positive(formats::ps2_dot3(unit(Ps2Vec{ps2::kZero, ps2::kZero, d.z, ps2::kZero}), vz)));
    hero.frame_speed = vec3_length(hero.effective_velocity);
    hero.along_speed_xy = vec2_length(hero.effective_velocity.x, hero.effective_velocity.y);
    const formats::Ps2SinCos yaw = formats::ps2_sincos(hero.rotation.z);
    // Measured along the heading, and motion backwards counts as zero.
    hero.forward_speed =
        positive(formats::ps2_dot3(hero.effective_velocity, Ps2Vec{yaw.cos, yaw.sin, ps2::kZero, ps2::kZero}));
}

Ps2Vec moved_since(const HeroRecord& hero, const Ps2Vec& p0) {
    return {hero.position.x - p0.x, hero.position.y - p0.y, hero.position.z - p0.z, hero.position.w};
}

}  // namespace

// Acts only on a grounded hero who is below the surface. The separate zero test also turns away a
// negative zero, whose sign bit alone could pass for negative.
void hero_ground_snap_oriented(HeroRecord& hero) {
    if (hero.airborne_frames != 0 || !hero.ground_distance.negative() || hero.ground_distance.is_zero()) return;
    const native::V3 v = native::in3(hero.velocity);
    const native::V3 n = native::in3(hero.ground_normal);
    const native::V3 p = native::in3(hero.position);
    const native::V3 g = native::in3(hero.ground_point);
    native::V3 next = p;
    // The hero goes straight to the ground point when he is deeper than his speed into the surface
    // explains: a distance of -0.3 with -0.1 along the normal snaps at once, while -0.05 with -0.2
    // is eased out.
    if (native::in(hero.ground_distance) < native::dot(v, n) + 0.0001f) {
        next = g;
    } else {
        const native::V3 to = g - p;
        const float dist = vlen(to);
        if (dist != 0.0f) {
            // Depths below 0.05 are closed in full, those below 0.21 by 0.05 and greater ones by
            // half: 0.12 moves 0.05 and 0.3 moves 0.15.
            const float step = dist < 0.21f ? (dist < 0.05f ? dist : 0.05f) : dist * 0.5f;
            next = p + to * (step / dist);
        }
    }
    hero.position.x = native::out(next.x);
    hero.position.y = native::out(next.y);
    hero.position.z = native::out(next.z);
}

// Lifts a grounded hero who is below ground_height, at once or gradually. It reads collided,
// collision_point and frame_displacement, so the collision pass, the probe and the displacement
// must be up to date first.
void hero_ground_snap(HeroRecord& hero) {
    if (hero.gravity_mode != 0) {
        hero_ground_snap_oriented(hero);
        return;
    }
    if (hero.airborne_frames != 0 || !(hero.position.z < hero.ground_height)) {
        // ground_snap_speed carries over between gradual steps, so it is cleared once the hero is
        // no longer below the ground.
        hero.ground_snap_speed = ps2::kZero;
        return;
    }
    const Ps2Float pen = hero.ground_height - hero.position.z;
    bool smooth = false;  // the shallow case that reaches the smooth snap
    // A depth within this step's vertical speed plus 0.01 is ordinary landing and is corrected at
    // once, unless a collision point lies within half a radius of the hero horizontally; then he
    // is eased up.
    if (pen < formats::ps2_abs(hero.velocity.z) + Ps2Float::from_host(0.01f)) {
        if (hero.collided == 0) {
            hero.position.z = hero.ground_height;
            return;
        }
        const Ps2Vec cp{hero.collision_point.x, hero.collision_point.y, ps2::kZero, ps2::kZero};
        if (formats::vec_distance_xy(cp, hero.position) > hero.collision_radius * ps2::kHalf) {
            hero.position.z = hero.ground_height;
            return;
        }
        smooth = true;
    } else if (hero.frame_displacement.z < ps2::kZero) {
        // For a deeper position the downward movement is undone first, but not past the ground. At
        // 9.7 with ground at 10 and a displacement of -0.2 he goes to 9.9, and the approach below
        // takes over from there.
        hero.position.z = hero.position.z - hero.frame_displacement.z;
        if (hero.position.z > hero.ground_height) hero.position.z = hero.ground_height;
    }
    (void)smooth;
    {
        const Ps2Float step = Ps2Float::from_host(0.01666667f) + Ps2Float::from_host(0.01666667f);
        smooth_approach_ps2(hero.ground_height, Ps2Float::from_host(0.057f), Ps2Float::from_host(0.3f), step,
                            hero.position.z, hero.ground_snap_speed);
    }
}

// Advances the hero by one step. The order matters: the carry and the speed limit use the last
// probe's results, the position is then moved, and the collision and the new probe follow.
void hero_integrate(HeroRecord& hero, const HeroTickContext& ctx) {
    // Read before mover_follow may turn the hero, as the yaw change is measured from here.
    const Ps2Float yaw0 = hero.rotation.z;
    // 1. The mover.
    bool follow = true;
    float d = 0.0f;
    if (hero.airborne_frames == 0) {
        if (hero.ground_hit_kind == 0) {
            hero.riding = 0;
            hero.ride_flags &= ~(kAnchorPoint | kAnchorAngles);
            follow = false;
        } else {
            // The anchor point is in the local space of one mover, so it loses its meaning as soon
            // as another one is ridden.
            if (hero.riding != 1 || hero.ride_mover != hero.ground_hit_moby) hero.ride_flags &= ~kAnchorPoint;
            hero.riding = 1;
            hero.ride_mover = hero.ground_hit_moby;
        }
    } else if ((hero.state == 28 || hero.state_kind == hero_kind::kLedge) && hero.ledge_hit_kind != 0) {
        hero.riding = 1;
        // Although airborne_frames is not zero here, d stays zero, so a hero on a moving ledge
        // gets the full carry and not the fading one.
        hero.ride_mover = hero.ledge_hit_moby;
    } else if (hero.riding == 0) {
        hero.ride_flags &= ~(kAnchorPoint | kAnchorAngles);
        follow = false;
    } else {
        // He rode a mover and has left it; the count is non-zero in this branch, which is what
        // selects fading in mover_follow.
        d = static_cast<float>(hero.airborne_frames);
    }
    // 2. The carry.
    if (follow) mover_follow(hero, ctx, d, yaw0);
    // 3. The speed limit.
    speed_limit(hero, ctx);
    // 4. The position.
    const Ps2Vec p0 = hero.position;
    hero.position.x = hero.position.x + hero.velocity.x;
    hero.position.y = hero.position.y + hero.velocity.y;
    hero.position.z = hero.position.z + hero.velocity.z;
    hero.position.x = hero.position.x + hero.external_displacement.x;
    hero.position.y = hero.position.y + hero.external_displacement.y;
    hero.position.z = hero.position.z + hero.external_displacement.z;
    // Cleared once applied, so a push from elsewhere acts for a single step.
    hero.external_displacement = {};
    hero.collision_hit_kind = 0;
    hero.collided = 0;
    // 5. The collision passes, with the derived values between them.
    const Ps2Vec extra{hero.extra_displacement.x, hero.extra_displacement.y, hero.extra_displacement.z, ps2::kZero};
    // A smaller extra displacement is not applied, and its x, y and z are left in the field.
    const bool second_pass = vec3_length(extra) > Ps2Float::from_host(0.0001f);
    if (!second_pass) {
        hero_collide(hero, ctx);
        hero_ground_probe(hero, ctx);
        hero.frame_displacement = moved_since(hero, p0);
        hero_ground_snap(hero);
    } else {
        // With a carry pending, only the hero's own motion has been applied so far. derived_values
        // then sees his speed without the mover's share, and the collision waits until the carry
        // has been added.
        hero_ground_probe(hero, ctx);
    }
    derived_values(hero, moved_since(hero, p0), hero.velocity);
    if (second_pass) {
        const Ps2Vec q0 = hero.position;
        hero.position.x = hero.position.x + hero.extra_displacement.x;
        hero.position.y = hero.position.y + hero.extra_displacement.y;
        hero.position.z = hero.position.z + hero.extra_displacement.z;
        hero.extra_displacement.x = ps2::kZero;
        hero.extra_displacement.y = ps2::kZero;
        hero.extra_displacement.z = ps2::kZero;
        hero_collide(hero, ctx);
        hero_ground_probe(hero, ctx);
        hero.frame_displacement = moved_since(hero, p0);
        hero_ground_snap(hero);
        // Measures what was left of the carry after the collision and the snap; mover_follow
        // compares it with the next carry to notice a blocked hero.
        hero.extra_displacement_applied = moved_since(hero, q0);
    } else {
        hero.extra_displacement_applied = {};
    }
    hero.extra_displacement.w = ps2::kZero;
    hero.frame_displacement = moved_since(hero, p0);
    // 6. The slope factor and the speed cap.
    hero.slope_factor = ps2::kZero;
    // Height change against horizontal speed, held within half either way: 0.06 over 0.2 gives
    // 0.3, while 0.15 over 0.2 is cut to 0.5. The threshold keeps a near-zero speed out of the
    // division.
    if (hero.along_speed_xy > Ps2Float::from_host(0.004f)) {
        Ps2Float s = hero.frame_displacement.z / hero.along_speed_xy;
        if (s > ps2::kHalf) s = ps2::kHalf;
        if (s < -ps2::kHalf) s = -ps2::kHalf;
        hero.slope_factor = s;
    }
    // The cap is about 0.8667. A frame_speed of 1.3 scales the reported displacement by about
    // 0.667; the position itself is not changed.
    const Ps2Float cap = Ps2Float::from_bits(0x3F5DDDDEu);
    if (hero.frame_speed > cap) {
        hero.frame_displacement = formats::ps2_vec_scale(hero.frame_displacement, cap / hero.frame_speed);
        hero.frame_speed = cap;
    }
}

}  // namespace qz::game
