// The gloves' throw cycle: one handler and one input for the four gloves.
// The handler keeps the object to be thrown in the hand at the launch point
// of the held model, starts a throw on the fire button (or when the throw
// state or the hold pose reaches its moment), releases the object, counts
// the throw and waits a cooldown before the next object is created. The
// input puts the hero into the throw state or starts the hold pose.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qz-game/src/hero/gloves/glove_throw.hpp"

namespace qz::game {

class HeroAnimServices;

// What differs between the gloves.
struct GloveRecord {
    std::span<const uint16_t> classes;  // classes that count as this glove's object
    GlovePoint (*aim)(HeroRecord&, MobyArray&, const ItemTickInfo&, uint64_t);
    GloveSpawn (*spawn)(HeroRecord&, MobyArray&, const GloveCall&);
    void (*release)(HeroRecord&, MobyArray&, const GloveCall&, uint64_t, const GloveLaunch&);
    uint32_t item_id = 0;
    uint32_t console_address = 0;  // the console routine this record stands for (not read)
    GlovePoint launch_offset{};    // in the frame of the held model's attach joint
    // A throw with nothing held: 0 spawn at once; 1 held-model sound 0 and
    // end the throw; 2 end the throw.
    uint8_t empty_throw = 0;
    // When a new object is made: 0 with ammunition or the hold pose; 1 with
    // ammunition; 2 with ammunition once the mine cooldown has run out.
    uint8_t respawn_rule = 0;
    // The cancel: 0 remove the object, keep the hold flag; 1 remove it and
    // clear the flag; 2 end the tick at once.
    uint8_t cancel_rule = 0;
    uint8_t warm_up = 0;  // 1: the first three ticks in hand do nothing
};

extern const std::array<GloveRecord, 4> kGloves;

// Whether the item id is a glove (ids 10, 17, 20 and 25).
bool item_is_glove_id(uint32_t id);
// The glove's record; none for any other id.
const GloveRecord* glove_by_id(uint32_t id);

// The throw records a newly drawn glove starts from: nothing held, no
// warm-up or cooldown counted, the launch point's x and y cleared.
void glove_throw_records_clear(HeroRecord& hero);

void glove_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
                   GloveObjects& objects);

void glove_input(HeroRecord& hero, const HeroFrameArgs& args);

}  // namespace qz::game
