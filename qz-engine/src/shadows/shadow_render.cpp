/*
 * Decides whether shadows are on, builds the shadow state of a level and registers the systems
 * that keep it current. ShadowPlugin::build reads the switches once and inserts empty volumes and
 * the renderer's pass as resources. At level start load_shadow_classes turns the light list and
 * the class blocks into a fresh ShadowGame, and the unload system removes it and empties the
 * volumes. Within a frame update_shadow_volumes runs before prepare_shadow_gpu, which passes its
 * vertices on to the ShadowVolumePass. The digest functions feed the same state into a digest,
 * field by field.
 */
#include "qz-engine/src/shadows/shadow_render.hpp"

#include <bit>
#include <cstdio>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-engine/src/shadows/shadow_casters.hpp"
#include "qz-engine/src/shadows/shadow_slabs.hpp"
#include "qz-formats/src/moby/moby_collision.hpp"
#include "qz-formats/src/world/lights.hpp"

namespace qz::engine {

using platform::App;
using platform::World;

void digest_fields(game::Digest& d, const ShadowPrimitiveDef& p) {
    d.add(p.kind, p.joint_a, p.joint_b, p.joint, p.segments_a, p.segments_b, p.end_a, p.end_b);
}

void digest_fields(game::Digest& d, const ShadowGame& g) {
    d.add(g.stamp_valid, g.stamp, g.level_lights);
    // Each list's size goes in before its entries, so that entries moved from one list to the next
    // change the digest. The maps iterate in key order, which keeps the sequence independent of
    // insertion order.
    d.add(static_cast<uint64_t>(g.class_shadows.size()));
    // Dereferenced so that the primitives count and not their address; a null pointer must
    // therefore never be stored in class_shadows.
    for (const auto& [id, defs] : g.class_shadows) d.add(id, *defs);
    d.add(static_cast<uint64_t>(g.class_slots.size()));
    for (const auto& [id, slot] : g.class_slots) d.add(id, slot);
    d.add(g.directions, g.angle);
    d.add(static_cast<uint64_t>(g.slabs.size()));
    for (const auto& [slot, slab] : g.slabs) d.add(slot, slab.bottom, slab.top, slab.dir);
}

void digest_fields(game::Digest& d, const ShadowVolumes& v) {
    d.add(static_cast<uint64_t>(v.vertex_count()));
    if (v.vertices)
        for (const ShadowVertex& x : *v.vertices) d.add(x[0], x[1], x[2]);
    d.add(static_cast<uint64_t>(v.casters.size()));
    for (uint64_t c : v.casters) d.add(c);
    d.add(v.debug);
}

ShadowSwitches read_shadow_switches(const std::optional<std::string>& settings_key) {
    ShadowSwitches s;
    const std::optional<std::string> debug = env_text("QZ_SHADOW_DEBUG");
    s.settings.debug = debug && trim_ws(*debug) == "1";
    // The environment beats the settings key, and the two are read differently: here only "0"
    // turns shadows off, so "off" leaves them on, while the key turns them off only with "off".
    if (const std::optional<std::string> on = env_text("QZ_SHADOWS")) {
        s.settings.enabled = trim_ws(*on) != "0";
        s.source = "QZ_SHADOWS";
    } else if (settings_key) {
        s.settings.enabled = trim_ws(*settings_key) != "off";
        s.source = "settings file";
    } else {
        s.settings.enabled = true;
        s.source = "default";
    }
    return s;
}

std::string shadow_start_line(const ShadowSwitches& s) {
    return fmt::format("shadows: {} ({}){}\n", s.settings.enabled ? "on" : "off", s.source,
                       s.settings.debug ? ", QZ_SHADOW_DEBUG: count target shown" : "");
}

ShadowLevelLoad shadow_game_for_level(const LevelData& level, const Res<gameplay::LevelCore>& core) {
    ShadowLevelLoad out;
    ShadowGame& g = out.game;
    // When the lights do not read, the list stays empty and blend_level_light later works with
    // zero vectors; the classes are still loaded.
    if (auto lights = formats::read_directional_lights(level.gameplay)) {
        for (const formats::LightRecord& r : lights->records) {
            // Row 1 of a record holds the direction; its bits are taken over unchanged as host
            // floats.
            const formats::Ps2Vec& d = r.rows[1];
            g.level_lights.push_back({std::bit_cast<float>(d.x.bits), std::bit_cast<float>(d.y.bits),
                                      std::bit_cast<float>(d.z.bits), std::bit_cast<float>(d.w.bits)});
        }
    }
    // Folds a failed core and a failed shadow read into one error path. A core without data is
    // read as an empty byte range.
    auto read = [&]() -> Res<std::vector<formats::LevelMobyShadow>> {
        if (!core) return Err{core.error()};
        const formats::Bytes data = core->data ? formats::Bytes(*core->data) : formats::Bytes{};
        auto r = formats::load_moby_shadows(core->header, data);
        if (!r) return Err{Error(r.error())};
        return std::move(r).value();
    };
    auto shadows = read();
    if (!shadows) {
        out.err = fmt::format("shadows: shadow blocks not read ({}): no shadows\n", shadows.error().alternate());
        // The lights gathered above are still returned; only the class maps stay empty.
        return out;
    }
    std::map<int32_t, uint64_t> slots;
    // If a class id occurs twice in the table, the later index wins.
    for (size_t i = 0; i < level.mobys.classes.size(); ++i) slots[level.mobys.classes[i].class_id] = i;
    for (const formats::LevelMobyShadow& c : *shadows) {
        // The maps are keyed by 16 bits; without this test id 65536 would be cast to 0 and replace
        // class 0.
        if (c.class_id < 0 || c.class_id > UINT16_MAX) continue;
        const auto id = static_cast<uint16_t>(c.class_id);
        auto defs = std::make_shared<std::vector<ShadowPrimitiveDef>>();
        bool warned = false;
        for (size_t i = 0; i < c.records.size(); ++i) {
            const ShadowPrimitiveDef d = shadow_primitive_def(c.records[i]);
            // One message per class is enough, so only its first overlong primitive is reported.
            if (!warned && shadow_primitive_too_long(d)) {
                const int32_t segments = d.segments_a > kShadowSegmentLimit ? d.segments_a : d.segments_b;
                out.err += fmt::format("shadows: class {} primitive {}: {} segments: not drawn\n", c.class_id, i,
                                       segments);
                warned = true;
            }
            // An overlong primitive is kept, so list positions still match the record numbers;
            // shadow_outline is what leaves it out.
            defs->push_back(d);
        }
        g.class_shadows[id] = std::move(defs);
        // A class missing from the level's class table keeps its primitives but gets no slot.
        if (const auto it = slots.find(c.class_id); it != slots.end()) g.class_slots[id] = it->second;
    }
    out.out = fmt::format("shadows: {} classes with a shadow block\n", shadows->size());
    return out;
}

void load_shadow_classes(World& world) {
    const LevelData* level = world.resource<LevelData>();
    ShadowLevelLoad load;
    if (level == nullptr) {
        load.err = "shadows: shadow blocks not read (no level data): no shadows\n";
    } else {
        load = shadow_game_for_level(*level, gameplay::open_level_core(data_root(), level->level));
    }
    std::fputs(load.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(load.err.c_str(), stderr);
    // Inserted on failure as well, so the other systems find a ShadowGame without primitives and
    // not the state of an earlier level.
    world.insert_resource(std::move(load.game));
}

void tag_shadow_cameras(World& world) {
    // The markers are collected during the walk and applied after it. The Without filter passes
    // over cameras already marked, so running this at every Update adds nothing twice.
    platform::Commands commands(world);
    world.each<const platform::Camera3d, const FlyCam>(
        [&](platform::Entity e, const platform::Camera3d&, const FlyCam&) { commands.insert(e, ShadowCamera{}); },
        platform::Without<ShadowCamera>{});
    commands.apply();
}

void prepare_shadow_gpu(World& world) {
    const ShadowVolumes* volumes = world.resource<ShadowVolumes>();
    platform::ShadowVolumePass* pass = world.resource_mut<platform::ShadowVolumePass>();
    if (pass == nullptr) return;
    // Without volumes the pointer is cleared, so the pass does not go on holding the vertices of
    // an earlier frame.
    pass->vertices = volumes ? volumes->vertices : nullptr;
    pass->debug = volumes != nullptr && volumes->debug;
}

void ShadowPlugin::build(App& app) {
    const ShadowSwitches s = read_shadow_switches(settings_read_key("shadows"));
    const std::string line = shadow_start_line(s);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    World& world = app.world();
    world.insert_resource(s.settings);
    world.insert_resource(ShadowVolumes{});
    app.add_system(level_schedule::LevelStartup, platform::make_system(kLoadShadowClasses, load_shadow_classes));
    // With ShadowGame gone, update_shadow_slabs returns at once until the next level start inserts
    // a new one.
    app.add_system(level_schedule::LevelUnload, platform::make_system(kUnloadShadows, [](World& w) {
                       w.insert_resource(ShadowVolumes{});
                       w.remove_resource<ShadowGame>();
                   }));
    app.add_system(platform::schedule::Update, platform::make_system(kTagShadowCameras, tag_shadow_cameras));
    app.add_system(platform::schedule::Last, platform::make_system(kUpdateShadowVolumes, update_shadow_volumes));
    // Slabs are computed only in play mode, after the tick and the animation where those systems
    // exist, because they read the mobys' bounds and the hero's state.
    if (play_mode_enabled())
        app.add_system(platform::schedule::FixedUpdate,
                       platform::make_system(kUpdateShadowSlabs, update_shadow_slabs)
                           .after_if_present(gameplay::kGameplayTickSystem)
                           .after_if_present(kTickMobyAnim));
    world.insert_resource(platform::ShadowVolumePass{});
    // The order matters: run the other way round, the pass would get the vertices of the previous
    // frame.
    app.add_system(platform::schedule::Last,
                   platform::make_system(kPrepareShadowGpu, prepare_shadow_gpu).after(kUpdateShadowVolumes));
}

}  // namespace qz::engine
