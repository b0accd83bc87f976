#include "qz-game/src/particles/moby_links.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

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

// The three words at the offset of the moby's private variables, read as
// the chained reads do; when all twelve bytes lie in the moby's own block
// (`block`) those reads take them from it, so they are read in place.
void moby_link_pvar_point(const MobyArray& table, uint64_t slot, const std::vector<uint8_t>& block, uint64_t offset,
                          std::array<float, 3>& out) {
    if (offset + 12 <= block.size()) {
        static_assert(std::endian::native == std::endian::little, "the block's words are little-endian");
        std::memcpy(out.data(), block.data() + offset, 12);
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) at(out, i) = pvar_chain_read_f32(table, slot, offset + 4 * i);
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

void moby_snapshot_of(const MobyRecord& m, ParticleMobySnapshot& s) {
    s.position = {m.position.x, m.position.y, m.position.z};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) at(at(s.rows, r), c) = at(m.matrix, 4 * r + c);
    s.class_id = m.class_id;
    s.state = m.state;
}

struct MobyLinkJointRequest {
    uint64_t moby = 0;
    uint16_t joint = 0;
    std::optional<uint16_t> class_id;
    bool pull = false;
};

// The step's working lists, kept from one frame to the next so that a
// frame allocates nothing once they have grown (each is emptied first).
struct MobyLinkScratch {
    std::vector<uint8_t> referred;  // by moby row: 1 when a live particle refers to it
    std::vector<uint64_t> rows;     // those rows in order
    std::vector<std::pair<uint64_t, uint8_t>> posed, posed_sorted;
    std::vector<MobyLinkJointRequest> requests, requests_sorted;
    std::vector<uint32_t> posed_starts, request_starts, cursor;  // by moby row, one past the end too
    std::vector<uint32_t> lists;
    std::vector<HostVec4> world_points;  // of the joints in `lists`
    std::vector<std::optional<formats::Ps2Mat4>> posed_joints;
    std::vector<uint8_t> translation_rows;
};

MobyLinkScratch& moby_link_scratch() {
    static thread_local MobyLinkScratch scratch;
    return scratch;
}

// The entries of `in` grouped by moby row (every row below `mobys`) into
// `out`, each row's entries ordered by `less` and, among equals, kept in
// their order in `in`; starts[m] .. starts[m + 1] is row m's run. A row
// mostly holds a few entries, which an insertion sort orders in place.
template <class T, class Row, class Less>
void moby_link_group_by_row(const std::vector<T>& in, std::vector<T>& out, std::vector<uint32_t>& starts,
                            std::vector<uint32_t>& cursor, uint64_t mobys, Row row, Less less) {
    starts.assign(mobys + 1, 0);
    for (const T& e : in) ++at(starts, row(e) + 1);
    for (uint64_t m = 0; m < mobys; ++m) at(starts, m + 1) += at(starts, m);
    cursor.assign(starts.begin(), starts.end());
    out.resize(in.size());
    for (const T& e : in) at(out, at(cursor, row(e))++) = e;
    for (uint64_t m = 0; m < mobys; ++m) {
        const uint32_t first = at(starts, m), end = at(starts, m + 1);
        if (end - first > 16) {
            std::stable_sort(out.begin() + first, out.begin() + end, less);
            continue;
        }
        for (uint32_t i = first + 1; i < end; ++i) {
            T e = at(out, i);
            uint32_t k = i;
            for (; k > first && less(e, at(out, k - 1)); --k) at(out, k) = at(out, k - 1);
            at(out, k) = e;
        }
    }
}

}  // namespace

void particles_moby_step(ServicesContext& ctx) {
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    const MobyArray& table = ctx.table;
    const uint64_t mobys = table.records.size();
    MobyLinkScratch& w = moby_link_scratch();

    // 1: the mobys and (moby, joint) pairs the live particles refer to. A
    // pair on a row past the table is never posed nor read, and is left out.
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
        if (moby >= mobys) continue;
        at(w.referred, moby) = 1;
        if (type == 61) w.posed.emplace_back(moby, p.u8(46));
        if (type == 68) w.posed.emplace_back(moby, p.u8(52));
        if (type == 55) w.requests.push_back({moby, p.u16(52), p.u16(56), false});
        if (type == 26) w.requests.push_back({moby, p.u16(38), std::nullopt, true});
    }
    // Each moby's pairs together, in joint order; the requests of one joint
    // in slot order.
    const auto posed_row = [](const std::pair<uint64_t, uint8_t>& e) { return e.first; };
    const auto request_row = [](const MobyLinkJointRequest& r) { return r.moby; };
    moby_link_group_by_row(w.posed, w.posed_sorted, w.posed_starts, w.cursor, mobys, posed_row,
                           [](const auto& a, const auto& b) { return a.second < b.second; });
    moby_link_group_by_row(w.requests, w.requests_sorted, w.request_starts, w.cursor, mobys, request_row,
                           [](const auto& a, const auto& b) { return a.joint < b.joint; });

    // 2 to 8: the snapshots, private-variable points, poses and joint points
    // made anew in moby order, all of one moby while its record is at hand;
    // each moby's skeleton posed once for the poses and once for the joint
    // points asked of it.
    ps.moby_snapshots.clear();
    ps.moby_pvar_points.clear();
    ps.moby_pvar_origins.clear();
    ps.joint_poses.clear();
    ps.joint_points.clear();
    w.rows.clear();
    for (uint64_t moby = 0; moby < mobys; ++moby)
        if (at(w.referred, moby) != 0) w.rows.push_back(moby);
    const std::array<float, 3> hero{ctx.hero.position.x.to_host(), ctx.hero.position.y.to_host(),
                                    ctx.hero.position.z.to_host()};
    // The records and private blocks lie apart in memory: those of the
    // mobys a few rows ahead are fetched while this one is read.
    for (size_t k = 0; k < w.rows.size(); ++k) {
        if (k + 4 < w.rows.size()) moby_link_prefetch_record(at(table.records, at(w.rows, k + 4)));
        if (k + 2 < w.rows.size()) moby_link_prefetch_pvars(at(table.records, at(w.rows, k + 2)));
        const uint64_t moby = at(w.rows, k);
        const MobyRecord& m = at(table.records, moby);
        moby_snapshot_of(m, ps.moby_snapshots.append_entry(moby));
        std::array<std::array<float, 3>, 3>& points = ps.moby_pvar_points.append_entry(moby);
        moby_link_pvar_point(table, moby, m.pvars, 208, points[0]);
        moby_link_pvar_point(table, moby, m.pvars, 496, points[1]);
        moby_link_pvar_point(table, moby, m.pvars, 224, points[2]);
        moby_link_pvar_point(table, moby, m.pvars, 0, ps.moby_pvar_origins.append_entry(moby));

        // The poses of the joints asked of it.
        w.lists.clear();
        for (uint32_t i = at(w.posed_starts, moby); i < at(w.posed_starts, moby + 1); ++i)
            if (w.lists.empty() || w.lists.back() != at(w.posed_sorted, i).second)
                w.lists.push_back(at(w.posed_sorted, i).second);
        if (!w.lists.empty()) {
            w.posed_joints.resize(w.lists.size());
            moby_posed_joints(ctx, moby, w.lists, w.posed_joints);
            for (size_t j = 0; j < w.lists.size(); ++j)
                ps.joint_poses.append_entry(std::pair{moby, static_cast<uint8_t>(w.lists[j])}) =
                    posed_joint_pose(m, at(w.posed_joints, j));
        }

        // Its joint points, of the requests that pass (a later request of a
        // joint wins); the world points of the joints they need, of one pose
        // that reads only the joints' translations (rows mask 0x8).
        const uint32_t first = at(w.request_starts, moby), end = at(w.request_starts, moby + 1);
        if (first == end || m.state >= 128) continue;
        const auto passes = [&m](const MobyLinkJointRequest& r) { return !r.class_id || m.class_id == *r.class_id; };
        w.lists.clear();
        for (uint32_t i = first; i < end; ++i) {
            const MobyLinkJointRequest& r = at(w.requests_sorted, i);
            if ((r.joint & 0x8000u) != 0 || !passes(r)) continue;
            if (w.lists.empty() || w.lists.back() != r.joint) w.lists.push_back(r.joint);
        }
        w.world_points.clear();
        if (!w.lists.empty()) {
            w.posed_joints.resize(w.lists.size());
            w.translation_rows.assign(w.lists.size(), 0x8);
            moby_posed_joints(ctx, moby, w.lists, w.posed_joints, w.translation_rows);
            for (size_t j = 0; j < w.lists.size(); ++j) w.world_points.push_back(posed_joint_world(m, at(w.posed_joints, j)));
        }
        size_t world = 0;  // the joints come in the order of `lists`
        for (uint32_t i = first; i < end; ++i) {
            const MobyLinkJointRequest& r = at(w.requests_sorted, i);
            // The last request of the joint that passes.
            uint32_t last = end;
            uint32_t next = i;
            for (; next < end && at(w.requests_sorted, next).joint == r.joint; ++next)
                if (passes(at(w.requests_sorted, next))) last = next;
            i = next - 1;
            if (last == end) continue;
            const MobyLinkJointRequest& q = at(w.requests_sorted, last);
            std::array<float, 3>& point = ps.joint_points.append_entry({moby, q.joint});
            if ((q.joint & 0x8000u) != 0) {
                point = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
            } else {
                if (world >= w.lists.size() || at(w.lists, world) != q.joint)
                    fatal_line("particles_moby_step: joint point missing");
                const HostVec4& j = at(w.world_points, world++);
                point = {j[0], j[1], j[2]};
                if (q.pull) {
                    const std::array<float, 3> d{hero[0] - point[0], hero[1] - point[1], hero[2] - point[2]};
                    const float qq = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
                    if (qq != 0.0f) {
                        const float root = host::sqrt_f32(qq);
                        for (uint32_t c = 0; c < 3; ++c) at(point, c) = at(point, c) + at(d, c) * 0.4f / root;
                    }
                }
            }
        }
    }
}

void GameParticleRoutines::particles_moby_step(ServicesContext& ctx) { qz::game::particles_moby_step(ctx); }

}  // namespace qz::game
