/*
 * Runs a standing scene character whose short state sequence ends in raising its interaction,
 * while its head and body follow the hero on every tick. The update first grows the variable
 * block, then applies the big-head and ground handling, steps the state and finally runs the
 * look-at code. The states and the look-at code share that block, so growing it has to come first.
 * The start state may despawn the character, and the update then stops before anything else uses
 * the slot.
 */
#include "qz-game/src/moby_update/classes/units/rorive/scene_npc_u210.hpp"

#include <array>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace u210_pv = scene_npc_u210_pvar;
namespace u210_st = scene_npc_u210_state;

constexpr std::array<uint16_t, 2> kU210BigHeadClasses = {920, 447};

// The head at 0 (joint 0) and the body at 128 (joint 1), the look-around
// point at 256 with its countdowns at 280 and 284; looking only while the
// next sequence is 0 or 255.
constexpr LookConfig kU210Look = [] {
    LookConfig c;
    c.head_block = 0;
    c.head_joint = 0;
    c.body_block = 128;
    c.body_joint = 1;
    c.glance_point = 256;
    c.watch_timer = 280;
    c.glance_timer = 284;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.0f;
    // The head and body yaw gains add up to 1, so change them as a pair to keep the sum.
    c.head_yaw_gain = 0.6f;
    c.body_yaw_gain = 0.4f;
    c.watch_gain = 0.04f;
    c.gate_seq_a = 0;
    c.gate_seq_b = 255;
    c.seq_gate = 1;
    c.short_timers = 0;
    return c;
}();

int32_t u210_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return static_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// Guards the stored row numbers before they index the table: -1 and rows past the end both count
// as no moby.
bool u210_row_in_table(const MobyArray& t, int32_t row) {
    return row >= 0 && static_cast<uint64_t>(row) < t.size();
}

// True when the character left the level.
bool u210_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].activation_distance = 255;
    const int32_t linked = u210_i32(t, slot, u210_pv::kLinked);
    // The linked moby is looked at in the start state alone, so one that changes state later has
    // no effect on this character.
    if (u210_row_in_table(t, linked) && t[static_cast<uint64_t>(linked)].state != 0) {
        const int32_t sent = u210_i32(t, slot, u210_pv::kSent);
        // The other moby's row is stored in this character's own block, so it is read and used
        // before the despawn.
        if (u210_row_in_table(t, sent)) t[static_cast<uint64_t>(sent)].state = 3;
        despawn_moby(ctx, slot);
        return true;
    }
    t[slot].state = u210_st::kWaiting;
    return false;
}

void u210_wait(ServicesContext& ctx, uint64_t slot) {
    const int32_t cuboid = u210_i32(ctx.table, slot, u210_pv::kTrigger);
    // The cuboid is tested again on each tick in kWaiting, and the state holds until the hero is
    // inside.
    if (!hero_in_cuboid(ctx, cuboid)) return;
    // Logs the change only when the value was not 1 already; no slot, no change.
    interact_set_value(ctx, slot, 1);
    ctx.table[slot].state = u210_st::kRaised;
}

}  // namespace

void scene_npc_u210_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, u210_pv::kBlock);
    scene_big_head_manip(ctx, kU210BigHeadClasses, 0, formats::Ps2Float::from_host(2.1f));
    // Grounding and the shadow value are refreshed only for an active character less than 30 units
    // from the view; beyond that the last values stay.
    if (t[slot].always_active != 0 && creature_distance_to_view(ctx, slot) < 30.0f) {
        moby_ground_band(ctx, slot);
        t[slot].shadow_byte = 24;
    }
    switch (t[slot].state) {
        case u210_st::kStart:
            if (u210_start(ctx, slot)) return;
            break;
        case u210_st::kWaiting: u210_wait(ctx, slot); break;
        // kRaised lasts a single tick: the wait sets it on one update and the next turns it into
        // kDone.
        case u210_st::kRaised: t[slot].state = u210_st::kDone; break;
        default: break;
    }
    // The gain and damping found here feed the joint update, so the two calls keep this order and
    // share one configuration.
    const auto [gain, damping] = look_at_hero_step(ctx, slot, kU210Look);
    look_joints_update(ctx, slot, kU210Look, gain, damping);
}

}  // namespace qz::game
