// The salesman's animations in global/vendor.bin: a WAD-packed file whose
// unpacked bytes 0..63 hold 16 little-endian offsets; offset i is 0 or the
// byte offset of a moby sequence within the unpacked data, which becomes
// sequence i of the salesman.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"

namespace qz::engine::interact_render {

inline constexpr uint64_t kVendorBinSequences = 16;

// The sequences of unpacked vendor.bin bytes: an offset of 0 gives an empty
// entry while i is below `class_sequences` (the salesman class's own count)
// and nothing after; a header shorter than 4i + 4 bytes fails with "vendor.bin
// header", an offset past the data with "vendor.bin offset " and the offset in
// lower-case hexadecimal; a sequence is read from the bytes at its offset on.
formats::FResult<std::vector<std::optional<formats::MobySequence>>> read_vendor_sequences(
    formats::Bytes unpacked, uint64_t class_sequences);
// The packed file: unpacked first (its error is the failure), then read.
formats::FResult<std::vector<std::optional<formats::MobySequence>>> read_vendor_bin(formats::Bytes packed,
                                                                                  uint64_t class_sequences);

// The vendor's view of the sequences: per entry its frame count, its first
// frame's step as the speed and each frame's time in sixteenths of a frame
// (the signed word after the step), which the salesman measures his talk
// against (an empty entry has no frames).
game::vendor::VendorClassAnim vendor_class_anim(const std::vector<std::optional<formats::MobySequence>>& sequences);

}  // namespace qz::engine::interact_render
