/*
 * Turns the menu's state, the vendor's transform and the player's holdings into a list of models
 * to draw, without changing any of them. Points from the layout are local to the vendor and go
 * through its matrix and position, while rotations are built from angles on their own. Each model
 * begins as a still one, and only the salesman and the popup then receive an animation state and
 * track. Parts whose conditions fail are simply left out of the result.
 */
#include "qz-game/src/menus/vendor/scene_models.hpp"

#include "qz-game/src/core/kit.hpp"

namespace qz::game::vendor {

namespace {

constexpr uint32_t kModelColour = 0x202020, kPopupColour = 0x101010;

VendorPoint models_point(const VendorTransform& v, const VendorPoint& local) {
    return formats::transform_point_affine(v.matrix, v.position, local);
}

// The track stays at kTrackAbsent, which screen_moby_record later reads as a request for a still
// first frame.
VendorModel models_still(const VendorPoint& position, const VendorMatrix& rotation, uint16_t cls) {
    VendorModel m;
    m.position = position;
    m.rotation = rotation;
    m.colour = kModelColour;
    m.model_class = cls;
    return m;
}

}  // namespace

// Rows are the images of the local x, y and z axes, so a point is turned by weighting the rows
// with its coordinates: about x first, then y, then z. With only z set, the first row is (cos z,
// sin z, 0).
VendorMatrix euler_to_matrix(float x, float y, float z) {
    const float sx = host::sin_f32(x), cx = host::cos_f32(x);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    return {cy * cz,
            cy * sz,
            -sy,
            sx * sy * cz - cx * sz,
            cx * cz + sx * sy * sz,
            sx * cy,
            sx * sz + sy * cx * cz,
            sy * cx * sz - sx * cz,
            cx * cy};
}

VendorSceneModels vendor_scene_models(const VendorMenu& menu, const VendorTransform& vendor, const StartState& game) {
    VendorSceneModels out;
    // All placements come from the layout, so without one the result is empty.
    if (!menu.tables.layout) return out;
    const VendorLayout& l = *menu.tables.layout;
    const auto& p = l.points;
    if (menu.salesman.track != kTrackAbsent) {
        VendorModel s = models_still(models_point(vendor, p[2]), euler_to_matrix(0, 0, at(vendor.angles, 2)), kSalesmanClass);
        s.anim = menu.salesman.anim;
        s.track = menu.salesman.track;
        out.salesman = s;
    }
    // The cursor can lie outside the offers, for example when there are none; then no item, emblem
    // or close-up is produced.
    if (menu.cursor < menu.offers.size()) {
        const VendorOffer& offer = at(menu.offers, narrow<size_t>(menu.cursor));
        const uint64_t i = offer.item;
        const auto& classes = menu.tables.item_model_class;
        // An item beyond the class table gets 0xFFFF, which reads as -1 in the signed test below
        // and so counts as not shown, as does class 0.
        const uint16_t display = i == 24 ? kItem24Class : i < classes.size() ? classes[narrow<size_t>(i)] : 0xFFFF;
        const bool shown = wrapping_cast<int16_t>(display) >= 1;
        // Only items with a weapon placement get a display model. For others the emblem becomes
        // the first entry of the list, and screen_model_entries chooses the sequence by that
        // position.
        if (shown && i < l.weapons.size()) {
            const WeaponPlacement& w = l.weapons[narrow<size_t>(i)];
            float z = p[3][2] + w.height;
            if (offer.ammo == 0) z = z + w.second_height;
            if (game.owned_items[35] != 0) z = z + w.second_height;
            out.models.push_back(models_still(models_point(vendor, {p[3][0] + w.offset_x, p[3][1] + w.offset_y, z}),
                                              euler_to_matrix(at(w.rotation, 0), at(w.rotation, 1),
                                                              at(w.rotation, 2) + at(vendor.angles, 2)),
                                              display));
        }
        out.models.push_back(models_still(models_point(vendor, l.p6),
                                          euler_to_matrix(menu.spin_a[0], menu.spin_a[1], menu.spin_a[2]),
                                          kEmblemClass));
        if (menu.mode == 0) {
            const float b = menu.bob_phase;
            // The sine divided by 20 moves the close-up at most 0.05 up or down. The same phase is
            // its z angle, so one full turn takes exactly one bob.
            const VendorPoint base = {p[4][0], p[4][1], p[4][2] + host::sin_f32(b) / 20.0f};
            if (offer.ammo != 0) {
                const AmmoPlacement& a = l.ammo[narrow<size_t>(i)];
                // Ammunition with class 0 has no model, so no close-up is set.
                if (a.model_class != 0)
                    out.close_up = models_still(
                        models_point(vendor, {base[0] + a.offset[0], base[1] + a.offset[1], base[2] + a.offset[2]}),
                        euler_to_matrix(a.rotation_x, a.rotation_y, b), wrapping_cast<uint16_t>(a.model_class));
            } else if (shown) {
                const ItemPlacement& t = l.items[narrow<size_t>(i)];
                const VendorMatrix m = euler_to_matrix(t.rotation_x, t.rotation_y, b);
                VendorPoint at = models_point(vendor, {base[0] + t.offset[0], base[1] + t.offset[1], base[2] + t.offset[2]});
                for (size_t j = 0; j < 3; ++j)
                    at[j] = at[j] + (t.pivot[0] * m[j] + t.pivot[1] * m[3 + j] + t.pivot[2] * m[6 + j]);
                out.close_up = models_still(at, m, display);
            }
        }
    }
    if (menu.popup_track != kTrackAbsent) {
        // The popup stands at the vendor's own position with all three of its angles, unlike the
        // salesman, who takes only the z angle.
        VendorModel m = models_still(vendor.position,
                                     euler_to_matrix(vendor.angles[0], vendor.angles[1], vendor.angles[2]), kPopupClass);
        m.colour = kPopupColour;
        m.anim = menu.popup;
        m.track = menu.popup_track;
        out.popup = m;
    }
    if (menu.cursor < menu.offers.size()) {
        const VendorOffer& offer = at(menu.offers, narrow<size_t>(menu.cursor));
        const ItemPriceRecord* r = vendor_price(menu, offer.item);
        // Without a price record the limit is 0, so no held amount from 0 upwards passes the test
        // below and the emblem stays away.
        const int64_t unit = r == nullptr ? 0 : at(r->ammo_unit_price, menu.mode);
        const int64_t max = r == nullptr ? 0 : r->max_ammo;
        // The emblem appears only when a purchase is possible: the offer is ammunition, there is
        // room for more, and the bolts cover one unit at the current mode's price.
        if (offer.ammo != 0 && at(game.ammo, narrow<size_t>(offer.item)) < max && game.bolts >= unit)
            out.ammo_emblem = models_still(models_point(vendor, l.p7),
                                           euler_to_matrix(menu.spin_b[0], menu.spin_b[1], menu.spin_b[2]),
                                           kEmblemClass);
    }
    return out;
}

}  // namespace qz::game::vendor
