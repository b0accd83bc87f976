#include "qz-game/src/moby_update/classes/infobot_flyer.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr float kFlyerErrorScale = 0.15707964f;  // π / 20
constexpr float kFlyerBank = 1.3089968f;

struct FlyerAxis {
    float damping, gain, limit;
};
constexpr FlyerAxis kFlyerRoll{-0.00029088825f, 0.00014544412f, 0.013089971f};
constexpr FlyerAxis kFlyerPitch{-0.0005817765f, 0.00029088825f, 0.026179941f};

float flyer_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One rate step of an axis toward `target`: the new angle, the rate stored.
float flyer_axis_step(MobyArray& t, uint64_t slot, uint64_t rate_at, float angle, float target, const FlyerAxis& k) {
    const float e = infobot_wrap(target - angle);
    const float m = flyer_clamp(e / kFlyerErrorScale, -1.0f, 1.0f);
    const float old = h(pvar_read_word(t, slot, rate_at));
    float r = k.damping * old + m * k.gain + old;
    r = flyer_clamp(r, -k.limit, k.limit);
    const float span = std::fabs(e);
    r = flyer_clamp(r, -span, span);
    pvar_write_f32(t, slot, rate_at, f(r));
    return angle + r;
}

void flyer_bank(MobyArray& t, uint64_t slot, float roll_target, float pitch_target) {
    namespace fp = infobot_flyer_pvar;
    MobyRecord& m = t[slot];
    const float roll = flyer_axis_step(t, slot, fp::kRollRate, h(m.rotation.x), roll_target, kFlyerRoll);
    const float pitch = flyer_axis_step(t, slot, fp::kPitchRate, h(m.rotation.y), pitch_target, kFlyerPitch);
    t[slot].rotation.x = f(roll);
    t[slot].rotation.y = f(pitch);
}

}  // namespace

float infobot_wrap(float a) {
    if (a >= host::kPi || std::isnan(a)) return a - host::kTwoPi;
    if (a < -host::kPi) return a + host::kTwoPi;
    return a;
}

void flyer_turn(MobyArray& table, uint64_t slot, float target, float gain, float damping, float limit) {
    namespace fp = infobot_flyer_pvar;
    const float heading = h(table[slot].rotation.z);
    const float e = infobot_wrap(target - heading);
    const float m = flyer_clamp(e / kFlyerErrorScale, -1.0f, 1.0f);
    const float old = h(pvar_read_word(table, slot, fp::kTurnRate));
    float r = gain * m - damping * old + old;
    r = flyer_clamp(r, -limit, limit);
    const float span = std::fabs(e);
    r = flyer_clamp(r, -span, span);
    table[slot].rotation.z = f(infobot_wrap(heading + r));
    pvar_write_f32(table, slot, fp::kTurnRate, f(r));
}

void flyer_level_out(MobyArray& table, uint64_t slot) { flyer_bank(table, slot, 0.0f, 0.0f); }

void flyer_move(MobyArray& table, uint64_t slot, const Ps2Vec& target) {
    namespace fp = infobot_flyer_pvar;
    MobyRecord& m = table[slot];
    const float speed = h(pvar_read_word(table, slot, fp::kSpeed));
    const float vx = h(target.x) - h(m.position.x), vy = h(target.y) - h(m.position.y),
                vz = h(target.z) - h(m.position.z);
    const float length = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    if (length > 0.0f) {
        const float k = std::min(speed, length) / length;
        m.position.x = f(h(m.position.x) + vx * k);
        m.position.y = f(h(m.position.y) + vy * k);
        m.position.z = f(h(m.position.z) + vz * k);
    }
    const float a = infobot_wrap(host::angle_of(vy, vx) - h(m.rotation.z));
    flyer_bank(table, slot, host::cos_f32(a) * kFlyerBank * speed, -host::sin_f32(a) * kFlyerBank * speed);
}

void flyer_speed(MobyArray& table, uint64_t slot, const Ps2Vec& end, float floor) {
    namespace fp = infobot_flyer_pvar;
    const MobyRecord& m = table[slot];
    const float dx = h(end.x) - h(m.position.x), dy = h(end.y) - h(m.position.y), dz = h(end.z) - h(m.position.z);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float speed = h(pvar_read_word(table, slot, fp::kSpeed));
    const float next = speed * speed / kFlyerBraking >= d ? std::max(speed - kFlyerSpeedStep, floor)
                                                          : std::min(speed + kFlyerSpeedStep, kFlyerTopSpeed);
    pvar_write_f32(table, slot, fp::kSpeed, f(next));
}

}  // namespace qz::game
