// The level-18 scene sparks (see scene_sparks.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/scene_sparks.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"

namespace qz::game {

namespace {

namespace vsss = vuduza_scene_sparks_state;
using host_words::f;
using host_words::h;

// Turns two joint positions of one scene actor into a start point and a short push, and hands them
// to creature_splash_fx. The first tick only switches the moby to working; later ticks throw when
// a scene is pending in flow mode 2.
constexpr float kVssSparkSize = 600000.0f;
constexpr float kVssSpeed = 0.1f;
constexpr uint32_t kVssFrom = 8, kVssAway = 9;

void vss_throw(ServicesContext& ctx, const SceneActor& actor) {
    const std::array<float, 4> p = scene_joint_position(actor, kVssFrom);
    const std::array<float, 4> q = scene_joint_position(actor, kVssAway);
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    const float length = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // For a difference of (3, 0, 4) the length is 5 and s is 0.02, giving a push of (0.06, 0,
    // 0.08), 0.1 long. Joints at the same point give a zero push instead of a division by zero.
    const float s = length == 0.0f ? 0.0f : kVssSpeed / length;
    const Ps2Vec d{f(dx * s), f(dy * s), f(dz * s), f(p[3] - q[3])};
    const Ps2Vec at{f(p[0]), f(p[1]), f(p[2]), f(p[3])};
    creature_splash_fx(ctx, f(kVssSparkSize), f(0.0f), at, at, d);
}

}  // namespace

void vuduza_scene_sparks_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (m.state == vsss::kFresh) {
        m.state = vsss::kWorking;
        m.activation_distance = 255;
        return;
    }
    if (m.state != vsss::kWorking || ctx.game.flow_mode != 2 || !ctx.game.pending_scene) return;
    // A copy of the tick's actors: the sparks may not change the scene's list.
    const std::vector<SceneActor> actors = ctx.game.pending_scene->actors;
    // The number is read as signed, so 0xFFFFFFFF becomes -1 and passes the test.
    const int32_t scene = wrapping_cast<int32_t>(ctx.game.pending_scene->scene);
    if (scene > 3) return;
    const size_t k = scene == 1 ? 4 : 3;
    // Scene 1 needs at least five actors, the others four; with fewer, nothing is thrown.
    if (actors.size() > k) vss_throw(ctx, actors[k]);
}

}  // namespace qz::game
