#include "qz-engine/src/menu_models/menu_models.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "qz-engine/src/data_source.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine::menu_models {

namespace {


void menu_models_say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

uint32_t menu_model_class_palette(const formats::MobyClass& cls) {
    return std::max<uint32_t>(cls.joint_count(), uint32_t{moby_max_joint_index(cls)} + 1);
}

}  // namespace

void menu_hero_sequences(MenuSequenceList& hero, size_t base, MenuSequenceList menu) {
    hero.resize(std::max(hero.size(), base + menu.size()));
    for (size_t k = 0; k < menu.size(); ++k)
        if (menu[k]) at(hero, base + k) = std::move(menu[k]);
}

std::optional<PreviewRt> menu_models_setup(const LevelData& level, const Res<GadgetClassSet>& gadgets,
                                           const std::filesystem::path& root, screen_canvas::Canvases& canvases,
                                           platform::Commands& commands, platform::Images& images,
                                           std::vector<std::string>& lines) {
    PreviewRt rt;
    for (const char* name : kMenuCanvasNames)
        rt.canvases.push_back(screen_canvas::create_canvas(canvases, commands, images, name, true));
    if (!gadgets) {
        lines.push_back(fmt::format("menu models: no classes ({}): no 3D widgets", gadgets.error().message()));
        return std::nullopt;
    }
    const auto& classes = level.mobys.classes;
    const auto find = [&](int32_t id) -> const formats::LevelMobyClass* {
        const auto it = std::find_if(classes.begin(), classes.end(),
                                     [id](const formats::LevelMobyClass& c) { return c.class_id == id; });
        return it == classes.end() ? nullptr : &*it;
    };
    const formats::LevelMobyClass* hero = find(0);
    if (!hero) return std::nullopt;
    // The hero's menu sequences after his own.
    const size_t hero_index = static_cast<size_t>(hero - classes.data());
    if (hero_index < level.class_data.size() && at(level.class_data, hero_index))
        rt.hero_seqs = at(level.class_data, hero_index)->sequences;
    rt.hero_seq_base = game::narrow<uint8_t>(rt.hero_seqs.size());
    menu_hero_sequences(rt.hero_seqs, rt.hero_seq_base,
                        load_sequence_set(root, "brannik_seqs", 0, kHeroMenuSequences, lines));

    std::vector<int32_t> gadget_ids;
    for (const formats::GadgetClass& g : gadgets->gadgets) gadget_ids.push_back(g.class_id);
    const auto gadget = [&](int32_t id) -> const formats::GadgetClass* {
        for (const formats::GadgetClass& g : gadgets->gadgets)
            if (g.class_id == id) return &g;
        return nullptr;
    };
    rt.roster = menu_model_roster([&](int32_t id) { return find(id) != nullptr; }, gadget_ids);
    // A listed class of the level wins over a gadget class of the same id.
    rt.parts = menu_model_parts(
        rt.roster,
        [&](int32_t id) -> uint32_t {
            if (const formats::LevelMobyClass* c = find(id)) return menu_model_class_palette(c->cls);
            const formats::GadgetClass* g = gadget(id);
            return g ? menu_model_class_palette(g->cls) : 0;
        },
        [&](int32_t id) -> float {
            if (const formats::LevelMobyClass* c = find(id)) return moby_class::scale(*c).to_host();
            const formats::GadgetClass* g = gadget(id);
            return g ? moby_class::scale(formats::LevelMobyClass{g->cls, g->class_entry, g->class_id}).to_host() : 0.0f;
        });
    rt.palette_total = menu_model_palette_total(rt.parts);
    lines.push_back(menu_models_line(rt.parts.size(), rt.palette_total));
    return rt;
}

void menu_models_system(platform::World& w) {
    const LevelGeneration* generation = w.resource<LevelGeneration>();
    const uint64_t current = generation ? generation->value : 0;
    MenuModelsRun& run = w.res_mut<MenuModelsRun>();
    if (run.done_for == current) return;
    const LevelData* level = w.resource<LevelData>();
    if (!w.resource<screen_canvas::Canvases>() || !level) return;
    run.done_for = current;
    w.remove_resource<PreviewRt>();
    const std::filesystem::path root = data_root();
    std::vector<std::string> lines;
    std::optional<PreviewRt> rt =
        menu_models_setup(*level, level_gadget_classes(root, level->level), root, w.res_mut<screen_canvas::Canvases>(),
                          w.commands(), w.res_mut<platform::Images>(), lines);
    for (const std::string& line : lines) menu_models_say(line + "\n");
    if (rt) w.insert_resource(std::move(*rt));
}

void MenuModelsPlugin::build(platform::App& app) {
    using platform::make_system;
    app.add_system(level_schedule::LevelUnload, make_system("menu_models_unload_system", [](platform::World& w) {
        w.remove_resource<PreviewRt>();
    }));
    if (!play_mode_enabled()) return;
    app.insert_resource(MenuModelsRun{});
    app.add_system(platform::schedule::PreUpdate, make_system("menu_models_system", menu_models_system));
}

}  // namespace qz::engine::menu_models
