// The menu models' roster against the lists it is made of: which classes,
// which roles and canvases, in which order, and the parts' palette places.
#include "qz-engine/src/menu_models/roster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qz::engine::menu_models {
namespace {

using Roster = std::vector<MenuModelEntry>;

std::function<bool(int32_t)> on_level(std::set<int32_t> ids) {
    return [ids = std::move(ids)](int32_t id) { return ids.count(id) != 0; };
}

TEST(MenuModelRoster, EachItemClassGivesOnePartPerRoleOnItsCanvas) {
    struct Case {
        int32_t id;
        std::vector<uint8_t> roles;
    };
    const Case cases[] = {{601, {1, 8}},       {607, {2, 7}},    {608, {2, 7}},    {609, {2, 7}},
                          {433, {4, 7}},       {1289, {4, 7}},   {1290, {4, 7}},   {173, {5, 6, 7}},
                          {195, {5, 6, 7}},    {479, {7, 14, 14, 14, 14, 14, 14, 14, 14}},
                          {1000, {3, 7}},      {602, {3, 7}},    {0, {3, 7}}};
    for (const Case& c : cases) {
        EXPECT_EQ(menu_item_class_roles(c.id), c.roles) << c.id;
        // As a gadget class of a level that has only the hero: roles 7 and 8 on canvas 1.
        const Roster got = menu_model_roster(on_level({}), std::array<int32_t, 1>{c.id});
        ASSERT_EQ(got.size(), 1 + c.roles.size()) << c.id;
        for (size_t k = 0; k < c.roles.size(); ++k)
            EXPECT_EQ(got[1 + k], (MenuModelEntry{c.id, c.roles[k], uint8_t(c.roles[k] == 7 || c.roles[k] == 8)}))
                << c.id << " part " << k;
    }
}

TEST(MenuModelRoster, TheListsInOrderWithTheClassesOffTheLevelLeftOut) {
    // The hero alone: one part, even when the level lacks every other class.
    EXPECT_EQ(menu_model_roster(on_level({}), {}), (Roster{{0, 0, 0}}));
    // One class of each list, the item list's after-gadget order kept, and
    // class 186 three times.
    const std::array<int32_t, 2> gadgets{2001, 607};
    const Roster got = menu_model_roster(on_level({0, 479, 601, 614, 186, 74, 1449, 226, 1134, 1957, 9999}), gadgets);
    Roster want{{0, 0, 0}, {601, 1, 0}, {601, 8, 1}, {479, 7, 1}};
    for (int k = 0; k < 8; ++k) want.push_back({479, 14, 0});
    for (const MenuModelEntry e : Roster{{2001, 3, 0}, {2001, 7, 1}, {607, 2, 0}, {607, 7, 1}, {614, 12, 0},
                                         {74, 13, 0}, {186, 13, 0}, {186, 13, 0}, {186, 13, 0}, {226, 9, 2},
                                         {1449, 9, 2}, {1134, 10, 3}, {1957, 11, 4}})
        want.push_back(e);
    EXPECT_EQ(got, want);
    // Every class of the fixed lists, each in its list's place.
    std::set<int32_t> all{0};
    for (const int32_t id : {601, 607, 608, 609, 433, 1289, 1290, 173, 195, 479, 407, 614, 618, 657, 74, 186, 203,
                             270, 634, 226, 204, 222, 1006, 214, 225, 213, 223, 1438, 1447, 1449, 1134, 1957})
        all.insert(id);
    const Roster full = menu_model_roster(on_level(all), {});
    // hero, 601, 607-609, 433/1289/1290, 173/195, 479, then lists 3 to 7.
    EXPECT_EQ(full.size(), 1u + 2 + 3 * 2 + 3 * 2 + 2 * 3 + 9 + 3 + 8 + 11 + 1 + 1);
    std::vector<int32_t> order;
    for (const MenuModelEntry& e : full)
        if (order.empty() || order.back() != e.class_id) order.push_back(e.class_id);
    EXPECT_EQ(order, (std::vector<int32_t>{0,   601, 607, 608, 609, 433, 1289, 1290, 173,  195,  479,
                                           407, 614, 618, 657, 74,  186, 203,  270,  634,  226,  204,
                                           222, 1006, 214, 225, 213, 223, 1438, 1447, 1449, 1134, 1957}));
}

TEST(MenuModelRoster, PartsTakeThePaletteOneAfterTheOtherAndClass74AsAmmoIsTripled) {
    const Roster roster{{0, 0, 0}, {74, 3, 0}, {74, 7, 1}, {74, 13, 0}, {186, 13, 0}, {1957, 11, 4}};
    const auto sizes = [](int32_t id) -> uint32_t { return id == 0 ? 40 : id == 74 ? 3 : id == 186 ? 1 : 7; };
    const auto scales = [](int32_t id) { return id == 74 ? 0.5f : 0.25f; };
    const std::vector<MenuModelPartLayout> parts = menu_model_parts(roster, sizes, scales);
    EXPECT_EQ(parts, (std::vector<MenuModelPartLayout>{
                         {0, 40, 0.25f}, {40, 3, 0.5f}, {43, 3, 0.5f}, {46, 3, 1.5f}, {49, 1, 0.25f}, {50, 7, 0.25f}}));
    EXPECT_EQ(menu_model_palette_total(parts), 57u);
    EXPECT_EQ(menu_model_palette_total({}), 0u);
    EXPECT_EQ(menu_models_line(6, 57), "menu models: 6 parts (57 palette slots) on four canvases over the HUD");
}

}  // namespace
}  // namespace qz::engine::menu_models
