/*
 * Opens an OpenGL 4.5 window through SDL2 and runs the program's main loop in it.
 * WindowPlugin::build puts settings and default resources in the world and installs a runner,
 * which opens a GlWindow and loops until an AppExit resource appears. A frame first brings
 * monitor, input, size and focus into the world, then updates the app, then carries the wanted
 * window state out, draws and swaps buffers. The GlWindow owns the context and the renderer that
 * depends on it.
 */
#include "platform/src/window.hpp"

#include "platform/src/renderer.hpp"

#include <algorithm>
#include <cstdio>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

namespace qz::platform {

// A failure after the GlWindow object exists returns through its destructor, which releases what
// was made so far. A failed SDL_InitSubSystem returns before that, with nothing to undo.
Res<std::unique_ptr<GlWindow>> GlWindow::open(const WindowSettings& settings) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
        return Err{Error(fmt::format("initialising SDL: {}", SDL_GetError()))};
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both calls.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    std::unique_ptr<GlWindow> w(new GlWindow());
    w->window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  settings.width, settings.height, SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) return Err{Error(fmt::format("opening the window: {}", SDL_GetError()))};
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_)
        return Err{Error(fmt::format("creating an OpenGL 4.5 core context: {}", SDL_GetError()))};
    // epoxy needs a current context, which the one just created is. The version is ten times the
    // major number plus the minor: a 4.3 driver gives 43 and is reported as 4.3.
    if (epoxy_gl_version() < 45)
        return Err{Error(fmt::format("the OpenGL driver offers version {}.{}, this program needs 4.5",
                                     epoxy_gl_version() / 10, epoxy_gl_version() % 10))};
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    // Together with the defaults of PrimaryWindow (windowed, cursor free and visible) this
    // describes the window as opened, so the first apply touches only what the program wants
    // otherwise.
    w->applied_.physical_width = uint32_t(settings.width);
    w->applied_.physical_height = uint32_t(settings.height);
    w->applied_.scale_factor = settings.scale_factor;
    w->applied_.vsync = settings.vsync;
    return w;
}

GlWindow::~GlWindow() {
    renderer_.reset();  // its GPU objects belong to the context
    // Either pointer is still null when open failed half-way.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

bool GlWindow::poll_events(InputEvents& events) {
    using K = InputEvent::Kind;
    bool quit = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: quit = true; break;
            case SDL_KEYDOWN:
                // SDL repeats this event while a key is held; only the first press is passed on.
                if (!e.key.repeat) events.pending.push_back({K::KeyDown, e.key.keysym.scancode});
                break;
            case SDL_KEYUP: events.pending.push_back({K::KeyUp, e.key.keysym.scancode}); break;
            case SDL_MOUSEBUTTONDOWN: events.pending.push_back({K::MouseDown, e.button.button}); break;
            case SDL_MOUSEBUTTONUP: events.pending.push_back({K::MouseUp, e.button.button}); break;
            case SDL_MOUSEMOTION:
                events.pending.push_back({K::MouseMotion, 0, 0, float(e.motion.xrel), float(e.motion.yrel)});
                break;
            case SDL_MOUSEWHEEL:
                events.pending.push_back({K::MouseWheel, 0, 0, e.wheel.preciseX, e.wheel.preciseY});
                break;
            case SDL_CONTROLLERDEVICEADDED:
                // For an added device `which` is a device index, while the later pad events carry
                // the instance id, so the id is fetched from the opened pad.
                if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                    const char* name = SDL_GameControllerName(pad);
                    events.pending.push_back({K::PadAdded, 0, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)),
                                              0, 0, name ? name : ""});
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                // Here `which` is already the instance id. PadRemoved is queued even when no open
                // pad has it.
                if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(e.cdevice.which))
                    SDL_GameControllerClose(pad);
                events.pending.push_back({K::PadRemoved, 0, e.cdevice.which});
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                events.pending.push_back({K::PadDown, e.cbutton.button, e.cbutton.which});
                break;
            case SDL_CONTROLLERBUTTONUP:
                events.pending.push_back({K::PadUp, e.cbutton.button, e.cbutton.which});
                break;
            case SDL_CONTROLLERAXISMOTION:
                // The raw axis runs from -32768 to 32767, so the lowest value divides to about
                // -1.00003 and is clamped to -1.
                events.pending.push_back({K::PadAxis, e.caxis.axis, e.caxis.which,
                                          std::clamp(e.caxis.value / 32767.0f, -1.0f, 1.0f)});
                break;
            default: break;
        }
    }
    return quit;
}

PrimaryMonitor GlWindow::primary_monitor() const {
    PrimaryMonitor m;
    SDL_DisplayMode mode;
    // SDL reports whole hertz, so 60 becomes 60000. It gives 0 for an unknown rate, and the field
    // then stays empty.
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        m.refresh_millihertz = static_cast<uint32_t>(mode.refresh_rate) * 1000u;
    return m;
}

std::array<int, 2> GlWindow::drawable_size() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void GlWindow::clear(const ClearColor& c) {
    const auto [w, h] = drawable_size();
    glViewport(0, 0, w, h);
    glClearColor(c.r, c.g, c.b, c.a);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlWindow::present() { SDL_GL_SwapWindow(window_); }

bool GlWindow::has_focus() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

void GlWindow::apply(const PrimaryWindow& wanted) {
    if (wanted.mode != applied_.mode) {
        SDL_SetWindowFullscreen(window_, wanted.mode == WindowMode::BorderlessFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        applied_.mode = wanted.mode;
    }
    if (wanted.cursor_grabbed != applied_.cursor_grabbed) {
        SDL_SetWindowGrab(window_, wanted.cursor_grabbed ? SDL_TRUE : SDL_FALSE);
        applied_.cursor_grabbed = wanted.cursor_grabbed;
    }
    if (wanted.cursor_visible != applied_.cursor_visible) {
        SDL_ShowCursor(wanted.cursor_visible ? SDL_ENABLE : SDL_DISABLE);
        applied_.cursor_visible = wanted.cursor_visible;
    }
    if (wanted.vsync != applied_.vsync) {
        SDL_GL_SetSwapInterval(wanted.vsync ? 1 : 0);
        applied_.vsync = wanted.vsync;
    }
}

Renderer& GlWindow::renderer() {
    if (!renderer_) renderer_ = std::make_unique<Renderer>();
    return *renderer_;
}

std::array<uint8_t, 4> GlWindow::read_pixel(int x, int y) const {
    std::array<uint8_t, 4> px{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL_BACK belongs to the default framebuffer, which must be bound for reading. Read before
    // present, since a swap leaves the back buffer's contents undefined.
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

void render_frame(World& world, GlWindow& window) {
    const auto [w, h] = window.drawable_size();
    // A drawable of 0 by 0 is rendered as 1 by 1, so the renderer is not handed an empty size.
    window.renderer().render(world, uint32_t(std::max(w, 1)), uint32_t(std::max(h, 1)));
}

namespace {

// The window's own size and focus, before the frame's systems see them.
void refresh_primary_window(World& world, const GlWindow& window) {
    const PrimaryWindow* now = world.resource<PrimaryWindow>();
    if (!now) return;
    const auto [w, h] = window.drawable_size();
    const uint32_t pw = uint32_t(std::max(w, 0)), ph = uint32_t(std::max(h, 0));
    const bool focused = window.has_focus();
    // res_mut stamps the resource as changed, so without this return
    // resource_changed<PrimaryWindow> would hold in every frame.
    if (now->physical_width == pw && now->physical_height == ph && now->focused == focused) return;
    PrimaryWindow& pwin = world.res_mut<PrimaryWindow>();
    pwin.physical_width = pw;
    pwin.physical_height = ph;
    pwin.focused = focused;
}

}  // namespace

void WindowPlugin::build(App& app) {
    app.insert_resource(settings_);
    if (!app.world().has_resource<PrimaryWindow>()) {
        PrimaryWindow pw;
        pw.physical_width = uint32_t(std::max(settings_.width, 1));
        pw.physical_height = uint32_t(std::max(settings_.height, 1));
        pw.scale_factor = settings_.scale_factor;
        pw.vsync = settings_.vsync;
        app.insert_resource(pw);
    }
    if (!app.world().has_resource<ClearColor>()) app.insert_resource(ClearColor{});
    // The runner captures nothing and reads the settings from the world when it starts, so a
    // WindowSettings resource replaced after build still counts.
    app.set_runner([](App& a) {
        World& world = a.world();
        auto opened = GlWindow::open(world.res<WindowSettings>());
        if (!opened) {
            std::fprintf(stderr, "Error: %s\n", opened.error().debug().c_str());
            return kWindowOpenFailed;
        }
        auto window = std::move(opened).value();
        // This first use of renderer() creates it, and its limits are in the world before the
        // first update.
        world.insert_resource(window->renderer().limits());
        while (!world.has_resource<AppExit>()) {
            const PrimaryMonitor monitor = window->primary_monitor();
            const PrimaryMonitor* known = world.resource<PrimaryMonitor>();
            // Inserting stamps the resource as added and changed, so it is done only for a first
            // or different refresh rate.
            if (!known || known->refresh_millihertz != monitor.refresh_millihertz) world.insert_resource(monitor);
            // A quit request does not cut the frame short: the update, the drawing and the swap
            // still run, and a system that inserts its own AppExit meanwhile replaces code 0.
            if (window->poll_events(*world.resource_bypass_change<InputEvents>())) world.insert_resource(AppExit{0});
            refresh_primary_window(world, *window);
            a.update();
            // Looked up afresh, because the update may have replaced or removed the resource.
            if (const PrimaryWindow* wanted = world.resource<PrimaryWindow>()) window->apply(*wanted);
            render_frame(world, *window);
            window->present();
        }
        return world.res<AppExit>().code;
    });
}

}  // namespace qz::platform
