/*
 * Writes a talker's two meters into an event ring as show or hide entries; nothing here draws
 * them. Both paths walk the same table, join the talker's key to a meter's offset and put that
 * word in the record, so a hide entry carries the same key word as the show entries it answers
 * while the talker's key is unchanged. The ring stays bounded by dropping its oldest entries,
 * while the sequence numbers keep rising.
 */
#include "qz-game/src/moby_update/classes/units/vazera_talker.hpp"

#include <array>
#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"

namespace qz::game {

namespace {

struct TalkerMeter {
    uint32_t offset;
    int32_t maximum;
    int32_t text;
    uint32_t type_and_sub_kind;
};
constexpr std::array<TalkerMeter, 2> kTalkerMeters = {{{332, 100, 2000, 16 | 5}, {336, 7, 2001, 16 | 7}}};

void talker_ring_append(EventRing& ring, uint32_t kind, const EventReply& payload) {
    ring.entries.push_back({ring.next_sequence, kind, payload});
    ring.next_sequence = strict_add(ring.next_sequence, uint64_t{1});
    while (ring.entries.size() > 1024) ring.entries.pop_front();
}

// The key in the high half, the offset in the low one, as the console word.
int32_t talker_key_word(const MobyArray& table, uint64_t row, uint32_t offset) {
    const uint32_t key = std::bit_cast<uint32_t>(vazera_talker_meter_key(table, row));
    // The shift binds tighter than the OR, and unsigned arithmetic lets the key reach the sign
    // bit: key 0x8005 with offset 332 (0x14C) gives 0x8005014C, a negative int32_t.
    return std::bit_cast<int32_t>(key << 16 | offset);
}

EventReply talker_meter_record(int32_t key_word, uint32_t type_and_sub_kind, int32_t text_id, int32_t maximum) {
    return {11, key_word, std::bit_cast<int32_t>(type_and_sub_kind & 0xfff0u), maximum, text_id,
            std::bit_cast<int32_t>(type_and_sub_kind & 0xfu)};
}

}  // namespace

EventReply event_ring_push11(EventRing& ring, int32_t key_word, uint32_t type_and_sub_kind, int32_t text_id,
                             int32_t value, int32_t maximum) {
    const EventReply record = talker_meter_record(key_word, type_and_sub_kind, text_id, maximum);
    // The current value travels in this entry alone; the record that follows carries the maximum
    // but not the value.
    talker_ring_append(ring, 5, {key_word, value, 0, 0, 0, 0});
    talker_ring_append(ring, 0, record);
    return record;
}

int32_t vazera_talker_meter_key(const MobyArray& table, uint64_t row) {
    const int16_t id = table[row].spawn_id;
    if (id >= 0) return id;
    // Row 5 gives 0x8005, above any non-negative 16-bit spawn id, so the two kinds of key can't
    // collide.
    return narrow<int32_t>(row | 0x8000u);
}

void vazera_talker_show_meters(EventRing& ring, const MobyArray& table, uint64_t row) {
    for (const TalkerMeter& m : kTalkerMeters)
        event_ring_push11(ring, talker_key_word(table, row, m.offset), m.type_and_sub_kind, m.text,
                          std::bit_cast<int32_t>(pvar_read_u32(table, row, m.offset)), m.maximum);
}

void vazera_talker_hide_meters(EventRing& ring, const MobyArray& table, uint64_t row) {
    for (const TalkerMeter& m : kTalkerMeters)
        talker_ring_append(ring, 2,
                           talker_meter_record(talker_key_word(table, row, m.offset), m.type_and_sub_kind, m.text,
                                               m.maximum));
}

}  // namespace qz::game
