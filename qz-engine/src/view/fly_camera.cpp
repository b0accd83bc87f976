/*
 * Places the main world camera at start-up and steers it as a free camera. start_camera_system
 * measures the level, picks a view with start_camera and spawns the entity that carries FlyCam and
 * Transform. In each update cursor_capture_system settles whether the mouse is grabbed, and
 * fly_system then reads that from the window to turn and move the camera. GameCameraActive is the
 * switch between the modes: while it is active fly_system leaves the transform alone, and
 * camera_mode_switch_system flips it on Tab.
 */
#include "qz-engine/src/view/fly_camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>
#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/input.hpp"
#include "platform/src/time.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"

namespace qz::engine {

using namespace qz::platform;

std::vector<std::array<float, 4>> tfrag_spheres(const LevelData& level) {
    std::vector<std::array<float, 4>> out;
    out.reserve(level.tfrags.size());
    for (const formats::Tfrag& t : level.tfrags) out.push_back(t.header.bounding_sphere());
    return out;
}

LevelBounds level_bounds(std::span<const std::array<float, 4>> spheres) {
    LevelBounds b;
    // Without spheres the bounds keep their defaults, with extent 0, and the division by the count
    // below is never reached.
    if (spheres.empty()) return b;
    Vec3 sum;
    // Sphere values hold 1024 integer units per game unit.
    for (const auto& s : spheres) sum += Vec3{s[0], s[1], s[2]} / 1024.0f;
    b.centroid = sum / float(spheres.size());
    for (const auto& s : spheres) {
        const Vec3 c = Vec3{s[0], s[1], s[2]} / 1024.0f;
        // The distance needs the finished centroid, hence a second pass. Spheres at x = 0 and x =
        // 4096 with radius 1024 have centres 0 and 4, centroid 2 and extent 2 + 1 = 3.
        b.extent = std::max(b.extent, length(c - b.centroid) + s[3] / 1024.0f);
    }
    return b;
}

std::string bounds_line(const LevelBounds& b) {
    return fmt::format("bounds (game units): sphere centroid [{:.1f}, {:.1f}, {:.1f}], extent {:.1f}", b.centroid.x,
                       b.centroid.y, b.centroid.z, b.extent);
}

// Game axes have z up, render axes y up. The two functions are exact inverses: (1, 2, 3) becomes
// (1, 3, -2) and comes back as (1, 2, 3).
Vec3 game_to_render(Vec3 g) { return {g.x, g.z, -g.y}; }
Vec3 render_to_game(Vec3 r) { return {r.x, -r.z, r.y}; }

// Needed whenever something other than fly_system sets the rotation, because that system rebuilds
// it from the stored angles and the view would otherwise jump at the next mouse motion. Roll is
// not kept.
void set_fly_angles(FlyCam& fly, const Quat& rotation) {
    const auto e = rotation.to_euler_yxz();
    fly.yaw = e[0];
    fly.pitch = e[1];
}

StartCamera start_camera(const LevelBounds& b, const std::optional<std::array<float, 6>>& cam) {
    Vec3 eye, target;
    if (cam) {
        eye = {(*cam)[0], (*cam)[1], (*cam)[2]};
        target = {(*cam)[3], (*cam)[4], (*cam)[5]};
    } else {
        const Vec3 c = b.centroid;
        // Still in game axes: the eye sits back along -y and above the centroid. An extent of 100
        // puts it 35 units back and 25 up.
        eye = {c.x, c.y - 0.35f * b.extent, c.z + 0.25f * b.extent};
        target = c;
    }
    StartCamera s;
    s.transform.translation = game_to_render(eye);
    s.transform.rotation = Quat::look_to(game_to_render(target) - game_to_render(eye), {0, 1, 0});
    set_fly_angles(s.fly, s.transform.rotation);
    // Speed follows the level's size within limits: extent 100 gives 5 units per second, 1000
    // gives 50, and anything from 4000 up gives 200.
    s.fly.speed = std::clamp(b.extent / 20.0f, 5.0f, 200.0f);
    return s;
}

void start_camera_system(World& world) {
    const LevelData* level = world.resource<LevelData>();
    const LevelBounds b = level_bounds(level ? tfrag_spheres(*level) : std::vector<std::array<float, 4>>{});
    std::printf("%s\n", bounds_line(b).c_str());
    // The last start-up line: a script reading the log sees it once the game runs.
    std::fflush(stdout);
    std::optional<std::array<float, 6>> cam;
    // Text that does not parse leaves cam empty, so a malformed QZ_CAM falls back to the view from
    // the bounds without a message.
    if (auto v = env_text("QZ_CAM")) cam = parse_camera_numbers(*v);
    const StartCamera s = start_camera(b, cam);
    Commands& cmd = world.commands();
    const Entity e = cmd.spawn();
    cmd.insert(e, Camera{});
    cmd.insert(e, Camera3d{});
    cmd.insert(e, Projection::of(GameProjection{}));
    cmd.insert(e, WorldCamera{});
    cmd.insert(e, DefaultUiCamera{});
    cmd.insert(e, s.fly);
    cmd.insert(e, s.transform);
    cmd.insert(e, KeepAcrossLevels{});
}

System cursor_capture_system() {
    // The toggle lives inside the system's own closure and so carries over from one frame to the
    // next.
    return make_system(kCursorCaptureSystem, [captured = false](World& w) mutable {
        const Keyboard* kb = w.resource<Keyboard>();
        const Mouse* mouse = w.resource<Mouse>();
        const PrimaryWindow* win = w.resource<PrimaryWindow>();
        if (!kb || !mouse || !win) return;
        // The test is for the resource's presence, not its value: where it exists, Tab belongs to
        // camera_mode_switch_system, and the mouse is grabbed only while the right button is held.
        if (kb->keys.was_just_pressed(SDL_SCANCODE_TAB) && !w.has_resource<GameCameraActive>()) captured = !captured;
        // Checked after Tab, so Escape wins when both are pressed in the same frame.
        if (kb->keys.was_just_pressed(SDL_SCANCODE_ESCAPE)) captured = false;
        const bool grab = captured || mouse->buttons.is_pressed(SDL_BUTTON_RIGHT);
        // Over the focused window the cursor stays hidden; it shows once the window loses focus.
        const bool visible = !grab && !win->focused;
        if (win->cursor_grabbed != grab) w.res_mut<PrimaryWindow>().cursor_grabbed = grab;
        if (win->cursor_visible != visible) w.res_mut<PrimaryWindow>().cursor_visible = visible;
    });
}

void fly_system(World& w) {
    if (const GameCameraActive* g = w.resource<GameCameraActive>(); g && g->active) return;
    const Keyboard* kb = w.resource<Keyboard>();
    const Mouse* mouse = w.resource<Mouse>();
    const Time* time = w.resource<Time>();
    if (!kb || !mouse || !time) return;
    const PrimaryWindow* win = w.resource<PrimaryWindow>();
    const bool grabbed = win && win->cursor_grabbed;
    const float dt = std::chrono::duration<float>(time->delta).count();
    auto held = [&](int key) { return kb->keys.is_pressed(key); };
    w.each<FlyCam, Transform>([&](Entity, FlyCam& fly, Transform& t) {
        // One step per frame, however far the wheel turned.
        if (mouse->scroll_y != 0) {
            // One notch up takes speed 5 to 6, and one down takes it back to 5.
            fly.speed = mouse->scroll_y > 0 ? fly.speed * 1.2f : fly.speed / 1.2f;
            fly.speed = std::clamp(fly.speed, 0.5f, 5000.0f);
        }
        if (grabbed && (mouse->motion_x != 0 || mouse->motion_y != 0)) {
            fly.yaw -= mouse->motion_x * fly.sensitivity;
            // The limit stays just short of a quarter turn (about 1.571), so the view never
            // reaches straight up or down, where the heading would be undefined.
            fly.pitch = std::clamp(fly.pitch - mouse->motion_y * fly.sensitivity, -1.54f, 1.54f);
            // Rebuilt from the two angles rather than turned step by step, so no roll can build
            // up.
            t.rotation = Quat::from_euler_yxz(fly.yaw, fly.pitch, 0);
        }
        const Vec3 forward = t.forward(), right = t.right(), up{0, 1, 0};
        Vec3 dir;
        if (held(SDL_SCANCODE_W)) dir += forward;
        if (held(SDL_SCANCODE_S)) dir += -forward;
        if (held(SDL_SCANCODE_D)) dir += right;
        if (held(SDL_SCANCODE_A)) dir += -right;
        if (held(SDL_SCANCODE_SPACE) || held(SDL_SCANCODE_E)) dir += up;
        if (held(SDL_SCANCODE_LCTRL) || held(SDL_SCANCODE_Q)) dir += -up;
        // Normalizing keeps diagonal flight as fast as straight flight. Opposite keys cancel to
        // zero, and the return below then ends only this entity's step.
        const Vec3 n = normalize_or_zero(dir);
        if (n == Vec3{}) return;
        const bool boost = held(SDL_SCANCODE_LSHIFT) || held(SDL_SCANCODE_RSHIFT);
        // With speed 5, boost 5 and a frame of 0.02 s, the camera moves 0.5 units.
        t.translation += n * (fly.speed * (boost ? fly.boost : 1.0f) * dt);
    });
}

void camera_mode_switch_system(World& w) {
    const Keyboard* kb = w.resource<Keyboard>();
    if (!kb || !kb->keys.was_just_pressed(SDL_SCANCODE_TAB)) return;
    // An absent resource counts as the fly camera being in control, so the first Tab then hands
    // over to the game camera.
    const GameCameraActive* g = w.resource<GameCameraActive>();
    if (g && g->active) {
        // Flying starts from the game camera's last view.
        w.each<FlyCam, Transform>([](Entity, FlyCam& fly, Transform& t) { set_fly_angles(fly, t.rotation); });
        std::printf("camera: fly (Tab: back to the game camera; the pad is neutral meanwhile)\n");
        w.insert_resource(GameCameraActive{false});
    } else {
        std::printf("camera: game\n");
        w.insert_resource(GameCameraActive{true});
    }
}

void FlyCamPlugin::build(App& app) {
    app.add_system(schedule::Update, cursor_capture_system());
    // The order matters because fly_system reads cursor_grabbed: run the other way round, it would
    // act on the previous frame's grab.
    app.add_system(schedule::Update, make_system("fly_system", fly_system).after(kCursorCaptureSystem));
}

}  // namespace qz::engine
