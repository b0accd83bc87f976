// The tiered breakables of level 9 (see tiered_breakables.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/tiered_breakables.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tbp = tiered_breakable_pvar;
namespace tcp = tier_chunk_pvar;
using host_words::f;
using host_words::h;

// A record from this source kind does not count as a hit, even with the breaking bit set.
constexpr uint64_t kTieredNoHitKind = 2;
constexpr uint32_t kBreakingHitBit = 0x04;
// One sixtieth: turns a speed per second into a step per tick.
constexpr float kTierRate = 0.016666668f;
// pi / 2048: the chunk's angle step.
constexpr Ps2Float kTierAngleStep = ps2_scale_down<11>(ps2::kPi);

struct TbV3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

float length_of(const TbV3& v) { return host::sqrt_f32(v.x * v.x + v.y * v.y + v.z * v.z); }
bool is_zero(const TbV3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The counting hit of the tick: its direction (x, y, z and the fourth value).
struct TierHit {
    // Without a counting hit the direction stays zero, which piece_velocity takes as no push.
    bool counts = false;
    float hx = 0.0f, hy = 0.0f, hz = 0.0f, hw = 0.0f;
};

// Looks up the damage record the object points at. A slot of 255, an index past the table or a
// record aimed at another object all mean no hit.
TierHit tier_hit(ServicesContext& ctx, uint64_t slot) {
    TierHit hit;
    MobyRecord& m = ctx.table[slot];
    const uint8_t d = m.damage_slot;
    const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    if (d == 255 || d >= records.size() || records[d].target != slot) return hit;
    const DamageRecord& r = records[d];
    // A hit without the breaking bit is dropped by freeing the damage slot, so it is not looked at
    // again next tick.
    if ((static_cast<uint32_t>(r.hit_kind) & kBreakingHitBit) == 0) {
        m.damage_slot = 255;
        return hit;
    }
    if (r.source_kind == kTieredNoHitKind) return hit;
    hit = {true, h(r.direction.x), h(r.direction.y), h(r.direction.z), h(r.direction.w)};
    return hit;
}

// True when the object may break this tick: the cooldown in `unit_flags`
// runs down by one, and only a counting hit at a cooldown of 1 or less breaks.
bool cooled_down(MobyRecord& m, bool counts) {
    // The counter is kept in scene_state, and c is its value before the decrement. Set to 3, it is
    // seen as 3, 2 and 1, so the third tick is the first that can break. It must be called each
    // tick, hit or not, for the count to run down.
    const uint8_t c = m.scene_state;
    if (c > 0) m.scene_state = static_cast<uint8_t>(c - 1);
    return counts && c <= 1;
}

// The flag id's level event flag: none for -1 and for ids below -67.
std::optional<uint64_t> tier_flag(int32_t k) {
    if (k == -1) return std::nullopt;
    // Widened to 64 bits before the addition, so a large id cannot overflow; a negative sum is
    // then rejected before it becomes an unsigned index.
    const int64_t at = int64_t{k} + kTieredFlagBase;
    if (at < 0) return std::nullopt;
    return static_cast<uint64_t>(at);
}

void tier_flag_set(ServicesContext& ctx, int32_t k, uint8_t value) {
    if (const std::optional<uint64_t> at = tier_flag(k)) set_level_byte(ctx, *at, value);
}

int32_t flag_id_of(const ServicesContext& ctx, uint64_t slot) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, tbp::kFlagId));
}

// A respawn group of 255 means no group, so such an object is not removed by this test. For the
// others a group state of 255 means done.
bool group_done(const ServicesContext& ctx, const MobyRecord& m) {
    return m.respawn_group != 255 && group_state_lookup(ctx, ctx.game.current_level, m.respawn_group) == 255;
}

// Ten frames, scaled by the game's frame time factor.
int32_t cooldown_ticks(const ServicesContext& ctx) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, 10);
}

// The next tier in place of this one. The spawn's slot, or none.
std::optional<uint64_t> spawn_next_tier(ServicesContext& ctx, uint64_t slot, uint16_t next, bool with_flag_id) {
    // Fills the new object from the old one but leaves the old one in the table; the caller still
    // needs its position and matrix for the effects and removes it afterwards.
    MobyArray& t = ctx.table;
    const SlotSpawn s = spawn_moby(ctx, next);
    std::optional<uint64_t> spawned;
    // If no slot is free, the old object still gets its cooldown, sound and cleared hit below, and
    // the empty result tells the caller to keep it.
    if (s.taken) {
        const MobyRecord old = t[slot];
        MobyRecord& n = t[s.slot];
        n.position = old.position;
        n.rotation = old.rotation;
        n.flags = old.flags;
        n.spawn_mark = 255;
        n.activation_distance = 255;
        n.always_active = 1;
        // State 0 makes the new tier go through its own first-tick setup.
        n.state = 0;
        // The new tier starts with a cooldown, so the blast that broke its predecessor does not
        // break it at once.
        n.scene_state = wrapping_cast<uint8_t>(cooldown_ticks(ctx));
        if (ctx.hero_found) {
            const MobyRecord& hero = t[ctx.hero_slot];
            n.render_word = hero.render_word;
            n.colour = hero.colour;
        }
        // The first family hands on its scale and flag id, so the final tier can set the flag of
        // the object first placed. The other family passes false and takes neither.
        if (with_flag_id) {
            n.scale = old.scale;
            pvar_extend(t, s.slot, tbp::kBlock);
            pvar_write_u32(t, s.slot, tbp::kFlagId, pvar_read_u32(t, slot, tbp::kFlagId));
        }
        moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
        spawned = s.slot;
    }
    t[slot].scene_state = wrapping_cast<uint8_t>(cooldown_ticks(ctx));
    push_moby_event(ctx, 0, 0, slot);
    // Frees the hit just used, which matters when the object stays because the spawn failed.
    t[slot].damage_slot = 255;
    return spawned;
}

// A piece's velocity: d, pushed along the hit, scaled to m x s / 60; w apart.
Ps2Vec piece_velocity(TbV3 d, float dw, float m, float s, const TierHit& hit) {
    // The hit bends the direction and the final scaling sets the speed. With m = 0.5 the push has
    // length 8 x 0.25 = 2 along the hit; with s = 6 the result is then 0.5 x 6 / 60 = 0.05 units a
    // tick, however hard the hit was.
    const TbV3 hv{hit.hx, hit.hy, hit.hz};
    if (!is_zero(hv)) {
        const float g = m * m * 8.0f / length_of(hv);
        d = {d.x + g * hv.x, d.y + g * hv.y, d.z + g * hv.z};
    }
    TbV3 v;
    const float len = length_of(d);
    // An offset of zero length has no direction, so the piece gets zero velocity instead of a
    // division by zero.
    if (len != 0.0f) {
        const float k = m * s * kTierRate / len;
        v = {d.x * k, d.y * k, d.z * k};
    }
    return {f(v.x), f(v.y), f(v.z), f(dw + hit.hw)};
}

// The first twelve matrix values as three rows of four, used as the object's local axes to turn
// local offsets into world ones.
struct Rows {
    std::array<float, 4> r0{}, r1{}, r2{};
};

Rows rows_of(const MobyRecord& m) {
    Rows r;
    for (size_t i = 0; i < 4; ++i) {
        r.r0[i] = h(m.matrix[i]);
        r.r1[i] = h(m.matrix[4 + i]);
        r.r2[i] = h(m.matrix[8 + i]);
    }
    return r;
}

bool effect_loaded(const GameState& g) { return g.load_factor > f(0.85f) || g.load_extra > f(0.85f); }

}  // namespace

// Takes its render word and colour from the owner's record, so callers must spawn chunks before
// they despawn the owner. Returns false, with none of its own draws taken, when no slot is free.
bool spawn_tier_chunk(ServicesContext& ctx, float size, uint64_t owner, const Ps2Vec& position,
                      const Ps2Vec& velocity, uint32_t odd) {
    // The low bit of `odd` picks one of two neighbouring chunk classes; callers pass the piece's
    // index, so the classes alternate.
    const SlotSpawn s = spawn_moby(ctx, static_cast<uint16_t>(tiered_class::kChunk + (odd & 1u)));
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, tcp::kBlock);
    // Stored one higher than the slot, so owner 0 is written as 1 and differs from an empty word.
    pvar_write_u32(t, s.slot, tcp::kOwner, wrapping_cast<uint32_t>(owner + 1));
    // Three angles from three steps; only the last step is stored, which
    // leaves the seed three steps on all the same.
    std::array<Ps2Float, 3> turn{};
    uint32_t step = ctx.seed;
    for (Ps2Float& a : turn) {
        step = rand_step(step);
        // Maps 0..4095 to -2048..2047, and the angle step turns that into -pi up to just under pi:
        // a field of 3072 gives 1024, a quarter turn.
        const int32_t field = static_cast<int32_t>(rand_field12(step)) - 2048;
        a = ps2_mul(ps2_int_to_float(field), kTierAngleStep);
    }
    ctx.seed = step;
    MobyRecord& c = t[s.slot];
    c.rotation.x = turn[0];
    c.rotation.y = turn[1];
    c.rotation.z = turn[2];
    c.spawn_mark = 127;
    c.activation_distance = 127;
    c.always_active = 1;
    c.render_word = t[owner].render_word;
    c.colour = t[owner].colour;
    c.position = position;
    pvar_write_vec4(t, s.slot, tcp::kVelocity, velocity);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(c.class_id);
    // Size multiplies the class's own scale; a class without a template gives a scale of 0.
    t[s.slot].scale = f(size * (tpl ? h(tpl->scale) : 0.0f));
    pvar_write_f32(t, s.slot, tcp::kSpinA, ps2_rand_float(ctx.seed, f(-0.15126188f), f(0.15126188f)));
    pvar_write_f32(t, s.slot, tcp::kSpinB, ps2_rand_float(ctx.seed, f(-0.104719765f), f(0.104719765f)));
    // Adds 0 to 20 frames, so chunks of one burst live 90 to 110 frames before scaling and do not
    // all vanish together.
    const int32_t spread = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 21u);
    pvar_write_u32(t, s.slot, tcp::kLife,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 90 + spread)));
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return true;
}

// Each counting hit swaps the object for the next class and throws effects. Chunks and the level
// flag wait for the last class.
void tiered_breakable_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, tbp::kBlock);
    const int32_t k = flag_id_of(ctx, slot);
    if (t[slot].state == 0) {
        // Each new tier passes through state 0, so the flag is held at 0 until the last one
        // breaks.
        tier_flag_set(ctx, k, 0);
        t[slot].state = 1;
    }
    if (group_done(ctx, t[slot])) {
        // Comes after the reset above, so an object whose group is already done ends its first
        // tick with the flag at 1.
        tier_flag_set(ctx, k, 1);
        despawn_moby(ctx, slot);
        return;
    }
    const TierHit hit = tier_hit(ctx, slot);
    if (!cooled_down(t[slot], hit.counts)) return;

    const uint16_t cls = t[slot].class_id;
    const bool last = cls == tiered_class::kLast;
    std::optional<uint64_t> next;
    // The replacement is spawned before the effects are drawn, and its slot decides at the end
    // whether this object may go.
    if (cls >= tiered_class::kFirst && cls < tiered_class::kLast)
        next = spawn_next_tier(ctx, slot, static_cast<uint16_t>(cls + 1), true);

    // Fewer pieces under load. The step adapts, so both counts cover the full circle: 12 degrees
    // apart for 30 pieces, 9 for 40.
    const int32_t n = effect_loaded(ctx.game) ? 30 : 40;
    const float step = host::kTwoPi / static_cast<float>(n);
    const MobyRecord& o = t[slot];
    const Ps2Vec at = o.position;
    const Rows rw = rows_of(o);
    float a = -host::kPi;
    for (int32_t i = 0; i < n; ++i, a += step) {
        // These draws share one seed with the rest of the game; changing their order or number
        // changes each result that follows.
        const float e1 = rand_float_host(ctx.seed, -0.4f, 0.4f);
        const float e2 = rand_float_host(ctx.seed, -0.6f, 0.6f);
        const float e3 = rand_float_host(ctx.seed, -0.4f, 0.4f);
        const float r = rand_float_host(ctx.seed, 0.3f, 2.6f);
        // A ring in the object's local x-z plane, radius 0.3 to 2.6 with a little scatter; the
        // rows below turn it into world space.
        const float lx = host::cos_f32(a) * r + e1, ly = e2, lz = host::sin_f32(a) * r + e3;
        const std::array<float, 4> turned{rw.r0[0] * lx + rw.r1[0] * ly + rw.r2[0] * lz,
                                          rw.r0[1] * lx + rw.r1[1] * ly + rw.r2[1] * lz,
                                          rw.r0[2] * lx + rw.r1[2] * ly + rw.r2[2] * lz,
                                          rw.r0[3] * lx + rw.r1[3] * ly + rw.r2[3] * lz};
        const Ps2Vec p{f(h(at.x) + turned[0]), f(h(at.y) + turned[1]), f(h(at.z) + turned[2]),
                       f(h(at.w) + turned[3])};
        const TbV3 d{h(p.x) - h(at.x), h(p.y) - h(at.y), h(p.z) - h(at.z)};
        // Pieces near the centre fly faster: at distance 1.5 the factor is 4.5 / 6 = 0.75, at 6 it
        // is 0. The absolute value keeps it positive beyond that.
        const float m = std::fabs(6.0f - length_of(d)) / 6.0f;
        const float s = rand_float_host(ctx.seed, 5.0f, 8.0f);
        const Ps2Vec v = piece_velocity(d, h(p.w) - h(at.w), m, s, hit);
        if (last) {
            const float size = rand_float_host(ctx.seed, 1.0f, 1.3f);
            spawn_tier_chunk(ctx, size, slot, p, v, static_cast<uint32_t>(i) & 1u);
        }
        // Every third piece carries an explosion: 14 of 40, or 10 of 30.
        if (i % 3 == 0) {
            const float scale = rand_float_host(ctx.seed, 0.3f, 0.6f);
            spawn_explosion_fx(ctx, explosion_records::kFxStandard, scale, 0.0f, slot, p, -1);
        }
    }
    explode_at(ctx, kTieredBlast, slot, t[slot].position, 0);
    if (last) {
        tier_flag_set(ctx, k, 1);
        despawn_moby(ctx, slot);
    } else if (next) {
        // Removed only once a replacement exists. If the spawn failed, the object stays and a
        // later hit can break it after the cooldown.
        despawn_moby(ctx, slot);
    }
}

// Same course as the first family, but without a level flag, with pieces thrown from a box instead
// of a ring and effects drawn toward the view.
void tiered_breakable_b_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (group_done(ctx, t[slot])) {
        despawn_moby(ctx, slot);
        return;
    }
    const TierHit hit = tier_hit(ctx, slot);
    if (t[slot].state == 0) t[slot].state = 1;
    if (!cooled_down(t[slot], hit.counts)) return;

    const uint16_t cls = t[slot].class_id;
    std::optional<uint16_t> next_class;
    if (cls == tiered_class::kBFirst) next_class = tiered_class::kBSecond;
    else if (cls == tiered_class::kBSecond) next_class = tiered_class::kBThird;
    else if (cls == tiered_class::kBThird) {
        // The destruction routine reads the object's place, so z is raised by 4 for that call
        // alone. It must be restored before the spawn below, which copies the position to the next
        // tier.
        const Ps2Float z = t[slot].position.z;
        t[slot].position.z = f(h(z) + 4.0f);
        moby_on_destroyed(ctx, slot, 0, -1);
        t[slot].position.z = z;
        next_class = tiered_class::kBFinal;
    }
    // The centre's offsets are drawn before the tier's break sound.
    const float e1 = rand_float_host(ctx.seed, -0.4f, 0.4f);
    const float e2 = rand_float_host(ctx.seed, -0.4f, 0.4f);
    const float e3 = rand_float_host(ctx.seed, -0.4f, 0.4f);
    std::optional<uint64_t> next;
    if (next_class) {
        next = spawn_next_tier(ctx, slot, *next_class, false);
        // The random bit is drawn only when a final-class object was really spawned; about half of
        // them are mirrored.
        if (next && *next_class == tiered_class::kBFinal && (rand_next(ctx.seed) & 1u) != 0)
            t[*next].flags = static_cast<uint16_t>(t[*next].flags | moby_flag::kMirrorMiddleRow);
    }
    // The final class is the 1299 object's own when it became 1300.
    const bool final_tier = cls == tiered_class::kBFinal || next_class == tiered_class::kBFinal;

    const MobyRecord& o = t[slot];
    const Ps2Vec at = o.position;
    // The centre lies 1.25 above the object's origin, scattered by up to 0.4 on each axis.
    const TbV3 c{h(at.x) + e1, h(at.y) + e2, h(at.z) + 1.25f + e3};
    const Ps2Vec eye = to_ieee_lanes(ctx.view_position);
    TbV3 q{h(eye.x) - c.x, h(eye.y) - c.y, h(eye.z) - c.z};
    if (!is_zero(q)) {
        // Makes q two units long toward the view, so effects and chunks appear in front of the
        // object. The velocities are worked out from the unshifted offsets, so this does not bend
        // them.
        const float k = 2.0f / length_of(q);
        q = {q.x * k, q.y * k, q.z * k};
    }
    // The first class spreads its pieces twice as far along the third matrix row as the later
    // ones.
    const float extent = cls == tiered_class::kBFirst ? 4.0f : 2.0f;
    const Rows rw = rows_of(o);
    for (int32_t i = 0; i < 20; ++i) {
        const float f1 = rand_float_host(ctx.seed, -0.5f, 0.5f);
        const float f2 = rand_float_host(ctx.seed, -2.0f, 2.0f);
        const float f3 = rand_float_host(ctx.seed, -extent, extent);
        std::array<float, 4> r{};
        const std::array<float, 4> base{h(at.x), h(at.y), h(at.z) + 1.25f, h(at.w)};
        for (size_t l = 0; l < 4; ++l) r[l] = f3 * rw.r2[l] + f2 * rw.r1[l] + f1 * rw.r0[l] + base[l];
        const TbV3 d{r[0] - c.x, r[1] - c.y, r[2] - c.z};
        // As in the ring, but reaching zero at distance 3: a piece 1 unit out gets 2/3. Beyond 3
        // the factor grows again, to 1 at 6.
        const float m = std::fabs(3.0f - length_of(d)) / 3.0f;
        const float s = rand_float_host(ctx.seed, 6.0f, 10.0f);
        const Ps2Vec v = piece_velocity(d, r[3] - h(at.w), m, s, hit);
        const Ps2Vec piece{f(r[0] + q.x), f(r[1] + q.y), f(r[2] + q.z), f(r[3])};
        bool chunk = final_tier;
        // Both bits must be 0, so about one piece in four becomes a chunk, some 5 of 20. On a
        // final tier all 20 do and this draw is skipped.
        if (!chunk) chunk = (rand_next(ctx.seed) & 0x30000u) == 0;
        if (chunk) {
            const float size = rand_float_host(ctx.seed, 1.0f, 2.0f);
            spawn_tier_chunk(ctx, size, slot, piece, v, static_cast<uint32_t>(i) & 1u);
        }
        if (i % 3 == 0) {
            const float scale = rand_float_host(ctx.seed, 1.0f, 1.6f);
            spawn_explosion_fx(ctx, explosion_records::kFxStandard, scale, 0.0f, slot, piece, -1);
        }
    }
    explode_at(ctx, kTieredBlast, slot, {f(c.x + q.x), f(c.y + q.y), f(c.z + q.z), at.w}, 0);
    // The final class has no successor and always goes; the earlier ones go only when their
    // replacement was spawned.
    if (cls == tiered_class::kBFinal || next) despawn_moby(ctx, slot);
}

}  // namespace qz::game
