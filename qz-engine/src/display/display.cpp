/*
 * Sizes the game frame from the settings and the window, and shows it in the window.
 * DisplayPlugin::build makes the image, GameFrame and DisplaySettings; game_frame_size_system then
 * resizes the image in First, and later systems read GameFrame to fit the sprite, the 4:3 boxes
 * and the projections. Retargeting runs in Last and points new window cameras at the image. The
 * arithmetic sits in plain functions that need no World, and the fitting systems write a component
 * only when its value differs.
 */
#include "qz-engine/src/display/display.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <SDL2/SDL_scancode.h>
#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/input.hpp"
#include "platform/src/material.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/settings/settings_file.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {
// Both tables are indexed by DisplayAspect, so their order must match the enum, and a new aspect
// also means raising the 4 in parse_aspect.
constexpr const char* kAspectTexts[] = {"4:3", "16:10", "16:9", "fill"};
constexpr const char* kAspectNames[] = {"Original", "Wide16x10", "Wide16x9", "Fill"};
constexpr uint16_t kHeights[] = {416, 720, 1080, 1440, 2160};
constexpr float kFourThirds = 4.0f / 3.0f;

// Rounds half away from zero and saturates to the u32 range.
uint32_t round_u32(float v) {
    const float r = std::round(v);
    // Written as a negation so that NaN also gives 0.
    if (!(r > 0)) return 0;
    // This is 2^32; converting a float from there up to uint32_t would be undefined.
    if (r >= 4294967296.0f) return UINT32_MAX;
    return uint32_t(r);
}
}  // namespace

std::optional<DisplayAspect> parse_aspect(std::string_view text) {
    text = trim_ws(text);
    for (size_t i = 0; i < 4; ++i)
        if (ascii_iequal(text, kAspectTexts[i])) return DisplayAspect(i);
    return std::nullopt;
}

std::optional<RenderResolution> parse_resolution(std::string_view text) {
    text = trim_ws(text);
    if (text == "window") return RenderResolution::window();
    if (text.ends_with('p')) text.remove_suffix(1);
    // Only the listed heights pass: "720p" loses its p and gives 720, "900" gives nothing. The
    // UINT16_MAX bound makes the later cast lossless.
    const auto h = parse_unsigned(text, UINT16_MAX);
    if (!h || std::find(std::begin(kHeights), std::end(kHeights), *h) == std::end(kHeights)) return std::nullopt;
    return RenderResolution::of_height(uint16_t(*h));
}

const char* aspect_name(DisplayAspect a) { return kAspectNames[size_t(a)]; }
const char* aspect_text(DisplayAspect a) { return kAspectTexts[size_t(a)]; }
std::string resolution_name(const RenderResolution& r) {
    return r.kind == RenderResolution::Kind::Window ? "Window" : fmt::format("Height({})", r.height);
}
std::string resolution_text(const RenderResolution& r) {
    return r.kind == RenderResolution::Kind::Window ? "window" : fmt::format("{}p", r.height);
}

// The environment is read after the file, so it wins. Text that does not parse keeps the value
// found so far: with "16:9" in the file and "5:4" in QZ_ASPECT the result is 16:9.
DisplaySettings load_display_settings() {
    DisplaySettings s;
    if (auto v = settings_read_key("aspect")) s.aspect = parse_aspect(*v).value_or(s.aspect);
    if (auto v = env_text("QZ_ASPECT")) s.aspect = parse_aspect(*v).value_or(s.aspect);
    if (auto v = settings_read_key("resolution")) s.resolution = parse_resolution(*v).value_or(s.resolution);
    if (auto v = env_text("QZ_RESOLUTION")) s.resolution = parse_resolution(*v).value_or(s.resolution);
    // Anything but "1" means off, so QZ_FULLSCREEN at 0 turns off a fullscreen saved in the file.
    if (auto v = settings_read_key("fullscreen")) s.fullscreen = trim_ws(*v) == "1";
    if (auto v = env_text("QZ_FULLSCREEN")) s.fullscreen = trim_ws(*v) == "1";
    return s;
}

void settings_write_display(const DisplaySettings& s) {
    settings_write_key("aspect", aspect_text(s.aspect));
    settings_write_key("resolution", resolution_text(s.resolution));
    settings_write_key("fullscreen", s.fullscreen ? "1" : "0");
}

float aspect_factor(DisplayAspect a, uint32_t w, uint32_t h) {
    switch (a) {
        case DisplayAspect::Original: return kFourThirds;
        case DisplayAspect::Wide16x10: return 1.6f;
        case DisplayAspect::Wide16x9: return 16.0f / 9.0f;
        // The height is at least 1 for the division. A 3440 × 1440 window gives about 2.39; a 1000
        // × 1000 one gives 4/3, so the frame does not get narrower than the 4:3 box.
        case DisplayAspect::Fill: return std::max(float(w) / float(std::max(h, 1u)), kFourThirds);
    }
    return kFourThirds;
}

std::optional<std::array<uint32_t, 2>> game_frame_size(const DisplaySettings& s, uint32_t W, uint32_t H,
                                                       uint32_t max_size) {
    if (W == 0 || H == 0) return std::nullopt;
    const float f = aspect_factor(s.aspect, W, H);
    uint32_t w, h;
    // A fixed height uses the window's size only through the Fill factor: 720 at 16:9 gives 1280 ×
    // 720 whatever the window measures.
    if (s.resolution.kind == RenderResolution::Kind::Height) {
        w = round_u32(f * float(s.resolution.height));
        h = s.resolution.height;
    } else {
        // d is the height of the largest box of ratio f inside the window. At 16:9 in 1280 × 1024,
        // d = min(720, 1024) and the frame is 1280 × 720. The clamps absorb rounding past the
        // window and keep each side at least 1.
        const float d = std::min(float(W) / f, float(H));
        w = std::max(std::min(round_u32(f * d), W), 1u);
        h = std::max(std::min(round_u32(d), H), 1u);
    }
    // Larger than the GPU's largest texture: shrink both sides alike.
    max_size = std::max(max_size, 1u);
    if (w > max_size || h > max_size) {
        // The smaller ratio brings both sides under the limit and keeps the shape: 3840 × 2160
        // with a limit of 2048 scales by 0.533 to 2048 × 1152.
        const double k = std::min(double(max_size) / w, double(max_size) / h);
        w = std::clamp(uint32_t(std::lround(w * k)), 1u, max_size);
        h = std::clamp(uint32_t(std::lround(h * k)), 1u, max_size);
    }
    return std::array<uint32_t, 2>{w, h};
}

std::array<uint32_t, 2> ui_box(uint32_t gw, uint32_t gh) {
    // 1920 × 1080 gives a 1440 box and a 240 margin. The min keeps gw - b from wrapping below zero
    // when the frame is narrower than 4:3; the margin is then 0.
    const uint32_t b = std::min(round_u32(float(gh) * 4.0f / 3.0f), gw);
    const uint32_t m = round_u32(float(gw - b) / 2.0f);
    return {b, m};
}

std::array<float, 2> present_sprite_size(uint32_t gw, uint32_t gh, float lw, float lh) {
    const float fw = float(gw), fh = float(gh);
    // Compares the two ratios by cross-multiplying. A narrower frame fills the height, as 1440 ×
    // 1080 does in a 1920 × 1080 window, with bars at the sides; otherwise it fills the width.
    if (fw * lh < fh * lw) return {fw * lh / fh, lh};
    return {lw, fh * lw / fw};
}

float widened_tan_x(uint32_t gw, uint32_t gh) {
    const float a = float(std::max(gw, 1u)) / float(std::max(gh, 1u));
    // 0.63 holds up to 4:3 and grows in proportion beyond it: 16:9 gives 0.63 × 4/3 = 0.84.
    return 0.63f * std::max(a, kFourThirds) / kFourThirds;
}

void present_setup_system(World& world) {
    const GameFrame* frame = world.resource<GameFrame>();
    if (!frame) return;
    Commands& cmd = world.commands();
    // The camera and the sprite share kPresentLayer and KeepAcrossLevels; a change to one needs
    // the same on the other. PresentCamera also keeps retarget_camera_system from aiming this
    // camera at the image it shows.
    const Entity cam = cmd.spawn();
    cmd.insert(cam, Name{"present camera (game frame → window)"});
    cmd.insert(cam, Camera{1000, RenderTarget::window(), std::nullopt, ClearColorConfig{}, true});
    cmd.insert(cam, Camera2d{});
    cmd.insert(cam, Msaa{1});
    cmd.insert(cam, PresentCamera{});
    cmd.insert(cam, RenderLayers::layer(kPresentLayer));
    cmd.insert(cam, KeepAcrossLevels{});
    const Entity sprite = cmd.spawn();
    cmd.insert(sprite, Name{"game frame"});
    // A starting size only; present_sprite_fit_system sets the real one.
    cmd.insert(sprite, Sprite{frame->image, Vec2{1024, 768}});
    cmd.insert(sprite, Transform{});
    cmd.insert(sprite, PresentSprite{});
    cmd.insert(sprite, RenderLayers::layer(kPresentLayer));
    cmd.insert(sprite, KeepAcrossLevels{});
}

void game_frame_size_system(World& world) {
    const PrimaryWindow* win = world.resource<PrimaryWindow>();
    const DisplaySettings* s = world.resource<DisplaySettings>();
    const GameFrame* frame = world.resource<GameFrame>();
    if (!win || !s || !frame) return;
    const GpuLimits* gpu = world.resource<GpuLimits>();
    const auto size = game_frame_size(*s, win->physical_width, win->physical_height,
                                      gpu ? gpu->max_texture_size : UINT32_MAX);
    // The size is empty for a zero-sized window; the last frame size then stays.
    if (!size || ((*size)[0] == frame->width && (*size)[1] == frame->height)) return;
    // The image is resized in place and keeps its handle, which the sprite and the retargeted
    // cameras hold. GameFrame then takes the new size for the systems that run later in the frame.
    if (Images* images = world.resource_bypass_change<Images>())
        if (Image* img = images->get_mut(frame->image)) img->resize((*size)[0], (*size)[1]);
    GameFrame& f = world.res_mut<GameFrame>();
    f.width = (*size)[0];
    f.height = (*size)[1];
}

void fullscreen_key_system(World& world) {
    const Keyboard* kb = world.resource<Keyboard>();
    if (!kb || !kb->keys.was_just_pressed(SDL_SCANCODE_F11) || !world.has_resource<DisplaySettings>()) return;
    DisplaySettings* s = world.resource_mut<DisplaySettings>();
    // Saved at once; window_mode_system, ordered after this one, applies the new value in the same
    // frame.
    s->fullscreen = !s->fullscreen;
    settings_write_display(*s);
}

void window_mode_system(World& world) {
    const DisplaySettings* s = world.resource<DisplaySettings>();
    const PrimaryWindow* win = world.resource<PrimaryWindow>();
    if (!s || !win) return;
    const WindowMode want = s->fullscreen ? WindowMode::BorderlessFullscreen : WindowMode::Windowed;
    // Mutable access is taken only on a real difference, so other frames leave the resource
    // untouched.
    if (win->mode != want) world.res_mut<PrimaryWindow>().mode = want;
}

void present_sprite_fit_system(World& world) {
    const GameFrame* frame = world.resource<GameFrame>();
    const PrimaryWindow* win = world.resource<PrimaryWindow>();
    if (!frame || !win) return;
    // Plain names, not a structured binding: clang 14 cannot capture those.
    const std::array<float, 2> fit =
        present_sprite_size(frame->width, frame->height, win->logical_width(), win->logical_height());
    const float w = fit[0], h = fit[1];
    world.each<Sprite>(
        [&](Entity, Sprite& s) {
            if (!s.custom_size || s.custom_size->x != w || s.custom_size->y != h) s.custom_size = Vec2{w, h};
        },
        With<PresentSprite>{});
}

void ui_box_system(World& world) {
    const GameFrame* frame = world.resource<GameFrame>();
    if (!frame) return;
    const auto [b, m] = ui_box(frame->width, frame->height);
    const float gw = float(std::max(frame->width, 1u));
    // Percentages of the frame width: at 1920 × 1080 the margin is 12.5 and the box 75. gw is at
    // least 1 for the division.
    const Node want{Val::percent(float(m) * 100.0f / gw), Val::px(0), Val::percent(float(b) * 100.0f / gw),
                    Val::percent(100)};
    world.each<Node>(
        [&](Entity, Node& n) {
            if (!(n == want)) n = want;
        },
        With<UiBoxed>{});
}

void boxed_view_system(World& world) {
    const GameFrame* frame = world.resource<GameFrame>();
    if (!frame) return;
    const auto [b, m] = ui_box(frame->width, frame->height);
    std::optional<Viewport> want;
    // With no room at the sides the viewport is cleared, so a return from a wide aspect to 4:3
    // undoes it.
    if (frame->width > b) want = Viewport{m, 0, std::max(b, 1u), std::max(frame->height, 1u), 0.0f, 1.0f};
    world.each<Camera>(
        [&](Entity, Camera& c) {
            if (c.viewport != want) c.viewport = want;
        },
        With<BoxedView>{});
}

void game_projection_aspect_system(World& world) {
    if (const GameCameraActive* g = world.resource<GameCameraActive>(); g && g->active) return;
    const GameFrame* frame = world.resource<GameFrame>();
    if (!frame) return;
    const float tan_x = widened_tan_x(frame->width, frame->height);
    world.each<Projection>([&](Entity, Projection& p) {
        // Exact comparison works because an unchanged frame size computes the same tan_x again.
        if (GameProjection* gp = p.as<GameProjection>(); gp && (gp->tan_x != tan_x || gp->tan_y != 0.48825f)) {
            gp->tan_x = tan_x;
            gp->tan_y = 0.48825f;
        }
    });
}

System retarget_camera_system() {
    // Only cameras not seen before count as added.
    return make_system("retarget_camera_system", [seen = std::set<uint64_t>{}](World& world) mutable {
        const GameFrame* frame = world.resource<GameFrame>();
        std::set<uint64_t> now;
        for (Entity e : world.entities_with<Camera>()) {
            now.insert(e.bits());
            // A camera is looked at once, on the first run that sees it, so one aimed back at the
            // window later stays there. Redirecting the present camera would make it draw the
            // image into itself.
            if (seen.count(e.bits()) || !frame || world.has<PresentCamera>(e)) continue;
            Camera* c = world.get_mut<Camera>(e);
            if (c->target.is_window()) c->target = RenderTarget::to_image(frame->image, 1.0f);
        }
        // Replacing the set drops cameras that are gone, so it does not grow over a long run.
        seen = std::move(now);
    });
}

void DisplayPlugin::build(App& app) {
    if (!app.world().has_resource<Images>()) app.insert_resource(Images{});
    // The image and GameFrame must start at the same size: game_frame_size_system resizes only
    // when its result differs from GameFrame.
    const ImageHandle image = app.world().resource_bypass_change<Images>()->add(Image::target(1024, 768));
    const DisplaySettings s = load_display_settings();
    std::printf("display: aspect %s, render resolution %s, fullscreen %s (Port Options; QZ_ASPECT / QZ_RESOLUTION / "
                "QZ_FULLSCREEN)\n",
                aspect_name(s.aspect), resolution_name(s.resolution).c_str(), s.fullscreen ? "true" : "false");
    app.insert_resource(GameFrame{image, 1024, 768});
    app.insert_resource(s);
    app.add_system(schedule::Startup, make_system("present_setup_system", present_setup_system));
    app.add_system(schedule::First, make_system("game_frame_size_system", game_frame_size_system));
    app.add_system(schedule::Update, make_system(kFullscreenKeySystem, fullscreen_key_system));
    app.add_system(schedule::Update,
                   make_system(kWindowModeSystem, window_mode_system).after(kFullscreenKeySystem));
    app.add_system(schedule::Update,
                   make_system("present_sprite_fit_system", present_sprite_fit_system).after(kWindowModeSystem));
    app.add_system(schedule::PostUpdate, make_system("ui_box_system", ui_box_system));
    app.add_system(schedule::PostUpdate, make_system("boxed_view_system", boxed_view_system));
    app.add_system(schedule::PostUpdate, make_system(kGameProjectionAspectSystem, game_projection_aspect_system));
    // Last, so that cameras spawned anywhere in the frame are sent to the
    // game frame before it is drawn.
    app.add_system(schedule::Last, retarget_camera_system());
}

}  // namespace qz::engine
