// The unit hook dispatchers: every hooked record of the registry against
// recording hooks (which hook, with which adapter arguments), every other
// record giving nothing, the adapters' guards, and the effect drawing's walk
// over the frame's calls.
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

#include <cstring>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;

// The expected log lines in kHooked spell this slot as a literal 5, and SetUp uses 5 again in the
// group's members and the blob shadow entry. Changing the constant alone would break those
// matches.
constexpr uint64_t kSlot = 5;

// One hooked record: the frame, billboard and batch calls it makes for slot
// 5 (the log line, empty for none; "copy" for a batch list of the game
// state, "built" for the dispatcher's own billboard or for a batch built by
// the game logic: no hook call, at most one batch).
struct Hooked {
    // The position in unit_registry() and the key by which the tests look a row up. Two rows with
    // one index would merge in the lookup map and show up as a count below 107.
    uint16_t index;
    const char* name;
    uint32_t level;
    const char* frame;
    // Compared as it stands, without passing through expand, so a marker such as @addr would not
    // be replaced here. Only the frame and batch texts may hold markers.
    const char* billboard;
    // The words "copy" and "built" are tested before the text is taken as a log line, so they are
    // modes and not calls. An empty text means that no batch may come back.
    const char* batch;
};

// The adapters' arguments are written with these markers, replaced by the
// record's console address and level.
std::string expand(std::string line, uint16_t index) {
    // The row is read without a range check, so the index must be one of the registry. The callers
    // keep to this by expanding only texts of hooked records.
    const UnitRow& row = unit_registry()[index];
    // Both values are put in as decimal text, the form the log uses. With level 15,
    // "wave_mesh_draw_batch_hook(@level, @addr, 5)" begins "wave_mesh_draw_batch_hook(15, " and
    // goes on with the row's address in decimal.
    for (auto [key, value] : {std::pair{"@addr", std::to_string(row.address)}, {"@level", std::to_string(row.level)}}) {
        // The search starts again from the front after each replacement. It ends because the
        // digits put in can't contain the marker, and a text without markers passes through
        // unchanged.
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key)) line.replace(at, std::string_view(key).size(), value);
    }
    return line;
}

// Rows are grouped by level, not sorted by index; the test's map does the sorting. Twenty rows
// expect both a frame call and a batch, and the other 87 expect exactly one of the three kinds,
// which is how 29 frame, 15 billboard and 83 batch entries come from 107 rows.
const Hooked kHooked[] = {
    {17, "U27", 0, "", "vuduza_u27_billboard_hook(5)", ""},
    {259, "U36 1440 eye", 0, "", "vuduza_u36_1440_eye_billboard_hook(5)", ""},
    {260, "U37 1471 beams", 0, "vuduza_u37_1471_beams_frame_hook(5)", "", "copy"},
    {253, "1818 glow", 1, "", "gunship_glow_billboard_hook(5, 0, 2)", ""},
    {254, "blob shadow", 1, "", "", "blob_shadow_prims(1, 5)"},
    {255, "1510 glow", 1, "", "", "burning_wreck_glow_batch(5)"},
    {266, "U85 1135 beam", 1, "", "", "u85_1135_beam_batch_hook(5)"},
    {195, "U118 1212", 2, "", "vazera_u118_billboard_hook(5)", ""},
    {196, "U118 1213", 2, "", "vazera_u118_billboard_hook(5)", ""},
    {223, "U97 651 glow", 2, "", "", "built"},
    {50, "U183", 5, "", "", "rorive_u183_batch_hook(5)"},
    {88, "U207 1511", 5, "", "", "rorive_u207_1511_batch_hook(5)"},
    {91, "U180 823", 5, "", "", "rorive_u180_823_batch_hook(5)"},
    {168, "U184 79 trails", 5, "", "", "rorive_u184_79_trails_batch_hook(5)"},
    {169, "U184 79 glows", 5, "", "rorive_u184_79_glows_billboard_hook(5)", ""},
    {541, "U224 857 glow", 6, "", "ririz_u224_857_glow_billboard_hook(5)", ""},
    {543, "U224 302 bubble", 6, "", "", "ririz_u224_302_bubble_batch_hook(5)"},
    {547, "U238 1068 wave", 6, "ririz_u238_1068_wave_frame_hook(5)", "", "ririz_u238_1068_wave_batch_hook(5)"},
    {552, "U236 glass 0", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {553, "U236 glass 1", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {554, "U236 glass 2", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {555, "U236 glass 3", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {556, "U236 glass 4", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {557, "U236 glass 5", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {558, "U236 glass 6", 6, "", "", "ririz_u236_glass_batch_hook(@addr)"},
    {561, "U242 1108 countdown", 6, "ririz_u242_1108_countdown_frame_hook(5)", "", ""},
    {564, "U246 1302 hologram", 6, "", "", "ririz_u246_1302_hologram_batch_hook(5)"},
    {566, "U228 1035 beams", 6, "", "", "ririz_u228_1035_beams_batch_hook(5)"},
    {568, "U245 1123 beams", 6, "", "", "ririz_u245_1123_beams_batch_hook(5)"},
    {519, "U254 1106 tongue", 7, "", "", "zezadu_u254_batch_hook(@addr, 5)"},
    {520, "U254 1106 beam", 7, "zezadu_u254_1106_frame_hook(@addr, 5)", "", "zezadu_u254_batch_hook(@addr, 5)"},
    {521, "U254 1106 shimmer", 7, "", "", "zezadu_u254_batch_hook(@addr, 5)"},
    {522, "U254 1106 fire line", 7, "zezadu_u254_1106_frame_hook(@addr, 5)", "", "zezadu_u254_batch_hook(@addr, 5)"},
    {523, "U254 1046 ring", 7, "", "", "zezadu_u254_batch_hook(@addr, 5)"},
    {44, "U268 252 glow", 8, "", "built", ""},
    {45, "U268 252 arc", 8, "", "", "zurorad_u268_252_arc_batch_hook(5)"},
    {495, "U286 671 draw", 8, "zurorad_u286_671_draw_frame_hook(5)", "", "zurorad_u286_671_draw_batch_hook(5)"},
    {502, "U275 440 hud", 8, "zurorad_u275_440_hud_frame_hook(5)", "", ""},
    {456, "U369 1378 shimmer", 10, "", "", "dodiv_u369_1378_shimmer_batch_hook(77, 11, 22, 0, 6)"},
    {464, "U357 1067 draw", 10, "", "", "dodiv_u357_1067_draw_batch_hook(5)"},
    {268, "U359 318 beam", 11, "", "", "dadurude_u359_318_beam_batch_hook(5, 60)"},
    {587, "U389 1319 trails", 11, "", "", "ship_fighter_trails_batch_hook(5)"},
    {596, "U384 1242 hud", 11, "dadurude_u384_1242_hud_frame_hook(5)", "", ""},
    {342, "U405 1267 hud", 12, "rerer_u405_1267_hud_frame_hook(5)", "", ""},
    {444, "U441 1345 curtain", 12, "rerer_u441_1345_curtain_frame_hook(5)", "", "rerer_u441_1345_curtain_batch_hook(5)"},
    {448, "U436 1259 bolts", 12, "", "", "rerer_u436_1259_bolts_batch_hook(5)"},
    {450, "U432 384 strips", 12, "", "", "rerer_u432_384_strips_batch_hook(5)"},
    {430, "U475 1262 ring", 13, "zidedi_u475_1262_ring_frame_hook(5)", "", "zidedi_u475_1262_ring_batch_hook(5)"},
    {573, "U424 69 hud", 13, "zidedi_u424_69_hud_frame_hook(5)", "", ""},
    {575, "U434 388 beam", 13, "", "", "zidedi_u434_388_beam_batch_hook(5)"},
    {349, "U501 684 bolt", 14, "voruziz_u501_684_bolt_frame_hook(5)", "", "copy"},
    {351, "U498 610 motes", 14, "voruziz_u498_610_motes_frame_hook(5)", "", "voruziz_u498_610_motes_batch_hook(5)"},
    {358, "U512 1224 bolt", 14, "voruziz_u512_1224_bolt_frame_hook(5)", "", "voruziz_u512_1224_bolt_batch_hook(5)"},
    {360, "U493 211 glows", 14, "voruziz_u493_211_glows_frame_hook(5)", "", "voruziz_u493_211_glows_batch_hook(5)"},
    {362, "U490 28 glows", 14, "voruziz_u490_28_glows_frame_hook(5)", "", "voruziz_u490_28_glows_batch_hook(5)"},
    {363, "U641 325 glow", 14, "voruziz_u641_325_glow_frame_hook(5)", "", "voruziz_u641_325_glow_batch_hook(5)"},
    {367, "U514 1331 arcs", 14, "voruziz_u514_1331_arcs_frame_hook(5)", "", "copy"},
    {369, "U488 8 cones", 14, "voruziz_u488_8_frame_hook(5)", "", "voruziz_u488_8_cones_batch_hook(5)"},
    {370, "U488 8 spot", 14, "voruziz_u488_8_frame_hook(5)", "", "voruziz_u488_8_spot_batch_hook(5)"},
    {418, "U496 386 ribbons", 14, "voruziz_u496_386_ribbons_frame_hook(5)", "", "voruziz_u496_386_ribbons_batch_hook(5)"},
    {62, "U470 77", 15, "", "", "rarovi_u470_77_batch_hook(5)"},
    {66, "U474 123", 15, "", "", "rarovi_u474_123_batch_hook(5)"},
    {335, "U506 1419 captions", 15, "rarovi_u506_1419_captions_frame_hook(5)", "", ""},
    {379, "U535 78 shimmer", 15, "", "", "rarovi_u535_78_shimmer_batch_hook(5)"},
    {381, "U546 655 bolt", 15, "rarovi_u546_655_frame_hook(5)", "", "rarovi_u546_655_bolt_batch_hook(5)"},
    {382, "U546 655 countdown", 15, "rarovi_u546_655_frame_hook(5)", "", ""},
    {384, "U528 44 eyes", 15, "", "rarovi_u528_44_eyes_billboard_hook(5, 0, 3)", ""},
    {400, "U552 1408 draw", 15, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {402, "U552 1409 draw", 15, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {404, "U552 1565 draw", 15, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {406, "U552 1567 draw", 15, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {76, "U503 552", 16, "", "", "vazida_u503_552_batch_hook(5)"},
    {122, "U506 471", 16, "", "", "vazida_u506_471_batch_hook(5, false)"},
    {123, "U506 471 layer", 16, "", "", "vazida_u506_471_batch_hook(5, true)"},
    {156, "U568 1826 glow", 16, "", "", "vazida_u568_1826_glow_batch_hook(5)"},
    {158, "U545 541 glow", 16, "", "vazida_u545_541_glow_billboard_hook(2)", ""},
    {107, "U542 669", 17, "", "", "fleet_u542_669_batch_hook(5)"},
    {124, "U541 99", 17, "", "", "fleet_u541_99_batch_hook(5)"},
    {391, "U612 1382 eyes", 17, "", "fleet_u612_1382_eyes_billboard_hook(5, 0, 3)", ""},
    {398, "U617 1772 sky", 17, "fleet_u617_1772_sky_frame_hook(5)", "", "fleet_u617_1772_sky_batch_hook(5)"},
    {408, "U552 1405 draw", 17, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {410, "U552 1406 draw", 17, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {412, "U552 1407 draw", 17, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {414, "U607 1426 draw", 17, "", "", "wave_mesh_draw_batch_hook(@level, @addr, 5)"},
    {589, "U576 1843 trails", 17, "", "", "ship_fighter_trails_batch_hook(5)"},
    {592, "U568 1379 hud", 17, "fleet_u568_1379_hud_frame_hook(5)", "", ""},
    {126, "U567 1355", 18, "", "zideva2_u567_1355_billboard_hook(5)", ""},
    {127, "U567 1355 trail", 18, "", "", "zideva2_u567_1355_trail_batch_hook(5)"},
    {232, "U593 1392 field", 18, "", "", "zideva2_u593_1392_field_batch_hook(5)"},
    {234, "U594 1402 mesh 0", 18, "", "", "zideva2_u594_1402_mesh_batch_hook(5)"},
    {235, "U594 1402 mesh 1", 18, "", "", "zideva2_u594_1402_mesh_batch_hook(5)"},
    {236, "U594 1402 mesh 2", 18, "", "", "zideva2_u594_1402_mesh_batch_hook(5)"},
    {238, "U519 1890 fan", 18, "", "", "zideva2_u519_1890_fan_batch_hook(5)"},
    {240, "U599 1563 flash", 18, "", "", "zideva2_u599_1563_batch_hook(@addr)"},
    {241, "U599 1563 seat", 18, "", "zideva2_u599_1563_seat_billboard_hook(5)", ""},
    {242, "U599 1563 glow", 18, "", "", "zideva2_u599_1563_batch_hook(@addr)"},
    {243, "U599 1563 beam", 18, "", "", "zideva2_u599_1563_batch_hook(@addr)"},
    {244, "U599 1563 morph beam", 18, "", "", "zideva2_u599_1563_batch_hook(@addr)"},
    {276, "U564 1422 glow", 18, "", "zideva2_u564_1422_glow_billboard_hook(5)", ""},
    {280, "U572 1906 glow", 18, "", "zideva2_u572_1906_glow_billboard_hook(5)", ""},
    {281, "U572 1906 beam", 18, "", "", "zideva2_u572_1906_beam_batch_hook(5)"},
    {284, "U555 586 countdown", 18, "zideva2_u555_586_countdown_frame_hook(5)", "", ""},
    {286, "564 lob marker", 18, "", "", "zideva2_564_lob_marker_batch_hook(5)"},
    {287, "624 ring", 18, "", "", "zideva2_624_ring_batch_hook(5)"},
    {289, "628 aura bands", 18, "", "", "zideva2_628_aura_bands_batch_hook(5)"},
    {290, "983 beam core", 18, "", "", "zideva2_983_beam_core_batch_hook(5)"},
    {291, "983 beam strands", 18, "zideva2_983_beam_strands_frame_hook(5)", "", "zideva2_983_beam_strands_batch_hook(5)"},
};

// Slot 5 passes every guard: a long private block (words 0 and 4 are 11 and
// 22, the glow position at 544), group 3 of two members, a colour override.
struct HooksFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 0);
    // Frame calls made through a services context and calls on the recording hooks land in this
    // same log. A test must therefore clear it before each dispatch, or the calls of an earlier
    // one would be counted again.
    test::CallLog& log() { return level.rig->log; }
    test::RecordingUnitHooks& hooks() { return level.rig->hooks; }
    void SetUp() override {
        // Also called by hand in the middle of a test to undo an edit. That works because each
        // field a guard test changes is assigned afresh here: the block, the group number and the
        // group's member list.
        MobyRecord& m = level.table.records[kSlot];
        // 800 bytes is above the longest minimum tested below, 736, so a hook that stays silent in
        // the main test can't be blamed on a short block.
        m.pvars.assign(800, 0);
        // Only the low byte of each word is written, which gives 11 and 22 because the words are
        // little-endian. The expected call of "U369 1378 shimmer" shows them after the run frame
        // 77.
        m.pvars[0] = 11;
        m.pvars[4] = 22;
        m.group = 3;
        m.colour_override = 0x11223344;
        // Four entries make 3 the last valid group and 4 the first one past the table; the guard
        // test uses both. Entry 3 gets two members, the 2 that "U545 541 glow" passes to its hook.
        level.game.groups.groups.resize(4);
        level.game.groups.groups[3] = std::vector<uint16_t>{5, 6};
        level.game.run_frame = 77;
        level.game.blob_shadows.entries = {BlobShadow{5}};
        // The texture number marks a batch as one of the game state's own. The main test looks for
        // 900 on each item to tell a copied list from a batch that came from somewhere else.
        FxPrimBatch kept;
        kept.texture = 900;
        // The three lists differ in length, 1, 2 and 3, so that the size of a copied result alone
        // tells which list it came from.
        level.game.beam_records.batches = {kept};
        level.game.lightning_records.batches = {kept, kept};
        level.game.arc_records.batches = {kept, kept, kept};
    }
};

TEST_F(HooksFixture, EveryHookedRecordReachesItsHookAndNoOtherRecordDoes) {
    std::map<uint16_t, const Hooked*> hooked;
    for (const Hooked& h : kHooked) hooked[h.index] = &h;
    // A fatal check, since the rest of the test trusts the map: an index typed twice in kHooked
    // would otherwise silently drop a row.
    ASSERT_EQ(hooked.size(), 107u);
    size_t frames = 0, billboards = 0, batches = 0;
    // The outer loop runs upwards, so these fill in sorted order without a sort and can be
    // compared directly with the dispatcher's published lists.
    std::vector<uint16_t> frame_indices, billboard_indices, batch_indices;  // in ascending order
    // Runs three indices past the registry, where the dispatchers must also give nothing. No row
    // is found for those, so neither the registry nor expand is read out of range.
    for (uint16_t index = 0; index < kUnitCount + 3; ++index) {
        const auto hit = hooked.find(index);
        const Hooked* h = hit == hooked.end() ? nullptr : hit->second;
        if (h != nullptr) {
            // Ties the index to the record's name first. If rows of the registry shift, this
            // reports the shift itself and not just a puzzling mismatch of hooks.
            EXPECT_EQ(unit_registry()[index].name, h->name) << index;
            EXPECT_EQ(unit_registry()[index].level, h->level) << index;
        }
        // Frame hook.
        log().clear();
        ServicesContext ctx = level.context(3);
        unit_frame_hooks(ctx, index, kSlot);
        if (h != nullptr && *h->frame) {
            ++frames;
            frame_indices.push_back(index);
            // ElementsAre with one matcher asks for exactly one call, so a hook called twice, or a
            // second hook called beside the right one, is caught too.
            EXPECT_THAT(log().calls(), ElementsAre(expand(h->frame, index))) << index;
        } else {
            EXPECT_TRUE(log().calls().empty()) << index;
        }
        // Billboards.
        log().clear();
        const FxBillboards a = unit_fx_hooks_a_with(hooks(), level.table, level.game, index, kSlot);
        // Copied into a string so that the comparison with "built" below compares characters and
        // not pointers.
        const std::string billboard = h != nullptr ? h->billboard : "";
        if (!billboard.empty()) {
            ++billboards;
            billboard_indices.push_back(index);
        }
        // The dispatcher makes this billboard itself: one item must arrive although no hook was
        // called.
        if (billboard == "built") {
            EXPECT_TRUE(log().calls().empty()) << index;
            EXPECT_EQ(a.size(), 1u) << index;
        } else if (!billboard.empty()) {
            EXPECT_THAT(log().calls(), ElementsAre(billboard)) << index;
            EXPECT_EQ(a.size(), 1u) << index;
        } else {
            EXPECT_TRUE(log().calls().empty()) << index;
            EXPECT_TRUE(a.empty()) << index;
        }
        // Batches.
        log().clear();
        const FxBatches b = unit_fx_hooks_b_with(hooks(), level.table, level.game, index, kSlot);
        const std::string batch = h != nullptr ? h->batch : "";
        if (!batch.empty()) {
            ++batches;
            batch_indices.push_back(index);
        }
        if (batch == "copy") {
            EXPECT_TRUE(log().calls().empty()) << index;
            // Needed besides the loop on the next line, which would pass over an empty list
            // without checking anything.
            EXPECT_FALSE(b.empty()) << index;
            for (const FxPrimBatch& item : b) EXPECT_EQ(item.texture, 900u) << index;
        } else if (batch == "built") {
            EXPECT_TRUE(log().calls().empty()) << index;
            // Zero is allowed because the zeroed block of the fixture needn't hold anything to
            // draw. The record still counts as one with a batch, and it must be in the published
            // list.
            EXPECT_LE(b.size(), 1u) << index;
        } else if (!batch.empty()) {
            EXPECT_THAT(log().calls(), ElementsAre(expand(batch, index))) << index;
            EXPECT_EQ(b.size(), 1u) << index;
        } else {
            EXPECT_TRUE(log().calls().empty()) << index;
            EXPECT_TRUE(b.empty()) << index;
        }
    }
    // Totals written out as numbers, so that an entry lost from both the table and the dispatcher
    // still shows.
    EXPECT_EQ(frames, 29u);
    EXPECT_EQ(billboards, 15u);
    EXPECT_EQ(batches, 83u);
    EXPECT_EQ(unit_frame_hook_records().size(), 29u);
    EXPECT_EQ(unit_billboard_hook_records().size(), 15u);
    EXPECT_EQ(unit_batch_hook_records().size(), 83u);
    // A span has no equality operator, so the published list is copied into a vector for the
    // comparison.
    auto listed = [](std::span<const uint16_t> l) { return std::vector<uint16_t>(l.begin(), l.end()); };
    EXPECT_EQ(listed(unit_frame_hook_records()), frame_indices) << "each hooked record once, sorted";
    EXPECT_EQ(listed(unit_billboard_hook_records()), billboard_indices);
    EXPECT_EQ(listed(unit_batch_hook_records()), batch_indices);
}

TEST_F(HooksFixture, TheBatchCopiesAreTheGameStatesLists) {
    // Sizes 1, 2 and 3 are the lengths SetUp gave the beam, lightning and arc lists, so records
    // 260, 349 and 367 are each tied to their own list.
    EXPECT_EQ(unit_fx_hooks_b_with(hooks(), level.table, level.game, 260, kSlot).size(), 1u);
    EXPECT_EQ(unit_fx_hooks_b_with(hooks(), level.table, level.game, 349, kSlot).size(), 2u);
    EXPECT_EQ(unit_fx_hooks_b_with(hooks(), level.table, level.game, 367, kSlot).size(), 3u);
}

TEST_F(HooksFixture, TheSecondBatchDispatcherServesLevelsOneAndUpOnly) {
    for (const Hooked& h : kHooked) {
        log().clear();
        const FxBatch one = unit_fx_hooks_b2_with(hooks(), level.table, level.game, h.index, kSlot);
        // Three rows are of level 0: 17, 259 and 260. The second dispatcher must give nothing for
        // them, also for 260, which does have a batch through the first one.
        if (h.level == 0) {
            EXPECT_FALSE(one) << h.index;
        }
    }
    // The level-0 batch ("U37 1471 beams") is answered by the first dispatcher itself.
    EXPECT_FALSE(unit_fx_hooks_b2_with(hooks(), level.table, level.game, 260, kSlot));
    // "U85 1135 beam" reaches b2 through b: at most one batch.
    EXPECT_TRUE(unit_fx_hooks_b2_with(hooks(), level.table, level.game, 266, kSlot));
    // The seat of "U599 1563" has a billboard only.
    EXPECT_TRUE(unit_fx_hooks_b_with(hooks(), level.table, level.game, 241, kSlot).empty());
    // The records around it, 240 and 242 to 244, share one batch hook. A dispatcher that took 240
    // to 244 as a single range would wrongly answer here.
    EXPECT_FALSE(unit_fx_hooks_b2_with(hooks(), level.table, level.game, 241, kSlot));
}

TEST_F(HooksFixture, TheGlowOfU268IsBuiltFromThePrivateBlock) {
    MobyRecord& m = level.table.records[kSlot];
    const float position[3] = {1.5f, -2.0f, 8.0f};
    // The position fills bytes 544 to 555. It survives the resizes below, as the smallest block
    // there still has 563 bytes.
    std::memcpy(m.pvars.data() + 544, position, sizeof(position));
    // Read as a little-endian word these bytes are 0x7fa0b0c0. With the top byte replaced by 0x40
    // the billboard's colour becomes 0x40a0b0c0, the value expected below.
    m.colour = {0xc0, 0xb0, 0xa0, 0x7f};
    struct Case {
        size_t block;
        size_t items;
    };
    // The limit lies beyond the position itself: 563 bytes give nothing, 564 give the glow. The
    // sizes go upwards, so each resize after the first only adds zero bytes behind the position.
    for (const Case c : {Case{563, 0}, Case{564, 1}, Case{800, 1}}) {
        m.pvars.resize(c.block);
        const FxBillboards b = unit_fx_hooks_a_with(hooks(), level.table, level.game, 44, kSlot);
        ASSERT_EQ(b.size(), c.items) << c.block;
        if (c.items == 0) continue;
        EXPECT_EQ(b[0].half_size, 0.175f);
        EXPECT_EQ(b[0].camera_offset, 0.2f);
        EXPECT_EQ(b[0].position, (std::array<float, 3>{1.5f, -2.0f, 8.0f}));
        EXPECT_EQ(b[0].colour, 0x40a0b0c0u) << "the colour word's alpha byte is replaced by 0x40, not the override's";
    }
    // Slot 99 lies past the table. The dispatcher has to test the slot before it reaches for the
    // record's block.
    EXPECT_TRUE(unit_fx_hooks_a_with(hooks(), level.table, level.game, 44, 99).empty());
}

TEST_F(HooksFixture, AdapterGuardsGiveEmptyLists) {
    struct Case {
        const char* name;
        uint16_t index;
        // Applied after SetUp has restored the fixture, so each case differs from the passing
        // setup in this one edit.
        std::function<void(test::MobyRunLevel&)> edit;
        bool billboard;  // else a batch
    };
    // The lengths are each one byte below what the adapter needs; 7, for instance, cuts the second
    // of two 4-byte words. The three group cases stand for the three ways to have no members:
    // number 255, a number past the four entries, and an entry without a value.
    const Case cases[] = {
        {"1818 glow: block of 143 bytes", 253, [](auto& l) { l.table.records[kSlot].pvars.resize(143); }, true},
        {"U528 44 eyes: block of 735 bytes", 384, [](auto& l) { l.table.records[kSlot].pvars.resize(735); }, true},
        {"U612 1382 eyes: block of 703 bytes", 391, [](auto& l) { l.table.records[kSlot].pvars.resize(703); }, true},
        {"U545 541 glow: in no group", 158, [](auto& l) { l.table.records[kSlot].group = 255; }, true},
        {"U545 541 glow: a group past the table", 158, [](auto& l) { l.table.records[kSlot].group = 4; }, true},
        {"U545 541 glow: an empty group entry", 158, [](auto& l) { l.game.groups.groups[3].reset(); }, true},
        {"U369 1378 shimmer: block of 7 bytes", 456, [](auto& l) { l.table.records[kSlot].pvars.resize(7); }, false},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel& l = level;
        // Undoes the edit of the case before; without it a block cut short earlier would stay
        // short and hide what the next case tests.
        SetUp();
        c.edit(l);
        log().clear();
        if (c.billboard) EXPECT_TRUE(unit_fx_hooks_a_with(hooks(), l.table, l.game, c.index, kSlot).empty()) << c.name;
        else EXPECT_TRUE(unit_fx_hooks_b_with(hooks(), l.table, l.game, c.index, kSlot).empty()) << c.name;
        // Shows that the guard stops before the hook. The empty result alone could also come from
        // a hook that was called and found nothing.
        EXPECT_TRUE(log().calls().empty()) << c.name;
    }
    // A block of exactly the length a hook reads is long enough.
    struct Exact {
        uint16_t index;
        size_t bytes;
    };
    for (const Exact c : {Exact{253, 144}, Exact{384, 736}, Exact{391, 704}}) {
        SetUp();
        level.table.records[kSlot].pvars.resize(c.bytes);
        EXPECT_EQ(unit_fx_hooks_a_with(hooks(), level.table, level.game, c.index, kSlot).size(), 1u) << c.index;
    }
    // Slots past the table.
    for (uint16_t index : {253, 384, 391, 158})
        EXPECT_TRUE(unit_fx_hooks_a_with(hooks(), level.table, level.game, index, 40).empty()) << index;
    EXPECT_TRUE(unit_fx_hooks_b_with(hooks(), level.table, level.game, 456, 40).empty());
}

TEST_F(HooksFixture, ABlobShadowWithoutContactIsOneEmptyBatch) {
    level.game.blob_shadows.entries = {BlobShadow{4}, BlobShadow{6}};
    // No entry belongs to slot 5, yet one batch with default fields comes back and not an empty
    // list. Callers must therefore expect a batch without shapes.
    const FxBatches b = unit_fx_hooks_b_with(hooks(), level.table, level.game, 254, kSlot);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(b[0].prims.empty());
    EXPECT_EQ(b[0].texture, 0u);
    EXPECT_EQ(b[0].flag_a, 0);
    EXPECT_EQ(b[0].flag_b, 0);
    level.game.blob_shadows.entries.push_back(BlobShadow{5});
    level.game.blob_shadows.entries.push_back(BlobShadow{5});
    // Two entries of the same slot give two shapes in the one batch; duplicates are not merged,
    // and the entries of slots 4 and 6 are left out.
    EXPECT_EQ(unit_fx_hooks_b_with(hooks(), level.table, level.game, 254, kSlot)[0].prims.size(), 2u);
}

TEST(UnitHooksStandIn, GivesNothing) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    UnitHooksStandIn stand_in;
    for (uint16_t index : unit_batch_hook_records()) {
        // These four don't depend on a hook's answer for their list: 254 wraps even an empty
        // answer in a batch, and the others copy lists of the game state.
        if (index != 254 && index != 260 && index != 349 && index != 367) {
            EXPECT_TRUE(unit_fx_hooks_b_with(stand_in, level.table, level.game, index, 2).empty()) << index;
        }
    }
    for (uint16_t index : unit_billboard_hook_records()) {
        if (index != 44) {
            EXPECT_TRUE(unit_fx_hooks_a_with(stand_in, level.table, level.game, index, 2).empty()) << index;
        }
    }
    // The built hooks are the default: "1510 glow" draws the quad of a
    // block that holds its corners.
    level.table.records[2].pvars.assign(88, 0);
    EXPECT_EQ(unit_fx_hooks_b(level.table, level.game, 255, 2).size(), 1u);
    EXPECT_TRUE(unit_fx_hooks_b_with(stand_in, level.table, level.game, 255, 2).empty());
}

}  // namespace
}  // namespace qz::game
