// The level-11 small units (see small.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/small.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dsmall_gate = dadurude_split_gate_pvar;
namespace dsmall_tilt = dadurude_tilt_platform_pvar;
namespace dsmall_shot = dadurude_shot_pvar;
namespace dsmall_plate = dadurude_stomp_plate_pvar;
namespace dsmall_spot = dadurude_height_checkpoint_pvar;

// A console word as a host float, the exponent-255 words flushed first.
float dadurude_small_h(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
// Host results pass back through here before they are stored, so the arithmetic between load and
// store runs in host floats.
Ps2Float dadurude_small_w(float v) { return Ps2Float::from_host(v); }
float dadurude_small_f32(const MobyArray& t, uint64_t row, uint64_t at) {
    return dadurude_small_h(pvar_read_word(t, row, at));
}
int32_t dadurude_small_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
// The sign is tested before the cast, because a negative index cast to uint64_t would turn into a
// huge number; -1, the "none" case, is refused here.
bool dadurude_small_valid(const MobyArray& t, int64_t index) {
    return index >= 0 && static_cast<uint64_t>(index) < t.records.size();
}

// The hero stands on the moby: a standing kind, this moby, not in the air.
bool dadurude_small_stood_on(const ServicesContext& ctx, uint64_t row) {
    return (ctx.hero.ground_hit_kind & 0xFFu) != 0 && ctx.hero.ground_hit_moby == row &&
           ctx.hero.airborne_frames == 0;
}

constexpr uint16_t kDadurudeSwitchClassA = 830;
constexpr uint16_t kDadurudeSwitchClassB = 615;
constexpr uint8_t kDadurudeSwitchBFired = 4;

// Runs once, in state 0. It raises the gate, spawns a second half that faces the other way, and
// leaves both halves waiting in state 1.
void dadurude_split_gate_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float size = dadurude_small_f32(t, row, dsmall_gate::kSizeFactor);
    // The lift scales with the gate's size, so a factor of 2 raises it 3.8. It must come before
    // the twin is filled in, because the twin copies the raised position.
    t[row].position.z = dadurude_small_w(dadurude_small_h(t[row].position.z) + 1.9f * size);
    const float g = ctx.classes.template_scale(kDadurudeSplitGateClass);
    const SlotSpawn s = spawn_moby(ctx, kDadurudeSplitGateClass);
    if (s.taken) {
        MobyRecord& twin = t[s.slot];
        const MobyRecord& gate = t[row];
        twin.always_active = 1;
        twin.spawn_mark = 64;
        twin.render_word = gate.render_word;
        twin.colour = gate.colour;
        twin.flags = gate.flags;
        twin.position = gate.position;
        twin.rotation = gate.rotation;
        // The half turn on x is the one difference in rotation between the halves. Opening moves
        // each half along a row of its own matrix, so this is what parts them.
        twin.rotation.x = dadurude_small_w(host::one_turn_wrap(dadurude_small_h(gate.rotation.x) + host::kPi));
        // The zeroed block gives the twin no travel and no speed to start from, and makes it large
        // enough to pass the size check in the update.
        twin.pvars.assign(dsmall_gate::kBlock, 0);
        // The twin watches the same trigger, travels the same distance and sets the same flag. The
        // size factor is left out because only the start step reads it.
        for (const uint64_t at : {dsmall_gate::kTrigger, dsmall_gate::kDistance, dsmall_gate::kFlag})
            pvar_write_u32(t, s.slot, at, pvar_read_u32(t, row, at));
        // Starting in state 1 skips the start step, which would raise the twin again and spawn yet
        // another half.
        twin.state = 1;
        twin.scale = dadurude_small_w(size * g);
        // Comes after the twin's position and scale are final.
        moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    }
    t[row].scale = dadurude_small_w(size * g);
    // Reached even when no slot was free; the gate then works as a single half.
    t[row].state = 1;
}

// A trigger index that is negative or past the table never fires, so such a gate stays shut.
bool dadurude_split_gate_fired(const MobyArray& t, int32_t trigger) {
    if (!dadurude_small_valid(t, trigger)) return false;
    const MobyRecord& s = t[static_cast<uint64_t>(trigger)];
    // The two switch classes report in different fields: one by any nonzero scene state, the other
    // by one exact state value.
    return (s.class_id == kDadurudeSwitchClassA && s.scene_state != 0) ||
           (s.class_id == kDadurudeSwitchClassB && s.state == kDadurudeSwitchBFired);
}

// One step of opening. Travel and speed live in the pvars between calls, and the position moves by
// this step's speed instead of being rebuilt from the travel.
void dadurude_split_gate_open(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float travelled = dadurude_small_f32(t, row, dsmall_gate::kTravelled);
    float speed = dadurude_small_f32(t, row, dsmall_gate::kSpeed);
    // Travel and speed go in and come out changed, so both are written back below. The limits are
    // 1/3600, 1/3600 and 1/30.
    seek_with_braking(dadurude_small_f32(t, row, dsmall_gate::kDistance), 0.00027777781f, 0.00027777781f, 0.033333335f,
                      travelled, speed);
    pvar_write_f32(t, row, dsmall_gate::kTravelled, dadurude_small_w(travelled));
    pvar_write_f32(t, row, dsmall_gate::kSpeed, dadurude_small_w(speed));
    MobyRecord& m = t[row];
    std::array<float, 4> r{};
    for (uint64_t i = 0; i < 4; ++i) at(r, i) = dadurude_small_h(at(m.matrix, 4 + i));
    const float len = host::sqrt_f32((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]);
    // A matrix row of zero length gives no direction and would divide by zero. Travel and speed
    // have already been stored by then.
    if (len == 0.0f) return;
    std::array<Ps2Float*, 4> lanes = {&m.position.x, &m.position.y, &m.position.z, &m.position.w};
    for (uint64_t i = 0; i < 4; ++i) {
        Ps2Float& lane = *at(lanes, i);
        // Dividing by the length takes any scale out of the matrix row, so the step is the speed
        // itself: a row of (0, 2, 0) at speed 0.03 lowers y by 0.03.
        lane = dadurude_small_w(dadurude_small_h(lane) - at(r, i) / len * speed);
    }
}

// Expects the shot to have been moved already: the ray runs from the old position to the one now
// in the record.
void dadurude_shot_hit_and_fade(ServicesContext& ctx, uint64_t row, const Ps2Vec& old, const Ps2Vec& velocity) {
    MobyArray& t = ctx.table;
    // The owner is stored as index plus one, so a stored 0 becomes -1, fails the validity test and
    // leaves no moby to skip.
    const int32_t owner = wrapping_sub(dadurude_small_i32(t, row, dsmall_shot::kOwner), 1);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.hit_kind = 0x10000;
    hit.strength = pvar_read_word(t, row, dsmall_shot::kHitAmount);
    hit.hit_value = wrapping_cast<int16_t>(t[row].class_id);
    hit.direction = velocity;
    hit.direction_present = 1;
    const bool skip = dadurude_small_valid(t, owner);
    // Testing the whole step instead of its end point keeps a fast shot from passing through
    // something thin. A valid owner is skipped, so the shot does not strike the moby that fired
    // it.
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, old, t[row].position,
                                                 0, skip ? 1 : 0, skip ? static_cast<uint64_t>(owner) : 0, hit);
    if (r.kind != kHitNone) {
        spawn_ricochet_sparks(ctx, t[row].position, velocity,
                              {dadurude_small_h(r.normal.x), dadurude_small_h(r.normal.y), dadurude_small_h(r.normal.z)});
        despawn_moby(ctx, row);
        return;
    }
    const int32_t flight = dadurude_small_i32(t, row, dsmall_shot::kFlight);
    // Full flight lasts until the count is down to 1. A count of 3 returns early twice (3 to 2, 2
    // to 1), and the third call begins the fade.
    if (flight > 1) {
        pvar_write_u32(t, row, dsmall_shot::kFlight, wrapping_cast<uint32_t>(flight - 1));
        return;
    }
    pvar_write_u32(t, row, dsmall_shot::kFlight, 0);
    // The fade shrinks by a constant ratio. From 1.0 it first drops below 0.02 on the 13th step,
    // at about 0.01995.
    const float fade = dadurude_small_f32(t, row, dsmall_shot::kFade) * 0.74f;
    pvar_write_f32(t, row, dsmall_shot::kFade, dadurude_small_w(fade));
    // Written as a negated test so that a NaN also ends the shot.
    if (!(fade >= 0.02f)) despawn_moby(ctx, row);
}

// Stomped on an earlier visit: the spawn id is in the map the stomp fills,
// or the level's destroyed set holds it.
bool dadurude_stomp_plate_used(const ServicesContext& ctx, uint64_t row) {
    const int16_t id = ctx.table[row].spawn_id;
    // An entry holding 0 does not count as used. The map is keyed by spawn id alone, the destroyed
    // set by level and id together.
    const auto it = ctx.game.respawn_ids.find(id);
    if (it != ctx.game.respawn_ids.end() && it->second != 0) return true;
    return ctx.game.destroyed_ids.contains({wrapping_cast<int32_t>(ctx.game.current_level), id});
}

// Only a linked plate records its stomp and looks it up again at start; others always start
// raised.
bool dadurude_stomp_plate_linked(const ServicesContext& ctx, uint64_t row) {
    return ctx.table[row].respawn_group != 255 && ctx.game.current_level == 11;
}

}  // namespace

// Runs for both halves, each with its own state. State 2 is never left: the gate goes on seeking
// its distance on every update.
void dadurude_split_gate_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dsmall_gate::kBlock) return;
    switch (t[row].state) {
        case 0:
            dadurude_split_gate_start(ctx, row);
            return;
        case 1: {
            if (!dadurude_split_gate_fired(t, dadurude_small_i32(t, row, dsmall_gate::kTrigger))) return;
            t[row].state = 2;
            // A negative sum would become a huge index when cast, so it sets no flag. Both halves
            // hold the same flag number and write the same 1.
            const int32_t flag = wrapping_add(kDadurudeSplitGateFlagBase, dadurude_small_i32(t, row, dsmall_gate::kFlag));
            if (flag >= 0) set_level_int(ctx, static_cast<uint64_t>(flag), 1);
            push_moby_event(ctx, 0, 0, row);
            return;
        }
        case 2:
            dadurude_split_gate_open(ctx, row);
            return;
        default:
            return;
    }
}

// A damped seesaw about y: the spin loses a little each update, a pull proportional to the tilt
// brings it back to level, and the hero's weight is added while he stands on it.
void dadurude_tilt_platform_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dsmall_tilt::kGrowBelow) pvar_extend(t, row, dsmall_tilt::kBlock);
    MobyRecord& m = t[row];
    // Kept before the turn, since the motion record at the end needs the rotation from both sides
    // of this step.
    const std::array<Ps2Float, 3> before = {m.rotation.x, m.rotation.y, m.rotation.z};
    pvar_write_u32(t, row, dsmall_tilt::kMotionPresent, 1);
    const float tilt = dadurude_small_h(m.rotation.y);
    const float spin = dadurude_small_f32(t, row, dsmall_tilt::kAngularSpeed);
    // With a tilt of 0.5 and no spin this gives about -0.0000154, a small turn back towards level.
    float g = (spin - 0.004848137f * spin) - 3.0864197e-5f * tilt;
    if (dadurude_small_stood_on(ctx, row)) {
        const float dx = dadurude_small_h(ctx.hero.position.x) - dadurude_small_h(m.position.x);
        const float dy = dadurude_small_h(ctx.hero.position.y) - dadurude_small_h(m.position.y);
        const float dz = dadurude_small_h(ctx.hero.position.z) - dadurude_small_h(m.position.z);
        // The hero's offset projected on the matrix's first row: its sign tells which side he
        // stands on, its size how much leverage he has.
        const float along = (dadurude_small_h(m.matrix[0]) * dx + dadurude_small_h(m.matrix[1]) * dy) +
                            dadurude_small_h(m.matrix[2]) * dz;
        float l = 5.4541546e-5f * along;
        // The load counts double when it opposes both the tilt and the current turning, that is,
        // when he stands on the raised side while it is still rising.
        if (g * l < 0.0f && tilt * l < 0.0f) l = l + l;
        // A fixed push is added in the load's direction, so even a step near the middle tips the
        // platform. At 2 units out the load is about 0.000109 and the sum 0.000133; dead centre
        // counts as positive.
        g = (g + l) + (l >= 0.0f ? 2.4240686e-5f : -2.4240686e-5f);
        // The limit is 40 degrees either way, tested on the tilt from before this step. The tilt
        // itself is not clamped.
        if ((tilt > 0.6981317f || tilt < -0.6981317f) && ctx.hero.state_kind < 2) hero_snapshot_set_slot0(ctx, 6, 1);
    }
    pvar_write_f32(t, row, dsmall_tilt::kAngularSpeed, dadurude_small_w(g));
    // The turn uses the speed just computed, not the one loaded at the top.
    t[row].rotation.y = dadurude_small_w(host::one_turn_wrap(tilt + g));
    const MobyRecord& after = t[row];
    trigger_record_store(t[row].pvars, dsmall_tilt::kMotion, {}, before, {after.rotation.x, after.rotation.y, after.rotation.z});
}

void dadurude_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dsmall_shot::kBlock) return;
    const Ps2Vec velocity = pvar_read_vec4(t, row, dsmall_shot::kVelocity);
    const float vx = dadurude_small_h(velocity.x), vy = dadurude_small_h(velocity.y), vz = dadurude_small_h(velocity.z),
                vw = dadurude_small_h(velocity.w);
    // The colour draw and the direction draw below share one seed, so swapping them would change
    // the random sequence.
    const uint32_t colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, dadurude_small_w(0.0f), dadurude_small_w(1.0f)),
                                          0x80802000u, 0x80808020u);
    Ps2Vec offset{};
    ps2_rand_direction(ctx.seed, dadurude_small_w(0.0f), dadurude_small_w(0.1f), offset);
    // Copied before the move, because the spark is placed from it and the hit test needs it as the
    // ray's start.
    const Ps2Vec old = t[row].position;
    const float px = dadurude_small_h(old.x), py = dadurude_small_h(old.y), pz = dadurude_small_h(old.z),
                pw = dadurude_small_h(old.w);
    const Ps2Vec spark = {dadurude_small_w(px + dadurude_small_h(offset.x)), dadurude_small_w(py + dadurude_small_h(offset.y)),
                          dadurude_small_w(pz + dadurude_small_h(offset.z)), old.w};
    const Ps2Vec half = {dadurude_small_w(0.5f * vx), dadurude_small_w(0.5f * vy), dadurude_small_w(0.5f * vz),
                         dadurude_small_w(0.5f * vw)};
    spawn_particle_type27(ctx, dadurude_small_w(21000.0f), spark, half, wrapping_cast<int32_t>(colour),
                          formats::ps2_scale_frames(ctx.game.frame_time_factor, 10));
    // The velocity is a step per update, added without frame time. The hit test below reads this
    // new position from the record.
    t[row].position = {dadurude_small_w(px + vx), dadurude_small_w(py + vy), dadurude_small_w(pz + vz),
                       dadurude_small_w(pw + vw)};
    dadurude_shot_hit_and_fade(ctx, row, old, velocity);
}

// Used both for a fresh stomp and to restore a used plate at start, so the event is pushed in both
// cases. The update does nothing in state 2, which keeps the plate from sinking twice.
void dadurude_stomp_plate_sink(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.state = 2;
    m.position.z = dadurude_small_w(dadurude_small_h(m.position.z) - 1.5f);
    push_moby_event(ctx, 0, 0, row);
}

void dadurude_stomp_plate_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dsmall_plate::kBlock) return;
    const bool linked = dadurude_stomp_plate_linked(ctx, row);
    if (t[row].state == 0) {
        ctx.game.stomp_plate_word = 0;
        t[row].pvars[dsmall_plate::kBits] |= 8u;
        if (linked && dadurude_stomp_plate_used(ctx, row))
            dadurude_stomp_plate_sink(ctx, row);
        else
            t[row].state = 1;
        return;
    }
    if (t[row].state != 1) return;
    // A missing inventory counts as not having the item.
    const bool item = ctx.inventory != nullptr && ctx.inventory->item_byte(3) != 0;
    if (dadurude_small_stood_on(ctx, row) && ctx.hero.state == 34 && item) {
        // Marking the spawn id is what lets a later start find the plate used and sink it at once.
        if (linked) moby_mark_spawn_id(ctx, row);
        dadurude_stomp_plate_sink(ctx, row);
    }
    // Still reached in the update that sinks the plate, so a hint can come with the stomp; later
    // updates return earlier.
    if (t[row].respawn_group == 255 || ctx.hero.state_kind > 1) return;
    const float dx = dadurude_small_h(t[row].position.x) - dadurude_small_h(ctx.hero.position.x);
    const float dy = dadurude_small_h(t[row].position.y) - dadurude_small_h(ctx.hero.position.y);
    // Height is ignored. Offsets of 3 and 2 give 3.61 and show a hint, 3 and 3 give 4.24 and do
    // not.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 4.0f)) return;
    if (item)
        trigger_help_hint(ctx, 108, 11009, 108);
    else
        repeat_help_hint(ctx, 113, 11010, 113);
}

void dadurude_height_checkpoint_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dsmall_spot::kBlock) return;
    const int32_t spot = dadurude_small_i32(t, row, dsmall_spot::kSpot);
    if (t[row].state == 0) {
        t[row].activation_distance = 255;
        t[row].state = 1;
        // A spot of -1 means there is no checkpoint to set, so the moby removes itself on its
        // first update.
        if (spot == -1) despawn_moby(ctx, row);
        return;
    }
    if (t[row].state != 1) return;
    const float z = dadurude_small_h(ctx.hero.position.z);
    // The hero must be strictly above the height; exactly on it does nothing.
    if (!(z > kDadurudeCheckpointHeight) || ctx.hero.state == 50) return;
    // The state stays 1, so the values are written again on every update while the hero remains
    // above.
    hero_snapshot_refresh(ctx).two_values = {1, wrapping_cast<int16_t>(spot)};
}

}  // namespace qz::game
