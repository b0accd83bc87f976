#include "qz-video/src/mpeg2_slice.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/src/checked.hpp"
#include "qz-video/src/bits.hpp"
#include "qz-video/src/vlc.hpp"

namespace qz::video {

namespace {

int32_t slice_clamp_coefficient(int32_t v) { return std::clamp<int32_t>(v, -2048, 2047); }

uint8_t slice_clamp_sample(int32_t v) { return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, 255)); }

// floor(f + 0.5) as a 32-bit integer: beyond the range saturates, NaN gives 0.
// The floor is taken on the integer side (truncation, then one step down for
// a negative fraction): the same value as floorf without a library call per
// sample.
int32_t idct_round(float f) {
    const float g = f + 0.5f;
    if (g != g) return 0;
    if (g <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (g >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    int32_t i = static_cast<int32_t>(g);
    if (static_cast<float>(i) > g) --i;
    return i;
}

void apply_mismatch_control(Block& f) {
    int64_t sum = 0;
    for (int32_t v : f) sum += v;
    if ((sum & 1) == 0) f[63] ^= 1;
}

class SliceDecoder {
public:
    SliceDecoder(PictureState& state, std::span<const uint8_t> stream, std::size_t start, std::size_t end)
        : st_(state),
          pic_(*state.picture),
          p_(state.params),
          tables_(build_vlc_tables()),
          br_{stream, (uint64_t{start} + 4) * 8},
          stream_(stream),
          start_(start),
          end_bits_(uint64_t{end} * 8),
          mb_width_(pic_.width / 16),
          mb_count_(uint64_t{pic_.width / 16} * (pic_.height / 16)),
          scan_(p_.alternate_scan ? kAlternateScan : kZigzagScan) {}

    std::optional<Mpeg2Fault> run() {
        const uint32_t code = at(stream_, start_ + 3);
        const uint32_t row = code - 1;
        if (row >= pic_.height / 16) return fail(start_ * 8, fmt::format("slice row {} outside the picture", row));
        const uint64_t q_at = br_.pos;
        const uint32_t q_code = br_.read(5);
        if (q_code == 0) return fail(q_at, "quantiser_scale_code 0");
        qscale_ = quantiser_scale(q_code);
        if (br_.flag()) {  // intra_slice_flag: intra_slice, reserved bits, then extra_information_slice bytes
            br_.skip(8);
            while (br_.flag()) br_.skip(8);
        }
        reset_dc();
        reset_pmv();
        address_ = int64_t{row} * mb_width_ - 1;
        bool first = true;
        while (br_.peek(23) != 0) {
            const uint64_t mb_start = br_.pos;
            if (!macroblock(first)) return fault_;
            first = false;
            if (br_.pos > end_bits_) return fail(mb_start, "slice data runs past the next start code");
        }
        return std::nullopt;
    }

private:
    PictureState& st_;
    Picture& pic_;
    const PictureParams& p_;
    const VlcTables& tables_;
    BitReader br_;
    std::span<const uint8_t> stream_;
    std::size_t start_;
    uint64_t end_bits_;
    uint32_t mb_width_;
    uint64_t mb_count_;
    const std::array<uint8_t, 64>& scan_;

    int32_t qscale_ = 0;
    std::array<int32_t, 3> dc_pred_{};
    std::array<std::array<std::array<int32_t, 2>, 2>, 2> pmv_{};
    int64_t address_ = 0;
    bool prev_intra_ = false;
    bool prev_forward_ = false;
    bool prev_backward_ = false;
    MacroblockBuffer buffer_{};
    std::optional<Mpeg2Fault> fault_;

    bool is_i() const { return p_.picture_coding_type == kPictureI; }
    bool is_p() const { return p_.picture_coding_type == kPictureP; }

    std::optional<Mpeg2Fault> fail(uint64_t bit_pos, std::string text) {
        fault_ = Mpeg2Fault{bit_pos / 8, std::move(text)};
        return fault_;
    }
    bool failed(uint64_t bit_pos, std::string text) {
        fail(bit_pos, std::move(text));
        return false;
    }

    int32_t quantiser_scale(uint32_t code) const {
        return p_.q_scale_type ? at(kNonLinearQuantiserScale, code) : static_cast<int32_t>(2 * code);
    }
    void reset_dc() { dc_pred_.fill(int32_t{1} << (7 + p_.intra_dc_precision)); }
    void reset_pmv() { pmv_ = {}; }

    void predict_and_store(const MotionData& md, uint64_t address) {
        predict_motion(buffer_, st_.forward, st_.backward, md, static_cast<uint32_t>(address));
        store_macroblock(pic_, static_cast<uint32_t>(address), buffer_);
    }

    void skipped(uint64_t address) {
        MotionData md;
        if (is_p()) {
            reset_pmv();
            md.forward = true;
        } else {
            md.forward = prev_forward_;
            md.backward = prev_backward_;
            for (int s = 0; s < 2; ++s) md.mv[0][s] = pmv_[0][s];
        }
        predict_and_store(md, address);
    }

    bool macroblock(bool first) {
        const uint64_t start = br_.pos;
        int64_t increment = 0;
        for (;;) {
            const uint64_t code_at = br_.pos;
            const VlcSlot& s = tables_.address_increment.lookup(br_.peek(11));
            if (s.length == 0) return failed(code_at, "bad macroblock_address_increment");
            br_.skip(s.length);
            if (s.value == kAddressEscape) {
                increment += 33;
                continue;
            }
            if (s.value == kAddressStuffing) continue;
            increment += s.value;
            break;
        }
        if (!first && increment > 1) {
            if (is_i()) return failed(start, "skipped macroblock in an I picture");
            if (address_ + increment - 1 >= static_cast<int64_t>(mb_count_))
                return failed(start, "skipped macroblocks past the picture");
            if (!is_p() && prev_intra_) return failed(start, "skipped B macroblock after an intra macroblock");
            for (int64_t a = address_ + 1; a < address_ + increment; ++a) skipped(static_cast<uint64_t>(a));
            reset_dc();
        }
        address_ += increment;
        if (address_ >= static_cast<int64_t>(mb_count_))
            return failed(start, fmt::format("macroblock address {} past the picture", address_));

        const VlcTable& types = is_i() ? tables_.mb_type_i : is_p() ? tables_.mb_type_p : tables_.mb_type_b;
        const uint64_t type_at = br_.pos;
        const VlcSlot& t = types.lookup(br_.peek(types.width));
        if (t.length == 0)
            return failed(type_at, fmt::format("bad macroblock_type in a {} picture", is_i() ? "I" : is_p() ? "P" : "B"));
        br_.skip(t.length);
        const int flags = t.value;
        const bool intra = (flags & kMbIntra) != 0;
        const bool pattern = (flags & kMbPattern) != 0;

        bool field_prediction = false;
        if ((flags & (kMbForward | kMbBackward)) != 0 && !p_.frame_pred_frame_dct) {
            const uint64_t at_bits = br_.pos;
            switch (br_.read(2)) {
                case 1: field_prediction = true; break;
                case 2: break;
                case 0: return failed(at_bits, "reserved frame_motion_type 0");
                default: return failed(at_bits, "dual-prime prediction not supported");
            }
        }
        bool field_dct = false;
        if ((intra || pattern) && !p_.frame_pred_frame_dct) field_dct = br_.flag();
        if ((flags & kMbQuant) != 0) {
            const uint64_t q_at = br_.pos;
            const uint32_t q_code = br_.read(5);
            if (q_code == 0) return failed(q_at, "quantiser_scale_code 0");
            qscale_ = quantiser_scale(q_code);
        }

        if (intra) {
            reset_pmv();
            buffer_.fill(0);
            Block f;
            for (int b = 0; b < 6; ++b) {
                if (!intra_block(b, f)) return false;
                idct_8x8(f);
                put_block(buffer_, b, f, field_dct, true);
            }
            prev_intra_ = true;
            store_macroblock(pic_, static_cast<uint32_t>(address_), buffer_);
            return true;
        }

        reset_dc();
        MotionData md;
        md.forward = (flags & kMbForward) != 0;
        md.backward = (flags & kMbBackward) != 0;
        md.field = field_prediction;
        if (md.forward && !motion_vectors(0, md)) return false;
        if (md.backward && !motion_vectors(1, md)) return false;
        if (is_p() && !md.forward) {
            reset_pmv();
            md.forward = true;
            md.field = false;
        }
        predict_motion(buffer_, st_.forward, st_.backward, md, static_cast<uint32_t>(address_));
        if (pattern) {
            const uint64_t cbp_at = br_.pos;
            const VlcSlot& c = tables_.coded_block_pattern.lookup(br_.peek(tables_.coded_block_pattern.width));
            if (c.length == 0) return failed(cbp_at, "bad coded_block_pattern");
            if (c.value == 0) return failed(cbp_at, "coded_block_pattern 0 (4:2:2 code) in 4:2:0");
            br_.skip(c.length);
            Block f;
            for (int b = 0; b < 6; ++b) {
                if (((c.value >> (5 - b)) & 1) == 0) continue;
                if (!non_intra_block(f)) return false;
                idct_8x8(f);
                put_block(buffer_, b, f, field_dct, false);
            }
        }
        prev_intra_ = false;
        prev_forward_ = md.forward;
        prev_backward_ = md.backward;
        store_macroblock(pic_, static_cast<uint32_t>(address_), buffer_);
        return true;
    }

    bool motion_vectors(int s, MotionData& md) {
        const int count = md.field ? 2 : 1;
        for (int r = 0; r < count; ++r) {
            if (md.field) md.field_select[r][s] = static_cast<uint8_t>(br_.read(1));
            for (int t = 0; t < 2; ++t) {
                const uint64_t code_at = br_.pos;
                const uint32_t f_code = p_.f_code[s][t];
                if (f_code < 1 || f_code > 9) return failed(code_at, fmt::format("f_code {}", f_code));
                const VlcSlot& m = tables_.motion_code.lookup(br_.peek(tables_.motion_code.width));
                if (m.length == 0) return failed(code_at, "bad motion_code");
                br_.skip(m.length);
                const int32_t magnitude = m.value;
                const bool negative = magnitude != 0 && br_.flag();
                const unsigned r_size = f_code - 1;
                int32_t delta = 0;
                if (magnitude != 0) {
                    const int32_t residual = r_size > 0 ? static_cast<int32_t>(br_.read(r_size)) : 0;
                    delta = ((magnitude - 1) << r_size) + residual + 1;
                    if (negative) delta = -delta;
                }
                const bool halved = md.field && t == 1;
                const int32_t prediction = halved ? (pmv_[r][s][t] >> 1) : pmv_[r][s][t];
                int32_t v = prediction + delta;
                const int32_t low = -(16 << r_size), high = 16 << r_size, range = 32 << r_size;
                if (v < low) v += range;
                if (v >= high) v -= range;
                md.mv[r][s][t] = v;
                pmv_[r][s][t] = halved ? v * 2 : v;
            }
        }
        if (!md.field) pmv_[1][s] = pmv_[0][s];
        return true;
    }

    bool intra_block(int b, Block& f) {
        f.fill(0);
        const VlcTable& sizes = b < 4 ? tables_.dc_size_luma : tables_.dc_size_chroma;
        const uint64_t dc_at = br_.pos;
        const VlcSlot& s = sizes.lookup(br_.peek(sizes.width));
        if (s.length == 0) return failed(dc_at, "bad dct_dc_size");
        br_.skip(s.length);
        const unsigned size = static_cast<unsigned>(s.value);
        int32_t differential = 0;
        if (size > 0) {
            const int32_t v = static_cast<int32_t>(br_.read(size));
            differential = v < (1 << (size - 1)) ? v + 1 - (1 << size) : v;
        }
        int32_t& predictor = dc_pred_[b < 4 ? 0 : b - 3];
        predictor += differential;
        f[0] = slice_clamp_coefficient(predictor * (8 >> p_.intra_dc_precision));
        const VlcTable& ac = p_.intra_vlc_format ? tables_.dct_one : tables_.dct_zero;
        int pos = 0;
        for (;;) {
            int32_t run = 0, level = 0;
            const uint64_t code_at = br_.pos;
            if (!coefficient(ac, run, level)) return false;
            if (run < 0) break;
            pos += run + 1;
            if (pos > 63) return failed(code_at, "intra block coefficient index past 63");
            const uint8_t n = scan_[pos];
            f[n] = slice_clamp_coefficient(level * p_.intra_matrix[n] * qscale_ / 16);
        }
        apply_mismatch_control(f);
        return true;
    }

    bool non_intra_block(Block& f) {
        f.fill(0);
        int pos = -1;
        auto set = [&](int position, int32_t level) {
            const uint8_t n = scan_[position];
            const int32_t sign = level > 0 ? 1 : -1;
            f[n] = slice_clamp_coefficient((2 * level + sign) * p_.non_intra_matrix[n] * qscale_ / 32);
        };
        if (br_.peek(1) == 1) {  // the short code of a first coefficient: run 0, level 1
            br_.skip(1);
            set(0, br_.flag() ? -1 : 1);
            pos = 0;
        }
        for (;;) {
            int32_t run = 0, level = 0;
            const uint64_t code_at = br_.pos;
            if (!coefficient(tables_.dct_zero, run, level)) return false;
            if (run < 0) break;
            pos += run + 1;
            if (pos > 63) return failed(code_at, "non-intra block coefficient index past 63");
            set(pos, level);
        }
        apply_mismatch_control(f);
        return true;
    }

    // One DCT code: run and signed level, or run -1 at the end of the block.
    bool coefficient(const VlcTable& table, int32_t& run, int32_t& level) {
        const uint64_t code_at = br_.pos;
        const uint32_t next = br_.peek(16);
        const VlcSlot& s = table.lookup(next);
        if (s.length == 0) return failed(code_at, fmt::format("bad DCT coefficient code {:016b}", next));
        br_.skip(s.length);
        if (s.value == kEndOfBlock) {
            run = -1;
            return true;
        }
        if (s.value == kDctEscape) {
            run = static_cast<int32_t>(br_.read(6));
            const int32_t raw = static_cast<int32_t>(br_.read(12));
            level = raw >= 2048 ? raw - 4096 : raw;
            // 0 and -2048 are forbidden levels.
            if (level == 0 || level == -2048) return failed(code_at, fmt::format("escape level {}", level));
            return true;
        }
        run = s.value >> 8;
        level = s.value & 0xFF;
        if (br_.flag()) level = -level;
        return true;
    }
};

void predict_one(uint8_t* dst, const Picture& ref, const MotionData& md, int s, uint32_t address) {
    const int w = static_cast<int>(ref.width), h = static_cast<int>(ref.height);
    const int mb_width = w / 16;
    const int col = static_cast<int>(address % static_cast<uint32_t>(mb_width));
    const int row = static_cast<int>(address / static_cast<uint32_t>(mb_width));
    if (!md.field) {
        const int32_t mvx = md.mv[0][s][0], mvy = md.mv[0][s][1];
        predict_block_halfpel(dst, 16, ref.y.data(), w, w, h, 16 * col, 16 * row, mvx, mvy, 16, 16);
        const int32_t cx = mvx / 2, cy = mvy / 2;
        predict_block_halfpel(dst + 256, 8, ref.cb.data(), w / 2, w / 2, h / 2, 8 * col, 8 * row, cx, cy, 8, 8);
        predict_block_halfpel(dst + 320, 8, ref.cr.data(), w / 2, w / 2, h / 2, 8 * col, 8 * row, cx, cy, 8, 8);
        return;
    }
    for (int r = 0; r < 2; ++r) {
        const int fs = md.field_select[r][s];
        const int32_t mvx = md.mv[r][s][0], mvy = md.mv[r][s][1];
        predict_block_halfpel(dst + 16 * r, 32, ref.y.data() + fs * w, 2 * w, w, h / 2, 16 * col, 8 * row, mvx, mvy, 16,
                              8);
        const int32_t cx = mvx / 2, cy = mvy / 2;
        predict_block_halfpel(dst + 256 + 8 * r, 16, ref.cb.data() + fs * (w / 2), w, w / 2, h / 4, 8 * col, 4 * row,
                              cx, cy, 8, 4);
        predict_block_halfpel(dst + 320 + 8 * r, 16, ref.cr.data() + fs * (w / 2), w, w / 2, h / 4, 8 * col, 4 * row,
                              cx, cy, 8, 4);
    }
}

}  // namespace

std::optional<Mpeg2Fault> decode_slice(PictureState& state, std::span<const uint8_t> stream, std::size_t start,
                                       std::size_t end) {
    SliceDecoder d(state, stream, start, end);
    return d.run();
}

const std::array<float, 64>& idct_basis() {
    static const std::array<float, 64> basis = [] {
        std::array<float, 64> c{};
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                const double cu = u == 0 ? std::sqrt(1.0 / 8.0) : 0.5;
                c[u * 8 + x] = static_cast<float>(cu * std::cos((2 * x + 1) * u * pi / 16.0));
            }
        return c;
    }();
    return basis;
}

// Four lanes of x at a time: each lane sums its own terms in the order above,
// so the result is the scalar one bit for bit (no contraction is allowed).
using IdctLanes = float __attribute__((vector_size(16)));
using IdctInts = int32_t __attribute__((vector_size(16)));

void idct_8x8(Block& block) {
    static const std::array<IdctLanes, 16> basis = [] {
        std::array<IdctLanes, 16> b{};
        const std::array<float, 64>& c = idct_basis();
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 4; ++x) {
                b[2 * u][x] = c[u * 8 + x];
                b[2 * u + 1][x] = c[u * 8 + 4 + x];
            }
        return b;
    }();
    const std::array<float, 64>& c = idct_basis();
    std::array<IdctLanes, 16> t{};  // row v: lanes x 0..3, 4..7
    std::array<bool, 8> row_coded{};
    for (int v = 0; v < 8; ++v) {
        IdctLanes lo{}, hi{};
        for (int u = 0; u < 8; ++u) {
            const int32_t coefficient = block[v * 8 + u];
            if (coefficient == 0) continue;
            row_coded[v] = true;
            const float fu = static_cast<float>(coefficient);
            lo += fu * basis[2 * u];
            hi += fu * basis[2 * u + 1];
        }
        t[2 * v] = lo;
        t[2 * v + 1] = hi;
    }
    std::array<IdctLanes, 16> f{};  // row y
    for (int v = 0; v < 8; ++v) {
        if (!row_coded[v]) continue;
        for (int y = 0; y < 8; ++y) {
            const float cvy = c[v * 8 + y];
            f[2 * y] += cvy * t[2 * v];
            f[2 * y + 1] += cvy * t[2 * v + 1];
        }
    }
    for (int k = 0; k < 16; ++k) {
        const IdctLanes g = f[k] + 0.5f;
        const IdctInts in_range = (g > -2147483648.0f) & (g < 2147483648.0f);  // false for NaN
        int32_t* out = &block[(k / 2) * 8 + (k % 2) * 4];
        if ((in_range[0] & in_range[1] & in_range[2] & in_range[3]) != 0) {
            IdctInts i = __builtin_convertvector(g, IdctInts);  // toward zero
            i += __builtin_convertvector(i, IdctLanes) > g;       // -1 where that rounded up
            for (int x = 0; x < 4; ++x) out[x] = i[x];
        } else {
            for (int x = 0; x < 4; ++x) out[x] = idct_round(f[k][x]);
        }
    }
}

void predict_block_halfpel(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int src_width,
                           int src_height, int x, int y, int vx, int vy, int bw, int bh) {
    const int fx = x + (vx >> 1), fy = y + (vy >> 1);
    const int hx = vx & 1, hy = vy & 1;
    const bool inside = fx >= 0 && fy >= 0 && fx + bw + hx <= src_width && fy + bh + hy <= src_height;
    if (inside) {
        for (int i = 0; i < bh; ++i) {
            const uint8_t* a = src + static_cast<std::ptrdiff_t>(fy + i) * src_stride + fx;
            const uint8_t* c = a + src_stride;
            uint8_t* d = dst + i * dst_stride;
            if (hx == 0 && hy == 0) {
                std::memcpy(d, a, static_cast<std::size_t>(bw));
            } else if (hy == 0) {
                for (int j = 0; j < bw; ++j) d[j] = static_cast<uint8_t>((a[j] + a[j + 1] + 1) >> 1);
            } else if (hx == 0) {
                for (int j = 0; j < bw; ++j) d[j] = static_cast<uint8_t>((a[j] + c[j] + 1) >> 1);
            } else {
                for (int j = 0; j < bw; ++j)
                    d[j] = static_cast<uint8_t>((a[j] + a[j + 1] + c[j] + c[j + 1] + 2) >> 2);
            }
        }
        return;
    }
    auto sample = [&](int sx, int sy) -> int {
        sx = std::clamp(sx, 0, src_width - 1);
        sy = std::clamp(sy, 0, src_height - 1);
        return src[static_cast<std::ptrdiff_t>(sy) * src_stride + sx];
    };
    for (int i = 0; i < bh; ++i)
        for (int j = 0; j < bw; ++j) {
            const int px = fx + j, py = fy + i;
            int v;
            if (hx == 0 && hy == 0)
                v = sample(px, py);
            else if (hy == 0)
                v = (sample(px, py) + sample(px + 1, py) + 1) >> 1;
            else if (hx == 0)
                v = (sample(px, py) + sample(px, py + 1) + 1) >> 1;
            else
                v = (sample(px, py) + sample(px + 1, py) + sample(px, py + 1) + sample(px + 1, py + 1) + 2) >> 2;
            dst[i * dst_stride + j] = static_cast<uint8_t>(v);
        }
}

void predict_motion(MacroblockBuffer& buffer, const Picture* forward, const Picture* backward,
                    const MotionData& motion, uint32_t address) {
    const Picture* f = motion.forward ? forward : nullptr;
    const Picture* b = motion.backward ? backward : nullptr;
    if (f == nullptr && b == nullptr) {
        buffer.fill(128);
        return;
    }
    if (f != nullptr && b != nullptr) {
        MacroblockBuffer other;
        predict_one(buffer.data(), *f, motion, 0, address);
        predict_one(other.data(), *b, motion, 1, address);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<uint8_t>((buffer[i] + other[i] + 1) >> 1);
        return;
    }
    if (f != nullptr)
        predict_one(buffer.data(), *f, motion, 0, address);
    else
        predict_one(buffer.data(), *b, motion, 1, address);
}

void put_block(MacroblockBuffer& buffer, int block, const Block& samples, bool field_dct, bool intra) {
    int base = 0, stride = 8;
    if (block < 4) {
        stride = field_dct ? 32 : 16;
        base = (field_dct ? (block / 2) * 16 : (block / 2) * 8 * 16) + (block % 2) * 8;
    } else {
        base = 256 + (block - 4) * 64;
    }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            uint8_t& p = at(buffer, static_cast<std::size_t>(base + i * stride + j));
            const int32_t v = samples[i * 8 + j];
            p = intra ? slice_clamp_sample(v) : slice_clamp_sample(p + v);
        }
}

void store_macroblock(Picture& picture, uint32_t address, const MacroblockBuffer& buffer) {
    const uint32_t w = picture.width, mb_width = w / 16;
    const uint32_t col = address % mb_width, row = address / mb_width;
    if (uint64_t{row} * 16 + 16 > picture.height) index_out_of_bounds(picture.height / 16 * mb_width, address);
    for (uint32_t i = 0; i < 16; ++i)
        std::memcpy(&picture.y[(16 * row + i) * w + 16 * col], &buffer[i * 16], 16);
    const uint32_t cw = w / 2;
    for (uint32_t i = 0; i < 8; ++i) {
        std::memcpy(&picture.cb[(8 * row + i) * cw + 8 * col], &buffer[256 + i * 8], 8);
        std::memcpy(&picture.cr[(8 * row + i) * cw + 8 * col], &buffer[320 + i * 8], 8);
    }
}

}  // namespace qz::video
