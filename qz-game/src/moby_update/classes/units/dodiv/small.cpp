/*
 * Holds six separate per-tick routines for small units, each working on one slot of ctx.table. The
 * slider, piston and float first grow their pvar block, then switch on the state byte; the heights
 * or positions they measure travel from are kept in that block. The prop and the barrier have no
 * such states: they check whether their spawn id is marked, then read the damage table to decide
 * whether to break. Random values come from the shared ctx.seed, so adding, dropping or reordering
 * a draw changes the ones after it.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/small.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dsl_pv = dodiv_slider_pvar;
namespace dsl_st = dodiv_slider_state;
namespace dps_pv = dodiv_piston_pvar;
namespace dps_st = dodiv_piston_state;
namespace dfl_pv = dodiv_float_pvar;
namespace dfl_st = dodiv_float_state;

constexpr Ps2Float dsm_c(float v) { return Ps2Float::from_host(v); }

// The prop's blast: no hits, far shells never (the hero is never 100000
// away), five sparks.
constexpr ExplosionRecord kDodivPropBlast{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 5, 3, 4, 1, -1, 1};
constexpr uint32_t kDodivPropKillFlag = 0x40000;
constexpr uint64_t kDodivPropSparedKind = 2;
constexpr uint32_t kDodivPropSound = 153;
constexpr uint16_t kDodivPropRenderWord = 255;

constexpr uint32_t kDodivBarrierBlastFlag = 0x20000;
constexpr uint64_t kDodivBarrierAttackerKind = 1;
constexpr uint16_t kDodivBarrierClassA = 172;
constexpr uint16_t kDodivBarrierClassB = 153;
constexpr Ps2Float kDodivBarrierFront = dsm_c(0.25f);
constexpr uint16_t kDodivBarrierRender = 128;

// At this step the 3.75 travel takes about 225 ticks; unlike the piston's, the step is not scaled
// by the frame time factor.
constexpr Ps2Float kDodivSliderStep = dsm_c(0.016666668f);
constexpr Ps2Float kDodivSliderTravel = dsm_c(3.75f);
constexpr uint32_t kDodivSliderLevel = 10;
constexpr uint64_t kDodivSliderByte = 80;
constexpr uint64_t kDodivSliderBytes = 128;

constexpr float kDodivFloatBobHeight = 0.1f;
constexpr Ps2Float kDodivFloatBobStep = dsm_c(0.026179941f);
constexpr Ps2Float kDodivFloatBobStepSpread = dsm_c(0.0023271057f);
constexpr float kDodivFloatTilt = 0.04712389f;
constexpr float kDodivFloatTiltStep = 0.0058177644f;
constexpr float kDodivFloatTiltTurn = 0.00872664712f;
// Sinking gains this much speed a tick, so from rest the fastest sink is reached after about 60
// ticks. The rise pull is half as strong and needs about 120.
constexpr Ps2Float kDodivFloatSinkPull = dsm_c(0.0005555556f);
constexpr Ps2Float kDodivFloatSinkFastest = dsm_c(-0.033333335f);
constexpr Ps2Float kDodivFloatRisePull = dsm_c(0.0002777778f);
constexpr Ps2Float kDodivFloatRiseFastest = dsm_c(0.033333335f);
// Twice the braking rate, so speed * speed / span is the distance needed to stop. At the fastest
// rise, 0.0333, that is 0.00111 / 0.00111, or 1.0 unit.
constexpr Ps2Float kDodivFloatBrakeSpan = dsm_c(0.0011111113f);
constexpr uint32_t kDodivFloatSound = 1117;
constexpr int32_t kDodivFloatCreakLeast = 40;
constexpr uint32_t kDodivFloatCreakSpread = 21;

constexpr uint32_t kDodivSceneFlowMode = 2;

constexpr Ps2Float kDodivPistonTravel = dsm_c(1.5f);
constexpr int32_t kDodivPistonTicks = 45;
constexpr int32_t kDodivPistonRest = 120;
constexpr uint32_t kDodivPistonSound = 1033;

// Whether the blast of `attacker` comes from the barrier's front: the
// barrier lies more than 0.25 ahead of it along the barrier's row 0.
bool dodiv_barrier_from_front(const MobyRecord& barrier, const MobyRecord& attacker) {
    const Ps2Float dx = barrier.position.x - attacker.position.x;
    const Ps2Float dy = barrier.position.y - attacker.position.y;
    const Ps2Float dz = barrier.position.z - attacker.position.z;
    const auto& r = barrier.matrix;
    // The sign matters, not just the distance: with row 0 at (1, 0, 0) and the barrier at x 10, an
    // attacker at x 9 gives 1 and passes, while one at x 11 gives -1 and fails.
    return dx * r[0] + dy * r[1] + dz * r[2] > kDodivBarrierFront;
}

// The row of the prop's world matrix as a vector (its w the row's fourth word).
Ps2Vec dodiv_prop_axis(const MobyRecord& m, uint64_t row) {
    const uint64_t k = 4 * row;
    return {m.matrix[k], m.matrix[k + 1], m.matrix[k + 2], m.matrix[k + 3]};
}

// These helpers carry w through the arithmetic like the other words, so a caller that needs the
// moby's own w has to put it back itself.
Ps2Vec dodiv_prop_scaled(const Ps2Vec& v, Ps2Float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }
Ps2Vec dodiv_prop_sum(const Ps2Vec& a, const Ps2Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
std::array<float, 4> dodiv_prop_host(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }

// One piece of debris: thrown from a random spot of the prop's side plane
// (offset u row 1 + v row 2 - row 0) outward along that offset.
void dodiv_prop_debris(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    // The draws run in a fixed order, u, v, speed and then the piece's own values, all from the
    // shared seed; evaluating them in another order would give different debris.
    const Ps2Float u = ps2_rand_float(ctx.seed, dsm_c(-3.0f), dsm_c(3.0f));
    const Ps2Float v = ps2_rand_float(ctx.seed, dsm_c(-3.0f), dsm_c(3.0f));
    const Ps2Float speed = ps2_rand_float(ctx.seed, dsm_c(5.0f), dsm_c(10.0f));
    const Ps2Vec a0 = dodiv_prop_axis(m, 0);
    const Ps2Vec a1 = dodiv_prop_axis(m, 1);
    const Ps2Vec a2 = dodiv_prop_axis(m, 2);
    const Ps2Vec uv = dodiv_prop_sum(dodiv_prop_scaled(a1, u), dodiv_prop_scaled(a2, v));
    const Ps2Vec d{uv.x - a0.x, uv.y - a0.y, uv.z - a0.z, uv.w - a0.w};
    const Ps2Float length = ps2_sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Speed is drawn per second and the factor 1/60 makes it per tick: 6 becomes 0.1 along the
    // unit offset. A zero offset has no direction, so the piece gets no velocity instead of a
    // division by zero.
    const Ps2Vec velocity =
        length.is_zero() ? Ps2Vec{} : dodiv_prop_scaled(d, speed * dsm_c(0.016666668f) / length);
    const Ps2Vec start = dodiv_prop_sum(m.position, d);
    (void)rand_next(ctx.seed);
    // The draw thrown away just above still advances the seed; without it, scale and the later
    // values would come from different random numbers.
    DebrisSpin piece;
    piece.scale = ps2_rand_float(ctx.seed, dsm_c(0.5f), dsm_c(1.0f)).to_host();
    // Gives 60 to 120, both ends included, since the remainder runs from 0 to 60.
    piece.value = static_cast<int32_t>(60 + rand_field15(rand_next(ctx.seed)) % 61);
    piece.gravity = ps2_rand_float(ctx.seed, dsm_c(2.0f), dsm_c(3.0f)).to_host();
    // Set to 1 only when both masked bits are clear, which is one of their four patterns.
    piece.extra = (rand_next(ctx.seed) & 0x30000u) == 0 ? 1 : 0;
    piece.spin = 1.0f;
    piece.life_seconds = 3.0f;
    piece.position = dodiv_prop_host(start);
    piece.velocity = dodiv_prop_host(velocity);
    piece.class_id = kDodivPropDebrisClass;
    (void)spawn_debris_spin(ctx, piece);
}

// Everything that reads the slot's record, from the blasts and the debris to the two rest props
// that copy its heading and colour, has to come before the despawn at the end.
void dodiv_prop_break(ServicesContext& ctx, uint64_t slot) {
    explode_at(ctx, kDodivPropBlast, slot, ctx.table[slot].position, 0);
    moby_play_sound(ctx, kDodivPropSound, 0, slot);
    for (int i = 0; i < kDodivPropDebrisCount; ++i) dodiv_prop_debris(ctx, slot);
    const MobyRecord& m = ctx.table[slot];
    // Second blast point, offset from the prop's position along its own three matrix rows, so it
    // turns with the prop. The sum also mixes the rows' fourth words into w, which is why the call
    // below takes w from the position.
    const Ps2Vec top = dodiv_prop_sum(
        dodiv_prop_sum(dodiv_prop_sum(m.position, dodiv_prop_scaled(dodiv_prop_axis(m, 0), dsm_c(2.86f))),
                       dodiv_prop_scaled(dodiv_prop_axis(m, 1), dsm_c(1.57f))),
        dodiv_prop_scaled(dodiv_prop_axis(m, 2), dsm_c(1.831f)));
    explode_at(ctx, kDodivPropBlast, slot, {top.x, top.y, top.z, m.position.w}, 0);
    (void)dodiv_small_spawn_prop(ctx, slot, kDodivPropRestClassA);
    (void)dodiv_small_spawn_prop(ctx, slot, kDodivPropRestClassB);
    moby_mark_destroyed(ctx, slot);
    despawn_moby(ctx, slot);
}

// Counts the wait down and leaves on the call that finds it at 1 or less. A wait of 3 goes to 2,
// then 1, and the third call plays the sound and sets the next state; movement starts on the call
// after that. A zero or negative wait leaves at once.
void dodiv_piston_rest(ServicesContext& ctx, uint64_t slot, uint8_t next) {
    MobyArray& t = ctx.table;
    const int32_t wait = wrapping_cast<int32_t>(pvar_read_u32(t, slot, dps_pv::kWait));
    if (wait > 1) {
        pvar_write_u32(t, slot, dps_pv::kWait, wrapping_cast<uint32_t>(wait - 1));
        return;
    }
    pvar_write_u32(t, slot, dps_pv::kWait, 0);
    moby_play_sound(ctx, kDodivPistonSound, 0, slot);
    t[slot].state = next;
}

// Ends a stroke at either end. The last step may overshoot, so z is set to the exact end height,
// which keeps errors from building up over many cycles. The rest of 120 ticks is scaled by the
// frame time factor, as the stroke is.
void dodiv_piston_arrive(ServicesContext& ctx, uint64_t slot, Ps2Float z, uint8_t next) {
    MobyArray& t = ctx.table;
    t[slot].position.z = z;
    const int32_t wait = formats::ps2_scale_frames(ctx.game.frame_time_factor, kDodivPistonRest);
    pvar_write_u32(t, slot, dps_pv::kWait, wrapping_cast<uint32_t>(wait));
    t[slot].state = next;
}

int32_t dodiv_float_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

void dodiv_float_place(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_write_f32(t, slot, dfl_pv::kFixedF32, dsm_c(0.0f));
    pvar_write_u16(t, slot, dfl_pv::kFixedU16, 0);
    pvar_write_u8(t, slot, dfl_pv::kFixedByte, 4);
    pvar_write_u16(t, slot, dfl_pv::kFixedU16b, 5);
    // Must be taken before the first bob moves the platform, because the return later climbs back
    // to exactly this height.
    pvar_write_f32(t, slot, dfl_pv::kRest, t[slot].position.z);
    // Random phases and a slightly varied bob step keep several platforms from moving in unison.
    // At the middle step of 0.02618 a full turn of the phase takes about 240 ticks.
    pvar_write_f32(t, slot, dfl_pv::kBobPhase, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, slot, dfl_pv::kTiltPhase, ps2_rand_angle(ctx.seed));
    pvar_write_f32(t, slot, dfl_pv::kTiltDirection, ps2_rand_angle(ctx.seed));
    const Ps2Float spread = ps2_rand_signed(ctx.seed, dsm_c(0.0f), kDodivFloatBobStepSpread);
    pvar_write_f32(t, slot, dfl_pv::kBobStep, kDodivFloatBobStep + spread);
    t[slot].state = dfl_st::kFloating;
}

void dodiv_float_bob(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Cleared on each floating tick so that a later sink starts from rest and not from the speed
    // left by the last return.
    pvar_write_f32(t, slot, dfl_pv::kSpeed, dsm_c(0.0f));
    const float step = pvar_read_word(t, slot, dfl_pv::kBobStep).to_host();
    moby_bob_z(ctx, slot, kDodivFloatBobHeight, step, dfl_pv::kBobPhase, dfl_pv::kBobLast);
    moby_wobble_tilt(ctx, slot, kDodivFloatTilt, kDodivFloatTiltStep, kDodivFloatTiltTurn, dfl_pv::kTiltPhase,
                     dfl_pv::kTiltDirection);
}

// Downward speed is negative, so the pull is subtracted and the limit is a lower bound. When the
// hero has stepped off, this tick still sinks once more, then hands over to dodiv_float_return
// with the speed kept, so the turn upward is gradual.
void dodiv_float_sink(ServicesContext& ctx, uint64_t slot, bool ridden) {
    MobyArray& t = ctx.table;
    Ps2Float speed = pvar_read_word(t, slot, dfl_pv::kSpeed) - kDodivFloatSinkPull;
    if (speed < kDodivFloatSinkFastest) speed = kDodivFloatSinkFastest;
    pvar_write_f32(t, slot, dfl_pv::kSpeed, speed);
    t[slot].position.z = t[slot].position.z + speed;
    if (!ridden) t[slot].state = dfl_st::kReturning;
    // The countdown itself runs in dodiv_float_update. Once it is at zero the creak sounds and a
    // new wait of 40 to 60 ticks is drawn, so a long ride creaks at uneven intervals.
    if (dodiv_float_i32(t, slot, dfl_pv::kCreak) > 0) return;
    moby_play_sound(ctx, kDodivFloatSound, 0, slot);
    const int32_t wait = kDodivFloatCreakLeast +
                         static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % kDodivFloatCreakSpread);
    pvar_write_u32(t, slot, dfl_pv::kCreak, wrapping_cast<uint32_t>(wait));
}

// Back up to the rest height: pulled up until the rest of the way is what
// the speed needs to brake to a stop, then braked so as to stop there.
void dodiv_float_return(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const Ps2Float rest = pvar_read_word(t, slot, dfl_pv::kRest);
    Ps2Float speed = pvar_read_word(t, slot, dfl_pv::kSpeed);
    const Ps2Float gap = rest - t[slot].position.z;
    const Ps2Float zero = dsm_c(0.0f);
    // A platform still moving down is pulled up whatever the gap. At speed 0.0333 the stopping
    // distance is 1.0, so a gap of 2 keeps the pull and a gap of 0.5 goes to the brake.
    if (speed < zero || gap > speed * speed / kDodivFloatBrakeSpan) {
        speed = speed + kDodivFloatRisePull;
        if (speed > kDodivFloatRiseFastest) speed = kDodivFloatRiseFastest;
    } else if (gap > zero) {
        // Takes off the constant slowing that would stop it right at the rest height: speed 0.0333
        // with a gap of 0.5 loses 0.00111 and becomes about 0.0322. The branch's test keeps the
        // divisor above zero. Should the speed reach zero short of the goal, the next tick pulls
        // again.
        speed = speed - speed * speed / (dsm_c(2.0f) * gap);
        if (speed < zero) speed = zero;
    }
    pvar_write_f32(t, slot, dfl_pv::kSpeed, speed);
    t[slot].position.z = t[slot].position.z + speed;
    // Reaching or passing the rest height ends the return at any speed; z is set to the stored
    // height so the bob starts again from there.
    if (t[slot].position.z >= rest) {
        t[slot].position.z = rest;
        t[slot].state = dfl_st::kFloating;
    }
}

// The actor whose motion glow a scene step shows; none for the other steps.
std::optional<uint64_t> dodiv_scene_fx_actor(int32_t step) {
    // The results are zero-based indexes into the scene's actor list and may lie past its end, so
    // the caller checks them against the size.
    switch (step) {
        case 3: return 1;
        case 5:
        case 6: return 2;
        case 7: return 3;
        default: return std::nullopt;
    }
}

}  // namespace

SlotSpawn dodiv_small_spawn_prop(ServicesContext& ctx, uint64_t source, uint16_t class_id) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return s;
    // References into the table are taken only after the spawn, so nothing it does to the table
    // can leave them stale.
    MobyArray& t = ctx.table;
    const MobyRecord& from = t[source];
    MobyRecord& n = t[s.slot];
    n.activation_distance = 255;
    n.always_active = 1;
    n.spawn_mark = kDodivPropRenderWord;
    n.rotation.x = dsm_c(0.0f);
    n.rotation.y = dsm_c(0.0f);
    n.rotation.z = from.rotation.z;
    n.render_word = from.render_word;
    n.colour = from.colour;
    n.position = {from.position.x, from.position.y, dsm_c(kDodivPropRestHeight), from.position.w};
    // Comes after the position is written, so the grid entry is made for the final place and not
    // for the one the spawn gave.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return s;
}

void dodiv_small_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // A marked prop is swapped for its rest props straight away, with no blast, sound or debris.
    if (moby_spawn_id_marked(ctx.game, t, slot)) {
        (void)dodiv_small_spawn_prop(ctx, slot, kDodivPropRestClassA);
        (void)dodiv_small_spawn_prop(ctx, slot, kDodivPropRestClassB);
        despawn_moby(ctx, slot);
        return;
    }
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, slot);
    if (!entry) return;
    const DamageRecord& hit = ctx.game.damage_table.records[*entry];
    // A hit without the kill bit is dismissed by resetting damage_slot to 255, and the prop stays
    // whole.
    if ((wrapping_cast<uint32_t>(hit.hit_kind) & kDodivPropKillFlag) == 0) {
        t[slot].damage_slot = 255;
        return;
    }
    if (hit.source_kind == kDodivPropSparedKind) return;
    dodiv_prop_break(ctx, slot);
}

// Walks all damage records instead of one current entry, so a hit that does not count cannot hide
// one that does. Records for other targets, without the blast bit or from another source kind are
// passed over unchanged.
void dodiv_small_barrier_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (moby_spawn_id_marked(ctx.game, t, slot)) {
        despawn_moby(ctx, slot);
        return;
    }
    t[slot].spawn_mark = kDodivBarrierRender;
    for (DamageRecord& r : ctx.game.damage_table.records) {
        if (r.target != slot) continue;
        if ((wrapping_cast<uint32_t>(r.hit_kind) & kDodivBarrierBlastFlag) == 0) continue;
        if (r.source_kind != kDodivBarrierAttackerKind) continue;
        // An attacker index outside the table names no moby of the two classes.
        if (r.source < t.size()) {
            const MobyRecord& attacker = t[r.source];
            const bool blast = attacker.class_id == kDodivBarrierClassA || attacker.class_id == kDodivBarrierClassB;
            if (blast && dodiv_barrier_from_front(t[slot], attacker)) {
                moby_mark_destroyed(ctx, slot);
                despawn_moby(ctx, slot);
                // Leaves at once, since the slot has just been despawned and must not be tested
                // against the remaining records.
                return;
            }
        }
        // A blast that failed the class or front test is retargeted to the largest index, which
        // matches no slot, so the next tick does not examine it again.
        r.target = wrapping_cast<uint64_t>(int64_t{-1});
    }
}

void dodiv_slider_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dsl_pv::kBlock);
    MobyArray& t = ctx.table;
    switch (t[slot].state) {
        case dsl_st::kWaiting:
            // Stored again on each waiting tick, so the slide is measured from wherever the panel
            // stood when the mark was found. Sliding itself begins one tick later.
            pvar_write_vec4(t, slot, dsl_pv::kStart, t[slot].position);
            if (moby_spawn_id_marked(ctx.game, t, slot)) t[slot].state = dsl_st::kSliding;
            break;
        case dsl_st::kSliding: {
            MobyRecord& me = t[slot];
            // The slide runs towards lower y: a start of 10 ends at 6.25. The last step may go
            // slightly past; the open state then sets the exact end.
            const Ps2Float end = pvar_read_vec4(t, slot, dsl_pv::kStart).y - kDodivSliderTravel;
            me.position.y = me.position.y - kDodivSliderStep;
            if (me.position.y <= end) {
                GameState& g = ctx.game;
                // The sum is cut to a byte, so a group of 255 would store 1.
                g.pending_respawn_ids[me.spawn_id] = wrapping_cast<uint8_t>(me.respawn_group + 2);
                me.state = dsl_st::kOpen;
                if (g.current_level == kDodivSliderLevel) {
                    // The byte list may be shorter than the index needs; it is grown with zeros
                    // first, and a list already long enough keeps its size.
                    if (g.level_bytes.size() < kDodivSliderBytes) g.level_bytes.resize(kDodivSliderBytes, 0);
                    set_level_byte(g, kDodivSliderByte, 1);
                }
            }
            break;
        }
        case dsl_st::kOpen:
            // Written again on each tick, so the open panel is held at this y even if something
            // else moves it.
            t[slot].position.y = pvar_read_vec4(t, slot, dsl_pv::kStart).y - kDodivSliderTravel;
            break;
        default: break;
    }
}

void dodiv_piston_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dps_pv::kBlock);
    MobyArray& t = ctx.table;
    // Ticks and step are worked out anew on each call, so a change of the frame time factor takes
    // effect in mid-stroke. With 45 ticks the step is 1.5 / 45, about 0.0333.
    const int32_t ticks = formats::ps2_scale_frames(ctx.game.frame_time_factor, kDodivPistonTicks);
    const Ps2Float step = kDodivPistonTravel / formats::ps2_int_to_float(ticks);
    switch (t[slot].state) {
        case dps_st::kPlaced:
            pvar_write_f32(t, slot, dps_pv::kFixedF32, dsm_c(0.0f));
            pvar_write_u16(t, slot, dps_pv::kFixedU16, 0);
            pvar_write_u8(t, slot, dps_pv::kFixedByte, 4);
            pvar_write_u16(t, slot, dps_pv::kFixedU16b, 5);
            // The place where it was set down becomes the low end; both ends are derived from this
            // stored value, never from the current height.
            pvar_write_vec4(t, slot, dps_pv::kStart, t[slot].position);
            t[slot].state = dps_st::kRising;
            break;
        case dps_st::kRising: {
            const Ps2Float top = pvar_read_vec4(t, slot, dps_pv::kStart).z + kDodivPistonTravel;
            t[slot].position.z = t[slot].position.z + step;
            if (t[slot].position.z >= top) dodiv_piston_arrive(ctx, slot, top, dps_st::kRestingHigh);
            break;
        }
        case dps_st::kSinking: {
            const Ps2Float bottom = pvar_read_vec4(t, slot, dps_pv::kStart).z;
            t[slot].position.z = t[slot].position.z - step;
            if (t[slot].position.z <= bottom) dodiv_piston_arrive(ctx, slot, bottom, dps_st::kRestingLow);
            break;
        }
        // The states form a loop: rising, resting high, sinking, resting low, rising. The sound
        // belongs to leaving a rest, so the first rise after set-up is silent.
        case dps_st::kRestingHigh: dodiv_piston_rest(ctx, slot, dps_st::kSinking); break;
        case dps_st::kRestingLow: dodiv_piston_rest(ctx, slot, dps_st::kRising); break;
        default: break;
    }
}

void dodiv_float_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dfl_pv::kBlock);
    MobyArray& t = ctx.table;
    // Position and rotation are saved before any state moves the platform; the record written at
    // the end is the difference from these.
    const Ps2Vec from = t[slot].position;
    const std::array<Ps2Float, 3> turned_from{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};
    const int32_t creak = dodiv_float_i32(t, slot, dfl_pv::kCreak);
    // Counts down in every state, so stepping off and on again does not bring the next creak
    // forward.
    if (creak > 0) pvar_write_u32(t, slot, dfl_pv::kCreak, wrapping_cast<uint32_t>(creak - 1));
    const bool ridden = path_platform_ridden(ctx.hero, slot);
    // Riding overrides the stored state before the switch, so a platform that is floating or on
    // its way back starts to sink in this same tick.
    if (ridden) t[slot].state = dfl_st::kSinking;
    switch (t[slot].state) {
        case dfl_st::kPlaced:
            dodiv_float_place(ctx, slot);
            dodiv_float_bob(ctx, slot);
            break;
        case dfl_st::kFloating: dodiv_float_bob(ctx, slot); break;
        case dfl_st::kSinking: dodiv_float_sink(ctx, slot, ridden); break;
        case dfl_st::kReturning: dodiv_float_return(ctx, slot); break;
        default: break;
    }
    MobyRecord& m = t[slot];
    const Ps2Vec& to = m.position;
    // Has to follow the switch so that it holds this tick's movement: a sink from z 10 to 9.97
    // stores a move of -0.03. It is written in each state, giving a zero move when the platform
    // stayed still.
    trigger_record_store(m.pvars, dfl_pv::kMotion, {to.x - from.x, to.y - from.y, to.z - from.z, to.w - from.w},
                         turned_from, {m.rotation.x, m.rotation.y, m.rotation.z});
}

void dodiv_scene_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.activation_distance = 255;
        m.state = 1;
        return;
    }
    // The pending scene is tested last and is known to exist in the lines below, which read
    // through it.
    if (m.state != 1 || ctx.game.flow_mode != kDodivSceneFlowMode || !ctx.game.pending_scene) return;
    // A copy of the actors: the effect may not touch the scene's own list.
    const std::vector<SceneActor> actors = ctx.game.pending_scene->actors;
    const std::optional<uint64_t> pick = dodiv_scene_fx_actor(wrapping_cast<int32_t>(ctx.game.pending_scene->scene));
    // Steps without an actor, and scenes with too few actors, simply show no glow: step 7 needs
    // index 3 and so at least four actors.
    if (pick && *pick < actors.size()) creature_motion_fx(ctx, actors[*pick]);
}

}  // namespace qz::game
