// Cheat codes: button codes entered in the pause menu while a shoulder
// combination is held, judged against codes derived from a 256-byte table,
// and move codes performed in play, the hero's actions turned into symbols
// kept in a ring of 16.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/hud/cheats.hpp"

namespace qz::game {

inline constexpr size_t kButtonCodeLength = 20;
inline constexpr uint32_t kButtonCodeCount = 145;
inline constexpr size_t kButtonCodeTableBytes = 256;
// The entry combination: L2 and R2 held, L1 and R1 released.
inline constexpr uint16_t kButtonCodeShoulders = 0x000F, kButtonCodeHeld = 0x0003;

struct ButtonCodeEntry {
    std::array<uint16_t, kButtonCodeLength> symbols{};
    uint32_t count = 0;
    friend bool operator==(const ButtonCodeEntry&, const ButtonCodeEntry&) = default;
};

// 0 give item, 1 unlock planet, 2 set level flag, 3 award skill point, 4 nothing.
struct ButtonCode {
    uint8_t category = 4;
    uint32_t argument = 0;
    friend bool operator==(const ButtonCode&, const ButtonCode&) = default;
};

// Symbol k (1 .. 20) of code i: the table byte at (k x (i + 2)) mod 256.
uint8_t button_code_symbol(std::span<const uint8_t> table, uint32_t code, uint32_t k);
// The category and argument of code 0 .. 144.
ButtonCode button_code_effect(uint32_t code);
// One frame of the entry: the code recognised when the twentieth symbol
// completes a known one.
std::optional<ButtonCode> button_code_step(ButtonCodeEntry& entry, uint16_t held, uint16_t pressed,
                                           std::span<const uint8_t> table);

// What a button code reports: whether the notice is shown, its value (the
// message), its word (the ticks it stays) and its flag.
struct CheatNotice {
    uint32_t shown = 0;
    uint32_t value = 0;
    uint32_t word = 0;
    uint8_t flag = 0;
    friend bool operator==(const CheatNotice&, const CheatNotice&) = default;
};

// The notice value of each planet (18 for any higher planet).
inline constexpr std::array<uint32_t, 19> kPlanetNoticeValues = {
    0, 6, 1009, 1010, 3014, 6011, 4006, 5012, 7000, 8007, 8008, 10009, 10010, 12005, 13001, 14001, 15009, 15010, 17001};
inline constexpr uint32_t kPlanetNoticeWord = 1180;
inline constexpr uint32_t kSkillPointNotice = 21462, kSkillPointNoticeWord = 180;

// The number (0 .. 144) of a recognised code.
uint32_t button_code_number(const ButtonCode& code);
// A recognised code's effect on the progress: an item owned, a planet
// unlocked, a level flag set or a skill point awarded.
CheatNotice apply_button_code(const ButtonCode& code, StartState& state, uint32_t current_level);

inline constexpr size_t kMoveRingLength = 16;
inline constexpr size_t kMoveCodeCount = 12;

struct MoveRing {
    std::array<uint8_t, kMoveRingLength> symbols{};
    uint32_t count = 0;
    friend bool operator==(const MoveRing&, const MoveRing&) = default;
};

// What the hero did this tick, and whether cheat switch 4 is on.
struct MoveAction {
    uint32_t event_word = 0;
    uint32_t phase = 0;
    uint32_t state = 0;
    uint32_t sub_state = 0;
    uint8_t further = 0;
    bool switch4 = false;
    friend bool operator==(const MoveAction&, const MoveAction&) = default;
};

// The action's symbol, when it has one.
std::optional<uint8_t> move_symbol(const MoveAction& action);

struct MoveCodeHit {
    uint32_t code = 0;
    uint8_t value = 0;  // the switch's new value
    friend bool operator==(const MoveCodeHit&, const MoveCodeHit&) = default;
};
// One tick: the action's symbol joins the ring and the first move code that
// the ring ends with flips its switch (the caller stores it). A code of no
// symbols, or of more than the ring holds, never matches.
std::optional<MoveCodeHit> move_code_step(MoveRing& ring, bool active, const MoveAction& action,
                                          std::span<const std::vector<uint8_t>> codes,
                                          const std::array<uint8_t, kMoveCodeCount>& switches);

// The same over the level's cheat entries: entry i's input sequence is move
// code i (a symbol above 255 never matches).
std::optional<MoveCodeHit> move_code_step(MoveRing& ring, bool active, const MoveAction& action,
                                          std::span<const CheatEntry> codes,
                                          const std::array<uint8_t, kMoveCodeCount>& switches);

// The tick's cheat step: the ring is the first 20 bytes of the hero's cheat
// record (16 symbols, the count as a little-endian u32), recognition runs
// while `enabled` is set, and switch 4's copy in `progress` is the action's
// flag. A match flips the switch in `progress` and reports the code and its
// new value (kind 0 or 1); otherwise kind 2.
class MoveCodeCheatRoutines final : public CheatRoutines {
public:
    CheatEvent cheat_step(CheatRecord& record, uint8_t enabled, const CheatInputs& inputs,
                          const std::vector<CheatEntry>& cheats, std::array<uint8_t, 12>& progress) override;
};

MoveRing move_ring_of(const CheatRecord& record);
void store_move_ring(CheatRecord& record, const MoveRing& ring);

}  // namespace qz::game
