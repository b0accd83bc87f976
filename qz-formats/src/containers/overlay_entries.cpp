/*
 * Goes through the section 3 records of the loaded overlay, whose second word is the address of an
 * entry, and tests the entry's three routines against reference triples. Each routine is tried in
 * the code match first and then by comparing a short window of normalised opcodes. Results are
 * keyed by the low 16 bits of the record's first word, and a later match overwrites an earlier
 * one, so the order of triples and rows decides the outcome.
 */
#include "qz-formats/src/containers/overlay_entries.hpp"

#include <algorithm>

namespace qz::formats {
namespace {

constexpr size_t kOpcodeWindow = 16;

// The position in this array is the match number, so reordering it changes the results. Each
// triple lists the routines expected at +0, +8 and +12.
constexpr RoutineTriple kBuiltinTriples[] = {
    {0x2F1C78, 0x2F1D18, 0x2F1DC8},
    {0x2EFA88, 0x2EFB48, 0x2EFB98},
    {0x2E0A28, 0x2E0AC8, 0x2E0B78},
};

struct CrossLevelRow {
    uint32_t level;
    RoutineTriple triple;
    uint8_t match;
};
// Level 18 appears twice, with different triples and match numbers. The provider is asked once per
// row, so it is asked for that level twice.
constexpr CrossLevelRow kCrossLevelRows[] = {
    {0, {0x2D56E0, 0x2D5780, 0x2D57D0}, 3},   {18, {0x2D6108, 0x2D61E0, 0x2D6230}, 4},
    {9, {0x2E2680, 0x2E2720, 0x2E2770}, 5},   {8, {0x2D3F60, 0x2D4000, 0x2D4050}, 6},
    {11, {0x316160, 0x316270, 0x3162D0}, 7},  {2, {0x2D61C0, 0x2D6290, 0x2D62E0}, 8},
    {6, {0x2EA5E0, 0x2EA738, 0x2EA7C8}, 9},   {12, {0x2E16B8, 0x2E17A8, 0x2E17F8}, 10},
    {4, {0x2C4030, 0x2C40D0, 0x2C4180}, 11},  {17, {0x2EFEA8, 0x2EFFB8, 0x2F0040}, 12},
    {18, {0x2FCBB0, 0x2FCC50, 0x2FCCA0}, 13},
};

// The normalised words of the 16 code words at `address`, when that many follow it.
std::optional<std::vector<NormalizedInstruction>> opcode_window(const LoadedOverlay& o, uint32_t address) {
    const auto i = o.code_index(address);
    // `code_index` returns only indices below the code size, so the subtraction cannot wrap.
    if (!i || o.code.size() - *i < kOpcodeWindow) return std::nullopt;
    return normalize_mips_words(std::span(o.code).subspan(*i, kOpcodeWindow));
}

bool same_opcodes(const LoadedOverlay& reference, uint32_t r, const LoadedOverlay& loaded, uint32_t x) {
    const auto a = opcode_window(reference, r), b = opcode_window(loaded, x);
    if (!a || !b) return false;
    // Both windows hold exactly 16 records, which this form of `std::equal` relies on. Only the
    // rewritten words count; the reconstructed addresses may differ between two builds.
    return std::equal(a->begin(), a->end(), b->begin(), [](const auto& p, const auto& q) { return p.word == q.word; });
}

void match_rows(const CodeMatch& match, const LoadedOverlay& reference, const LoadedOverlay& loaded,
                const RoutineTriple& triple, uint8_t number, OverlayEntryMatches& out) {
    for (const auto& record : overlay_words(loaded)) {
        if (entry_matches_triple(match, reference, loaded, triple, record[1]))
            out[static_cast<uint16_t>(record[0] & 0xFFFF)] = number;
    }
}

}  // namespace

bool entry_matches_triple(const CodeMatch& match, const LoadedOverlay& reference, const LoadedOverlay& loaded,
                          const RoutineTriple& triple, uint32_t a) {
    const uint32_t offsets[3] = {0, 8, 12};
    for (size_t i = 0; i < 3; ++i) {
        const auto x = overlay_u32_at(loaded.overlay.sections, a + offsets[i]);
        if (!x) return false;
        if (overlay_code_lookup(match, triple[i], *x)) continue;
        // Reached only when the code match does not pair the two routines. One routine failing
        // both tests rejects the entry.
        if (!same_opcodes(reference, triple[i], loaded, *x)) return false;
    }
    return true;
}

OverlayEntryMatches match_builtin_triples(const LoadedOverlay& loaded, const LoadedOverlay& reference) {
    OverlayEntryMatches out;
    const CodeMatch match = code_match_new(reference, loaded);
    for (const auto& record : overlay_words(loaded)) {
        // The loop does not stop at a hit: an entry that fits triples 0 and 2 ends up with 2.
        for (uint8_t m = 0; m < 3; ++m) {
            if (entry_matches_triple(match, reference, loaded, kBuiltinTriples[m], record[1]))
                out[static_cast<uint16_t>(record[0] & 0xFFFF)] = m;
        }
    }
    return out;
}

OverlayEntryMatches match_overlay_entries(const LoadedOverlay& loaded, const LoadedOverlay& reference,
                                          const OverlayProvider& provider) {
    OverlayEntryMatches out = match_builtin_triples(loaded, reference);
    for (const auto& row : kCrossLevelRows) {
        const auto level = provider(row.level);
        // A level that cannot be had only skips its row, and the other rows are still tried.
        if (!level) continue;
        const CodeMatch match = code_match_new(*level, loaded);
        match_rows(match, *level, loaded, row.triple, row.match, out);
    }
    return out;
}

}  // namespace qz::formats
