// What the ravazi and dedaza help units share: the hero's calm (state kind
// 0, 1 or 9), the help state's being free, a slot's count, a level event
// flag's raise, and the private words they read (0 past the block's end)
// and write (the block grown first).
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct GameState;
struct HeroRecord;
struct ServicesContext;

bool help_hero_calm(const HeroRecord& hero);
// Not busy and nothing pending.
bool help_state_free(const GameState& game);
// Slot s's shown count (-1: switched off).
int16_t help_slot_count(const GameState& game, uint64_t s);
// Help message m of slot s becomes the shown help and is queued, when the
// help state is free and the slot is not switched off.
void help_offer(GameState& game, int32_t m, uint64_t s);
// Bit 31 of slot s's level mask: the slot was ever shown.
bool help_slot_ever_shown(const GameState& game, uint64_t s);
// Flag f: nothing when the list holds it and it is already set; else it is
// set when the list holds it, and the change is logged either way.
void help_raise_flag(GameState& game, uint64_t f);
int32_t help_word(const MobyArray& table, uint64_t slot, uint64_t offset);
void help_put_word(MobyArray& table, uint64_t slot, uint64_t offset, int32_t value);
// The help clock rounded, less 600 x event e's time (in whole minutes).
int64_t help_since_event(const GameState& game, uint32_t e);
// The moby a watched word names: none for a negative index or one past the
// table; a word past the block's end names moby 0.
const MobyRecord* help_watched(const ServicesContext& ctx, uint64_t slot, uint64_t offset);

// The hero's ammunition of an item: the hero snapshot's copy when it is
// this frame's, else the inventory's.
int32_t help_hero_ammo(const ServicesContext& ctx, uint32_t item);

// One tick of a help unit: its cuboids (pvar offsets), the help state and
// slots, the tutorial events, its own words and what the hero owns.
struct HelpUnitTick {
    ServicesContext& ctx;
    uint64_t slot;
    bool calm;
    bool in(uint64_t offset) const;
    GameState& game() const;
    bool free() const;
    int16_t count(uint64_t s) const;
    int16_t event(uint32_t e) const;
    void ask(int32_t message, uint32_t s) const;
    int32_t word(uint64_t offset) const;
    void put(uint64_t offset, int32_t value) const;
    bool owns(uint32_t item) const;
    // The watched word names a moby of class cls in state st.
    bool watched_in(uint64_t offset, uint16_t cls, uint8_t st) const;
};

}  // namespace qz::game
