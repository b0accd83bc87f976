// The console's VIF command lists, split into commands.
//
// The moby, tfrag and shrub geometry is stored as the code words and inline
// data that the console's DMA fed to its vector unit. `vif_unpack` only finds
// where each command and its data lie; what a command means is up to the
// reader that walks the list.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

// Unpack formats, named by the low four bits of an unpack's `cmd`.
enum VifFormat : uint8_t {
    kVifV2_16 = 0x5,
    kVifV4_32 = 0xc,
    kVifV4_16 = 0xd,
    kVifV4_8 = 0xe,
    kVifV4_5 = 0xf,
};

// One command of a list. `data` refers into the list passed to vif_unpack.
struct VifCommand {
    Bytes data;           // inline data: starts 4 bytes after the code word
    uint64_t offset = 0;  // byte offset of the code word within the list
    uint16_t imm = 0;     // code bits 0-15
    uint8_t cmd = 0;      // code bits 24-31 with the interrupt bit cleared
    uint8_t num = 0;      // code bits 16-23 as stored (0 is not replaced)

    // Commands 0x60-0x7f.
    bool is_unpack() const { return (cmd & 0x60) == 0x60; }
    // The unpack format (VN in bits 2-3, VL in bits 0-1, mask flag in bit 4).
    uint8_t format() const { return cmd & 0x0f; }
    // NUM with 0 standing for 256, as unpacks count their vectors.
    uint32_t count() const { return num == 0 ? 256u : num; }
};

// Splits a list into its commands, in order. Fails with the message
// "VIF packet runs past end of list" when a command's data do not fit;
// 1 to 3 trailing bytes are ignored.
FResult<std::vector<VifCommand>> vif_unpack(Bytes list);
// The same into `out`, whose storage is reused (a reader that walks many
// lists keeps one array); on failure `out` holds the commands before the
// one that does not fit.
FResult<void> vif_unpack_into(Bytes list, std::vector<VifCommand>& out);

// The inline data length that the code word `code` claims.
uint64_t vif_data_length(uint32_t code);

}  // namespace qz::formats
