/*
 * Renders and compares FormatErrors, and cuts named blocks and fixed-layout tables out of a
 * buffer. The table readers take each word through read_u32_at, so the first word out of range
 * becomes the result of the whole call. read_optional_block80 instead turns a failure into an
 * empty result, and set_u32 treats a bad position as the caller's mistake.
 */
#include "qz-formats/src/containers/bytes.hpp"

#include <fmt/format.h>

#include <ostream>

#include "core/src/checked.hpp"

namespace qz::formats {

// Testing `at` against the size first keeps the subtraction from wrapping. The index reported is
// the first missing byte: in a 10-byte buffer, `at` 8 reports 10 and `at` 12 reports 12.
void set_u32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    if (at > b.size() || b.size() - at < 4) index_out_of_bounds(b.size(), at > b.size() ? at : b.size());
    store_le32(b.data() + at, v);
}

std::string FormatError::message() const {
    if (!is_range()) return text;
    return fmt::format("read out of bounds for {} at {:#x} (+{:#x}) in a {:#x}-byte buffer", label, offset, size,
                       available);
}

std::ostream& operator<<(std::ostream& os, const FormatError& e) { return os << e.message(); }

// Labels compare by text, since equal labels may lie at different addresses. The form test comes
// first because a null label cannot become a string_view.
bool FormatError::operator==(const FormatError& o) const {
    if (is_range() != o.is_range()) return false;
    if (!is_range()) return text == o.text;
    return std::string_view(label) == std::string_view(o.label) && offset == o.offset && size == o.size &&
           available == o.available;
}

FResult<std::optional<Bytes>> find_core_block(std::span<const CoreBlock> blocks, Bytes core, std::string_view name) {
    struct Known {
        std::string_view name;
        const char* label;
        const char* missing;  // null: the block is optional
    };
    static constexpr Known known[] = {
        {"tfrags", "tfrags block", "level core has no tfrags block"},
        {"textures", "textures block", "level core has no textures block"},
        {"collision", "collision block", "level has no collision block"},
        {"occlusion", "occlusion block", "level has no occlusion block"},
        {"sky", "sky block", nullptr},
        {"part_bank", "particle bank", "level core has no part_bank block"},
        {"fx_bank", "particle bank", "level core has no fx_bank block"},
    };
    const Known* k = nullptr;
    for (const auto& e : known)
        if (e.name == name) k = &e;
    const char* label = k ? k->label : "core block";
    for (const auto& b : blocks) {
        if (b.name == name) {
            // The block's place comes from the core index: one outside the core
            // data means that the index or the data is damaged, not the block.
            if (b.offset > core.size())
                return FormatError::msg(fmt::format("the core index places the {} at {:#x}, past the end of the "
                                                    "{:#x}-byte core data",
                                                    label, b.offset, core.size()));
            // The offset is within the core data here, so the subtraction cannot wrap. With 0x100
            // bytes, a block at 0xf0 of size 0x20 fails, while an empty block at 0x100 passes.
            if (b.size > core.size() - b.offset)
                return FormatError::msg(fmt::format("the core index gives the {} {:#x}..{:#x}, past the end of the "
                                                    "{:#x}-byte core data",
                                                    label, b.offset, b.offset + b.size, core.size()));
            return std::optional<Bytes>(core.subspan(b.offset, b.size));
        }
    }
    // A missing optional block is a success that holds nothing, so a caller has to test the inner
    // optional too.
    if (k && !k->missing) return std::optional<Bytes>();
    if (k) return FormatError::msg(k->missing);
    return FormatError::msg(fmt::format("level core has no {} block", name));
}

FResult<std::vector<FloatTwoWords>> read_float_two_words_table(Bytes buf, uint64_t offset, uint64_t count) {
    std::vector<FloatTwoWords> out;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = offset + 12 * i;
        QZ_TRY(uint32_t f, read_u32_at(buf, at));
        QZ_TRY(uint32_t a, read_u32_at(buf, at + 4));
        QZ_TRY(uint32_t b, read_u32_at(buf, at + 8));
        out.push_back({f, a, b});
    }
    return out;
}

FResult<std::vector<std::array<uint64_t, 4>>> read_sector_table(Bytes buf, uint64_t count) {
    std::vector<std::array<uint64_t, 4>> out;
    for (uint64_t i = 0; i < count; ++i) {
        std::array<uint64_t, 4> e{};
        for (uint64_t w = 0; w < 4; ++w) {
            // Entry 1, word 2 is read at 8 + 16 + 8 = 32. Widening before the multiplication
            // matters: 0x200000 sectors are 2^32 bytes, which 32 bits would wrap to 0.
            QZ_TRY(uint32_t v, read_u32_at(buf, 8 + 16 * i + 4 * w));
            e[w] = static_cast<uint64_t>(v) * 2048;
        }
        out.push_back(e);
    }
    return out;
}

FResult<void> check_128_byte_records(Bytes buf, uint64_t base, uint64_t count) {
    // The word lies past its own 128 bytes, so two records from base 0 need 128 + 144 + 4 = 276
    // bytes.
    for (uint64_t i = 0; i < count; ++i) QZ_CHECK(read_u32_at(buf, base + 128 * i + 144));
    return {};
}

std::optional<OptionalBlock80> read_optional_block80(Bytes buf, uint64_t header_offset, uint32_t index) {
    if (!in_bounds(buf.size(), header_offset, 28)) return std::nullopt;
    const auto off = read_u32_at(buf, header_offset + 20);
    if (!off.ok() || *off == 0) return std::nullopt;
    // The offset word counts from the start of `buf`, not from the header.
    auto block = read_bytes_at<80>(buf, *off, "optional block");
    if (!block.ok()) return std::nullopt;
    return OptionalBlock80{index, *block};
}

}  // namespace qz::formats
