// What the game asks of the HUD, kept in the game state for the HUD to read
// after each tick: the HUD event ring with its running index, the frame's
// draw and text requests, the two world-sprite lists with the frames they
// were made in, the 48-byte HUD block, the numbered message request and the
// HUD-hidden request.
//
// The lists of one frame (the draw, text and sprite lists here, the game
// state's countdown texts) are emptied when the next moby run starts, so the
// HUD draws what the last tick asked for, for as many frames as it renders
// before the next tick; the trespasser lock's HUD quads are emptied by the
// deferred-call drain that draws them again. The event ring keeps the last
// kHudEventsKept events: the HUD takes those after the last index it saw.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hud/hud_state.hpp"

namespace qz::game {

struct GameState;

using HudQuadPoints = std::array<std::array<float, 2>, 4>;  // top-left, top-right, bottom-left, bottom-right

// A quad a game object asks the HUD to draw this frame.
struct HudDrawRequest {
    uint8_t kind = 0;          // 0 flat, any other textured; 2 a palettised image to upload
    uint8_t colour_count = 0;  // of the palettised image
    uint64_t image = 0;
    HudQuadPoints corners{};
    HudQuadPoints uvs{};
    uint32_t colour = 0;
    uint8_t additive = 0;
    friend bool operator==(const HudDrawRequest&, const HudDrawRequest&) = default;
};

// A text line a game object asks the HUD to draw this frame.
struct HudTextRequest {
    std::vector<uint8_t> text;
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
    uint32_t max_chars = 0xFFFFFFFF;
    uint8_t no_centring = 0;
    uint8_t font = 0;
    friend bool operator==(const HudTextRequest&, const HudTextRequest&) = default;
};

// A turned sprite of the world-sprite list: at a world point when `world`
// is set, else at the screen's centre.
struct HudWorldSprite {
    uint8_t world = 0;
    std::array<float, 3> point{};
    float size = 0;
    float angle = 0;
    uint64_t image = 0;
    uint32_t colour = 0;
    friend bool operator==(const HudWorldSprite&, const HudWorldSprite&) = default;
};

// An upright square of the world-quad list, half-side `size`, with its own
// texture corners.
struct HudWorldQuad {
    HudQuadPoints uvs{};
    std::array<float, 3> point{};
    float size = 0;
    uint16_t image = 0;
    uint32_t colour = 0;
    friend bool operator==(const HudWorldQuad&, const HudWorldQuad&) = default;
};

// A numbered message: a new serial shows message `message` with its "%d"
// replaced by `value`.
struct HudNumberMessage {
    int32_t serial = 0;
    uint32_t message = 0;
    int32_t value = 0;
    friend bool operator==(const HudNumberMessage&, const HudNumberMessage&) = default;
};

// The HUD hidden for one frame: mode 1 made in frame `frame` hides the
// HUD's items in the frame after it.
struct HudHiddenRequest {
    uint32_t mode = 0;
    uint64_t frame = 0;
    friend bool operator==(const HudHiddenRequest&, const HudHiddenRequest&) = default;
};

inline constexpr size_t kHudEventsKept = 64;

struct HudAsks {
    std::deque<std::pair<uint64_t, HudCommand>> events;  // (running index, event), oldest first
    uint64_t next_event = 1;
    std::vector<HudDrawRequest> draws;
    std::vector<HudTextRequest> texts;
    std::vector<HudWorldSprite> sprites;
    uint64_t sprites_frame = 0;
    std::vector<HudWorldQuad> quads;
    uint64_t quads_frame = 0;
    HudOverlay block;
    HudNumberMessage number;
    HudHiddenRequest hidden;
    friend bool operator==(const HudAsks&, const HudAsks&) = default;
};

void digest_fields(Digest& d, const HudAsks& asks);

// Appends the event under the next running index; the oldest beyond
// kHudEventsKept is dropped.
void push_hud_event(HudAsks& asks, const HudCommand& event);

// The HUD event of an item obtained: the held-item meter of the item (slot
// 0, the item's icon, its count up to its ammunition limit), which stays
// until the HUD's own held item or another request takes the slot.
HudCommand hud_item_obtained_event(uint8_t item, int32_t limit);

// At the start of a moby run: the item sellers' HUD requests of the last
// run become HUD events (an item obtained: its meter, its limit from the
// level's price table), and the last frame's draw, text, sprite and
// countdown lists are emptied.
void hud_asks_new_frame(GameState& game);

}  // namespace qz::game
