// The level-18 boss arena of the boss tests, in world units: the moby-run
// level with the boss, its two children, six drones and three scenery mobys,
// the arena cuboids and three paths; the current level is 18.
//   row 1      the boss (class 1422), its 1,088-byte block grown to 1,284,
//              its base point at (110, 100, 30), arena cuboid 0, path 0,
//              children A (row 2, class 1423) and B (row 3, class 1249),
//              bob amplitude 0.75, health 350, state 12, drawn; child B's
//              joint 0 in the class manipulator map
//   rows 4-9   six drones (class 1355) in group 1
//   rows 10-12 three scenery mobys (class 1422's stage, class 99) in group 2,
//              row 12 despawned (state 253)
//   cuboid 0   the arena at (100, 100, 30); 1 the next stage's at
//              (200, 100, 40); 2 a dive box at (120, 100, 25); 3 the launch
//              box at (90, 90, 20)
//   path 0     (110, 100, 30, 1), (120, 110, 32, 2), (130, 100, 34, 3)
//   path 1     (200, 100, 40, 5), (210, 100, 40, 6); path 2 empty
// The hero stands at (100, 130, 20), and so does the view.
//
// With the fight's crowd (`Zideva2Arena(true)`) the table holds 18 more
// level mobys before the free slots, and the level its ground:
//   rows 13-24 twelve orbs (class 1906) in group 3, state 0, 508-byte
//              blocks, no region, along x 150..172 at (150 + 2 i, 100, 121)
//   rows 25-30 six mines (class 568) in group 4, state 0, 416-byte blocks,
//              at (100 + 3 i, 90, 20)
//   ground     z 20 over x 60..144, y 60..144; the orbs' deck at z 120 over
//              x 144..184 (an orb below height 100 bursts)
// Class 1906 has four sequences of 20 frames, class 568 three of 12.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint64_t kZideva2BossRow = 1, kZideva2ChildARow = 2, kZideva2ChildBRow = 3;
inline constexpr uint64_t kZideva2FirstDrone = 4, kZideva2FirstScenery = 10;
inline constexpr int32_t kZideva2DroneGroup = 1, kZideva2SceneryGroup = 2;
inline constexpr uint16_t kZideva2SceneryClass = 99;
inline constexpr uint64_t kZideva2FirstOrb = 13, kZideva2OrbCount = 12;
inline constexpr uint64_t kZideva2FirstMine = 25, kZideva2MineCount = 6;
inline constexpr int32_t kZideva2OrbGroup = 3, kZideva2MineGroup = 4;
inline constexpr float kZideva2Ground = 20.0f, kZideva2OrbDeck = 120.0f;

// The recording fake of the boss's steps: every call in order ("fall",
// "hit", "state 12 valid 0", "camera"); a state answers `answer` after
// running `on_state` (when given).
struct RecordingBossSteps final : VuduzaBossSteps {
    std::vector<std::string> calls;
    bool answer = true;
    std::function<void(ServicesContext&, uint64_t, uint8_t)> on_state;
    void fall_watch(ServicesContext&, uint64_t) override { calls.push_back("fall"); }
    void hit_step(ServicesContext&, uint64_t) override { calls.push_back("hit"); }
    bool state(ServicesContext& ctx, uint64_t row, uint8_t s, bool valid, uint32_t target) override {
        calls.push_back("state " + std::to_string(s) + (valid ? " valid " + std::to_string(target) : " none"));
        if (on_state) on_state(ctx, row, s);
        return answer;
    }
    void camera_step(ServicesContext&, uint64_t) override { calls.push_back("camera"); }
};

// The recording fake of the ring bomb's push-back contacts: every (radius,
// row) in order.
struct RecordingRingContacts final : VuduzaRingContacts {
    std::vector<std::pair<float, uint64_t>> calls;
    void record(ServicesContext&, float radius, uint64_t row) override { calls.emplace_back(radius, row); }
};

inline constexpr uint64_t kZideva2DroneCount = 6;

struct Zideva2Arena {
    MobyRunLevel level;
    uint64_t frame = 1;
    explicit Zideva2Arena(bool crowd = false);
    // The same arena over a table of `statics` level mobys and `dynamic` free slots.
    Zideva2Arena(uint64_t statics, uint64_t dynamic);
    // The same over such a table, with the fight's crowd in its first rows.
    Zideva2Arena(uint64_t statics, uint64_t dynamic, bool crowd);
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return level.table.records[row]; }
    void hero_at(float x, float y, float z);
    // The six drones given their 368-byte blocks (zeroed), still in state 0
    // where they stand: drone i at (100 + 2 i, 100, 25).
    void drones_ready();
    // The boss's launch of its drones: every idle drone of the group (class
    // 1355, a full block, state 1) is put at the point with its first four
    // trail points there, owned by the boss (row + 1) or by nobody (0),
    // shown, its hidden bit cleared and its kept-in-grid byte from the
    // class's template, in state 2. True when none was idle.
    bool launch_drones(const Ps2Vec& point, bool owned);
    // A level floor at height z over x, y 64 .. 160.
    void ground_at(double z);
    ServicesContext context() { return level.context(frame); }
};

// The arena with the fight's crowd set loose by the boss, its cells over
// x 80..144, y 80..144 at z 20 (no orbs' deck):
//   rows 4-9   the six drones of group 1 idle (state 1), blocks of 368 bytes
//   rows 13-24 the twelve orbs waiting (state 8) at (96 + 2 i, 90, 40), their
//              blocks zero
//   rows 25-30 the six mines idle (state 5) at (96 + 2 i, 110, 20)
//   rows 31-54 free
// Neither creature class has sequences. The boss faces +x (its first matrix
// row (1, 0, 0, 0)).
inline constexpr uint64_t kZideva2LaunchFirstFree = kZideva2FirstMine + kZideva2MineCount;

struct Zideva2LaunchArena : Zideva2Arena {
    Zideva2LaunchArena();
};

// The finale's stage of level 18: the moby-run level with the finale effect
// unit and its target, and a scene of eight actors to play.
//   row 1      the finale unit (class 1563), state 0
//   row 2      a class-1435 moby in state 200 (not live: no target)
//   row 3      the target (class 1435) at (50, 60, 20), turned a quarter
//              about z (axes (0, 1, 0), (-1, 0, 0), (0, 0, 1))
//   rows 4-11  the mobys of actors 0 to 7 (class 99)
// Actor i stands at (10 i, 5, 2) and is the moby of row 4 + i; posed actors
// carry eleven joint lists (0 to 10), each naming the one joint of the
// scene-actor class. The camera stands at (0, -20, 10) looking along +y.
inline constexpr uint64_t kZideva2FinaleRow = 1, kZideva2DeadTargetRow = 2, kZideva2TargetRow = 3;
inline constexpr uint64_t kZideva2FirstActorRow = 4;

struct Zideva2FinaleStage {
    MobyRunLevel level;
    uint64_t frame = 1;
    Zideva2FinaleStage();
    MobyRecord& m(uint64_t row = kZideva2FinaleRow) { return level.table.records[row]; }
    // Actors 0 to n - 1 (posed ones with joint lists 0 to 10), actor i moved
    // by `shift` along x.
    static std::vector<SceneActor> actors(size_t n, bool posed = false, float shift = 0.0f);
    // The scene playing, n actors.
    void play(int64_t scene, int32_t scene_frame, size_t n = 8, bool posed = false, float shift = 0.0f);
    ServicesContext context();
};

}  // namespace qz::game::test
