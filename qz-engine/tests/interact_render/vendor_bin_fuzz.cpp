// The vendor.bin reader on any bytes: the input is unpacked as the file is
// (WAD-packed), and also read as unpacked bytes; the class's sequence count is
// the input's first byte. Either a list of at most 16 entries or an error,
// never a fault; an entry that is present holds its frame count's frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-engine/src/interact_render/vendor_bin.hpp"

using namespace qz;

namespace {

void vbf_check(const formats::FResult<std::vector<std::optional<formats::MobySequence>>>& r) {
    if (!r.ok()) return;
    if (r->size() > engine::interact_render::kVendorBinSequences) std::abort();
    for (const std::optional<formats::MobySequence>& s : *r)
        if (s && s->frames.size() != s->frame_count()) std::abort();
    const game::vendor::VendorClassAnim anim = engine::interact_render::vendor_class_anim(*r);
    if (anim.sequences.size() != r->size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const formats::Bytes bytes(data, size);
    const uint64_t class_sequences = size == 0 ? 0 : data[0] % 24;
    vbf_check(engine::interact_render::read_vendor_bin(bytes, class_sequences));
    vbf_check(engine::interact_render::read_vendor_sequences(bytes, class_sequences));
    return 0;
}
