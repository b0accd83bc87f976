// The effect lists' sources in the program: the world matrix of kind 2 from
// the moby renderer's draw record of the row (where the renderer placed the
// moby this tick, with the joint palette's first matrix applied), the glow
// ring colour of kind 5 from the moby's colour word, and the thruster flames
// from the flame builder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-engine/src/fx_draw/fx_lists.hpp"

namespace qz::engine {

struct MobyOcclusion;
struct MobyAnim;

namespace gameplay {
struct InstanceRefresh;
}

// What the moby renderer keeps that the draw records are read from: the play
// state's refresh lists (which instance record draws which moby row), the
// instance records' placements and the joint palette. Any of them absent:
// the renderer has no record of any row.
struct MobyDrawSource {
    const gameplay::InstanceRefresh* refresh = nullptr;
    const MobyOcclusion* store = nullptr;
    const MobyAnim* anim = nullptr;  // none: no moby is drawn posed
};

// The draw record of a moby row: its instance record's placement (console
// axes: position, three rotation rows and the scale, model units times
// scale / 1024 being world units) and, for an instance whose animation entry
// holds an evaluated pose, the palette's matrix of joint 0 (row by row, row 3
// its translation in model units).
struct MobyDrawRecord {
    uint64_t instance = 0;
    std::array<float, 3> position{};
    std::array<float, 9> rotation{};
    float scale = 0;
    std::optional<FxMatrix> joint0;
};

// The draw record of `row`: none when no instance record draws the row or
// the record's slot holds no drawn class.
std::optional<MobyDrawRecord> moby_draw_transform(const MobyDrawSource& source, uint64_t row);

// The world matrix of a draw record's joint 0: rows 0 to 2 the joint's
// rotation rows turned by the moby's rows, row 3 the joint's world point
// (position + o.x row 0 + o.y row 1 + o.z row 2, o = the joint's translation
// times scale / 1024). Without a pose the moby's own rows and position.
FxMatrix moby_draw_world_matrix(const MobyDrawRecord& record);

// The 16-bit word of kind 5's ring: the blue and alpha bytes of the moby's
// colour word (blue the low byte).
uint16_t moby_glow_ring_colour(const game::MobyRecord& moby);

class MobyFxSources final : public FxListSources {
public:
    explicit MobyFxSources(const MobyDrawSource& source) : source_(source) {}
    std::optional<FxMatrix> live_matrix(uint64_t row) override;
    std::vector<FxPrimGroup> thruster_flame_prims(const ThrusterFlameView& view, uint64_t row,
                                                  const FxPoint3& camera) override;
    std::optional<uint16_t> glow_ring_colour(const game::MobyRecord& moby) override;

private:
    MobyDrawSource source_;
};

}  // namespace qz::engine
