/*
 * Finds routines and data addresses of a reference overlay again in a loaded one. code_match_new
 * indexes the loaded code by windows of four normalised words; code_match_candidates looks up a
 * routine's first window there and then compares the whole body. code_match_translate goes from a
 * data address to the reference instructions that form it, and reads the address at the same place
 * in the matched loaded code. The water functions at the end apply both to fixed reference
 * addresses. When the two images are identical the index stays empty, so every lookup tests
 * `identical` before it uses the index.
 */
#include "qz-formats/src/containers/code_match.hpp"

#include <algorithm>

namespace qz::formats {
namespace {

// Only the words count, not the addresses formed, because those are what may differ between two
// builds. Spans of unequal length are never equal.
bool same_words(std::span<const NormalizedInstruction> a, std::span<const NormalizedInstruction> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.word == y.word; });
}

// Whether the loaded code from `x` normalises to the words of `norm`; stops at
// the first difference. False when the words do not fit.
bool normalizes_like(const LoadedOverlay& o, uint32_t x, std::span<const NormalizedInstruction> norm) {
    if (x < o.code_base || (x - o.code_base) % 4 != 0) return false;
    const size_t i = (x - o.code_base) / 4;
    if (i > o.code.size() || o.code.size() - i < norm.size()) return false;
    // The normaliser starts fresh at `x`, as it did at the routine's entry for `norm`. Register
    // state carried in from earlier code could change the words.
    MipsNormalizer n(norm.size());
    for (size_t k = 0; k < norm.size(); ++k)
        if (n.next(o.code[i + k]).word != norm[k].word) return false;
    return true;
}

// Whether `length` loaded code words start at `x`.
bool fits_at(const LoadedOverlay& o, uint32_t x, size_t length) {
    if (x < o.code_base || (x - o.code_base) % 4 != 0) return false;
    const size_t i = (x - o.code_base) / 4;
    return i <= o.code.size() && o.code.size() - i >= length;
}

size_t leading_zero_words(std::span<const NormalizedInstruction> norm) {
    size_t z = 0;
    while (z < norm.size() && norm[z].word == 0) ++z;
    return z;
}

// What the loaded zeros at `x` say of a match of a routine whose `length`
// words open with `zeros` zero words; `x` must fit. A routine of nothing but
// zeros matches wherever enough zeros run, as a fresh normaliser passes zeros
// through unchanged.
enum class ZeroRun { kNoMatch, kMatch, kCompare };
// With two leading zeros in the routine, a run of three at `x` cannot match, since the third zero
// stands where the routine has a nonzero word. With no leading zeros the run must be 0, so the
// word at `x` must be nonzero.
ZeroRun zero_run_test(const CodeMatch& m, uint32_t x, size_t zeros, size_t length) {
    const size_t i = (x - m.loaded->code_base) / 4;
    const size_t run = i < m.zero_run.size() ? m.zero_run[i] : 0;
    if (zeros == length) return run >= zeros ? ZeroRun::kMatch : ZeroRun::kNoMatch;
    return run == zeros ? ZeroRun::kCompare : ZeroRun::kNoMatch;
}

// Needs at least four words; callers check the length first.
CodeWindow window_of(std::span<const NormalizedInstruction> n) {
    return CodeWindow{{n[0].word, n[1].word, n[2].word, n[3].word}};
}

// The normalised words of `length` loaded code words from address `x`, when they fit.
std::optional<std::vector<NormalizedInstruction>> normalized_at(const LoadedOverlay& o, uint32_t x, size_t length) {
    if (x < o.code_base || (x - o.code_base) % 4 != 0) return std::nullopt;
    const size_t i = (x - o.code_base) / 4;
    if (i > o.code.size() || o.code.size() - i < length) return std::nullopt;
    return normalize_mips_words(std::span(o.code).subspan(i, length));
}

}  // namespace

size_t CodeWindowHash::operator()(const CodeWindow& w) const {
    uint64_t h = 0xcbf29ce484222325ull;
    // The multiplication between words makes their order count. The fold below brings the upper
    // half into the low bits, which are all that a 32-bit size_t keeps.
    for (uint32_t v : w.words) h = (h ^ v) * 0x100000001b3ull;
    return static_cast<size_t>(h ^ (h >> 32));
}

// A body ends at the nearest of three places: the next entry, the end of the code, or 0x8000 bytes
// on, which is 8192 words. With entries at 0x200000 and 0x200040 the first body has 16 words. The
// address must lie in the code but need not be an entry itself.
std::optional<std::pair<size_t, size_t>> routine_body(const LoadedOverlay& o, uint32_t address) {
    const auto start = o.code_index(address);
    if (!start) return std::nullopt;
    uint64_t end = std::min<uint64_t>(uint64_t{address} + 0x8000, 0xFFFFFFFF);
    end = std::min(end, o.code_end);
    // Above this limit `address + 4` would wrap to a low address, and the search would find an
    // entry before the routine.
    if (address <= 0xFFFFFFFB) {
        if (auto next = o.entries.lower_bound(address + 4); next != o.entries.end())
            end = std::min<uint64_t>(end, *next);
    }
    return std::pair{*start, static_cast<size_t>((end - address) / 4)};
}

CodeMatch code_match_new(const LoadedOverlay& reference, const LoadedOverlay& loaded) {
    CodeMatch m;
    m.reference = &reference;
    m.loaded = &loaded;
    m.identical = reference.code_base == loaded.code_base && reference.code == loaded.code &&
                  reference.overlay.sections == loaded.overlay.sections;
    if (m.identical) return m;
    const auto& code = loaded.code;
    m.zero_run.assign(code.size(), 0);
    // Going backwards lets each count build on the one after it: the words 5, 0, 0, 7 give 0, 2,
    // 1, 0.
    for (size_t n = code.size(); n-- > 0;)
        if (code[n] == 0) m.zero_run[n] = n + 1 < code.size() ? m.zero_run[n + 1] + 1 : 1;
    m.windows.reserve(code.size());
    for (size_t n = 0; n + 4 <= code.size(); ++n) {
        // Each window needs its own normaliser, as any word may open a routine. Register state
        // only flows forward, so four words normalised alone equal the first four of a longer
        // body, and window_of yields comparable keys.
        MipsNormalizer norm(4);
        CodeWindow w;
        for (size_t k = 0; k < 4; ++k) w.words[k] = norm.next(code[n + k]).word;
        m.windows[w].push_back(loaded.code_base + static_cast<uint32_t>(4 * n));
    }
    return m;
}

// An empty result means no match, an address outside the reference code, or a routine of fewer
// than four words, which has no window to look up. Several results mean that the code alone cannot
// tell the places apart.
std::vector<uint32_t> code_match_candidates(const CodeMatch& match, uint32_t a) {
    const LoadedOverlay& ref = *match.reference;
    if (match.identical) {
        if (ref.code_index(a)) return {a};
        return {};
    }
    const auto body = routine_body(ref, a);
    if (!body) return {};
    const auto norm = normalize_mips_words(std::span(ref.code).subspan(body->first, body->second));
    if (norm.size() < 4 || match.windows.empty()) return {};
    const auto hit = match.windows.find(window_of(norm));
    if (hit == match.windows.end()) return {};
    const size_t zeros = leading_zero_words(norm);
    std::vector<uint32_t> out;
    for (uint32_t x : hit->second) {
        // The index holds every place with four words left, so a longer body may still run past
        // the end of the code.
        if (!fits_at(*match.loaded, x, norm.size())) continue;
        const ZeroRun z = zero_run_test(match, x, zeros, norm.size());
        if (z == ZeroRun::kMatch || (z == ZeroRun::kCompare && normalizes_like(*match.loaded, x, norm)))
            out.push_back(x);
    }
    return out;
}

bool code_match_unique(const CodeMatch& match, uint32_t a) {
    return match.identical || code_match_candidates(match, a).size() == 1;
}

// With identical images the address comes back without a check that it lies in the code, unlike in
// code_match_candidates.
std::optional<uint32_t> code_match_single(const CodeMatch& match, uint32_t a) {
    if (match.identical) return a;
    const auto c = code_match_candidates(match, a);
    if (c.size() != 1) return std::nullopt;
    return c[0];
}

// Compares one given pair directly, without the window index, so it also answers for routines
// shorter than four words.
bool overlay_code_lookup(const CodeMatch& match, uint32_t a, uint32_t x) {
    if (match.identical) return a == x;
    const auto body = routine_body(*match.reference, a);
    if (!body) return false;
    const auto norm = normalize_mips_words(std::span(match.reference->code).subspan(body->first, body->second));
    return normalizes_like(*match.loaded, x, norm);
}

namespace {

// Records every reference instruction that forms an address, under that address. One address can
// have many pairs; they follow the order of the entries, which is the order in which
// code_match_translate tries them.
void build_reference_map(CodeMatch& match) {
    auto& map = match.reference_map.emplace();
    const LoadedOverlay& ref = *match.reference;
    for (uint32_t v : ref.entries) {
        const auto body = routine_body(ref, v);
        if (!body) continue;
        const auto norm = normalize_mips_words(std::span(ref.code).subspan(body->first, body->second));
        for (size_t k = 0; k < norm.size(); ++k)
            if (norm[k].has_address) map[norm[k].address].emplace_back(v, static_cast<uint32_t>(k));
    }
}

}  // namespace

// Makes two passes over the instructions that form `d`, and the first answer wins. The map is
// built here on first use, which is why the match is not const.
std::optional<uint32_t> code_match_translate(CodeMatch& match, uint32_t d) {
    if (match.identical) return d;
    if (!match.reference_map) build_reference_map(match);
    const auto hit = match.reference_map->find(d);
    if (hit == match.reference_map->end()) return std::nullopt;
    const auto& pairs = hit->second;
    const LoadedOverlay& ref = *match.reference;
    const LoadedOverlay& loaded = *match.loaded;

    // First pass: the whole routine must have exactly one match. Equal words line up one to one,
    // so instruction `k` of the loaded body is the counterpart of the reference one.
    for (const auto& [v, k] : pairs) {
        const auto cands = code_match_candidates(match, v);
        if (cands.size() != 1) continue;
        const auto body = routine_body(ref, v);
        if (!body) return std::nullopt;
        const auto norm = normalized_at(loaded, cands[0], body->second);
        if (!norm) return std::nullopt;
        if (k < norm->size() && (*norm)[k].has_address) return (*norm)[k].address;
    }
    // Second pass: compare only the body's start, up to 15 words past instruction `k`, so a
    // routine that differs further on can still serve. For `k` 20 in a 100-word body that is 36
    // words.
    for (const auto& [v, k] : pairs) {
        const auto body = routine_body(ref, v);
        if (!body) return std::nullopt;
        const size_t length = std::min<size_t>(body->second, size_t{k} + 16);
        const auto norm = normalized_at(ref, v, length);
        if (!norm) return std::nullopt;
        if (norm->size() < 4 || match.windows.empty()) continue;
        const auto win = match.windows.find(window_of(*norm));
        if (win == match.windows.end()) continue;
        const size_t zeros = leading_zero_words(*norm);
        std::vector<uint32_t> kept;
        for (uint32_t x : win->second) {
            if (!fits_at(loaded, x, length)) return std::nullopt;
            const ZeroRun z = zero_run_test(match, x, zeros, length);
            if (z == ZeroRun::kNoMatch) continue;
            if (z == ZeroRun::kMatch) {
                kept.push_back(x);
                continue;
            }
            const auto at = normalized_at(loaded, x, length);
            if (!at) return std::nullopt;
            if (same_words(*at, *norm)) kept.push_back(x);
        }
        // Two or more survivors could give different addresses, so the next instruction is tried
        // instead.
        if (kept.size() != 1) continue;
        const auto at = normalized_at(loaded, kept[0], length);
        if (at && k < at->size() && (*at)[k].has_address) return (*at)[k].address;
    }
    return std::nullopt;
}

namespace {

// All or nothing: the guard routine must match uniquely and every address must translate. Results
// keep the order of the input.
template <size_t N>
std::optional<std::array<uint32_t, N>> translate_group(CodeMatch& match, uint32_t guard,
                                                       const std::array<uint32_t, N>& addresses) {
    if (!code_match_unique(match, guard)) return std::nullopt;
    std::array<uint32_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto t = code_match_translate(match, addresses[i]);
        if (!t) return std::nullopt;
        out[i] = *t;
    }
    return out;
}

}  // namespace

std::optional<RippleZoneAddresses> ripple_zone_addresses(CodeMatch& match) {
    // The order of this list fixes the meaning of each position in the result; it is not ascending
    // and must not be sorted.
    constexpr std::array<uint32_t, 7> group = {0x1E34C0, 0x1FA5E8, 0x1FA608, 0x1FA628, 0x1FA590, 0x1FA650, 0x1FA6A0};
    auto t = translate_group(match, 0x2FD0E8, group);
    if (!t) return std::nullopt;
    return RippleZoneAddresses{21, 7, *t};
}

std::optional<std::array<uint32_t, 6>> ripple_param_addresses(CodeMatch& match) {
    constexpr std::array<uint32_t, 6> group = {0x1CAD00, 0x1CAFE0, 0x1CB1B0, 0x1CAE00, 0x1CAD40, 0x1CADA0};
    return translate_group(match, 0x2B7A48, group);
}

std::vector<WaterCallSite> scan_water_call_sites(const CodeMatch& match) {
    struct Row {
        uint32_t handler, caller;
        uint8_t kind;
    };
    static constexpr Row rows[] = {
        {0x2F6128, 0x2F60F8, 0}, {0x2F6180, 0x2F6150, 0}, {0x2FEB58, 0x2FEB28, 1}, {0x309C98, 0x309BF8, 2}};
    std::vector<WaterCallSite> out;
    const auto target = code_match_single(match, 0x2B96E0);
    if (!target) return out;
    // Builds the MIPS `jal` word for the target: opcode 3 above a 26-bit word address. For a
    // target of 0x2B96E0 it is 0x0C0AE5B8.
    const uint32_t call = 0x0C000000 | ((*target >> 2) & 0x3FFFFFF);
    const LoadedOverlay& loaded = *match.loaded;
    const auto records = overlay_words(loaded);
    for (const auto& row : rows) {
        const auto handler = code_match_single(match, row.handler);
        const auto caller = code_match_single(match, row.caller);
        if (!handler || !caller) continue;
        const auto body = routine_body(loaded, *caller);
        if (!body) continue;
        const auto words = std::span(loaded.code).subspan(body->first, body->second);
        for (size_t k = 0; k < words.size(); ++k) {
            if (words[k] != call) continue;
            std::optional<uint64_t> argument;
            // Searches backwards from the delay slot, which runs before the called routine does,
            // for the nearest `addiu $a0, $zero, imm`. The word 0x24040005 gives 5. The bound
            // stops at the last word when the call ends the body.
            for (size_t j = std::min(k + 1, words.size() - 1) + 1; j-- > 0;) {
                if ((words[j] >> 16) == 0x2404) {
                    argument = words[j] & 0xFFFF;
                    break;
                }
            }
            // Normalises from the caller's start so that registers loaded early are known, and
            // stops after the delay slot so that later addresses are not picked up.
            const auto norm = normalize_mips_words(words.first(std::min(words.size(), k + 2)));
            std::optional<uint32_t> address;
            for (const auto& n : norm)
                if (n.has_address) address = n.address;
            if (!argument || !address) continue;
            // Each record naming the handler adds a result, so one call may give several or none.
            for (const auto& r : records)
                if (r[1] == *handler)
                    out.push_back({*argument, *address, static_cast<uint16_t>(r[0] & 0xFFFF), row.kind});
        }
    }
    return out;
}

}  // namespace qz::formats
