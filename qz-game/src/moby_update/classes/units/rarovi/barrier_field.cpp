// The level-15 barrier field (see barrier_field.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"

#include <algorithm>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/airlock.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bfp = barrier_field_pvar;
namespace bfs = barrier_field_state;

// One of the stacked films. The first period and wave choice move the texture along u, the second
// along v.
struct BarrierFieldLayer {
    float period_a, period_b;
    bool sine_a, sine_b;
    uint32_t colour;  // red in the low byte, no alpha
};

constexpr std::array<BarrierFieldLayer, 6> kBarrierFieldLayers{{
    {2.0f, 2.6f, true, true, 0x00091B1Fu},
    {2.8f, 2.2f, false, true, 0x00191511u},
    {3.9f, 2.52f, false, false, 0x00091C17u},
    {1.8f, 3.28f, true, false, 0x00221509u},
    {1.45f, 2.13f, false, false, 0x0009141Fu},
    {1.8f, 3.14f, true, false, 0x00211D19u},
}};
constexpr uint32_t kBarrierFieldAlpha = 0x80000000u;
constexpr uint32_t kBarrierFieldSparkleEnd = 0x60808080u;
constexpr float kBarrierFieldHalfWidth = 5.0f, kBarrierFieldHeight = 5.0f;

using BarrierFieldVec = hv::Vec3;

// The matrix is a flat run of rows of four words; the fourth is dropped. Row 0 points through the
// field, row 1 along its width and row 2 up its height.
BarrierFieldVec barrier_field_row(const MobyRecord& m, size_t r) {
    return {hv::load(at(m.matrix, 4 * r)), hv::load(at(m.matrix, 4 * r + 1)), hv::load(at(m.matrix, 4 * r + 2))};
}

// v scaled to the length, zero kept zero.
BarrierFieldVec barrier_field_scaled(const BarrierFieldVec& v, float length) {
    // A zero vector has no direction to keep and would divide by zero, so it is returned as it is.
    const float l = hv::length(v);
    if (l == 0.0f) return v;
    return hv::scale(v, length / l);
}

Ps2Float barrier_field_draw(uint32_t& seed, float a, float b) {
    return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b));
}

// Queues the drawing for this frame only, so the states that show the field call it on each
// update. Without a record at the address nothing is queued. The record goes in the upper 16 bits
// of the call word and the kind in the lower ones.
void barrier_field_queue_shimmer(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint16_t> record = unit_record_at(kBarrierFieldLevel, kBarrierFieldShimmerAddress);
    if (!record) return;
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
}

void barrier_field_set_contact(MobyArray& t, uint64_t slot, const BarrierFieldVec& p) {
    pvar_write_vec4(t, slot, bfp::kContact, {hv::word(p[0]), hv::word(p[1]), hv::word(p[2]), formats::ps2::kZero});
}

// True once the linked moby has reached state 2 or a level request is pending for the field's
// respawn group. A negative link, or one past the table, counts as no link and leaves the decision
// to the request.
bool barrier_field_released(const ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    const int32_t link = creature_host::pvar_i32(t, slot, bfp::kLink);
    if (link >= 0 && static_cast<uint64_t>(link) < t.size() && t[static_cast<uint64_t>(link)].state == 2) return true;
    return level_request_pending(ctx, t[slot].respawn_group);
}

// scene_state holds the voice of the hum, with 255 for none. A voice the field no longer owns is
// replaced by a new one; without a sound system any value but 255 passes as playing. A voice of -1
// is stored as 255, so the next update tries again.
void barrier_field_hum(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    bool silent = m.scene_state == 255;
    if (ctx.sound != nullptr && !silent) silent = !ctx.sound->voice_owned(m.scene_state, wrapping_cast<uint32_t>(slot));
    if (!silent) return;
    const int32_t voice = push_moby_event(ctx, 0, 4, slot);
    ctx.table[slot].scene_state = wrapping_cast<uint8_t>(voice);
}

void barrier_field_sparkles(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const BarrierFieldVec x = barrier_field_row(m, 0), y = barrier_field_row(m, 1), z = barrier_field_row(m, 2);
    const BarrierFieldVec base = hv::point(m.position);
    const Ps2Float base_w = m.position.w;
    const int32_t h = formats::ps2_scale_frames(ctx.game.frame_time_factor, 30);
    // Both velocities are scaled to 1 / h, where h is 30 frames after scaling by the frame time
    // factor.
    const float speed = 1.0f / static_cast<float>(h);
    for (int k = 0; k < 16; ++k) {
        // The draws share the game's seed, seven floats and then three words for each mote.
        // Changing their order or number changes every random result that follows.
        const float r1 = hv::load(barrier_field_draw(ctx.seed, -0.25f, 0.25f));
        const float r2 = hv::load(barrier_field_draw(ctx.seed, -5.0f, 5.0f));
        const float r3 = hv::load(barrier_field_draw(ctx.seed, 0.0f, 5.0f));
        const float r4 = hv::load(barrier_field_draw(ctx.seed, -5.0f, 5.0f));
        const float r5 = hv::load(barrier_field_draw(ctx.seed, -5.0f, 5.0f));
        const float r6 = hv::load(barrier_field_draw(ctx.seed, -5.0f, 5.0f));
        const float r7 = hv::load(barrier_field_draw(ctx.seed, -5.0f, 5.0f));
        // The motes start in a slab 0.5 thick, 10 wide and 5 high standing on the field's
        // position. Their velocities have no part along x, so they drift within the plane of the
        // field.
        const BarrierFieldVec p = hv::add(hv::add(hv::add(base, hv::scale(x, r1)), hv::scale(y, r2)), hv::scale(z, r3));
        const BarrierFieldVec v1 = barrier_field_scaled(hv::add(hv::scale(y, r4), hv::scale(z, r5)), speed);
        const BarrierFieldVec v2 = barrier_field_scaled(hv::add(hv::scale(y, r6), hv::scale(z, r7)), speed);
        const uint32_t s1 = rand_next(ctx.seed), s2 = rand_next(ctx.seed), s3 = rand_next(ctx.seed);
        Type71Params mote;
        mote.position = {hv::word(p[0]), hv::word(p[1]), hv::word(p[2]), base_w};
        mote.velocity1 = v1;
        mote.size = 0.125f;
        mote.velocity2 = v2;
        // The random parts add up to 15 to the third byte and up to 31 to each of the two lower
        // ones. The largest sums, 0x2F and 0x7F, still fit their bytes, so nothing carries into
        // the next colour.
        mote.colour_a = 0x60206060u + (s1 & 0xF0000u) + ((s2 >> 8) & 0x1F00u) + ((s3 >> 16) & 0x1Fu);
        mote.colour_b = kBarrierFieldSparkleEnd;
        mote.reference = wrapping_cast<uint32_t>(slot + 1);
        // The three lengths split h into a quarter, a half and a quarter, rounded down: 30 gives
        // 7, 15 and 7.
        mote.length1 = wrapping_cast<uint16_t>(h / 4);
        mote.length2 = wrapping_cast<uint16_t>(h / 2);
        mote.length3 = wrapping_cast<uint16_t>(h / 4);
        (void)spawn_particle_type71(ctx, mote);
    }
}

// The hero's look point on the plane, or zero off its face (the edges
// excluded).
void barrier_field_contact(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    const Ps2Vec& look = ctx.hero.look_point;
    const BarrierFieldVec q{creature_host::finite_or_limit(hv::load(look.x)),
                            creature_host::finite_or_limit(hv::load(look.y)),
                            creature_host::finite_or_limit(hv::load(look.z))};
    const BarrierFieldVec base = hv::point(m.position);
    const BarrierFieldVec y = barrier_field_row(m, 1), z = barrier_field_row(m, 2);
    const BarrierFieldVec d = hv::sub(q, base);
    // Taking the dot products as distances relies on the matrix rows having unit length. A point 3
    // through, 2 along and 4 up from the base gives a contact at 2 along and 4 up; the depth is
    // dropped and not limited.
    const float h = hv::dot(d, z);
    if (h > 0.0f && h < kBarrierFieldHeight) {
        const float w = hv::dot(d, y);
        if (w > -kBarrierFieldHalfWidth && w < kBarrierFieldHalfWidth) {
            barrier_field_set_contact(t, slot, hv::add(hv::add(base, hv::scale(y, w)), hv::scale(z, h)));
            return;
        }
    }
    barrier_field_set_contact(t, slot, {});
}

// Decides once whether the field still stands. A spawn id with a pending respawn mark, or one
// listed as destroyed on this level, puts the field straight into the down state, with no voice
// and no fade.
void barrier_field_setup(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x1u);
    const GameState& g = ctx.game;
    const auto pending = g.pending_respawn_ids.find(m.spawn_id);
    const bool gone = (pending != g.pending_respawn_ids.end() && pending->second != 0) ||
                      g.destroyed_ids.contains({wrapping_cast<int32_t>(g.current_level), m.spawn_id});
    if (gone) {
        m.scene_state = 255;
        m.kept_in_grid = 0;
        m.state = bfs::kDown;
        return;
    }
    m.state = bfs::kUp;
}

// The release test comes first, so on the frame of the release there is no hum, sparkle, contact
// or shimmer from here.
void barrier_field_up(ServicesContext& ctx, uint64_t slot) {
    if (barrier_field_released(ctx, slot)) {
        rarovi_release_linked_moby(ctx, slot);
        return;
    }
    barrier_field_hum(ctx, slot);
    barrier_field_sparkles(ctx, slot);
    barrier_field_contact(ctx, slot);
    barrier_field_queue_shimmer(ctx, slot);
}

void barrier_field_fading(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The counter is tested as it was before the increment. Starting from 0, the calls that find 0
    // to 60 still queue the shimmer, 61 in all, and the one that finds 61 takes the field down.
    const int32_t before = creature_host::pvar_i32(t, slot, bfp::kFade);
    pvar_write_u32(t, slot, bfp::kFade, wrapping_cast<uint32_t>(wrapping_add(before, int32_t{1})));
    if (before > 60) {
        t[slot].state = bfs::kDown;
        return;
    }
    // Zero means no contact, so a point left from the up state does not linger during the fade.
    barrier_field_set_contact(t, slot, {});
    barrier_field_queue_shimmer(ctx, slot);
}

// Each corner pair is a place along the width and a height; all four share the same depth x. The
// order of the corners is kept, since the texture coordinates and colours are matched to them by
// index.
std::array<std::array<float, 3>, 4> barrier_field_quad(const BarrierFieldFrame& frame, float x,
                                                       const std::array<std::array<float, 2>, 4>& corners) {
    std::array<std::array<float, 3>, 4> out{};
    for (size_t k = 0; k < 4; ++k) at(out, k) = barrier_field_corner(frame, x, at(corners, k)[0], at(corners, k)[1]);
    return out;
}

}  // namespace

void rarovi_barrier_field_update(ServicesContext& ctx, uint64_t slot) {
    // The block is grown before the state is looked at, so the steps below can use its fields
    // without checking the size. A field that is down matches no case and stays as it is.
    pvar_extend(ctx.table, slot, bfp::kBlock);
    switch (ctx.table[slot].state) {
        case bfs::kSetup: barrier_field_setup(ctx, slot); break;
        case bfs::kUp: barrier_field_up(ctx, slot); break;
        case bfs::kFading: barrier_field_fading(ctx, slot); break;
        default: break;
    }
}

// Turns field coordinates into a world point: the position plus x, y and z times the three rows.
// With unrotated unit rows and a position of (10, 20, 30), the input (0, -5, 5) gives (10, 15,
// 35).
std::array<float, 3> barrier_field_corner(const BarrierFieldFrame& frame, float x, float y, float z) {
    std::array<float, 3> out{};
    for (size_t l = 0; l < 3; ++l)
        at(out, l) = ((at(frame.position, l) + x * at(at(frame.rows, 0), l)) + y * at(at(frame.rows, 1), l)) +
                     z * at(at(frame.rows, 2), l);
    return out;
}

// Builds the layers from first up to but not including end, cut off at the size of the layer
// table; an empty range gives no batches. Each layer is a film 10 wide and 5 high with a strip 1
// high on its upper edge.
FxBatches barrier_field_layers(const BarrierFieldFrame& frame, uint32_t first, uint32_t end) {
    static constexpr std::array<std::array<float, 2>, 4> kFilm{{{-5, 0}, {-5, 5}, {5, 0}, {5, 5}}};
    static constexpr std::array<std::array<float, 2>, 4> kStrip{{{-5, 5}, {-5, 6}, {5, 5}, {5, 6}}};
    FxBatches out;
    const uint32_t last = std::min<uint32_t>(end, static_cast<uint32_t>(kBarrierFieldLayers.size()));
    for (uint32_t i = first; i < last; ++i) {
        const BarrierFieldLayer& layer = at(kBarrierFieldLayers, i);
        const float s1 = dodiv_airlock_wave(frame.frame, layer.period_a, layer.sine_a);
        const float s2 = dodiv_airlock_wave(frame.frame, layer.period_b, layer.sine_b);
        // The two edges stay 0.5 apart, so the waves slide a half-texture window without
        // stretching it. A wave of 0 shows 0.25 to 0.75, a wave of 1 shows 0.375 to 0.875.
        const float ua = 0.125f * s1 + 0.25f, ub = 0.125f * s1 + 0.75f;
        const float va = 0.125f * s2 + 0.25f, vb = 0.125f * s2 + 0.75f;
        uint32_t colour = layer.colour;
        // While the field fades, its colour is blended with 0 by fade / 60, so a fade of 30 blends
        // halfway.
        if (frame.fade != 0)
            colour = rgba_lerp_ps2(Ps2Float::from_host(static_cast<float>(frame.fade) / 60.0f), colour, 0);
        // Set after the blend, so a fading layer gets darker while its alpha stays the same.
        colour = (colour & 0x00FFFFFFu) | kBarrierFieldAlpha;
        // The six layers stand 0.1 apart through the field, from -0.25 to 0.25.
        const float x = -0.25f + 0.1f * static_cast<float>(i);
        FxPrim film;
        film.uv = {{{ua, va}, {ua, vb}, {ub, va}, {ub, vb}}};
        film.corners = barrier_field_quad(frame, x, kFilm);
        film.colours = {colour, colour, colour, colour};
        FxPrim strip;
        strip.uv = {{{ua, vb}, {ua, vb + 0.125f}, {ub, vb}, {ub, vb + 0.125f}}};
        strip.corners = barrier_field_quad(frame, x, kStrip);
        // The lower corners carry the film's colour and the upper ones black, so the edge fades
        // out upward. Its v starts at vb, where the film's ends, which keeps the texture joined at
        // the seam.
        strip.colours = {colour, kBarrierFieldAlpha, colour, kBarrierFieldAlpha};
        FxPrimBatch batch;
        batch.prims = {film, strip};
        batch.texture = kBarrierFieldTexture;
        batch.flag_a = 1;
        batch.flag_b = static_cast<uint8_t>(i & 1u);
        out.push_back(std::move(batch));
    }
    return out;
}

FxBatches barrier_field_shimmer(const MobyArray& table, const GameState& game, uint64_t slot) {
    // A row outside the table or a block too short for the fade counter gives no batches instead
    // of a read out of range.
    if (slot >= table.size() || table[slot].pvars.size() < bfp::kBlock) return {};
    const MobyRecord& m = table[slot];
    BarrierFieldFrame frame;
    for (size_t r = 0; r < 3; ++r) at(frame.rows, r) = barrier_field_row(m, r);
    frame.position = hv::point(m.position);
    // The run frame drives the waves, so the same frame, matrix and fade give the same picture.
    frame.frame = game.run_frame;
    frame.fade = creature_host::pvar_i32(table, slot, bfp::kFade);
    return barrier_field_layers(frame, 0, 6);
}

}  // namespace qz::game
