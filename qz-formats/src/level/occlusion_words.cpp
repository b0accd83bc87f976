/*
 * Gives each tfrag, tie and moby a word naming its byte and bit in the visibility mask. All words
 * start as unmapped and are replaced where a mapping pair fits. Tfrags are matched by position,
 * ties by position and otherwise by key, mobys by key.
 */
#include "qz-formats/src/level/occlusion_words.hpp"

#include <cstring>

namespace qz::formats {

namespace {

// With duplicate keys the first pair wins. The pointer refers into `pairs`.
const Record8* first_with_key(const std::vector<Record8>& pairs, int64_t key) {
    for (const auto& p : pairs)
        if (occlusion_pair_key(p) == key) return &p;
    return nullptr;
}

}  // namespace

OcclusionWords occlusion_words(const std::optional<OcclusionMappings>& mappings, std::span<const Tfrag> tfrags,
                               std::span<const uint32_t> tie_keys, std::span<const MobyInstanceBytes> mobys) {
    OcclusionWords out;
    out.tfrags.assign(tfrags.size(), kUnmappedOcclusionWord);
    out.ties.assign(tie_keys.size(), kUnmappedOcclusionWord);
    out.mobys.assign(mobys.size(), kUnmappedOcclusionWord);
    if (!mappings) return out;
    const OcclusionMappings& m = *mappings;

    // Tfrags match only pair by pair, in order; no search is made.
    bool tfrags_match = tfrags.size() == m.tfrags.size();
    // One differing key is enough to leave all tfrags unmapped.
    for (size_t i = 0; tfrags_match && i < tfrags.size(); ++i)
        tfrags_match = occlusion_pair_key(m.tfrags[i]) == static_cast<int32_t>(tfrags[i].header.occlusion_key());
    if (tfrags_match) {
        // Bit 13 becomes 0x0120: mask byte 1, bit value 0x20.
        for (size_t i = 0; i < tfrags.size(); ++i) out.tfrags[i] = occlusion_word(occlusion_pair_bit(m.tfrags[i]));
    } else {
        out.tfrag_fallback = true;
    }

    // Matching in order lets ties with equal keys keep different bits, which the search by key
    // below cannot do.
    bool ties_match = tie_keys.size() == m.ties.size();
    for (size_t i = 0; ties_match && i < tie_keys.size(); ++i)
        ties_match = (static_cast<uint32_t>(occlusion_pair_key(m.ties[i])) & 0xffff) == (tie_keys[i] & 0xffff);
    if (ties_match) {
        for (size_t i = 0; i < tie_keys.size(); ++i) out.ties[i] = occlusion_word(occlusion_pair_bit(m.ties[i]));
        out.ties_in_order = true;
    } else {
        for (size_t i = 0; i < tie_keys.size(); ++i) {
            const Record8* hit = first_with_key(m.ties, tie_keys[i] & 0xffff);
            if (hit) {
                out.ties[i] = occlusion_word(occlusion_pair_bit(*hit));
            } else {
                ++out.unmapped_ties;
            }
        }
    }

    for (size_t i = 0; i < mobys.size(); ++i) {
        int32_t excluded;
        std::memcpy(&excluded, mobys[i].data() + 92, 4);
        // A moby with a nonzero word at byte 92 stays unmapped and is not counted in
        // `unmapped_mobys`.
        if (excluded != 0) continue;
        // The key is signed, so a stored 0xFFFF matches a pair key of -1.
        int16_t key;
        std::memcpy(&key, mobys[i].data() + 12, 2);
        const Record8* hit = first_with_key(m.mobys, key);
        if (hit) {
            out.mobys[i] = occlusion_word(occlusion_pair_bit(*hit));
        } else {
            ++out.unmapped_mobys;
        }
    }
    return out;
}

}  // namespace qz::formats
