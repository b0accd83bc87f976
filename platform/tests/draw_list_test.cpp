// The draw key and the sorted draw list: pass slots and phases first, then
// each phase's own order; ties by entity, then by extraction order.
#include "platform/src/draw_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qz::platform {
namespace {

struct KeyArgs {
    PassSlot slot = PassSlot::Main;
    Phase phase = Phase::Opaque;
    uint32_t pipeline = 0, material = 0, mesh = 0;
    float distance = 0;
};
uint64_t key(const KeyArgs& a) { return draw_key(a.slot, a.phase, a.pipeline, a.material, a.mesh, a.distance); }

TEST(DrawKey, OrdersBySlotPhaseAndThePhasesOwnRule) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    constexpr auto Op = Phase::Opaque, Mask = Phase::AlphaMask, Tr = Phase::Transparent;
    struct Case {
        const char* what;
        KeyArgs first, second;
        bool equal = false;  // else first sorts strictly before second
    };
    const std::vector<Case> cases = {
        {"the main pass before the sprites", {PassSlot::Main, Tr, 9, 9, 9, -5}, {PassSlot::Sprites, Op, 0, 0, 0, 0}},
        {"opaque before alpha mask", {PassSlot::Main, Op, 9, 9, 9, 100}, {PassSlot::Main, Mask, 0, 0, 0, 0}},
        {"alpha mask before transparent", {PassSlot::Main, Mask, 9, 9, 9, 100}, {PassSlot::Main, Tr, 0, 0, 0, 0}},
        {"opaque: pipeline first", {PassSlot::Main, Op, 1, 9, 9, 100}, {PassSlot::Main, Op, 2, 0, 0, 1}},
        {"opaque: then material", {PassSlot::Main, Op, 1, 1, 9, 100}, {PassSlot::Main, Op, 1, 2, 0, 1}},
        {"opaque: then mesh", {PassSlot::Main, Op, 1, 1, 1, 100}, {PassSlot::Main, Op, 1, 1, 2, 1}},
        {"opaque: then near before far", {PassSlot::Main, Op, 1, 1, 1, 1}, {PassSlot::Main, Op, 1, 1, 1, 100}},
        {"opaque: behind the camera is nearest", {PassSlot::Main, Op, 0, 0, 0, -3}, {PassSlot::Main, Op, 0, 0, 0, 2}},
        {"opaque: distances a float's low bits apart share a key", {PassSlot::Main, Op, 0, 0, 0, 100.0f},
         {PassSlot::Main, Op, 0, 0, 0, 100.01f}, true},
        {"transparent: far before near, whatever the pipeline", {PassSlot::Main, Tr, 9, 9, 9, 100},
         {PassSlot::Main, Tr, 0, 0, 0, 99.99f}},
        {"transparent: pipeline and material do not count", {PassSlot::Main, Tr, 9, 9, 9, 5},
         {PassSlot::Main, Tr, 0, 0, 0, 5}, true},
        {"transparent: in front of behind the camera", {PassSlot::Main, Tr, 0, 0, 0, 0.5f},
         {PassSlot::Main, Tr, 0, 0, 0, -0.5f}},
        {"-0 is 0", {PassSlot::Sprites, Tr, 0, 0, 0, -0.0f}, {PassSlot::Sprites, Tr, 0, 0, 0, 0.0f}, true},
        {"NaN is +infinity", {PassSlot::Main, Tr, 0, 0, 0, nan}, {PassSlot::Main, Tr, 0, 0, 0, inf}, true},
        {"infinity before the largest float, back to front", {PassSlot::Main, Tr, 0, 0, 0, inf},
         {PassSlot::Main, Tr, 0, 0, 0, std::numeric_limits<float>::max()}},
        {"opaque: the widest material and mesh stay below the next pipeline", {PassSlot::Main, Op, 0, 0xffff, 0x7fff, inf},
         {PassSlot::Main, Op, 1, 0, 0, 0}},
        {"opaque: the widest mesh stays below the next material", {PassSlot::Main, Op, 0, 0, 0x7fff, inf},
         {PassSlot::Main, Op, 0, 1, 0, 0}},
        {"ids beyond their bits share key values", {PassSlot::Main, Op, 0x1000, 0x10000, 0x8000, 1},
         {PassSlot::Main, Op, 0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        if (c.equal)
            EXPECT_EQ(key(c.first), key(c.second)) << c.what;
        else
            EXPECT_LT(key(c.first), key(c.second)) << c.what;
    }
}

// Items in a row along the view axis, of the entities and distances given.
std::vector<DrawItem> row(Phase phase, const std::vector<std::pair<uint32_t, float>>& entity_distance) {
    std::vector<DrawItem> items;
    for (const auto& [entity, distance] : entity_distance) {
        DrawItem it;
        it.world_from_local = Mat4::from_scale_rotation_translation({1, 1, 1}, Quat{}, {0, 0, -distance});
        it.entity = Entity{entity, 0};
        it.phase = phase;
        items.push_back(it);
    }
    return items;
}

std::vector<uint32_t> order(const DrawList& list) {
    std::vector<uint32_t> out;
    for (const auto& e : list.entries()) out.push_back(e.item);
    return out;
}

TEST(DrawList, EqualDistancesDrawInEntityOrderThenInExtractionOrder) {
    // (entity, distance); two items of entity 7 at one distance keep their order.
    const std::vector<std::pair<uint32_t, float>> items = {{9, 2.0f}, {7, 1.0f}, {3, 2.0f}, {7, 1.0f}, {50, -1.0f}};
    struct Case {
        Phase phase;
        std::vector<uint32_t> order;
    };
    for (const Case& c : std::vector<Case>{{Phase::Opaque, {4, 1, 3, 2, 0}}, {Phase::Transparent, {2, 0, 1, 3, 4}}}) {
        DrawList list;
        list.build(row(c.phase, items), ViewSetup{});
        EXPECT_EQ(order(list), c.order) << int(c.phase);
    }
}

TEST(DrawList, TheViewsLayersChooseAndItsTransformGivesTheDistance) {
    std::vector<DrawItem> items = row(Phase::Transparent, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    items[1].layers = RenderLayers::layer(5).mask;
    items[2].layers = RenderLayers::layer(5).with(0).mask;
    // Sprites order by their world z alone: ascending, whatever the view.
    DrawItem sprite_low, sprite_high;
    sprite_low.slot = sprite_high.slot = PassSlot::Sprites;
    sprite_low.phase = sprite_high.phase = Phase::Transparent;
    sprite_low.entity = {10, 0};
    sprite_high.entity = {11, 0};
    sprite_high.world_from_local = Mat4::from_scale_rotation_translation({1, 1, 1}, Quat{}, {0, 0, 5});
    sprite_low.world_from_local = Mat4::from_scale_rotation_translation({1, 1, 1}, Quat{}, {0, 0, -5});
    items.push_back(sprite_high);
    items.push_back(sprite_low);

    DrawList list;
    list.build(items, ViewSetup{});  // layer 0, looking down -z from the origin
    EXPECT_EQ(order(list), (std::vector<uint32_t>{3, 2, 0, 5, 4}));
    // Turned around (looking down +z), the far ones are the near ones.
    ViewSetup behind;
    behind.view_from_world =
        Mat4::from_scale_rotation_translation({1, 1, 1}, Quat::from_euler_yxz(3.14159265f, 0, 0), {}).inverse();
    list.build(items, behind);
    EXPECT_EQ(order(list), (std::vector<uint32_t>{0, 2, 3, 5, 4}));
    behind.layers = RenderLayers::layer(5);
    list.build(items, behind);
    EXPECT_EQ(order(list), (std::vector<uint32_t>{1, 2}));
}

// The radix sort against std::stable_sort on entries whose keys share most
// bytes (as real lists do) and whose entities repeat.
TEST(DrawList, TheRadixSortAgreesWithAStableSortByKeyThenEntity) {
    uint64_t seed = 99;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    for (size_t n : {0u, 1u, 2u, 3u, 100u, 5000u, 40000u})
    for (bool entities_ascend : {false, true}) {
        std::vector<DrawList::Entry> entries;
        DrawList::Scratch scratch;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = uint64_t(next() % 3) << 61 | uint64_t(next() % 4) << 40 | (next() % 5);
            const uint32_t entity = entities_ascend ? uint32_t(i / 2) : uint32_t(next() % 300) * 0x01010101u % 0x7fffffff;
            entries.push_back({key, entity, uint32_t(i)});
        }
        std::vector<DrawList::Entry> want = entries;
        std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
            return a.key != b.key ? a.key < b.key : a.entity < b.entity;
        });
        sort_draw_entries(entries, scratch);
        ASSERT_EQ(entries.size(), want.size());
        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(entries[i].key == want[i].key && entries[i].entity == want[i].entity &&
                        entries[i].item == want[i].item)
                << "n " << n << (entities_ascend ? " (entities ascending)" : "") << ", entry " << i;
    }
}

}  // namespace
}  // namespace qz::platform

namespace qz::platform {
namespace {

TEST(EntitySet, HoldsEntitiesByIndexAndGeneration) {
    EntitySet set;
    EXPECT_TRUE(set.empty());
    set.insert({3, 1}, 30);
    set.insert({3, 1}, 99);  // a second insert keeps the first number
    set.insert({70, 0}, 7);
    set.insert({3, 2}, 32);  // a newer generation of a held index replaces it
    set.insert(Entity{}, 5);  // the placeholder entity is never held
    EXPECT_EQ(set.size(), 2u);
    EXPECT_FALSE(set.contains({3, 1}));
    ASSERT_NE(set.find({3, 2}), nullptr);
    EXPECT_EQ(*set.find({3, 2}), 32u);
    EXPECT_EQ(*set.find({70, 0}), 7u);
    EXPECT_FALSE(set.contains({70, 1}));
    EXPECT_FALSE(set.contains({71, 0}));
    EXPECT_FALSE(set.contains({2, 0}));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains({3, 2}));
    EXPECT_FALSE(set.contains({70, 0}));
    set.insert({70, 0}, 1);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(*set.find({70, 0}), 1u);
    set.insert({71, 0}, 2);  // the index just past the slots held so far
    EXPECT_EQ(*set.find({71, 0}), 2u);
}

// A list of opaque items, transparent items of the main pass and sprites,
// entities 0-9 transparent at distances 1..10 (so back to front 9..0).
struct PhaseFixture {
    std::vector<DrawItem> items;
    DrawList list;
    PhaseFixture() {
        items = row(Phase::Transparent, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}});
        for (DrawItem it : row(Phase::Opaque, {{2, 3}, {20, 1}})) items.push_back(it);  // items 10, 11
        DrawItem sprite;
        sprite.slot = PassSlot::Sprites;
        sprite.phase = Phase::Transparent;
        sprite.entity = {2, 0};  // one of the effect entities, in another slot
        items.push_back(sprite);  // item 12
        list.build(items, ViewSetup{});
    }
    std::vector<uint32_t> items_of(std::span<const DrawList::Entry> entries) const {
        std::vector<uint32_t> out;
        for (const auto& e : entries) out.push_back(e.item);
        return out;
    }
};

TEST(DrawList, TransparentItemsTakenOutByEntityAndPutBack) {
    PhaseFixture f;
    ASSERT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}));
    EXPECT_EQ(f.list.slot_end(PassSlot::Main), 12u);
    EXPECT_EQ(f.list.slot_end(PassSlot::Sprites), 13u);
    EntitySet set;
    for (uint32_t e : {2u, 7u, 4u}) set.insert({e, 0});
    set.insert({5, 1});  // entity 5 of another generation: not item 5's
    std::vector<DrawList::Entry> taken = {{0, 0, 99}};  // what the list held is kept
    EXPECT_EQ(f.list.take_transparent(PassSlot::Main, f.items, set, taken), 3u);
    // Taken in list order; the opaque item and the sprite of entity 2 stay.
    EXPECT_EQ(f.items_of(taken), (std::vector<uint32_t>{99, 7, 4, 2}));
    EXPECT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 9, 8, 6, 5, 3, 1, 0, 12}));
    EXPECT_EQ(f.list.slot_end(PassSlot::Main), 9u);
    taken.erase(taken.begin());
    f.list.put_back(taken, f.items);
    // After the phase's last entry, in their order; the other slots untouched.
    EXPECT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 9, 8, 6, 5, 3, 1, 0, 7, 4, 2, 12}));
    EXPECT_EQ(f.list.slot_end(PassSlot::Main), 12u);
    // Taken from the sprites' slot, only its own item of entity 2.
    std::vector<DrawList::Entry> sprites;
    EXPECT_EQ(f.list.take_transparent(PassSlot::Sprites, f.items, set, sprites), 1u);
    EXPECT_EQ(f.items_of(sprites), (std::vector<uint32_t>{12}));
    EXPECT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 9, 8, 6, 5, 3, 1, 0, 7, 4, 2}));
}

TEST(DrawList, AnItemPutBackReplacesTheEntryOfItsEntity) {
    PhaseFixture f;
    EntitySet set;
    set.insert({6, 0});
    std::vector<DrawList::Entry> taken;
    ASSERT_EQ(f.list.take_transparent(PassSlot::Main, f.items, set, taken), 1u);
    // Entity 3's entry given item 6's data: it replaces item 3's entry in place.
    std::vector<DrawList::Entry> back = {taken[0]};
    back[0].item = 3;
    back[0].entity = 3;
    f.list.put_back(back, f.items);
    EXPECT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 9, 8, 7, 5, 4, 3, 2, 1, 0, 12}));
    EXPECT_EQ(f.list.entries()[7].key, taken[0].key) << "the entry's data is the one put back";
    // Put back into the sprites' slot, an entry goes after that slot's last.
    DrawList::Entry sprite = f.list.entries()[11];
    sprite.item = 5;
    f.list.put_back(std::vector<DrawList::Entry>{sprite}, f.items);
    EXPECT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 9, 8, 7, 5, 4, 3, 2, 1, 0, 12, 5}));
    // An empty set takes nothing.
    std::vector<DrawList::Entry> none;
    EXPECT_EQ(f.list.take_transparent(PassSlot::Main, f.items, EntitySet{}, none), 0u);
}

TEST(DrawList, TaggedTransparentItemsSortFirstByTheirOrderAndTheLeadingRunIsTakenOut) {
    // (entity, its order; none: the number given is past the orders' end).
    using Tag = std::pair<Entity, std::optional<DrawOrderWords>>;
    struct Case {
        const char* what;
        std::vector<Tag> tags;
        bool sort;
        bool sorted;
        std::vector<uint32_t> order;  // the list after the sort and the take
        std::vector<uint32_t> taken;
    };
    const DrawOrderWords first{0, 0, 0, 0, 1};
    const std::vector<Case> cases = {
        {"nothing tagged", {}, true, false, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}, {}},
        {"a phase that starts with an untagged item, unsorted: nothing taken",
         {{Entity{3, 0}, first}}, false, false, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}, {}},
        {"the words compared one after another",
         {{Entity{4, 0}, DrawOrderWords{1, 0, 0, 0, 5}}, {Entity{6, 0}, DrawOrderWords{0, 9, 9, 9, 9}}}, true, true,
         {11, 10, 9, 8, 7, 5, 3, 2, 1, 0, 12}, {6, 4}},
        {"the last word decides between equal others",
         {{Entity{4, 0}, DrawOrderWords{0, 0, 0, 0, 5}}, {Entity{6, 0}, DrawOrderWords{0, 0, 0, 0, 6}}}, true, true,
         {11, 10, 9, 8, 7, 5, 3, 2, 1, 0, 12}, {4, 6}},
        {"without an order: after the ordered, before the untagged, in phase order",
         {{Entity{1, 0}, std::nullopt}, {Entity{8, 0}, first}, {Entity{5, 0}, kNoDrawOrder}}, true, true,
         {11, 10, 9, 7, 6, 4, 3, 2, 0, 12}, {8, 5, 1}},
        {"two without an order, the first numbered at the orders' end",
         {{Entity{3, 0}, std::nullopt}, {Entity{6, 0}, std::nullopt}, {Entity{9, 0}, first}}, true, true,
         {11, 10, 8, 7, 5, 4, 2, 1, 0, 12}, {9, 6, 3}},
        {"equal orders keep the phase's back-to-front order",
         {{Entity{2, 0}, first}, {Entity{7, 0}, first}}, true, true, {11, 10, 9, 8, 6, 5, 4, 3, 1, 0, 12}, {7, 2}},
        {"only the entity's transparent item of the main pass moves (entity 2: opaque item 10, sprite 12)",
         {{Entity{2, 0}, first}}, true, true, {11, 10, 9, 8, 7, 6, 5, 4, 3, 1, 0, 12}, {2}},
        {"an entity drawn only opaque: the phase is left as it is",
         {{Entity{20, 0}, first}}, true, false, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}, {}},
        {"an entity of another generation is not the item's",
         {{Entity{3, 1}, first}}, true, false, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12}, {}},
    };
    for (const Case& c : cases) {
        PhaseFixture f;
        EntitySet tagged;
        std::vector<DrawOrderWords> orders;
        std::vector<Entity> unordered;
        for (const auto& [e, o] : c.tags) {
            if (o) tagged.insert(e, uint32_t(orders.size()));
            else unordered.push_back(e);
            if (o) orders.push_back(*o);
        }
        // Numbers at and past the end; the orders handed over stop before
        // a word that would sort first.
        for (size_t k = 0; k < unordered.size(); ++k) tagged.insert(unordered[k], uint32_t(orders.size() + k * 1000));
        const size_t handed = orders.size();
        orders.push_back({0, 0, 0, 0, 0});
        if (c.sort) {
            EXPECT_EQ(f.list.sort_tagged_first(PassSlot::Main, f.items, tagged,
                                               std::span<const DrawOrderWords>(orders).first(handed)),
                      c.sorted)
                << c.what;
        }
        std::vector<DrawList::Entry> taken;
        EXPECT_EQ(f.list.take_transparent(PassSlot::Main, f.items, tagged, taken, true), c.taken.size()) << c.what;
        EXPECT_EQ(f.items_of(taken), c.taken) << c.what;
        EXPECT_EQ(order(f.list), c.order) << c.what;
        EXPECT_EQ(f.list.slot_end(PassSlot::Main), 12u - c.taken.size()) << c.what;
        // Put back after the transparent pass: the slot is whole again.
        f.list.put_back(taken, f.items);
        EXPECT_EQ(f.list.slot_end(PassSlot::Main), 12u) << c.what;
        EXPECT_EQ(order(f.list).back(), 12u) << c.what;
    }
}

TEST(DrawList, TheLeadingRunStopsAtTheFirstUntaggedItem) {
    PhaseFixture f;
    EntitySet set;
    for (uint32_t e : {9u, 8u, 5u}) set.insert({e, 0});
    std::vector<DrawList::Entry> taken = {{0, 0, 99}};
    // Back to front 9, 8, 7, ...: 9 and 8 lead, 5 sits behind 7.
    EXPECT_EQ(f.list.take_transparent(PassSlot::Main, f.items, set, taken, true), 2u);
    EXPECT_EQ(f.items_of(taken), (std::vector<uint32_t>{99, 9, 8}));
    EXPECT_EQ(order(f.list), (std::vector<uint32_t>{11, 10, 7, 6, 5, 4, 3, 2, 1, 0, 12}));
}

}  // namespace
}  // namespace qz::platform
