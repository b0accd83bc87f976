#include "qz-game/src/particles/moby_links.hpp"

#include <algorithm>
#include <bit>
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

float moby_link_word(const std::vector<uint8_t>& block, uint64_t offset) {
    const uint32_t bits = static_cast<uint32_t>(block[offset]) | static_cast<uint32_t>(block[offset + 1]) << 8 |
                          static_cast<uint32_t>(block[offset + 2]) << 16 |
                          static_cast<uint32_t>(block[offset + 3]) << 24;
    return std::bit_cast<float>(bits);
}

// The three words at the offset of the moby's private variables, read as
// the chained reads do; when all twelve bytes lie in the moby's own block
// those reads take them from it, so they are read in place.
std::array<float, 3> moby_link_pvar_point(const MobyArray& table, uint64_t slot, uint64_t offset) {
    const std::vector<uint8_t>& block = at(table.records, slot).pvars;
    if (offset + 12 <= block.size())
        return {moby_link_word(block, offset), moby_link_word(block, offset + 4), moby_link_word(block, offset + 8)};
    return {pvar_chain_read_f32(table, slot, offset), pvar_chain_read_f32(table, slot, offset + 4),
            pvar_chain_read_f32(table, slot, offset + 8)};
}

// Hints to the processor: the parts of a moby's record the step reads,
// and the lines of its private block that hold the points read.
void moby_link_prefetch_record(const MobyRecord& m) {
    __builtin_prefetch(&m.position);
    __builtin_prefetch(&m.matrix);
    __builtin_prefetch(&m.pvars);
}
void moby_link_prefetch_pvars(const MobyRecord& m) {
    const std::vector<uint8_t>& block = m.pvars;
    for (const size_t offset : {size_t{0}, size_t{208}, size_t{496}})
        if (offset < block.size()) __builtin_prefetch(block.data() + offset);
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

using MobyLinkJointKey = std::pair<uint64_t, uint16_t>;

// A joint point of one request, with its place in slot order.
struct MobyLinkJointPoint {
    MobyLinkJointKey key;
    uint32_t order = 0;
    std::array<float, 3> point{};
};

// The step's working lists, kept from one frame to the next so that a
// frame allocates nothing once they have grown (each is emptied first).
struct MobyLinkScratch {
    std::vector<uint8_t> referred;  // by moby row: 1 when a live particle refers to it
    std::vector<uint64_t> rows;     // those rows in order
    std::vector<std::pair<uint64_t, uint8_t>> posed;
    std::vector<MobyLinkJointRequest> requests;
    std::vector<uint32_t> lists;
    std::vector<MobyLinkJointKey> wanted;
    std::vector<std::pair<MobyLinkJointKey, HostVec4>> world_points;
    std::vector<std::optional<formats::Ps2Mat4>> posed_joints;
    std::vector<uint8_t> translation_rows;
    std::vector<MobyLinkJointPoint> joints;
};

MobyLinkScratch& moby_link_scratch() {
    static thread_local MobyLinkScratch scratch;
    return scratch;
}

const HostVec4& moby_link_world_point(const std::vector<std::pair<MobyLinkJointKey, HostVec4>>& points,
                                      const MobyLinkJointKey& key) {
    const auto it = std::lower_bound(points.begin(), points.end(), key,
                                     [](const auto& e, const MobyLinkJointKey& k) { return e.first < k; });
    if (it == points.end() || it->first != key) fatal_line("particles_moby_step: joint point missing");
    return it->second;
}

}  // namespace

void particles_moby_step(ServicesContext& ctx) {
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    const MobyArray& table = ctx.table;
    const uint64_t mobys = table.records.size();
    MobyLinkScratch& w = moby_link_scratch();

    // 1: the mobys and (moby, joint) pairs the live particles refer to.
    w.referred.assign(mobys, 0);
    w.posed.clear();
    w.requests.clear();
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
        if (moby < mobys) at(w.referred, moby) = 1;
        if (type == 61) w.posed.emplace_back(moby, p.u8(46));
        if (type == 68) w.posed.emplace_back(moby, p.u8(52));
        if (type == 55) w.requests.push_back({moby, p.u16(52), p.u16(56), false});
        if (type == 26) w.requests.push_back({moby, p.u16(38), std::nullopt, true});
    }
    moby_link_sort_unique(w.posed);

    // 2 to 6: the snapshots, poses and private-variable points, made anew
    // in moby order.
    ps.moby_snapshots.clear();
    ps.moby_pvar_points.clear();
    ps.moby_pvar_origins.clear();
    w.rows.clear();
    for (uint64_t moby = 0; moby < mobys; ++moby)
        if (at(w.referred, moby) != 0) w.rows.push_back(moby);
    // The records and private blocks lie apart in memory: those of the
    // mobys a few rows ahead are fetched while this one is read.
    for (size_t k = 0; k < w.rows.size(); ++k) {
        if (k + 4 < w.rows.size()) moby_link_prefetch_record(at(table.records, at(w.rows, k + 4)));
        if (k + 2 < w.rows.size()) moby_link_prefetch_pvars(at(table.records, at(w.rows, k + 2)));
        const uint64_t moby = at(w.rows, k);
        ps.moby_snapshots.append(moby, moby_snapshot_of(at(table.records, moby)));
        ps.moby_pvar_points.append(moby, {moby_link_pvar_point(table, moby, 208),
                                          moby_link_pvar_point(table, moby, 496),
                                          moby_link_pvar_point(table, moby, 224)});
        ps.moby_pvar_origins.append(moby, moby_link_pvar_point(table, moby, 0));
    }
    // Each moby's skeleton is posed once for all the joints asked of it.
    ps.joint_poses.clear();
    for (size_t k = 0; k < w.posed.size();) {
        const uint64_t moby = w.posed[k].first;
        w.lists.clear();
        size_t end = k;
        for (; end < w.posed.size() && w.posed[end].first == moby; ++end) w.lists.push_back(w.posed[end].second);
        if (moby < mobys) {
            w.posed_joints.resize(w.lists.size());
            moby_posed_joints(ctx, moby, w.lists, w.posed_joints);
            const MobyRecord& m = at(table.records, moby);
            for (size_t j = 0; j < w.lists.size(); ++j)
                ps.joint_poses.append(std::pair{moby, static_cast<uint8_t>(w.lists[j])},
                                      posed_joint_pose(m, at(w.posed_joints, j)));
        }
        k = end;
    }

    // 7, 8: the joint points, in slot order (a later request of a key wins).
    // The world points of the joints the requests need, one pose a moby.
    w.wanted.clear();
    for (const MobyLinkJointRequest& r : w.requests) {
        if (r.moby >= mobys || (r.joint & 0x8000u) != 0) continue;
        const MobyRecord& m = at(table.records, r.moby);
        if (m.state >= 128 || (r.class_id && m.class_id != *r.class_id)) continue;
        w.wanted.emplace_back(r.moby, r.joint);
    }
    moby_link_sort_unique(w.wanted);
    w.world_points.clear();
    for (size_t k = 0; k < w.wanted.size();) {
        const uint64_t moby = w.wanted[k].first;
        w.lists.clear();
        size_t end = k;
        for (; end < w.wanted.size() && w.wanted[end].first == moby; ++end) w.lists.push_back(w.wanted[end].second);
        // Only the joints' translations are read (rows mask 0x8).
        w.posed_joints.resize(w.lists.size());
        w.translation_rows.assign(w.lists.size(), 0x8);
        moby_posed_joints(ctx, moby, w.lists, w.posed_joints, w.translation_rows);
        const MobyRecord& m = at(table.records, moby);
        for (size_t j = 0; j < w.lists.size(); ++j)
            w.world_points.emplace_back(MobyLinkJointKey{moby, static_cast<uint16_t>(w.lists[j])},
                                        posed_joint_world(m, at(w.posed_joints, j)));
        k = end;
    }
    w.joints.clear();
    const std::array<float, 3> hero{ctx.hero.position.x.to_host(), ctx.hero.position.y.to_host(),
                                    ctx.hero.position.z.to_host()};
    for (const MobyLinkJointRequest& r : w.requests) {
        if (r.moby >= mobys) continue;
        const MobyRecord& m = at(table.records, r.moby);
        if (m.state >= 128) continue;
        if (r.class_id && m.class_id != *r.class_id) continue;
        std::array<float, 3> point{};
        if ((r.joint & 0x8000u) != 0) {
            point = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
        } else {
            const HostVec4& j = moby_link_world_point(w.world_points, {r.moby, r.joint});
            point = {j[0], j[1], j[2]};
            if (r.pull) {
                const std::array<float, 3> d{hero[0] - point[0], hero[1] - point[1], hero[2] - point[2]};
                const float q = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
                if (q != 0.0f) {
                    const float root = host::sqrt_f32(q);
                    for (uint32_t c = 0; c < 3; ++c) at(point, c) = at(point, c) + at(d, c) * 0.4f / root;
                }
            }
        }
        w.joints.push_back({MobyLinkJointKey{r.moby, r.joint}, narrow<uint32_t>(w.joints.size()), point});
    }
    // In key order; of the requests of one key the last in slot order (the
    // order breaks ties, so the sort needs no buffer of its own).
    std::sort(w.joints.begin(), w.joints.end(), [](const MobyLinkJointPoint& a, const MobyLinkJointPoint& b) {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
    ps.joint_points.clear();
    for (size_t k = 0; k < w.joints.size(); ++k) {
        if (k + 1 < w.joints.size() && w.joints[k + 1].key == w.joints[k].key) continue;
        ps.joint_points.append(w.joints[k].key, w.joints[k].point);
    }
}

void GameParticleRoutines::particles_moby_step(ServicesContext& ctx) { qz::game::particles_moby_step(ctx); }

}  // namespace qz::game
