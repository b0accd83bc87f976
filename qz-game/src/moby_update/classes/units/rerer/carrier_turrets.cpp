/*
 * Runs the carrier's gun turrets for one tick and hands the carrier over to its beaten state once
 * its hit points are gone. carrier_turrets_step finds the live turrets through the carrier's part
 * records, and turret_step then aims, turns, fires, takes damage and smokes, in that order. State
 * is split: yaw and hit points sit in the carrier's block, timers and health in the turret's
 * block, and the wake, force, immune and beaten words are level globals shared by the turrets.
 * Random draws advance the shared ctx.seed, so their number and order are part of the behaviour.
 */
#include "qz-game/src/moby_update/classes/units/rerer/carrier_turrets.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace cb = carrier_block;
namespace tb = turret_block;
namespace tw = turret_words;

// Offset between a turret's heading and the way its gun points: turret_step takes it off the
// bearing to the hero and turret_fire adds it back, so heading 0 shoots along +y. Both uses must
// change together.
constexpr float kHalfPi = 1.5707964f;
constexpr float kSweepHalfAngle = 0.55850536f;  // 32 degrees
constexpr float kOneDegree = 0.017453292f;
constexpr float kFourDegrees = 0.06981317f;
constexpr float kFiveDegrees = 0.08726646f;
constexpr float kShotSpeed = 1.3333334f;
constexpr float kSmokeSize = 420000.0f;
constexpr float kPuffSize = 504000.03f;
// Base of an array of 32-bit level words, one for each slot, 4 bytes apart.
constexpr uint32_t kPartSlotWords = 0x1FB688;
// The slot after the attached parts 0 to 16, standing for the carrier itself. Its word is 0x1FB688
// + 4 * 17 = 0x1FB6CC, the address the carrier header names kCarrierFalling.
constexpr uint32_t kCarrierSlot = 17;

// ---- Words ------------------------------------------------------------------

uint32_t global(const ServicesContext& ctx, uint32_t address) {
    return ps2_global_read(ctx.game.console_globals, address);
}
void set_global(ServicesContext& ctx, uint32_t address, uint32_t value) { ctx.game.console_globals[address] = value; }

int32_t carrier_turrets_scaled(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

float word_f(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return h(pvar_read_word(ctx.table, row, offset));
}
void set_word_f(ServicesContext& ctx, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(ctx.table, row, offset, f(v));
}
int16_t word_i16(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, offset));
}
void set_word_i16(ServicesContext& ctx, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u16(ctx.table, row, offset, wrapping_cast<uint16_t>(v));
}
uint8_t word_u8(const ServicesContext& ctx, uint64_t row, uint64_t offset) { return at(ctx.table[row].pvars, offset); }

// The 16-bit countdown: max(v, 1) - 1 on the signed value.
void count_down_i16(ServicesContext& ctx, uint64_t row, uint64_t offset) {
    // Zero and negative values settle at 0 instead of running on downwards: 5 gives 4, 1 gives 0,
    // 0 gives 0 and -3 gives 0.
    set_word_i16(ctx, row, offset, std::max<int32_t>(word_i16(ctx, row, offset), 1) - 1);
}

// A part's moby row when it names a moby that is there (in the table and not
// despawned or free).
std::optional<uint64_t> live_row(const ServicesContext& ctx, int32_t index) {
    // A part that release_part let go holds -1 and is turned away here, which is how later ticks
    // skip it.
    if (index < 0 || uint64_t(index) >= ctx.table.size()) return std::nullopt;
    if (ctx.table[uint64_t(index)].state >= moby_state::kRemovedStatic) return std::nullopt;
    return uint64_t(index);
}
int32_t part_moby(const ServicesContext& ctx, uint64_t carrier, uint32_t j) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, carrier, cb::part_moby(j)));
}

std::array<float, 3> xyz_of(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }
// Height is ignored: only x and y enter the distance.
float level_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

Ps2Float rnd(ServicesContext& ctx, float a, float b) { return ps2_rand_float(ctx.seed, f(a), f(b)); }
uint32_t field15(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }

// ---- Particles ------------------------------------------------------------------

// A particle about the turret at p: r out along theta and, unless `dz` is
// none, dz above it (without, p's own height word, its sign kept).
Type22Request smoke_request(const Ps2Vec& p, float theta, float r, std::optional<float> dz, float u, float w,
                            float size, uint32_t colour_a, uint32_t colour_b, int32_t frames) {
    Type22Request q;
    q.words[0] = f(h(p.x) + r * host::cos_f32(theta)).bits;
    q.words[1] = f(h(p.y) + r * host::sin_f32(theta)).bits;
    q.words[2] = dz ? f(h(p.z) + *dz).bits : p.z.bits;
    q.words[3] = p.w.bits;
    // The same theta serves the offset and this pair, so u points straight away from the turret's
    // axis.
    q.words[4] = f(u * host::cos_f32(theta)).bits;
    q.words[5] = f(u * host::sin_f32(theta)).bits;
    q.words[6] = f(w).bits;
    q.words[7] = 0;
    q.words[8] = f(size).bits;
    q.words[9] = colour_a;
    q.words[10] = colour_b;
    q.words[11] = wrapping_cast<uint32_t>(frames);
    return q;
}

// One damage-smoke particle; `half` is the damage's integer half.
void damage_smoke(ServicesContext& ctx, uint64_t t, int32_t half) {
    // The draws go into locals one at a time because C++ leaves the order of evaluating function
    // arguments open; drawn inside the call below, the sequence could differ between builds.
    const float theta = h(ps2_rand_angle(ctx.seed));
    const float r = h(rnd(ctx, 0.1f, 0.4f));
    const int32_t life = ps2_rand_range(ctx.seed, carrier_turrets_scaled(ctx, 25), carrier_turrets_scaled(ctx, 55));
    const float u = h(rnd(ctx, 0.008333334f, 0.05f));
    const float w = h(rnd(ctx, 0.11666667f, 0.28333336f));
    const uint32_t g = field15(ctx);
    // The rise grows with the damage: half 0 gives none, and half 4 gives w * 4 * 1.5 / 5 = 1.2 w.
    const float rise = w * float(half) * 1.5f / 5.0f;
    spawn_particle_type22(ctx, smoke_request(ctx.table[t].position, theta, r, 0.7f, u, rise, kSmokeSize,
                                             0x460A46AAu + 256u * (g % 136u), 0x000A0A46u, life));
}

void damage_puff(ServicesContext& ctx, uint64_t t) {
    const float theta = h(ps2_rand_angle(ctx.seed));
    const float r = h(rnd(ctx, 0.1f, 0.8f));
    const int32_t life = ps2_rand_range(ctx.seed, carrier_turrets_scaled(ctx, 40), carrier_turrets_scaled(ctx, 70));
    const float u = h(rnd(ctx, 0.0016666668f, 0.0066666673f));
    const float w = h(rnd(ctx, 0.04f, 0.091666669f));
    spawn_particle_type22(ctx, smoke_request(ctx.table[t].position, theta, r, std::nullopt, u, w, kPuffSize, 0x460A1414u,
                                             0x000A0A0Au, life));
}

void destruction_burst(ServicesContext& ctx, uint64_t t) {
    // All 130 particles are requested in the one tick, each with six draws of its own; dz is drawn
    // before theta here, unlike in the damage smoke, which uses a fixed height.
    for (int k = 0; k < 130; ++k) {
        const float dz = h(rnd(ctx, 0.1f, 0.5f));
        const float theta = h(ps2_rand_angle(ctx.seed));
        const float r = h(rnd(ctx, 0.1f, 0.8f));
        const int32_t life = ps2_rand_range(ctx.seed, carrier_turrets_scaled(ctx, 90), carrier_turrets_scaled(ctx, 180));
        const float u = h(rnd(ctx, 0.011666667f, 0.025f));
        const float w = h(rnd(ctx, 0.016666668f, 0.091666669f));
        spawn_particle_type22(ctx, smoke_request(ctx.table[t].position, theta, r, dz, u, w, kSmokeSize, 0x500A1414u,
                                                 0x000A0A0Au, life));
    }
}

void muzzle_sparks(ServicesContext& ctx, const Ps2Vec& p) {
    for (int k = 0; k < 9; ++k) {
        Type04Params s;
        s.position = p;
        s.velocity.x = ps2_rand_signed(ctx.seed, f(0.0f), f(0.028333336f));
        s.velocity.y = ps2_rand_signed(ctx.seed, f(0.0f), f(0.028333336f));
        s.velocity.z = ps2_rand_signed(ctx.seed, f(0.0f), f(0.028333336f));
        s.velocity.w = f(0.0f);
        const uint32_t r1 = field15(ctx), r2 = field15(ctx);
        // Kept as the raw value because the frame count takes bits 16 to 19 of it, giving 15 to 30
        // frames before scaling.
        const uint32_t r3 = rand_next(ctx.seed);
        const uint32_t r4 = field15(ctx);
        // 28330 is 0x6EAA, so the lowest byte runs from 170 to 240 and the next from 110 to 200;
        // neither overflows into its neighbour.
        s.colour_a = 0x7F000000u + 28330u + r1 % 71u + 256u * (r2 % 91u);
        s.colour_b = 255;
        s.frames = carrier_turrets_scaled(ctx, int32_t((r3 >> 16) & 0xFu) + 15);
        s.start_size = 55;
        s.growth = narrow<int16_t>(int32_t(r4 % 91u) + 180);
        s.blend_index = 1;
        spawn_particle_type04(ctx, s);
    }
}

// ---- The turret ------------------------------------------------------------------

void turret_fire(ServicesContext& ctx, uint64_t t) {
    const uint16_t barrel = pvar_read_u16(ctx.table, t, tb::kBarrel);
    const HostVec4 pj = moby_joint_world(ctx, t, 1u + barrel);
    // Flips between 0 and 1, so shots alternate between joints 1 and 2. It happens before the
    // spawn, so a failed shot still changes barrel.
    pvar_write_u16(ctx.table, t, tb::kBarrel, wrapping_cast<uint16_t>(1 - int32_t{barrel}));
    const float a3 = wrap_angle(h(ctx.table[t].rotation.z) + kHalfPi);
    std::array<float, 3> target;
    float j;
    // The force word also picks the target: the view position with a height error that leans low
    // (-1.5 to 0.3), or else a hero vector with a signed error.
    if (global(ctx, tw::kTurretsForce) != 0) {
        target = xyz_of(ctx.view_position);
        j = h(rnd(ctx, -1.5f, 0.3f));
    } else {
        target = xyz_of(ctx.hero.fx_vectors[0]);
        j = h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.5f)));
    }
    const int32_t level = std::bit_cast<int32_t>(global(ctx, tw::kTurretsLevel));
    // Vertical spread starts above level 3 and is capped by the scaled 5. If that stays 5, level 5
    // gives k = 2 and a spread of 0.6, and level 8 or more gives 1.5. Level 3 or less gives 0,
    // though the draw is still made.
    const int64_t k = std::max<int64_t>(std::min<int64_t>(carrier_turrets_scaled(ctx, 5), int64_t{level} - 3), 0);
    const float spread = 0.3f * float(k);
    const float s = h(rnd(ctx, -spread, spread));
    const std::array<float, 3> p{pj[0], pj[1], pj[2]};
    const float a2 = host::angle_of(j + target[2] + s - p[2], level_distance(p, target));
    const float c2 = host::cos_f32(a2);
    const Ps2Vec v{f(kShotSpeed * (c2 * host::cos_f32(a3))), f(kShotSpeed * (c2 * host::sin_f32(a3))),
                   f(kShotSpeed * host::sin_f32(a2)), f(0.0f)};
    const Ps2Vec at_{f(pj[0]), f(pj[1]), f(pj[2]), f(pj[3])};
    ServicesShotParticles shot_particles;
    // Only a shot that was really spawned starts the cooldown and the sparks. The shot timer below
    // is set either way, so a failed spawn waits its full turn instead of trying again next tick.
    if (spawn_shot184(ctx, shot_particles, t, at_, v, carrier_turrets_scaled(ctx, 150)) != 0) {
        pvar_write_u8(ctx.table, t, tb::kShotCooldown, wrapping_cast<uint8_t>(carrier_turrets_scaled(ctx, 20)));
        muzzle_sparks(ctx, at_);
    }
    // Adds up to the scaled 11 to the wait between shots, following the level word; a negative
    // level adds nothing.
    const int32_t pause = std::max(std::min(carrier_turrets_scaled(ctx, 11), level), 0);
    set_word_i16(ctx, t, tb::kShotTimer, strict_add(carrier_turrets_scaled(ctx, 7), pause));
}

void turret_firing(ServicesContext& ctx, uint64_t t, float yaw, float rel) {
    count_down_i16(ctx, t, tb::kFireDelay);
    // This is the first of two countdowns of the shot timer in a tick; the second is further down
    // and runs only during a burst. A timer of 7 therefore goes to 5, 3 and 1, and the shot comes
    // on the fourth tick of a burst.
    count_down_i16(ctx, t, tb::kShotTimer);
    if (word_i16(ctx, t, tb::kFireDelay) != 0) return;
    // Pointing within four degrees of the hero refills the burst, which then outlasts the
    // alignment. With a refill of 20, the last aligned tick leaves 19, and the burst runs for 18
    // more ticks before it ends.
    if (carrier_turret_yaw_gap(yaw, rel) < kFourDegrees) set_word_i16(ctx, t, tb::kBurstTimer, carrier_turrets_scaled(ctx, 20));
    const int16_t burst = word_i16(ctx, t, tb::kBurstTimer);
    if (burst <= 1) {
        set_word_i16(ctx, t, tb::kBurstTimer, 0);
        return;
    }
    set_word_i16(ctx, t, tb::kBurstTimer, burst - 1);
    const uint8_t cooldown = word_u8(ctx, t, tb::kShotCooldown);
    if (cooldown != 0) pvar_write_u8(ctx.table, t, tb::kShotCooldown, uint8_t(cooldown - 1));
    // Within this function the cooldown only times the charging sound, which starts at once and
    // then repeats every scaled 9 ticks; the shot itself waits on the shot timer.
    if (cooldown > 1) {
        const uint8_t repeat = word_u8(ctx, t, tb::kSoundRepeat);
        if (repeat != 0) pvar_write_u8(ctx.table, t, tb::kSoundRepeat, uint8_t(repeat - 1));
        if (repeat < 2) {
            moby_play_sound(ctx, turret_sound::kCharge, 0, t);
            pvar_write_u8(ctx.table, t, tb::kSoundRepeat, wrapping_cast<uint8_t>(carrier_turrets_scaled(ctx, 9)));
        }
    }
    const int16_t timer = word_i16(ctx, t, tb::kShotTimer);
    if (timer > 1) {
        set_word_i16(ctx, t, tb::kShotTimer, timer - 1);
        return;
    }
    set_word_i16(ctx, t, tb::kShotTimer, 0);
    turret_fire(ctx, t);
}

// Sends part c of the carrier falling: its row into the part's slot word, the
// part let go, its fall drawn.
void release_part(ServicesContext& ctx, uint64_t carrier, uint32_t c) {
    // The row must be copied out before the part word is overwritten with -1, since that word is
    // the carrier's only record of it here.
    set_global(ctx, kPartSlotWords + 4 * c, pvar_read_u32(ctx.table, carrier, cb::part_moby(c)));
    pvar_write_u32(ctx.table, carrier, cb::part_moby(c), 0xFFFFFFFFu);
    level_global_slot_random(ctx, carrier, c);
}

void turret_destroyed(ServicesContext& ctx, uint64_t carrier, uint32_t i, uint64_t t) {
    // Each turret costs 20, so from the full 100 hit points the fifth loss reaches 0.
    const int32_t left = int32_t{word_i16(ctx, carrier, cb::kHitPoints)} - 20;
    set_word_i16(ctx, carrier, cb::kHitPoints, std::max(left, 0));
    moby_play_sound(ctx, turret_sound::kDestroyed, 0, t);
    // Pieces fall only while the carrier survives. At 0 hit points this is skipped and
    // carrier_turrets_step moves the carrier to its beaten state.
    if (left > 0) {
        const uint32_t c = qz::at(kTurretAssociatedPart, i);
        if (c == kCarrierSlot) {
            set_global(ctx, kPartSlotWords + 4 * kCarrierSlot, 1);
            level_global_slot_random(ctx, carrier, kCarrierSlot);
        } else {
            release_part(ctx, carrier, c);
        }
        // Losing turret 4 also drops the escorts still attached. Parts already released read -1
        // and are passed over, so none is sent falling twice by this loop.
        if (i == 4) {
            for (uint32_t j = 0; j < kCarrierPartCount; ++j) {
                const auto row = live_row(ctx, part_moby(ctx, carrier, j));
                if (row && ctx.table[*row].class_id == kCarrierEscortClass) release_part(ctx, carrier, j);
            }
        }
    }
    destruction_burst(ctx, t);
    // The turret keeps its row and its part record, so turret_step goes on running for it; health
    // at or below 0 is what stops its firing, damage and smoke.
    MobyRecord& m = ctx.table[t];
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x41u);
}

// Whether the moby's current hit counts: a hit kind with a bit of 0x50000
// from any source but kind 2. An entry without those bits is let go; one of
// kind 2 with them stays in the slot.
bool counted_hit(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, row);
    if (!entry) return false;
    const DamageRecord& d = qz::at(ctx.game.damage_table.records, size_t{*entry});
    if ((wrapping_cast<uint32_t>(d.hit_kind) & 0x50000u) == 0) {
        ctx.table[row].damage_slot = 255;
        return false;
    }
    return d.source_kind != 2;
}

void turret_damage(ServicesContext& ctx, uint64_t carrier, uint32_t i, uint64_t t) {
    const int32_t cooldown = std::bit_cast<int32_t>(pvar_read_u32(ctx.table, t, tb::kHitCooldown));
    // While this runs, hits are not even looked at. A cooldown of 20 skips 19 ticks and the
    // twentieth reads the damage slot again.
    if (cooldown > 1) {
        pvar_write_u32(ctx.table, t, tb::kHitCooldown, wrapping_cast<uint32_t>(cooldown - 1));
        return;
    }
    pvar_write_u32(ctx.table, t, tb::kHitCooldown, 0);
    float amount = 0.0f;
    // A direct hit takes 1.0. Failing that, a hit on the hull part tied to this turret takes 0.2,
    // so a strength of 10.0 lasts ten direct hits.
    if (counted_hit(ctx, t)) {
        amount = 1.0f;
    } else {
        const uint32_t c = qz::at(kTurretAssociatedPart, i);
        const std::optional<uint64_t> part =
            c == kCarrierSlot ? std::optional<uint64_t>(carrier) : live_row(ctx, part_moby(ctx, carrier, c));
        if (!part) return;
        if (counted_hit(ctx, *part)) amount = 0.2f;
        // Emptied whether or not the hit counted, so the part's entry is not read again on a later
        // tick.
        ctx.table[*part].damage_slot = 255;
    }
    if (amount != 0.0f) {
        // Health is lost only while the force word is set. Otherwise the hit just fills the shared
        // wake count, which can bring the other turrets into action too.
        if (global(ctx, tw::kTurretsForce) != 0) {
            pvar_write_u32(ctx.table, t, tb::kHitCooldown, wrapping_cast<uint32_t>(carrier_turrets_scaled(ctx, 20)));
            const float health = word_f(ctx, t, tb::kHealth) - amount;
            set_word_f(ctx, t, tb::kHealth, health);
            if (health <= 0.0f) turret_destroyed(ctx, carrier, i, t);
        } else {
            set_global(ctx, tw::kTurretsWake, wrapping_cast<uint32_t>(carrier_turrets_scaled(ctx, 4000)));
        }
    }
    ctx.table[t].damage_slot = 255;
}

void turret_smoke(ServicesContext& ctx, uint64_t t) {
    const float health = word_f(ctx, t, tb::kHealth);
    if (!(health > 0.0f && health < 10.0f)) return;
    // Worked example: health 4.5 gives d = 5, so n = 5 smoke particles with half 2; health 9.8
    // gives d = 0, three particles and no rise. Full strength of 10.0 does not smoke.
    const int32_t d = 9 - saturating_cast<int32_t>(health);
    const int32_t n = d / 2 + 3;
    for (int32_t k = 0; k < n; ++k) damage_smoke(ctx, t, d / 2);
    for (int k = 0; k < 3; ++k) damage_puff(ctx, t);
}

// Has two modes. Unlocked, the yaw closes on the hero in limited steps; locked, it swings up to 32
// degrees to either side of the hero, so the gun lines up, and turret_firing refills its burst, as
// the swing passes the middle.
void turret_turn(ServicesContext& ctx, uint64_t carrier, uint32_t i, uint32_t q, uint64_t t, float rel) {
    const uint64_t yaw_at = cb::part_yaw(q);
    if (pvar_read_u16(ctx.table, t, tb::kLocked) != 0) {
        const float sweep = word_f(ctx, t, tb::kSweepDir);
        const float target = wrap_angle(sweep * kSweepHalfAngle + rel);
        // A quarter of a degree plus a twentieth per turret index, so turret 0 gets 0.25 and
        // turret 4 gets 0.45, and the turrets do not swing in step.
        const float top = float(i) * 0.016666668f * 0.05235988f + 0.0043633236f;
        Ps2Float yaw = pvar_read_word(ctx.table, carrier, yaw_at);
        Ps2Float speed = pvar_read_word(ctx.table, t, tb::kYawSpeed);
        const Ps2Float r = formats::ps2_turn_toward(f(target), f(0.022f), f(0.3f), f(top), yaw, speed, 0);
        pvar_write_f32(ctx.table, carrier, yaw_at, yaw);
        pvar_write_f32(ctx.table, t, tb::kYawSpeed, speed);
        if (std::fabs(h(r)) < kOneDegree) set_word_f(ctx, t, tb::kSweepDir, -sweep);
        return;
    }
    const TurretTurn turn = carrier_turret_unlocked_turn(i, word_f(ctx, carrier, yaw_at), rel);
    set_word_f(ctx, carrier, yaw_at, turn.yaw);
    if (turn.locked) {
        pvar_write_u16(ctx.table, t, tb::kLocked, 1);
        // Even turrets start their swing to the positive side and odd ones to the negative.
        set_word_f(ctx, t, tb::kSweepDir, i % 2 == 0 ? 1.0f : -1.0f);
    }
}

void turret_step(ServicesContext& ctx, uint64_t carrier, uint32_t i, uint32_t q, uint64_t t) {
    // Comes first because the steps below read and write turret words that the block must be long
    // enough to hold.
    pvar_extend(ctx.table, t, tb::kLength);
    const std::array<float, 3> tp = xyz_of(ctx.table[t].position);

    // The gun's pitch.
    set_word_f(ctx, t, tb::kPitch, carrier_turret_pitch(tp, xyz_of(ctx.view_position)));
    joint_manip_update(ctx, t, t, 0, 0, f(0.008f), f(0.3f));

    // The yaw toward the hero, relative to the carrier.
    const std::array<float, 3> hero = xyz_of(ctx.hero.position);
    const float y = wrap_angle(host::angle_of(hero[1] - tp[1], hero[0] - tp[0]) - kHalfPi);
    const float rel = wrap_angle(y - h(ctx.table[carrier].rotation.z));
    turret_turn(ctx, carrier, i, q, t, rel);

    // The hero's nearness to the carrier.
    const std::array<float, 3> cp = xyz_of(ctx.table[carrier].position);
    const float dv = std::fabs(hero[2] - cp[2]);
    const float dh = level_distance(cp, hero);
    const int32_t wake = std::bit_cast<int32_t>(global(ctx, tw::kTurretsWake));
    // Leaving the wider range (7 up or down, 90 across) forgets the wake count for all turrets,
    // while firing needs the narrower one (4 and 80). In between, the turrets hold fire but stay
    // woken.
    if (dv > 7.0f || dh > 90.0f) set_global(ctx, tw::kTurretsWake, 0);
    const bool near = carrier_turrets_scaled(ctx, 1200) < wake && dv < 4.0f && dh < 80.0f;

    const bool active = global(ctx, tw::kTurretsForce) != 0 || near;
    if (active && word_f(ctx, t, tb::kHealth) > 0.0f)
        turret_firing(ctx, t, word_f(ctx, carrier, cb::part_yaw(q)), rel);
    // Damage follows firing, so a turret can still shoot in the tick that destroys it.
    if (global(ctx, tw::kTurretsImmune) == 0 && word_f(ctx, t, tb::kHealth) > 0.0f) turret_damage(ctx, carrier, i, t);
    turret_smoke(ctx, t);
}

}  // namespace

float carrier_turret_pitch(const std::array<float, 3>& turret, const std::array<float, 3>& hero) {
    // Sights from 1.5 above the turret to 0.7 below the given point, so the pitch is 0 when the
    // point is 2.2 higher than the turret's position.
    const float dz = hero[2] - 0.7f - (turret[2] + 1.5f);
    return host::angle_of(dz, level_distance(turret, hero));
}

float carrier_turret_yaw_gap(float yaw, float target) {
    float d = std::fabs(yaw - target);
    // Takes the short way round: yaw 3.1 against target -3.1 differs by 6.2, which becomes about
    // 0.083. Both angles must already be wrapped.
    if (d > host::kPi) d = host::kTwoPi - d;
    return d;
}

TurretTurn carrier_turret_unlocked_turn(uint32_t i, float yaw, float rel) {
    // Half a degree per tick plus a sixth of a degree per turret index, so turret 4 turns by at
    // most about 1.17 degrees.
    const float step = float(i) * 0.0029088822f + 0.008726647f;
    TurretTurn out;
    out.yaw = wrap_angle(yaw + limited_clamp(wrap_angle(rel - yaw), step));
    out.locked = wrap_angle(rel - out.yaw) < kFiveDegrees;
    return out;
}

void carrier_turrets_step(ServicesContext& ctx, uint64_t carrier) {
    // A block that cannot hold the hit points is not a carrier's: nothing to do.
    if (ctx.table[carrier].pvars.size() < kCarrierTurretsBlock) return;
    for (uint32_t i = 0; i < kCarrierTurretCount; ++i) {
        const uint32_t q = pvar_read_u32(ctx.table, carrier, cb::turret_part(i));
        // A turret slot with no valid part index is skipped before the index is used to reach a
        // part record.
        if (q >= kCarrierPartCount) continue;
        const std::optional<uint64_t> t = live_row(ctx, part_moby(ctx, carrier, q));
        if (!t) continue;
        turret_step(ctx, carrier, i, q, *t);
    }
    level_global_sync(ctx, carrier);
    if (word_i16(ctx, carrier, cb::kHitPoints) > 0) return;
    if (global(ctx, tw::kTurretsImmune) != 0) return;
    // Reached on every call with no hit points left and the immune word clear, so a caller that
    // keeps calling would set template_byte back to 0 each time. State 4 is the header's kBeaten.
    set_global(ctx, tw::kTurretsBeaten, 1);
    ctx.table[carrier].state = 4;
    ctx.table[carrier].template_byte = 0;
}

}  // namespace qz::game
