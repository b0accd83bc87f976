/*
 * Fills parts of the game state from a level's raw bytes and parsed records, and answers a few
 * per-level lookups. Group lists are decoded from the gameplay bytes and resolved to moby rows, so
 * the moby table has to exist before they are installed. Shapes, groups and the spatial grid are
 * built aside and then put in place whole, not edited where they stand. The per-level lookups go
 * through one cache for the process, guarded by a lock. The last function hands the ship record
 * over to a placed moby on one particular level.
 */
#include "qz-engine/src/gameplay/level_state.hpp"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"

#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"

namespace qz::engine::gameplay {

namespace {

// The size is tested by subtraction after the first check, because at + 4 could wrap for a huge
// offset. In 8 bytes, offset 4 can be read and offset 5 gives nothing.
std::optional<uint32_t> u32_at(std::span<const uint8_t> b, uint64_t at) {
    if (at > b.size() || b.size() - at < 4) return std::nullopt;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

constexpr uint64_t kGroupSectionWord = 72;

}  // namespace

// At the section lie a count, then from byte 16 one offset per group, then the lists, with offsets
// counted from the start of the lists. A section at 256 with 2 groups has its offsets at 272 and
// its lists at 280. The result keeps one entry per group read, empty ones too, so that an index
// still names the same group.
std::vector<std::optional<std::vector<uint64_t>>> group_lists_from_file(const UidLookup& slot_of,
                                                                        std::span<const uint8_t> gameplay) {
    std::vector<std::optional<std::vector<uint64_t>>> out;
    // The word at 72 takes bytes 72 to 75, so 76 bytes are the least that let the read below be
    // dereferenced without a test.
    if (gameplay.size() <= 75) return out;
    const auto section_word = u32_at(gameplay, kGroupSectionWord);
    const int32_t section_signed = static_cast<int32_t>(*section_word);
    if (section_signed <= 0) return out;
    const uint64_t section = static_cast<uint64_t>(section_signed);
    if (gameplay.size() < section + 8) return out;
    // A negative count reads as 0.
    const int32_t count_word = static_cast<int32_t>(*u32_at(gameplay, section));
    const uint64_t count = count_word < 0 ? 0 : static_cast<uint64_t>(count_word);
    const uint64_t table = section + 16;
    const uint64_t lists = table + 4 * count;
    for (uint64_t i = 0; i < count; ++i) {
        const auto offset_word = u32_at(gameplay, table + 4 * i);
        // A count larger than the file can hold ends here, with the groups read so far.
        if (!offset_word) break;
        const int32_t offset = static_cast<int32_t>(*offset_word);
        if (offset < 0) {
            out.emplace_back();
            continue;
        }
        std::vector<uint64_t> slots;
        // A list ends at the entry with the top bit set, or at the end of the bytes if no entry
        // has it. The other 15 bits are the uid: bytes 05 81 give 0x0105 = 261 and close the list.
        // Uids without a moby are passed over.
        for (uint64_t at = lists + static_cast<uint64_t>(offset); at + 2 <= gameplay.size(); at += 2) {
            const uint8_t low = gameplay[at];
            const uint8_t high = gameplay[at + 1];
            const auto uid = static_cast<uint16_t>(low | (high & 0x7f) << 8);
            if (const auto slot = slot_of(uid)) slots.push_back(*slot);
            if ((high & 0x80) != 0) break;
        }
        // A group whose uids all lack a moby becomes an empty entry, just like one with a negative
        // offset.
        if (slots.empty()) {
            out.emplace_back();
        } else {
            out.emplace_back(std::move(slots));
        }
    }
    return out;
}

void install_group_lists(game::GameState& state, const game::MobyArray& table, std::span<const uint8_t> gameplay) {
    const UidLookup slot_of = [&](uint16_t uid) -> std::optional<uint64_t> {
        // The first row with the uid in a state of 252 or below wins. Rows are looked up once, so
        // the lists hold for the table as it is now.
        for (uint64_t s = 0; s < table.size(); ++s)
            if (static_cast<uint16_t>(table.records[s].spawn_id) == uid && table.records[s].state <= 252) return s;
        return std::nullopt;
    };
    game::MobyGroupTable groups;
    for (const auto& list : group_lists_from_file(slot_of, gameplay)) {
        if (!list) {
            groups.groups.emplace_back();
            continue;
        }
        std::vector<uint16_t> slots;
        // Group slots are 16 bits wide; a row above 65535 is left out rather than cut to a wrong
        // row.
        for (uint64_t s : *list)
            if (s <= 0xffff) slots.push_back(static_cast<uint16_t>(s));
        groups.groups.emplace_back(std::move(slots));
    }
    state.groups = std::move(groups);
}

// The shared record is copied and the copy is changed, so other holders of the old record keep
// what they had. The state must already have a record, since it is dereferenced. The tick's tables
// and the new record end up sharing one set of shapes.
void install_level_shapes(game::Play& play, const formats::LevelShapes& shapes) {
    game::GameState& state = play.game;
    auto record = std::make_shared<game::SharedLevelRecord>(*state.shared_level_record);
    record->shapes = std::make_shared<const formats::LevelShapes>(shapes);
    play.tick.level_tables.shapes = record->shapes;
    state.shared_level_record = std::move(record);
}

// Each path is kept twice under the same index, once as read and once as host floats, so both
// lists have to be replaced together. The result is the number of paths.
uint64_t install_paths(game::GameState& state, std::span<const formats::PathPoints> paths) {
    state.path_table.assign(paths.begin(), paths.end());
    state.splines.clear();
    state.splines.reserve(paths.size());
    for (const formats::PathPoints& path : paths) {
        std::vector<game::SplinePoint>& spline = state.splines.emplace_back();
        spline.reserve(path.size());
        for (const formats::Ps2Vec& p : path)
            spline.push_back({p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()});
    }
    return state.path_table.size();
}

void install_shared_data(game::GameState& state, std::span<const uint8_t> gameplay) {
    auto data = formats::read_shared_data(gameplay);
    // A failed read is not reported; it leaves the data empty, and old bytes do not stay behind.
    state.shared_data = data ? std::move(data).value() : std::vector<uint8_t>{};
}

game::ResetBlock level_respawn_block(const LevelData& level) {
    const LevelRespawnBlock& from = level.respawn_block;
    game::ResetBlock block;
    block.bytes = from.bytes;
    block.half = from.half;
    block.byte = from.byte;
    return block;
}

// The level's block is copied into each reset block and its word set to 1, which
// level_respawn_block leaves at its default. The life state is replaced whole, so nothing of an
// earlier life carries over.
void seed_life(game::GameState& state, const game::ResetBlock& level_block, uint64_t tick) {
    game::LifeState life;
    for (game::ResetBlock& b : life.reset_blocks) {
        b = level_block;
        b.word = 1;
    }
    life.life_ticks.fill(tick);
    state.life = std::move(life);
}

void note_adopted_moby_value(game::GameState& state, const AdoptedMoby& adopted, bool ship_adopted) {
    if (adopted.present != 0 && !ship_adopted) state.moby_values[adopted.moby] = 0;
}

void rebuild_spatial_grid(game::GameState& state, game::MobyArray& table) {
    auto grid = std::make_shared<game::SpatialGrid>();
    for (game::MobyRecord& m : table.records) {
        // The first free record ends the walk, so rows behind it are not entered.
        if (m.state == game::moby_state::kFree) break;
        if ((m.state & 0x80) != 0 || m.kept_in_grid == 0) continue;
        const uint32_t rect = game::grid_cell_rect(m.bounds);
        if (!game::grid_rect_storable(rect) || rect == m.grid_rect) continue;
        // The row number comes from the record's place in the table, which needs the loop to run
        // over references, not copies.
        game::grid_move_cells(*grid, static_cast<uint16_t>(&m - table.records.data()), m.grid_rect, rect);
        m.grid_rect = rect;
    }
    state.spatial_grid = std::move(grid);
}

// Positions match the records. A flag of 0 gives an empty entry, which stays distinct from a set
// value of 0.
std::vector<std::optional<uint32_t>> camera_link_values(std::span<const CameraLinkRecord> records) {
    std::vector<std::optional<uint32_t>> out;
    out.reserve(records.size());
    for (const CameraLinkRecord& r : records) out.push_back(r.flag != 0 ? std::optional<uint32_t>(r.value) : std::nullopt);
    return out;
}

// Covers the rows from first up to but not including end, which must lie within the table.
std::vector<InstanceBinding> instanced_moby_bindings(const game::MobyArray& table, uint64_t first, uint64_t end,
                                                     std::span<const uint64_t> slot_to_instance,
                                                     const MobyAnim* instance_store) {
    std::vector<InstanceBinding> out;
    for (uint64_t slot = first; slot < end; ++slot) {
        const game::MobyRecord& m = table[slot];
        const bool updates =
            m.has_update != 0 && game::update_code_for_address(m.routine_address) != game::kNoUpdateCode;
        // Mobys of class 419 and 87 are bound even without a known update routine; the rest need
        // one.
        if (!updates && m.class_id != 419 && m.class_id != 87) continue;
        if (slot >= slot_to_instance.size()) fatal_line(fmt::format("slot {} is past the {} slots of the instance list",
                                                                    slot, slot_to_instance.size()));
        const uint64_t instance = slot_to_instance[slot];
        InstanceBinding b{slot, instance, 0, instance};
        // Without a store, or with an index outside its list, the binding keeps the animation
        // values it was made with.
        if (instance_store)
            if (const auto k = instance_store->instance_of(instance); k && *k < instance_store->instances.size()) {
                b.anim_present = 1;
                b.anim_index = *k;
            }
        out.push_back(b);
    }
    return out;
}

game::DamageTable damage_table_new() { return game::DamageTable{}; }

MobySnapshot moby_snapshot(const game::MobyRecord& m) {
    MobySnapshot s;
    s.bounds = m.bounds;
    s.position = m.position;
    // The matrix has four values to a row and the fourth is left out: row 1, column 2 comes from
    // element 6.
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) s.rows[r][c] = m.matrix[4 * r + c];
    s.scale = m.scale;
    s.render_word = m.render_word;
    s.rig_word = m.rig_word;
    s.flags = m.flags;
    s.class_id = m.class_id;
    s.kept_in_grid = m.kept_in_grid;
    return s;
}

// Levels from 19 up share the last slot, so 25 gives 19.
uint32_t level_slot(uint32_t level) { return level > 19 ? 19 : level; }

LevelValue level_value_compute() {
    LevelValue v;
    v.fill(1);
    return v;
}

std::set<uint32_t> level_address_set_compute() { return {}; }

// The value is worked out on the first request for a slot and reused after that. The lock covers
// both the test and the filling, so two threads cannot fill one slot at once, and the caller gets
// a copy that needs no lock.
LevelValue LevelSlotCache::value_record(uint32_t level) {
    std::lock_guard lock(mutex_);
    auto& slot = at(values_, level_slot(level));
    if (!slot) slot = source_.value(level);
    return *slot;
}

std::set<uint32_t> LevelSlotCache::address_set(uint32_t level) {
    std::lock_guard lock(mutex_);
    auto& slot = at(sets_, level_slot(level));
    if (!slot) slot = source_.address_set(level);
    return *slot;
}

namespace {

LevelSlotCache& process_slots() {
    // Declared before the cache, so it is built first and destroyed after it.
    static DefaultLevelSlots source;
    static LevelSlotCache cache(source);
    return cache;
}

}  // namespace

LevelValue level_value_record() { return process_slots().value_record(start_level_from_env()); }

std::set<uint32_t> level_address_set() { return process_slots().address_set(start_level_from_env()); }

// Acts when the level is 13 and the ship record already has number 2 and its adopted mark; the
// first placed moby of class 533 in a state of 252 or below then becomes the ship. If there is
// none, the record stays untouched.
void adopt_level13_ship(game::MobyArray& table, game::ShipRecord& ship, uint32_t level,
                        const game::MobyClassProvider& classes) {
    if (level != 13 || ship.ship_number != 2 || ship.adopted == 0) return;
    constexpr uint16_t kShipClass = 533;
    std::optional<uint64_t> found;
    for (uint64_t slot = 0; slot < table.size(); ++slot) {
        const game::MobyRecord& m = table[slot];
        if (m.class_id == kShipClass && m.state <= 252) {
            found = slot;
            break;
        }
    }
    if (!found) return;
    const uint64_t slot = *found;
    const std::optional<game::MobySpawnTemplate> tmpl = classes.class_spawn_template(kShipClass);
    ship.adopted = 1;
    // The former ship moby is marked and taken out of the grid before its row number is
    // overwritten below. Nothing is done if it is the same row or lies outside the table.
    if (ship.present != 0 && ship.slot != slot && ship.slot < table.size()) {
        game::MobyRecord& old = table[ship.slot];
        old.flags |= 0x3;
        old.kept_in_grid = 0;
    }
    ship.flag = 1;
    ship.placement = {};
    ship.placement[0] = formats::Ps2Float::from_host(464.66f);
    ship.placement[1] = formats::Ps2Float::from_host(580.68f);
    ship.placement[2] = formats::Ps2Float::from_host(316.72f);
    ship.placement[6] = formats::Ps2Float::from_host(2.77f);
    game::MobyRecord& m = table[slot];
    // Class 533 gives 533 - 531 = 2, so the number agrees with the one asked for at the top.
    ship.ship_number = uint32_t{m.class_id} - 531;
    ship.present = 1;
    ship.slot = slot;
    // Clears the same two flag bits that were set on the former ship's moby.
    m.flags &= static_cast<uint16_t>(~0x3u);
    m.kept_in_grid = tmpl && tmpl->kept_in_grid != 0 ? 1 : 0;
    for (size_t i = 0; i < 3; ++i) {
        // Each word is tested by itself: with 8 bytes of pvars the first two are read, lowest byte
        // first, and the third becomes -1.
        if (m.pvars.size() >= 4 * (i + 1)) {
            ship.saved_private[i] = static_cast<int32_t>(uint32_t(m.pvars[4 * i]) | uint32_t(m.pvars[4 * i + 1]) << 8 |
                                                         uint32_t(m.pvars[4 * i + 2]) << 16 |
                                                         uint32_t(m.pvars[4 * i + 3]) << 24);
        } else {
            ship.saved_private[i] = -1;
        }
    }
    // The animation's phase, then sequence 1 frame 0 as both the current and the next.
    m.anim.phase = formats::Ps2Float{};
    m.anim.current_sequence = 1;
    m.anim.current_frame = 0;
    m.anim.target_sequence = 1;
    m.anim.next_frame = 0;
    std::fputs(fmt::format("gameplay: level 13 with ship 2 after the escape: the placed ship 533 (moby {}) adopted\n",
                           slot)
                   .c_str(),
               stdout);
    std::fflush(stdout);
}

}  // namespace qz::engine::gameplay
