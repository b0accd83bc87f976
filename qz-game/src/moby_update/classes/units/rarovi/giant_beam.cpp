/*
 * Runs a ball that charges in place, is released along the hero's heading and flies until its
 * time, the world box or the hero's body ends it. The moby's state picks the step: 0 charges or
 * releases, 1 flies. Count, age, velocity and light number live in the moby's block, while the
 * colour, the flags and the registered ball are kept in console_globals. The charging word is
 * cleared after a tick, so it must be set again for the charge to go on. Random draws share
 * ctx.seed, so adding or reordering them changes later results.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/giant_beam.hpp"

#include <bit>

#include "qz-formats/src/level/level_lookups.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_spark.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type31.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gbp = giant_beam_pvar;
namespace gbg = giant_beam_global;

// The hero's body override must have this value both to go on charging and to keep the ball in
// flight.
constexpr uint8_t kGiantBeamBody = 2;

float gbm_draw(uint32_t& seed, float a, float b) { return hv::load(ps2_rand_float(seed, hv::word(a), hv::word(b))); }
// One generator step's 15-bit field modulo m.
uint32_t gbm_mod(uint32_t& seed, uint32_t m) { return rand_field15(rand_next(seed)) % m; }
float gbm_angle(uint32_t& seed) { return hv::load(ps2_rand_angle(seed)); }
int32_t gbm_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
uint32_t gbm_bytes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // The first argument lands in the lowest byte and the fourth in the top one; each is masked,
    // so a value above 255 loses its high bits instead of spilling over.
    return (a & 0xFFu) | (b & 0xFFu) << 8 | (c & 0xFFu) << 16 | (d & 0xFFu) << 24;
}
uint32_t gbm_global(const GameState& g, uint32_t address) {
    // A global that was never written reads as 0, and looking it up does not create an entry.
    const auto it = g.console_globals.find(address);
    return it == g.console_globals.end() ? 0u : it->second;
}
Ps2Vec gbm_vec(const hv::Vec3& v, Ps2Float fourth) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), fourth}; }
// (cos a1 cos a2, sin a1 cos a2, sin a2) x s.
hv::Vec3 gbm_spherical(float a1, float a2, float s) {
    const float c2 = host::cos_f32(a2);
    return {host::cos_f32(a1) * s * c2, host::sin_f32(a1) * s * c2, host::sin_f32(a2) * s};
}
int16_t gbm_light(const MobyArray& t, uint64_t row) { return std::bit_cast<int16_t>(pvar_read_u16(t, row, gbp::kLight)); }
float gbm_bits_f(uint32_t bits) { return hv::load(Ps2Float::from_bits(bits)); }

// The end of the flight: the registered ball is removed.
void gbm_end(ServicesContext& ctx) {
    // The ball is registered as row + 1, with 0 for none. The word is cleared afterwards so the
    // removed row is not despawned a second time.
    const uint32_t ball = gbm_global(ctx.game, gbg::kBall);
    if (ball != 0) despawn_moby(ctx, uint64_t{ball} - 1);
    ctx.game.console_globals[gbg::kBall] = 0;
}

// One tick of charging. The count in the block drives the number of sparks, the alpha of the
// colour word and the reach of the light.
void gbm_charge(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    std::map<uint32_t, uint32_t>& g = ctx.game.console_globals;
    // 1. The count.
    const uint32_t before = pvar_read_u32(t, row, gbp::kCharge);
    if (before == 0) {
        g[gbg::kCharged] = 1;
        g[gbg::kColour] = 0xFFFF00;
    }
    const uint32_t n = before + 1;
    pvar_write_u32(t, row, gbp::kCharge, n);
    // 2. and 3. The sparks drawn in, (n / 30 frames)^2 x 10 of them.
    float ratio = static_cast<float>(n) / static_cast<float>(gbm_frames(ctx, 30));
    if (ratio > 1.0f) ratio = 1.0f;
    // With a scaled length of 30, tick 10 gives 0.33 squared x 10, so 1 spark, and from tick 30 on
    // it is 10.
    const int32_t k = saturating_cast<int32_t>(ratio * ratio * 10.0f);
    const Ps2Vec ball = t[row].position;
    const hv::Vec3 here = hv::point(ball);
    for (int32_t i = 0; i < k; ++i) {
        hv::Vec3 d{};
        for (float& lane : d) lane = gbm_draw(ctx.seed, -1.0f, 1.0f);
        const uint32_t r1 = gbm_mod(ctx.seed, 97), r2 = gbm_mod(ctx.seed, 177);
        const float reach = gbm_draw(ctx.seed, 20.0f, 40.0f);
        // The random direction is stretched to the drawn reach of 20 to 40; a zero vector stays
        // zero, so nothing is divided by a zero length.
        const hv::Vec3 offset = hv::dot(d, d) != 0.0f ? hv::scale(d, reach / hv::length(d)) : hv::Vec3{};
        const Ps2Vec from = gbm_vec(hv::add(here, offset), ball.w);
        particle_type_count(ctx.game, 31);
        // The draws and the type count come before this test, so the generator advances equally
        // with or without a particle pool.
        if (ctx.particles == nullptr) continue;
        const uint32_t colour = gbm_bytes(0x4F, 0x4F + r1, 79 + r2, 0x7F);
        if (!particle_type31_spawn(*ctx.particles, colour, from, wrapping_cast<int32_t>(row), {ball.x, ball.y, ball.z}))
            particle_spawn_failed(ctx.game);
    }
    // 4. The colour word: its alpha rises a frame's worth a tick to 37, and
    // is full from the 50th tick.
    uint32_t c = gbm_global(ctx.game, gbg::kColour);
    if (n >= 50) {
        c |= 0xFF000000u;
    } else {
        // Both words are read before they are set below, so low is 0 only while neither has been
        // written a nonzero value.
        const uint32_t low = gbm_global(ctx.game, gbg::kLowB) | gbm_global(ctx.game, gbg::kLowA);
        g[gbg::kLowA] = 66;
        g[gbg::kLowB] = 31;
        int64_t a = c >> 24;
        if (low == 0 && a == 255) a = 37;
        const int64_t s = gbm_frames(ctx, 1);
        // With a step of 1, alpha 30 becomes 31 and 36 becomes 37; anything higher is brought down
        // to 37. The mask in the next line also clears the lowest colour byte.
        const int64_t top = a < 37 - s ? a + s : 37;
        c = (c & 0xFFFF00u) | wrapping_cast<uint32_t>(top) << 24;
    }
    g[gbg::kColour] = c;
    // 5. The point light.
    int16_t light = gbm_light(t, row);
    // A slot is asked for only when none is held, and on every fourth frame. If none is given, the
    // number stays -1 and the request is repeated later.
    if (light == -1 && (ctx.frame & 3) == 0) {
        std::array<uint32_t, 8> payload{};
        payload[4] = ball.x.bits;
        payload[5] = ball.y.bits;
        payload[6] = ball.z.bits;
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_extra);
        light = taken ? narrow<int16_t>(*taken) : int16_t{-1};
        pvar_write_u16(t, row, gbp::kLight, std::bit_cast<uint16_t>(light));
    }
    if (light >= 0 && light < 8) {
        LightSlot& slot = qz::at(ctx.game.light_slots.slots, static_cast<size_t>(light));
        float lo_r = 0.0f, lo_g = 0.0f, b = 0.0f, fourth = 0.0f;
        // The last red and green, cut to 0.8, become the lower bounds of the new draws, so the
        // light flickers without sudden drops. An unused slot starts from 0.
        if (slot.state != 0) {
            lo_r = gbm_bits_f(slot.colour[0]) * 0.8f;
            lo_g = gbm_bits_f(slot.colour[1]) * 0.8f;
            b = gbm_bits_f(slot.colour[2]);
            fourth = gbm_bits_f(slot.colour[3]);
        }
        const uint32_t g1 = gbm_mod(ctx.seed, 33), g2 = gbm_mod(ctx.seed, 17), g3 = gbm_mod(ctx.seed, 65);
        spawn_particle_type05(ctx, hv::word(ratio * 4.0f * 210000.0f), ps2::kZero, ball, {15 + g1, 47 + g2, 63 + g3},
                              gbm_frames(ctx, 20));
        const uint32_t held = n < 50 ? n : 50;
        // The radius grows to 7 over 50 ticks and then holds; tick 25 gives 3.5.
        const float radius = static_cast<float>(held) * 7.0f / 50.0f;
        const float r = gbm_draw(ctx.seed, lo_r, radius * 2.0f / 7.0f);
        // The lower bound is held to r, so the range cannot be reversed when the old green is
        // above the new red.
        const float gr = gbm_draw(ctx.seed, lo_g < r ? lo_g : r, r);
        slot.state = 1;
        slot.colour = {hv::word(r).bits, hv::word(gr).bits, hv::word(b).bits, hv::word(fourth).bits};
        slot.sphere = {ball.x, ball.y, ball.z, hv::word(radius)};
    }
}

// Turns the charged ball into a flying one. The velocity is level and fixed here, 40 / 60 or about
// 0.67 per tick, so later turns of the hero do not steer it. It also runs when the charging word
// was not set in time.
void gbm_release(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ctx.game.console_globals[gbg::kOn] = 0;
    ctx.game.console_globals[gbg::kCharged] = 0;
    const float y = hv::load(ctx.hero.rotation.z);
    pvar_write_f32(t, row, gbp::kVelocity, hv::word(host::cos_f32(y) * 0.016666668f * 40.0f));
    pvar_write_f32(t, row, gbp::kVelocity + 4, hv::word(host::sin_f32(y) * 0.016666668f * 40.0f));
    pvar_write_f32(t, row, gbp::kVelocity + 8, ps2::kZero);
    pvar_write_u32(t, row, gbp::kCharge, 0);
    pvar_write_u32(t, row, gbp::kAge, 0);
    t[row].state = 1;
}

// The flight's tick; false when the flight ended.
bool gbm_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1. The age.
    const uint32_t a0 = pvar_read_u32(t, row, gbp::kAge);
    const uint32_t age = a0 + 1;
    pvar_write_u32(t, row, gbp::kAge, age);
    // 2. The light fades.
    const int16_t light = gbm_light(t, row);
    if (light >= 0 && light < 8) {
        LightSlot& slot = qz::at(ctx.game.light_slots.slots, static_cast<size_t>(light));
        if (slot.state != 0) {
            // The radius shrinks to 0.4 of itself per tick, so from 7 it takes 13 ticks to fall
            // below 0.0001. The slot is then freed and the number set back to -1, so the ball lets
            // go of it.
            const float radius = hv::load(slot.sphere[3]) * 0.39999998f;
            slot.sphere[3] = hv::word(radius);
            if (radius < 0.0001f) {
                slot.state = 0;
                pvar_write_u16(t, row, gbp::kLight, 0xFFFF);
            }
        }
    }
    // 3. Its time, or the hero out of the giant body.
    if (int64_t{age} > int64_t{gbm_frames(ctx, 60)} || hero_body_override(ctx) != kGiantBeamBody) return false;
    // 4. The move, inside the box.
    const hv::Vec3 v{hv::load(pvar_read_word(t, row, gbp::kVelocity)), hv::load(pvar_read_word(t, row, gbp::kVelocity + 4)),
                     hv::load(pvar_read_word(t, row, gbp::kVelocity + 8))};
    const hv::Vec3 p = hv::add(hv::point(t[row].position), v);
    // The position is written before the box test, so a ball that leaves the box ends at its last,
    // outside position.
    t[row].position = gbm_vec(p, t[row].position.w);
    for (const float lane : p)
        if (lane < 2.0f || lane > 1021.0f) return false;
    // 5. and 6. The hit around it.
    const float u = static_cast<float>(a0) * 0.6666667f * 0.5f + 3.0f;
    const Ps2Vec ball = t[row].position;
    AreaHit hit;
    hit.source = row;
    hit.strength = hv::word(20.0f);
    hit.push_size = 1.0f;
    hit.push_height = 1.0f;
    hit.flags = 0x8B0000;
    hit.reaction_class = 2;
    hit.severity = 1;
    (void)area_hit(ctx, hv::word(u), ball, hit);
    // 7. The glow.
    {
        const uint32_t c1 = gbm_mod(ctx.seed, 65), c2 = gbm_mod(ctx.seed, 17), c3 = gbm_mod(ctx.seed, 33);
        // The glow must not outlast the flight: at age 58 of 60 it gets 2 frames instead of 5. The
        // age test above keeps the rest from going negative.
        const int32_t rest = strict_sub(gbm_frames(ctx, 60), wrapping_cast<int32_t>(age));
        const int32_t five = gbm_frames(ctx, 5);
        (void)spawn_particle_type26(ctx, 0.5f * u * 210000.0f, row, gbm_bytes(0x0F + c3, 0x2F + c2, 0x3F + c1, 0x4F),
                                    rest < five ? rest : five);
    }
    // 8. The smoke.
    {
        const float p1 = gbm_angle(ctx.seed), p2 = gbm_angle(ctx.seed);
        const float s = gbm_draw(ctx.seed, u * 0.016666668f, u * 2.0f * 0.016666668f);
        const uint32_t e1 = gbm_mod(ctx.seed, 65), e2 = gbm_mod(ctx.seed, 17), e3 = gbm_mod(ctx.seed, 33);
        const hv::Vec3 vel = gbm_spherical(p1, p2, s);
        // -1 stands for no particle pool; with a pool but no table or no matching entry the
        // texture is 0.
        int32_t texture = -1;
        if (ctx.particles != nullptr)
            texture = ctx.particles->texture_table ? formats::fx_texture_slot(*ctx.particles->texture_table, 11).value_or(0)
                                                   : 0;
        // The words go by position: 0 to 3 the place, 4 to 6 the velocity, 8 the size, 9 and 10
        // the colours, 11 the life in frames, 12 the texture.
        const ParticleWords smoke{ball.x.bits,
                                  ball.y.bits,
                                  ball.z.bits,
                                  ball.w.bits,
                                  hv::word(vel[0]).bits,
                                  hv::word(vel[1]).bits,
                                  hv::word(vel[2]).bits,
                                  0u,
                                  hv::word(210000.0f).bits,
                                  gbm_bytes(15 + e3, 0x2F + e2, 63 + e1, 0x7F),
                                  gbm_bytes(0x2F, 0x4F, 0x7F, 0x4F),
                                  std::bit_cast<uint32_t>(gbm_frames(ctx, 45)),
                                  std::bit_cast<uint32_t>(texture),
                                  0xFFFFFFFFu,
                                  1u,
                                  0u};
        (void)spawn_particle_type15(ctx, smoke);
    }
    // 9. The trail sparks.
    const hv::Vec3 here = hv::point(ball);
    for (int i = 0; i < 8; ++i) {
        const float q1 = gbm_angle(ctx.seed), q2 = gbm_angle(ctx.seed);
        const float s = gbm_draw(ctx.seed, u * 0.016666668f, u * 2.0f * 0.016666668f);
        const float o1 = gbm_angle(ctx.seed), o2 = gbm_angle(ctx.seed);
        // The start point lies up to half of u from the ball, in a direction drawn separately from
        // the velocity's.
        const float d = gbm_draw(ctx.seed, 0.0f, 0.5f * u);
        const hv::Vec3 at = hv::add(here, gbm_spherical(o1, o2, d));
        const std::optional<uint32_t> made =
            giant_beam_spark(ctx, gbm_vec(at, ball.w), gbm_vec(gbm_spherical(q1, q2, s), ps2::kZero), row);
        // The size is drawn only for a spark that was made, so a failed spawn uses fewer draws. A
        // made spark also means the pool exists.
        if (made)
            qz::at(ctx.particles->particles, *made)
                .set_f32(12, hv::word(gbm_draw(ctx.seed, 6000.0f, 32000.0f) * u * 0.4f));
    }
    // 10. The core sparks, the third maybe a large one.
    for (int i = 0; i < 12; ++i) {
        const std::optional<uint32_t> made = giant_beam_spark(ctx, ball, {}, row);
        if (!made) continue;
        float z = 180000.0f;
        // For the third spark the generator is stepped once more, and when the three masked bits
        // are all 0 it keeps the large 180000; the others take the drawn size straight away.
        if (i != 2 || (rand_next(ctx.seed) & 0x70000u) != 0) z = gbm_draw(ctx.seed, 80000.0f, 120000.0f);
        const int32_t life = gbm_frames(ctx, 2);
        Particle& spark = qz::at(ctx.particles->particles, *made);
        spark.set_f32(12, hv::word(z * u));
        spark.set_frames(wrapping_cast<int16_t>(life));
        spark.set_u16(spark69::kMode, 3);
        spark.set_u32(spark69::kRgb, 0x7F7F7F);
        // Must match the frame count set above; if the life changes, its inverse has to change
        // with it.
        spark.set_f32(spark69::kInverseLife, hv::word(1.0f / static_cast<float>(life)));
    }
    return true;
}

}  // namespace

std::optional<uint32_t> giant_beam_spark(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity,
                                         uint64_t row) {
    // Without a pool the spark is still counted, and one float draw and two generator steps are
    // made, so the seed moves on although nothing is spawned.
    if (ctx.particles == nullptr) {
        particle_type_count(ctx.game, 69);
        (void)ps2_rand_float(ctx.seed, hv::word(8000.0f), hv::word(50000.0f));
        rand_next(ctx.seed);
        rand_next(ctx.seed);
        return std::nullopt;
    }
    return unit_spark(ctx, position, velocity, row);
}

void giant_beam_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    (void)t[slot];
    // The block is extended before any field is read, since the level data may give a shorter one.
    pvar_extend(t, slot, gbp::kBlock);
    const uint8_t state = t[slot].state;
    if (state == 0) {
        if (pvar_read_u16(t, slot, gbp::kCharging) != 0 && hero_body_override(ctx) == kGiantBeamBody)
            gbm_charge(ctx, slot);
        else
            gbm_release(ctx, slot);
    } else if (state == 1) {
        if (!gbm_fly(ctx, slot)) {
            // The removed ball may be this very moby, so the function returns without touching its
            // block again.
            gbm_end(ctx);
            return;
        }
    }
    // Whoever holds the charge must set this again before the next tick; otherwise state 0
    // releases the ball.
    pvar_write_u16(t, slot, gbp::kCharging, 0);
}

}  // namespace qz::game
