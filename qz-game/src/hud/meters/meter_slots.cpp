/*
 * Runs the HUD's meter slots from request to disappearance, with every lasting value held in
 * HudState. A request is first parked in a slot's requested fields and marked pending; meter_start
 * then copies it to the shown fields, either at once or when meter_timer_step has brought the
 * slot's show counter down to -6. That counter climbs to 30 while the timer runs and drops once it
 * is out, and meter_position turns it into a slide offset. meter_count_step moves the displayed
 * number towards the game's value and steers the two fades, refreshing the timer while the two
 * differ.
 */
#include "qz-game/src/hud/meters/meter_slots.hpp"

#include <algorithm>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

// A factor of 1 puts the meter fully out and a factor near 0 puts it at rest. This curve turns
// negative from index 13, so an arriving meter runs past its place and swings back: at index 14 a
// 32-pixel box with the 52 margin is about 7 pixels too far. The ease curve below falls without
// changing sign.
const std::array<float, 24> kMeterSlideOvershoot = {
    1.0f,       0.957596f,  0.90875f,   0.853279f,  0.791096f,  0.722174f,  0.646476f,  0.56387f,
    0.474073f,  0.376748f,  0.272031f,  0.161896f,  0.052884f,  -0.039985f, -0.091372f, -0.076514f,
    -0.008668f, 0.029499f,  -0.005316f, -0.000594f, -0.001614f, 0.001462f,  0.000536f,  -0.000162f};
const std::array<float, 24> kMeterSlideEase = {
    1.0f,      0.957629f, 0.90895f,  0.853955f, 0.792884f, 0.726271f, 0.654988f, 0.58027f,
    0.503702f, 0.427172f, 0.352767f, 0.282629f, 0.218757f, 0.162805f, 0.11588f,  0.078408f,
    0.050092f, 0.029985f, 0.016673f, 0.008528f, 0.003969f, 0.00166f,  0.000616f, 0.000199f};

namespace {

constexpr size_t kBannerSlotIndex = 12;

// Decimal digits of the magnitude; 1 for 0..9.
int32_t meter_digit_count(int32_t v) {
    // Negated as unsigned because the lowest int32 has no positive counterpart; it becomes
    // 2147483648 and counts as 10 digits.
    uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    int32_t n = 1;
    while (m >= 10) {
        m /= 10;
        ++n;
    }
    return n;
}

}  // namespace

// The box size and the count-up remainder are not part of a reset.
void meter_slot_reset(MeterSlot& slot) {
    // Saved first because the whole slot is then overwritten with defaults; a field added to
    // MeterSlot is therefore cleared unless it is carried over here too.
    const int32_t width = slot.width;
    const int32_t height = slot.height;
    const uint8_t carry = slot.carry;
    slot = MeterSlot{};
    slot.width = width;
    slot.height = height;
    slot.carry = carry;
}

namespace {

// The request becomes the slot's: a new handle, pending, its timer and fades
// at 0 (a meter on screen starts to close).
int32_t meter_store_request(HudState& s, size_t n, const MeterRequest& request) {
    MeterSlot& slot = at(s.slots, n);
    slot.requested_key = request.key;
    slot.requested_flags = request.flags;
    slot.requested_cap = request.cap;
    slot.requested_tag = request.tag;
    slot.requested_slot = request.slot;
    slot.handle = wrapping_cast<int32_t>(s.next_handle);
    s.next_handle = strict_add(s.next_handle, 1u);
    // With the timer at 0, meter_timer_step lowers show by one a call until -6 and only then
    // starts the request, so a meter fully in at 30 needs 36 calls to leave. The old shown fields
    // stay in use until then.
    slot.pending = 1;
    slot.timer = 0;
    slot.fade_box = 0;
    slot.fade_content = 0;
    // Both the new request and the meter now shown must carry the flag. The start leaves show
    // alone, so the new meter takes over at the old one's position instead of waiting for it to
    // slide out.
    if ((request.flags & meter_flag::kStartAtOnce) != 0 && (slot.flags & meter_flag::kStartAtOnce) != 0)
        meter_start(s, n);
    return slot.handle;
}

}  // namespace

int32_t meter_request(HudState& s, const MeterRequest& request) {
    // Only the low four bits choose the slot: 0x12 means slot 2, while 13 to 15 are refused with
    // handle 0.
    const size_t n = request.slot & 0xF;
    if (n > 12) return 0;
    if (s.input.hide_message == 5 && n != 0 && n != 2) return 0;
    const MeterSlot& slot = at(s.slots, n);
    // Repeating the latest request returns its handle and changes nothing, so a caller may ask
    // every frame without restarting the meter. The comparison uses the requested fields, which
    // also covers a request that is still waiting.
    if (slot.requested_flags == request.flags && slot.requested_tag == request.tag &&
        slot.requested_cap == request.cap && same_meter(slot.requested_key, request.key))
        return slot.handle;
    return meter_store_request(s, n, request);
}

// Finds the slot by handle and only ever lengthens the time left: with 150 frames to go, asking
// for 60 leaves 150 and asking for 210 gives 210. A request still pending is not extended and
// yields false, since meter_start would set the timer anew anyway.
bool meter_extend(HudState& s, int32_t handle, int32_t frames) {
    for (MeterSlot& slot : s.slots) {
        if (slot.handle != handle || slot.pending != 0 || slot.shown_key.kind == 0) continue;
        slot.timer = std::max(slot.timer, frames);
        return true;
    }
    return false;
}

void meter_set_flags(HudState& s, int32_t handle, uint32_t flags) {
    for (MeterSlot& slot : s.slots) {
        if (slot.handle != handle || slot.requested_key.kind == 0) continue;
        slot.requested_flags = flags;
        // While a request waits, the shown flags still belong to the previous meter and must not
        // change; meter_start copies the new ones later. Changing requested_flags also means that
        // a repeat of the original request no longer matches and is stored as a new one.
        if (slot.pending == 0) slot.flags = flags;
        return;
    }
}

bool meter_remove(HudState& s, int32_t handle) {
    for (size_t n = 0; n < kHudSlots; ++n) {
        MeterSlot& slot = at(s.slots, n);
        if (slot.handle != handle || slot.requested_key.kind == 0) continue;
        // Stored directly: while requests are limited to slots 0 and 2 a
        // removal still empties its slot (as a request it would be refused,
        // and the start below would restart the meter being removed).
        meter_store_request(s, n, MeterRequest{MeterKey{}, 0, 0, -1, static_cast<uint8_t>(n)});
        // Jumps straight to fully out, so a removed meter does not slide away. Storing the empty
        // request has already given the slot a fresh handle, so the removed one no longer finds
        // it.
        slot.show = -6;
        meter_start(s, n);
        return true;
    }
    return false;
}

// Makes the waiting request the shown meter and sets its time on screen by kind. It touches
// neither show nor the fades, so the caller decides where the meter starts from. A kind without a
// case keeps the timer it had, which is 0 after a stored request.
void meter_start(HudState& s, size_t n) {
    MeterSlot& slot = at(s.slots, n);
    slot.shown_key = slot.requested_key;
    slot.tag = slot.requested_tag;
    slot.flags = slot.requested_flags;
    slot.cap = slot.requested_cap;
    slot.pending = 0;
    const auto start_values = [&] {
        const HudValue v = hud_value_lookup(s, slot.shown_key);
        // A value that can't be looked up counts as 99999, which the cap then cuts down: a cap of
        // 100 shows 100. Target is set equal to shown so that a fresh meter doesn't begin by
        // counting. Negative values pass through here, while meter_count_step aims no lower than 0
        // before the cap, so such a meter counts up.
        slot.shown = std::min(slot.cap, v.found ? v.value : 99999);
        slot.target = slot.shown;
    };
    switch (slot.shown_key.kind) {
    case meter_kind::kHealth:
        slot.timer = 210;
        slot.icon_dx = 32;
        slot.icon_dy = 0;
        start_values();
        s.pulse = HudPulse{};
        break;
    case meter_kind::kBolts:
        slot.timer = 150;
        start_values();
        s.bolt_phase = 0;
        break;
    case meter_kind::kItemAmmo:
        slot.timer = 150;
        start_values();
        break;
    case meter_kind::kBanner:
        slot.timer = 40;
        slot.icon_dx = slot.icon_dy = 0;
        start_values();
        break;
    case meter_kind::kTankBackground:
    case meter_kind::kTank:
        slot.timer = 210;
        slot.icon_dx = slot.icon_dy = 0;
        start_values();
        meter_seed_bubbles(s);
        break;
    case meter_kind::kCounter: {
        slot.timer = 150;
        start_values();
        // The box is sized for the cap, not the current value, so it doesn't change while
        // counting. A cap of 100 has two digits beyond the first: 14 * 2 + 46 = 74 wide, or 12 * 2
        // + 44 = 68 high in the side slots 3 and 4, which grow downwards.
        const int32_t d = meter_digit_count(slot.cap) - 1;
        if (n == 3 || n == 4) {
            slot.width = 32;
            slot.height = 12 * d + 44;
        } else {
            slot.width = 14 * d + 46;
            slot.height = 32;
        }
        break;
    }
    case meter_kind::kRacePanel:
    case meter_kind::kRaceTime:
        slot.timer = 210;
        slot.icon_dx = slot.icon_dy = 0;
        // The race kinds read no start value, so shown and target keep what the slot held before.
        slot.width = slot.height = 128;
        break;
    case meter_kind::kColumn:
    case meter_kind::kBoltAlert:
    case meter_kind::kPilotBar:
    case meter_kind::kSegmentedBar:
    case meter_kind::kTrickPanel:
        slot.timer = 210;
        slot.icon_dx = slot.icon_dy = 0;
        start_values();
        break;
    default:
        break;
    }
}

MeterAnchor meter_anchor(size_t slot) {
    switch (slot) {
    case 0: return {20, 15, MeterSide::kLeft, false};
    case 1: return {256, 32, MeterSide::kCentre, false};
    case 2: return {492, 15, MeterSide::kRight, false};
    case 3: return {20, 208, MeterSide::kLeft, true};
    case 4: return {492, 208, MeterSide::kRight, true};
    case 5: return {20, 376, MeterSide::kLeft, false};
    case 6: return {256, 376, MeterSide::kCentre, false};
    case 7: return {492, 376, MeterSide::kRight, false};
    case 8:
    case 9:
    case 10:
    // Slots 8 to 11 share one base point, so meters shown in several of them at once are placed on
    // the same spot.
    case 11: return {492, 208, MeterSide::kRight, false};
    case kBannerSlotIndex: return {142, 50, MeterSide::kCentre, true};
    default: fatal("index out of bounds: the len is {} but the index is {}", kHudSlots, slot);
    }
}

int32_t meter_anchor_x(const HudState& s, size_t slot) {
    const MeterAnchor a = meter_anchor(slot);
    if (a.horizontal == MeterSide::kLeft) return strict_sub(a.x, s.side_inset);
    if (a.horizontal == MeterSide::kRight) return strict_add(a.x, s.side_inset);
    return a.x;
}

// Starts from the inset base point, moves the box so that the anchored edge or centre lies on it,
// then adds the slide. With no inset, a 74-wide box in slot 2 rests at x = 492 - 74 = 418.
MeterPoint meter_position(const HudState& s, size_t n) {
    const MeterSlot& slot = at(s.slots, n);
    const MeterAnchor a = meter_anchor(n);
    int32_t x = meter_anchor_x(s, n);
    if (a.horizontal == MeterSide::kRight) x = strict_sub(x, slot.width);
    if (a.horizontal == MeterSide::kCentre) x = strict_sub(x, slot.width >> 1);
    int32_t y = a.y;
    if (a.centred_vertically) y = strict_sub(y, slot.height / 2);
    const auto& curve = slot.timer != 0 ? kMeterSlideOvershoot : kMeterSlideEase;
    // Show runs from -6 to 30 but the curves have 24 entries: from -6 to 0 the meter stays fully
    // out, and from 23 on it stays at rest.
    const float f = at(curve, static_cast<size_t>(std::clamp(slot.show, 0, 23)));
    const auto slide = [f](int32_t size, int32_t margin) {
        // The margin carries the box past its base point and off the edge. In slot 3 without an
        // inset, a 32-wide box at factor 1 moves by 32 + 20 = 52, from x = 20 to -32, so its right
        // side just touches the canvas edge.
        return saturating_cast<int32_t>(static_cast<float>(strict_add(size, margin)) * f + 0.5f);
    };
    // Each group slides along its own axis: 0 to 2 and 8 to 11 come from above, 5 to 7 from below,
    // 3 from the left and 4 from the right. Slot 12 matches no branch and stays in place, leaving
    // its appearance to the fades.
    if (n <= 2 || (n >= 8 && n <= 11)) y = strict_sub(y, slide(slot.height, 52));
    else if (n >= 5 && n <= 7) y = strict_add(y, slide(slot.height, 52));
    else if (n == 3) x = strict_sub(x, slide(slot.width, 20));
    else if (n == 4) x = strict_add(x, slide(slot.width, 20));
    return {x, y};
}

// The content begins to fade in only after the box is complete, so a full opening takes 16 calls.
// meter_close undoes the two in reverse order.
void meter_open(MeterSlot& slot) {
    if (slot.fade_box < 8) ++slot.fade_box;
    else if (slot.fade_content < 8) ++slot.fade_content;
}

void meter_close(MeterSlot& slot) {
    // Holding show at 1 keeps meter_timer_step, which lowers it by one a call, from reaching -6
    // and starting a pending request in the middle of the fade. Only when both fades are 0 does
    // the last branch set -6.
    slot.show = 1;
    if (slot.fade_content > 0) --slot.fade_content;
    else if (slot.fade_box > 0) --slot.fade_box;
    else slot.show = -6;
}

void meter_close_keep(MeterSlot& slot) {
    // With both fades at 0, meter_close would force show to -6; returning here leaves show to the
    // timer step.
    if (slot.fade_content == 0 && slot.fade_box == 0) return;
    meter_close(slot);
}

void meter_count_step(HudState& s, size_t n) {
    MeterSlot& slot = at(s.slots, n);
    const HudValue v = hud_value_lookup(s, slot.shown_key);
    // When the lookup finds nothing, the previous target stays and the count continues towards it.
    if (v.found) slot.target = std::min(slot.cap, std::max(v.value, 0));
    if (slot.target != slot.shown) {
        // Renewed on every call while the numbers differ, so the meter can't time out in the
        // middle of a count. Counting itself waits until show is past 23, when the slide has
        // finished.
        slot.timer = 180;
        if (slot.show > 23) {
            // In 64 bits: a shown value seeded from a very negative game value
            // is more than 2^31 away from its target.
            const int64_t gap = int64_t{slot.target} - int64_t{slot.shown};
            const int64_t diff = gap < 0 ? -gap : gap;
            const int64_t by_root =
                saturating_cast<int64_t>(host::sqrt_f32(static_cast<float>(diff) / 25.0f) * 5.0f);
            // The root term is about the square root of the gap and wins below 25; above that a
            // fifth of the gap wins, up to 121. The step is in half units: a gap of 100 gives 20,
            // so shown moves by 10 when carry was 0.
            const int64_t step = std::clamp<int64_t>(std::max(diff / 5, by_root), 1, 121);
            slot.carry = wrapping_cast<uint8_t>(slot.carry + step);
            // Carry gathers half units so that small gaps close slowly. With a gap of 1 and carry
            // 0 it goes 1, 2, 3, and only the third call moves shown by 1, leaving 1 behind for
            // the next count.
            if (slot.carry > 2) {
                const int32_t by = slot.carry / 2;
                slot.shown = gap > 0 ? strict_add(slot.shown, by) : strict_sub(slot.shown, by);
                slot.carry &= 1;
            }
        }
        meter_open(slot);
    } else if (slot.timer < 5) {
        meter_close_keep(slot);
    } else {
        meter_open(slot);
    }
}

void meter_timer_step(HudState& s, size_t n) {
    MeterSlot& slot = at(s.slots, n);
    bool rise = true;
    if ((slot.flags & meter_flag::kHold) != 0 || s.hold_all != 0) {
        // A held timer counts down to 9 and stays there, and one already at 0 is lifted to 9. That
        // keeps show rising and stays above the limit of 5 below which meter_count_step closes the
        // meter.
        slot.timer = slot.timer < 11 ? 9 : slot.timer - 1;
    } else {
        if (slot.timer > 0) --slot.timer;
        if (slot.timer <= 0) {
            if (slot.show > -6) --slot.show;
            rise = false;
        }
    }
    if (rise && slot.show < 30) ++slot.show;
    // Tested after show has moved, so the request starts in the same call that takes the old meter
    // fully out.
    if (slot.show == -6 && slot.pending != 0) meter_start(s, n);
}

void meter_seed_bubbles(HudState& s) {
    for (size_t i = 0; i < kHudBubbles; ++i) {
        const float m = i < 10 ? 6.0f : i < 20 ? 4.5f : 3.0f;
        HudBubble& b = at(s.bubbles, i);
        b.x = rand_float_host(s.bubble_seed, m - 17.0f, 17.0f - m);
        // Spreads the bubbles over six equal bands by index, so they don't bunch up vertically.
        // For m = 6 a band is 220 / 6, about 36.7 high, and index 0 starts at -110.
        const float band = (232.0f - 2.0f * m) / 6.0f;
        const float y0 = static_cast<float>(i % 6) * band + (m - 116.0f);
        b.y = rand_float_host(s.bubble_seed, y0, y0 + band);
        // Each draw has its own statement because they all advance the same seed and C++ leaves
        // the order of operands in a sum open. Adding three draws favours slow speeds, with vx
        // within 1.2 and vy within 1.8 either way.
        const float ra = rand_float_host(s.bubble_seed, -0.4f, 0.4f);
        const float rb = rand_float_host(s.bubble_seed, -0.6f, 0.6f);
        const float rc = rand_float_host(s.bubble_seed, -0.4f, 0.4f);
        const float rd = rand_float_host(s.bubble_seed, -0.6f, 0.6f);
        const float re = rand_float_host(s.bubble_seed, -0.4f, 0.4f);
        const float rg = rand_float_host(s.bubble_seed, -0.6f, 0.6f);
        b.vx = re + (rc + ra);
        b.vy = rg + (rd + rb);
    }
}

void meter_move_bubbles(HudState& s) {
    const auto bounce = [](float& p, float& v, float bound) {
        p += v;
        if (p < -bound) {
            p = -bound;
            v = -v;
        } else if (p > bound) {
            p = bound;
            v = -v;
        }
    };
    // Even frames move the even bubbles and odd frames the odd ones, so a given bubble moves every
    // second frame and its velocity is per two frames.
    for (size_t i = s.frame_count % 2; i < kHudBubbles; i += 2) {
        HudBubble& b = at(s.bubbles, i);
        const float bx = i < 10 ? 11.0f : i < 30 ? 12.5f : 14.0f;
        const float by = i < 10 ? 110.0f : i < 30 ? 111.5f : 113.0f;
        bounce(b.x, b.vx, bx);
        bounce(b.y, b.vy, by);
    }
}

}  // namespace qz::game
