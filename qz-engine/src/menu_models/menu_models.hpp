// The menus' 3D models, set up once per level: the five menu canvases, the
// roster of parts taken from the level's classes (the hero, the items he
// holds and the level's gadget classes, ammunition, gold bolt, Helpdesk
// girl) with their places in the shared joint palette, and the hero's
// menu animation sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "platform/src/app.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/menu_models/roster.hpp"
#include "qz-engine/src/menu_models/sequence_sets.hpp"

namespace qz::engine::menu_models {

// What the set-up made for the level (absent: no hero class, or the gadget
// classes could not be read).
struct PreviewRt {
    std::vector<uint64_t> canvases;  // the five canvas indexes, in canvas order
    std::vector<MenuModelEntry> roster;
    std::vector<MenuModelPartLayout> parts;  // in roster order
    uint32_t palette_total = 0;
    uint8_t hero_seq_base = 0;  // the hero class's own sequence count
    MenuSequenceList hero_seqs;  // his own, then the 28 menu sequences from hero_seq_base
};

inline constexpr uint32_t kHeroMenuSequences = 28;  // "brannik_seqs" 000 to 027

// The menu sequences put into the hero's list from slot `base` on (the list
// grown with empty slots to reach them); a sequence that did not load
// leaves its slot as it was.
void menu_hero_sequences(MenuSequenceList& hero, size_t base, MenuSequenceList menu);

// The set-up over the level's classes and its gadget classes: the five
// canvases are made first in any case; none without the gadget classes
// (with "menu models: no classes (ERROR): no 3D widgets") or without the
// hero's class. What it prints goes to `lines`, the menu models line last.
std::optional<PreviewRt> menu_models_setup(const LevelData& level, const Res<GadgetClassSet>& gadgets,
                                           const std::filesystem::path& root, screen_canvas::Canvases& canvases,
                                           platform::Commands& commands, platform::Images& images,
                                           std::vector<std::string>& lines);

// The system's own record: the level generation it last set up.
struct MenuModelsRun {
    std::optional<uint64_t> done_for;
};

// PreUpdate, once per level generation once the canvas list exists.
void menu_models_system(platform::World& world);

class MenuModelsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "MenuModelsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::menu_models
