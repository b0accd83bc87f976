/*
 * Reads a flame mesh out of level overlays and keeps it in cells that are filled once per process.
 * A request clamps the level index to a cell, whose first user loads two overlays, translates the
 * reference addresses and copies the tables word by word. The tables and a scrollable copy of
 * their uvs are then stored together. A failure at a required step leaves the cell without tables,
 * and later users find it that way instead of searching again.
 */
#include "qz-engine/src/thruster_render/flame_tables.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/level/level_overlay.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::engine {

namespace {

using formats::Ps2Float;

// The word at T + offset; none past the top of the address space.
std::optional<uint32_t> ft_word(const formats::LevelOverlay& overlay, uint32_t table, uint32_t offset) {
    // A sum that would wrap is refused, so a table at 0xFFFFFFF8 with offset 16 gives none instead
    // of reading address 8.
    const std::optional<uint32_t> at = game::checked_add(table, offset);
    if (!at) return std::nullopt;
    return overlay_word_at(overlay, *at);
}

// Three words from T + offset as floats.
std::optional<std::array<Ps2Float, 3>> ft_triple(const formats::LevelOverlay& overlay, uint32_t table,
                                                 uint32_t offset) {
    std::array<Ps2Float, 3> out{};
    for (uint32_t k = 0; k < 3; ++k) {
        const auto w = ft_word(overlay, table, offset + 4 * k);
        // One unreadable word rejects the whole triple, so callers never see a partly filled one.
        if (!w) return std::nullopt;
        qz::at(out, k) = Ps2Float::from_bits(*w);
    }
    return out;
}

// Rows are 16 bytes apart with three words used of each, so a block spans 64 bytes; in level 1
// block B starts exactly where A ends.
std::optional<std::array<std::array<Ps2Float, 3>, 4>> ft_transform(const formats::LevelOverlay& overlay,
                                                                   uint32_t table) {
    std::array<std::array<Ps2Float, 3>, 4> out{};
    for (uint32_t r = 0; r < 4; ++r) {
        const auto row = ft_triple(overlay, table, 16 * r);
        if (!row) return std::nullopt;
        qz::at(out, r) = *row;
    }
    return out;
}

void ft_print(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

// Levels 0 to 18 map to themselves; 19 and, say, 25 both give 19.
size_t flame_table_cell_index(uint32_t level) {
    return level < kFlameTableCells - 1 ? size_t{level} : kFlameTableCells - 1;
}

FlameTableCell& FlameTableCells::cell(uint32_t level, const std::function<void(FlameTableCell&)>& initialise) {
    const size_t i = flame_table_cell_index(level);
    FlameTableCell& c = qz::at(cells_, i);
    // call_once makes other threads wait until the fill is finished, so the returned cell is
    // complete. An initialiser that returns without tables still counts as done; one that throws
    // leaves the flag unset and the next caller tries again.
    std::call_once(qz::at(once_, i), [&] { initialise(c); });
    return c;
}

std::optional<uint32_t> overlay_word_at(const formats::LevelOverlay& overlay, uint32_t address) {
    return formats::overlay_u32_at(overlay.sections, address);
}

std::optional<FlameTables> find_flame_tables(const formats::LoadedOverlay& level_one,
                                             const formats::LoadedOverlay& level) {
    formats::CodeMatch match = formats::code_match_new(level_one, level);
    // In level 1 the tables lie back to back (196 positions of 16 bytes end at 0x1DA530, where the
    // uvs start), but each address is translated separately, so another level may space them
    // differently.
    const auto positions = formats::code_match_translate(match, kFlamePositionsAddress);
    const auto uvs = formats::code_match_translate(match, kFlameUvsAddress);
    const auto colours = formats::code_match_translate(match, kFlameColoursAddress);
    if (!positions || !uvs || !colours) return std::nullopt;
    const formats::LevelOverlay& o = level.overlay;
    FlameTables t;
    t.positions.reserve(kFlameTablePoints);
    t.uvs.reserve(kFlameTablePoints);
    t.colours.reserve(kFlameTablePoints);
    // Offsets reach at most 16 * 195 + 8 = 3128, so only the addition to the table address can
    // overflow, and ft_word checks that.
    for (uint32_t i = 0; i < kFlameTablePoints; ++i) {
        const auto p = ft_triple(o, *positions, 16 * i);
        if (!p) return std::nullopt;
        t.positions.push_back(*p);
    }
    for (uint32_t i = 0; i < kFlameTablePoints; ++i) {
        const auto u = ft_word(o, *uvs, 8 * i), v = ft_word(o, *uvs, 8 * i + 4);
        if (!u || !v) return std::nullopt;
        t.uvs.push_back({Ps2Float::from_bits(*u), Ps2Float::from_bits(*v)});
    }
    for (uint32_t i = 0; i < kFlameTablePoints; ++i) {
        const auto c = ft_word(o, *colours, 4 * i);
        if (!c) return std::nullopt;
        t.colours.push_back(*c);
    }
    // The pairs never fail the search: an address that does not translate
    // or a word no section holds reads as 0.
    if (const auto pairs = formats::code_match_translate(match, kFlameWordPairsAddress))
        for (uint32_t p = 0; p < 4; ++p)
            for (uint32_t k = 0; k < 2; ++k)
                qz::at(qz::at(t.word_pairs, p), k) = ft_word(o, *pairs, 8 * p + 4 * k).value_or(0);
    // Unlike the word pairs, both transform blocks are required, since the flame quads are built
    // from them and the glow takes its corners from block A.
    const auto a = formats::code_match_translate(match, kFlameTransformAAddress);
    if (!a) return std::nullopt;
    const auto rows_a = ft_transform(o, *a);
    if (!rows_a) return std::nullopt;
    const auto b = formats::code_match_translate(match, kFlameTransformBAddress);
    if (!b) return std::nullopt;
    const auto rows_b = ft_transform(o, *b);
    if (!rows_b) return std::nullopt;
    t.transform_a = *rows_a;
    t.transform_b = *rows_b;
    return t;
}

void thruster_flame_tables(FlameTableCell& cell, const std::filesystem::path& data_root, uint32_t level) {
    std::optional<FlameTables> tables;
    {
        // The inner scope releases both overlays once the search has copied what it needs.
        const std::optional<formats::LoadedOverlay> own = load_overlay_bin(data_root, level);
        const std::optional<formats::LoadedOverlay> level_one = load_overlay_bin(data_root, 1);
        if (!own || !level_one) {
            ft_print("thruster flames: no level overlay: the flames draw only their particles");
            return;
        }
        tables = find_flame_tables(*level_one, *own);
    }
    if (!tables) {
        ft_print(fmt::format("thruster flames: the callback's tables were not found on level {:02}", level));
        return;
    }
    std::vector<std::array<float, 2>> scroll;
    scroll.reserve(tables->uvs.size());
    // The copy has to be made before the tables are moved into the cell. It has one entry per
    // table uv, and the stored uvs keep their original values while the builder scrolls this copy.
    for (const auto& uv : tables->uvs) scroll.push_back({uv[0].to_host(), uv[1].to_host()});
    // The lock is taken only to store the results, after the loading and the search, so it is
    // never held during file reads.
    const std::lock_guard<std::mutex> hold(cell.lock);
    cell.tables = std::move(tables);
    cell.scroll_uvs = std::move(scroll);
}

FlameTableCell& flame_table_cell() { return flame_table_cell(start_level_from_env()); }

FlameTableCell& flame_table_cell(uint32_t level) {
    // One set of cells serves the whole process; the language makes its construction on the first
    // call safe across threads.
    static FlameTableCells cells;
    // The clamped index also chooses the overlay to load, so a request for level 25 reads level
    // 19's. Cell 19 thus holds the same tables whichever high level asks first.
    const uint32_t table = std::min<uint32_t>(level, kFlameTableCells - 1);
    return cells.cell(table, [table](FlameTableCell& c) { thruster_flame_tables(c, data_root(), table); });
}

}  // namespace qz::engine
