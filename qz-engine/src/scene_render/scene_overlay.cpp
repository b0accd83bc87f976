/*
 * Composes what lies over the HUD in each frame. The system copies the level's fonts into the
 * scene state, gathers pointers to the game's overlay and the view's prompt, and has
 * scene_overlay_frame build the primitive list from them. Outside a scene that list is the bars,
 * then the text boxes, then the game's primitives; inside one it is the prompt alone. The
 * letterbox height lives in the scene state and carries over from frame to frame.
 */
#include "qz-engine/src/scene_render/scene_overlay.hpp"

#include <span>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/scene_render/scene_view.hpp"
#include "qz-engine/src/text_render/text_render.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine::scene_render {

namespace {

HudPrim overlay_bar(int32_t top, int32_t bottom) {
    HudPrim p;
    p.kind = static_cast<uint64_t>(HudPrimKind::Flat);
    p.corners = {{{0, top}, {512, top}, {0, bottom}, {512, bottom}}};
    p.colour = kOverlayBarColour;
    return p;
}

// The prompt's style: clip rows 200..520, wrap between 40 and 472, the
// anchor (256, centre), a line height of 18, lines and block centred.
game::TextBox overlay_prompt_style(int16_t centre, bool measure) {
    // The measuring pass and the drawing pass share every other setting, so the text wraps alike
    // in both.
    const int16_t flags = game::narrow<int16_t>(game::kTextBoxCentreX | game::kTextBoxCentreY |
                                                (measure ? game::kTextBoxMeasureOnly : 0));
    return game::TextBox{200, 520, 40, 472, 256, centre, 0, 0, 0x12, flags, 0};
}

}  // namespace

// The kind number is carried over as it stands, so the game's primitives must be numbered as the
// HUD numbers its own.
HudPrim overlay_hud_prim(const gameplay::OverlayPrim& p) {
    HudPrim h;
    h.kind = p.kind;
    h.index = p.image;
    h.corners = p.corners;
    for (size_t i = 0; i < 4; ++i) h.uvs[i] = {qz::at(p.uvs, i)[0], qz::at(p.uvs, i)[1]};
    h.scissor = {p.clip[0], p.clip[1], p.clip[2], p.clip[3]};
    h.colour = p.colour;
    return h;
}

SceneHudOverlay scene_overlay_frame(int32_t& letterbox, const std::array<formats::GlyphTable, 3>* font,
                                    const SceneOverlayInputs& in) {
    SceneHudOverlay out;
    // Inside a scene the letterbox height is left as it was, and the HUD is covered unless the
    // view is clear.
    if (in.scene_active) {
        out.cover_hud = in.view_clear ? 0 : 1;
    } else {
        const bool bars = in.game != nullptr && in.game->bars != 0;
        letterbox = letterbox_step(letterbox, false, bars);
        out.cover_hud = bars ? 1 : 0;
    }
    HudPrimList list;
    // The height decides, not the request, so bars still above 0 are drawn after the game stops
    // asking. A height of 40 covers rows 0 to 40 and 376 to 416.
    if (!in.scene_active && letterbox > 0) {
        list.prims.push_back(overlay_bar(0, letterbox));
        list.prims.push_back(overlay_bar(416 - letterbox, 416));
    }
    ColourState colours;
    colours.colours = kOverlayTextColours;
    const bool game_shown = !in.scene_active && !in.travel_hud_hidden && in.game != nullptr;
    if (game_shown && font != nullptr) {
        const formats::GlyphTable& glyphs = qz::at(*font, kOverlayFont);
        for (const gameplay::OverlayTextBox& b : in.game->text_boxes) {
            draw_pill_box(list, b.x0, b.x1, b.y0, b.y1, b.box_colour);
            // The text's x is its centre: a width of 101 at x 256 starts the line at 256 - 50 =
            // 206.
            const int32_t width = formats::text_width(b.text, -1, glyphs);
            draw_text_line(list, colours, glyphs, kOverlayFont, game::wrapping_sub(b.text_x, width / 2), b.text_y,
                           b.text_colour, b.text, b.text.size(), kNoCharacterLimit);
        }
    }
    // These need no font, so they are drawn even when the text boxes above are skipped.
    if (game_shown)
        for (const gameplay::OverlayPrim& p : in.game->prims) list.prims.push_back(overlay_hud_prim(p));
    // Both the owner and the text must be set; a text left without an owner shows nothing.
    const bool prompt = in.prompt_owner != nullptr && in.prompt_text != nullptr && in.prompt_owner->has_value() &&
                        in.prompt_text->has_value();
    if (prompt && font != nullptr && in.scene_active) {
        const formats::GlyphTable& glyphs = qz::at(*font, kOverlayFont);
        const std::vector<uint8_t>& text = **in.prompt_text;
        // Takes the measuring pass's output and is then dropped; only the extents written back
        // into the box are used.
        HudPrimList measured;
        game::TextBox box = overlay_prompt_style(360, true);
        draw_wrapped_text(measured, colours, glyphs, kOverlayFont, box, kOverlayPromptColour, text, text.size(),
                          kNoCharacterLimit);
        // The measure comes back as two halves of one word: the low one is
        // the extent that grows the box about its centre, the high one the
        // extent that moves the centre.
        const int32_t hw = int32_t{box.height} >> 1;
        const int32_t hh = int32_t{box.width} >> 1;
        // Up to a half extent of 35 the centre stays at 356; beyond that it moves so that centre
        // plus half extent remains 391. An extent of 50 gives 25 and centre 356, one of 100 gives
        // 50 and centre 341. The two cases meet at 35, so the prompt does not jump.
        const int32_t centre = hw <= 35 ? 356 : 391 - hw;
        list.prims.clear();
        draw_pill_box(list, centre - hw - 5, centre + hw + 5, 246 - hh, 266 + hh, kOverlayPromptBoxColour);
        // A new box, because measuring has written its results into the first one, and with the
        // final centre instead of the provisional 360.
        game::TextBox drawn = overlay_prompt_style(game::narrow<int16_t>(centre), false);
        draw_wrapped_text(list, colours, glyphs, kOverlayFont, drawn, kOverlayPromptColour, text, text.size(),
                          kNoCharacterLimit);
    }
    out.prims = std::move(list.prims);
    return out;
}

void scene_overlay_system(platform::World& world) {
    // Fetched without marking the state as changed, since this runs every frame; the mark is set
    // further down only if the letterbox height moved.
    gameplay::SceneFrameState* scene = world.resource_bypass_change<gameplay::SceneFrameState>();
    if (!scene) return;
    // Tried again on each run until a level with a HUD is there; once the flag is 1 the copy is
    // kept.
    if (scene->font_present != 1) {
        const LevelData* level = world.resource<LevelData>();
        if (level && level->hud) {
            scene->font = level->hud->fonts.tables;
            scene->font_present = 1;
        } else {
            scene->font_present = 0;
        }
    }
    // Comes after the font copy, so the fonts still arrive during a hold, while the letterbox and
    // the last overlay stay as they are.
    if (const FadeHold* hold = world.resource<FadeHold>(); hold && hold->fade_frames != 0) return;
    const gameplay::PlayView* view = world.resource<gameplay::PlayView>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    SceneOverlayInputs in;
    in.scene_active = view && view->scene_active != 0;
    in.view_clear = view && view->scene_view_clear != 0;
    in.game = play ? &play->overlay : nullptr;
    if (view) {
        in.prompt_owner = &view->prompt_owner;
        in.prompt_text = &view->prompt_text;
    }
    const int32_t before = scene->letterbox;
    const std::array<formats::GlyphTable, 3>* font = scene->font_present == 1 ? &scene->font : nullptr;
    SceneHudOverlay overlay = scene_overlay_frame(scene->letterbox, font, in);
    if (scene->letterbox != before) world.res_mut<gameplay::SceneFrameState>();
    const SceneHudOverlay* now = world.resource<SceneHudOverlay>();
    // Replaced only when something differs, so an unchanged frame does not count as a change of
    // the resource.
    if (!now || *now != overlay) world.insert_resource(std::move(overlay));
}

}  // namespace qz::engine::scene_render
