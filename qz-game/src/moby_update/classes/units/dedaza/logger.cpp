// The logger's walk along its path (see logger.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

namespace {

namespace lgp = dedaza_logger_pvar;
namespace lgs = dedaza_logger_state;
using host_words::f;
using host_words::h;

constexpr GroundStepParams kLoggerWalk{0.25f, 1.5f, 0.75f, 0.87266463f};
constexpr float kLoggerAttackReach = 4.5f;
constexpr float kLoggerPointReach = 1.0f;
constexpr float kLoggerTurnScale = 0.157079637f;
constexpr float kLoggerTurnDamping = 0.00174532947f;
constexpr float kLoggerTurnGain = 0.00349065894f;
constexpr float kLoggerTurnLimit = 0.0523598827f;  // 3 degrees a tick
// A frame's walk at 6 units a second (1/60 x 6), as the single float 0.1.
constexpr float kLoggerStep = 0.1f;
constexpr uint16_t kNoPoint = 0x8000;

int32_t logger_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Starts the sequence on the logger and on its linked moby.
void logger_play(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start, int32_t blend) {
    (void)moby_play_anim(ctx, slot, sequence, start, blend);
    const uint32_t linked = pvar_read_u32(ctx.table, slot, lgp::kLinked);
    if (linked == 0 || uint64_t{linked} - 1 >= ctx.table.size()) return;
    (void)moby_play_anim(ctx, uint64_t{linked} - 1, sequence, start, blend);
}

std::array<float, 2> logger_point(const PathPoints& path, uint16_t point) {
    if ((point & kNoPoint) != 0 || point >= path.size()) return {0.0f, 0.0f};
    const Ps2Vec& p = at(path, point);
    return {h(p.x), h(p.y)};
}

float logger_clamp(float x, float limit) {
    if (x < -limit) return -limit;
    if (x > limit) return limit;
    return x;
}

}  // namespace

void logger_walk_path(ServicesContext& ctx, uint64_t slot, float target_distance) {
    MobyArray& t = ctx.table;
    if (t[slot].anim.target_sequence != 3) logger_play(ctx, slot, 3, 0, logger_frames(ctx, 12));
    if (target_distance < kLoggerAttackReach) {
        logger_play(ctx, slot, 4, 4, logger_frames(ctx, 12));
        t[slot].state = lgs::kAttack;
    }
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(t, slot, lgp::kPath));
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    const PathPoints& path = ctx.game.path_table[static_cast<size_t>(index)];
    uint16_t point = pvar_read_u16(t, slot, lgp::kPoint);
    const float x = h(t[slot].position.x), y = h(t[slot].position.y);
    std::array<float, 2> goal = logger_point(path, point);
    {
        const float dx = goal[0] - x, dy = goal[1] - y;
        if (host::sqrt_f32(dx * dx + dy * dy) < kLoggerPointReach) {
            point = wrapping_cast<uint16_t>(point + 1u);
            pvar_write_u16(t, slot, lgp::kPoint, point);
            if (point == wrapping_cast<uint16_t>(path.size())) {
                float sight = h(pvar_read_word(t, slot, lgp::kSight));
                if (pvar_read_u32(t, slot, lgp::kHitNotice) != 0 || at(t[slot].pvars, lgp::kAggravation) != 0) sight *= 2.0f;
                logger_play(ctx, slot, target_distance > sight ? 0 : 13, 0, logger_frames(ctx, 24));
                t[slot].state = lgs::kIdle;
                return;
            }
            goal = logger_point(path, point);
        }
    }
    const float heading = h(t[slot].rotation.z);
    const float u = wrap_angle(host::angle_of(goal[1] - y, goal[0] - x) - heading);
    const float w = logger_clamp(u / kLoggerTurnScale, 1.0f);
    const float v = h(pvar_read_word(t, slot, lgp::kTurnStep));
    const float a = v - kLoggerTurnDamping * v + kLoggerTurnGain * w;
    const float turn = logger_clamp(logger_clamp(a, kLoggerTurnLimit), u < 0.0f ? -u : u);
    const float turned = wrap_angle(heading + turn);
    t[slot].rotation.z = f(turned);
    pvar_write_f32(t, slot, lgp::kTurnStep, f(turn));
    HostPoint4 current{x, y, h(t[slot].position.z), h(t[slot].position.w)};
    HostPoint4 next{x + host::cos_f32(turned) * kLoggerStep, y + host::sin_f32(turned) * kLoggerStep, current[2],
                    current[3]};
    (void)creature_ground_step(ctx, slot, kLoggerWalk, current, &next, 1);
    t[slot].position.x = f(next[0]);
    t[slot].position.y = f(next[1]);
}

}  // namespace qz::game
