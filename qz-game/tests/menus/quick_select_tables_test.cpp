// The quick-select tables and the item definitions read from overlays
// built in code, with the reference addresses moved by an address map.
#include <gtest/gtest.h>

#include <functional>

#include "qz-game/src/menus/quick_select_tables.hpp"
#include "qz-game/tests/support/menu_overlay.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kQsShift = 0x100000;
constexpr uint32_t kQsHeader = 0x15F718 + kQsShift;
constexpr uint32_t kQsSlots = 0x300040;
constexpr uint32_t kQsDefs = 0x310000;
constexpr uint32_t kQsLayout = 0x320000;
constexpr uint32_t kQsExtra = 0x17E098 + kQsShift;

// The fields are set before build() runs, which turns them into sections and pointers. Changing p
// or l moves just the pointer stored in the header, while the slot and layout sections stay at
// 0x300000 and kQsLayout; changing d moves the definitions' section along with its address.
struct QuickSelectFixture {
    test::MenuOverlay o;
    formats::BootTables boot;
    uint32_t definitions_size = formats::kItemCount * formats::kItemDefinitionSize;
    uint32_t p = kQsSlots;
    uint32_t l = kQsLayout;
    uint32_t d = kQsDefs;
    // The 'x' after the zero must not reach the name that is read, which ends at the first zero.
    std::vector<uint8_t> name = {'R', 'i', 'n', 'g', 0, 'x'};

    formats::OverlayImage build() {
        for (uint32_t a : {0x15F718u, 0x15F740u, 0x15F7E0u, 0x17E098u}) o.address_map[a] = a + kQsShift;
        // Past the name here, so that a name of 16 bytes stays whole.
        o.address_map[0x15F7D4] = 0x25F7F0;
        // The name field covers 0x25F7C8 to 0x25F7D7, so under the plain shift 0x15F7D4 would land
        // at 0x25F7D4, inside it. This address goes to 0x25F7F8, right after the two words at
        // 0x25F7F0.
        o.address_map[0x15F7DC] = 0x25F7F8;
        // The order in which sections are made matters: tests below reach the code as sections[0]
        // and the definitions as sections[3].
        auto& code = o.section(0x25F700, 0x100);
        for (uint32_t off : kRingHeaderOffsets) code.u32(kQsHeader + off, 0x1000 + off);
        code.u32(kQsHeader + 32, p);
        code.u32(kQsHeader + 40, l);  // 0x15F740 + shift: the layout's address
        for (size_t k = 0; k < name.size() && k < 16; ++k) code.u8(kQsHeader + 176 + uint32_t(k), name[k]);
        // 0x15F7E0, 0x15F7D4 and 0x15F7DC (moved): the four, two and one layout words.
        for (uint32_t k = 0; k < 4; ++k) code.u32(0x15F7E0 + kQsShift + 4 * k, 0x7E00 + k);
        code.u32(0x25F7F0, 0x7D40);
        code.u32(0x25F7F4, 0x7D44);
        code.u32(0x25F7F8, 0x7DC0);
        auto& extra = o.section(0x27E090, 0x20);
        for (uint32_t k = 0; k < 4; ++k) extra.u32(kQsExtra + 4 * k, 0xE0 + k);
        auto& slots = o.section(0x300000, 0x200);
        slots.u32(kQsSlots - 28, 0xBEF0);
        // Each value names its record and place, so a test can tell which of the seven words was
        // taken: record 2, word 3 holds 0x5023.
        for (uint32_t i = 0; i < 8; ++i)
            for (uint32_t k = 0; k < 7; ++k) slots.u32(kQsSlots + 28 * i + 4 * k, 0x5000 + 16 * i + k);
        auto& defs = o.section(d, definitions_size);
        for (uint32_t i = 0; i < formats::kItemCount; ++i) {
            const uint32_t r = d + 76 * i;
            // A record that does not fit whole is left unwritten, which keeps the writes inside a
            // shortened section.
            if (r + 76 > d + definitions_size) break;
            for (uint32_t k = 0; k < 6; ++k) defs.u32(r + 4 * k, 0xD000 + 16 * i + k);
            defs.u16(r + 56, uint16_t(100 + i));
            defs.u16(r + 58, uint16_t(-1 - int(i)));
            // The halves at 64 to 72 encode their own offset: the one at 70 in record 5 holds
            // 10005.
            for (uint32_t k = 64; k <= 72; k += 2) defs.u16(r + k, uint16_t(1000 * (k - 60) + i));
        }
        auto& layout = o.section(kQsLayout, 0xA8);
        for (uint32_t k = 0; k < 42; ++k) layout.u32(kQsLayout + 4 * k, 0x1A000 + k);
        for (size_t i = 0; i < formats::kItemCount; ++i) {
            boot.item_records[i].bytes[8] = uint8_t(i % 2);
            boot.item_records[i].bytes[14] = uint8_t(50 + i);
        }
        boot.item_definition_address = d;
        return o.image();
    }
};

TEST(QuickSelectTables, ReadsEveryFieldThroughTheAddressMap) {
    QuickSelectFixture fx;
    const auto t = quick_select_tables_new(fx.build(), fx.boot);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->header.name, (std::vector<uint8_t>{'R', 'i', 'n', 'g'}));
    for (size_t k = 0; k < 21; ++k) EXPECT_EQ(t->header.words[k], 0x1000 + kRingHeaderOffsets[k]) << k;
    // The loop above compares through kRingHeaderOffsets, the same table that placed the words, so
    // two swapped entries would pass it. These literal offsets pin the order, which is not
    // ascending.
    EXPECT_EQ(t->header.words[4], 0x1000u + 120) << "the fifth word is at 120";
    EXPECT_EQ(t->header.words[12], 0x1000u + 104);
    EXPECT_EQ(t->header.words[15], 0x1000u + 172);
    EXPECT_EQ(t->header.words[16], 0x1000u + 168);
    for (size_t i = 0; i < 37; ++i) {
        EXPECT_EQ(t->items.def56[i], 100 + i);
        EXPECT_EQ(t->items.def70[i], 10000 + i);
        EXPECT_EQ(t->items.def72[i], 12000 + i);
        EXPECT_EQ(t->items.boot_flag[i], i % 2);
        EXPECT_EQ(t->items.boot14[i], 50 + i);
    }
    EXPECT_EQ(t->layout.present, 1);
    // The 39 layout words are joined from five runs: words 0 to 27 of the block, its words 38 to
    // 41, then four, two and one words from fixed addresses. Words 28 to 37 of the block are
    // skipped.
    for (uint32_t k = 0; k < 28; ++k) EXPECT_EQ(t->layout.words[k], 0x1A000 + k);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(t->layout.words[28 + k], 0x1A000 + 38 + k) << "L + 152 ..";
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(t->layout.words[32 + k], 0x7E00 + k);
    EXPECT_EQ(t->layout.words[36], 0x7D40u);
    EXPECT_EQ(t->layout.words[37], 0x7D44u);
    EXPECT_EQ(t->layout.words[38], 0x7DC0u);
    for (uint32_t i = 0; i < 8; ++i) {
        // lead and tail come out as zero although the source record has non-zero words there; the
        // five words kept are its words 1 to 5.
        EXPECT_EQ(t->slots.slots[i].lead, 0u);
        EXPECT_EQ(t->slots.slots[i].tail, 0u);
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(t->slots.slots[i].words[k], 0x5000 + 16 * i + k + 1) << i;
    }
    EXPECT_EQ(t->slots.extra, (std::array<uint32_t, 4>{0xE0, 0xE1, 0xE2, 0xE3}));
    EXPECT_EQ(t->slots.before, 0xBEF0u);
    EXPECT_EQ(t->slots.address, kQsSlots);
    EXPECT_EQ(t->slots_again, t->slots.slots);
    EXPECT_EQ(t->zero, 0u);
    EXPECT_EQ(t->minus_two, -2);
    EXPECT_EQ(t->zero_again, 0);
    EXPECT_EQ(t->flags, (std::array<uint8_t, 10>{}));
}

TEST(QuickSelectTables, EdgeCases) {
    struct Case {
        const char* what;
        std::function<void(QuickSelectFixture&)> change;
        bool present;
        uint8_t layout;
    };
    // Slots and definitions are required, the layout is optional. For the slots past the section,
    // the eighth record starts 20 bytes before the end, so its word at offset 20, the last one
    // kept, is outside. The last definition needs 74 bytes, up to the half at 72, and not its full
    // 76. Address 0 means absent for the slots and the layout, but not for the definitions.
    const Case cases[] = {
        {"a name of 16 bytes", [](QuickSelectFixture& f) { f.name.assign(16, 'n'); }, true, 1},
        {"slot address 0", [](QuickSelectFixture& f) { f.p = 0; }, false, 0},
        {"slots past the section", [](QuickSelectFixture& f) { f.p = 0x300200 - 28 * 7 - 20; }, false, 0},
        {"the 37th definition short", [](QuickSelectFixture& f) { f.definitions_size = 76 * 36 + 73; }, false, 0},
        {"the 37th definition's last half whole", [](QuickSelectFixture& f) { f.definitions_size = 76 * 36 + 74; },
         true, 1},
        {"no layout", [](QuickSelectFixture& f) { f.l = 0; }, true, 0},
        {"definitions at address 0", [](QuickSelectFixture& f) { f.d = 0; }, true, 1},
        {"a layout no section holds", [](QuickSelectFixture& f) { f.l = 0x900000; }, true, 0},
        {"a layout block of 164 bytes", [](QuickSelectFixture& f) { f.l = kQsLayout + 4; }, true, 0},
    };
    for (const Case& c : cases) {
        QuickSelectFixture fx;
        c.change(fx);
        const auto t = quick_select_tables_new(fx.build(), fx.boot);
        ASSERT_EQ(t.has_value(), c.present) << c.what;
        if (!t) continue;
        EXPECT_EQ(t->layout.present, c.layout) << c.what;
        if (c.layout == 0) {
            // An absent layout clears all 39 words, also the seven from fixed addresses that could
            // still be read.
            EXPECT_EQ(t->layout.words, (std::array<uint32_t, 39>{})) << c.what;
        }
    }
    QuickSelectFixture sixteen;
    sixteen.name.assign(16, 'n');
    EXPECT_EQ(read_ring_header(sixteen.build())->name.size(), 16u);
}

TEST(QuickSelectTables, MissingReadsOneByOne) {
    // Without the address map every fixed address reads where nothing is.
    QuickSelectFixture fx;
    formats::OverlayImage image = fx.build();
    image.address_map.clear();
    EXPECT_FALSE(read_ring_header(image));
    EXPECT_FALSE(read_ring_slots(image));
    EXPECT_EQ(read_ring_layout(image).present, 0);
    EXPECT_TRUE(read_item_columns(image, fx.boot)) << "the definitions' address is used as it stands";
    // The four slot-table words alone missing.
    image = fx.build();
    image.address_map[0x17E098] = 0x27E0A8;  // the last word past the section
    EXPECT_FALSE(read_ring_slots(image));
    // The word before the records alone may be absent.
    auto& code = fx.o.sections[0];
    // With the table at the very start of its section, the word 28 bytes before it would be at
    // 0x2FFFE4, which no section holds.
    code.u32(kQsHeader + 32, 0x300000);
    // Taken with image() because build() would write p over the changed pointer.
    image = fx.o.image();
    const auto s = read_ring_slots(image);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->before, 0u);
    EXPECT_EQ(s->address, 0x300000u);
    // A header word no section holds.
    image = fx.build();
    // Puts the header word at offset 172 exactly at the section's end, 0x25F800; one missing word
    // fails the whole header.
    image.address_map[0x15F718] = 0x25F800 - 172;
    EXPECT_FALSE(read_ring_header(image));
}

TEST(ItemDefinitions, WholeRecordsOnly) {
    QuickSelectFixture fx;
    const formats::OverlayImage image = fx.build();
    const auto defs = item_definitions_from_overlay(image, fx.boot);
    ASSERT_TRUE(defs);
    ASSERT_EQ(defs->size(), 37u);
    const ItemDefinition& d = (*defs)[5];
    EXPECT_EQ(d.words, (std::array<uint32_t, 6>{0xD050, 0xD051, 0xD052, 0xD053, 0xD054, 0xD055}));
    EXPECT_EQ(d.half56, 105);
    EXPECT_EQ(d.half58, -6);
    EXPECT_EQ(d.half64, 4005);
    EXPECT_EQ(d.half66, 6005);
    EXPECT_EQ(d.half68, 8005);
    const auto& bytes = fx.o.sections[3].data;
    // The byte reader rounds down to whole records of 76 bytes: 2812 is 37 * 76, and one byte less
    // gives 36.
    for (const auto& [n, records] : {std::pair{size_t{2812}, size_t{37}}, std::pair{size_t{2811}, size_t{36}},
                                     std::pair{size_t{76}, size_t{1}}, std::pair{size_t{75}, size_t{0}},
                                     std::pair{size_t{0}, size_t{0}}})
        EXPECT_EQ(item_definitions_from_bytes(std::span(bytes).first(n)).size(), records) << n;
    // The overlay reader wants all 37 records, so the length that gave 36 records above gives
    // nothing here.
    QuickSelectFixture short_defs;
    short_defs.definitions_size = 2811;
    EXPECT_FALSE(item_definitions_from_overlay(short_defs.build(), short_defs.boot));
}

}  // namespace
}  // namespace qz::game
