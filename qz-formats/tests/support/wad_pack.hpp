// Test-only WAD writers: the system has no packer, so fixtures are made here.
// WadWriter builds a stream packet by packet (for exact and damaged streams);
// wad_pack compresses a whole buffer greedily, using every packet class.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

enum class MatchClass { Auto, Short, Medium, Far };

class WadWriter {
public:
    // 4 to 273 bytes: op 0x01-0x0F for up to 18 bytes, else op 0x00 with a length byte.
    void literal_run(Bytes bytes);
    // Forces the long form (op 0x00) for 18 to 273 bytes.
    void long_literal_run(Bytes bytes);
    // 0 to 3 bytes behind the control packet op 0x11.
    void short_literal(Bytes bytes);
    // A match of `length` bytes from `distance` back, followed by 0-3 literal
    // bytes. Auto takes the shortest class that can hold it.
    void match(uint32_t distance, uint32_t length, Bytes trailing = {}, MatchClass cls = MatchClass::Auto);
    // A skip control packet (op 0x12), then padding up to the next 4096-byte boundary.
    void skip();
    // Bytes as they stand, for damaged streams.
    void raw(std::initializer_list<uint8_t> bytes);
    void raw(Bytes bytes);

    // The packet data written so far.
    const std::vector<uint8_t>& packets() const { return packets_; }
    // Header ("WAD", packed size at byte 3, 9 zero bytes) plus the packets.
    std::vector<uint8_t> finish() const;

    // Whether the last packet written was a literal run (another may not follow).
    bool last_was_literal_run() const { return last_literal_run_; }

private:
    std::vector<uint8_t> packets_;
    bool last_literal_run_ = false;
};

// A whole stream around the given packet bytes.
std::vector<uint8_t> wad_stream(std::initializer_list<uint8_t> packets);
std::vector<uint8_t> wad_stream(Bytes packets);

struct WadPackOptions {
    // When not 0, a skip packet is written each time the packet data has grown
    // by at least this many bytes since the last one.
    uint32_t skip_every = 0;
};

// Greedy compression with hash chains over a 49151-byte window.
std::vector<uint8_t> wad_pack(Bytes plain, const WadPackOptions& options = {});

// Plain data shaped like a level's core data: vertex records that walk in
// small steps, index lists, indexed pixels, padding, and copies of earlier
// blocks with small edits, so that most matches are short. Deterministic.
std::vector<uint8_t> level_like_data(size_t size, uint64_t seed);

}  // namespace qz::formats
