// The level-5 Dadudedurerevu pad (see hydro_pad.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/hydro_pad.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

namespace {

namespace hydp = hydro_pad_pvar;
using host_words::f;
using host_words::h;

// Each tick the pad steps its sequence, moves its glow level and mixes its tint, in that order.
// The inputs are the hero's ground contact and held item and the linked moby's signal byte. Glow
// and pulse phase stay in the pvar block between ticks, which lets the pad fade out after the hero
// has left.
constexpr float kHydroPadRise = 0.033333335f;
constexpr float kHydroPadFall = 0.016666668f;
constexpr float kHydroPadPulseStep = 0.104719765f;  // 6 degrees a tick
constexpr uint32_t kHydroPadGreen = 0x8060c060u, kHydroPadRed = 0x806060c0u;

// The sequence steps: 0 -> 1 on bit 1 of the linked byte, 2 -> 3 on bit 2
// (both only while the gate holds), 1 -> 2 and 3 -> 0 when the sequence ends.
void hydro_pad_animate(ServicesContext& ctx, uint64_t slot, bool gate) {
    const MobyArray& t = ctx.table;
    const int32_t linked = wrapping_cast<int32_t>(pvar_read_u32(t, slot, hydp::kLinked));
    // The row is read as signed, so -1 fails here as does a row past the table. Steps 0 and 2 then
    // wait for good, but 1 and 3 still run to their end.
    const bool valid = linked >= 0 && static_cast<uint64_t>(linked) < t.size();
    const uint8_t c = valid ? t[static_cast<uint64_t>(linked)].scene_state : 0;
    const bool ended = moby_anim_flag1(t, slot) != 0;
    switch (t[slot].anim.target_sequence) {
        case 0:
            if (valid && gate && (c & 1u) != 0) moby_play_anim(ctx, slot, 1, 0, 0);
            break;
        case 1:
            if (ended) moby_play_anim(ctx, slot, 2, 0, 0);
            break;
        case 2:
            if (valid && gate && (c & 2u) != 0) moby_play_anim(ctx, slot, 3, 0, 0);
            break;
        case 3:
            if (ended) moby_play_anim(ctx, slot, 0, 0, 0);
            break;
        default: break;
    }
}

// Mixes one channel with the neutral 128 twice, by the pulse and then by the glow; either at 0
// gives 128. For a channel of 192, v 0.5 gives 160, and glow 0.5 then gives 144. The first mix
// becomes a whole byte before the second, so merging them can change the result.
uint8_t hydro_pad_channel(uint32_t colour, uint32_t shift, float v, float glow) {
    const float c = static_cast<float>((colour >> shift) & 0xffu);
    const uint8_t p = wrapping_cast<uint8_t>(saturating_cast<int32_t>(c * v + 128.0f * (1.0f - v)));
    return wrapping_cast<uint8_t>(saturating_cast<int32_t>((1.0f - glow) * 128.0f + glow * static_cast<float>(p)));
}

}  // namespace

void rorive_hydro_pad_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < hydp::kBlock) return;
    const HeroRecord& hero = ctx.hero;
    const bool on = hero.ground_hit_kind == 1 && hero.ground_hit_moby == slot;
    hydro_pad_animate(ctx, slot, !(on && hero.state_kind == kHydroPadUseKind));

    MobyRecord& m = t[slot];
    float glow = h(pvar_read_word(t, slot, hydp::kGlow));
    if (on) {
        // The byte is written only while he stands here. It keeps its last value afterwards, and
        // that value picks the colour of the fade.
        m.scene_state = hero.held_item.has_value() && hero.current_item_id == kHydroPadItem ? 1 : 0;
        // The last step lands on exactly 1: a level of 0.98 becomes 1, not 1.013.
        glow = 1.0f - glow <= kHydroPadRise ? 1.0f : glow + kHydroPadRise;
    } else if (glow <= kHydroPadFall) {
        // The phase is left alone here, so the next pulse goes on from where this one stopped.
        pvar_write_f32(t, slot, hydp::kGlow, f(0.0f));
        m.colour_override = kHydroPadNeutral;
        return;
    } else {
        glow -= kHydroPadFall;
    }
    pvar_write_f32(t, slot, hydp::kGlow, f(glow));
    if (glow == 0.0f) {
        m.colour_override = kHydroPadNeutral;
        return;
    }
    const float phase = wrap_angle(h(pvar_read_word(t, slot, hydp::kPhase)) + kHydroPadPulseStep);
    pvar_write_f32(t, slot, hydp::kPhase, f(phase));
    const uint32_t target = m.scene_state == 1 ? kHydroPadGreen : kHydroPadRed;
    // Moves the sine from -1..1 to 0..1. One full pulse takes 60 ticks at 6 degrees each.
    const float v = (host::sin_f32(phase) + 1.0f) * 0.5f;
    const uint32_t r = hydro_pad_channel(target, 0, v, glow), g = hydro_pad_channel(target, 8, v, glow),
                   b = hydro_pad_channel(target, 16, v, glow);
    // Red sits in the lowest byte. The top byte is fixed at 0x80, and that of the target colour is
    // not used.
    m.colour_override = r | g << 8 | b << 16 | 0x80u << 24;
}

}  // namespace qz::game
