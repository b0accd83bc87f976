/*
 * Writes small MPEG-2 streams from specs, decodes them and checks samples, vectors, display order,
 * counters, header fields and error texts. Specs go through StreamWriter into bytes, the bytes
 * through the decoder into pictures, and the pictures are compared with plain models or
 * hand-worked numbers. Motion tests feed the decoded reference pictures to the model, so they
 * isolate the prediction step. Writer calls must follow stream order, with references written
 * before the pictures that use them. Results come back in display order, so an index into the
 * decoded pictures can differ from the order of writing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "qz-video/src/mpeg2.hpp"
#include "qz-video/src/vlc.hpp"
#include "qz-video/tests/support/mpeg2_models.hpp"
#include "qz-video/tests/support/mpeg2_writer.hpp"

namespace {

using namespace qz::video;
using namespace qz::video::test;

// The flat-block test below relies on this size: it uses a row length of 32 and two macroblocks
// per row.
SequenceSpec small_sequence() { return SequenceSpec{}; }  // 32 x 32

// The result of a whole stream. Pictures handed out before a failure stay in the list, so both
// members can be filled; an empty error means no call failed.
struct Decoded {
    std::vector<PictureRef> pictures;
    std::string error;
};

Decoded decode_all(const std::vector<uint8_t>& bytes) {
    Mpeg2Decoder d = decoder_new(std::make_shared<const std::vector<uint8_t>>(bytes));
    Decoded out;
    // The bound turns a decoder that never ends into a failed picture count instead of a hanging
    // test.
    for (int guard = 0; guard < 100; ++guard) {
        auto r = next_picture(d);
        if (!r) {
            out.error = r.error();
            break;
        }
        // A successful result without a picture marks the end of the stream; it is not an error.
        if (!r.value()) break;
        out.pictures.push_back(*r.value());
    }
    return out;
}

// An I picture of flat blocks: luma block value = 16 * mb + 40 * block, chroma fixed.
int flat_value(uint32_t mb, int b) { return b < 4 ? static_cast<int>(16 * mb + 40 * b) % 256 : (b == 4 ? 90 : 170); }

std::vector<uint8_t> intra_stream(const PictureSpec& p = {}) {
    const SequenceSpec s = small_sequence();
    StreamWriter w;
    // Without an end code the picture is released when the stream runs out.
    w.sequence_header(s).sequence_extension(s).picture(p, flat_intra_slices(s.width, s.height, flat_value));
    return w.bytes();
}

TEST(VideoSlice, IntraDcOnlyBlocksReconstructExactly) {
    for (bool table_one : {false, true})
        for (bool alternate : {false, true}) {
            PictureSpec p;
            // With DC coefficients only, the scan order has no effect and the code table shows
            // only in the end-of-block code. All four combinations must therefore give the same
            // samples.
            p.intra_vlc_format = table_one;
            p.alternate_scan = alternate;
            const Decoded d = decode_all(intra_stream(p));
            ASSERT_EQ(d.error, "");
            ASSERT_EQ(d.pictures.size(), 1u);
            const Picture& pic = *d.pictures[0];
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t x = 0; x < 32; ++x) {
                    // Maps a sample back to its macroblock and block. For x = 20, y = 9 this is
                    // macroblock 1, block 2, with the value 16 + 80 = 96.
                    const uint32_t mb = (y / 16) * 2 + x / 16;
                    const int b = static_cast<int>((y % 16) / 8 * 2 + (x % 16) / 8);
                    ASSERT_EQ(pic.y[y * 32 + x], flat_value(mb, b)) << x << "," << y;
                }
            for (uint8_t v : pic.cb) ASSERT_EQ(v, 90);
            for (uint8_t v : pic.cr) ASSERT_EQ(v, 170);
        }
}

// One 16 x 16 picture of one macroblock, decoded.
Decoded one_macroblock(const PictureSpec& p, const SliceSpec& s, const std::vector<uint8_t>& before = {}) {
    SequenceSpec seq;
    // One macroblock makes up the picture, so the single slice covers it completely.
    seq.width = seq.height = 16;
    StreamWriter w;
    w.sequence_header(seq).sequence_extension(seq).raw(before).picture(p, {s});
    return decode_all(w.bytes());
}

TEST(VideoSlice, DcPredictorResetAndPrecision) {
    struct Case {
        uint32_t precision;
        int differential;
        int expect;
    };
    // Precision 0: predictor 128 + 1, coefficient 1032, flat 129; precision 2:
    // predictors reset to 512 and the multiplier is 2 (512 + 8 -> 1040 -> 130).
    for (const Case c : {Case{0, 1, 129}, Case{2, 0, 128}, Case{2, 8, 130}, Case{1, -2, 127}, Case{0, -128, 0}}) {
        // Another case worked through: at precision 1 the predictor starts at 256, so -2 gives
        // 254; the multiplier 4 makes 1016, and 1016 / 8 = 127.
        PictureSpec p;
        p.intra_dc_precision = c.precision;
        SliceSpec s;
        MacroblockSpec m;
        m.flags = kMbIntra;
        // Only block 0 carries the differential. The other luma blocks code 0 and so repeat its
        // value through the shared luma predictor, while Cb and Cr have their own predictors.
        for (int b = 0; b < 6; ++b) m.blocks.push_back({b == 0 ? c.differential : 0, {}});
        s.macroblocks.push_back(m);
        const Decoded d = one_macroblock(p, s);
        ASSERT_EQ(d.error, "") << c.precision;
        ASSERT_EQ(d.pictures.size(), 1u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(d.pictures[0]->y[y * 16 + x], c.expect) << c.precision;
        // The last luma sample belongs to block 3, the end of the predictor chain.
        EXPECT_EQ(d.pictures[0]->y[15 * 16 + 15], c.expect) << "blocks 1 to 3 keep the predictor of block 0";
        for (uint8_t v : d.pictures[0]->cb) EXPECT_EQ(v, 128) << "chroma predictors reset";
    }
}



// ---- motion: P and B pictures against a plain prediction model ---------------

// The reference model of one prediction: the decoder's frame and field rules over
// whole planes, each sample clamped to its plane or field.
struct ModelVector {
    // Vectors are in half samples: 3 means one and a half samples to the right. They are complete
    // vectors, not the differences that the stream codes.
    int mvx = 0, mvy = 0;
    // Names the reference field to read: 0 for the even rows, 1 for the odd rows. Frame prediction
    // ignores it.
    int field_select = 0;
};

int model_sample(const std::vector<uint8_t>& plane, int w, int h, int field, int px, int py) {
    const int fh = field < 0 ? h : h / 2;
    py = std::clamp(py, 0, fh - 1);
    px = std::clamp(px, 0, w - 1);
    const int row = field < 0 ? py : py * 2 + field;
    return plane[static_cast<std::size_t>(row * w + px)];
}

int model_halfpel(const std::vector<uint8_t>& plane, int w, int h, int field, int x, int y, int vx, int vy) {
    // Floor puts the whole-sample part at or before the true position: a vertical vector of -5
    // starts three lines up and averages with the line two up.
    const int fx = x + static_cast<int>(std::floor(vx / 2.0)), fy = y + static_cast<int>(std::floor(vy / 2.0));
    const int a = model_sample(plane, w, h, field, fx, fy), b = model_sample(plane, w, h, field, fx + 1, fy);
    const int c = model_sample(plane, w, h, field, fx, fy + 1), d = model_sample(plane, w, h, field, fx + 1, fy + 1);
    const bool hx = vx % 2 != 0, hy = vy % 2 != 0;
    if (hx && hy) return (a + b + c + d + 2) / 4;
    if (hx) return (a + b + 1) / 2;
    if (hy) return (a + c + 1) / 2;
    return a;
}

// The macroblock at (col, row) predicted from `ref`: frame (one vector) or field (two).
struct ModelMacroblock {
    std::array<uint8_t, 256> y;
    std::array<uint8_t, 64> cb, cr;
};
// Builds the prediction of one macroblock sample by sample. Frame prediction uses v[0] alone;
// field prediction uses v[0] for the even output lines and v[1] for the odd ones. Nothing is added
// for a residual, which the tests do themselves.
ModelMacroblock model_predict(const Picture& ref, int col, int row, bool field, std::array<ModelVector, 2> v) {
    ModelMacroblock m{};
    const int w = static_cast<int>(ref.width), h = static_cast<int>(ref.height);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            if (!field) {
                m.y[i * 16 + j] = static_cast<uint8_t>(
                    model_halfpel(ref.y, w, h, -1, 16 * col + j, 16 * row + i, v[0].mvx, v[0].mvy));
            } else {
                const ModelVector& f = v[i % 2];
                m.y[i * 16 + j] = static_cast<uint8_t>(
                    model_halfpel(ref.y, w, h, f.field_select, 16 * col + j, 8 * row + i / 2, f.mvx, f.mvy));
            }
        }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int plane = 0; plane < 2; ++plane) {
                const auto& src = plane == 0 ? ref.cb : ref.cr;
                auto& dst = plane == 0 ? m.cb : m.cr;
                int s;
                if (!field) {
                    // Chroma vectors are the luma vectors halved with truncation towards zero, so
                    // -5 becomes -2. Floor would give -3 and pick other samples.
                    s = model_halfpel(src, w / 2, h / 2, -1, 8 * col + j, 8 * row + i, v[0].mvx / 2, v[0].mvy / 2);
                } else {
                    const ModelVector& f = v[i % 2];
                    // In a field of a chroma plane a macroblock spans only four lines, so its
                    // first line is 4 * row.
                    s = model_halfpel(src, w / 2, h / 2, f.field_select, 8 * col + j, 4 * row + i / 2, f.mvx / 2,
                                      f.mvy / 2);
                }
                dst[i * 8 + j] = static_cast<uint8_t>(s);
            }
    return m;
}

// The mean of two predictions rounds halves up, as the decoder's two-way prediction must. The
// rounding comes after each direction has been rounded on its own.
ModelMacroblock average(const ModelMacroblock& a, const ModelMacroblock& b) {
    ModelMacroblock m;
    for (int i = 0; i < 256; ++i) m.y[i] = static_cast<uint8_t>((a.y[i] + b.y[i] + 1) >> 1);
    for (int i = 0; i < 64; ++i) {
        m.cb[i] = static_cast<uint8_t>((a.cb[i] + b.cb[i] + 1) >> 1);
        m.cr[i] = static_cast<uint8_t>((a.cr[i] + b.cr[i] + 1) >> 1);
    }
    return m;
}

// The offset is added to the whole luma block and not to chroma. A failed ASSERT leaves only this
// helper, so the calling test goes on and can report further macroblocks.
void expect_macroblock(const Picture& pic, int col, int row, const ModelMacroblock& m, int luma_offset = 0,
                       const char* what = "") {
    const int w = static_cast<int>(pic.width);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(pic.y[(16 * row + i) * w + 16 * col + j], std::clamp(m.y[i * 16 + j] + luma_offset, 0, 255))
                << what << " mb " << col << "," << row << " at " << j << "," << i;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            ASSERT_EQ(pic.cb[(8 * row + i) * (w / 2) + 8 * col + j], m.cb[i * 8 + j]) << what;
            ASSERT_EQ(pic.cr[(8 * row + i) * (w / 2) + 8 * col + j], m.cr[i * 8 + j]) << what;
        }
}

// A 48 x 32 I picture of flat blocks with distinct values everywhere.
constexpr uint32_t kMotionWidth = 48, kMotionHeight = 32;
// Over the six macroblocks luma runs from 20 to 198 and no two luma blocks are equal. A prediction
// from the wrong block therefore shows, and the +3 residuals used below do not reach the clamp.
int motion_value(uint32_t mb, int b) { return b < 4 ? static_cast<int>(20 + 29 * mb + 11 * b) % 256 : 60 + 23 * b + 7 * static_cast<int>(mb); }

SequenceSpec motion_sequence() {
    SequenceSpec s;
    s.width = kMotionWidth;
    s.height = kMotionHeight;
    return s;
}

MacroblockSpec forward(int dx, int dy, int flags = kMbForward) {
    MacroblockSpec m;
    m.flags = flags;
    // The first index is the vector (first or second field), the second the direction (0 forward,
    // 1 backward). The numbers are differences to the predictor, so {0, 0} repeats the previous
    // vector unless the predictor was reset.
    m.delta[0][0] = {dx, dy};
    return m;
}

TEST(VideoMotion, PFramePredictionVectorsAndPredictorResets) {
    const SequenceSpec s = motion_sequence();
    PictureSpec i_pic;
    PictureSpec p_pic;
    p_pic.type = 2;
    p_pic.temporal_reference = 1;
    // f_code 2 allows vector components from -32 to 31 half samples. The backward pair is 15, the
    // value for a direction that is not used.
    p_pic.f_code = {{{2, 2}, {15, 15}}};
    // Row 0: (-1, 0) at the left edge; a pattern-only macroblock with a
    // first coefficient "1 0" (zero vector, vectors reset); then delta 0,
    // which must give a zero vector after the reset.
    SliceSpec row0;
    row0.quantiser_scale_code = 8;  // scale 16: 3 x 16 x 16 / 32 = 24, +3 after the transform
    row0.macroblocks.push_back(forward(-1, 0));
    MacroblockSpec pattern;
    // Without the forward flag no vector is coded: the macroblock is predicted with a zero vector
    // and the predictor returns to zero.
    pattern.flags = kMbPattern;
    pattern.coded_block_pattern = 32;  // block 0
    pattern.blocks.push_back({0, {{0, 1}}});
    row0.macroblocks.push_back(pattern);
    row0.macroblocks.push_back(forward(0, 0));
    // Row 1: a half-sample vector (3, -5), then one skipped macroblock (zero
    // vector, PMVs reset) and delta (7, 2) predicted from the reset PMV.
    SliceSpec row1;
    row1.row = 1;
    row1.macroblocks.push_back(forward(3, -5));
    MacroblockSpec after_skip = forward(7, 2);
    // The address increment counts from the previous macroblock, so 2 leaves exactly one skipped
    // between them.
    after_skip.increment = 2;
    row1.macroblocks.push_back(after_skip);
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    w.picture(i_pic, flat_intra_slices(s.width, s.height, motion_value));
    w.picture(p_pic, {row0, row1});
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pictures.size(), 2u);
    const Picture& ref = *d.pictures[0];
    const Picture& p = *d.pictures[1];
    EXPECT_EQ(p.picture_coding_type, 2);
    expect_macroblock(p, 0, 0, model_predict(ref, 0, 0, false, {ModelVector{-1, 0}}), 0, "left edge");
    // +3 on block 0 only
    ModelMacroblock zero = model_predict(ref, 1, 0, false, {});
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) zero.y[i * 16 + j] = static_cast<uint8_t>(zero.y[i * 16 + j] + 3);
    expect_macroblock(p, 1, 0, zero, 0, "pattern only");
    expect_macroblock(p, 2, 0, model_predict(ref, 2, 0, false, {}), 0, "after the reset");
    expect_macroblock(p, 0, 1, model_predict(ref, 0, 1, false, {ModelVector{3, -5}}), 0, "half sample");
    expect_macroblock(p, 1, 1, model_predict(ref, 1, 1, false, {}), 0, "skipped");
    // The vector is (7, 2) only because the skip cleared the predictor; from the earlier (3, -5)
    // it would be (10, -3).
    expect_macroblock(p, 2, 1, model_predict(ref, 2, 1, false, {ModelVector{7, 2}}), 0, "after skipping");
}

TEST(VideoMotion, BFramesAverageAndSkippedMacroblocksRepeatThePrevious) {
    const SequenceSpec s = motion_sequence();
    PictureSpec i_pic, p_pic, b_pic;
    p_pic.type = 2;
    // The P picture is coded before the B picture but displayed after it, so it takes reference 2
    // and the B picture takes 1.
    p_pic.temporal_reference = 2;
    b_pic.type = 3;
    b_pic.temporal_reference = 1;
    // The P picture: every macroblock moved by (4, 2) and brightened by +3 on block 0.
    SliceSpec p_row0, p_row1;
    p_row1.row = 1;
    // The two zero differences repeat the first vector, so the whole row moves by (4, 2). The
    // predictor starts at zero again in the next slice, which is why row 1 codes its own first
    // vector.
    p_row0.macroblocks = {forward(4, 2), forward(0, 0), forward(0, 0)};
    p_row1.macroblocks = {forward(-4, 2), forward(0, 0), forward(0, 0)};
    // The B picture: interpolated (fwd (2, 0), bwd (-1, 3)), then one skipped
    // (same directions and vectors), then backward only (+1, 0).
    SliceSpec b_row0;
    MacroblockSpec both;
    both.flags = kMbForward | kMbBackward;
    both.delta[0][0] = {2, 0};
    both.delta[0][1] = {-1, 3};
    b_row0.macroblocks.push_back(both);
    MacroblockSpec back;
    back.flags = kMbBackward;
    // The skipped macroblock has no spec of its own: it exists only through this increment of 2.
    back.increment = 2;
    // A skipped B macroblock keeps the predictors, unlike one in a P picture. The difference (1,
    // 0) is added to (-1, 3) and gives (0, 3).
    back.delta[0][1] = {1, 0};
    b_row0.macroblocks.push_back(back);
    SliceSpec b_row1;
    b_row1.row = 1;
    // The second macroblock moves the predictor to (1, 1), and the third repeats it with a zero
    // difference.
    b_row1.macroblocks = {forward(0, 0), forward(1, 1), forward(0, 0)};
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    w.picture(i_pic, flat_intra_slices(s.width, s.height, motion_value));
    w.picture(p_pic, {p_row0, p_row1});
    w.picture(b_pic, {b_row0, b_row1});
    w.sequence_end();
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pictures.size(), 3u);
    // Display order is I, B, P although the stream holds I, P, B; the B picture is therefore at
    // index 1.
    const Picture& i = *d.pictures[0];
    const Picture& b = *d.pictures[1];
    const Picture& p = *d.pictures[2];
    EXPECT_EQ(b.picture_coding_type, 3);
    EXPECT_EQ(p.picture_coding_type, 2);
    expect_macroblock(p, 0, 0, model_predict(i, 0, 0, false, {ModelVector{4, 2}}));
    expect_macroblock(p, 2, 0, model_predict(i, 2, 0, false, {ModelVector{4, 2}}));
    expect_macroblock(p, 0, 1, model_predict(i, 0, 1, false, {ModelVector{-4, 2}}));
    const ModelMacroblock interpolated0 =
        average(model_predict(i, 0, 0, false, {ModelVector{2, 0}}), model_predict(p, 0, 0, false, {ModelVector{-1, 3}}));
    expect_macroblock(b, 0, 0, interpolated0, 0, "interpolated");
    // The skipped macroblock must use the vectors of the one before it but samples from its own
    // place, so the column changes to 1 and the vectors stay.
    const ModelMacroblock interpolated1 =
        average(model_predict(i, 1, 0, false, {ModelVector{2, 0}}), model_predict(p, 1, 0, false, {ModelVector{-1, 3}}));
    expect_macroblock(b, 1, 0, interpolated1, 0, "skipped B");
    expect_macroblock(b, 2, 0, model_predict(p, 2, 0, false, {ModelVector{0, 3}}), 0, "backward");
    expect_macroblock(b, 1, 1, model_predict(i, 1, 1, false, {ModelVector{1, 1}}), 0, "forward");
}

TEST(VideoMotion, FieldPredictionAndFieldDct) {
    const SequenceSpec s = motion_sequence();
    PictureSpec i_pic, p_pic;
    p_pic.type = 2;
    p_pic.temporal_reference = 1;
    // With this flag off, each predicted macroblock codes its motion type, and coded blocks their
    // DCT type. The field settings below need it.
    p_pic.frame_pred_frame_dct = false;
    p_pic.f_code = {{{3, 3}, {15, 15}}};
    SliceSpec row0;
    MacroblockSpec field = forward(0, 0);
    // Motion type 1 is field prediction with two vectors, each with its own field select; type 2
    // is frame prediction with one.
    field.frame_motion_type = 1;
    field.delta[0][0] = {5, -3};  // top field from the bottom field of the reference
    field.field_select[0][0] = 1;
    field.delta[1][0] = {-2, 4};  // bottom field from the top field
    field.field_select[1][0] = 0;
    row0.macroblocks.push_back(field);
    // A second field macroblock: vertical predictions are the PMVs halved.
    MacroblockSpec again = field;
    // Zero differences for the first field and (1, 1) for the second show that each field vector
    // has its own predictor.
    again.delta[0][0] = {0, 0};
    again.delta[1][0] = {1, 1};
    row0.macroblocks.push_back(again);
    // Frame prediction with a field DCT residual: +3 on the even rows of the
    // top half (block 0 in field order covers rows 0, 2 .. 14, columns 0..7).
    MacroblockSpec frame_pred = forward(0, 0, kMbForward | kMbPattern);
    // Returning to frame prediction reads the stored predictor as it is, so the doubled vertical
    // part appears in the resulting vector.
    frame_pred.frame_motion_type = 2;
    frame_pred.field_dct = true;
    frame_pred.coded_block_pattern = 32;
    frame_pred.blocks.push_back({0, {{0, 1}}});
    row0.macroblocks.push_back(frame_pred);
    row0.quantiser_scale_code = 8;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s);
    w.picture(i_pic, flat_intra_slices(s.width, s.height, motion_value));
    // Only row 0 has a slice, and the checks below stay within that row.
    w.picture(p_pic, {row0});
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pictures.size(), 2u);
    const Picture& i = *d.pictures[0];
    const Picture& p = *d.pictures[1];
    // The third number of each vector is the field select: the top lines read the bottom field and
    // the bottom lines read the top field.
    expect_macroblock(p, 0, 0, model_predict(i, 0, 0, true, {ModelVector{5, -3, 1}, ModelVector{-2, 4, 0}}), 0, "field");
    // Second: PMV (vertical stored doubled) halved back: (5, -3) and (-2 + 1, 4 + 1).
    expect_macroblock(p, 1, 0, model_predict(i, 1, 0, true, {ModelVector{5, -3, 1}, ModelVector{-1, 5, 0}}), 0,
                      "field again");
    // The frame vector predicted from PMV[0] (5, -6 as a frame vector).
    ModelMacroblock m = model_predict(i, 2, 0, false, {ModelVector{5, -6}});
    // Steps over the even rows only, since in field order block 0 holds lines of the top field.
    // Chroma is unchanged, as the pattern codes block 0 alone.
    for (int row = 0; row < 16; row += 2)
        for (int j = 0; j < 8; ++j) m.y[row * 16 + j] = static_cast<uint8_t>(std::min(255, m.y[row * 16 + j] + 3));
    expect_macroblock(p, 2, 0, m, 0, "field DCT");
}

// A skipped B macroblock is frame-predicted with the previous macroblock's
// directions and PMV[0], also after a field-predicted one: its top-field
// vectors as frame vectors (the vertical part doubled, as the PMV holds it).
// An encoder-made interlaced stream with such macroblocks decodes as the
// outside decoder's pictures only under this rule (VideoAgainstFfmpeg).
TEST(VideoMotion, SkippedBMacroblocksAreFramePredictedFromPmvZero) {
    const SequenceSpec s = motion_sequence();
    PictureSpec i_pic, p_pic, b_pic;
    p_pic.type = 2;
    p_pic.temporal_reference = 2;
    b_pic.type = 3;
    b_pic.temporal_reference = 1;
    // Only the B picture uses field tools; its reference P picture keeps plain frame prediction,
    // so an error there would not be mistaken for one in the skip rule.
    b_pic.frame_pred_frame_dct = false;
    b_pic.f_code = {{{3, 3}, {3, 3}}};
    SliceSpec p_row0, p_row1;
    p_row1.row = 1;
    p_row0.macroblocks = {forward(4, 2), forward(0, 0), forward(-2, 0)};
    p_row1.macroblocks = {forward(-4, 2), forward(0, 0), forward(3, 3)};
    // Row 0: interpolated field prediction, then one skipped macroblock.
    SliceSpec b_row0;
    MacroblockSpec field;
    // All four vectors differ, and so do the field selects within each direction. A mix-up of
    // field or direction changes the samples.
    field.flags = kMbForward | kMbBackward;
    field.frame_motion_type = 1;
    field.delta[0][0] = {5, -3};
    field.field_select[0][0] = 1;
    field.delta[1][0] = {-2, 4};
    field.field_select[1][0] = 0;
    field.delta[0][1] = {1, 2};
    field.field_select[0][1] = 0;
    field.delta[1][1] = {-3, -1};
    field.field_select[1][1] = 1;
    b_row0.macroblocks.push_back(field);
    // A skipped macroblock can only be coded through the increment of a later one, and a slice
    // cannot end on a skip. This macroblock is there to close the slice; its own samples are not
    // compared.
    MacroblockSpec after = forward(0, 0);
    after.increment = 2;
    after.frame_motion_type = 2;
    b_row0.macroblocks.push_back(after);
    // Row 1: backward-only frame prediction, then one skipped macroblock.
    SliceSpec b_row1;
    b_row1.row = 1;
    MacroblockSpec frame;
    // Backward only, so the skipped neighbour must also stay backward only and not fall back to
    // forward or to both directions.
    frame.flags = kMbBackward;
    frame.frame_motion_type = 2;
    frame.delta[0][1] = {3, -5};
    b_row1.macroblocks.push_back(frame);
    MacroblockSpec last = frame;
    last.increment = 2;
    last.delta[0][1] = {0, 0};
    b_row1.macroblocks.push_back(last);
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(true);
    w.picture(i_pic, flat_intra_slices(s.width, s.height, motion_value));
    w.picture(p_pic, {p_row0, p_row1});
    w.picture(b_pic, {b_row0, b_row1});
    w.sequence_end();
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pictures.size(), 3u);
    const Picture& i = *d.pictures[0];
    const Picture& b = *d.pictures[1];
    const Picture& p = *d.pictures[2];
    // The first entry is the vector of the top lines and the second that of the bottom lines, each
    // with its field select.
    const std::array<ModelVector, 2> fwd = {ModelVector{5, -3, 1}, ModelVector{-2, 4, 0}};
    const std::array<ModelVector, 2> bwd = {ModelVector{1, 2, 0}, ModelVector{-3, -1, 1}};
    expect_macroblock(b, 0, 0, average(model_predict(i, 0, 0, true, fwd), model_predict(p, 0, 0, true, bwd)), 0,
                      "field");
    // The top-field vectors (5, -3) and (1, 2) turn into the frame vectors (5, -6) and (1, 4). The
    // bottom-field vectors and the field selects play no part.
    expect_macroblock(b, 1, 0,
                      average(model_predict(i, 1, 0, false, {ModelVector{5, -6}}),
                              model_predict(p, 1, 0, false, {ModelVector{1, 4}})),
                      0, "skipped after field");
    for (int col : {0, 1})
        expect_macroblock(b, col, 1, model_predict(p, col, 1, false, {ModelVector{3, -5}}), 0,
                          col == 0 ? "frame" : "skipped after frame");
}

// ---- headers and display order -------------------------------------------------

std::vector<SliceSpec> grey_slices(const SequenceSpec& s) {
    // The callback ignores macroblock and block number, so luma and chroma are all 128. Copies of
    // such a picture look the same whatever direction they use.
    return flat_intra_slices(s.width, s.height, [](uint32_t, int) { return 128; });
}

// Slices of a P or B picture that copy their reference (every macroblock
// skipped but the first of each row).
std::vector<SliceSpec> copy_slices(const SequenceSpec& s, int flags = kMbForward) {
    std::vector<SliceSpec> slices;
    // One slice for each macroblock row; the height is taken to be a multiple of 16.
    for (uint32_t row = 0; row < s.height / 16; ++row) {
        SliceSpec sl;
        sl.row = row;
        sl.macroblocks.push_back(forward(0, 0, flags));
        MacroblockSpec last = forward(0, 0, flags);
        // The last macroblock of a row has to be coded, so its increment jumps over those between.
        // A width of 48 gives 2 and one skip, 32 gives 1 and no skip, and 16 gives 0, where the
        // first macroblock is also the last.
        last.increment = static_cast<int>(s.width / 16) - 1;
        if (last.increment > 0) sl.macroblocks.push_back(last);
        slices.push_back(sl);
    }
    return slices;
}

PictureSpec picture_of(uint32_t type, uint32_t temporal_reference) {
    PictureSpec p;
    p.type = type;
    p.temporal_reference = temporal_reference;
    return p;
}

// Reduces each picture to its type (1 for I, 2 for P, 3 for B) and its temporal reference, enough
// to compare the output order in one line.
std::vector<std::pair<int, int>> order(const Decoded& d) {
    std::vector<std::pair<int, int>> v;
    for (const PictureRef& p : d.pictures) v.emplace_back(p->picture_coding_type, p->temporal_reference);
    return v;
}

TEST(VideoStream, DisplayOrderOfIPBBP) {
    const SequenceSpec s;
    // The last reference picture is held back until something releases it. Both ways are tried: an
    // end code, and the plain end of the stream.
    for (bool end_code : {false, true}) {
        StreamWriter w;
        w.sequence_header(s).sequence_extension(s).group(true);
        w.picture(picture_of(1, 0), grey_slices(s));
        // Coded second but displayed fourth: the two B pictures that follow must be handed out
        // before it.
        w.picture(picture_of(2, 3), copy_slices(s));
        w.picture(picture_of(3, 1), copy_slices(s, kMbBackward));
        w.picture(picture_of(3, 2), copy_slices(s, kMbForward | kMbBackward));
        w.picture(picture_of(2, 4), copy_slices(s));
        if (end_code) w.sequence_end();
        const Decoded d = decode_all(w.bytes());
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(order(d), (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {3, 2}, {2, 3}, {2, 4}}));
        for (std::size_t k = 0; k < d.pictures.size(); ++k) EXPECT_EQ(d.pictures[k]->y[17], 0 + 128);
        // The decode index counts in coding order from 0. The first B picture was decoded third,
        // so it has 2, and the P picture with reference 3 has 1.
        EXPECT_EQ(d.pictures[1]->decode_index, 2u);
        EXPECT_EQ(d.pictures[3]->decode_index, 1u);
    }
}

// The diagnostic counters: headers, groups, pictures by type, output, and
// the three flags of the picture coding extensions counted one by one.
TEST(VideoStream, CountersOfHeadersPicturesAndExtensionFlags) {
    const SequenceSpec s;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(false);
    struct Flags {
        bool top, repeat, progressive;
    };
    // Each flag is set in a different number of pictures (3, 1 and 2), so counters that were
    // swapped could not pass.
    const std::array<Flags, 4> flags = {
        Flags{true, false, false}, Flags{false, true, true}, Flags{true, false, true}, Flags{true, false, false}};
    for (uint32_t k = 0; k < flags.size(); ++k) {
        PictureSpec p = picture_of(k == 0 ? 1 : 2, k);
        p.top_field_first = flags[k].top;
        p.repeat_first_field = flags[k].repeat;
        p.progressive_frame = flags[k].progressive;
        w.picture(p, k == 0 ? grey_slices(s) : copy_slices(s));
        // A second sequence header and a closed group in mid-stream make the header counts differ
        // from 1 and the closed count differ from the group count.
        if (k == 1) w.sequence_header(s).group(true);
    }
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    // decode_all keeps its decoder to itself, so the stream is decoded again with one whose
    // counters can be read. The first run only establishes that there is no error.
    Mpeg2Decoder dec = decoder_new(std::make_shared<const std::vector<uint8_t>>(w.bytes()));
    for (int guard = 0; guard < 20; ++guard) {
        auto r = next_picture(dec);
        ASSERT_TRUE(r.ok());
        if (!r.value()) break;
    }
    const Mpeg2Counters& c = dec.counters;
    EXPECT_EQ(c.sequence_headers, 2u);
    EXPECT_EQ(c.groups_of_pictures, 2u);
    EXPECT_EQ(c.closed_groups, 1u);
    EXPECT_EQ(c.pictures, (std::array<uint64_t, 4>{0, 1, 3, 0}));
    EXPECT_EQ(c.pictures_output, 4u);
    EXPECT_EQ(c.top_field_first, 3u);
    EXPECT_EQ(c.repeat_first_field, 1u);
    EXPECT_EQ(c.progressive_frame, 2u);
}

TEST(VideoStream, SequenceEndReleasesTheHeldPictureAtOnce) {
    const SequenceSpec s;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).picture(picture_of(1, 0), grey_slices(s)).sequence_end();
    // Remembers the offset just behind the end code; the decoder must stop there when it releases
    // the picture.
    const std::size_t end_at = w.size();
    // These bytes hold no start code. They keep the end of the stream apart from the end code, so
    // the first call cannot have reached both.
    w.raw({0xFF, 0xFF, 0xFF});
    Mpeg2Decoder d = decoder_new(std::make_shared<const std::vector<uint8_t>>(w.bytes()));
    auto first = next_picture(d);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first.value().has_value());
    EXPECT_FALSE(d.ended) << "released by the end code, not by the end of the stream";
    EXPECT_EQ(d.pos, end_at);
    // The second call finds no further start code in the remaining bytes and only then marks the
    // stream as ended.
    auto none = next_picture(d);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.counters.pictures_output, 1u);
}

TEST(VideoStream, OpenGroupDropsItsLeadingBPictures) {
    const SequenceSpec s;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(false);
    w.picture(picture_of(1, 2), grey_slices(s));
    w.picture(picture_of(3, 0), copy_slices(s, kMbForward | kMbBackward));
    w.picture(picture_of(3, 1), copy_slices(s, kMbBackward));
    // A later P picture checks that decoding carries on normally after the drop.
    w.picture(picture_of(2, 5), copy_slices(s));
    Mpeg2Decoder dec = decoder_new(std::make_shared<const std::vector<uint8_t>>(w.bytes()));
    std::vector<std::pair<int, int>> got;
    for (;;) {
        auto r = next_picture(dec);
        ASSERT_TRUE(r.ok()) << r.error();
        if (!r.value()) break;
        got.emplace_back((*r.value())->picture_coding_type, (*r.value())->temporal_reference);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 2}, {2, 5}}));
    EXPECT_EQ(dec.counters.b_pictures_dropped, 2u);
    // Dropped pictures still count as pictures read by type; they are missing only from the
    // output.
    EXPECT_EQ(dec.counters.pictures[3], 2u);
    EXPECT_EQ(dec.counters.groups_of_pictures, 1u);
    EXPECT_EQ(dec.counters.closed_groups, 0u);
}

TEST(VideoStream, ABPictureBeforeAnyIPictureIsDropped) {
    const SequenceSpec s;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).group(false);
    // This B picture has neither reference. It is left out without an error, while a P picture in
    // the same place is refused.
    w.picture(picture_of(3, 0), copy_slices(s, kMbForward | kMbBackward));
    w.picture(picture_of(1, 1), grey_slices(s));
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(order(d), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(d.pictures[0]->decode_index, 0u);
}

TEST(VideoStream, ReadSequenceFieldsRatesAndSizes) {
    struct Case {
        uint32_t width, height, rate_code, n, d;
        // The expected rate is the rate of the code times (n + 1) / (d + 1). Code 1 is 24000/1001;
        // with n = 3 and d = 1 it becomes 96000/2002, which is not reduced. Code 8 with d = 31
        // gives 60/32.
        uint32_t num, den;
    };
    for (const Case c : {Case{32, 32, 4, 1, 0, 60000, 1001}, Case{720, 480, 4, 0, 0, 30000, 1001},
                         Case{1920, 1152, 3, 0, 0, 25, 1}, Case{16, 16, 1, 3, 1, 96000, 2002},
                         Case{64, 32, 8, 0, 31, 60, 32}}) {
        SequenceSpec s;
        s.width = c.width;
        s.height = c.height;
        s.frame_rate_code = c.rate_code;
        s.frame_rate_n = c.n;
        s.frame_rate_d = c.d;
        StreamWriter w;
        // User data before and after the sequence has to be passed over. The group is there to
        // stop the reading: it must stay unread, as the counter check below confirms.
        w.user_data({1, 2}).sequence_header(s).sequence_extension(s).user_data({3}).group(true);
        Mpeg2Decoder dec = decoder_new(std::make_shared<const std::vector<uint8_t>>(w.bytes()));
        auto r = read_sequence(dec);
        ASSERT_TRUE(r.ok()) << r.error().text;
        ASSERT_TRUE(r.value().has_value());
        const Mpeg2Sequence& q = *r.value();
        EXPECT_EQ(q.width, c.width);
        EXPECT_EQ(q.height, c.height);
        EXPECT_EQ(q.frame_rate_numerator, c.num);
        EXPECT_EQ(q.frame_rate_denominator, c.den);
        EXPECT_EQ(q.frame_rate_code, c.rate_code);
        EXPECT_EQ(q.chroma_format, 1);
        EXPECT_EQ(q.profile_and_level_indication, 0x48);
        EXPECT_TRUE(q.progressive_sequence);
        EXPECT_EQ(q.bit_rate_value, 0x3FFFFu);
        EXPECT_EQ(q.aspect_ratio_information, 1);
        EXPECT_EQ(dec.counters.groups_of_pictures, 0u) << "the group after the sequence is not read yet";
    }
    // Without an extension the header's own rate and no chroma format yet.
    SequenceSpec bare;
    // With the header alone, code 7 has to give 60000/1001 by itself, and chroma format 0 tells
    // the caller that no extension was seen.
    bare.frame_rate_code = 7;
    StreamWriter w;
    w.sequence_header(bare);
    Mpeg2Decoder header_only = decoder_new(std::make_shared<const std::vector<uint8_t>>(w.bytes()));
    auto only = read_sequence(header_only);
    ASSERT_TRUE(only.ok());
    ASSERT_TRUE(only.value().has_value());
    EXPECT_EQ(only.value()->frame_rate_numerator, 60000u);
    EXPECT_EQ(only.value()->frame_rate_denominator, 1001u);
    EXPECT_EQ(only.value()->chroma_format, 0);
    // A start code prefix without its last byte is no start code, so the stream counts as empty
    // and not as faulty.
    Mpeg2Decoder empty = decoder_new(std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0, 0, 1}));
    auto none = read_sequence(empty);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());
    // A refused sequence extension leaves the fields of the last good one.
    for (bool size_bits : {false, true}) {
        SequenceSpec good;
        SequenceSpec bad;
        bad.profile_and_level = 0x85;
        bad.progressive = false;
        // Picks one reason for refusal per pass: chroma format 2 or a size extension bit. The
        // other fields of the bad extension are valid but different, so a value stored before the
        // refusal would show.
        bad.chroma_format = size_bits ? 1 : 2;
        bad.size_extension_h = size_bits ? 1 : 0;
        bad.frame_rate_n = 1;
        StreamWriter sw;
        sw.sequence_header(good).sequence_extension(good).sequence_extension(bad);
        Mpeg2Decoder dec = decoder_new(std::make_shared<const std::vector<uint8_t>>(sw.bytes()));
        // The three calls read the header, the good extension and the bad one, in that order.
        ASSERT_TRUE(read_start_code(dec).ok());
        ASSERT_TRUE(read_start_code(dec).ok());
        ASSERT_FALSE(read_start_code(dec).ok());
        EXPECT_EQ(dec.sequence->profile_and_level_indication, 0x48) << size_bits;
        EXPECT_TRUE(dec.sequence->progressive_sequence) << size_bits;
        EXPECT_EQ(dec.sequence->chroma_format, 1) << size_bits;
        // The bad extension's n = 1 would double the rate to 60000, so 30000 shows that the rate
        // was left alone too.
        EXPECT_EQ(dec.sequence->frame_rate_numerator, 30000u) << size_bits;
    }
}

TEST(VideoStream, MatricesLoadInZigzagOrderAndResetOnEverySequenceHeader) {
    SequenceSpec s;
    std::array<uint8_t, 64> intra{}, non_intra{};
    for (int k = 0; k < 64; ++k) {
        // Values 1 to 64 here and 200 down to 137 below are all different, so swapped entries or
        // swapped matrices cannot go unnoticed.
        intra[k] = static_cast<uint8_t>(k + 1);
        non_intra[k] = static_cast<uint8_t>(200 - k);
    }
    s.intra_matrix = intra;
    s.non_intra_matrix = non_intra;
    SequenceSpec plain;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s);
    // The offset of the second sequence header, used below to tell when it has been read.
    const std::size_t second = w.size();
    w.sequence_header(plain).sequence_extension(plain);
    Mpeg2Decoder dec = decoder_new(std::make_shared<const std::vector<uint8_t>>(w.bytes()));
    ASSERT_TRUE(read_start_code(dec).ok());
    // The table is compared index by index with the array given to the writer.
    EXPECT_EQ(dec.intra_matrix, intra);
    EXPECT_EQ(dec.non_intra_matrix, non_intra);
    EXPECT_TRUE(dec.sequence->loaded_matrices);
    // Reads one start code at a time until the position has passed the beginning of the second
    // header. The guard ends the loop if the position stops moving.
    for (int guard = 0; dec.pos <= second && guard < 10; ++guard) ASSERT_TRUE(read_start_code(dec).ok());
    ASSERT_GT(dec.pos, second);
    EXPECT_EQ(dec.intra_matrix, kDefaultIntraMatrix);
    // The second header brings no matrices, so the defaults must return: the flat 16 for non-intra
    // blocks, not the weights loaded earlier.
    for (uint8_t v : dec.non_intra_matrix) EXPECT_EQ(v, 16);
    EXPECT_FALSE(dec.sequence->loaded_matrices);
    EXPECT_EQ(dec.counters.sequence_headers, 2u);
}

// A loaded non-intra matrix and the quant matrix extension reach the blocks:
// weight 64 at position 0 makes the "1 0" first coefficient 3 x 2 x 64 / 32 = 12.
TEST(VideoStream, QuantMatrixExtensionWeightsTheResidual) {
    SequenceSpec s;
    s.width = s.height = 16;
    std::array<uint8_t, 64> weights;
    weights.fill(16);
    weights[0] = 64;
    PictureSpec p = picture_of(2, 1);
    SliceSpec sl;  // scale 2
    MacroblockSpec m;
    // Pattern only in a P picture: a copy of the grey reference plus the residual, so any change
    // from 128 comes from the weighted coefficient.
    m.flags = kMbPattern;
    m.coded_block_pattern = 32;
    m.blocks.push_back({0, {{0, 1}}});
    sl.macroblocks.push_back(m);
    for (bool in_extension : {false, true}) {
        // The same weights arrive either in the sequence header or in the picture's extension, and
        // the result has to be the same.
        SequenceSpec seq = s;
        if (!in_extension) seq.non_intra_matrix = weights;
        StreamWriter w;
        w.sequence_header(seq).sequence_extension(seq).picture(picture_of(1, 0), grey_slices(s));
        // The picture is written piece by piece because the matrix extension belongs between the
        // picture coding extension and the first slice.
        w.picture_header(p).picture_coding_extension(p);
        if (in_extension) w.quant_matrix_extension(std::nullopt, weights);
        w.user_data({7}).slice(p, sl);
        const Decoded d = decode_all(w.bytes());
        ASSERT_EQ(d.error, "");
        ASSERT_EQ(d.pictures.size(), 2u);
        // 12 / 8 = 1.5 at DC with the mismatch bit: each sample is 129 or 130.
        for (int k = 0; k < 8; ++k) EXPECT_GE(d.pictures[1]->y[k], 129) << in_extension;
        // Sample 8 is the first of block 1, which is not coded, and so keeps the reference value.
        EXPECT_EQ(d.pictures[1]->y[8], 128);
    }
}

// The escape form of a run and level decodes as its short code does, for
// either sign, in intra and non-intra blocks.
TEST(VideoSlice, EscapedCoefficientsMatchTheirShortCodes) {
    for (int level : {-5, -1, 3, -2, 7, -12}) {
        for (bool intra : {true, false}) {
            // Collects the picture with the short code first and the one with the escape second,
            // for the comparison after the loop.
            std::vector<PictureRef> pictures;
            for (bool escape : {false, true}) {
                SliceSpec s;
                s.quantiser_scale_code = 3;
                MacroblockSpec m;
                // Pairs of run and level; the third value asks for the escape form. Coefficients
                // before and after the tested one show that the reader stays in step with the
                // bits.
                const std::vector<RunLevel> ac = {{2, 1}, {1, level, escape}, {0, -1}};
                if (intra) {
                    m.flags = kMbIntra;
                    for (int b = 0; b < 6; ++b) m.blocks.push_back({0, ac});
                } else {
                    m.flags = kMbPattern;
                    // One bit for each block, the highest for block 0: 63 codes all six, while 32
                    // codes only the first luma block.
                    m.coded_block_pattern = 63;
                    for (int b = 0; b < 6; ++b) m.blocks.push_back({0, ac});
                }
                s.macroblocks.push_back(m);
                SequenceSpec seq;
                seq.width = seq.height = 16;
                StreamWriter w;
                w.sequence_header(seq).sequence_extension(seq);
                // A P picture needs a reference first, so the picture under test is the last one
                // in both cases.
                if (!intra) w.picture(picture_of(1, 0), grey_slices(seq));
                w.picture(picture_of(intra ? 1 : 2, 1), {s});
                const Decoded d = decode_all(w.bytes());
                ASSERT_EQ(d.error, "") << level << " " << intra << " " << escape;
                pictures.push_back(d.pictures.back());
            }
            EXPECT_EQ(pictures[0]->y, pictures[1]->y) << level << " " << intra;
            EXPECT_EQ(pictures[0]->cr, pictures[1]->cr) << level << " " << intra;
            // Without this the two results could agree merely because both ignored the
            // coefficients and stayed flat.
            EXPECT_NE(pictures[0]->y[0], pictures[0]->y[7]) << "the coefficients shape the block";
        }
    }
    // Escapes without a short code: the widest levels decode, -2048 (raw
    // 0x800) is forbidden as 0 is, and the fault is at the escape's first bit.
    for (int level : {2047, -2047, -2048}) {
        for (bool intra : {true, false}) {
            SliceSpec s;
            MacroblockSpec m;
            m.flags = intra ? kMbIntra : kMbPattern;
            // An intra macroblock codes all six blocks without a pattern; a non-intra one names
            // block 0 alone.
            m.coded_block_pattern = intra ? 0 : 32;
            m.blocks.push_back({0, {{0, level}}});
            if (intra)
                for (int b = 1; b < 6; ++b) m.blocks.push_back({0, {}});
            s.macroblocks.push_back(m);
            SequenceSpec seq;
            seq.width = seq.height = 16;
            StreamWriter w;
            w.sequence_header(seq).sequence_extension(seq);
            if (!intra) w.picture(picture_of(1, 0), grey_slices(seq));
            w.picture(picture_of(intra ? 1 : 2, 1), {s});
            const Decoded d = decode_all(w.bytes());
            if (level == -2048) {
                // Only the end of the text is compared here, since the position depends on the
                // bits before the escape.
                EXPECT_TRUE(d.error.ends_with(": escape level -2048")) << d.error << " intra " << intra;
            } else {
                ASSERT_EQ(d.error, "") << level << " intra " << intra;
                // The level lands at index 1 in an intra block and at index 0 in a non-intra one.
                // Both basis functions are positive at sample 0, so the sign of the level decides
                // between 255 and 0.
                EXPECT_EQ(d.pictures.back()->y[0], level > 0 ? 255 : 0) << level << " intra " << intra;
            }
        }
    }
}

// Whole blocks against the plain models: dequantisation (both quantiser
// scale types, loaded and default matrices, both scans and both intra code
// tables, saturation), mismatch control, the transform and the clamping.
TEST(VideoSlice, BlocksMatchThePlainDequantisationAndTransform) {
    struct Case {
        bool intra;
        bool q_scale_type;
        uint32_t q_code;
        bool alternate;
        bool table_one;
        uint32_t precision;
        bool loaded;
        int dc_differential;
        std::vector<std::pair<int, int>> codes;
    };
    // Among the edges: in an intra block run 62 starts from index 1 and reaches 63, while a
    // non-intra block needs run 63 for the same place. The case with an even sum makes mismatch
    // control change the last coefficient.
    const std::vector<Case> cases = {
        {true, false, 1, false, false, 0, false, 0, {{0, 1}}},
        {true, false, 5, false, false, 0, false, 3, {{0, 4}, {1, -2}, {0, 1}, {5, -1}}},
        {true, true, 31, true, true, 1, true, -7, {{0, 12}, {3, -9}, {10, 1}}},
        {true, true, 9, false, true, 2, false, 40, {{2, 300}, {0, -300}, {40, 2}}},  // saturates at 2047
        {true, false, 2, true, false, 0, true, -20, {{62, -1}}},                    // the last position
        {false, false, 1, false, false, 0, false, 0, {{0, 1}}},
        {false, false, 6, true, false, 0, true, 0, {{0, -3}, {2, 5}, {0, 1}, {7, -2}}},
        {false, true, 17, false, false, 0, false, 0, {{1, 40}, {0, -2047}, {20, 1}}},  // saturates
        {false, true, 3, true, false, 0, true, 0, {{0, 1}, {0, 1}, {0, 1}, {0, 1}}},  // an even sum
        {false, false, 31, false, false, 0, false, 0, {{63, 1}}},
    };
    std::array<uint8_t, 64> intra_w, non_intra_w;
    for (int k = 0; k < 64; ++k) {
        // Each formula gives 64 different weights, 8 to 97 for intra and 10 to 79 for non-intra,
        // none of them 0. A weight taken from the wrong position or the wrong matrix changes the
        // result.
        intra_w[k] = static_cast<uint8_t>(8 + (k * 37) % 90);
        non_intra_w[k] = static_cast<uint8_t>(10 + (k * 53) % 70);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SequenceSpec seq;
        seq.width = seq.height = 16;
        if (c.loaded) {
            seq.intra_matrix = intra_w;
            seq.non_intra_matrix = non_intra_w;
        }
        PictureSpec p = picture_of(c.intra ? 1 : 2, 1);
        p.q_scale_type = c.q_scale_type;
        p.alternate_scan = c.alternate;
        p.intra_vlc_format = c.table_one;
        p.intra_dc_precision = c.precision;
        SliceSpec sl;
        sl.quantiser_scale_code = c.q_code;
        MacroblockSpec m;
        std::vector<RunLevel> ac;
        for (auto [run, level] : c.codes) ac.push_back({run, level});
        if (c.intra) {
            m.flags = kMbIntra;
            // Only block 0 carries coefficients. The other five must still be present in an intra
            // macroblock, each with a zero differential and no further codes.
            m.blocks.push_back({c.dc_differential, ac});
            for (int b = 1; b < 6; ++b) m.blocks.push_back({0, {}});
        } else {
            m.flags = kMbPattern;
            m.coded_block_pattern = 32;
            m.blocks.push_back({0, ac});
        }
        sl.macroblocks.push_back(m);
        StreamWriter w;
        w.sequence_header(seq).sequence_extension(seq);
        if (!c.intra) w.picture(picture_of(1, 0), grey_slices(seq));
        w.picture(p, {sl});
        const Decoded d = decode_all(w.bytes());
        ASSERT_EQ(d.error, "") << "case " << i;
        const Picture& pic = *d.pictures.back();
        // The linear scale is twice the code, so 5 means 10; the other type takes its value from
        // the table.
        const int32_t qscale = c.q_scale_type ? kNonLinearQuantiserScale[c.q_code] : static_cast<int32_t>(2 * c.q_code);
        const auto& scan = c.alternate ? kAlternateScan : kZigzagScan;
        std::array<uint8_t, 64> weights;
        if (c.intra)
            weights = c.loaded ? intra_w : kDefaultIntraMatrix;
        else if (c.loaded)
            weights = non_intra_w;
        else
            weights.fill(16);
        // The predictor starts at 128 shifted by the precision. At precision 2 a differential of
        // 40 gives 552, which the multiplier 8 >> 2 = 2 turns into 1104.
        const int32_t dc = (128 << c.precision) + c.dc_differential;
        const auto f = model_idct_float(
            model_dequantise(c.intra, dc, 8 >> c.precision, c.codes, weights, qscale, scan));
        // Compares only block 0, the 8 x 8 corner of a picture 16 samples wide. Non-intra blocks
        // add their residual to the grey reference, hence the 128; intra blocks add to nothing.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pic.y[y * 16 + x], model_clamp(f[y * 8 + x] + (c.intra ? 0 : 128), 0, 255))
                    << "case " << i << " at " << x << "," << y;
    }
}

// Macroblocks that no slice covers keep the new picture's black luma and
// grey chroma.
TEST(VideoStream, UncoveredMacroblocksStayBlackAndGrey) {
    const SequenceSpec s;
    // Luma and chroma both get 77, a value that differs from the black and the grey expected in
    // the uncovered row.
    std::vector<SliceSpec> slices = flat_intra_slices(s.width, s.height, [](uint32_t, int) { return 77; });
    slices.pop_back();  // no slice for row 1
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s).picture(picture_of(1, 0), slices);
    const Decoded d = decode_all(w.bytes());
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pictures.size(), 1u);
    const Picture& p = *d.pictures[0];
    EXPECT_EQ(p.y[0], 77);
    EXPECT_EQ(p.cb[0], 77);
    EXPECT_EQ(p.y[16 * 32], 0);
    EXPECT_EQ(p.y[32 * 32 - 1], 0);
    EXPECT_EQ(p.cb[8 * 16], 128);
    EXPECT_EQ(p.cr[16 * 16 - 1], 128);
}

// ---- every error text --------------------------------------------------------

struct ErrorCase {
    // Only labels a failure message. Several cases share one name, so it does not identify a case
    // by itself.
    const char* name;
    std::vector<uint8_t> stream;
    // The message without its "mpeg2 at 0x..: " prefix, compared in full and not only by its
    // beginning.
    std::string text;
    // The byte offset the message must carry. When it is absent, only the form of the prefix is
    // checked.
    std::optional<uint64_t> pos = std::nullopt;
};

std::vector<uint8_t> sequence_then(const SequenceSpec& s, const std::function<void(StreamWriter&)>& body) {
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s);
    // Cases where the headers themselves are at fault pass an empty body, and calling an empty
    // std::function would throw. The sequence header takes 12 bytes and the extension 10, so
    // whatever the body writes first begins at offset 22.
    if (body) body(w);
    return w.bytes();
}

// One picture of one slice with `tail` bits after its macroblocks.
std::vector<uint8_t> slice_stream(uint32_t type, const std::string& tail, std::vector<MacroblockSpec> mbs = {},
                                  PictureSpec p = {}, uint32_t width = 16, uint32_t q_code = 1) {
    SequenceSpec s;
    s.width = width;
    s.height = 16;
    p.type = type;
    SliceSpec sl;
    sl.quantiser_scale_code = q_code;
    sl.macroblocks = std::move(mbs);
    // A string of raw bits, which can express codes that the specs cannot, such as ones missing
    // from the tables.
    sl.tail = tail;
    StreamWriter w;
    w.sequence_header(s).sequence_extension(s);
    // Supplies the references the picture needs: one for a P picture, two for a B picture.
    // Otherwise the missing reference would hide the fault being tested.
    if (type != 1) w.picture(picture_of(1, 0), grey_slices(s));
    if (type == 3) w.picture(picture_of(2, 0), copy_slices(s));
    w.picture(p, {sl});
    // Puts a start code directly behind the slice, which the case that runs past the slice data
    // depends on.
    w.sequence_end();
    return w.bytes();
}

// The smallest valid intra macroblock: six blocks with a zero differential and no other
// coefficients.
MacroblockSpec intra_mb() {
    MacroblockSpec m;
    m.flags = kMbIntra;
    m.blocks.assign(6, BlockSpec{});
    return m;
}

// Each case has a single fault placed so that the decoder reaches it before anything else can stop
// it. Offsets are given where they follow from the header sizes or can be taken from the writer.
std::vector<ErrorCase> error_cases() {
    std::vector<ErrorCase> c;
    const SequenceSpec s;
    // Applies one change to a default sequence, so everything else in the header stays valid.
    auto seq_with = [](auto edit) {
        SequenceSpec q;
        edit(q);
        return q;
    };
    {
        StreamWriter w;
        w.sequence_header(s);
        auto bytes = w.bytes();
        // Cuts the 12-byte sequence header after its ninth byte.
        bytes.resize(9);
        c.push_back({"truncated", bytes, "truncated sequence header", 0});
    }
    // Codes 1 to 8 have a rate, so these are the value below, the value above and the largest
    // four-bit value. The header is at offset 0, and so is the error.
    for (uint32_t code : {0u, 9u, 15u})
        c.push_back({"rate", sequence_then(seq_with([&](SequenceSpec& q) { q.frame_rate_code = code; }), {}),
                     fmt::format("frame_rate_code {}", code), 0});
    // Width 24 and height 8 are not multiples of 16. 1936 and 1168 are multiples but exceed the
    // limits 1920 and 1152, which the test of accepted headers uses exactly.
    for (auto [w, h] : {std::pair{1928u, 32u}, {24u, 32u}, {0u, 16u}, {32u, 1168u}, {32u, 8u}, {1936u, 16u}})
        c.push_back({"size", sequence_then(seq_with([&](SequenceSpec& q) { q.width = w; q.height = h; }), {}),
                     fmt::format("unsupported picture size {}×{}", w, h), 0});
    {
        StreamWriter w;
        w.sequence_header(s).sequence_extension(s);
        // The second header is the one at fault, so the error must carry its offset and not that
        // of the first.
        const std::size_t at = w.size();
        w.sequence_header(seq_with([](SequenceSpec& q) { q.width = 48; }));
        c.push_back({"size change", w.bytes(), "picture size changes from 32×32 to 48×32", at});
    }
    {
        StreamWriter w;
        w.sequence_extension(s);
        c.push_back({"extension first", w.bytes(), "sequence extension before a sequence header", 0});
    }
    // The extension follows the 12-byte sequence header, which gives the expected offset 12.
    c.push_back({"size ext", sequence_then(seq_with([](SequenceSpec& q) { q.size_extension_h = 1; }), {}),
                 "size extension bits are set", 12});
    for (uint32_t f : {0u, 2u, 3u})
        c.push_back({"chroma", sequence_then(seq_with([&](SequenceSpec& q) { q.chroma_format = f; }), {}),
                     fmt::format("chroma_format {} (only 4:2:0 is supported)", f), 12});
    {
        StreamWriter w;
        // The group header takes 8 bytes and is accepted without a sequence, so the picture at
        // offset 8 is the first thing refused.
        w.group(true).picture(picture_of(1, 0), grey_slices(s));
        c.push_back({"picture first", w.bytes(), "picture before a sequence header", 8});
    }
    for (uint32_t t : {0u, 4u, 7u})
        c.push_back({"type", sequence_then(s, [&](StreamWriter& w) { w.picture(picture_of(t, 0), grey_slices(s)); }),
                     fmt::format("picture_coding_type {}", t), 22});
    // A quant matrix extension cut inside its matrices, at the stream's end or
    // before the next start code (the first slice).
    for (bool then_slice : {false, true})
        for (std::size_t keep : {std::size_t{1}, std::size_t{64}, std::size_t{70}}) {
            StreamWriter w;
            w.sequence_header(s).sequence_extension(s);
            const PictureSpec p = picture_of(1, 0);
            w.picture_header(p).picture_coding_extension(p);
            const std::size_t at = w.size();
            std::array<uint8_t, 64> weights;
            weights.fill(33);
            w.quant_matrix_extension(weights, weights);
            auto bytes = w.bytes();
            // Counts bytes after the four-byte start code. Four identifier bits, one flag and 512
            // bits of weights make 517 bits, so 64 bytes end five bits before the first matrix
            // does, and 70 bytes end inside the second.
            bytes.resize(at + 4 + keep);
            if (then_slice) {
                // A separate writer yields just the slice bytes. The decoder must stop at that
                // start code and not read the slice as further weights.
                StreamWriter rest;
                rest.slice(p, grey_slices(s)[0]);
                const auto tail = rest.bytes();
                bytes.insert(bytes.end(), tail.begin(), tail.end());
            }
            c.push_back({"quant matrix cut", bytes, "truncated quant matrix extension", at});
        }
    c.push_back({"no slices", sequence_then(s, [&](StreamWriter& w) {
                     w.picture_header(picture_of(1, 0)).picture_coding_extension(picture_of(1, 0));
                 }),
                 "picture without slices", 22});
    // Value 3 is the frame picture, the one structure that is accepted; the two field structures
    // and 0 are refused.
    for (uint32_t ps : {1u, 2u, 0u}) {
        PictureSpec p;
        p.picture_structure = ps;
        c.push_back({"structure", sequence_then(s, [&](StreamWriter& w) { w.picture(p, grey_slices(s)); }),
                     fmt::format("picture_structure {} (only frame pictures are supported)", ps)});
    }
    {
        PictureSpec p;
        p.concealment = true;
        c.push_back({"concealment", sequence_then(s, [&](StreamWriter& w) { w.picture(p, grey_slices(s)); }),
                     "concealment motion vectors not supported"});
        // One spec serves both cases. The body runs before sequence_then returns, so changing the
        // spec now cannot alter the stream already built.
        p.concealment = false;
        p.intra_dc_precision = 3;
        c.push_back({"precision", sequence_then(s, [&](StreamWriter& w) { w.picture(p, grey_slices(s)); }),
                     "intra_dc_precision 11 bits not allowed at Main Profile"});
    }
    // A group header stands where the first slice should be. The error names its code but carries
    // the offset of the picture, 22.
    c.push_back({"group before slice", sequence_then(s, [&](StreamWriter& w) {
                     w.picture_header(picture_of(1, 0)).picture_coding_extension(picture_of(1, 0)).group(true);
                 }),
                 "start code 0xb8 before the picture's first slice", 22});
    c.push_back({"MPEG-1", sequence_then(s, [&](StreamWriter& w) {
                     w.picture_header(picture_of(1, 0));
                     for (const SliceSpec& sl : grey_slices(s)) w.slice(picture_of(1, 0), sl);
                 }),
                 "MPEG-1 picture (no picture coding extension)", 22});
    c.push_back({"P first", sequence_then(s, [&](StreamWriter& w) { w.picture(picture_of(2, 0), copy_slices(s)); }),
                 "P picture without a reference frame", 22});

    // slices and macroblocks
    // Rows count 16 lines whatever the scan: an interlaced 48-line sequence
    // has three, and a fourth row (as an encoder padding the height to 64
    // lines would code) is refused.
    for (bool interlaced : {false, true}) {
        SequenceSpec small;
        small.width = 16;
        small.height = interlaced ? 48 : 16;
        small.progressive = !interlaced;
        std::vector<SliceSpec> slices = interlaced ? grey_slices(small) : std::vector<SliceSpec>{};
        SliceSpec sl;
        // Rows count from 0, so height / 16 is the first one outside: row 1 for 16 lines and row 3
        // for 48.
        sl.row = small.height / 16;
        sl.macroblocks.push_back(intra_mb());
        slices.push_back(sl);
        const auto bytes = sequence_then(small, [&](StreamWriter& w) { w.picture(picture_of(1, 0), slices); });
        // A slice start code carries the row plus one in its last byte. Searching for it gives the
        // offset without adding up the sizes of the slices before it.
        const uint8_t slice_code[] = {0, 0, 1, static_cast<uint8_t>(sl.row + 1)};
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(slice_code), std::end(slice_code));
        c.push_back({"row", bytes, fmt::format("slice row {} outside the picture", sl.row),
                     static_cast<uint64_t>(at - bytes.begin())});
    }
    c.push_back({"q 0", slice_stream(1, "", {intra_mb()}, {}, 16, 0), "quantiser_scale_code 0"});
    MacroblockSpec quant = intra_mb();
    // The scale can also change at a macroblock. Here the slice header is valid and the zero comes
    // with the macroblock, so a second check has to catch it.
    quant.flags = kMbIntra | kMbQuant;
    quant.quantiser_scale_code = 0;
    c.push_back({"mb q 0", slice_stream(1, "", {quant}), "quantiser_scale_code 0"});
    // No address increment code begins with eight zeros, and neither do the stuffing and escape
    // codes.
    c.push_back({"increment", slice_stream(1, "0000 0000 111 1111"), "bad macroblock_address_increment"});
    MacroblockSpec skip = intra_mb();
    skip.increment = 2;
    c.push_back({"I skip", slice_stream(1, "", {intra_mb(), skip}, {}, 48), "skipped macroblock in an I picture"});
    MacroblockSpec b_skip = forward(0, 0);
    // Three macroblocks wide: the first is intra, the second skipped and the third coded. The
    // skipped one has no vectors to repeat after an intra macroblock.
    b_skip.increment = 2;
    c.push_back({"B skip after intra", slice_stream(3, "", {intra_mb(), b_skip}, {}, 48),
                 "skipped B macroblock after an intra macroblock"});
    MacroblockSpec p_skip = forward(0, 0);
    // From address 0 an increment of 3 skips addresses 1 and 2, and a picture two macroblocks wide
    // ends at 1. The skipped ones are therefore past the end before the coded one is.
    p_skip.increment = 3;
    c.push_back({"skip past", slice_stream(2, "", {forward(0, 0), p_skip}, {}, 32),
                 "skipped macroblocks past the picture"});
    MacroblockSpec far = intra_mb();
    // The first increment of a slice only places its first macroblock, so nothing counts as
    // skipped. The address is -1 + 35 = 34 in a picture of two.
    far.increment = 35;  // escape + 2
    c.push_back({"address", slice_stream(1, "", {far}, {}, 32), "macroblock address 34 past the picture"});
    c.push_back({"type I", slice_stream(1, "1 00 1111 1111"), "bad macroblock_type in a I picture"});
    c.push_back({"type P", slice_stream(2, "1 000000 1111 1111"), "bad macroblock_type in a P picture"});
    c.push_back({"type B", slice_stream(3, "1 000000 1111 1111"), "bad macroblock_type in a B picture"});
    PictureSpec interlaced;
    // Motion types are coded only with this flag off, so the two bad types need it.
    interlaced.frame_pred_frame_dct = false;
    MacroblockSpec fmt0 = forward(0, 0);
    fmt0.frame_motion_type = 0;
    c.push_back({"fmt 0", slice_stream(2, "", {fmt0}, interlaced), "reserved frame_motion_type 0"});
    MacroblockSpec fmt3 = forward(0, 0);
    fmt3.frame_motion_type = 3;
    c.push_back({"dual prime", slice_stream(2, "", {fmt3}, interlaced), "dual-prime prediction not supported"});
    // The bits are increment 1, the pattern-only type 01, then nine zeros, which no pattern code
    // matches. The next case ends in 1 instead and is a real code, but for pattern 0.
    c.push_back({"cbp", slice_stream(2, "1 01 0000 0000 0 1111 1111"), "bad coded_block_pattern"});
    c.push_back({"cbp 0", slice_stream(2, "1 01 0000 0000 1 1111 1111"), "coded_block_pattern 0 (4:2:2 code) in 4:2:0"});
    for (uint32_t f : {0u, 10u, 15u}) {
        PictureSpec p;
        // The horizontal code stays valid and the vertical one is at fault. The range is 1 to 9,
        // so 10 is the first value above it, and 15 stands for an unused direction although this
        // picture needs it.
        p.f_code = {{{1, f}, {1, 1}}};
        c.push_back({"f_code", slice_stream(2, "", {forward(0, 0)}, p), fmt::format("f_code {}", f)});
    }
    // Increment 1, the forward-only type 001, then ten zeros where a motion code should start.
    c.push_back({"motion", slice_stream(2, "1 001 0000 0000 00 1111"), "bad motion_code"});
    c.push_back({"dct code", slice_stream(1, "1 1 100 0000 0000 0000 1111 1111"),
                 "bad DCT coefficient code 0000000000001111"});
    // After the increment, the intra type and a DC size of 0 comes the escape code, run 3 and a
    // twelve-bit level of 0.
    c.push_back({"escape 0", slice_stream(1, "1 1 100 000001 000011 000000000000 10 1111"), "escape level 0"});
    // The first AC coefficient has index 1, so run 63 leads to 64.
    c.push_back({"intra past 63", slice_stream(1, "1 1 100 000001 111111 000000000001 10 1111"),
                 "intra block coefficient index past 63"});
    // The pattern 1010 codes block 0, and the first coefficient fills index 0. The run of 63 then
    // starts from 1 and ends at 64.
    c.push_back({"non-intra past 63", slice_stream(2, "1 01 1010 10 000001 111111 000000000001 10 1111"),
                 "non-intra block coefficient index past 63"});
    {
        // The last residual of the vertical vector reads the next start code's zeros.
        PictureSpec p;
        // f_code 9 gives each vector component eight residual bits. The tail holds them for the
        // horizontal part and stops after the vertical motion code.
        p.f_code = {{{9, 9}, {1, 1}}};
        c.push_back({"past start code", slice_stream(2, "1 001 01 0 0000 0000 01 0", {}, p),
                     "slice data runs past the next start code"});
    }
    return c;
}

TEST(VideoStream, EveryErrorTextWithItsPosition) {
    // Allows lower-case hexadecimal digits only and captures the text after the prefix.
    const std::regex form("mpeg2 at 0x[0-9a-f]+: (.*)");
    for (const ErrorCase& c : error_cases()) {
        const Decoded d = decode_all(c.stream);
        std::smatch m;
        // The match covers the whole string, so nothing may come before the prefix. On a mismatch
        // the test ends here and later cases are not run.
        ASSERT_TRUE(std::regex_match(d.error, m, form)) << c.name << ": \"" << d.error << "\"";
        EXPECT_EQ(m[1].str(), c.text) << c.name;
        if (c.pos) {
            // Compares the complete message, which ties the hexadecimal offset to the expected
            // byte.
            EXPECT_EQ(d.error, fmt::format("mpeg2 at {:#x}: {}", *c.pos, c.text)) << c.name;
        }
    }
}

TEST(VideoStream, AcceptedEdgesOfTheHeaders) {
    // Width 720 and the largest size, extra slice information, user data
    // between the extensions, a stuffed address increment.
    for (auto [w, h] : {std::pair{720u, 16u}, {1920u, 16u}, {16u, 1152u}, {32u, 48u}}) {
        SequenceSpec s;
        s.width = w;
        s.height = h;
        // 48 lines are three macroblock rows, an odd number, so the interlaced case shows that the
        // height need not hold whole pairs of rows.
        s.progressive = h != 48;  // an interlaced height that is no multiple of 32
        StreamWriter wr;
        wr.sequence_header(s).sequence_extension(s).picture(picture_of(1, 0), grey_slices(s));
        const Decoded d = decode_all(wr.bytes());
        EXPECT_EQ(d.error, "") << w << "x" << h;
        ASSERT_EQ(d.pictures.size(), 1u);
        // Each chroma plane has half the width and half the height, a quarter of the luma samples.
        EXPECT_EQ(d.pictures[0]->cb.size(), std::size_t{w / 2} * (h / 2));
    }
    SliceSpec sl;
    // The extra bytes in the slice header must be passed over before the first macroblock is read.
    sl.extra_information = true;
    sl.macroblocks.push_back(intra_mb());
    SequenceSpec s;
    s.width = s.height = 16;
    StreamWriter wr;
    wr.sequence_header(s).sequence_extension(s).picture(picture_of(1, 0), {sl});
    const Decoded d = decode_all(wr.bytes());
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.pictures.size(), 1u);
    // Stuffing before the increment is ignored.
    const Decoded stuffed = decode_all(slice_stream(1, "0000 0001 111 1 1 100 10 100 10 100 10 100 10 00 10 00 10"));
    // The tail was the stuffing code, increment 1, the intra type, four luma blocks of 100 10 (DC
    // size 0, end of block) and two chroma blocks of 00 10. Taken as an address, the stuffing
    // would have made the picture fail.
    EXPECT_EQ(stuffed.error, "");
    EXPECT_EQ(stuffed.pictures.size(), 1u);
}

}  // namespace
