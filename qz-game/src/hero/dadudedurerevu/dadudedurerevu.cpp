#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

// The generator's 15-bit field of a word, modulo m, plus a.
int32_t pump_pick(uint32_t word, uint32_t m, int32_t a) {
    return narrow<int32_t>(((word >> 16) & 0x7fffu) % m) + a;
}

// The position and angle words of a cuboid (bytes 48, 52, 56 and 112, 116,
// 120 of its record), read as floats; zeros past the list.
std::array<float, 6> pump_cuboid_words(const ServicesContext& ctx, int32_t index) {
    const formats::LevelShape* r = formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
    if (r == nullptr) return {};
    std::array<float, 6> w{};
    const std::array<size_t, 6> at{48, 52, 56, 112, 116, 120};
    for (size_t k = 0; k < 6; ++k) w[k] = in(Ps2Float::from_bits(r->u32(at[k])));
    return w;
}

// A 16-byte scene record: the word 1, then three floats.
std::array<uint8_t, 16> pump_record(float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    r[0] = 1;
    const std::array<uint32_t, 3> words{out(a).bits, out(b).bits, out(c).bits};
    for (size_t k = 0; k < 3; ++k)
        for (size_t j = 0; j < 4; ++j) r[4 + 4 * k + j] = wrapping_cast<uint8_t>(words[k] >> (8 * j));
    return r;
}

// The level one rate toward 0 or 1, there once within the rate.
float pump_toward(float level, float target, float rate) {
    if (level < target) return target - level <= rate ? target : level + rate;
    return level - target <= rate ? target : level - rate;
}

}  // namespace

std::optional<PumpDrip> dadudedurerevu_drip(int32_t& drip_wait, const std::array<Ps2Float, 3>& nozzle,
                                            const std::array<Ps2Float, 3>& axis,
                                            const std::array<Ps2Float, 3>& carried, uint32_t& seed) {
    if (drip_wait > 1) {
        --drip_wait;
        return std::nullopt;
    }
    const float b = in(ps2_rand_float(seed, out(0.016666668f), out(0.05f)));
    const float nx = in(axis[0]), ny = in(axis[1]), nz = in(axis[2]);
    const float l = host::sqrt_f32(nx * nx + ny * ny + nz * nz);
    const std::array<float, 3> n = l == 0.0f ? std::array<float, 3>{0, 0, 0}
                                             : std::array<float, 3>{nx / l, ny / l, nz / l};
    const float c = in(ps2_rand_float(seed, out(-0.008333334f), out(0.033333335f)));
    PumpDrip d;
    d.point = nozzle;
    d.velocity = {out((-b * n[0] + 0.8f * in(carried[0])) + 0.0f), out((-b * n[1] + 0.8f * in(carried[1])) + 0.0f),
                  out((-b * n[2] + in(carried[2])) + c)};
    // Three steps at once; the first one's word gives the lifetime.
    const uint32_t v = rand_next(seed);
    (void)rand_next(seed);
    (void)rand_next(seed);
    d.seed_word = v;
    d.lifetime = pump_pick(v, 31, 90);
    drip_wait = pump_pick(rand_next(seed), 11, 5);
    return d;
}

HydroMoveReport hydro_move(ServicesContext& ctx, WaterMoveWords& water, HydroMove& move, float rate) {
    HydroMoveReport report;
    float level = in(water.level);
    if (move.stage == 0) {
        level = pump_toward(level, 1.0f, rate);
        if (level == 1.0f) {
            move.stage = 1;
            const std::array<float, 6> w = pump_cuboid_words(ctx, move.from);
            scene_request_1(ctx, pump_record(w[0], w[1], w[2]), pump_record(w[3], w[4], w[5]));
            report.toggle = true;
            water.flag = 1;
        }
    } else if (move.stage == 1) {
        float blend = in(move.blend);
        if (level > 0.0f && blend == 0.0f) {
            level = pump_toward(level, 0.0f, rate);
        } else if (blend < 1.0f) {
            float speed = in(move.blend_speed);
            seek_with_braking(1.0f, 0.00018500003f, 0.00018500003f, 0.008333334f, blend, speed);
            move.blend = out(blend);
            move.blend_speed = out(speed);
            const std::array<float, 6> a = pump_cuboid_words(ctx, move.from);
            const std::array<float, 6> b = pump_cuboid_words(ctx, move.to);
            std::array<float, 6> w{};
            for (size_t k = 0; k < 6; ++k) w[k] = in(out(a[k] + (b[k] - a[k]) * blend));
            scene_request_1(ctx, pump_record(w[0], w[1], w[2]), pump_record(0.0f, w[4], w[5]));
        } else if (level < 1.0f) {
            level = pump_toward(level, 1.0f, rate);
        } else {
            move.stage = 2;
            water.flag = 0;
            scene_request_5(ctx, 3);
        }
    } else if (move.stage == 2) {
        level = pump_toward(level, 0.0f, rate);
        report.end = level == 0.0f;
    }
    water.level = out(level);
    return report;
}

void hydro_start(ServicesContext& ctx, const std::array<Ps2Float, 3>& target) {
    const Ps2Vec& p = ctx.hero.position;
    const auto clean = [](Ps2Float v) { return formats::ps2_flush_zero(formats::ps2_to_ieee(v)); };
    const std::array<Ps2Float, 3> from{clean(p.x), clean(p.y), clean(p.z)};
    scene_request_0(ctx, from, target, 1, 0, 0);
}

void hydro_cancel(ServicesContext& ctx, WaterMoveWords& water) {
    water = {};
    scene_request_5(ctx, 3);
}

}  // namespace qz::game
