/*
 * Builds an MPEG-2 video stream in memory by appending bit fields to the one BitWriter that a
 * StreamWriter holds. Headers, extensions and slices open with a byte-aligned start code, and the
 * public methods return the writer so that calls chain in stream order. A slice writes its
 * macroblocks, which write their vectors and blocks, with the picture's flags passed down because
 * they decide which fields exist. The variable-length codes are found by value in the lists of the
 * decoder's own vlc.hpp. The order of calls is left to the caller, as nothing here checks it.
 */
#include "qz-video/tests/support/mpeg2_writer.hpp"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "qz-video/src/vlc.hpp"

namespace qz::video::test {

namespace {

// Searches in list order and throws when the value has no code, so a description that cannot be
// coded fails at once instead of giving a stream with a field left out.
std::string_view code_for(std::span<const VlcEntry> entries, int value) {
    for (const VlcEntry& e : entries)
        if (e.value == value) return e.code;
    throw std::logic_error("mpeg2 writer: no code for value " + std::to_string(value));
}

const std::vector<VlcEntry>& writer_dct_codes(bool table_one) {
    // Built on first use and kept, since the lists are handed out by reference and searched for
    // every coefficient.
    static const std::vector<VlcEntry> zero = dct_zero_codes();
    static const std::vector<VlcEntry> one = dct_one_codes();
    return table_one ? one : zero;
}

bool has_code(std::span<const VlcEntry> entries, int value) {
    for (const VlcEntry& e : entries)
        if (e.value == value) return true;
    return false;
}

}  // namespace

// Writes the low n bits of value, highest first, and drops the bits above them; n is at most 32,
// and 0 writes nothing. On an aligned writer put(5, 3) adds a byte, sets bits 7 and 5 to give
// 0xA0, and leaves free_ at 5.
void BitWriter::put(uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
        if (free_ == 0) {
            data_.push_back(0);
            free_ = 8;
        }
        --free_;
        if (((value >> i) & 1) != 0) data_.back() = static_cast<uint8_t>(data_.back() | (1u << free_));
    }
}

void BitWriter::put_code(std::string_view code) {
    for (char c : code)
        if (c == '0' || c == '1') put(c == '1' ? 1 : 0, 1);
}

// New bytes start as zero, so the padding is already there; clearing free_ only makes the next put
// open a new byte.
void BitWriter::align() { free_ = 0; }

void BitWriter::start_code(uint8_t value) {
    align();
    data_.insert(data_.end(), {0, 0, 1, value});
}

// Copied as it is, without escaping, so a start code inside raw stays a start code in the stream.
void BitWriter::bytes(const std::vector<uint8_t>& raw) {
    align();
    data_.insert(data_.end(), raw.begin(), raw.end());
}

StreamWriter& StreamWriter::sequence_header(const SequenceSpec& s) {
    bits_.start_code(0xB3);
    // Only the low 12 bits fit here. A width of 4112 is written as 16 and needs size_extension_h =
    // 1 in the sequence extension; the height has no such field in SequenceSpec, so it stays below
    // 4096.
    bits_.put(s.width, 12);
    bits_.put(s.height, 12);
    bits_.put(1, 4);  // square samples
    bits_.put(s.frame_rate_code, 4);
    bits_.put(0x3FFFF, 18);
    bits_.put(1, 1);
    bits_.put(112, 10);
    bits_.put(0, 1);
    // Each matrix is a presence flag and, if set, 64 weights. The specs hold them in natural
    // order, so the scan picks them in the zigzag order a stream carries.
    for (const auto* m : {&s.intra_matrix, &s.non_intra_matrix}) {
        bits_.put(m->has_value() ? 1 : 0, 1);
        if (m->has_value())
            for (uint8_t pos : kZigzagScan) bits_.put((**m)[pos], 8);
    }
    return *this;
}

StreamWriter& StreamWriter::sequence_extension(const SequenceSpec& s) {
    bits_.start_code(0xB5);
    bits_.put(1, 4);
    bits_.put(s.profile_and_level, 8);
    bits_.put(s.progressive ? 1 : 0, 1);
    bits_.put(s.chroma_format, 2);
    bits_.put(s.size_extension_h, 2);
    bits_.put(0, 2);
    bits_.put(0, 12);
    bits_.put(1, 1);
    bits_.put(0, 8);
    bits_.put(0, 1);
    bits_.put(s.frame_rate_n, 2);
    bits_.put(s.frame_rate_d, 5);
    return *this;
}

StreamWriter& StreamWriter::group(bool closed) {
    bits_.start_code(0xB8);
    bits_.put(0, 25);
    bits_.put(closed ? 1 : 0, 1);
    bits_.put(0, 1);
    return *this;
}

StreamWriter& StreamWriter::picture_header(const PictureSpec& p) {
    bits_.start_code(0x00);
    bits_.put(p.temporal_reference, 10);
    bits_.put(p.type, 3);
    bits_.put(0xFFFF, 16);  // vbv_delay
    if (p.type == 2 || p.type == 3) bits_.put(0b0111, 4);  // full_pel_forward_vector, forward_f_code
    if (p.type == 3) bits_.put(0b0111, 4);
    bits_.put(0, 1);  // extra_bit_picture
    return *this;
}

StreamWriter& StreamWriter::picture_coding_extension(const PictureSpec& p) {
    bits_.start_code(0xB5);
    bits_.put(8, 4);
    // Direction first, then component: the same [s][t] indexing that motion() uses to size its
    // residuals.
    for (const auto& direction : p.f_code)
        for (uint32_t f : direction) bits_.put(f, 4);
    bits_.put(p.intra_dc_precision, 2);
    bits_.put(p.picture_structure, 2);
    bits_.put(p.top_field_first ? 1 : 0, 1);
    bits_.put(p.frame_pred_frame_dct ? 1 : 0, 1);
    bits_.put(p.concealment ? 1 : 0, 1);
    bits_.put(p.q_scale_type ? 1 : 0, 1);
    bits_.put(p.intra_vlc_format ? 1 : 0, 1);
    bits_.put(p.alternate_scan ? 1 : 0, 1);
    bits_.put(p.repeat_first_field ? 1 : 0, 1);
    bits_.put(1, 1);  // chroma_420_type
    bits_.put(p.progressive_frame ? 1 : 0, 1);
    bits_.put(0, 1);  // composite_display_flag
    return *this;
}

StreamWriter& StreamWriter::quant_matrix_extension(const std::optional<std::array<uint8_t, 64>>& intra,
                                                   const std::optional<std::array<uint8_t, 64>>& non_intra) {
    bits_.start_code(0xB5);
    bits_.put(3, 4);
    for (const auto* m : {&intra, &non_intra}) {
        bits_.put(m->has_value() ? 1 : 0, 1);
        if (m->has_value())
            for (uint8_t pos : kZigzagScan) bits_.put((**m)[pos], 8);
    }
    bits_.put(0, 2);  // no chroma matrices
    return *this;
}

StreamWriter& StreamWriter::user_data(const std::vector<uint8_t>& payload) {
    bits_.start_code(0xB2);
    bits_.bytes(payload);
    return *this;
}

StreamWriter& StreamWriter::sequence_end() {
    bits_.start_code(0xB7);
    return *this;
}

StreamWriter& StreamWriter::raw(const std::vector<uint8_t>& bytes) {
    bits_.bytes(bytes);
    return *this;
}

StreamWriter& StreamWriter::picture(const PictureSpec& p, const std::vector<SliceSpec>& slices) {
    picture_header(p);
    picture_coding_extension(p);
    for (const SliceSpec& s : slices) slice(p, s);
    return *this;
}

StreamWriter& StreamWriter::slice(const PictureSpec& p, const SliceSpec& s) {
    // Slice start codes count rows from 1, so row 0 gives 0x01; the last value that still means a
    // slice is 0xAF, row 174.
    bits_.start_code(static_cast<uint8_t>(s.row + 1));
    bits_.put(s.quantiser_scale_code, 5);
    if (s.extra_information) {
        bits_.put(1, 1);
        bits_.put(0, 1);
        bits_.put(0, 7);
        // This 1 announces the extra byte; the 0 written after the branch ends the list, and
        // stands alone when there is no extra information.
        bits_.put(1, 1);
        bits_.put(0xA5, 8);
    }
    bits_.put(0, 1);
    for (const MacroblockSpec& m : s.macroblocks) macroblock(p, m);
    // Goes in before the alignment, so these bits follow directly on the last macroblock's.
    bits_.put_code(s.tail);
    bits_.align();
    return *this;
}

void StreamWriter::macroblock(const PictureSpec& p, const MacroblockSpec& m) {
    // The table ends at 33, and each escape adds 33. An increment of 70 becomes two escapes and
    // the code for 4, while 66 takes one escape and the code for 33.
    int inc = m.increment;
    while (inc > 33) {
        bits_.put_code(code_for(address_increment_codes(), kAddressEscape));
        inc -= 33;
    }
    bits_.put_code(code_for(address_increment_codes(), inc));
    const auto types = p.type == 1 ? mb_type_i_codes() : p.type == 2 ? mb_type_p_codes() : mb_type_b_codes();
    bits_.put_code(code_for(types, m.flags));
    const bool intra = (m.flags & kMbIntra) != 0, pattern = (m.flags & kMbPattern) != 0;
    const bool moving = (m.flags & (kMbForward | kMbBackward)) != 0;
    // With frame_pred_frame_dct set, neither the motion type nor the DCT type is in the stream,
    // and field below is false whatever the macroblock says.
    if (moving && !p.frame_pred_frame_dct) bits_.put(m.frame_motion_type, 2);
    if ((intra || pattern) && !p.frame_pred_frame_dct) bits_.put(m.field_dct ? 1 : 0, 1);
    if ((m.flags & kMbQuant) != 0) bits_.put(m.quantiser_scale_code, 5);
    const bool field = !p.frame_pred_frame_dct && m.frame_motion_type == 1;
    if ((m.flags & kMbForward) != 0) motion(p, m, 0, field);
    if ((m.flags & kMbBackward) != 0) motion(p, m, 1, field);
    if (intra) {
        // at() throws when fewer than six blocks are given.
        for (int b = 0; b < 6; ++b) intra_block(p, b, m.blocks.at(static_cast<std::size_t>(b)));
        return;
    }
    if (pattern) {
        bits_.put_code(code_for(coded_block_pattern_codes(), m.coded_block_pattern));
        // Writes as many blocks as the list holds, so its length has to equal the number of set
        // bits: a pattern of 33 (100001) needs two.
        for (const BlockSpec& b : m.blocks) non_intra_block(b);
    }
}

void StreamWriter::motion(const PictureSpec& p, const MacroblockSpec& m, int s, bool field) {
    for (int r = 0; r < (field ? 2 : 1); ++r) {
        if (field) bits_.put(m.field_select[r][s], 1);
        for (int t = 0; t < 2; ++t) {
            // f_code must be at least 1. The largest motion code is 16, so a delta can reach 16 <<
            // r_size either way; beyond that code_for throws.
            const unsigned r_size = p.f_code[s][t] - 1;
            const int delta = m.delta[r][s][t];
            if (delta == 0) {
                // A zero delta is the code alone, with no sign or residual.
                bits_.put_code(code_for(motion_code_codes(), 0));
                continue;
            }
            // With f_code 3 and delta -7, r_size is 2 and a is 6: the code is (6 >> 2) + 1 = 2,
            // the sign 1 and the residual 6 & 3 = 2 in two bits.
            const int a = std::abs(delta) - 1;
            bits_.put_code(code_for(motion_code_codes(), (a >> r_size) + 1));
            bits_.put(delta < 0 ? 1 : 0, 1);
            if (r_size > 0) bits_.put(static_cast<uint32_t>(a) & ((1u << r_size) - 1), r_size);
        }
    }
}

// The differential is sent as its bit length and then that many bits, negatives offset by 2^size -
// 1. For 5 the size is 3 and the bits 101; for -5 they are -5 + 7 = 2, or 010. Zero has size 0 and
// no bits. The size codes end at 11, so magnitudes above 2047 throw.
void StreamWriter::intra_block(const PictureSpec& p, int b, const BlockSpec& block) {
    const int d = block.dc_differential;
    unsigned size = 0;
    while ((std::abs(d) >> size) != 0) ++size;
    bits_.put_code(code_for(b < 4 ? dc_size_luma_codes() : dc_size_chroma_codes(), static_cast<int>(size)));
    if (size > 0) bits_.put(static_cast<uint32_t>(d < 0 ? d + (1 << size) - 1 : d), size);
    for (const RunLevel& c : block.ac) coefficient(c, p.intra_vlc_format);
    bits_.put_code(code_for(writer_dct_codes(p.intra_vlc_format), kEndOfBlock));
}

// The list must not be empty: the end code alone, "10", would read in first place as the short
// form of level +1.
void StreamWriter::non_intra_block(const BlockSpec& block) {
    for (std::size_t i = 0; i < block.ac.size(); ++i) {
        const RunLevel& c = block.ac[i];
        // No block ends before its first coefficient, so run 0, level 1 has the one-bit code "1"
        // there. Later it takes the table's code, as "10" then means end of block.
        if (i == 0 && c.run == 0 && std::abs(c.level) == 1 && !c.escape) {
            bits_.put(1, 1);
            bits_.put(c.level < 0 ? 1 : 0, 1);
            continue;
        }
        coefficient(c, false);
    }
    bits_.put_code(code_for(writer_dct_codes(false), kEndOfBlock));
}

void StreamWriter::coefficient(const RunLevel& c, bool table_one) {
    const auto& codes = writer_dct_codes(table_one);
    const int value = c.run * 256 + std::abs(c.level);
    // The bound on the level keeps the key unique: run 0, level 257 would otherwise look like 1 *
    // 256 + 1, run 1, level 1.
    if (!c.escape && std::abs(c.level) < 256 && has_code(codes, value)) {
        bits_.put_code(code_for(codes, value));
        bits_.put(c.level < 0 ? 1 : 0, 1);
        return;
    }
    bits_.put_code(code_for(codes, kDctEscape));
    bits_.put(static_cast<uint32_t>(c.run), 6);
    // Twelve bits of two's complement with the sign inside, so -3 is written as 0xFFD and no sign
    // bit follows.
    bits_.put(static_cast<uint32_t>(c.level) & 0xFFF, 12);
}

std::vector<uint8_t> with_sequence(const SequenceSpec& s, const std::vector<uint8_t>& body) {
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).raw(body);
    return w.bytes();
}

}  // namespace qz::video::test
