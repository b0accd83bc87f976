// Trigger records: a moby that carries other things (a lift, a raft, a cart,
// a turning platform) publishes in its private-variable block how it moved
// since its saved pose, so that the hero code can move the hero with the
// moby it stands on. The record is 64 bytes at the block offset held in word
// 2 of the block's offset table: the rotation delta as Euler angles at 0..11,
// the displacement at 16..31 and a class word at 60.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct MobyRecord;

struct MobyTriggerRecord {
    std::array<formats::Ps2Float, 4> displacement{};
    std::array<formats::Ps2Float, 3> rotation_delta{};
    uint32_t word = 0;  // the word at record byte 60
    friend bool operator==(const MobyTriggerRecord&, const MobyTriggerRecord&) = default;
};

// Writes the rotation from `saved` to `current` and the displacement at
// `offset` of the block; a store outside the block stops the program.
void trigger_record_store(std::vector<uint8_t>& block, uint64_t offset,
                          const std::array<formats::Ps2Float, 4>& displacement,
                          const std::array<formats::Ps2Float, 3>& saved,
                          const std::array<formats::Ps2Float, 3>& current);

// The moby's published record: none without flag 0x20, without a record
// offset in word 2 or when the block does not hold the record.
std::optional<MobyTriggerRecord> moby_trigger_record(const MobyRecord& moby);

// Rz(z) Ry(y) Rx(x) of the Euler angles (x, y, z), row by row, with the
// host's double-precision sines and cosines.
std::array<std::array<double, 3>, 3> euler_matrix_f64(const std::array<float, 3>& r);

// The Euler angles of the rotation from a to b, computed in double precision
// with the host's trigonometry; (0, 0, 0) when a and b are equal.
std::array<float, 3> rotation_delta_euler(const std::array<float, 3>& a, const std::array<float, 3>& b);
// Euler angles from the first two rows of a rotation.
std::array<float, 3> matrix_to_euler_f64(const std::array<double, 6>& rows);

// The x, y, z of rows i, j and k of the moby's world matrix; an index of 4
// or more stops the program.
std::array<formats::Ps2Float, 9> moby_matrix_rows_pick(uint32_t i, uint32_t j, uint32_t k, const MobyRecord& moby);

}  // namespace qz::game
