// The HUD's frame: once per rendered frame the game-side HUD runs for the
// game ticks that passed (at most 60 caught up), and everything drawn over
// the game (the HUD's items, the sprites, draw requests and texts game
// objects leave, the debug overlay, the memory-card icon) becomes HUD
// primitives; the meshes whose inputs changed are built again. Beside it the
// palettised images that draw requests name are copied into their atlas
// slots.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/hud_asks.hpp"
#include "qz-game/src/hud/hud_state.hpp"
#include "qz-game/src/memcard/busy_icons.hpp"

namespace qz::game {
struct HudQuad;
}

namespace qz::engine {

// The Update set of the HUD build's chain: the game-side state, the build,
// the request images. Menu primitives run before it.
inline constexpr platform::SetLabel kHudBuildSet{"HudBuild"};

namespace gameplay {
struct Play;
}

// What game objects ask the HUD to draw, as the game state keeps it.
using game::HudDrawRequest;
using game::HudQuadPoints;
using game::HudTextRequest;
using game::HudWorldQuad;
using game::HudWorldSprite;

// A palettised picture that draw requests of kind 2 name by index.
struct HudIndexedImage {
    std::vector<uint8_t> indices;  // a byte a pixel, rows of `width`; may be short
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> palette;  // RGBA words in the console's palette order; may be short
};

// What the HUD reads of the game's requests in a frame: the HUD event queue
// with the running index of each event, the frame's draw and text requests
// (the boxes drawn before the texts), the two world-sprite lists with the
// frames they were made in, the HUD block, the numbered message request and
// the HUD-hidden request.
struct HudGameRequests {
    std::vector<std::pair<uint64_t, game::HudCommand>> events;
    std::vector<HudDrawRequest> draws;
    std::vector<game::hud_item::Rect> boxes;
    std::vector<HudTextRequest> texts;
    std::vector<HudWorldSprite> sprites;
    uint64_t sprites_frame = 0;
    std::vector<HudWorldQuad> quads;
    uint64_t quads_frame = 0;
    std::optional<game::HudOverlay> block;
    int32_t number_serial = 0;
    uint32_t number_message = 0;
    int32_t number_value = 0;
    uint32_t hidden_mode = 0;
    uint64_t hidden_frame = 0;
    std::map<uint64_t, HudIndexedImage> images;
};

// Where the HUD reads the game's requests.
class HudGameSource {
public:
    virtual ~HudGameSource() = default;
    virtual const HudGameRequests& hud_requests(const gameplay::Play& play) = 0;
};

// A quad of the game state's HUD quads as a draw request: textured by its
// texture index (a slot of the HUD's texture table), drawn additively in
// mode 1, its corners, texture corners and colour as they are.
HudDrawRequest hud_quad_request(const game::HudQuad& quad);

// A countdown text of the game state (40 bytes: eight characters, the box's
// top, bottom, left and right, its alpha, the text's x and y and its colour)
// as its box and its text, centred on x in the ordinary HUD font; none for a
// shorter record.
struct HudCountdownText {
    game::hud_item::Rect box;
    HudTextRequest text;
};
std::optional<HudCountdownText> hud_countdown_text(std::span<const uint8_t> record);

// The game state's requests as they stand after the last tick: its HUD
// events, draw and text requests, sprite lists, HUD block, numbered message
// and hidden request, with its HUD quads as draw requests and its countdown
// texts as boxes and texts.
class GameStateHudSource final : public HudGameSource {
public:
    const HudGameRequests& hud_requests(const gameplay::Play& play) override;

private:
    HudGameRequests made_;
};

// The frame build's own part of the HUD's runtime: what it keeps between
// frames. The per-level part goes back to its start at each level start;
// the feed's serials are seen across levels.
struct HudFrameRuntime {
    std::optional<uint64_t> event_cursor;
    std::vector<game::HudCommand> pending;
    uint64_t last_tick = 0;
    game::HudFrameInput input = game::hud_substate_init();
    std::map<uint64_t, uint8_t> upload_cache;
    // The game's two message serials (none: not seen yet at this level) and
    // the feed's restart, reload and game serials.
    std::optional<int32_t> number_serial, message_serial;
    int32_t restart_serial = 0, reload_serial = 0, game_serial = 0;
    uint64_t ticks_stepped = 0;
    std::shared_ptr<HudGameSource> game = std::make_shared<GameStateHudSource>();
};

// The image index of frame n of HUD sequence `id`: the table's records are
// searched up to the first whose id is -1 or `id` (else the last is taken);
// first + n when that record's id is not -1, n < count and first + n >= 1,
// else 0.
int32_t hud_sequence_frame(std::span<const game::HudSequence> table, int16_t id, int32_t n);

// The HUD frame number of a HUD tick: the game's frame counter less the
// ticks still ahead of this one, at least 0.
uint64_t hud_tick_frame(uint64_t game_frame, uint64_t now, uint64_t last);

// The first HUD tick to run this frame and the ticks to run: at most 60 are
// caught up, none while `held`.
struct HudTickRange {
    uint64_t first_last = 0;  // the last HUD tick before the first one runs
    uint64_t count = 0;
};
HudTickRange hud_tick_range(uint64_t last, uint64_t now, bool held);

// The projected screen point of a world point in the camera's view, none
// behind the camera: (256, 208) plus the view offset over the depth, scaled
// by 256 / f across and 208 / (0.775 f) down.
std::optional<std::array<float, 2>> hud_project_point(const game::CameraOutput& view, float factor,
                                                      const std::array<float, 3>& point);

// The two world-sprite lists as HUD primitives (table B), each used only in
// the frame after it was made; none while the hero's state is 114.
std::vector<HudPrim> project_world_sprites(const gameplay::Play& play, const HudGameRequests& requests);

// A draw request's primitive: its corners in 1/16 pixel as an override, in
// whole pixels on the primitive; integer UVs; the list's scissor.
void push_draw_request_prim(HudPrimList& list, uint64_t kind, uint64_t image, const HudQuadPoints& corners,
                            const HudQuadPoints& uvs, uint32_t colour, uint8_t additive);

// The memory-card icon's two items as primitives: the card picture (kind 2
// item) by its image size, the turning square (kind 0) with its own corners.
void push_memcard_busy_prims(HudPrimList& list, const game::MemcardBusyIcons& icons);

// A palettised picture into the atlas's slot: an index below `colours`
// takes palette entry (index with bits 3 and 4 exchanged), any other
// 0x80000000; only the rows and pixels both the picture and the slot hold,
// and the palette entries it has.
void copy_request_image(std::vector<uint8_t>& atlas, uint32_t atlas_width, const HudIndexedImage& image,
                        uint8_t colours, const HudRect& slot);

// Update, the HUD build's chain: the whole frame of the HUD, in its fifteen
// steps (see the source).
void hud_build_system(platform::World& world);
// Update, after the build: the palettised images of the frame's draw
// requests into their atlas slots.
void upload_request_images(platform::World& world);
// LevelStartup: the build's per-level part back to its start.
void hud_frame_level_start_system(platform::World& world);

}  // namespace qz::engine
