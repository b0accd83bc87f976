// The effect-list drawing: the game logic leaves its small effects in the
// game state's two deferred-call lists (an effect kind and a moby per entry)
// and a few tables; once per game tick draw_fx turns every entry into FX
// primitive groups, list by list, and draws each list's groups through its
// own cache ("list-1 callback", "list-2 callback"). The level units' effect
// hooks are reached from here (kinds 8 and 9).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/fx_draw/fx_geometry.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"
#include "qz-engine/src/thruster_render/flame_prims.hpp"
#include "qz-game/src/effects/arc_quads.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::engine {

inline constexpr platform::SystemLabel kDrawFxSystem{"draw_fx"};

// What draw_fx keeps: one cache per list, the skip test's memory of the last
// run and the reflections of the reflective mobys by moby row.
struct FxDraw {
    FxPrimCache list1;
    FxPrimCache list2;
    bool had_play = false;  // a play state was present at the last run
    uint64_t last_tick = 0;  // its tick counter then
    std::map<uint64_t, FxReflectionState> reflections;
};

// The effect sources of other renderers that some kinds draw from.
class FxListSources {
public:
    virtual ~FxListSources() = default;
    // The moby renderer's current world matrix of the row (its draw record
    // with the joint pose applied), console axes; none when it has no entry.
    virtual std::optional<FxMatrix> live_matrix(uint64_t row) = 0;
    // Kind 7: the thruster flames of the moby seen from `camera`.
    virtual std::vector<FxPrimGroup> thruster_flame_prims(const ThrusterFlameView& view, uint64_t row,
                                                          const FxPoint3& camera) = 0;
    // Kind 5: the 16-bit colour of the moby's glow ring.
    virtual std::optional<uint16_t> glow_ring_colour(const game::MobyRecord& moby) = 0;
};

// The sources draw_fx reads instead of its own (a test's); an absent member
// (or no resource) takes the program's, MobyFxSources over the moby
// renderer's state of the world.
struct FxDrawSources {
    std::shared_ptr<FxListSources> lists;
};

// The nanotech glow state of row `row`, from the moby's effect frame: none
// for a row past the table, a moby whose state byte has bit 7 set or one
// with fewer than 128 bytes of private variables. The frame moby is the one
// the signed word at byte 12 names (less 1) when that is at least 1 and a
// row of the table, else the moby itself; its angles give the orientation
// rows.
std::optional<NanotechGlowState> nanotech_glow_state(const game::MobyArray& mobys, uint64_t row);

// What the walk of one list reads.
struct FxListContext {
    const game::MobyArray& mobys;
    const game::GameState& game;
    game::UnitHooks& hooks;
    FxListSources& sources;
    const LevelFxMeshes* meshes;  // the level's effect tables; none without level data
    FxPoint3 camera{};  // console axes
    std::map<uint64_t, FxReflectionState>& reflections;
    const game::HeroRecord* hero = nullptr;       // kind 19's hero sprites, kind 7's flames; none: skipped
    std::span<const FxAttachedItem> hero_items{};  // what kind 19's anchors resolve on
    const game::ItemModel* item_model = nullptr;   // kind 7's attach points
    uint32_t level = 0;                            // kind 7's flame table
    const std::map<uint64_t, game::ArcRecord>* arcs = nullptr;  // kind 3, by moby row
};

// The groups of one list, item by item in list order (kinds not drawn here
// add nothing).
void append_fx_list_groups(const FxListContext& context, std::span<const game::DeferredCall> list,
                           std::vector<FxPrimGroup>& groups);

// A batch of effect quads as one group: every quad with at least one
// non-zero alpha, corners to render axes; its texture, mode and subtract.
FxPrimGroup fx_batch_group(const game::FxPrimBatch& batch);

// The effect drawing of one frame, with the first camera (none: nothing
// happens), the optional play state, level data and moby render state.
// Returns at once when a play state is present, was present at the last run
// and its tick counter has not moved; otherwise both lists are walked (empty
// without a play state) and drawn with bases 900000 and 3000000.
void draw_fx(platform::World& world);

// Registers the FxDraw resource, draw_fx in PostUpdate (after the frame's
// ticks, before the visibility pass and the FX material's draw records),
// a new FxDraw at every level unload, and FxPrimPlugin (the FX primitive
// material) when the app lacks it.
class FxDrawPlugin : public platform::Plugin {
public:
    std::string name() const override { return "FxDrawPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
