// The field of the gunship tests and benchmarks: the hero at row 0, four
// level rows for gunships and a turret row with its attacker slots, then
// free slots. Every gunship and part class has one moved joint that some of
// its joint lists name (the others give the moby's origin), so a joint sits
// off the origin by its scale; the part classes' spawn templates give them
// scales of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint64_t kGunshipRow = 1;
inline constexpr uint64_t kGunshipTurretRow = 5;  // the manned turret the drones fly at
inline constexpr uint16_t kGunshipTurretClass = 440;
// With six level rows: the moby the turret tells when the hero leaves.
inline constexpr uint64_t kGunshipLinkedRow = 6;
inline constexpr std::array<uint16_t, 10> kGunshipPartClasses = {441, 442, 443, 445, 448, 449, 450, 451, 464, 465};

struct GunshipField {
    MobyRunLevel level;
    uint64_t frame = 1;
    // The level's group table: every group alive on the current level.
    LevelGroupRecords groups;

    explicit GunshipField(uint64_t free_slots = 120, uint64_t level_rows = 5);
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    ServicesContext context(uint64_t at);
    // A gunship of the class at the row, with patrol path `patrol` and
    // combat path `combat`, a combat step of 1, the turret as its target.
    void add(uint64_t row, uint16_t class_id, int32_t patrol, int32_t combat = -1);
    int32_t i32(uint64_t at, uint64_t row = kGunshipRow);
    void set(uint64_t at, int32_t v, uint64_t row = kGunshipRow);
    // The moby of the gunship's part k, when its record names one.
    std::optional<uint64_t> part(uint64_t k, uint64_t row = kGunshipRow);
    void tick(uint64_t row = kGunshipRow);
    void tick_part(uint64_t row);
    // Every live gunship and part once, in slot order.
    void tick_all();
    static bool is_part_class(uint16_t c);
    // A hit on the row that counts (flag bit 0), of the record kind given.
    void hit(uint64_t row, uint64_t kind = 1);
    uint16_t counter(uint64_t row = kGunshipRow);
    void set_counter(uint16_t v, uint64_t row = kGunshipRow);
    // How many of the gunship's parts its records name.
    uint64_t parts_named(uint64_t row = kGunshipRow);
    // The events of the sound kind pushed for the row so far.
    uint64_t events(int32_t kind, uint64_t row = kGunshipRow);
};

// A path through the points, fourth lanes 1.0.
PathPoints gunship_path(const std::vector<std::array<float, 3>>& at);
// A loop of n points around (cx, cy) at height z.
PathPoints gunship_loop(float cx, float cy, float z, float radius, int n);

// A field with one gunship of the class on a loop (patrol path 0, combat
// path 1), its first tick run.
GunshipField gunship_set_up_field(uint16_t class_id, uint64_t free_slots = 120);

// The turret's battle on a field of six level rows: four gunships (444, 462,
// 463, 463) at rows 1..4 on patrol loops with combat loops, the manned
// turret at its row not yet set up (respawn group `group`, marked or not,
// its gunships and linked moby named), the linked moby (class 900, a 56-byte
// block) beside it and the hero standing in the seat.
void gunship_turret_battle(GunshipField& f, uint8_t group, bool marked);

}  // namespace qz::game::test
