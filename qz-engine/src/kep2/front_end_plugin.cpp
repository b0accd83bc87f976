/*
 * Builds the front end's shared resource once and adds the four systems that work on it. The
 * Startup system makes the camera and the layer, each fixed tick turns pad input into menu events
 * and then serves the movie, and each Update uploads a waiting picture and rebuilds the layer's
 * mesh from the menu's draw list. Choosing New Game sets `finished`: tick and draw then return at
 * once, and the teardown releases layer, camera and movie. The resource itself stays in the world,
 * because the play tick reads `finished` from it.
 */
#include "qz-engine/src/kep2/front_end_plugin.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "platform/src/ui.hpp"
#include "qz-engine/src/hud_render/hud_materials.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/input_map/input_map.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/memcard/clock.hpp"

namespace qz::engine::kep2 {

using platform::Entity;
using platform::World;

namespace {

// Above the window's present camera: the layer shows over everything.
constexpr int32_t kFrontEndCameraOrder = 1010;
constexpr std::array<float, 4> kFrontEndLayerParams = {1.0f, 0.0f, 0.0f, 0.0f};

// A layer position or texel in sixteenths, rounded to the nearest.
int32_t front_end_sixteenths(float v) {
    // Adding 0.5 before the floor rounds halves upwards, below zero too: 1.04 gives 16.64 + 0.5,
    // so 17, while -0.03125 gives -0.5 + 0.5, so 0.
    return game::saturating_cast<int32_t>(game::host::floor_f32(v * 16.0f + 0.5f));
}

void front_end_print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    // Flushed line by line, so the text shows at once even when standard output is buffered.
    std::fflush(stdout);
}

}  // namespace

Kep2FrontEnd kep2_front_end_new(game2::Kep2FrontEndData data,
                                std::optional<std::vector<gameplay::PadScriptStep>> script, uint32_t seed,
                                bool trace) {
    Kep2FrontEnd fe;
    fe.data = std::move(data);
    fe.script = std::move(script);
    fe.menu = game2::kep2_menu_new(seed);
    fe.trace = trace ? 1 : 0;
    return fe;
}

void Kep2FrontEndPlugin::build(platform::App& app) {
    // (1) The data, once.
    std::optional<game2::Kep2FrontEndData> data = loaded_.take_data();
    // Without data neither the resource nor the systems are added. The play tick waits only for a
    // front end that exists, so play is not held back.
    if (!data) return;
    // (2) to (4)
    const uint32_t seed = game2::front_end_menu_seed(deterministic_mode(), game::memcard::ps2_clock_bcd());
    const bool trace = env_counts_as("QZ_KEP2_TRACE", "1");
    // (5)
    app.world().insert_resource(kep2_front_end_new(std::move(*data), loaded_.script, seed, trace));
    // (6)
    app.add_system(platform::schedule::Startup,
                   platform::make_system("spawn_kep2_front_end_camera", spawn_kep2_front_end_camera));
    app.add_system(platform::schedule::FixedUpdate, platform::make_system("kep2_front_end_tick", kep2_front_end_tick));
    app.add_system(platform::schedule::Update, platform::make_system("kep2_front_end_draw", kep2_front_end_draw));
    // Draw and teardown may run in either order within Update, as draw returns once `finished` is
    // set, the very condition teardown waits for.
    app.add_system(platform::schedule::Update,
                   platform::make_system("kep2_front_end_teardown", kep2_front_end_teardown));
}

game::PadFrame pad_frame_from_input(const platform::Keyboard* keyboard, const platform::Mouse* mouse,
                                    const platform::Gamepad* pad) {
    // The devices' own mapping, handed the first gamepad alone.
    if (!pad) return input_map::pad_frame_from_devices(keyboard, mouse, nullptr);
    // Key 0 is used whatever key the pad had in the world's own list. The wrapper lives on the
    // stack, so its pointer is good for this call only.
    platform::Gamepads one;
    one.pads.emplace(0, *pad);
    return input_map::pad_frame_from_devices(keyboard, mouse, &one);
}

std::vector<HudPrim> kep2_front_end_prims(const std::vector<game2::Kep2DrawItem>& items) {
    using game2::Kep2DrawKind;
    std::vector<HudPrim> prims;
    prims.reserve(items.size());
    for (const game2::Kep2DrawItem& item : items) {
        HudPrim p;
        bool picture = false;
        switch (item.kind) {
            // A logo's value counts from layer texture 3, so value 2 selects texture 5. A glyph's
            // value is the texture index itself, and a flat item keeps the default index. Only
            // logos, the background and movie pictures set `picture`, which ends up in flag_a.
            case Kep2DrawKind::Logo: p.index = 3 + item.value, picture = true; break;
            case Kep2DrawKind::Background: p.index = 6, picture = true; break;
            case Kep2DrawKind::MoviePicture: p.index = kMoviePictureTexture, picture = true; break;
            case Kep2DrawKind::Glyph: p.index = item.value; break;
            case Kep2DrawKind::Flat: break;
        }
        p.kind = uint64_t(item.kind == Kep2DrawKind::Flat ? HudPrimKind::Flat : HudPrimKind::Image);
        // The loop below is bounded by the primitive's corners but also indexes the item's, so the
        // two counts must agree.
        static_assert(std::tuple_size_v<HudCorners> == std::tuple_size_v<decltype(item.corners)>);
        for (size_t c = 0; c < p.corners.size(); ++c) {
            p.corners[c] = {front_end_sixteenths(item.corners[c].x), front_end_sixteenths(item.corners[c].y)};
            p.uvs[c] = {front_end_sixteenths(item.texels[c].x), front_end_sixteenths(item.texels[c].y)};
        }
        p.fine_uv = 1;
        // Inclusive bounds of the whole 512 x 416 layer.
        p.scissor = {0, 511, 0, 415};
        p.colour = item.colour;
        p.flag_a = picture ? 1 : 0;
        prims.push_back(p);
    }
    return prims;
}

void spawn_kep2_front_end_camera(World& w) {
    Kep2FrontEnd* fe = w.resource_mut<Kep2FrontEnd>();
    if (!fe) return;
    // (1) The camera the layer is composited over.
    const Entity camera = w.spawn();
    platform::Camera cam;
    cam.order = kFrontEndCameraOrder;
    cam.target = platform::RenderTarget::window();
    // No clear, so what is already in the window stays visible wherever the layer draws nothing.
    cam.clear = platform::ClearColorConfig::none();
    cam.active = true;
    w.insert(camera, cam);
    w.insert(camera, platform::Camera2d{});
    w.insert(camera, platform::Transform{});
    w.insert(camera, platform::Name{kFrontEndCameraName});
    fe->camera = camera;
    // (2) The layer with the eight textures in their order.
    std::vector<HudAtlasImage> pictures;
    // These entries point into the textures held by the resource, so the texture list must stay
    // unchanged until the layer has been made.
    for (const auto& t : fe->data.textures) pictures.push_back({&t.rgba, t.width, t.height});
    if (fe->layer) despawn_2d_layer(w, *fe->layer);
    Layer2d layer = spawn_2d_layer(w, pictures, kFrontEndLayerParams, camera);
    // Looked up again, because making the layer changes the world and the pointer taken at the top
    // is not relied on afterwards.
    w.res_mut<Kep2FrontEnd>().layer = std::move(layer);
}

void kep2_front_end_tick(World& w) {
    Kep2FrontEnd* fe = w.resource_mut<Kep2FrontEnd>();
    // (1)
    if (!fe || fe->finished != 0) return;
    // (2) The script alone when there is one.
    game::PadFrame pad;
    if (fe->script) {
        pad = gameplay::play_script_pad(*fe->script, fe->tick);
    } else {
        const platform::Gamepads* pads = w.resource<platform::Gamepads>();
        const platform::Gamepad* first = pads && !pads->pads.empty() ? &pads->pads.begin()->second : nullptr;
        pad = pad_frame_from_input(w.resource<platform::Keyboard>(), w.resource<platform::Mouse>(), first);
    }
    // (3) and (4)
    const bool movie_finished = std::exchange(fe->movie_finished, uint8_t{0}) != 0;
    const auto events = game2::front_end_step(fe->menu, pad.buttons, movie_finished, fe->data.menu_rows);
    // (5)
    for (const game2::Kep2MenuEvent& e : events) {
        if (e.kind == game2::Kep2MenuEventKind::Sound) {
            if (fe->trace) front_end_print(fmt::format("kep2: frame {}: sound {} (not played)\n", fe->tick, e.a));
        } else if (e.a == 4) {
            front_end_print(fmt::format("kep2: New Game: level {:02}\n", start_level_from_env()));
            // The rest of this tick still runs, including the movie service; the next tick is the
            // first to return early.
            fe->finished = 1;
        } else {
            front_end_print(
                fmt::format("kep2: main menu row (kind {}, target {:#x}): not in this version yet\n", e.a, e.b));
        }
    }
    // (6) and (7)
    serve_front_end_movie(*fe);
    // Counts only ticks on which the front end ran. It selects the pad script's step and labels
    // the trace lines.
    ++fe->tick;
}

void kep2_front_end_draw(World& w) {
    Kep2FrontEnd* fe = w.resource_mut<Kep2FrontEnd>();
    // (1)
    if (!fe || fe->finished != 0 || !fe->layer) return;
    platform::Images* images = w.resource_mut<platform::Images>();
    // (2)
    if (fe->pending_movie_picture && images) {
        update_2d_layer_image(*fe->layer, *images, kMoviePictureTexture, *fe->pending_movie_picture);
    }
    // Dropped even when there was no image store to upload to, so an old picture is not uploaded
    // later.
    fe->pending_movie_picture.reset();
    // (3) and (4)
    const std::vector<HudPrim> prims = kep2_front_end_prims(game2::front_end_draw_list(fe->menu, fe->data));
    const HudMeshData mesh = build_hud_mesh(prims, {}, {}, fe->layer->placements, {}, HudTableC{}, 0);
    if (platform::Meshes* meshes = w.resource_mut<platform::Meshes>()) {
        // The mesh is replaced behind its existing handle, so whatever refers to the handle needs
        // no change.
        if (platform::Mesh* m = meshes->get_mut(fe->layer->mesh)) *m = hud_platform_mesh(mesh);
    }
}

// Runs on each Update, also long after New Game. Each part is emptied as it is released, so later
// calls find nothing left to do.
void kep2_front_end_teardown(World& w) {
    Kep2FrontEnd* fe = w.resource_mut<Kep2FrontEnd>();
    if (!fe || fe->finished == 0) return;
    if (fe->layer) {
        // Moved out of the resource first, so that the despawn does not work on a layer stored
        // inside the world it is changing. The resource pointer is fetched again afterwards for
        // the same reason.
        Layer2d layer = std::move(*fe->layer);
        fe->layer.reset();
        despawn_2d_layer(w, layer);
        fe = w.resource_mut<Kep2FrontEnd>();
    }
    if (fe->camera) {
        const Entity camera = *fe->camera;
        fe->camera.reset();
        w.despawn(camera);
        fe = w.resource_mut<Kep2FrontEnd>();
    }
    if (fe->movie.state != Kep2MovieState::None) {
        // With the receiver gone, the decoder thread's next send finds nobody and the thread
        // stops.
        fe->movie.receiver.reset();
        fe->movie.state = Kep2MovieState::None;
    }
}

}  // namespace qz::engine::kep2
