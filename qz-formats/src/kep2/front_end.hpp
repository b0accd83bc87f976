// The front end's part of the second game's MISC.WAD (the "blob"): a table of
// 13 parts holding the palette textures, the pictures and the string table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats::kep2 {

inline constexpr uint32_t kFrontEndParts = 13;

struct FrontEndPart {
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The unpacked blob (borrowed) and its part ranges, each inside the blob.
struct FrontEndBlob {
    Bytes bytes;
    std::array<FrontEndPart, kFrontEndParts> parts{};
    Bytes part(uint32_t i) const;
};

// RGBA8 pixels, rows top to bottom; alpha on the console's scale (128 full).
struct FrontEndTexture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Text id to the text's bytes (not decoded).
using FrontEndStrings = std::map<uint32_t, std::string>;

FResult<FrontEndBlob> parse_front_end_blob(Bytes blob);
// The 256-colour palette textures of part 0.
FResult<std::vector<FrontEndTexture>> read_front_end_textures(const FrontEndBlob& blob);
// The picture of part 10 + n (n below 3), WAD-packed in the blob.
FResult<FrontEndTexture> read_packed_picture(const FrontEndBlob& blob, uint32_t n);
// The picture of part 2, stored as is.
FResult<FrontEndTexture> read_raw_picture(const FrontEndBlob& blob);
// A picture record: width, height, 8 bytes, then width × height RGBA pixels.
FResult<FrontEndTexture> read_front_end_picture(Bytes picture);
// The string table of part 9 for `language`; a later entry of an id wins.
FResult<FrontEndStrings> read_front_end_strings(const FrontEndBlob& blob, uint32_t language);
// The text of `id`, empty when there is none.
std::string_view front_end_text(const FrontEndStrings& strings, uint32_t id);
// Every pixel's alpha byte set to 128.
FrontEndTexture force_picture_alpha(FrontEndTexture picture);

}  // namespace qz::formats::kep2
