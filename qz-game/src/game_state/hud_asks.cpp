/*
 * Turns the item sellers' requests into HUD events, keeps those events in a bounded ring and feeds
 * the whole set of HUD asks into the state digest. At a new frame the requests are converted first
 * and the one-frame lists are emptied after that. The event ring is not emptied with them; it
 * loses entries just by count, from its old end.
 */
#include "qz-game/src/game_state/hud_asks.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kHudRequestItemObtained = 2;

void digest_fields(Digest& d, const HudCommand& c) {
    d.add(c.number, c.value, c.id, c.request.key.kind, c.request.key.index, c.request.key.id, c.request.flags,
          c.request.cap, c.request.tag, c.request.slot);
}

}  // namespace

// Each list goes in behind its length, so entries cannot shift from one list to the next and still
// feed the digest the same values.
void digest_fields(Digest& d, const HudAsks& a) {
    d.add(static_cast<uint64_t>(a.events.size()), a.next_event);
    for (const auto& [index, event] : a.events) {
        d.add(index);
        digest_fields(d, event);
    }
    d.add(static_cast<uint64_t>(a.draws.size()));
    for (const HudDrawRequest& r : a.draws) d.add(r.kind, r.colour_count, r.image, r.corners, r.uvs, r.colour, r.additive);
    d.add(static_cast<uint64_t>(a.texts.size()));
    for (const HudTextRequest& t : a.texts) d.add(t.text, t.x, t.y, t.colour, t.max_chars, t.no_centring, t.font);
    d.add(static_cast<uint64_t>(a.sprites.size()), a.sprites_frame);
    for (const HudWorldSprite& s : a.sprites) d.add(s.world, s.point, s.size, s.angle, s.image, s.colour);
    d.add(static_cast<uint64_t>(a.quads.size()), a.quads_frame);
    for (const HudWorldQuad& q : a.quads) d.add(q.uvs, q.point, q.size, q.image, q.colour);
    const HudOverlay& b = a.block;
    d.add(b.has_caption, b.caption, b.progress, b.half_width, b.half_height, b.centre_x, b.centre_y, b.work_width,
          b.work_height, b.enable, b.mode);
    d.add(a.number.serial, a.number.message, a.number.value, a.hidden.mode, a.hidden.frame);
}

void push_hud_event(HudAsks& asks, const HudCommand& event) {
    // Indices start at 1 and rise by one per push: after 65 pushes the ring holds 2 to 65 and
    // next_event is 66.
    asks.events.emplace_back(asks.next_event, event);
    asks.next_event = wrapping_add(asks.next_event, uint64_t{1});
    while (asks.events.size() > kHudEventsKept) asks.events.pop_front();
}

HudCommand hud_item_obtained_event(uint8_t item, int32_t limit) {
    HudCommand c;
    c.number = hud_command::kRequest;
    c.request = hud_requests::held_item(item, limit);
    return c;
}

void hud_asks_new_frame(GameState& g) {
    const std::vector<PriceRecord>& prices = g.level_tables->price_table;
    for (const HudRequest& r : g.sellers.hud_requests) {
        // The range is checked before the cast to a byte, since 256 would become item 0. Requests
        // skipped here are dropped by the clear below.
        if (r.kind != kHudRequestItemObtained || r.value > 0xFF) continue;
        const uint8_t item = static_cast<uint8_t>(r.value);
        // An item past the end of the price table gets limit 0.
        const int32_t limit = item < prices.size() ? int32_t{at(prices, item).ammo_limit()} : 0;
        push_hud_event(g.hud_asks, hud_item_obtained_event(item, limit));
    }
    g.sellers.hud_requests.clear();
    g.hud_asks.draws.clear();
    g.hud_asks.texts.clear();
    g.hud_asks.sprites.clear();
    g.hud_asks.quads.clear();
    g.countdown_texts.clear();
}

}  // namespace qz::game
