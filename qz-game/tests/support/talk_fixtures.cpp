/*
 * Makes one set of talk tables and lays it out in two forms, as words at a given address and as
 * assembly with labels. Both forms take their records from price_words() and record_words() and
 * keep the same order of tables, so a change of order belongs in both. talk_sections() lays out
 * the tables first, because the code words need the addresses that talk_words() returns.
 */
#include "qz-game/tests/support/talk_fixtures.hpp"

#include <fmt/format.h>

#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::game::test {

PriceRecord price_record(int32_t bolts, uint32_t word_8, uint16_t second) {
    PriceRecord r;
    // Writes the low n bytes of v, lowest first: price_record(2500, 1, 900) puts c4 09 00 00 at 0,
    // 01 00 00 00 at 8 and 84 03 at 20.
    auto put = [&r](size_t at, uint32_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) r.bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<uint32_t>(bolts), 4);
    put(8, word_8, 4);
    put(20, second, 2);
    return r;
}

namespace {

InteractionEntry entry(int32_t text, int16_t condition = 0) {
    InteractionEntry e;
    e.text_id = text;
    e.start_message = -1;
    e.next = 1;
    e.condition = condition;
    e.argument = 3;
    e.branch = 2;
    e.otherwise = 1;
    e.flags = 4;
    return e;
}

std::array<uint32_t, 7> record_words(const InteractionEntry& e) {
    // The cast to 16 bits comes first, so a negative field does not spill into its neighbour:
    // start_message -1 with next 1 packs to 0x0001ffff.
    auto u16 = [](auto v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
    return {static_cast<uint32_t>(e.text_id), u16(e.start_message) | u16(e.next) << 16,
            u16(e.condition) | u16(e.argument) << 16, u16(e.branch) | u16(e.otherwise) << 16, u16(e.flags), 0, 0};
}

std::vector<uint32_t> price_words(const std::vector<PriceRecord>& prices) {
    std::vector<uint32_t> out;
    // A record's 24 bytes make six words; the top byte is widened first, because shifting it as an
    // int could reach the sign bit.
    for (const PriceRecord& p : prices)
        for (size_t i = 0; i < 24; i += 4)
            out.push_back(p.bytes[i] | p.bytes[i + 1] << 8 | p.bytes[i + 2] << 16 | uint32_t{p.bytes[i + 3]} << 24);
    return out;
}

}  // namespace

TalkData talk_data() {
    TalkData d;
    d.ranges = {0, 2, 15, 19, 34, 37, 46, 50};
    while (d.ranges.size() < 19) d.ranges.push_back(50);
    d.ranges.push_back(51);
    d.prices.assign(43, price_record(100, 0, 0));
    d.prices[15] = price_record(2500, 1, 900);
    d.prices[2] = price_record(300, 0, 2500);
    // -1 marks a slot without a script and becomes a zero word in both layouts.
    d.slots.assign(52, -1);
    d.slots[0] = 0;
    d.slots[1] = 1;
    d.slots[2] = 1;
    d.slots[4] = 2;
    d.slots[5] = 3;
    d.scripts.push_back({{entry(11), entry(12)}, 4});
    d.scripts.push_back({{entry(5), entry(-100000), entry(100001), entry(7)}, 0});
    d.scripts.push_back({{entry(21, 10), entry(22, 11)}, 0});
    TalkScript last;
    for (int i = 0; i < 20; ++i) last.records.push_back(entry(100 + i, static_cast<int16_t>(i % 7)));
    d.scripts.push_back(last);
    for (int i = 0; i < 74; ++i) d.items.push_back(i == 40 ? -1 : 20000 + i);
    return d;
}

std::vector<uint32_t> talk_words(const TalkData& data, uint32_t base, uint32_t& slot_table, uint32_t& items) {
    std::vector<uint32_t> out = price_words(data.prices);
    for (int32_t r : data.ranges) out.push_back(static_cast<uint32_t>(r));
    // With talk_data(), 258 price words and 20 ranges come first, so the slot table is at base +
    // 1112 and, after 52 slots, the first script at base + 1320.
    slot_table = base + 4 * static_cast<uint32_t>(out.size());
    uint32_t at = slot_table + 4 * static_cast<uint32_t>(data.slots.size());
    std::vector<uint32_t> script_at;
    // The slot table stands before the scripts it points to, so their addresses are worked out
    // ahead. A record is 28 bytes, its seven words. The gap has to be a multiple of 4, since the
    // filler below is written in whole words and a gap of 6 would take 8 bytes but advance the
    // address by 6.
    for (const TalkScript& s : data.scripts) {
        script_at.push_back(at);
        at += 28 * static_cast<uint32_t>(s.records.size()) + s.gap;
    }
    for (int32_t s : data.slots) out.push_back(s < 0 ? 0 : script_at.at(s));
    for (const TalkScript& s : data.scripts) {
        for (const InteractionEntry& e : s.records)
            for (uint32_t w : record_words(e)) out.push_back(w);
        for (uint32_t g = 0; g < s.gap; g += 4) out.push_back(0xeeeeeeee);
    }
    items = base + 4 * static_cast<uint32_t>(out.size());
    for (int32_t i : data.items) out.push_back(static_cast<uint32_t>(i));
    return out;
}

std::string talk_assembly(const TalkData& data) {
    std::string s = "    .balign 4\ntalk_prices:\n";
    for (uint32_t w : price_words(data.prices)) s += fmt::format("    .word {:#x}\n", w);
    s += "talk_ranges:\n";
    for (int32_t r : data.ranges) s += fmt::format("    .word {}\n", r);
    s += "talk_slots:\n";
    for (int32_t slot : data.slots) s += slot < 0 ? "    .word 0\n" : fmt::format("    .word talk_script{}\n", slot);
    for (size_t k = 0; k < data.scripts.size(); ++k) {
        s += fmt::format("talk_script{}:\n", k);
        for (const InteractionEntry& e : data.scripts[k].records)
            for (uint32_t w : record_words(e)) s += fmt::format("    .word {:#x}\n", w);
        // The gap is zero bytes here but 0xeeeeeeee in talk_words(), so the two layouts differ
        // inside it.
        if (data.scripts[k].gap) s += fmt::format("    .space {}\n", data.scripts[k].gap);
    }
    s += "talk_items:\n";
    for (int32_t i : data.items) s += fmt::format("    .word {}\n", i);
    return s;
}

std::vector<uint32_t> talk_code_words(uint32_t slot_table, uint32_t items) {
    // addiu sign-extends its low half, so the high half is rounded up when bit 15 is set: 0x338458
    // splits into 0x34 and 0x8458, and 0x340000 - 0x7ba8 gives the address back.
    auto hi = [](uint32_t a) { return (a + 0x8000) >> 16; };
    auto lo = [](uint32_t a) { return a & 0xffff; };
    return {0x27bdfff0,
            0x3c020000 | hi(slot_table), 0x00062080, 0x24420000 | lo(slot_table), 0x00822821, 0x8ca30000,
            0x03e00008, 0,
            0x26030025, 0x3c040000 | hi(items), 0x24840000 | lo(items), 0, 0, 0, 0x03e00008, 0};
}

// The labels are defined by talk_assembly(), so both texts are assembled together. The word form
// has one more instruction in front, which puts its item code at instruction 8 and not 7.
std::string talk_code_assembly() {
    return R"(    lui $v0, %hi(talk_slots)
    sll $a0, $a2, 2
    addiu $v0, $v0, %lo(talk_slots)
    addu $a1, $a0, $v0
    lw $v1, 0($a1)
    jr $ra
    nop
talk_item_code:
    addiu $v1, $s0, 0x25
    lui $a0, %hi(talk_items)
    addiu $a0, $a0, %lo(talk_items)
    nop
    nop
    nop
    jr $ra
    nop
)";
}

std::vector<formats::OverlaySection> talk_sections(const TalkData& data) {
    uint32_t slots = 0, items = 0;
    const std::vector<uint32_t> words = talk_words(data, 0x330000, slots, items);
    std::vector<formats::OverlaySection> out(2);
    out[0].address = 0x330000;
    out[0].word = 1;
    out[0].data = formats::testing::word_bytes(words);
    out[1].address = 0x2b0000;
    out[1].word = 1;
    out[1].data = formats::testing::word_bytes(talk_code_words(slots, items));
    return out;
}

}  // namespace qz::game::test
