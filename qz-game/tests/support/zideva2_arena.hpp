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

struct Zideva2Arena {
    MobyRunLevel level;
    uint64_t frame = 1;
    Zideva2Arena();
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return level.table.records[row]; }
    void hero_at(float x, float y, float z);
    ServicesContext context() { return level.context(frame); }
};

}  // namespace qz::game::test
