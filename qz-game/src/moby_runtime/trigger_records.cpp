/*
 * Writes and reads the record of how a carrying moby has moved. The store side turns the saved and
 * current angles into matrices, multiplies them into a relative rotation, converts that back to
 * Euler angles and writes it beside the displacement. The read side checks the flag, the offset
 * and the block size before it decodes the same layout. Angles are worked out in double precision
 * and narrowed to float.
 */
#include "qz-game/src/moby_runtime/trigger_records.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// Writes the low byte first, the order load_le32 reads back.
void store_word(std::vector<uint8_t>& block, uint64_t at, uint32_t word) {
    for (uint64_t i = 0; i < 4; ++i) qz::at(block, at + i) = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

Mat3 euler_matrix_f64(const std::array<float, 3>& r) {
    const double x = r[0], y = r[1], z = r[2];
    const double sx = host::sin_f64(x), cx = host::cos_f64(x);
    const double sy = host::sin_f64(y), cy = host::cos_f64(y);
    const double sz = host::sin_f64(z), cz = host::cos_f64(z);
    return {{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
             {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
             {-sy, cy * sx, cy * cx}}};
}

// The order z, y, x matters, since each angle is found with the earlier ones already undone. The
// sines and cosines come from the rounded float angles, so the later angles fit the values
// returned. The input is read as the transpose of euler_matrix_f64's layout: z comes from r01 and
// r00, not r10 and r00.
std::array<float, 3> matrix_to_euler_f64(const std::array<double, 6>& r) {
    const auto [r00, r01, r02, r10, r11, r12] = r;
    const float z = static_cast<float>(host::atan2_f64(r01, r00));
    const double cz = host::cos_f64(double{z}), sz = host::sin_f64(double{z});
    const float y = static_cast<float>(host::atan2_f64(-r02, r00 * cz + r01 * sz));
    const double cy = host::cos_f64(double{y}), sy = host::sin_f64(double{y});
    const float x = static_cast<float>(host::atan2_f64(r12 * cy + (r10 * cz + r11 * sz) * sy, r11 * cz - r10 * sz));
    return {x, y, z};
}

std::array<float, 3> rotation_delta_euler(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    // Equal poses return exact zeros, where the matrix products could leave small rounding
    // residues.
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return {0.0f, 0.0f, 0.0f};
    const Mat3 ma = euler_matrix_f64(a), mb = euler_matrix_f64(b);
    // R = M(b)^T M(a), rows 0 and 1.
    std::array<double, 6> rows{};
    // The transpose shows in the indexes: column i of mb times column j of ma. With a at zero the
    // rows are the first columns of M(b), and the extraction gives back b's angles. The third row
    // is not needed.
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 3; ++j) qz::at(rows, 3 * i + j) = mb[0][i] * ma[0][j] + mb[1][i] * ma[1][j] + mb[2][i] * ma[2][j];
    return matrix_to_euler_f64(rows);
}

void trigger_record_store(std::vector<uint8_t>& block, uint64_t offset, const std::array<Ps2Float, 4>& displacement,
                          const std::array<Ps2Float, 3>& saved, const std::array<Ps2Float, 3>& current) {
    const std::array<float, 3> e = rotation_delta_euler({saved[0].to_host(), saved[1].to_host(), saved[2].to_host()},
                                                        {current[0].to_host(), current[1].to_host(),
                                                         current[2].to_host()});
    // Bytes 12..15 and 32..63 of the record, the class word at 60 among them, are left as they
    // were.
    for (uint64_t i = 0; i < 3; ++i) store_word(block, offset + 4 * i, Ps2Float::from_host(e[i]).bits);
    for (uint64_t i = 0; i < 4; ++i) store_word(block, offset + 16 + 4 * i, displacement[i].bits);
}

std::optional<MobyTriggerRecord> moby_trigger_record(const MobyRecord& moby) {
    const std::vector<uint8_t>& b = moby.pvars;
    if ((moby.flags & moby_flag::kTarget) == 0 || b.size() < 12) return std::nullopt;
    const uint32_t w = formats::load_le32(b.data() + 8);
    // The signed test rejects zero and negative offsets. An offset of 16 needs a block of at least
    // 80 bytes and puts the displacement at 32..47.
    if (static_cast<int32_t>(w) <= 0 || b.size() < uint64_t{w} + 64) return std::nullopt;
    auto word = [&](uint64_t at) { return formats::load_le32(b.data() + w + at); };
    MobyTriggerRecord r;
    for (size_t i = 0; i < 4; ++i) r.displacement[i] = Ps2Float::from_bits(word(16 + 4 * i));
    for (size_t i = 0; i < 3; ++i) r.rotation_delta[i] = Ps2Float::from_bits(word(4 * i));
    r.word = word(60);
    return r;
}

std::array<Ps2Float, 9> moby_matrix_rows_pick(uint32_t i, uint32_t j, uint32_t k, const MobyRecord& moby) {
    std::array<Ps2Float, 9> out{};
    const std::array<uint32_t, 3> rows = {i, j, k};
    for (size_t n = 0; n < 3; ++n) {
        const uint32_t r = rows[n];
        if (r >= 4) index_out_of_bounds(4, r);
        // The matrix has four words to a row and the fourth is skipped: row 2 supplies elements 8,
        // 9 and 10.
        for (size_t c = 0; c < 3; ++c) out[3 * n + c] = moby.matrix[4 * r + c];
    }
    return out;
}

}  // namespace qz::game
