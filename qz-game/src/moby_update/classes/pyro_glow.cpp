/*
 * Steps one glow per call from its private block: the life byte is tested first, then the shown
 * and level bytes become flags, then the angle, scale and y rotation move on. The life byte is
 * only read here, so the spawner must count it down. Each surviving tick draws one value from the
 * context's seed.
 */
#include "qz-game/src/moby_update/classes/pyro_glow.hpp"

#include <cmath>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

constexpr float kGlowPi = 3.1415927f;
constexpr float kGlowTwoPi = 6.2831855f;
constexpr int32_t kGlowTurn = -192;

// The angle one step on, kept in 0..4096 (the shared per-class table is
// left alone).
int32_t glow_angle_step(int32_t angle) {
    // One correction is enough for an angle already in 0..4096: 100 gives -92, then 4004.
    const int32_t n = strict_add(angle, kGlowTurn);
    if (n < 0) return n + 4096;
    if (n > 4096) return n - 4096;
    return n;
}

}  // namespace

// The floor makes negative angles work too: 4.0 becomes about -2.28 and -4.0 about 2.28.
float pyro_glow_wrap(float a) {
    const float turns = (a + kGlowPi) / kGlowTwoPi;
    return (turns - std::floor(turns)) * kGlowTwoPi - kGlowPi;
}

void pyro_glow_update(ServicesContext& ctx, uint64_t slot) {
    namespace gp = pyro_glow_pvar;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kPyroGlowClass);
    const float class_scale = tpl ? tpl->scale.to_host() : 1.0f;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, gp::kBlock);
    const int8_t life = wrapping_cast<int8_t>(at(t[slot].pvars, gp::kLife));
    // The byte is read as signed: 0xF0 is -16 and ends the glow, while -17 and below live on.
    if (life >= -16 && life <= 0) {
        despawn_moby(ctx, slot);
        return;
    }
    const uint8_t shown = at(t[slot].pvars, gp::kShown);
    const uint8_t level = at(t[slot].pvars, gp::kLevel);
    MobyRecord& m = t[slot];
    if ((m.flags & 1u) != (shown & 1u)) m.flags = static_cast<uint16_t>((m.flags & ~1u) | (shown & 1u));
    // Must follow the copy of the shown bit, which could otherwise clear bit 0 again.
    if (level < 25) m.flags |= 0x41u;

    const int32_t angle = wrapping_cast<int32_t>(pvar_read_u32(t, slot, gp::kAngle));
    pvar_write_u32(t, slot, gp::kAngle, wrapping_cast<uint32_t>(glow_angle_step(angle)));

    const float size = pvar_read_word(t, slot, gp::kSize).to_host();
    const float flicker = rand_float_host(ctx.seed, 0.5f, 1.0f);
    MobyRecord& g = t[slot];
    g.scale = Ps2Float::from_host(class_scale * size * flicker);
    g.rotation.y = Ps2Float::from_host(pyro_glow_wrap(g.rotation.y.to_host() + pyro_glow_wrap(size)));
}

}  // namespace qz::game
