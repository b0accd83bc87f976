/*
 * Runs three kinds of unit once a tick: a timer that spawns bombs, the bombs, and an emitter that
 * adds an effect to one actor of a playing scene. What a unit has to remember lies in its own
 * moby, in the state byte and the pvar block. A bomb's tick first probes for contact, then reads
 * its damage slot, then moves as its state asks. These steps only set scene_state. The blast comes
 * last, reads that byte and despawns the moby, so nothing may use the bomb's row after it.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rbd_p = rarovi_bomb_dropper_pvar;
namespace rbomb_p = rarovi_bomb_pvar;
namespace rbomb_s = rarovi_bomb_state;
using host_words::f;
using host_words::h;

// Drops come every 210 frames.
constexpr int32_t kRaroviDropFrames = 210;
// Falling faster than this (downward) a landing is hard.
constexpr float kRaroviBombHardLanding = -0.1625f;
// Taken off the vertical speed once a tick and not scaled by the frame factor. A bomb dropped from
// rest passes the hard landing limit on its 30th tick: 29 steps give about -0.1611, 30 give
// -0.1667.
constexpr float kRaroviBombGravity = 0.005555556f;
// The class sound table of the bomb's blast.
constexpr uint16_t kRaroviBombSoundClass = 121;
// Bits 16 to 23 hold 0x83, the same bits rarovi_bomb_hits looks for in a record's hit_kind.
constexpr int32_t kRaroviBombHitFlags = 0x830001;

constexpr ExplosionRecord kRaroviBombBlast{0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 1.0f, 7.0f, 3, 3, 5, 1, -1, 0};

// (seconds x 60, plain, a denormal flushed to its signed zero) x factor on
// the console, truncated and saturated.
int32_t rarovi_drop_frames(const ServicesContext& ctx, float seconds) {
    // A delay of 3.5 seconds gives 210 here; a frame factor of 1 keeps 210 frames and a factor of
    // 0.5 makes it 105.
    float s = seconds * 60.0f;
    if (std::fpclassify(s) == FP_SUBNORMAL) s = std::signbit(s) ? -0.0f : 0.0f;
    return formats::ps2_float_to_int(formats::ps2_mul(f(s), ctx.game.frame_time_factor));
}

// The bound is tested first, so a row outside the table is simply no carrier and is never indexed.
bool rarovi_is_carrier(const MobyArray& t, uint64_t row) {
    return row < t.size() && moby_trigger_record(t[row]).has_value();
}

// Leaves w as it was; only the three coordinates come from the contact point.
void rarovi_bomb_place(MobyRecord& m, const Ps2Vec& p) {
    m.position.x = p.x;
    m.position.y = p.y;
    m.position.z = p.z;
}

// Clears the vertical speed and the carrier but keeps the x and y velocity, so a bomb let go by a
// moving carrier drifts on with the carrier's last step.
void rarovi_bomb_fall_again(MobyArray& t, uint64_t row) {
    t[row].state = rbomb_s::kFalling;
    pvar_write_f32(t, row, rbomb_p::kFall, f(0.0f));
    pvar_write_u32(t, row, rbomb_p::kCarrier, 0);
}

// A hit of something of another class, not of kind 0 or 2, with one of the
// flag bits 0x83, sets the flag; the slot is cleared whatever it held.
void rarovi_bomb_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, row);
    if (entry) {
        const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
        // A hit_kind of 0x830001 gives 0x83 and passes the test below; 0x040001 gives 0x04 and is
        // ignored.
        const uint32_t flag_byte = (wrapping_cast<uint32_t>(r.hit_kind) >> 16) & 0xFFu;
        if ((flag_byte & 0x83u) != 0 && r.source_kind != 0 && r.source_kind != 2) {
            // A source row outside the table counts as another class, so such a hit still sets off
            // the bomb.
            const bool same_class = r.source < t.size() && t[r.source].class_id == t[row].class_id;
            if (!same_class) t[row].scene_state = 1;
        }
    }
    t[row].damage_slot = 255;
}

void rarovi_bomb_falling(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The new speed already counts for this tick's move: from rest the first step down is
    // 0.005555556 and the second twice that.
    const float vz = h(pvar_read_word(t, row, rbomb_p::kFall)) - kRaroviBombGravity;
    pvar_write_f32(t, row, rbomb_p::kFall, f(vz));
    const Ps2Vec from = t[row].position;
    const float vx = h(pvar_read_word(t, row, rbomb_p::kVelocity));
    const float vy = h(pvar_read_word(t, row, rbomb_p::kVelocity + 4));
    const Ps2Vec to{f(h(from.x) + vx), f(h(from.y) + vy), f(h(from.z) + vz), from.w};
    t[row].position = to;
    // The query covers the whole way from the old point to the new one, so a thin surface between
    // them is not stepped over.
    const CollisionResult hit = collision_segment_query(ctx, from, to, 0x10, 1, row);
    if (hit.kind == kHitNone) return;
    const bool hard = vz < kRaroviBombHardLanding;
    // This branch returns before the hard landing is looked at, so a carrier catches the bomb at
    // any speed.
    if (hit.kind == kHitMoby && rarovi_is_carrier(t, hit.moby_index)) {
        // Row 0 is stored as 1, which keeps it apart from 0, no carrier.
        pvar_write_u32(t, row, rbomb_p::kCarrier, wrapping_cast<uint32_t>(hit.moby_index + 1));
        t[row].state = rbomb_s::kCarried;
        pvar_write_f32(t, row, rbomb_p::kFall, f(0.0f));
        rarovi_bomb_place(t[row], hit.point);
        return;
    }
    bool blow = hard;
    if (hit.kind == kHitMoby && ctx.hero_found && hit.moby_index == ctx.hero_slot) blow = true;
    if (!blow) return;
    t[row].scene_state = 1;
    // The blast reads the position later in this tick, so the bomb is put back at the contact
    // point first.
    rarovi_bomb_place(t[row], hit.point);
}

void rarovi_bomb_carried(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec p = t[row].position;
    // The segment starts half a unit above the bomb, so the surface the bomb rests on lies within
    // it, and ends at height 0.01.
    const CollisionResult floor =
        collision_segment_query(ctx, Ps2Vec{p.x, p.y, f(h(p.z) + 0.5f), p.w}, Ps2Vec{p.x, p.y, f(0.01f), p.w}, 2, 0, 0);
    // Widened before the subtraction, so a stored 0 gives -1 without wrapping to a large row.
    const int64_t carrier = int64_t{std::bit_cast<int32_t>(pvar_read_u32(t, row, rbomb_p::kCarrier))} - 1;
    if (carrier < 0 || static_cast<uint64_t>(carrier) >= t.size()) {
        rarovi_bomb_fall_again(t, row);
        return;
    }
    const uint64_t c = static_cast<uint64_t>(carrier);
    // A carrier in state 253 or above counts as lost. The flag set here is read at the end of the
    // same update, so the bomb explodes this tick.
    if (t[c].state >= 253) {
        t[row].scene_state = 1;
        rarovi_bomb_fall_again(t, row);
        return;
    }
    // Anything with a trigger record under the bomb keeps it riding, but the motion still comes
    // from the stored carrier.
    if (floor.kind != kHitMoby || !rarovi_is_carrier(t, floor.moby_index)) {
        rarovi_bomb_fall_again(t, row);
        return;
    }
    const std::optional<TriggerFrame> frame = moby_trigger_frame(t[c]);
    // With no frame this tick the bomb stays carried and keeps its position and velocity.
    if (!frame) return;
    MobyRecord& b = t[row];
    const Vec3f was{h(b.position.x), h(b.position.y), h(b.position.z)};
    const Pose carried = trigger_frame_carry(*frame, Pose{was, {h(b.rotation.x), h(b.rotation.y), h(b.rotation.z)}});
    b.position.x = f(carried.position[0]);
    b.position.y = f(carried.position[1]);
    b.position.z = f(carried.position[2]);
    b.rotation.x = f(carried.angles[0]);
    b.rotation.y = f(carried.angles[1]);
    b.rotation.z = f(carried.angles[2]);
    // The step made this tick becomes the velocity that a later fall starts with. For k = 2 this
    // writes offset 8, the same word as kFall.
    for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, row, rbomb_p::kVelocity + 4 * k, f(carried.position[k] - was[k]));
    pvar_write_f32(t, row, rbomb_p::kVelocity + 12, f(0.0f));
}

// The despawn has to be last, since the explosion, the sound event and the area hit all name this
// row.
void rarovi_bomb_explode(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec at_point = ctx.table[row].position;
    explode_at(ctx, kRaroviBombBlast, row, at_point, 0);
    push_moby_event_ex(ctx, 0, 0, row, kRaroviBombSoundClass);
    AreaHit hit;
    hit.source = row;
    hit.strength = f(1.0f);
    hit.push_size = 1.0f;
    hit.push_height = 1.0f;
    hit.flags = kRaroviBombHitFlags;
    hit.reaction_class = 2;
    hit.severity = 1;
    area_hit(ctx, f(2.0f), at_point, hit);
    despawn_moby(ctx, row);
}

}  // namespace

void rarovi_bomb_dropper_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rbd_p::kBlock);
    MobyRecord& m = t[slot];
    if (m.state == 0) {
        pvar_write_u32(t, slot, rbd_p::kTimer,
                       wrapping_cast<uint32_t>(rarovi_drop_frames(ctx, h(pvar_read_word(t, slot, rbd_p::kFirstDelay)))));
        m.activation_distance = 255;
        m.state = 1;
        return;
    }
    if (m.state != 1) return;
    const int32_t left = std::bit_cast<int32_t>(pvar_read_u32(t, slot, rbd_p::kTimer));
    // A timer of 3 goes to 2, then to 1, and the third tick drops the bomb. Zero or a negative
    // value drops on the next tick, just as 1 does.
    if (left >= 2) {
        pvar_write_u32(t, slot, rbd_p::kTimer, wrapping_cast<uint32_t>(left - 1));
        return;
    }
    const int32_t next = formats::ps2_float_to_int(
        formats::ps2_mul(ctx.game.frame_time_factor, formats::ps2_int_to_float(kRaroviDropFrames)));
    // Set before the spawn and whatever its result, so a drop that gets no slot is skipped until
    // the next interval.
    pvar_write_u32(t, slot, rbd_p::kTimer, wrapping_cast<uint32_t>(next));
    (void)spawn_rarovi_bomb(ctx, t[slot].position);
}

RaroviBombSpawn spawn_rarovi_bomb(ServicesContext& ctx, const Ps2Vec& at_point) {
    const SlotSpawn s = spawn_moby(ctx, kRaroviBombClass);
    if (!s.taken) return {};
    MobyArray& t = ctx.table;
    // Replaces whatever block the slot had with 32 zero bytes: no speed and no carrier.
    t[s.slot].pvars.assign(rbomb_p::kBlock, 0);
    MobyRecord& b = t[s.slot];
    b.spawn_mark = 127;
    b.activation_distance = 255;
    b.always_active = 1;
    b.state = rbomb_s::kFalling;
    b.scene_state = 0;
    b.position = at_point;
    b.kept_in_grid = class_template_grid_byte(ctx, kRaroviBombClass);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return {true, s.slot};
}

void rarovi_bomb_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rbomb_p::kBlock);
    const CollisionResult touch = collision_probe_ctx(ctx, t[slot].position, f(0.5f), 0, 1, slot);
    // Carriers are left out, or a riding bomb would be set off by the moby under it.
    if (touch.kind == kHitLevel || (touch.kind == kHitMoby && !rarovi_is_carrier(t, touch.moby_index)))
        t[slot].scene_state = 1;
    rarovi_bomb_hits(ctx, slot);
    // One state runs a tick, so a bomb caught by a carrier now is first moved with it on the next
    // tick.
    if (t[slot].state == rbomb_s::kFalling) rarovi_bomb_falling(ctx, slot);
    else if (t[slot].state == rbomb_s::kCarried) rarovi_bomb_carried(ctx, slot);
    if (t[slot].scene_state != 0) rarovi_bomb_explode(ctx, slot);
}

void rarovi_scene_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1) return;
    if (ctx.game.flow_mode != 2 || !ctx.game.pending_scene) return;
    // A copy for the tick: the effect may not change the scene's list.
    const PendingScene scene = *ctx.game.pending_scene;
    size_t actor = 0;
    switch (wrapping_cast<uint32_t>(scene.scene)) {
        case 1u: actor = 4; break;
        case 6u: actor = 1; break;
        case 2u:
        case 3u:
        case 4u: actor = 2; break;
        default: return;
    }
    // Scene 1 needs at least five actors; with fewer, nothing is added this tick.
    if (actor < scene.actors.size()) creature_motion_fx(ctx, scene.actors[actor]);
}

}  // namespace qz::game
