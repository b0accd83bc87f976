// The fire pod of level 13 and its fireballs (see fire_pod.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"

#include <array>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zpod_pv = zidedi_fire_pod_pvar;
namespace zfb = zidedi_fireball_pvar;
namespace zfh = creature_host;

// Each value is written to the flash strength byte just before creature_flash_start: 250 for a hit
// the pod survives, 120 for the burst.
constexpr uint8_t kFirePodFlashHurt = 250, kFirePodFlashBurst = 120;
constexpr uint16_t kFirePodHideBits = 0x41;
// Two degrees in radians, the largest lean a hit gives the pod on either axis.
constexpr float kFirePodWobble = 0.0349066f;
// One sixtieth. The trail table holds speeds per second, and this turns them into speeds per tick,
// so 2.0 becomes about 0.033.
constexpr float kFirePodPerSecond = 0.016666668f;
constexpr float kFirePodDegree = 0.017453292f;
// The fireball's fall per tick.
constexpr float kFireballGravity = 0.0040555564f;
// The sparks of a fireball's impact (A) and of the pod (B).
constexpr BurstTemplate kFireballImpact{0x68002028u, 0x00002020u, Ps2Float::from_host(1.5f),
                                        Ps2Float::from_host(5.7f), 100, 180, Ps2Float::from_host(0.8f)};
// Same as the impact template but for its first word. The pod uses it at the burst, on the hidden
// ticks and once more on removal.
constexpr BurstTemplate kFirePodSparks{0x38002028u, 0x00002020u, Ps2Float::from_host(1.5f),
                                       Ps2Float::from_host(5.7f), 100, 180, Ps2Float::from_host(0.8f)};
// The burst's throw: 0.05 up, as its bits.
constexpr uint32_t kFirePodThrowBits = 0x3D4CCCCEu;

// One entry of the fireball's trail: two particles a tick are drawn from it.
struct FireballTrail {
    // Half the side of the cube around the start point in which a particle appears.
    float jitter;
    uint32_t colour_a, colour_b;
    // Vertical start speed per second, with the two factors that bound its draw. A negative base,
    // as in the second entry, sends the particle downward at first.
    float rise_base, rise_low, rise_high;
    float drift;
    float lift_base, lift_low, lift_high;
    // Degrees to either side of the flight heading, so 90 covers the half circle ahead.
    float spread;
    float end_size;
    // Base frame counts. The first is drawn up to twice its value, the other two up to
    // frames_spread times theirs: 15 gives 15 to 18 and 40 gives 40 to 48, before the frame-time
    // factor.
    float frames_1, frames_2, frames_3, frames_spread;
    // Makes one more draw whose result is dropped. It still goes through the shared seed, so
    // removing it would change the numbers drawn after it.
    bool extra_draw;
};
constexpr std::array<FireballTrail, 2> kFireballTrails{{
    {0.065f, 0x30108010u, 0x10108010u, 2.0f, 0.9f, 1.1f, 2.0f, 2.0f, 0.9f, 1.1f, 90.0f, 1.5f, 0.0f, 15.0f, 40.0f,
     1.2f, false},
    {0.1f, 0x8010FF10u, 0x8010FF10u, -1.0f, 0.7f, 1.5f, 3.0f, 2.0f, 0.7f, 1.5f, 90.0f, 0.1f, 0.0f, 15.0f, 40.0f,
     1.2f, true},
}};

using zfh::f;
using zfh::w;

// Converts a tick count through the current frame-time factor. Callers ask again on each use, so a
// changed factor also moves the end of a burst already under way.
int32_t fire_pod_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Draws go through the one seed in ctx, so the order of calls decides which value gets which
// number.
float fire_pod_draw(ServicesContext& ctx, float a, float b) { return f(ps2_rand_float(ctx.seed, w(a), w(b))); }

// A frame count drawn in [a, b) times the frame-time factor, truncated.
int32_t fireball_frames(ServicesContext& ctx, float a, float b, float factor) {
    // The saturating cast keeps a product too large for 32 bits at the limit instead of leaving
    // the conversion undefined.
    return saturating_cast<int32_t>(fire_pod_draw(ctx, a, b) * factor);
}

// The single step from standing to bursting. It clears the burst counter before setting state 1,
// because fire_pod_bursting takes its radius, fade and end from that counter. The caller carries
// on afterwards, so the damage slot reset and the flash tick still run in this update.
void fire_pod_burst(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_f32(t, row, zpod_pv::kHealth, w(0.0f));
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
    moby_on_destroyed(ctx, row, 0, -1);
    pvar_write_u8(t, row, zpod_pv::kFlashStrength, kFirePodFlashBurst);
    creature_flash_start(ctx, row, zpod_pv::kFlash);
    pvar_write_u32(t, row, zpod_pv::kBurstCounter, 0);
    const Ps2Vec p = t[row].position;
    // The fireballs start one unit above the pod's origin, the same height at which the blast
    // sphere is centred.
    const Ps2Vec at{p.x, p.y, w(f(p.z) + 1.0f), p.w};
    const Ps2Vec up{w(0.0f), w(0.0f), Ps2Float::from_bits(kFirePodThrowBits), w(0.0f)};
    bomb_scatter_spawn(ctx, zidedi_fireball_scatter(), row, at, up, zfh::point(0.0f, 0.0f, 1.0f), w(1.5f), 1, true,
                       0);
    spawn_random_burst(ctx, row, kFirePodSparks);
    push_moby_event(ctx, 0, 0, row);
    ctx.table[row].state = 1;
}

void fire_pod_stand(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, row, zpod_pv::kStandMark, 0);
    // The lean loses 30 percent a tick before new hits are looked at, so a lean given in this
    // update stays whole until the next. From 0.0349 it goes to 0.0244 and then 0.0171.
    t[row].rotation.x = w(f(t[row].rotation.x) * 0.7f);
    t[row].rotation.y = w(f(t[row].rotation.y) * 0.7f);
    const DamageRecord hit = creature_hit_record(ctx, row, kZidediFirePodHitBits);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, zpod_pv::kHitBlock, 0, 4);
    // With health at zero, damage of zero or more passes the burst test below. The burst itself
    // still needs a response of 2 or more.
    if (r.reaction_code == 1 || r.reaction_code == 2) pvar_write_f32(t, row, zpod_pv::kHealth, w(0.0f));
    if (r.response >= 2) {
        const bool none = hit.source_kind == kNoHitKind;
        // The damage in the reaction's own record comes first. Without such a record the raw hit's
        // strength counts, and with neither the damage is 0.
        const float damage = r.record.source_kind != kNoHitKind ? f(r.damage) : (none ? 0.0f : f(hit.strength));
        const float health = f(pvar_read_word(t, row, zpod_pv::kHealth));
        // Damage equal to the health is enough: health 3 bursts on 3 and is left with 1 after 2.
        if (damage >= health) {
            fire_pod_burst(ctx, row);
        } else {
            pvar_write_f32(t, row, zpod_pv::kHealth, w(health - damage));
            pvar_write_u8(t, row, zpod_pv::kFlashStrength, kFirePodFlashHurt);
            pvar_write_u16(t, row, zpod_pv::kHitTimer, wrapping_cast<uint16_t>(fire_pod_scaled(ctx, 60)));
            creature_flash_start(ctx, row, zpod_pv::kFlash);
            // The new lean replaces what remained of the old one, so repeated hits cannot add up
            // past two degrees.
            t[row].rotation.x = ps2_rand_float(ctx.seed, w(-kFirePodWobble), w(kFirePodWobble));
            t[row].rotation.y = ps2_rand_float(ctx.seed, w(-kFirePodWobble), w(kFirePodWobble));
        }
    }
    // Reached on every path through a standing tick, with or without a hit, and after the hit
    // record has been used.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, zpod_pv::kFlash);
}

// Runs with the counter going from 0 up to and including the scaled span. The values e and span
// are read once at the top, so radius, fade and removal agree within a tick.
void fire_pod_bursting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t e = wrapping_cast<int32_t>(pvar_read_u32(t, row, zpod_pv::kBurstCounter));
    const int32_t span = fire_pod_scaled(ctx, 20);
    const Ps2Vec p = t[row].position;
    AreaHit blast;
    blast.source = row;
    blast.strength = w(4.0f);
    blast.push_size = 1.0f;
    blast.push_height = 1.0f;
    blast.flags = 0x830001;
    blast.reaction_class = 2;
    blast.severity = 1;
    // The casts come before the division, which would otherwise truncate to 0 until the last tick.
    // With a span of 20 the radius is 0.5 at e 0, 2.5 at e 10 and 4.5 at e 20.
    const float radius = static_cast<float>(e) / static_cast<float>(span) * 4.0f + 0.5f;
    area_hit(ctx, w(radius), Ps2Vec{p.x, p.y, w(f(p.z) + 1.0f), p.w}, blast);
    // With a factor of 1, e from 0 to 10 fades the pod and e from 11 on hides it. The hide bits
    // are set again each tick, which changes nothing after the first time.
    if (w(static_cast<float>(e)) > ctx.game.frame_time_factor * w(10.0f)) {
        t[row].flags = static_cast<uint16_t>(t[row].flags | kFirePodHideBits);
        spawn_random_burst(ctx, row, kFirePodSparks);
    } else {
        // Keeps seven eighths of the opacity, rounded down: 255 goes to 223, 195, then 170. It
        // does not reach zero in this time, which is why the hide bits take over.
        t[row].alpha = static_cast<uint8_t>((uint32_t{t[row].alpha} * 7u) >> 3);
    }
    const int32_t next = wrapping_add(e, 1);
    pvar_write_u32(t, row, zpod_pv::kBurstCounter, wrapping_cast<uint32_t>(next));
    // Tested on the increased counter, so the tick with e equal to span still strikes at full
    // radius before the pod goes.
    if (span < next) {
        spawn_random_burst(ctx, row, kFirePodSparks);
        despawn_moby(ctx, row);
    }
}

// Spawns four particles per call, two for each table entry. The caller passes the position from
// before the move, and the stored velocity has not yet had this tick's fall taken off.
void fireball_trail(ServicesContext& ctx, uint64_t row, const Ps2Vec& start) {
    const Ps2Vec v = pvar_read_vec4(ctx.table, row, zfb::kVelocity);
    const float heading = creature_angle_of(f(v.x), f(v.y));
    const float factor = zfh::finite_or_limit(f(ctx.game.frame_time_factor));
    for (const FireballTrail& e : kFireballTrails) {
        for (int n = 0; n < 2; ++n) {
            // Each draw gets its own statement because C++ does not fix the order in which
            // function arguments are evaluated, and the order decides the values.
            const float jx = fire_pod_draw(ctx, -e.jitter, e.jitter);
            const float jy = fire_pod_draw(ctx, -e.jitter, e.jitter);
            const float jz = fire_pod_draw(ctx, -e.jitter, e.jitter);
            if (e.extra_draw) (void)fire_pod_draw(ctx, -30.0f, 30.0f);
            const float b = e.rise_base * kFirePodPerSecond;
            // For the first entry the base is 2/60, so the speed lies between 0.030 and 0.037
            // units a tick.
            const float rise = fire_pod_draw(ctx, e.rise_low * b, b * e.rise_high);
            const float spread = fire_pod_draw(ctx, -e.spread, e.spread);
            const float theta = wrap_angle(spread * kFirePodDegree + heading);
            const float c = e.lift_base * kFirePodPerSecond;
            const float lift = fire_pod_draw(ctx, e.lift_low * c, c * e.lift_high);
            Type02Params q;
            // Both entries have 0 here, so the range is empty and the time is 0, but the draw is
            // still made.
            q.time_a = fireball_frames(ctx, e.frames_1, 2.0f * e.frames_1, factor);
            q.time_b = fireball_frames(ctx, e.frames_2, e.frames_2 * e.frames_spread, factor);
            q.time_c = fireball_frames(ctx, e.frames_3, e.frames_3 * e.frames_spread, factor);
            q.position = {w(f(start.x) + jx), w(f(start.y) + jy), w(f(start.z) + jz), start.w};
            // A particle starts out moving straight up or down and ends drifting outward along
            // theta. Its size likewise runs from 0 to end_size.
            q.velocity = {w(0.0f), w(0.0f), w(rise)};
            q.start_size = w(0.0f);
            q.end_velocity = {w(host::cos_f32(theta) * e.drift * kFirePodPerSecond),
                              w(host::sin_f32(theta) * e.drift * kFirePodPerSecond), w(lift)};
            q.end_size = w(e.end_size);
            q.start_colour = e.colour_a;
            q.end_colour = e.colour_b;
            q.options = -1;
            spawn_particle_type02(ctx, q);
        }
    }
}

}  // namespace

const BombScatterStyle& zidedi_fireball_scatter() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const BombScatterStyle style = [] {
        BombScatterStyle s;
        s.debris_class = kZidediFireballClass;
        s.combine_flags = 0;
        s.debris_colour = {0x20, 0x60, 0x10};
        s.random_alpha = 1;
        s.alpha_low = 64;
        s.alpha_high = 128;
        s.random_size = 1;
        s.size_low = 2.0f;
        s.size_high = 5.0f;
        return s;
    }();
    return style;
}

// States other than 0 and 1 are left alone. The size test covers all the fields used here, as the
// last one, the burst counter, starts at 0x70 and ends at byte 116.
void zidedi_fire_pod_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zpod_pv::kBlock) return;
    switch (t[row].state) {
        case 0: fire_pod_stand(ctx, row); return;
        case 1: fire_pod_bursting(ctx, row); return;
        default: return;
    }
}

// Order matters: trail from the old position, then spin and move, then the bounds test, the
// shrinking, the life count and last the collision test along the path just flown. Each despawn is
// the last thing done to the row.
void zidedi_fire_pod_fireball_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The fields read below end at byte 32, so a shorter block is grown before the first read.
    if (t[row].pvars.size() < zfb::kShortBlock) pvar_extend(t, row, zfb::kBlock);
    const Ps2Vec start = t[row].position;
    // A fireball that is not live still flies, spins and shrinks but has no trail and touches
    // nothing. It goes when its life runs out or it leaves the world.
    const bool live = t[row].scene_state == 1;
    if (live) fireball_trail(ctx, row, start);
    t[row].rotation.x = w(wrap_angle(f(t[row].rotation.x) + f(pvar_read_word(t, row, zfb::kSpinX))));
    t[row].rotation.y = w(wrap_angle(f(t[row].rotation.y) + f(pvar_read_word(t, row, zfb::kSpinY))));
    Ps2Vec v = pvar_read_vec4(t, row, zfb::kVelocity);
    // A reference into the table, so the additions below move the fireball itself, while start
    // keeps the old position.
    Ps2Vec& p = t[row].position;
    p.x = w(f(p.x) + f(v.x));
    p.y = w(f(p.y) + f(v.y));
    p.z = w(f(p.z) + f(v.z));
    // The fall is taken off after the move, so it first shows in the next tick. An upward speed of
    // 0.05 therefore climbs for 13 ticks.
    v.z = w(f(v.z) - kFireballGravity);
    pvar_write_vec4(t, row, zfb::kVelocity, v);
    // A negative coordinate on any axis counts as outside, and the fireball goes without sparks.
    if (f(p.x) < 0.0f || f(p.y) < 0.0f || f(p.z) < 0.0f) {
        despawn_moby(ctx, row);
        return;
    }
    const int32_t life = static_cast<int16_t>(pvar_read_u16(t, row, zfb::kLife));
    // Whole-number division: an initial life of 100 gives 25, and at life 24 the scale is 24/25 of
    // the base. An initial life of 0 to 3 gives 0, and a life of zero or more then skips the
    // scaling and its division.
    const int32_t quarter = static_cast<int16_t>(pvar_read_u16(t, row, zfb::kInitialLife)) / 4;
    if (life < quarter)
        t[row].scale = w(static_cast<float>(life) * f(pvar_read_word(t, row, zfb::kBaseScale)) /
                         static_cast<float>(quarter));
    // A life of 3 lasts three updates: to 2, to 1, then removal. Life is read as signed, so a
    // stored 0xFFFF is -1 and ends at once.
    if (life >= 2) {
        pvar_write_u16(t, row, zfb::kLife, wrapping_cast<uint16_t>(life - 1));
        if (!live) return;
        // Tests the whole segment of this tick rather than the end point, so a fast fireball
        // cannot skip over something thin.
        const CollisionResult c = collision_segment_query(ctx, start, t[row].position, 2, 0, 0);
        if (c.kind != kHitNone) {
            spawn_random_burst(ctx, row, kFireballImpact);
            despawn_moby(ctx, row);
        }
    } else {
        pvar_write_u16(t, row, zfb::kLife, 0);
        despawn_moby(ctx, row);
    }
}

}  // namespace qz::game
