// The interaction of characters, vendors and terminals: a class update calls
// moby_interact_step every frame with the offset b of a 64-byte interaction
// block in its private variables. The step shows the current script entry's
// text while the hero is near and facing the moby, starts the interaction on
// the interact press (or at once for an automatic entry) and posts the
// message request that the interaction screens show; advancing runs each
// entry's condition and moves through the script of the moby's talk slot.
//
//   b + 4  i16  the entry current when the player last advanced (-1 at first)
//   b + 8  i8   1 for an entry that starts without a press, -1 disables
//   b + 9  u8   1 once initialised
//   b + 12 f32  the radius r (the class code's)
//   b + 54 i16  the current entry (-1 none)
//   b + 56 i32  the frame (low 32 bits) the entry became current
//   b + 60 i32  the talk slot + 1 (0 none)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint32_t kInteractButton = 0x10;
inline constexpr uint64_t kInteractBlock = 64;

struct InteractStep {
    bool started = false;
    std::optional<float> distance;  // when the hero was too far
    friend bool operator==(const InteractStep&, const InteractStep&) = default;
};

InteractStep moby_interact_step(ServicesContext& ctx, uint64_t moby, uint64_t block);
// The slot, or -1 when the block, the slot or its script is missing.
int32_t interaction_block_init(ServicesContext& ctx, uint64_t moby, uint64_t block);
std::optional<InteractionEntry> interact_entry_fetch(const ServicesContext& ctx, uint64_t moby, uint64_t block,
                                                     int32_t index);
// Shows the current entry's text and follows its condition; with `advance`,
// first moves on to the next entry.
void interact_show_dialog(ServicesContext& ctx, uint64_t moby, uint64_t block, bool advance);
void interact_start_message(ServicesContext& ctx, uint64_t moby, int32_t message);
// The moby's talk slot within the current level's range, or -1.
int32_t interact_slot_of(const ServicesContext& ctx, uint64_t moby);
// The talk slot of the moby's interaction script, or -1 when the moby has
// none (no slot, or an empty script). Reads only; `block` is the offset of
// the interaction block the caller keeps, which the answer does not depend on.
int32_t interact_script_fetch(const ServicesContext& ctx, uint64_t moby, uint64_t block);
void interact_set_value(ServicesContext& ctx, uint64_t moby, int32_t value);
void set_level_int(ServicesContext& ctx, uint64_t slot, int32_t value);
void grant_item(ServicesContext& ctx, uint32_t item, uint8_t flag);

// Single precision: within 2 r, and (unless the angle is skipped) the moby
// turned toward the hero within r radians and the hero toward the moby
// within 1.57.
bool hero_facing_check(const std::array<float, 3>& hero, float hero_heading, const std::array<float, 3>& moby,
                       float moby_heading, float radius, bool skip_angle);

// "2,500": p / 1000, the separator of the language word, p mod 1000 in three digits.
std::string price_text(uint32_t price, uint32_t language_word);

}  // namespace qz::game
