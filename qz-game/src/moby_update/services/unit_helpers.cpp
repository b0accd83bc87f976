#include "qz-game/src/moby_update/services/unit_helpers.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

std::vector<uint64_t> member_slots_masked(std::span<const uint16_t> members, const MobyArray& table) {
    std::vector<uint64_t> out;
    for (uint16_t m : members) {
        const uint64_t slot = m & 0x7fff;
        if (slot < table.size()) out.push_back(slot);
    }
    return out;
}

void event_log_push(EventLog& log, const std::array<uint32_t, 5>& payload) {
    EventLogEntry e;
    e.kind = 0;
    e.payload = payload;
    event_log_append(log, e);
}

void event_log_push_value(EventLog& log, const std::array<uint32_t, 5>& payload, uint32_t value) {
    EventLogEntry e;
    e.kind = 1;
    e.value = wrapping_cast<int32_t>(value);
    e.payload = payload;
    event_log_append(log, e);
}

}  // namespace qz::game
