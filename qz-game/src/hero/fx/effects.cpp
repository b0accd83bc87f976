/*
 * Builds spark bursts, turns the hero's queued engine events into mobys in the table, and computes
 * a pulsing light colour. A burst appends effect requests to the hero. The event pass empties the
 * hero's event list, then spawns or moves a moby for each known event and sets its draw fields;
 * two event kinds also write back into the hero, one a body switch request and one the row of a
 * moby that follows him. The colour depends on its arguments alone.
 */
#include "qz-game/src/hero/fx/effects.hpp"

#include <utility>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;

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
    // Written over the kind the conversion from SparkRequest gave, because the glow needs a second
    // byte beside kind 3.
    r.kind = kind;
    return r;
}

// Keeps the low eight bits, so a channel outside 0..255 cannot spill into its neighbours when rgba
// joins them.
uint32_t byte_of(int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; }

}  // namespace

// A count of zero or less queues nothing and leaves the seed and the point as they were.
void spawn_spark_burst(HeroRecord& hero, uint32_t& seed, std::array<Ps2Float, 3>& point, int32_t count) {
    for (int32_t spark = 0; spark < count; ++spark) {
        const Ps2Float size = ps2_rand_float(seed, f(0.1f), f(2.0f));
        const bool flag = rand_bit16(rand_next(seed));
        const int32_t k = static_cast<int32_t>(rand_field12(rand_next(seed))) - 2048;
        const Ps2Float yaw = ps2_scale_down<11>(ps2_int_to_float(k) * ps2::kPi);
        const Ps2Float pitch = ps2_rand_float(seed, f(0.34906584f), f(1.5358897f));
        const Ps2Float speed = ps2_rand_float(seed, f(0.05f), f(0.1f));
        // The offsets add up from spark to spark and remain in the caller's point, so the burst
        // wanders instead of scattering around a fixed centre.
        for (Ps2Float& c : point) c = c + ps2_rand_signed(seed, ps2::kZero, f(0.15f));
        const float y = formats::ps2_to_ieee(yaw).to_host(), p = formats::ps2_to_ieee(pitch).to_host();
        const float s = formats::ps2_to_ieee(speed).to_host();
        const float cp = host::cos_f32(p);
        const std::array<float, 3> v{s * (host::cos_f32(y) * cp), s * (host::sin_f32(y) * cp), s * host::sin_f32(p)};
        hero.effect_requests.push_back(spark_request(effect_kind::kSparkBurst, flag ? 1u : 255u, size * f(0.1f), size,
                                                     rgba(127, 127, 32, 127), v, point));
        // The glow shares the spark's velocity and point but takes the opposite flag and is
        // thinner and shorter. The shift binds before the or, so the kind is 0x2003.
        hero.effect_requests.push_back(spark_request(effect_kind::kSparkBurst | 0x20u << 8, flag ? 255u : 1u,
                                                     size * f(0.07f), size * f(0.7f), rgba(127, 127, 127, 127), v,
                                                     point));
    }
}

std::vector<uint64_t> hero_effect_spawns(HeroRecord& hero, MobyArray& table, uint64_t hero_row,
                                         GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                         uint64_t frame) {
    // The effect mobys' draw fields: the activation distance (always), the
    // spawn mark their class code reads, the visibility byte, and the alpha
    // that fades them in (its word cleared with it).
    constexpr uint8_t kAlways = 255;
    constexpr uint16_t kJumpRing = 775, kFrameMoby = 167, kZuvovuzaz = 634, kHurtFlash = 1322;
    // Taking the whole list up front means each queued event is handled once.
    const std::vector<EngineEvent> events = std::exchange(hero.engine_events, {});
    // While another body is active, the Zuvovuzaz and the hurt flash copy from that body's moby;
    // the jump ring uses the hero's own row.
    const uint64_t source = hero.active_body != 0 && hero.body_moby ? *hero.body_moby : hero_row;
    std::vector<uint64_t> rows;
    // Records the new row for the return value; null means nothing was spawned, and the caller
    // then leaves its event.
    auto spawn = [&](uint16_t class_id) -> MobyRecord* {
        const SpawnedMoby s = services.spawn_class_moby(table, class_id, frame);
        if (s.found == 0) return nullptr;
        rows.push_back(s.row);
        return &table[s.row];
    };
    for (const EngineEvent& e : events) {
        const std::array<Ps2Float, 8>& p = e.values;
        switch (e.kind) {
            case 0: {
                MobyRecord* m = spawn(kJumpRing);
                if (m == nullptr) break;
                if (hero_row < table.size()) m->render_word = table[hero_row].render_word;
                m->colour = {40, 40, 70, 0};
                m->activation_distance = kAlways;
                m->spawn_mark = 64;
                m->scale = m->scale * p[0];
                m->position = {p[2], p[3], p[4], p[5]};
                m->rotation.z = p[1];
                break;
            }
            case 1: {
                MobyRecord* m = spawn(kFrameMoby);
                if (m == nullptr) break;
                // assign zeroes the block as well as growing it to at least 80 bytes. The word
                // then goes to bytes 4 to 7, low byte first: 0x3F800000 is stored as 00 00 80 3F.
                m->pvars.assign(std::max<size_t>(m->pvars.size(), 80), 0);
                const uint32_t word = p[0].bits;
                for (size_t i = 0; i < 4; ++i) m->pvars[4 + i] = static_cast<uint8_t>(word >> (8 * i));
                m->activation_distance = kAlways;
                m->spawn_mark = 126;
                m->state = 0;
                break;
            }
            case 2: {
                MobyRecord* m = spawn(kZuvovuzaz);
                if (m == nullptr) break;
                m->position = {p[0], p[1], p[2], p[3]};
                m->rotation = {p[4], p[5], p[6], p[7]};
                m->spawn_mark = 64;
                m->always_active = 1;
                if (source < table.size()) m->render_word = table[source].render_word;
                // The spawn helper has just pushed this row, so the back of the list is the new
                // moby.
                const uint64_t row = rows.back();
                hero.spawned_body_moby = row;
                hero.body_switch = BodySwitchRequest{83, 3, row, m->anim, kZuvovuzaz};
                break;
            }
            case 3: {
                if (!hero.effect_follow_moby) {
                    // Calls the service directly because this case pushes the row at its end, for
                    // spawns and later moves alike; the helper would list it twice. A failed spawn
                    // leaves the link unset, so the next such event tries again.
                    const SpawnedMoby s = services.spawn_class_moby(table, kHurtFlash, frame);
                    if (s.found == 0) break;
                    MobyRecord& m = table[s.row];
                    m.position = hero.position;
                    m.rotation = hero.rotation;
                    m.always_active = 1;
                    m.spawn_mark = 64;
                    m.alpha = 0;
                    m.flags = static_cast<uint16_t>(m.flags | 0x800u);
                    hero.effect_follow_moby = s.row;
                    sound.sound_play_class_at(kHurtFlash, {m.position.x, m.position.y, m.position.z}, 0, 0, seed);
                }
                const uint64_t row = *hero.effect_follow_moby;
                MobyRecord& m = table[row];
                if (source < table.size()) {
                    m.position = table[source].position;
                    m.rotation = table[source].rotation;
                    // Rises by 5 per event, the spawning one included: 125 at the 25th, then 128
                    // from the 26th on.
                    m.alpha = m.alpha < 123 ? static_cast<uint8_t>(m.alpha + 5) : 128;
                }
                rows.push_back(row);
                break;
            }
            default: break;
        }
    }
    return rows;
}

uint32_t back_item_light_colour(int32_t t, int32_t health, int16_t flash) {
    constexpr float kPi = 3.14159265f;
    // One cycle is 110 steps, starting at -pi. At t = 55 the angle is 0 and, with no flash and
    // health other than 1, the colour is 68, 160, 76.
    const float angle = static_cast<float>(t % 110) / 110.0f * (2.0f * kPi) - kPi;
    const float s = formats::ps2_to_ieee(formats::ps2_sincos(f(angle)).sin).to_host();
    const int32_t a = saturating_cast<int32_t>(48.0f * s);
    const int32_t b = saturating_cast<int32_t>(24.0f * s);
    int32_t red = b + (health == 1 ? 148 : 68);
    int32_t green = a + 160;
    int32_t blue = b + 76;
    if (flash != 0) {
        // The flash weight is 1 from 40 down to 20 and then falls with flash / 20; above 40 it
        // ramps, so 43 gives 0.4.
        float u = static_cast<uint16_t>(flash) > 40 ? static_cast<float>(45 - flash) / 5.0f : 1.0f;
        if (flash < 20) u = static_cast<float>(flash) / 20.0f;
        const int32_t d = saturating_cast<int32_t>(static_cast<float>(b + 12) * u);
        // At weight 1 the pulse cancels out: green is 160 - 72 - 24 = 64, blue 76 - 12 = 64, and
        // red its base plus 100, whatever t is.
        red = red + saturating_cast<int32_t>(112.0f * u) - d;
        green = green - saturating_cast<int32_t>(72.0f * u) - saturating_cast<int32_t>(static_cast<float>(a + 24) * u);
        blue = blue - d;
    }
    return rgba(byte_of(red), byte_of(green), byte_of(blue), 128);
}

}  // namespace qz::game
