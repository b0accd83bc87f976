/*
 * Builds the file in two steps: the plain bytes, an offset table followed by the encoded
 * sequences, and then the same bytes packed.
 */
#include "qz-engine/tests/support/vendor_bin_bytes.hpp"

#include "qz-engine/src/interact_render/vendor_bin.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine::test_support {

std::vector<uint8_t> vendor_bin_plain(const std::vector<std::optional<formats::test::SequenceSpec>>& sequences) {
    // The table is zeroed first, so an entry without a sequence keeps offset 0.
    std::vector<uint8_t> out(4 * interact_render::kVendorBinSequences, 0);
    for (size_t i = 0; i < sequences.size() && i < interact_render::kVendorBinSequences; ++i) {
        if (!sequences[i]) continue;
        while (out.size() % 16 != 0) out.push_back(0);
        // Taken after the padding, so the offset is that of the sequence itself; with the 64-byte
        // table the first one lands at 64.
        const uint32_t at = static_cast<uint32_t>(out.size());
        // The reader takes a sequence from its own offset on: its pointers
        // count from there.
        const std::vector<uint8_t> bytes = formats::test::encode_sequence(*sequences[i], 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        // Written low byte first: 64 becomes 40 00 00 00 in hex.
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(at >> (8 * k));
    }
    return out;
}

std::vector<uint8_t> vendor_bin_bytes(const std::vector<std::optional<formats::test::SequenceSpec>>& sequences) {
    const std::vector<uint8_t> plain = vendor_bin_plain(sequences);
    return formats::wad_pack(formats::Bytes(plain.data(), plain.size()));
}

}  // namespace qz::engine::test_support
