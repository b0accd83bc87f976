/*
 * Fills one byte per flag by finding a routine in the current image through its key record and
 * comparing it with code at fixed addresses in another level's image. overlay_probe drives the
 * work: overlay_probe_routine compares a run of words directly, overlay_probe_record looks up four
 * address pairs, and both finish by requiring a set of level addresses to match uniquely. Whatever
 * cannot be established, such as an image the loader does not return or a key without a record,
 * leaves the flag at 0.
 */
#include "qz-game/src/tick/overlay_probe.hpp"

#include <optional>
#include <vector>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/mips.hpp"

namespace qz::game {
namespace {

using formats::LoadedOverlay;

// The current image's record of key k: k and four console addresses.
std::optional<std::array<uint32_t, 5>> key_record(const LoadedOverlay& image, uint32_t key) {
    // The first record with the key wins. Element 0 is the key itself, so the four addresses sit
    // at indexes 1 to 4.
    for (const std::array<uint32_t, 5>& r : formats::overlay_pairs(image)) {
        if (r[0] == key) return r;
    }
    return std::nullopt;
}

std::optional<std::vector<formats::NormalizedInstruction>> window(const LoadedOverlay& image, uint32_t address,
                                                                  size_t words) {
    const std::optional<size_t> i = image.code_index(address);
    // The words left are compared with the count, rather than index plus count with the size, so a
    // huge count cannot wrap around. With 100 words of code and index 80, a window of 26 is
    // refused because only 20 remain.
    if (!i || image.code.size() - *i < words) return std::nullopt;
    return formats::normalize_mips_words(std::span(image.code).subspan(*i, words));
}

// An empty list passes, which the second record of flag 9 relies on.
bool all_unique(const formats::CodeMatch& match, std::span<const uint32_t> unique) {
    for (const uint32_t u : unique) {
        if (!formats::code_match_unique(match, u)) return false;
    }
    return true;
}

// The lookups (A_i, R_i) in order and the unique addresses, of level L's
// image against the current one.
bool lookups_hold(const LoadedOverlay& level, const LoadedOverlay& current,
                  std::span<const std::pair<uint32_t, uint32_t>> lookups, std::span<const uint32_t> unique) {
    // One match, level image first and current image second, answers both the lookups and the
    // unique addresses. The order matters: in each pair the first address belongs to the level and
    // the second to the current image.
    const formats::CodeMatch match = formats::code_match_new(level, current);
    for (const auto& [a, r] : lookups) {
        if (!formats::overlay_code_lookup(match, a, r)) return false;
    }
    return all_unique(match, unique);
}

// The MIPS jal instruction has opcode 3 in its top six bits, so its words run from 0x0c000000 to
// 0x0fffffff, the low 26 bits being the target.
constexpr bool is_call(uint32_t word) { return word >= 0x0c000000 && word <= 0x0fffffff; }

// Flag 3: the routine of key 18 and the routine its first call reaches.
bool probe_flag3(const LoadedOverlay& current, const OverlayProbeLoader& loader) {
    static constexpr uint32_t kUnique[] = {0x2fb648, 0x2fb788};
    // The 26 words compared here are the same 26 scanned for a call below, so the two counts must
    // change together.
    if (!overlay_probe_routine(current, loader, 18, 2, 0x2fc298, 26, kUnique)) return false;
    const LoadedOverlay* level = loader(2);
    if (level == nullptr) return false;
    const std::optional<std::array<uint32_t, 5>> record = key_record(current, 18);
    if (!record) return false;
    const uint32_t r = (*record)[1];
    const std::optional<size_t> i = current.code_index(r);
    if (!i || current.code.size() - *i < 26) return false;
    for (size_t j = 0; j < 26; ++j) {
        const uint32_t word = current.code[*i + j];
        if (!is_call(word)) continue;
        // The low 26 bits of a jal are a word address: times four they give the low 28 bits of the
        // target, and the top four bits come from the address of the call. For example 0x0c0bee72
        // times 4 is 0x302fb9c8, masked to 0x002fb9c8.
        const uint32_t t = ((r + 4 * uint32_t(j)) & 0xf0000000u) | ((word * 4) & 0x0fffffffu);
        // The first call found decides the flag; later calls in the window are not tried.
        return overlay_code_windows_equal(current, t, *level, 0x2fb9c8, 562);
    }
    // A window without a call cannot confirm the second routine, so the flag stays clear.
    return false;
}

}  // namespace

bool overlay_code_windows_equal(const LoadedOverlay& a, uint32_t address_a, const LoadedOverlay& b,
                                uint32_t address_b, size_t words) {
    const auto wa = window(a, address_a, words);
    const auto wb = window(b, address_b, words);
    if (!wa || !wb) return false;
    for (size_t k = 0; k < words; ++k) {
        if ((*wa)[k].word != (*wb)[k].word) return false;
    }
    return true;
}

bool overlay_probe_routine(const LoadedOverlay& current, const OverlayProbeLoader& loader, uint32_t key,
                           uint32_t level_number, uint32_t address, size_t words, std::span<const uint32_t> unique) {
    const LoadedOverlay* level = loader(level_number);
    if (level == nullptr) return false;
    const std::optional<std::array<uint32_t, 5>> record = key_record(current, key);
    if (!record) return false;
    // Element 1 is the record's first address; the other three take no part in this form of the
    // check.
    if (!overlay_code_windows_equal(*level, address, current, (*record)[1], words)) return false;
    return all_unique(formats::code_match_new(*level, current), unique);
}

bool overlay_probe_record(const LoadedOverlay& current, const OverlayProbeLoader& loader, uint32_t key,
                          uint32_t level_number, const std::array<uint32_t, 4>& addresses,
                          std::span<const uint32_t> unique) {
    const LoadedOverlay* level = loader(level_number);
    if (level == nullptr) return false;
    const std::optional<std::array<uint32_t, 5>> record = key_record(current, key);
    if (!record) return false;
    // The record's addresses are shifted by one against the argument, because its element 0 holds
    // the key: addresses[0] goes with element 1 and addresses[3] with element 4.
    const std::pair<uint32_t, uint32_t> lookups[] = {{addresses[0], (*record)[1]},
                                                     {addresses[1], (*record)[2]},
                                                     {addresses[2], (*record)[3]},
                                                     {addresses[3], (*record)[4]}};
    return lookups_hold(*level, current, lookups, unique);
}

OverlayProbeFlags overlay_probe(const LoadedOverlay& current, const OverlayProbeLoader& loader) {
    // Starts with every flag at 0, which is what flags 0 and 1 keep when level 1 or their key
    // record is absent.
    OverlayProbeFlags flags{};
    const auto flag = [](bool v) { return uint8_t(v ? 1 : 0); };

    // Flags 0 and 1: level 1 against the current image, each step only after
    // the ones before it held.
    if (const LoadedOverlay* level1 = loader(1)) {
        if (const auto r = key_record(current, 17)) {
            static constexpr uint32_t kUnique[] = {0x318de0, 0x318c40};
            const std::pair<uint32_t, uint32_t> lookups[] = {{0x319688, (*r)[1]}};
            flags[0] = flag(lookups_hold(*level1, current, lookups, kUnique));
        }
        // Only elements 2 to 4 of this record are looked up, so three pairs are built by hand here
        // instead of calling overlay_probe_record, which needs all four addresses.
        if (const auto r = key_record(current, 7)) {
            static constexpr uint32_t kUnique[] = {0x3182c8, 0x318900, 0x20f2a8};
            const std::pair<uint32_t, uint32_t> lookups[] = {
                {0x318030, (*r)[2]}, {0x318b18, (*r)[3]}, {0x318c08, (*r)[4]}};
            flags[1] = flag(lookups_hold(*level1, current, lookups, kUnique));
        }
    }
    {
        static constexpr uint32_t kUnique[] = {0x2ed348, 0x2ed498};
        flags[2] = flag(overlay_probe_routine(current, loader, 23, 0, 0x2ed8b0, 34, kUnique));
    }
    flags[3] = flag(probe_flag3(current, loader));
    {
        static constexpr uint32_t kUnique[] = {0x314e98};
        flags[4] = flag(overlay_probe_record(current, loader, 3, 1, {0x315dd8, 0x315de0, 0x315358, 0x316030}, kUnique));
    }
    {
        static constexpr uint32_t kUnique[] = {0x2e8628, 0x2e8730};
        flags[5] = flag(overlay_probe_record(current, loader, 1, 3, {0x2e8870, 0x2e8940, 0x2e8960, 0x2e8980}, kUnique));
    }
    {
        static constexpr uint32_t kUnique[] = {0x2eb7e0, 0x2ebb00, 0x2ebaf0, 0x2ebc58};
        flags[6] = flag(overlay_probe_record(current, loader, 14, 3, {0x2ebd70, 0x2eb978, 0x2ebdb0, 0x2ebde8}, kUnique));
    }
    {
        static constexpr uint32_t kUnique[] = {0x329358, 0x329ce8, 0x3296e0, 0x329540, 0x3294c0, 0x3298d8};
        flags[7] = flag(overlay_probe_record(current, loader, 8, 5, {0x32a6d8, 0x32a6e0, 0x32a758, 0x32a788}, kUnique));
    }
    {
        static constexpr uint32_t kUnique[] = {0x2f5a78};
        flags[8] = flag(overlay_probe_record(current, loader, 19, 10, {0x2f65f8, 0x2f5b58, 0x2f5f18, 0x2f66c0}, kUnique));
    }
    {
        static constexpr uint32_t kUnique[] = {0x314e20, 0x2d6570};
        // This flag depends on two records, keys 20 and 21. The unique addresses are checked with
        // the first, and the second is not tried once the first has failed.
        flags[9] = flag(overlay_probe_record(current, loader, 20, 14, {0x315920, 0x314f00, 0x315290, 0x3159d0}, kUnique) &&
                        overlay_probe_record(current, loader, 21, 14, {0x316748, 0x3159d8, 0x315d48, 0x3167e0}, {}));
    }
    {
        static constexpr uint32_t kUnique[] = {0x2f88e8, 0x2f85a8, 0x2f8698};
        flags[10] = flag(overlay_probe_routine(current, loader, 22, 15, 0x2f8ba8, 32, kUnique));
    }
    return flags;
}

}  // namespace qz::game
