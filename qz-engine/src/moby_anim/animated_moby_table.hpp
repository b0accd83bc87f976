// The moby renderer's table of animated mobys as the effect lists look an
// entry up: a presence tag, the moby's key, its animation state, the start
// mode byte (2 while the entry has not started), its default sequence, its
// transform words and draw bytes, and two shared data handles (the class
// animation and the captured pose).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-engine/src/moby_anim/moby_anim.hpp"

namespace qz::engine {

// The start mode byte of an entry not yet started, and the mode its
// initial state carries.
inline constexpr uint8_t kAnimEntryNotStarted = 2;
inline constexpr uint8_t kAnimEntryStarted = 1;

struct AnimatedMobyState {
    float phase = 0;
    float speed = 0;
    float blend_step = 0;
    uint8_t current_sequence = 0;
    uint8_t next_sequence = 0;
    uint8_t start_frame = 0;
    uint8_t flags = 0;
    friend bool operator==(const AnimatedMobyState&, const AnimatedMobyState&) = default;
};

struct AnimatedMobyEntry {
    uint8_t presence = 0;  // 1: the entry is in use
    uint64_t key = 0;
    std::shared_ptr<const MobyClassAnim> class_anim;
    std::shared_ptr<const formats::MobyFrame> pose;
    AnimatedMobyState state;
    uint8_t start_mode = 0;
    uint8_t default_sequence = 0;
    std::array<uint32_t, 16> transform{};
    std::array<uint8_t, 16> draw{};
    friend bool operator==(const AnimatedMobyEntry&, const AnimatedMobyEntry&) = default;
};

struct AnimatedMobyTable {
    std::vector<AnimatedMobyEntry> entries;
};

// A copy of the first entry in use whose key is `key` (it shares the
// entry's data handles); none without a table or such an entry. An entry
// not yet started is copied with its initial state instead: phase 0,
// speed 1, blend step 1, the default sequence as current and next, start
// frame 0, start mode 1 and zero transform words.
std::optional<AnimatedMobyEntry> find_moby_anim_entry(const AnimatedMobyTable* table, uint64_t key);

}  // namespace qz::engine
