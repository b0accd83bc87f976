// The level-5 jet platform (see jet_platform.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/jet_platform.hpp"

#include <array>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type48.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace jpp = jet_platform_pvar;
using host_words::f;
using host_words::h;

// Shoots a platform up on a column of particles, lets it bob for a set time and drops it back
// home. The state byte is 0 for setup and then goes round 1 rest, 2 rise, 3 hover and 4 fall. One
// countdown serves as both the wait at rest and the hover time, and one vertical speed carries
// over from launch to hover to fall. The sound runs before the state step; the push on the hero,
// the ride record and the companion come after it, because they need the position the step has
// left.
constexpr float kJetNear = 24.0f;
constexpr float kJetGravity = 0.0027777778f;
constexpr float kJetBobRate = 0.00138889f;
constexpr float kJetBobTop = 0.33333334f;
constexpr float kJetTiltTop = 0.104719765f;
constexpr float kJetColumnSpacing = 0.8f;
constexpr uint32_t kJetColour = 0x40FF7874u;
constexpr uint32_t kJetSprayEndColour = 0x10FF7874u;
constexpr uint16_t kJetHidden = 0x0001;
// A column is bounded by its heights; this only stops a runaway count when a
// height is not finite.
constexpr uint32_t kJetColumnMost = 1u << 16;

float jet_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void jet_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t jet_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
int32_t jet_scaled(const ServicesContext& ctx, int32_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}
// A frame count times the frame-time factor, console multiply, the product
// converted saturating (a NaN word gives 0).
int32_t jet_frame_product(const ServicesContext& ctx, Ps2Float frames) {
    return saturating_cast<int32_t>(formats::ps2_mul(frames, ctx.game.frame_time_factor).to_host());
}
// The draw is in degrees a second, and the two factors turn it into radians a tick at 60 ticks a
// second. A draw of 90 gives about 0.0262.
float jet_wobble_step(ServicesContext& ctx) {
    return h(ps2_rand_signed(ctx.seed, f(70.0f), f(120.0f))) * 0.017453292f * 0.016666668f;
}
// Height is left out, so a hero far above or below can still count as near.
float jet_flat_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The countdown's step: true (and the countdown 0) when it launches, that is
// when it was 1 or less.
bool jet_countdown_ends(MobyArray& t, uint64_t slot) {
    const int32_t c = jet_i32(t, slot, jpp::kCountdown);
    // A countdown of 120 ends on the 120th call. Zero or a negative count ends on the first, so a
    // hover time of 0 still gives one hover tick.
    if (c <= 1) {
        pvar_write_u32(t, slot, jpp::kCountdown, 0);
        return true;
    }
    pvar_write_u32(t, slot, jpp::kCountdown, wrapping_cast<uint32_t>(c - 1));
    return false;
}

void jet_add_velocity(MobyArray& t, uint64_t slot) {
    const Ps2Vec v = pvar_read_vec4(t, slot, jpp::kVelocity);
    Ps2Vec& p = t[slot].position;
    p = {f(h(p.x) + h(v.x)), f(h(p.y) + h(v.y)), f(h(p.z) + h(v.z)), f(h(p.w) + h(v.w))};
    // The position has already moved by the old speed; gravity changes only the next tick's move.
    jet_put(t, slot, jpp::kVertical, h(v.z) - kJetGravity);
}

void jet_flight_sound(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = jet_i32(t, slot, jpp::kVoice);
    // Without a sound object the stored handle alone decides, and -1 means that nothing plays.
    const bool plays = ctx.sound != nullptr
                           ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))
                           : voice != -1;
    if (t[slot].state >= 2 && !plays) {
        // The state is read before this tick's step, so the sound starts on the tick after launch.
        // While the platform is in flight, a voice it no longer owns is replaced by a new one
        // here.
        pvar_write_u32(t, slot, jpp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, slot)));
    } else if (t[slot].state < 2 && plays) {
        if (ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
        pvar_write_u32(t, slot, jpp::kVoice, 0xFFFFFFFFu);
    }
}

// Twenty spray particles in a ring of 0.75; the three lives drawn once.
void jet_spray(ServicesContext& ctx, uint64_t slot) {
    const Ps2Float l1 = ps2_rand_float(ctx.seed, f(10.0f), f(20.0f));
    const Ps2Float l2 = ps2_rand_float(ctx.seed, f(10.0f), f(20.0f));
    const Ps2Float l3 = ps2_rand_float(ctx.seed, f(10.0f), f(40.0f));
    const int32_t life1 = jet_frame_product(ctx, l1), life2 = jet_frame_product(ctx, l2),
                  life3 = jet_frame_product(ctx, l3);
    for (int i = 0; i < 20; ++i) {
        const Ps2Vec p = ctx.table[slot].position;
        const float theta = h(ps2_rand_angle(ctx.seed));
        // One angle gives both the place on the ring and the flight direction, so each particle
        // moves straight outwards. At angle 0 it starts 0.75 along x and flies along x.
        const float cx = host::cos_f32(theta), cy = host::sin_f32(theta);
        const float speed = rand_float_host(ctx.seed, 1.5f, 4.0f) / 60.0f;
        const float rise = rand_float_host(ctx.seed, 0.0f, 3.0f) / 60.0f;
        const float z = rand_float_host(ctx.seed, h(p.z) - 0.25f, h(p.z) + 0.5f);
        const Ps2Float s = ps2_rand_float(ctx.seed, f(0.5f), f(1.0f));
        Type02Params r;
        r.position = {f(h(p.x) + 0.75f * cx), f(h(p.y) + 0.75f * cy), f(z), p.w};
        r.velocity = {f(cx * speed), f(cy * speed), f(rise)};
        r.start_size = s;
        r.end_velocity = {f(0.0f), f(0.0f), f(0.0f)};
        r.end_size = s;
        r.start_colour = kJetColour;
        r.end_colour = kJetSprayEndColour;
        r.time_a = life1;
        r.time_b = life2;
        r.time_c = life3;
        r.options = 48;
        spawn_particle_type02(ctx, r);
    }
}

void jet_push_out(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const HeroRecord& hero = ctx.hero;
    // Only a hero more than 2 units below the platform's position is pushed. With the platform at
    // height 10, 7.9 counts and 8 does not.
    if (!(h(m.position.z) - 2.0f > h(hero.position.z))) return;
    if (!(jet_flat_gap(hero.position, m.position) < 1.4f) || !ctx.hero_found) return;
    // The angle runs from the platform to the hero, so the level push of 0.2 leads him away from
    // the middle.
    const float a = host::angle_of(h(hero.position.y) - h(m.position.y), h(hero.position.x) - h(m.position.x));
    const Ps2Vec point{hero.position.x, hero.position.y, f(h(hero.position.z) + 0.75f), hero.position.w};
    const Ps2Vec push{f(0.2f * host::cos_f32(a)), f(0.2f * host::sin_f32(a)), f(0.0f), f(0.0f)};
    attack_submit(ctx, ctx.hero_slot, slot, f(0.0f), 1, point, push);
}

void jet_companion(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint32_t link = pvar_read_u32(t, slot, jpp::kCompanion);
    uint64_t row = 0;
    // The link holds the row plus one, which leaves 0 to mean none: row 12 is stored as 13. A
    // companion whose row has been freed is replaced by a new one.
    if (link != 0 && uint64_t{link} - 1 < t.size() && t[link - 1].state != moby_state::kFree) {
        row = link - 1;
    } else {
        const SlotSpawn s = spawn_moby(ctx, kJetPlatformCompanionClass);
        // The link is unchanged when no slot is free, so the spawn is tried again next tick.
        if (!s.taken) return;
        row = s.slot;
        pvar_write_u32(t, slot, jpp::kCompanion, wrapping_cast<uint32_t>(row + 1));
        MobyRecord& c = t[row];
        c.activation_distance = 0;
        c.always_active = 0;
        c.spawn_mark = 0;
        c.flags = static_cast<uint16_t>(c.flags | kJetHidden);
    }
    // The companion is moved onto the platform each tick, and its grid entry is refreshed after
    // the move, not before.
    t[row].position = t[slot].position;
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
}

void jet_rest(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // A weight of 0 makes both target angles 0, so at rest the platform levels out.
    jet_platform_tilt(ctx, slot, 0.0f, 8.0f);
    // The countdown comes last in the chain, so it moves only while the flow mode is 0 and the
    // hero is within 24 units. Otherwise it keeps its value and goes on from there later.
    if (ctx.game.flow_mode == 0 && jet_flat_gap(ctx.hero.position, t[slot].position) < kJetNear &&
        jet_countdown_ends(t, slot)) {
        t[slot].state = 2;
        pvar_write_vec4(t, slot, jpp::kVelocity, Ps2Vec{f(0.0f), f(0.0f), f(0.0f), f(0.0f)});
        // This is the square root of 2gh, with g as 10 / 3600, the same value as kJetGravity. A
        // launch height of 18 gives about 0.316 units a tick. The whole vector is cleared first,
        // so that the clearing cannot wipe this speed.
        jet_put(t, slot, jpp::kVertical, host::sqrt_f32(jet_f32(t, slot, jpp::kLaunch) * 2.0f * 10.0f * 0.000277778f));
        return;
    }
    const float c = static_cast<float>(jet_i32(t, slot, jpp::kCountdown));
    const float s = static_cast<float>(jet_scaled(ctx, 30));
    // Warning effects near the end of the wait. If 30 frames scale to 30, the column shows from a
    // countdown of 14 down and the spray from 5 down. If the hero walks off then, the countdown
    // stops and the effects go on.
    if (!(0.5f * s > c)) return;
    const float home = jet_f32(t, slot, jpp::kHomeHeight);
    jet_platform_column(ctx, slot, home, home + 3.0f);
    // A second call doubles the density, as each one draws its own places. Three units of height
    // give 4 particles a call, 8 a tick.
    jet_platform_column(ctx, slot, home, home + 3.0f);
    if (0.2f * s > c) jet_spray(ctx, slot);
}

void jet_rise(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (ctx.frame % 4 == 0)
        collision_query_objects_ctx(ctx, f(1.0f), f(2.0f), 1.0f, slot, t[slot].position, 0x10000, 0, 1, 0);
    const float s = static_cast<float>(jet_scaled(ctx, 30));
    // The column reaches ahead of the platform by half the way it would cover in 30 scaled frames.
    // At a speed of 0.3 with a scaled count of 30, that is 4.5 units.
    jet_platform_column(ctx, slot, jet_f32(t, slot, jpp::kHomeHeight),
                        h(t[slot].position.z) + s * jet_f32(t, slot, jpp::kVertical) * 0.5f);
    jet_platform_tilt(ctx, slot, 0.3f, 1.0f);
    jet_add_velocity(t, slot);
    if (jet_f32(t, slot, jpp::kVertical) > 0.0f) return;
    t[slot].state = 3;
    // The bob starts towards its lower end, half a unit under the hover height. The countdown,
    // used up by the launch, now takes the hover time.
    jet_put(t, slot, jpp::kHoverOffset, jet_f32(t, slot, jpp::kHover) - 0.5f);
    pvar_write_u32(t, slot, jpp::kCountdown,
                   wrapping_cast<uint32_t>(jet_frame_product(ctx, pvar_read_word(t, slot, jpp::kHoverTime))));
}

void jet_hover(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float home = jet_f32(t, slot, jpp::kHomeHeight);
    jet_platform_column(ctx, slot, home, h(t[slot].position.z));
    jet_platform_tilt(ctx, slot, 0.3f, 1.0f);
    float z = h(t[slot].position.z);
    float speed = jet_f32(t, slot, jpp::kVertical);
    // Height and speed are both changed in place, so both have to be written back below.
    seek_with_braking(home + jet_f32(t, slot, jpp::kHoverOffset), kJetBobRate, kJetBobRate, kJetBobTop, z, speed);
    t[slot].position.z = f(z);
    jet_put(t, slot, jpp::kVertical, speed);
    // A speed of exactly 0 is taken as having arrived, and the target then switches ends. With a
    // hover height of 6 it goes from 5.5 to 6.5 and back.
    if (speed == 0.0f) {
        const float hover = jet_f32(t, slot, jpp::kHover);
        jet_put(t, slot, jpp::kHoverOffset, jet_f32(t, slot, jpp::kHoverOffset) > hover ? hover - 0.5f : hover + 0.5f);
    }
    // The speed is not reset, so the fall begins with whatever speed the bob had.
    if (jet_countdown_ends(t, slot)) t[slot].state = 4;
}

void jet_platform_fall_step(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float home = jet_f32(t, slot, jpp::kHomeHeight);
    const float s = static_cast<float>(jet_scaled(ctx, 30));
    // The speed is negative in the fall, so the column ends below the platform. Once that end is
    // at or under the home height, no particles are made.
    jet_platform_column(ctx, slot, home, h(t[slot].position.z) + s * jet_f32(t, slot, jpp::kVertical));
    // In the last unit above home the target is level and the rate ten times higher, so that the
    // platform comes down flat.
    if (h(t[slot].position.z) > home + 1.0f) jet_platform_tilt(ctx, slot, 0.3f, 1.0f);
    else jet_platform_tilt(ctx, slot, 0.0f, 10.0f);
    jet_add_velocity(t, slot);
    if (!(h(t[slot].position.z) < home)) return;
    push_moby_event(ctx, 1, 0, slot);
    jet_platform_reset(ctx, slot);
    // The landing test passes only after the platform has dropped below home. Restoring the saved
    // position removes that overshoot before the next flight.
    t[slot].position = pvar_read_vec4(t, slot, jpp::kHome);
}

}  // namespace

// Shared by setup and landing: it starts a new wait and draws new wobble phases and steps, so
// flights do not repeat the same sway. It leaves the position to the caller.
void jet_platform_reset(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].state = 1;
    pvar_write_u32(t, slot, jpp::kCountdown, wrapping_cast<uint32_t>(jet_scaled(ctx, 120)));
    pvar_write_f32(t, slot, jpp::kPhase1, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, slot, jpp::kPhase2, ps2_rand_angle(ctx.seed));
    jet_put(t, slot, jpp::kStep1, jet_wobble_step(ctx));
    jet_put(t, slot, jpp::kStep2, jet_wobble_step(ctx));
}

void jet_platform_tilt(ServicesContext& ctx, uint64_t slot, float weight, float rate) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    const HeroRecord& hero = ctx.hero;
    float d = 0.0f, e = 0.0f;
    if (hero.ground_hit_kind == 1 && hero.ground_hit_moby == slot && hero.ground_hold == 0) {
        const float dx = h(hero.position.x) - h(m.position.x), dy = h(hero.position.y) - h(m.position.y),
                    dz = h(hero.position.z) - h(m.position.z);
        // The hero's offset is projected onto the platform's first two matrix rows, so the lean
        // follows the platform's own axes. Standing 1 unit out along the first row with weight 0.3
        // gives a target of 0.3 radians.
        d = weight * (dx * h(m.matrix[0]) + dy * h(m.matrix[1]) + dz * h(m.matrix[2]));
        e = -weight * (dx * h(m.matrix[4]) + dy * h(m.matrix[5]) + dz * h(m.matrix[6]));
    }
    const float p1 = wrap_angle(jet_f32(t, slot, jpp::kPhase1) + jet_f32(t, slot, jpp::kStep1));
    const float p2 = wrap_angle(jet_f32(t, slot, jpp::kPhase2) + jet_f32(t, slot, jpp::kStep2));
    jet_put(t, slot, jpp::kPhase1, p1);
    jet_put(t, slot, jpp::kPhase2, p2);
    // The wobble adds at most half the weight, 0.15 radians at 0.3. The phases advance even at
    // weight 0, where they have no effect.
    e = wrap_angle(e + host::sin_f32(p1) * weight * 0.5f);
    d = wrap_angle(d + weight * host::sin_f32(p2) * 0.5f);
    // Degrees per second squared become radians per tick squared, the last factor being 1 / 3600.
    // At rate 1 this is about 0.00175, and the second value is a third of it.
    const float u = rate * 360.0f * 0.017453292f * 0.0002777778f;
    const float w = rate * 120.0f * 0.017453292f * 0.0002777778f;
    float ax = h(m.rotation.x), sx = jet_f32(t, slot, jpp::kTiltSpeedX);
    angle_seek_accel(e, u, w, kJetTiltTop, ax, sx);
    float ay = h(m.rotation.y), sy = jet_f32(t, slot, jpp::kTiltSpeedY);
    angle_seek_accel(d, u, w, kJetTiltTop, ay, sy);
    m.rotation.x = f(ax);
    m.rotation.y = f(ay);
    jet_put(t, slot, jpp::kTiltSpeedX, sx);
    jet_put(t, slot, jpp::kTiltSpeedY, sy);
}

uint32_t jet_platform_column(ServicesContext& ctx, uint64_t slot, float bottom, float top) {
    const float c = (top - bottom) / kJetColumnSpacing;
    // A top at or below the bottom makes nothing, and the negated test also stops a height that is
    // not a number. A height of 5 gives 6.25 and therefore 7 particles.
    if (!(c > 0.0f)) return 0;
    uint32_t i = 0;
    for (; static_cast<float>(i) < c && i < kJetColumnMost; ++i) {
        const Ps2Vec p = ctx.table[slot].position;
        const float r = rand_float_host(ctx.seed, 0.0f, 0.5f);
        const float theta = h(ps2_rand_angle(ctx.seed));
        const float z1 = rand_float_host(ctx.seed, bottom, top);
        const float z2 = rand_float_host(ctx.seed, (bottom + top) * 0.5f, top);
        const Ps2Float size = ps2_rand_float(ctx.seed, f(0.25f), f(1.25f));
        const int32_t value = formats::ps2_float_to_int(ps2_rand_signed(ctx.seed, f(0.0f), f(5.0f)));
        // The lower of two draws is used, one over the whole height and one over the upper half,
        // which favours the lower part. The whole column is then set 3.75 units down.
        const Ps2Vec at{f(h(p.x) + r * host::cos_f32(theta)), f(h(p.y) + r * host::sin_f32(theta)),
                        f((z1 < z2 ? z1 : z2) - 3.75f), p.w};
        particle_type_count(ctx.game, 48);
        // The draws and the type count come before this test, so without a particle system they
        // still take place.
        if (ctx.particles == nullptr) continue;
        const bool made = particle_type48_spawn(
            *ctx.particles, ctx.seed, size, at, Ps2Vec{f(0.0f), f(0.0f), f(0.16666667f), f(0.0f)},
            jet_scaled(ctx, 30), wrapping_cast<uint32_t>(int32_t{wrapping_cast<int16_t>(value)}), kJetColour);
        if (!made) particle_spawn_failed(ctx.game);
    }
    return i;
}

void jet_platform_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < jpp::kBlock) pvar_extend(t, slot, jpp::kBlock);
    // These are copies, because the step below changes the record and the ride record needs the
    // values from before it.
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turned = t[slot].rotation;
    jet_flight_sound(ctx, slot);
    switch (t[slot].state) {
        case 0: {
            pvar_write_vec4(t, slot, jpp::kHome, t[slot].position);
            jet_platform_reset(ctx, slot);
            // This is not the -1 that means no voice. Without a sound object the next tick takes
            // it for a playing voice and, as the platform is at rest, sets it to -1 before any
            // launch.
            pvar_write_u32(t, slot, jpp::kVoice, 255);
            const float lowest = jet_f32(t, slot, jpp::kHover) + 1.0f;
            // The launch must peak at least 1 unit over the hover height: hover 6 with launch 5
            // becomes launch 7. A launch height that is not a number is replaced too.
            if (!(lowest < jet_f32(t, slot, jpp::kLaunch))) jet_put(t, slot, jpp::kLaunch, lowest);
            break;
        }
        case 1: jet_rest(ctx, slot); break;
        case 2: jet_rise(ctx, slot); break;
        case 3: jet_hover(ctx, slot); break;
        case 4: jet_platform_fall_step(ctx, slot); break;
        default: break;
    }
    jet_push_out(ctx, slot);
    const MobyRecord& m = t[slot];
    // Stores how far the platform moved this tick and its rotation before and after. On landing
    // the move includes the step back to home.
    trigger_record_store(t[slot].pvars, jpp::kRide,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         {turned.x, turned.y, turned.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
    jet_companion(ctx, slot);
}

}  // namespace qz::game
