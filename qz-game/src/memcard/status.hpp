// The card manager above the memory-card task: a machine of numbered steps
// that decides, frame by frame, whether the card is usable, when to check
// its save folder, when to offer to create it, when to show an error and when
// a bound game may save automatically. The screens talk to it through
// `card_flags`.
#pragma once

#include <cstdint>

#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game::memcard {

inline constexpr uint32_t kCardNoticeUp = 0x1;
inline constexpr uint32_t kCardGoOn = 0x2;
inline constexpr uint32_t kCardCheckFolder = 0x4;
inline constexpr uint32_t kCardYes = 0x10;
inline constexpr uint32_t kCardBack = 0x20;
inline constexpr uint32_t kCardErrorUp = 0x40;
inline constexpr uint32_t kCardWholeSaveFailed = 0x80;
inline constexpr uint32_t kCardLoadFailed = 0x100;
inline constexpr uint32_t kCardAutosaveQueued = 0x200;

// One step a frame, right after memcard_task.
void memcard_status_step(MemcardState& state);
// Steps 1 and 16: the card is usable.
bool memcard_card_ready(const MemcardState& state);

}  // namespace qz::game::memcard
