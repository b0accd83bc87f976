#include "qz-game/src/hero/fx/effects.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float f(float v) { return Ps2Float::from_host(v); }
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

EffectRequest spark_request(uint32_t kind, uint32_t flag, Ps2Float size, Ps2Float length, uint32_t colour,
                            const std::array<float, 3>& v, const std::array<Ps2Float, 3>& p) {
    EffectRequest r = SparkRequest{flag,
                                   size,
                                   length,
                                   f(0.003f),
                                   30u,
                                   colour,
                                   {formats::ps2_flush_zero(f(v[0])), formats::ps2_flush_zero(f(v[1])),
                                    formats::ps2_flush_zero(f(v[2]))},
                                   p,
                                   0u};
    r.kind = kind;
    return r;
}

uint32_t byte_of(int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; }

}  // namespace

void spawn_spark_burst(HeroRecord& hero, uint32_t& seed, std::array<Ps2Float, 3>& point, int32_t count) {
    for (int32_t spark = 0; spark < count; ++spark) {
        const Ps2Float size = ps2_rand_float(seed, f(0.1f), f(2.0f));
        const bool flag = rand_bit16(rand_next(seed));
        const int32_t k = static_cast<int32_t>(rand_field12(rand_next(seed))) - 2048;
        const Ps2Float yaw = ps2_scale_down<11>(ps2_int_to_float(k) * ps2::kPi);
        const Ps2Float pitch = ps2_rand_float(seed, f(0.34906584f), f(1.5358897f));
        const Ps2Float speed = ps2_rand_float(seed, f(0.05f), f(0.1f));
        for (Ps2Float& c : point) c = c + ps2_rand_signed(seed, ps2::kZero, f(0.15f));
        const float y = formats::ps2_to_ieee(yaw).to_host(), p = formats::ps2_to_ieee(pitch).to_host();
        const float s = formats::ps2_to_ieee(speed).to_host();
        const float cp = host::cos_f32(p);
        const std::array<float, 3> v{s * (host::cos_f32(y) * cp), s * (host::sin_f32(y) * cp), s * host::sin_f32(p)};
        hero.effect_requests.push_back(spark_request(effect_kind::kSparkBurst, flag ? 1u : 255u, size * f(0.1f), size,
                                                     rgba(127, 127, 32, 127), v, point));
        hero.effect_requests.push_back(spark_request(effect_kind::kSparkBurst | 0x20u << 8, flag ? 255u : 1u,
                                                     size * f(0.07f), size * f(0.7f), rgba(127, 127, 127, 127), v,
                                                     point));
    }
}

uint32_t back_item_light_colour(int32_t t, int32_t health, int16_t flash) {
    constexpr float kPi = 3.14159265f;
    const float angle = static_cast<float>(t % 110) / 110.0f * (2.0f * kPi) - kPi;
    const float s = formats::ps2_to_ieee(formats::ps2_sincos(f(angle)).sin).to_host();
    const int32_t a = saturating_cast<int32_t>(48.0f * s);
    const int32_t b = saturating_cast<int32_t>(24.0f * s);
    int32_t red = b + (health == 1 ? 148 : 68);
    int32_t green = a + 160;
    int32_t blue = b + 76;
    if (flash != 0) {
        float u = static_cast<uint16_t>(flash) > 40 ? static_cast<float>(45 - flash) / 5.0f : 1.0f;
        if (flash < 20) u = static_cast<float>(flash) / 20.0f;
        const int32_t d = saturating_cast<int32_t>(static_cast<float>(b + 12) * u);
        red = red + saturating_cast<int32_t>(112.0f * u) - d;
        green = green - saturating_cast<int32_t>(72.0f * u) - saturating_cast<int32_t>(static_cast<float>(a + 24) * u);
        blue = blue - d;
    }
    return rgba(byte_of(red), byte_of(green), byte_of(blue), 128);
}

}  // namespace qz::game
