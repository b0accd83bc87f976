/*
 * Turns the queued input events into the state that the rest of a frame reads. The per-frame parts
 * are cleared first, then the events are applied in arrival order and the queue is emptied, so
 * each event counts once.
 */
#include "platform/src/input.hpp"

namespace qz::platform {

void input_system(World& world) {
    auto* keyboard = world.resource_mut<Keyboard>();
    auto* mouse = world.resource_mut<Mouse>();
    auto* pads = world.resource_mut<Gamepads>();
    auto* events = world.resource_mut<InputEvents>();
    // With one resource missing nothing is touched, and pending events stay queued.
    if (!keyboard || !mouse || !pads || !events) return;
    keyboard->keys.clear_just();
    mouse->buttons.clear_just();
    mouse->motion_x = mouse->motion_y = 0;
    mouse->scroll_x = mouse->scroll_y = 0;
    for (auto& [id, pad] : pads->pads) pad.buttons.clear_just();

    for (const InputEvent& ev : events->pending) {
        using K = InputEvent::Kind;
        switch (ev.kind) {
            // A key pressed and released within one frame ends up in both "just" sets but not in
            // the pressed one.
            case K::KeyDown: keyboard->keys.press(ev.code); break;
            case K::KeyUp: keyboard->keys.release(ev.code); break;
            case K::MouseDown: mouse->buttons.press(ev.code); break;
            case K::MouseUp: mouse->buttons.release(ev.code); break;
            case K::MouseMotion:
                mouse->motion_x += ev.x;
                mouse->motion_y += ev.y;
                break;
            case K::MouseWheel:
                mouse->scroll_x += ev.x;
                mouse->scroll_y += ev.y;
                break;
            case K::PadAdded: pads->pads[ev.pad].name = ev.name; break;
            // The whole pad goes, so its held buttons never show as just released.
            case K::PadRemoved: pads->pads.erase(ev.pad); break;
            // An event for an unknown pad id creates that pad, with an empty name.
            case K::PadDown: pads->pads[ev.pad].buttons.press(ev.code); break;
            case K::PadUp: pads->pads[ev.pad].buttons.release(ev.code); break;
            case K::PadAxis: pads->pads[ev.pad].axes[ev.code] = ev.x; break;
        }
    }
    events->pending.clear();
}

}  // namespace qz::platform
