/*
 * Turns a blast point and a record of sizes and counts into particles, shell and debris mobys,
 * shake requests, a sound event and a light. explode_at runs its stages in a fixed order and hands
 * them shared values: the distance d to the hero, the effect scale and whether the frame is heavy.
 * The stages draw from the one ctx.seed, so moving a stage, or a draw inside it, changes the
 * random values of what follows. Shells and sounds need a source moby; sparks, debris, fire and
 * glow do not. The lighter blast, the shell sets and blast_with_chunks reuse the same helpers.
 */
#include "qz-game/src/moby_update/classes/explosions.hpp"

#include <bit>
#include <cstring>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/shock_rings.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

// Division by 60 as the console code does it: a multiply by this word.
constexpr float kBlastSixtieth = std::bit_cast<float>(0x3c888889u);
constexpr float kBlastSparkLift = std::bit_cast<float>(0x3d4cccceu);
// 0.05 to within a few float steps, which is what the near formula in explode_at reaches at
// distance 20, so the shake strength has no jump there.
constexpr float kBlastFarShake = std::bit_cast<float>(0x3d4cccd0u);
constexpr float kBlastDebrisTop = std::bit_cast<float>(0x3e2aaaabu);
constexpr float kBlastRise = 0.13333334f;
// Compared with load_factor plus load_extra. Above it explode_at shortens spark, fire and ember
// lives and leaves out the glow.
constexpr float kBlastHeavyLoad = 1.7f;

constexpr EffectMobyTemplate kBlastShell{4, kBlastShellClass};
constexpr ScatterTemplate kBlastDebris{0, 0, 0, 0, 0.0f, 0.0f, kExplosionDebrisClass, 1, {127, 127, 127}};

Ps2Float blast_word(float x) { return Ps2Float::from_host(x); }
float blast_host(Ps2Float x) { return console_form(x).to_host(); }

float blast_rf(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, blast_word(a), blast_word(b)).to_host();
}
float blast_ra(ServicesContext& ctx) { return ps2_rand_angle(ctx.seed).to_host(); }
int32_t blast_rr(ServicesContext& ctx, int32_t a, int32_t b) { return ps2_rand_range(ctx.seed, a, b); }
// Converts a nominal frame count with the game's frame time factor. The heavy-frame shortening is
// added after this and is not scaled.
int32_t blast_sc(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// One draw picks a column of kFireColours, then the variant permutes its bytes. Start and end
// colours are drawn by separate calls, so a sprite can pair any start with any end.
uint32_t blast_fire_colour(ServicesContext& ctx, size_t row, uint8_t variant) {
    const int32_t k = ps2_randi(ctx.seed, 6);
    return fire_variant_colour(at(at(kFireColours, row), static_cast<size_t>(k)), variant);
}

struct BlastVec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
float blast_length(const BlastVec& v) { return host::sqrt_f32(v.x * v.x + v.y * v.y + v.z * v.z); }
// v scaled by k / |v|, zero when |v| is 0.
BlastVec blast_scaled(const BlastVec& v, float k) {
    const float n = blast_length(v);
    // Without this test a zero vector would give NaN components; callers get a still velocity
    // instead.
    if (n == 0.0f) return {};
    const float s = k / n;
    return {v.x * s, v.y * s, v.z * s};
}
// A point in the cube from -1 to 1 on each axis, not a unit vector. The callers pass it to
// blast_scaled, so only its direction counts. Separate statements fix the draw order as x, y, z.
BlastVec blast_random_unitish(ServicesContext& ctx) {
    BlastVec r;
    r.x = blast_rf(ctx, -1.0f, 1.0f);
    r.y = blast_rf(ctx, -1.0f, 1.0f);
    r.z = blast_rf(ctx, -1.0f, 1.0f);
    return r;
}

// A velocity up at elevation e along heading h at speed v, lifted by `lift`.
Ps2Vec blast_arc(float e, float h, float v, float lift) {
    const float ce = host::cos_f32(e);
    return {blast_word(host::cos_f32(h) * v * ce), blast_word(host::sin_f32(h) * v * ce),
            blast_word(host::sin_f32(e) * v + lift), ps2::kZero};
}

bool blast_view_culls(const ServicesContext& ctx, float margin, const Ps2Vec& point, float size) {
    if (ctx.view == nullptr) return false;
    return sphere_outside_view(*ctx.view, blast_word(margin), {point.x, point.y, point.z, blast_word(size)});
}

// life is passed on as given, so it must already be a count from blast_sc.
void blast_shell(ServicesContext& ctx, uint64_t source, const Ps2Vec& point, const Ps2Vec& velocity, float size,
                 int32_t life, std::array<uint8_t, 3> colour, uint8_t alpha) {
    spawn_effect_moby(ctx, kBlastShell, size, source, point, velocity, life, colour[0], colour[1], colour[2], alpha);
}

// The pulsing light's template: jitter (0, 0, z), the three channels (start,
// high, low, rise, fall), the radii and the lifetime.
CreatureFxTemplate blast_glow_template(float jitter_z, const std::array<std::array<uint8_t, 5>, 3>& channels,
                                       float radius, int32_t lifetime) {
    CreatureFxTemplate t;
    t.head = {0, 0, std::bit_cast<uint32_t>(jitter_z), 0};
    t.block[0] = 0;  // weight
    // Byte 0 is the weight and channel c begins at 1 + 5c: the rise byte (k = 3) of the third
    // channel (c = 2) lands at 1 + 10 + 3 = 14.
    for (size_t c = 0; c < 3; ++c)
        for (size_t k = 0; k < 5; ++k) at(t.block, 1 + 5 * c + k) = at(at(channels, c), k);
    const uint32_t r = std::bit_cast<uint32_t>(radius), step = std::bit_cast<uint32_t>(0.01f);
    // lifetime goes in as given: the callers pass a plain 60 or 45, not a count from blast_sc.
    t.words = {r, r, r, step, step, wrapping_cast<uint32_t>(lifetime), 0x80000u};
    t.class_byte = 255;
    return t;
}

// Sixteen words placed by position: 0 to 3 the point, 4 to 7 the velocity, 8 the size, 9 and 10
// the colours, 11 the life, then four constants. An inserted word would shift all those after it.
ParticleWords blast_spark_record(const Ps2Vec& point, const Ps2Vec& velocity, float size, uint32_t a, uint32_t b,
                                 int32_t life) {
    return {point.x.bits,    point.y.bits,    point.z.bits,    point.w.bits, velocity.x.bits,
            velocity.y.bits, velocity.z.bits, velocity.w.bits, std::bit_cast<uint32_t>(size),
            a,               b,               wrapping_cast<uint32_t>(life), 0xffffffffu,
            0xffffffffu,     1u,              0u};
}

void blast_sparks(ServicesContext& ctx, const ExplosionRecord& r, const Ps2Vec& point, uint8_t variant, float s,
                  bool heavy) {
    const uint32_t a = fire_variant_colour(0x4f007fffu, variant), b = fire_variant_colour(0x1f00007fu, variant);
    // Taken off in whole frames after scaling: a scaled range of 60 to 120 gives lives of 50 to
    // 110 on a heavy frame.
    const int32_t shift = heavy ? -10 : 0;
    const float size = 40000.0f * s;
    // The frame counts are the same for every spark: scaled once.
    const int32_t life_lo = blast_sc(ctx, 60), life_hi = blast_sc(ctx, 120);
    for (int32_t k = 0; k < r.spark_count; ++k) {
        const float e = blast_rf(ctx, std::bit_cast<float>(0x3e860aa6u), std::bit_cast<float>(0x3fb2b9f5u));
        const float h = blast_ra(ctx);
        const float v = blast_rf(ctx, 7.0f, 10.5f) * s * kBlastSixtieth;
        const Ps2Vec velocity = blast_arc(e, h, v, kBlastSparkLift);
        const int32_t life = strict_add(blast_rr(ctx, life_lo, life_hi), shift);
        // The shift can bring a short scaled life to exactly 0, and that spark is dropped. The
        // test follows the draws, so a dropped spark still uses its elevation, heading, speed and
        // life draws.
        if (life == 0) continue;
        spawn_particle_type15(ctx, blast_spark_record(point, velocity, size, a, b, life));
    }
}

void blast_debris(ServicesContext& ctx, const ExplosionRecord& r, const Ps2Vec& point, const Ps2Vec& hero, float d,
                  float s) {
    if (r.debris_count == 0) return;
    const int32_t life_lo = blast_sc(ctx, 60), life_hi = blast_sc(ctx, 90);
    // Drawn before the distance test, so these three draws are made whether or not the hero is
    // near.
    const BlastVec rv = blast_random_unitish(ctx);
    // Near the hero the first piece is thrown towards a spot half the distance above the hero,
    // with a random part added. Its speed grows with d and does not use s. From 14 on this piece
    // is left out, so a record with debris_count 1 then throws nothing.
    if (d < 14.0f) {
        const BlastVec q = blast_scaled(rv, d / 5.0f * kBlastSixtieth);
        BlastVec aim{blast_host(hero.x) - blast_host(point.x), blast_host(hero.y) - blast_host(point.y),
                     blast_host(hero.z) - blast_host(point.z)};
        aim.z = aim.z + 0.5f * d;
        const BlastVec p = blast_scaled(aim, 2.0f * d * kBlastSixtieth);
        BlastVec v{q.x + p.x, q.y + p.y, q.z + p.z};
        // The aimed part is 2d / 60 long and the random part d / 300, so the cap starts to act
        // near d = 5. At d = 3 they are 0.1 and 0.01 and pass unchanged; at d = 10 they are 0.333
        // and 0.033 and the sum is cut to 0.1667, direction kept.
        if (blast_length(v) > kBlastDebrisTop) v = blast_scaled(v, kBlastDebrisTop);
        const Ps2Vec velocity{blast_word(v.x), blast_word(v.y), blast_word(v.z),
                              blast_word(blast_host(hero.w) - blast_host(point.w))};
        const int32_t life = blast_rr(ctx, life_lo, life_hi);
        spawn_moby_scattered(ctx, kBlastDebris, point, velocity, wrapping_cast<int16_t>(life), 0, 0);
    }
    // The aimed piece keeps its place in the count even when it was not thrown. The 64-bit type
    // stops the subtraction from overflowing at the lowest int32_t, and a negative count gives no
    // passes.
    const int64_t scattered = int64_t{r.debris_count} - 1;
    for (int64_t k = 0; k < scattered; ++k) {
        const float e = blast_rf(ctx, std::bit_cast<float>(0x3e860a92u), std::bit_cast<float>(0x3fa78d36u));
        const float h = blast_ra(ctx);
        const float v = blast_rf(ctx, 7.0f, 10.5f) * s * kBlastSixtieth;
        const Ps2Vec velocity = blast_arc(e, h, v, 0.033333335f);
        const int32_t life = blast_rr(ctx, life_lo, life_hi);
        // Passes 0, 3, 6 and so on hand over 1 after the life, the others 0: debris_count 60 gives
        // 59 passes, 20 of them with 1.
        spawn_moby_scattered(ctx, kBlastDebris, point, velocity, wrapping_cast<int16_t>(life), k % 3 == 0 ? 1 : 0, 0);
    }
}

void blast_fire(ServicesContext& ctx, const ExplosionRecord& r, const Ps2Vec& point, uint8_t variant, float d,
                float s, bool heavy) {
    int32_t n = r.fire_count;
    // Keeps 2n within the distance: a count of 3 becomes 5 / 2 = 2 at d = 5.5, stays 3 at d = 6.5
    // and becomes 0 below d = 2, where the function leaves before any draw. A NaN distance fails
    // the comparison and keeps the full count.
    if (2.0f * static_cast<float>(n) > d) n = saturating_cast<int32_t>(d) / 2;
    if (n < 1) return;
    const float size = 400000.0f * s;
    const int32_t d3 = heavy ? -3 : 0, d5 = heavy ? -5 : 0, d2 = heavy ? -2 : 0;
    const Ps2Vec velocity{ps2::kZero, ps2::kZero, blast_word(kBlastRise * s), ps2::kZero};
    // Subtracted from g when the hero is nearer than 7. The cap above lets only distances of 2 or
    // more through, so g0 is at most 5 / 60 and g, drawn from 8 / 60 up, stays above zero before
    // the scale.
    const float g0 = d < 7.0f ? (7.0f - d) * kBlastSixtieth : 0.0f;
    const int32_t sc5 = blast_sc(ctx, 5), sc10 = blast_sc(ctx, 10), sc15 = blast_sc(ctx, 15), sc20 = blast_sc(ctx, 20),
                  sc30 = blast_sc(ctx, 30), sc45 = blast_sc(ctx, 45);
    for (int32_t k = 0; k < n; ++k) {
        const float g = (blast_rf(ctx, 8.0f, 10.0f) * kBlastSixtieth - g0) * s;
        const uint32_t c0 = blast_fire_colour(ctx, 0, variant);
        const uint32_t c1 = blast_fire_colour(ctx, 1, variant);
        const int32_t f1 = strict_add(blast_rr(ctx, sc15, sc20), d3);
        const int32_t f2 = strict_add(blast_rr(ctx, sc30, sc45), d5);
        spawn_particle_type11(ctx, blast_word(size), blast_word(g), point, velocity,
                              {wrapping_cast<int32_t>(c0), wrapping_cast<int32_t>(c1), f1, f2, 0, 0});
        const int32_t f3 = strict_add(blast_rr(ctx, sc5, sc10), d2);
        const int32_t f4 = strict_add(blast_rr(ctx, sc15, sc20), d3);
        // White at alpha 0x7f going to white at alpha 0, the same size as the coloured sprite
        // before it but with half of g and shorter frame counts.
        spawn_particle_type11(ctx, blast_word(size), blast_word(g * 0.5f), point, velocity,
                              {0x7fffffff, 0x00ffffff, f3, f4, 0, 0});
    }
}

// The ember size is the fixed 200000; unlike in sparks and fire, s changes only the speed. An
// ember whose life comes to 0 is dropped after its draws, as a spark is.
void blast_embers(ServicesContext& ctx, const ExplosionRecord& r, const Ps2Vec& point, uint8_t variant, float s,
                  bool heavy) {
    const int32_t shift = heavy ? -5 : 0;
    const int32_t life_lo = blast_sc(ctx, 30), life_hi = blast_sc(ctx, 45);
    for (int32_t k = 0; k < r.ember_count; ++k) {
        const BlastVec rv = blast_random_unitish(ctx);
        const float speed = blast_rf(ctx, 0.0f, 3.0f);
        const BlastVec v = blast_scaled(rv, speed * s * kBlastSixtieth);
        const Ps2Vec velocity{blast_word(v.x), blast_word(v.y), blast_word(v.z), ps2::kZero};
        const uint32_t c0 = blast_fire_colour(ctx, 0, variant);
        const uint32_t c1 = blast_fire_colour(ctx, 1, variant);
        const int32_t life = strict_add(blast_rr(ctx, life_lo, life_hi), shift);
        if (life == 0) continue;
        spawn_particle_type08(ctx, blast_word(200000.0f), point, velocity, c0, c1, life);
    }
}

void blast_shells(ServicesContext& ctx, const ExplosionRecord& r, uint64_t source, const Ps2Vec& point,
                  uint8_t variant, float d, float s) {
    const Ps2Vec velocity{ps2::kZero, ps2::kZero, blast_word(kBlastRise * s), ps2::kZero};
    // Any variant but 0 gets the same greener tint here; these colours do not go through
    // fire_variant_colour.
    const uint8_t g = variant == 0 ? 127 : 60;
    if (r.shell_size > 0.0f) {
        // Only load_factor is compared, without the load_extra that explode_at adds for its heavy
        // test. A record can turn the far shells off with a distance out of reach, as kLarge does
        // with 100000.
        if (ctx.game.load_factor.to_host() < 0.95f && d > r.far_distance) {
            const uint8_t v = variant == 0 ? 150 : 70;
            blast_shell(ctx, source, point, velocity, r.shell_size, blast_sc(ctx, 16), {v, 150, v}, 32);
            blast_shell(ctx, source, point, velocity, r.shell_size, blast_sc(ctx, 22), {g, 127, 80}, 32);
        }
        blast_shell(ctx, source, point, velocity, r.shell_size, blast_sc(ctx, 30), {g, 127, 0}, 48);
    }
    if (r.flash_size > 0.0f)
        blast_shell(ctx, source, point, velocity, r.flash_size, blast_sc(ctx, 27), {255, 255, 255}, 32);
}

}  // namespace

// Each swap acts on the result of the one before, so the order matters: 0x4f007fff has red ff,
// green 7f and blue 00; variant 1 gives 0x4f00ff7f, and variant 3 goes on to swap green and blue,
// giving 0x4fff007f. Bits above the lowest three have no effect.
uint32_t fire_variant_colour(uint32_t colour, uint8_t variant) {
    if (variant == 0) return colour;
    std::array<uint32_t, 3> c{colour & 0xffu, (colour >> 8) & 0xffu, (colour >> 16) & 0xffu};
    if ((variant & 1) != 0) std::swap(c[0], c[1]);
    if ((variant & 2) != 0) std::swap(c[1], c[2]);
    if ((variant & 4) != 0) std::swap(c[0], c[2]);
    return (colour & 0xff000000u) | c[0] | (c[1] << 8) | (c[2] << 16);
}

const ScatterTemplate& explosion_chunk_template() { return kBlastDebris; }

// A source must index ctx.table, whose class id goes into the hit. Without one the hit, the shells
// and the sound are skipped and the other stages still run.
void explode_at(ServicesContext& ctx, const ExplosionRecord& record, std::optional<uint64_t> source,
                const Ps2Vec& point, uint8_t variant) {
    const float s = record.effect_scale;
    const float load = ctx.game.load_factor.to_host() + ctx.game.load_extra.to_host();
    const bool heavy = load > kBlastHeavyLoad;

    // Comes before the effects, so the search for nearby mobys runs before this blast adds its own
    // shells and debris.
    if (record.blast_radius > 0.0f && source) {
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = *source;
        hit.hit_kind = 0x00810001;
        hit.strength = blast_word(record.blast_damage);
        hit.direction_present = 0;
        hit.hit_value = std::bit_cast<int16_t>(ctx.table[*source].class_id);
        hit.byte_a = 2;
        hit.byte_b = 1;
        creature_host::objects_near(ctx, blast_word(record.blast_radius), point, 16, 1, *source, hit);
    }
    if (record.spark_count > 0) blast_sparks(ctx, record, point, variant, s, heavy);

    // The hero's place as the context holds it (the follow camera's in a
    // game), not the hero record's.
    const Ps2Vec hero = console_form(ctx.view_position);
    const BlastVec to_hero{blast_host(hero.x) - blast_host(point.x), blast_host(hero.y) - blast_host(point.y),
                           blast_host(hero.z) - blast_host(point.z)};
    const float d = blast_length(to_hero);

    blast_debris(ctx, record, point, hero, d, s);
    blast_fire(ctx, record, point, variant, d, s, heavy);
    if (record.ember_count > 0) blast_embers(ctx, record, point, variant, s, heavy);
    if (source) blast_shells(ctx, record, *source, point, variant, d, s);

    if (record.shake != 0 && !blast_view_culls(ctx, 10.0f, point, 2.0f)) {
        // Falls by 0.0175 a unit: 0.4 at the point, 0.225 at d = 10 and close to 0.05 just under
        // 20, where the constant takes over.
        const float strength = d < 20.0f ? 0.4f - 0.0175f * d : kBlastFarShake;
        ctx.game.shake_requests.push_back(
            {blast_word(strength), wrapping_cast<uint32_t>(blast_sc(ctx, 25)), 0});
    }
    if (record.blast_sound != -1 && source) push_moby_event(ctx, record.blast_sound, 0, *source);

    // The glow is the last stage, so this return skips nothing else. A stage added below would be
    // lost on heavy frames and for records without a glow.
    if (heavy || record.glow_size == 0.0f || blast_view_culls(ctx, 100.0f, point, record.glow_size)) return;
    const float radius = record.glow_size > 0.0f ? record.glow_size : 15.0f;
    const std::array<std::array<uint8_t, 5>, 3> channels =
        variant == 0 ? std::array<std::array<uint8_t, 5>, 3>{{{0, 255, 0, 17, 11}, {0, 255, 0, 17, 13}, {0, 100, 0, 16, 13}}}
                     : std::array<std::array<uint8_t, 5>, 3>{{{0, 128, 0, 17, 13}, {0, 255, 0, 17, 11}, {0, 100, 0, 16, 13}}};
    spawn_creature_fx_moby(ctx, blast_glow_template(0.3f, channels, radius, 60), point);
}

// scale multiplies the sprite and shell sizes, the sprites' g and the shake, but not the frame
// counts. Nothing here depends on the hero's distance or the frame's load.
void spawn_explosion_fx(ServicesContext& ctx, const ExplosionFxRecord& record, float scale, float glow,
                        std::optional<uint64_t> source, const Ps2Vec& point, int32_t sound) {
    const Ps2Vec still{};
    for (int k = 0; k < 3; ++k) {
        const float g = blast_rf(ctx, 8.0f, 10.0f);
        const uint32_t c0 = blast_fire_colour(ctx, 0, record.fire_variant);
        const uint32_t c1 = blast_fire_colour(ctx, 1, record.fire_variant);
        const int32_t f1 = blast_rr(ctx, blast_sc(ctx, 15), blast_sc(ctx, 20));
        const int32_t f2 = blast_rr(ctx, blast_sc(ctx, 25), blast_sc(ctx, 30));
        spawn_particle_type11(ctx, blast_word(record.fire_size * scale), blast_word(g * kBlastSixtieth * scale), point,
                              still, {wrapping_cast<int32_t>(c0), wrapping_cast<int32_t>(c1), f1, f2, 0, 0});
    }
    if (source) {
        // Packs the three bytes into one word so the shells take the same permutation as the fire:
        // kFxQuietGreen has {127, 64, 0} and variant 1, which gives {64, 127, 0}.
        const auto shell_colour = [&](const std::array<uint8_t, 3>& c) {
            const uint32_t p = fire_variant_colour(uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16,
                                                   record.fire_variant);
            return std::array<uint8_t, 3>{uint8_t(p & 0xff), uint8_t((p >> 8) & 0xff), uint8_t((p >> 16) & 0xff)};
        };
        blast_shell(ctx, *source, point, still, record.shell1_size * scale, blast_sc(ctx, record.shell1_frames),
                    shell_colour(record.shell1_colour), record.shell1_alpha);
        blast_shell(ctx, *source, point, still, record.shell2_size * scale, blast_sc(ctx, record.shell2_frames),
                    shell_colour(record.shell2_colour), record.shell2_alpha);
    }
    if (record.shake != 0 && !blast_view_culls(ctx, 10.0f, point, 2.0f))
        ctx.game.shake_requests.push_back({blast_word(scale * 0.1f), wrapping_cast<uint32_t>(blast_sc(ctx, 20)), 0});
    if (source) {
        // The table is read only when there is a source, and one whose state is already removed
        // sends no sound event.
        const uint8_t state = ctx.table[*source].state;
        if (sound != -1 && !moby_state::is_removed(state) && record.with_sound != 0)
            push_moby_event(ctx, sound, 0, *source);
    }
    if (glow == 0.0f) return;
    spawn_creature_fx_moby(
        ctx,
        blast_glow_template(1.3f, {{{0, 255, 0, 19, 15}, {0, 255, 0, 19, 17}, {0, 100, 0, 19, 19}}},
                            glow > 0.0f ? glow : 13.0f, 45),
        point);
}

namespace {

// The shell set: the two grey outer shells when `outer`, then the yellow
// shell and the white flash, all drifting with the velocity.
void blast_shell_set(ServicesContext& ctx, float shell, float flash, bool outer, uint64_t source, const Ps2Vec& point,
                     const Ps2Vec& velocity) {
    if (outer) {
        blast_shell(ctx, source, point, velocity, shell, blast_sc(ctx, 15), {127, 127, 127}, 32);
        blast_shell(ctx, source, point, velocity, shell, blast_sc(ctx, 24), {127, 127, 127}, 32);
    }
    blast_shell(ctx, source, point, velocity, shell, blast_sc(ctx, 20), {127, 127, 0}, 48);
    blast_shell(ctx, source, point, velocity, flash, blast_sc(ctx, 19), {255, 255, 255}, 32);
}

}  // namespace

void spawn_shell_set(ServicesContext& ctx, float shell, float flash, int32_t n, uint64_t source, const Ps2Vec& point,
                     const Ps2Vec& velocity) {
    blast_shell_set(ctx, shell, flash, ctx.game.load_factor.to_host() < 0.95f && n > 9, source, point, velocity);
}

// Applies the rule of spawn_shell_set to the load and distance held in the record, so the outer
// shells depend on those values and not on the game's present load_factor.
void GameShockRings::shock_rings(ServicesContext& ctx, const ShockRingsRecord& record, float size_a, float size_b) {
    blast_shell_set(ctx, size_a, size_b, record.load < 0.95f && record.distance > 9.0f, record.moby, record.point,
                    record.velocity);
}

bool throw_blast_chunk(ServicesContext& ctx, uint64_t source, const Ps2Vec& point, float min_size, float max_size,
                       bool random_class) {
    // The start lies in a box 3.75 wide and up to 3.75 high, raised by 0.3. That lift keeps it off
    // the point itself, so the direction taken below has a length.
    const float ox = blast_rf(ctx, -1.875f, 1.875f);
    const float oy = blast_rf(ctx, -1.875f, 1.875f);
    const float oz = blast_rf(ctx, 0.0f, 3.75f);
    const float px = blast_host(point.x), py = blast_host(point.y), pz = blast_host(point.z);
    const float cx = px + ox, cy = py + oy, cz = pz + 0.3f + oz;
    const float speed = blast_rf(ctx, 0.1f, 0.23f);
    // The distance from the point is replaced by the drawn speed, so a chunk that starts farther
    // out is not faster.
    const BlastVec v = blast_scaled({cx - px, cy - py, cz - pz}, speed);
    uint16_t class_id = kBlastChunkClass;
    // The extra generator step is taken only for random_class, so the flag also changes the draws
    // that follow.
    if (random_class) class_id = rand_bit16(rand_next(ctx.seed)) ? kBlastChunkClassHigh : kBlastChunkClassLow;
    const Ps2Vec velocity{blast_word(v.x), blast_word(v.y), blast_word(v.z), ps2::kZero};
    const Ps2Vec at{blast_word(cx), blast_word(cy), blast_word(cz), point.w};
    return spawn_child_moby(ctx, min_size, max_size, source, velocity, at, Ps2Vec{}, class_id, 0).spawned;
}

void blast_with_chunks(ServicesContext& ctx, uint64_t source, const Ps2Vec& point, bool with_fire) {
    const Ps2Vec smoke{point.x, point.y, blast_word(blast_host(point.z) + 0.3f), point.w};
    for (int k = 0; k < 6; ++k)
        spawn_particle_type13(ctx, blast_word(0.3f), blast_word(1.01f), blast_word(k == 0 ? 1.205f : 1.18f),
                              std::bit_cast<uint32_t>(0.05f), std::bit_cast<uint32_t>(150000.0f), smoke, ps2::kOne,
                              0x40808080u);
    // The results are ignored: a chunk that finds no free slot is given up and the others are
    // still tried.
    for (int k = 0; k < 4; ++k) throw_blast_chunk(ctx, source, point, 0.90000004f, 2.1f, false);
    for (int k = 0; k < 4; ++k) throw_blast_chunk(ctx, source, point, 1.2f, 2.4f, true);

    if (with_fire) {
        const Ps2Vec hero = console_form(ctx.view_position);
        const float d = blast_length({blast_host(hero.x) - blast_host(point.x), blast_host(hero.y) - blast_host(point.y),
                                      blast_host(hero.z) - blast_host(point.z)});
        // A NaN distance counts as near: int(NaN) is 0, so two pairs.
        const int32_t n = d >= 8.0f ? 10 : strict_add(saturating_cast<int32_t>(d), 2);
        // At most 7 / 60, when the hero is at the point. h is 8 or more, so h / 60 - g0 stays at
        // about 1 / 60 or above.
        const float g0 = d < 7.0f ? (7.0f - d) * kBlastSixtieth : 0.0f;
        const Ps2Vec still{};
        // One sprite a pass: a hero 5.9 away gives 5 + 2 = 7 passes, 7.9 gives 9, and from 8 on
        // there are 10.
        for (int32_t k = 0; k < n; ++k) {
            const float h = blast_rf(ctx, 8.0f, 10.0f);
            const uint32_t c0 = blast_fire_colour(ctx, 0, 0);
            const uint32_t c1 = blast_fire_colour(ctx, 1, 0);
            const int32_t f1 = blast_rr(ctx, blast_sc(ctx, 15), blast_sc(ctx, 20));
            const int32_t f2 = blast_rr(ctx, blast_sc(ctx, 25), blast_sc(ctx, 30));
            spawn_particle_type11(ctx, blast_word(1200000.0f), console_form(blast_word(h * kBlastSixtieth - g0)), point,
                                  still, {wrapping_cast<int32_t>(c0), wrapping_cast<int32_t>(c1), f1, f2, 0, 0});
        }
    }

    const Ps2Vec still{};
    // These two are extras for light frames. The three below are raised at any load, so the blast
    // has five shells or three.
    if (ctx.game.load_factor.to_host() < 0.95f) {
        blast_shell(ctx, source, point, still, 9.0f, blast_sc(ctx, 15), {127, 127, 127}, 32);
        blast_shell(ctx, source, point, still, 6.0f, blast_sc(ctx, 24), {127, 32, 0}, 32);
    }
    blast_shell(ctx, source, point, still, 9.0f, blast_sc(ctx, 20), {127, 64, 0}, 48);
    blast_shell(ctx, source, point, still, 6.0f, blast_sc(ctx, 27), {96, 16, 0}, 64);
    blast_shell(ctx, source, point, still, 3.0f, blast_sc(ctx, 29), {32, 0, 0}, 32);
}

}  // namespace qz::game
