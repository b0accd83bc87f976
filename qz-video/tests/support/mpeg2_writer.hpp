// A small MPEG-2 video stream writer for the decoder's fixtures: headers,
// slices and macroblocks written field by field from plain descriptions, so a
// test states what a stream holds and compares the decoded picture with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::video::test {

class BitWriter {
public:
    void put(uint32_t value, unsigned n);
    void put_code(std::string_view code);  // "0" and "1" digits, spaces ignored
    void align();                          // zero bits to the next byte
    void start_code(uint8_t value);        // aligned 00 00 01 value
    void bytes(const std::vector<uint8_t>& raw);
    const std::vector<uint8_t>& data() const { return data_; }
    uint64_t bit_count() const { return data_.size() * 8 - free_; }

private:
    std::vector<uint8_t> data_;
    unsigned free_ = 0;  // unused low bits of the last byte
};

struct SequenceSpec {
    uint32_t width = 32;
    uint32_t height = 32;
    uint32_t frame_rate_code = 4;
    std::optional<std::array<uint8_t, 64>> intra_matrix;      // natural order
    std::optional<std::array<uint8_t, 64>> non_intra_matrix;  // natural order
    // sequence extension
    uint32_t profile_and_level = 0x48;
    bool progressive = true;
    uint32_t chroma_format = 1;
    uint32_t size_extension_h = 0;
    uint32_t frame_rate_n = 0;
    uint32_t frame_rate_d = 0;
};

struct PictureSpec {
    uint32_t type = 1;  // 1 I, 2 P, 3 B
    uint32_t temporal_reference = 0;
    std::array<std::array<uint32_t, 2>, 2> f_code{{{1, 1}, {1, 1}}};
    uint32_t intra_dc_precision = 0;
    uint32_t picture_structure = 3;
    bool frame_pred_frame_dct = true;
    bool concealment = false;
    bool q_scale_type = false;
    bool intra_vlc_format = false;
    bool alternate_scan = false;
    bool top_field_first = true;
    bool repeat_first_field = false;
    bool progressive_frame = true;
};

// One coefficient code after the DC (intra) or from the first (non-intra).
struct RunLevel {
    int run;
    int level;
    bool escape = false;  // force the escape form
};

struct BlockSpec {
    int dc_differential = 0;  // intra blocks only
    std::vector<RunLevel> ac;
};

struct MacroblockSpec {
    int increment = 1;
    int flags = 0;                // macroblock_type flags (kMb* of the decoder's tables)
    uint32_t frame_motion_type = 2;  // written when motion and not frame_pred_frame_dct
    bool field_dct = false;          // written when intra or pattern and not frame_pred_frame_dct
    uint32_t quantiser_scale_code = 0;  // written with kMbQuant
    // vector differences [r][s][t] as motion deltas, and field selects [r][s]
    std::array<std::array<std::array<int, 2>, 2>, 2> delta{};
    std::array<std::array<uint32_t, 2>, 2> field_select{};
    int coded_block_pattern = 0;
    std::vector<BlockSpec> blocks;  // six for intra, one per set bit of the pattern otherwise
};

struct SliceSpec {
    uint32_t row = 0;
    uint32_t quantiser_scale_code = 1;
    bool extra_information = false;  // intra_slice_flag and one extra byte
    std::vector<MacroblockSpec> macroblocks;
    std::string tail;  // code bits written after the macroblocks (damaged data)
};

class StreamWriter {
public:
    StreamWriter& sequence_header(const SequenceSpec& s);
    StreamWriter& sequence_extension(const SequenceSpec& s);
    StreamWriter& group(bool closed);
    StreamWriter& picture_header(const PictureSpec& p);
    StreamWriter& picture_coding_extension(const PictureSpec& p);
    StreamWriter& quant_matrix_extension(const std::optional<std::array<uint8_t, 64>>& intra,
                                         const std::optional<std::array<uint8_t, 64>>& non_intra);
    StreamWriter& slice(const PictureSpec& p, const SliceSpec& s);
    StreamWriter& user_data(const std::vector<uint8_t>& payload);
    StreamWriter& sequence_end();
    StreamWriter& raw(const std::vector<uint8_t>& bytes);
    // Header, coding extension and slices of one picture.
    StreamWriter& picture(const PictureSpec& p, const std::vector<SliceSpec>& slices);

    std::vector<uint8_t> bytes() const { return bits_.data(); }
    std::size_t size() const { return bits_.data().size(); }

private:
    BitWriter bits_;
    void macroblock(const PictureSpec& p, const MacroblockSpec& m);
    void motion(const PictureSpec& p, const MacroblockSpec& m, int s, bool field);
    void intra_block(const PictureSpec& p, int b, const BlockSpec& block);
    void non_intra_block(const BlockSpec& block);
    void coefficient(const RunLevel& c, bool table_one);
};

// The whole-picture slices of an intra picture whose 8 x 8 blocks are flat:
// value(mb, block) gives each block's sample (blocks 0 to 3 luma, 4 Cb, 5 Cr).
// DC-only blocks reconstruct exactly.
template <class F>
std::vector<SliceSpec> flat_intra_slices(uint32_t width, uint32_t height, F value) {
    std::vector<SliceSpec> slices;
    const uint32_t mbw = width / 16, mbh = height / 16;
    for (uint32_t row = 0; row < mbh; ++row) {
        SliceSpec s;
        s.row = row;
        std::array<int, 3> pred = {128, 128, 128};
        for (uint32_t col = 0; col < mbw; ++col) {
            MacroblockSpec m;
            m.flags = 16;  // intra
            for (int b = 0; b < 6; ++b) {
                const int v = value(row * mbw + col, b);
                int& p = pred[b < 4 ? 0 : b - 3];
                m.blocks.push_back({v - p, {}});
                p = v;
            }
            s.macroblocks.push_back(std::move(m));
        }
        slices.push_back(std::move(s));
    }
    return slices;
}

// A stream of one sequence (header and extension) followed by `body`.
std::vector<uint8_t> with_sequence(const SequenceSpec& s, const std::vector<uint8_t>& body);

}  // namespace qz::video::test
