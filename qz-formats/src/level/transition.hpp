// The planet transition lump (destination pictures, captions, the flight's
// sky and variants, its sound bank and effect textures) and the IRX lump of
// full-screen boot pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

inline constexpr uint32_t kTransitionLevels = 19;
inline constexpr uint32_t kMaxTransitionFxTextures = 64;
inline constexpr uint32_t kFlightVariants = 5;
inline constexpr uint64_t kIrxHeaderSize = 112;
inline constexpr uint32_t kBootPictureWidth = 512, kBootPictureHeight = 416;
inline constexpr uint64_t kBootPictureSize = uint64_t{kBootPictureWidth} * kBootPictureHeight * 4;  // 0xD0000

// The file unpacked when packed, with its data base (the word at 4) checked:
// not 0 and not beyond the unpacked length.
FResult<ByteBuffer> read_transition_lump(Bytes file);

// The readers below take the unpacked lump.
FResult<Pif2Image> transition_picture_at(Bytes lump, uint64_t index);
FResult<Pif2Image> transition_picture(Bytes lump, uint32_t level);
// The caption of `level` in the set of the game language (language index).
FResult<Pif2Image> transition_caption(Bytes lump, uint32_t language, uint32_t level);
FResult<Bytes> transition_flight_variant(Bytes lump, uint32_t index);
FResult<Bytes> transition_flight_sky(Bytes lump);
FResult<Bytes> transition_sound_bank(Bytes lump);
FResult<std::vector<std::optional<RgbaPicture>>> read_transition_fx_textures(Bytes lump);

// The file unpacked when packed; its 112-byte header holds fourteen
// (offset, size) pairs of WAD-packed pictures.
FResult<ByteBuffer> read_irx_lump(Bytes file);

enum class BootPictureKind : uint8_t { First, Second, Third };
struct BootPictureSelector {
    BootPictureKind kind = BootPictureKind::First;
    uint32_t value = 0;  // First: the flag (0 or not); otherwise the index
};
FResult<RgbaPicture> read_boot_picture(Bytes irx_lump, BootPictureSelector selector);

}  // namespace qz::formats
