/*
 * Turns the packed salesman animation file into moby sequences and reduces such sequences to the
 * timing data the vendor menu works with. read_vendor_bin unpacks and hands the bytes to
 * read_vendor_sequences, which stops at the first error. vendor_class_anim takes any list of that
 * shape, so it also serves classes from the level.
 */
#include "qz-engine/src/interact_render/vendor_bin.hpp"

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::engine::interact_render {

formats::FResult<std::vector<std::optional<formats::MobySequence>>> read_vendor_sequences(
    formats::Bytes unpacked, uint64_t class_sequences) {
    std::vector<std::optional<formats::MobySequence>> out;
    for (uint64_t i = 0; i < kVendorBinSequences; ++i) {
        if (unpacked.size() < 4 * i + 4) return formats::FormatError::msg("vendor.bin header");
        const uint32_t off = formats::load_le32(unpacked.data() + 4 * i);
        // The empty entry holds the place of a missing sequence: with a class count of 3 and
        // offset 1 zero, the sequence of offset 2 still lands at index 2.
        if (off == 0) {
            if (i < class_sequences) out.emplace_back(std::nullopt);
            continue;
        }
        // This keeps subspan within its precondition. An offset equal to the size passes and gives
        // the reader an empty span.
        if (off > unpacked.size()) return formats::FormatError::msg(fmt::format("vendor.bin offset {:x}", off));
        QZ_TRY(formats::MobySequence s, formats::read_moby_sequence_at(unpacked.subspan(off), 0));
        out.emplace_back(std::move(s));
    }
    return out;
}

formats::FResult<std::vector<std::optional<formats::MobySequence>>> read_vendor_bin(formats::Bytes packed,
                                                                                  uint64_t class_sequences) {
    QZ_TRY(formats::ByteBuffer unpacked, formats::wad_decompress(packed));
    return read_vendor_sequences(formats::Bytes(unpacked.data(), unpacked.size()), class_sequences);
}

game::vendor::VendorClassAnim vendor_class_anim(const std::vector<std::optional<formats::MobySequence>>& sequences) {
    game::vendor::VendorClassAnim anim;
    for (const std::optional<formats::MobySequence>& s : sequences) {
        game::vendor::VendorSequence v;
        if (s) {
            v.frames = s->frame_count();
            if (!s->frames.empty()) v.speed = s->frames.front().step().to_host();
            for (const formats::MobyFrame& f : s->frames)
                v.times.push_back(static_cast<float>(game::anim_frame_time(f)));
        }
        // Empty entries are pushed too, so indexes here match those of the input.
        anim.sequences.push_back(std::move(v));
    }
    // The pose holds its own copy of the sequences, and stays null for an empty list.
    if (!sequences.empty()) {
        auto pose = std::make_shared<formats::MobyBindPose>();
        pose->sequences = sequences;
        anim.pose = std::move(pose);
    }
    return anim;
}

}  // namespace qz::engine::interact_render
