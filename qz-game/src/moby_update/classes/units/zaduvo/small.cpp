// The level-9 small units (see small.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/small.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace zchunk_pv = zaduvo_chunk_pvar;

using ZaduvoChunkLanes = std::array<float, 4>;

// A console word as a host float, the exponent-255 words flushed first.
float zaduvo_small_h(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float zaduvo_small_w(float v) { return Ps2Float::from_host(v); }
ZaduvoChunkLanes zaduvo_chunk_lanes(const Ps2Vec& v) {
    return {zaduvo_small_h(v.x), zaduvo_small_h(v.y), zaduvo_small_h(v.z), zaduvo_small_h(v.w)};
}
Ps2Vec zaduvo_chunk_words(const ZaduvoChunkLanes& v) {
    return {zaduvo_small_w(v[0]), zaduvo_small_w(v[1]), zaduvo_small_w(v[2]), zaduvo_small_w(v[3])};
}
// Measures x, y and z; the fourth lane is carried along by the chunk but has no part in its speed
// or distance.
float zaduvo_chunk_length(const ZaduvoChunkLanes& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// (x, y, z) scaled to length `to`; a zero vector stays zero.
ZaduvoChunkLanes zaduvo_chunk_scaled(const ZaduvoChunkLanes& v, float to) {
    const float n = zaduvo_chunk_length(v);
    // Tested before the division. The result's fourth lane is 0 for other vectors too.
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {v[0] / n * to, v[1] / n * to, v[2] / n * to, 0.0f};
}
// Both limits belong to the range. A NaN fails the comparisons and so counts as outside, which
// removes the chunk.
bool zaduvo_chunk_inside(float c) { return c >= 2.0f && c <= 1021.0f; }

// Taken from the upward velocity once a tick, so it is in units per tick squared; the rest speed
// below is a twelfth of a unit per tick.
constexpr float kZaduvoChunkGravity = 0.0035388893f;
constexpr float kZaduvoChunkRestSpeed = 0.083333336f;
constexpr uint32_t kZaduvoChunkSparkColour = 0x7f2f4f6fu;
constexpr int32_t kZaduvoChunkSkidSurface = 1;

// Advances the shared seed, so the order of calls is part of the behaviour. The bounds go through
// in the order given, and the bounce code passes the larger one first.
float zaduvo_chunk_draw(uint32_t& seed, float a, float b) {
    return zaduvo_small_h(ps2_rand_float(seed, zaduvo_small_w(a), zaduvo_small_w(b)));
}

// Eight sparks about the point, each direction, length and life drawn.
void zaduvo_chunk_burst(ServicesContext& ctx, const Ps2Vec& at) {
    const Ps2Float factor = ctx.game.frame_time_factor;
    for (int i = 0; i < 8; ++i) {
        ZaduvoChunkLanes r{};
        // The three lanes are drawn first and then rescaled, so they give the direction alone; the
        // length comes from the next draw, 0.05 to 0.1. The life, 10 to 15 frames before scaling,
        // is drawn last.
        for (int k = 0; k < 3; ++k) r[static_cast<size_t>(k)] = zaduvo_chunk_draw(ctx.seed, -1.0f, 1.0f);
        const float length = zaduvo_chunk_draw(ctx.seed, 0.05f, 0.1f);
        const ZaduvoChunkLanes direction = zaduvo_chunk_scaled(r, length);
        const int32_t life = ps2_rand_range(ctx.seed, formats::ps2_scale_frames(factor, 10),
                                            formats::ps2_scale_frames(factor, 15));
        spawn_particle_type27(ctx, zaduvo_small_w(100000.0f), at, zaduvo_chunk_words(direction),
                              wrapping_cast<int32_t>(kZaduvoChunkSparkColour), life);
    }
}

}  // namespace

// Two independent jobs: the story flag, driven by a shared word, and the help hint, which stops
// once its slot has been shown.
void zaduvo_help_update(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    if (ctx.frame != 0) {
        // A missing word counts as 0. The write below creates it, and a nonzero value holds the
        // flag back for one run. The platform's tick word has the same address, so platform pieces
        // that keep raising it keep the flag down.
        const auto word = g.console_globals.find(kZaduvoHelpWord);
        // The raise acts once; asking again every tick the word is 0 is kept.
        if (word == g.console_globals.end() || word->second == 0) story_flag_raise(ctx, kZaduvoHelpStoryFlag);
        g.console_globals[kZaduvoHelpWord] = 0;
    }
    if (hint_slot(g, kZaduvoHelpSlot).shown != 0) return;
    // Without an inventory the neutral view stands in, so the item test needs no null check.
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    // Does not return, so the cuboid offer below can still follow in the same tick.
    if (inv.item_byte(kZaduvoHelpItem) != 0) {
        // The first meeting of the slot: counted once, stamped and marked.
        trigger_help_hint(ctx, kZaduvoHelpSlot, kZaduvoHelpMessage, static_cast<uint32_t>(kZaduvoHelpSlot));
    }
    const int32_t cuboid = help_word(ctx.table, row, zaduvo_help_pvar::kCuboid);
    if (cuboid == -1) return;
    if (!point_in_hero_joint_box(ctx, ctx.hero.position, cuboid)) return;
    help_offer(g, kZaduvoHelpMessage, kZaduvoHelpSlot);
}

void zaduvo_path_platform_update(ServicesContext& ctx, uint64_t row) { path_platform_update(ctx, row, 1); }

// Order within a tick: move, drop if out of range, spin, gravity, life, then collision along the
// path just moved. Each despawn returns at once, so the row is not used afterwards.
void zaduvo_chunk_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, zchunk_pv::kBlock);
    // Kept in its stored form as the start of the collision segment further down.
    const Ps2Vec old = t[row].position;
    const ZaduvoChunkLanes from = zaduvo_chunk_lanes(old);
    ZaduvoChunkLanes v = zaduvo_chunk_lanes(pvar_read_vec4(t, row, zchunk_pv::kVelocity));
    ZaduvoChunkLanes p{};
    for (size_t k = 0; k < 4; ++k) p[k] = from[k] + v[k];
    t[row].position = zaduvo_chunk_words(p);
    if (!zaduvo_chunk_inside(p[0]) || !zaduvo_chunk_inside(p[1]) || !zaduvo_chunk_inside(p[2])) {
        despawn_moby(ctx, row);
        return;
    }
    const ZaduvoChunkLanes eye = zaduvo_chunk_lanes(ctx.view_position);
    const ZaduvoChunkLanes gap{p[0] - eye[0], p[1] - eye[1], p[2] - eye[2], 0.0f};
    // Measured from the view, not the hero. Written as a negated test so that a NaN distance also
    // removes the chunk.
    if (!(zaduvo_chunk_length(gap) <= 64.0f)) {
        despawn_moby(ctx, row);
        return;
    }
    float spin_z = zaduvo_small_h(pvar_read_word(t, row, zchunk_pv::kSpinZ));
    float spin_y = zaduvo_small_h(pvar_read_word(t, row, zchunk_pv::kSpinY));
    MobyRecord& m = t[row];
    m.rotation.z = zaduvo_small_w(host::one_turn_wrap(zaduvo_small_h(m.rotation.z) + spin_z));
    m.rotation.y = zaduvo_small_w(host::one_turn_wrap(zaduvo_small_h(m.rotation.y) + spin_y));
    // Comes after the move, so gravity first shows in the next tick's step.
    v[2] -= kZaduvoChunkGravity;
    pvar_write_vec4(t, row, zchunk_pv::kVelocity, zaduvo_chunk_words(v));
    int32_t life = wrapping_cast<int32_t>(pvar_read_u32(t, row, zchunk_pv::kLife));
    // A life of 3 is seen as 3, 2 and 1, and the burst comes on the third tick. The 0 written by a
    // chunk at rest ends it on its next update.
    if (life <= 1) {
        pvar_write_u32(t, row, zchunk_pv::kLife, 0);
        zaduvo_chunk_burst(ctx, t[row].position);
        despawn_moby(ctx, row);
        return;
    }
    life -= 1;
    pvar_write_u32(t, row, zchunk_pv::kLife, wrapping_cast<uint32_t>(life));
    // Tests the whole segment of the tick instead of its end point, so a fast chunk is not tested
    // only where it lands.
    const CollisionResult hit = collision_segment_query(ctx, old, t[row].position, 2, 1, row);
    if (hit.kind == kHitNone) return;
    // The remainder picks the surface class out of the word: 1, 33 and 65 all count as class 1.
    if (wrapping_cast<int32_t>(hit.surface_word) % 32 == kZaduvoChunkSkidSurface) {
        // A skid keeps direction, size and the position already moved to; speed drops to 40% and
        // both spins to a quarter.
        for (float& c : v) c *= 0.4f;
        pvar_write_vec4(t, row, zchunk_pv::kVelocity, zaduvo_chunk_words(v));
        pvar_write_f32(t, row, zchunk_pv::kSpinZ, zaduvo_small_w(spin_z * 0.25f));
        pvar_write_f32(t, row, zchunk_pv::kSpinY, zaduvo_small_w(spin_y * 0.25f));
        return;
    }
    // Compounds over bounces: after three the chunk has about half its size (0.8 x 0.8 x 0.8 =
    // 0.512).
    t[row].scale = zaduvo_small_w(zaduvo_small_h(t[row].scale) * 0.8f);
    const ZaduvoChunkLanes bounced = zaduvo_chunk_lanes(reflect_off_plane_ps2(zaduvo_chunk_words(v), hit.normal));
    const float damp = zaduvo_chunk_draw(ctx.seed, 0.3f, 0.1f);
    for (size_t k = 0; k < 4; ++k) v[k] = bounced[k] * damp;
    pvar_write_vec4(t, row, zchunk_pv::kVelocity, zaduvo_chunk_words(v));
    // Compared after the damping: a bounce leaving at 0.25 with a factor of 0.2 keeps 0.05, under
    // the limit of 0.0833, so the chunk bursts on its next update.
    if (zaduvo_chunk_length(v) < kZaduvoChunkRestSpeed) pvar_write_u32(t, row, zchunk_pv::kLife, 0);
    // The new spin lies between none and the full old spin reversed: 0.4 becomes something from 0
    // to -0.4.
    spin_z = zaduvo_chunk_draw(ctx.seed, 0.0f, -spin_z);
    pvar_write_f32(t, row, zchunk_pv::kSpinZ, zaduvo_small_w(spin_z));
    spin_y = zaduvo_chunk_draw(ctx.seed, 0.0f, -spin_y);
    pvar_write_f32(t, row, zchunk_pv::kSpinY, zaduvo_small_w(spin_y));
    const ZaduvoChunkLanes point = zaduvo_chunk_lanes(hit.point);
    const ZaduvoChunkLanes n = zaduvo_chunk_scaled(zaduvo_chunk_lanes(hit.normal), 1.0f);
    // Replaces the moved position with the contact point, lifted 0.05 along the unit normal so
    // that the next segment starts off the surface. The fourth lane keeps its moved value.
    t[row].position = zaduvo_chunk_words({point[0] + 0.05f * n[0], point[1] + 0.05f * n[1], point[2] + 0.05f * n[2], p[3]});
}

}  // namespace qz::game
