/*
 * Launches, flies and ends a blaster shot, together with its glow, its trail of sprites, its
 * sparks and its smoke. blaster_shot_launch fills the moby's private block and queues effect
 * requests on the hero. blaster_shot_update_with later collects the sprites made from them,
 * steers, moves and ray-tests the shot, and lays the trail behind it. Endings go through
 * blaster_shot_burst before the despawn, because the burst still needs the moby's links and
 * position. The random draws of a launch or a tick share one seed, so their order matters.
 */
#include "qz-game/src/moby_update/classes/blaster_shot.hpp"

#include <cmath>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/matrix_columns.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/particles/type27.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

namespace sf = shot_field;
using creature_host::scaled_frames;
using V3 = hv::Vec3;

// The moby's rotation stores the pitch less a quarter turn. The update adds it back on reading and
// takes it off again before it returns with the shot still flying.
constexpr float kShotHalfPi = 1.5707964f;
constexpr float kTargetTurn = 0.07853982f;  // 4.5 degrees a tick
constexpr float kAimTurn = 0.104719765f;    // 6 degrees a tick
constexpr float kTurnDamping = 0.00087266474f;
// The most that steering can add to a step in one tick, about 0.1 degrees. It is reached once the
// error is kTurnSpan (9 degrees) or more; an error of 4.5 degrees adds half as much.
constexpr float kTurnGain = 0.0017453295f;
constexpr float kTurnSpan = 0.15707964f;
constexpr uint32_t kSparkColour = 0x7f2f4f6fu;
constexpr uint16_t kHeldClassEvent = 168;
constexpr uint8_t kLinkedType = 72;  // 'H', the trail sprites

float rf(uint32_t& seed, float a, float b) { return rand_float_host(seed, a, b); }
float rs(uint32_t& seed, float a, float b) {
    return ps2_rand_signed(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
}
uint32_t field15(uint32_t v) { return rand_field15(v); }

// The clamp of the turn law, written out: NaN passes through.
float clamp_f(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

V3 with_length(const V3& v, float length) { return hv::scale(hv::unit(v), length); }
Ps2Vec words(const V3& v, Ps2Float fourth) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), fourth}; }

float pf(const MobyArray& t, uint64_t row, uint64_t offset) { return pvar_read_word(t, row, offset).to_host(); }
void set_pf(MobyArray& t, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(t, row, offset, Ps2Float::from_host(v));
}
int32_t pi32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, offset));
}
void set_pi32(MobyArray& t, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(t, row, offset, std::bit_cast<uint32_t>(v));
}
int16_t pi16(const MobyArray& t, uint64_t row, uint64_t offset) {
    return std::bit_cast<int16_t>(pvar_read_u16(t, row, offset));
}
void set_pi16(MobyArray& t, uint64_t row, uint64_t offset, int16_t v) {
    pvar_write_u16(t, row, offset, std::bit_cast<uint16_t>(v));
}

// The 80-byte request image a routine fills field by field.
struct Image {
    ImageRequest r;
    explicit Image(uint8_t kind) { r.bytes[0] = kind; }
    void u8(uint64_t o, uint8_t v) { qz::at(r.bytes, o) = v; }
    void u32(uint64_t o, uint32_t v) {
        // Low byte first: 0x2f4f7f7f at offset 8 is stored as 7f, 7f, 4f, 2f. Floats and 64-bit
        // values pass through here as well, so the whole image has one byte order.
        for (uint64_t i = 0; i < 4; ++i) qz::at(r.bytes, o + i) = static_cast<uint8_t>(v >> (8 * i));
    }
    void i32(uint64_t o, int32_t v) { u32(o, std::bit_cast<uint32_t>(v)); }
    void f32(uint64_t o, float v) { u32(o, Ps2Float::from_host(v).bits); }
    void u64(uint64_t o, uint64_t v) {
        u32(o, static_cast<uint32_t>(v & 0xffffffffu));
        u32(o + 4, static_cast<uint32_t>(v >> 32));
    }
    void point(uint64_t o, const V3& p) {
        f32(o, p[0]);
        f32(o + 4, p[1]);
        f32(o + 8, p[2]);
    }
};

// The glow that rides the shot's head.
ImageRequest head_glow_request(uint64_t row, const V3& at, int32_t ticks, uint32_t seed_before) {
    Image g(10);
    g.f32(4, 200000.0f);
    g.u32(8, 0x2f4f7f7fu);
    g.i32(12, ticks);
    g.point(16, at);
    // The seed as it stood before the caller's own draw, so the caller must copy it before
    // stepping the generator.
    g.u32(28, seed_before);
    g.u64(32, row);
    return g.r;
}

// Trail sprite i of seventeen: it shrinks and fades toward the tail along
// c(t) = 2.5t + 0.5t^3 - 2t^2 with t = i / 16.
ImageRequest trail_request(uint64_t row, uint8_t i, const V3& at, uint32_t& seed) {
    const float a = rf(seed, 20000.0f, 40000.0f);
    const uint32_t r1 = rand_next(seed);
    const uint32_t r2 = rand_next(seed);
    const uint32_t r3 = rand_next(seed);
    int32_t flag = -40;
    // A second draw is made only when the first misses its 1 in 30 chance, so the number of draws
    // per sprite varies. The flag comes out as -40, -1 or, mostly, 0.
    if (field15(r3) % 30 != 0) flag = field15(rand_next(seed)) % 30 == 0 ? -1 : 0;
    const float z = rf(seed, 30000.0f, 50000.0f);
    const float t = static_cast<float>(i) * 0.0625f;
    // c runs from 0 at the head to 1 at the tail, steeply at first. At i = 8 it is already 0.8125:
    // with z = 40000 the size is 20500 and the alpha 76, on the way to 16000 and 64.
    const float c = 2.5f * t + 0.5f * (t * t * t) - 2.0f * (t * t);
    const float size = c * (16000.0f - z) + z;
    const uint32_t alpha = static_cast<uint32_t>(saturating_cast<int32_t>(128.0f - 64.0f * c));
    Image q(11);
    q.u8(1, i);
    q.f32(4, size);
    q.u32(8, (alpha << 24) | 0xffffffu);
    q.u64(16, row);
    q.point(24, at);
    q.u32(36, 0);
    q.f32(40, a);
    q.i32(44, static_cast<int32_t>(field15(r2) % 12) - 6);
    q.i32(48, flag);
    // Three bits of the first plain draw give a value from 28 to 35.
    q.u8(52, static_cast<uint8_t>(28 + ((r1 >> 16) & 7)));
    return q.r;
}

// The draws every smoke puff starts with: its alpha (32..128), its spin's
// sign and its growth.
struct PuffStart {
    uint32_t alpha = 0;
    int32_t spin = 1;
    float growth = 0.0f;
};
PuffStart puff_start(uint32_t& seed) {
    const uint32_t s = seed;
    // The seed moves on two steps at once. The alpha is then worked out from the first of them and
    // the spin from the second, so neither draw is used twice.
    seed = rand_steps(s, 2);
    PuffStart p;
    p.alpha = field15(rand_step(s)) % 97 + 32;
    p.spin = rand_bit16(seed) ? -1 : 1;
    p.growth = rf(seed, 0.01f, 0.025f);
    return p;
}
// The pair of steps for the puff's lifetime (50..80) and its flip bit.
std::pair<uint32_t, bool> puff_end(uint32_t& seed) {
    const uint32_t t = seed;
    seed = rand_steps(t, 2);
    return {50 + field15(rand_step(t)) % 31, rand_bit16(seed)};
}

// A smoke puff queued for the particle pass, which replays the spawn's
// draws from the seed written into it.
ImageRequest queued_puff(const V3& at, uint32_t& seed) {
    const PuffStart p = puff_start(seed);
    const uint32_t snapshot = seed;
    // These results are dropped. They carry the seed past the draws that will be replayed from the
    // snapshot, so puff_end goes on from the right place; their number and order must match that
    // replay.
    for (int k = 0; k < 3; ++k) rs(seed, 0.0f, 0.2f);
    rand_next(seed);
    rf(seed, 1.0f, 1.02f);
    const auto [life, flip] = puff_end(seed);
    Image q(12);
    q.u8(1, static_cast<uint8_t>(p.alpha));
    q.u8(2, flip ? 1 : 0);
    q.f32(4, 0.2f);
    q.f32(8, 1.0f);
    q.f32(12, 1.02f);
    q.f32(16, 140000.0f);
    q.point(20, at);
    q.u32(32, 0);
    q.i32(36, p.spin);
    q.u64(40, 0);
    q.f32(48, p.growth);
    q.f32(52, 1.0f);
    q.u32(56, (p.alpha << 24) | 0x606060u);
    q.i32(60, static_cast<int32_t>(life));
    q.u32(64, snapshot);
    return q.r;
}

// A smoke puff spawned straight into the particle system.
void direct_puff(ServicesContext& ctx, const V3& at) {
    const PuffStart p = puff_start(ctx.seed);
    // The starting draws are made even without a particle system, but the lifetime and flip are
    // drawn only after a successful spawn.
    if (!ctx.particles) return;
    const auto [ok, slot] = particle_type23_spawn(
        *ctx.particles, ctx.seed, Ps2Float::from_host(0.2f), Ps2Float::from_host(1.0f), Ps2Float::from_host(1.02f),
        Ps2Float::from_host(140000.0f), words(at, Ps2Float{}), p.spin,
        Ps2Vec{Ps2Float{}, Ps2Float{}, Ps2Float::from_host(p.growth), Ps2Float::from_host(1.0f)},
        (p.alpha << 24) | 0x606060u);
    if (!ok) return;
    const auto [life, flip] = puff_end(ctx.seed);
    Particle& q = qz::at(ctx.particles->particles, slot);
    // The lifetime is at most 80, so it also fits the one-byte fade count.
    q.set_u16(10, static_cast<uint16_t>(life));
    q.set_puff_fade_frames(static_cast<uint8_t>(life));
    q.set_puff_phase(2);
    q.set_puff_peak_alpha(static_cast<uint8_t>(p.alpha));
    if (flip) q.set_blend('D');
}

bool linked_alive(const ParticleSystem& ps, int32_t link) {
    // A link is the particle's slot plus one, which leaves 0 free to mean no sprite. The type byte
    // is checked as well, so a slot that now holds another kind of particle is not touched.
    if (link <= 0) return false;
    const Particle& p = qz::at(ps.particles, static_cast<uint64_t>(link - 1));
    return p.u8(0) == kLinkedType && static_cast<int8_t>(p.u8(1)) >= 0;
}

// The link must have passed linked_alive, since 0 would turn into a huge index here.
void place_particle(ParticleSystem& ps, int32_t link, const V3& at) {
    Particle& p = qz::at(ps.particles, static_cast<uint64_t>(link - 1));
    p.set_f32(16, Ps2Float::from_host(at[0]));
    p.set_f32(20, Ps2Float::from_host(at[1]));
    p.set_f32(24, Ps2Float::from_host(at[2]));
}

// One axis of the turn law: the error toward the desired angle steers the
// step, the step is held to the limit and to the error itself.
float turn_axis(MobyArray& t, uint64_t row, uint64_t step_offset, float current, float desired, float limit) {
    // Wrapping the error keeps the turn from going the long way round when the two angles lie on
    // either side of the wrap point.
    const float e = wrap_angle(desired - current);
    const float step = pf(t, row, step_offset);
    float rate = step - kTurnDamping * step + clamp_f(e / kTurnSpan, -1.0f, 1.0f) * kTurnGain;
    rate = clamp_f(rate, -limit, limit);
    const float reach = std::fabs(e);
    // Without this the turn would swing past the desired angle. With an error of 0.5 degrees and a
    // rate of 2, it takes 0.5 and lands exactly. The step taken is what is stored, so an error of
    // 0 also stops the turning.
    const float taken = clamp_f(rate, -reach, reach);
    set_pf(t, row, step_offset, taken);
    return wrap_angle(current + taken);
}

void end_quietly(ServicesContext& ctx, uint64_t row) {
    blaster_shot_burst(ctx, row, false);
    despawn_moby(ctx, row);
}

bool in_set(int32_t type) {
    return type == 0 || type == 1 || type == 3 || type == 4 || type == 7 || type == 11 || type == 13;
}

}  // namespace

// ---- The launch ------------------------------------------------------------------

int32_t blaster_shot_launch(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                            uint32_t& seed, const ShotLaunch& launch) {
    const uint64_t frame = static_cast<uint64_t>(tick.frame);
    const SpawnedMoby spawned = game.spawn_class_moby(mobys, kBlasterShotClass, frame);
    // Nothing has been drawn or queued yet, so a failed spawn leaves the seed and the hero's
    // requests as they were.
    if (spawned.found != 1 || spawned.row >= mobys.size()) return 0;
    const uint64_t row = spawned.row;
    const uint64_t firer = tick.env.hero_row;
    const bool firer_valid = firer < mobys.size();
    {
        MobyRecord& m = mobys[row];
        if (firer_valid) {
            m.colour = mobys[firer].colour;
            m.colour_override = mobys[firer].colour_override;
        } else {
            m.colour = {0x40, 0x40, 0x40, 0x40};
            m.colour_override = 0;
        }
        m.activation_distance = 127;
        m.always_active = 1;
        m.spawn_mark = 127;  // its view radius
    }
    // The target point: the locked moby, raised to its aim height.
    V3 target{};
    if (launch.has_target && launch.target < mobys.size()) {
        const MobyRecord& t = mobys[launch.target];
        float height = 0.5f;
        if ((t.flags & 0x20) != 0 && t.pvars.size() >= 4) {
            const uint32_t d = uint32_t{t.pvars[0]} | uint32_t{t.pvars[1]} << 8 | uint32_t{t.pvars[2]} << 16 |
                               uint32_t{t.pvars[3]} << 24;
            // The target's first private word is the offset of a record whose aim height sits 16
            // bytes in. The whole four-byte height must lie inside the block: an offset of 32
            // needs at least 52 bytes. Otherwise the height stays 0.5.
            if (d != 0 && uint64_t{d} + 20 <= t.pvars.size())
                height = pvar_read_word(mobys, launch.target, uint64_t{d} + 16).to_host();
        }
        const V3 p = hv::point(t.position);
        target = {p[0], p[1], p[2] + height};
    }
    // The life in ticks: 35 at range level 0 and 55 at level 2.
    const int16_t ticks = narrow<int16_t>(strict_add(35, strict_mul(10, int32_t{launch.range_level})));
    const float stored_pitch = wrap_angle(launch.pitch - kShotHalfPi);
    pvar_extend(mobys, row, sf::kSize);
    // Stored as the row plus one, so that 0 can mean no firer. The update takes the one off again.
    set_pi32(mobys, row, sf::kFirer, firer_valid ? narrow<int32_t>(firer + 1) : 0);
    {
        MobyRecord& m = mobys[row];
        m.rotation = {Ps2Float{}, hv::word(stored_pitch), hv::word(launch.yaw), Ps2Float{}};
        m.position = words(launch.spawn, m.position.w);
    }
    // With no lock these stay zero, and the update reads a target vector shorter than 0.1 as no
    // target.
    set_pf(mobys, row, sf::kTarget, target[0]);
    set_pf(mobys, row, sf::kTarget + 4, target[1]);
    set_pf(mobys, row, sf::kTarget + 8, target[2]);
    set_pf(mobys, row, sf::kTarget + 12, 0.0f);
    set_pf(mobys, row, sf::kAimYaw, launch.aim_yaw);
    set_pf(mobys, row, sf::kAimPitch, launch.aim_pitch);
    set_pf(mobys, row, sf::kYawStep, 0.0f);
    set_pf(mobys, row, sf::kPitchStep, 0.0f);
    set_pi16(mobys, row, sf::kTicksTotal, ticks);
    set_pi16(mobys, row, sf::kTicksLeft, ticks);
    set_pi32(mobys, row, sf::kBounces, 0);

    // The way from the muzzle to the spawn point, then the firer's own world.
    const Ps2Vec from = hv::flushed(launch.muzzle);
    const Ps2Vec to = hv::flushed(launch.spawn);
    // Tests the short way out of the gun, so that a shot whose spawn point lies beyond a wall does
    // not start on the far side. The firer is left out of the test, and the level's own collision
    // is tried only when this finds nothing.
    SegmentQueryHit hit = game.query_segment_full(mobys, from, to, 0, 1, firer);
    if ((hit.kind == kHitNone || hit.kind == ~uint64_t{0}) && tick.env.world) {
        const CollisionResult r = collision_query_segment(tick.env.world->level, nullptr, from, to, 0, 0, 0);
        hit.kind = r.kind;
        hit.point = r.point;
        hit.normal = r.normal;
    }
    if (hit.kind == kHitNone || hit.kind == ~uint64_t{0}) {
        const uint32_t before = seed;
        rand_next(seed);
        hero.effect_requests.emplace_back(head_glow_request(row, launch.spawn, ticks, before));
        // The index written into each request is the one the update later uses to claim that
        // sprite, so both loops must cover the same range.
        for (uint8_t i = 0; i < kShotLinks; ++i)
            hero.effect_requests.emplace_back(trail_request(row, i, launch.spawn, seed));
        return 1;
    }
    // Inside a wall: sparks off it, smoke, and the shot is gone.
    const float r = stored_pitch;
    V3 u = hv::scale({host::cos_f32(launch.yaw) * host::cos_f32(r), host::sin_f32(launch.yaw) * host::cos_f32(r),
                      -host::sin_f32(r)},
                     kShotSpeed);
    const V3 n = hv::unit(hv::point(hit.normal));
    const float un = hv::dot(u, n);
    // Mirrored only when it heads into the surface: (0, 0, -1) against the normal (0, 0, 1)
    // becomes (0, 0, 1). A direction already leaving the wall is kept.
    if (un <= 0.0f) u = hv::sub(u, hv::scale(n, 2.0f * un));
    const V3 at = hv::point(hit.point);
    for (int k = 0; k < 5; ++k) {
        V3 d{};
        for (float& c : d) c = rf(seed, -1.0f, 1.0f);
        // The random part is half as long as u, so a spark leaves at most 30 degrees off the
        // mirrored direction.
        const V3 sum = hv::add(u, with_length(d, hv::length(u) / 2.0f));
        const V3 velocity = with_length(sum, rf(seed, 0.05f, 0.1f));
        const uint32_t s1 = rand_next(seed);
        const uint32_t s2 = rand_next(seed);
        Image s(9);
        s.u8(1, static_cast<uint8_t>(s2 & 0xff));
        s.f32(4, 30000.0f);
        s.u32(8, kSparkColour);
        s.i32(12, static_cast<int32_t>(10 + field15(s1) % 6));
        s.point(16, at);
        s.u32(28, 0);
        s.point(32, velocity);
        s.u32(44, 0);
        hero.effect_requests.emplace_back(s.r);
    }
    for (int k = 0; k < 3; ++k) hero.effect_requests.emplace_back(queued_puff(at, seed));
    game.despawn_moby_at(mobys, row, frame);
    // The 0 keeps a shot that ended in the wall out of the spawner's count, although its sparks
    // and smoke are queued.
    return 0;
}

// ---- The end ---------------------------------------------------------------------

void blaster_shot_burst(ServicesContext& ctx, uint64_t row, bool sparks) {
    MobyArray& t = ctx.table;
    for (uint64_t i = 0; i < kShotLinks; ++i) {
        const uint64_t offset = sf::kLinks + 4 * i;
        const int32_t link = pi32(t, row, offset);
        if (ctx.particles && linked_alive(*ctx.particles, link)) {
            particle_free(*ctx.particles, static_cast<uint32_t>(link - 1));
            ctx.particles->owner_freed_count = strict_add(ctx.particles->owner_freed_count, uint64_t{1});
        }
        // Cleared whether or not the sprite was alive, so a second burst of the same shot would
        // free nothing again.
        set_pi32(t, row, offset, 0);
    }
    const V3 at = hv::point(t[row].position);
    if (sparks) {
        // These lifetimes go through scaled_frames, while the launch writes its spark lifetimes as
        // plain numbers.
        const int32_t shortest = scaled_frames(ctx, 10);
        const int32_t longest = scaled_frames(ctx, 15);
        for (int k = 0; k < 5; ++k) {
            V3 d{};
            for (float& c : d) c = rf(ctx.seed, -1.0f, 1.0f);
            const V3 velocity = with_length(d, rf(ctx.seed, 0.05f, 0.1f));
            const int32_t life = ps2_rand_range(ctx.seed, shortest, longest);
            if (ctx.particles)
                particle_type27_spawn(*ctx.particles, ctx.seed, Ps2Float::from_host(35000.0f), words(at, Ps2Float{}),
                                      words(velocity, Ps2Float{}), kSparkColour, life);
        }
    }
    // The smoke comes with each ending; the sparks argument affects only the loop above.
    for (int k = 0; k < 3; ++k) direct_puff(ctx, at);
}

void blaster_shot_finish(ServicesContext& ctx, uint64_t row) {
    blaster_shot_burst(ctx, row, false);
    despawn_moby(ctx, row);
}

// ---- The flight ------------------------------------------------------------------

void blaster_shot_update_with(ServicesContext& ctx, uint64_t row, ShotViewAxis& view) {
    MobyArray& t = ctx.table;
    // 1. The block, and the trail sprites the particle pass made for it.
    pvar_extend(t, row, sf::kSize);
    // The launch only queued the sprites, so their slots become known here on a later tick. An
    // index with nothing to take keeps the link it already has.
    if (ctx.particles) {
        for (uint8_t i = 0; i < kShotLinks; ++i)
            if (const std::optional<uint32_t> slot = particle_owner_take(*ctx.particles, row, i))
                set_pi32(t, row, sf::kLinks + 4 * uint64_t{i}, narrow<int32_t>(strict_add(*slot, 1u)));
    }
    const V3 old = hv::point(t[row].position);
    float yaw = hv::load(t[row].rotation.z);
    float pitch = wrap_angle(hv::load(t[row].rotation.y) + kShotHalfPi);
    int16_t left = pi16(t, row, sf::kTicksLeft);
    const int16_t total = pi16(t, row, sf::kTicksTotal);
    int32_t bounces = pi32(t, row, sf::kBounces);

    // 2. Where it wants to head.
    const V3 target{pf(t, row, sf::kTarget), pf(t, row, sf::kTarget + 4), pf(t, row, sf::kTarget + 8)};
    float want_yaw = yaw;
    float want_pitch = pitch;
    float limit = kAimTurn;
    if (hv::length(target) >= 0.1f) {
        const V3 d = hv::sub(target, old);
        want_yaw = hv::heading(d[1], d[0]);
        // Positive pitch points down. A target one unit ahead and one unit up gives -45 degrees,
        // which the minus sign in the move below turns into a climb.
        want_pitch = -hv::heading(d[2], hv::flat(d));
        // A locked target is followed with the tighter limit, and after a ricochet too.
        limit = kTargetTurn;
    } else if (int32_t{left} < scaled_frames(ctx, 35) - scaled_frames(ctx, 1) && bounces == 0) {
        // Until this applies, the wanted angles equal the current ones, so the error is 0 and the
        // shot flies straight. If scaled_frames returns its input, a 55-tick shot flies straight
        // for 22 updates and then turns to the aim. A ricochet ends this steering for good.
        want_yaw = pf(t, row, sf::kAimYaw);
        want_pitch = pf(t, row, sf::kAimPitch);
    }
    // 3. The turn.
    yaw = turn_axis(t, row, sf::kYawStep, yaw, want_yaw, limit);
    pitch = turn_axis(t, row, sf::kPitchStep, pitch, want_pitch, limit);
    // 4. The move.
    const float cp = host::cos_f32(pitch);
    V3 v{cp * host::cos_f32(yaw) * kShotSpeed, cp * host::sin_f32(yaw) * kShotSpeed,
         -host::sin_f32(pitch) * kShotSpeed};
    const V3 moved = hv::add(old, v);
    t[row].rotation.z = hv::word(yaw);
    // Written without the quarter turn for now; step 9 puts the stored form back if the shot lives
    // on.
    t[row].rotation.y = hv::word(pitch);
    t[row].position = words(moved, t[row].position.w);
    // 5. Out of the level, out of reach, out of time.
    const V3 hero = hv::point(ctx.hero.position);
    // A count that is already 0 ends the shot here, before the subtraction below could take it
    // negative.
    if (moved[0] < 0.0f || moved[1] < 0.0f || moved[2] < 0.0f ||
        hv::flat(hv::sub(moved, hero)) > 64.0f || left == 0) {
        end_quietly(ctx, row);
        return;
    }
    left = narrow<int16_t>(strict_sub(int32_t{left}, 1));
    set_pi16(t, row, sf::kTicksLeft, left);
    if (left == 0) {
        end_quietly(ctx, row);
        return;
    }
    // 6. The ray through the world and the mobys; a moby that takes hits is hit.
    const V3 toward = hv::unit(hv::sub(moved, hero));
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {hv::word(toward[0]), hv::word(toward[1]), hv::word(1.0f), hv::word(5627.9248f)};
    hit.hit_kind = 65537;
    hit.strength = hv::word(0.25f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kBlasterShotClass);
    hit.byte_a = 1;
    hit.byte_b = 1;
    const int32_t firer = pi32(t, row, sf::kFirer);
    const uint64_t ignore_index = firer > 0 ? static_cast<uint64_t>(firer - 1) : 0;
    // The ray covers the whole way from the old position to the new one, so a thin wall between
    // them is not skipped. The firer is ignored only when there is one.
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, hv::flushed(old),
                                                 hv::flushed(moved), 0, firer != 0 ? 1 : 0, ignore_index, hit);
    V3 at = moved;
    if (r.kind != kHitNone) {
        const uint32_t surface = r.surface_word;
        if ((surface & 0x8000001fu) == 0) {
            // 7. A soft surface lets it through but cuts its life short.
            left = std::min(left, narrow<int16_t>(scaled_frames(ctx, 3)));
            set_pi16(t, row, sf::kTicksLeft, left);
        } else {
            // 8. A solid hit: sparks, then a ricochet while the upgrade allows.
            at = hv::point(r.point);
            t[row].position = words(at, t[row].position.w);
            const V3 n = hv::unit(hv::point(r.normal));
            bounce_spark_fx(ctx, at, v, n);
            const uint8_t level = ctx.hero.ricochet_level;
            if (level == 0) {
                blaster_shot_finish(ctx, row);
                return;
            }
            const uint32_t low = surface & 0x1fu;
            // The type -1 is not in the set below, so these surfaces count as an ordinary bounce.
            const int32_t type = (low == 31 || (surface & 0x80000000u) != 0) ? -1 : static_cast<int32_t>(low);
            // 1000 is above any limit that a one-byte level can give (255 + 5), so these surface
            // types end the shot at the first touch. Otherwise level 1 allows six bounces, and the
            // seventh bursts the shot with sparks.
            bounces = in_set(type) ? 1000 : strict_add(bounces, 1);
            set_pi32(t, row, sf::kBounces, bounces);
            if (bounces > int32_t{level} + 5) {
                blaster_shot_burst(ctx, row, true);
                despawn_moby(ctx, row);
                return;
            }
            v = reflect_off_normal(v, n);
            yaw = hv::heading(v[1], v[0]);
            pitch = -hv::heading(v[2], hv::flat(v));
            // The old turn steps belong to the heading before the bounce and would bend the new
            // path.
            set_pf(t, row, sf::kYawStep, 0.0f);
            set_pf(t, row, sf::kPitchStep, 0.0f);
            // Lifted a little off the surface, so that the next tick's ray does not start on the
            // wall it just left.
            at = hv::add(at, hv::scale(n, 0.05f));
            t[row].position = words(at, t[row].position.w);
            t[row].rotation.z = hv::word(yaw);
            if (ctx.hero.held_item && ctx.hero.held_item->held_item_class == kHeldClassEvent)
                push_moby_event_ex(ctx, 4, 0, row, kHeldClassEvent);
        }
    }
    // 9. The stored pitch convention.
    t[row].rotation.y = hv::word(wrap_angle(pitch - kShotHalfPi));

    // 10. The trail, laid back along the way it came.
    const float grown = std::min(1.0f, static_cast<float>(int32_t{total} - int32_t{left}) /
                                           static_cast<float>(scaled_frames(ctx, 13)));
    // The gap between sprites opens up over the first 13 scaled frames, so the trail grows out of
    // the shot. A soft surface that cuts the ticks left also moves this ahead, because it is
    // measured from them.
    V3 back = with_length(hv::sub(old, at), 0.15f * grown);
    if (ctx.particles) {
        ParticleSystem& ps = *ctx.particles;
        const int32_t head = pi32(t, row, sf::kLinks);
        if (linked_alive(ps, head)) place_particle(ps, head, at);
        V3 q = at;
        for (uint64_t i = 1; i < kShotLinks; ++i) {
            const int32_t link = pi32(t, row, sf::kLinks + 4 * i);
            // A dead link is skipped without moving q, so the sprites behind it close the gap.
            if (!linked_alive(ps, link)) continue;
            q = hv::add(q, back);
            V3 jitter{};
            for (float& c : jitter) c = rs(ctx.seed, 0.0f, 0.075f);
            // The jitter is not added to q, so it does not build up along the trail. With gaps
            // from 0.15 shrinking by 0.85, a full trail is about 0.93 long.
            place_particle(ps, link, hv::add(q, jitter));
            back = hv::scale(back, 0.85f);
        }
    }
    // 11. Now and then a spark off the trail, across the view.
    if (field15(rand_next(ctx.seed)) % 5 != 0) return;
    const V3 axis = view.camera_view_axis(ctx);
    // Across both the trail and the view axis, then turned about the trail by a random angle. Only
    // the direction counts, because the spark's speed is set below.
    V3 w = hv::cross(back, axis);
    const float angle = rs(ctx.seed, 0.0f, host::kPi);
    if (std::fabs(angle) >= 0.00001f) {
        const V3 k = hv::unit(back);
        const float c = host::cos_f32(angle);
        const float s = host::sin_f32(angle);
        w = hv::add(hv::add(hv::scale(w, c), hv::scale(hv::cross(k, w), s)), hv::scale(k, hv::dot(k, w) * (1.0f - c)));
    }
    // Zero when the trail runs along the view axis or there is no view, as the axis is then zero.
    // There is no direction to throw a spark in, and the speed and lifetime are not drawn.
    if (w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f) return;
    const float speed = rf(ctx.seed, 0.008333334f, 0.033333335f);
    const int32_t life = ps2_rand_range(ctx.seed, scaled_frames(ctx, 10), scaled_frames(ctx, 15));
    if (ctx.particles)
        particle_type27_spawn(*ctx.particles, ctx.seed, Ps2Float::from_host(30000.0f), words(at, Ps2Float{}),
                              words(with_length(w, speed), Ps2Float{}), kSparkColour, life);
}

std::array<float, 3> camera_view_axis(const ServicesContext& ctx) {
    if (ctx.view == nullptr) return {};
    // The view rotation keeps minus the up axis in its second column.
    return permuted_column_negated(kPlainAxes, *ctx.view);
}

std::array<float, 3> ShotCameraAxis::camera_view_axis(const ServicesContext& ctx) {
    return ::qz::game::camera_view_axis(ctx);
}

void blaster_shot_update(ServicesContext& ctx, uint64_t slot) {
    ShotCameraAxis axis;
    blaster_shot_update_with(ctx, slot, axis);
}

// ---- The gun's seam --------------------------------------------------------------

ShotLaunch shot_launch_of(const BlasterShot& shot) {
    ShotLaunch l;
    l.aim_yaw = shot.angles.aim_yaw;
    l.aim_pitch = shot.angles.pitch;
    l.yaw = shot.angles.shot_yaw;
    l.pitch = shot.angles.shot_pitch;
    l.spawn = hv::point(shot.aim_origin);
    l.muzzle = hv::point(shot.muzzle);
    // Any nonzero lock counts. The target row is copied either way, but the launch reads it only
    // with this flag set.
    l.has_target = shot.locked != 0;
    l.target = shot.target;
    l.range_level = shot.upgrade;
    return l;
}

void BlasterShotSpawns::blaster_shot_spawn(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick,
                                           GameServices& game, uint32_t& seed, const BlasterShot& shot) {
    if (blaster_shot_launch(hero, mobys, tick, game, seed, shot_launch_of(shot)) == 1)
        launched = strict_add(launched, uint64_t{1});
}

}  // namespace qz::game
