// The giant missile's explosion, in the tick of its impact: the area hit, a
// burst of fire along the struck surface (all round for a struck moby), one
// chunk lobbed toward the viewer, fire flashes that thin out and shrink with
// the viewer close, sparks, smoke debris, a shake that weakens with the
// viewer's distance, the blast's moby event and the glow; then the missile
// goes.
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr EffectMobyTemplate kGiantMissileSmoke{4, kBlastShellClass};

float gmi_draw(uint32_t& seed, float a, float b) { return hv::load(ps2_rand_float(seed, hv::word(a), hv::word(b))); }
float gmi_angle(uint32_t& seed) { return hv::load(ps2_rand_angle(seed)); }
int32_t gmi_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// Both ends are scaled to the frame rate before the draw, so the result is already in scaled
// frames.
int32_t gmi_span(ServicesContext& ctx, int32_t a, int32_t b) {
    return ps2_rand_range(ctx.seed, gmi_frames(ctx, a), gmi_frames(ctx, b));
}
uint32_t gmi_colour(ServicesContext& ctx, size_t row) {
    const int32_t k = ps2_randi(ctx.seed, 6);
    return qz::at(qz::at(kFireColours, row), static_cast<size_t>(k));
}
// A zero vector stays zero instead of being divided by its length.
hv::Vec3 gmi_scaled(const hv::Vec3& v, float k) {
    const float l = hv::length(v);
    return l == 0.0f ? hv::Vec3{} : hv::scale(v, k / l);
}
float gmi_abs(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }
uint32_t gmi_bits(Ps2Float w) { return w.bits; }

CreatureFxTemplate gmi_glow() {
    CreatureFxTemplate g;
    g.head = {0, 0, std::bit_cast<uint32_t>(1.0f), 0};
    g.block = {0x00, 0x00, 0xFF, 0x00, 0x80, 0x09, 0x00, 0xFF, 0x00, 0x80, 0x0C, 0x00, 0x64, 0x00, 0x80, 0x0D};
    g.words = {std::bit_cast<uint32_t>(20.0f), std::bit_cast<uint32_t>(20.0f), std::bit_cast<uint32_t>(20.0f),
               std::bit_cast<uint32_t>(0.01f), std::bit_cast<uint32_t>(0.01f), 0x46u, 0x80000u};
    g.halves = {0, 0, 0, 0};
    g.class_byte = 0xFF;
    g.bytes = {0, 0, 0, 0};
    g.last = 3;
    return g;
}

// Throws ten particles at 8.5 to 16.5 sixtieths of a unit a tick, plus a constant upward 5/60. A
// moby hit draws speed and then two angles for a direction all round; other kinds draw one angle
// and then speed, so the two cases move the shared seed differently.
void gmi_burst(ServicesContext& ctx, const Ps2Vec& at, uint8_t kind, const GiantMissileImpact& impact) {
    const hv::Vec3 n = gmi_scaled(impact.normal, 1.0f);
    const hv::Vec3& tan = impact.tangent;
    const hv::Vec3 side = hv::cross(n, tan);
    const float along = hv::dot(tan, n);
    for (int k = 0; k < 10; ++k) {
        hv::Vec3 v{};
        if (kind == 2) {
            const float m = gmi_draw(ctx.seed, 8.5f, 16.5f) * 0.016666668f;
            const float a1 = gmi_angle(ctx.seed), a2 = gmi_angle(ctx.seed);
            const float c2 = host::cos_f32(a2);
            // The two angles give a unit direction. With both at zero and a draw of 12 the
            // velocity is (0.2, 0, 0.083).
            v = {host::cos_f32(a1) * c2 * m, host::sin_f32(a1) * c2 * m, host::sin_f32(a2) * m + 0.083333336f};
        } else {
            const float theta = gmi_angle(ctx.seed);
            v = tan;
            if (gmi_abs(theta) >= 1e-05f) {
                const float c = host::cos_f32(theta), s = host::sin_f32(theta);
                // Rotates the tangent about the normal by theta. The last term keeps the part of
                // the tangent that lies along the normal, and is zero when the two are
                // perpendicular, so the burst then fans out in the surface plane. Angles near zero
                // keep the tangent as it is.
                v = hv::add(hv::add(hv::scale(tan, c), hv::scale(side, s)), hv::scale(hv::scale(n, along), 1.0f - c));
            }
            const float m = gmi_draw(ctx.seed, 8.5f, 16.5f);
            const float l = hv::length(v);
            // A zero tangent, as from two coinciding hit points, leaves no direction to scale, so
            // the particle goes straight up.
            if (l == 0.0f) {
                v = {0.0f, 0.0f, 0.083333336f};
            } else {
                v = hv::scale(v, m * 0.016666668f / l);
                v[2] = v[2] + 0.083333336f;
            }
        }
        const int32_t life = gmi_span(ctx, 60, 120);
        // The rebound is added to every particle, so the whole burst leans away from the surface.
        const Ps2Vec vel = hv::flushed(hv::add(v, impact.rebound));
        (void)spawn_particle_type15(ctx, {gmi_bits(at.x), gmi_bits(at.y), gmi_bits(at.z), gmi_bits(at.w),
                                          gmi_bits(vel.x), gmi_bits(vel.y), gmi_bits(vel.z), 0u,
                                          std::bit_cast<uint32_t>(40000.0f), 0x4F007FFFu, 0x1F00007Fu,
                                          std::bit_cast<uint32_t>(life), 0xFFFFFFFFu, 0xFFFFFFFFu, 1u, 0u});
    }
}

}  // namespace

void giant_missile_explode(ServicesContext& ctx, uint64_t slot, const GiantMissileImpact& impact) {
    MobyArray& t = ctx.table;
    const Ps2Vec p = t[slot].position;
    // Read before scene_state is cleared further down, because the burst picks its shape by it.
    const uint8_t kind = t[slot].scene_state;
    const hv::Vec3 at = hv::point(p);
    const Ps2Vec flat_at = hv::flushed(at);
    const Ps2Vec rebound = hv::flushed(impact.rebound);

    AreaHit blast;
    blast.source = slot;
    blast.strength = hv::word(3.0f);
    blast.push_size = 1.0f;
    blast.push_height = 1.0f;
    // Set for an accepted moby hit only; after a level hit the missile's own row is not left out.
    blast.skip = impact.leave_out_self;
    blast.skip_index = slot;
    blast.flags = 0x810000;
    blast.reaction_class = 3;
    blast.severity = 1;
    (void)area_hit(ctx, hv::word(2.0f), p, blast);

    gmi_burst(ctx, p, kind, impact);

    // The chunk, lobbed toward the viewer whatever the distance.
    const hv::Vec3 eye = hv::point(ctx.view_position);
    hv::Vec3 r{};
    for (float& lane : r) lane = gmi_draw(ctx.seed, -1.0f, 1.0f);
    hv::Vec3 gap = hv::sub(eye, at);
    // Taken before gap is raised below, since the flashes, the smoke and the shake all need the
    // true distance to the viewer.
    const float dist = hv::length(gap);
    const hv::Vec3 spread = gmi_scaled(r, (dist / 5.0f) * 0.016666668f);
    // Aiming above the viewer by half the distance gives the chunk its arc.
    gap[2] = gap[2] + 0.5f * dist;
    const hv::Vec3 lob = gmi_scaled(gap, (2.0f * dist) * 0.016666668f);
    hv::Vec3 thrown = hv::add(spread, lob);
    // Caps the throw at 10/60 of a unit a tick. At distance 3 the lob is 0.1 and passes unchanged;
    // at distance 6 it is 0.2 and is cut to 0.167, keeping its direction.
    if (hv::length(thrown) > 0.16666667f) thrown = gmi_scaled(thrown, 0.16666667f);
    const int32_t chunk_life = gmi_span(ctx, 60, 90);
    (void)spawn_moby_scattered(ctx, explosion_chunk_template(), p, hv::flushed(thrown),
                               wrapping_cast<int16_t>(chunk_life), 0, 0);

    int32_t flashes = 3;
    if (dist < 6.0f) {
        // Whole units halved: distance 5.9 gives two flashes, 3 gives one and anything below 2
        // gives none.
        flashes = saturating_cast<int32_t>(dist) / 2;
        if (flashes <= 0) flashes = 0;
    }
    // Shrinks each flash by a sixtieth for every unit the viewer is nearer than 7. Flashes exist
    // only from distance 2 on, where the cut is 5/60, so even the smallest draw of 8/60 leaves a
    // positive size of 3/60.
    const float cut = dist < 7.0f ? (7.0f - dist) * 0.016666668f : 0.0f;
    for (int32_t k = 0; k < flashes; ++k) {
        const float s = gmi_draw(ctx.seed, 8.0f, 10.0f);
        const uint32_t hot = gmi_colour(ctx, 0), cool = gmi_colour(ctx, 1);
        const int32_t f1 = gmi_span(ctx, 15, 20), f2 = gmi_span(ctx, 25, 30);
        const Ps2Float size = formats::ps2_flush_zero(hv::word(s * 0.016666668f - cut));
        (void)spawn_particle_type11(ctx, hv::word(400000.0f), size, flat_at, rebound,
                                    {std::bit_cast<int32_t>(hot), std::bit_cast<int32_t>(cool), f1, f2, 0, 0});
        // The second particle of each flash sits at the same point with half the size and shorter
        // frame spans.
        const int32_t f3 = gmi_span(ctx, 5, 10), f4 = gmi_span(ctx, 15, 20);
        (void)spawn_particle_type11(ctx, hv::word(400000.0f), hv::word(hv::load(size) * 0.5f), flat_at, rebound,
                                    {0x7FFFFFFF, 0x00FFFFFF, f3, f4, 0, 0});
    }

    for (int k = 0; k < 10; ++k) {
        hv::Vec3 d{};
        for (float& lane : d) lane = gmi_draw(ctx.seed, -1.0f, 1.0f);
        const float m = gmi_draw(ctx.seed, 0.0f, 3.0f);
        // Unlike the flashes, these sparks do not take the rebound: each gets its own random
        // direction and at most 3/60 of a unit a tick.
        const hv::Vec3 v = gmi_scaled(d, m * 0.016666668f);
        const uint32_t hot = gmi_colour(ctx, 0), cool = gmi_colour(ctx, 1);
        const int32_t f = gmi_span(ctx, 20, 35);
        (void)spawn_particle_type08(ctx, hv::word(200000.0f), p, {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), ps2::kZero}, hot, cool, f);
    }

    // Two of the four smoke mobys are spawned only with the viewer more than 9 units away and the
    // load below 0.95; the two after this block always are.
    if (dist > 9.0f && hv::load(ctx.game.load_factor) < 0.95f) {
        (void)spawn_effect_moby(ctx, kGiantMissileSmoke, 4.0f, slot, p, rebound, gmi_frames(ctx, 15), 0x7F, 0x7F,
                                0x7F, 0x20);
        (void)spawn_effect_moby(ctx, kGiantMissileSmoke, 4.0f, slot, p, rebound, gmi_frames(ctx, 24), 0x7F, 0x7F,
                                0x7F, 0x20);
    }
    (void)spawn_effect_moby(ctx, kGiantMissileSmoke, 4.0f, slot, p, rebound, gmi_frames(ctx, 20), 0x7F, 0x7F, 0x00,
                            0x30);
    (void)spawn_effect_moby(ctx, kGiantMissileSmoke, 2.0f, slot, p, rebound, gmi_frames(ctx, 19), 0xFF, 0xFF, 0xFF,
                            0x20);

    t[slot].scene_state = 0;
    // Falls in a straight line from 0.4 at the viewer to 0.225 at 10 units and 0.05 at 20. Beyond
    // that it stays at about 0.05, so the strength never reaches zero, however distant the blast.
    const float strength = dist < 20.0f ? 0.4f - 0.0175f * dist : std::bit_cast<float>(0x3D4CCCD0u);
    ctx.game.shake_requests.push_back({hv::word(strength), std::bit_cast<uint32_t>(gmi_frames(ctx, 25)), 0});
    (void)push_moby_event(ctx, 0, 0, slot);
    (void)spawn_creature_fx_moby(ctx, gmi_glow(), p);
    // Comes last because the smoke, the moby event and the area hit above all refer to this row.
    despawn_moby(ctx, slot);
}

}  // namespace qz::game
