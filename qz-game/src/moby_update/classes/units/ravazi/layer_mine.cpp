// The layer's mine: its hits, the flight and landing, the return into its
// layer, the rest with its pick-up lock, expiry and contacts, the burst with
// its particle cloud, sound, shake and effect moby, and the shrinking away.
#include <algorithm>
#include <bit>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace lmnf = ravazi_layer_mine_field;
namespace ms = ravazi_layer_mine_state;
namespace mh2 = creature_host;
using LmVec = std::array<float, 4>;

int32_t lm_i(const MobyArray& t, uint64_t m, uint64_t at) { return mh2::pvar_i32(t, m, at); }
void lm_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
LmVec lm_pos(const MobyArray& t, uint64_t m) { return mh2::vec(t[m].position); }

// The owner's row when the owner word names one.
bool lm_owner(const MobyArray& t, uint64_t m, uint64_t& owner) {
    // The word holds the row plus one, so 0 becomes -1 and is refused, as is a row beyond the
    // table. The output is written only when the result is true.
    const int32_t o = lm_i(t, m, lmnf::kLayer) - 1;
    if (o < 0 || static_cast<uint64_t>(o) >= t.size()) return false;
    owner = static_cast<uint64_t>(o);
    return true;
}
// Needs both a valid row and a state that does not mark the layer as removed.
bool lm_owner_alive(const MobyArray& t, uint64_t m) {
    uint64_t o = 0;
    return lm_owner(t, m, o) && !moby_state::is_removed(t[o].state);
}

// The burst's effect moby.
const CreatureFxTemplate& lm_burst_fx() {
    // Built at the first burst and shared by later ones, so nothing in it may depend on a single
    // mine.
    static const CreatureFxTemplate fx = [] {
        CreatureFxTemplate t;
        t.head = {0, 0, std::bit_cast<uint32_t>(1.0f), 0};
        t.block = {0x00, 0x00, 0xFF, 0x00, 0x80, 0x09, 0x00, 0xFF, 0x00, 0x80, 0x0C, 0x00, 0x64, 0x00, 0x80, 0x0D};
        const uint32_t twenty = std::bit_cast<uint32_t>(20.0f), hundredth = std::bit_cast<uint32_t>(0.01f);
        t.words = {twenty, twenty, twenty, hundredth, hundredth, 70, 0x00080000u};
        t.halves = {0, 0, 0, 0};
        t.class_byte = 0xFF;
        t.bytes = {0, 0, 0, 0};
        t.last = 0x03;
        return t;
    }();
    return fx;
}

// Turns a fitting hit into the burst state, whatever state the mine was in. As it runs before the
// state switch, the burst follows in the same tick.
void lm_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint8_t slot = t[m].damage_slot;
    const auto& records = ctx.game.damage_table.records;
    // The slot must lie in the table and its record must name this mine as target; otherwise the
    // record is not meant for it.
    if (slot == 255 || slot >= records.size() || records[slot].target != m) return;
    const DamageRecord& r = records[slot];
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x130000u) == 0) {
        t[m].damage_slot = 255;
        return;
    }
    // -1 stands for no known source and causes no burst. It remains for kNoHitKind and for a
    // source row outside the table.
    int32_t from = -1;
    if (r.source_kind == 0) {
        // All that counts about 71 here is that it is neither -1 nor the mine class, so the test
        // below lets the hit through.
        if ((r.byte_a & 1u) != 0) from = 71;
    } else if (r.source_kind != kNoHitKind && r.source < t.size()) {
        from = t[r.source].class_id;
    }
    // A hit whose source is another mine does nothing, which keeps a row of mines from setting
    // each other off.
    if (from != -1 && from != kRavaziLayerMineClass) t[m].state = ms::kBurst;
}

// The checks run in rising priority, since each may overwrite the state set before it: return to
// the layer, then expiry, then contact. A mine touched in the tick it expires therefore bursts
// instead of shrinking.
void lm_rest(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t lock = lm_i(t, m, lmnf::kLock);
    const int32_t left = lock >= 2 ? lock - 1 : 0;
    lm_seti(t, m, lmnf::kLock, left);
    const LmVec here = lm_pos(t, m);
    const bool alive = lm_owner_alive(t, m);
    uint64_t owner = 0;
    const bool has_owner = lm_owner(t, m, owner);
    // The lock set on landing must have run out, otherwise a mine would fly straight back into the
    // layer that had just laid it.
    if (alive && creature_host::flat_gap(lm_pos(t, owner), here) < 3.0f && left == 0) {
        t[m].state = ms::kReturning;
        push_moby_event(ctx, 2, 0, m);
    }
    const int32_t age = lm_i(t, m, lmnf::kAge);
    // The age counts from the laying, flight included. If the layer dies when a mine's age is past
    // 3600 frames but below 5400, the limit drops and the mine starts to shrink at its next rest
    // tick.
    if (age > mh2::scaled_frames(ctx, alive ? 5400 : 3600)) t[m].state = ms::kShrinking;
    const LmVec hero = ctx.hero_found ? lm_pos(t, ctx.hero_slot) : mh2::vec(ctx.hero.position);
    if (creature_host::flat_gap(here, hero) < 0.5f && mh2::abs_by_compare(here[2] - mh2::f(ctx.hero.position.z)) < 0.25f) {
        t[m].state = ms::kBurst;
        return;
    }
    const std::vector<uint64_t> near = collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world,
                                                               mh2::w(1.0f), t[m].position, 16, 1, m, std::nullopt);
    for (uint64_t k : near) {
        if ((t[k].flags & 0x1000u) == 0) continue;
        // While the lock runs, the mine's own layer may touch it without harm, as it can still be
        // standing among the mines it laid. Other mobys with the flag set it off even then.
        if (has_owner && k == owner && left != 0) continue;
        t[m].state = ms::kBurst;
        break;
    }
}

void lm_shrink(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // From the template's full scale this takes 60 ticks to fall below one hundredth, as 0.926 to
    // the 60th power is just under 0.01.
    const float scale = mh2::f(t[m].scale) * 0.926f;
    t[m].scale = mh2::w(scale);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kRavaziLayerMineClass);
    const float limit = tpl ? 0.01f * mh2::f(tpl->scale) : 0.01f;
    if (scale < limit) despawn_moby(ctx, m);
}

// Does the whole burst in one tick. The despawn comes last because the particles and the effect
// moby still read the mine's position.
void lm_burst(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    AreaHit hit;
    hit.source = m;
    hit.strength = mh2::w(3.0f);
    hit.push_size = 0.25f;
    hit.push_height = 1.5f;
    hit.flags = 0x810001;
    hit.reaction_class = 4;
    hit.severity = 1;
    area_hit(ctx, mh2::w(2.0f), t[m].position, hit);
    const float d = creature_host::flat_gap(lm_pos(t, m), mh2::vec(ctx.view_position));
    // Fifteen particles per unit of flat distance to the camera: 150 at 10, none at 0. The
    // conversion saturates first, so a huge distance stays a valid integer before the cap is
    // applied.
    const int32_t n = std::min(saturating_cast<int32_t>(15.0f * d), kLayerMineMostParticles);
    for (int32_t k = 0; k < n; ++k) spawn_load_limited_particle(ctx, layer_mine_particle(ctx, m));
    push_moby_event(ctx, 0, 0, m);
    // Falls evenly from 0.4 at the camera to 0.05 at 20 and stays there: at 10 it is 0.225.
    const float strength = d < 20.0f ? 0.4f - 0.0175f * d : 0.050000012f;
    ctx.game.shake_requests.push_back(
        {mh2::w(strength), wrapping_cast<uint32_t>(mh2::scaled_frames(ctx, 25)), 0});
    spawn_creature_fx_moby(ctx, lm_burst_fx(), t[m].position);
    despawn_moby(ctx, m);
}

}  // namespace

// Builds one request from the shared seed. The draws must keep their order, within each kind as
// well, since every later random value depends on how many came before.
Type16Request layer_mine_particle(ServicesContext& ctx, uint64_t m) {
    uint32_t& seed = ctx.seed;
    const auto rf = [&seed](float a, float b) { return rand_float_host(seed, a, b); };
    const auto sc = [&ctx](int32_t n) { return mh2::scaled_frames(ctx, n); };
    constexpr std::array<float, 4> kTops{0.23333335f, 0.36666667f, 0.20000002f, 0.0f};
    const uint32_t kind = (rand_next(seed) >> 16) & 3u;
    const float vx = rf(-0.008333334f, 0.008333334f);
    const float vy = rf(-0.008333334f, 0.008333334f);
    // The last entry of kTops, 0, does no harm: kind 3 replaces the whole velocity below, but
    // still makes this draw.
    const float up = rf(0.06666667f, at(kTops, kind));
    const float r = rf(0.0f, kind == 1 ? 0.5f : 0.25f);
    const float a = ps2_rand_angle(seed).to_host();
    const HoverSinCos around = hover_ship_sincos(a);
    const float ca = around.cos, sa = around.sin;
    static const float h = hover_ship_cos(std::bit_cast<float>(0x3F490FD8u));  // the console's cos(pi / 4)
    // Particles further out rise more slowly: a radius of 0.25 takes about 0.033 off the upward
    // speed and 0.5 about 0.067, which at most cancels the lowest draw.
    std::array<float, 3> v{vx, vy, up + r * -0.016666668f * 8.0f};
    float size = 0.0f;
    int32_t life = 0;
    uint32_t first = 0, second = 0;
    switch (kind) {
    case 0:
        size = rf(200000.0f, 300000.0f);
        life = ps2_rand_range(seed, sc(180), sc(240));
        first = 0x1F101820u;
        second = 0x00101010u;
        break;
    case 1:
        size = rf(50000.0f, 100000.0f);
        life = sc(180);
        first = 0x3F081020u;
        second = 0x0F081020u;
        break;
    case 2:
        size = 150000.0f;
        first = rand_field15(rand_next(seed)) % 100u < 40u ? 0x5FF8F8F8u : 0x2F486078u;
        second = 0x0F000020u;
        life = ps2_rand_range(seed, sc(30), sc(45));
        break;
    default: {
        const float tint = rf(0.25f, 1.0f);
        const float grey = rf(0.5f, 1.0f);
        const float speed = rf(0.0f, 1.0f) * 0.016666668f;
        const float b = ps2_rand_angle(seed).to_host();
        const float cb = host::cos_f32(b);
        // Two angles give a direction in space and `speed` its length, at most 1/60 per tick. The
        // first angle is the one that also places the particle around the mine.
        v = {host::cos_f32(a) * speed * cb, host::sin_f32(a) * speed * cb, host::sin_f32(b) * speed};
        const auto byte = [](float x) { return static_cast<uint32_t>(saturating_cast<uint8_t>(x)); };
        // One factor scales all three bytes, so their ratio stays 24 to 32 to 48: a tint of 0.5
        // gives 12, 16 and 24.
        first = 0x7F000000u | byte(tint * 24.0f) << 16 | byte(tint * 32.0f) << 8 | byte(tint * 48.0f);
        const uint32_t g = byte(grey * 95.0f);
        second = g << 16 | g << 8 | g;
        size = rf(200000.0f, 300000.0f);
        life = ps2_rand_range(seed, sc(240), sc(300));
        break;
    }
    }
    const LmVec p = lm_pos(ctx.table, m);
    Type16Request q;
    const auto put = [&q](size_t i, float value) { at(q.words, i) = std::bit_cast<uint32_t>(value); };
    put(0, p[0] + ca * r);
    put(1, p[1] + sa * r);
    // The start height drops by about 0.71 of the radius, so the particles begin on a cone with
    // its tip at the mine; one at radius 0.25 starts about 0.18 lower.
    put(2, p[2] - h * r);
    put(3, p[3] + 0.0f);
    put(4, v[0]);
    put(5, v[1]);
    put(6, v[2]);
    put(7, 0.0f);
    put(8, size);
    at(q.words, 9) = first;
    at(q.words, 10) = second;
    at(q.words, 11) = std::bit_cast<uint32_t>(life);
    at(q.words, 12) = kind;
    return q;
}

void layer_mine_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_ensure_len(ctx, m, lmnf::kSize);
    lm_hit(ctx, m);
    // Cleared after lm_hit has looked at it, so a hit is judged once.
    t[m].damage_slot = 255;
    pvar_write_u32(t, m, lmnf::kCleared, 0);
    lm_seti(t, m, lmnf::kAge, lm_i(t, m, lmnf::kAge) + 1);
    switch (t[m].state) {
    case ms::kFlying: {
        const uint32_t r = creature_jump_step(ctx, m, 0);
        // Landing starts the 60-frame lock that lm_rest counts down. A mine that has not landed
        // and sinks below height 5 is removed without a burst.
        if ((r & 1u) != 0) {
            t[m].state = ms::kResting;
            anim_unless_current(ctx, m, 1, 10);
            lm_seti(t, m, lmnf::kLock, mh2::scaled_frames(ctx, 60));
        } else if (mh2::f(t[m].position.z) < 5.0f) {
            despawn_moby(ctx, m);
        }
        break;
    }
    case ms::kReturning: {
        uint64_t o = 0;
        if (!lm_owner(t, m, o)) {
            despawn_moby(ctx, m);
            break;
        }
        const LmVec to = lm_pos(t, o), here = lm_pos(t, m);
        const float dx = to[0] - here[0], dy = to[1] - here[1], dz = to[2] - here[2];
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // The mine disappears into the layer at this distance. The test also keeps the division
        // below away from zero.
        if (d < 0.25f) {
            despawn_moby(ctx, m);
            break;
        }
        // Makes the step 0.233 long whatever the distance. That is less than the 0.25 at which the
        // mine is taken in, so this part of the move cannot overshoot; a small lift is added on
        // top each tick.
        const float q = 0.23333335f / d;
        t[m].position = {mh2::w(here[0] + dx * q), mh2::w(here[1] + dy * q), mh2::w(here[2] + (dz * q + 0.06666667f)),
                         t[o].position.w};
        break;
    }
    case ms::kResting: lm_rest(ctx, m); break;
    case ms::kBurst: lm_burst(ctx, m); break;
    case ms::kShrinking: lm_shrink(ctx, m); break;
    default: break;
    }
}

}  // namespace qz::game
