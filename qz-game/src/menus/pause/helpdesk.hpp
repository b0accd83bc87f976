// The Helpdesk page's widget: the girl speaks her lines, plays a talking
// sequence after each, rests, and starts again; each frame she is shown the
// page writes the pose request the menu models draw her with.
#pragma once

#include <cstdint>

#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

struct MenuGameView;

inline constexpr uint32_t kHelpdeskEnter = 0x299190, kHelpdeskUpdate = 0x2992F0, kHelpdeskDraw = 0x299670;
inline constexpr uint32_t kHelpdeskFirstVoice = 60000;
inline constexpr uint16_t kHelpdeskVoiceDone = 3;  // the engine status the talk waits for

void helpdesk_enter(PauseMenu& menu);
// Never asks to close the menu.
void helpdesk_update(PauseMenu& menu, const MenuGameView& game, PauseMenuOutput& out);
// Result 4.
int32_t helpdesk_draw(PauseMenu& menu, uint32_t widget);

}  // namespace qz::game
