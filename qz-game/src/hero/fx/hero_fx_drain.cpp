/*
 * Lays typed effect requests out as flat byte images and runs them through the particle system.
 * The kind is written first, then a variant visit picks the overload that writes that request
 * type's fields. Most offsets come from the order of the writes alone, so adding, removing or
 * swapping one moves the fields behind it. The drain copies the hero's own block into the particle
 * system before it applies the queue in order, and it leaves the queue in the hero.
 */
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"

#include <bit>
#include <type_traits>
#include <variant>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

using formats::ps2_to_ieee;

// Writes fields one after another from an offset.
struct HeroFxImageWriter {
    // Held by reference, so writes land in the caller's image. The cursor moves by the size
    // written and adds no alignment padding; starting at 4, it leaves bytes 0 to 3 to direct
    // writes.
    FxRequest& image;
    uint32_t at = 4;
    void word(uint32_t v) {
        image.set_u32(at, v);
        at = strict_add(at, 4u);
    }
    void f(Ps2Float v) { word(v.bits); }
    void vec(const Ps2Vec& v) {
        f(v.x);
        f(v.y);
        f(v.z);
        f(v.w);
    }
    void vec3(const std::array<Ps2Float, 3>& v) {
        for (const Ps2Float c : v) f(c);
    }
    void half(uint16_t v) {
        image.set_u16(at, v);
        at = strict_add(at, 2u);
    }
    void byte(uint8_t v) {
        image.set_u8(at, v);
        at = strict_add(at, 1u);
    }
};

// Nothing follows the kind here, but the visit needs an overload for each alternative of the
// variant.
void hero_fx_fields(FxRequest& image, const std::monostate&) { static_cast<void>(image); }

// A whole image replaces what the kind's bytes wrote.
void hero_fx_fields(FxRequest& image, const ImageRequest& r) { image.bytes = r.bytes; }

void hero_fx_fields(FxRequest& image, const SmokePuffRequest& r) {
    HeroFxImageWriter w{image};
    // Position fills +4 to +19, the four values after it +20 to +35, and the life lands at +36.
    w.vec(r.position);
    w.f(r.vx);
    w.f(r.vy);
    w.f(r.zero);
    w.f(r.rise);
    w.f(r.life);
}

void hero_fx_fields(FxRequest& image, const SinkParticleRequest& r) {
    // The variant replaces the kind's high byte, so this must run after the kind is written.
    image.set_u8(1, wrapping_cast<uint8_t>(r.variant));
    image.set_u8(2, wrapping_cast<uint8_t>(r.random));
    HeroFxImageWriter w{image};
    w.f(r.value);
    w.vec(r.point);
    w.vec(r.velocity);
}

void hero_fx_fields(FxRequest& image, const BubbleRequest& r) {
    HeroFxImageWriter w{image};
    w.f(r.life);
    w.f(r.surface);
    w.vec3(r.velocity);
    w.f(r.spark.size);
    // The bit pattern is stored as it is, with no numeric conversion.
    w.word(std::bit_cast<uint32_t>(r.spark.shade));
    w.word(std::bit_cast<uint32_t>(r.spark.life));
    w.f(r.spark.angle);
    w.f(r.spark.turn);
    w.f(r.spark.rate);
    w.vec(r.point);
}

// The flag's bytes follow the kind's two.
void hero_fx_fields(FxRequest& image, const SparkRequest& r) {
    // Fills +2 and +3 and leaves +1 alone, where the glow's second kind byte 0x20 sits.
    image.set_u16(2, wrapping_cast<uint16_t>(r.flag));
    HeroFxImageWriter w{image};
    w.f(r.size);
    w.f(r.length);
    w.f(r.rate);
    w.word(r.frames);
    w.word(r.colour);
    w.vec3(r.velocity);
    w.vec3(r.point);
    w.word(r.zero);
}

void hero_fx_fields(FxRequest& image, const FlameRequest& r) {
    HeroFxImageWriter w{image};
    w.word(r.random);
    w.vec(r.position);
    w.vec3(r.velocity);
    w.word(r.zero);
    w.word(r.colour);
    w.word(r.word_a);
    w.word(r.word_b);
    // The two half words share the word at +52, which puts the last byte at +56.
    w.half(std::bit_cast<uint16_t>(r.life_a));
    w.half(std::bit_cast<uint16_t>(r.life_b));
    w.byte(r.last);
}

void hero_fx_fields(FxRequest& image, const RippleRingRequest& r) {
    HeroFxImageWriter w{image};
    w.f(r.size);
    w.f(r.rate);
    w.word(r.word);
    w.vec(r.point);
}

void hero_fx_fields(FxRequest& image, const SplashWaveRequest& r) {
    HeroFxImageWriter w{image};
    w.f(r.size);
    w.f(r.side);
    w.word(r.word);
    w.vec(r.point);
    w.f(r.velocity[0]);
    w.f(r.velocity[1]);
    // The cursor stands at +40 here and this write does not advance it, so a field added behind it
    // would need the cursor moved by 8 first.
    image.set_u64(w.at, r.zero);
}

void hero_fx_fields(FxRequest& image, const WakeDropRequest& r) {
    HeroFxImageWriter w{image};
    // Three words fill +4 to +15; the two vectors keep their w lanes and start at +16 and +32.
    w.word(r.variant);
    w.word(r.life);
    w.word(r.word);
    w.vec(r.start);
    w.vec(r.velocity);
}

void hero_fx_fields(FxRequest& image, const DustPuffRequest& r) {
    HeroFxImageWriter w{image};
    w.f(r.size);
    w.vec(r.point);
    w.word(r.seed);
    w.word(r.coloured);
    // The colours go in byte by byte, so the offset of the last value depends on the lengths of
    // both arrays.
    for (const uint8_t b : r.colour_a) w.byte(b);
    for (const uint8_t b : r.colour_b) w.byte(b);
    w.f(r.last);
}

// The spark of kind 9: size, colour, frames, position block, velocity block.
void hero_fx_fields(FxRequest& image, const MuzzleSparkRequest& r) {
    HeroFxImageWriter w{image};
    w.f(r.life);
    w.word(r.colour);
    w.word(r.count);
    w.vec3(r.origin);
    // A zero fills the fourth lane behind each three-lane vector, which puts the velocity at +32.
    w.word(0);
    w.vec3(r.velocity);
    w.word(0);
}

void hero_fx_fields(FxRequest& image, const ImpactSparkRequest& r) {
    // The seed byte replaces the kind's high byte and the parameter fills +2 and +3; the cursor's
    // fields then run from +4 to the zero at +48.
    image.set_u8(1, r.seed_byte);
    image.set_u16(2, r.param);
    HeroFxImageWriter w{image};
    w.f(r.size);
    w.word(r.colour);
    w.word(r.colour_mask);
    w.word(r.lifetime);
    w.vec3(r.point);
    w.word(r.w);
    w.vec3(r.velocity);
    w.f(r.zero);
}

void hero_fx_fields(FxRequest& image, const MissileSmokeRequest& r) {
    image.set_u8(1, r.spin_seed);
    HeroFxImageWriter w{image};
    w.f(r.size);
    w.f(r.growth);
    w.f(r.damping);
    w.f(r.rise);
    w.f(r.fade);
    // Position and velocity stand back to back at +24 and +36 with no fourth lane, so the lifetime
    // follows at +48.
    w.vec3(r.position);
    w.vec3(r.velocity);
    w.word(r.lifetime);
    w.word(r.colour);
    w.word(static_cast<uint32_t>(r.spin));
    w.word(r.alpha);
}

void hero_fx_fields(FxRequest& image, const StreakRequest& r) {
    HeroFxImageWriter w{image};
    w.word(r.seed_word);
    w.vec3(r.point);
    // The word at +20 is the point's fourth lane and brings the velocity to +24.
    w.word(r.w);
    w.vec3(r.velocity);
    w.f(r.zero);
}

void hero_fx_fields(FxRequest& image, const FootprintRequest& r) {
    HeroFxImageWriter w{image};
    w.f(r.yaw);
    w.word(r.other_foot);
    // This zero at +12 moves the point to +16.
    w.word(0);
    w.vec3(r.point);
    w.word(r.zero);
}

// The flame thrower's flame: flags +1, reach +4, the flame parameters +8,
// position block +32, velocity block +48.
void hero_fx_fields(FxRequest& image, const FlameJetRequest& r) {
    image.set_u8(1, r.flags);
    HeroFxImageWriter w{image};
    w.f(Ps2Float::from_host(r.reach));
    w.f(r.params.size);
    w.f(r.params.unit_a);
    w.f(r.params.unit_b);
    w.word(std::bit_cast<uint32_t>(r.params.variant));
    w.f(r.params.spin);
    w.word(r.params.tone);
    w.vec3(r.position);
    w.word(0);
    w.vec3(r.velocity);
    w.word(0);
}

// Its smoke: the gold flag +1, position block +4, velocity block +20, size +36.
void hero_fx_fields(FxRequest& image, const FlameSmokeRequest& r) {
    image.set_u8(1, r.gold_flag);
    HeroFxImageWriter w{image};
    w.vec3(r.position);
    w.word(0);
    w.vec3(r.velocity);
    w.word(0);
    w.f(r.size);
}

// The glow of a dying flame: seed +4, position block +8, velocity +24, the
// sizes and drift from +36, colours +56, the three times +64 and the options
// word +76.
void hero_fx_fields(FxRequest& image, const FlameGlowRequest& r) {
    HeroFxImageWriter w{image};
    w.word(r.seed_word);
    w.vec3(r.position);
    w.word(0);
    w.vec3(r.velocity);
    w.f(Ps2Float::from_host(0.2f));
    w.f(r.drift[0]);
    w.f(r.drift[1]);
    w.f(Ps2Float::from_host(0.06666667f));
    w.f(Ps2Float::from_host(0.1f));
    w.word(r.colour_a);
    w.word(r.colour_b);
    w.word(10);
    w.word(std::bit_cast<uint32_t>(r.life_a));
    w.word(std::bit_cast<uint32_t>(r.life_b));
    // Fills +76 to +79, the end of the 80-byte image, so this layout has no room for another
    // field.
    w.word(0x1000cu);
}

// The PS2 reads the top exponent as ordinary large numbers where the host sees infinity or NaN, so
// the lanes are converted before host code uses them.
Ps2Vec hero_fx_finite(const Ps2Vec& v) { return {ps2_to_ieee(v.x), ps2_to_ieee(v.y), ps2_to_ieee(v.z), ps2_to_ieee(v.w)}; }

}  // namespace

FxRequest effect_request_image(const EffectRequest& request) {
    FxRequest image;

    // Goes first because some overloads then replace the high byte, and an ImageRequest replaces
    // the whole image, kind included.
    image.set_u16(0, wrapping_cast<uint16_t>(request.kind));
    std::visit([&](const auto& fields) { hero_fx_fields(image, fields); }, request.fields);
    return image;
}

uint64_t hero_fx_drain(const HeroRecord& hero, ParticleSystem& ps) {
    // Set before the loop, so the particle system already holds this tick's hero values when the
    // requests are applied.
    ps.hero_point = {ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y), ps2_to_ieee(hero.position.z)};
    ps.hero_vec2 = hero_fx_finite(hero.fx_vectors[0]);
    ps.hero_vec3 = hero_fx_finite(hero.fx_vectors[1]);
    ps.hero_vec4 = hero_fx_finite(hero.fx_vectors[2]);
    ps.hero_flag = hero.fx_mode;
    if (hero.fx_target == 1) {
        // Looks the key up without inserting, so a missing key adds no entry to the map.
        if (auto it = ps.effects.find(hero.fx_key); it != ps.effects.end())
            it->second = ParticleEffectEntry{hero.fx_word_a, hero.fx_word_b};
    }
    // The hero is const here, so the queue stays filled; a second drain before it is cleared would
    // run the same requests again.
    for (const EffectRequest& r : hero.effect_requests) apply_fx_request(ps, effect_request_image(r), hero.fx_mode);
    // Counts queued requests, including those of kind 255 that run nothing.
    return hero.effect_requests.size();
}

}  // namespace qz::game
