// The stop of the game logic: an impossible state, an index out of range or an
// arithmetic overflow prints its message on standard error and ends the
// program at once (abort, so the crash hook and a debugger see it). The
// messages are the fixed texts the helpers of this folder give.
#pragma once

#include <string_view>

namespace qz::game {

[[noreturn]] void fatal(std::string_view message);

}  // namespace qz::game
