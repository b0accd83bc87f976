// The level-18 boss's aura and flash (see shots.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"

#include <algorithm>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vap = vuduza_aura_pvar;
namespace vfp = vuduza_flash_pvar;
using host_words::f;
using host_words::h;

constexpr uint32_t kVuduzaShotsLevel = 18;
constexpr float kVuduzaShotsFifteenth = 0.06666667f;

// Block floats are kept as raw words: h turns a word into a float to reckon with, and f turns the
// result back for the setter below.
float vuduza_shots_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void vuduza_shots_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }

// An owner field holds row + 1, so 0 means none and 5 means row 4. The row must also lie inside
// the table and its state must be 252 or lower; higher states count as no owner.
bool vuduza_shots_owner_valid(const MobyArray& t, uint32_t value) {
    const uint64_t o = uint64_t{value} - 1u;
    return value != 0 && o < t.size() && t[o].state <= 252;
}

// Looks the effect's record up by level and address, packs it into the upper 16 bits over the call
// kind, and queues it for this row. An address without a record queues nothing, so the moby lives
// on but that effect is not asked for.
void vuduza_shots_request(ServicesContext& ctx, uint32_t address, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(kVuduzaShotsLevel, address);
    if (!record) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, row));
}

// The push of a hit on the hero: toward him at 1/15 in the ground plane
// (none on the centre), 1/15 up, w the difference.
Ps2Vec vuduza_shots_hero_push(const ServicesContext& ctx, const Ps2Vec& from) {
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = h(hero.x) - h(from.x), dy = h(hero.y) - h(from.y);
    const float len = host::sqrt_f32(dx * dx + dy * dy);
    float px = 0.0f, py = 0.0f;
    // At zero distance the division would give NaN, so the ground push stays 0. For dx 3, dy 4 the
    // length is 5 and the push is 0.04 and about 0.053.
    if (len != 0.0f) {
        px = dx / len * kVuduzaShotsFifteenth;
        py = dy / len * kVuduzaShotsFifteenth;
    }
    return {f(px), f(py), f(kVuduzaShotsFifteenth), f(h(hero.w) - h(from.w))};
}

// Mixes one byte of two packed colours, picked by shift. From 96 to 16 at k 0.5 it gives 56; the
// fraction is cut off, and the clamp keeps the result within a byte so it cannot spill into its
// neighbour when the channels are packed.
uint8_t vuduza_shots_channel(uint32_t a, uint32_t b, int shift, float k) {
    const float ca = static_cast<float>((a >> shift) & 0xFFu), cb = static_cast<float>((b >> shift) & 0xFFu);
    const int32_t v = saturating_cast<int32_t>(ca + (cb - ca) * k);
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// ---- Aura ------------------------------------------------------------------------------

void vuduza_shots_aura_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vap::kBlock) return;
    const int32_t left = wrapping_cast<int32_t>(pvar_read_u32(t, row, vap::kFramesLeft));
    // The last count does no work: a block that starts at 3 hits and draws on two frames, leaving
    // 2 and then 1, and is removed on the third.
    if (left <= 1) {
        pvar_write_u32(t, row, vap::kFramesLeft, 0);
        despawn_moby(ctx, row);
        return;
    }
    pvar_write_u32(t, row, vap::kFramesLeft, wrapping_cast<uint32_t>(left - 1));

    const float radius = vuduza_shots_f32(t, row, vap::kRadius);
    const Ps2Vec p = t[row].position;
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        const float dx = h(ctx.hero.position.x) - h(p.x), dy = h(ctx.hero.position.y) - h(p.y);
        // Only the ground distance counts, so a hero far above or below the aura is hit too. With
        // radius 2 the contact starts just under 2.5 units.
        if (host::sqrt_f32(dx * dx + dy * dy) < 0.5f + radius) {
            HitTemplate hit;
            hit.source_kind = 1;
            hit.source = row;
            hit.direction = vuduza_shots_hero_push(ctx, p);
            hit.hit_kind = 0x00010001;
            hit.strength = f(1.0f);
            hit.direction_present = 1;
            damage_submit(t, ctx.game.damage_table, ctx.hero_slot, hit);
        }
    }
    vuduza_shots_set_f32(t, row, vap::kPhase, vuduza_shots_f32(t, row, vap::kPhase) + 0.033333335f);
    const uint32_t owner = pvar_read_u32(t, row, vap::kOwner);
    // The bit is clear for four frames and set for the next four, so the area hit runs on frames 0
    // to 3 of each eight. Without a valid owner it is left out, while the hero contact above and
    // the bands go on.
    if ((ctx.frame & 4u) == 0 && vuduza_shots_owner_valid(t, owner))
        collision_query_objects_ctx(ctx, f(radius), f(1.0f), 1.0f, owner - 1u, p, 0x10000, 0, 1, 0);
    // Asked for after the count and phase were written, since the bands hook reads both from the
    // block.
    vuduza_shots_request(ctx, kVuduzaAuraBandsAddress, row);
}

std::optional<FxPrimBatch> vuduza_shots_aura_bands_hook(const MobyArray& table, const GameState& game,
                                                        uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table[row];
    // The hook is handed a bare row number, so the class and block size are checked again before
    // the block is read as an aura's.
    if (m.class_id != kVuduzaAuraClass || m.pvars.size() < vap::kBlock) return std::nullopt;
    const float radius = vuduza_shots_f32(table, row, vap::kRadius);
    const float phase = vuduza_shots_f32(table, row, vap::kPhase);
    const int32_t left = wrapping_cast<int32_t>(pvar_read_u32(table, row, vap::kFramesLeft));
    const int32_t span = formats::ps2_scale_frames(game.frame_time_factor, 20);
    // With a span of 20, 5 frames left give 0.25. A count above the span gives more than 1, which
    // goes on unclamped.
    const float fade = static_cast<float>(left) / static_cast<float>(span);
    FxQuadBatch ring;
    fx_ring_strip_build(ring, kAuraRing, {h(m.position.x), h(m.position.y), h(m.position.z)}, radius, phase, fade);
    return FxPrimBatch{std::move(ring.quads), kRingTexture, 1, 0};
}

// ---- Flash -----------------------------------------------------------------------------

FlashSprite vuduza_shots_flash_record(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    const float progress = vuduza_shots_f32(t, row, vfp::kProgress);
    FlashSprite s;
    s.texels = {{{0, 0}, {0, 64}, {64, 0}, {64, 64}}};
    s.frame = ctx.frame;
    s.position = {h(m.position.x), h(m.position.y), h(m.position.z)};
    // Progress runs in two halves: up to 1 the sprite grows in colour A, from 1 to 2 it keeps its
    // full size and moves to colour B. At 0.5 the size is 6400 / 16 = 400, at 1 and above 800; the
    // integer step keeps sizes to sixteenths.
    const float grown = progress < 1.0f ? progress : 1.0f;
    s.size = static_cast<float>(saturating_cast<int32_t>(grown * 12800.0f)) * 0.0625f;
    float k = progress - 1.0f;
    if (k < 0.0f) k = 0.0f;
    if (k > 1.0f) k = 1.0f;
    const uint32_t a = pvar_read_u32(t, row, vfp::kColourA), b = pvar_read_u32(t, row, vfp::kColourB);
    s.colour = uint32_t{vuduza_shots_channel(a, b, 0, k)} | uint32_t{vuduza_shots_channel(a, b, 8, k)} << 8 |
               uint32_t{vuduza_shots_channel(a, b, 16, k)} << 16 | uint32_t{vuduza_shots_channel(a, b, 24, k)} << 24;
    s.texture = kVuduzaFlashTexture;
    return s;
}

void vuduza_shots_flash_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vfp::kBlock) return;
    const uint8_t state = t[row].state;
    if (state == 0) {
        despawn_moby(ctx, row);
        return;
    }
    if (state != 1) return;
    const float progress = vuduza_shots_f32(t, row, vfp::kProgress) + vuduza_shots_f32(t, row, vfp::kRate);
    vuduza_shots_set_f32(t, row, vfp::kProgress, progress);
    // Exactly 2 is still shown. From 0 at a rate of 0.5 the flash is drawn at 0.5, 1, 1.5 and 2,
    // then removed on the fifth frame.
    if (progress > 2.0f) {
        despawn_moby(ctx, row);
        return;
    }
    std::vector<FlashSprite>& list = ctx.game.flash_sprites;
    const uint64_t now = ctx.frame;
    // The first flash to run in a frame drops the older sprites; later ones find only this frame's
    // stamps and add to them. The record reads progress back from the block, so the new value must
    // be stored before it is built.
    std::erase_if(list, [now](const FlashSprite& s) { return s.frame != now; });
    list.push_back(vuduza_shots_flash_record(ctx, row));
}

}  // namespace qz::game
