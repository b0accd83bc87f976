/*
 * Works out the look of two effect mobys tick by tick. The flash derives its size and fade from
 * the ticks left against its whole life, while its rotation builds up; the puff has no block, and
 * its alpha doubles as its clock.
 */
#include "qz-game/src/moby_update/classes/effect_mobys.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

constexpr float kFlashTurn = 0.05235988f;  // 3 degrees

Ps2Float flash_turned(Ps2Float angle) { return Ps2Float::from_host(effect_wrap_once(angle.to_host() + kFlashTurn)); }

}  // namespace

float effect_wrap_once(float x) {
    if (x >= 3.14159265f) return x + -6.2831855f;
    if (x < -3.14159265f) return x + 6.2831855f;
    return x;
}

void flash_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, flash_pvar::kSize);
    const int32_t e = wrapping_cast<int32_t>(pvar_read_u32(t, slot, flash_pvar::kLife));
    const float full = pvar_read_word(t, slot, flash_pvar::kFullScale).to_host();
    const uint16_t ticks = pvar_read_u16(t, slot, flash_pvar::kTicksLeft);
    const int16_t alpha = wrapping_cast<int16_t>(pvar_read_u16(t, slot, flash_pvar::kFullAlpha));

    MobyRecord& m = t[slot];
    // Life 40 with 10 ticks left gives 30/40 of full size; a life of 0 takes the full size rather
    // than divide by zero.
    m.scale = Ps2Float::from_host(
        e == 0 ? full : full * static_cast<float>(wrapping_sub(e, int32_t{ticks})) / static_cast<float>(e));
    m.rotation.x = flash_turned(m.rotation.x);
    m.rotation.y = flash_turned(m.rotation.y);
    m.rotation.z = flash_turned(m.rotation.z);
    // Tested before the subtraction, which would turn 0 into 65535.
    if (ticks == 0) {
        despawn_moby(ctx, slot);
        return;
    }
    const uint16_t left = static_cast<uint16_t>(ticks - 1);
    if (left == 0) {
        despawn_moby(ctx, slot);
        return;
    }
    pvar_write_u16(t, slot, flash_pvar::kTicksLeft, left);
    // For these lives, half is 0 and could not divide the fade.
    if (e == -1 || e == 0 || e == 1) return;
    const int32_t half = e / 2;
    // Life 40, full alpha 128 and 10 left give 128 * 10 / 20 = 64.
    if (int32_t{left} < half) t[slot].alpha = wrapping_cast<uint8_t>((int32_t{alpha} * int32_t{left}) / half);
}

void puff_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    m.alpha = static_cast<uint8_t>(wrapping_sub(m.alpha, uint8_t{3}));
    m.scale = Ps2Float::from_host(m.scale.to_host() * 1.025f);
    // Stopping at 3 keeps the next subtraction from wrapping below 0.
    if (m.alpha <= 3) despawn_moby(ctx, slot);
}

}  // namespace qz::game
