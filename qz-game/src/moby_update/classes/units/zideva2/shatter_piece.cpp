// The shatter pieces of level 18 (see shatter_piece.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/shatter_piece.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace shp = shatter_piece_pvar;
using host_words::f;
using host_words::h;

// Runs a breakable piece through its states: a set-up tick, a wait for a fitting hit, the break,
// and for most classes a flight that ends in an explosion. The wait does not set its own state to
// 2 but passes 2 to group_set_state for the piece's group. The break either bursts on the spot or
// stores a velocity and spin in the block, which the flight reads back each tick. The random draws
// share ctx.seed, so their order decides the results.
constexpr float kRate = 0.016666668f;
constexpr float kDegree = 0.017453292f;
// This is 1/180, taken off the upward speed once a tick.
constexpr float kFall = 0.005555556f;
constexpr float kFallLimit = 16.0f;

int32_t scaled(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }
// A life drawn between a and b frames, both scaled.
int32_t ranged(ServicesContext& ctx, int32_t a, int32_t b) { return ps2_rand_range(ctx.seed, scaled(ctx, a), scaled(ctx, b)); }
// Gives 0 to 5, a column in a row of the fire colours.
uint32_t colour_index(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 6u; }
int32_t fire(size_t row, uint32_t k) { return std::bit_cast<int32_t>(qz::at(qz::at(kFireColours, row), k)); }

// (x, y, z) scaled to `length`; zero when all three are zero.
std::array<float, 3> scaled_to(float x, float y, float z, float length) {
    const float n = host::sqrt_f32(x * x + y * y + z * z);
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = length / n;
    return {x * k, y * k, z * k};
}

// A stored angle into -pi..pi: pi off twice from pi on (a NaN too), pi on
// twice below -pi.
float wrapped(float a) {
    if (!(a < host::kPi)) return a - host::kPi - host::kPi;
    if (a < -host::kPi) return a + host::kPi + host::kPi;
    return a;
}

void shatter_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint8_t g = t[slot].respawn_group;
    // 255 as the group means there is none to ask about. For a real group, a looked-up state of
    // 255 removes the piece before it ever waits.
    if (g != 255 && group_state_lookup(ctx, ctx.game.current_level, g) == 255) {
        despawn_moby(ctx, slot);
        return;
    }
    t[slot].state = 1;
    const uint32_t at = pvar_read_u32(t, slot, shp::kMarkOffset);
    // The block itself names where the mark goes, 0 meaning nowhere. The sum is made in 64 bits so
    // that a huge offset cannot wrap to a small one; in a 64-byte block 60 is the last offset that
    // fits.
    if (at != 0 && uint64_t{at} + 4 <= t[slot].pvars.size()) pvar_write_u32(t, slot, at, 3);
}

void shatter_wait(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const uint8_t d = m.damage_slot;
    const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    // The record must exist and name this piece as its target; otherwise the slot number is left
    // as it is.
    if (d == 255 || d >= records.size() || records[d].target != slot) return;
    const DamageRecord& r = records[d];
    if ((static_cast<uint32_t>(r.hit_kind) & kShatterHitBit) != 0 && r.source_kind != 2) {
        group_set_state(ctx, m.group, 2);
        push_moby_event_ex(ctx, 0, 0, slot, kShatterSoundClass);
    }
    // An unfitting hit is dropped here as well, so it is not looked at again next tick.
    ctx.table[slot].damage_slot = 255;
}

// Class 892: ten fire pairs and ten embers where it stands.
void shatter_burst_in_place(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec p = ctx.table[slot].position;
    const float x = h(p.x), y = h(p.y), z = h(p.z);
    const Ps2Vec still{};
    for (int i = 0; i < 10; ++i) {
        const float r = rand_float_host(ctx.seed, 8.0f, 10.0f);
        const float up = rand_float_host(ctx.seed, 0.0f, 6.0f);
        // Each draw gets its own local because C++ leaves the evaluation order of call arguments
        // open, and another order would change the results.
        const uint32_t a = colour_index(ctx), b = colour_index(ctx);
        const int32_t la = ranged(ctx, 15, 20), lb = ranged(ctx, 30, 45);
        // The pair shares this point, 0 to 6 above the piece; the second particle gets half the
        // first one's r * kRate.
        const Ps2Vec at{p.x, p.y, f(z + up), p.w};
        spawn_particle_type11(ctx, f(1500000.0f), f(r * kRate), at, still, {fire(0, a), fire(1, b), la, lb, 0, 0});
        const int32_t lc = ranged(ctx, 5, 10), ld = ranged(ctx, 15, 20);
        spawn_particle_type11(ctx, f(1500000.0f), f(r * kRate * 0.5f), at, still, {0x7FFFFFFF, 0x00FFFFFF, lc, ld, 0, 0});
    }
    for (int i = 0; i < 10; ++i) {
        const float zz = rand_float_host(ctx.seed, 0.0f, 6.0f) + z;
        const float d1 = rand_float_host(ctx.seed, -1.0f, 1.0f);
        const float d2 = rand_float_host(ctx.seed, -1.0f, 1.0f);
        const float d3 = rand_float_host(ctx.seed, -1.0f, 1.0f);
        const float s = rand_float_host(ctx.seed, 0.0f, 3.0f);
        // The three draws give only a direction; s sets the length, from 0 to 3 / 60 = 0.05.
        const std::array<float, 3> v = scaled_to(d1, d2, d3, s / 60.0f);
        const uint32_t a = colour_index(ctx), b = colour_index(ctx);
        const int32_t life = ranged(ctx, 30, 45);
        spawn_particle_type08(ctx, f(500000.0f), {f(x), f(y), f(zz), p.w}, {f(v[0]), f(v[1]), f(v[2]), f(0.0f)},
                              qz::at(kFireColours[0], a), qz::at(kFireColours[1], b), life);
    }
    despawn_moby(ctx, slot);
}

// Any other class: thrown away from the hero, spinning.
void shatter_break_loose(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float e = rand_float_host(ctx.seed, 10.0f, 15.0f);
    t[slot].kept_in_grid = 0;
    t[slot].state = 3;
    const Ps2Float spin = ps2_rand_signed(ctx.seed, f(0.0f), f(90.0f));
    // Degrees a second become radians a tick: a draw of 90 gives 1.5 degrees, about 0.026.
    pvar_write_f32(t, slot, shp::kSpin, f(h(spin) * kDegree * kRate));
    const Ps2Float second = ps2_rand_signed(ctx.seed, f(0.0f), f(90.0f));
    pvar_write_f32(t, slot, shp::kSecondSpin, f(h(second) * kDegree * kRate));
    const float u = e / 60.0f;
    const Ps2Vec p = t[slot].position;
    // The push is level and u long, between about 0.17 and 0.25. It is zero when the hero stands
    // at the same x and y, leaving just the random part.
    const std::array<float, 3> push =
        scaled_to(h(p.x) - h(ctx.hero.position.x), h(p.y) - h(ctx.hero.position.y), 0.0f, u);
    Ps2Vec n{};
    ps2_rand_direction(ctx.seed, f(u), f(u), n);
    // The absolute value keeps the random part from starting downwards. The fourth word carries
    // the starting height, which shatter_fly needs for its fall limit, so it is no part of the
    // velocity.
    pvar_write_vec4(t, slot, shp::kVelocity,
                    {f(push[0] + h(n.x)), f(push[1] + h(n.y)), f(std::fabs(h(n.z))), p.z});
}

void shatter_fly(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    Ps2Vec v = pvar_read_vec4(t, slot, shp::kVelocity);
    // The speed drops before the move, so an upward 0.25 moves the piece about 0.244 on the first
    // tick and is used up after about 45. Only z is written back; x, y and the starting height
    // stay as stored.
    v.z = f(h(v.z) - kFall);
    pvar_write_f32(t, slot, shp::kVelocity + 8, v.z);
    const float spin = h(pvar_read_word(t, slot, shp::kSpin));
    MobyRecord& m = t[slot];
    // A tick's spin is far below one turn, so the single correction in wrapped is enough.
    m.rotation.x = f(wrapped(h(m.rotation.x) + spin));
    m.rotation.y = f(wrapped(h(m.rotation.y) + spin));
    m.position.x = f(h(m.position.x) + h(v.x));
    m.position.y = f(h(m.position.y) + h(v.y));
    m.position.z = f(h(m.position.z) + h(v.z));
    // A piece that broke loose at height 40 bursts once it is below 24, even if it touches
    // nothing; the probe is then skipped.
    bool burst = h(v.w) - kFallLimit > h(m.position.z);
    if (!burst) {
        const CollisionResult touch = collision_probe_ctx(ctx, m.position, f(1.0f), 2, 1, slot);
        burst = touch.kind != kHitNone;
    }
    if (!burst) return;
    // The effect takes the piece's slot and position, so it comes before the despawn.
    spawn_explosion_fx(ctx, kShatterBurstFx, 1.5f, 0.0f, slot, t[slot].position, -1);
    despawn_moby(ctx, slot);
}

}  // namespace

void shatter_piece_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The handlers read fixed offsets in the block, so a piece with a shorter one does nothing at
    // all.
    if (t[slot].pvars.size() < shp::kBlock) return;
    // The state is read once a tick, so a state set by a handler takes effect on the next one.
    switch (t[slot].state) {
        case 0: shatter_start(ctx, slot); break;
        case 1: shatter_wait(ctx, slot); break;
        case 2:
            if (t[slot].class_id == kShatterBurstClass) shatter_burst_in_place(ctx, slot);
            else shatter_break_loose(ctx, slot);
            break;
        case 3: shatter_fly(ctx, slot); break;
        default: despawn_moby(ctx, slot); break;
    }
}

}  // namespace qz::game
