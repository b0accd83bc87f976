// Point lights: the packed slot sets, the frame-to-frame rules of a light
// slot (still, moved, switched off, given to another light), the four-light
// limit of an element, the 512-element cap of a light, the 1/1024 list, and a
// long random run against a model that keeps each element's lights as a plain
// ordered list.
#include "qz-game/src/point_lights/point_lights.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qz::game {
namespace {

struct SetCase {
    LightSlotSet before;
    uint32_t slot;
    LightSlotSet after;
};

TEST(PointLights, RemovingASlotKeepsTheOthersPackedFromTheLowestNibble) {
    const SetCase cases[] = {
        {0xf531, 3, 0xff51},  // the middle one of three
        {0xf531, 1, 0xff53},  // the lowest
        {0xf531, 5, 0xff31},  // the highest in use
        {0xf531, 2, 0xf531},  // not held: unchanged
        {0x7531, 7, 0xf531},  // full, the top nibble
        {0x7531, 1, 0xf753},
        {0x7531, 3, 0xf751},
        {0x7531, 5, 0xf731},
        {0xfff0, 0, 0xffff},  // slot 0 is a real slot, not "free"
        {0xffff, 0, 0xffff},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(light_slot_set_remove(c.before, c.slot), c.after)
            << fmt::format("{:#06x} without {}", c.before, c.slot);
    }
}

TEST(PointLights, AddingASlotTakesTheLowestFreeNibbleUntilFull) {
    const SetCase cases[] = {
        {0xffff, 2, 0xfff2}, {0xfff2, 5, 0xff52}, {0xff52, 0, 0xf052}, {0xf052, 7, 0x7052},
        {0xfff0, 0, 0xff00},  // the same slot twice is the caller's affair
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(light_slot_set_add(c.before, c.slot), std::optional<LightSlotSet>(c.after))
            << fmt::format("{:#06x} with {}", c.before, c.slot);
    }
    EXPECT_EQ(light_slot_set_add(0x7052, 3), std::nullopt);
    EXPECT_EQ(light_slot_set_add(0x0000, 3), std::nullopt);
}

// ---- The assignment ---------------------------------------------------------

struct LightScene {
    std::array<std::vector<ElementSphere>, 3> spheres;
    LightSlots lights;
    PointLightAssignment state;

    void start() { state = point_lights_new({spheres[0].size(), spheres[1].size(), spheres[2].size()}); }
    bool frame() { return point_lights_assign(state, lights, {spheres[0], spheres[1], spheres[2]}); }
    void light(size_t i, int32_t on, float x, float y, float z, float r) {
        LightSlot& l = lights.slots[i];
        l.state = on;
        l.sphere = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(r)};
    }
    LightSlotSet set(size_t list, size_t k) const { return state.light_sets[list][k]; }
};

TEST(PointLights, ALightReachesTheElementsItsSphereTouchesAndStaysWhileItHovers) {
    LightScene s;
    // Along x from a light at 100 with radius 2 (reach 10): elements of radius
    // 1 at distances 5, 10.999, 11 (touching exactly is not reaching), 20.
    for (const float at : {105.0f, 110.999f, 111.0f, 120.0f}) s.spheres[0].push_back({at, 0, 0, 1});
    s.start();
    s.light(4, 1, 100, 0, 0, 2);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0xfff4);
    EXPECT_EQ(s.set(0, 1), 0xfff4);
    EXPECT_EQ(s.set(0, 2), kNoLights);
    EXPECT_EQ(s.set(0, 3), kNoLights);
    EXPECT_EQ(s.state.slots[4].state, PointLightSlotState::Assigned);
    EXPECT_EQ(s.state.slots[4].elements[0], (std::vector<uint32_t>{0, 1}));

    // Moving up to 8 units (squared distance 64) changes nothing, even when
    // the moved sphere would reach another element.
    s.light(4, 1, 108, 0, 0, 2);
    EXPECT_FALSE(s.frame());
    EXPECT_EQ(s.set(0, 2), kNoLights);
    // Past 8 units from where it was assigned (not from the last frame).
    s.light(4, 1, 108.01f, 0, 0, 2);
    EXPECT_TRUE(s.frame());
    // It is reassigned from its new place: 111 is reached now, 120 (11.99
    // away) is not.
    EXPECT_EQ(s.set(0, 2), 0xfff4);
    EXPECT_EQ(s.set(0, 3), kNoLights);
    EXPECT_EQ(s.state.slots[4].elements[0], (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FALSE(s.frame());

    // Switched off: taken out of every element.
    s.light(4, 0, 108.01f, 0, 0, 2);
    EXPECT_TRUE(s.frame());
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(s.set(0, k), kNoLights);
    EXPECT_EQ(s.state.slots[4].state, PointLightSlotState::Idle);
    EXPECT_FALSE(s.frame());
}

TEST(PointLights, AnElementOfNegativeReachIsNeverLit) {
    // A light at 100 with radius 2 (reach 10) over elements at its centre:
    // radius -1.0e30 (the summed reach squares to infinity), -10 (reach 0),
    // -9.5 (reach 0.5, lit), and one 5 away in the second list with a radius
    // of -1.0e30 in its own units.
    struct Case {
        size_t list;
        float at, radius;
        LightSlotSet want;
    };
    const Case cases[] = {
        {0, 100, -1.0e30f, kNoLights},
        {0, 100, -10.0f, kNoLights},
        {0, 100, -9.5f, 0xfff1},
        {1, 105 * 1024.0f, -1.0e30f, kNoLights},
        {2, 100, -1.0e30f, kNoLights},
    };
    for (const Case& c : cases) {
        LightScene s;
        s.spheres[c.list].push_back({c.at, 0, 0, c.radius});
        s.start();
        s.light(1, 1, 100, 0, 0, 2);
        EXPECT_EQ(s.frame(), c.want != kNoLights) << c.list << " " << c.radius;
        EXPECT_EQ(s.set(c.list, 0), c.want) << c.list << " " << c.radius;
    }
}

TEST(PointLights, ALightSwitchedOnNearTheOriginWaitsUntilItMovedEightUnitsAway) {
    LightScene s;
    s.spheres[0].push_back({0, 0, 0, 50});
    s.start();
    s.light(0, 1, 3, 4, 5, 1);  // squared distance 50 from the origin
    EXPECT_FALSE(s.frame());
    EXPECT_EQ(s.set(0, 0), kNoLights);
    EXPECT_EQ(s.state.slots[0].state, PointLightSlotState::NewlyOn);
    s.light(0, 1, 8, 0, 0, 1);  // exactly 64: still waiting
    EXPECT_FALSE(s.frame());
    s.light(0, 1, 8, 0.5f, 0, 1);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0xfff0);
}

TEST(PointLights, AKeyChangeWhileOnIsRemovedAndAssignedAfreshInTheSameFrame) {
    LightScene s;
    s.spheres[2] = {{100, 0, 0, 1}, {200, 0, 0, 1}};
    s.start();
    s.light(6, 1, 100, 0, 0, 1);
    s.lights.keys[6] = 11;
    ASSERT_TRUE(s.frame());
    EXPECT_EQ(s.set(2, 0), 0xfff6);
    // Another light takes slot 6 at the other element: the old one leaves, the
    // new one arrives, though neither position nor state word moved a bit
    // for the second.
    s.light(6, 1, 200, 0, 0, 1);
    s.lights.keys[6] = 12;
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(2, 0), kNoLights);
    EXPECT_EQ(s.set(2, 1), 0xfff6);
    EXPECT_EQ(s.state.slots[6].key, 12u);
    // A key change in place reassigns the same elements.
    s.lights.keys[6] = 13;
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(2, 1), 0xfff6);
    EXPECT_EQ(s.state.slots[6].elements[2], std::vector<uint32_t>{1});
}

TEST(PointLights, AnElementTouchedByFiveLightsKeepsTheFirstFour) {
    LightScene s;
    s.spheres[0] = {{0, 0, 0, 100}};
    s.start();
    for (size_t i = 0; i < 5; ++i) s.light(i, 1, 20.0f + float(i), 0, 0, 1);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0x3210);
    EXPECT_TRUE(s.state.slots[4].elements[0].empty());
    EXPECT_EQ(s.state.slots[4].state, PointLightSlotState::Assigned);

    // Slot 1 goes out: its nibble is freed, the others stay packed. Slot 4
    // does not come back until it is reassigned.
    s.light(1, 0, 21, 0, 0, 1);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0xf320);
    s.light(4, 1, 40, 0, 0, 1);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0x4320);
    EXPECT_EQ(s.state.slots[4].elements[0], std::vector<uint32_t>{0});
}

TEST(PointLights, StateWordsOtherThanOne) {
    LightScene s;
    s.spheres[0] = {{100, 0, 0, 1}};
    s.start();
    // Bit 0 clear: not a light.
    s.light(2, 2, 100, 0, 0, 1);
    EXPECT_FALSE(s.frame());
    EXPECT_EQ(s.state.slots[2].state, PointLightSlotState::Idle);
    // 3 is taken as on, but only exactly 1 keeps the assignment: it is
    // removed and assigned afresh every frame.
    s.light(2, 3, 100, 0, 0, 1);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(s.frame()) << frame;
        EXPECT_EQ(s.set(0, 0), 0xfff2) << frame;
    }
    s.lights.slots[2].state = 1;
    // Back to 1 under the same key and in the same place: the assignment of
    // the last frame is kept.
    EXPECT_FALSE(s.frame());
    EXPECT_FALSE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0xfff2);
    // -1 has bit 0 set too.
    s.lights.slots[2].state = -1;
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), 0xfff2);
}

TEST(PointLights, TheSecondListIsMeasuredIn1024ths) {
    LightScene s;
    // A light at (10, 20, 30) with radius 4 reaches 12 units: 12288 in the
    // second list's units.
    s.spheres[0] = {{10 + 12.5f, 20, 30, 0}};
    s.spheres[1] = {{10240 + 12287, 20480, 30720, 0}, {10240 + 12289, 20480, 30720, 0}};
    s.spheres[2] = {{10, 20, 30 - 11.5f, 0}};
    s.start();
    s.light(7, 1, 10, 20, 30, 4);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.set(0, 0), kNoLights);
    EXPECT_EQ(s.set(1, 0), 0xfff7);
    EXPECT_EQ(s.set(1, 1), kNoLights);
    EXPECT_EQ(s.set(2, 0), 0xfff7);
}

TEST(PointLights, ALightIsAddedToAtMost512ElementsOverTheThreeLists) {
    LightScene s;
    s.spheres[0].assign(300, {50, 0, 0, 1});
    s.spheres[1].assign(100, {0, 0, 0, 1});  // out of reach in 1/1024 units
    s.spheres[2].assign(300, {50, 0, 0, 1});
    s.start();
    s.light(3, 1, 50, 0, 0, 1);
    EXPECT_TRUE(s.frame());
    EXPECT_EQ(s.state.slots[3].elements[0].size(), 300u);
    EXPECT_EQ(s.state.slots[3].elements[1].size(), 0u);
    ASSERT_EQ(s.state.slots[3].elements[2].size(), 212u);
    EXPECT_EQ(s.state.slots[3].elements[2].back(), 211u);
    EXPECT_EQ(s.set(2, 211), 0xfff3);
    EXPECT_EQ(s.set(2, 212), kNoLights);
    // Full elements are not counted towards the cap.
    LightScene full;
    full.spheres[0].assign(700, {50, 0, 0, 1});
    full.start();
    std::fill(full.state.light_sets[0].begin(), full.state.light_sets[0].begin() + 100, LightSlotSet(0x0123));
    full.light(3, 1, 50, 0, 0, 1);
    EXPECT_TRUE(full.frame());
    ASSERT_EQ(full.state.slots[3].elements[0].size(), 512u);
    EXPECT_EQ(full.state.slots[3].elements[0].front(), 100u);
    EXPECT_EQ(full.state.slots[3].elements[0].back(), 611u);
    EXPECT_EQ(full.state.light_sets[0][612], kNoLights);
}

TEST(PointLights, UnassignSkipsElementsPastItsArrayAndSaysWhetherItHadAny) {
    PointLightAssignment a = point_lights_new({2, 0, 0});
    EXPECT_FALSE(point_light_unassign(a, 5));
    a.light_sets[0] = {0xff50, 0xfff5};
    a.slots[5].elements[0] = {0, 1, 2, 7};  // 2 is just past the sets, 7 far past
    a.slots[5].elements[1] = {3};
    EXPECT_TRUE(point_light_unassign(a, 5));
    EXPECT_EQ(a.light_sets[0], (std::vector<LightSlotSet>{0xfff0, 0xffff}));
    EXPECT_TRUE(a.slots[5].elements[0].empty());
    EXPECT_TRUE(a.slots[5].elements[1].empty());
}

TEST(PointLightsDeathTest, AnElementListLongerThanItsSetsStops) {
    LightScene s;
    s.spheres[0] = {{100, 0, 0, 1}, {100, 0, 0, 1}};
    s.state = point_lights_new({1, 0, 0});
    s.light(0, 1, 100, 0, 0, 1);
    EXPECT_DEATH(s.frame(), "index out of bounds: the len is 1 but the index is 1");
}

// ---- Against a model --------------------------------------------------------

// Each element's lights as an ordered list of at most four slot numbers, each
// light slot as the elements it holds; packing into nibbles only at the end.
struct Model {
    std::array<std::vector<std::vector<uint32_t>>, 3> held;
    struct Slot {
        int state = 0;
        uint32_t key = 0;
        float x = 0, y = 0, z = 0;
        std::array<std::vector<size_t>, 3> mine;
    };
    std::array<Slot, 8> slots;

    bool drop(uint32_t i) {
        bool had = false;
        for (size_t l = 0; l < 3; ++l) {
            for (const size_t k : slots[i].mine[l]) {
                had = true;
                auto& h = held[l][k];
                h.erase(std::find(h.begin(), h.end(), i));
            }
            slots[i].mine[l].clear();
        }
        return had;
    }

    bool frame(const LightSlots& lights, const std::array<std::vector<ElementSphere>, 3>& spheres) {
        bool changed = false;
        for (uint32_t i = 0; i < 8; ++i) {
            Slot& s = slots[i];
            const LightSlot& l = lights.slots[i];
            bool assigned_before = false;
            if (s.state != 0 && l.state == 1 && lights.keys[i] == s.key) {
                assigned_before = s.state == 2;
            } else {
                if (s.state != 0) changed |= drop(i);
                s.state = 0;
                if (l.state % 2 == 0) continue;
                s = Slot{1, lights.keys[i], 0, 0, 0, {}};
            }
            const float x = l.sphere[0].to_host(), y = l.sphere[1].to_host(), z = l.sphere[2].to_host();
            const double moved = double(x - s.x) * double(x - s.x) + double(y - s.y) * double(y - s.y) +
                                 double(z - s.z) * double(z - s.z);
            if (moved <= 64.0) continue;
            if (assigned_before) changed |= drop(i);
            s.x = x, s.y = y, s.z = z;
            size_t count = 0;
            for (size_t list = 0; list < 3; ++list) {
                const float scale = list == 1 ? 1024.0f : 1.0f;
                for (size_t k = 0; k < spheres[list].size(); ++k) {
                    const ElementSphere& e = spheres[list][k];
                    const double dx = double(x * scale - e.x), dy = double(y * scale - e.y),
                                 dz = double(z * scale - e.z);
                    const double r = double(e.radius + (l.sphere[3].to_host() + 8.0f) * scale);
                    if (count < 512 && r > 0 && r * r > dx * dx + dy * dy + dz * dz && held[list][k].size() < 4) {
                        held[list][k].push_back(i);
                        s.mine[list].push_back(k);
                        ++count;
                    }
                }
            }
            changed |= count > 0;
            s.state = 2;
        }
        return changed;
    }

    LightSlotSet packed(size_t list, size_t k) const {
        uint32_t v = 0xffff;
        const auto& h = held[list][k];
        for (size_t n = 0; n < h.size(); ++n) v = (v & ~(0xfu << (4 * n))) | (h[n] << (4 * n));
        return LightSlotSet(v);
    }
};

TEST(PointLights, ARandomRunMatchesTheModel) {
    uint64_t r = 0x5eed;
    auto next = [&r] {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(r >> 33);
    };
    // Whole-unit coordinates and radii: every square and sum of the
    // assignment is exact in single precision (and in 1/1024 units too), so
    // the model's double arithmetic gives the same answers at every border.
    auto coord = [&](uint32_t span) { return float(next() % (span + 1)); };

    LightScene s;
    Model m;
    for (size_t l = 0; l < 3; ++l) {
        const float scale = l == 1 ? 1024.0f : 1.0f;
        for (int k = 0; k < 150; ++k) {
            s.spheres[l].push_back({coord(100) * scale, coord(100) * scale, coord(10) * scale, coord(4) * scale});
        }
        m.held[l].resize(150);
    }
    s.start();
    for (size_t i = 0; i < 8; ++i) s.light(i, 1, coord(100), coord(100), coord(10), 4 + coord(10));

    int changes = 0, full = 0;
    for (int frame = 0; frame < 400; ++frame) {
        for (size_t i = 0; i < 8; ++i) {
            LightSlot& l = s.lights.slots[i];
            if (l.state == 3) l.state = 1;  // a frame of 3 now and then, not for good
            switch (next() % 16) {
                case 0: l.state = l.state == 1 ? 0 : 1; break;
                case 1: s.lights.keys[i] += 1; break;
                case 2: l.state = 3; break;
                case 3:
                case 4:
                    s.light(i, l.state, coord(100), coord(100), coord(10), 4 + coord(10));
                    break;
                case 5:  // a small step that may or may not add up past 8 units
                    l.sphere[0] = Ps2Float::from_host(l.sphere[0].to_host() + coord(6) - 3);
                    break;
                default: break;
            }
        }
        const bool expected = m.frame(s.lights, s.spheres);
        ASSERT_EQ(s.frame(), expected) << "frame " << frame;
        changes += expected;
        for (size_t l = 0; l < 3; ++l) {
            for (size_t k = 0; k < 150; ++k) {
                ASSERT_EQ(s.set(l, k), m.packed(l, k)) << fmt::format("frame {} list {} element {}", frame, l, k);
                full += m.held[l][k].size() == 4;
            }
        }
    }
    // The run exercised what it is for.
    EXPECT_GT(changes, 100);
    EXPECT_LT(changes, 400);
    EXPECT_GT(full, 0);
}

}  // namespace
}  // namespace qz::game
