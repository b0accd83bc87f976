// The level-5 bobbing prop (see bobbing_prop.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/bobbing_prop.hpp"

#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

void bobbing_prop_update(ServicesContext& ctx, uint64_t row) {
    namespace bp = bobbing_prop_pvar;
    using host_words::f;
    using host_words::h;
    MobyArray& t = ctx.table;
    pvar_extend(t, row, bp::kBlock);
    // The scale is set before the state is looked at, so the set-up tick has it too.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[row].class_id);
    t[row].scale = tpl ? f(2.3f * h(tpl->scale)) : f(0.0f);
    if (t[row].state == 0) {
        t[row].state = 1;
        pvar_write_f32(t, row, bp::kPhase, ps2_rand_angle(ctx.seed));
        // The placed height is kept once. Later heights are worked out from it and not from the
        // current one, so rounding can't make the prop drift.
        pvar_write_f32(t, row, bp::kBase, t[row].position.z);
        return;
    }
    if (t[row].state != 1) return;
    MobyRecord& m = t[row];
    const bool in_scene = ctx.game.flow_mode == 2;
    m.always_active = in_scene ? 0 : 1;
    // Only bit 0 changes; the other flags are kept.
    m.flags = static_cast<uint16_t>(in_scene ? (m.flags | 0x0001u) : (m.flags & ~0x0001u));
    const float phase = wrap_angle(h(pvar_read_word(t, row, bp::kPhase)) + kRoriveBobStep);
    pvar_write_f32(t, row, bp::kPhase, f(phase));
    // With a base of 10, a phase of a quarter turn gives 11 and three quarters gives 9.
    t[row].position.z = f(h(pvar_read_word(t, row, bp::kBase)) + host::sin_f32(phase));
}

}  // namespace qz::game
