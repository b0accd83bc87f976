// The unit hook dispatchers. Besides its update routine a level unit often
// replaces further console routines: frame hooks run for a moby while the
// moby run drains the deferred calls, and the effect hooks that build the
// unit's glows, beams, trails and overlays. Code that wants such a routine
// run names it by the registry index of its unit record; a dispatcher maps
// the index to the hook:
//
//   unit_frame_hooks   the frame hook of a record, for one moby;
//   unit_fx_hooks_a    the billboards of a record (camera-facing squares);
//   unit_fx_hooks_b    the primitive batches of a record, passing the
//                      records it does not handle to unit_fx_hooks_b2,
//                      which gives at most one batch.
//
// The effect dispatchers are called by the engine's effect drawing once per
// game tick for the calls of kinds 8 and 9 that the tick queued. A registry index past the table, a record of another level range
// or a record without the hook gives nothing; so does a failed guard of an
// adapter (slot outside the table, private block too short, no group).
//
// The hooks belong to the level units and a few common classes; they reach
// the dispatchers through the UnitHooks object. Until they are built the
// stand-in gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct BlobShadow;
// GameState, MobyArray, MobyRecord and ServicesContext appear in this header only behind
// references, so naming them is enough and the header stays light for its includers. A source file
// that reads their members has to include the full definitions itself.
struct GameState;
struct MobyArray;
struct MobyRecord;
struct ServicesContext;

// Frame hooks: (context, slot).
#define QZ_UNIT_FRAME_HOOKS(X)                 \
    X(vuduza_u37_1471_beams_frame_hook)        \
    X(ririz_u238_1068_wave_frame_hook)         \
    X(ririz_u242_1108_countdown_frame_hook)    \
    X(zurorad_u286_671_draw_frame_hook)        \
    X(zurorad_u275_440_hud_frame_hook)         \
    X(dadurude_u384_1242_hud_frame_hook)       \
    X(rerer_u405_1267_hud_frame_hook)          \
    X(rerer_u441_1345_curtain_frame_hook)      \
    X(zidedi_u475_1262_ring_frame_hook)        \
    X(zidedi_u424_69_hud_frame_hook)           \
    X(voruziz_u501_684_bolt_frame_hook)        \
    X(voruziz_u498_610_motes_frame_hook)       \
    X(voruziz_u512_1224_bolt_frame_hook)       \
    X(voruziz_u493_211_glows_frame_hook)       \
    X(voruziz_u490_28_glows_frame_hook)        \
    X(voruziz_u641_325_glow_frame_hook)        \
    X(voruziz_u514_1331_arcs_frame_hook)       \
    X(voruziz_u488_8_frame_hook)               \
    X(voruziz_u496_386_ribbons_frame_hook)     \
    X(rarovi_u506_1419_captions_frame_hook)    \
    X(rarovi_u546_655_frame_hook)              \
    X(fleet_u617_1772_sky_frame_hook)          \
    X(fleet_u568_1379_hud_frame_hook)          \
    X(zideva2_u555_586_countdown_frame_hook)   \
    X(zideva2_983_beam_strands_frame_hook)

// Billboard hooks: (moby table, game state, slot) -> billboards.
#define QZ_UNIT_BILLBOARD_HOOKS(X)             \
    X(vuduza_u27_billboard_hook)               \
    X(vuduza_u36_1440_eye_billboard_hook)      \
    X(vazera_u118_billboard_hook)              \
    X(rorive_u184_79_glows_billboard_hook)     \
    X(ririz_u224_857_glow_billboard_hook)      \
    X(zideva2_u567_1355_billboard_hook)        \
    X(zideva2_u599_1563_seat_billboard_hook)   \
    X(zideva2_u564_1422_glow_billboard_hook)   \
    X(zideva2_u572_1906_glow_billboard_hook)

// Billboard hooks of one moby record and an index range [first, end), one
// billboard per index.
#define QZ_UNIT_RECORD_BILLBOARD_HOOKS(X)      \
    X(gunship_glow_billboard_hook)             \
    X(rarovi_u528_44_eyes_billboard_hook)      \
    X(fleet_u612_1382_eyes_billboard_hook)

// Batch hooks of unit_fx_hooks_b: (moby table, game state, slot) -> batches.
#define QZ_UNIT_BATCH_HOOKS(X)                 \
    X(ririz_u246_1302_hologram_batch_hook)     \
    X(voruziz_u493_211_glows_batch_hook)       \
    X(voruziz_u490_28_glows_batch_hook)        \
    X(voruziz_u488_8_cones_batch_hook)         \
    X(voruziz_u496_386_ribbons_batch_hook)     \
    X(rarovi_u535_78_shimmer_batch_hook)       \
    X(rarovi_u546_655_bolt_batch_hook)         \
    X(fleet_u617_1772_sky_batch_hook)          \
    X(zideva2_u519_1890_fan_batch_hook)        \
    X(zideva2_983_beam_core_batch_hook)        \
    X(zideva2_983_beam_strands_batch_hook)

// Hooks of at most one batch: (moby table, game state, slot) -> batch or none.
// The first is answered by unit_fx_hooks_b, the others by unit_fx_hooks_b2.
#define QZ_UNIT_SINGLE_BATCH_HOOKS(X)          \
    X(burning_wreck_glow_batch)                \
    X(u85_1135_beam_batch_hook)                \
    X(rorive_u183_batch_hook)                  \
    X(rorive_u207_1511_batch_hook)             \
    X(rorive_u180_823_batch_hook)              \
    X(rorive_u184_79_trails_batch_hook)        \
    X(ririz_u224_302_bubble_batch_hook)        \
    X(ririz_u238_1068_wave_batch_hook)         \
    X(ririz_u228_1035_beams_batch_hook)        \
    X(ririz_u245_1123_beams_batch_hook)        \
    X(zurorad_u268_252_arc_batch_hook)         \
    X(zurorad_u286_671_draw_batch_hook)        \
    X(dodiv_u357_1067_draw_batch_hook)         \
    X(ship_fighter_trails_batch_hook)          \
    X(rerer_u441_1345_curtain_batch_hook)      \
    X(rerer_u436_1259_bolts_batch_hook)        \
    X(rerer_u432_384_strips_batch_hook)        \
    X(zidedi_u475_1262_ring_batch_hook)        \
    X(zidedi_u434_388_beam_batch_hook)         \
    X(voruziz_u498_610_motes_batch_hook)       \
    X(voruziz_u512_1224_bolt_batch_hook)       \
    X(voruziz_u641_325_glow_batch_hook)        \
    X(voruziz_u488_8_spot_batch_hook)          \
    X(rarovi_u470_77_batch_hook)               \
    X(rarovi_u474_123_batch_hook)              \
    X(vazida_u503_552_batch_hook)              \
    X(vazida_u568_1826_glow_batch_hook)        \
    X(fleet_u542_669_batch_hook)               \
    X(fleet_u541_99_batch_hook)                \
    X(zideva2_u567_1355_trail_batch_hook)      \
    X(zideva2_u593_1392_field_batch_hook)      \
    X(zideva2_u594_1402_mesh_batch_hook)       \
    X(zideva2_u572_1906_beam_batch_hook)       \
    X(zideva2_564_lob_marker_batch_hook)       \
    X(zideva2_624_ring_batch_hook)             \
    X(zideva2_628_aura_bands_batch_hook)

using FxBillboards = std::vector<FxBillboard>;
using FxBatches = std::vector<FxPrimBatch>;
using FxBatch = std::optional<FxPrimBatch>;

// One virtual method per hook, so a dispatcher can turn a registry index into a call without
// knowing which object answers. Most methods come from the lists above: an entry such as
// X(voruziz_u488_8_frame_hook) becomes a pure virtual taking (ServicesContext& ctx, uint64_t slot)
// here and an empty override in UnitHooksStandIn. Adding a name to a list therefore extends both
// classes at once. Moving a name to a list with another signature makes its override in
// LevelUnitHooks fail to compile, because that override is written out by hand.
class UnitHooks {
public:
    // Virtual so that an implementation destroyed through a UnitHooks pointer runs its own
    // destructor.
    virtual ~UnitHooks() = default;
// Frame hooks return nothing and take a mutable context, so whatever they achieve has to go
// through ctx. The list entries stand side by side without separators, so each of these macros has
// to carry its own closing semicolon.
#define QZ_DECLARE_FRAME(name) virtual void name(ServicesContext& ctx, uint64_t slot) = 0;
// Effect hooks see the moby table and the game state as const: they describe what to draw and
// cannot advance the effect through these arguments. Stepping an effect belongs in a frame hook.
// An empty vector is the normal answer for nothing to draw, not an error.
#define QZ_DECLARE_BILLBOARD(name) \
    virtual FxBillboards name(const MobyArray& table, const GameState& game, uint64_t slot) = 0;
// This form gets neither table nor slot, so the caller must first resolve the slot to a record
// that exists. The range is half open: first 2 and end 5 stand for the indexes 2, 3 and 4, thus
// three billboards, and first equal to end stands for none.
#define QZ_DECLARE_RECORD_BILLBOARD(name) \
    virtual FxBillboards name(const MobyRecord& moby, uint32_t first, uint32_t end) = 0;
// For effects that may need several batches in one call. The result is a list returned by value,
// so the caller owns it and may append it to other results.
#define QZ_DECLARE_BATCHES(name) \
    virtual FxBatches name(const MobyArray& table, const GameState& game, uint64_t slot) = 0;
// The optional tells "no batch" apart from a batch that happens to hold no primitives. A caller
// has to test it before reading the batch.
#define QZ_DECLARE_BATCH(name) virtual FxBatch name(const MobyArray& table, const GameState& game, uint64_t slot) = 0;
    // The five lists are expanded with the macro that matches their signature; pairing a list with
    // the wrong macro would change the type of all its hooks. The helper macros are undefined
    // again right after use, while the QZ_UNIT_* lists stay defined, so a source file that
    // includes this header can expand them for its own tables.
    QZ_UNIT_FRAME_HOOKS(QZ_DECLARE_FRAME)
    QZ_UNIT_BILLBOARD_HOOKS(QZ_DECLARE_BILLBOARD)
    QZ_UNIT_RECORD_BILLBOARD_HOOKS(QZ_DECLARE_RECORD_BILLBOARD)
    QZ_UNIT_BATCH_HOOKS(QZ_DECLARE_BATCHES)
    QZ_UNIT_SINGLE_BATCH_HOOKS(QZ_DECLARE_BATCH)
#undef QZ_DECLARE_FRAME
#undef QZ_DECLARE_BILLBOARD
#undef QZ_DECLARE_RECORD_BILLBOARD
#undef QZ_DECLARE_BATCHES
#undef QZ_DECLARE_BATCH

    // "U545 541 glow": the members of the moby's group.
    virtual FxBillboards vazida_u545_541_glow_billboard_hook(std::span<const uint16_t> members,
                                                             const MobyArray& table) = 0;
    // "blob shadow": the primitives of the moby's entries of the frame's blob shadows.
    virtual std::vector<FxPrim> blob_shadow_prims(std::span<const BlobShadow> shadows, uint64_t slot) = 0;
    // "U369 1378 shimmer": one batch per index of [first, end).
    virtual FxBatches dodiv_u369_1378_shimmer_batch_hook(uint64_t run_frame, const std::array<Ps2Float, 16>& matrix,
                                                         const Ps2Vec& position, uint32_t word0, uint32_t word1,
                                                         uint32_t first, uint32_t end) = 0;
    // The "U599 1563" effects, told apart by the record's console address.
    virtual FxBatches zideva2_u599_1563_batch_hook(const GameState& game, uint32_t address) = 0;
    // The "U254 1106" and "U254 1046" effects.
    virtual FxBatches zezadu_u254_batch_hook(const MobyArray& table, const GameState& game, uint32_t address,
                                             uint64_t slot) = 0;
    // The "U254 1106" beam and fire line steps, told apart by the record's
    // console address.
    virtual void zezadu_u254_1106_frame_hook(ServicesContext& ctx, uint32_t address, uint64_t slot) = 0;
    // The seven "U236 glass" panes; no moby.
    virtual FxBatches ririz_u236_glass_batch_hook(const MobyArray& table, const GameState& game,
                                                  uint32_t address) = 0;
    // The "U552 ... draw" records and "U607 1426 draw".
    virtual FxBatch wave_mesh_draw_batch_hook(const MobyArray& table, const GameState& game, uint32_t level,
                                              uint32_t address, uint64_t slot) = 0;
    // "U506 471" (layer false) and "U506 471 layer" (true).
    virtual FxBatch vazida_u506_471_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot,
                                               bool layer) = 0;
    // "U359 318 beam": the moby's private block from byte `offset` on; no game state.
    virtual FxBatch dadurude_u359_318_beam_batch_hook(const MobyArray& table, uint64_t slot, uint32_t offset) = 0;
};

// StandIn for the hooks not built yet: frame hooks do nothing, effect hooks
// give nothing. LevelUnitHooks takes its place for the hooks that are built.
class UnitHooksStandIn : public UnitHooks {
public:
#define QZ_STAND_IN_FRAME(name) \
    void name(ServicesContext&, uint64_t) override {}
// Returns an empty vector, so code that appends or loops over the result needs no special case for
// a hook that stands in.
#define QZ_STAND_IN_BILLBOARD(name) \
    FxBillboards name(const MobyArray&, const GameState&, uint64_t) override { return {}; }
// Gives no billboards even for a range that is not empty. Callers must go by the size of the
// result and not by end - first.
#define QZ_STAND_IN_RECORD_BILLBOARD(name) \
    FxBillboards name(const MobyRecord&, uint32_t, uint32_t) override { return {}; }
// An empty list here means the same as a real hook that has nothing to draw, so a caller cannot
// tell the two apart from the result.
#define QZ_STAND_IN_BATCHES(name) \
    FxBatches name(const MobyArray&, const GameState&, uint64_t) override { return {}; }
// Returns std::nullopt and not a default-built FxPrimBatch, since a default-built one would count
// as a batch to draw.
#define QZ_STAND_IN_BATCH(name) \
    FxBatch name(const MobyArray&, const GameState&, uint64_t) override { return std::nullopt; }
    // Each list expanded in UnitHooks has to be expanded here as well. Leaving one out keeps its
    // hooks pure virtual and makes this class abstract, which shows up as an error where an object
    // of it is created.
    QZ_UNIT_FRAME_HOOKS(QZ_STAND_IN_FRAME)
    QZ_UNIT_BILLBOARD_HOOKS(QZ_STAND_IN_BILLBOARD)
    QZ_UNIT_RECORD_BILLBOARD_HOOKS(QZ_STAND_IN_RECORD_BILLBOARD)
    QZ_UNIT_BATCH_HOOKS(QZ_STAND_IN_BATCHES)
    QZ_UNIT_SINGLE_BATCH_HOOKS(QZ_STAND_IN_BATCH)
#undef QZ_STAND_IN_FRAME
#undef QZ_STAND_IN_BILLBOARD
#undef QZ_STAND_IN_RECORD_BILLBOARD
#undef QZ_STAND_IN_BATCHES
#undef QZ_STAND_IN_BATCH
    FxBillboards vazida_u545_541_glow_billboard_hook(std::span<const uint16_t>, const MobyArray&) override {
        // The hooks from here on have signatures that fit none of the lists, so they are written
        // out by hand. A new one of this sort needs a declaration in UnitHooks, an empty body here
        // and, once it does something, an override in LevelUnitHooks.
        return {};
    }
    // Unlike the other effect hooks this one yields loose primitives, not batches, so grouping
    // them is left to the caller. It is handed a view of the shadow entries together with a slot,
    // and the slot picks the entries that belong to the moby.
    std::vector<FxPrim> blob_shadow_prims(std::span<const BlobShadow>, uint64_t) override { return {}; }
    FxBatches dodiv_u369_1378_shimmer_batch_hook(uint64_t, const std::array<Ps2Float, 16>&, const Ps2Vec&, uint32_t,
                                                 uint32_t, uint32_t, uint32_t) override {
        return {};
    }
    // There is no table or slot here: the record's console address and the game state are all the
    // hook gets to decide what to draw.
    FxBatches zideva2_u599_1563_batch_hook(const GameState&, uint32_t) override { return {}; }
    // Address and slot answer different questions: the address tells which record's effect is
    // wanted, the slot which moby it is for. Both are plain integers, so exchanged arguments would
    // not be caught as a type error.
    FxBatches zezadu_u254_batch_hook(const MobyArray&, const GameState&, uint32_t, uint64_t) override { return {}; }
    // The one frame hook outside QZ_UNIT_FRAME_HOOKS, because it needs the address next to the
    // slot. Code that walks that list to cover the frame hooks has to name this one separately.
    void zezadu_u254_1106_frame_hook(ServicesContext&, uint32_t, uint64_t) override {}
    FxBatches ririz_u236_glass_batch_hook(const MobyArray&, const GameState&, uint32_t) override { return {}; }
    FxBatch wave_mesh_draw_batch_hook(const MobyArray&, const GameState&, uint32_t, uint32_t, uint64_t) override {
        // No batch for any level, address or slot.
        return std::nullopt;
    }
    FxBatch vazida_u506_471_batch_hook(const MobyArray&, const GameState&, uint64_t, bool) override {
        return std::nullopt;
    }
    // The offset is counted in bytes, not in 32-bit words: data that begins at word index 8 of the
    // private block has offset 32.
    FxBatch dadurude_u359_318_beam_batch_hook(const MobyArray&, uint64_t, uint32_t) override { return std::nullopt; }
};

// The built hooks, each forwarding to its unit's routine; the others stand
// in.
class LevelUnitHooks final : public UnitHooksStandIn {
public:
    FxBillboards vuduza_u27_billboard_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void vuduza_u37_1471_beams_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBillboards vuduza_u36_1440_eye_billboard_hook(const MobyArray& table, const GameState& game,
                                                    uint64_t slot) override;
    FxBillboards gunship_glow_billboard_hook(const MobyRecord& moby, uint32_t first, uint32_t end) override;
    // Shares the single-batch signature but is answered by unit_fx_hooks_b itself. That dispatcher
    // returns a list, so the optional has to become a list of zero or one batch on the way out.
    FxBatch burning_wreck_glow_batch(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch u85_1135_beam_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // The span is a view of storage that belongs to the caller. The entries must stay alive and
    // unmoved during the call, and the returned primitives are a separate vector.
    std::vector<FxPrim> blob_shadow_prims(std::span<const BlobShadow> shadows, uint64_t slot) override;
    FxBillboards vazera_u118_billboard_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBillboards ririz_u224_857_glow_billboard_hook(const MobyArray& table, const GameState& game,
                                                    uint64_t slot) override;
    FxBatch ririz_u224_302_bubble_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void ririz_u242_1108_countdown_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void zideva2_u555_586_countdown_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatches zezadu_u254_batch_hook(const MobyArray& table, const GameState& game, uint32_t address,
                                     uint64_t slot) override;
    void zezadu_u254_1106_frame_hook(ServicesContext& ctx, uint32_t address, uint64_t slot) override;
    void voruziz_u514_1331_arcs_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void voruziz_u493_211_glows_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatches voruziz_u493_211_glows_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // This unit has three hooks spread over three dispatchers: the frame hook here goes through
    // unit_frame_hooks, the cones through unit_fx_hooks_b and the spot through unit_fx_hooks_b2. A
    // change to the data they work on should be checked against all three.
    void voruziz_u488_8_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatches voruziz_u488_8_cones_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch voruziz_u488_8_spot_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void voruziz_u641_325_glow_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void voruziz_u490_28_glows_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    // No effect hook carries the same unit prefix, so unlike voruziz_u512_1224_bolt_frame_hook
    // below it has no batch partner in this class.
    void voruziz_u501_684_bolt_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void voruziz_u512_1224_bolt_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch voruziz_u512_1224_bolt_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void voruziz_u496_386_ribbons_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatches voruziz_u496_386_ribbons_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void voruziz_u498_610_motes_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch voruziz_u498_610_motes_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch vazida_u503_552_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rorive_u180_823_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch ship_fighter_trails_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatches voruziz_u490_28_glows_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch voruziz_u641_325_glow_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch zidedi_u434_388_beam_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch zurorad_u268_252_arc_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void dadurude_u384_1242_hud_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void zidedi_u424_69_hud_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void fleet_u568_1379_hud_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    // Gets the table but no game state, so anything it needs from the game beyond the moby has to
    // be found in the moby's own data.
    FxBatch dadurude_u359_318_beam_batch_hook(const MobyArray& table, uint64_t slot, uint32_t offset) override;
    void zurorad_u275_440_hud_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void rerer_u405_1267_hud_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void zurorad_u286_671_draw_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch zurorad_u286_671_draw_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBillboards rorive_u184_79_glows_billboard_hook(const MobyArray& table, const GameState& game,
                                                     uint64_t slot) override;
    FxBatch rorive_u184_79_trails_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // The address alone chooses the pane. With no slot passed, the hook cannot depend on which
    // moby asked for it.
    FxBatches ririz_u236_glass_batch_hook(const MobyArray& table, const GameState& game, uint32_t address) override;
    FxBatch ririz_u228_1035_beams_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch ririz_u245_1123_beams_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatches ririz_u246_1302_hologram_batch_hook(const MobyArray& table, const GameState& game,
                                                  uint64_t slot) override;
    void ririz_u238_1068_wave_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch ririz_u238_1068_wave_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rorive_u183_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rorive_u207_1511_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBillboards rarovi_u528_44_eyes_billboard_hook(const MobyRecord& moby, uint32_t first, uint32_t end) override;
    FxBatch zideva2_628_aura_bands_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // The core and the strands are separate hooks, and the frame hook of this group is named for
    // the strands alone. The core has no frame hook of its own in the lists.
    FxBatches zideva2_983_beam_core_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatches zideva2_983_beam_strands_batch_hook(const MobyArray& table, const GameState& game,
                                                  uint64_t slot) override;
    void zideva2_983_beam_strands_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch zideva2_564_lob_marker_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch zideva2_624_ring_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBillboards zideva2_u572_1906_glow_billboard_hook(const MobyArray& table, const GameState& game,
                                                       uint64_t slot) override;
    FxBillboards zideva2_u564_1422_glow_billboard_hook(const MobyArray& table, const GameState& game,
                                                       uint64_t slot) override;
    FxBatch zideva2_u572_1906_beam_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBillboards zideva2_u567_1355_billboard_hook(const MobyArray& table, const GameState& game,
                                                  uint64_t slot) override;
    FxBatch zideva2_u567_1355_trail_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch dodiv_u357_1067_draw_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rerer_u436_1259_bolts_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rarovi_u470_77_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rerer_u432_384_strips_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void rerer_u441_1345_curtain_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch rerer_u441_1345_curtain_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch rarovi_u474_123_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch fleet_u542_669_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBillboards fleet_u612_1382_eyes_billboard_hook(const MobyRecord& moby, uint32_t first, uint32_t end) override;
    FxBatch fleet_u541_99_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void fleet_u617_1772_sky_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatches fleet_u617_1772_sky_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void zidedi_u475_1262_ring_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatch zidedi_u475_1262_ring_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    void rarovi_u546_655_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    void rarovi_u506_1419_captions_frame_hook(ServicesContext& ctx, uint64_t slot) override;
    FxBatches rarovi_u546_655_bolt_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatches rarovi_u535_78_shimmer_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // One routine serves two records that differ in the layer flag. The dispatcher has to pass the
    // right value for each record, since nothing else in the arguments tells them apart.
    FxBatch vazida_u506_471_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot,
                                       bool layer) override;
    FxBatch vazida_u568_1826_glow_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // Level, address and slot are three bare integers in a row, of types that convert into each
    // other silently, so their order at the call deserves care.
    FxBatch wave_mesh_draw_batch_hook(const MobyArray& table, const GameState& game, uint32_t level, uint32_t address,
                                      uint64_t slot) override;
    // Gets its values directly instead of a table and slot, so the caller has to gather the run
    // frame, matrix, position and the two words before the call. The matrix is 16 console floats
    // in one flat array.
    FxBatches dodiv_u369_1378_shimmer_batch_hook(uint64_t run_frame, const std::array<Ps2Float, 16>& matrix,
                                                 const Ps2Vec& position, uint32_t word0, uint32_t word1,
                                                 uint32_t first, uint32_t end) override;
    FxBillboards zideva2_u599_1563_seat_billboard_hook(const MobyArray& table, const GameState& game,
                                                       uint64_t slot) override;
    // Works by address, whereas the seat billboards of the same unit prefix work by slot. The two
    // therefore take different paths through the dispatchers and cannot share a call.
    FxBatches zideva2_u599_1563_batch_hook(const GameState& game, uint32_t address) override;
    FxBatch zideva2_u593_1392_field_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatches zideva2_u519_1890_fan_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    FxBatch zideva2_u594_1402_mesh_batch_hook(const MobyArray& table, const GameState& game, uint64_t slot) override;
    // The caller has to find the group first, as neither a slot nor the game state is passed. The
    // member list is only viewed, so it must outlive the call.
    FxBillboards vazida_u545_541_glow_billboard_hook(std::span<const uint16_t> members,
                                                     const MobyArray& table) override;
};

// The hooks the dispatchers use when none are given.
UnitHooks& default_unit_hooks();

// Runs the record's frame hook for the moby (the context's hooks).
void unit_frame_hooks(ServicesContext& ctx, uint16_t index, uint64_t slot);
// The form with explicit hooks lets a caller choose who answers; passing a UnitHooksStandIn, for
// instance, makes the dispatch do nothing. The reference is not owned and has to stay valid during
// the call. The registry index comes before the slot and is only 16 bits wide: if the two are
// exchanged, the call still compiles, and a slot of 65540 would arrive as index 4.
void unit_frame_hooks_with(UnitHooks& hooks, ServicesContext& ctx, uint16_t index, uint64_t slot);

// No context is passed here, unlike for the frame hooks, so the hooks come from
// default_unit_hooks(). To use other hooks, call the _with form.
FxBillboards unit_fx_hooks_a(const MobyArray& table, const GameState& game, uint16_t index, uint64_t slot);
FxBillboards unit_fx_hooks_a_with(UnitHooks& hooks, const MobyArray& table, const GameState& game, uint16_t index,
                                  uint64_t slot);
FxBatches unit_fx_hooks_b(const MobyArray& table, const GameState& game, uint16_t index, uint64_t slot);
// Callers see one list whether the record has a batch-list hook or is passed on to the
// single-batch dispatcher. In the second case the list holds at most one element.
FxBatches unit_fx_hooks_b_with(UnitHooks& hooks, const MobyArray& table, const GameState& game, uint16_t index,
                               uint64_t slot);
// Calling this directly skips the records that unit_fx_hooks_b answers itself, so to cover the
// batch effects of any record start from unit_fx_hooks_b.
FxBatch unit_fx_hooks_b2(const MobyArray& table, const GameState& game, uint16_t index, uint64_t slot);
FxBatch unit_fx_hooks_b2_with(UnitHooks& hooks, const MobyArray& table, const GameState& game, uint16_t index,
                              uint64_t slot);

// The registry indexes that have a hook in each dispatcher, in index order.
std::span<const uint16_t> unit_frame_hook_records();
// The span does not own the indexes, so they must live in storage that outlasts the call. The
// ascending order allows a binary search, and a newly added record has to be put in its sorted
// place to keep that true.
std::span<const uint16_t> unit_billboard_hook_records();
// The batch dispatchers are two, yet there is no separate list function for unit_fx_hooks_b2.
std::span<const uint16_t> unit_batch_hook_records();

}  // namespace qz::game
