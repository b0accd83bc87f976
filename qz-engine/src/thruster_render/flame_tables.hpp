// The thruster flame tables: the flame mesh that the level's own program
// keeps in its overlay (vertex positions, texture coordinates and colours,
// two blocks of transform rows and four word pairs). Their addresses are
// known in level 1's overlay; on another level they are found through a
// code match of the two overlays. The search runs once per level index and
// per process and its result is kept in a lazily filled cell, with a
// working copy of the texture coordinates that the flame builder scrolls.
// When the tables cannot be had, the flames draw only their particles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::engine {

inline constexpr size_t kFlameTablePoints = 196;
// Cells 0 to 18 for their level indexes, 19 for every index from 19 up.
inline constexpr size_t kFlameTableCells = 20;

// The tables' addresses in level 1's overlay.
inline constexpr uint32_t kFlamePositionsAddress = 0x1D98F0;
inline constexpr uint32_t kFlameUvsAddress = 0x1DA530;
inline constexpr uint32_t kFlameColoursAddress = 0x1DAB50;
inline constexpr uint32_t kFlameWordPairsAddress = 0x1DAEE0;
inline constexpr uint32_t kFlameTransformAAddress = 0x1DAE60;
inline constexpr uint32_t kFlameTransformBAddress = 0x1DAEA0;

// Every value a 32-bit console word read as stored, floats bit for bit.
struct FlameTables {
    // Entry i: the words at T + 16i, + 4, + 8 (the fourth word not read).
    std::vector<std::array<formats::Ps2Float, 3>> positions;
    // Entry i: T + 8i, + 4.
    std::vector<std::array<formats::Ps2Float, 2>> uvs;
    // Entry i: T + 4i, packed RGBA.
    std::vector<uint32_t> colours;
    // Row r: T + 16r, + 4, + 8.
    std::array<std::array<formats::Ps2Float, 3>, 4> transform_a{};
    std::array<std::array<formats::Ps2Float, 3>, 4> transform_b{};
    // Pair p: T + 8p, + 4; a word no section holds reads as 0.
    std::array<std::array<uint32_t, 2>, 4> word_pairs{};
    friend bool operator==(const FlameTables&, const FlameTables&) = default;
};

// One level index's cell: the tables (absent when an overlay was missing or
// they were not found) and the builder's copy of their uvs, guarded by
// `lock`.
struct FlameTableCell {
    std::optional<FlameTables> tables;
    std::mutex lock;
    std::vector<std::array<float, 2>> scroll_uvs;
};

// The cell index of a level index.
size_t flame_table_cell_index(uint32_t level);

// Twenty cells, each filled by its first user's initialiser and never again;
// a second first user waits for the first.
class FlameTableCells {
public:
    FlameTableCell& cell(uint32_t level, const std::function<void(FlameTableCell&)>& initialise);

private:
    std::array<std::once_flag, kFlameTableCells> once_;
    std::array<FlameTableCell, kFlameTableCells> cells_;
};

// The little-endian word at a console address of the overlay's sections in
// order, sections of kind word 8 skipped; none when no section holds all
// four bytes.
std::optional<uint32_t> overlay_word_at(const formats::LevelOverlay& overlay, uint32_t address);

// The search: the reference addresses translated from level 1's overlay
// into the level's through a code match (an identity for identical
// overlays) and the tables read from the level's overlay. None when a
// translation or a read of the positions, uvs, colours or transform blocks
// fails; the word pairs never fail the search.
std::optional<FlameTables> find_flame_tables(const formats::LoadedOverlay& level_one,
                                             const formats::LoadedOverlay& level);

// The initialiser of a cell for `level` of the data folder: reads the level's
// and level 1's overlays and searches. Without either overlay it prints
// "thruster flames: no level overlay: the flames draw only their particles";
// when the search fails, "thruster flames: the callback's tables were not
// found on level NN" (at least two digits). Either way the tables stay
// absent. Otherwise the cell holds the tables and a copy of their uvs.
void thruster_flame_tables(FlameTableCell& cell, const std::filesystem::path& data_root, uint32_t level);

// The process-wide cell of the current level (start_level_from_env),
// filled from the data folder on its first use.
FlameTableCell& flame_table_cell();
// The same for a level index (19 and up share cell 19).
FlameTableCell& flame_table_cell(uint32_t level);

}  // namespace qz::engine
