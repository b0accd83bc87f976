// Placed moby instances for the moby-table tests: the fields the table build
// reads, their 120-byte records, and gameplay files holding them with a
// dynamic slot count and private-variable blocks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/moby/moby_instances.hpp"

namespace qz::game::test {

struct Placed {
    uint8_t mission = 0xff;
    uint32_t placement = 0;
    int32_t spawn_id = 0;
    int32_t class_id = 0;
    uint32_t scale_bits = 0x3f800000;
    uint32_t word32 = 0, word36 = 0;
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};
    uint8_t group = 0;
    int32_t pvar = -1;
    uint32_t word92 = 0;
    uint16_t mode_bits = 0;
    std::array<uint32_t, 3> rgb{};
    uint32_t word112 = 0;
};

formats::MobyInstanceRecord record_of(const Placed& p);
std::vector<formats::MobyInstanceRecord> records_of(const std::vector<Placed>& placed);

// A gameplay file (qz-formats' writers) holding the instances, the dynamic
// slot count and one private block per entry of `blocks`.
std::vector<uint8_t> gameplay_of(const std::vector<formats::MobyInstanceRecord>& instances, int32_t dynamic,
                                 const std::vector<std::vector<uint8_t>>& blocks = {});

}  // namespace qz::game::test
