// The level-10 teleport pads (see pads.hpp).
#include "qz-game/src/moby_update/classes/units/dodiv/pads.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dpads_pv = dodiv_pads_pvar;

// The pads work in host floats: console values are converted on the way in and turned back by
// dodiv_pads_w on the way out.
float dodiv_pads_h(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float dodiv_pads_w(float v) { return Ps2Float::from_host(v); }

int32_t dodiv_pads_scaled(const ServicesContext& ctx, int32_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}

void dodiv_pads_push_request(ServicesContext& ctx, uint16_t kind, uint32_t argument = 0, uint64_t extra = 0) {
    SceneRequest r;
    r.code = kind;
    r.argument = argument;
    r.extra = extra;
    ctx.game.scene_requests.push_back(r);
}

// The shared countdown: absent reads as 0.
int32_t dodiv_pads_effect(const ServicesContext& ctx) {
    const auto it = ctx.game.console_globals.find(kDodivPadsEffectKey);
    return it == ctx.game.console_globals.end() ? 0 : wrapping_cast<int32_t>(it->second);
}
void dodiv_pads_set_effect(ServicesContext& ctx, int32_t value) {
    ctx.game.console_globals[kDodivPadsEffectKey] = wrapping_cast<uint32_t>(value);
}

void dodiv_pads_teleport(ServicesContext& ctx, uint64_t row, uint64_t partner) {
    MobyArray& t = ctx.table;
    const Ps2Vec& hp = ctx.hero.position;
    // The first burst marks the place the hero leaves, so it is made before the new pose is set;
    // the one at the partner pad comes at the end.
    dodiv_pads_burst(ctx, hp, true);
    push_moby_event(ctx, 0, 0, row);
    const Ps2Vec dest = t[partner].position;
    const Ps2Float heading = t[partner].rotation.z;
    // The snapshot is refreshed first and then edited, so the pose fields written here are laid
    // over its current contents.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.copied_vectors = {};
    s.closing_flag = 1;
    s.posed = 1;
    s.pose_position = {dest.x, dest.y, dest.z};
    // The hero takes the partner pad's heading along with its position.
    s.pose_heading = {heading, heading};
    HeroOverride o;
    o.kind = hero_override::kPose;
    o.word_arg = kDodivPadsArrivalState;
    hero_snapshot_add_override(s, o);
    ctx.game.hero_pose = {ctx.frame, 1};
    if (ctx.sound != nullptr) ctx.sound->apply_sound_point({dest.x, dest.y, dest.z});
    dodiv_pads_set_effect(ctx, dodiv_pads_scaled(ctx, 120));
    dodiv_pads_push_request(ctx, kDodivPadsFlashRequest);
    dodiv_pads_burst(ctx, dest, false);
}

void dodiv_pads_sprinkle(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position;
    const float z = dodiv_pads_h(p.z);
    for (int i = 0; i < 16; ++i) {
        // The 16 particles start in a low column from 1.8 to about 1.89 above the pad, each
        // 0.00625 higher than the last. The caller must have checked that the particle system
        // exists.
        const Ps2Vec at = {p.x, p.y, dodiv_pads_w(((static_cast<float>(i) * 0.1f) * 0.0625f + z) + 1.8f), p.w};
        const auto [made, slot] = particle_type45_spawn(*ctx.particles, ctx.seed, dodiv_pads_w(0.0f),
                                                        dodiv_pads_w(5250.0005f), at, 0, 0x1EFF7F40u);
        // When the spawn fails, the returned slot must not be written to.
        if (!made) continue;
        Particle& q = qz::at(ctx.particles->particles, slot);
        q.set_u32(32, 0);
        q.set_u32(36, 0);
        q.set_u32(40, 0xBCCCCCCEu);
    }
}

void dodiv_pads_pulse(ServicesContext& ctx, uint64_t row) {
    // One pulse takes 150 frames and depends on the frame number alone, so all pads pulse in step.
    // Frame 0 gives a sine of 0 and a blend weight of 0.5. The angle is brought back to at most pi
    // before the sine is taken.
    float v = ((static_cast<float>(ctx.frame % 150) / 150.0f) * 2.0f) * host::kPi;
    if (v > host::kPi) v -= host::kTwoPi;
    const uint32_t c = rgba_lerp_ps2(dodiv_pads_w((host::sin_f32(v) + 1.0f) * 0.5f), 0x80464646u, 0x80828282u);
    std::array<uint8_t, 4>& colour = ctx.table[row].colour;
    // The packed colour is stored low byte first, so the top byte, 0x80 at both ends of the blend,
    // lands in colour[3].
    for (uint32_t k = 0; k < 4; ++k) qz::at(colour, k) = static_cast<uint8_t>(c >> (8 * k));
}

void dodiv_pads_feed_effect(ServicesContext& ctx) {
    const int32_t k = dodiv_pads_effect(ctx);
    if (k == 0) {
        dodiv_pads_set_effect(ctx, 0);
        return;
    }
    // Each pad's update takes one off the same shared count, so it falls by one for every pad that
    // is updated.
    const int32_t left = wrapping_sub(k, 1);
    dodiv_pads_set_effect(ctx, left);
    if (left == 0) return;
    const int32_t m = dodiv_pads_scaled(ctx, 60);
    // The value stays at 0.002 until the last 60 scaled frames, then jumps up and falls back in a
    // straight line. With m = 60, a count of 90 gives 0.002, 60 about 0.01 and 30 about 0.006.
    const float s = m >= left ? static_cast<float>(left) / static_cast<float>(m) * 0.007999999f + 0.002f : 0.002f;
    // The two numbers travel as raw console float bits in the request's integer fields.
    dodiv_pads_push_request(ctx, kDodivPadsEffectRequests[0], dodiv_pads_w(s).bits, dodiv_pads_w(0.2f).bits);
    dodiv_pads_push_request(ctx, kDodivPadsEffectRequests[1]);
    dodiv_pads_push_request(ctx, kDodivPadsEffectRequests[2]);
    dodiv_pads_push_request(ctx, kDodivPadsEffectRequests[3]);
}

}  // namespace

void dodiv_pads_burst(ServicesContext& ctx, const Ps2Vec& centre, bool still) {
    uint32_t& seed = ctx.seed;
    const float cx = dodiv_pads_h(centre.x), cy = dodiv_pads_h(centre.y), cz = dodiv_pads_h(centre.z);
    for (int i = 0; i < 10; ++i) {
        float dx = 0.0f, dy = 0.0f;
        // A still burst skips these two draws, so it takes 20 fewer numbers from the shared seed
        // than a moving one.
        if (!still) {
            dx = rand_float_host(seed, -1.0f, 1.0f);
            dy = rand_float_host(seed, -1.0f, 1.0f);
        }
        const float e = rand_float_host(seed, 0.1f, 1.0f);
        const uint32_t red = 64u + rand_field15(rand_next(seed)) % 192u;
        const uint32_t green = 64u + rand_field15(rand_next(seed)) % 192u;
        const uint32_t blue = 64u + rand_field15(rand_next(seed)) % 192u;
        const float a1 = ps2_rand_angle(seed).to_host();
        const float m = rand_float_host(seed, 0.0f, 0.5f);
        const float a2 = ps2_rand_angle(seed).to_host();
        const float u = rand_float_host(seed, 0.0f, 0.5f);
        const float v = rand_float_host(seed, 0.0f, 0.5f);
        const float w = rand_float_host(seed, 0.0f, 0.016666668f);
        const float len = host::sqrt_f32(dx * dx + dy * dy);
        // The random direction is scaled to length w, at most 1/60. A still burst has length zero,
        // and the test avoids dividing by it; its particles get the upward lift only.
        const float vx = len == 0.0f ? 0.0f : dx * w / len;
        const float vy = len == 0.0f ? 0.0f : dy * w / len;
        const float lift = rand_float_host(seed, 0.041666668f, 0.083333336f);
        const int32_t life = dodiv_pads_scaled(ctx, 15 + static_cast<int32_t>((rand_next(seed) >> 16) & 0xFu));
        const bool plus = rand_bit16(rand_next(seed));
        // Red is the low byte and each channel lies in 64 to 255, which keeps the particles from
        // being dark. Red 64, green 128 and blue 255 give 0x7FFF8040.
        const uint32_t colour = red | (green << 8) | (blue << 16) | 0x7F000000u;
        // Two separate angles and radii are used, so the points fill a square of up to 0.5 each
        // way and not a circle; z is raised by up to 0.5.
        const Ps2Vec at = {dodiv_pads_w(cx + host::cos_f32(a1) * m), dodiv_pads_w(cy + host::sin_f32(a2) * u),
                           dodiv_pads_w(cz + v), centre.w};
        spawn_particle_type53(ctx, dodiv_pads_w(e * 0.07f), dodiv_pads_w(e * 0.7f), dodiv_pads_w(0.0041666673f), at,
                              formats::ps2_int_to_float(life), colour, 0, plus ? 1u : 0xFFFFFFFFu,
                              {dodiv_pads_w(vx), dodiv_pads_w(vy), dodiv_pads_w(lift)});
    }
}

void dodiv_pads_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dpads_pv::kBlock) pvar_extend(t, row, dpads_pv::kBlock);
    if (t[row].state == 0) {
        // A pad's first update clears the shared count, which also ends an effect that is still
        // running.
        dodiv_pads_set_effect(ctx, 0);
        t[row].state = 1;
    }
    const int32_t partner = wrapping_cast<int32_t>(pvar_read_u32(t, row, dpads_pv::kPartner));
    // A negative partner or one past the table turns off teleporting and sprinkling; the colour
    // pulse and the effect countdown still run.
    const bool linked = partner >= 0 && static_cast<uint64_t>(partner) < t.records.size();
    if (linked && hero_body_override(ctx) == kDodivPadsBody) {
        const float dx = dodiv_pads_h(t[row].position.x) - dodiv_pads_h(ctx.hero.position.x);
        const float dy = dodiv_pads_h(t[row].position.y) - dodiv_pads_h(ctx.hero.position.y);
        // The distance is horizontal only, so the hero's height over the pad does not matter.
        if (host::sqrt_f32(dx * dx + dy * dy) < 0.5f) dodiv_pads_teleport(ctx, row, static_cast<uint64_t>(partner));
    }
    const int32_t n = dodiv_pads_scaled(ctx, 60);
    // At least 1, because a scaled count of zero would make the remainder below divide by zero.
    const uint64_t every = n < 1 ? 1u : static_cast<uint64_t>(n);
    if (ctx.frame % every == 0 && linked && ctx.particles != nullptr) dodiv_pads_sprinkle(ctx, row);
    dodiv_pads_pulse(ctx, row);
    dodiv_pads_feed_effect(ctx);
}

}  // namespace qz::game
