/*
 * Writes a small level folder from a spec and returns the class tables that a level reader would
 * supply with it. The byte builders give each record values derived from its index, so a test can
 * tell which record was read. Flags in the spec leave out a file, cut a table one byte short or
 * damage a gadget, which lets one writer serve both the working and the failing cases.
 */
#include "qz-engine/tests/support/hand_item_level.hpp"

#include <memory>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine::test_support {

namespace fs = std::filesystem;
namespace fx = formats::testing;
namespace enc = formats::test;

std::vector<uint8_t> hand_item_boot_executable(bool whole) {
    fx::ElfSegment seg = fx::item_boot_segment();
    // Offset of the first item record in the segment's data, 0xFB0; records follow every 24 bytes,
    // so record 2 starts at 0xFB0 + 48.
    constexpr size_t records = 0x1DFFB0 - 0x1DF000;
    auto put16 = [&](size_t at, uint32_t v) {
        // Low byte first; at() throws if the segment is too short for the record, rather than
        // writing past it.
        seg.data.at(at) = static_cast<uint8_t>(v);
        seg.data.at(at + 1) = static_cast<uint8_t>(v >> 8);
    };
    for (uint32_t i = 0; i < gameplay::kHandItems; ++i) {
        const size_t r = records + 24 * i;
        put16(r + 12, 0x100 + i);
        put16(r + 14, 10 * i);
        seg.data.at(r + 16) = 0xEE;
    }
    if (!whole) seg.data.pop_back();
    const fx::ElfSegment segs[] = {seg};
    return fx::mips_elf(segs);
}

std::vector<uint8_t> hand_item_definitions() {
    std::vector<uint8_t> out(gameplay::kItemDefinitionBytes, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    for (uint32_t i = 0; i < gameplay::kHandItems; ++i) {
        const size_t d = 76 * i;
        put(d + 8, 100 + i);
        put(d + 12, 200 + i);
        put(d + 16, 300 + i);
        const uint32_t words[] = {24, 36, 40, 44, 48};
        // The shift binds before the or: definition 5 with k = 2 stores 0x00020005 at byte 76 * 5
        // + 40 = 420. With k = 0 the word is just i.
        for (uint32_t k = 0; k < 5; ++k) put(d + words[k], k << 16 | i);
    }
    return out;
}

// A metal packet whose triangle draws env map -3, the map its header names
// as the one that reflects (so its part has an alternate map).
enc::PacketSpec hand_item_reflecting_packet() {
    enc::PacketSpec p = enc::metal_packet(0);
    // -3 as an unsigned 32-bit word. The same value goes into the packet's texture command and its
    // first metal word, and the two must agree for the triangle to count as reflecting.
    constexpr uint32_t kReflecting = 0xFFFFFFFDu;
    enc::ByteWriter w;
    enc::vif_indices(w, 1, {0, 2, 3, 1, 2, 3, 0});
    enc::vif_adgif(w, {kReflecting}, {0});
    p.vif = w.bytes;
    p.metal_words[0] = kReflecting;
    return p;
}

std::vector<uint8_t> class_block_with(size_t lists, size_t sequences, bool metal) {
    enc::ClassSpec spec;
    if (metal) spec.metal = {hand_item_reflecting_packet()};
    // List numbers are stored as single bytes, so they repeat from 256 lists on.
    for (size_t n = 0; n < lists; ++n)
        spec.joint_lists.push_back({{static_cast<uint8_t>(n)}, {static_cast<uint8_t>(n), static_cast<uint8_t>(n)}});
    for (size_t s = 0; s < sequences; ++s) {
        enc::SequenceSpec q;
        q.frames.push_back(enc::FrameSpec{});
        spec.sequences.push_back(q);
    }
    spec.collision = std::vector<uint8_t>(16, 0);
    return enc::encode_class(spec);
}

// The entry holds three little-endian words: offset, class id and size. The size is that of the
// packed stream, not of the block, and the last four bytes stay as Record16 leaves them.
void add_packed_gadget(formats::testing::CoreWriter& core, int32_t id, const std::vector<uint8_t>& block) {
    const std::vector<uint8_t> stream = formats::wad_pack(block);
    const uint32_t at = core.add_data(stream);
    formats::Record16 entry;
    const uint32_t words[] = {at, static_cast<uint32_t>(id), static_cast<uint32_t>(stream.size())};
    for (size_t w = 0; w < 3; ++w)
        for (size_t k = 0; k < 4; ++k) entry.bytes[4 * w + k] = static_cast<uint8_t>(words[w] >> (8 * k));
    core.gadgets.push_back(entry);
}

gameplay::HandItemLevel write_hand_item_level(const fs::path& root, const HandItemLevelSpec& spec) {
    // Deletes whatever is at root first, so files of an earlier spec cannot linger; root must be a
    // folder the test owns.
    fs::remove_all(root);
    const fs::path dir = root / "levels" / "01";
    if (spec.boot) put_file(root / "boot" / "SCUS_010.01", hand_item_boot_executable(spec.item_records_whole));
    if (spec.overlay) {
        std::vector<uint8_t> defs = hand_item_definitions();
        if (!spec.definitions_whole) defs.pop_back();
        const auto sections = fx::item_overlay_sections(
            fx::give_item_site(fx::kFixtureVendorAt, fx::kFixtureDefinitionsAt), std::move(defs));
        put_file(dir / "overlay.bin", fx::overlay_file(sections));
    }
    fx::CoreWriter core;
    if (spec.hero_class) core.add_moby_class(0, class_block_with(spec.hero_lists));
    for (int32_t id : spec.gadgets) {
        std::vector<uint8_t> plain = class_block_with(spec.gadget_lists, 2, spec.gadget_metal);
        if (spec.broken_gadget_sequences) {
            // Makes the little-endian word at byte 72 0x7F000000. This happens before the block is
            // used, so the packed gadget and the class entry carry the same damage.
            for (size_t k = 0; k < 4; ++k) plain[72 + k] = k == 3 ? 0x7f : 0;
        }
        add_packed_gadget(core, id, plain);
        core.add_moby_class(id, plain);
    }
    // Written whatever class_209_record says; that flag affects just the returned class table, and
    // there only if classes lists 209.
    core.add_moby_class(209, class_block_with(1, 1));
    for (int32_t id : spec.plain_classes) core.add_moby_class(id, class_block_with(2));
    // The index is taken after the last add, since each add can change it. The data is packed as a
    // whole here, so gadget streams end up packed twice.
    put_file(dir / "core_index.bin", core.index());
    put_file(dir / "core_data.bin", formats::wad_pack(core.data()));

    gameplay::HandItemLevel level;
    level.class_ids = spec.classes;
    for (uint32_t id : spec.classes) {
        auto pose = std::make_shared<formats::MobyBindPose>();
        pose->joint_count = id == 209 ? 7 : 1;
        // A missing record is pushed as null instead of skipped, because ids, records and values
        // are matched by position.
        level.class_records.push_back(id == 209 && !spec.class_209_record ? nullptr : pose);
        // Class 71 gets 17.75, a value that tells which class it came from.
        level.class_values.push_back(formats::Ps2Float::from_host(float(id) / 4));
    }
    return level;
}

}  // namespace qz::engine::test_support
