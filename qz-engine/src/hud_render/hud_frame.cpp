/*
 * Turns what the game, its feed, the menus and the cut-scene overlay ask of the HUD into one
 * frame's primitives, and rebuilds the meshes made from them. hud_build_system drives this: it
 * steps the HUD state by the ticks the clock has moved, appends primitives to the scene's main
 * list in a fixed order, then compares the mesh inputs with their caches. HudFrameRuntime carries
 * cursors, serials and waiting commands from frame to frame; the level-start system resets part of
 * them. upload_request_images separately copies indexed pictures into the atlas places that draw
 * requests name.
 */
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"

#include <algorithm>

#include "platform/src/render_target.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/debug_hud/debug_hud.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/text_render/text_render.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::engine {

using platform::World;

namespace {

// Row id looked up in the HUD's sequence table for the memory-card icon; its frames 0 and 1 both
// go to memcard_busy_icons.
constexpr int16_t kHudBusySequence = 30045;
constexpr uint32_t kHudMostTicksCaughtUp = 60;

// Half away from zero, as the game's rounding does.
float hud_frame_round(float x) {
    // Truncation leaves a rest with the sign of x, so both directions need their own test: -2.5
    // splits into -2 and -0.5 and gives -3, while 2.4 keeps 2.
    const float whole = game::host::trunc_f32(x);
    const float rest = x - whole;
    if (rest >= 0.5f) return whole + 1.0f;
    if (rest <= -0.5f) return whole - 1.0f;
    return whole;
}

// Saturating, because a point projected from very near the eye plane can land far outside the
// int32 range, where a plain conversion would be undefined.
int32_t hud_frame_round_i32(float x) { return game::saturating_cast<int32_t>(hud_frame_round(x)); }

HudPrim hud_frame_prim(uint64_t kind, uint64_t index, const HudCorners& corners, const HudCorners& uvs,
                       const std::array<int32_t, 4>& scissor, uint32_t colour) {
    HudPrim p;
    p.kind = kind;
    p.index = index;
    p.corners = corners;
    p.uvs = uvs;
    p.scissor = scissor;
    p.colour = colour;
    return p;
}

// Left, right, top and bottom, all inclusive: the whole 512 x 416 HUD picture, whose centre (256,
// 208) the projection below also uses.
constexpr std::array<int32_t, 4> kHudFullScissor{0, 511, 0, 415};

// The game's mode tag as the HUD reads it.
void hud_frame_apply_mode(game::HudFrameInput& in, const gameplay::HudFeedMode& mode) {
    // Tags 0 and 2 pass through and clear the item and cap, so values of an earlier mode do not
    // linger. Any other tag is read as mode 1, which takes both from the feed.
    if (mode.tag == 0 || mode.tag == 2) {
        in.select_mode = mode.tag;
        in.select_item = 0;
        in.select_cap = 0;
        return;
    }
    in.select_mode = 1;
    in.select_item = int32_t{mode.item};
    in.select_cap = mode.value;
}

}  // namespace

// The first row with the wanted id or with id -1 wins, so a -1 row ends the search and yields 0. A
// table with neither falls back on its last row, whatever its id.
int32_t hud_sequence_frame(std::span<const game::HudSequence> table, int16_t id, int32_t n) {
    if (table.empty()) return 0;
    const game::HudSequence* hit = &table.back();
    for (const game::HudSequence& r : table)
        if (r.id == -1 || r.id == id) {
            hit = &r;
            break;
        }
    if (hit->id == -1) return 0;
    const int32_t count = int32_t{static_cast<int16_t>(hit->count)};
    // The start number is 32 bits wide, split over two fields: first = 5 with spare = 1 means
    // 65541. With start 5 and count 2, n = 1 gives 6 and n = 2 gives 0; a sum that overflows or
    // falls below 1 also gives 0.
    const int32_t first = static_cast<int32_t>(uint32_t{hit->first} | (uint32_t{hit->spare} << 16));
    const std::optional<int32_t> frame = game::checked_add(first, n);
    if (n < count && frame && *frame >= 1) return *frame;
    return 0;
}

// Steps the game's frame number back by as many ticks as `last` lies behind `now`: frame 100 with
// now 50 and last 48 gives 98. It stops at 0 early in a level, where the subtraction would wrap.
uint64_t hud_tick_frame(uint64_t game_frame, uint64_t now, uint64_t last) {
    const uint64_t ahead = now - last;
    return game_frame > ahead ? game_frame - ahead : 0;
}

// A held HUD moves its counter along with the clock, so the ticks passed meanwhile are not
// replayed on release. After a long gap the oldest ticks are dropped: last 100 and now 200 start
// at 140 and run 60. A clock behind the counter runs none and leaves the counter as it is.
HudTickRange hud_tick_range(uint64_t last, uint64_t now, bool held) {
    if (held) return {now, 0};
    if (last < now && now - last > kHudMostTicksCaughtUp) last = now - kHudMostTicksCaughtUp;
    return {last, last < now ? now - last : 0};
}

// Row 0 of the view measures depth, row 1 the way to the right and row 2 the way up. With factor
// 1, a point at depth 2, 1 to the right and 0.775 up lands at (384, 104): x is 256 + 0.5 x 256, y
// is 208 - 0.3875 x 208 / 0.775.
std::optional<std::array<float, 2>> hud_project_point(const game::CameraOutput& view, float factor,
                                                      const std::array<float, 3>& point) {
    const float d[3] = {point[0] - view.eye[0].to_host(), point[1] - view.eye[1].to_host(),
                        point[2] - view.eye[2].to_host()};
    const auto along = [&](const formats::Ps2Vec& row) {
        return d[0] * row.x.to_host() + d[1] * row.y.to_host() + d[2] * row.z.to_host();
    };
    const float depth = along(view.rows[0]);
    // Written as a negation so that a NaN depth is refused along with points at or behind the eye,
    // before the division by depth.
    if (!(depth > 0.0f)) return std::nullopt;
    const float across = along(view.rows[1]), up = along(view.rows[2]);
    const float sx = 256.0f / factor, sy = 208.0f / (0.775f * factor);
    return std::array<float, 2>{256.0f + across / depth * sx, 208.0f - up / depth * sy};
}

std::vector<HudPrim> project_world_sprites(const gameplay::Play& play, const HudGameRequests& requests) {
    std::vector<HudPrim> out;
    if (play.game.tick.hero.state == 114) return out;
    const game::CameraOutput& view = play.game.tick.camera.view;
    const float factor = play.game.game.hud_projection_factor.to_host();
    const uint64_t frame = play.game.tick.frame;
    // The list counts only when stamped with the frame just before the current one. A list nobody
    // refreshed therefore disappears after one frame instead of being drawn again at old
    // positions.
    if (requests.sprites_frame + 1 == frame) {
        for (const HudWorldSprite& e : requests.sprites) {
            // A sprite whose `world` is 0 stays at the screen centre and its point is not read;
            // the others are dropped when they do not project.
            std::array<float, 2> at{256.0f, 208.0f};
            if (e.world != 0) {
                const auto p = hud_project_point(view, factor, e.point);
                if (!p) continue;
                at = *p;
            }
            // Size 1 makes a square 40 pixels wide, 20 to either side of its point. The corners
            // are turned about that point before rounding, and run top-left, top-right,
            // bottom-left, bottom-right, the order the texel corners must share.
            const float half = e.size * 40.0f * 0.5f;
            const float c = game::host::cos_f32(e.angle), s = game::host::sin_f32(e.angle);
            constexpr std::array<std::array<float, 2>, 4> kUnit{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
            HudCorners corners{};
            for (size_t k = 0; k < 4; ++k) {
                const float x = kUnit[k][0] * half, y = kUnit[k][1] * half;
                corners[k] = {hud_frame_round_i32(at[0] + (x * c - y * s)), hud_frame_round_i32(at[1] + (x * s + y * c))};
            }
            out.push_back(hud_frame_prim(static_cast<uint64_t>(HudPrimKind::Slot), e.image, corners,
                                         {{{1, 1}, {63, 1}, {1, 63}, {63, 63}}}, kHudFullScissor, e.colour));
        }
    }
    if (requests.quads_frame + 1 == frame) {
        for (const HudWorldQuad& e : requests.quads) {
            const auto p = hud_project_point(view, factor, e.point);
            if (!p) continue;
            // Here the size is already half the width in pixels, without the sprites' factor of
            // 40: size 10 at x = 256 spans 246 to 266. These quads are not rotated, and bring
            // their own texel corners.
            const int32_t l = hud_frame_round_i32((*p)[0] - e.size), r = hud_frame_round_i32((*p)[0] + e.size);
            const int32_t t = hud_frame_round_i32((*p)[1] - e.size), b = hud_frame_round_i32((*p)[1] + e.size);
            HudCorners uvs{};
            for (size_t k = 0; k < 4; ++k)
                uvs[k] = {game::saturating_cast<int32_t>(e.uvs[k][0]), game::saturating_cast<int32_t>(e.uvs[k][1])};
            out.push_back(hud_frame_prim(static_cast<uint64_t>(HudPrimKind::Slot), e.image,
                                         {{{l, t}, {r, t}, {l, b}, {r, b}}}, uvs, kHudFullScissor, e.colour));
        }
    }
    return out;
}

// Stores the corners twice: in sixteenths of a pixel in an override, and as whole pixels in the
// primitive itself. An x of 10.3 becomes 165 sixteenths and then 10; the shift rounds down, so
// -0.5 becomes -8 and then -1.
void push_draw_request_prim(HudPrimList& list, uint64_t kind, uint64_t image, const HudQuadPoints& corners,
                            const HudQuadPoints& uvs, uint32_t colour, uint8_t additive) {
    // Taken before the push, this is the place the new primitive will have. The override and the
    // additive entry refer to it by that number, so nothing may be added to prims in between.
    const uint64_t index = list.prims.size();
    if (additive != 0) list.additive.push_back(index);
    HudOverride o;
    o.prim = index;
    HudCorners whole{}, texels{};
    for (size_t k = 0; k < 4; ++k) {
        o.corners[k] = {hud_frame_round_i32(corners[k][0] * 16.0f), hud_frame_round_i32(corners[k][1] * 16.0f)};
        whole[k] = {o.corners[k][0] >> 4, o.corners[k][1] >> 4};
        texels[k] = {game::saturating_cast<int32_t>(uvs[k][0]), game::saturating_cast<int32_t>(uvs[k][1])};
    }
    list.overrides.push_back(o);
    list.prims.push_back(hud_frame_prim(kind, image, whole, texels, list.scissor, colour));
}

// The kind comes out as 0 or 1, so a quad never asks for a picture copy: upload_request_images
// acts on kind 2 alone.
HudDrawRequest hud_quad_request(const game::HudQuad& quad) {
    HudDrawRequest r;
    r.kind = quad.kind == 0 ? 0 : 1;
    r.image = quad.texture;
    r.corners = quad.corners;
    r.uvs = quad.uv;
    r.colour = quad.colour;
    r.additive = quad.mode == 1 ? 1 : 0;
    return r;
}

// Reads a packed little-endian record: 8 bytes of text, then 32-bit words for the box at 8 to 24,
// the text position at 28 and 32, and the colour at 36. A record under 40 bytes gives none and
// bytes past 40 are ignored. All 8 text bytes are taken, zeros included.
std::optional<HudCountdownText> hud_countdown_text(std::span<const uint8_t> record) {
    constexpr size_t kTextBytes = 8, kRecordBytes = 40;
    if (record.size() < kRecordBytes) return std::nullopt;
    const auto word = [&](size_t at) {
        return static_cast<int32_t>(uint32_t{record[at]} | uint32_t{record[at + 1]} << 8 |
                                    uint32_t{record[at + 2]} << 16 | uint32_t{record[at + 3]} << 24);
    };
    HudCountdownText out;
    out.box = {word(8), word(12), word(16), word(20), word(24)};
    out.text.text.assign(record.begin(), record.begin() + kTextBytes);
    out.text.x = word(28);
    out.text.y = word(32);
    out.text.colour = static_cast<uint32_t>(word(36));
    out.text.font = static_cast<uint8_t>(game::kHudFontA);
    return out;
}

// Refills one kept object and returns a reference to it, so the result holds only until the next
// call. Both the frame build and the picture upload call this, and neither keeps the reference
// past its own run.
const HudGameRequests& GameStateHudSource::hud_requests(const gameplay::Play& play) {
    const game::GameState& g = play.game.game;
    const game::HudAsks& asks = g.hud_asks;
    HudGameRequests& r = made_;
    r.events.assign(asks.events.begin(), asks.events.end());
    r.draws.assign(asks.draws.begin(), asks.draws.end());
    // The quads follow the asked draws in the same list; the countdown texts below likewise follow
    // the asked texts. Those vectors are assigned afresh first, while boxes is only appended to
    // and so needs its own clear.
    for (const game::HudQuad& q : g.hud_quads) r.draws.push_back(hud_quad_request(q));
    r.texts.assign(asks.texts.begin(), asks.texts.end());
    r.boxes.clear();
    for (const std::vector<uint8_t>& record : g.countdown_texts) {
        std::optional<HudCountdownText> countdown = hud_countdown_text(record);
        if (!countdown) continue;
        r.boxes.push_back(countdown->box);
        r.texts.push_back(std::move(countdown->text));
    }
    r.sprites = asks.sprites;
    r.sprites_frame = asks.sprites_frame;
    r.quads = asks.quads;
    r.quads_frame = asks.quads_frame;
    r.block = asks.block;
    r.number_serial = asks.number.serial;
    r.number_message = asks.number.message;
    r.number_value = asks.number.value;
    r.hidden_mode = asks.hidden.mode;
    r.hidden_frame = asks.hidden.frame;
    return r;
}

// The card is drawn only when the icons hold a sprite for it; the arrows are pushed in any case
// and come after it. A frame number outside the size table gets size 0 x 0, so its texel corners
// all fall on one point.
void push_memcard_busy_prims(HudPrimList& list, const game::MemcardBusyIcons& icons) {
    if (const auto* card = std::get_if<game::hud_item::Sprite>(&icons.card)) {
        const uint64_t image = game::wrapping_cast<uint64_t>(card->frame);
        const HudImageSize size = image < list.image_sizes.size() ? list.image_sizes[image] : HudImageSize{};
        const int32_t w = game::wrapping_cast<int32_t>(size.w), h = game::wrapping_cast<int32_t>(size.h);
        HudCorners uvs{{{0, 0}, {w, 0}, {0, h}, {w, h}}};
        // The screen corners stay put and the texels turn instead. Orientation 1 shows the
        // picture's top-right texel at the top left, a quarter turn anticlockwise; orientation 2
        // shows the bottom-left one there, a quarter turn clockwise.
        if (card->orientation == 1) uvs = {{{w, 0}, {w, h}, {0, 0}, {0, h}}};
        if (card->orientation == 2) uvs = {{{0, h}, {0, 0}, {w, h}, {w, 0}}};
        const int32_t r = game::strict_add(card->x, card->width), b = game::strict_add(card->y, card->height);
        // Alpha goes into the top byte over a fixed mid grey: 128 gives 0x807F7F7F.
        const uint32_t colour = (game::wrapping_cast<uint32_t>(card->alpha) << 24) + 0x7F7F7Fu;
        list.prims.push_back(hud_frame_prim(static_cast<uint64_t>(HudPrimKind::Image), image,
                                            {{{card->x, card->y}, {r, card->y}, {card->x, b}, {r, b}}}, uvs,
                                            kHudFullScissor, colour));
    }
    const game::BusyIconQuad& q = icons.arrows;
    HudPrim p = hud_frame_prim(static_cast<uint64_t>(HudPrimKind::Image), q.image, q.corners, q.uvs, kHudFullScissor,
                               q.colour);
    p.flag_a = q.flag_a;
    p.flag_b = q.flag_b;
    list.prims.push_back(p);
}

// Expands a one-byte-per-texel picture through its palette into the atlas, four bytes a pixel with
// the palette word's low byte first. The copy is cut to the smaller of picture and slot and is not
// scaled; slot pixels beyond the picture keep their contents.
void copy_request_image(std::vector<uint8_t>& atlas, uint32_t atlas_width, const HudIndexedImage& image,
                        uint8_t colours, const HudRect& slot) {
    // Negative origins must be refused here, since the casts to unsigned below would turn them
    // into huge offsets.
    if (slot.x < 0 || slot.y < 0 || slot.w <= 0 || slot.h <= 0) return;
    const uint64_t rows = std::min<uint64_t>(image.height, static_cast<uint64_t>(slot.h));
    const uint64_t cols = std::min<uint64_t>(image.width, static_cast<uint64_t>(slot.w));
    const uint64_t stride = uint64_t{atlas_width} * 4;
    for (uint64_t y = 0; y < rows; ++y) {
        // Only the rows the picture holds whole, and the atlas's own rows.
        const uint64_t from = y * image.width;
        if (from + cols > image.indices.size()) break;
        const uint64_t to_row = (static_cast<uint64_t>(slot.y) + y) * stride;
        for (uint64_t x = 0; x < cols; ++x) {
            const uint64_t at = to_row + (static_cast<uint64_t>(slot.x) + x) * 4;
            if (static_cast<uint64_t>(slot.x) + x >= atlas_width || at + 4 > atlas.size()) break;
            const uint8_t v = image.indices[from + x];
            // Indices at or above `colours`, and those past the palette's end, come out as black
            // with alpha 0x80. The limit is tested on the index as stored, before the bit swap.
            uint32_t rgba = 0x80000000u;
            if (v < colours) {
                // Exchanges bits 3 and 4, because the palette is stored with those blocks of eight
                // swapped: index 9 reads entry 17, 17 reads 9, and 24 stays 24.
                const uint32_t swapped = (v & 0xE7u) | ((v & 0x08u) << 1) | ((v & 0x10u) >> 1);
                if (swapped < image.palette.size()) rgba = image.palette[swapped];
            }
            for (size_t b = 0; b < 4; ++b) atlas[at + b] = static_cast<uint8_t>(rgba >> (8 * b));
        }
    }
}

namespace {

// Steps (2) to (7): the game-side HUD's inputs and its ticks.
void hud_frame_game_steps(World& w, HudFrameRuntime* rt, HudRender* hud, const HudScene* scene, gameplay::Play* play,
                          gameplay::HudFeed* feed, const HudGameRequests& requests, bool ticks_held) {
    // The state must exist; hud_build_system checks that before calling. Scene, play and feed may
    // each be null, and the steps that need them are then skipped.
    game::HudState& s = *hud->state;
    const bool demo = scene != nullptr && scene->switches.demo;
    // (2)
    if (play) {
        // The game's list is not emptied here, so the cursor keeps an event from running twice:
        // with the cursor at 7, events 6, 7 and 8 add only 8. An empty list resets the cursor, so
        // numbering may start low again.
        for (const auto& [index, event] : requests.events)
            if (!rt->event_cursor || index > *rt->event_cursor) rt->pending.push_back(event);
        rt->event_cursor = requests.events.empty() ? std::nullopt : std::optional<uint64_t>(requests.events.back().first);
    }
    // (3)
    if (feed) {
        // The feed's events are taken over and cleared. They wait in `pending` behind the game's
        // own until a tick runs, so commands arriving while the ticks are held are delayed, not
        // lost.
        rt->pending.insert(rt->pending.end(), feed->events.begin(), feed->events.end());
        feed->events.clear();
    }
    // (4) A serial seen for the first time at a level is taken as it stands.
    if (play) {
        const game::GameState& g = play->game.game;
        if (rt->number_serial && *rt->number_serial != requests.number_serial)
            game::hud_show_message_number(s, requests.number_message, requests.number_value);
        rt->number_serial = requests.number_serial;
        if (rt->message_serial && *rt->message_serial != g.message_seq)
            game::hud_show_message(s, game::wrapping_cast<uint32_t>(g.message_id),
                                   game::wrapping_cast<int32_t>(g.message_frames));
        rt->message_serial = g.message_seq;
    }
    // (5)
    if (!demo && play) rt->input = hud_frame_input(*play, w.resource<gameplay::HeldWeapon>());
    if (!demo && feed) hud_frame_apply_mode(rt->input, feed->mode);
    // (6) A level start resets the meters too.
    if (feed) {
        // Serials are compared for difference, not order, so several changes between two builds
        // cause one restart. The same holds for the reload below.
        if (feed->restart_serial != rt->restart_serial) {
            rt->restart_serial = feed->restart_serial;
            game::hud_restart(s);
        }
        if (feed->reload_serial != rt->reload_serial) {
            rt->reload_serial = feed->reload_serial;
            game::hud_reset_meters(s);
        }
    }
    if (hud->level_starts != hud->level_starts_seen) {
        game::hud_reset_meters(s);
        hud->level_starts_seen = hud->level_starts;
    }
    game::hud_set_banner(s, feed ? feed->show_flag : 0,
                         feed ? std::span<const uint8_t>(feed->message_text) : std::span<const uint8_t>());
    if (feed && feed->game_serial != rt->game_serial) {
        rt->game_serial = feed->game_serial;
        // Closing a banner replaces the drawn items at once; otherwise they change only inside a
        // tick, and a held HUD would go on showing the old ones.
        if (game::hud_close_banner(s)) hud->items = game::hud_redraw_snapshot(s);
    }
    s.bolt_hold = feed ? feed->second_flag : 0;

    // (7)
    const GameTicks* ticks = w.resource<GameTicks>();
    const uint64_t now = ticks ? ticks->value : 0;
    const HudTickRange range = hud_tick_range(rt->last_tick, now, ticks_held);
    // Stored before the loop so that dropped or held ticks count as done; the loop then advances
    // it one tick at a time.
    rt->last_tick = range.first_last;
    gameplay::AudioState* audio = w.resource_bypass_change<gameplay::AudioState>();
    for (uint64_t k = 0; k < range.count; ++k) {
        const uint64_t before = rt->last_tick;
        rt->last_tick = before + 1;
        const uint64_t last = rt->last_tick;
        // The test text is posted by the tick that starts from 0, where a level start puts the
        // counter.
        if (before == 0 && scene != nullptr && scene->switches.text && !scene->switches.text_window) {
            const std::string& text = *scene->switches.text;
            game::hud_set_message(s, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), true, 180);
        }
        // These values last because step (5) leaves the input alone in demo mode.
        if (demo) {
            if (last == 60) rt->input.bolts = 1234;
            if (last == 180) rt->input.health = 3;
        }
        if (play) {
            // The block is set anew at each tick, so it goes back to defaults once the game stops
            // asking. The two work sizes belong to the HUD state and are carried across.
            game::HudOverlay overlay = requests.block.value_or(game::HudOverlay{});
            overlay.work_width = s.overlay.work_width;
            overlay.work_height = s.overlay.work_height;
            s.overlay = overlay;
        }
        if (!rt->pending.empty()) {
            // Emptied before the commands run, so the first tick of a catch-up takes them all and
            // the later ones take none.
            const std::vector<game::HudCommand> events = std::exchange(rt->pending, {});
            game::hud_run_commands(s, events);
        }
        // Gives each caught-up tick its own frame number: with the game at frame 200 and the clock
        // at 50, ticks 49 and 50 see 199 and 200.
        const uint64_t frame = play ? hud_tick_frame(play->game.tick.frame, now, last) : last;
        rt->input.alert_clock = game::wrapping_cast<uint32_t>(frame);
        hud->items = game::hud_update(s, rt->input);
        rt->ticks_stepped = game::wrapping_add(rt->ticks_stepped, uint64_t{1});
        if (play && audio) hud_play_sounds(*hud, *play, s.sound_requests, w);
    }
}

}  // namespace

// The build, in its order: (1) the pad and the targets' size; (2) the game's
// HUD events after the cursor; (3) the feed's events; (4) the game's two
// message requests; (5) the frame input; (6) the feed's serials, message and
// second flag; (7) the HUD ticks (at most 60); (8) the main list emptied;
// (9) the world sprites, draw requests, text boxes and text requests; (10)
// the HUD's items; (11) the 2D layer's list; (12) the debug overlay; (13) the
// memory-card icon; (14) table C; (15) the meshes whose inputs changed.
void hud_build_system(World& w) {
    HudFrameRuntime* rt = w.resource_bypass_change<HudFrameRuntime>();
    HudRender* hud = w.resource_bypass_change<HudRender>();
    HudScene* scene = w.resource_bypass_change<HudScene>();
    // Without a scene the HUD state is still stepped when both runtime and render resources exist;
    // the function then returns before any primitive is built.
    if (scene == nullptr && (rt == nullptr || hud == nullptr)) return;
    gameplay::Play* play = w.resource_bypass_change<gameplay::Play>();
    gameplay::HudFeed* feed = w.resource_bypass_change<gameplay::HudFeed>();
    const Hud2dHook* hook = w.resource<Hud2dHook>();
    const SceneLayer* layer = w.resource<SceneLayer>();
    const bool layer_hides = hook != nullptr && hook->state != 0;
    const bool scene_hides = layer != nullptr && layer->hide != 0;
    // The cut-scene overlay, drawn over everything else, may cover the game's own HUD.
    const SceneHudOverlay* overlay = w.resource<SceneHudOverlay>();
    const bool overlay_covers = overlay != nullptr && overlay->cover_hud != 0;
    static const HudGameRequests kNoRequests;
    const HudGameRequests& requests = play && rt && rt->game ? rt->game->hud_requests(*play) : kNoRequests;

    // (1) The meshes are built for the window's pad even on a frame whose
    // targets could not be widened yet.
    int32_t pad = scene != nullptr ? scene->pad : 0;
    if (scene != nullptr) {
        const platform::PrimaryWindow* window = w.resource<platform::PrimaryWindow>();
        const platform::GpuLimits* gpu = w.resource<platform::GpuLimits>();
        pad = hud_pad(window ? window->physical_width : 1, window ? window->physical_height : 1,
                      gpu ? gpu->max_texture_size : UINT32_MAX);
        // The pad is kept only once both targets have their new width.
        if (pad != scene->pad && hud_widen_targets(w, *scene, pad)) scene->pad = pad;
        if (hud && hud->state) hud->state->side_inset = pad;
    }
    // The 2D layer's freeze flag holds the HUD ticks as the scene layer's hide flag does.
    const bool ticks_held = scene_hides || (hook != nullptr && hook->freeze != 0);
    if (rt && hud && hud->state) hud_frame_game_steps(w, rt, hud, scene, play, feed, requests, ticks_held);
    if (scene == nullptr) return;


    // (8)
    HudPrimList& list = scene->prims;
    // Overrides and additive entries hold positions in prims, so the three are emptied together.
    // For the same reason later steps only append to prims.
    list.prims.clear();
    list.overrides.clear();
    list.additive.clear();
    list.scissor = kHudFullScissor;
    list.image_sizes = scene->image_sizes;
    // (9)
    bool hidden_request = false;
    if (play) {
        // World sprites give way to the 2D hook, the scene layer and a covering overlay. Draw
        // requests, boxes and texts give way to the hook alone, so they still show in a cut scene.
        if (!layer_hides && !scene_hides && !overlay_covers) {
            const std::vector<HudPrim> sprites = project_world_sprites(*play, requests);
            list.prims.insert(list.prims.end(), sprites.begin(), sprites.end());
        }
        if (!layer_hides) {
            for (const HudDrawRequest& r : requests.draws)
                push_draw_request_prim(list, r.kind != 0 ? uint64_t{2} : uint64_t{0}, r.image, r.corners, r.uvs,
                                       r.colour, r.additive);
            for (const game::hud_item::Rect& b : requests.boxes)
                draw_pill_box(list, b.top, b.bottom, b.left, b.right, b.alpha);
            for (const HudTextRequest& t : requests.texts) {
                if (t.font >= scene->fonts.size()) continue;
                const HudFont& font = scene->fonts[t.font];
                int32_t x = t.x;
                // Unless centring is off, x is the middle of the line: a width of 101 moves the
                // start 50 pixels left.
                if (t.no_centring == 0) {
                    const int32_t width = formats::text_width(t.text, -1, font);
                    x = game::wrapping_sub(x, width / 2);
                }
                draw_text_line(list, scene->colours, font, t.font, x, t.y, t.colour, t.text, t.text.size(), t.max_chars);
            }
        }
        // Like the sprite lists, a request to hide lasts one frame and must be renewed.
        hidden_request = requests.hidden_mode == 1 && requests.hidden_frame + 1 == play->game.tick.frame;
    }
    const bool text_window = scene->switches.text && scene->switches.text_window;
    gameplay::AudioState* audio = w.resource_bypass_change<gameplay::AudioState>();
    // (10) With QZ_HUD_TEXT_WINDOW the test text in its box after the items.
    if (!layer_hides && !hidden_request && !scene_hides && !overlay_covers) {
        if (hud) draw_hud_items(list, scene->colours, scene->fonts, hud->items);
        if (text_window && rt && rt->ticks_stepped > 0) {
            const std::string& text = *scene->switches.text;
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
            // A measuring pass only: the wrapped size it leaves in `box` sets the backdrop, 20
            // wider and 10 higher than the text. A 200 x 30 text gives rows 80 to 120 and columns
            // 146 to 366, around (256, 100). The caption must use the same font and bounds to fit.
            game::TextBox box{0, 416, 44, 468, 256, 100, 0, 0, 16, int16_t(game::kTextBoxCentreX | game::kTextBoxCentreY | game::kTextBoxMeasureOnly), 0};
            game::wrap_text_lines(box, bytes, -1, scene->fonts[1], true);
            const int32_t half_w = (int32_t{box.width} + 20) / 2, half_h = (int32_t{box.height} + 10) / 2;
            std::vector<game::HudItem> window;
            window.push_back(game::hud_item::Rect{100 - half_h, 100 + half_h, 256 - half_w, 256 + half_w, 96});
            game::hud_item::CaptionText caption;
            caption.text.assign(bytes.begin(), bytes.end());
            caption.layout = {0, 416, 44, 468, 256, 100, 0, 0};
            caption.style = game::kTextBoxCentreX | game::kTextBoxCentreY;
            caption.colour = 0x80f0f0f0u;
            caption.font = 1;
            window.push_back(std::move(caption));
            draw_hud_items(list, scene->colours, scene->fonts, window);
        }
    }
    // (11) The 2D layer's own list after the HUD's, drawn even while the
    // game's HUD is hidden.
    if (hook != nullptr) list.prims.insert(list.prims.end(), hook->main.begin(), hook->main.end());
    if (overlay != nullptr) list.prims.insert(list.prims.end(), overlay->prims.begin(), overlay->prims.end());
    // (12)
    if (const DebugHud* debug = w.resource<DebugHud>(); debug && debug->visible && play) {
        const FrameNumber* frame = w.resource<FrameNumber>();
        draw_debug_hud(list, scene->colours, scene->fonts[1], *debug, *play, audio, frame ? frame->value : 0);
    }
    // (13) The slot is held only while its two words are read.
    bool busy = false;
    {
        saves::MemcardSlot& slot = saves::memcard_slot();
        const std::lock_guard<std::mutex> lock(slot.mutex);
        busy = slot.state && (slot.state->task_state >= 3 || slot.state->task_request >= 0);
    }
    if (busy) {
        const FrameNumber* frame = w.resource<FrameNumber>();
        static const std::vector<game::HudSequence> kNoSequences;
        // Without HUD state the empty table makes both lookups give frame 0.
        const std::vector<game::HudSequence>& table = hud && hud->state ? hud->state->data.sequences : kNoSequences;
        const auto first = hud_sequence_frame(table, kHudBusySequence, 0);
        const auto second = hud_sequence_frame(table, kHudBusySequence, 1);
        push_memcard_busy_prims(list, game::memcard_busy_icons(game::wrapping_cast<uint64_t>(first),
                                                               game::wrapping_cast<uint64_t>(second),
                                                               frame ? frame->value : 0));
    }
    // (14)
    HudTableC table_c{};
    // Enters the full 512 x 512 area of each occupied slot, not the picture's own size. With
    // base_row 1024, slot 3 lies at (512, 1536). This must agree with hud_image_slot_origin.
    if (const HudImages* images = w.resource<HudImages>()) {
        const int32_t y = game::wrapping_cast<int32_t>(images->base_row);
        for (size_t k = 0; k < kHudImageSlots && k < table_c.size(); ++k) {
            if (!images->slots[k].occupied) continue;
            table_c[k] = {1, {k % 2 == 0 ? 0 : 512, k < 2 ? y : game::strict_add(y, 512), int32_t(kHudImageSlotSide),
                              int32_t(kHudImageSlotSide)}};
        }
    }
    // (15)
    platform::Meshes* meshes = w.resource_mut<platform::Meshes>();
    if (meshes == nullptr) return;
    static const std::vector<HudOverride> kNoOverrides;
    static const std::vector<uint64_t> kNoAdditive;
    static const std::vector<HudPrim> kNoPrims;
    const HudDrawLists* lists = w.resource<HudDrawLists>();
    std::vector<HudPrim> joined;
    for (size_t m = 0; m < scene->meshes.size(); ++m) {
        // Meshes 1 to 3: the 2D layer's static passes 0 to 2, each followed
        // by the frame's draw list of the same layer.
        const std::vector<HudPrim>* layer = &kNoPrims;
        if (m == 0)
            layer = &list.prims;
        else if (hook != nullptr)
            layer = &qz::at(hook->passes, m - 1);
        // Joined in a separate vector so that the hook's own pass stays unchanged; the plain case
        // avoids the copy.
        if (m != 0 && lists != nullptr && !qz::at(lists->layers, m - 1).empty()) {
            const std::vector<HudPrim>& extra = qz::at(lists->layers, m - 1);
            joined.assign(layer->begin(), layer->end());
            joined.insert(joined.end(), extra.begin(), extra.end());
            layer = &joined;
        }
        const std::vector<HudPrim>& prims = *layer;
        // The positions in these two lists refer to the main list, so the other meshes must get
        // empty ones.
        const std::vector<HudOverride>& overrides = m == 0 ? list.overrides : kNoOverrides;
        const std::vector<uint64_t>& additive = m == 0 ? list.additive : kNoAdditive;
        // The pad and table C are among the inputs compared, so a resized window or a newly filled
        // slot rebuilds a mesh even when its primitives are the same.
        if (!hud_mesh_inputs_changed(scene->caches[m], prims, overrides, additive, table_c, pad)) continue;
        // An empty list still produces a mesh, which replaces the old one; skipping it would leave
        // last frame's primitives on screen.
        const HudMeshData data =
            prims.empty() ? empty_hud_mesh()
                          : build_hud_mesh(prims, overrides, additive, scene->table_a, scene->table_b, table_c, pad);
        if (platform::Mesh* mesh = meshes->get_mut(scene->meshes[m])) *mesh = hud_platform_mesh(data);
    }
}

void upload_request_images(World& w) {
    HudFrameRuntime* rt = w.resource_bypass_change<HudFrameRuntime>();
    const HudScene* scene = w.resource<HudScene>();
    const gameplay::Play* play = w.resource<gameplay::Play>();
    if (rt == nullptr || scene == nullptr || play == nullptr || !rt->game) return;
    const HudGameRequests& requests = rt->game->hud_requests(*play);
    platform::Images* images = w.resource_bypass_change<platform::Images>();
    // Looks at the atlas through read access; get_mut is called only once a picture is really to
    // be copied, so quiet frames do not mark the atlas changed.
    if (images == nullptr || images->get(scene->atlas) == nullptr) return;
    for (const HudDrawRequest& r : requests.draws) {
        if (r.kind != 2) continue;
        // A picture is copied once per level for a given colour count, and again when that count
        // changes. A request whose picture or atlas place is absent is not recorded, so it is
        // tried again next frame.
        if (const auto hit = rt->upload_cache.find(r.image); hit != rt->upload_cache.end() && hit->second == r.colour_count)
            continue;
        const auto picture = requests.images.find(r.image);
        if (picture == requests.images.end()) continue;
        if (r.image >= scene->table_b.size() || qz::at(scene->table_b, r.image).present == 0) continue;
        platform::Image* atlas = images->get_mut(scene->atlas);
        copy_request_image(atlas->pixels, atlas->width, picture->second, r.colour_count,
                           qz::at(scene->table_b, r.image).rect);
        rt->upload_cache[r.image] = r.colour_count;
    }
}

void hud_frame_level_start_system(World& w) {
    HudFrameRuntime* rt = w.resource_bypass_change<HudFrameRuntime>();
    if (rt == nullptr) return;
    // With no cursor, the first build takes all events then in the game's list; with no serials,
    // it adopts the current ones without showing a message. The feed's serials are left as they
    // are, so an unchanged feed causes no restart.
    rt->event_cursor.reset();
    rt->pending.clear();
    rt->last_tick = 0;
    rt->input = game::hud_substate_init();
    // Forgetting the copies makes the next requests write their pictures into the atlas again.
    rt->upload_cache.clear();
    rt->number_serial.reset();
    rt->message_serial.reset();
}

}  // namespace qz::engine
