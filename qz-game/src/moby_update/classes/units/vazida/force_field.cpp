/*
 * Drives a force field through three kinds of moby that work together by way of their group and
 * the table. One emitter leads its group, silences and pairs the others, and from its next tick
 * queues the field's drawing and keeps its sound going while no switch of the group is on. A
 * switch signals through its scene state, which the leader polls every tick, and hides or restores
 * the beam it names by the beam's grid byte. The beam only sizes its matrix once and then rests.
 */
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vfe_p = vazida_field_emitter_pvar;
namespace vfs_p = vazida_field_switch_pvar;
namespace vfb_p = vazida_field_beam_pvar;
namespace vff_h = creature_host;

constexpr uint32_t kFieldLevel = 16;
constexpr uint32_t kFieldDrawAddress = 0x2cf4a8;
constexpr float kFieldSameHeight = 0.1f;
constexpr int32_t kFieldSound = 0;
constexpr int32_t kFieldSoundMode = 4;
constexpr uint16_t kFieldMemberMask = 0x7FFF;
constexpr float kSwitchStartWord = 0.001f;
// Multiplied by a centred 12-bit random number, -2048..2047, this gives a starting angle from
// -pi/2 to just under pi/2.
constexpr uint32_t kSwitchSpinStep = 0x3A490FDBu;  // pi / 4096
// One thirtieth of pi, so an armed switch turns once in 60 ticks.
constexpr float kSwitchArmedTurn = 0.104719765f;
constexpr uint32_t kSwitchOnColour = 0x80208020u;
constexpr uint32_t kSwitchHalfTurn = 0x3FC90FDBu;  // pi / 2
constexpr float kSwitchRestSpin = 1.5707964f;
// A fifteenth of a full turn, so the colour wave repeats every 15 ticks near the end of the on
// time.
constexpr float kSwitchFastTurn = 0.41887906f;
constexpr int32_t kSwitchFastFrames = 90;
constexpr uint32_t kSwitchLiveHits = 0x330000u;
constexpr float kFieldPi = 3.1415927f;

int32_t vff_i(const MobyArray& t, uint64_t m, uint64_t at) { return vff_h::pvar_i32(t, m, at); }

// The raw member list of a group (the end mark and every other value kept),
// empty for a group past the table.
std::vector<uint16_t> vff_raw_members(const ServicesContext& ctx, uint8_t group) {
    // A missing list gives the same empty result as a group index past the table.
    const auto& groups = ctx.game.groups.groups;
    if (group >= groups.size() || !at(groups, group)) return {};
    return *at(groups, group);
}

// An angle brought back once into [-pi, pi) by two steps of pi.
float vff_wrap(float a) {
    // Takes off one turn at most, so callers must pass an angle less than a turn out of range: 3.2
    // becomes about -3.083. Exactly pi becomes -pi, and a NaN stays a NaN.
    if (a >= kFieldPi || std::isnan(a)) return (a - kFieldPi) - kFieldPi;
    if (a < -kFieldPi) return (a + kFieldPi) + kFieldPi;
    return a;
}

// The class-1387 beam a switch names; none for an index outside the table
// or a moby of another class.
std::optional<uint64_t> vff_beam(const ServicesContext& ctx, uint64_t slot) {
    const int32_t beam = vff_i(ctx.table, slot, vfs_p::kBeam);
    // The sign test must come before the cast, since a negative index would turn into a huge
    // unsigned one.
    if (beam < 0 || static_cast<uint64_t>(beam) >= ctx.table.size()) return std::nullopt;
    if (ctx.table[static_cast<uint64_t>(beam)].class_id != kVazidaFieldBeamClass) return std::nullopt;
    return static_cast<uint64_t>(beam);
}

void vff_hide_beam(ServicesContext& ctx, uint64_t slot) {
    // Undone in vff_switch_on_tick, which writes the class's own grid byte back when the on time
    // ends.
    if (const std::optional<uint64_t> beam = vff_beam(ctx, slot)) ctx.table[*beam].kept_in_grid = 0;
}

// The leader silences every other emitter of its group and pairs it with
// the first other emitter of the group at its height (within 0.1).
void vff_lead(ServicesContext& ctx, uint64_t slot) {
    // The first emitter of the group to be updated with no partner word becomes the leader. The
    // flag it sets on the others makes their updates return early, so they do not try to lead as
    // well.
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> members = group_members(ctx, t[slot].group);
    for (uint64_t u : members) {
        // An emitter with too short a block is neither silenced nor given a partner, yet the inner
        // search may still pick it as the partner of another.
        if (u == slot || t[u].class_id != kVazidaFieldEmitterClass || t[u].pvars.size() < vfe_p::kBlock) continue;
        t[u].flags = static_cast<uint16_t>(t[u].flags | moby_flag::kNoUpdate);
        uint32_t partner = 0;
        const float z = vff_h::f(t[u].position.z);
        // The search takes the first match in group order and may pick the leader itself. Pairs
        // need not be mutual: with three emitters at one height, two can name the same partner.
        for (uint64_t w : group_members(ctx, t[u].group)) {
            if (w == u || t[w].class_id != kVazidaFieldEmitterClass) continue;
            if (std::fabs(vff_h::f(t[w].position.z) - z) < kFieldSameHeight) {
                // Stored as slot + 1 so that 0 can mean no partner; slot 0 is written as 1.
                partner = wrapping_cast<uint32_t>(w + 1);
                break;
            }
        }
        pvar_write_u32(t, u, vfe_p::kPartner, partner);
    }
    // The leader's own partner word stays 0. Its state alone marks it as leader, and the field
    // starts with its next update.
    t[slot].state = 1;
}

bool vff_switch_on(const ServicesContext& ctx, uint64_t slot) {
    for (uint16_t raw : vff_raw_members(ctx, ctx.table[slot].group)) {
        // The top bit of a raw member is not part of the slot, so 0x8005 names slot 5. Values that
        // still lie past the table are skipped rather than ending the scan.
        const uint64_t m = raw & kFieldMemberMask;
        if (m >= ctx.table.size()) continue;
        const MobyRecord& r = ctx.table[m];
        // One switch that is on is enough to turn the whole field off.
        if (r.class_id == kVazidaFieldSwitchClass && r.scene_state != 0) return true;
    }
    return false;
}

bool vff_voice_playing(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    // Asks whether this emitter still owns the voice, because the number alone may by now belong
    // to another sound.
    return voice >= 0 && ctx.sound != nullptr &&
           ctx.sound->voice_owned(static_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// The leader's tick. The on word remembers the last result, so the work of turning off is done
// once, while drawing has to be queued again on every tick the field is up.
void vff_own(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = vff_i(t, slot, vfe_p::kVoice);
    if (vff_switch_on(ctx, slot)) {
        if (vff_i(t, slot, vfe_p::kOn) == 0) return;
        pvar_write_u32(t, slot, vfe_p::kOn, 0);
        // Released only while still owned, so that another moby's sound is not cut off.
        if (vff_voice_playing(ctx, slot, voice))
            ctx.sound->release_voice(static_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
        // Forgetting the number makes the field start a fresh sound when it comes back.
        pvar_write_u32(t, slot, vfe_p::kVoice, 0xFFFFFFFFu);
        return;
    }
    pvar_write_u32(t, slot, vfe_p::kOn, 1);
    if (const std::optional<uint16_t> record = unit_record_at(kFieldLevel, kFieldDrawAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
    if (vff_voice_playing(ctx, slot, voice)) return;
    const int32_t fresh = push_moby_event(ctx, kFieldSound, kFieldSoundMode, slot);
    // A negative result is stored as well; the ownership test then fails on the next tick and the
    // sound is tried again.
    pvar_write_u32(t, slot, vfe_p::kVoice, wrapping_cast<uint32_t>(fresh));
}

void vff_switch_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint32_t field = rand_field12(rand_next(ctx.seed));
    const Ps2Float centred = formats::ps2_int_to_float(static_cast<int32_t>(field) - 2048);
    // The random angle is drawn before the state is chosen, so every switch takes one number from
    // the shared seed whichever way it starts.
    pvar_write_f32(t, slot, vfs_p::kSpin, formats::ps2_mul(centred, Ps2Float::from_bits(kSwitchSpinStep)));
    vff_h::set_pvar_f32(t, slot, vfs_p::kStartWord, kSwitchStartWord);
    const bool done = group_state_lookup(ctx, ctx.game.current_level, t[slot].group) == 255;
    // A switch starts already on only when its group's state reads 255 and its on time is -1. Any
    // other on time arms it again, even in a group that reads 255.
    if (!done || vff_i(t, slot, vfs_p::kOnTime) != -1) {
        t[slot].state = 1;
        return;
    }
    t[slot].scene_state = 1;
    t[slot].state = 2;
    vff_hide_beam(ctx, slot);
}

void vff_switch_armed(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    m.rotation.z = formats::angle_add_wrap(m.rotation.z, vff_h::w(kSwitchArmedTurn));
    const int32_t g =
        formats::ps2_float_to_int(vff_h::w(host::sin_f32(vff_h::f(m.rotation.z)) * 4.0f - 3.0f));
    m.colour_override = wrapping_mul(wrapping_cast<uint32_t>(std::min(g, 128)), 0x010101u) - 0x80000000u;
    // No damage entry means nothing hit the switch, and it simply goes on turning.
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, slot);
    if (!entry) return;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    const bool live = (wrapping_cast<uint32_t>(r.hit_kind) & kSwitchLiveHits) != 0 && r.source_kind != 2;
    // Cleared for every hit, including one that does not count, so that the same entry is not
    // judged again on the next tick.
    m.damage_slot = 255;
    if (!live) return;
    m.state = 2;
    m.colour_override = kSwitchOnColour;
    m.scene_state = 1;
    pvar_write_f32(t, slot, vfs_p::kSpin, Ps2Float::from_bits(kSwitchHalfTurn));
    push_moby_event(ctx, 0, 0, slot);
    vff_hide_beam(ctx, slot);
    const int32_t on_time = vff_i(t, slot, vfs_p::kOnTime);
    // With an on time of zero or less no countdown is set, and the switch then stays on because
    // its tick returns before counting.
    if (on_time > 0)
        pvar_write_u32(t, slot, vfs_p::kCountdown, wrapping_cast<uint32_t>(vff_h::scaled_frames(ctx, on_time)));
}

// Counts down and switches off when fewer than 2 are left. A countdown of 3 goes to 2, then to 1,
// and the third tick switches off, so the switch stays on for as many ticks as were set.
void vff_switch_on_tick(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    const float spin = vff_h::pvar_f32(t, slot, vfs_p::kSpin);
    const int32_t g = formats::ps2_float_to_int(vff_h::w(host::sin_f32(spin) * 0.5f + 0.5f));
    m.colour_override = wrapping_cast<uint32_t>(std::min(g, 128)) << 8 | 0x80200020u;
    if (vff_i(t, slot, vfs_p::kOnTime) <= 0) return;
    const int32_t left = vff_i(t, slot, vfs_p::kCountdown);
    if (left >= 2) {
        pvar_write_u32(t, slot, vfs_p::kCountdown, wrapping_cast<uint32_t>(left - 1));
        // The angle is held still until fewer than 90 scaled frames remain; only then does it
        // advance, which makes the colour vary as a warning that the time is running out.
        if (left - 1 < vff_h::scaled_frames(ctx, kSwitchFastFrames))
            vff_h::set_pvar_f32(t, slot, vfs_p::kSpin, vff_wrap(spin + kSwitchFastTurn));
        return;
    }
    pvar_write_u32(t, slot, vfs_p::kCountdown, 0);
    // The leader reads this word, so clearing it lets the field return on the leader's next tick.
    m.scene_state = 0;
    m.state = 1;
    vff_h::set_pvar_f32(t, slot, vfs_p::kSpin, kSwitchRestSpin);
    if (const std::optional<uint64_t> beam = vff_beam(ctx, slot))
        t[*beam].kept_in_grid = class_grid_byte(ctx, kVazidaFieldBeamClass);
}

// Row r (1 or 2) of the matrix cut to the length; a zero row stays.
void vff_row_to_length(MobyRecord& m, size_t row, float length) {
    const float x = vff_h::f(m.matrix[4 * row]), y = vff_h::f(m.matrix[4 * row + 1]);
    const float z = vff_h::f(m.matrix[4 * row + 2]);
    // Only the direction of the row is kept. The row (0, 3, 4) cut to length 2 has q = 25 and k =
    // 0.4 and becomes (0, 1.2, 1.6).
    const float q = (x * x + y * y) + z * z;
    if (q == 0.0f) return;
    const float k = length / host::sqrt_f32(q);
    m.matrix[4 * row] = vff_h::w(x * k);
    m.matrix[4 * row + 1] = vff_h::w(y * k);
    m.matrix[4 * row + 2] = vff_h::w(z * k);
}

}  // namespace

void vazida_field_emitter_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The flag is tested here too, so an emitter silenced earlier in the same tick does nothing
    // even if its update is still called.
    if (t[slot].pvars.size() < vfe_p::kBlock || (t[slot].flags & moby_flag::kNoUpdate) != 0) return;
    if (t[slot].state == 0) {
        // An emitter in state 0 that already has a partner word does nothing; only one without it
        // may lead.
        if (vff_i(t, slot, vfe_p::kPartner) == 0) vff_lead(ctx, slot);
        return;
    }
    if (t[slot].state == 1) vff_own(ctx, slot);
}

void vazida_field_switch_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vfs_p::kBlock) return;
    switch (t[slot].state) {
        case 0: vff_switch_start(ctx, slot); break;
        case 1: vff_switch_armed(ctx, slot); break;
        case 2: vff_switch_on_tick(ctx, slot); break;
        default: break;
    }
}

void vazida_field_beam_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The state test makes this a one-time step; the stored sizes are not read again after the
    // first tick.
    if (t[slot].state != 0 || t[slot].pvars.size() < vfb_p::kBlock) return;
    MobyRecord& m = t[slot];
    // A quarter of the stored size becomes the row's length, so a stored 8 gives a row of length
    // 2. The first row keeps its length.
    vff_row_to_length(m, 1, vff_h::pvar_f32(t, slot, vfb_p::kSecond) * 0.25f);
    vff_row_to_length(m, 2, vff_h::pvar_f32(t, slot, vfb_p::kThird) * 0.25f);
    m.state = 1;
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple | moby_flag::kStoredMatrix);
    // Comes last, so the grid entry is refreshed with the new matrix and flags already in place.
    moby_refresh_grid(ctx.game, t, ctx.classes, slot);
}

}  // namespace qz::game
