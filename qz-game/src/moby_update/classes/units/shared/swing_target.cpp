// The swing target of kind 11 and the wrapped angle seek (see swing_target.hpp).
#include "qz-game/src/moby_update/classes/units/shared/swing_target.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace swing_target_pv = swing_target_pvar;

constexpr float kSwingSeekRate = 0.0017453294f;  // a tenth of a degree a tick, squared
constexpr float kSwingSeekTop = 0.20943953f;     // 12 degrees a tick
constexpr uint8_t kGreyByte = 192;
constexpr uint16_t kDormantFlags = 0x41;  // not drawn, not animated

// Rust's f32::clamp: a limit pair out of order (or NaN) is a programming
// error; NaN x passes through.
float clamp_checked(float x, float lo, float hi) {
    if (!(lo <= hi)) fatal("min > max, or either was NaN");
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    return x;
}

// The single reduction that finishes a wrap the steps cannot: fmod is exact,
// so the result is the value's true remainder moved into [-pi, pi).
float reduce_two_pi(float x) {
    float r = host::fmod_f32(x, host::kTwoPi);
    if (r >= host::kPi) r = r - host::kTwoPi;
    else if (r < -host::kPi) r = r + host::kTwoPi;
    return r;
}

int32_t word_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

// The linked moby is missing (negative or past the table) or gone (253, 254).
bool link_lost(const MobyArray& t, int32_t k) {
    if (k < 0 || static_cast<uint64_t>(k) >= t.size()) return true;
    const uint8_t s = t[static_cast<uint64_t>(k)].state;
    return moby_state::is_removed(s);
}

// A hero coordinate for the requests: the console's infinities and NaNs
// (exponent 255) become the largest finite value of their sign.
Ps2Float hero_word(Ps2Float v) { return formats::ps2_to_ieee(v); }

template <class T>
void put(ScenePayload& p, size_t request_byte, T value) {
    std::memcpy(p.bytes.data() + (request_byte - 4), &value, sizeof(T));
}

// Group g is released: a kind-2 level-flow request for it is queued, or the
// level table's entry for it on the current level is non-zero.
bool level_group_released(const ServicesContext& ctx, uint32_t g) {
    for (const FlowRequest& r : ctx.game.flow_requests)
        if (r.kind == 2 && r.value == static_cast<int32_t>(g)) return true;
    return ctx.level_groups != nullptr && ctx.level_groups->entry_state(g, ctx.game.current_level) != 0;
}

void push_scene(GameState& game, const ScenePayload& payload) {
    SceneRequest r;
    r.code = kSwingSceneKind;
    r.body = payload;
    game.scene_requests.push_back(r);
}

// Class 803's turn toward the hero and its glow puff.
void swing_turn_and_glow(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec& hp = ctx.hero.position;
    {
        const MobyRecord& m = t[row];
        const float target = host::atan2_f32(h(hero_word(hp.y)) - h(m.position.y), h(hero_word(hp.x)) - h(m.position.x));
        float angle = h(m.rotation.z);
        float speed = h(pvar_read_word(t, row, swing_target_pv::kTurnSpeed));
        angle_seek_wrapped(target, kSwingSeekRate, kSwingSeekRate, kSwingSeekTop, angle, speed);
        t[row].rotation.z = f(angle);
        pvar_write_f32(t, row, swing_target_pv::kTurnSpeed, f(speed));
    }
    if ((ctx.frame & 1u) == 0 || t[row].always_active == 0) return;
    const MobyRecord& m = t[row];
    std::array<float, 3> n{h(m.matrix[4]), h(m.matrix[5]), h(m.matrix[6])};
    const float len = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len != 0.0f)
        for (float& c : n) c = c / len;
    const float sign = (ctx.frame & 4u) != 0 ? -1.0f : 1.0f;
    for (float& c : n) c = c * sign;
    const int32_t frames = formats::ps2_scale_frames(ctx.game.frame_time_factor, 30);
    const float norm = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero row would make 0 x infinity: its puff stands still instead.
    const float scale = norm != 0.0f ? -2.0f / static_cast<float>(frames) / norm : 0.0f;
    const Ps2Vec velocity{f(n[0] * scale), f(n[1] * scale), f(n[2] * scale), f(0.0f)};
    const Ps2Vec start{f(h(m.position.x) + n[0]), f(h(m.position.y) + n[1]), f(h(m.position.z) + n[2]),
                       m.position.w};
    const uint32_t r = rand_next(ctx.seed);
    const int32_t rotation = wrapping_cast<int32_t>(rand_field15(r) % 255u);
    spawn_particle_type60(ctx, f(1.25f), start, velocity,
                          {wrapping_cast<int32_t>(kSwingGlowColour), frames, rotation, 0});
}

}  // namespace

float wrap_angle_repeated(float x) {
    while (x >= host::kPi) {
        const float next = x - host::kTwoPi;
        if (next == x) return reduce_two_pi(x);
        x = next;
    }
    while (x < -host::kPi) {
        const float next = x + host::kTwoPi;
        if (next == x) return reduce_two_pi(x);
        x = next;
    }
    return x;
}

void angle_seek_wrapped(float target, float acceleration, float braking, float top_speed, float& angle,
                        float& speed) {
    const auto w = wrap_angle_repeated;
    const float d = w(target - angle);
    float e = speed;
    if (d == 0.0f || d * e < 0.0f) {
        e = e + clamp_checked(w(-e), -braking, braking);
        e = w(e);
        angle = w(angle + e);
        speed = e;
        return;
    }
    const float ad = std::fabs(d);
    const float stopping = e * e / braking * 0.5f;
    if (stopping > ad) {
        const float b = stopping < std::fabs(e) + ad ? braking : 1.1f * braking;
        e = e + clamp_checked(w(-e), -b, b);
    } else {
        const float m = host::sqrt_f32(std::fabs(2.0f * braking * d));
        const float want = std::copysign(top_speed < m ? top_speed : m, d);
        e = e + clamp_checked(w(want - e), -acceleration, acceleration);
        e = w(e);
    }
    if (std::fabs(e) >= ad)
        angle = target;
    else
        angle = w(angle + e);
    speed = e;
}

void swing_target_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, swing_target_pv::kBlock);
    const int32_t group = word_i32(t, row, swing_target_pv::kGroup);
    const int32_t linked = word_i32(t, row, swing_target_pv::kLinked);
    switch (t[row].state) {
        case 0:
            if (group == -1 && link_lost(t, linked)) {
                MobyRecord& m = t[row];
                m.colour[0] = m.colour[1] = m.colour[2] = kGreyByte;
                push_scene(ctx.game, ScenePayload{});
                m.state = 1;
            } else {
                MobyRecord& m = t[row];
                m.activation_distance = 255;
                m.state = 2;
                m.flags = static_cast<uint16_t>(m.flags | kDormantFlags);
            }
            break;
        case 1: {
            if (t[row].class_id == kSwingTurningClass) swing_turn_and_glow(ctx, row);
            if (ctx.hero.state == kHeroSwingState) break;
            const MobyRecord& m = t[row];
            const Ps2Vec& hp = ctx.hero.position;
            ScenePayload p;
            put(p, 8, int32_t{1});
            put(p, 12, m.position.x.bits);
            put(p, 16, m.position.y.bits);
            put(p, 20, m.position.z.bits);
            put(p, 24, hero_word(hp.x).bits);
            put(p, 28, hero_word(hp.y).bits);
            put(p, 32, hero_word(hp.z).bits);
            put(p, 40, row);
            push_scene(ctx.game, p);
            break;
        }
        case 2: {
            const bool released = group >= 0 && level_group_released(ctx, static_cast<uint32_t>(group));
            if (released || (linked != -1 && link_lost(t, linked))) {
                MobyRecord& m = t[row];
                m.flags = static_cast<uint16_t>(m.flags & ~kDormantFlags);
                pvar_write_u32(t, row, swing_target_pv::kGroup, 0xFFFFFFFFu);
                m.state = 0;
            }
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
