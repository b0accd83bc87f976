// Fixtures of the small level-4 units: a field of drifters over a floor with
// the camera placed near or far, phase followers linked to a class-280
// progress holder whose value the test moves, a departure effect under a
// pending scene of any selector and actor count, and a crank with its
// class-280 holder, a floating platform and a path slider on that holder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

// Drifters in slots 1..n at height 10 over a floor at height 8 (x and y
// from 0 to 64).
struct DrifterField {
    MobyRunLevel level;
    uint64_t frame = 1;
    uint64_t count = 0;
    explicit DrifterField(uint64_t drifters, bool floor = true);
    // A drifter at the point, state 0, scale 1.0 and an 80-byte block.
    void place(uint64_t slot, std::array<float, 3> at);
    // The camera (the services context's view position) at the point.
    void camera(std::array<float, 3> at);
    // A flat 4 x 4 plate (class 901, a class mesh, in the grid) centred on
    // the point in `slot`: a moby the queries hit.
    void plate(uint64_t slot, std::array<float, 3> at);
    void tick(uint64_t slot);
    void tick_all();
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
};

// A progress holder (class 280, its value at byte 0) in slot 1 and
// followers from slot 2 on, each linked to the holder; classes 432 and 1052
// carry class data and templates.
struct PhaseFollowerRig {
    static constexpr uint64_t kHolder = 1;
    static constexpr uint64_t kFollower = 2;
    MobyRunLevel level;
    uint64_t frame = 1;
    explicit PhaseFollowerRig(uint64_t followers = 1, uint16_t class_id = 432, bool with_sound = true);
    void progress(float value);
    void tick(uint64_t slot = kFollower);
    MobyRecord& m(uint64_t slot = kFollower) { return level.table.records[slot]; }
    int32_t voice(uint64_t slot = kFollower);
    // The voice, when one is kept, ended from outside.
    void end_voice(uint64_t slot = kFollower);
};

// A departure effect in slot 1 and, when `selector` is given, a pending
// scene (flow mode 2) of `actors` actors at distinct points.
struct DepartureRig {
    static constexpr uint64_t kEffect = 1;
    MobyRunLevel level;
    uint64_t frame = 1;
    DepartureRig();
    void scene(int64_t selector, uint64_t actors);
    void tick();
    MobyRecord& m() { return level.table.records[kEffect]; }
};

// A crank and what it drives: the class-280 holder in slot 1 (a 64-byte
// block, value 1.0, full-turn factor 2.0, state 1), the crank in slot 2
// (class 434, state 0, partner and carried moby slot 6), a floating platform
// in slot 3 (class 481, state 0, at height 20, the holder linked), a path
// slider in slot 4 (class 617 on path 0 of four points, the holder's value,
// slot 5 linked), plain mobys in slots 5 and 6. The crank and the platform
// carry class data (the platform's sequence 0 of 120 frames, its joints 0
// to 2 mapped).
struct CrankRig {
    static constexpr uint64_t kHolder = 1;
    static constexpr uint64_t kCrank = 2;
    static constexpr uint64_t kFloat = 3;
    static constexpr uint64_t kSlider = 4;
    static constexpr uint64_t kLinked = 5;
    static constexpr uint64_t kCarried = 6;
    MobyRunLevel level;
    uint64_t frame = 1;
    explicit CrankRig(bool with_sound = true);
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }
    float value();
    void set_value(float v);
    int32_t i32(uint64_t slot, uint64_t at);
    float f32(uint64_t slot, uint64_t at);
    void set_i32(uint64_t slot, uint64_t at, int32_t v);
    void set_f32(uint64_t slot, uint64_t at, float v);
    // The hero in `state`, interacting with `partner` (none: with nothing).
    void hero(uint32_t state, std::optional<uint64_t> partner);
    // One update of the unit in `slot` (its own routine by class).
    void tick(uint64_t slot);
    // The crank, the platform and the slider, in slot order.
    void tick_all();
};

}  // namespace qz::game::test
