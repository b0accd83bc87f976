// Reconstruction of one frame picture from its slices: macroblocks, blocks,
// inverse quantisation, the inverse DCT and motion-compensated prediction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qz::video {

// A decoded picture: row-major planes without padding, chroma at half size.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> y, cb, cr;
    uint16_t temporal_reference = 0;  // 10 bits
    uint8_t picture_coding_type = 0;  // 1 I, 2 P, 3 B
    uint64_t decode_index = 0;
};
using PictureRef = std::shared_ptr<const Picture>;

// An error text with the byte position where it was found.
struct Mpeg2Fault {
    uint64_t pos = 0;
    std::string text;
};

inline constexpr uint8_t kPictureI = 1;
inline constexpr uint8_t kPictureP = 2;
inline constexpr uint8_t kPictureB = 3;

struct PictureParams {
    uint8_t picture_coding_type = kPictureI;
    std::array<std::array<uint8_t, 2>, 2> f_code{{{15, 15}, {15, 15}}};  // [direction][component]
    uint8_t intra_dc_precision = 0;
    bool q_scale_type = false;
    bool intra_vlc_format = false;
    bool frame_pred_frame_dct = true;
    bool alternate_scan = false;
    std::array<uint8_t, 64> intra_matrix{};      // natural order
    std::array<uint8_t, 64> non_intra_matrix{};  // natural order
};

// The picture under construction and its references (either may be absent).
struct PictureState {
    Picture* picture = nullptr;
    const Picture* forward = nullptr;
    const Picture* backward = nullptr;
    PictureParams params;
};

// Decodes the slice whose start code prefix is at byte `start`; its data ends
// at byte `end` (the next start code, or the end of the stream).
std::optional<Mpeg2Fault> decode_slice(PictureState& state, std::span<const uint8_t> stream, std::size_t start,
                                       std::size_t end);

using Block = std::array<int32_t, 64>;

// The 8 x 8 inverse DCT in single precision, in place.
void idct_8x8(Block& block);
// The basis C[u][x] the inverse DCT uses.
const std::array<float, 64>& idct_basis();

// 16 x 16 luma, then 8 x 8 Cb and 8 x 8 Cr.
using MacroblockBuffer = std::array<uint8_t, 384>;

struct MotionData {
    bool forward = false;
    bool backward = false;
    bool field = false;                                       // field prediction (else frame)
    std::array<std::array<std::array<int32_t, 2>, 2>, 2> mv{};  // [vector r][direction s][component t]
    std::array<std::array<uint8_t, 2>, 2> field_select{};     // [vector r][direction s]
};

void predict_motion(MacroblockBuffer& buffer, const Picture* forward, const Picture* backward,
                    const MotionData& motion, uint32_t address);

// One block of a prediction: bw x bh samples at (x + (vx >> 1), y + (vy >> 1))
// of a plane (or field: every other line of one, given by its stride and
// height), with half-sample interpolation; positions outside take the nearest
// edge sample.
void predict_block_halfpel(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int src_width,
                           int src_height, int x, int y, int vx, int vy, int bw, int bh);

// Writes block 0 to 5 into the buffer: set (intra) or added to the prediction.
void put_block(MacroblockBuffer& buffer, int block, const Block& samples, bool field_dct, bool intra);

void store_macroblock(Picture& picture, uint32_t address, const MacroblockBuffer& buffer);

}  // namespace qz::video
