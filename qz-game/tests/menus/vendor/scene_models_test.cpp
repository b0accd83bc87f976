// The vendor's scene models: which models are listed for the offer under
// the cursor, the display model's class and height rules, the close-up
// only in mode 0, the popup and the ammunition emblem, and the rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qz-game/src/menus/vendor/scene_models.hpp"

namespace qz::game::vendor {
namespace {

VendorMenu models_test_menu(std::vector<VendorOffer> offers, uint8_t mode = 0) {
    VendorMenu m;
    m.mode = mode;
    m.offers = std::move(offers);
    m.tables.prices.resize(37);
    m.tables.prices[4].ammo_unit_price = {5, 7, 0};
    m.tables.prices[4].max_ammo = 30;
    m.tables.item_model_class.assign(37, 300);
    m.tables.item_model_class[9] = 0;  // nothing to show
    VendorLayout l;
    for (size_t k = 0; k < 6; ++k) l.points[k] = {float(k), 10.0f * float(k), 100.0f * float(k)};
    l.p6 = {6, 6, 6};
    l.p7 = {7, 7, 7};
    l.weapons[24] = {{0, 0, 0}, 1, 2, 3, 4};
    l.weapons[6] = {{0, 0, 0}, 1, 2, 3, 4};
    l.ammo[4] = {0, 0, {1, 1, 1}, 77};
    l.items[6] = {0, 0, {1, 2, 3}, {2, 2, 2}};
    m.tables.layout = l;
    return m;
}

// The vendor at (1000, 0, 0), unturned.
VendorTransform models_test_vendor() {
    VendorTransform v;
    v.position = {1000, 0, 0};
    v.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    return v;
}

TEST(VendorSceneModels, TheDisplayModelByClassAndHeight) {
    struct Case {
        VendorOffer offer;
        uint8_t owns_35;
        uint16_t cls;   // 0: only the emblem
        float z;
    };
    const Case cases[] = {
        {{24, 0, 0}, 0, kItem24Class, 300 + 3 + 4},  // class 479 whatever the table says
        {{6, 0, 0}, 0, 300, 307},
        {{6, 0, 0}, 1, 300, 311},                    // item 35 lifts a weapon by a second h2
        {{6, 1, 0}, 1, 300, 307},                    // an ammunition offer: by one
        {{9, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StartState g;
        g.owned_items[35] = c.owns_35;
        const VendorSceneModels s = vendor_scene_models(models_test_menu({c.offer}), models_test_vendor(), g);
        ASSERT_EQ(s.models.size(), c.cls != 0 ? 2u : 1u) << c.offer.item;
        EXPECT_EQ(s.models.back().model_class, kEmblemClass);
        EXPECT_EQ(s.models.back().position, (VendorPoint{1006, 6, 6}));
        EXPECT_EQ(s.models.back().rotation, euler_to_matrix(0, -0.36f, 0));
        if (c.cls == 0) continue;
        EXPECT_EQ(s.models[0].model_class, c.cls);
        EXPECT_EQ(s.models[0].position, (VendorPoint{1004, 32, c.z})) << c.offer.item << " " << +c.owns_35;
        EXPECT_EQ(s.models[0].colour, 0x202020u);
    }
}

TEST(VendorSceneModels, CloseUpPopupAndAmmunitionEmblem) {
    StartState g;
    g.bolts = 6;
    VendorMenu ammo = models_test_menu({{4, 1, 0}});
    VendorSceneModels s = vendor_scene_models(ammo, models_test_vendor(), g);
    ASSERT_TRUE(s.close_up);
    EXPECT_EQ(s.close_up->model_class, 77);
    EXPECT_EQ(s.close_up->position, (VendorPoint{1005, 41, 401}));  // bob phase 0: sin 0
    // The bob lifts the close-up by a twentieth of its sine.
    VendorMenu bobbing = ammo;
    bobbing.bob_phase = std::numbers::pi_v<float> / 2;
    const VendorSceneModels lifted = vendor_scene_models(bobbing, models_test_vendor(), g);
    ASSERT_TRUE(lifted.close_up);
    EXPECT_EQ(lifted.close_up->position[2], 400.0f + std::sin(bobbing.bob_phase) / 20.0f + 1.0f);
    ASSERT_TRUE(s.ammo_emblem);
    EXPECT_EQ(s.ammo_emblem->position, (VendorPoint{1007, 7, 7}));
    EXPECT_FALSE(s.popup);
    EXPECT_FALSE(s.salesman);
    // Mode 1 prices the emblem at 7 bolts and never shows a close-up.
    VendorMenu one = models_test_menu({{4, 1, 0}}, 1);
    s = vendor_scene_models(one, models_test_vendor(), g);
    EXPECT_FALSE(s.close_up);
    EXPECT_FALSE(s.ammo_emblem);
    g.ammo[4] = 30;
    s = vendor_scene_models(ammo, models_test_vendor(), g);
    EXPECT_FALSE(s.ammo_emblem);

    VendorMenu weapon = models_test_menu({{6, 0, 0}});
    weapon.popup_track = kTrackOwn;
    weapon.popup.frame = 3;
    weapon.salesman.track = kTrackOwn;
    s = vendor_scene_models(weapon, models_test_vendor(), g);
    ASSERT_TRUE(s.close_up);
    EXPECT_EQ(s.close_up->model_class, 300);
    // The pivot turned by the close-up's rotation (bob phase 0: unturned).
    EXPECT_EQ(s.close_up->position, (VendorPoint{1007, 44, 405}));
    ASSERT_TRUE(s.popup);
    EXPECT_EQ(s.popup->model_class, kPopupClass);
    EXPECT_EQ(s.popup->colour, 0x101010u);
    EXPECT_EQ(s.popup->anim.frame, 3);
    EXPECT_EQ(s.popup->position, (VendorPoint{1000, 0, 0}));
    ASSERT_TRUE(s.salesman);
    EXPECT_EQ(s.salesman->position, (VendorPoint{1002, 20, 200}));

    // Turned: the vendor's z angle turns the salesman and the display model.
    VendorTransform turned = models_test_vendor();
    turned.angles = {0.1f, 0.2f, 0.3f};
    weapon.tables.layout->weapons[6].rotation = {0.4f, 0.5f, 0.6f};
    weapon.spin_a = {0.7f, -0.36f, 0.8f};
    s = vendor_scene_models(weapon, turned, g);
    EXPECT_EQ(s.salesman->rotation, euler_to_matrix(0, 0, 0.3f));
    EXPECT_EQ(s.models[0].rotation, euler_to_matrix(0.4f, 0.5f, 0.6f + 0.3f));
    EXPECT_EQ(s.models[1].rotation, euler_to_matrix(0.7f, -0.36f, 0.8f));
    EXPECT_EQ(s.popup->rotation, euler_to_matrix(0.1f, 0.2f, 0.3f));
    // A cursor past the offers lists nothing for an offer.
    weapon.cursor = 1;
    s = vendor_scene_models(weapon, turned, g);
    EXPECT_TRUE(s.models.empty());
    EXPECT_FALSE(s.close_up);

    weapon.tables.layout.reset();
    EXPECT_EQ(vendor_scene_models(weapon, models_test_vendor(), g), VendorSceneModels{});
}

TEST(EulerToMatrix, RowsOfTheThreeTurns) {
    const VendorMatrix id = euler_to_matrix(0, 0, 0);
    EXPECT_EQ(id, (VendorMatrix{1, 0, -0.0f, 0, 1, 0, 0, 0, 1}));
    const float h = std::numbers::pi_v<float> / 2;
    const VendorMatrix z = euler_to_matrix(0, 0, h);
    const VendorMatrix y = euler_to_matrix(0, h, 0);
    const VendorMatrix x = euler_to_matrix(h, 0, 0);
    const VendorMatrix zs = {0, 1, 0, -1, 0, 0, 0, 0, 1}, ys = {0, 0, -1, 0, 1, 0, 1, 0, 0},
                       xs = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (size_t k = 0; k < 9; ++k) {
        EXPECT_NEAR(z[k], zs[k], 1e-6) << k;
        EXPECT_NEAR(y[k], ys[k], 1e-6) << k;
        EXPECT_NEAR(x[k], xs[k], 1e-6) << k;
    }
    // All three turns at once: the product Rx Ry Rz of the single turns above, in double.
    using M3 = std::array<std::array<double, 3>, 3>;
    const auto turn = [](int axis, double t) {
        const double s = std::sin(t), c = std::cos(t);
        if (axis == 0) return M3{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
        if (axis == 1) return M3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
        return M3{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
    };
    const auto mul = [](const M3& p, const M3& q) {
        M3 r{};
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                for (size_t k = 0; k < 3; ++k) r[i][j] += p[i][k] * q[k][j];
        return r;
    };
    const M3 product = mul(mul(turn(0, 0.3), turn(1, -0.7)), turn(2, 1.1));
    double model[9];
    for (size_t k = 0; k < 9; ++k) model[k] = product[k / 3][k % 3];
    const VendorMatrix all = euler_to_matrix(0.3f, -0.7f, 1.1f);
    for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(all[k], model[k], 1e-6) << k;
}

}  // namespace
}  // namespace qz::game::vendor
