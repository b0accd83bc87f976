// The level-18 boss arena's sinking pads (see sink_pads.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"

#include <array>
#include <cmath>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vspp = vuduza_sink_pads_pvar;
namespace vsps = vuduza_sink_pads_state;
namespace vsph = creature_host;
using host_words::f;
using host_words::h;

constexpr float kVspPi = 3.14159265f;
constexpr float kVspDegree = 0.017453292f;
constexpr float kVspSixtieth = 0.016666668f;
constexpr float kVspLimitSinking = 0.5235988f;  // 30 degrees
constexpr float kVspLimitLeaning = 0.08726646f;  // 5 degrees
constexpr float kVspLimitIdle = 0.034906585f;    // 2 degrees
// About 2 degrees per update, so a full bob takes some 180 updates.
constexpr float kVspBobStep = 0.03490659f;
constexpr float kVspBobHeight = 0.3f;
constexpr float kVspFastSink = 0.0041666673f;  // 1/240
constexpr float kVspSlowSink = 0.00027777781f;
constexpr float kVspDeepPull = 0.0038055561f;
constexpr float kVspDeep = 10.0f;
constexpr float kVspGone = 15.0f;
constexpr float kVspNear = 10.0f;
constexpr float kVspDrop = 0.083333336f;
constexpr int32_t kVspSinkSound = 1;
constexpr int32_t kVspBubbleOptions = 65561;

uint32_t vsp_u32(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_u32(t, row, at); }

// Into [-pi, pi): pi or more (or NaN) loses pi twice, below -pi gains it twice.
float vsp_fold(float a) {
    if (a >= kVspPi || std::isnan(a)) return (a - kVspPi) - kVspPi;
    if (a < -kVspPi) return (a + kVspPi) + kVspPi;
    return a;
}

// The hero on this pad: its contact row, the contact kind (any nonzero one,
// or exactly 1) and on the ground.
bool vsp_hero_on(const ServicesContext& ctx, uint64_t row, bool exactly_one) {
    const HeroRecord& hero = ctx.hero;
    const bool kind = exactly_one ? hero.ground_hit_kind == 1 : hero.ground_hit_kind != 0;
    return kind && hero.ground_hit_moby == row && hero.ground_hold == 0;
}

void vsp_sound(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = push_moby_event(ctx, kVspSinkSound, 0, row);
    pvar_write_u16(ctx.table, row, vspp::kVoice, wrapping_cast<uint16_t>(voice));
}

// Records the starting height twice: the rest height stays fixed as the reference for depth, while
// the base height is what sinking lowers and the bob swings around. Neither idle state has a case
// in the update, so an idle pad just bobs.
void vsp_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float z = h(t[row].position.z);
    vsph::set_pvar_f32(t, row, vspp::kRest, z);
    vsph::set_pvar_f32(t, row, vspp::kSink, 0.0f);
    vsph::set_pvar_f32(t, row, vspp::kCleared, 0.0f);
    vsph::set_pvar_f32(t, row, vspp::kLean, 0.0f);
    vsph::set_pvar_f32(t, row, vspp::kBase, z);
    // A random starting phase keeps the pads from bobbing in step with one another.
    pvar_write_f32(t, row, vspp::kPhase, ps2_rand_angle(ctx.seed));
    pvar_write_u32(t, row, vspp::kFlags, vsp_u32(t, row, vspp::kFlags) | 1u);
    t[row].state = vsp_u32(t, row, vspp::kSecond) != 0 ? vsps::kIdleSecond : vsps::kIdle;
}

// Counts down and then starts the tilt. A countdown of 3 waits two updates and tilts on the third.
void vsp_armed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t left = vsp_u32(t, row, vspp::kCountdown);
    if (left > 1) {
        pvar_write_u32(t, row, vspp::kCountdown, left - 1);
        return;
    }
    pvar_write_u32(t, row, vspp::kCountdown, 0);
    const float rate = vsp_u32(t, row, vspp::kGentle) != 0 ? 2.0f : 20.0f;
    // The rate is in degrees per second, turned into radians per sixtieth of a second. At a fall
    // factor of 1, a rate of 20 gives about 0.0058 per update, which takes a level pad to the 5
    // degree limit in about 15 updates.
    vsph::set_pvar_f32(t, row, vspp::kLean, vuduza_sink_pads_fall_factor(ctx) * rate * kVspDegree * kVspSixtieth);
    t[row].state = vsps::kLeaning;
}

// Holds the slight tilt until the hero steps on the pad or, for proximity pads, comes near it.
void vsp_leaning(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_sink_pads_bubble_timer(ctx, row, 90, 120);
    if (vsp_hero_on(ctx, row, false)) {
        // A cleared timer makes the next bubble call fire at once, so the sinking state opens with
        // a burst instead of finishing the longer leaning wait.
        pvar_write_u32(t, row, vspp::kBubbleTimer, 0);
        vuduza_sink_pads_start(ctx, row);
    }
    if (vsp_u32(t, row, vspp::kProximity) == 0) return;
    // Measured on x and y alone, so a hero far above or below still counts as near.
    const float d = vsph::flat_gap(std::array<float, 2>{h(t[row].position.x), h(t[row].position.y)},
                                   std::array<float, 2>{h(ctx.hero.position.x), h(ctx.hero.position.y)});
    if (d < kVspNear) {
        t[row].state = vsps::kSinking;
        vsp_sound(ctx, row);
    }
}

// False once the pad is gone.
bool vsp_sinking(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_sink_pads_bubble_timer(ctx, row, 15, 30);
    const bool proximity = vsp_u32(t, row, vspp::kProximity) != 0;
    const bool gentle = vsp_u32(t, row, vspp::kGentle) != 0;
    const bool second = vsp_u32(t, row, vspp::kSecond) != 0;
    float e = kVspFastSink;
    // Proximity pads, and second pads that aren't gentle, keep the fast rate. The others sink
    // slowly: at a fall factor of 1, about 0.00014 per update when gentle and 0.00056 when not.
    if (!proximity && (gentle || !second)) e = vuduza_sink_pads_fall_factor(ctx) * (gentle ? 0.5f : 2.0f) * kVspSlowSink;
    float sink = vsph::pvar_f32(t, row, vspp::kSink) - e;
    vsph::set_pvar_f32(t, row, vspp::kSink, sink);
    vsph::set_pvar_f32(t, row, vspp::kBase, vsph::pvar_f32(t, row, vspp::kBase) + sink);
    // This is the height left by the previous update's bob, because the bob for this one runs
    // afterwards. The depth test therefore trails the base height by one update.
    const float z = h(t[row].position.z);
    if (!(vsph::pvar_f32(t, row, vspp::kRest) - z > kVspDeep)) return true;
    // Past 10 units of depth, a hero still standing on the pad and below the level's death height
    // is sent into the death fall. The state test avoids asking again once that fall has begun.
    if (vsp_hero_on(ctx, row, true) && h(ctx.game.level_seed.death_height) > h(ctx.hero.position.z) &&
        ctx.hero.state != kVuduzaSinkPadDeathFall)
        hero_snapshot_set_slot0(ctx, kVuduzaSinkPadDeathFall, 1);
    // Deep pads get an extra pull on top of e. It's stored after the base was moved, so it first
    // shows in the next update.
    sink = sink - kVspDeepPull;
    vsph::set_pvar_f32(t, row, vspp::kSink, sink);
    // This limit is an absolute height, unlike the depth limit above, which is measured from the
    // rest height.
    if (z < kVspGone) {
        despawn_moby(ctx, row);
        return false;
    }
    return true;
}

std::array<float, 3> vsp_row(const MobyRecord& m, size_t r) {
    return {h(m.matrix[4 * r]), h(m.matrix[4 * r + 1]), h(m.matrix[4 * r + 2])};
}

// Saturating casts hold each channel within 0 to 255 instead of wrapping, and alpha is fixed at
// 128.
uint32_t vsp_colour(float r, float g, float b) {
    return uint32_t{saturating_cast<uint8_t>(r)} | uint32_t{saturating_cast<uint8_t>(g)} << 8 |
           uint32_t{saturating_cast<uint8_t>(b)} << 16 | 128u << 24;
}

float vsp_length(const std::array<float, 3>& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

}  // namespace

// Eases the pads as the hero's count of falls rises. Up to 3 falls the factor is 1, 6 falls give
// about 0.889, and from 12 on it stays at 0.667. A count that isn't stored is taken as 0.
float vuduza_sink_pads_fall_factor(const ServicesContext& ctx) {
    const auto it = ctx.game.console_globals.find(kVuduzaSinkPadFallsGlobal);
    const uint32_t falls = it == ctx.game.console_globals.end() ? 0u : it->second;
    // The unsigned subtraction is read back as signed, so fewer than 3 falls gives a negative
    // number that the clamp turns to 0, not a huge one.
    const float over = static_cast<float>(wrapping_cast<int32_t>(falls - 3u)) / 9.0f;
    const float g = over < 0.0f ? 0.0f : (over > 1.0f ? 1.0f : over);
    return 1.0f - 0.333f * g;
}

void vuduza_sink_pads_start(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].state = vsps::kSinking;
    vsp_sound(ctx, row);
}

// Fires a burst when the timer runs out, then picks a new wait between low and high frames, scaled
// by frame time. A timer at 0 or 1 fires on this call. Pads that aren't always active neither
// count nor bubble.
void vuduza_sink_pads_bubble_timer(ServicesContext& ctx, uint64_t row, int32_t low, int32_t high) {
    MobyArray& t = ctx.table;
    if (t[row].always_active == 0) return;
    const uint32_t left = vsp_u32(t, row, vspp::kBubbleTimer);
    if (left > 1) {
        pvar_write_u32(t, row, vspp::kBubbleTimer, left - 1);
        return;
    }
    pvar_write_u32(t, row, vspp::kBubbleTimer, 0);
    vuduza_sink_pads_bubbles(ctx, row);
    const int32_t wait = vsph::scaled_frames(ctx, ps2_rand_range(ctx.seed, low, high));
    pvar_write_u32(t, row, vspp::kBubbleTimer, wrapping_cast<uint32_t>(wait));
}

// Applies the tilt and the bob, and must run after the state step, which may change the lean, the
// base height and the state that picks the limit. Going from leaning to sinking raises the limit
// from 5 to 30 degrees, so the tilt carries on from where it had stopped.
void vuduza_sink_pads_bob(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    const float limit = m.state == vsps::kSinking   ? kVspLimitSinking
                        : m.state == vsps::kLeaning ? kVspLimitLeaning
                                                    : kVspLimitIdle;
    // Folded before clamping, so a stored angle just under a full turn counts as a small negative
    // tilt instead of being pushed to the upper limit.
    float pitch = vsp_fold(h(m.rotation.y) + vsph::pvar_f32(t, row, vspp::kLean));
    if (pitch > limit) pitch = limit;
    if (pitch < -limit) pitch = -limit;
    m.rotation.y = f(pitch);
    const float phase = vsp_fold(vsph::pvar_f32(t, row, vspp::kPhase) + kVspBobStep);
    vsph::set_pvar_f32(t, row, vspp::kPhase, phase);
    // Worked out from the base height afresh, not added to the old height, so the bob can't drift.
    // A base of 40 moves between 39.7 and 40.3.
    m.position.z = f(host::sin_f32(phase) * kVspBobHeight + vsph::pvar_f32(t, row, vspp::kBase));
}

// Throws 5 to 9 particles from one shared point on the pad. They leave along the pad's own up axis
// and end their lives falling.
void vuduza_sink_pads_bubbles(ServicesContext& ctx, uint64_t row) {
    const uint32_t s = rand_next(ctx.seed);
    const uint32_t n = 5 + rand_field15(s) % 5;
    const float c = h(ps2_rand_float(ctx.seed, f(1.0f), f(2.5f)));
    const float a = h(ps2_rand_angle(ctx.seed));
    const MobyRecord& m = ctx.table[row];
    const float cc = c * host::cos_f32(a), cs = c * host::sin_f32(a);
    const std::array<float, 4> p{h(m.position.x), h(m.position.y), h(m.position.z), h(m.position.w)};
    std::array<float, 4> u{};
    // The point lies 1 to 2.5 along the matrix's first two rows from the centre, so it follows the
    // pad's tilt.
    for (size_t i = 0; i < 4; ++i) u[i] = (p[i] + cc * h(m.matrix[i])) + cs * h(m.matrix[4 + i]);
    const std::array<float, 3> up = vsp_row(m, 2);
    const float up_length = vsp_length(up);
    const float frame = h(ctx.game.frame_time_factor);
    for (uint32_t k = 0; k < n; ++k) {
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, f(0.0f), f(0.05f), d);
        const float b1 = h(ps2_rand_float(ctx.seed, f(-0.6f), f(0.6f)));
        const float b2 = h(ps2_rand_float(ctx.seed, f(-0.6f), f(0.6f)));
        const Ps2Float m1 = ps2_rand_float(ctx.seed, f(0.2f), f(0.3f));
        const Ps2Float m2 = ps2_rand_float(ctx.seed, f(0.2f), f(0.1f));
        const float o = h(ps2_rand_float(ctx.seed, f(0.0f), f(1.0f)));
        const float pp = h(ps2_rand_float(ctx.seed, f(0.0f), f(1.0f)));
        const float q = h(ps2_rand_float(ctx.seed, f(0.0f), f(1.0f)));
        const float r1 = h(ps2_rand_float(ctx.seed, f(-0.2f), f(0.2f)));
        const float r2 = h(ps2_rand_float(ctx.seed, f(-0.2f), f(0.2f)));
        // Dividing by the axis length makes the speed independent of the matrix's scale: 0.04 to
        // 0.16 as b1 goes from -0.6 to 0.6. A zero axis adds no rise.
        const float rise = up_length == 0.0f ? 0.0f : (b1 + 1.0f) * 6.0f * kVspSixtieth / up_length;
        const std::array<float, 3> d1{h(d.x) + up[0] * rise, h(d.y) + up[1] * rise, h(d.z) + up[2] * rise};
        const float d1_length = vsp_length(d1);
        std::array<float, 3> d2{0.0f, 0.0f, 0.0f};
        if (d1_length != 0.0f) {
            const float g = (b2 + 1.0f) * 2.0f * kVspSixtieth / d1_length;
            d2 = {d1[0] * g, d1[1] * g, d1[2] * g};
        }
        // The end speed along the launch direction is at most about 0.053, less than the 0.083
        // taken off here, so the particles always finish moving down.
        d2[2] = d2[2] - kVspDrop;
        Type02Params b;
        b.position = {f(u[0]), f(u[1]), f(u[2]), f(u[3])};
        b.velocity = {f(d1[0]), f(d1[1]), f(d1[2])};
        b.start_size = m1;
        b.end_velocity = {f(d2[0]), f(d2[1]), f(d2[2])};
        b.end_size = m2;
        b.start_colour = vsp_colour(255.0f, 128.0f + 127.0f * o, 64.0f);
        b.end_colour = vsp_colour(64.0f + 64.0f * pp, 64.0f, 32.0f);
        b.time_a = saturating_cast<int32_t>((q * 5.0f + 1.0f) * frame);
        // Gives 32 to 48 frames before scaling, as r1 stays within 0.2 of zero.
        b.time_b = saturating_cast<int32_t>((r1 + 1.0f) * 40.0f * frame);
        b.time_c = saturating_cast<int32_t>((r2 + 1.0f) * 10.0f * frame);
        b.options = kVspBubbleOptions;
        (void)spawn_particle_type02(ctx, b);
    }
}

// Runs the pad's state step, then the bob, then records how far the pad moved and turned.
void vuduza_sink_pads_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vspp::kBlock) return;
    // Copies, not references, because the steps below change the row and the old values are needed
    // for the differences at the end.
    const Ps2Vec p0 = t[row].position, r0 = t[row].rotation;
    switch (t[row].state) {
        case vsps::kSetup: vsp_setup(ctx, row); break;
        case vsps::kArmed: vsp_armed(ctx, row); break;
        case vsps::kLeaning: vsp_leaning(ctx, row); break;
        case vsps::kSinking:
            // The row has just been removed, so the bob and the motion record must be skipped.
            if (!vsp_sinking(ctx, row)) return;
            break;
        default: break;
    }
    vuduza_sink_pads_bob(ctx, row);
    const MobyRecord& m = t[row];
    // Taken after the bob, so the difference holds both the sinking and the bobbing of this
    // update.
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(p0.x)), f(h(m.position.y) - h(p0.y)),
                                        f(h(m.position.z) - h(p0.z)), f(h(m.position.w) - h(p0.w))};
    trigger_record_store(t[row].pvars, vspp::kMotion, moved, {r0.x, r0.y, r0.z},
                         {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
