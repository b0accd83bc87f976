// The grenadier's throw and its grenade's flight, bounces, rest and burst.
#include "qz-game/src/moby_update/classes/units/zurorad/grenade.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace grh = creature_host;
namespace grpv = grenade_pv;
namespace grst = grenade_state;

// The two limits bring the roll in grenade_fly back by a single turn, so it stays in [-pi, pi).
constexpr float kGrenadePi = 3.14159265f, kGrenadeTwoPi = 6.28318531f;
// Both speeds are distances per tick. The first is the length a velocity is cut to when a contact
// sets a burst state, the second is the limit under which a bounced grenade comes to rest.
constexpr float kGrenadeBurstSpeed = 0.033333335f;
constexpr float kGrenadeRestSpeed = 0.016666668f;

// The grenade's own blast: no radius of its own, the burst request does the hitting.
constexpr ExplosionRecord kGrenadeBlast{0.0f, 0.0f, 3.0f, 1.7f, 4.0f, 1.0f, 7.0f, 7, 10, 20, -1, -1, 1};
constexpr std::array<uint32_t, 4> kGrenadeSmoke{0x2FFFFFFFu, 0x2F00FFFFu, 0x2F007FFFu, 0x2F004FFFu};

// Each call advances the seed in the context, so adding, dropping or reordering a draw changes the
// numbers that later draws give.
float grenade_rand(ServicesContext& ctx, float a, float b) {
    return grh::f(ps2_rand_float(ctx.seed, grh::w(a), grh::w(b)));
}

// The fourth lane is left out of the length, though the velocity carries one.
float length3(const grh::Vec4& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// x, y and z brought to the length (all zero when they have none); w kept.
grh::Vec4 to_length(grh::Vec4 v, float length) {
    const float n = length3(v);
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f, v[3]};
    // A negative length turns the vector round, which grenade_bounce uses to deflect to either
    // side.
    const float k = length / n;
    return {v[0] * k, v[1] * k, v[2] * k, v[3]};
}

HitTemplate grenade_hit(uint64_t grenade, int32_t flags, bool with_direction, const Ps2Vec& direction) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = grenade;
    h.hit_kind = flags;
    h.strength = grh::w(1.0f);
    h.direction = direction;
    // The direction is copied in either way; this flag tells whether it was given.
    h.direction_present = with_direction ? 1 : 0;
    return h;
}

// Picks which of the two burst states a grenade ends in. Thrown grenades carry the small-burst bit
// and get 99; without the bit it is 98.
uint8_t burst_state(const MobyRecord& m) {
    return (m.scene_state & grenade_bits::kSmallBurst) != 0 ? grst::kBurstSmall : grst::kBurstRecord;
}

// The velocity bounced off the surface and made finite.
grh::Vec4 reflected(const MobyArray& t, uint64_t grenade, const Ps2Vec& normal) {
    // Reads the velocity stored at this moment, so call it before writing a new one. During flight
    // that value already includes the tick's gravity.
    const std::array<float, 4> r = vec4_sanitize_ps2(reflect_off_plane_ps2(pvar_read_vec4(t, grenade, grpv::kVelocity), normal));
    return {r[0], r[1], r[2], r[3]};
}

// Runs once, on the update that finds a burst state: event, hits within 1.0, visual, then removal.
void grenade_burst(ServicesContext& ctx, uint64_t grenade) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, grenade);
    collision_query_objects_with(moby_routines(ctx), t, ctx.game, ctx.classes, ctx.collision_world, grh::w(1.0f),
                                 t[grenade].position, 16, 1, grenade, grenade_hit(grenade, 0x810001, false, {}));
    if (t[grenade].state == grst::kBurstRecord)
        explode_at(ctx, kGrenadeBlast, grenade, t[grenade].position, 0);
    else
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, grenade, t[grenade].position, -1);
    // Must come last: the lines above still read the grenade's state and position and name its
    // slot as the source.
    despawn_moby(ctx, grenade);
}

void grenade_smoke(ServicesContext& ctx, uint64_t grenade) {
    // Declared one after another, so the three draws happen in a fixed order; as arguments of one
    // call their order would be unspecified.
    const float a = grenade_rand(ctx, -1.0f, 1.0f), b = grenade_rand(ctx, -1.0f, 1.0f), c = grenade_rand(ctx, -1.0f, 1.0f);
    const float n = host::sqrt_f32(a * a + b * b + c * c);
    // Gives the puff a random direction at 1/60 per tick, with three zero draws giving no motion
    // instead of a division by zero.
    const float k = n == 0.0f ? 0.0f : (1.0f / 60.0f) / n;
    const uint32_t u = rand_next(ctx.seed);
    Type04Params p;
    p.position = ctx.table[grenade].position;
    p.velocity = grh::point(a * k, b * k, c * k, 0.0f);
    // Two bits of the fourth draw pick the colour, so the index stays within 0 to 3.
    p.colour_a = kGrenadeSmoke[(u >> 16) & 3u];
    p.colour_b = 0x4FFFu;
    p.frames = grh::scaled_frames(ctx, 45);
    p.start_size = 50;
    p.growth = 120;
    p.blend_index = 1;
    spawn_particle_type04(ctx, p);
}

// Handles a level hit found by grenade_fly. Without the bounce bit the grenade is only marked to
// burst, which happens on the next update; with it, the velocity is reflected, deflected and
// damped.
void grenade_bounce(ServicesContext& ctx, uint64_t grenade, const CollisionResult& r) {
    MobyArray& t = ctx.table;
    const grh::Vec4 q = grh::vec(r.point);
    if ((t[grenade].scene_state & grenade_bits::kBounces) == 0) {
        t[grenade].state = grst::kBurstRecord;
        t[grenade].position = grh::point(q[0], q[1], q[2], 1.0f);
        grh::set_pvar_vec(t, grenade, grpv::kVelocity, to_length(reflected(t, grenade, r.normal), kGrenadeBurstSpeed));
        return;
    }
    push_moby_event(ctx, 1, 0, grenade);
    // The flight ray runs 0.16 below the grenade's position, so the same height is added back to
    // the hit point. Otherwise the next ray would start beneath the surface.
    t[grenade].position = grh::point(q[0], q[1], q[2] + 0.16f, 1.0f);
    const grh::Vec4 v = reflected(t, grenade, r.normal);
    const grh::Vec4 n = grh::vec(r.normal);
    // The cross product of velocity and normal lies in the surface, at right angles to the travel.
    // A grenade hitting straight along the normal gives zero here, and so gets no sideways push.
    const grh::Vec4 c{v[1] * n[2] - v[2] * n[1], v[2] * n[0] - v[0] * n[2], v[0] * n[1] - v[1] * n[0], 0.0f};
    const float e = grenade_rand(ctx, -0.025000002f, 0.025000002f);
    const grh::Vec4 s = to_length(c, e);
    // Keeps 0.4 of the deflected velocity. With v (0.03, 0, 0.04), an upward normal and e 0.01, s
    // is (0, -0.01, 0) and the result (0.012, -0.004, 0.016), about 0.0204 long: above 1/60, so it
    // flies on.
    const grh::Vec4 out{(v[0] + s[0]) * 0.4f, (v[1] + s[1]) * 0.4f, (v[2] + s[2]) * 0.4f, (v[3] + s[3]) * 0.4f};
    // Saturates so that the count can't wrap to 0, which would bring back the smoke and the
    // thrower's exemption.
    pvar_write_u32(t, grenade, grpv::kBounces, saturating_add(pvar_read_u32(t, grenade, grpv::kBounces), 1u));
    // Every bounce renews the life, so the countdown measures the time since the last one.
    pvar_write_u32(t, grenade, grpv::kLife, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 180)));
    grh::set_pvar_vec(t, grenade, grpv::kVelocity, out);
    if (length3(out) < kGrenadeRestSpeed) {
        t[grenade].state = grst::kResting;
        const int32_t life = grh::scaled_frames(ctx, 120);
        pvar_write_u32(t, grenade, grpv::kLife, wrapping_cast<uint32_t>(life));
        // Spreads 254 over the resting life; a life of 120 gives a step of about 2.117.
        grh::set_pvar_f32(t, grenade, grpv::kFadeStep, 254.0f / static_cast<float>(life));
        grh::set_pvar_vec(t, grenade, grpv::kVelocity, {0.0f, 0.0f, 0.0f, 0.0f});
    }
}

// The life counted down; true when it ran out (it is 0 then).
bool life_ran_out(MobyArray& t, uint64_t grenade, int32_t& left) {
    // Read as signed, so 1, 0 and negative values all count as run out. A life of 2 becomes 1 and
    // returns false; the next call writes 0 and returns true.
    const int32_t life = grh::pvar_i32(t, grenade, grpv::kLife);
    if (life >= 2) {
        left = life - 1;
        pvar_write_u32(t, grenade, grpv::kLife, wrapping_cast<uint32_t>(left));
        return false;
    }
    left = 0;
    pvar_write_u32(t, grenade, grpv::kLife, 0);
    return true;
}

// Moves the grenade one tick, then casts a ray along the step to choose between flying on,
// bouncing and contact. The two hit handlers overwrite the position and velocity stored here.
void grenade_fly(ServicesContext& ctx, uint64_t grenade) {
    MobyArray& t = ctx.table;
    grh::Vec4 v = grh::pvar_vec(t, grenade, grpv::kVelocity);
    // The roll grows by half the distance covered, so the spin slows with the grenade.
    float roll = grh::f(t[grenade].rotation.x) + length3(v) * 0.5f;
    if (!(roll < kGrenadePi)) roll = roll - kGrenadeTwoPi;
    else if (roll < -kGrenadePi) roll = roll + kGrenadeTwoPi;
    t[grenade].rotation.x = grh::w(roll);
    // Zero bounces means the first flight, the only part that trails smoke.
    if (pvar_read_u32(t, grenade, grpv::kBounces) == 0) grenade_smoke(ctx, grenade);
    const grh::Vec4 from = grh::vec(t[grenade].position);
    const grh::Vec4 to{from[0] + v[0], from[1] + v[1], from[2] + v[2], from[3] + v[3]};
    t[grenade].position = grh::words(to);
    // Gravity is taken after the step, so this tick moves at the old velocity and the lowered one
    // serves the hit handlers and the next tick.
    v[2] = v[2] - kGrenadeGravity;
    grh::set_pvar_vec(t, grenade, grpv::kVelocity, v);
    const Ps2Vec a = grh::point(from[0], from[1], from[2] - 0.16f, from[3]);
    const Ps2Vec b = grh::point(to[0], to[1], to[2] - 0.16f, to[3]);
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, a, b, 0, 1, grenade,
                                                 grenade_hit(grenade, 0x810000, true, grh::words(v)));
    if (r.kind == kHitNone) {
        int32_t left = 0;
        // Life is counted only on ticks without a hit. The state set here takes effect on the next
        // update.
        if (life_ran_out(t, grenade, left)) t[grenade].state = burst_state(t[grenade]);
    } else if (r.kind == kHitLevel) {
        grenade_bounce(ctx, grenade, r);
    } else {
        // Whatever is neither a miss nor a level hit is passed on as a moby, so the thrower test
        // applies to it.
        grenade_contact(ctx, grenade, {kHitMoby, r.moby_index, r.point, r.normal});
    }
}

// Counts down the resting life and starts a flash at the scaled marks of 60, 40 and 20 frames
// left. When the life ends, the burst follows on the next update.
void grenade_rest(ServicesContext& ctx, uint64_t grenade) {
    MobyArray& t = ctx.table;
    int32_t left = 0;
    if (life_ran_out(t, grenade, left)) {
        t[grenade].state = grst::kBurstSmall;
    } else if (left == grh::scaled_frames(ctx, 60) || left == grh::scaled_frames(ctx, 40) ||
               left == grh::scaled_frames(ctx, 20)) {
        pvar_write_u8(t, grenade, grpv::kFlashValue, 250);
        creature_flash_start(ctx, grenade, grpv::kFlash);
    }
    // Runs on every resting update, as a flash started above needs later ticks to progress.
    creature_flash_tick(ctx, grenade, grpv::kFlash);
}

}  // namespace

GrenadeLaunch grenade_launch(Ps2Float frame_time_factor, float x, float y, float z, float tx, float ty, float tw,
                             const Ps2Vec& hand) {
    // The flight is timed so that the full horizontal distance to the target would take s ticks; a
    // factor of 1 gives 90.
    const float s = grh::f(ps2_mul(frame_time_factor, grh::w(90.0f)));
    float dx = tx - x, dy = ty - y;
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    const float speed = d / s;
    // The aim point lies 2 short of the target, at a reach held between 3 and 10. A distance of 6
    // gives 4, and 15 gives 10; at 3 or less the target itself is the aim point.
    float reach = d - 2.0f;
    if (reach < 3.0f) reach = 3.0f;
    if (reach > 10.0f) reach = 10.0f;
    if (d > reach) {
        const float k = reach / d;
        dx = dx * k, dy = dy * k;
    }
    GrenadeLaunch l;
    l.aim_x = x + dx, l.aim_y = y + dy;
    const grh::Vec4 h = grh::vec(hand);
    // The horizontal velocity points from the hand to the target, while the flight time below is
    // measured from the hand to the aim point.
    l.vx = tx - h[0], l.vy = ty - h[1];
    const float hv = host::sqrt_f32(l.vx * l.vx + l.vy * l.vy);
    if (hv != 0.0f) {
        const float k = speed / hv;
        l.vx = l.vx * k, l.vy = l.vy * k;
    }
    const float ax = l.aim_x - h[0], ay = l.aim_y - h[1];
    float ticks = host::sqrt_f32(ax * ax + ay * ay) / speed;
    // A target straight below the grenadier gives no speed: no flight time.
    if (!std::isfinite(ticks)) ticks = 0.0f;
    l.flight_ticks = ticks;
    // Solves the arc for a landing at height z after the flight time. With the hand 1 above z and
    // 60 ticks, gravity accounts for a 7.5 drop, so vz is (7.5 - 1) / 60, about 0.108.
    l.vz = ticks == 0.0f ? 0.0f : -((h[2] - z) + (-kGrenadeGravity * ticks * ticks * 0.5f)) / ticks;
    l.vw = tw - h[3];
    return l;
}

// Called on each update of the throw state: it keeps turning toward the target, releases one
// grenade at the release frame and otherwise waits for the sequence's end.
void grenadier_throw(ServicesContext& ctx, uint64_t moby, const GrenadierSense& sense) {
    MobyArray& t = ctx.table;
    const grh::Vec4 p = grh::vec(t[moby].position);
    moby_turn_damped(ctx, moby, creature_angle_to(p[0], p[1], sense.x, sense.y), 0.02f, 0.3f, 0.2f,
                     grenadier_pv::kTurnSpeed);
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[moby].class_id);
    const formats::MobyAnimState& anim = t[moby].anim;
    // The sequence must have settled and the frame must equal 19 exactly; a frame that steps past
    // 19 releases nothing.
    if (anim.current_sequence == anim.target_sequence && cls != nullptr && anim_frame_of(*cls, anim) == 19.0f) {
        const HostVec4 hv = moby_joint_world(ctx, moby, 9);
        const Ps2Vec hand = grh::point(hv[0], hv[1], hv[2], hv[3]);
        const GrenadeLaunch l = grenade_launch(ctx.game.frame_time_factor, p[0], p[1], p[2], sense.x, sense.y, sense.w, hand);
        const SlotSpawn s = spawn_moby(ctx, kGrenadeClass);
        if (!s.taken) {
            // With no slot free the throw is given up, and all ones mark that there is no last
            // grenade.
            pvar_write_u32(t, moby, grenadier_pv::kLastGrenade, 0xFFFFFFFFu);
            return;
        }
        const uint64_t g = s.slot;
        pvar_extend(t, g, kGrenadeBlock);
        MobyRecord& m = t[g];
        m.spawn_mark = 255;
        m.activation_distance = 255;  // the 16-bit word 511 with the always-active byte
        m.always_active = 1;
        m.state = grst::kFlying;
        // Stored as slot plus one so that 0 can mean no thrower; grenade_contact takes the one off
        // again.
        pvar_write_u32(t, g, grpv::kOwner, narrow<uint32_t>(moby + 1));
        pvar_write_u32(t, g, grpv::kLife, wrapping_cast<uint32_t>(grh::scaled_frames(ctx, 300)));
        grh::set_pvar_f32(t, g, grpv::kScale, 1.0f);
        pvar_write_u32(t, g, grpv::kBounces, 0);
        m.position = hand;
        grh::set_pvar_vec(t, g, grpv::kVelocity, {l.vx, l.vy, l.vz, l.vw});
        m.rotation.x = grh::w(grenade_rand(ctx, -180.0f, 180.0f) * 0.017453292f);
        m.rotation.z = grh::w(creature_angle_of(l.vx, l.vy) + 1.5707964f);
        // Comes after the position is set, since the grid entry has to match where the grenade now
        // is.
        moby_refresh_grid(ctx.game, t, ctx.classes, g);
        pvar_write_u32(t, moby, grenadier_pv::kLastGrenade, narrow<uint32_t>(g));
        const int32_t life = grh::scaled_frames(ctx, 180), flash = grh::scaled_frames(ctx, 10);
        // Replaces the 300-frame life written above, and the same count becomes the thrower's
        // countdown.
        pvar_write_u32(t, g, grpv::kLife, wrapping_cast<uint32_t>(life));
        pvar_write_u16(t, g, grpv::kFlashRise, wrapping_cast<uint16_t>(flash));
        pvar_write_u16(t, g, grpv::kFlashFall, wrapping_cast<uint16_t>(flash));
        t[g].state = grst::kFlying;
        // Both bits go into scene_state, where the flight and burst code reads them: this grenade
        // bounces off the level and ends with the small visual.
        t[g].scene_state = static_cast<uint8_t>(t[g].scene_state | grenade_bits::kBounces | grenade_bits::kSmallBurst);
        pvar_write_u32(t, moby, grenadier_pv::kThrowCountdown, wrapping_cast<uint32_t>(life));
        return;
    }
    if (moby_anim_flag1(t, moby) != 0) grenadier_back_to_cover(ctx, moby, 3);
}

// Reached from the update's probe and from the flight ray. An ignored contact returns before
// anything is changed.
void grenade_contact(ServicesContext& ctx, uint64_t grenade, const GrenadeContact& contact) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, grenade, grpv::kBounces) == 0) {
        const uint32_t owner = pvar_read_u32(t, grenade, grpv::kOwner);
        // A grenade leaves from the hand, close to its thrower, and would otherwise burst there.
        // Slot 12 is stored as 13, so a contact with moby 12 is ignored until the first bounce.
        if (contact.kind == kHitMoby && owner != 0 && contact.moby == uint64_t{owner} - 1) return;
        if (contact.kind != kHitMoby && owner == 0) return;
    }
    t[grenade].state = burst_state(t[grenade]);
    const grh::Vec4 q = grh::vec(contact.point);
    t[grenade].position = grh::point(q[0], q[1], q[2], 1.0f);
    grh::Vec4 v = grh::vec(reflect_off_plane_ps2(pvar_read_vec4(t, grenade, grpv::kVelocity), contact.normal));
    // Each lane is made finite before the length is taken, so one bad value can't spoil the whole
    // velocity.
    for (float& lane : v) lane = grh::finite_or_limit(lane);
    grh::set_pvar_vec(t, grenade, grpv::kVelocity, to_length(v, kGrenadeBurstSpeed));
}

// Probes for mobies around the grenade first, then acts on the state, so a contact found by the
// probe bursts within the same update.
void zurorad_grenade_update(ServicesContext& ctx, uint64_t grenade) {
    MobyArray& t = ctx.table;
    pvar_extend(t, grenade, kGrenadeBlock);
    // The exempt state skips the probe and matches no case below, leaving only the shadow.
    if (t[grenade].state != grst::kExempt) {
        const CollisionResult r = collision_probe_ctx(ctx, t[grenade].position, grh::w(0.5f), 17, 1, grenade);
        if (r.kind == kHitMoby) grenade_contact(ctx, grenade, {kHitMoby, r.moby_index, r.point, r.normal});
    }
    switch (t[grenade].state) {
        case grst::kBurstRecord:
        // Returns at once because the grenade has been despawned and must not get a shadow.
        case grst::kBurstSmall: grenade_burst(ctx, grenade); return;
        case grst::kFlying: grenade_fly(ctx, grenade); break;
        case grst::kResting: grenade_rest(ctx, grenade); break;
        default: break;
    }
    moby_blob_shadow(ctx, 0.2f, grenade);
}

}  // namespace qz::game
