/*
 * Checks a level header's length and signature, then copies out either its sound descriptor or the
 * whole header.
 */
#include "qz-formats/src/level/level_header.hpp"

#include <algorithm>

namespace qz::formats {
namespace {

FResult<Bytes> checked_header(Bytes buf) {
    QZ_TRY(Bytes header, sub_slice(buf, 0, kLevelHeaderSize, "level header"));
    QZ_TRY(uint32_t signature, read_u32_at(header, 4));
    // The word at byte 4 must equal the header size itself. Both readers pass through this check
    // before copying, and bytes after the header are ignored.
    if (signature != kLevelHeaderSize) return FormatError::msg("level header lacks the 0x2434 signature");
    return header;
}

}  // namespace

FResult<LevelSoundDescriptor> parse_level_header(Bytes buf) {
    QZ_TRY(Bytes header, checked_header(buf));
    LevelSoundDescriptor out;
    std::copy_n(header.begin() + kLevelSoundDescriptorOffset, kLevelSoundDescriptorSize, out.begin());
    return out;
}

FResult<std::unique_ptr<LevelHeaderBytes>> read_full_level_header(Bytes buf) {
    QZ_TRY(Bytes header, checked_header(buf));
    auto out = std::make_unique<LevelHeaderBytes>();
    std::copy_n(header.begin(), kLevelHeaderSize, out->begin());
    return out;
}

}  // namespace qz::formats
