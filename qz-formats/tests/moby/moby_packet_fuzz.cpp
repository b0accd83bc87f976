// Packet reading on arbitrary bytes: byte 0 holds the flags, bytes 1..16 the
// packet table entry, the rest is the class block.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/moby/moby_packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::formats;
    if (size < 17) return 0;
    const bool second_game = data[0] & 1;
    const bool metal = data[0] & 2;
    const Bytes block(data + 17, size - 17);
    std::array<uint8_t, 16> raw;
    for (size_t i = 0; i < 16; ++i) raw[i] = data[1 + i];
    // The entry twice in a group, so the second read meets a used cache.
    PacketGroupState group;
    for (int i = 0; i < 2; ++i)
        if (!read_moby_vif_list(second_game, block, MobyPacketEntry::from_bytes(raw), metal, group).ok()) break;
    (void)read_packet_group(second_game, block, data[0] >> 2, 0, 2, metal);
    return 0;
}
