// The swamp level's linked slider (see linked_slider.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/linked_slider.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/checkpoint.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace lsp = linked_slider_pvar;
using host_words::f;
using host_words::h;

// Slides a moby along one matrix row with a five-state machine whose settings sit in its private
// block. Each tick linked_slider_update first settles whether a linked moby is present and which
// state it is in, then measures how far the slider stands from its stored closed position, and the
// current state picks one action from the two. The helpers read the block, queue its start and
// stop events and write its mover flag. State 0 has to run first, because it stores the position
// that the later distances are measured from.
int32_t slider_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
uint16_t slider_u16(const MobyArray& t, uint64_t slot, uint64_t at) { return pvar_read_u16(t, slot, at); }
void slider_set_u16(MobyArray& t, uint64_t slot, uint64_t at, uint16_t v) { pvar_write_u16(t, slot, at, v); }

void slider_event(ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    // The byte is taken as signed, so 0xff in the block becomes -1 and queues nothing.
    const int8_t kind = wrapping_cast<int8_t>(at(ctx.table[slot].pvars, offset));
    if (kind == -1) return;
    push_moby_event(ctx, kind, 0, slot);
}

void slider_set_flag(ServicesContext& ctx, uint64_t slot, uint32_t value) {
    const uint16_t n = slider_u16(ctx.table, slot, lsp::kFlagSlot);
    // An index past the end of the flags means the slider has no flag, and the write is dropped.
    if (n >= ctx.game.mover_flags.size()) return;
    ctx.game.mover_flags[n] = value;
}

// One step along row 1 of the world matrix: outward for the outward
// classes' positive sign, inward with the sign reversed.
void slider_step(MobyRecord& m, bool outward) {
    const bool plus = m.class_id == kLinkedSliderOutwardA || m.class_id == kLinkedSliderOutwardB;
    // An outward class opening compares true with true and gets +0.01; the same class closing gets
    // -0.01. Other classes get the opposite sign both times.
    const float s = (plus == outward) ? 0.01f : -0.01f;
    m.position.x = f(h(m.position.x) + s * h(m.matrix[4]));
    m.position.y = f(h(m.position.y) + s * h(m.matrix[5]));
    m.position.z = f(h(m.position.z) + s * h(m.matrix[6]));
    m.position.w = f(h(m.position.w) + s * h(m.matrix[7]));
}

}  // namespace

void linked_slider_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Tested before anything else, as the reads below assume the whole block is there.
    if (t[slot].pvars.size() < lsp::kBlock) return;
    {
        const MobyRecord& m = t[slot];
        // Group 255 means no group. The -1 is written into the block itself, so the link stays cut
        // on later ticks too.
        if (m.respawn_group != 255 && checkpoint_mission_open(ctx, m.respawn_group))
            pvar_write_u32(t, slot, lsp::kLink, 0xffffffffu);
    }
    const int32_t link = slider_i32(t, slot, lsp::kLink);
    bool present = false;
    uint32_t linked_state = 0;
    if (link >= 0 && static_cast<uint64_t>(link) < t.size()) {
        const uint8_t st = t[static_cast<uint64_t>(link)].state;
        // A removed link counts as no link at all, the same as an index out of range.
        if (!moby_state::is_removed(st)) {
            present = true;
            linked_state = st;
        }
    }
    const uint32_t state_a = slider_u16(t, slot, lsp::kStateA);
    const uint32_t state_b = pvar_read_u32(t, slot, lsp::kStateB);
    const bool at_a = present && linked_state == state_a;
    const bool at_b = present && linked_state == state_b;

    const MobyRecord& m = t[slot];
    // Keeps the default case below to state 4 alone, so unknown states do nothing.
    if (m.state > 4) return;
    const float cx = h(pvar_read_word(t, slot, lsp::kClosed));
    const float cy = h(pvar_read_word(t, slot, lsp::kClosed + 4));
    const float dx = h(m.position.x) - cx;
    const float dy = h(m.position.y) - cy;
    // Height is left out. In state 0 the closed position is not stored yet, and d goes unused.
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    switch (m.state) {
    case 0:
        pvar_write_f32(t, slot, lsp::kClosed, m.position.x);
        pvar_write_f32(t, slot, lsp::kClosed + 4, m.position.y);
        pvar_write_f32(t, slot, lsp::kClosed + 8, m.position.z);
        slider_set_u16(t, slot, lsp::kVoice, 0xffffu);
        slider_set_flag(ctx, slot, 0);
        t[slot].state = 1;
        break;
    case 1:
        // Waits only while a link exists and is not in state A; without a link the slider opens at
        // once.
        if (present && !at_a) break;
        slider_event(ctx, slot, lsp::kStartEvent);
        t[slot].state = 2;
        break;
    case 2:
        // Tested before the distance, so the slider can turn round partway. Without a link at_b is
        // false, and it runs on to the end.
        if (at_b) {
            slider_event(ctx, slot, lsp::kStartEvent);
            t[slot].state = 4;
        } else if (d > h(pvar_read_word(t, slot, lsp::kTravel))) {
            slider_event(ctx, slot, lsp::kStopEvent);
            // The flag turns 1 on arrival, not at the start of the movement, and goes back to 0
            // only once the slider is home.
            slider_set_flag(ctx, slot, 1);
            t[slot].state = 3;
        } else {
            slider_step(t[slot], true);
        }
        break;
    case 3:
        if (at_b) {
            slider_event(ctx, slot, lsp::kStartEvent);
            t[slot].state = 4;
        }
        break;
    default:  // 4, closing
        if (present && !at_a) {
            slider_event(ctx, slot, lsp::kStartEvent);
            t[slot].state = 2;
        } else if (d > 0.01f) {
            slider_step(t[slot], false);
        } else {
            // The steps end within 0.01 of home, so the exact stored position is put back and no
            // error builds up over many cycles.
            t[slot].position = {pvar_read_word(t, slot, lsp::kClosed), pvar_read_word(t, slot, lsp::kClosed + 4),
                          pvar_read_word(t, slot, lsp::kClosed + 8), f(0.0f)};
            const int32_t voice = static_cast<int16_t>(slider_u16(t, slot, lsp::kVoice));
            const VoiceOwner owner = sound_voice_query(ctx, voice);
            // The voice is released only if this slot still owns it; one that now belongs to
            // another moby is left playing.
            if (owner.found && owner.owner == slot && ctx.sound != nullptr)
                ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
            slider_set_u16(t, slot, lsp::kVoice, 0xffffu);
            slider_event(ctx, slot, lsp::kStopEvent);
            slider_set_flag(ctx, slot, 0);
            t[slot].state = 1;
        }
        break;
    }
}

}  // namespace qz::game
