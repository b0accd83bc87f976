/*
 * Works out each frame which parts of the level the camera can see, as a bit mask held in the
 * OcclusionFrame resource. Level start inserts that resource with everything visible, and level
 * unload removes it. In between, occlusion_frame_system refreshes it in PostUpdate from the first
 * 3D camera and the level's grid, and the trace system in Last may print it about once a second.
 * QZ_OCCL and QZ_OCCL_STATS are read at level start, so a change to them takes effect with the
 * next level.
 */
#include "qz-engine/src/world/occlusion.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/switches.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/view/play_view.hpp"

namespace qz::engine {

using namespace qz::platform;
using formats::OcclusionMode;

OcclusionFrame occlusion_frame_new(OcclusionMode mode, bool frozen, bool statistics) {
    OcclusionFrame f;
    // All bits set means everything is visible, which holds until a frame with a camera has
    // computed a mask.
    f.mask.fill(0xff);
    f.selection.current.fill(0xff);
    f.mode = mode;
    f.frozen = frozen;
    f.statistics = statistics;
    return f;
}

OcclusionStart occlusion_start(OcclusionMode level_mode, const std::optional<std::string>& qz_occl) {
    OcclusionStart s{level_mode, false};
    // Just the exact one-character values count. "1" leaves the mode Active and sets the frozen
    // flag, so that one mask can still be computed; on a level that is not Active it does nothing.
    if (qz_occl && qz_occl->size() == 1) {
        if (*qz_occl == "0") s.mode = OcclusionMode::Off;
        else if (*qz_occl == "1" && level_mode == OcclusionMode::Active) s.frozen = true;
    }
    return s;
}

namespace {

const char* mode_name(OcclusionMode m) {
    switch (m) {
        case OcclusionMode::Off: return "Off";
        case OcclusionMode::Frozen: return "Freeze";
        case OcclusionMode::Active: return "Active";
    }
    return "Off";
}

std::string mapped(const std::vector<uint16_t>& words) {
    // 0x7f80 is the word of an unmapped entry: three words with one of them 0x7f80 give "2/3".
    const auto n = std::count_if(words.begin(), words.end(), [](uint16_t w) { return w != 0x7f80; });
    return fmt::format("{}/{}", n, words.size());
}

std::string counts_text(const OcclusionCounts& c) {
    return fmt::format("{} occluded / {} culled / {} drawn", c.occluded, c.culled, c.drawn);
}

// The game position (world units, game axes) of the first 3D camera.
std::optional<std::array<float, 3>> first_camera_position(World& world) {
    std::optional<std::array<float, 3>> out;
    world.each<const Camera, const Camera3d, const Transform>([&](Entity, const Camera&, const Camera3d&,
                                                                   const Transform& t) {
        // Undoes render_axes: a camera at (1, 2, 3) in render axes is at (1, -3, 2) in game axes.
        // Later cameras are ignored.
        if (!out) out = std::array<float, 3>{t.translation.x, -t.translation.z, t.translation.y};
    });
    return out;
}

void remove_occlusion_frame(World& world) { world.commands().remove_resource<OcclusionFrame>(); }

}  // namespace

std::string occlusion_line(const OcclusionLevel& level, const OcclusionStart& start) {
    if (!level.grid) return "occlusion: none in this level; everything visible";
    return fmt::format("occlusion: {} cells, {} masks{}; mapped tfrags {}, ties {}{}, mobys {}{}; mode {}{}",
                       level.cells(), level.masks(), level.octant_override ? ", octant override" : "",
                       mapped(level.tfrag_words), mapped(level.tie_words), level.ties_positional ? " (positional)" : "",
                       mapped(level.moby_words), level.tfrags_out_of_date ? "; tfrag mappings out of date" : "",
                       mode_name(start.mode), start.frozen ? " (QZ_OCCL=1: frozen after the first frame)" : "");
}

// The mode is named before the cell, because cell_mask is refreshed even when the mask itself is
// off or frozen. The selection's status matters only when the camera's cell has no mask.
std::string occlusion_trace_line(const OcclusionFrame& f) {
    std::string state;
    if (f.mode == OcclusionMode::Off) state = "off";
    else if (f.mode == OcclusionMode::Frozen) state = "frozen";
    else if (f.cell_mask) state = fmt::format("mask {}", *f.cell_mask);
    else if (f.selection.status == 2) state = "outside grid, neighbour union";
    else if (f.selection.status == 1) state = fmt::format("outside grid, previous mask {}", f.selection.last_index);
    else state = "outside grid, all visible";
    size_t bits = 0;
    // Counts visible bits over the whole mask, so a mask of all 0xff bytes gives eight per byte.
    for (uint8_t b : f.mask) bits += size_t(std::popcount(b));
    return fmt::format("occl: cam ({:.1f}, {:.1f}, {:.1f}) cell ({}, {}, {}) {}, {} bits | tfrags {} | ties {} | mobys {}",
                       f.camera[0], f.camera[1], f.camera[2], f.cell.x, f.cell.y, f.cell.z, state, bits,
                       counts_text(f.tfrags), counts_text(f.ties), counts_text(f.mobys));
}

void update_occlusion(World& world) {
    const LevelData* level = world.resource<LevelData>();
    // Stands in when there is no level data, so the frame is still inserted; it must live as long
    // as the reference bound to it below.
    const OcclusionLevel none;
    const OcclusionLevel& occ = level ? level->occlusion : none;
    const OcclusionStart start = occlusion_start(occ.mode, switch_raw("QZ_OCCL"));
    std::printf("%s\n", occlusion_line(occ, start).c_str());
    const auto stats = switch_raw("QZ_OCCL_STATS");
    world.commands().insert_resource(occlusion_frame_new(start.mode, start.frozen, stats && *stats == "1"));
}

void occlusion_frame_system(World& world) {
    if (!world.has_resource<OcclusionFrame>()) return;
    const auto position = first_camera_position(world);
    // Without a camera the previous mask stays in force.
    if (!position) return;
    const LevelData* level = world.resource<LevelData>();
    const formats::OcclusionData* grid = level && level->occlusion.grid ? &*level->occlusion.grid : nullptr;
    auto fallback = formats::OcclusionFallback::Neighbours;
    // A hint counts only in the tick right after it was given: one from tick 41 is used while the
    // play tick is 42. A stale hint, or one of another kind than 1 or 2, leaves the neighbour
    // fallback.
    if (const PlayFrameView* play = world.resource<PlayFrameView>();
        play && play->octant_hint != 0 && play->octant_hint_tick + 1 == play->tick) {
        if (play->octant_hint_kind == 1) fallback = formats::OcclusionFallback::AllVisible;
        else if (play->octant_hint_kind == 2) fallback = formats::OcclusionFallback::Octants;
    }
    OcclusionFrame& f = world.res_mut<OcclusionFrame>();
    const auto& [x, y, z] = *position;
    f.mask = formats::occlusion_visible_mask(f.selection, grid, f.mode, fallback, false, x, y, z);
    // The switch to Frozen has to follow the mask computation. Done earlier, the first frame would
    // already run as Frozen and no mask would have been computed for the camera.
    if (f.frozen && f.mode == OcclusionMode::Active) f.mode = OcclusionMode::Frozen;
    f.camera = *position;
    f.cell = formats::occlusion_cell_of(x, y, z);
    // The cell and its mask follow the camera even in a frozen frame; the trace line reports them.
    f.cell_mask = grid ? formats::occlusion_cell_mask(*grid, f.cell.x, f.cell.y, f.cell.z) : std::nullopt;
}

System occlusion_trace_system() {
    // The time of the last line lives in the closure and starts at 0, so the first line waits
    // until a second has elapsed. Without a Time resource now stays 0 and nothing is printed.
    return make_system("occlusion_trace_system", [last = 0.0](World& world) mutable {
        const OcclusionFrame* f = world.resource<OcclusionFrame>();
        if (!f || !f->statistics) return;
        const Time* t = world.resource<Time>();
        const double now = t ? std::chrono::duration<double>(t->elapsed).count() : 0.0;
        if (now - last < 1.0) return;
        last = now;
        std::printf("%s\n", occlusion_trace_line(*f).c_str());
    });
}

void OcclusionPlugin::build(App& app) {
    app.add_system(level_schedule::LevelStartup, make_system("update_occlusion", update_occlusion));
    app.add_system(level_schedule::LevelUnload, make_system("remove_occlusion_frame", remove_occlusion_frame));
    app.configure_set(schedule::PostUpdate, make_set(OcclusionSet));
    // Belongs to OcclusionSet so that other PostUpdate systems can be ordered around it. The trace
    // runs in Last and so reports the mask of the same frame.
    app.add_system(schedule::PostUpdate,
                   make_system("occlusion_frame_system", occlusion_frame_system).in_set(OcclusionSet));
    app.add_system(schedule::Last, occlusion_trace_system());
}

}  // namespace qz::engine
