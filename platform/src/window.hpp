// The SDL2 window with its OpenGL 4.5 core context, and the plug-in whose
// runner opens it, feeds SDL's events to the input state and draws a frame
// after each update.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/app.hpp"
#include "core/src/error.hpp"

struct SDL_Window;

namespace qz::platform {

struct WindowSettings {
    std::string title = "Quelm";
    int width = 1024;  // physical pixels
    int height = 768;
    float scale_factor = 1.0f;
    bool vsync = true;
};

// The colour the window is cleared to before anything is drawn: sRGB
// components in 0..1, written to the window as they stand.
struct ClearColor {
    float r = 0, g = 0, b = 0, a = 1;
};

enum class WindowMode : uint8_t { Windowed, BorderlessFullscreen };

// The primary window as the program sees it. The runner refreshes the size
// and focus before every frame and, after the frame, carries the mode, the
// cursor and the vertical sync over to the real window where they changed.
struct PrimaryWindow {
    uint32_t physical_width = 1024;
    uint32_t physical_height = 768;
    float scale_factor = 1.0f;
    std::optional<float> scale_factor_override;
    bool focused = true;
    WindowMode mode = WindowMode::Windowed;
    bool cursor_grabbed = false;  // locked to the window
    bool cursor_visible = true;
    bool vsync = true;

    float effective_scale_factor() const { return scale_factor_override.value_or(scale_factor); }
    float logical_width() const { return float(physical_width) / effective_scale_factor(); }
    float logical_height() const { return float(physical_height) / effective_scale_factor(); }
};

// What the display reports about the primary monitor (absent when there is none).
struct PrimaryMonitor {
    std::optional<uint32_t> refresh_millihertz;
};

class Renderer;

class GlWindow {
public:
    // Initialises SDL's video and gamepad subsystems and opens the window.
    static Res<std::unique_ptr<GlWindow>> open(const WindowSettings& settings);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // Moves SDL's pending events into `events`; true when the user asked to quit.
    bool poll_events(InputEvents& events);
    PrimaryMonitor primary_monitor() const;
    std::array<int, 2> drawable_size() const;
    // Clears the whole drawable to the colour.
    void clear(const ClearColor& colour);
    void present();
    // RGBA bytes of one pixel of the back buffer (y counts from the bottom).
    std::array<uint8_t, 4> read_pixel(int x, int y) const;
    SDL_Window* sdl_window() const { return window_; }
    bool has_focus() const;
    // Carries the wanted mode, cursor state and vertical sync to the window
    // where they differ from what was last applied.
    void apply(const PrimaryWindow& wanted);
    // The renderer bound to this window's context (made on first use).
    Renderer& renderer();

private:
    GlWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    PrimaryWindow applied_;
};

// What the window's runner returns when the window cannot be opened.
inline constexpr int kWindowOpenFailed = 101;

// Draws one frame: every camera (see camera.hpp), then the window's
// contents go to its back buffer and the frame's captures are delivered.
// Without cameras the window shows the clear colour.
void render_frame(World& world, GlWindow& window);

class WindowPlugin : public Plugin {
public:
    explicit WindowPlugin(WindowSettings settings = {}) : settings_(std::move(settings)) {}
    std::string name() const override { return "WindowPlugin"; }
    void build(App& app) override;

private:
    WindowSettings settings_;
};

}  // namespace qz::platform
