// The variable-length code tables of MPEG-2 video, written as code strings and
// turned once per process into direct lookup tables, and the fixed scan and
// quantiser tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qz::video {

// One code as written: "0" and "1" digits, spaces only group them.
struct VlcEntry {
    std::string_view code;
    int16_t value;
};

struct VlcSlot {
    int16_t value = 0;
    uint8_t length = 0;  // 0: no valid code starts with these bits
};

// 2^width slots indexed by the next `width` bits of the stream.
struct VlcTable {
    unsigned width = 0;
    std::vector<VlcSlot> slots;

    const VlcSlot& lookup(uint32_t next_bits) const { return slots[next_bits]; }
};

// macroblock_type flags.
inline constexpr int kMbQuant = 1;
inline constexpr int kMbForward = 2;
inline constexpr int kMbBackward = 4;
inline constexpr int kMbPattern = 8;
inline constexpr int kMbIntra = 16;

// Values of the special codes.
inline constexpr int16_t kAddressEscape = -1;
inline constexpr int16_t kAddressStuffing = -2;
inline constexpr int16_t kEndOfBlock = -1;
inline constexpr int16_t kDctEscape = -2;

// The code lists.
std::span<const VlcEntry> address_increment_codes();
std::span<const VlcEntry> mb_type_i_codes();
std::span<const VlcEntry> mb_type_p_codes();
std::span<const VlcEntry> mb_type_b_codes();
std::span<const VlcEntry> coded_block_pattern_codes();
std::span<const VlcEntry> motion_code_codes();
std::span<const VlcEntry> dc_size_luma_codes();
std::span<const VlcEntry> dc_size_chroma_codes();
// The DCT tables: each its own codes, then the 12- to 16-bit codes both share.
std::vector<VlcEntry> dct_zero_codes();
std::vector<VlcEntry> dct_one_codes();

// Stops the program on a malformed code text ("bad code {}") or two codes
// that overlap ("overlapping codes in a VLC table at {}").
VlcTable build_vlc_table(std::span<const VlcEntry> entries);

struct VlcTables {
    VlcTable address_increment;
    VlcTable mb_type_i, mb_type_p, mb_type_b;
    VlcTable coded_block_pattern;
    VlcTable motion_code;
    VlcTable dc_size_luma, dc_size_chroma;
    VlcTable dct_zero, dct_one;
};

// Built on first use (thread-safe) and shared by every decoder.
const VlcTables& build_vlc_tables();

// Scan index -> natural (row-major) position.
extern const std::array<uint8_t, 64> kZigzagScan;
extern const std::array<uint8_t, 64> kAlternateScan;
// Natural order.
extern const std::array<uint8_t, 64> kDefaultIntraMatrix;
inline constexpr uint8_t kDefaultNonIntraWeight = 16;
// quantiser_scale by quantiser_scale_code for q_scale_type 1.
extern const std::array<uint8_t, 32> kNonLinearQuantiserScale;

}  // namespace qz::video
