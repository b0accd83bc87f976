#include "qz-game/src/particles/moby_links.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"

namespace qz::game {

namespace {

// The byte offset of the moby reference of a linking type.
std::optional<uint32_t> moby_link_offset(uint8_t type) {
    switch (type) {
    case 14: return 40;
    case 26: return 32;
    case 31: return 48;
    case 39: return 36;
    case 55: return 48;
    case 61: return 32;
    case 67: return 44;
    case 68: return 48;
    case 69: return 60;
    case 71: return 56;
    case 74: return 44;
    case 78: return 56;
    case 79: return 60;
    default: return std::nullopt;
    }
}

template <class T>
void moby_link_sort_unique(std::vector<T>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::array<float, 3> moby_link_pvar_point(const MobyArray& table, uint64_t slot, uint64_t offset) {
    return {pvar_chain_read_f32(table, slot, offset), pvar_chain_read_f32(table, slot, offset + 4),
            pvar_chain_read_f32(table, slot, offset + 8)};
}

ParticleMobySnapshot moby_snapshot_of(const MobyRecord& m) {
    ParticleMobySnapshot s;
    s.position = {m.position.x, m.position.y, m.position.z};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) at(at(s.rows, r), c) = at(m.matrix, 4 * r + c);
    s.class_id = m.class_id;
    s.state = m.state;
    return s;
}

struct MobyLinkJointRequest {
    uint64_t moby = 0;
    uint16_t joint = 0;
    std::optional<uint16_t> class_id;
    bool pull = false;
};

}  // namespace

void particles_moby_step(ServicesContext& ctx) {
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    const MobyArray& table = ctx.table;
    const uint64_t mobys = table.records.size();

    // 1: the mobys and (moby, joint) pairs the live particles refer to.
    std::vector<uint64_t> referred;
    std::vector<std::pair<uint64_t, uint8_t>> posed;
    std::vector<MobyLinkJointRequest> requests;
    for (int32_t i = 0; i <= ps.highest_used; ++i) {
        const Particle& p = at(ps.particles, narrow<uint32_t>(i));
        if (p.is_free()) continue;
        const uint8_t type = p.type();
        const std::optional<uint32_t> offset = moby_link_offset(type);
        if (!offset) continue;
        const uint32_t reference = p.u32(*offset);
        if (reference == 0) continue;
        if (type == 69 && (p.u16(54) < 1 || p.u16(54) > 4)) continue;
        const uint64_t moby = reference - 1u;
        referred.push_back(moby);
        if (type == 61) posed.emplace_back(moby, p.u8(46));
        if (type == 68) posed.emplace_back(moby, p.u8(52));
        if (type == 55) requests.push_back({moby, p.u16(52), p.u16(56), false});
        if (type == 26) requests.push_back({moby, p.u16(38), std::nullopt, true});
    }
    moby_link_sort_unique(referred);
    moby_link_sort_unique(posed);

    // 2 to 6: the snapshots, poses and private-variable points, made anew.
    std::map<uint64_t, ParticleMobySnapshot> snapshots;
    for (const uint64_t moby : referred)
        if (moby < mobys) snapshots.emplace(moby, moby_snapshot_of(at(table.records, moby)));
    // Each moby's skeleton is posed once for all the joints asked of it.
    std::map<std::pair<uint64_t, uint8_t>, formats::Ps2Mat4> poses;
    for (size_t k = 0; k < posed.size();) {
        const uint64_t moby = posed[k].first;
        std::vector<uint32_t> lists;
        size_t end = k;
        for (; end < posed.size() && posed[end].first == moby; ++end) lists.push_back(posed[end].second);
        if (moby < mobys) {
            const std::vector<formats::Ps2Mat4> got = moby_class_joint_poses(ctx, moby, lists);
            for (size_t j = 0; j < lists.size(); ++j)
                poses.emplace(std::pair{moby, static_cast<uint8_t>(lists[j])}, at(got, j));
        }
        k = end;
    }
    std::map<uint64_t, std::array<std::array<float, 3>, 3>> points;
    std::map<uint64_t, std::array<float, 3>> origins;
    for (const auto& [moby, snapshot] : snapshots) {
        points.emplace(moby, std::array<std::array<float, 3>, 3>{moby_link_pvar_point(table, moby, 208),
                                                                 moby_link_pvar_point(table, moby, 496),
                                                                 moby_link_pvar_point(table, moby, 224)});
        origins.emplace(moby, moby_link_pvar_point(table, moby, 0));
    }
    ps.moby_snapshots = std::move(snapshots);
    ps.joint_poses = std::move(poses);
    ps.moby_pvar_points = std::move(points);
    ps.moby_pvar_origins = std::move(origins);

    // 7, 8: the joint points, in slot order (a later request of a key wins).
    // The world points of the joints the requests need, one pose a moby.
    std::map<uint64_t, std::vector<uint32_t>> wanted;
    for (const MobyLinkJointRequest& r : requests) {
        if (r.moby >= mobys || (r.joint & 0x8000u) != 0) continue;
        const MobyRecord& m = at(table.records, r.moby);
        if (m.state >= 128 || (r.class_id && m.class_id != *r.class_id)) continue;
        wanted[r.moby].push_back(r.joint);
    }
    std::map<std::pair<uint64_t, uint16_t>, HostVec4> world_points;
    for (auto& [moby, lists] : wanted) {
        moby_link_sort_unique(lists);
        const std::vector<HostVec4> got = moby_joints_world(ctx, moby, lists);
        for (size_t j = 0; j < lists.size(); ++j)
            world_points.emplace(std::pair{moby, static_cast<uint16_t>(lists[j])}, at(got, j));
    }
    std::map<std::pair<uint64_t, uint16_t>, std::array<float, 3>> joints;
    const std::array<float, 3> hero{ctx.hero.position.x.to_host(), ctx.hero.position.y.to_host(),
                                    ctx.hero.position.z.to_host()};
    for (const MobyLinkJointRequest& r : requests) {
        if (r.moby >= mobys) continue;
        const MobyRecord& m = at(table.records, r.moby);
        if (m.state >= 128) continue;
        if (r.class_id && m.class_id != *r.class_id) continue;
        std::array<float, 3> point{};
        if ((r.joint & 0x8000u) != 0) {
            point = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
        } else {
            const HostVec4& w = world_points.at(std::pair{r.moby, r.joint});
            point = {w[0], w[1], w[2]};
            if (r.pull) {
                const std::array<float, 3> d{hero[0] - point[0], hero[1] - point[1], hero[2] - point[2]};
                const float q = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
                if (q != 0.0f) {
                    const float root = host::sqrt_f32(q);
                    for (uint32_t c = 0; c < 3; ++c) at(point, c) = at(point, c) + at(d, c) * 0.4f / root;
                }
            }
        }
        joints.insert_or_assign(std::pair{r.moby, r.joint}, point);
    }
    ps.joint_points = std::move(joints);
}

void ParticleRoutinesStandIn::particles_moby_step(ServicesContext& ctx) { qz::game::particles_moby_step(ctx); }

}  // namespace qz::game
