// The swamp level's two-position mover (see linked_mover.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/linked_mover.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/checkpoint.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace lmp = linked_mover_pvar;
using host_words::f;
using host_words::h;

int32_t linked_mover_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
float linked_mover_f(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }

// The flag number is read unsigned, so -1 becomes a huge index, fails the range check and means
// that no flag is written.
void linked_mover_flag(ServicesContext& ctx, uint64_t slot, uint64_t base, uint32_t value) {
    const uint32_t n = pvar_read_u32(ctx.table, slot, base + lmp::kFlag);
    if (n >= ctx.game.mover_flags.size()) return;
    ctx.game.mover_flags[n] = value;
}

struct LinkedMoverAxis {
    float x, y, z;
};

// The end offset in world axes: x times matrix row 0 + y times row 1 + z times row 2.
LinkedMoverAxis linked_mover_world_offset(const MobyArray& t, uint64_t slot, uint64_t base) {
    // Worked out anew from the current matrix at each call, so a mover that has been turned heads
    // for the turned end position.
    const MobyRecord& m = t[slot];
    const float ex = linked_mover_f(t, slot, base + lmp::kEnd);
    const float ey = linked_mover_f(t, slot, base + lmp::kEnd + 4);
    const float ez = linked_mover_f(t, slot, base + lmp::kEnd + 8);
    const auto row = [&](uint64_t r, uint64_t c) { return h(m.matrix[r * 4 + c]); };
    return {ex * row(0, 0) + ey * row(1, 0) + ez * row(2, 0), ex * row(0, 1) + ey * row(1, 1) + ez * row(2, 1),
            ex * row(0, 2) + ey * row(1, 2) + ez * row(2, 2)};
}

float linked_mover_length(const LinkedMoverAxis& w) { return host::sqrt_f32(w.x * w.x + w.y * w.y + w.z * w.z); }

// Moves the position by `w` scaled to length `step` (no move when w is zero).
void linked_mover_move(MobyRecord& m, const LinkedMoverAxis& w, float step) {
    const float len = linked_mover_length(w);
    // A zero offset has no direction, and dividing by its length would put NaN or infinity into
    // the position.
    if (len == 0.0f) return;
    // A negative step moves the other way. For an offset of (0, 0, 4) and a step of 0.5, k is
    // 0.125 and the height rises by 0.5.
    const float k = step / len;
    m.position.x = f(h(m.position.x) + w.x * k);
    m.position.y = f(h(m.position.y) + w.y * k);
    m.position.z = f(h(m.position.z) + w.z * k);
}

// The position at the first step becomes home. Both end positions are later rebuilt from it, so it
// must be saved before anything moves the mover.
void linked_mover_start(ServicesContext& ctx, uint64_t slot, uint64_t base) {
    MobyRecord& m = ctx.table[slot];
    pvar_write_f32(ctx.table, slot, base + lmp::kHome, m.position.x);
    pvar_write_f32(ctx.table, slot, base + lmp::kHome + 4, m.position.y);
    pvar_write_f32(ctx.table, slot, base + lmp::kHome + 8, m.position.z);
    pvar_write_f32(ctx.table, slot, base + lmp::kTravel, f(0.0f));
    linked_mover_flag(ctx, slot, base, 0);
    ctx.table[slot].state = 1;
}

}  // namespace

// The offset is the full one, with the caller's base already added; a stored -1 means no event.
void mover_event_push(ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    const int32_t kind = linked_mover_i32(ctx.table, slot, offset);
    if (kind == -1) return;
    push_moby_event(ctx, kind, 0, slot);
}

// Runs one tick of the state machine: 0 not set up, 1 at home, 2 moving out, 3 at the end, 4
// moving back. The result describes the linked moby, not the mover: bit 0 says it is not removed,
// 0x100 that its state is 255.
uint32_t linked_mover_step(ServicesContext& ctx, uint64_t slot, uint64_t base, uint32_t mode, bool flag_every_tick) {
    MobyArray& t = ctx.table;
    {
        const MobyRecord& m = t[slot];
        // Once the group's mission is open the link is overwritten with -1 for good, so the linked
        // moby can no longer hold the mover or send it back.
        if (m.respawn_group != 255 && checkpoint_mission_open(ctx, m.respawn_group))
            pvar_write_u32(t, slot, base + lmp::kLink, 0xffffffffu);
    }
    const int32_t link = linked_mover_i32(t, slot, base + lmp::kLink);
    bool alive = false, free = false;
    int32_t s = 0;
    // A link outside the table leaves alive false, which turns off both back_wait and hold below.
    if (link >= 0 && static_cast<uint64_t>(link) < t.size()) {
        s = t[static_cast<uint64_t>(link)].state;
        alive = !moby_state::is_removed(s);
        free = s == 255;
    }
    const uint32_t status = (alive ? 1u : 0u) | (free ? 0x100u : 0u);

    const uint8_t state = t[slot].state;
    // With this option the flag is already 1 on the way out and 0 on the way back; without it the
    // flag changes on arrival at either end.
    if (flag_every_tick && state >= 1 && state <= 4) linked_mover_flag(ctx, slot, base, (state == 2 || state == 3) ? 1 : 0);
    if (state > 4) return status;

    const bool go = mode == kLinkedMoverOpen || mode == kLinkedMoverAuto;
    // The linked moby steers through its state number. While it lives, reaching the back state
    // recalls the mover unless the mode is open, and any state but the release state holds it in
    // the even modes. With a release state of 3, a linked moby in state 1 holds and one in state 3
    // lets go.
    const bool back_wait = alive && s == linked_mover_i32(t, slot, base + lmp::kBack) && mode != kLinkedMoverOpen;
    const bool hold = alive && s != linked_mover_i32(t, slot, base + lmp::kRelease) && mode % 2 == 0;
    const uint64_t start_event = base + lmp::kStartEvent, arrive_event = base + lmp::kArriveEvent;

    switch (state) {
    case 0: linked_mover_start(ctx, slot, base); break;
    case 1:
        if (mode == kLinkedMoverShut || hold) break;
        {
            const float ex = linked_mover_f(t, slot, base + lmp::kEnd);
            const float ey = linked_mover_f(t, slot, base + lmp::kEnd + 4);
            const float ez = linked_mover_f(t, slot, base + lmp::kEnd + 8);
            // Travel is the distance still to go to the end position, so it starts at the full
            // length of the offset.
            pvar_write_f32(t, slot, base + lmp::kTravel, f(host::sqrt_f32(ex * ex + ey * ey + ez * ez)));
        }
        mover_event_push(ctx, slot, start_event);
        t[slot].state = 2;
        break;
    case 2: {
        // Turning round keeps the travel value. With a length of 6 and 2 left to go, the way back
        // counts from 2 up past 6, which matches the 4 units already covered.
        if (!go || back_wait) {
            mover_event_push(ctx, slot, start_event);
            t[slot].state = 4;
            break;
        }
        const LinkedMoverAxis w = linked_mover_world_offset(t, slot, base);
        // Speeds are in units a second, taken at 60 ticks a second.
        const float step = linked_mover_f(t, slot, base + lmp::kOutSpeed) / 60.0f;
        linked_mover_move(t[slot], w, step);
        const float travel = linked_mover_f(t, slot, base + lmp::kTravel) - step;
        pvar_write_f32(t, slot, base + lmp::kTravel, f(travel));
        // Zero still counts as moving. With a length of 4 and a step of 1, travel runs 3, 2, 1, 0,
        // -1, so the fifth tick arrives, one step too far, and the snap below corrects it.
        if (travel >= 0.0f) break;
        MobyRecord& m = t[slot];
        // Set from home plus the whole offset instead of the summed steps, which drops both the
        // overshoot and the rounding error.
        m.position.x = f(linked_mover_f(t, slot, base + lmp::kHome) + w.x);
        m.position.y = f(linked_mover_f(t, slot, base + lmp::kHome + 4) + w.y);
        m.position.z = f(linked_mover_f(t, slot, base + lmp::kHome + 8) + w.z);
        pvar_write_f32(t, slot, base + lmp::kTravel, f(0.0f));
        linked_mover_flag(ctx, slot, base, 1);
        m.state = 3;
        if (linked_mover_i32(t, slot, arrive_event) != -1) mover_event_push(ctx, slot, start_event);
        break;
    }
    case 3:
        if (go && !back_wait) break;
        // Nothing is left to go at the end position, so the way back counts up from 0.
        pvar_write_f32(t, slot, base + lmp::kTravel, f(0.0f));
        mover_event_push(ctx, slot, start_event);
        t[slot].state = 4;
        break;
    default: {  // 4, moving back
        // The mirror of the turn in state 2: the mover heads out again from where it is, with
        // travel still holding the distance left.
        if (mode != kLinkedMoverShut && !hold) {
            mover_event_push(ctx, slot, start_event);
            t[slot].state = 2;
            break;
        }
        const LinkedMoverAxis w = linked_mover_world_offset(t, slot, base);
        const float step = linked_mover_f(t, slot, base + lmp::kBackSpeed) / 60.0f;
        linked_mover_move(t[slot], w, -step);
        const float travel = linked_mover_f(t, slot, base + lmp::kTravel) + step;
        pvar_write_f32(t, slot, base + lmp::kTravel, f(travel));
        // Home is reached once travel exceeds the full length, so an equal value takes one more
        // tick, as on the way out.
        if (linked_mover_length(w) >= travel) break;
        MobyRecord& m = t[slot];
        // The saved words are copied back unchanged, so repeated trips do not make home drift.
        m.position.x = pvar_read_word(t, slot, base + lmp::kHome);
        m.position.y = pvar_read_word(t, slot, base + lmp::kHome + 4);
        m.position.z = pvar_read_word(t, slot, base + lmp::kHome + 8);
        if (linked_mover_i32(t, slot, start_event) != -1 && linked_mover_i32(t, slot, arrive_event) != -1)
            mover_event_push(ctx, slot, arrive_event);
        linked_mover_flag(ctx, slot, base, 0);
        m.state = 1;
        break;
    }
    }
    return status;
}

void mover_1128_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lmp::kBlock1128) return;
    uint32_t mode = kLinkedMoverAuto;
    // The neutral table stands in when the level has no group table, so the lookup below needs no
    // null check.
    const LevelGroupTable& groups = ctx.level_groups != nullptr ? *ctx.level_groups : neutral_level_group_table();
    // A group state of 255 takes the choice away from the linked moby's automatic mode: the preset
    // word then picks open or shut.
    if (groups.entry_state(t[slot].respawn_group, ctx.game.current_level) == 255)
        mode = pvar_read_u32(t, slot, lmp::kPreset) != 0 ? kLinkedMoverOpen : kLinkedMoverShut;
    linked_mover_step(ctx, slot, 0, mode, false);
}

void mover_104_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lmp::kBlock104) return;
    // A copy, since the step changes the position in place and the ride record needs the
    // difference, snaps to either end included.
    const auto before = t[slot].position;
    linked_mover_step(ctx, slot, lmp::kBase104, kLinkedMoverAuto, false);
    const MobyRecord& m = t[slot];
    // Riders are carried along but never turned, whatever the mover's own rotation does.
    const std::array<formats::Ps2Float, 3> no_turn{f(0.0f), f(0.0f), f(0.0f)};
    trigger_record_store(t[slot].pvars, lmp::kRide104,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         no_turn, no_turn);
}

void mover_1063_update(ServicesContext& ctx, uint64_t slot) {
    // A block too short for the fields is left alone, as the step itself does not check the size.
    if (ctx.table[slot].pvars.size() < lmp::kBlock1063) return;
    linked_mover_step(ctx, slot, 0, kLinkedMoverAuto, true);
}

}  // namespace qz::game
