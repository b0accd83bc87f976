/*
 * Runs a colour flash from a small record in a moby's private variables. Starting it arms the
 * countdown or turns a fall round, and each tick counts down, switches phase and writes the
 * blended colour to the moby. Both work on the record through the same view, so nothing is kept
 * between calls outside the moby.
 */
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
namespace {

// A view of the record at one offset; it holds no values, so each read sees the latest write.
struct Flash {
    MobyArray& table;
    uint64_t slot, at;
    int16_t countdown() const { return wrapping_cast<int16_t>(pvar_read_u16(table, slot, at)); }
    void set_countdown(int32_t v) { pvar_write_u16(table, slot, at, wrapping_cast<uint16_t>(v)); }
    uint16_t phase() const { return pvar_read_u16(table, slot, at + 2); }
    void set_phase(uint16_t p) { pvar_write_u16(table, slot, at + 2, p); }
    uint8_t byte(uint64_t k) const { return table[slot].pvars.at(at + k); }
    void set_byte(uint64_t k, uint8_t v) { pvar_write_u8(table, slot, at + k, v); }
    int16_t frames(uint64_t k) const { return wrapping_cast<int16_t>(pvar_read_u16(table, slot, at + k)); }
};

int32_t ticks(const ServicesContext& ctx, int16_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}

}  // namespace

int32_t creature_flash_start(ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    Flash f{ctx.table, moby, offset};
    pvar_read_u32(ctx.table, moby, offset + 12);  // the whole record must be there
    const int16_t c = f.countdown();
    if (c == 0) {
        const int32_t rise = ticks(ctx, f.frames(12));
        f.set_countdown(rise);
        f.set_phase(0);
        // Saved only from idle. During a flash the moby shows a blend, and saving that would lose
        // its real colour.
        for (uint64_t k = 0; k < 3; ++k) f.set_byte(4 + k, ctx.table[moby].colour[k]);
        return rise;
    }
    if (f.phase() == 0) return 0;
    const int32_t rise = ticks(ctx, f.frames(12));
    f.set_phase(0);
    const int32_t fall = ticks(ctx, f.frames(14));
    const int32_t n = saturating_cast<int32_t>(float(c) / float(fall) * float(rise));
    // At least 1, because 0 means idle and the tick would then never put the saved colour back.
    const int32_t countdown = wrapping_cast<int16_t>(n) < 2 ? 1 : n;
    f.set_countdown(countdown);
    return countdown;
}

void creature_flash_tick(ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    Flash f{ctx.table, moby, offset};
    const int16_t c = f.countdown();
    if (c == 0) return;
    if (c > 1) {
        f.set_countdown(c - 1);
    } else {
        f.set_countdown(0);
        // The end of the fall restores the saved colour exactly and skips the blend.
        if (f.phase() != 0) {
            for (uint64_t k = 0; k < 3; ++k) ctx.table[moby].colour[k] = f.byte(4 + k);
            return;
        }
        // Control goes on to the blend with a full countdown, so this tick shows the flash colour
        // itself.
        f.set_phase(1);
        f.set_countdown(ticks(ctx, f.frames(14)));
    }
    const uint16_t phase = f.phase();
    const int32_t d = ticks(ctx, f.frames(phase == 0 ? 12 : 14));
    // The share of the phase that has passed: 5 left of 10 ticks gives 0.5, and a rise from 100 to
    // 200 then shows 150.
    const float u = float(d - int32_t(f.countdown())) / float(d);
    for (uint64_t k = 0; k < 3; ++k) {
        const float s = float(f.byte(4 + k)), target = float(f.byte(7 + k));
        float value = s;
        if (f.byte(7 + k) != 0) value = phase == 0 ? (target - s) * u + s : (s - target) * u + target;
        ctx.table[moby].colour[k] = wrapping_cast<uint8_t>(saturating_cast<int32_t>(value));
    }
}

}  // namespace qz::game
