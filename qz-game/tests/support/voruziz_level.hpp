// The level-14 rig of the voruziz unit tests: a moby-run level with its
// level paths and call cuboids, the units placed in code, a level group
// table of its own and a hero that stands on a moby (and is carried by the
// movement record the moby writes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/car.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ferry.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/talkers.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint32_t kVoruzizLevel = 14;

struct VoruzizLevel {
    MobyRunLevel level = MobyRunLevel::plain(8, 8);
    LevelGroupRecords groups;
    std::shared_ptr<formats::LevelShapes> shapes = std::make_shared<formats::LevelShapes>();
    uint64_t frame = 1;

    VoruzizLevel();
    // A level of `statics` level mobys after the hero's and `dynamic` free slots.
    VoruzizLevel(uint64_t statics, uint64_t dynamic);
    // Adds a cuboid of half-size `half` around the point; its index.
    int32_t add_cuboid(float x, float y, float z, float half = 2.0f);
    // A station: a cuboid whose rotation bytes hold the Euler angles.
    int32_t add_station(const std::array<float, 3>& at, const std::array<float, 3>& rotation);
    // A bolt anchor: a cuboid whose three axis rows, position and rotation
    // angles are given (the rows' lengths are the anchor's sizes).
    int32_t add_anchor(const std::array<std::array<float, 3>, 3>& axes, const std::array<float, 3>& at,
                       const std::array<float, 3>& rotation);
    // The rows as moby group n (created as needed).
    void put_group(uint32_t n, const std::vector<uint16_t>& rows);
    // Adds a level path of the points (w 0); its index.
    int32_t add_path(const std::vector<std::array<float, 3>>& points);
    // The context of the next tick (frame counted up), the level's own groups.
    ServicesContext context();
    // The hero standing on the row (ground kind 1), or on nothing.
    void stand_on(uint64_t row);
    void step_off();
    void put_hero(float x, float y, float z);
    // Moves a hero who stands on the row by the displacement of its movement
    // record at `record` (the turn is not applied).
    void carry_hero(uint64_t row, uint64_t record);
    MobyRecord& moby(uint64_t row) { return level.table.records[row]; }
};

// The ferry's camera requests, recorded.
struct RecordingFerryCamera final : FerryCameraRequests {
    struct Request {
        float a = 0, b = 0;
        uint8_t flag = 0;
        uint64_t frame = 0;
        friend bool operator==(const Request&, const Request&) = default;
    };
    std::vector<Request> requests;
    void scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag) override;
};

// The talkers' neighbours: the rows marked as destroyed, in order.
struct RecordingTalkerNeighbours final : TalkerNeighbours {
    std::vector<uint64_t> marked;
    void moby_mark_destroyed(ServicesContext&, uint64_t row) override { marked.push_back(row); }
};

// The car's neighbours: the timer records stepped, in order.
struct RecordingCarNeighbours final : CarNeighbours {
    std::vector<std::pair<uint64_t, uint64_t>> timer_ticks;  // (row, record)
    void creature_timer_tick(ServicesContext&, uint64_t row, uint64_t record) override { timer_ticks.emplace_back(row, record); }
};

// The unit's i32 and f32 words, and a vec4 of host floats.
void put_i32(MobyRecord& m, uint64_t at, int32_t v);
void put_f32(MobyRecord& m, uint64_t at, float v);
void put_vec(MobyRecord& m, uint64_t at, const std::array<float, 4>& v);
int32_t i32_of(const MobyRecord& m, uint64_t at);
float f32_of(const MobyRecord& m, uint64_t at);

}  // namespace qz::game::test
