/*
 * Runs a held item that draws mobys in, keeps them in slots and shoots them out again.
 * suck_cannon_update is the step for each tick: it refreshes the held slots first, because their
 * count steers the modes, then acts on held_item_mode: 0 reset, 1 empty, 2 winding up, 3 sucking,
 * 4 loaded, 5 firing. While sucking it advances the vortex and then passes the moby rows to
 * suck_capture_candidates, which works down through suck_capture and suck_pull to
 * creature_suck_step. These share the capture record in each moby's pvars and the slots and counts
 * in held_enemies.
 */
#include "qz-game/src/hero/suck_vortex/dora_dezeri.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hits.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero/items/item_closures.hpp"

namespace qz::game {

namespace {

using DV = VortexVec;
namespace cf = capture_field;
namespace cs = capture_state_value;

constexpr float kDzPi = 3.14159265f;
constexpr float kDzTwoPi = 6.28318531f;
// The cone limits are squares of radians because they are compared with squared angle differences,
// which needs no sign handling: 12 degrees is 0.2094 radians, squared 0.04386.
constexpr float kDzWideCone = 3.6858706f;    // 110 degrees, squared
constexpr float kDzNarrowCone = 0.043864909f;  // 12 degrees, squared
constexpr uint64_t kDzSoundSlot = 4;
constexpr uint32_t kDzPickupKind = 19;

// The smallest angle between two headings, 0 to pi, for finite input. For 3 and -3 the difference
// 6 folds to |6 - 6.2832| = 0.2832.
float dz_off(float a, float b) {
    float d = std::fabs(a - b);
    while (d > kDzPi) d = std::fabs(d - kDzTwoPi);
    return d;
}

// Counts a signed timer down: whether it had run out (0 or 1).
bool dz_count_down(int32_t& t) {
    // The call that takes the timer from 1 to 0 already answers true, so a timer set to 10 runs
    // out on the tenth call. A zero timer keeps answering true; a negative one answers false once
    // and becomes 0.
    const bool expired = t == 0 || t == 1;
    if (t != 0) t = t > 0 ? t - 1 : 0;
    return expired;
}

// Writes the raw bits low byte first, whatever the host's byte order.
void dz_put_f32(std::array<uint8_t, 64>& block, size_t offset, Ps2Float v) {
    for (size_t i = 0; i < 4; ++i) qz::at(block, offset + i) = static_cast<uint8_t>(v.bits >> (8 * i));
}

bool dz_gone(const MobyRecord& m) { return moby_state::is_removed(m.state); }

// The first free slot, 0..4 then 5..9 with the extra slots.
std::optional<size_t> dz_free_slot(const HeldEnemyState& held) {
    // A slot holds a moby row plus one, so row 0 can be told from a free slot. Slots 5 to 9 are
    // looked at only with the extra slots.
    const size_t n = held.extra_slots != 0 ? 10 : 5;
    for (size_t i = 0; i < n; ++i)
        if (qz::at(held.slots, i) == 0) return i;
    return std::nullopt;
}

// Five, or ten with the extra slots; it must agree with the number of slots dz_free_slot searches.
uint32_t dz_capacity(const HeldEnemyState& held) { return 5u * (held.extra_slots != 0 ? 1u : 0u) + 5u; }

}  // namespace

// Phases 0, 1, 5 and 12 allow sucking in any state, 2 and 4 in any state but 60. Other phases stop
// it.
bool suck_phase_ok(const HeroRecord& hero) {
    const uint32_t p = hero.state_phase;
    if (p == 0 || p == 1 || p == 5 || p == 12) return true;
    return (p == 2 || p == 4) && hero.state != 60;
}

// Moves one creature's capture record a step along and tells how far it is: 0 not capturable, 1
// being pulled, 2 ready or being drawn in, 3 stored. Progress is only read and reset here, never
// advanced.
uint32_t creature_suck_step(ServicesContext& ctx, uint64_t row, const VortexVec& origin) {
    const std::optional<uint64_t> rec = capture_record_offset(ctx, row);
    if (!rec) return 0;
    const uint64_t r = *rec;
    const uint16_t state = pvar_read_u16(ctx.table, row, r + cf::kState);
    if (state == cs::kExempt) return 0;
    // The mouth and the pull word are refreshed on each call before the state is looked at, so the
    // record follows a moving muzzle. The pull word is the owner plus one, leaving 0 to mean that
    // nothing is pulling.
    pvar_write_vec4(ctx.table, row, r + cf::kMouth, {hv::word(origin[0]), hv::word(origin[1]), hv::word(origin[2]), ps2::kOne});
    const HeldEnemyState& held = ctx.game.held_enemies;
    pvar_write_u32(ctx.table, row, r + cf::kPullWord, held.active != 0 ? narrow<uint32_t>(held.owner + 1) : 0u);
    const float progress = pvar_read_word(ctx.table, row, r + cf::kProgress).to_host();
    const auto play = [&](uint32_t phase) {
        moby_play_anim_if_new(ctx, row, capture_anim(ctx, row, phase), 0, creature_host::scaled_frames(ctx, 10));
    };
    switch (state) {
        case cs::kFree:
            play(capture_phase::kPulled);
            pvar_write_u16(ctx.table, row, r + cf::kState, cs::kPulled);
            pvar_write_f32(ctx.table, row, r + cf::kProgress, ps2::kZero);
            return 1;
        case cs::kPulled:
            // A pulled creature stays here until its progress reaches 1, and is then marked lifted
            // while still answering 1. The answer 2 comes from a later call at the earliest.
            if (progress < 1.0f) {
                play(capture_phase::kPulled);
                return 1;
            }
            pvar_write_u16(ctx.table, row, r + cf::kState, cs::kLifted);
            return 1;
        case cs::kLifted: return progress < 1.0f ? 1 : 2;
        case cs::kDrawnIn: return 2;
        case cs::kStored: return 3;
        // A record in a state not listed above goes straight to drawn in. Its start distance is
        // taken from held.mouth, and no slot is reserved in this branch.
        default: {
            play(capture_phase::kDrawnIn);
            pvar_write_u16(ctx.table, row, r + cf::kState, cs::kDrawnIn);
            pvar_write_f32(ctx.table, row, r + cf::kProgress, ps2::kZero);
            ctx.table[row].anim.speed = ps2::kOne;
            const DV at = hv::point(ctx.table[row].position);
            const DV mouth = hv::point(held.mouth);
            pvar_write_f32(ctx.table, row, r + cf::kStartDistance, hv::word(hv::length(hv::sub(at, mouth))));
            return 2;
        }
    }
}

// Adds the rules of the creature's profile to the capture step. The profile follows one of three
// ways: a list of allowed states, a saved state to return to, or a plain pull with an optional
// class rule.
uint32_t suck_pull(ServicesContext& ctx, uint64_t row, const VortexVec& origin) {
    const CaptureProfile* profile = capture_profile(ctx, row);
    if (profile == nullptr) return 0;
    MobyRecord& m = ctx.table[row];
    // Tested before creature_suck_step, so a variant 2 creature in these states keeps its capture
    // record untouched.
    if (profile->variant == 2 && (m.state == 9 || m.state == 11 || m.state == 13)) return 0;
    const uint32_t r = creature_suck_step(ctx, row, origin);
    if (r > 0) {
        if (!profile->allowed_states.empty()) {
            const auto& allowed = profile->allowed_states;
            // The held state is accepted as well as the listed ones; otherwise a creature would
            // drop out on the call after it was first held.
            if (m.state != profile->held_state && std::find(allowed.begin(), allowed.end(), m.state) == allowed.end())
                return 0;
            capture_set_held(ctx, row, *profile, r);
            return r;
        }
        if (profile->restore_saved) {
            // Taken only in the held state or the one before it, and ready at once.
            if (m.state == profile->held_state) return 2;
            // With held_state 8, a creature in state 7 is taken: 7 is saved in scene_state and the
            // state becomes 8. From state 5 it is turned down and its record set back to free,
            // undoing the step made above.
            if (m.state + 1 != profile->held_state) {
                if (const std::optional<uint64_t> rec = capture_record_offset(ctx, row))
                    pvar_write_u16(ctx.table, row, *rec + cf::kState, cs::kFree);
                return 0;
            }
            m.scene_state = m.state;
            m.state = profile->held_state;
            return 2;
        }
        // The class rule only decides whether the held state is set; the result is returned either
        // way.
        if (profile->required_class && m.class_id == *profile->required_class && m.state != profile->blocked_state)
            capture_set_held(ctx, row, *profile, r);
        return r;
    }
    // The pull has ended with the creature still in its held state, so the held handling is told
    // with a result of 0.
    if (m.state == profile->held_state) capture_set_held(ctx, row, *profile, 0);
    return 0;
}

// Pulls one creature and, when it is ready, starts drawing it in with a slot of its own. Returns
// the pull result and the squared distance to the origin.
std::pair<uint32_t, float> suck_capture(ServicesContext& ctx, uint64_t row, const VortexVec& origin) {
    const uint32_t result = suck_pull(ctx, row, origin);
    const DV d = hv::sub(hv::point(ctx.table[row].position), origin);
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const std::optional<uint64_t> rec = capture_record_offset(ctx, row);
    HeldEnemyState& held = ctx.game.held_enemies;
    // Creatures on their way in count against the capacity too. With room for 5, 3 held and 2
    // incoming, 5 < 5 fails and the creature stays as it is. A record already drawn in is skipped,
    // so its slot and count are not taken twice.
    if (rec && result == 2 && pvar_read_u16(ctx.table, row, *rec + cf::kState) != cs::kDrawnIn &&
        held.incoming_count + held.held_count < dz_capacity(held)) {
        moby_play_anim_if_new(ctx, row, capture_anim(ctx, row, capture_phase::kDrawnIn), 0,
                              creature_host::scaled_frames(ctx, 10));
        pvar_write_u16(ctx.table, row, *rec + cf::kState, cs::kDrawnIn);
        pvar_write_f32(ctx.table, row, *rec + cf::kProgress, ps2::kZero);
        ctx.table[row].anim.speed = ps2::kOne;
        pvar_write_f32(ctx.table, row, *rec + cf::kStartDistance, hv::word(host::sqrt_f32(squared)));
        if (const std::optional<size_t> slot = dz_free_slot(held)) {
            // Both sides are linked here: the slot names the row plus one, the record names the
            // slot, and incoming_count keeps the place booked.
            qz::at(held.slots, *slot) = narrow<int32_t>(row + 1);
            pvar_write_u16(ctx.table, row, *rec + cf::kSlot, narrow<uint16_t>(*slot));
            held.incoming_count += 1;
        }
    }
    return {result, squared};
}

// Lets the vortex pick up or hit loose objects that are not captured. Returns 1 when the object
// was taken, so the caller can add the results up.
uint8_t vortex_sweep_moby(ServicesContext& ctx, uint64_t row, const SuckVortex& vortex) {
    if (row >= ctx.table.size() || dz_gone(ctx.table[row])) return 0;
    // Only about one call in ten goes further. The draw comes before the kind and distance tests,
    // so each present row uses up a random number; moving it would change the sequence for later
    // draws from the same seed.
    if (rand_field15(rand_next(ctx.seed)) % 10 != 0) return 0;
    const MobyRecord& m = ctx.table[row];
    bool kind19 = false;
    if (m.hero_candidate == 1) {
        const auto t = ctx.classes.class_spawn_template(m.class_id);
        // Only the low byte of the kind word is compared.
        kind19 = t && (t->kind_word & 0xff) == kDzPickupKind;
    }
    const bool pickup =
        std::find(kVortexPickupClasses.begin(), kVortexPickupClasses.end(), m.class_id) != kVortexPickupClasses.end();
    if (!kind19 && !pickup) return 0;
    const DV at = hv::point(m.position);
    if (!(hv::length(hv::sub(at, hv::point(ctx.hero.position))) < 30.0f)) return 0;
    for (size_t k = 0; k < kVortexSpinePoints; ++k) {
        // The spine is walked from its start and the walk ends at the first ring still below 8, so
        // points beyond the lit part reach nothing.
        if (vortex.ring_light[k] < 8) return 0;
        // The reach is 2.0 units, widening to 2.2, 2.5 and 2.8 at points 7, 8 and 9.
        const float radius = k == 7 ? 2.2f : (k == 8 ? 2.5f : (k == 9 ? 2.8f : 2.0f));
        if (!(hv::length(hv::sub(at, vortex.spine[k])) < radius)) continue;
        // The first point in reach decides, whatever its answer, so an object is handled at most
        // once per call.
        if (pickup) return ammo_pickup_update(ctx, row) != 0 ? 1 : 0;
        return moby_apply_hit(ctx, row, ps2::kZero, ps2::kZero, 0, ctx.hero_slot) ? 1 : 0;
    }
    return 0;
}

// Sorts the rows: those without a capture kind go to the sweep, capturable ones are pulled when
// near and in aim, and the rest are let go. The vortex must already be stepped for this tick,
// since the sweep reads its spine and ring light.
SuckCapture suck_capture_candidates(ServicesContext& ctx, std::span<const uint64_t> candidates,
                                    const VortexVec& origin, float yaw, float pitch, const SuckVortex& vortex) {
    SuckCapture out;
    for (const uint64_t row : candidates) {
        if (row >= ctx.table.size()) continue;
        const MobyRecord& m = ctx.table[row];
        if (m.class_id == 0 || (m.flags & 0x1000) == 0 || capture_kind(ctx, row) == kNoCaptureKind) {
            out.swept += vortex_sweep_moby(ctx, row, vortex);
            continue;
        }
        if (dz_gone(m)) continue;
        const std::optional<uint64_t> rec = capture_record_offset(ctx, row);
        if (!rec) continue;
        const uint16_t w = pvar_read_u16(ctx.table, row, *rec + cf::kState);
        if (w > cs::kFired) continue;
        const HeldEnemyState& held = ctx.game.held_enemies;
        const DV at = hv::point(m.position);
        const DV d = hv::sub(at, origin);
        const float distance = hv::length(d);
        // Needs a distance under 15 and a free place among the held ones; creatures still on their
        // way in are counted later, in suck_capture.
        if (distance < 15.0f && held.held_count < dz_capacity(held)) {
            if (w > cs::kDrawnIn) continue;
            // A creature already drawn in skips the aim and sight tests, so turning away does not
            // lose it, and its slot number is not wiped.
            if (w != cs::kDrawnIn) {
                pvar_write_u16(ctx.table, row, *rec + cf::kSlot, 0xFFFF);
                // Within 3 units the cone is 110 degrees to each side, beyond that 12. At 10 units
                // a yaw error of 0.2 passes (0.04 < 0.0439) while 0.25 fails (0.0625). Yaw and
                // pitch must both pass.
                const float limit = distance < 3.0f ? kDzWideCone : kDzNarrowCone;
                const float dy = dz_off(hv::heading(d[1], d[0]), yaw);
                const float up = at[2] + 0.4f - origin[2];
                const float dp = dz_off(hv::heading(up, distance), pitch);
                bool ok = dy * dy < limit && dp * dp < limit;
                if (ok) {
                    // The line of sight ends 0.4 above the creature's position, the same height
                    // the pitch was measured to. It is cast only after the cheaper angle tests
                    // pass.
                    const CollisionResult hit = collision_segment_query(
                        ctx, hv::flushed(origin), hv::flushed({at[0], at[1], at[2] + 0.4f}), 2, 1, row);
                    ok = hit.kind == kHitNone;
                }
                if (!ok) {
                    const int16_t slot = static_cast<int16_t>(pvar_read_u16(ctx.table, row, *rec + cf::kSlot));
                    if (w != 0 && slot >= 0) capture_release(ctx, row);
                    continue;
                }
            }
            suck_capture(ctx, row, origin);
            out.pulled.push_back(row);
            continue;
        }
        // Reached when the creature is too far away or the held slots are full; a record already
        // in use is then released.
        if (w != 0) capture_release(ctx, row);
    }
    return out;
}

namespace {

// The held model's class and its animation starts.
struct DzModel {
    // Borrows the held item, so it must not outlive it. Without a class record play() does
    // nothing. play_blend() starts a sequence only if it is not already the target, so it can be
    // called each tick without restarting the animation.
    HeldItem& held;
    const ItemClassRecord* cls;
    void play(uint8_t sequence, int32_t blend) const {
        if (cls) formats::anim_play(held.layer.anim, cls->pose, sequence, 0, blend, &held.layer.snapshot);
    }
    void play_blend(uint8_t sequence, int32_t blend) const {
        if (held.layer.anim.target_sequence != sequence) play(sequence, blend);
    }
    uint8_t current() const { return held.layer.anim.target_sequence; }
    bool ended() const { return (held.layer.anim.advance_flags & 0x2) != 0; }
};

// Leaves sucking or winding up for mode 4 or 1, depending on whether anything is held. The finish
// flag also sets whether item_use_finish runs after or before the sound command is queued, so that
// order is part of the behaviour.
void dz_stop(HeroRecord& hero, const DzModel& model, int64_t n, bool finish) {
    HeroEquipment& e = hero.equipment;
    DoraBlock& b = e.dora;
    if (!finish) item_use_finish(hero);
    e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, kDzSoundSlot, 0, 0, 0});
    if (finish) item_use_finish(hero);
    b.pose = 0;
    if (n >= 1) {
        model.play_blend(6, 4);
        model.held.held_item_mode = 4;
        if (finish) {
            b.timer = 0;
            // Makes mode 4 wait until the button is let go, so the press that did the sucking does
            // not fire at once.
            b.hold = 1;
        }
    } else {
        b.timer = 0;
        model.play_blend(1, 4);
        model.held.held_item_mode = 1;
    }
}

// A point in the camera's frame: forward z, right x, down y; none without
// the camera's position and both rows.
std::optional<DV> dz_camera_local(const ItemTickInfo& tick, const DV& v) {
    if (!tick.env.camera_present || !tick.env.camera_row_c_present) return std::nullopt;
    const DV a = hv::point(tick.env.camera_rows[0]);
    const DV c = hv::point(tick.env.camera_rows[2]);
    const DV eye = hv::point(tick.env.camera_eye);
    // The right axis is built as the cross product of the forward and up rows, and v[1] is negated
    // because the offset counts downwards. The offset {0.15, 0.3, 1} thus lies 0.15 right of the
    // eye, 0.3 below and 1 ahead.
    return hv::add(hv::add(hv::add(eye, hv::scale(hv::cross(a, c), v[0])), hv::scale(c, -v[1])), hv::scale(a, v[2]));
}

}  // namespace

void suck_cannon_update(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                        uint32_t&) {
    // 1.
    if (!hero.held_item) return;
    HeroEquipment& e = hero.equipment;
    DoraBlock& b = e.dora;
    HeldItem& held = *hero.held_item;
    const DzModel model{held, tick.env.model ? tick.env.model->class_record(held.held_item_class) : nullptr};
    // 2. The muzzle block: the held model's position, the muzzle, the three rows.
    const Ps2Vec muzzle_word = gun_muzzle_point(hero, tick, 0);
    const DV muzzle = hv::point(muzzle_word);
    // The layout is fixed by offsets: position at 0 to 11, zeros at 12 to 15, muzzle at 16 to 27,
    // then three rows of 12 bytes from 28. The last value ends at 36 + 24 + 4 = 64, exactly the
    // block's size.
    std::array<uint8_t, 64> block{};
    for (size_t i = 0; i < 3; ++i) dz_put_f32(block, 4 * i, held.held_item_position[i]);
    dz_put_f32(block, 16, muzzle_word.x);
    dz_put_f32(block, 20, muzzle_word.y);
    dz_put_f32(block, 24, muzzle_word.z);
    for (size_t r = 0; r < 3; ++r) {
        const Ps2Vec& row = held.held_item_rows[r];
        dz_put_f32(block, 28 + 12 * r, row.x);
        dz_put_f32(block, 32 + 12 * r, row.y);
        dz_put_f32(block, 36 + 12 * r, row.z);
    }
    std::optional<HeldRefreshOutput> prep;
    game.run_with_services([&](ServicesContext& ctx) { prep = held_slots_refresh(ctx, block, tick.env.hero_row); });
    // Without a refresh there are no counts to steer by, so the mode and timers stay as they were.
    if (!prep) return;
    if (prep->status_a == 1) b.pose = prep->status_b;
    if (prep->status_c != 0) model.play(4, 2);
    for (uint32_t i = 0; i < prep->status_word; ++i) e.trigger_sounds.push_back(5);
    // 3.
    const PadState* pad = tick.env.pad;
    // A tick without a pad counts as the button released.
    const bool button = pad && (pad->buttons & hero.attack_button_mask) != 0;
    const bool released = !button;
    const bool blocked = e.aim.board_lock != 0 || e.aim.fire_suppressed != 0;
    // The low 32 bits of counts are the number held; sucking goes on only while it is below cap.
    const int64_t n = static_cast<int64_t>(prep->counts & 0xffffffffu);
    const int64_t cap = prep->visited;
    const bool first_person = hero.state == 30 && e.aim.cinematic_aim != 0;
    const bool camera = tick.env.camera_present;
    const bool look = (hero.state == 30 || hero.state == 1) && camera;
    if (held.held_item_mode == 0) {
        // 4.
        game.run_with_services([&](ServicesContext& ctx) { held_slots_release_grid(ctx); });
        // The reset clears the vortex and picks the next mode by the number held: empty goes to 1
        // with its timer cleared, loaded goes to 4 with the button hold set.
        b.pose = 0;
        e.vortex.ring_light[0] = 0;
        e.vortex.reset = 1;
        e.vortex.clear_particles = 1;
        if (n < 1) {
            b.timer = 0;
            held.held_item_mode = 1;
        } else {
            b.hold = 1;
            model.play_blend(6, 4);
            held.held_item_mode = 4;
        }
    } else if (held.held_item_mode == 3) {
        // 5. Sucking.
        if ((model.current() == 0 && model.ended()) || (model.current() != 0 && model.current() != 3))
            model.play_blend(3, 5);
        // Counted outside the condition below, which could otherwise skip it. The timer starts at
        // 20, so letting go on the fifth tick keeps the sucking up until the timer has run out; a
        // block, a wrong phase or a full load ends it at once.
        const bool expired = dz_count_down(b.timer);
        if (n < cap && suck_phase_ok(hero) && !((released && expired) || blocked)) {
            if (model.ended()) model.play_blend(3, 2);
            DV origin = muzzle;
            float yaw = hv::load(hero.rotation.z), pitch = hv::load(hero.rotation.y);
            const DV forward = hv::point(tick.env.camera_rows[0]);
            if (!look && e.tesla_use.model_aim != 0) {
                // Aimed by the held model: its rows' pitch.
                const HeroVec3& hp = held.held_item_position;
                const Ps2Mat4 rows{held.held_item_rows[0], held.held_item_rows[1], held.held_item_rows[2],
                                   Ps2Vec{hp[0], hp[1], hp[2], ps2::kOne}};
                pitch = hv::load(matrix_to_euler(rows).y);
            }
            if (look) {
                // In the look states the pull starts 1.2 units along the camera's forward from the
                // hero, at the held item's height, and follows the camera instead of the hero's
                // rotation.
                const DV h = hv::point(hero.position);
                origin = {h[0] + 1.2f * forward[0], h[1] + 1.2f * forward[1],
                          hv::load(held.held_item_position[2]) + 1.2f * forward[2]};
                yaw = hv::heading(forward[1], forward[0]);
                pitch = hv::heading(forward[2], hv::flat(forward));
            }
            VortexFrame frame;
            // The vortex frame comes from the camera when it aims and its rows are there, else
            // from the held model's rows, else from the stored aim rows.
            if (look && e.aim.cinematic_aim != 0 && tick.env.camera_row_c_present) {
                const DV c = hv::point(tick.env.camera_rows[2]);
                frame = {forward, hv::cross(c, forward), c};
            } else if (e.tesla_use.model_aim != 0) {
                const DV r1 = hv::point(held.held_item_rows[1]);
                frame = {hv::scale(r1, -1.0f), hv::point(held.held_item_rows[0]), hv::point(held.held_item_rows[2])};
            } else {
                const std::array<Ps2Vec, 3>& r = e.aim.aim_rows;
                frame = {hv::point(r[0]), hv::point(r[1]), hv::point(r[2])};
            }
            // The vortex is moved into a local for the services call, with a cleared one left in
            // its place, and must be moved back afterwards.
            SuckVortex v = std::exchange(e.vortex, vortex_clear());
            SuckCapture caught;
            std::optional<HeroSnapshot> snapshot;
            const Ps2Vec eye = camera ? Ps2Vec{tick.env.camera_eye[0], tick.env.camera_eye[1], tick.env.camera_eye[2],
                                               ps2::kOne}
                                      : Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne};
            const uint64_t frame_tick = static_cast<uint64_t>(tick.frame);
            game.run_with_services([&](ServicesContext& ctx) {
                // Steps the vortex first, because the sweep inside suck_capture_candidates tests
                // against its new spine. The view position is likewise set before the update order
                // is worked out from it.
                vortex_step(v, ctx, frame, origin, 1, ctx.game.held_enemies.owner, frame_tick);
                ctx.view_position = eye;
                const std::vector<uint64_t> order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order;
                caught = suck_capture_candidates(ctx, order, origin, yaw, pitch, v);
                auto& cache = ctx.game.hero_snapshot_cache;
                // Only a snapshot made in this frame is taken. It is removed from the cache so it
                // cannot be applied twice, and applied to the hero after the services call has
                // ended.
                if (cache && cache->first == ctx.frame) {
                    snapshot = std::move(cache->second);
                    cache.reset();
                }
            });
            e.vortex = std::move(v);
            if (snapshot) hero_snapshot_apply(*snapshot, hero);
            b.pulled = std::move(caught.pulled);
            b.swept = strict_add(b.swept, caught.swept);
        } else {
            dz_stop(hero, model, n, true);
            e.vortex.particles = {};
            game.run_with_services([&](ServicesContext& ctx) {
                vortex_release(e.vortex, ctx, static_cast<uint64_t>(tick.frame));
            });
        }
    } else {
        vortex_idle(e.vortex, static_cast<uint64_t>(tick.frame));
        switch (held.held_item_mode) {
            case 1: {
                if (model.ended()) model.play(1, 0);
                // The timer doubles as a pause: after the last shot it starts at 20, and a new
                // wind-up cannot begin until it has run out. A load found here moves on to mode 4
                // without waiting.
                const bool idle = dz_count_down(b.timer);
                if (idle) item_use_finish(hero);
                if (n < 1) {
                    if (!blocked && idle && button && e.held_frames >= 16 && suck_phase_ok(hero)) {
                        e.tesla_use.weapon_active = 1;
                        e.gadget_sound_queue.push_back(GadgetSoundCommand{5, 0, 2, 4, kDzSoundSlot, 0, 0});
                        b.timer = 10;
                        held.held_item_mode = 2;
                    }
                } else {
                    model.play_blend(6, 4);
                    held.held_item_mode = 4;
                }
                break;
            }
            case 2:
                if (model.ended()) model.play_blend(3, 5);
                // The button is not looked at while winding up, so a short tap still reaches
                // sucking once the timer of 10 has run out. Only a block or a wrong phase breaks
                // it off.
                if (!suck_phase_ok(hero) || blocked) {
                    dz_stop(hero, model, n, false);
                } else if (dz_count_down(b.timer)) {
                    b.timer = 20;
                    held.held_item_mode = 3;
                }
                break;
            case 4: {
                if (dz_count_down(b.timer)) item_use_finish(hero);
                if (model.ended()) {
                    model.play(6, 0);
                    item_use_finish(hero);
                }
                if (released) b.hold = 0;
                // A lock outlasts the last sight of its target by up to 20 ticks. It goes sooner
                // if the row lies outside the table or the moby's state has bit 0x80 set, so that
                // a removed target is not kept.
                if (b.lock_timer > 0) {
                    --b.lock_timer;
                    const bool running = b.lock_moby < mobys.size() && (mobys[b.lock_moby].state & 0x80) == 0;
                    if (b.lock_timer == 0 || !running) {
                        b.lock_present = 0;
                        b.lock_moby = 0;
                        b.lock_timer = 0;
                    }
                }
                if (hero.state == 1) b.camera_request = {1, 30};
                if (first_person && !blocked) {
                    if (camera) {
                        const DV eye = hv::point(tick.env.camera_eye);
                        const DV forward = hv::point(tick.env.camera_rows[0]);
                        const SegmentQueryHit hit = game.query_segment_full(
                            mobys, hv::flushed(eye), hv::flushed(hv::add(eye, hv::scale(forward, 50.0f))), 0, 0, 0);
                        // Each tick the view ray, 50 units long, meets a moby with flag 0x1000,
                        // the lock is renewed. The height is measured from the moby's position: a
                        // hit at z 12.5 on a moby at 11 stores 1.5.
                        if (hit.kind == 1 && hit.moby < mobys.size() && (mobys[hit.moby].flags & 0x1000) != 0) {
                            b.lock_present = 1;
                            b.lock_moby = hit.moby;
                            b.lock_timer = 20;
                            b.lock_height = hv::load(hit.point.z) - hv::load(mobys[hit.moby].position.z);
                        }
                    }
                    // The second colour stays until a lock is present and the wait between shots
                    // is over.
                    const uint32_t colour = b.lock_present != 0 && b.timer == 0 ? 0xff0fff0fu : 0xff0f0fffu;
                    hit_list_push(hero, tick.frame, HitListEntry{0, {}, 33, ps2::kOne, 0, colour});
                }
                const uint32_t p = hero.state_phase;
                // Firing needs a fresh press, something held and an expired timer. The 25 set here
                // is counted down only in mode 4, since mode 5 does not touch it, so it spaces out
                // the next shot rather than delaying this one.
                if (button && n >= 1 && b.hold == 0 && b.timer == 0 && p != 3 && p != 7 && p != 17 && p != 18 &&
                    !blocked && e.held_frames >= 23) {
                    e.tesla_use.weapon_active = 1;
                    model.play_blend(5, 2);
                    b.pose = 2;
                    b.timer = 25;
                    held.held_item_mode = 5;
                }
                break;
            }
            case 5: {
                if (!model.cls) break;
                DV direction = hv::point(e.aim.aim_rows[0]);
                DV launch = muzzle;
                if (first_person && camera) {
                    direction = hv::point(tick.env.camera_rows[0]);
                    if (const std::optional<DV> at = dz_camera_local(tick, {0.15f, 0.3f, 1.0f})) launch = *at;
                }
                // The hero's own velocity is added, so a shot fired on the run keeps its speed
                // relative to him.
                const DV velocity = hv::add(hv::scale(direction, 0.4462f), hv::point(hero.velocity));
                HeldShot shot;
                shot.muzzle = hv::flushed(launch);
                shot.mode = first_person ? 1u : 0u;
                if (tick.env.target_rows) shot.candidates = *tick.env.target_rows;
                shot.aim = hv::flushed(velocity);
                shot.sight_start = first_person && camera ? hv::flushed(hv::point(tick.env.camera_eye)) : hv::flushed(launch);
                shot.hero_position = hero.position;
                shot.hero_heading = hv::load(hero.rotation.z);
                shot.height = hv::word(b.lock_height);
                HeldTarget target{narrow<uint32_t>(b.lock_present), b.lock_moby};
                uint32_t fired = 0;
                game.run_with_services([&](ServicesContext& ctx) {
                    held_fire(ctx, shot, target, fired);
                    held_count_set(ctx.game, narrow<uint32_t>(std::max<int64_t>(n - 1, 0)));
                });
                // held_fire is handed the target to change, so the lock is read back from it
                // instead of being assumed used up.
                b.lock_present = target.tag;
                b.lock_moby = target.row;
                if (fired != 0) b.shots = strict_add(b.shots, 1);
                b.pose = 0;
                // With one held, the shot empties the item and it rests in mode 1 for 20 ticks.
                // With three, two remain and mode 4 follows.
                if (n - 1 < 1) {
                    b.timer = 20;
                    held.held_item_mode = 1;
                } else {
                    held.held_item_mode = 4;
                }
                break;
            }
            default: break;
        }
    }
    // 6. The put-away.
    if (hero.held_item_tag == 3) {
        e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, kDzSoundSlot, 0, 0, 0});
        if (pad) b.pad_release_bits = static_cast<uint16_t>(b.pad_release_bits | (pad->buttons & 0x5));
    }
}

}  // namespace qz::game
