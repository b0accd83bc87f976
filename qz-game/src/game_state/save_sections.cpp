/*
 * Moves progress between the fields of StartState and the little-endian sections of a save. One
 * field listing, section_fields, serves three codecs that measure, write and read, so the three
 * can't disagree about a section's layout. Loading runs from restore_save through restore_block to
 * apply_section; saving runs from save_level_records through section_bytes to
 * save_file_from_records. Both directions follow the section tables held in the state, so those
 * must be filled in before either is used. Bytes without a matching field layout travel through
 * the state's two preserved maps instead.
 */
#include "qz-game/src/game_state/save_sections.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

// Rounds up to a multiple of 4: 5 gives 8, while 8 stays 8.
uint64_t padded4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The fields of every known section, in save order, through a codec whose
// operations either write the values out or read them in. The state is
// const for writing.
template <class S, class C>
bool section_fields(S& s, uint32_t scope, uint32_t level, uint32_t id, C& c) {
    // Each record takes 8 bytes, halves before the word although the struct declares the word
    // first; the 148 records of section 16 thus make 1184 bytes.
    auto records = [&c](auto& list) {
        for (auto& r : list) {
            c.half(r.first);
            c.half(r.second);
            c.word(r.word);
        }
    };
    if (scope == kGlobalScope) {
        switch (id) {
            case 0: c.word(s.current_level); return true;
            case 1: c.word(s.bolts); return true;
            case 2: c.word(s.bolt_doubling); return true;
            case 3: c.word(s.entry_counter); return true;
            case 4: c.bytes(s.misc_bytes_4); return true;
            case 5: c.bytes(s.progress_bytes); return true;
            case 7: c.bytes(s.record_7); return true;
            case 8: c.bytes(s.story_flags); return true;
            case 9: c.words(s.ammo); return true;
            case 10: c.bytes(s.owned_items); return true;
            case 11: c.bytes(s.obtained_items); return true;
            case 12: c.bytes(s.quick_select); return true;
            case 13: c.words(s.new_item_slots); return true;
            case 14: c.bytes(s.planet_flags); return true;
            case 15:
                for (auto& r : s.interaction_records) c.words(r);
                return true;
            case 16: records(s.records_16); return true;
            case 17: records(s.records_17); return true;
            case 18: records(s.records_18); return true;
            case 19: c.word(s.word_19); return true;
            case 20: c.words(s.planet_order); return true;
            // Seven one-word sections share one array, so id 21 lands in element 0 and id 27 in
            // element 6.
            case 21: case 22: case 23: case 24: case 25: case 26: case 27:
                c.word(s.words_21_27[id - 21]);
                return true;
            case 28: c.byte(s.flag_28); return true;
            case 29: c.byte(s.flag_29); return true;
            case 30: c.bytes(s.gold_weapon_flags); return true;
            case 31: c.word(s.word_31); return true;
            case 32: c.words(s.weapon_words); return true;
            case 33: c.byte(s.flag_33); return true;
            case 34: case 35: case 36: c.word(s.words_34_36[id - 34]); return true;
            case 37: c.bytes(s.record_37); return true;
            case 1000: c.words(s.item_words_1000); return true;
            case 1001: c.words(s.item_words_1001); return true;
            case 1002: c.words(s.item_words_1002); return true;
            case 1003: c.word(s.word_1003); return true;
            case 1004: c.word(s.word_1004); return true;
            case 1005: c.word(s.word_1005); return true;
            case 1008: c.word(s.word_1008); return true;
            case 1009: c.word(s.word_1009); return true;
            case 1010: c.bytes(s.bytes_1010); return true;
            case 1011: c.word(s.word_1011); return true;
            default: return false;
        }
    }
    if (scope != kLevelScope) return false;
    auto& l = at(s.levels, level);
    switch (id) {
        case 3001: c.byte(l.state); return true;
        case 3002: c.bytes(l.area_3002); return true;
        case 3003: c.bytes(l.gold_bolts); return true;
        case 3004: c.bytes(l.flags_3004); return true;
        case 3005: c.bytes(l.killed_bits); return true;
        case 3006:
            for (auto& pair : l.short_pairs) {
                c.half(pair[0]);
                c.half(pair[1]);
            }
            return true;
        // Eight bytes: the two halves fill the first four and the mask the last four.
        case 3007:
            c.half(l.visit_count);
            c.half(l.best_time);
            c.word(l.visited_mask);
            return true;
        case 3008: c.bytes(l.flags_3008); return true;
        case 4000: case 4001: case 4002: c.word(l.words_4000[id - 4000]); return true;
        default: return false;
    }
}

// Counts the bytes of the fields.
struct SizeCodec {
    uint32_t size = 0;
    template <class T>
    void word(const T&) { size += 4; }
    void half(const int16_t&) { size += 2; }
    void byte(const uint8_t&) { size += 1; }
    template <size_t N>
    void bytes(const std::array<uint8_t, N>&) { size += N; }
    template <size_t N>
    void words(const std::array<int32_t, N>&) { size += 4 * N; }
};

// Appends values low byte first, whatever the byte order of the host: the word 0x01020304 becomes
// 04 03 02 01. Negative numbers go out as their two's complement bits, so -2 is written as FE FF
// FF FF.
struct WriteCodec {
    std::vector<uint8_t> out;
    void put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void word(const int32_t& v) { put(wrapping_cast<uint32_t>(v), 4); }
    void word(const uint32_t& v) { put(v, 4); }
    void half(const int16_t& v) { put(wrapping_cast<uint16_t>(v), 2); }
    void byte(const uint8_t& v) { out.push_back(v); }
    template <size_t N>
    void bytes(const std::array<uint8_t, N>& a) { out.insert(out.end(), a.begin(), a.end()); }
    template <size_t N>
    void words(const std::array<int32_t, N>& a) {
        for (const int32_t& v : a) word(v);
    }
};

// Reads from a buffer of exactly the section's size.
struct ReadCodec {
    formats::Bytes in;
    size_t pos = 0;
    uint32_t take(int n) {
        uint32_t v = 0;
        // Each byte is widened to 32 unsigned bits before the shift; as a plain uint8_t it would
        // be promoted to int, and a shift by 24 could reach the sign bit.
        for (int i = 0; i < n; ++i) v |= uint32_t{at(in, pos + i)} << (8 * i);
        pos += n;
        return v;
    }
    void word(int32_t& v) { v = wrapping_cast<int32_t>(take(4)); }
    void word(uint32_t& v) { v = take(4); }
    void half(int16_t& v) { v = wrapping_cast<int16_t>(take(2)); }
    void byte(uint8_t& v) { v = static_cast<uint8_t>(take(1)); }
    template <size_t N>
    void bytes(std::array<uint8_t, N>& a) {
        for (uint8_t& b : a) byte(b);
    }
    template <size_t N>
    void words(std::array<int32_t, N>& a) {
        for (int32_t& v : a) word(v);
    }
};

SaveSectionKey key_of(uint32_t scope, uint32_t level, uint32_t id) { return {scope, level, id}; }

// Decides between fields and kept bytes for both reading and writing. A known id whose table entry
// gives another length counts as unknown, since the field layout would not fill that length
// exactly; both directions must use this same test, or bytes stored one way would be looked for in
// the other.
bool known_of_size(uint32_t scope, uint32_t id, uint32_t size) {
    const std::optional<uint32_t> known = known_section(scope, id);
    return known && *known == size;
}

// Every scope other than the global one gets the level table, which all 20 level blocks share.
const std::vector<SaveSectionEntry>& table_of(const StartState& state, uint32_t scope) {
    return scope == kGlobalScope ? state.global_sections : state.level_sections;
}

}  // namespace

// Runs the field listing over a blank state with the counting codec. Level 0 stands for all
// levels, because every level block has the same field types. The blank state is static so that
// the large structure is not built again on each call.
std::optional<uint32_t> known_section(uint32_t scope, uint32_t id) {
    static const StartState zero{};
    SizeCodec c;
    if (!section_fields(zero, scope, 0, id, c)) return std::nullopt;
    return c.size;
}

std::vector<uint8_t> section_bytes(const StartState& state, uint32_t scope, uint32_t level,
                                   const SaveSectionEntry& entry) {
    if (known_of_size(scope, entry.id, entry.length)) {
        WriteCodec c;
        section_fields(state, scope, level, entry.id, c);
        return std::move(c.out);
    }
    // With no fields to encode, the section starts from the bytes kept at load time; if none were
    // kept, the resize below yields a section of zeros.
    std::vector<uint8_t> out;
    if (const auto kept = state.preserved_sections.find(key_of(scope, level, entry.id));
        kept != state.preserved_sections.end())
        out = kept->second;
    // Written whole, a longer kept section would no longer match the block's
    // size word and the save would not load again.
    out.resize(entry.length, 0);
    return out;
}

void apply_section(StartState& state, uint32_t scope, uint32_t level, const SaveSectionEntry& entry,
                   formats::Bytes bytes) {
    if (known_of_size(scope, entry.id, entry.length)) {
        // The input is cut or zero-padded to the entry's length, which equals the codec's size
        // here, so ReadCodec consumes the buffer exactly.
        std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), entry.length));
        exact.resize(entry.length, 0);
        ReadCodec c{exact};
        section_fields(state, scope, level, entry.id, c);
        return;
    }
    // Stored at the length given, replacing what an earlier load kept under this key;
    // section_bytes fits it to the entry's length when it is read back.
    state.preserved_sections.insert_or_assign(key_of(scope, level, entry.id),
                                              std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The count adds up three kinds of mismatch: chunks whose id is not in the table, a block size
// that differs from the table's, and table entries that did not arrive at their exact length. One
// fault can therefore count more than once. Errors do not stop the restore, and whatever matches
// is still applied. An absent block counts 1 and leaves the state as it was.
uint32_t restore_block(StartState& state, uint32_t scope, uint32_t level, const formats::SaveSection* block) {
    if (!block) return 1;
    enum class Fit { Missing, Shorter, Equal, Longer };
    const std::vector<SaveSectionEntry>& table = table_of(state, scope);
    // One verdict per table entry, starting as Missing so that entries no chunk names are counted
    // at the end. If an id occurs twice in the block, the later chunk overwrites both the verdict
    // and the data.
    std::vector<Fit> fits(table.size(), Fit::Missing);
    uint32_t unmatched = 0;
    // Rebuilds the block's size from what was matched: 8 to start, then 8 plus the padded data for
    // each chunk, and 8 more in the comparison below. Chunks of 5 and 4 bytes give 8 + 16 + 12 =
    // 36, compared as 44.
    uint64_t total = 8;
    for (const formats::SaveChunk& chunk : block->chunks) {
        const auto hit = std::find_if(table.begin(), table.end(),
                                      [&](const SaveSectionEntry& e) { return e.id == chunk.id; });
        if (hit == table.end()) {
            unmatched = strict_add(unmatched, 1u);
            continue;
        }
        const SaveSectionEntry& entry = *hit;
        const uint64_t length = chunk.data.size();
        fits[hit - table.begin()] = length < entry.length ? Fit::Shorter : length == entry.length ? Fit::Equal
                                                                                                 : Fit::Longer;
        // Starting from the section's current bytes lets a short chunk replace just its front: 2
        // bytes for a 4-byte word change the low half and leave the high half as it was. Bytes
        // beyond the entry's length are dropped.
        std::vector<uint8_t> bytes = section_bytes(state, scope, level, entry);
        const size_t copied = std::min<size_t>(length, entry.length);
        std::copy(chunk.data.begin(), chunk.data.begin() + copied, bytes.begin());
        apply_section(state, scope, level, entry, bytes);
        const SaveSectionKey key = key_of(scope, level, entry.id);
        const bool nonzero_fill =
            std::any_of(chunk.padding.begin(), chunk.padding.end(), [](uint8_t b) { return b != 0; });
        // Fill is kept only for a chunk of the exact length, as the fill of any other belongs to a
        // different data size. Erasing in the other case stops fill from an earlier load from
        // being written into a later save.
        if (length == entry.length && nonzero_fill) state.preserved_fill.insert_or_assign(key, chunk.padding);
        else state.preserved_fill.erase(key);
        total += 8 + padded4(copied);
    }
    uint32_t count = unmatched;
    if (total + 8 != formats::save_section_size(std::span<const SaveSectionEntry>(table))) count += 1;
    for (Fit f : fits) count += f != Fit::Equal ? 1 : 0;
    return count;
}

// Depends on the tables alone, not on field values, so it can be used to check a file before
// anything is restored.
formats::SaveSectionSizes save_section_sizes(const StartState& state) {
    return {formats::save_section_size(std::span<const SaveSectionEntry>(state.global_sections)),
            formats::save_section_size(std::span<const SaveSectionEntry>(state.level_sections))};
}

// The length test comes first because the two size words take the first 8 bytes. A successful
// result still has to be examined: mismatches inside the blocks come back as counts, and by then
// the state has been changed.
formats::FResult<SaveBlockCounts> restore_save(StartState& state, formats::Bytes file) {
    const formats::SaveSectionSizes sizes = save_section_sizes(state);
    if (file.size() < 8 || formats::load_le32(file.data()) != sizes.global ||
        formats::load_le32(file.data() + 4) != sizes.level)
        return formats::FormatError::msg("save file: section sizes differ from the chunk tables");
    QZ_TRY(formats::SaveFile parsed, formats::parse_save_file(file));
    SaveBlockCounts counts{};
    counts[0] = restore_block(state, kGlobalScope, 0, &parsed.global);
    for (uint32_t level = 0; level < kProgressLevels; ++level)
        counts[1 + level] = restore_block(state, kLevelScope, level, &parsed.levels[level]);
    return counts;
}

// Walks the tables rather than the fields, so the chunks follow table order and a field whose
// section has no entry is not saved. Index 0 is the global block and index 1 + n is level n.
std::array<SaveBlockRecords, kSaveBlocks> save_level_records(const StartState& state) {
    std::array<SaveBlockRecords, kSaveBlocks> out;
    auto block = [&](uint32_t scope, uint32_t level, SaveBlockRecords& records) {
        for (const SaveSectionEntry& entry : table_of(state, scope)) {
            formats::SaveChunk chunk;
            chunk.id = entry.id;
            chunk.data = section_bytes(state, scope, level, entry);
            // Fill brings the data up to a multiple of 4, so 5 bytes of data get 3 of fill. Kept
            // fill replaces the zeros only if its length still fits; otherwise the chunk would
            // lose its alignment.
            chunk.padding.assign(padded4(chunk.data.size()) - chunk.data.size(), 0);
            if (const auto kept = state.preserved_fill.find(key_of(scope, level, entry.id));
                kept != state.preserved_fill.end() && kept->second.size() == chunk.padding.size())
                chunk.padding = kept->second;
            records.emplace_back(entry, std::move(chunk));
        }
    };
    block(kGlobalScope, 0, out[0]);
    for (uint32_t level = 0; level < kProgressLevels; ++level) block(kLevelScope, level, out[1 + level]);
    return out;
}

// Drops the table entries and keeps the chunks in their order; the records must use the block
// order of save_level_records.
formats::SaveFile save_file_from_records(const std::array<SaveBlockRecords, kSaveBlocks>& records) {
    formats::SaveFile file;
    auto chunks = [](const SaveBlockRecords& block) {
        std::vector<formats::SaveChunk> out;
        for (const auto& [entry, chunk] : block) out.push_back(chunk);
        return out;
    };
    file.global.chunks = chunks(records[0]);
    for (size_t level = 0; level < kProgressLevels; ++level) file.levels[level].chunks = chunks(records[1 + level]);
    return file;
}

}  // namespace qz::game
