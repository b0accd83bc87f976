/*
 * Finds, for the hero and for cut-scene actors, the height range in which their shadows fall and
 * the direction they are cast along. update_shadow_slabs copies a moby's sphere, flags and slab
 * into a ShadowSlabMoby, lets hero_shadow_slab or actor_shadow_slab probe the floor, and writes
 * flags and slab back. The results live in ShadowGame: direction 1 and the elevation angle belong
 * to the hero, direction 0 is the default used for actors. A tick stamp keeps the hero's part to
 * one run per game tick, while actors are probed on every call.
 */
#include "qz-engine/src/shadows/shadow_slabs.hpp"

#include <cmath>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {

namespace host = game::host;

namespace {

constexpr float kSlabPi = 3.1415927f;
constexpr float kSlabTwoPi = 6.2831855f;

// The smaller and the larger of two, a NaN losing to a number.
float slab_min(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
float slab_max(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

float slab_wrap(float a) {
    if (a >= kSlabPi) return a - kSlabTwoPi;
    if (a < -kSlabPi) return a + kSlabTwoPi;
    return a;
}

// An infinity or NaN becomes the largest finite float of its sign.
float slab_finite(float v) {
    if (std::isfinite(v)) return v;
    return std::signbit(v) ? -3.4028235e38f : 3.4028235e38f;
}

ShadowVec3 slab_light_at(std::span<const ShadowDirection> lights, uint32_t i) {
    // An index past the list gives a zero vector, so a selector may name a light the level does
    // not have.
    if (i >= lights.size()) return {0, 0, 0};
    return {lights[i][0], lights[i][1], lights[i][2]};
}

}  // namespace

std::optional<float> LevelShadowFloorProbe::hit_height(const ShadowVec3& a, const ShadowVec3& b) const {
    using formats::Ps2Float;
    const formats::Ps2Vec pa{Ps2Float::from_host(a[0]), Ps2Float::from_host(a[1]), Ps2Float::from_host(a[2]), {}};
    const formats::Ps2Vec pb{Ps2Float::from_host(b[0]), Ps2Float::from_host(b[1]), Ps2Float::from_host(b[2]), {}};
    const std::optional<Ps2Float> z = game::collision_query_segment_height(*level_, pa, pb, 34);
    if (!z) return std::nullopt;
    return z->to_host();
}

ShadowVec3 blend_level_light(std::span<const ShadowDirection> lights, uint32_t selector) {
    // Example: selector 0x00800201 gives i = 1, j = 2 and w = 128, so f = 0.5 and both lights
    // count half. The largest weight is 255/256, so light j never replaces light i completely.
    const uint32_t i = selector & 0xff, j = (selector >> 8) & 0xff, w = (selector >> 16) & 0xff;
    const ShadowVec3 l = slab_light_at(lights, i);
    if (w == 0) return l;
    const float f = static_cast<float>(w) / 256.0f;
    const ShadowVec3 m = slab_light_at(lights, j);
    return {(1.0f - f) * l[0] + f * m[0], (1.0f - f) * l[1] + f * m[1], (1.0f - f) * l[2] + f * m[2]};
}

void default_shadow_direction(const ShadowVec3& light, std::array<ShadowDirection, 4>& directions) {
    // Only the light's azimuth is used; the slope is fixed and steep, and the vector is very
    // nearly of unit length.
    const float az = host::atan2_f32(light[1], light[0]);
    directions[0] = {0.14f * host::cos_f32(az), 0.14f * host::sin_f32(az), -0.99f, 0.0f};
}

float shadow_elevation_step(float angle, float target) {
    // Wrapping the difference first takes the short way round: from 3.1 to -3.1 the raw -6.2
    // becomes about 0.083, is cut to 0.052, and the angle passes pi to about -3.13.
    float d = slab_wrap(target - angle);
    if (d < -0.052f) d = -0.052f;
    if (d > 0.052f) d = 0.052f;
    return slab_wrap(angle + d);
}

void hero_shadow_slab(ShadowSlabMoby& moby, float& angle, std::array<ShadowDirection, 4>& directions,
                      const ShadowHeroState& hero, const ShadowVec3& light, const ShadowFloorProbe& probe) {
    if (hero.phase == 18 || hero.phase == 21 || hero.phase == 22 || hero.state == 125) {
        // In these states only the flag is cleared; the angle, direction 1 and the old slab stay
        // as they were.
        moby.flags = static_cast<uint16_t>(moby.flags & ~0x0400u);
        return;
    }
    moby.flags = static_cast<uint16_t>(moby.flags | 0x0400u);
    moby.slab.dir = 1;
    // An angle of 1.5 is almost straight down, 0.97 is slanted. From 0.97 the change to 1.5 takes
    // 11 ticks. States built by shadow_hero_state have stance 0, so for them phase 4 alone
    // decides.
    const float target = hero.phase == 4 || hero.stance != 0 ? 1.5f : 0.97f;
    // Stepped before its sine is used as a divisor below: from the initial 0 the first step
    // already gives 0.052.
    angle = shadow_elevation_step(angle, target);
    const float az = host::atan2_f32(light[1], light[0]);
    const float ca = host::cos_f32(angle), sa = host::sin_f32(angle);
    const float caz = host::cos_f32(az), saz = host::sin_f32(az);
    directions[1] = {ca * caz, ca * saz, -sa, 0.0f};
    float g;
    // The first height that reaches 1 serves as the ground. If none does, top becomes 0, which
    // means no slab, though the angle and direction have already moved on.
    if (hero.h1 >= 1.0f)
        g = hero.h1;
    else if (hero.h2 >= 1.0f)
        g = hero.h2;
    else if (hero.h3 > 1.0f)
        g = hero.h3;
    else {
        moby.slab.bottom = moby.slab.top = 0;
        return;
    }
    const float cx = moby.sphere[0] / 1024.0f, cy = moby.sphere[1] / 1024.0f, cz = moby.sphere[2] / 1024.0f,
                r = moby.sphere[3] / 1024.0f;
    // The offsets follow the light's azimuth, so the corners may coincide: with the light along x,
    // saz is 0 and the four probes fall on two points.
    const float ox = 0.7f * r * caz;
    const float oy = 0.5f * r * saz;
    const float z0 = cz + 0.4f * r;
    // Chosen so that the probe ends half a unit below g: with z0 = 12 and g = 10 it drops 2.5, to
    // 9.5.
    const float t = (z0 - g + 0.5f) / sa;
    // Starting both at g means that missed probes leave the known ground height in force.
    float lo = g, hi = g;
    static constexpr std::array<std::array<float, 2>, 4> kCorners{{{1, -1}, {1, 1}, {-1, -1}, {-1, 1}}};
    for (const auto& c : kCorners) {
        const ShadowVec3 a{cx + c[0] * ox, cy + c[1] * oy, z0};
        const ShadowVec3 b{a[0] + t * directions[1][0], a[1] + t * directions[1][1], z0 - t * sa};
        if (const std::optional<float> h = probe.hit_height(a, b)) {
            if (*h < lo) lo = *h;
            if (*h > hi) hi = *h;
        }
    }
    // Example: heights from 9.9 to 10.2 give a slab from 9.78 to 10.44. The limit of 3 units keeps
    // a hit on a high ledge from stretching the slab.
    moby.slab.bottom = lo - 0.12f;
    moby.slab.top = slab_min(hi + 0.24f, moby.slab.bottom + 3.0f);
}

void actor_shadow_slab(ShadowSlabMoby& moby, const ShadowDirection& d, const ShadowFloorProbe& probe) {
    const float l = host::sqrt_f32(d[0] * d[0] + d[1] * d[1]);
    float kx = 0, ky = 0, a = 0;
    // Dividing by the horizontal length makes (kx, ky) a unit vector and a the slope. A vertical
    // direction leaves all three 0, so both probes start over the centre.
    if (l > 0.0f) {
        kx = d[0] / l;
        ky = d[1] / l;
        a = d[2] / l;
    }
    const float cx = moby.sphere[0] / 1024.0f, cy = moby.sphere[1] / 1024.0f, cz = moby.sphere[2] / 1024.0f,
                r = moby.sphere[3] / 1024.0f;
    const float ox = 0.75f * r * kx, oy = 0.75f * r * ky;
    // The first probe goes straight down 8 units, from the side the light comes from. A miss means
    // no floor near enough, and so no slab.
    const std::optional<float> first = probe.hit_height({cx - ox, cy - oy, cz}, {cx - ox, cy - oy, cz - 8.0f});
    if (!first) {
        moby.slab.bottom = moby.slab.top = 0;
        return;
    }
    const float h1 = *first;
    const ShadowVec3 s{cx + ox, cy + oy, cz + 0.5f * r};
    ShadowVec3 end = s;
    const float q = kx * kx + ky * ky + a * a;
    if (q > 0.0f) {
        const float ql = host::sqrt_f32(q);
        const ShadowVec3 u{kx / ql, ky / ql, a / ql};
        const float tau = (s[2] - h1) / -a;
        end = {s[0] + tau * u[0], s[1] + tau * u[1], s[2] + tau * u[2]};
    }
    // A miss reuses the first height. Example: heights 10 and 12 give a slab from 9.75 to 12.25;
    // with 10 and 15 the top is held at 13.75.
    const float h2 = probe.hit_height(s, end).value_or(h1);
    moby.slab.bottom = slab_min(h1, h2) - 0.25f;
    moby.slab.top = slab_min(moby.slab.bottom + 4.0f, slab_max(h1, h2) + 0.25f);
}

namespace {

ShadowSlabMoby slab_moby_of(const game::MobyRecord& m, const ShadowGame& g, uint64_t slot) {
    ShadowSlabMoby s;
    s.sphere = {m.bounds.x.to_host(), m.bounds.y.to_host(), m.bounds.z.to_host(), m.bounds.w.to_host()};
    s.flags = m.flags;
    // The old slab is carried in because the routines may return without setting all of it;
    // actor_shadow_slab, for one, leaves dir alone, which is 0 for a new entry.
    if (const ShadowSlab* slab = g.slab(slot)) s.slab = *slab;
    return s;
}

void slab_moby_back(const ShadowSlabMoby& s, game::MobyRecord& m, ShadowGame& g, uint64_t slot) {
    m.flags = s.flags;
    g.slabs[slot] = s.slab;
}

}  // namespace

ShadowHeroState shadow_hero_state(const game::HeroRecord& hero) {
    ShadowHeroState s;
    s.phase = hero.state_kind;
    s.state = hero.state;
    s.h1 = slab_finite(hero.ground_height.to_host());
    s.h2 = slab_finite(hero.last_ground_point.z.to_host());
    return s;
}

void update_shadow_slabs(platform::World& world) {
    gameplay::Play* play = world.resource_mut<gameplay::Play>();
    ShadowGame* g = world.resource_mut<ShadowGame>();
    if (play == nullptr || g == nullptr) return;
    game::MobyArray& table = play->game.tick.mobys;
    const uint64_t tick = play->game.tick.frame;
    // A freshly loaded ShadowGame has stamp_valid 0, so its first call counts as a new tick
    // whatever the frame number.
    const bool tick_changed = !(g->stamp_valid != 0 && g->stamp == tick);
    std::vector<uint64_t> actors;
    if (const ActiveScene* scene = world.resource<ActiveScene>()) {
        // The first list counts only while actor_flag is 1, the second whenever a scene is
        // present.
        if (scene->actor_flag == 1)
            for (const SceneActorEntry& e : scene->actors_a) actors.push_back(e.moby);
        for (const SceneActorEntry& e : scene->actors_b) actors.push_back(e.moby);
    }
    if (actors.empty() && !tick_changed) return;
    // Stamped before the checks below, so a tick that returns there is not tried again for the
    // hero.
    g->stamp_valid = 1;
    g->stamp = tick;
    const LevelData* level = world.resource<LevelData>();
    if (level == nullptr || !level->collision || play->collision == nullptr || play->hero_moby >= table.size()) return;
    const ShadowVec3 light = blend_level_light(g->level_lights, table[play->hero_moby].render_word);
    const LevelShadowFloorProbe probe(play->collision->level);
    if (tick_changed) {
        const game::HeroRecord& hero = play->game.tick.hero;
        uint64_t slot = play->hero_moby;
        // While another body is active its slab is computed instead of the hero moby's, but the
        // light selector above still comes from the hero moby.
        if (hero.active_body != 0 && hero.body_moby && *hero.body_moby < table.size()) slot = *hero.body_moby;
        ShadowSlabMoby m = slab_moby_of(table[slot], *g, slot);
        hero_shadow_slab(m, g->angle, g->directions, shadow_hero_state(hero), light, probe);
        slab_moby_back(m, table[slot], *g, slot);
    }
    for (const uint64_t slot : actors) {
        // A scene entry may name a slot outside the table; it is skipped, as is a moby with draw
        // distance 0.
        if (slot >= table.size()) continue;
        if (shadow_draw_distance(table[slot]) == 0) continue;
        ShadowSlabMoby m = slab_moby_of(table[slot], *g, slot);
        actor_shadow_slab(m, g->directions[0], probe);
        slab_moby_back(m, table[slot], *g, slot);
    }
    // Renewed after the actors, whose slabs in this call therefore used the previous direction 0,
    // which is all zeros on the first run after a load.
    if (tick_changed) default_shadow_direction(light, g->directions);
}

}  // namespace qz::engine
