// The level-18 boss's ring bomb and its shock ring (see shots.hpp).
#include <array>
#include <optional>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vrp = vuduza_ring_pvar;
using host_words::f;
using host_words::h;

constexpr uint32_t kVuduzaRingHeldState = 114;
constexpr uint16_t kVuduzaRingBossClass = 1422;
// One 64th of the 6.28318 sweep that starts at -3.14159, so 64 chords close the circle.
constexpr float kVuduzaRingChord = 0.09817469f;
constexpr uint32_t kVuduzaRingChords = 64;

float ring_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void ring_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
// Saturates to an integer and then keeps the low byte, so 255 stays 255 but 300 would become 44.
// Callers must keep their values within 0 to 255.
uint8_t ring_byte(float v) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(v)); }
// Red goes in the lowest byte and alpha in the highest: (255, 128, 64, 128) packs to 0x804080FF.
uint32_t ring_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}
// Draws from the shared seed, so adding, dropping or reordering calls changes the random values
// that follow.
float ring_draw(ServicesContext& ctx, float a, float b) { return h(ps2_rand_float(ctx.seed, f(a), f(b))); }

// The bouncing bomb's spark: hot orange to a dull red, drifting off with
// half its velocity.
void ring_spark(ServicesContext& ctx, uint64_t row, const Ps2Vec& v) {
    Ps2Vec a{}, b{};
    ps2_rand_direction(ctx.seed, f(0.0f), f(0.016666668f), a);
    ps2_rand_direction(ctx.seed, f(0.0f), f(0.5f), b);
    const float w1 = ring_draw(ctx, 0.75f, 0.5f);
    const float w2 = ring_draw(ctx, 0.333f, 0.25f);
    const float c = ring_draw(ctx, 0.0f, 1.0f);
    const float d = ring_draw(ctx, 0.0f, 1.0f);
    const float o = ring_draw(ctx, 0.0f, 1.0f);
    const float p = ring_draw(ctx, -0.5f, 0.5f);
    const float q = ring_draw(ctx, -0.5f, 0.5f);
    const float scale = h(ctx.game.frame_time_factor);
    // With p between -0.5 and 0.5, the life runs from 15 to 45 frames before scaling.
    const int32_t life = saturating_cast<int32_t>((p + 1.0f) * 30.0f * scale);
    const Ps2Vec& at = ctx.table[row].position;
    Type02Params spark;
    spark.position = {f(h(at.x) + h(b.x)), f(h(at.y) + h(b.y)), f(h(at.z) + h(b.z)), at.w};
    spark.velocity = {f(0.5f * h(v.x) + h(a.x)), f(0.5f * h(v.y) + h(a.y)), f(0.5f * h(v.z) + h(a.z))};
    spark.start_size = f(w1);
    // The final downward speed grows with the life: 30 frames end at about -0.033, so longer-lived
    // sparks finish falling faster.
    spark.end_velocity = {f(0.0f), f(0.0f), f(static_cast<float>(life) * -0.0011111113f)};
    spark.end_size = f(w2);
    spark.start_colour = ring_rgba(255, ring_byte(128.0f + 127.0f * c), 64, 128);
    // A single draw drives the three channels together, from (64, 64, 16) at d = 0 to (128, 32, 0)
    // at d = 1.
    spark.end_colour = ring_rgba(ring_byte(64.0f + 64.0f * d), ring_byte(64.0f - 32.0f * d),
                                 ring_byte(16.0f * (1.0f - d)), 128);
    spark.time_a = saturating_cast<int32_t>((o + 1.0f) * scale);
    spark.time_b = life;
    spark.time_c = saturating_cast<int32_t>((q + 1.0f) * 10.0f * scale);
    spark.options = 0x00010019;
    spawn_particle_type02(ctx, spark);
}

// State 0, the bomb in flight. It sparks with the velocity it arrived with, applies gravity,
// moves, and then looks for ground below. Landing moves it to state 1.
void ring_bounce(ServicesContext& ctx, uint64_t row, VuduzaRingContacts& contacts) {
    MobyArray& t = ctx.table;
    Ps2Vec v = pvar_read_vec4(t, row, vrp::kVelocity);
    ring_spark(ctx, row, v);
    vuduza_shots_ring_pulse(t, row);
    // Gravity is added before the move, so this update already travels with the new fall speed,
    // which is also the one stored.
    v.z = f(h(v.z) - 0.002777778f);
    pvar_write_vec4(t, row, vrp::kVelocity, v);
    MobyRecord& m = t[row];
    m.position = {f(h(m.position.x) + h(v.x)), f(h(m.position.y) + h(v.y)), f(h(m.position.z) + h(v.z)),
                  f(h(m.position.w) + h(v.w))};
    const Ps2Vec p = m.position;
    // The probe starts half a unit above the bomb, so ground it has just sunk into is still found.
    // No hit counts as ground at height 0.
    const CollisionResult ground = collision_segment_query(ctx, {p.x, p.y, f(h(p.z) + 0.5f), p.w},
                                                           {p.x, p.y, f(0.01f), p.w}, 2, 0, 0);
    const float g = ground.kind == kHitNone ? 0.0f : h(ground.point.z);
    // The bomb rests with its centre 0.333 above the ground. With ground at 20 and the bomb at
    // 20.3, 20 is above 19.967, so it lands and is lifted to 20.333.
    if (g > h(p.z) - 0.333f) {
        t[row].state = 1;
        t[row].position.z = f(g + 0.333f);
        pvar_write_u32(t, row, vrp::kWait,
                       wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 1)));
    }
    t[row].rotation.y = f(wrap_angle(h(t[row].rotation.y) + 0.14544411f));
    // Tested after the landing snap, so a bomb that settles below height 10 is removed too. The
    // return keeps the contact call off a removed row.
    if (h(t[row].position.z) < 10.0f) {
        despawn_moby(ctx, row);
        return;
    }
    contacts.record(ctx, 1.0f, row);
}

// State 1, a short wait on the ground before the ring opens. A wait of 3 counts down on two
// updates and opens the ring on the third, while 1 or 0 opens it straight away.
void ring_landed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_shots_ring_pulse(t, row);
    const int32_t wait = wrapping_cast<int32_t>(pvar_read_u32(t, row, vrp::kWait));
    if (wait > 1) {
        pvar_write_u32(t, row, vrp::kWait, wrapping_cast<uint32_t>(wait - 1));
        return;
    }
    pvar_write_u32(t, row, vrp::kWait, 0);
    push_moby_event_ex(ctx, 15, 0, row, kVuduzaRingBossClass);
    MobyRecord& m = t[row];
    m.state = 2;
    m.kept_in_grid = 0;
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x1u);
    // The starting radius. ring_spread adds the growth before it casts, so the first ring tested
    // is already 0.5 plus one growth step wide.
    ring_set_f32(t, row, vrp::kRadius, 0.5f);
}

// Two sparks thrown off a point of the ring's edge, with the growth.
void ring_edge_sparks(ServicesContext& ctx, const Ps2Vec& centre, const std::array<float, 4>& a,
                      const std::array<float, 4>& b, float growth) {
    const float r2 = ring_draw(ctx, 0.0f, 1.0f);
    std::array<float, 4> u{};
    for (size_t i = 0; i < 4; ++i) u[i] = a[i] + r2 * (b[i] - a[i]);
    const float dx = u[0] - h(centre.x), dy = u[1] - h(centre.y), dz = u[2] - h(centre.z);
    const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    // A point exactly on the centre has no outward direction, so the speed stays zero instead of
    // dividing by zero.
    if (len != 0.0f) {
        vx = dx / len * growth;
        vy = dy / len * growth;
        vz = dz / len * growth;
    }
    const float r3 = ring_draw(ctx, 0.0f, 1.0f);
    const int32_t colour = wrapping_cast<int32_t>(ring_rgba(128, ring_byte(128.0f * r3), 16, 128));
    const Ps2Vec at{f(u[0]), f(u[1]), f(u[2]), f(u[3])};
    const Ps2Vec vel{f(vx), f(vy), f(vz), f(u[3] - h(centre.w))};
    const int32_t short_life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 45);
    const int32_t long_life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 120);
    const int32_t first = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255);
    spawn_particle_type60(ctx, f(2.0f), at, vel, {colour, short_life, first, 0});
    const int32_t second = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255);
    // The second spark has its vertical speed removed and gets the longer life, so it starts out
    // level while the first also moves up or down with the direction from the centre.
    spawn_particle_type60(ctx, f(2.0f), at, {vel.x, vel.y, f(0.0f), vel.w}, {colour, long_life, second, 0});
}

// State 2, the shock ring. It widens the radius, prepares one hit shared by the whole ring, casts
// 64 chords around the edge and queues the drawing. Only the edge is cast, not the area inside it.
void ring_spread(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float growth = ring_f32(t, row, vrp::kGrowth);
    const float r = ring_f32(t, row, vrp::kRadius) + growth;
    ring_set_f32(t, row, vrp::kRadius, r);
    const Ps2Vec p = t[row].position;

    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    {
        const Ps2Vec& hero = ctx.hero.position;
        const float dx = h(hero.x) - h(p.x), dy = h(hero.y) - h(p.y);
        const float len = host::sqrt_f32(dx * dx + dy * dy);
        float px = 0.0f, py = 0.0f;
        if (len != 0.0f) {
            // The push points from the ring's centre to the hero with a flat length of 0.0667. A
            // hero 3 and 4 units away on x and y gets 0.04 and 0.053. Standing exactly on the
            // centre leaves just the upward part.
            px = dx / len * 0.06666667f;
            py = dy / len * 0.06666667f;
        }
        hit.direction = {f(px), f(py), f(0.06666667f), f(h(hero.w) - h(p.w))};
    }
    hit.hit_kind = 0x00010001;
    hit.strength = f(3.0f);
    hit.direction_present = 1;

    const uint32_t owner_word = pvar_read_u32(t, row, vrp::kOwner);
    // The owner is stored as its row plus one, with 0 for none, so word 5 means row 4. Subtracting
    // from 0 wraps to a huge number, which is why the word itself is tested for zero too.
    const uint64_t owner = uint64_t{owner_word} - 1u;
    // An owner whose state is above 252 is treated as absent, and the ray then gets zeros in place
    // of its row.
    const bool owner_valid = owner_word != 0 && owner < t.size() && t[owner].state <= 252;
    const float z0 = h(p.z) + 0.5f;
    float a = -3.14159f;
    for (uint32_t k = 0; k < kVuduzaRingChords; ++k) {
        const float next = a + kVuduzaRingChord;
        const std::array<float, 4> s{h(p.x) + r * host::cos_f32(a), h(p.y) + r * host::sin_f32(a), z0, h(p.w)};
        const std::array<float, 4> e{h(p.x) + r * host::cos_f32(next), h(p.y) + r * host::sin_f32(next), z0, h(p.w)};
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, {f(s[0]), f(s[1]), f(s[2]), f(s[3])},
                           {f(e[0]), f(e[1]), f(e[2]), f(e[3])}, 1, owner_valid ? 1 : 0, owner_valid ? owner : 0,
                           hit);
        // Sparks are thrown only while the ring is small, though the hit rays above go on at
        // larger radii.
        if (r < 3.0f) {
            bool hidden = false;
            // Without a view nothing counts as hidden, so the chord may still spark.
            if (ctx.view != nullptr) {
                const float ex = e[0] - s[0], ey = e[1] - s[1];
                const float half = host::sqrt_f32(ex * ex + ey * ey) * 0.5f;
                // The smallest sphere around the chord: centred on its midpoint, with half its
                // length as radius.
                const Ps2Vec sphere{f((s[0] + e[0]) * 0.5f), f((s[1] + e[1]) * 0.5f), f(z0), f(half)};
                hidden = sphere_outside_view(*ctx.view, f(48.0f), sphere);
            }
            // The order matters: a hidden chord makes no random draw. A visible one sparks a
            // quarter of the time, so a fully visible ring averages 16 sparking chords per update.
            if (!hidden && ring_draw(ctx, 0.0f, 1.0f) < 0.25f) ring_edge_sparks(ctx, p, s, e, growth);
        }
        a = next;
    }
    const std::optional<uint16_t> record = unit_record_at(18, kVuduzaRingAddress);
    if (record)
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, row));
    // Removal waits for the next update, which sees state 3, so the last radius still gets its
    // rays and its drawing call.
    if (r > ring_f32(t, row, vrp::kMaxRadius)) t[row].state = 3;
}

}  // namespace

// Advances the stored phase by a tenth of pi, a cycle of 20 updates, and tints the bomb from it.
// Green and blue are 192 at the bottom of the sine, 112 in the middle and 32 at the top, so the
// colour swings between grey and red. The ring state doesn't call this, so the tint stops changing
// there.
void vuduza_shots_ring_pulse(MobyArray& table, uint64_t row) {
    const float angle = wrap_angle(ring_f32(table, row, vrp::kPulse) + 0.31415927f);
    ring_set_f32(table, row, vrp::kPulse, angle);
    const float s = (host::sin_f32(angle) + 1.0f) / 2.0f;
    const uint8_t gb = ring_byte(32.0f * s + 192.0f * (1.0f - s));
    table[row].colour = {192, gb, gb, 128};
}

// Runs one update by state: flight, wait, ring, removal. The contacts object is passed in so the
// caller decides what the bomb's contact call does. A held hero or flow mode 2 removes the row
// whatever its state.
void vuduza_shots_ring_frame(ServicesContext& ctx, uint64_t row, VuduzaRingContacts& contacts) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vrp::kBlock) return;
    if (ctx.hero.state == kVuduzaRingHeldState || ctx.game.flow_mode == 2) {
        despawn_moby(ctx, row);
        return;
    }
    switch (t[row].state) {
        case 0: ring_bounce(ctx, row, contacts); return;
        case 1: ring_landed(ctx, row); return;
        case 2: ring_spread(ctx, row); return;
        case 3: despawn_moby(ctx, row); return;
        default: return;
    }
}

void VuduzaRingLiveContacts::record(ServicesContext& ctx, float radius, uint64_t row) {
    moby_blob_shadow(ctx, radius, row);
}

void vuduza_shots_ring_update(ServicesContext& ctx, uint64_t row) {
    VuduzaRingLiveContacts contacts;
    vuduza_shots_ring_frame(ctx, row, contacts);
}

// Builds the ring's quads from the radius that ring_spread stored. It changes nothing in the table
// and returns nothing for a row of another class or with too small a block.
std::optional<FxPrimBatch> vuduza_shots_ring_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table[row];
    if (m.class_id != kVuduzaRingClass || m.pvars.size() < vrp::kBlock) return std::nullopt;
    const float r = ring_f32(table, row, vrp::kRadius);
    const float growth = ring_f32(table, row, vrp::kGrowth);
    // The distance the ring grows in 20 scaled frames, over which it fades out. With growth 0.25
    // and factor 1 this is 5, so a ring at 18 of a maximum 20 has a fade of 0.4.
    const float span = h(game.frame_time_factor) * 20.0f * growth;
    float fade = (ring_f32(table, row, vrp::kMaxRadius) - r) / span;
    // The last ring has already passed the maximum, which makes the value negative, so it's held
    // at zero.
    if (fade < 0.0f) fade = 0.0f;
    if (fade > 1.0f) fade = 1.0f;
    FxQuadBatch ring;
    fx_ring_strip_build(ring, kFireRing, {h(m.position.x), h(m.position.y), h(m.position.z)}, r, r * 0.1f, fade);
    return FxPrimBatch{std::move(ring.quads), kRingTexture, 1, 0};
}

}  // namespace qz::game
