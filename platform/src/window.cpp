#include "platform/src/window.hpp"

#include <algorithm>
#include <cstdio>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

namespace qz::platform {

Res<std::unique_ptr<GlWindow>> GlWindow::open(const WindowSettings& settings) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
        return Err{Error(fmt::format("initialising SDL: {}", SDL_GetError()))};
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
    if (epoxy_gl_version() < 45)
        return Err{Error(fmt::format("the OpenGL driver offers version {}.{}, this program needs 4.5",
                                     epoxy_gl_version() / 10, epoxy_gl_version() % 10))};
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    return w;
}

GlWindow::~GlWindow() {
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
                if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                    const char* name = SDL_GameControllerName(pad);
                    events.pending.push_back({K::PadAdded, 0, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)),
                                              0, 0, name ? name : ""});
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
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

std::array<uint8_t, 4> GlWindow::read_pixel(int x, int y) const {
    std::array<uint8_t, 4> px{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

void render_frame(World& world, GlWindow& window) {
    const ClearColor* c = world.resource<ClearColor>();
    window.clear(c ? *c : ClearColor{});
}

void WindowPlugin::build(App& app) {
    app.insert_resource(settings_);
    if (!app.world().has_resource<ClearColor>()) app.insert_resource(ClearColor{});
    app.set_runner([](App& a) {
        World& world = a.world();
        auto opened = GlWindow::open(*world.resource<WindowSettings>());
        if (!opened) {
            std::fprintf(stderr, "Error: %s\n", opened.error().debug().c_str());
            return 1;
        }
        auto window = std::move(opened).value();
        while (!world.has_resource<AppExit>()) {
            world.insert_resource(window->primary_monitor());
            if (window->poll_events(*world.resource_bypass_change<InputEvents>())) world.insert_resource(AppExit{0});
            a.update();
            render_frame(world, *window);
            window->present();
        }
        return world.resource<AppExit>()->code;
    });
}

}  // namespace qz::platform
