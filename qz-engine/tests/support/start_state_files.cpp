/*
 * Writes the files a new game starts from: the save template, the boot program with its tables,
 * and one overlay for each requested level. The choices in the spec first fill a StartState, whose
 * section lists are used twice, for the save image and for the chunk tables in the program, so the
 * two describe the same layout. The item tables are built separately, and the vendor list goes
 * into both program and overlays. An id or index outside its table throws instead of giving a
 * broken folder.
 */
#include "qz-engine/tests/support/start_state_files.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/save/save_file.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/game_state/save_sections.hpp"

namespace qz::engine::test_support {

namespace fs = std::filesystem;
using namespace qz::formats::testing;
using formats::test::ByteWriter;

namespace {

// Lays the sections out one after another from `base`. The entry keeps the exact length while the
// next address is rounded up to 16 bytes: a section of 20 bytes moves it by 32. Each id has to be
// known for the scope, as the lookup is unwrapped without a test.
std::vector<game::SaveSectionEntry> table_of(uint32_t scope, const std::vector<uint32_t>& ids, uint32_t base) {
    std::vector<game::SaveSectionEntry> out;
    uint32_t address = base;
    for (uint32_t id : ids) {
        const uint32_t length = game::known_section(scope, id).value();
        out.push_back({address, length, id});
        address += (length + 15) / 16 * 16;
    }
    return out;
}

std::vector<uint8_t> chunk_table_bytes(const std::vector<game::SaveSectionEntry>& table) {
    ByteBuilder b;
    size_t at = 0;
    for (const auto& e : table) {
        b.put_u32(at, e.address).put_u32(at + 4, e.length).put_u32(at + 8, e.id).put_u32(at + 12, 0);
        at += 16;
    }
    // A row with address 0 closes the table. Writing its last word too makes the row a full 16
    // bytes, so a table of two sections is 48 bytes long.
    b.put_u32(at, 0).put_u32(at + 12, 0);
    return b.take();
}

std::vector<uint8_t> vendor_items() {
    ByteBuilder b;
    for (uint32_t i = 0; i < 20; ++i) b.put_u32(4 * i, i == 1 ? 11 : i == 2 ? 12 : 0);
    return b.take();
}

// The value stored at byte 8 of an item's definition. The ranges don't overlap, so the order of
// the tests is free; items not named get 0.
uint32_t slot_of(uint32_t item) {
    if (item == 28 || item == 29) return 1;
    if (item >= 5 && item <= 7) return 2;
    if ((item >= 2 && item <= 4) || item == 30) return 3;
    return 0;
}

}  // namespace

void write_start_state_files(const fs::path& root, const StartStateFiles& spec) {
    game::StartState s;
    std::vector<uint32_t> globals = {0, 1, 10, 11, 12, 13, 14, 19, 20, 9, 25, 26, 27, 30, 31, 32, 34, 35, 36, 1003};
    // The help logs only when a slot is set, so that the other folders stay
    // as they were.
    if (!spec.hint_slots.empty()) globals.insert(globals.end(), {16, 17});
    // Optional global ids go at the end because table_of gives out addresses in list order; the
    // sections before them keep theirs.
    if (spec.mirror != 0) globals.push_back(7);
    if (spec.move_codes_on != 0) globals.push_back(28);
    s.global_sections = table_of(game::kGlobalScope, globals, 0x300000);
    // The mission bytes only when a level names them, so that the other
    // folders stay as they were.
    // The same for the destroyed spawn ids.
    std::vector<uint32_t> level_sections = {3001, 3003};
    if (!spec.level_missions.empty()) level_sections.push_back(3004);
    if (!spec.level_destroyed.empty()) level_sections.push_back(3005);
    // Here the optional ids come before 3007, so its address does move when a level names missions
    // or destroyed spawns.
    level_sections.push_back(3007);
    s.level_sections = table_of(game::kLevelScope, level_sections, 0x380000);
    for (const auto& [level, bytes] : spec.level_missions) s.levels.at(level).flags_3004 = bytes;
    for (const auto& [level, ids] : spec.level_destroyed)
        for (const int16_t id : ids) {
            if (id < 0 || size_t(id) >= 8 * s.levels.at(level).killed_bits.size())
                throw std::logic_error("start state: a destroyed spawn id outside the level's bits");
            // One bit per spawn id, lowest bit first: id 13 sets bit 5 of byte 1, the value 0x20.
            // Ids are added with |=, so a repeated id does no harm.
            s.levels.at(level).killed_bits.at(size_t(id) / 8) |= uint8_t(1u << (id % 8));
        }
    s.word_19 = spec.max_hit_points;
    s.bolts = spec.bolts;
    s.word_1003 = spec.play_time;
    s.words_21_27[4] = spec.yaw_normal;
    s.words_21_27[5] = spec.pitch_normal;
    s.words_21_27[6] = spec.rotation_speed;
    s.words_34_36 = {0, spec.music_volume, spec.effects_volume};
    // This and the next value are stored even when zero, but then sections 7 and 28 are missing
    // from the list above.
    s.record_7[4] = spec.mirror;
    s.flag_28 = spec.move_codes_on;
    s.quick_select.fill(255);
    for (const auto& [planet, value] : spec.planet_flags) s.planet_flags.at(planet) = value;
    for (const auto& [slot, record] : spec.hint_slots) {
        // Slots are numbered through both logs: the first slot past the end of records_16 is entry
        // 0 of records_17.
        if (slot < s.records_16.size()) s.records_16.at(slot) = record;
        else s.records_17.at(slot - s.records_16.size()) = record;
    }
    // Taken from the finished state, so any new setting has to be made above this line.
    auto save = formats::write_save_file(game::save_file_from_records(game::save_level_records(s)),
                                         game::save_section_sizes(s));
    const std::vector<uint8_t> text = {'i', 'c', 'o', 'n'};
    put_file(root / "global/save_game.bin", save_template_bytes(text, text, save.value()));

    ByteWriter normals;
    for (int i = 0; i < 256; ++i) normals.f32(0.0f).f32(-1.0f);
    ByteBuilder items;
    for (uint32_t i = 0; i < 37; ++i) {
        // Items 11 and 13 alone carry ammunition. Item 11 starts at byte 264, with its 1 at 272
        // and its 40 at 278.
        const uint16_t ammo = i == 11 ? 40 : i == 13 ? 20 : 0;
        items.put_u32(24 * i, 0x500 + i).put_u16(24 * i + 8, ammo != 0 ? 1 : 0).put_u16(24 * i + 14, ammo);
    }
    // The last write ends at byte 880, so the resize adds the 8 bytes that complete record 36.
    items.resize(24 * 37);
    const ElfSegment segments[] = {{1, formats::kNormalTableAddress, normals.bytes},
                                   {1, formats::kGlobalChunkTableAddress, chunk_table_bytes(s.global_sections)},
                                   {1, formats::kLevelChunkTableAddress, chunk_table_bytes(s.level_sections)},
                                   {1, formats::kVendorItemTableAddress, vendor_items()},
                                   {1, formats::kItemRecordsAddress, items.take()}};
    put_file(root / "boot/SCUS_010.01", mips_elf(segments));

    ByteBuilder definitions;
    for (uint32_t i = 0; i < 37; ++i) definitions.put_u32(76 * i, 0x700 + i).put_u32(76 * i + 8, slot_of(i));
    // Item numbers in these three maps have to stay below 37, the number of records kept by the
    // resize.
    for (const auto& [item, model_class] : spec.model_classes) definitions.put_u32(76 * item + 16, model_class);
    for (const auto& [item, flags] : spec.model_flags) definitions.put_u8(76 * item + 24, flags);
    for (const auto& [item, icon] : spec.ring_icons) definitions.put_u16(76 * item + 56, icon);
    definitions.resize(76 * 37);
    // The instruction words in the third section are made from the same two addresses at which the
    // first two sections lie, so these constants have to match. take() empties the builder, so the
    // definitions must be complete here.
    std::vector<OverlaySectionSpec> sections = {
        {kFixtureVendorAt, vendor_items(), 1},
        {kFixtureDefinitionsAt, definitions.take(), 1},
        {0x2B0000, word_bytes(give_item_site(kFixtureVendorAt, kFixtureDefinitionsAt)), 1}};
    sections.insert(sections.end(), spec.extra_overlay_sections.begin(), spec.extra_overlay_sections.end());
    for (uint32_t level : spec.overlay_levels) {
        // Levels 0, 1 and 14 keep a fire-field table (all indices 0) and its alpha lists.
        std::vector<OverlaySectionSpec> level_sections = sections;
        const struct {
            uint32_t level, table, alphas;
        } fire_fields[] = {{0, 0x1E11A0, 0x1619A0}, {1, 0x1FA840, 0x161C98}, {14, 0x1E04D0, 0x161D38}};
        for (const auto& f : fire_fields)
            if (f.level == level) {
                level_sections.push_back({f.table, std::vector<uint8_t>(0x300, 0), 1});
                level_sections.push_back({f.alphas, std::vector<uint8_t>(0x20, 0x40), 1});
            }
        put_file(root / fmt::format("levels/{:02}/overlay.bin", level), overlay_file(level_sections));
    }
}

}  // namespace qz::engine::test_support
