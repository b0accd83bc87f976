// The trigger logic of level 13 (see trigger.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/trigger.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace ztfp = zidedi_fade_panel_pvar;
namespace ztfs = zidedi_fade_panel_state;
namespace ztrp = zidedi_relay_pvar;
namespace ztrm = zidedi_relay_mode;
namespace ztwp = zidedi_watch_pvar;
namespace ztws = zidedi_watch_state;

// Six bytes fill bytes 4..9 for list A and 10..15 for list B, so the lists lie back to back and a
// longer length would make list A read into list B and list B into the word at 16.
constexpr uint64_t kZidediTriggerListLength = 6;
constexpr uint8_t kZidediTriggerLeave = 255;
constexpr float kZidediFadeStep = 0.05f;
// Turns a fade of 0..1 into a fade byte of 0..20; a fade of 0.5 gives 10.
constexpr float kZidediFadeBytes = 20.0f;
// In 4096ths of a turn, so 192 is 16.875 degrees.
constexpr int32_t kZidediFadeSpinStep = 192;
constexpr uint16_t kZidediFadePanelFlags = 0xa08;

int32_t zidedi_trigger_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}

// A plain row word naming a moby inside the table.
std::optional<uint64_t> zidedi_trigger_row(const MobyArray& t, uint64_t row, uint64_t at) {
    // Row 0 is a valid link here, unlike the links stored as row + 1 in other blocks of this
    // level; a word of 0xffffffff reads as -1 and gives no row.
    const int32_t link = zidedi_trigger_i32(t, row, at);
    if (link < 0 || uint64_t(link) >= t.size()) return std::nullopt;
    return uint64_t(link);
}

float zidedi_fade_of(const MobyArray& t, uint64_t row) { return pvar_read_word(t, row, ztfp::kFade).to_host(); }

void zidedi_fade_put(MobyArray& t, uint64_t row, float v) { pvar_write_f32(t, row, ztfp::kFade, Ps2Float::from_host(v)); }

// State 2: a link state of list A turns the fade back; the fade goes on
// down either way, and a fade below 0 hides the panel.
void zidedi_fade_out(MobyArray& t, uint64_t row, bool a, uint8_t grid) {
    MobyRecord& m = t[row];
    // The turn back shows from the next tick on, since this tick still lowers the fade. With a
    // fade of 0.02 the step reaches -0.03, and the hiding below overrides kFadingIn; the hidden
    // state then starts the fade-in one tick later if list A still matches.
    if (a) {
        m.state = ztfs::kFadingIn;
        m.kept_in_grid = grid;
    }
    const float fade = zidedi_fade_of(t, row) - kZidediFadeStep;
    zidedi_fade_put(t, row, fade);
    // The test is strict, so a fade of exactly 0 stays in this state for one more tick. The fade
    // is pinned to 0 so that a later fade-in starts from a clean value and the fade byte comes out
    // as 0.
    if (fade < 0.0f) {
        zidedi_fade_put(t, row, 0.0f);
        m.kept_in_grid = 0;
        m.state = ztfs::kHidden;
        // The hidden case of the update undoes this line and the flag below it when the panel
        // starts to come back; the two places must stay in step.
        m.always_active = 0;
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
    }
}

// State 4: a link state of list B turns the fade back; the fade goes on up
// either way, and a fade past 1 shows the panel.
void zidedi_fade_in(MobyArray& t, uint64_t row, bool b, uint8_t grid) {
    MobyRecord& m = t[row];
    // As in the fade-out, the state is changed first and the limit tested after: a fade of 0.98
    // with list B matching goes to 1.03, is pinned to 1 and ends as shown, and the shown state
    // then starts the fade-out on the next tick.
    if (b) {
        m.kept_in_grid = 0;
        m.state = ztfs::kFadingOut;
    }
    const float fade = zidedi_fade_of(t, row) + kZidediFadeStep;
    zidedi_fade_put(t, row, fade);
    if (fade > 1.0f) {
        zidedi_fade_put(t, row, 1.0f);
        m.state = ztfs::kShown;
        // Puts back the class's grid byte, which also undoes the 0 written above when list B
        // matched in this same tick.
        m.kept_in_grid = grid;
    }
}

// The relay's values of one list (k 0 for list A, 1 for list B) into its
// target and itself.
void zidedi_relay_apply(MobyArray& t, uint64_t row, uint64_t k) {
    const std::vector<uint8_t>& p = t[row].pvars;
    // The value pairs lie side by side, so k picks the byte: for k = 1 these are bytes 21, 23, 25
    // and 27. They are read before anything is written.
    const uint8_t target_state = qz::at(p, ztrp::kTargetState + k);
    const uint8_t target_control = qz::at(p, ztrp::kTargetControl + k);
    const uint8_t own_state = qz::at(p, ztrp::kOwnState + k);
    const uint8_t own_control = qz::at(p, ztrp::kOwnControl + k);
    // Without a valid target the relay still applies its own values below.
    if (const std::optional<uint64_t> target = zidedi_trigger_row(t, row, ztrp::kTarget)) {
        if (target_state != kZidediTriggerLeave) t[*target].state = target_state;
        if (target_control != kZidediTriggerLeave) t[*target].scene_state = target_control;
    }
    // Written after the target, so a relay that names itself as its target ends with its own
    // values. The relay runs on its mode byte, not on this state, so the state matters to units
    // that link to the relay.
    if (own_state != kZidediTriggerLeave) t[row].state = own_state;
    if (own_control != kZidediTriggerLeave) t[row].scene_state = own_control;
}

// A watched moby inside the table, not removed.
bool zidedi_watch_present(const MobyArray& t, int32_t watched) {
    return watched >= 0 && uint64_t(watched) < t.size() && !moby_state::is_removed(t[uint64_t(watched)].state);
}

}  // namespace

bool state_in_pvar_list(const MobyArray& table, uint64_t row, uint64_t linked, uint64_t offset) {
    const uint8_t state = table[linked].state;
    // The list has no empty marker: a byte of 0 matches a linked moby in state 0, so unused
    // entries must repeat a wanted state or hold one that the linked moby does not take.
    const std::vector<uint8_t>& block = table[row].pvars;
    for (uint64_t k = 0; k < kZidediTriggerListLength; ++k) {
        const uint64_t at = strict_add(offset, k);
        if (at >= block.size()) break;
        if (block[at] == state) return true;
    }
    return false;
}

void zidedi_fade_panel_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ztfp::kBlock);
    const std::optional<uint64_t> link = zidedi_trigger_row(t, row, ztfp::kLink);
    bool a = false, b = false;
    // The lists are skipped in the start state, and a link that stops being valid later leaves
    // both answers false: a panel at rest stays as it is and a fade under way runs to its end.
    if (t[row].state != ztfs::kStart && link) {
        a = state_in_pvar_list(t, row, *link, ztfp::kListA);
        b = state_in_pvar_list(t, row, *link, ztfp::kListB);
    }
    const uint8_t grid = class_template_grid_byte(ctx, t[row].class_id);
    MobyRecord& m = t[row];
    switch (m.state) {
        case ztfs::kStart:
            // A missing link removes the panel only here, at set-up.
            if (!link) {
                despawn_moby(ctx, row);
                break;
            }
            m.colour = {0x80, 0x80, 0x80, 0x00};
            m.flags = static_cast<uint16_t>(m.flags | kZidediFadePanelFlags);
            // Both branches set the fade, the state and the grid byte together, because the later
            // states rely on the three agreeing. The fade byte is worked out again from the fade
            // at the end of the tick, 1 x 20 giving the same 20.
            if (pvar_read_u32(t, row, ztfp::kStartHidden) != 0) {
                zidedi_fade_put(t, row, 0.0f);
                m.kept_in_grid = 0;
                m.state = ztfs::kHidden;
                m.fade_byte = 0;
            } else {
                zidedi_fade_put(t, row, 1.0f);
                m.state = ztfs::kShown;
                m.fade_byte = 20;
                m.kept_in_grid = grid;
            }
            break;
        case ztfs::kShown:
            if (b) {
                m.kept_in_grid = 0;
                m.state = ztfs::kFadingOut;
            }
            break;
        case ztfs::kFadingOut: zidedi_fade_out(t, row, a, grid); break;
        case ztfs::kHidden:
            // Only the state and the flags change in this tick; the fade takes its first step up
            // from 0 on the next one.
            if (a) {
                m.state = ztfs::kFadingIn;
                m.always_active = 1;
                m.kept_in_grid = grid;
                m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
            }
            break;
        case ztfs::kFadingIn: zidedi_fade_in(t, row, b, grid); break;
        default: break;
    }
    // Every tick, the despawning one too.
    t[row].fade_byte = saturating_cast<uint8_t>(zidedi_fade_of(t, row) * kZidediFadeBytes);
    // The stored angle goes in and the result is written back, so the spin carries on from tick to
    // tick in whatever state the panel is, hidden included.
    const int32_t spin = shared_angle_advance(ctx, wrapping_cast<int16_t>(t[row].class_id),
                                              zidedi_trigger_i32(t, row, ztfp::kSpin), kZidediFadeSpinStep, true);
    pvar_write_u32(t, row, ztfp::kSpin, wrapping_cast<uint32_t>(spin));
}

void zidedi_relay_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ztrp::kBlock);
    const uint8_t mode = qz::at(t[row].pvars, ztrp::kMode);
    const std::optional<uint64_t> link = zidedi_trigger_row(t, row, ztrp::kLink);
    // A relay that has already picked a mode outlives the loss of its link: it idles with its mode
    // kept and goes on if the link becomes valid again.
    if (!link) {
        if (mode == ztrm::kUnset) despawn_moby(ctx, row);
        return;
    }
    switch (mode) {
        case ztrm::kUnset:
            // The first tick only picks the list to wait for, so the earliest copy happens on the
            // second tick, even when the linked moby already has a listed state.
            pvar_write_u8(t, row, ztrp::kMode, qz::at(t[row].pvars, ztrp::kStartOnB) != 0 ? ztrm::kAwaitB : ztrm::kAwaitA);
            return;
        case ztrm::kAwaitA:
            // Changing the mode after a match makes each list fire once per alternation. With list
            // A holding 1 and list B holding 2, linked states of 1, 1, 2, 1 on successive ticks
            // apply A, nothing, B, A.
            if (!state_in_pvar_list(t, row, *link, ztrp::kListA)) return;
            zidedi_relay_apply(t, row, 0);
            pvar_write_u8(t, row, ztrp::kMode, ztrm::kAwaitB);
            return;
        case ztrm::kAwaitB:
            if (!state_in_pvar_list(t, row, *link, ztrp::kListB)) return;
            zidedi_relay_apply(t, row, 1);
            pvar_write_u8(t, row, ztrp::kMode, ztrm::kAwaitA);
            return;
        default: return;
    }
}

void zidedi_watch_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < ztwp::kBlock) return;
    const int32_t threshold = zidedi_trigger_i32(t, row, ztwp::kThreshold);
    if (t[row].state == ztws::kStart) {
        t[row].state = ztws::kWatching;
        for (uint64_t k = 0; k < 4; ++k) {
            const int32_t watched = zidedi_trigger_i32(t, row, ztwp::kRows + 4 * k);
            // The class id is 16 bits wide, so as an int32 it is never negative and cannot be
            // mistaken for the -1 of an absent moby.
            const int32_t seen = zidedi_watch_present(t, watched) ? int32_t{t[uint64_t(watched)].class_id} : -1;
            pvar_write_u32(t, row, ztwp::kSeen + 4 * k, wrapping_cast<uint32_t>(seen));
        }
        // Switched off after the classes are noted; the state test further down then ends every
        // later update early.
        if (threshold == 0) t[row].state = ztws::kOff;
        return;
    }
    if (t[row].state != ztws::kWatching) return;
    int32_t count = 0;
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t watched = zidedi_trigger_i32(t, row, ztwp::kRows + 4 * k);
        const int32_t seen = zidedi_trigger_i32(t, row, ztwp::kSeen + 4 * k);
        // A different class means the row has been given to another moby. Writing -1 makes the
        // loss permanent, so a moby of the old class that turns up in the row later is not counted
        // again.
        if (seen == -1 || !zidedi_watch_present(t, watched) || int32_t{t[uint64_t(watched)].class_id} != seen)
            pvar_write_u32(t, row, ztwp::kSeen + 4 * k, wrapping_cast<uint32_t>(int32_t{-1}));
        else
            ++count;
    }
    // With four watched mobys and a threshold of 2, the watcher goes when the third is lost, as
    // the count is then 1. If fewer than the threshold were there at the start, it goes on its
    // second tick; a negative threshold is never undercut.
    if (count < threshold) despawn_moby(ctx, row);
}

}  // namespace qz::game
