/*
 * Builds a level's hand-item tables in two stages that fill one HandItemTables. The first finds
 * the item definitions through the boot executable and the overlay, and the second appends the
 * hero's joint lists and the gadget classes from the level core. One entry point takes bytes
 * already in memory, the other reads the files itself. A missing definition block, hero class or
 * set of gadget sequences ends the work with an error, while a single unreadable joint list only
 * leaves an empty place, so that positions keep matching list numbers.
 */
#include "qz-engine/src/gameplay/hand_items.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::engine::gameplay {

namespace fs = std::filesystem;
using formats::Bytes;

namespace {

// Dereferences the read without testing it, so the caller must know that four bytes lie at the
// offset; the highest one used here is 48 in a 76-byte definition.
uint32_t word_at(Bytes b, uint64_t at) { return *formats::read_u32_at(b, at); }

// Drops the reader's error, so one bad list becomes an empty optional and does not end the whole
// read.
std::optional<formats::JointList> joint_list_or_none(Bytes block, const std::array<uint8_t, 72>& header, int64_t n) {
    auto list = formats::read_joint_list(block, header, n);
    if (!list) return std::nullopt;
    return std::move(list).value();
}

// A class block's sequences, none when the block does not parse.
std::vector<std::optional<formats::MobySequence>> block_sequences(Bytes block) {
    auto cls = formats::read_moby_class_header(false, block);
    if (!cls) return {};
    auto sequences = formats::parse_moby_sequences(block, cls->sequence_pointers);
    if (!sequences) return {};
    return std::move(sequences).value();
}

}  // namespace

std::vector<std::vector<uint8_t>> class_attach_points(Bytes block) {
    std::vector<std::vector<uint8_t>> out;
    // The header is copied as a fixed 72 bytes below, so a shorter block has to leave first.
    if (block.size() < 72) return out;
    std::array<uint8_t, 72> header{};
    std::copy_n(block.begin(), 72, header.begin());
    // The signed word at 28 is the list table's offset in the block. Zero or a negative value
    // means no table, and rejecting it here keeps the casts to unsigned below from turning it into
    // a huge offset.
    const int32_t table = *formats::read_i32_at(Bytes(header), 28);
    if (table < 1) return out;
    const auto count = formats::read_i32_at(block, static_cast<uint64_t>(table));
    if (!count) return out;
    // Each list's pointer lies in the block: a count beyond it names nothing more.
    for (int64_t n = 0; n < *count; ++n) {
        // The table starts with its count, so pointer n ends at table + 8 + 4n. With the table at
        // 100, pointer 2 takes bytes 112 to 115 and needs a block of at least 116 bytes.
        if (static_cast<uint64_t>(table) + 8 + 4 * static_cast<uint64_t>(n) > block.size()) break;
        auto list = formats::read_joint_list(block, header, n);
        // An unreadable list still takes its place, because the position in the result is the
        // list's number.
        out.push_back(list ? std::move(list->first) : std::vector<uint8_t>{});
    }
    return out;
}

std::string item_def_text(const ItemDef& d) {
    return fmt::format("ItemDef {{ slot: {}, attach: {}, o_class: {}, b18: {} }}", d.slot, d.attach, d.o_class, d.b18);
}

void read_item_definitions(Bytes definitions, HandItemTables& out) {
    // Cleared first, so a repeated call replaces these two vectors; the other tables in out are
    // left as they are.
    out.item_defs.clear();
    out.item_records.clear();
    // Stops at 37 items or at the last whole definition, whichever comes first: 200 bytes give two
    // definitions, since a third would need 228. Both vectors grow together and share the item
    // index.
    for (uint64_t i = 0; i < kHandItems && (i + 1) * 76 <= definitions.size(); ++i) {
        const Bytes d = definitions.subspan(i * 76, 76);
        out.item_defs.push_back(ItemDef{word_at(d, 8), word_at(d, 12), word_at(d, 16), d[24]});
        out.item_records.push_back({word_at(d, 24), word_at(d, 36), word_at(d, 40), word_at(d, 44), word_at(d, 48)});
    }
}

Res<HandItemTables> item_definition_tables(Bytes boot, Bytes overlay) {
    // The item definitions, where the overlay's code says they are.
    auto tables = formats::read_boot_tables(boot, overlay);
    if (!tables) return Err{Error(tables.error())};
    auto sections = formats::read_level_overlay(overlay);
    if (!sections) return Err{Error(sections.error())};
    // The address comes from the boot tables and is looked up among the overlay's sections; an
    // address that yields no slice ends the read with an error.
    const std::optional<Bytes> definitions =
        formats::overlay_slice_at(sections->sections, tables->item_definition_address, kItemDefinitionBytes);
    if (!definitions) return Err{Error("item definitions")};
    HandItemTables out;
    read_item_definitions(*definitions, out);
    out.item_list.reserve(tables->item_records.size());
    for (const auto& r : tables->item_records) {
        std::array<uint8_t, 16> e{};
        // Keeps only the front of each record, which must therefore hold at least 16 bytes.
        std::copy_n(r.bytes.begin(), e.size(), e.begin());
        out.item_list.push_back(e);
    }
    return out;
}

// Appends to the gadget and sequence tables without clearing them, so out should come fresh from
// item_definition_tables. An error can leave out partly filled; the callers here then return the
// error and drop the tables.
Res<void> add_class_tables(HandItemTables& out, const LevelCore& core, const HandItemLevel& level,
                           const ClassBlockFn& class_block_of) {
    // The level's gadget classes.
    const Bytes data = core.data ? Bytes(*core.data) : Bytes{};
    auto gadgets = formats::load_gadget_classes(core.header, data);
    if (!gadgets) return Err{Error(gadgets.error())};

    // The hero's class and its joint lists.
    if (std::find(level.class_ids.begin(), level.class_ids.end(), 0u) == level.class_ids.end())
        return Err{Error("no class 0")};
    QZ_TRY(std::optional<Bytes> hero, class_block(core, 0));
    if (!hero || hero->size() < 72) return Err{Error("no class 0")};
    std::array<uint8_t, 72> header{};
    std::copy_n(hero->begin(), 72, header.begin());
    // The slot is the position in kWrenchLists, not the list number: slot 7 holds list 29.
    for (size_t k = 0; k < kWrenchLists.size(); ++k) out.wrench_lists[k] = joint_list_or_none(*hero, header, kWrenchLists[k]);
    for (size_t n = 0; n < kSequenceLists; ++n) {
        std::optional<formats::JointList> list = joint_list_or_none(*hero, header, static_cast<int64_t>(n));
        // The joint bytes are copied before the list is moved away on the next line. Both vectors
        // gain an entry for each number, so they stay parallel even where a list cannot be read.
        out.sequence_table.push_back(list ? list->first : std::vector<uint8_t>{});
        out.sequence_lists.push_back(std::move(list));
    }

    // Looks up a class's float by its position in the class ids; an unlisted id, or one beyond the
    // end of the values, gives a default Ps2Float.
    auto value_of = [&](uint32_t id) {
        for (size_t i = 0; i < level.class_ids.size(); ++i)
            if (level.class_ids[i] == id && i < level.class_values.size()) return level.class_values[i];
        return formats::Ps2Float{};
    };
    for (const formats::GadgetClass& g : *gadgets) {
        auto sequences = formats::parse_moby_sequences(g.bytes, g.cls.sequence_pointers);
        if (!sequences)
            return Err{Error(sequences.error()).context(fmt::format("gadget {} sequences", g.class_id))};
        // The record and its sequence list are both keyed by the 16-bit id, while the float is
        // looked up with the full one.
        const uint16_t id = static_cast<uint16_t>(g.class_id);
        out.gadgets.push_back(GadgetClassRecord{
            std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(g.cls, *sequences)), id,
            value_of(static_cast<uint32_t>(g.class_id)), class_attach_points(g.bytes)});
        // The sequences are moved only now, because the bind pose above is built from them.
        out.gadget_lists.emplace_back(id, std::move(sequences).value());
    }

    // Class 209 joins the gadgets when the level places it and they lack it,
    // with the level's class-table entry of its index; a level whose class
    // table has no entry there gets no class-209 record.
    const bool has_209 = std::any_of(out.gadgets.begin(), out.gadgets.end(),
                                     [](const GadgetClassRecord& r) { return r.class_id == kExtraGadgetClass; });
    const auto listed = std::find(level.class_ids.begin(), level.class_ids.end(), kExtraGadgetClass);
    if (!has_209 && listed != level.class_ids.end()) {
        const size_t index = static_cast<size_t>(listed - level.class_ids.begin());
        if (index < level.class_records.size() && level.class_records[index]) {
            // Without a callback, or when its read fails, the bytes are empty. The class still
            // gets its record from the level's bind pose, but with no attach points and no
            // sequences.
            auto block = class_block_of ? class_block_of(kExtraGadgetClass) : Res<std::vector<uint8_t>>{std::vector<uint8_t>{}};
            const std::vector<uint8_t> bytes = block ? std::move(block).value() : std::vector<uint8_t>{};
            // Copies the level's entry, so the gadget record owns a bind pose of its own.
            auto record = std::make_shared<formats::MobyBindPose>(*level.class_records[index]);
            std::vector<std::optional<formats::MobySequence>> sequences = block_sequences(bytes);
            out.gadgets.push_back(GadgetClassRecord{record, static_cast<uint16_t>(kExtraGadgetClass),
                                                    value_of(kExtraGadgetClass), class_attach_points(bytes)});
            out.gadget_lists.emplace_back(static_cast<uint16_t>(kExtraGadgetClass), std::move(sequences));
        }
    }
    return {};
}

Res<HandItemTables> hand_item_tables_of(Bytes boot, Bytes overlay, const LevelCore& core, const HandItemLevel& level,
                                        const ClassBlockFn& class_block_of) {
    QZ_TRY(HandItemTables out, item_definition_tables(boot, overlay));
    QZ_CHECK(add_class_tables(out, core, level, class_block_of));
    return out;
}

Res<HandItemTables> read_hand_item_tables(const fs::path& root, uint32_t level, const HandItemLevel& classes) {
    QZ_TRY(std::vector<uint8_t> boot, with_context(read_data_file(root, root / "boot/SCUS_010.01"), "boot ELF"));
    QZ_TRY(std::vector<uint8_t> overlay, with_context(read_level_file(root, level, "overlay.bin"), "level overlay"));
    // The definitions are read before the core is opened, so a fault in the boot file or overlay
    // is reported first.
    QZ_TRY(HandItemTables out, item_definition_tables(boot, overlay));
    QZ_TRY(LevelCore core, open_level_core(root, level));
    // The callback reads the block from disk only if class 209 has to be added. It holds
    // references to root and level, which is enough because it is used only during this call.
    QZ_CHECK(add_class_tables(out, core, classes,
                              [&](uint32_t class_id) { return load_level_core(root, level, class_id); }));
    return out;
}

}  // namespace qz::engine::gameplay
