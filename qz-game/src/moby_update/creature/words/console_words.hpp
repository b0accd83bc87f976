// Console words and visit records: values that some class routines exchange
// through words kept at fixed console addresses (the game state's console-word
// table), the falling objects driven through eighteen of those words, and the
// record of the places one moby read from another.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// The word at a console address; an address never written reads as 0.
uint32_t ps2_global_read(const std::map<uint32_t, uint32_t>& words, uint32_t address);
// The words at the address and the three after it.
std::array<uint32_t, 4> console_words_read4(const GameState& game, uint32_t address);

// ---- Falling objects --------------------------------------------------------

namespace falling_slots {
inline constexpr uint32_t kCount = 18;
inline constexpr uint32_t kOwnerSlot = 17;  // the owner moby itself
inline constexpr uint32_t kSlotWords = 0x1FB688;
inline constexpr uint32_t kFirstBlock = 0x161F40;   // position and rotation, eight words
inline constexpr uint32_t kSecondBlock = 0x161F60;  // the same layout
// The owner's private words of slot i.
inline constexpr uint64_t vertical_speed(uint32_t i) { return 824 + 16 * uint64_t{i}; }
inline constexpr uint64_t pitch(uint32_t i) { return 1104 + 16 * uint64_t{i}; }
inline constexpr uint64_t turn(uint32_t i) { return 1108 + 16 * uint64_t{i}; }
inline constexpr uint64_t turn_rate(uint32_t i) { return 1116 + 16 * uint64_t{i}; }
inline constexpr uint64_t fall_acceleration(uint32_t i) { return 1392 + 4 * uint64_t{i}; }
}  // namespace falling_slots

// One tick of the falling objects named by the slot words (nothing while the
// console-word table is empty): each falls by its slot's speed, turns by the
// rules of its class and is despawned below z 20.
void level_global_sync(ServicesContext& ctx, uint64_t owner);
// New random fall, pitch and turn values for slot i (and the class's own).
void level_global_slot_random(ServicesContext& ctx, uint64_t owner, uint32_t slot);
// The console turn of the object's rotation y toward the angle, with the turn
// speed kept in the owner's private word at `speed_offset`.
void moby_turn_toward_pvar(MobyArray& table, uint64_t owner, uint64_t object, Ps2Float target, Ps2Float rate,
                           uint64_t speed_offset);

// ---- Visit records ------------------------------------------------------------

// Where a moby read another: bit 0 of the flags set, the position lies in the
// target's private variables; clear, in its record (32 its state, 188 its
// scene-state byte are the places kept).
struct VisitPlace {
    uint16_t position = 0;
    uint16_t class_id = 0;
    uint16_t spawn_id = 0;
    uint16_t flags = 0;
    uint64_t code() const;
    static VisitPlace from_code(uint64_t code);
    friend bool operator==(const VisitPlace&, const VisitPlace&) = default;
};

inline constexpr size_t kVisitLimit = 64;
inline constexpr const char* kVisitUnmapped = "visit record: a place the port does not map";

// A visit entry's fields (the 20-byte entry the replay reads).
struct VisitFields {
    VisitPlace place;
    uint16_t reader_spawn_id = 0;
    uint16_t reader_class_id = 0;
    uint16_t tag = 0;
    uint32_t data = 0;
    uint8_t count = 0;
    friend bool operator==(const VisitFields&, const VisitFields&) = default;
};
VisitEntryBytes visit_entry_pack(const VisitFields& fields);
VisitFields visit_entry_unpack(const VisitEntryBytes& entry);

// Reads min(count, 4) bytes at the place from the first live moby of the
// code's class and spawn id and records the visit (an entry of the same
// place, count and reader with a tag updated, else a new one while fewer
// than 64 are kept). A place not found or not mapped is counted by message.
void visit_record_read(ServicesContext& ctx, uint64_t reader, uint64_t place_code, uint8_t count, uint16_t tag);
// Sets word 140 of the class-1012 moby linked at the reader's private
// `link_offset` to 1 (its block grown to 164 bytes), with its visit when
// `record` is set.
void link_class1012_record(ServicesContext& ctx, uint64_t reader, uint64_t link_offset, bool record);

}  // namespace qz::game
