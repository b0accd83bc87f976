/*
 * Reads an overlay as a run of sections, each a 16-byte header (load address, size, word, tag)
 * followed by its data, with the first header's tag marking which headers belong. One path keeps
 * offsets into the caller's bytes and serves reads by console address from them. Another copies
 * the sections out, and the loaded form adds the code words and a set of likely routine entries.
 * The star lookup walks the raw bytes by itself and builds neither form. Positions are kept in 64
 * bits, so a 32-bit size from the data cannot wrap them.
 */
#include "qz-formats/src/containers/overlay.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/src/containers/mips.hpp"

namespace qz::formats {
namespace {

// Does no bounds check, so the caller must have established that four bytes are there. Each byte
// is widened before its shift, because a plain int would overflow when a byte of 0x80 or more
// moves up by 24.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

template <size_t N>
std::vector<std::array<uint32_t, N>> word_records(const std::vector<uint8_t>& data) {
    // The division drops a trailing partial record: with N = 3, 40 bytes give three 12-byte
    // records and the last four bytes are not read.
    std::vector<std::array<uint32_t, N>> out(data.size() / (4 * N));
    for (size_t r = 0; r < out.size(); ++r)
        for (size_t w = 0; w < N; ++w) out[r][w] = le32(data.data() + 4 * (N * r + w));
    return out;
}

}  // namespace

// The result borrows the overlay bytes, which must outlive it. The walk ends quietly at a foreign
// tag or when fewer than 16 bytes remain, but a section whose data runs past the end fails the
// whole parse.
FResult<EeImage> parse_overlay_image(Bytes overlay) {
    QZ_TRY(uint32_t tag, read_u32_at(overlay, 12));
    EeImage image{overlay, tag, {}};
    uint64_t p = 0;
    while (in_bounds(overlay.size(), p, 16)) {
        if (le32(overlay.data() + p + 12) != tag) break;
        const uint32_t size = le32(overlay.data() + p + 4);
        QZ_CHECK(check_range(overlay, p + 16, size, "overlay section"));
        image.sections.push_back({p + 16, size, le32(overlay.data() + p), le32(overlay.data() + p + 8)});
        // A section of 0x20 bytes at offset 0 has its data at 16 and the next header at 48; there
        // is no padding between sections. Even a size of zero moves on by 16, so the loop ends.
        p += 16 + uint64_t{size};
    }
    if (image.sections.empty()) return FormatError::msg("overlay has no sections");
    return image;
}

FResult<Bytes> ee_slice(const EeImage& image, uint32_t address, uint64_t length) {
    for (const auto& s : image.sections) {
        // The sum is taken in 64 bits so that a range near the top of the address space cannot
        // wrap. With base 0x1000 and size 0x100, four bytes at 0x10FC fit exactly and four at
        // 0x10FD do not. The section's word is not looked at here, unlike in overlay_slice_at.
        if (s.base <= address && uint64_t{address} + length <= uint64_t{s.base} + s.size)
            return image.bytes.subspan(s.data_offset + (address - s.base), length);
    }
    return FormatError::msg(fmt::format("EE address {:#x} (+{:#x}) is not in the overlay", address, length));
}

FResult<uint32_t> ee_read_u32(const EeImage& image, uint32_t address) {
    QZ_TRY(Bytes b, ee_slice(image, address, 4));
    return le32(b.data());
}

FResult<Ps2Float> ee_read_f32(const EeImage& image, uint32_t address) {
    QZ_TRY(uint32_t w, ee_read_u32(image, address));
    return Ps2Float::from_bits(w);
}

namespace {

// N words from `address` on; an address past the top of the console's
// space fails as a word no section holds.
template <size_t N>
FResult<std::array<Ps2Float, N>> overlay_read_floats(const EeImage& image, uint32_t address) {
    std::array<Ps2Float, N> out{};
    for (size_t k = 0; k < N; ++k) {
        const uint64_t at = uint64_t{address} + 4 * k;
        // Tested before the narrowing below, which would otherwise turn an address past the top
        // into a low one and read unrelated data.
        if (at > 0xFFFFFFFFu)
            return FormatError::msg(fmt::format("EE address {:#x} (+{:#x}) is not in the overlay", at, 4));
        // Each word is looked up by itself, so a vector may span two sections, and the error names
        // the word that failed and not the start.
        QZ_TRY(out[k], ee_read_f32(image, static_cast<uint32_t>(at)));
    }
    return out;
}

}  // namespace

FResult<std::array<Ps2Float, 4>> overlay_read_vec4(const EeImage& image, uint32_t address) {
    return overlay_read_floats<4>(image, address);
}
FResult<std::array<Ps2Float, 3>> overlay_read_vec3(const EeImage& image, uint32_t address) {
    return overlay_read_floats<3>(image, address);
}
FResult<Ps2Float> overlay_read_f32(const EeImage& image, uint32_t address) { return ee_read_f32(image, address); }
FResult<uint32_t> overlay_read_u32(const EeImage& image, uint32_t address) { return ee_read_u32(image, address); }

std::optional<uint32_t> quad_list_vertex_count(std::span<const OverlayQuad> quads) {
    std::optional<uint32_t> out;
    for (const OverlayQuad& q : quads)
        for (uint16_t i : q) out = std::max(out.value_or(0), uint32_t{i} + 1);
    return out;
}

FResult<LevelOverlay> read_level_overlay(Bytes overlay) {
    // The tag is read unchecked just below, so the 16 header bytes must exist first. The first
    // header then matches its own tag, so a successful result holds at least one section.
    if (overlay.size() < 16) return FormatError::msg("overlay has no sections");
    const uint32_t tag = le32(overlay.data() + 12);
    LevelOverlay out;
    uint64_t p = 0;
    while (in_bounds(overlay.size(), p, 16)) {
        if (le32(overlay.data() + p + 12) != tag) break;
        const uint32_t size = le32(overlay.data() + p + 4);
        QZ_TRY(Bytes data, sub_slice(overlay, p + 16, size, "overlay section"));
        out.sections.push_back({std::vector<uint8_t>(data.begin(), data.end()), le32(overlay.data() + p),
                                le32(overlay.data() + p + 8), tag});
        p += 16 + uint64_t{size};
    }
    return out;
}

std::optional<Bytes> overlay_slice_at(std::span<const OverlaySection> sections, uint32_t address, uint64_t length) {
    for (const auto& s : sections) {
        // Skipping sections that start above the address also keeps the subtraction below from
        // wrapping. The view returned points into the section's own vector and is valid only as
        // long as that vector is unchanged.
        if (s.word == kOverlayHiddenSection || s.address > address) continue;
        const uint64_t into = address - s.address;
        if (in_bounds(s.data.size(), into, length)) return Bytes(s.data).subspan(into, length);
    }
    return std::nullopt;
}

std::optional<uint32_t> overlay_u32_at(std::span<const OverlaySection> sections, uint32_t address) {
    auto b = overlay_slice_at(sections, address, 4);
    if (!b) return std::nullopt;
    return le32(b->data());
}

LoadedOverlay load_overlay(LevelOverlay overlay) {
    LoadedOverlay out;
    out.overlay = std::move(overlay);
    const auto& sections = out.overlay.sections;
    // With six sections or fewer the code stays empty and base and end are both 0, so the range
    // test in `add` rejects every candidate.
    if (sections.size() > kOverlayCodeSection) {
        const auto& code = sections[kOverlayCodeSection];
        out.code_base = code.address;
        out.code.resize(code.data.size() / 4);
        for (size_t i = 0; i < out.code.size(); ++i) out.code[i] = le32(code.data.data() + 4 * i);
    }
    out.code_end = uint64_t{out.code_base} + 4 * uint64_t{out.code.size()};
    auto add = [&](uint64_t address) {
        if (address >= out.code_base && address < out.code_end) out.entries.insert(static_cast<uint32_t>(address));
    };
    const auto& code = out.code;
    // Opcode 3 is `jal`, whose low 26 bits are a word address: 0x0C070000 gives 0x1C0000. The
    // upper four address bits are taken as zero.
    for (uint32_t w : code)
        if ((w >> 26) == 3) add((w << 2) & 0x0FFFFFFC);
    // The second word of each section 3 record is also a candidate; the set absorbs addresses
    // found in more than one way.
    for (const auto& r : overlay_words(out)) add(r[1]);
    for (size_t i = 2; i < code.size(); ++i)
        if (code[i - 2] == 0x03E00008 && (code[i] & 0xFFFF8000) == 0x27BD8000) add(uint64_t{out.code_base} + 4 * i);
    for (const auto& n : normalize_mips_words(code))
        if (n.has_address && n.address % 4 == 0) add(n.address);
    return out;
}

FResult<LoadedOverlay> load_level_overlay(Bytes overlay) {
    QZ_TRY(LevelOverlay o, read_level_overlay(overlay));
    return load_overlay(std::move(o));
}

std::vector<std::array<uint32_t, 3>> overlay_words(const LoadedOverlay& overlay) {
    if (overlay.overlay.sections.size() < 4) return {};
    return word_records<3>(overlay.overlay.sections[3].data);
}

std::vector<std::array<uint32_t, 5>> overlay_pairs(const LoadedOverlay& overlay) {
    if (overlay.overlay.sections.size() < 5) return {};
    return word_records<5>(overlay.overlay.sections[4].data);
}

std::optional<std::vector<uint8_t>> find_star_chunk(Bytes image, uint32_t address, uint64_t length) {
    constexpr uint64_t kHeader = 16;
    const uint64_t total = image.size();
    struct Header {
        uint32_t base, size, word, tag;
    };
    const auto header_at = [&](uint64_t at) {
        const uint8_t* p = image.data() + at;
        return Header{load_le32(p), load_le32(p + 4), load_le32(p + 8), load_le32(p + 12)};
    };
    // In 64 bits: an address and length near the top must not wrap into the section.
    const auto serves = [&](const Header& h) {
        // The base comparison must come first, since the unsigned difference means nothing for an
        // address below the base.
        return address >= h.base && h.word == 1 && uint64_t(address - h.base) + length <= h.size;
    };
    const auto copy = [&](uint64_t data_at, const Header& h) {
        const uint64_t from = data_at + (address - h.base);
        return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(from),
                                    image.begin() + static_cast<std::ptrdiff_t>(from + length));
    };
    if (total < kHeader) return std::nullopt;
    const Header first = header_at(0);
    // A cut-off first section gives none, even when the bytes asked for lie in the part that is
    // present.
    if (total < kHeader + first.size) return std::nullopt;
    if (serves(first)) return copy(kHeader, first);
    uint64_t at = kHeader + first.size;
    while (true) {
        if (at + kHeader > total) return std::nullopt;
        const Header h = header_at(at);
        // The data range is checked before `serves` is asked, so `copy` stays within the image.
        if (h.tag != first.tag || at + kHeader + h.size > total) return std::nullopt;
        if (serves(h)) return copy(at + kHeader, h);
        at += kHeader + h.size;
    }
}

}  // namespace qz::formats
