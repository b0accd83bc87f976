/*
 * Recognises two kinds of cheat code and works out their effects. Button presses become symbols in
 * a 20-place entry, which is compared with codes derived from a table once it is full; a match
 * becomes a category and argument that can be applied to the progress. Hero actions become symbols
 * in a 16-place ring, whose tail is compared with the move codes on each tick that adds a symbol.
 * The ring is loaded from the cheat record before a step and stored back after it, so recognition
 * carries over between ticks.
 */
#include "qz-game/src/cheats/cheat_codes.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kCodePadUp = 0x1000, kCodePadRight = 0x2000, kCodePadDown = 0x4000, kCodePadLeft = 0x8000,
                   kCodePadSquare = 0x0080, kCodePadCircle = 0x0020;
constexpr uint16_t kCodeSymbolButtons =
    kCodePadUp | kCodePadRight | kCodePadDown | kCodePadLeft | kCodePadSquare | kCodePadCircle;

// Up 0, Down 1, Left 2, Right 3, Square 4, Circle 5, the first pressed.
uint16_t button_code_pressed_symbol(uint16_t pressed) {
    // The order decides when several buttons go down in one frame: Up with Square gives 0, and the
    // Square press is lost.
    constexpr std::array<uint16_t, 6> order = {kCodePadUp, kCodePadDown, kCodePadLeft, kCodePadRight, kCodePadSquare,
                                               kCodePadCircle};
    for (size_t s = 0; s < order.size(); ++s)
        if ((pressed & order[s]) != 0) return static_cast<uint16_t>(s);
    // This 0 is the same as Up's symbol, so the caller must first check that one of the six
    // buttons was pressed.
    return 0;
}

}  // namespace

uint8_t button_code_symbol(std::span<const uint8_t> table, uint32_t code, uint32_t k) {
    // The 64-bit product cannot overflow for any 32-bit inputs. Code 144 at k = 20 gives 20 * 146
    // = 2920, which is place 104 modulo 256.
    const uint64_t place = uint64_t{k} * (uint64_t{code} + 2) % kButtonCodeTableBytes;
    return at(table, static_cast<size_t>(place));
}

// Splits the code number into ranges. Code 40 becomes category 1 with argument 4, and code 55
// category 2 with argument 0. Category 1 starts at argument 1, because its first code is 37 and 36
// is subtracted. Category 4 keeps the whole number, so button_code_number can return it unchanged.
ButtonCode button_code_effect(uint32_t code) {
    if (code <= 36) return {0, code};
    if (code <= 54) return {1, code - 36};
    if (code <= 60) return {2, code - 55};
    if (code <= 90) return {3, code - 61};
    return {4, code};
}

std::optional<ButtonCode> button_code_step(ButtonCodeEntry& entry, uint16_t held, uint16_t pressed,
                                           std::span<const uint8_t> table) {
    // The masked comparison also fails when L1 or R1 is down, so pressing either discards the
    // entry just as releasing L2 or R2 does.
    if ((held & kButtonCodeShoulders) != kButtonCodeHeld) {
        entry.count = 0;
        return std::nullopt;
    }
    // A full entry ignores further presses until the shoulder combination is broken, so one hold
    // can report at most one code.
    if (entry.count >= kButtonCodeLength || (pressed & kCodeSymbolButtons) == 0) return std::nullopt;
    at(entry.symbols, entry.count) = button_code_pressed_symbol(pressed);
    entry.count += 1;
    if (entry.count != kButtonCodeLength || table.size() < kButtonCodeTableBytes) return std::nullopt;
    for (uint32_t code = 0; code < kButtonCodeCount; ++code) {
        bool same = true;
        // Symbols are counted from 1 in the table formula but stored from 0. If two codes had the
        // same twenty symbols, the lower number would win.
        for (uint32_t k = 1; k <= kButtonCodeLength && same; ++k)
            same = entry.symbols[k - 1] == button_code_symbol(table, code, k);
        if (same) return button_code_effect(code);
    }
    return std::nullopt;
}

// Undoes button_code_effect: category 1 with argument 4 gives 40 again. Categories 0 and 4 already
// hold the code number.
uint32_t button_code_number(const ButtonCode& code) {
    switch (code.category) {
        case 1: return strict_add(code.argument, 36u);
        case 2: return strict_add(code.argument, 55u);
        case 3: return strict_add(code.argument, 61u);
        default: return code.argument;
    }
}

CheatNotice apply_button_code(const ButtonCode& code, StartState& state, uint32_t current_level) {
    switch (code.category) {
        case 0:
            at(state.owned_items, code.argument) = 1;
            at(state.obtained_items, code.argument) = 1;
            return {};
        case 1: {
            // A planet whose flag is already set is left alone and shows no notice.
            if (at(state.planet_flags, code.argument) != 0) return {};
            unlock_planet(state, code.argument);
            // The planet has been unlocked by now; for the level being played, the notice is just
            // not shown.
            if (code.argument == current_level) return {0, 0, kPlanetNoticeWord, 0};
            // The table has 19 values, so a planet above 18 takes the last one.
            return {1, at(kPlanetNoticeValues, std::min<uint32_t>(code.argument, 18)), kPlanetNoticeWord, 0};
        }
        case 2: at(state.progress_bytes, code.argument) = 1; return {};
        case 3:
            // The early return keeps a repeated code from showing the award notice again.
            if (at(state.story_flags, code.argument) != 0) return {};
            at(state.story_flags, code.argument) = 1;
            return {1, kSkillPointNotice, kSkillPointNoticeWord, 1};
        default: return {};
    }
}

// Event word 60 ignores the phase, while event word 15 is judged by phase and then state. Symbol 0
// is never returned, which keeps real actions distinct from the zero slots of a new ring.
std::optional<uint8_t> move_symbol(const MoveAction& a) {
    const uint8_t flag = a.switch4 ? 1 : 0;
    if (a.event_word == 60) {
        if (a.state == 4) return 7;
        if (a.state == 8) return 8;
        return std::nullopt;
    }
    if (a.event_word != 15) return std::nullopt;
    if (a.phase == 4) {
        switch (a.state) {
            case 10: return 10;
            case 11:
                // Switch 4 swaps these two symbols: sub-states 0 and 1 give 1 and 2 with it off, 2
                // and 1 with it on.
                if (a.sub_state == 0) return static_cast<uint8_t>(1 + flag);
                if (a.sub_state == 1) return static_cast<uint8_t>(2 - flag);
                if (a.sub_state == 3) return 3;
                return std::nullopt;
            case 14: return 5;
            case 17: return 9;
            default: return std::nullopt;
        }
    }
    if (a.phase == 6) {
        switch (a.state) {
            case 19:
                // 12 + 244 is 256, which would wrap to symbol 0.
                if (a.further == 244) return std::nullopt;
                return wrapping_add(uint8_t{12}, a.further);
            case 20: return 6;
            case 21: return 4;
            default: return std::nullopt;
        }
    }
    // Phases 4 and 6 have returned above, so state 34 counts in any other phase.
    if (a.state == 34) return 11;
    return std::nullopt;
}

namespace {

uint8_t move_code_symbol_at(const std::vector<uint8_t>& code, size_t j, bool& valid) {
    valid = true;
    return code[j];
}
uint8_t move_code_symbol_at(const CheatEntry& entry, size_t j, bool& valid) {
    const uint32_t symbol = entry.buttons[j];
    // Without this check a symbol such as 263 would be cut to 7 and could match a real action.
    valid = symbol <= 0xFF;
    return valid ? static_cast<uint8_t>(symbol) : uint8_t{0};
}
size_t move_code_length(const std::vector<uint8_t>& code) { return code.size(); }
size_t move_code_length(const CheatEntry& entry) { return entry.buttons.size(); }

// Shared body of both move_code_step overloads; the two helper pairs above hide how a code is
// stored. A tick that is inactive or has no symbol leaves the ring untouched, so unrelated actions
// between two symbols do not break a sequence.
template <typename Code>
std::optional<MoveCodeHit> move_code_ring_step(MoveRing& ring, bool active, const MoveAction& action,
                                               std::span<const Code> codes,
                                               const std::array<uint8_t, kMoveCodeCount>& switches) {
    if (!active) return std::nullopt;
    const std::optional<uint8_t> symbol = move_symbol(action);
    if (!symbol) return std::nullopt;
    at(ring.symbols, ring.count % kMoveRingLength) = *symbol;
    // After this step the count is one past the newest symbol, which the look-back below relies
    // on.
    ring.count = strict_add(ring.count, 1u);
    std::optional<MoveCodeHit> hit;
    const size_t n_codes = std::min(codes.size(), kMoveCodeCount);
    for (size_t i = 0; i < n_codes && !hit; ++i) {
        const Code& code = codes[i];
        const size_t n = move_code_length(code);
        if (n == 0 || n > kMoveRingLength) continue;
        bool same = true;
        for (size_t j = 0; j < n && same; ++j) {
            // (count - n + j) mod 16, as a remainder that is never negative.
            const int64_t place = (int64_t{ring.count} - static_cast<int64_t>(n) + static_cast<int64_t>(j)) %
                                  static_cast<int64_t>(kMoveRingLength);
            const int64_t slot = place < 0 ? place + static_cast<int64_t>(kMoveRingLength) : place;
            bool valid = false;
            const uint8_t want = move_code_symbol_at(code, j, valid);
            same = valid && ring.symbols[static_cast<size_t>(slot)] == want;
        }
        // The new value is the switch's opposite, reported but not stored here.
        if (same) hit = MoveCodeHit{static_cast<uint32_t>(i), at(switches, i) == 0 ? uint8_t{1} : uint8_t{0}};
    }
    // Going from 16 to 0 keeps the same write position, and the symbols stay, so later codes can
    // still use them.
    if (ring.count > 15) ring.count = 0;
    return hit;
}

}  // namespace

std::optional<MoveCodeHit> move_code_step(MoveRing& ring, bool active, const MoveAction& action,
                                          std::span<const std::vector<uint8_t>> codes,
                                          const std::array<uint8_t, kMoveCodeCount>& switches) {
    return move_code_ring_step(ring, active, action, codes, switches);
}

std::optional<MoveCodeHit> move_code_step(MoveRing& ring, bool active, const MoveAction& action,
                                          std::span<const CheatEntry> codes,
                                          const std::array<uint8_t, kMoveCodeCount>& switches) {
    return move_code_ring_step(ring, active, action, codes, switches);
}

MoveRing move_ring_of(const CheatRecord& record) {
    MoveRing ring;
    std::copy_n(record.bytes.begin(), kMoveRingLength, ring.symbols.begin());
    // The OR relies on the new ring's count starting at 0.
    for (size_t k = 0; k < 4; ++k) ring.count |= uint32_t{record.bytes[kMoveRingLength + k]} << (8 * k);
    return ring;
}

void store_move_ring(CheatRecord& record, const MoveRing& ring) {
    std::copy_n(ring.symbols.begin(), kMoveRingLength, record.bytes.begin());
    for (size_t k = 0; k < 4; ++k) record.bytes[kMoveRingLength + k] = wrapping_cast<uint8_t>(ring.count >> (8 * k));
}

CheatEvent MoveCodeCheatRoutines::cheat_step(CheatRecord& record, uint8_t enabled, const CheatInputs& inputs,
                                             const std::vector<CheatEntry>& cheats,
                                             std::array<uint8_t, 12>& progress) {
    // The fields are filled by position, so their order must match MoveAction's.
    const MoveAction action{inputs.event_word, inputs.phase, inputs.state, inputs.sub_state, inputs.further,
                            progress[4] != 0};
    MoveRing ring = move_ring_of(record);
    const std::optional<MoveCodeHit> hit =
        move_code_step(ring, enabled != 0, action, std::span<const CheatEntry>(cheats), progress);
    // Stored before the hit is checked, because a tick without a match may still have added a
    // symbol.
    store_move_ring(record, ring);
    if (!hit) return CheatEvent{};
    at(progress, hit->code) = hit->value;
    return CheatEvent{hit->code, hit->value};
}

}  // namespace qz::game
