// The spoken-line request of the units that talk over the action (the boss
// ship of level 13): the line a unit asks for, the dialogue player's busy
// byte and state, and the events the units hand the player. The units write
// the request and read the rest; the dialogue player that answers them is
// another module's.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/digest.hpp"

namespace qz::game {

struct DialogueLines {
    int32_t pending_line = -1;  // the line asked for, -1 none
    uint8_t active = 0;         // a dialogue plays
    uint16_t state = 0;         // 3 once the player has taken a request
    std::vector<uint64_t> events;
    friend bool operator==(const DialogueLines&, const DialogueLines&) = default;
};

// Free to ask for a line: none plays and none is waiting.
inline bool dialogue_free(const DialogueLines& d) { return d.active == 0 && d.pending_line == -1; }

inline void digest_fields(Digest& d, const DialogueLines& l) { d.add(l.pending_line, l.active, l.state, l.events); }

}  // namespace qz::game
