/*
 * Publishes the hero's status and the timed mode after the countdown has moved, so the tick that
 * takes the countdown from 1 to 0 already publishes mode 0, inactive.
 */
#include "qz-game/src/tick/timed_mode.hpp"

namespace qz::game {

void timed_mode_step(TimedMode& timed, const HeroRecord& hero) {
    timed.published_status = hero.status_flags;
    timed.published_pair = {};
    if (hero.state == 29 || hero.state == 50) {
        timed.published_active = 0;
        timed.published_mode = timed.mode;
        return;
    }
    // A countdown of 0 never ends a mode, so one set without a countdown stays.
    if (timed.countdown != 0) {
        timed.countdown -= 1;
        if (timed.countdown == 0) timed.mode = 0;
    }
    timed.published_mode = timed.mode;
    timed.published_active = timed.mode != 0 && timed.flag != 0 ? 1 : 0;
}

}  // namespace qz::game
