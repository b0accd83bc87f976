/*
 * Builds an overlay file whose mesh tables lie at the console addresses named by the glass or pool
 * rows, with contents computed from row and element numbers. A first pass over the rows measures
 * the address span, the damage then cuts a hole out of it, and a second pass writes the tables
 * while skipping whatever falls in the hole. overlay_mesh_image() parses the bytes
 * overlay_mesh_file() returns, so both describe the same data for the same arguments.
 */
#include "qz-game/tests/support/overlay_mesh_fixture.hpp"

#include <algorithm>
#include <span>

#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::game::testing {

namespace {

using formats::world_test::ConsoleMemory;

// The sections: one from the lowest table address to past the highest
// table, less the damaged row's last position.
struct MeshSpan {
    // Low starts at the largest address and high at 0, so the first take() replaces both.
    uint32_t low = 0xFFFFFFFFu;
    uint32_t high = 0;
    void take(uint32_t at, uint64_t n) {
        low = std::min(low, at);
        high = std::max(high, static_cast<uint32_t>(at + n));
    }
};

// A level other than the glass one gets the pool rows; no level number is rejected here.
std::span<const OverlayMeshRow> mesh_rows_of(uint32_t level) {
    return level == kGlassMeshLevel ? glass_mesh_rows() : pool_mesh_rows();
}

}  // namespace

// A damage row of 0 or more must be a valid index into the level's rows, and ExtraB belongs with a
// row whose extra flag is set, since only then do the extra tables count towards the span.
std::vector<uint8_t> overlay_mesh_file(uint32_t level, OverlayMeshDamage damage) {
    const std::span<const OverlayMeshRow> rows = mesh_rows_of(level);
    MeshSpan span;
    for (uint32_t r = 0; r < rows.size(); ++r) {
        const OverlayMeshRow& row = rows[r];
        span.take(row.quads_at, 16 * uint64_t{row.quads});
        span.take(row.positions_at, 16 * uint64_t{overlay_mesh_positions(r)});
        span.take(row.uvs_at, 8 * uint64_t{overlay_mesh_uvs(r)});
        if (row.extra) {
            span.take(row.extra_a_at, 16 * uint64_t{overlay_mesh_positions(r)});
            span.take(row.extra_b_at, 16 * uint64_t{overlay_mesh_positions(r)});
        }
    }
    ConsoleMemory m;
    // The damage is a hole between two sections.
    uint32_t hole_at = 0, hole_end = 0;
    if (damage.row >= 0) {
        const uint32_t r = static_cast<uint32_t>(damage.row);
        const OverlayMeshRow& row = rows[r];
        switch (damage.table) {
        case OverlayMeshTable::Quads: hole_at = row.quads_at + 16 * (row.quads - 1), hole_end = hole_at + 16; break;
        case OverlayMeshTable::Positions:
            // Row 2 has 5 positions, so its hole covers bytes 64 to 79 of the table.
            hole_at = row.positions_at + 16 * (overlay_mesh_positions(r) - 1), hole_end = hole_at + 16;
            break;
        case OverlayMeshTable::Uvs: hole_at = row.uvs_at + 8 * (overlay_mesh_uvs(r) - 1), hole_end = hole_at + 8; break;
        case OverlayMeshTable::ExtraB:
            hole_at = row.extra_b_at + 16 * (overlay_mesh_positions(r) - 1), hole_end = hole_at + 16;
            break;
        }
        // The second argument is a length, so the two sections meet the hole exactly at its start
        // and its end.
        m.section(span.low, hole_at - span.low);
        m.section(hole_end, span.high - hole_end);
    } else {
        m.section(span.low, span.high - span.low);
    }
    for (uint32_t r = 0; r < rows.size(); ++r) {
        const OverlayMeshRow& row = rows[r];
        const uint32_t np = overlay_mesh_positions(r), nu = overlay_mesh_uvs(r);
        // Without damage both bounds are 0, and the second test lets every write through.
        const auto put_u16 = [&](uint32_t at, uint16_t v) {
            if (at < hole_at || at >= hole_end) m.put_u16(at, v);
        };
        const auto put_f32 = [&](uint32_t at, float v) {
            if (at < hole_at || at >= hole_end) m.put_f32(at, v);
        };
        for (uint32_t q = 0; q < row.quads; ++q)
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t at = row.quads_at + 16 * q + 4 * k;
                // The last quad's last corner holds the largest indices.
                const bool last = q + 1 == row.quads && k == 3;
                // The modulus keeps the other corners below the largest index: in row 2, with 5
                // positions, they name 0 to 3 and only the last corner names 4.
                put_u16(at, static_cast<uint16_t>(last ? np - 1 : (q + k) % (np - 1)));
                put_u16(at + 2, static_cast<uint16_t>(last ? nu - 1 : (q * 3 + k) % (nu - 1)));
            }
        const auto put_vec = [&](uint32_t at, float x, float y, float z) {
            put_f32(at, x);
            put_f32(at + 4, y);
            put_f32(at + 8, z);
        };
        for (uint32_t i = 0; i < np; ++i) {
            // Position 3 of row 2 starts at 2030.
            const float base = float(1000 * r + 10 * i);
            put_vec(row.positions_at + 16 * i, base, base + 1, base + 2);
            if (row.extra) {
                put_vec(row.extra_a_at + 16 * i, float(100 * r + i), 0.0f, 0.0f);
                put_vec(row.extra_b_at + 16 * i, 0.0f, float(r), float(i));
            }
        }
        for (uint32_t i = 0; i < nu; ++i) {
            put_f32(row.uvs_at + 8 * i, float(r + i));
            put_f32(row.uvs_at + 8 * i + 4, -float(i));
        }
    }
    return m.overlay();
}

OverlayMeshImage overlay_mesh_image(uint32_t level, OverlayMeshDamage damage) {
    OverlayMeshImage out{overlay_mesh_file(level, damage), {}};
    out.image = formats::parse_overlay_image(out.bytes).value();
    return out;
}

}  // namespace qz::game::testing
