/*
 * Sets up small levels in which a single kind of unit, or a crank with the parts it drives, can be
 * updated by hand. The constructors write mobys straight into the level's table from slot 1 on,
 * and links between them are plain slot numbers in their blocks. Each tick method builds a new
 * context from the level and moves the frame counter on by one, then calls the update routine
 * directly. Tests therefore change a record, a block value, the camera or the hero between ticks
 * and look at the result after the next one.
 */
#include "qz-game/tests/support/dedaza_units.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/classes/bolt_crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/phase_follower.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

namespace {
Ps2Float dedaza_unit_word(float v) { return Ps2Float::from_host(v); }
}  // namespace

DrifterField::DrifterField(uint64_t drifters, bool floor) : level(MobyRunLevel::plain(drifters, 4)), count(drifters) {
    if (floor) {
        LevelBuilder b;
        // Cells 0 to 15 at 4 units a cell give the 64 x 64 floor; the drifters start 2 units above
        // it.
        b.floor(0, 15, 0, 15, 8.0);
        level.world->level = b.build();
    }
    // Slots fill rows of eight, 3 apart in x and 5 apart in y. Slot 1 stands at (7, 4), slot 7 at
    // (25, 4), and slot 8 starts the next row at (4, 9).
    for (uint64_t k = 1; k <= drifters; ++k)
        place(k, {4.0f + 3.0f * static_cast<float>(k % 8), 4.0f + 5.0f * static_cast<float>(k / 8), 10.0f});
    camera({8.0f, 8.0f, 4.0f});
}

// Clears the block and the state as well as moving the drifter, so calling it on a drifter that
// has already run starts it afresh.
void DrifterField::place(uint64_t slot, std::array<float, 3> at) {
    MobyRecord& d = level.table.records[slot];
    d.class_id = kDedazaDrifterClass;
    d.state = 0;
    d.scale = dedaza_unit_word(1.0f);
    d.position = {dedaza_unit_word(at[0]), dedaza_unit_word(at[1]), dedaza_unit_word(at[2]), dedaza_unit_word(1.0f)};
    d.pvars.assign(dedaza_drifter_pvar::kBlock, 0);
}

void DrifterField::camera(std::array<float, 3> at) { level.view_position = {dedaza_unit_word(at[0]), dedaza_unit_word(at[1]), dedaza_unit_word(at[2]), dedaza_unit_word(1.0f)}; }

void DrifterField::plate(uint64_t slot, std::array<float, 3> at) {
    constexpr uint16_t kPlateClass = 901;
    MobyRecord& m = level.table.records[slot];
    m.class_id = kPlateClass;
    m.state = 1;
    m.position = {dedaza_unit_word(at[0]), dedaza_unit_word(at[1]), dedaza_unit_word(at[2]), dedaza_unit_word(1.0f)};
    ClassCollisionSpec spec;
    // The plate is 4 units wide, so 2048 stands for 2 units, or 1024 to the unit at scale 1.
    spec.vertices = {{-2048, -2048, 0}, {-2048, 2048, 0}, {2048, -2048, 0}, {2048, 2048, 0}};
    // Two triangles that share the edge between vertices 1 and 2 cover the square.
    spec.faces = {{0, 1, 2, 6}, {1, 3, 2, 6}};
    // The level holds the map as shared and const, so a copy is extended and swapped in; anyone
    // still holding the old map sees no change.
    ClassCollisionMap map = *level.game.class_collisions;
    map[kPlateClass] = read_class_collision(spec);
    level.game.class_collisions = std::make_shared<const ClassCollisionMap>(map);
    m.bounds = scale_to_query_units(m.position);
    // Replaces the w scaled from the position with the sphere's radius. The plate's corners lie 2
    // * sqrt(2), about 2.83, from its centre, so 3.0 encloses them.
    m.bounds.w = scale_to_query_units(dedaza_unit_word(3.0f));
    m.scale = dedaza_unit_word(1.0f);
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = dedaza_unit_word(1.0f);
    m.kept_in_grid = 1;
    // Needs the finished bounds, since they decide the cells. The rectangle stored next is
    // computed from the same bounds, so the record agrees with the cells the plate was entered in;
    // moving the plate later means updating both.
    grid_enter(level.game.spatial_grid->cells, static_cast<uint16_t>(slot), m.bounds);
    m.grid_rect = grid_cell_rect(m.bounds);
}

void DrifterField::tick(uint64_t slot) {
    ServicesContext ctx = level.context(frame++);
    dedaza_drifter_update(ctx, slot);
}

// All drifters share one context and one frame number here, whereas calling tick() for each slot
// would use up a frame per drifter. Slots above the count, such as a plate's, are not updated.
void DrifterField::tick_all() {
    ServicesContext ctx = level.context(frame++);
    for (uint64_t k = 1; k <= count; ++k) dedaza_drifter_update(ctx, k);
}

PhaseFollowerRig::PhaseFollowerRig(uint64_t followers, uint16_t class_id, bool with_sound)
    : level(MobyRunLevel::plain(1 + followers, 2)) {
    level.with_providers = with_sound;
    FakeClassProvider& classes = *level.classes;
    // Both follower classes borrow class data the level already has, under two different sources,
    // so a change of class also changes the data.
    classes.data[kPhaseFollowerIdleClass] = classes.data[100];
    classes.data[kPhaseFollowerMovingClass] = classes.data[101];
    // The two templates differ in every field set here, so a test can tell from the record which
    // one was applied.
    classes.templates[kPhaseFollowerIdleClass] =
        MobySpawnTemplate{.scale = dedaza_unit_word(1.5f), .kept_in_grid = 1, .priority = 4, .template_byte = 7};
    classes.templates[kPhaseFollowerMovingClass] =
        MobySpawnTemplate{.scale = dedaza_unit_word(0.5f), .kept_in_grid = 0, .priority = 9, .template_byte = 3};
    MobyRecord& holder = level.table.records[kHolder];
    holder.class_id = kPhaseHolderClass;
    holder.state = 1;
    holder.pvars.assign(16, 0);
    for (uint64_t k = 0; k < followers; ++k) {
        MobyRecord& f = level.table.records[kFollower + k];
        f.class_id = class_id;
        f.state = 0;
        f.pvars.assign(dedaza_phase_follower_pvar::kBlock, 0);
        // Every follower names the same holder, so one call of progress() reaches them all.
        pvar_write_u32(level.table, kFollower + k, dedaza_phase_follower_pvar::kLinked, static_cast<uint32_t>(kHolder));
    }
}

void PhaseFollowerRig::progress(float value) { pvar_write_f32(level.table, kHolder, 0, dedaza_unit_word(value)); }

void PhaseFollowerRig::tick(uint64_t slot) {
    ServicesContext ctx = level.context(frame++);
    dedaza_phase_follower_update(ctx, slot);
}

// Read as signed, so a stored 0xFFFFFFFF comes back as -1, no voice. The block starts cleared, so
// the value is 0 until something writes the field.
int32_t PhaseFollowerRig::voice(uint64_t slot) {
    return static_cast<int32_t>(pvar_read_u32(level.table, slot, dedaza_phase_follower_pvar::kVoice));
}

void PhaseFollowerRig::end_voice(uint64_t slot) {
    const int32_t v = voice(slot);
    // Skips a negative or out-of-range index. Only the voice is marked inactive; the follower's
    // block keeps the index, so its next update meets a voice that has ended under it.
    if (v >= 0 && static_cast<size_t>(v) < level.rig->sound.voices.size())
        level.rig->sound.voices[static_cast<size_t>(v)].active = false;
}

DepartureRig::DepartureRig() : level(MobyRunLevel::plain(1, 2)) {
    m().class_id = kDedazaDepartureClass;
    m().state = 0;
}

void DepartureRig::scene(int64_t selector, uint64_t actors) {
    std::vector<SceneActor> list;
    // Actor k gets class 700 + k and stands 4 units further along x: actor 2 is class 702 at (18,
    // 20, 3). Even actors get 2 as the last argument and odd ones 0, so a list of two or more has
    // both kinds. A count of 0 gives an empty scene.
    for (uint64_t k = 0; k < actors; ++k)
        list.push_back(scene_test_actor(static_cast<uint16_t>(700 + k), std::nullopt,
                                        {10.0f + 4.0f * static_cast<float>(k), 20.0f, 3.0f}, k % 2 == 0 ? 2u : 0u));
    level.play_scene(selector, 0, std::move(list));
}

void DepartureRig::tick() {
    ServicesContext ctx = level.context(frame++);
    dedaza_departure_fx_update(ctx, kEffect);
}

CrankRig::CrankRig(bool with_sound) : level(MobyRunLevel::plain(6, 2)) {
    level.with_providers = with_sound;
    level.game.current_level = 4;
    FakeClassProvider& classes = *level.classes;
    classes.data[kDedazaCrankClass] = classes.data[100];
    std::vector<int16_t> frames;
    // Gives 0, 16, 32 and so on up to 16 * 119 = 1904, well within 16 bits.
    for (int16_t k = 0; k < 120; ++k) frames.push_back(static_cast<int16_t>(16 * k));
    classes.data[kDedazaFloatClass] = encoded_class({SequenceShape{{0.0f, 0.0f, 0.0f, 2048.0f}, 255, {}, frames, 0.25f}});
    level.game.class_map_c[kDedazaFloatClass] = {0, 0, 0};
    // The corners of a 10 x 10 square at heights 5, 5, 7 and 9, so the first stretch is level and
    // the next two climb by 2 each. Only the second point has a w other than 0.
    level.game.path_table = {{{dedaza_unit_word(0.0f), dedaza_unit_word(0.0f), dedaza_unit_word(5.0f), dedaza_unit_word(0.0f)},
                              {dedaza_unit_word(10.0f), dedaza_unit_word(0.0f), dedaza_unit_word(5.0f), dedaza_unit_word(1.0f)},
                              {dedaza_unit_word(10.0f), dedaza_unit_word(10.0f), dedaza_unit_word(7.0f), dedaza_unit_word(0.0f)},
                              {dedaza_unit_word(0.0f), dedaza_unit_word(10.0f), dedaza_unit_word(9.0f), dedaza_unit_word(0.0f)}}};
    MobyRecord& holder = m(kHolder);
    holder.class_id = kDedazaValueHolderClass;
    holder.state = 1;
    holder.pvars.assign(crank_pvar::kSize, 0);
    // The setters write into the holder's block, so they must come after the assign above.
    set_value(1.0f);
    set_f32(kHolder, dedaza_holder_pvar::kTurnFactor, 2.0f);
    MobyRecord& crank = m(kCrank);
    crank.class_id = kDedazaCrankClass;
    crank.state = 0;
    crank.position = {dedaza_unit_word(30.0f), dedaza_unit_word(40.0f), dedaza_unit_word(2.0f), dedaza_unit_word(0.0f)};
    crank.pvars.assign(dedaza_crank_pvar::kBlock, 0);
    // The crank, the platform and the slider all name this one holder, so its value is the state
    // they share.
    set_i32(kCrank, dedaza_crank_pvar::kHolder, static_cast<int32_t>(kHolder));
    set_i32(kCrank, dedaza_crank_pvar::kPartner, static_cast<int32_t>(kCarried));
    MobyRecord& platform = m(kFloat);
    platform.class_id = kDedazaFloatClass;
    platform.state = 0;
    platform.position = {dedaza_unit_word(50.0f), dedaza_unit_word(50.0f), dedaza_unit_word(20.0f), dedaza_unit_word(0.0f)};
    platform.pvars.assign(dedaza_float_pvar::kBlock, 0);
    set_i32(kFloat, dedaza_float_pvar::kHolder, static_cast<int32_t>(kHolder));
    MobyRecord& slider = m(kSlider);
    slider.class_id = 617;
    slider.pvars.assign(dedaza_path_slider_pvar::kBlock, 0);
    set_i32(kSlider, dedaza_path_slider_pvar::kValueMoby, static_cast<int32_t>(kHolder));
    set_i32(kSlider, dedaza_path_slider_pvar::kLinked, static_cast<int32_t>(kLinked));
    set_i32(kSlider, dedaza_path_slider_pvar::kPath, 0);
    m(kLinked).class_id = 101;
    m(kCarried).class_id = 101;
}

float CrankRig::value() { return f32(kHolder, dedaza_holder_pvar::kValue); }
void CrankRig::set_value(float v) { set_f32(kHolder, dedaza_holder_pvar::kValue, v); }
int32_t CrankRig::i32(uint64_t slot, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, slot, at)); }
float CrankRig::f32(uint64_t slot, uint64_t at) { return pvar_read_word(level.table, slot, at).to_host(); }
void CrankRig::set_i32(uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(level.table, slot, at, static_cast<uint32_t>(v));
}
void CrankRig::set_f32(uint64_t slot, uint64_t at, float v) { pvar_write_f32(level.table, slot, at, dedaza_unit_word(v)); }

void CrankRig::hero(uint32_t state, std::optional<uint64_t> partner) {
    level.hero.state = state;
    // Tests whether a partner is given, not its number, so slot 0 would count as a partner; with
    // none the reference goes back to its default.
    level.hero.interaction_target = partner ? HeroSlotRef{1, *partner} : HeroSlotRef{};
}

// Picks the routine from the class the record has now, so a test may change a slot's class first.
// For other classes, such as the plain mobys in slots 5 and 6, nothing is updated but the frame
// still counts.
void CrankRig::tick(uint64_t slot) {
    ServicesContext ctx = level.context(frame++);
    switch (m(slot).class_id) {
        case kDedazaCrankClass: dedaza_crank_update(ctx, slot); break;
        case kDedazaFloatClass: dedaza_float_update(ctx, slot); break;
        case 617: path_slider_update(ctx, slot); break;
        case kBoltCrankClass: bolt_crank_update(ctx, slot); break;
        default: break;
    }
}

// The crank goes first, so the platform and the slider read the holder as it stands after the
// crank's update in the same frame. The routines are called for fixed slots whatever their class,
// and the holder itself gets no update.
void CrankRig::tick_all() {
    ServicesContext ctx = level.context(frame++);
    dedaza_crank_update(ctx, kCrank);
    dedaza_float_update(ctx, kFloat);
    path_slider_update(ctx, kSlider);
}

}  // namespace qz::game::test
