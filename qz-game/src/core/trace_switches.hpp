// The diagnostic switches of the game logic: per-frame trace lines of the
// gadget-bot units (QZ_TRACE_BOTS) and of the respawn handling
// (QZ_TRACE_RESPAWN). Each is read from the program's snapshot of its
// switches on first use and kept for the rest of the run.
#pragma once

namespace qz::game {

// On only for the exact value "1"; unset, empty and every other value are off.
bool trace_switch_value(const char* value);

bool trace_bots();
bool trace_respawn();

}  // namespace qz::game
