// The vazera talker's two on-screen meters, which show the counts its
// sand nests keep in its private variables: the sharks they launched that
// still live (332, shown out of 100, text 2000) and the nests still alive
// (336, out of 7, text 2001). The engine draws them from the event ring;
// the talker only writes to it.
//
// A meter entry pair: kind 5 {key word, value}, then kind 0 with the meter
// record {11, key word, type, maximum, text id, sub-kind}; hiding a meter is
// one kind-2 entry with the same record. The key word is the talker's key
// (its spawn id, or its row | 0x8000 when the spawn id is negative) in the
// high half and the meter's private-variable offset in the low half, as the
// console's 32-bit word.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

namespace qz::game {

struct MobyArray;

// Appends the kind-5 entry, then the kind-0 entry whose record takes the
// type t & 0xfff0 and the sub-kind t & 0xf (trimmed to 1,024 entries after
// each); returns that record.
EventReply event_ring_push11(EventRing& ring, int32_t key_word, uint32_t type_and_sub_kind, int32_t text_id,
                             int32_t value, int32_t maximum);

// The talker's meter key: its spawn id, or row | 0x8000 for a negative one.
int32_t vazera_talker_meter_key(const MobyArray& table, uint64_t row);

// Both meters with their current values (the block holds 340 bytes or more).
void vazera_talker_show_meters(EventRing& ring, const MobyArray& table, uint64_t row);
// The two hide entries, meter 1 first.
void vazera_talker_hide_meters(EventRing& ring, const MobyArray& table, uint64_t row);

}  // namespace qz::game
