// The light fixture (see light_fixture.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"

#include <optional>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace lf = light_fixture_pvar;
using host_words::f;
using host_words::h;
using V3 = hv::Vec3;

constexpr float kBeamReach = 48.0f;
constexpr float kBeamFull = 32.0f;
constexpr float kBeamFade = 0.0625f;
constexpr float kBulbHeight = 4.0f;
constexpr float kBulbReach = 0.8f;
constexpr float kBoltReach = 7.0f;
constexpr uint16_t kWrenchClass = 71;
constexpr int kPieces = 24;

int32_t lf_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

float lf_flat(const V3& a, const V3& b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Made unit unless its length is zero, when it is left as it is.
V3 lf_unit(const V3& v) {
    const float l = hv::length(v);
    return l == 0.0f ? v : hv::scale(v, 1.0f / l);
}

Ps2Vec lf_words(const V3& v, Ps2Float w) { return {f(v[0]), f(v[1]), f(v[2]), w}; }

// The point the hit came from, when it has one.
std::optional<V3> lf_hit_source(const ServicesContext& ctx, const DamageRecord& rec) {
    const MobyArray& t = ctx.table;
    if (rec.source_kind == 1 && rec.source < t.size() && t[rec.source].class_id == kWrenchClass)
        return hv::point(t[rec.source].position);
    if (rec.marker == 0) return std::nullopt;
    const HeroRecord& hero = ctx.hero;
    if (hero.held_item && hero.held_item->held_item_class == kWrenchClass)
        return hv::point(hero.held_item->held_item_position);
    return hv::point(hero.position);
}

// The tick's hit, when one counts: the slot is freed in any case.
std::optional<DamageRecord> lf_take_hit(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    ctx.table[slot].damage_slot = 255;
    if (!e) return std::nullopt;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kLightFixtureHitMask) == 0) return std::nullopt;
    return rec;
}

bool lf_breaks(const ServicesContext& ctx, const DamageRecord& rec, const V3& bulb) {
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & kLightFixtureBreakBit) != 0) return true;
    if (hv::length(hv::sub(hv::point(rec.hit_point), bulb)) < kBulbReach) return true;
    const std::optional<V3> source = lf_hit_source(ctx, rec);
    return source && hv::length(hv::sub(*source, bulb)) < kBulbReach;
}

void lf_take_colours(MobyArray& t, uint64_t from, const SpreadSpawn& s) {
    if (!s.spawned) return;
    t[s.slot].render_word = t[from].render_word;
    t[s.slot].colour = t[from].colour;
}

SpreadSpawn lf_spread(ServicesContext& ctx, uint64_t slot, uint16_t class_id, const Ps2Vec& at) {
    Ps2Vec velocity{};
    Ps2Vec spin{};
    const Ps2Vec rotation = ctx.table[slot].rotation;
    const SpreadSpawn s =
        spawn_moby_spread(ctx, slot, class_id, at, rotation, lf_frames(ctx, 90), 0, velocity, spin, Ps2Vec{});
    lf_take_colours(ctx.table, slot, s);
    return s;
}

// One glass piece: a puff rising from the bulb (its draws made in place
// without a particle system), then its life and fade.
void lf_glass(ServicesContext& ctx, const V3& bulb, Ps2Float w) {
    uint32_t& seed = ctx.seed;
    const Ps2Float rise = ps2_rand_float(seed, f(0.01f), f(0.05f));
    const Ps2Float size = ps2_rand_float(seed, f(60000.0f), f(200000.0f));
    const uint32_t t1 = rand_next(seed);
    const uint32_t t2 = rand_next(seed);
    int32_t spin = rand_bit16(t1) ? 1 : 0;
    if (rand_bit16(t2)) spin = -spin;
    particle_type_count(ctx.game, 23);
    std::optional<uint32_t> glass;
    if (ctx.particles != nullptr) {
        const Type23Words shape{f(0.3f), f(1.0f), f(1.02f), size};
        const auto [ok, at_slot] = moby_routines(ctx).particles->particle_type23_spawn(
            *ctx.particles, seed, shape, lf_words(bulb, w), spin, Ps2Vec{ps2::kZero, ps2::kZero, rise, ps2::kZero},
            0x407f7f7fu);
        if (!ok) {
            particle_spawn_failed(ctx.game);
            return;
        }
        glass = at_slot;
    } else {
        for (int i = 0; i < 3; ++i) ps2_rand_signed(seed, ps2::kZero, f(0.3f));
        rand_next(seed);
        ps2_rand_float(seed, f(1.0f), f(1.02f));
    }
    const int32_t life = lf_frames(ctx, static_cast<int32_t>(rand_field15(rand_next(seed)) % 31 + 90));
    const uint32_t u1 = rand_next(seed);
    const uint32_t u2 = rand_next(seed);
    if (!glass) return;
    Particle& p = at(ctx.particles->particles, *glass);
    p.set_frames(wrapping_cast<int16_t>(life));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(static_cast<uint8_t>(rand_field15(u1) % 33 + 64));
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
    if (rand_bit16(u2)) p.set_flags(68);
}

// One of the 24 pieces: two sparks flying out from near the bulb, then glass.
void lf_piece(ServicesContext& ctx, uint64_t slot, const V3& bulb) {
    uint32_t& seed = ctx.seed;
    const float k = h(ps2_rand_float(seed, f(0.3f), f(4.0f)));
    const uint32_t s1 = rand_next(seed);
    const float yaw = h(ps2_rand_angle(seed));
    const float pitch = h(ps2_rand_float(seed, f(0.34906584f), f(1.53588974f)));
    const float v = h(ps2_rand_float(seed, f(0.05f), f(0.1f)));
    const float cos_pitch = host::cos_f32(pitch);
    const std::array<Ps2Float, 3> velocity{f(host::cos_f32(yaw) * v * cos_pitch),
                                           f(host::sin_f32(yaw) * v * cos_pitch), f(v * host::sin_f32(pitch))};
    V3 at = bulb;
    for (float& c : at) c = c + h(ps2_rand_signed(seed, ps2::kZero, f(0.15f)));
    const Ps2Float w = ctx.table[slot].position.w;
    const Ps2Vec point = lf_words(at, w);
    const Ps2Float life = ps2_int_to_float(lf_frames(ctx, 60));
    const uint32_t second = pvar_read_u32(ctx.table, slot, lf::kSecondColour);
    const bool plus = rand_bit16(s1);
    spawn_particle_type53(ctx, f(k * 0.1f), f(k), f(0.003f), point, life, 0x7f000000u | second, 0, plus ? 1 : 255,
                          velocity);
    spawn_particle_type53(ctx, f(k * 0.07f), f(k * 0.7f), f(0.003f), point, life, 0x7f7f7f7fu, 1, plus ? 255 : 1,
                          velocity);
    lf_glass(ctx, bulb, w);
}

void lf_break(ServicesContext& ctx, uint64_t slot, const V3& bulb) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, slot);
    light_fixture_spawn_stub(ctx, slot);
    const Ps2Vec position = t[slot].position;
    lf_spread(ctx, slot, kLightFixtureShellClass, position);
    const float hero = lf_flat(hv::point(ctx.hero.position), hv::point(position));
    moby_routines(ctx).neighbours->drop_bolts(ctx, slot, 4, 7, hero < kBoltReach ? 2 : 0, -1);
    const V3 p = hv::point(position);
    const float ox = h(t[slot].matrix[0]) * 0.075f;
    const float oy = h(t[slot].matrix[1]) * 0.075f;
    const float oz = h(t[slot].matrix[2]) * 0.075f + 0.08f;
    lf_spread(ctx, slot, kLightFixtureShardClass, lf_words({p[0] + ox, p[1] + oy, p[2] + oz}, position.w));
    t[slot].rotation.z = f(wrap_angle(h(t[slot].rotation.z) + host::kPi));
    lf_spread(ctx, slot, kLightFixtureShardClass, lf_words({p[0] - ox, p[1] - oy, p[2] + oz}, position.w));
    for (int i = 0; i < kPieces; ++i) lf_piece(ctx, slot, bulb);
    despawn_moby(ctx, slot);
}

}  // namespace

std::array<float, 3> light_fixture_bulb(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const V3 up{h(m.matrix[8]), h(m.matrix[9]), h(m.matrix[10])};
    return hv::add(hv::point(m.position), hv::scale(up, kBulbHeight));
}

MobyTransform light_fixture_beam_frame(const std::array<float, 3>& bulb, const std::array<float, 3>& view) {
    const V3 d = lf_unit(hv::sub(view, bulb));
    const V3 u = lf_unit(hv::cross(d, V3{0.0f, 0.0f, 1.0f}));
    const V3 n = lf_unit(hv::cross(d, u));
    const V3 origin = hv::sub(bulb, hv::scale(d, 0.1f));
    MobyTransform frame{};
    const V3* rows[] = {&d, &u, &n, &origin};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c) at(frame, 4 * r + c) = f(at(*rows[r], c));
    frame[15] = ps2::kOne;
    return frame;
}

bool light_fixture_spawn_stub(ServicesContext& ctx, uint64_t slot) {
    const SlotSpawn s = spawn_moby(ctx, kLightFixtureStubClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    const MobyRecord& from = t[slot];
    MobyRecord& stub = t[s.slot];
    stub.position = from.position;
    stub.rotation = from.rotation;
    stub.activation_distance = from.activation_distance;
    stub.spawn_mark = from.spawn_mark;
    stub.render_word = from.render_word;
    stub.colour = from.colour;
    stub.always_active = 1;
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return true;
}

void light_fixture_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lf::kBlock) return;
    if (t[slot].state == 0) {
        t[slot].state = 1;
        const std::vector<uint8_t>& b = t[slot].pvars;
        t[slot].colour_override = uint32_t{at(b, lf::kColour)} | uint32_t{at(b, lf::kColour + 1)} << 8 |
                                  uint32_t{at(b, lf::kColour + 2)} << 16 | 0x7f000000u;
        pvar_write_u32(t, slot, lf::kSecondColour,
                       uint32_t{at(b, lf::kSecondColourBytes)} | uint32_t{at(b, lf::kSecondColourBytes + 1)} << 8 |
                           uint32_t{at(b, lf::kSecondColourBytes + 2)} << 16);
    }
    const std::array<float, 4> eye = vec4_sanitize_ps2(ctx.view_position);
    const V3 view{eye[0], eye[1], eye[2]};
    const float distance = lf_flat(hv::point(t[slot].position), view);
    if (distance >= kBeamReach) return;
    const float share = distance <= kBeamFull ? 1.0f : 1.0f - (distance - kBeamFull) * kBeamFade;
    const float full = static_cast<float>(at(t[slot].pvars, lf::kFullStrength));
    pvar_write_u32(t, slot, lf::kStrength, wrapping_cast<uint32_t>(saturating_cast<int32_t>(full * share)));
    const V3 bulb = light_fixture_bulb(ctx, slot);
    if (const std::optional<uint16_t> row = unit_record_at(kLightFixtureBeamLevel, kLightFixtureBeamAddress))
        push_deferred_raw(ctx.game.deferred, uint32_t{*row} << 16 | deferred_kind::kBatches, slot,
                          light_fixture_beam_frame(bulb, view));
    const std::optional<DamageRecord> hit = lf_take_hit(ctx, slot);
    if (!hit || !lf_breaks(ctx, *hit, bulb)) return;
    lf_break(ctx, slot, bulb);
}

}  // namespace qz::game
