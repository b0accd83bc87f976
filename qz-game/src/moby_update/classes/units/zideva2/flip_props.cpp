// The level-18 flip props (see flip_props.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/flip_props.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

namespace {

namespace vfps = vuduza_flip_props_state;
using host_words::f;
using host_words::h;

constexpr float kVfpPi = 3.14159265f;
constexpr float kVfpTwoPi = 6.2831855f;
constexpr float kVfpMirror = 101.6f;
constexpr uint16_t kVfpHidden = 0x0001;
constexpr int64_t kVfpScene = 3;
constexpr uint64_t kVfpFirstTicks = 4;

bool vfp_cut_scene(const ServicesContext& ctx) { return ctx.game.flow_mode == 2; }

bool vfp_scene_3(const ServicesContext& ctx) {
    return vfp_cut_scene(ctx) && ctx.game.pending_scene && ctx.game.pending_scene->scene == kVfpScene;
}

// A global that was never written counts as not flipped. The test for exactly 0 stops a second
// turn, since a turned prop has x at about -3.14.
bool vfp_flipped(const ServicesContext& ctx, const MobyRecord& m) {
    const auto it = ctx.game.console_globals.find(kVuduzaFlippedGlobal);
    return it != ctx.game.console_globals.end() && it->second != 0 && h(m.rotation.x) == 0.0f;
}

// State, activity and the hidden flag change together here; setting one alone would leave them in
// disagreement.
void vfp_show(MobyRecord& m, bool shown) {
    m.state = shown ? vfps::kShown : vfps::kHidden;
    m.always_active = shown ? 1 : 0;
    m.flags = static_cast<uint16_t>(shown ? m.flags & ~kVfpHidden : m.flags | kVfpHidden);
}

}  // namespace

void vuduza_flip_props_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    switch (m.state) {
        case vfps::kFresh: m.state = vfps::kShown; break;
        case vfps::kShown:
            // The early test covers a level entered after the flip: the prop hides, then turns on
            // its next tick.
            if (vfp_scene_3(ctx) || (ctx.frame <= kVfpFirstTicks && vfp_flipped(ctx, m))) vfp_show(m, false);
            break;
        case vfps::kHidden:
            if (vfp_flipped(ctx, m)) {
                float x = h(m.rotation.x) + kVfpPi;
                // From 0 the sum is exactly pi, which this test wraps to -pi.
                if (x >= kVfpPi) x -= kVfpTwoPi;
                m.rotation.x = f(x);
                const float z = h(m.position.z);
                // Equals 203.2 - z: a prop at height 100 moves to 103.2.
                m.position.z = f(z + 2.0f * (kVfpMirror - z));
            }
            // Shown again whether it turned or not, once no cut-scene plays.
            if (!vfp_cut_scene(ctx)) vfp_show(m, true);
            break;
        default: break;
    }
}

}  // namespace qz::game
