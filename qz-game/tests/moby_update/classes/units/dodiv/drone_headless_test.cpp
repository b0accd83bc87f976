// Drones and their shots, 900 ticks, in the hero's bodies 0 and 1: two
// drones wake when the hero walks into the wake cuboid at tick 30, rise,
// fly their patrol path and fire and pause in turn while the hero (a solid
// moby the drones' sight line meets) walks about; drone 1 is hit at 400 (a
// stagger); the hero walks into the retreat cuboid at 560 and both climb
// away, drone 5 until it has shrunk away, drone 1 until a heavy hit at 820.
// In body 1 a gadgetbot stands in the wake cuboid beside the hero. Each tick every
// drone and shot is updated, then animated unless it holds still.
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/dodiv_drones.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace dhp = dodiv_drone_pvar;

constexpr uint64_t kRunDroneA = 1, kRunDroneB = 5, kRunBot = 2;

struct DodivDroneRun : test::DroneArena {
    uint8_t body = 0;
    std::set<uint8_t> states;
    uint64_t shots_seen = 0;
    explicit DodivDroneRun(uint8_t b) : DroneArena(true), body(b) {
        drone(kRunDroneA);
        drone(kRunDroneB);
        moby(kRunDroneB).spawn_id = 12;
        set_f(kRunDroneB, dhp::kFireSeconds, 0.75f);
        set_f(kRunDroneB, dhp::kPauseSeconds, 1.5f);
        for (uint64_t d : {kRunDroneA, kRunDroneB}) set_i(d, dhp::kArea, test::kDroneArea);
        ctx.hero.active_body = body;
        if (body == 1) {
            moby(kRunBot).class_id = kDodivDroneBotClass;
            moby(kRunBot).state = 3;
            place(kRunBot, 113, 103, 8);
        }
        solid(0, 1.2f);
        hero_at(150, 150);
        follow(0);
    }
    void tick(uint64_t t) {
        ctx.frame = t + 1;
        const float s = static_cast<float>(t);
        if (t < 30) hero_at(150, 150);
        else if (t < 560) hero_at(110 + 8 * std::sin(0.013f * s), 104 + 6 * std::cos(0.021f * s));
        else hero_at(150, 90);
        follow(0);
        ctx.hero.frame_displacement = creature_host::point(0.104f * std::cos(0.013f * s), -0.126f * std::sin(0.021f * s), 0);
        if (t == 400) hit(kRunDroneA, 1.0f, false);
        if (t == 820) hit(kRunDroneA, 20.0f, false);
        for (uint64_t k = 0; k < ctx.table.size(); ++k) {
            MobyRecord& m = moby(k);
            if (gone(k) || m.state == moby_state::kFree) continue;
            if (m.class_id == kDodivDroneClass) {
                dodiv_drone_update(ctx, k);
                if (!gone(k)) states.insert(moby(k).state);
            } else if (m.class_id == kDodivDroneShotClass) {
                if (m.state == 1 && pvar_read_u32(ctx.table, k, dodiv_drone_shot_pvar::kLife) == 299) ++shots_seen;
                dodiv_drone_shot_update(ctx, k);
            } else {
                continue;
            }
            if (!gone(k) && (moby(k).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, k);
        }
    }
};

void dodiv_drone_run_digest(Digest& d, const std::unique_ptr<DodivDroneRun>& r) {
    for (const MobyRecord& m : r->ctx.table.records)
        if (m.class_id == kDodivDroneClass || m.class_id == kDodivDroneShotClass)
            d.add(m.class_id, m.state, m.position, m.rotation, m.scale, m.pvars);
    const GameState& g = r->game();
    d.add(r->ctx.seed, static_cast<uint64_t>(g.moby_events.size()), g.damage_table.head);
    for (const auto& [type, n] : g.particle_types.counts) d.add(type, n);
}

const test::GoldenDigests kDodivDroneGoldens[] = {
    {"DodivDronesBody0", 900, 0x90ad0b8c99a90410,
     {0x970e8b3253932a98, 0x7a6cba207d92e0f3, 0x1ffd7a0b955ad2b1, 0xb562a411362ab8c3, 0xf5ec46d3b44a4408,
      0x18f5e663cb55f92d, 0x81224dd007d0e18b, 0x3c077e9d89d1a3f5, 0xcd77464872bf529a, 0xe6deb249209c0b6f,
      0xeb1a3850d8bd75f6, 0x2dd7e9c071e61359, 0x36faf68ae480d463, 0x77d314fb666e3915, 0x5651d04b8210038d,
      0xa04d71c9e650a8ab}},
    {"DodivDronesBody1", 900, 0xb9fcd9ca41e3088c,
     {0xb49f18921602224f, 0x2d0962dbf1733d83, 0x2494cfcf13ad6624, 0x15f877435c9a8c70, 0xcb3e080a9d5dc71b,
      0xbdbc775d6c97dfb6, 0x1fc22195bdaec83e, 0xf565398be0129f4f, 0xb645c541f3a8bf92, 0xa6832c4621108a1b,
      0x7389605003169e4e, 0xf88c2b7d27b199a0, 0x81d711757bdd03a7, 0xc760bacc25520a61, 0x6940b93b0536caa0,
      0xe1d7ef8f9494f855}},
};

TEST(DodivDroneHeadless, DronesWakeFireStaggerDieAndLeave) {
    for (uint8_t body : {0, 1}) {
        DodivDroneRun r(body);
        for (uint64_t t = 0; t < 900; ++t) r.tick(t);
        EXPECT_TRUE(r.states.count(dodiv_drone_state::kFiring)) << int(body);
        EXPECT_TRUE(r.states.count(dodiv_drone_state::kPause)) << int(body);
        EXPECT_TRUE(r.states.count(dodiv_drone_state::kLeaving)) << int(body);
        EXPECT_GT(r.shots_seen, 3u) << int(body);
        EXPECT_TRUE(r.gone(kRunDroneA)) << int(body) << ": the heavy hit";
        EXPECT_TRUE(r.gone(kRunDroneB)) << int(body) << ": climbed away";
    }
}

TEST(DodivDroneHeadless, RunsRepeatablyAndAsPinned) {
    for (uint8_t body : {0, 1}) {
        const auto build = [body] { return std::make_unique<DodivDroneRun>(body); };
        const auto tick = [](std::unique_ptr<DodivDroneRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, dodiv_drone_run_digest, 900);
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dodiv_drone_run_digest, 900)));
        EXPECT_TRUE(test::matches_golden(kDodivDroneGoldens, body == 0 ? "DodivDronesBody0" : "DodivDronesBody1", digests));
        EXPECT_GT(test::distinct_digests(digests), 600u);
    }
}

}  // namespace
}  // namespace qz::game
