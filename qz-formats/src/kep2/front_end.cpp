/*
 * Decodes the front-end blob into RGBA textures, pictures and strings. parse_front_end_blob comes
 * first and checks the part ranges, which the other readers then take from the FrontEndBlob
 * without checking them again. Pictures go through part() and are confined to their part, while
 * textures and strings follow offsets from the start of their part and are bounded by the whole
 * blob. Results own their bytes, so they do not depend on the blob afterwards.
 */
#include "qz-formats/src/kep2/front_end.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::formats::kep2 {

namespace {
constexpr uint64_t kFrontEndPaletteBytes = 1024;
constexpr uint32_t kStringsPart = 9;
constexpr uint32_t kRawPicturePart = 2;
constexpr uint32_t kPackedPicturePart = 10;
constexpr uint8_t kFullAlpha = 128;
}  // namespace

Bytes FrontEndBlob::part(uint32_t i) const {
    // An index past the table is a caller's mistake, not bad data, so it goes to fatal instead of
    // a FormatError. The subspan below relies on the range check made while parsing.
    if (i >= kFrontEndParts) fatal("front end: part {} of {}", i, kFrontEndParts);
    return bytes.subspan(parts[i].offset, parts[i].size);
}

FResult<FrontEndBlob> parse_front_end_blob(Bytes blob) {
    FrontEndBlob out;
    out.bytes = blob;
    for (uint32_t i = 0; i < kFrontEndParts; ++i) {
        // Each table entry is an offset and a size, 8 bytes together, so part 9 is described at
        // byte 72 of the blob.
        QZ_TRY(const uint32_t offset, read_u32_at(blob, 8 * uint64_t{i}));
        QZ_TRY(const uint32_t size, read_u32_at(blob, 8 * uint64_t{i} + 4));
        if (!in_bounds(blob.size(), offset, size)) {
            return FormatError::msg(
                fmt::format("front end: part {} ({:#x}+{:#x}) past the blob ({:#x})", i, offset, size, blob.size()));
        }
        out.parts[i] = {offset, size};
    }
    return out;
}

FResult<std::vector<FrontEndTexture>> read_front_end_textures(const FrontEndBlob& blob) {
    const Bytes b = blob.bytes;
    const uint64_t p = blob.parts[0].offset;
    QZ_TRY(const uint32_t h0, read_u32_at(b, p));
    QZ_TRY(const uint32_t count, read_u32_at(b, p + 4));
    QZ_TRY(const uint32_t table, read_u32_at(b, p + 8));
    QZ_TRY(const uint32_t h3, read_u32_at(b, p + 12));
    // Palette and pixel offsets count from this point, whereas the record table counts from the
    // start of part 0. The sums are 64-bit, so 32-bit offsets from the file cannot wrap them.
    const uint64_t data = p + h0 + h3;
    std::vector<FrontEndTexture> out;
    for (uint64_t j = 0; j < count; ++j) {
        const uint64_t at = p + table + 16 * j;
        QZ_TRY(const uint32_t palette_at, read_u32_at(b, at));
        QZ_TRY(const uint32_t pixels_at, read_u32_at(b, at + 4));
        QZ_TRY(const int32_t width, read_i32_at(b, at + 8));
        QZ_TRY(const int32_t height, read_i32_at(b, at + 12));
        if (width < 1 || height < 1) {
            return FormatError::msg(
                fmt::format("front end: texture {} is {}\u00d7{} (4-bit textures are not read)", j, width, height));
        }
        QZ_TRY(const Bytes palette, sub_slice(b, data + palette_at, kFrontEndPaletteBytes, "front-end palette"));
        // Both sides are below 2^31, so the count of pixels fits 64 bits.
        const uint64_t count_px = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
        QZ_TRY(const Bytes pixels, sub_slice(b, data + pixels_at, count_px, "front-end pixels"));
        FrontEndTexture t;
        t.width = uint32_t(width);
        t.height = uint32_t(height);
        // Allocated only after the pixel slice has succeeded, which ties the output size to bytes
        // that are really in the blob.
        t.rgba.resize(count_px * 4);
        for (uint64_t i = 0; i < count_px; ++i) {
            // The console keeps 256-colour palettes with entries 8 to 15 and 16 to 23 of each 32 swapped.
            const uint32_t index = pixels[i];
            // Flipping both bits swaps the two groups when exactly one bit is set: index 10 reads
            // entry 18 and index 18 reads entry 10. Indices 5 and 27 have equal bits and stay as
            // they are.
            const uint32_t entry = ((index >> 3) & 1) != ((index >> 4) & 1) ? index ^ 0x18 : index;
            std::memcpy(t.rgba.data() + 4 * i, palette.data() + 4 * entry, 4);
        }
        out.push_back(std::move(t));
    }
    return out;
}

FResult<FrontEndTexture> read_front_end_picture(Bytes picture) {
    QZ_TRY(const uint32_t width, read_u32_at(picture, 0));
    QZ_TRY(const uint32_t height, read_u32_at(picture, 4));
    // Width × height × 4 can pass 64 bits; such a picture is simply too large.
    const uint64_t count_px = uint64_t{width} * height;
    // The limit leaves room for the 16 header bytes; above it the length becomes the largest
    // 64-bit value instead of a wrapped, small one that could pass the bounds check.
    const uint64_t bytes = count_px > (UINT64_MAX - 16) / 4 ? UINT64_MAX : count_px * 4;
    QZ_TRY(const Bytes pixels, sub_slice(picture, 16, bytes, "front-end picture"));
    FrontEndTexture t;
    t.width = width;
    t.height = height;
    // The copy matters to read_packed_picture, whose unpacked buffer is gone once it returns.
    t.rgba.assign(pixels.begin(), pixels.end());
    return t;
}

FResult<FrontEndTexture> read_packed_picture(const FrontEndBlob& blob, uint32_t n) {
    if (n >= 3) fatal("front end: packed picture {} of 3", n);
    QZ_TRY(const ByteBuffer unpacked, wad_decompress(blob.part(kPackedPicturePart + n)));
    return read_front_end_picture(Bytes(unpacked.data(), unpacked.size()));
}

FResult<FrontEndTexture> read_raw_picture(const FrontEndBlob& blob) {
    return read_front_end_picture(blob.part(kRawPicturePart));
}

FResult<FrontEndStrings> read_front_end_strings(const FrontEndBlob& blob, uint32_t language) {
    const Bytes b = blob.bytes;
    const uint64_t s = blob.parts[kStringsPart].offset;
    // The part begins with one u32 per language, an offset from the part's start: language 2 is
    // read at byte 8.
    QZ_TRY(const uint32_t table, read_u32_at(b, s + 4 * uint64_t{language}));
    const uint64_t t = s + table;
    QZ_TRY(const uint32_t count, read_u32_at(b, t));
    FrontEndStrings out;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = t + 8 + 16 * i;
        QZ_TRY(const uint32_t text_at, read_u32_at(b, at));
        QZ_TRY(const uint32_t id, read_u32_at(b, at + 4));
        // Text offsets count from the language's own table, not from the part. A start equal to
        // the blob's size passes the next check and yields an empty string.
        const uint64_t start = t + text_at;
        if (start > b.size()) return FormatError::msg("front end: string past the blob");
        const auto* first = b.data() + start;
        const auto* last = b.data() + b.size();
        const auto* zero = static_cast<const uint8_t*>(std::memchr(first, 0, size_t(last - first)));
        // Text with no zero byte after it runs to the end of the blob. Assigning through the index
        // operator is what lets a later duplicate id replace an earlier one.
        out[id] = std::string(reinterpret_cast<const char*>(first), size_t((zero ? zero : last) - first));
    }
    return out;
}

std::string_view front_end_text(const FrontEndStrings& strings, uint32_t id) {
    const auto it = strings.find(id);
    // The view points into the map's string, so it is valid only while that entry lives unchanged.
    return it == strings.end() ? std::string_view{} : std::string_view(it->second);
}

FrontEndTexture force_picture_alpha(FrontEndTexture picture) {
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = kFullAlpha;
    return picture;
}

}  // namespace qz::formats::kep2
