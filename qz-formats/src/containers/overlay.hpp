// A level's overlay file (levels/NN/overlay.bin): the console program image
// that the game loaded for the level, as sections with their console load
// addresses. A borrowed view for reads by console address, an owned form,
// and the loaded form with its code words and function entry points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// Sections with this word take no part in the owned form's address lookups.
inline constexpr uint32_t kOverlayHiddenSection = 8;
inline constexpr size_t kOverlayCodeSection = 6;

struct EeSection {
    uint64_t data_offset = 0;  // in the overlay bytes
    uint64_t size = 0;
    uint32_t base = 0;  // console address of the first byte
    uint32_t word = 0;
};

struct EeImage {
    Bytes bytes;
    uint32_t tag = 0;
    std::vector<EeSection> sections;
};

FResult<EeImage> parse_overlay_image(Bytes overlay);
// The `length` bytes at console address `address`: the first section that
// holds all of them. Fails with the "EE address ... is not in the overlay" message.
FResult<Bytes> ee_slice(const EeImage& image, uint32_t address, uint64_t length);
FResult<uint32_t> ee_read_u32(const EeImage& image, uint32_t address);
FResult<Ps2Float> ee_read_f32(const EeImage& image, uint32_t address);

// Typed reads of consecutive 32-bit little-endian words, the floats taken as
// stored: in address order, failing with the error of the first word that
// no section holds (its address in the message).
FResult<std::array<Ps2Float, 4>> overlay_read_vec4(const EeImage& image, uint32_t address);
FResult<std::array<Ps2Float, 3>> overlay_read_vec3(const EeImage& image, uint32_t address);
FResult<Ps2Float> overlay_read_f32(const EeImage& image, uint32_t address);
FResult<uint32_t> overlay_read_u32(const EeImage& image, uint32_t address);

// Quads of four 16-bit vertex indices; the vertices a mesh of them needs:
// the largest index plus one, none for an empty list.
using OverlayQuad = std::array<uint16_t, 4>;
std::optional<uint32_t> quad_list_vertex_count(std::span<const OverlayQuad> quads);

// The `length` bytes at console address `address` of an overlay image read
// for the sky's star tables: the first section when it holds them and its
// word is 1; else the sections after it in turn, each header and its data
// lying within the image and carrying the first header's tag, until one
// holds them (word 1). Absent when none does or the walk leaves the image.
std::optional<std::vector<uint8_t>> find_star_chunk(Bytes image, uint32_t address, uint64_t length);

struct OverlaySection {
    std::vector<uint8_t> data;
    uint32_t address = 0;
    uint32_t word = 0;
    uint32_t tag = 0;
    friend bool operator==(const OverlaySection&, const OverlaySection&) = default;
};

struct LevelOverlay {
    std::vector<OverlaySection> sections;
};

FResult<LevelOverlay> read_level_overlay(Bytes overlay);
// The first section, not hidden, whose data holds `length` bytes at `address`.
std::optional<Bytes> overlay_slice_at(std::span<const OverlaySection> sections, uint32_t address, uint64_t length);
std::optional<uint32_t> overlay_u32_at(std::span<const OverlaySection> sections, uint32_t address);

struct LoadedOverlay {
    LevelOverlay overlay;
    std::vector<uint32_t> code;  // section 6's data as words
    uint32_t code_base = 0;
    uint64_t code_end = 0;  // base + 4 x words
    std::set<uint32_t> entries;  // function entry points inside the code

    // The word index of a console address inside the code, when it is one.
    std::optional<size_t> code_index(uint32_t address) const {
        if (address < code_base || (address - code_base) % 4 != 0) return std::nullopt;
        const size_t i = (address - code_base) / 4;
        if (i >= code.size()) return std::nullopt;
        return i;
    }
};

FResult<LoadedOverlay> load_level_overlay(Bytes overlay);
// The loaded form of an overlay already read.
LoadedOverlay load_overlay(LevelOverlay overlay);

// Section 3 as 12-byte records of three words (empty with fewer than four sections).
std::vector<std::array<uint32_t, 3>> overlay_words(const LoadedOverlay& overlay);
// Section 4 as 20-byte records of five words (empty with fewer than five sections).
std::vector<std::array<uint32_t, 5>> overlay_pairs(const LoadedOverlay& overlay);

}  // namespace qz::formats
