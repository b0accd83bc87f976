/*
 * Turns the results of the code scans into the descriptors that the water readers take. A failed
 * address scan comes out as an empty optional.
 */
#include "qz-formats/src/world/water.hpp"

namespace qz::formats {

std::vector<StripList> find_water_strip_lists(const CodeMatch& match) {
    std::vector<StripList> out;
    for (const WaterCallSite& site : scan_water_call_sites(match))
        out.push_back({static_cast<uint32_t>(site.argument), site.address, site.key, site.kind});
    return out;
}

std::optional<RippleDescriptor> find_ripple_descriptor(CodeMatch& match) {
    const auto a = ripple_param_addresses(match);
    if (!a) return std::nullopt;
    return RippleDescriptor{(*a)[0], (*a)[1], (*a)[2], (*a)[3], (*a)[4], (*a)[5]};
}

std::optional<ManagerDescriptor> find_water_manager_descriptor(CodeMatch& match) {
    const auto z = ripple_zone_addresses(match);
    if (!z) return std::nullopt;
    // The initializer is positional: a[0] goes to bodies and a[6] to block, so reordering the
    // descriptor's fields would silently mix up addresses.
    const auto& a = z->addresses;
    return ManagerDescriptor{z->body_count, z->zone_count, a[0], a[1], a[2], a[3], a[4], a[5], a[6]};
}

}  // namespace qz::formats
