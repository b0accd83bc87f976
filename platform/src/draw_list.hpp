// The draw list: what one view draws, as items ordered by a 64-bit key.
//
// Extraction reads the world once a frame into draw items (draw_extract.hpp);
// each view then keeps the items its layers see, gives each a key and sorts
// them. The key, from its top bit down:
//
//   pass slot (3 bits) | phase (2 bits) | the phase's own order (59 bits)
//
// Opaque and alpha-mask items order by pipeline (12 bits), material (16
// bits), mesh (15 bits, so that items to draw as one instanced run are
// neighbours) and distance front to back (16 bits, coarse: it only helps
// the depth test reject early). Transparent items order by distance back to
// front (32 bits, exact) and nothing else. Items of equal key keep ascending entity
// order, and items of one entity the order they were extracted in, so the
// order never depends on anything but the world: frame-exact runs draw every
// frame the same way. Pipeline and material ids beyond their bits share key
// values; that only costs batching, never order or correctness.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "platform/src/world.hpp"

namespace qz::platform {

// The passes of a view, in drawing order. Main: the world's meshes; Sprites:
// images on quads, after the world, ordered by ascending z alone. More slots
// (up to 8) go here as renderers need them.
enum class PassSlot : uint8_t { Main = 0, Sprites = 1 };
// The phases of a pass slot, in drawing order.
enum class Phase : uint8_t { Opaque = 0, AlphaMask = 1, Transparent = 2 };

// The key of an item; `distance` grows away from the camera (for sprites,
// it is minus the world z). -0 sorts as 0; NaN sorts as +infinity.
uint64_t draw_key(PassSlot slot, Phase phase, uint32_t pipeline, uint32_t material, uint32_t mesh, float distance);

// One thing to draw: a mesh (0: the sprite quad) with a pipeline and a
// material of the draw caches, at a transform, on render layers, with the
// entity's mesh tag (MeshTag) for its shader. A transparent item sorts
// `depth_bias` nearer to the camera than its distance.
struct DrawItem {
    Mat4 world_from_local;
    Entity entity;
    uint64_t layers = 1;
    uint32_t mesh = 0;
    uint32_t pipeline = 0;
    uint32_t material = 0;
    PassSlot slot = PassSlot::Main;
    Phase phase = Phase::Opaque;
    uint32_t tag = 0;
    float depth_bias = 0.0f;
    // The part of a sprite's image it shows (u, v, width, height), for the
    // programs that read uv_rect.
    std::array<float, 4> uv_rect{0, 0, 1, 1};
};

// What a view needs of its camera to build its list.
struct ViewSetup {
    RenderLayers layers;
    Mat4 view_from_world = Mat4::identity();
};

// Entities by identity (index and generation), each with a number: a set
// that is cleared and refilled every frame at the cost of what it held.
class EntitySet {
public:
    void clear();
    // A second insert of an entity keeps its first number.
    void insert(Entity e, uint32_t value = 0);
    bool contains(Entity e) const { return find(e) != nullptr; }
    // The entity's number, or null.
    const uint32_t* find(Entity e) const {
        if (e.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[e.index];
        return s.held && s.generation == e.generation ? &s.value : nullptr;
    }
    size_t size() const { return held_.size(); }
    bool empty() const { return held_.empty(); }

private:
    struct Slot {
        bool held = false;
        uint32_t generation = 0;
        uint32_t value = 0;
    };
    std::vector<Slot> slots_;     // by entity index
    std::vector<uint32_t> held_;  // the indices held, in insertion order
};

// Five words that order draws among themselves, compared one after
// another, the smaller first.
using DrawOrderWords = std::array<uint32_t, 5>;
// The order of a draw that has none: after every draw with one.
inline constexpr DrawOrderWords kNoDrawOrder{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};

class DrawList {
public:
    struct Entry {
        uint64_t key;
        uint32_t entity;  // the entity's index: the tie-break
        uint32_t item;    // index into the items the list was built from
    };

    // The items the view's layers see, keyed and sorted.
    void build(std::span<const DrawItem> items, const ViewSetup& view);
    std::span<const Entry> entries() const { return entries_; }
    // The number of entries of the slots up to `slot`, that one included.
    size_t slot_end(PassSlot slot) const;
    // The index of the first entry of the slot's phase (where it would begin when empty).
    size_t phase_begin(PassSlot slot, Phase phase) const;

    // Moves the entries of the slot's transparent phase whose item's entity
    // is in `set` to the end of `out`, in list order; the entries left keep
    // theirs. With `leading_run`, only the entries before the phase's first
    // entry whose entity is not in the set move. `items` are those the list
    // was built from. Gives how many.
    size_t take_transparent(PassSlot slot, std::span<const DrawItem> items, const EntitySet& set,
                            std::vector<Entry>& out, bool leading_run = false);
    // Reorders the slot's transparent phase when an entry's item's entity is
    // in `tagged`: those entries first, by the order words their entity's
    // number picks out of `orders` (a number past its end counts as
    // kNoDrawOrder), entries of equal words in their previous order; then the others
    // in their previous order. True when it found such an entry.
    bool sort_tagged_first(PassSlot slot, std::span<const DrawItem> items, const EntitySet& tagged,
                           std::span<const DrawOrderWords> orders);
    // Puts entries taken out back into their slot's transparent phase, in
    // their order: an entry whose item's entity already has an entry there
    // replaces that entry; the others follow the phase's last entry.
    void put_back(std::span<const Entry> taken, std::span<const DrawItem> items);

    // What a sort works in, kept between sorts.
    struct Scratch {
        std::vector<Entry> entries;
        std::vector<uint32_t> counts;
    };

private:
    std::vector<Entry> entries_;
    Scratch scratch_;
    std::vector<Entry> kept_;  // what put_back and sort_tagged_first work in
    struct TaggedEntry {
        DrawOrderWords order;
        uint32_t position;  // in the phase before the sort
        Entry entry;
    };
    std::vector<TaggedEntry> tagged_;  // what sort_tagged_first works in
    EntitySet in_phase_;       // what put_back works in
};

// Sorts by key, then entity, keeping the order of entries equal in both: a
// stable radix sort over 11-bit digits, skipping the digits all entries
// share, and the entity's digits when the entities already ascend within
// each pass slot and phase (as extraction gives them).
void sort_draw_entries(std::vector<DrawList::Entry>& entries, DrawList::Scratch& scratch);

}  // namespace qz::platform
