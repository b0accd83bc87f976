// The creature toolkit on the synthetic arena: 300 creatures, each finding
// its target, reacting to a hit and taking a walk step once a tick.
#include <benchmark/benchmark.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
constexpr uint64_t kCreatures = 300;
// Byte offsets of two blocks in each creature's 160 bytes of pvars. The walk floats written at 60
// and 64 end at byte 68, short of the react block at 96.
constexpr uint64_t kWalk = 0, kReact = 96;

struct Herd : test::ArenaRig {
    Herd() : ArenaRig(static_cast<int>(kCreatures)) {
        ctx.hero.position = point(120, 120, 8, 1);
        ctx.hero.head_point = point(120, 120, 9, 1);
        ctx.hero.look_point = point(120, 120, 8.5f, 1);
        for (uint64_t r = 1; r <= kCreatures; ++r) {
            MobyRecord& m = moby(r);
            m.class_id = 300;
            // The buffer gets its size first, since the writes below go to fixed offsets in it.
            m.pvars.assign(160, 0);
            pvar_init_motion_params(m.pvars, kWalk);
            // Written after the init call, so these two values stand whatever it put there.
            set_pvar_f32(ctx.table, r, kWalk + 60, 0.1f);
            set_pvar_f32(ctx.table, r, kWalk + 64, 0.5f);
            m.pvars[kReact + 8] = static_cast<uint8_t>(r % 4);
            // Columns of 18, 4 units apart: slot 1 stands at (82, 82), slot 19 at (82, 86) and
            // slot 300 at (126, 146). The 18 by 17 places hold 306, so with more creatures some
            // would share a place.
            const float x = 82.0f + 4.0f * static_cast<float>((r - 1) % 18);
            const float y = 82.0f + 4.0f * static_cast<float>((r - 1) / 18 % 17);
            place(r, x, y, 8);
            m.rotation.z = w(0.3f * static_cast<float>(r));
        }
    }
};

void BM_CreatureTick(benchmark::State& state) {
    // Built before the timed loop, so setup is not measured; positions and pvars carry over from
    // tick to tick within a run.
    Herd herd;
    DamageRecord hit;
    hit.source_kind = 1;
    hit.source = 0;
    hit.strength = w(2.0f);
    // The last lane carries a marker's bit pattern, not a number, hence from_bits.
    hit.direction = {w(1.0f), w(0.5f), w(0.2f), Ps2Float::from_bits(kPlanarPushMarker)};
    hit.hit_value = 71;
    hit.byte_a = 2;
    hit.byte_b = 1;
    uint64_t tick = 0;
    for (auto _ : state) {
        for (uint64_t r = 1; r <= kCreatures; ++r) {
            TargetPick target;
            creature_find_target(target, herd.ctx, r, 30.0f, {}, 0, 0);
            HitReaction out;
            // One record serves the whole herd; only its target changes per creature.
            hit.target = r;
            creature_hit_react(out, herd.ctx, r, hit, kReact, 0, 4);
            std::array<float, 4> made{};
            // The goal swaps corners every 120 ticks, so the herd keeps getting somewhere new to
            // walk: ticks 0 to 119 head for (90, 90), 120 to 239 for (150, 150), then back.
            const bool away = ((tick / 120) & 1) != 0;
            const std::array<float, 4> goal = {away ? 150.0f : 90.0f, away ? 150.0f : 90.0f, 8, 0};
            benchmark::DoNotOptimize(creature_walk_step(herd.ctx, r, kWalk, 1.0f, goal, made));
            benchmark::DoNotOptimize(target);
            benchmark::DoNotOptimize(out);
        }
        ++tick;
    }
}
BENCHMARK(BM_CreatureTick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::game
