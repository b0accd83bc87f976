// The zezadu bolt thrower and its bolts (see bolt_thrower.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/bolt_thrower.hpp"

#include <array>
#include <optional>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace bth = creature_host;
namespace btp = bolt_thrower_pvar;
namespace bbp = thrower_bolt_pvar;
namespace bts = bolt_thrower_state;

// Runs a thrower that turns back and forth between two headings, throwing level bolts, and the
// bolts themselves. The thrower is a state machine: start, sweep, then after a strong enough hit
// spin, sink, rise and sweep again. Its private block carries the shared step countdown, which is
// the gap between shots while sweeping and the length of the spinning and sunk states. A throw
// spawns a bolt whose own block holds start point, velocity and thrower; each tick the bolt moves,
// then ends at its reach, on a collision or outside the level box.
constexpr float kBoltThrowerPi = 3.14159265f;
constexpr float kBoltThrowerTwoPi = 6.28318531f;
constexpr float kBoltThrowerSpin = 0.20943953f;     // 12 degrees a tick
constexpr float kBoltThrowerSink = 0.083333336f;    // 5 units a second
constexpr float kBoltThrowerDepth = 0.7f;
// Used for two flat distances: how far a bolt may get from its start, and how near the hero must
// be for a bolt with always_active at 0 to test for collisions.
constexpr float kThrowerBoltReach = 30.0f;
// A hit counts only if its hit_kind shares at least one bit with this mask.
constexpr uint32_t kBoltThrowerHitMask = 0x230000u;
constexpr uint32_t kThrowerBoltSparkColour = 111u | 79u << 8 | 47u << 16 | 127u << 24;
constexpr uint32_t kThrowerBoltSmokeColour = 64u | 96u << 8 | 128u << 16 | 94u << 24;
constexpr uint8_t kThrowerBoltSmokeType = 51;

// The wrap of the spin: pi or more (or not a number) loses 2 pi, below -pi gains it.
float bolt_thrower_wrap(float a) {
    // Corrects by one turn only, which is enough for a heading already in range plus one spin
    // step: 3.1 + 0.209 = 3.309 becomes -2.974. For sums that may be several turns off use
    // bolt_thrower_fold.
    if (!(a < kBoltThrowerPi)) return a - kBoltThrowerTwoPi;
    if (a < -kBoltThrowerPi) return a + kBoltThrowerTwoPi;
    return a;
}

// atan2 of the direction to the moby in 0..2 pi.
float bolt_thrower_heading_to(const MobyArray& t, uint64_t moby, uint64_t other) {
    const bth::Vec4 p = bth::vec(t[moby].position), q = bth::vec(t[other].position);
    const float a = creature_angle_of(q[0] - p[0], q[1] - p[1]);
    // Start and end headings must be on the same scale for bolt_thrower_start to compare them, so
    // a negative angle gets a full turn: -1.57 becomes 4.71.
    return a < 0.0f ? a + kBoltThrowerTwoPi : a;
}

// Turns a stored signed index into a table row. The negative test has to come before the unsigned
// cast, where -1 would become a huge number; an index at or past the table's size gives nothing as
// well.
std::optional<uint64_t> bolt_thrower_row(const MobyArray& t, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// The private 16-bit step countdown: true when it ran out this step (0 or
// 1 become 0); a value of 2 or more is lowered by one.
bool bolt_thrower_countdown(MobyArray& t, uint64_t moby) {
    // A loaded 3 answers false, false, true. Once at 0 it answers true on each further call, so a
    // caller must load a new value or change state when it runs out.
    const uint16_t left = pvar_read_u16(t, moby, btp::kCountdown);
    if (left >= 2) {
        pvar_write_u16(t, moby, btp::kCountdown, static_cast<uint16_t>(left - 1));
        return false;
    }
    pvar_write_u16(t, moby, btp::kCountdown, 0);
    return true;
}

// The hit of the tick, as the creature's damage record takes it.
DamageRecord bolt_thrower_hit(ServicesContext& ctx, uint64_t moby) {
    DamageRecord none;
    // Marks the record as empty; the caller passes it to the hit reaction even on ticks without a
    // hit.
    none.source_kind = kNoHitKind;
    MobyArray& t = ctx.table;
    if (t[moby].damage_slot == 255) return none;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, moby);
    if (e) {
        const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
        // A hit of another kind falls through: its slot is dropped below and the empty record
        // returned, so it has no effect on the thrower.
        if ((wrapping_cast<uint32_t>(rec.hit_kind) & kBoltThrowerHitMask) != 0) return rec;
    }
    t[moby].damage_slot = 255;
    return none;
}

// Feeds the tick's hit to the creature reaction and, if that answers strongly enough, knocks the
// thrower out of its sweep. The reaction is called in each state, with or without a hit, but only
// the start and sweeping states can be left here.
void bolt_thrower_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = bolt_thrower_hit(ctx, moby);
    HitReaction r;
    creature_hit_react(r, ctx, moby, rec, btp::kDamage, 0, 4);
    const uint8_t state = t[moby].state;
    // A thrower already spinning, sunk or rising keeps its state, so repeated hits can't restart
    // the spin or stretch the time it stays down.
    if ((state != bts::kStart && state != bts::kSweeping) || r.response <= 1) return;
    push_moby_event(ctx, 1, 0, moby);
    moby_on_destroyed(ctx, moby, 0, -1);
    // The flag stays off through the spin, the sunk state and the rise; bolt_thrower_rise sets it
    // again when the thrower is back at its home height.
    t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
    pvar_write_u8(t, moby, btp::kFlashValue, 250);
    const uint16_t pause = wrapping_cast<uint16_t>(bth::scaled_frames(ctx, 60));
    pvar_write_u16(t, moby, btp::kHitFlash, pause);
    // Overwrites the remaining shot gap, since the same countdown now times the spin. If
    // scaled_frames leaves 60 as it is, the spin makes 60 steps of 12 degrees, two full turns.
    pvar_write_u16(t, moby, btp::kCountdown, pause);
    creature_flash_start(ctx, moby, btp::kFlash);
    moby_play_anim_if_new(ctx, moby, 2, 0, 5);
    t[moby].state = bts::kHit;
}

// Works out the arc to sweep and the resting height, then enters the sweep. kDirection and
// kCountdown are not set here, so the first way of turning and the first shot gap come from what
// the block already holds.
void bolt_thrower_start(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Without a valid start moby the heading already stored in the block is kept and used.
    if (const std::optional<uint64_t> s = bolt_thrower_row(t, bth::pvar_i32(t, moby, btp::kStartMoby)))
        bth::set_pvar_f32(t, moby, btp::kStartHeading, bolt_thrower_heading_to(t, moby, *s));
    const float start = bth::pvar_f32(t, moby, btp::kStartHeading);
    // The default without an end moby is a whole turn, giving a range of 2 pi.
    float end = start + kBoltThrowerTwoPi;
    const int32_t end_index = bth::pvar_i32(t, moby, btp::kEndMoby);
    if (const std::optional<uint64_t> e = bolt_thrower_row(t, end_index); e && end_index != -1) {
        end = bolt_thrower_heading_to(t, moby, *e);
        // The sweep runs toward growing angles, so the end must not lie below the start. Start 5.5
        // and end 1.0 give an end of 7.283 and a range of 1.783 across the zero heading.
        if (end < start) end += kBoltThrowerTwoPi;
    }
    bth::set_pvar_f32(t, moby, btp::kEndHeading, end);
    bth::set_pvar_f32(t, moby, btp::kOffset, 0.0f);
    bth::set_pvar_f32(t, moby, btp::kRange, end - start);
    // The start may be anywhere in 0..2 pi, while the moby's rotation is kept in -pi..pi: 4.71 is
    // written as -1.57.
    t[moby].rotation.z = bth::w(bolt_thrower_fold(start));
    // Sinking and rising are both measured from this height, so it is taken before the thrower has
    // moved.
    bth::set_pvar_f32(t, moby, btp::kHome, t[moby].position.z.to_host());
    pvar_write_u8(t, moby, btp::kByte41, 0);
    t[moby].scene_state = 0;
    // In the firing phase (scene_state 0) this countdown is loaded from kBurstReload; in the pause
    // it is loaded from kBurstLength.
    pvar_write_u16(t, moby, btp::kBurstCountdown, pvar_read_u16(t, moby, btp::kBurstReload));
    moby_play_anim_if_new(ctx, moby, 1, 0, 0);
    t[moby].state = bts::kSweeping;
}

// Distance in the ground plane only; a hero far above or below still counts as near.
float bolt_thrower_hero_gap(const ServicesContext& ctx, uint64_t moby) {
    const bth::Vec4 p = bth::vec(ctx.table[moby].position), h = bth::vec(ctx.hero.position);
    const float dx = h[0] - p[0], dy = h[1] - p[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

// One shot step, run when the sweep's countdown ends. scene_state chooses between firing (0) and
// pausing, and kBurstCountdown counts shot steps, not ticks, in both. Whatever the phase, the gap
// to the next step is loaded at the end, so distance stretches pauses as well as firing.
void bolt_thrower_shoot(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].scene_state != 0) {
        // Pausing between bursts.
        const uint16_t left = pvar_read_u16(t, moby, btp::kBurstCountdown);
        // A pause loaded with 4 takes four shot steps: 4, 3 and 2 are lowered, and the step that
        // finds 1 returns to firing without throwing a bolt itself.
        if (left >= 2) {
            pvar_write_u16(t, moby, btp::kBurstCountdown, static_cast<uint16_t>(left - 1));
        } else {
            t[moby].scene_state = 0;
            pvar_write_u16(t, moby, btp::kBurstCountdown, pvar_read_u16(t, moby, btp::kBurstReload));
        }
    } else {
        const int32_t burst = bth::pvar_i32(t, moby, btp::kBurstLength);
        const uint16_t countdown = pvar_read_u16(t, moby, btp::kBurstCountdown);
        // With kBurstLength at 0 a bolt is thrown on each shot step whatever the countdown;
        // otherwise only on odd values, every second step.
        if (burst == 0 || (countdown & 1u) != 0) {
            const bth::Vec4 muzzle = moby_joint_world(ctx, moby, 0);
            const float heading = t[moby].rotation.z.to_host();
            // 15 units a second: (cos, sin) x 1/60 x 15, in that order.
            const float vx = host::cos_f32(heading) * 0.016666668f * 15.0f;
            const float vy = host::sin_f32(heading) * 0.016666668f * 15.0f;
            // The height part is zero, so bolts fly level from the joint whatever the hero's
            // height.
            const Ps2Vec velocity = bth::point(vx, vy, 0.0f);
            push_moby_event(ctx, 0, 0, moby);
            spawn_thrower_bolt(ctx, bth::words(muzzle), velocity, moby, bth::pvar_u8(t, moby, btp::kQueryMode));
        }
        // The burst countdown steps on every shot step, thrown or not: the
        // bolts fly while it is odd, and an even countdown left standing
        // would keep a thrower with bursts silent for good.
        if (burst == 0) {
            // Flips only the lowest bit and leaves scene_state at 0, so a thrower without bursts
            // never goes into the pause.
            pvar_write_u16(t, moby, btp::kBurstCountdown, static_cast<uint16_t>(countdown ^ 1u));
        } else if (pvar_countdown_u16(t, moby, btp::kBurstCountdown) != 0) {
            t[moby].scene_state = 1;
            pvar_write_u16(t, moby, btp::kBurstCountdown, wrapping_cast<uint16_t>(burst));
        }
    }
    const float gap = bolt_thrower_hero_gap(ctx, moby);
    // Far throwers shoot less often. From a base gap of 6, a hero at 60 units gives 12 and at 90
    // gives 18; at 40 units the gap doubles only if always_active is 0.
    const bool far = gap > 55.0f || (gap > 35.0f && t[moby].always_active == 0);
    int32_t next = bth::scaled_frames(ctx, 6);
    if (far) next *= gap > 80.0f ? 3 : 2;
    pvar_write_u16(t, moby, btp::kCountdown, wrapping_cast<uint16_t>(next));
}

// Kept as start plus offset rather than read from the rotation, because the spin changes the
// rotation but not kOffset. The sweep therefore resumes at the heading where the hit broke it off.
float bolt_thrower_sweep_heading(const MobyArray& t, uint64_t moby) {
    return bolt_thrower_fold(bth::pvar_f32(t, moby, btp::kOffset) + bth::pvar_f32(t, moby, btp::kStartHeading));
}

// Moves the offset one step, turns the thrower to it and then counts toward the next shot. The
// rotation is written before the shot, so a bolt leaves along this tick's heading.
void bolt_thrower_sweep(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const formats::MobyAnimState& a = t[moby].anim;
    if (a.current_sequence != 1 && moby_anim_flag1(t, moby) != 0 && a.target_sequence != 1)
        moby_play_anim(ctx, moby, 1, 0, 1);
    // kSweepSpeed is in degrees a second at 60 ticks a second: 90 gives 1.5 degrees, about 0.0262
    // radians a tick.
    const float step = bth::pvar_f32(t, moby, btp::kSweepSpeed) * (kBoltThrowerPi / 180.0f) / 60.0f;
    float offset = bth::pvar_f32(t, moby, btp::kOffset);
    if (bth::pvar_u8(t, moby, btp::kDirection) == 1) {
        offset -= step;
        // Each end clamps the offset and flips the direction for the next tick, which keeps it
        // within 0..kRange. A range of 2 pi is also swept back and forth, not round and round.
        if (offset < 0.0f) {
            offset = 0.0f;
            pvar_write_u8(t, moby, btp::kDirection, 0);
        }
    } else {
        offset += step;
        const float range = bth::pvar_f32(t, moby, btp::kRange);
        if (offset > range) {
            offset = range;
            pvar_write_u8(t, moby, btp::kDirection, 1);
        }
    }
    bth::set_pvar_f32(t, moby, btp::kOffset, offset);
    t[moby].rotation.z = bth::w(bolt_thrower_sweep_heading(t, moby));
    if (!bolt_thrower_countdown(t, moby)) return;
    bolt_thrower_shoot(ctx, moby);
}

// Sequence 4 unless it plays or is asked for, once the current one finished.
void bolt_thrower_spin_sequence(ServicesContext& ctx, uint64_t moby, int32_t blend) {
    const formats::MobyAnimState& a = ctx.table[moby].anim;
    if (a.current_sequence != 4 && a.target_sequence != 4 && moby_anim_flag1(ctx.table, moby) != 0)
        moby_play_anim(ctx, moby, 4, 0, blend);
}

// The hit state: turns 12 degrees a tick until the pause loaded by bolt_thrower_take_hit runs out,
// then loads the time to stay down. The last tick still turns.
void bolt_thrower_spin(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    bolt_thrower_spin_sequence(ctx, moby, 1);
    t[moby].rotation.z = bth::w(bolt_thrower_wrap(t[moby].rotation.z.to_host() + kBoltThrowerSpin));
    if (!bolt_thrower_countdown(t, moby)) return;
    pvar_write_u16(t, moby, btp::kCountdown, wrapping_cast<uint16_t>(bth::scaled_frames(ctx, 180)));
    t[moby].state = bts::kSunk;
}

// Lowers the thrower, brings its rotation back to the sweep heading and waits out the countdown
// before letting it rise.
void bolt_thrower_sunk(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    bolt_thrower_spin_sequence(ctx, moby, 0);
    const float target = bth::pvar_f32(t, moby, btp::kHome) - kBoltThrowerDepth;
    const float z = t[moby].position.z.to_host();
    // May pass the target by less than one step and is then set right: 0.7 at 0.0833 a tick takes
    // nine steps to 0.75 below home, and the tenth tick puts it at 0.7.
    t[moby].position.z = bth::w(z > target ? z - kBoltThrowerSink : target);
    const float heading = bolt_thrower_sweep_heading(t, moby);
    const float now = t[moby].rotation.z.to_host();
    // The spin goes on only while the sweep heading lies more than 12 degrees and less than half a
    // turn ahead; otherwise the rotation is set straight to it.
    if (bolt_thrower_fold(heading - now) > kBoltThrowerSpin)
        t[moby].rotation.z = bth::w(bolt_thrower_wrap(now + kBoltThrowerSpin));
    else
        t[moby].rotation.z = bth::w(heading);
    if (!bolt_thrower_countdown(t, moby)) return;
    push_moby_event(ctx, 2, 0, moby);
    moby_play_anim_if_new(ctx, moby, 3, 0, 5);
    t[moby].state = bts::kRising;
}

// Climbs at the sinking speed, then sets the exact home height so that the last step's overshoot
// does not stay and repeated hits cannot shift the thrower.
void bolt_thrower_rise(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const float home = bth::pvar_f32(t, moby, btp::kHome);
    const float z = t[moby].position.z.to_host();
    if (z < home) {
        t[moby].position.z = bth::w(z + kBoltThrowerSink);
        return;
    }
    t[moby].position.z = bth::w(home);
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
    moby_play_anim_if_new(ctx, moby, 1, 0, 5);
    // The countdown was left at 0 by the sunk state and is not reloaded here, so the first
    // sweeping tick is already a shot step.
    t[moby].state = bts::kSweeping;
}

using BoltVec = std::array<float, 3>;

float thrower_bolt_length(const BoltVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The vector at the length; zero for a zero vector.
BoltVec thrower_bolt_rescaled(const BoltVec& v, float length) {
    const float l = thrower_bolt_length(v);
    // Guards the division below, which would otherwise turn a zero vector into values that are not
    // numbers.
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// Each draw moves ctx.seed on, so the number and order of draws in the effects below affect later
// random results too.
float thrower_bolt_draw(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, bth::w(a), bth::w(b)).to_host();
}

float thrower_bolt_flat_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = b.x.to_host() - a.x.to_host(), dy = b.y.to_host() - a.y.to_host();
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Three drifting smoke puffs where a spent bolt vanishes. Without a particle
// system the draws are still made, so the random sequence keeps step.
void thrower_bolt_smoke(ServicesContext& ctx, const Ps2Vec& at_point) {
    for (int n = 0; n < 3; ++n) {
        particle_type_count(ctx.game, kThrowerBoltSmokeType);
        std::optional<uint32_t> slot;
        if (ctx.particles != nullptr) {
            const auto [taken, s] = moby_routines(ctx).particles->particle_alloc(*ctx.particles, kThrowerBoltSmokeType);
            if (!taken) {
                // A refused slot skips this puff's four draws, unlike a missing particle system,
                // where they are made. Moving the draws above the allocation would change the
                // random sequence.
                particle_spawn_failed(ctx.game);
                continue;
            }
            slot = s;
        }
        BoltVec r;
        // Three draws give a direction and the fourth its length, so the speed does not depend on
        // how long the drawn vector was.
        for (float& c : r) c = thrower_bolt_draw(ctx, -1.0f, 1.0f);
        const float speed = thrower_bolt_draw(ctx, 0.033333335f, 0.06666667f);
        const BoltVec v = thrower_bolt_rescaled(r, speed);
        if (!slot) continue;
        ParticleSystem& ps = *ctx.particles;
        Particle& p = qz::at(ps.particles, *slot);
        p.set_u8(1, 0);
        uint8_t texture = 0;
        // Texture 0 stands in both when there is no table and when the table has no slot for this
        // type.
        if (ps.texture_table) texture = formats::fx_texture_slot(*ps.texture_table, kThrowerBoltSmokeType).value_or(0);
        p.set_u8(2, texture);
        p.set_u8(3, 72);
        p.set_u32(4, kThrowerBoltSmokeColour);
        p.set_u8(8, 0);
        p.set_u8(9, 68);
        p.set_u8(10, 120);
        p.set_u8(11, 0);
        p.set_f32(12, bth::w(6300.0f));
        p.set_vec4(16, at_point);
        p.set_vec4(32, bth::point(v[0], v[1], v[2], 0.0f));
    }
}

// Five sparks thrown off the struck surface.
void thrower_bolt_sparks(ServicesContext& ctx, const Ps2Vec& at_point, const Ps2Vec& velocity, const Ps2Vec& normal) {
    // The bolt's velocity is mirrored at the surface in console arithmetic; the result is
    // converted before the host float work below.
    const Ps2Vec turned = reflect_off_plane_ps2(velocity, normal);
    const BoltVec d{formats::ps2_to_ieee(turned.x).to_host(), formats::ps2_to_ieee(turned.y).to_host(),
                    formats::ps2_to_ieee(turned.z).to_host()};
    const float half = thrower_bolt_length(d) * 0.5f;
    for (int n = 0; n < 5; ++n) {
        BoltVec r;
        for (float& c : r) c = thrower_bolt_draw(ctx, -1.0f, 1.0f);
        // The random offset is half as long as the mirrored velocity, so a spark strays at most 30
        // degrees from the mirrored direction and cannot turn back. The sum is then rescaled, so
        // its length does not affect the speed.
        const BoltVec o = thrower_bolt_rescaled(r, half);
        const float speed = thrower_bolt_draw(ctx, 0.050000004f, 0.10000001f);
        const BoltVec v = thrower_bolt_rescaled({d[0] + o[0], d[1] + o[1], d[2] + o[2]}, speed);
        const int32_t life = ps2_rand_range(ctx.seed, bth::scaled_frames(ctx, 10), bth::scaled_frames(ctx, 15));
        spawn_particle_type27(ctx, bth::w(30000.0f), at_point, bth::point(v[0], v[1], v[2], 0.0f),
                              wrapping_cast<int32_t>(kThrowerBoltSparkColour), life);
    }
}

}  // namespace

// Brings a heading any number of turns off into -pi..pi by dropping the whole turns: 7.0 gives
// 1.614 turns, of which 0.614 is kept, so 0.717. Exactly pi comes out as -pi.
float bolt_thrower_fold(float heading) {
    const float u = (heading + kBoltThrowerPi) / kBoltThrowerTwoPi;
    return (u - host::floor_f32(u)) * kBoltThrowerTwoPi - kBoltThrowerPi;
}

// Sets up a bolt in a new slot and returns false if none was free. The direction is really the
// step per tick: its length is kept as the speed, 0.25 units for the thrower's 15 a second.
bool spawn_thrower_bolt(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& direction, uint64_t thrower,
                        uint8_t query_mode) {
    const SlotSpawn s = spawn_moby(ctx, kThrowerBoltClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    const uint64_t bolt = s.slot;
    // The block must reach full size before the writes below, and thrower_bolt_update does nothing
    // for a bolt with a shorter one.
    pvar_extend(t, bolt, kThrowerBoltBlock);
    MobyRecord& m = t[bolt];
    m.rotation.x = bth::w(0.0f);
    m.spawn_mark = 127;
    m.activation_distance = 255;
    m.always_active = 1;
    const bth::Vec4 d = bth::vec(direction);
    const float flat = host::sqrt_f32(d[0] * d[0] + d[1] * d[1]);
    // The pitch is the negated climb angle, so a level bolt gets zero and a rising one a negative
    // rotation.
    m.rotation.y = bth::w(-host::atan2_f32(d[2], flat));
    m.rotation.z = bth::w(creature_angle_of(d[0], d[1]));
    m.position = position;
    pvar_write_vec4(t, bolt, bbp::kStart, position);
    pvar_write_vec4(t, bolt, bbp::kVelocity, direction);
    // Only the ground part is brought to length 1, with zeros for a vertical direction to avoid
    // dividing by zero. This vector later serves as the hit's direction; the flight uses
    // kVelocity.
    const float ux = flat == 0.0f ? 0.0f : d[0] / flat, uy = flat == 0.0f ? 0.0f : d[1] / flat;
    pvar_write_vec4(t, bolt, bbp::kHeading, bth::point(ux, uy, 1.0f, d[3]));
    pvar_write_u16(t, bolt, bbp::kHitFlags, 1);
    pvar_write_u16(t, bolt, bbp::kHitFlags + 2, 1);
    pvar_write_u8(t, bolt, bbp::kHitBytes, 1);
    pvar_write_u8(t, bolt, bbp::kHitBytes + 1, 1);
    bth::set_pvar_f32(t, bolt, bbp::kHitStrength, 1.0f);
    moby_play_anim(ctx, bolt, 1, 0, bth::scaled_frames(ctx, 5));
    t[bolt].flags = 0x208;
    // The byte after the priority bucket, which is the opacity in the
    // record's order: the bolt is drawn faint.
    t[bolt].alpha = kThrowerBoltAlpha;
    // Stored one higher so that 0 can mean no thrower: row 0 is kept as 1. thrower_bolt_update
    // takes the one off again.
    pvar_write_u32(t, bolt, bbp::kThrower, wrapping_cast<uint32_t>(thrower + 1));
    pvar_write_u32(t, bolt, bbp::kQueryMode, query_mode);
    // Done after the position is set, so that the refresh works from the bolt's real place.
    moby_refresh_grid(ctx.game, t, ctx.classes, bolt);
    return true;
}

// The hit is handled before the state switch, so a knocked-out thrower makes its first spin step
// in the same tick. The damage slot is then cleared in each case, which keeps one hit from being
// taken again next tick.
void bolt_thrower_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < kBoltThrowerBlock) return;
    bolt_thrower_take_hit(ctx, moby);
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, btp::kFlash);
    switch (t[moby].state) {
        case bts::kStart: bolt_thrower_start(ctx, moby); break;
        case bts::kSweeping: bolt_thrower_sweep(ctx, moby); break;
        case bts::kHit: bolt_thrower_spin(ctx, moby); break;
        case bts::kSunk: bolt_thrower_sunk(ctx, moby); break;
        case bts::kRising: bolt_thrower_rise(ctx, moby); break;
        default: break;
    }
}

// Moves the bolt first, then checks its reach, then the path it just covered, then the level box.
// The first check that ends the bolt returns at once, so nothing touches it after it is despawned.
void thrower_bolt_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < kThrowerBoltBlock) return;
    const Ps2Vec from = t[moby].position;
    const bth::Vec4 p = bth::vec(from), v = bth::pvar_vec(t, moby, bbp::kVelocity);
    t[moby].position = bth::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
    const Ps2Vec now = t[moby].position;
    const bool seen = t[moby].always_active != 0;
    // Measured from the start point, not summed along the path; at 0.25 units a tick it is passed
    // after about 120 ticks. It comes before the collision test, so the step that goes beyond the
    // reach hits nothing.
    if (thrower_bolt_flat_gap(now, pvar_read_vec4(t, moby, bbp::kStart)) > kThrowerBoltReach) {
        if (seen) thrower_bolt_smoke(ctx, now);
        despawn_moby(ctx, moby);
        return;
    }
    // A bolt with always_active at 0 casts its ray only near the hero; elsewhere it flies on
    // through whatever is in its way. Spawned bolts start with the value 1.
    if (seen || thrower_bolt_flat_gap(now, ctx.hero.position) < kThrowerBoltReach) {
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = moby;
        hit.direction = pvar_read_vec4(t, moby, bbp::kHeading);
        // Reads the two 16-bit flags written at the spawn as one 32-bit value: 1 and 1 give
        // 0x10001.
        hit.hit_kind = wrapping_cast<int32_t>(pvar_read_u32(t, moby, bbp::kHitFlags));
        hit.byte_a = bth::pvar_u8(t, moby, bbp::kHitBytes);
        hit.byte_b = bth::pvar_u8(t, moby, bbp::kHitBytes + 1);
        hit.strength = formats::ps2_to_ieee(pvar_read_word(t, moby, bbp::kHitStrength));
        hit.direction_present = 1;
        hit.hit_value = 0;
        const int32_t link = bth::pvar_i32(t, moby, bbp::kThrower);
        // A link of 0 becomes -1 here and is rejected, as is a row beyond the table; the ray is
        // then given a count of 0 and no thrower.
        const std::optional<uint64_t> thrower = bolt_thrower_row(t, link - 1);
        const uint32_t flags = pvar_read_u32(t, moby, bbp::kQueryMode) == 0 ? 1u : 0u;
        // Casting from the old to the new position covers the whole step, so a thin obstacle
        // between the two is not skipped.
        const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, now, flags,
                                                     thrower ? 1 : 0, thrower.value_or(0), hit);
        if (r.kind != kHitNone) {
            // Moves the bolt back to the point of impact before the sparks and the event, so both
            // start there and not behind the surface.
            t[moby].position = {r.point.x, r.point.y, r.point.z, now.w};
            if (seen) thrower_bolt_sparks(ctx, t[moby].position, bth::words(v), r.normal);
            push_moby_event(ctx, 0, 0, moby);
            despawn_moby(ctx, moby);
            return;
        }
    }
    // Outside the level box, or at a position that is not a number (a
    // bolt there would never be removed).
    const bth::Vec4 q = bth::vec(now);
    for (size_t k = 0; k < 3; ++k)
        if (!(q[k] >= 2.0f && q[k] <= 1021.0f)) {
            // Returns at the first axis that fails, since a second one failing would despawn the
            // same moby twice.
            despawn_moby(ctx, moby);
            return;
        }
}

}  // namespace qz::game
