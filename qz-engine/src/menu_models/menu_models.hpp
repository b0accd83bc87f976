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

#include "platform/src/app.hpp"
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

// PreUpdate, once per level generation once the canvas list exists.
void menu_models_system(platform::World& world);

class MenuModelsPlugin : public platform::Plugin {
public:
    std::string name() const override { return "MenuModelsPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::menu_models
