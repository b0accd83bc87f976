// Deferred unit calls: calls that class code queues for a well-defined later
// point. At the start of the next moby run the block is exchanged for a fresh
// one and its calls are run; the effect calls among them are read by the
// engine's effect drawing first.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

inline constexpr size_t kDeferredQueueLimit = 64;

struct DeferredCall {
    uint8_t kind = 0;
    uint8_t byte = 0;
    uint16_t value = 0;  // the registry index of a unit call
    uint32_t reserved = 0;
    uint64_t argument = 0;  // the moby slot the call acts on, or -1
    friend bool operator==(const DeferredCall&, const DeferredCall&) = default;
};

using MobyTransform = std::array<formats::Ps2Float, 16>;

struct DeferredBlock {
    std::vector<DeferredCall> calls;  // at most 64; the push operations fill it
    std::vector<DeferredCall> second;
    std::vector<DeferredCall> third;
    // Per-frame scratch of class code; the last list owns a byte list per entry.
    std::array<std::vector<std::vector<uint8_t>>, 4> frame_lists;
    std::map<uint64_t, MobyTransform> transforms;  // slot -> transform, with a kind 2 or 3 call
    std::map<uint64_t, std::vector<uint8_t>> frame_map_a;
    std::map<uint64_t, std::vector<uint8_t>> frame_map_b;
    std::array<uint32_t, 4> words{};
    uint32_t last_word = 2;
    friend bool operator==(const DeferredBlock&, const DeferredBlock&) = default;
};

// A fresh block: every queue and map empty, the last word 2.
inline DeferredBlock deferred_block_new() { return DeferredBlock{}; }

}  // namespace qz::game
