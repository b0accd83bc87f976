/*
 * Pulls the talk scripts, prices and item messages out of a level overlay and returns them as one
 * TalkTables. Pattern searches yield console addresses, and everything after that is read by
 * address through the overlay helpers. The level ranges anchor the rest: the price table lies
 * directly in front of them, and their last value sets how many talk slots are read. Missing
 * ranges or prices reject the whole result, while missing item messages or scripts only leave
 * those parts empty.
 */
#include "qz-game/src/game_state/talk_tables.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

using formats::load_le16;
using formats::load_le32;
using formats::OverlaySection;

// The record stays raw and is decoded on demand, little-endian at offsets 0, 8 and 20, all inside
// its 24 bytes.
int32_t PriceRecord::bolt_price() const { return static_cast<int32_t>(load_le32(bytes.data())); }
uint32_t PriceRecord::word_8() const { return load_le32(bytes.data() + 8); }
uint16_t PriceRecord::second_price() const { return load_le16(bytes.data() + 20); }

namespace {

// These are the first eight level ranges themselves, so the address of a match is also the address
// of level_ranges[0].
constexpr std::array<uint32_t, 8> kRangeSignature = {0, 2, 15, 19, 34, 37, 46, 50};
constexpr uint32_t kLevelRanges = 20;
constexpr uint32_t kPriceRecords = 43;
constexpr uint32_t kPriceBytes = kPriceRecords * kPriceRecordSize;  // 1032
constexpr uint32_t kItemMessages = 74;
constexpr uint32_t kScriptRecord = 28;
// 448 is 16 * 28, so a script with no higher neighbour can still reach the full entry limit.
constexpr uint32_t kLastScriptSpan = 448;
constexpr uint32_t kMaxScriptEntries = 16;
// A damaged overlay could ask for billions of slot words.
constexpr int64_t kMaxTalkSlots = 4096;

// Hidden sections are left out of the pattern searches only; reads by address pass the full
// section list on.
bool searched(const OverlaySection& s) { return s.word != formats::kOverlayHiddenSection; }

// There is no bounds check here: callers keep i below the section's size / 4.
uint32_t word_at(const OverlaySection& s, size_t i) { return load_le32(s.data.data() + 4 * i); }

// hi << 16 plus lo sign-extended, in 32 bits.
uint32_t hi_lo(uint32_t hi, uint32_t lo) {
    // The sign extension can borrow from the high half: hi 0x0020 with lo 0x8000 gives 0x00200000
    // - 0x8000 = 0x001f8000.
    return wrapping_add(hi << 16, wrapping_cast<uint32_t>(int32_t{wrapping_cast<int16_t>(lo)}));
}

std::optional<uint32_t> signature_address(std::span<const OverlaySection> sections) {
    std::array<uint8_t, 32> signature{};
    // The words are laid out lowest byte first, as the overlay stores them: 15 becomes 0f 00 00
    // 00.
    for (size_t i = 0; i < kRangeSignature.size(); ++i)
        for (size_t k = 0; k < 4; ++k) signature[4 * i + k] = static_cast<uint8_t>(kRangeSignature[i] >> (8 * k));
    const std::boyer_moore_horspool_searcher searcher(signature.begin(), signature.end());
    for (const OverlaySection& s : sections) {
        if (!searched(s)) continue;
        const auto hit = std::search(s.data.begin(), s.data.end(), searcher);
        if (hit != s.data.end())
            return wrapping_add(s.address, narrow<uint32_t>(static_cast<uint64_t>(hit - s.data.begin())));
    }
    return std::nullopt;
}

// Looks for five consecutive code words. Three must match exactly; the first and third are
// compared by their upper halves only, because their lower halves carry the two parts of the table
// address. The first match in section order wins.
std::optional<uint32_t> script_table_address(std::span<const OverlaySection> sections) {
    for (const OverlaySection& s : sections) {
        if (!searched(s) || s.data.size() < 20) continue;
        const size_t words = s.data.size() / 4;
        for (size_t i = 0; i + 5 <= words; ++i) {
            const uint32_t w0 = word_at(s, i);
            if (w0 >> 16 != 0x3c02 || word_at(s, i + 1) != 0x00062080) continue;
            const uint32_t w2 = word_at(s, i + 2);
            if (w2 >> 16 != 0x2442 || word_at(s, i + 3) != 0x00822821 || word_at(s, i + 4) != 0x8ca30000) continue;
            return hi_lo(w0 & 0xffff, w2 & 0xffff);
        }
    }
    return std::nullopt;
}

// Collects every match rather than the first, since a match alone does not prove the address;
// talk_tables_from_overlay tries them in this order.
std::vector<uint32_t> item_message_candidates(std::span<const OverlaySection> sections) {
    std::vector<uint32_t> out;
    for (const OverlaySection& s : sections) {
        if (!searched(s)) continue;
        const size_t words = s.data.size() / 4;
        // The bound is strict because the search for the low half reads as far as word i + 5.
        for (size_t i = 0; i + 5 < words; ++i) {
            if (word_at(s, i) != 0x26030025) continue;
            std::optional<uint32_t> hi, lo;
            // The two halves may have other words between them, so each is taken from the first
            // match in its own short window: i + 1 to i + 3 for the high half, i + 2 to i + 5 for
            // the low.
            for (size_t k = i + 1; k <= i + 3 && !hi; ++k)
                if (word_at(s, k) >> 16 == 0x3c04) hi = word_at(s, k) & 0xffff;
            for (size_t k = i + 2; k <= i + 5 && !lo; ++k)
                if (word_at(s, k) >> 16 == 0x2484) lo = word_at(s, k) & 0xffff;
            if (hi && lo) out.push_back(hi_lo(*hi, *lo));
        }
    }
    return out;
}

// Keeps the bits, so 0xffffffff turns into the -1 that means no message.
std::vector<int32_t> as_signed(const std::vector<uint32_t>& words) {
    std::vector<int32_t> out(words.size());
    for (size_t i = 0; i < words.size(); ++i) out[i] = wrapping_cast<int32_t>(words[i]);
    return out;
}

std::optional<InteractionEntry> script_record_at(std::span<const OverlaySection> sections, uint64_t address) {
    // The sum is done in 64 bits so it cannot wrap; a record ending exactly at the top of the
    // 32-bit space is still accepted.
    if (address + kScriptRecord > 0x100000000ull) return std::nullopt;
    const auto b = formats::overlay_slice_at(sections, static_cast<uint32_t>(address), kScriptRecord);
    if (!b) return std::nullopt;
    const uint8_t* p = b->data();
    // Only the first 18 of the 28 bytes are decoded.
    InteractionEntry e;
    e.text_id = static_cast<int32_t>(load_le32(p));
    e.start_message = static_cast<int16_t>(load_le16(p + 4));
    e.next = load_le16(p + 6);
    e.condition = static_cast<int16_t>(load_le16(p + 8));
    e.argument = static_cast<int16_t>(load_le16(p + 10));
    e.branch = load_le16(p + 12);
    e.otherwise = load_le16(p + 14);
    e.flags = load_le16(p + 16);
    return e;
}

// Scripts carry no length, so a list is taken to end where the next higher script starts. With
// starts at 0x1000 and 0x1054 the first has 84 / 28 = 3 entries. The limits must be sorted.
std::vector<InteractionEntry> node_list_at(std::span<const OverlaySection> sections, uint32_t x,
                                           const std::vector<uint32_t>& limits) {
    if (x == 0) return {};
    // The bound has to lie strictly above x: x is itself among the limits and would otherwise give
    // a length of zero.
    const auto above = std::upper_bound(limits.begin(), limits.end(), x);
    const uint64_t limit = above != limits.end() ? uint64_t{*above} : uint64_t{x} + kLastScriptSpan;
    const uint64_t count = std::min<uint64_t>((limit - x) / kScriptRecord, kMaxScriptEntries);
    std::vector<InteractionEntry> out;
    for (uint64_t k = 0; k < count; ++k) {
        const auto e = script_record_at(sections, uint64_t{x} + kScriptRecord * k);
        // An unreadable or implausible record ends the list, and the entries before it are kept.
        if (!e || e->condition > 10 || e->text_id < -100000 || e->text_id > 100000) break;
        out.push_back(*e);
    }
    return out;
}

}  // namespace

// All or nothing: one unreadable word discards the run, while a count of zero gives an empty
// vector, not none.
std::optional<std::vector<uint32_t>> console_word_run(std::span<const OverlaySection> sections, uint32_t address,
                                                      uint32_t count) {
    std::vector<uint32_t> out;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t{address} + 4 * i;
        if (at > 0xfffffffcull) return std::nullopt;
        const auto w = formats::overlay_u32_at(sections, static_cast<uint32_t>(at));
        if (!w) return std::nullopt;
        out.push_back(*w);
    }
    return out;
}

std::optional<std::vector<PriceRecord>> read_price_records(std::span<const OverlaySection> sections,
                                                           uint32_t address, uint32_t count) {
    std::vector<PriceRecord> out;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t{address} + kPriceRecordSize * i;
        if (at + kPriceRecordSize > 0x100000000ull) return std::nullopt;
        const auto b = formats::overlay_slice_at(sections, static_cast<uint32_t>(at), kPriceRecordSize);
        if (!b) return std::nullopt;
        // A slice of another size stops the program instead of returning none, which keeps the
        // copy below within its source.
        if (b->size() != kPriceRecordSize) fatal("price record of {} bytes", b->size());
        PriceRecord r;
        std::memcpy(r.bytes.data(), b->data(), kPriceRecordSize);
        out.push_back(r);
    }
    return out;
}

std::optional<TalkTables> talk_tables_from_overlay(std::span<const OverlaySection> sections) {
    const std::optional<uint32_t> ranges_at = signature_address(sections);
    const std::optional<uint32_t> scripts_at = script_table_address(sections);
    if (!ranges_at) return std::nullopt;

    TalkTables t;
    for (uint32_t candidate : item_message_candidates(sections)) {
        // The first candidate whose 74 words can all be read is taken; the values are not checked.
        if (auto words = console_word_run(sections, candidate, kItemMessages)) {
            t.item_messages = as_signed(*words);
            break;
        }
    }

    const auto ranges = console_word_run(sections, *ranges_at, kLevelRanges);
    if (!ranges) return std::nullopt;
    t.level_ranges = as_signed(*ranges);

    // Without this test the subtraction below would wrap for a table within the first 1032 bytes.
    if (*ranges_at <= kPriceBytes - 1) return std::nullopt;
    auto prices = read_price_records(sections, *ranges_at - kPriceBytes, kPriceRecords);
    if (!prices) return std::nullopt;
    // Record 15 serves as a known sample: unless its price is 2500 and its word at 8 is 1, the
    // bytes before the ranges are not accepted as the price table.
    if (prices->size() <= 15 || (*prices)[15].bolt_price() != 2500 || (*prices)[15].word_8() != 1 ||
        t.level_ranges.empty())
        return std::nullopt;
    t.price_table = std::move(*prices);

    // The last range is treated as the last slot, so 120 would mean 121 slots. The 64-bit sum
    // keeps the largest int32 value from overflowing before the limit test.
    const int64_t slots = int64_t{t.level_ranges.back()} + 1;
    if (slots < 1 || slots > kMaxTalkSlots) return std::nullopt;
    // Address 0 means no script. Slots that cannot be read, or all of them when the script table
    // was not found, keep it and get an empty list.
    std::vector<uint32_t> addresses(static_cast<size_t>(slots), 0);
    if (scripts_at) {
        for (uint64_t i = 0; i < addresses.size(); ++i) {
            const uint64_t at = uint64_t{*scripts_at} + 4 * i;
            if (at > 0xfffffffcull) break;
            addresses[i] = formats::overlay_u32_at(sections, static_cast<uint32_t>(at)).value_or(0);
        }
    }

    // Slots can share a script, so duplicates are removed and the starts sorted for the search in
    // node_list_at.
    std::vector<uint32_t> limits;
    for (uint32_t a : addresses)
        if (a != 0) limits.push_back(a);
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());

    t.node_lists.reserve(addresses.size());
    // Each slot adds one list, even an empty one, so the slot number stays the index into
    // node_lists.
    for (uint32_t x : addresses) t.node_lists.push_back(node_list_at(sections, x, limits));
    return t;
}

}  // namespace qz::game
