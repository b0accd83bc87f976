// What an animation entry of the moby animation cache holds besides the
// animation state: its kind word, the material its slot draws with once the game switched
// it, and for the hero's entry the hero mark, the byte after his state and
// the pose his blend starts from.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/src/assets.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::engine {
struct MobyMaterial;
}

namespace qz::engine::gameplay {

struct MobyAnimEntryData {
    uint32_t kind = 0;                          // 2: a slot level start took from its placed instance
    platform::Handle<MobyMaterial> material{};  // none: the slot's own
    uint8_t hero = 0;                           // 1: the hero's animation drives the entry
    uint8_t hero_extra = 0;                     // the hero state's byte after his animation core
    // The captured pose the hero's blend starts from (its three lists of
    // 16-bit records, its bytes and its header); none without one.
    std::optional<formats::MobyFrame> pose;
    friend bool operator==(const MobyAnimEntryData&, const MobyAnimEntryData&) = default;
};

}  // namespace qz::engine::gameplay
