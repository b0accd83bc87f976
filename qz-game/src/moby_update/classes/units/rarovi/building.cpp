/*
 * Handles a building's one-time placement and its destruction in one routine shared by the two
 * update hooks, which differ only in the kind they pass. Unless the building is waiting for the
 * giant body, a tick looks for a qualifying hit in the game's damage table: without one it places
 * the building or does nothing, with one it runs the burst, the reward and the removal in that
 * same tick. The burst works from values copied out of the row and the hit beforehand. Debris,
 * wreck and smoke draw in turn from the shared seed, so the order of the steps shapes the random
 * results.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr std::array<uint16_t, 4> kBuildingDebrisClasses{200, 205, 206, 210};
constexpr uint16_t kBuildingWreckClass = 201;
constexpr std::array<uint32_t, 3> kBuildingSmokeVariants{0, 1, 2};
constexpr ExplosionRecord kBuildingBlast{0.0f, 0.0f, 10.0f, 5.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, 0, 1};
constexpr float kBuildingPi = 3.1415927f;
constexpr uint8_t kBuildingBody = 2;
constexpr uint32_t kBuildingHitBit = 0x08;

using BuildingVec4 = std::array<float, 4>;

float bld_draw(uint32_t& seed, float a, float b) { return hv::load(ps2_rand_float(seed, hv::word(a), hv::word(b))); }
uint32_t bld_field(uint32_t& seed) { return rand_field15(rand_next(seed)); }
BuildingVec4 bld_load(const Ps2Vec& v) { return {hv::load(v.x), hv::load(v.y), hv::load(v.z), hv::load(v.w)}; }
// d scaled to the length k; zero when its square length is 0.
hv::Vec3 bld_toward(const hv::Vec3& d, float k) {
    // The test is on the squared length, so a vector so small that its square underflows to 0 also
    // counts as having no direction.
    const float q = hv::dot(d, d);
    return q != 0.0f ? hv::scale(d, k / host::sqrt_f32(q)) : hv::Vec3{};
}

// Chooses how start points are scattered, and also whether the scale is doubled at placement,
// which range the debris value comes from and whether a wreck is possible.
enum class BuildingKind { AroundFoot, AlongAxes };

// A start point about the building: within rho (`near`, `far`) of its foot
// at a height from `low` to `high`, or within 3 units along both axes.
BuildingVec4 bld_start(ServicesContext& ctx, BuildingKind kind, const BuildingVec4& b, float heading, float near,
                       float far, bool wide, float high) {
    // Each draw has its own statement, which fixes the order in which the seed advances. Merged
    // into one arithmetic expression, the calls could run in an order C++ leaves open.
    uint32_t& seed = ctx.seed;
    if (kind == BuildingKind::AroundFoot) {
        float rho = bld_draw(seed, near, far);
        // The wide class triples the drawn radius without another draw: 0.5 to 1.5 becomes 1.5 to
        // 4.5.
        if (wide) rho = rho * 3.0f;
        const float theta = hv::load(ps2_rand_angle(seed));
        const float h = bld_draw(seed, 1.0f, high);
        return {b[0] + host::cos_f32(theta) * rho, b[1] + host::sin_f32(theta) * rho, b[2] + h, b[3]};
    }
    // Two separate angles are drawn, so the x and y offsets are independent. Sine and cosine are
    // at most 1 in size, which keeps each offset within 3 units. The near, far and wide arguments
    // play no part here.
    const float tc = bld_draw(seed, heading, kBuildingPi / 2.0f);
    const float rx = bld_draw(seed, -3.0f, 3.0f);
    const float ts = bld_draw(seed, heading, kBuildingPi / 2.0f);
    const float ry = bld_draw(seed, -3.0f, 3.0f);
    const float h = bld_draw(seed, 1.0f, high);
    return {b[0] + host::cos_f32(tc) * rx, b[1] + host::sin_f32(ts) * ry, b[2] + h, b[3]};
}

// The first of the damage table's records that names the building and
// carries the building-damage bit.
std::optional<DamageRecord> bld_hit(const GameState& g, uint64_t row) {
    // At most the first 64 records are searched, even if the table holds more.
    const size_t n = g.damage_table.records.size() < 64 ? g.damage_table.records.size() : 64;
    for (size_t i = 0; i < n; ++i) {
        const DamageRecord& r = g.damage_table.records[i];
        // The flag byte starts at bit 16 of hit_kind: 0x00080000 qualifies, while 0x00010001
        // leaves 1 after the shift, which lacks bit 0x08. The record is returned as a copy, so
        // later changes to the table do not reach the burst.
        if (r.target == row && ((wrapping_cast<uint32_t>(r.hit_kind) >> 16) & kBuildingHitBit) != 0) return r;
    }
    return std::nullopt;
}

// The waiting test applies to state 1 only, so a building in state 0 can be placed whatever body
// the hero has.
void bld_run(ServicesContext& ctx, uint64_t row, BuildingKind kind) {
    MobyArray& t = ctx.table;
    // 1. A standing building waits while the hero is not in the giant body.
    if (hero_body_override(ctx) != kBuildingBody && t[row].state == 1) return;
    // 2. The hit.
    const std::optional<DamageRecord> hit = bld_hit(ctx.game, row);
    // Cleared whether or not a qualifying hit was found, so a hit of another sort does not stay on
    // the row.
    t[row].damage_slot = 255;
    // 3. No hit: placed on the first tick (and removed again when it was
    // destroyed before).
    if (!hit) {
        if (t[row].state != 0) return;
        MobyRecord& m = t[row];
        m.activation_distance = 255;
        m.state = 1;
        m.spawn_mark = 128;
        // State 1 is already set above, so this doubling happens once and does not build up over
        // the ticks.
        if (kind == BuildingKind::AroundFoot) m.scale = hv::word(hv::load(m.scale) * 2.0f);
        // The size test must come before the read of byte 16; a shorter list counts as the byte
        // not being set.
        const std::vector<uint8_t>& progress = ctx.game.level_bytes;
        if (progress.size() > 16 && progress[16] != 0 &&
            key_set_find(ctx.game, ctx.game.current_level, m.spawn_id) != 0)
            despawn_moby(ctx, row);
        return;
    }
    // 4. The burst centre and the hit's direction, a sixth of a unit long.
    const BuildingVec4 p = bld_load(hit->hit_point);
    const hv::Vec3 v{hv::load(hit->direction.x), hv::load(hit->direction.y), hv::load(hit->direction.z)};
    const hv::Vec3 u = bld_toward(v, 0.16666667f);
    const BuildingVec4 b = bld_load(t[row].position);
    // A hit point whose x, y and z are all 0 counts as missing. The fallback takes the building's
    // own w, which makes wd 0.
    const BuildingVec4 c =
        p[0] * p[0] + p[1] * p[1] + p[2] * p[2] != 0.0f ? p : BuildingVec4{b[0], b[1], b[2] + 6.0f, b[3]};
    const float wd = c[3] - b[3];
    const hv::Vec3 centre{c[0], c[1], c[2]};
    const bool wide = t[row].class_id == kRaroviBuildingWide;
    const float heading = hv::load(t[row].rotation.z);
    const bool around = kind == BuildingKind::AroundFoot;
    // 5. The debris.
    for (int i = 0; i < 25; ++i) {
        const BuildingVec4 at = bld_start(ctx, kind, b, heading, 0.5f, 1.5f, wide, 7.0f);
        const hv::Vec3 d = bld_toward(hv::sub(centre, {at[0], at[1], at[2]}), 0.083333336f);
        const float s = bld_draw(ctx.seed, 0.75f, 1.25f);
        DebrisSpin piece;
        // The hit's direction counts for 1/3 of a unit and the pull to the centre for 1/12, plus a
        // lift of 0.05. With a hit along +x, a start point straight below the centre and s = 1,
        // the velocity is (0.333, 0, 0.133).
        piece.velocity = {s * (2.0f * u[0] + d[0]), s * (2.0f * u[1] + d[1]), s * (d[2] + 2.0f * u[2] + 0.05f), s * wd};
        piece.position = at;
        // Bits 16 and 17 of the draw give an index from 0 to 3, which matches the four classes; a
        // change in their number needs a new mask.
        piece.class_id = kBuildingDebrisClasses[(rand_next(ctx.seed) >> 16) & 3u];
        piece.scale = bld_draw(ctx.seed, 0.1f, 0.3f);
        // Gives 60 to 100 for the first kind and 100 to 160 for the other. Only the chosen branch
        // runs, so both kinds use one draw.
        piece.value = wrapping_cast<int32_t>(around ? bld_field(ctx.seed) % 41 + 60 : bld_field(ctx.seed) % 61 + 100);
        piece.gravity = bld_draw(ctx.seed, 3.0f, 7.0f);
        piece.spin = 0.15f;
        piece.life_seconds = 2.0f;
        piece.extra = 1;
        (void)spawn_debris_spin(ctx, piece);
    }
    // 6. The wreck of the wide kind.
    if (around && wide) {
        // The wreck starts at a fixed point 10 units above the foot, so it draws no position, only
        // its speed factor and its value.
        const BuildingVec4 at{b[0], b[1], b[2] + 10.0f, b[3]};
        const hv::Vec3 d = bld_toward(hv::sub(centre, {at[0], at[1], at[2]}), 0.083333336f);
        const float s = bld_draw(ctx.seed, 0.75f, 1.25f);
        DebrisSpin piece;
        piece.velocity = {s * (2.0f * u[0] + d[0]), s * (2.0f * u[1] + d[1]), s * (2.0f * u[2] + d[2] + 0.05f),
                          s * (c[3] - b[3])};
        piece.position = at;
        piece.value = wrapping_cast<int32_t>(bld_field(ctx.seed) % 41 + 60);
        piece.scale = 1.0f;
        piece.gravity = 5.0f;
        piece.spin = 1.0f;
        piece.life_seconds = 2.0f;
        piece.class_id = kBuildingWreckClass;
        piece.extra = 1;
        const SlotSpawn wreck = spawn_debris_spin(ctx, piece);
        // The slot is used only when the spawn succeeded; the rotation the new row then holds is
        // cut to 0.35 of itself.
        if (wreck.taken) {
            Ps2Vec& r = t[wreck.slot].rotation;
            r = {hv::word(hv::load(r.x) * 0.35f), hv::word(hv::load(r.y) * 0.35f), hv::word(hv::load(r.z) * 0.35f),
                 hv::word(hv::load(r.w) * 0.35f)};
        }
    }
    // 7. The explosion.
    explode_at(ctx, kBuildingBlast, row, {hv::word(c[0]), hv::word(c[1]), hv::word(c[2]), hv::word(c[3])}, 0);
    // 8. The smoke.
    for (int i = 0; i < 20; ++i) {
        const BuildingVec4 at = bld_start(ctx, kind, b, heading, 0.0f, 1.5f, wide, 5.5f);
        const hv::Vec3 d = bld_toward(hv::sub(centre, {at[0], at[1], at[2]}), 0.083333336f);
        const float s = bld_draw(ctx.seed, 0.75f, 1.25f);
        // Unlike the debris, the hit's direction is not doubled and there is no lift, so a puff
        // moves at 1.25 * (1/12 + 1/6) = 0.3125 at most in x, y and z together.
        const float vel[4] = {s * (d[0] + u[0]), s * (d[1] + u[1]), s * (d[2] + u[2]), s * wd};
        const uint32_t colour_a = rgba_lerp_ps2(ps2_rand_float(ctx.seed, hv::word(0.25f), hv::word(1.0f)), 0x7F000000u,
                                                0x7F182030u);
        const uint32_t colour_b =
            rgba_lerp_ps2(ps2_rand_float(ctx.seed, hv::word(0.5f), hv::word(1.0f)), 0x00000000u, 0x005F5F5Fu);
        const float size = bld_draw(ctx.seed, 1.0f, 3.0f) * 210000.0f;
        const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 180);
        const uint32_t variant = kBuildingSmokeVariants[bld_field(ctx.seed) % 3];
        Type16Request puff;
        // The words are raw bits: floats go in as their bit patterns, while the life and the
        // variant go in as integers.
        puff.words = {hv::word(at[0]).bits, hv::word(at[1]).bits, hv::word(at[2]).bits, hv::word(at[3]).bits,
                      hv::word(vel[0]).bits, hv::word(vel[1]).bits, hv::word(vel[2]).bits, hv::word(vel[3]).bits,
                      hv::word(size).bits, colour_a, colour_b, std::bit_cast<uint32_t>(life), variant, 0u, 0u, 0u};
        // The new particle takes the pool's lowest free slot.
        const int32_t slot = ctx.particles != nullptr ? ctx.particles->first_free : -1;
        // The free slot has to be noted before the spawn, which changes the pool. If the spawn is
        // refused, that slot holds no new puff, so the result is tested first, then the range.
        if (spawn_load_limited_particle(ctx, puff) != 0 && ctx.particles != nullptr && slot >= 0 &&
            static_cast<size_t>(slot) < ctx.particles->particles.size()) {
            // The slot is changed only if it is live and holds type 16, so another particle's data
            // is not overwritten. The value written lies half a unit below the building's foot.
            Particle& made = ctx.particles->particles[static_cast<size_t>(slot)];
            if (particle_slot_live(*ctx.particles, static_cast<uint32_t>(slot)) && made.type() == 16)
                made.set_f32(44, hv::word(b[2] - 0.5f));
        }
    }
    // 9. The reward, and gone for good.
    moby_on_destroyed(ctx, row, 0, -1);
    // Removal comes last because the explosion and the reward call still take this row.
    despawn_moby(ctx, row);
}

}  // namespace

void rarovi_building_update(ServicesContext& ctx, uint64_t slot) { bld_run(ctx, slot, BuildingKind::AroundFoot); }

void rarovi_building_154_update(ServicesContext& ctx, uint64_t slot) { bld_run(ctx, slot, BuildingKind::AlongAxes); }

}  // namespace qz::game
