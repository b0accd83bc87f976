// An in-memory level for the hero-item tests: the hero (class 0, placed
// instance 1 behind an unanimated one, animation instance 0) with his joint
// lists, and the level classes and gadget classes a test adds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "qz-engine/src/moby_attach/hero_items_attach.hpp"

namespace qz::engine::test_support {

// A class block with `lists` joint lists (list n: first part {n}, second
// part {n + 40}), `sequences` one-frame sequences, class scale 1 and the
// glow word `glow`.
std::vector<uint8_t> attach_class_block(size_t lists, size_t sequences = 1, uint32_t glow = 0);

struct AttachLevel {
    std::vector<formats::LevelMobyClass> classes;
    std::vector<std::shared_ptr<const MobyClassAnim>> data;
    std::vector<formats::MobyInstanceRecord> placed;
    std::vector<MobyLightRecord> render;
    std::vector<std::optional<uint64_t>> links;
    MobyAnim anim;
    GadgetClassSet gadgets;
    std::map<uint32_t, std::vector<uint8_t>> blocks;

    // The hero's class with `hero_lists` joint lists, at (10, 20, 3), light
    // word 0x51 and red 7.
    explicit AttachLevel(size_t hero_lists = 31);
    void add_class(uint32_t id, std::vector<uint8_t> block);
    void add_gadget(uint32_t id, std::vector<uint8_t> block);
    // The classes of what the hero holds and wears: the wrench (71, two
    // joint lists and two sequences) and vure redar (192) gadgets, the pack
    // (607) and Zinko (601, eight joint lists); with `extras` also Zinko's
    // antenna (1204) and a head item (173), one joint list each.
    void add_worn_classes(bool extras = true);
    AttachLevelView view() const;
    // The readers of the level's core for the set-up system.
    AttachSetupRun setup_run() const;
};

}  // namespace qz::engine::test_support
