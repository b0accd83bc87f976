// The level-15 shock pool's strike, ambient bolts, point light and hooks
// (see shock_pool.hpp). Plain single precision in the order written.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"
#include "qz-game/src/moby_update/creature/fx/bolt_record.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace spb_p = shock_pool_pvar;
namespace spb_h = creature_host;

// The chains lie 32 bytes apart, eight i32 cuboid indices each, so the last one ends at 240, where
// the bolt start begins. Changing the length of a chain would move every field behind it.
constexpr std::array<uint64_t, 3> kShockPoolChainAt = {144, 176, 208};
constexpr uint64_t kShockPoolChainLength = 8;
constexpr int32_t kShockPoolCountdownX = 250, kShockPoolCountdownY = 350;
// Two 32-bit colour words in one value, 0x804040FF in the upper half and 0x80C0C0C0 in the lower.
// The first word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
constexpr uint64_t kShockPoolCountdownColours = uint64_t{0x804040FFu} << 32 | 0x80C0C0C0u;

V3f spb_vec(const MobyArray& t, uint64_t row, uint64_t at) {
    return {spb_h::pvar_f32(t, row, at), spb_h::pvar_f32(t, row, at + 4), spb_h::pvar_f32(t, row, at + 8)};
}
// Writes twelve bytes. The bolt points lie 16 bytes apart in the block, so the fourth word of each
// keeps its old content.
void spb_set_vec(MobyArray& t, uint64_t row, uint64_t at, const V3f& v) {
    for (uint64_t k = 0; k < 3; ++k) spb_h::set_pvar_f32(t, row, at + 4 * k, v[k]);
}
V3f spb_finite(const Ps2Vec& p) {
    return {spb_h::finite_or_limit(p.x.to_host()), spb_h::finite_or_limit(p.y.to_host()),
            spb_h::finite_or_limit(p.z.to_host())};
}

// The centre of level cuboid n, none for -1 or a missing record.
std::optional<V3f> spb_centre(const ServicesContext& ctx, int32_t n) {
    const formats::LevelShape* box =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (box == nullptr) return std::nullopt;
    return V3f{formats::shape_float(*box, 48), formats::shape_float(*box, 52), formats::shape_float(*box, 56)};
}

// Entry k of a chain, four bytes each: chain 176 with k = 3 reads offset 188. Nothing is checked
// here, so callers keep k below 8; beyond that the read would run into the next chain or the bolt
// start.
int32_t spb_entry(const MobyArray& t, uint64_t row, uint64_t chain, uint64_t k) {
    return spb_h::pvar_i32(t, row, chain + 4 * k);
}

// The frame hook (kind 12) and then the effect hook (kind 9) of the bolt row,
// each while the queue has room.
void spb_queue_hooks(ServicesContext& ctx, uint64_t row) {
    // Without a registered record for this level and address there is nothing to call later, so
    // neither hook is queued.
    const std::optional<uint16_t> record = unit_record_at(kShockPoolLevel, kShockPoolBoltAddress);
    if (!record) return;
    // The call word holds the record number in its upper 16 bits and the kind in its lower ones:
    // record 5 with kind 12 gives 0x5000C.
    for (uint8_t kind : {deferred_kind::kFrameHook, deferred_kind::kBatches})
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | kind, row));
}

// The fog goes both into the reported record and into a request stamped with the current frame.
// Since the strike saves the level's fog from that same reported record, a save has to come before
// this call, or it would store the flash.
void spb_set_fog(ServicesContext& ctx, const FogRecord& fog) {
    ctx.game.reported_fog.flag = 1;
    ctx.game.reported_fog.fog = fog;
    ctx.game.fog_request.flag = 1;
    ctx.game.fog_request.frame = ctx.frame;
    ctx.game.fog_request.fog = fog;
}

// Four floats go to 80..92 and the colour bytes to 136..138. The layout has to stay in step with
// spb_saved_fog, which reads it back.
void spb_save_fog(MobyArray& t, uint64_t row, const FogRecord& fog) {
    spb_h::set_pvar_f32(t, row, spb_p::kSavedFog, fog.near);
    spb_h::set_pvar_f32(t, row, spb_p::kSavedFog + 4, fog.far);
    spb_h::set_pvar_f32(t, row, spb_p::kSavedFog + 8, fog.near_value);
    spb_h::set_pvar_f32(t, row, spb_p::kSavedFog + 12, fog.far_value);
    for (uint64_t c = 0; c < 3; ++c) pvar_write_u8(t, row, spb_p::kSavedFogColour + c, at(fog.colour, c));
}

FogRecord spb_saved_fog(const MobyArray& t, uint64_t row) {
    FogRecord fog{spb_h::pvar_f32(t, row, spb_p::kSavedFog), spb_h::pvar_f32(t, row, spb_p::kSavedFog + 4),
                  spb_h::pvar_f32(t, row, spb_p::kSavedFog + 8), spb_h::pvar_f32(t, row, spb_p::kSavedFog + 12),
                  {}};
    for (uint64_t c = 0; c < 3; ++c) at(fog.colour, c) = at(t[row].pvars, spb_p::kSavedFogColour + c);
    return fog;
}

// The strike's hit: 1.0 along the pool's heading (a unit push, each lane of
// zero exponent a signed zero).
HitTemplate spb_hit(const MobyRecord& pool, uint64_t row) {
    const float h = pool.rotation.z.to_host();
    // The factor 0.2 cancels in the division by the length, leaving the heading's unit vector:
    // heading 0 gives (0.2, 0), then (1, 0). Its rounding can still show in the lowest bits, so
    // plain cosine and sine need not give the same result.
    float hx = host::cos_f32(h) * 0.2f, hy = host::sin_f32(h) * 0.2f;
    const float len = host::sqrt_f32(hx * hx + hy * hy);
    if (len != 0.0f) {
        hx = hx / len;
        hy = hy / len;
    }
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // Only the x and y lanes depend on the heading; the other two are constants.
    hit.direction = {formats::ps2_flush_zero(Ps2Float::from_host(hx)), formats::ps2_flush_zero(Ps2Float::from_host(hy)),
                     formats::ps2::kOne, Ps2Float::from_host(5627.925f)};
    hit.hit_kind = 0x00010001;
    hit.strength = formats::ps2::kOne;
    hit.direction_present = 0;
    hit.hit_value = wrapping_cast<int16_t>(pool.class_id);
    hit.byte_a = 0;
    hit.byte_b = 1;
    return hit;
}

// The light at the bolt's start: taken while none is held, kept up to date
// while one is.
void spb_light(ServicesContext& ctx, uint64_t row, const V3f& start) {
    MobyArray& t = ctx.table;
    const auto word = [](float v) { return Ps2Float::from_host(v); };
    // Raw float words in slot order: the first four are the colour, the last four the sphere, made
    // of the bolt's start point and 8.0. The refresh below relies on that split.
    const std::array<uint32_t, 8> payload{word(1.0f).bits, word(1.0f).bits,     word(0.5f).bits,     word(0.0f).bits,
                                          word(start[0]).bits, word(start[1]).bits, word(start[2]).bits, word(8.0f).bits};
    const int32_t held = spb_h::pvar_i32(t, row, spb_p::kLightSlot);
    // A negative index means no slot is held. If the insert fails, the stored 0xFFFFFFFF reads
    // back as -1, so the next bolt tries again.
    if (held < 0) {
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_factor);
        pvar_write_u32(t, row, spb_p::kLightSlot, taken ? *taken : 0xFFFFFFFFu);
        return;
    }
    // The index comes from the block, so it is checked against the eight slots before it is used.
    if (held >= 8) return;
    LightSlot& slot = at(ctx.game.light_slots.slots, static_cast<size_t>(held));
    slot.state = 1;
    for (size_t k = 0; k < 4; ++k) slot.colour[k] = payload[k];
    for (size_t k = 0; k < 4; ++k) slot.sphere[k] = Ps2Float::from_bits(payload[4 + k]);
}

}  // namespace

void ShockPoolLiveBolts::strike(ServicesContext& ctx, uint64_t row) { shock_pool_strike(ctx, row, sparks_); }
void ShockPoolLiveBolts::ambient_bolt(ServicesContext& ctx, uint64_t row) {
    shock_pool_ambient_bolt(ctx, row, sparks_);
}

void shock_pool_bolt_points(ServicesContext& ctx, uint64_t row) {
    bolt_record_lay(ctx.game.bolt_record, spb_vec(ctx.table, row, spb_p::kBoltStart),
                    spb_vec(ctx.table, row, spb_p::kBoltEnd));
}

// Start, aim and end are all read from the block, so they must be written first. Both the strike
// and the ambient bolt store the same point as aim and end.
void shock_pool_bolt_sparks(ServicesContext& ctx, uint64_t row, BeamSparks& sparks) {
    bolt_record_sparks(ctx, ctx.game.bolt_record, sparks, spb_vec(ctx.table, row, spb_p::kBoltStart),
                       spb_vec(ctx.table, row, spb_p::kBoltAim), spb_vec(ctx.table, row, spb_p::kBoltEnd));
}

void shock_pool_strike(ServicesContext& ctx, uint64_t row, BeamSparks& sparks) {
    MobyArray& t = ctx.table;
    const uint64_t hero = ctx.hero_slot;
    // 1. The hero owns the sounds.
    const uint32_t owner = pvar_read_u32(t, row, spb_p::kOwner);
    // Slot plus one, so that hero slot 0 is stored as 1 and 0 stays free for no owner.
    const uint32_t hero_owner = wrapping_cast<uint32_t>(hero + 1);
    // Has to run before the owner is overwritten, because the voices are stopped only while they
    // still play for the stored owner.
    if (owner != 0 && owner != hero_owner) shock_pool_stop_sounds(ctx, row);
    pvar_write_u32(t, row, spb_p::kOwner, hero_owner);
    // 2. Both strike sounds start again on him (a hero slot outside the
    // table has no moby to carry them, nor to take the hit).
    const bool in_table = hero < t.size();
    if (in_table) {
        const int32_t voice_a = push_moby_event_ex(ctx, 0, 4, hero, kShockPoolClass);
        pvar_write_u32(t, row, spb_p::kVoiceA, wrapping_cast<uint32_t>(voice_a));
        const int32_t voice_b = push_moby_event_ex(ctx, 1, 4, hero, kShockPoolClass);
        pvar_write_u32(t, row, spb_p::kVoiceB, wrapping_cast<uint32_t>(voice_b));
    }
    // 3., 4. The level's fog kept at the period's first strike.
    const uint32_t strikes = pvar_read_u32(t, row, spb_p::kStrikes);
    // Only the first strike may save: from the flash below onwards, the reported fog is the flash
    // itself. The count goes up even when no fog was reported, so a later strike does not make up
    // for it.
    if (strikes == 0 && ctx.game.reported_fog.flag == 1) spb_save_fog(t, row, ctx.game.reported_fog.fog);
    pvar_write_u32(t, row, spb_p::kStrikes, wrapping_add(strikes, uint32_t{1}));
    // 5. The grey flash.
    const float flash = ps2_rand_float(ctx.seed, Ps2Float::from_host(128.0f), Ps2Float::from_host(255.0f)).to_host();
    // The near value is drawn anew between 128 and 255 at each strike, so repeated strikes
    // flicker.
    spb_set_fog(ctx, FogRecord{0.0f, 131072.0f, flash, 0.0f, {127, 127, 127}});
    // 6., 7. The bolt from the hero's centre to a point around him.
    const float r = ps2_rand_float(ctx.seed, Ps2Float::from_host(5.0f), Ps2Float::from_host(8.0f)).to_host();
    // The draws share one seed, so their order decides the outcome. Separate statements fix that
    // order, which C++ would not do for the operands of a single expression.
    const float a1 = ps2_rand_angle(ctx.seed).to_host();
    const float a2 = ps2_rand_angle(ctx.seed).to_host();
    const V3f c = spb_finite(ctx.hero.head_point);
    // Spherical offset of length r: a1 turns around the vertical axis and a2 tilts out of the
    // ground plane. With r = 6, both angles 0 give 6 units along x, and a2 at a quarter turn gives
    // 6 units along z.
    const V3f e{c[0] + host::cos_f32(a1) * r * host::cos_f32(a2), c[1] + host::sin_f32(a1) * r * host::cos_f32(a2),
                c[2] + host::sin_f32(a2) * r};
    spb_set_vec(t, row, spb_p::kBoltAim, e);
    spb_set_vec(t, row, spb_p::kBoltEnd, e);
    spb_set_vec(t, row, spb_p::kBoltStart, c);
    // 8., 9.
    shock_pool_bolt_points(ctx, row);
    shock_pool_bolt_sparks(ctx, row, sparks);
    spb_queue_hooks(ctx, row);
    // 10. The hit.
    if (in_table) damage_submit(t, ctx.game.damage_table, hero, spb_hit(t[row], row));
    // 11. The period ended: the level's fog back.
    if (t[row].state == 2) spb_set_fog(ctx, spb_saved_fog(t, row));
}

void shock_pool_ambient_bolt(ServicesContext& ctx, uint64_t row, BeamSparks& sparks) {
    MobyArray& t = ctx.table;
    // 1. The chain nearest the hero.
    const std::array<float, 3> hero{ctx.hero.position.x.to_host(), ctx.hero.position.y.to_host(),
                                    ctx.hero.position.z.to_host()};
    std::optional<uint64_t> chain;
    for (uint64_t at_chain : kShockPoolChainAt) {
        const int32_t first = spb_entry(t, row, at_chain, 0);
        // A chain whose first entry is -1 is unused and takes no part in the choice.
        if (first == -1) continue;
        if (!chain) {
            chain = at_chain;
            continue;
        }
        const std::optional<V3f> mine = spb_centre(ctx, first);
        const std::optional<V3f> theirs = spb_centre(ctx, spb_entry(t, row, *chain, 0));
        // Distance is measured to the first cuboid of each chain only. Distances 9, 4 and 6 pick
        // the second chain; on a tie the earlier one stays. A missing centre on either side passes
        // the choice to the later chain.
        if (!mine || !theirs || spb_h::gap3(*mine, hero) < spb_h::gap3(*theirs, hero)) chain = at_chain;
    }
    if (!chain) return;
    // 2. Its segments, up to the first unset entry.
    uint64_t set = 0;
    while (set < kShockPoolChainLength && spb_entry(t, row, *chain, set) != -1) ++set;
    // A segment needs two entries, and this also keeps the modulo below from dividing by zero.
    if (set < 2) return;
    const uint64_t segments = set - 1;
    // 3., 4. One of them.
    const uint64_t k = ((rand_next(ctx.seed) >> 16) & 0x7FFFu) % segments;
    // With five entries there are four segments; a draw of 10 gives k = 2 and joins entries 2 and
    // 3. As k stays below the segment count, k + 1 is still a set entry.
    const std::optional<V3f> start = spb_centre(ctx, spb_entry(t, row, *chain, k));
    const std::optional<V3f> end = spb_centre(ctx, spb_entry(t, row, *chain, k + 1));
    // Leaves before anything is written, so the block, the light and the shared bolt keep their
    // last values; the random draw has already been spent.
    if (!start || !end) return;
    spb_set_vec(t, row, spb_p::kBoltStart, *start);
    spb_set_vec(t, row, spb_p::kBoltAim, *end);
    spb_set_vec(t, row, spb_p::kBoltEnd, *end);
    // 5.-7.
    spb_light(ctx, row, *start);
    shock_pool_bolt_points(ctx, row);
    shock_pool_bolt_sparks(ctx, row, sparks);
    spb_queue_hooks(ctx, row);
}

void shock_pool_frame_hook(ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    // The hook is called from the queue with a bare row number, so the row is checked against the
    // table again.
    if (row >= t.size()) return;
    if (t[row].state == 3) {
        if (t[row].pvars.size() < spb_p::kBlock) return;
        // The timer is stored unsigned but read here as a signed 16-bit value, so 0xFFFF counts as
        // -1.
        const int32_t countdown = wrapping_cast<int16_t>(pvar_read_u16(t, row, spb_p::kTimer));
        push_countdown_text(ctx, countdown, kShockPoolCountdownX, kShockPoolCountdownY, kShockPoolCountdownColours);
        return;
    }
    const Ps2Vec& view = ctx.view_position;
    const Ps2Vec& down = ctx.hero.gravity_direction;
    // Needs the record laid by shock_pool_bolt_points; here it is only brought up to date for the
    // current view and the hero's gravity direction.
    bolt_record_refresh(ctx.game.bolt_record, {view.x.to_host(), view.y.to_host(), view.z.to_host()},
                        {down.x.to_host(), down.y.to_host(), down.z.to_host()});
}

FxBatches shock_pool_bolt_fx(const GameState& game) {
    std::vector<std::pair<FxQuad, uint64_t>> items;
    // Each quad is paired with its texture, the form the grouping below takes; an empty mesh
    // yields no batches.
    for (FxKeyedQuad& q : bolt_record_mesh(game.bolt_record)) items.emplace_back(q.prim, q.texture);
    FxBatches out;
    for (FxQuadBatch& b : group_items_by_texture(std::move(items)))
        out.push_back(FxPrimBatch{std::move(b.quads), b.texture, static_cast<uint8_t>(b.enabled), 0});
    return out;
}

}  // namespace qz::game
