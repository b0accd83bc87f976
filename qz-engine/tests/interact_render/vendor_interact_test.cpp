// The vendor and character interaction: the trace switch, the hand-off walk
// (scenes and movies kept in order, the ship menu dropped, the vendor and
// the gold upgrade opened), the opening's selection for short menus, the
// arm manipulators, the vendor.bin reader, the set-up's failures, and the
// vendor screen's run: a visit (open, browse, buy, leave) with pinned
// per-frame digests, the weapon demo, the purchase lines and the spin.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <system_error>

#include <unistd.h>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/vendor_bin.hpp"
#include "qz-engine/src/interact_render/vendor_frame.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/menu_render/freeze.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/scene_render/hero_overrides.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-engine/tests/support/sound_starts_fakes.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-engine/tests/support/vendor_bin_bytes.hpp"
#include "qz-engine/tests/support/vendor_scene_audio_fakes.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/menus/vendor/salesman.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/vendor_animator_fakes.hpp"

namespace qz::engine::interact_render {
namespace {

// A trace's text without its wall-clock figures (the milliseconds since the
// Triangle press that each substate line gives), which no two runs share.
std::string vendor_trace_without_clock(const std::string& out) {
    return std::regex_replace(out, std::regex("[0-9]+ ms after"), "N ms after");
}

using gameplay::HandOff;
namespace gv = game::vendor;

// Item i costs 100 i bolts; even items sell ammunition at 2 bolts a unit (at
// most 40); every third item has demo scene i.
gv::VendorTables interact_test_tables() {
    gv::VendorTables t;
    for (int32_t i = 0; i < 37; ++i) {
        gv::ItemPriceRecord r;
        r.price = 100 * i;
        r.alt_price = 50 * i;
        if (i % 2 == 0) {
            r.ammo_unit_price = {2, 3, 0};
            r.max_ammo = 40;
        }
        t.prices.push_back(r);
        t.item_ticker_texts.push_back(30000 + i);
    }
    gv::VendorLayout layout;
    for (int32_t i = 0; i < 37; ++i) layout.demo_scenes[static_cast<size_t>(i)] = i % 3 == 0 ? i : -1;
    layout.talk_thresholds = {4, 4, 4, 4, 4, 4};
    t.layout = layout;
    t.classes = gv::new_vendor_class_cell();
    return t;
}

// The quick-select slots from bytes (empty after them).
game::StartState interact_test_game(std::initializer_list<uint8_t> slots, int32_t bolts = 1000) {
    game::StartState g;
    g.quick_select.fill(255);
    size_t k = 0;
    for (const uint8_t b : slots) g.quick_select[k++] = b;
    g.bolts = bolts;
    return g;
}

struct InteractRig {
    VendorInteract s;
    gameplay::Play play;
    gameplay::MenuMode menu;
    game::StartState game = interact_test_game({3, 6});
    std::string out, err;
    InteractSound sound;
    explicit InteractRig(bool tables = true) {
        s.set_up = true;
        if (tables) s.tables = interact_test_tables();
        play.game.tick.mobys.records.resize(4);
    }
    void run(uint64_t frame = 7) { vendor_interact_run(s, play, game, menu, frame, out, err, sound); }
};

TEST(InteractTrace, OnlyTheExactValueOneTurnsItOn) {
    const struct {
        std::optional<std::string_view> value;
        bool on;
    } cases[] = {{std::nullopt, false}, {"", false}, {"1", true}, {"true", false}, {"01", false}, {"1 ", false}};
    for (const auto& c : cases) EXPECT_EQ(interact_trace_on(c.value), c.on) << (c.value ? *c.value : "unset");
}

TEST(InteractHandOffs, EachKindIsPrintedInItsForm) {
    const struct {
        HandOff h;
        const char* text;
    } cases[] = {
        {{0, 3, 0, 0}, "OpenVendor { vendor: Some(3) }"},
        {{0, -1, 0, 0}, "OpenVendor { vendor: None }"},
        {{1, 5, 0, 0}, "Scene { scene: 5, npc: None }"},
        {{1, 5, 3, 0}, "Scene { scene: 5, npc: Some(2) }"},
        {{2, 9, 1, 0}, "Movie { movie: 9, npc: Some(0) }"},
        {{3, 0, 0, 0}, "ShipMenu"},
        {{4, 7, 12, 0}, "GoldUpgrade { offer: 12, item: 7 }"},
        {{9, 0, 0, 0}, "Unknown(9)"},
    };
    for (const auto& c : cases) EXPECT_EQ(hand_off_text(c.h), c.text);
}

// [Scene, OpenVendor, Movie, ShipMenu]: the scene and the movie stay in
// their order, the vendor opens (mode 5) and the ship menu is dropped; with
// no vendor tables the vendor hand-off is dropped and nothing opens.
TEST(InteractHandOffs, ScenesAndMoviesStayInOrderAndTheVendorOpens) {
    for (const bool tables : {true, false}) {
        InteractRig rig(tables);
        rig.play.hand_offs = {{1, 11, 0, 0}, {0, 2, 0, 0}, {2, 4, 3, 0}, {3, 0, 0, 0}};
        rig.run(7);
        EXPECT_EQ(rig.play.hand_offs, (std::vector<HandOff>{{1, 11, 0, 0}, {2, 4, 3, 0}})) << tables;
        EXPECT_EQ(rig.menu.mode, tables ? 5 : 0);
        EXPECT_EQ(rig.play.menu_mode_word, tables ? 5u : 0u);
        EXPECT_EQ(rig.s.menu.has_value(), tables);
        EXPECT_EQ(rig.s.vendor_moby, tables ? std::optional<uint64_t>(2) : std::nullopt);
        const std::string walk = "interact: frame 7: hand-off Scene { scene: 11, npc: None }\n"
                                 "interact: frame 7: hand-off OpenVendor { vendor: Some(2) }\n";
        const std::string rest = "interact: frame 7: hand-off Movie { movie: 4, npc: Some(2) }\n"
                                 "interact: frame 7: hand-off ShipMenu\n";
        EXPECT_EQ(rig.out, walk +
                               (tables ? "interact: frame 7: OpenVendorMenu: mode 5, 2 entries [weapon 3, weapon 6], "
                                         "selection 1\n"
                                       : "") +
                               rest);
    }
}

// The selection is half the entries and short menus scroll: 0 entries give
// selection 0 and offset 40, 1 entry 0 and 40, 2 entries 1 and 0, 3 entries
// 1 and 0. A vendor the game did not name opens the ammunition-only menu.
// The game's requests join the hand-offs after those already there, in
// their order: the vendor's use names its row (or none without the present
// word), the ship menu and the gold-upgrade offer go too; talk scenes and
// movies stay in the game's list for the cut-scene presentation.
TEST(InteractHandOffs, TheGameRequestsOfTheScreensBecomeHandOffs) {
    const struct {
        std::vector<game::MessageRequest> requests;
        std::vector<HandOff> hand_offs;
        std::vector<game::MessageRequest> left;
    } cases[] = {
        {{{0, 0, 1, 2}}, {{0, 2, 0, 0}}, {}},
        {{{0, 9, 0, 2}}, {{0, -1, 0, 0}}, {}},
        {{{0, 0, 1, 0}}, {{0, 0, 0, 0}}, {}},
        {{{1, 5, 1, 3}, {0, 0, 1, 1}, {2, 12, 1, 3}, {3, 7, 1, 1}, {4, 9, 1, 2}},
         {{0, 1, 0, 0}, {3, 0, 0, 0}, {4, 9, 2, 0}},
         {{1, 5, 1, 3}, {2, 12, 1, 3}}},
        {{{1, 5, 1, 3}}, {}, {{1, 5, 1, 3}}},
    };
    for (const auto& c : cases) {
        gameplay::Play play;
        play.hand_offs = {{1, 11, 0, 0}};
        play.game.game.message_requests = c.requests;
        take_game_hand_offs(play);
        std::vector<HandOff> want = {{1, 11, 0, 0}};
        want.insert(want.end(), c.hand_offs.begin(), c.hand_offs.end());
        EXPECT_EQ(play.hand_offs, want) << c.requests.size();
        EXPECT_EQ(play.game.game.message_requests, c.left) << c.requests.size();
    }
}

// The vendor terminal's use, as its class update posts it, opens the
// vendor on the terminal in the same run, the talk message left for the
// cut-scene presentation.
TEST(InteractHandOffs, TheTerminalsUseOpensTheVendorOnIt) {
    InteractRig rig;
    rig.play.game.game.message_requests = {{1, 5, 1, 1}, {0, 0, 1, 3}};
    rig.run(9);
    EXPECT_EQ(rig.out, "interact: frame 9: hand-off OpenVendor { vendor: Some(3) }\n"
                       "interact: frame 9: OpenVendorMenu: mode 5, 2 entries [weapon 3, weapon 6], selection 1\n");
    EXPECT_EQ(rig.s.vendor_moby, std::optional<uint64_t>(3));
    EXPECT_FALSE(rig.s.spawned);
    EXPECT_EQ(rig.menu.mode, 5);
    EXPECT_TRUE(rig.play.hand_offs.empty());
    EXPECT_EQ(rig.play.game.game.message_requests, (std::vector<game::MessageRequest>{{1, 5, 1, 1}}));
}

TEST(InteractOpening, SelectionAndScrollOfShortMenus) {
    const struct {
        std::initializer_list<uint8_t> slots;
        int32_t vendor;
        const char* entries;
        uint64_t selection;
        int32_t scroll;
    } cases[] = {
        {{}, 1, "0 entries []", 0, 40},
        {{5}, 1, "1 entries [weapon 5]", 0, 40},
        {{5, 0x40 | 6}, 1, "2 entries [weapon 5, ammo 6]", 1, 0},
        {{5, 7, 9}, 1, "3 entries [weapon 5, weapon 7, weapon 9]", 1, 0},
        {{5, 0x40 | 6}, -1, "1 entries [ammo 6]", 0, 40},
        {{5}, 0, "1 entries [weapon 5]", 0, 40},  // row 0 is a vendor
    };
    for (const auto& c : cases) {
        InteractRig rig;
        rig.game = interact_test_game(c.slots);
        rig.play.hand_offs = {{0, c.vendor, 0, 0}};
        rig.run(3);
        ASSERT_TRUE(rig.s.menu.has_value());
        EXPECT_EQ(rig.out, fmt::format("interact: frame 3: hand-off OpenVendor {{ vendor: {} }}\n"
                                       "interact: frame 3: OpenVendorMenu: mode 5, {}, selection {}\n",
                                       c.vendor < 0 ? "None" : fmt::format("Some({})", c.vendor), c.entries,
                                       c.selection));
        EXPECT_EQ(rig.s.menu->cursor, c.selection) << c.entries;
        EXPECT_EQ(rig.s.menu->scroll_offset, c.scroll) << c.entries;
        EXPECT_EQ(rig.s.spawned, c.vendor < 0);
        EXPECT_EQ(rig.s.vendor_moby, c.vendor < 0 ? std::nullopt : std::optional<uint64_t>(c.vendor));
    }
}

// A row past the moby table is no vendor moby (no manipulators are set), but
// the menu opens.
TEST(InteractOpening, AVendorRowPastTheTableOpensWithoutAMoby) {
    InteractRig rig;
    rig.play.game.game.class_map_c[kVendorMobyClass] = std::vector<uint8_t>(24, 1);
    rig.play.hand_offs = {{0, 4, 0, 0}};
    rig.run();
    EXPECT_EQ(rig.menu.mode, 5);
    EXPECT_FALSE(rig.s.vendor_moby.has_value());
    for (const game::MobyRecord& m : rig.play.game.tick.mobys.records) EXPECT_TRUE(m.manipulators.empty());
}

TEST(InteractGoldUpgrade, OpensTheDemoOrSaysThereIsNone) {
    const struct {
        int32_t item;
        bool opens;
        const char* line;
    } cases[] = {
        {6, true, "interact: frame 5: FUN_002aea70: the gold upgrade of item 6, demo scene unknown_1530[6] at moby 2\n"},
        // A negative item is item 0, whose demo scene is 0.
        {-4, true, "interact: frame 5: FUN_002aea70: the gold upgrade of item 0, demo scene unknown_1530[0] at moby 2\n"},
        {7, false, "interact: frame 5: gold upgrade of item 7: no demo scene\n"},
    };
    for (const auto& c : cases) {
        menu_render::take_travel_requests();
        InteractRig rig;
        rig.play.hand_offs = {{4, c.item, 2, 0}};
        // A stored snapshot of an earlier frame, its slots full, is replaced.
        rig.play.game.tick.frame = 40;
        game::HeroSnapshot old = game::hero_snapshot_build(rig.play.game.tick.hero);
        for (int k = 0; k < 4; ++k) game::hero_snapshot_add_override(old, scene_render::hero_state_override(7));
        rig.play.game.game.hero_snapshot_cache.emplace(39, old);
        rig.run(5);
        ASSERT_TRUE(rig.play.game.game.hero_snapshot_cache.has_value());
        if (c.opens) {
            game::HeroSnapshot want = game::hero_snapshot_build(rig.play.game.tick.hero);
            game::hero_snapshot_add_override(want, scene_render::hero_state_override(100));
            EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->first, 40u);
            EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->second, want);
        } else {
            EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->first, 39u) << "nothing opens, nothing parked";
        }
        const std::string walk = fmt::format("interact: frame 5: hand-off GoldUpgrade {{ offer: 2, item: {} }}\n", c.item);
        EXPECT_EQ(rig.out, c.opens ? walk + c.line : walk);
        EXPECT_EQ(rig.err, c.opens ? "" : c.line);
        EXPECT_EQ(rig.menu.mode, c.opens ? 5 : 0);
        EXPECT_EQ(rig.s.gold_upgrade, c.opens);
        const std::vector<menu_render::TravelRequest> queued = menu_render::take_travel_requests();
        if (c.opens) {
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].gold, 1);
            EXPECT_EQ(queued[0].value, std::max(c.item, 0));
            EXPECT_EQ(queued[0].moby, 2u);
            EXPECT_EQ(rig.s.menu->state, 3);
        } else {
            EXPECT_TRUE(queued.empty());
        }
    }
}

TEST(VendorArm, TheAngleFallsWithTheEntries) {
    const struct {
        uint64_t entries;
        float angle;
    } cases[] = {{0, 11655.0f}, {1, 9990.0f}, {3, 6660.0f}, {6, 1665.0f}, {7, 0.0f}, {8, 0.0f}, {40, 0.0f}};
    for (const auto& c : cases) EXPECT_EQ(vendor_arm_angle(c.entries), c.angle) << c.entries;
}

// The four arm manipulators go to the front with keys 0xFFFE0000 + 64 i and
// the angle +v, -v, +v, -v on joint slots 20..23; a second opening replaces
// them (one of each key), a slot past the map or marked 255 is skipped, the
// moby's other manipulators stay, and the key list is first made as long as
// the records.
TEST(VendorArm, ManipulatorsAreReplacedOnEachOpening) {
    game::MobyRecord moby;
    game::JointManipulator other;
    other.joint = 3;
    moby.manipulators = {other, other};
    moby.manipulator_keys = {0x00010020};  // one key short
    // Slots 24 and 25 name joints too, but only the four arm slots 20..23 get one.
    std::vector<uint8_t> map(26, 255);
    map[20] = 40;
    map[21] = 41;
    map[22] = 42;
    map[23] = 43;
    map[24] = 44;
    map[25] = 45;
    set_vendor_arm_manipulators(moby, map, true, 2);
    set_vendor_arm_manipulators(moby, map, true, 0);
    ASSERT_EQ(moby.manipulators.size(), 6u);
    EXPECT_EQ(moby.manipulator_keys,
              (std::vector<uint32_t>{0xFFFE00C0, 0xFFFE0080, 0xFFFE0040, 0xFFFE0000, 0x00010020, 0xFFFFFFFF}));
    const float signs[] = {-1, 1, -1, 1};  // slots 23, 22, 21, 20 from the front
    for (size_t k = 0; k < 4; ++k) {
        const game::JointManipulator& m = moby.manipulators[k];
        EXPECT_EQ(m.joint, 43 - k);
        EXPECT_EQ(m.offset[0].to_host(), signs[k] * 11655.0f) << k;
        EXPECT_EQ(m.rotation[3], formats::ps2::kOne);
        EXPECT_EQ(m.scale[0], formats::ps2::kOne);
    }
    EXPECT_EQ(moby.manipulators[4], other);
    // The whole record: identity rotation, unit scale, the angle and the joint.
    game::JointManipulator want;
    want.offset = {formats::Ps2Float::from_host(-11655.0f), formats::ps2::kZero, formats::ps2::kZero};
    want.joint = 43;
    EXPECT_EQ(moby.manipulators[0], want);

    // Slot 21 marked 255 and a map that ends before slot 23.
    std::vector<uint8_t> short_map(23, 255);
    short_map[20] = 50;
    short_map[22] = 52;
    set_vendor_arm_manipulators(moby, short_map, true, 7);
    EXPECT_EQ(moby.manipulator_keys,
              (std::vector<uint32_t>{0xFFFE0080, 0xFFFE0000, 0x00010020, 0xFFFFFFFF}));
    EXPECT_EQ(moby.manipulators[0].joint, 52);
    EXPECT_EQ(moby.manipulators[1].joint, 50);
    // Without `add` the arms are only taken away.
    set_vendor_arm_manipulators(moby, map, false, 0);
    EXPECT_EQ(moby.manipulator_keys, (std::vector<uint32_t>{0x00010020, 0xFFFFFFFF}));
    EXPECT_EQ(moby.manipulators.size(), 2u);
}

// Frame i steps 0.5 + i and stands at time 16 i + 8 (sixteenths of a frame),
// or at the given times.
formats::test::SequenceSpec interact_test_sequence(size_t frames, std::vector<uint16_t> times = {}) {
    formats::test::SequenceSpec s;
    for (size_t i = 0; i < frames; ++i) {
        formats::test::FrameSpec f;
        f.step = 0.5f + static_cast<float>(i);
        f.word4 = i < times.size() ? times[i] : static_cast<uint16_t>(16 * i + 8);
        f.quats = {{0, 0, 0, 0x7FFF}};
        s.frames.push_back(f);
    }
    return s;
}

// 16 zero offsets give one empty entry per sequence of the class up to 16;
// a sequence is read at its offset; a short header, an offset past the data
// and a file that is not WAD-packed fail.
TEST(VendorBin, TheSixteenOffsetsAndTheirFailures) {
    using Seqs = std::vector<std::optional<formats::test::SequenceSpec>>;
    const auto ok = [](const std::vector<uint8_t>& packed, uint64_t class_sequences) {
        auto r = read_vendor_bin(formats::Bytes(packed.data(), packed.size()), class_sequences);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
        return r.ok() ? *r : std::vector<std::optional<formats::MobySequence>>{};
    };
    EXPECT_EQ(ok(test_support::vendor_bin_bytes({}), 3).size(), 3u);
    EXPECT_EQ(ok(test_support::vendor_bin_bytes({}), 40).size(), 16u);
    EXPECT_EQ(ok(test_support::vendor_bin_bytes({}), 0).size(), 0u);
    const auto read = ok(test_support::vendor_bin_bytes(Seqs{std::nullopt, interact_test_sequence(3), std::nullopt,
                                                              interact_test_sequence(1)}),
                         2);
    ASSERT_EQ(read.size(), 3u);  // empty 0, sequence 1, sequence 3 (slot 2 is past the class's 2)
    EXPECT_FALSE(read[0].has_value());
    ASSERT_TRUE(read[1] && read[2]);
    EXPECT_EQ(read[1]->frames.size(), 3u);
    EXPECT_EQ(read[2]->frames.size(), 1u);
    const gv::VendorClassAnim anim = vendor_class_anim(read);
    ASSERT_EQ(anim.sequences.size(), 3u);
    EXPECT_EQ(anim.sequences[0], gv::VendorSequence{});
    EXPECT_EQ(anim.sequences[1].frames, 3u);
    EXPECT_EQ(anim.sequences[1].speed, 0.5f);
    EXPECT_EQ(anim.sequences[1].times, (std::vector<float>{8.0f, 24.0f, 40.0f}));

    const auto fails = [](const std::vector<uint8_t>& plain) {
        const std::vector<uint8_t> packed = formats::wad_pack(formats::Bytes(plain.data(), plain.size()));
        auto r = read_vendor_bin(formats::Bytes(packed.data(), packed.size()), 16);
        return r.ok() ? std::string("ok") : r.error().message();
    };
    EXPECT_EQ(fails(std::vector<uint8_t>(10, 0)), "vendor.bin header");
    EXPECT_EQ(fails(std::vector<uint8_t>(63, 0)), "vendor.bin header");
    std::vector<uint8_t> past(64, 0);
    past[8] = 0xF4;
    past[9] = 0x01;  // offset 0x1f4 in 64 bytes
    EXPECT_EQ(fails(past), "vendor.bin offset 1f4");
    std::vector<uint8_t> at_end(64, 0);
    at_end[0] = 64;  // offset at the very end: inside the data, but no room for a sequence header
    EXPECT_NE(fails(at_end).find("moby sequence header"), std::string::npos) << fails(at_end);
    const std::vector<uint8_t> plain = test_support::vendor_bin_plain({});
    EXPECT_FALSE(read_vendor_bin(formats::Bytes(plain.data(), plain.size()), 16).ok());
}

// The salesman measures his talk in sixteenths of a frame: vendor.bin's
// frames give him their time words (signed), not their steps, so a talking
// sequence whose frame stands at the threshold's time speaks its line there.
TEST(VendorBin, TheSalesmanTalksByTheFramesTimes) {
    using Seqs = std::vector<std::optional<formats::test::SequenceSpec>>;
    struct Case {
        std::vector<uint16_t> times;
        std::vector<float> read;
    };
    const Case cases[] = {
        {{0, 1600, 3200}, {0.0f, 1600.0f, 3200.0f}},
        {{0x7FFF, 0x8000, 0xFFF0}, {32767.0f, -32768.0f, -16.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> packed = test_support::vendor_bin_bytes(Seqs{interact_test_sequence(3, c.times)});
        auto r = read_vendor_bin(formats::Bytes(packed.data(), packed.size()), 1);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(vendor_class_anim(*r).sequences.at(0).times, c.read);
    }

    // Ten talking sequences of 3 frames at 0, 100 and 200 frames; the first
    // threshold (state 4, variant 0) is 100.
    Seqs seqs(10, interact_test_sequence(3, {0, 1600, 3200}));
    const std::vector<uint8_t> packed = test_support::vendor_bin_bytes(seqs);
    auto r = read_vendor_bin(formats::Bytes(packed.data(), packed.size()), 10);
    ASSERT_TRUE(r.ok());
    const gv::VendorClassAnim cls = vendor_class_anim(*r);
    game::test::RecordingVendorAnimator still;
    still.still = true;
    struct Step {
        uint8_t frame;
        bool spoken;
    };
    for (const Step st : {Step{0, false}, Step{1, true}}) {
        gv::SalesmanAnim s;
        s.state = 4;
        s.line = 10003;
        s.line_armed = 1;
        s.line_stage = 2;
        s.anim.sequence = s.anim.target_sequence = 4;
        s.anim.frame = s.anim.target_frame = st.frame;
        s.anim.rate = s.anim.speed = 1.0f;
        EXPECT_EQ(gv::salesman_position(s, cls), 100.0f * st.frame);
        const std::optional<int32_t> said = gv::salesman_step(s, cls, gv::kDefaultTalkThresholds, still);
        EXPECT_EQ(said, st.spoken ? std::optional<int32_t>(10003) : std::nullopt) << int(st.frame);
    }
}

// The class's sequences go with its animation, so the moby animation plays
// them: a sequence that is there runs to its end and reports it; an empty
// slot has none to play; a class without sequences has no pose at all.
TEST(VendorBin, TheClassAnimationCarriesTheSequencesTheAnimatorPlays) {
    using Seqs = std::vector<std::optional<formats::test::SequenceSpec>>;
    const std::vector<uint8_t> packed =
        test_support::vendor_bin_bytes(Seqs{std::nullopt, interact_test_sequence(3, {0, 16, 32})});
    auto r = read_vendor_bin(formats::Bytes(packed.data(), packed.size()), 2);
    ASSERT_TRUE(r.ok());
    const gv::VendorClassAnim cls = vendor_class_anim(*r);
    ASSERT_NE(cls.pose, nullptr);
    EXPECT_EQ(cls.pose->sequence(0), nullptr);
    ASSERT_NE(cls.pose->sequence(1), nullptr);
    EXPECT_EQ(cls.pose->sequence(1)->frame_count(), 3u);
    EXPECT_EQ(vendor_class_anim({}).pose, nullptr);

    const auto steps_to_end = [](const gv::VendorClassAnim& c) -> std::optional<int> {
        gv::VendorSequenceAnimator animator;
        gv::VendorAnimState state;
        animator.play(state, c, 1, 0, 0);
        for (int k = 1; k <= 200; ++k) {
            animator.advance(state, c);
            if (state.flags & gv::kVendorAnimEnded) return k;
        }
        return std::nullopt;
    };
    const std::optional<int> played = steps_to_end(cls);
    ASSERT_TRUE(played.has_value()) << "the sequence reports its end";
    EXPECT_GT(*played, 1) << "after its frames, not at once";
    gv::VendorClassAnim without = cls;
    without.pose.reset();
    EXPECT_NE(steps_to_end(without), played) << "without the sequences the animator cannot play them";
}

// Without the data files the set-up says why, keeps no tables, and every
// later vendor hand-off is dropped.
TEST(InteractSetup, MissingFilesLeaveNoVendor) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
        (std::string("interact_setup_empty_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root);
    VendorInteract s;
    std::string out, err;
    vendor_interact_setup(s, {root, 1, std::nullopt, std::nullopt}, "1", out, err);
    EXPECT_TRUE(s.set_up);
    EXPECT_TRUE(s.trace);
    EXPECT_FALSE(s.tables.has_value());
    EXPECT_EQ(out, "interact: vendor joint lists 0, popup joint lists 0\n");
    EXPECT_TRUE(err.starts_with("interact: no vendor (")) << err;
    EXPECT_NE(err.find("overlay.bin"), std::string::npos) << err;
    gameplay::Play play;
    gameplay::MenuMode menu;
    play.hand_offs = {{0, -1, 0, 0}};
    out.clear();
    vendor_interact_run(s, play, game::StartState{}, menu, 1, out, err);
    EXPECT_EQ(menu.mode, 0);
    EXPECT_TRUE(play.hand_offs.empty());
    std::filesystem::remove_all(root);
}

TEST(VendorSpin, StepsAHundredthAndWrapsAboveOne) {
    EXPECT_NEAR(vendor_spin_step(0.995f), 0.005f, 1e-6f);
    EXPECT_NEAR(vendor_spin_step(0.0f), 0.01f, 1e-9f);
    EXPECT_NEAR(vendor_spin_step(0.5f), 0.51f, 1e-6f);
    EXPECT_NEAR(vendor_spin_step(0.985f), 0.995f, 1e-6f);  // not above 1: kept
    EXPECT_NEAR(vendor_spin_step(1.0f), 0.01f, 1e-6f);
    // A step that lands on 1 exactly is not above it: kept at 1.
    for (uint32_t bits = 0x3F7D70A0u; bits < 0x3F7D7100u; ++bits) {
        const formats::Ps2Float s = formats::Ps2Float::from_bits(bits);
        if (formats::ps2_add(s, formats::ps2::kHundredth).to_host() != 1.0f) continue;
        EXPECT_EQ(vendor_spin_step(s.to_host()), 1.0f) << std::hex << bits;
        return;
    }
    ADD_FAILURE() << "no spin value steps onto 1";
}

// 3.5 units along the vendor's first matrix row, facing the vendor's way
// turned by pi and wrapped into -pi .. pi; non-finite values at their limits.
TEST(VendorReturn, ThePoseInFrontOfTheVendor) {
    const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
    const struct {
        std::array<float, 3> row0;
        std::array<float, 3> position;
        float yaw;
        std::array<float, 4> pose;
    } cases[] = {
        {{1, 0, 0}, {10, 20, 30}, 0.0f, {13.5f, 20, 30, 3.1415927f - 6.2831855f}},
        {{0, 1, 0}, {10, 20, 30}, -1.5707964f, {10, 23.5f, 30, -1.5707964f + 3.1415927f}},
        {{0, -1, 0}, {0, 0, 0}, -3.5f, {0, -3.5f, 0, -3.5f + 3.1415927f}},
        {{-1, 0, 0}, {0, 0, inf}, -7.0f, {-3.5f, 0, big, -7.0f + 3.1415927f + 6.2831855f}},
    };
    for (const auto& c : cases) {
        game::MobyRecord v;
        for (size_t k = 0; k < 3; ++k) v.matrix[k] = formats::Ps2Float::from_host(c.row0[k]);
        v.matrix[5] = formats::ps2::kOne;
        v.matrix[10] = formats::ps2::kOne;
        v.position = {formats::Ps2Float::from_host(c.position[0]), formats::Ps2Float::from_host(c.position[1]),
                      formats::Ps2Float::from_host(c.position[2]), formats::ps2::kZero};
        v.rotation.z = formats::Ps2Float::from_host(c.yaw);
        const std::array<formats::Ps2Float, 4> pose = vendor_return_pose(v);
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pose[k].to_host(), c.pose[k]) << c.yaw << " " << k;
    }
}

// A vendor spawned for the visit leaves the hero 6 units along its second
// row, a quarter turn less than its heading, wrapped into -pi .. pi.
TEST(VendorReturn, ThePoseBesideASpawnedVendor) {
    const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
    const struct {
        std::array<float, 3> row1;
        std::array<float, 3> position;
        float yaw;
        std::array<float, 4> pose;
    } cases[] = {
        {{0, 1, 0}, {10, 20, 30}, 0.0f, {10, 26, 30, -1.5707964f}},
        {{1, 0, 0}, {10, 20, 30}, 3.0f, {16, 20, 30, 3.0f - 1.5707964f}},
        {{0, -1, 0}, {0, 0, 0}, -2.0f, {0, -6, 0, -2.0f - 1.5707964f + 6.2831855f}},
        {{0, 0, 1}, {0, -inf, 0}, 6.0f, {0, -big, 6, 6.0f - 1.5707964f - 6.2831855f}},
    };
    for (const auto& c : cases) {
        game::MobyRecord v;
        v.matrix[0] = formats::ps2::kOne;
        for (size_t k = 0; k < 3; ++k) v.matrix[4 + k] = formats::Ps2Float::from_host(c.row1[k]);
        v.matrix[10] = formats::ps2::kOne;
        v.position = {formats::Ps2Float::from_host(c.position[0]), formats::Ps2Float::from_host(c.position[1]),
                      formats::Ps2Float::from_host(c.position[2]), formats::ps2::kZero};
        v.rotation.z = formats::Ps2Float::from_host(c.yaw);
        const std::array<formats::Ps2Float, 4> pose = spawned_vendor_return_pose(v);
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pose[k].to_host(), c.pose[k]) << c.yaw << " " << k;
    }
}

TEST(VendorPurchase, TheLineNamesWeaponOrAmmo) {
    game::StartState g = interact_test_game({4, 0x40 | 6}, 700);
    g.ammo[6] = 25;
    gv::VendorFrameOut weapon;
    weapon.purchase_kind = gv::kPurchaseWeapon;
    weapon.purchase_item = 4;
    weapon.purchase_bolts = 400;
    weapon.purchase_units = 1;
    EXPECT_EQ(vendor_purchase_line(9, weapon, g),
              "interact: frame 9: purchase item 4 (weapon) for 400 bolts, 1 unit(s): bolts 1100 → 700, owned 0, "
              "quick select 0\n");
    gv::VendorFrameOut ammo = weapon;
    ammo.purchase_kind = gv::kPurchaseAmmo;
    ammo.purchase_item = 6;
    ammo.purchase_bolts = 30;
    ammo.purchase_units = 15;
    EXPECT_EQ(vendor_purchase_line(9, ammo, g),
              "interact: frame 9: purchase item 6 (ammo) for 30 bolts, 15 unit(s): bolts 730 → 700, owned 25, "
              "quick select 1\n");
    ammo.purchase_item = 8;
    EXPECT_EQ(vendor_purchase_line(9, ammo, g),
              "interact: frame 9: purchase item 8 (ammo) for 30 bolts, 15 unit(s): bolts 730 → 700, owned 0, "
              "quick select -1\n");
    gv::VendorFrameOut none;
    EXPECT_EQ(vendor_purchase_line(9, none, g), std::nullopt);
}

// The vendor screen's rig: the interaction's rig and what the run reads.
struct FrameRig : InteractRig {
    game::ProgressItemTables items;
    game::HudData texts = game::test::menu_fixture_data({game::test::menu_message(20319, "THANKS")});
    game::test::RecordingVendorAnimator animator;
    bool demo_ended = false;
    uint32_t demo_asks = 0;
    gameplay::HudFeed* feed = nullptr;
    game::MenuDrawList* layers = nullptr;
    HeroStatus status;  // the hero's item requests the next tick reads
    // One folder a rig, removed with it: the tests run side by side in their
    // own processes (and two runs of the tests at once), and a test may hold
    // two rigs.
    static inline uint32_t rigs_made = 0;
    std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        fmt::format("interact_frame_root_{}_{}_{}", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    ::getpid(), rigs_made++);
    FrameRig() {
        s.seed = 12345;
        std::filesystem::create_directories(root / "global/vendor_audio");
    }
    ~FrameRig() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    FrameRig(const FrameRig&) = delete;
    FrameRig& operator=(const FrameRig&) = delete;
    void frame(uint64_t f, uint32_t pressed = 0, uint32_t held = 0) {
        play.game.tick.pad.pressed = pressed;
        play.game.tick.pad.buttons = held | pressed;
        VendorFrameInputs in{game, items, texts, root, animator, [this] {
                                 ++demo_asks;
                                 return std::exchange(demo_ended, false);
                             }, sound, feed, layers, &status};
        if (menu.mode == 5) vendor_frame_run(s, play, menu, f, in, out, err);
        else run(f);
    }
};

constexpr uint32_t kFrameTestCross = 0x40, kFrameTestTriangle = 0x10, kFrameTestRight = 0x2000;

struct VisitRun {
    std::vector<uint64_t> digests;
    std::string out, err;
    std::vector<menu_render::TravelRequest> queued;
    uint32_t demo_asks = 0;
    std::vector<gameplay::SoundRequest> sounds;  // the vendor's sounds as played
    int32_t game_state_bolts = 0;                 // the game state's own count at the end
};

// Open at 0 with weapons 3 and 6 on offer, Right at 70 and 90, Cross at 110
// (the popup) and 130 (buy), Triangle at 200 (leave): the weapon bought is
// demonstrated, and the demo's end at 300 closes the screen; 400 frames.
VisitRun vendor_visit_run(bool trace, bool audio = false) {
    menu_render::take_travel_requests();
    FrameRig rig;
    gameplay::AudioState audio_state;
    gameplay::RecordingSoundStarts starts;
    if (audio) rig.sound = {&audio_state, &starts, nullptr};
    rig.s.trace = trace;
    rig.game = interact_test_game({3, 6}, 5000);
    VisitRun run;
    for (uint64_t f = 0; f < 400; ++f) {
        if (f == 0) rig.play.hand_offs.push_back({0, 1, 0, 0});
        uint32_t pressed = 0;
        if (f == 70 || f == 90) pressed = kFrameTestRight;
        if (f == 110 || f == 130) pressed = kFrameTestCross;
        if (f == 200) pressed = kFrameTestTriangle;
        if (f == 300) rig.demo_ended = true;
        rig.frame(f, pressed);
        game::Digest d;
        d.add(rig.menu.mode, rig.menu.tick_request, rig.play.menu_mode_word, rig.s.opened, rig.s.substate.value_or(9),
              rig.s.spin, rig.s.hand_request.value_or(-9),
              std::array<int32_t, 4>{rig.status.hand_item, rig.status.words[0], rig.status.words[1],
                                     rig.status.words[2]},
              rig.game.bolts, rig.game.ammo,
              rig.out.size());
        if (rig.s.menu) gv::digest_fields(d, *rig.s.menu);
        run.digests.push_back(d.finish());
    }
    run.out = rig.out;
    run.err = rig.err;
    run.demo_asks = rig.demo_asks;
    run.queued = menu_render::take_travel_requests();
    run.sounds = starts.requests();
    run.game_state_bolts = rig.play.game.game.bolts;
    return run;
}

const game::test::GoldenDigests kVendorVisitGoldens[] = {
    {"VendorVisit.OpenBrowseBuyLeave", 400, 0x350065f062ad48aa,
     {0x5b8bc283a9af0156, 0x04eab9dfe39a59b3, 0x7b4569b08c4083d1, 0xb7f824fdb90eb40a, 0x8c8795189377c4fd,
      0xa04d1f30521754ef, 0xa04d1f30521754ef, 0xa04d1f30521754ef}},
};

TEST(VendorVisit, OpenBrowseBuyLeaveIsRepeatableAndPinned) {
    const VisitRun a = vendor_visit_run(false), b = vendor_visit_run(false);
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(game::test::matches_golden(kVendorVisitGoldens, "VendorVisit.OpenBrowseBuyLeave", a.digests));
    EXPECT_EQ(a.out,
              "interact: frame 0: hand-off OpenVendor { vendor: Some(1) }\n"
              "interact: frame 0: OpenVendorMenu: mode 5, 2 entries [weapon 3, weapon 6], selection 1\n"
              "interact: frame 132: purchase item 6 (weapon) for 600 bolts, 1 unit(s): bolts 5000 → 4400, owned 1, "
              "quick select 1\n"
              "interact: frame 247: VendorStartWeaponDemo: item 6 scene unknown_1530[6], stream 10036\n"
              "interact: frame 300: VendorExit: mode 0 (bolts 4400, ammo [0, 0, 0, 0, 0, 0, 0, 0, 0, 0])\n");
    EXPECT_EQ(a.err, "");
    // The game state pays too: each tick's exchange copies its count back
    // over the start state's, and the screen lets ticks run.
    EXPECT_EQ(a.game_state_bolts, 4400);
    // The demo scene in the vendor moby's frame; the demo-ended mark is read
    // only while the demo runs (frames 247 to 300).
    EXPECT_EQ(a.queued, (std::vector<menu_render::TravelRequest>{{2, 0, 6, 1}}));
    EXPECT_EQ(a.demo_asks, 54u);
}

// The vendor's sounds of the visit are the vendor moby's: its opening sound
// 3, then every list the trace prints, in order, each from the vendor's row
// at the tick; the digests do not move with the sound side.
TEST(VendorVisit, TheScreensSoundsAreTheVendorsInOrder) {
    const VisitRun heard = vendor_visit_run(true, true), quiet = vendor_visit_run(true, false);
    EXPECT_EQ(heard.digests, quiet.digests);
    EXPECT_EQ(vendor_trace_without_clock(heard.out), vendor_trace_without_clock(quiet.out));
    EXPECT_TRUE(quiet.sounds.empty());
    std::vector<int32_t> printed = {3};
    for (size_t at = heard.out.find(": vendor sounds ["); at != std::string::npos;
         at = heard.out.find(": vendor sounds [", at + 1)) {
        const size_t from = at + 17, to = heard.out.find(']', from);
        std::string list = heard.out.substr(from, to - from);
        for (size_t p = 0; p < list.size();) {
            const size_t comma = list.find(',', p);
            printed.push_back(std::stoi(list.substr(p, comma - p)));
            p = comma == std::string::npos ? list.size() : comma + 2;
        }
    }
    ASSERT_GE(printed.size(), 3u) << heard.out;
    std::vector<int32_t> played;
    for (const gameplay::SoundRequest& r : heard.sounds) {
        played.push_back(r.sound);
        EXPECT_EQ(r.owner, 1u);
        EXPECT_EQ(r.variant, 0);
    }
    EXPECT_EQ(played, printed);
}

// With the trace on, the substate changes, the exit and the vendor's sounds
// are printed too; the lines of the trace-off run stay, in their order.
TEST(VendorVisit, TheTraceAddsSubstatesAndSounds) {
    const VisitRun off = vendor_visit_run(false), on = vendor_visit_run(true);
    std::string kept;
    size_t substates = 0, sounds = 0;
    for (size_t at = 0; at < on.out.size();) {
        const size_t end = on.out.find('\n', at) + 1;
        const std::string line = on.out.substr(at, end - at);
        if (line.find(": vendor substate ") != std::string::npos) ++substates;
        else if (line.find(": vendor sounds ") != std::string::npos) ++sounds;
        else kept += line;
        at = end;
    }
    EXPECT_EQ(kept, off.out);
    EXPECT_GE(substates, 4u);  // opening, active, closing, demo and the exit
    EXPECT_GE(sounds, 1u);
    EXPECT_NE(on.out.find("interact: frame 1: vendor substate 0 (t 0, fade 1.00, pre-fade 0, world true, exit false) "), std::string::npos) << on.out;
    EXPECT_NE(on.out.find("interact: frame 300: vendor substate 3 (t "), std::string::npos) << on.out;
    EXPECT_NE(on.out.find("exit true) "), std::string::npos) << on.out;
    EXPECT_NE(on.out.find("interact: frame 44: vendor substate 1 (t 0, fade 0.00, pre-fade 0, world false, exit false) "),
              std::string::npos)
        << on.out;
    // Leaving (substate 2) lets the world run again.
    const size_t leaving = on.out.find(": vendor substate 2 (t 0, ");
    ASSERT_NE(leaving, std::string::npos) << on.out;
    EXPECT_NE(on.out.substr(leaving, on.out.find('\n', leaving) - leaving).find("pre-fade 0, world true, exit false) "),
              std::string::npos)
        << on.out;
}

TEST(VendorSalesman, TheLineFileOfEachId) {
    EXPECT_EQ(salesman_line_path(9999), std::nullopt);
    EXPECT_EQ(salesman_line_path(10000), std::filesystem::path("global/vendor_audio/000.bin"));
    EXPECT_EQ(salesman_line_path(10036), std::filesystem::path("global/vendor_audio/036.bin"));
    EXPECT_EQ(salesman_line_path(11234), std::filesystem::path("global/vendor_audio/1234.bin"));
}


// A menu about to demonstrate item `item`: closing, 40 frames in.
void frame_test_closing(FrameRig& rig, int32_t item) {
    gv::VendorFrameOut opening;
    rig.s.menu = gv::vendor_menu_open(interact_test_tables(), rig.game, 0, opening);
    rig.s.menu->state = 2;
    rig.s.menu->state_frames = 40;
    rig.s.menu->bought_weapon = item;
    rig.s.menu->start_delay = 0;
    rig.s.opened = 1;
    rig.menu.mode = 5;
}

// Item 24's demo hands over no item (0); without a vendor moby the demo
// cannot be placed: the screen leaves at once with vendor sound 6.
TEST(VendorDemo, ItemTwentyFourAndTheMissingVendor) {
    const struct {
        int32_t item;
        std::optional<uint64_t> vendor;
        int32_t hand;
        bool leaves;
    } cases[] = {{24, 1, 0, false}, {6, 1, 6, false}, {6, std::nullopt, 6, true}};
    for (const auto& c : cases) {
        menu_render::take_travel_requests();
        FrameRig rig;
        rig.s.trace = true;
        frame_test_closing(rig, c.item);
        rig.s.vendor_moby = c.vendor;
        rig.status.hand_item = 99;
        rig.frame(10);
        EXPECT_NE(rig.out.find(fmt::format("interact: frame 10: VendorStartWeaponDemo: item {} scene unknown_1530[{}], "
                                           "stream 10036\n",
                                           c.item, c.item)),
                  std::string::npos)
            << rig.out;
        EXPECT_EQ(rig.out.find("VendorExit") != std::string::npos, c.leaves) << rig.out;
        EXPECT_EQ(rig.out.find("interact: frame 10: vendor sounds [6]\n") != std::string::npos, c.leaves) << rig.out;
        EXPECT_EQ(rig.menu.mode, c.leaves ? 0 : 5);
        EXPECT_EQ(menu_render::take_travel_requests().size(), c.vendor ? 1u : 0u);
        if (!c.leaves) {
            EXPECT_EQ(rig.status.hand_item, 99);  // handed over in the next run
            rig.frame(11);
            EXPECT_EQ(rig.status.hand_item, c.hand);
            EXPECT_EQ(rig.menu.tick_request, 0);  // no game tick behind the demo's screen
        }
    }
}

// The salesman speaks with his animations present: a line whose file is
// missing says so on standard error (trace or not) and the screen goes on; a
// line whose file is there is printed with its file number under the trace.
TEST(VendorSalesman, LinesAreReadFromTheirFiles) {
    const auto fresh_root = [](FrameRig& rig) {
        std::filesystem::remove_all(rig.root);
        std::filesystem::create_directories(rig.root / "global/vendor_audio");
    };
    const auto run = [](FrameRig& rig, bool trace) {
        rig.s.trace = trace;
        rig.s.tables->classes->salesman = gv::VendorClassAnim{};
        for (uint32_t k = 0; k < 10; ++k) rig.s.tables->classes->salesman->sequences.push_back({4, 1.0f, {0, 32, 64, 96}});
        rig.game = interact_test_game({3, 6}, 5000);
        for (uint64_t f = 0; f < 300; ++f) {
            if (f == 0) rig.play.hand_offs.push_back({0, 1, 0, 0});
            rig.frame(f, f == 250 ? kFrameTestTriangle : 0);
        }
    };
    FrameRig missing;
    fresh_root(missing);
    run(missing, true);
    const std::string head = "interact: salesman line ";
    const size_t at = missing.err.find(head);
    ASSERT_NE(at, std::string::npos) << missing.out << missing.err;
    EXPECT_EQ(missing.out.find(": salesman line "), std::string::npos) << missing.out;
    const uint32_t line = static_cast<uint32_t>(std::stoul(missing.err.substr(at + head.size())));
    ASSERT_GE(line, 10000u);
    EXPECT_NE(missing.err.find(fmt::format("{}{}: reading ", head, line)), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find(fmt::format("global/vendor_audio/{:03}.bin", line - 10000)), std::string::npos)
        << missing.err;
    EXPECT_NE(missing.out.find("VendorExit"), std::string::npos) << "the screen goes on";

    for (const bool trace : {true, false}) {
        FrameRig found;
        fresh_root(found);
        std::ofstream(found.root / *salesman_line_path(line), std::ios::binary) << "pcm";
        run(found, trace);
        EXPECT_EQ(found.err.find(fmt::format("{}{}:", head, line)), std::string::npos) << found.err;
        const std::string said = fmt::format(": salesman line {} (vendor_audio {:03})\n", line, line - 10000);
        EXPECT_EQ(found.out.find(said) != std::string::npos, trace) << found.out;
    }
}

// A salesman line read from its file is started on the scene voice (the
// file's bytes, trace or not); a missing file or no audio state starts
// nothing.
TEST(VendorSalesman, TheLineIsStartedOnTheSceneVoice) {
    const struct {
        bool file, audio, trace;
        size_t started;
    } cases[] = {{true, true, false, 1}, {true, true, true, 1}, {false, true, true, 0}, {true, false, true, 0}};
    for (const auto& c : cases) {
        FrameRig rig;
        std::filesystem::remove_all(rig.root);
        std::filesystem::create_directories(rig.root / "global/vendor_audio");
        gameplay::AudioState audio;
        RecordingSceneAudio voice;
        rig.sound = {c.audio ? &audio : nullptr, nullptr, &voice};
        rig.s.trace = c.trace;
        rig.s.tables->classes->salesman = gv::VendorClassAnim{};
        for (uint32_t k = 0; k < 10; ++k) rig.s.tables->classes->salesman->sequences.push_back({4, 1.0f, {0, 32, 64, 96}});
        rig.game = interact_test_game({3, 6}, 5000);
        // The first line the screen asks for, found by a run without files.
        uint32_t line = 0;
        {
            FrameRig probe;
            probe.s.tables->classes->salesman = rig.s.tables->classes->salesman;
            probe.game = rig.game;
            for (uint64_t f = 0; f < 300 && probe.err.empty(); ++f) {
                if (f == 0) probe.play.hand_offs.push_back({0, 1, 0, 0});
                probe.frame(f);
            }
            const size_t at = probe.err.find("interact: salesman line ");
            ASSERT_NE(at, std::string::npos) << probe.err;
            line = static_cast<uint32_t>(std::stoul(probe.err.substr(at + 24)));
        }
        if (c.file) std::ofstream(rig.root / *salesman_line_path(line), std::ios::binary) << "pcm";
        for (uint64_t f = 0; f < 300 && voice.commands.empty(); ++f) {
            if (f == 0) rig.play.hand_offs.push_back({0, 1, 0, 0});
            rig.frame(f);
        }
        ASSERT_EQ(voice.commands.size(), c.started) << c.file << c.audio << c.trace;
        if (c.started == 0) continue;
        EXPECT_EQ(voice.commands[0].kind, game::kSceneSpeech);
        ASSERT_NE(voice.commands[0].payload, nullptr);
        EXPECT_EQ(*voice.commands[0].payload, (std::vector<uint8_t>{'p', 'c', 'm'}));
        EXPECT_EQ(voice.ended, 1u) << "the opening ended the scene's audio";
    }
}

// The demo's end closes the screen and stops the salesman's line; a screen
// left by the player does not stop it.
TEST(VendorDemo, TheDemosEndStopsTheSalesman) {
    for (const bool demo : {true, false}) {
        FrameRig rig;
        gameplay::AudioState audio;
        RecordingSceneAudio voice;
        rig.sound = {&audio, nullptr, &voice};
        frame_test_closing(rig, demo ? 6 : -1);
        rig.s.vendor_moby = 1;
        rig.frame(10);
        EXPECT_EQ(rig.out.find("VendorStartWeaponDemo") != std::string::npos, demo) << rig.out;
        rig.demo_ended = demo;
        for (uint64_t f = 11; f < 100 && rig.menu.mode == 5; ++f) rig.frame(f);
        ASSERT_EQ(rig.menu.mode, 0) << rig.out;
        const std::vector<game::SceneEvent> stop = {{game::kSceneStopSpeech, 0, nullptr}};
        EXPECT_EQ(voice.commands, demo ? stop : std::vector<game::SceneEvent>{}) << demo;
    }
}

// Without a vendor moby the screen's sounds are printed but none is played
// from any moby (the demo that cannot be placed leaves with sound 6).
TEST(VendorSounds, NoVendorMobyPlaysNone) {
    FrameRig rig;
    rig.s.trace = true;
    gameplay::AudioState audio;
    gameplay::RecordingSoundStarts starts;
    rig.sound = {&audio, &starts, nullptr};
    frame_test_closing(rig, 6);
    rig.s.vendor_moby.reset();
    rig.frame(10);
    EXPECT_NE(rig.out.find("interact: frame 10: vendor sounds [6]\n"), std::string::npos) << rig.out;
    EXPECT_TRUE(starts.starts.empty());
}

// The substate line counts the milliseconds since the menu opened (0 for a
// menu without an opening time, as the gold upgrade's).
TEST(VendorTrace, TheTimeSinceTheOpening) {
    for (const bool timed : {true, false}) {
        FrameRig rig;
        rig.s.trace = true;
        frame_test_closing(rig, 4);
        if (timed) rig.s.opened_at = std::chrono::steady_clock::now() - std::chrono::seconds(5);
        rig.frame(3);
        const size_t at = rig.out.find(") ");
        ASSERT_NE(at, std::string::npos) << rig.out;
        const long long ms = std::stoll(rig.out.substr(at + 2));
        if (timed) EXPECT_GE(ms, 5000) << rig.out;
        else EXPECT_EQ(ms, 0) << rig.out;
    }
}

// A vendor spawned for a hand-off that named none stands in the first free
// slot while the screen is open and goes when it closes (removed, free two
// ticks on); the hero is let go where he stands, with no pose, and the pose
// is asked for. Without the class's spawn template nothing is spawned and
// the hero is let go alike, with nothing asked.
TEST(VendorSpawned, TheSpawnedVendorGoesWhenTheScreenCloses) {
    for (const bool spawnable : {true, false}) {
        FrameRig rig;
        auto templates = std::make_shared<game::ClassTemplateTable>();
        if (spawnable) (*templates)[kVendorMobyClass] = game::ClassTemplate{kVendorMobyClass, {}, nullptr};
        rig.play.class_templates = templates;
        rig.play.game.tick.mobys.first_dynamic = 2;
        for (uint64_t k = 0; k < 2; ++k) rig.play.game.tick.mobys[k].state = 1;
        rig.play.game.tick.frame = 40;
        rig.game.owned_items[4] = 1;  // its ammunition is on offer
        rig.play.hand_offs.push_back({0, -1, 0, 0});
        uint64_t f = 0;
        rig.frame(f++);
        ASSERT_EQ(rig.menu.mode, 5) << rig.out;
        EXPECT_EQ(rig.s.vendor_moby, spawnable ? std::optional<uint64_t>(2) : std::nullopt);
        EXPECT_EQ(rig.play.game.tick.mobys[2].state, spawnable ? 3 : 255);
        for (; f < 300 && rig.menu.mode == 5; ++f) rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
        ASSERT_EQ(rig.menu.mode, 0) << rig.out;
        EXPECT_EQ(rig.play.game.tick.mobys[2].state, spawnable ? 254 : 255) << spawnable;
        if (spawnable) {
            EXPECT_EQ(rig.play.game.tick.mobys[2].free_since, 42u);
        }
        // The spawned vendor's going asks for the hero's pose once.
        ASSERT_EQ(rig.play.pose_requests.size(), spawnable ? 1u : 0u) << spawnable;
        if (spawnable) {
            std::array<uint8_t, 48> kind6{};
            kind6[0] = 6;
            EXPECT_EQ(rig.play.pose_requests[0], kind6);
        }
        EXPECT_FALSE(rig.s.spawned);
        EXPECT_EQ(rig.play.menu_mode_word, 0u);
        EXPECT_FALSE(rig.s.saved_camera.has_value());
        ASSERT_TRUE(rig.play.game.game.hero_snapshot_cache.has_value());
        EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->first, 40u);
        game::HeroSnapshot want = game::hero_snapshot_build(rig.play.game.tick.hero);
        game::hero_snapshot_add_override(want, scene_render::hero_state_override(0));
        EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->second, want) << spawnable;
    }
}

// A visit to a vendor spawned for a hand-off that names none, with the
// vendor machine's class (a spawn template, five sequences of eight frames)
// and the sound side: the hand-off at 0, Right at 70, Triangle at 150 to
// leave; 300 frames, each digest over the moby table (the vendor's slot,
// place and animation), the animation list, the sounds played and the
// screen's state.
struct SpawnRun {
    std::vector<uint64_t> digests;
    std::string out;
    std::vector<gameplay::SoundRequest> sounds;
};

// The vendor machine's class: five sequences of eight frames, each frame a
// step of 0.25.
std::shared_ptr<formats::MobyBindPose> frame_test_vendor_class() {
    auto pose = std::make_shared<formats::MobyBindPose>();
    for (uint8_t k = 0; k < 5; ++k) {
        formats::MobySequence seq;
        seq.header[16] = 8;
        seq.header[17] = uint8_t(0x10 + k);
        for (size_t f = 0; f < 8; ++f) {
            formats::MobyFrame frame;
            const uint32_t bits = formats::Ps2Float::from_host(0.25f).bits;
            for (size_t b = 0; b < 4; ++b) frame.header[b] = uint8_t(bits >> (8 * b));
            seq.frames.push_back(frame);
        }
        pose->sequences.push_back(seq);
    }
    return pose;
}

SpawnRun vendor_spawn_run() {
    FrameRig rig;
    gameplay::AudioState audio;
    gameplay::RecordingSoundStarts starts;
    rig.sound = {&audio, &starts, nullptr};
    auto pose = frame_test_vendor_class();
    auto templates = std::make_shared<game::ClassTemplateTable>();
    (*templates)[kVendorMobyClass] = game::ClassTemplate{kVendorMobyClass, {}, pose};
    rig.play.class_templates = templates;
    rig.play.game.tick.mobys.first_dynamic = 2;
    for (uint64_t k = 0; k < 2; ++k) rig.play.game.tick.mobys[k].state = 1;
    game::CameraOutput& cam = rig.play.game.tick.camera.view;
    const auto v = [](float x, float y, float z) {
        return formats::Ps2Vec{formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y),
                               formats::Ps2Float::from_host(z), formats::ps2::kZero};
    };
    cam.eye = {formats::Ps2Float::from_host(10.0f), formats::Ps2Float::from_host(20.0f),
               formats::Ps2Float::from_host(30.0f)};
    cam.rows = {v(0.6f, 0.8f, 0.0f), v(-0.8f, 0.6f, 0.0f), v(0.0f, 0.0f, 1.0f)};
    rig.game.owned_items[4] = 1;
    rig.game.owned_items[6] = 1;
    rig.play.game.tick.frame = 40;
    SpawnRun run;
    for (uint64_t f = 0; f < 300; ++f) {
        if (f == 0) rig.play.hand_offs.push_back({0, -1, 0, 0});
        uint32_t pressed = 0;
        if (f == 70) pressed = kFrameTestRight;
        if (f == 150) pressed = kFrameTestTriangle;
        rig.frame(f, pressed);
        game::Digest d;
        d.add(rig.menu.mode, rig.menu.tick_request, rig.s.opened, rig.s.vendor_moby.value_or(99),
              rig.s.saved_camera.has_value(), rig.play.game.game.class_anim_slots.size(), starts.requests().size(),
              rig.play.game.game.hero_snapshot_cache.has_value());
        game::digest_fields(d, rig.play.game.tick.mobys);
        run.digests.push_back(d.finish());
    }
    run.out = rig.out;
    run.sounds = starts.requests();
    return run;
}

const game::test::GoldenDigests kVendorSpawnGoldens[] = {
    {"VendorSpawned.AVisit", 300, 0xb9254f8bc551a7c1,
     {0xcfc6ef91a05b693c, 0xe71d45031f423cf3, 0xe71d45031f423cf3, 0xf96f19e3a5f1d988, 0xf96f19e3a5f1d988,
      0xf96f19e3a5f1d988}},
};

TEST(VendorSpawned, AVisitIsRepeatableAndPinned) {
    const SpawnRun a = vendor_spawn_run(), b = vendor_spawn_run();
    EXPECT_TRUE(game::test::same_digests(a.digests, b.digests));
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(game::test::matches_golden(kVendorSpawnGoldens, "VendorSpawned.AVisit", a.digests));
    ASSERT_FALSE(a.sounds.empty());
    EXPECT_EQ(a.sounds[0].sound, 3) << "the opening sound";
    for (const gameplay::SoundRequest& r : a.sounds) EXPECT_EQ(r.owner, 2u) << "from the spawned vendor";
    EXPECT_NE(a.out.find("interact: frame 0: hand-off OpenVendor { vendor: None }\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("VendorExit"), std::string::npos) << a.out;
    EXPECT_GT(game::test::distinct_digests(a.digests), 3u);
}

// Without an open menu the screen gives the game back at once.
// Leaving the vendor hands the hero back in front of it, out of the
// cut-scene state: a fresh snapshot with the pose stamped with the tick.
TEST(VendorReturn, LeavingPutsTheHeroInFrontOfTheVendor) {
    FrameRig rig;
    rig.play.game.tick.frame = 50;
    rig.play.game.tick.mobys.records[1].matrix[0] = formats::ps2::kOne;
    rig.play.game.tick.mobys.records[1].position.x = formats::Ps2Float::from_host(4.0f);
    rig.play.hand_offs.push_back({0, 1, 0, 0});
    uint64_t f = 0;
    rig.frame(f++);
    for (; f < 300 && rig.menu.mode == 5; ++f) rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
    ASSERT_EQ(rig.menu.mode, 0) << rig.out;
    ASSERT_TRUE(rig.play.game.game.hero_snapshot_cache.has_value());
    EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->first, 50u);
    game::HeroSnapshot want = game::hero_snapshot_build(rig.play.game.tick.hero);
    menu_render::freeze_pose_override(want, vendor_return_pose(rig.play.game.tick.mobys[1]));
    EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->second, want);
    EXPECT_EQ(want.pose_position[0].to_host(), 7.5f);
}

// While the screen is open the HUD's banner is hidden and its bolt meter
// held open, every run; the run that closes the screen lets the meter go.
TEST(VendorHud, TheBoltMeterIsHeldWhileTheScreenIsOpen) {
    FrameRig rig;
    gameplay::HudFeed feed;
    feed.show_flag = 1;
    rig.feed = &feed;
    rig.play.hand_offs.push_back({0, 1, 0, 0});
    rig.frame(0);
    ASSERT_EQ(rig.menu.mode, 5) << rig.out;
    EXPECT_EQ(feed.show_flag, 1) << "the opening is the interaction's";
    EXPECT_EQ(feed.second_flag, 0);
    uint64_t f = 1;
    for (; f < 300 && rig.menu.mode == 5; ++f) {
        feed.show_flag = 1;
        rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
        EXPECT_EQ(feed.show_flag, 0) << f;
        if (rig.menu.mode == 5) {
            ASSERT_EQ(feed.second_flag, 1) << f;
        }
    }
    ASSERT_EQ(rig.menu.mode, 0) << rig.out;
    EXPECT_GT(f, 101u);
    EXPECT_EQ(feed.second_flag, 0);
    EXPECT_NE(rig.out.find("VendorExit"), std::string::npos) << rig.out;
}

// The screen's fade darkens the game: black of fade x 128, truncated, and
// nothing once the fade is out (or not a number).
TEST(VendorFade, TheDarkeningOfEachFade) {
    const struct {
        float fade;
        std::optional<uint32_t> alpha;
    } cases[] = {
        {1.0f, 128u}, {0.66f, 84u}, {0.32f, 40u}, {0.005f, 0u}, {0.0f, std::nullopt},
        {-0.34f, std::nullopt}, {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<game::menus::menu_draw::Dim> dim = vendor_fade_dim(c.fade);
        EXPECT_EQ(dim ? std::optional<uint32_t>(dim->alpha) : std::nullopt, c.alpha) << c.fade;
    }
}

// A vendor opening from black: every run while the menu waits to start is
// black, the three steps of its fade lighten it, then the game shows; each
// run's layers hold one darkening at most.
TEST(VendorFade, TheScreenOpensOutOfBlack) {
    FrameRig rig;
    game::MenuDrawList layers;
    rig.layers = &layers;
    rig.play.hand_offs.push_back({0, 1, 0, 0});
    rig.frame(0);
    ASSERT_EQ(rig.menu.mode, 5) << rig.out;
    std::vector<uint32_t> dims;
    for (uint64_t f = 1; f < 20; ++f) {
        layers.clear();
        rig.frame(f);
        ASSERT_LE(layers.size(), 1u) << f;
        if (!layers.empty()) {
            ASSERT_TRUE(std::holds_alternative<game::menus::menu_draw::Dim>(layers[0])) << f;
            dims.push_back(std::get<game::menus::menu_draw::Dim>(layers[0]).alpha);
        } else {
            dims.push_back(999);
        }
    }
    const std::vector<uint32_t> want = {128, 128, 128, 128, 84, 40, 999, 999, 999, 999,
                                        999, 999, 999, 999, 999, 999, 999, 999, 999};
    EXPECT_EQ(dims, want);
}

TEST(VendorDemo, NoMenuMeansModeZero) {
    FrameRig rig;
    rig.menu.mode = 5;
    rig.menu.tick_request = 1;
    rig.frame(1);
    EXPECT_EQ(rig.menu.mode, 0);
    EXPECT_EQ(rig.menu.tick_request, 0);
    EXPECT_EQ(rig.out, "");
    // A menu whose opened byte is clear is no open menu either: it is not
    // stepped.
    FrameRig unopened;
    frame_test_closing(unopened, 4);
    unopened.s.opened = 0;
    unopened.menu.tick_request = 1;
    unopened.frame(1);
    EXPECT_EQ(unopened.menu.mode, 0);
    EXPECT_EQ(unopened.menu.tick_request, 0);
    EXPECT_EQ(unopened.s.menu->state_frames, 40);
    EXPECT_EQ(unopened.out, "");
}

// The vendor camera against a plainly written model: the place as given
// (infinities and NaNs at the largest floats of their sign), a turn by the
// heading + pi wrapped into -pi .. pi, the third row, (0, 0, 0, 1).
TEST(VendorCamera, TheRecordOfEachPlaceAndHeading) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN(),
                big = std::numeric_limits<float>::max();
    const struct {
        std::array<float, 3> position;
        float yaw;
        std::array<float, 4> third;
        std::array<float, 3> want_position;
        std::array<float, 4> want_third;
    } cases[] = {
        {{1, 2, 3}, 0.0f, {0, 0, 1, 0}, {1, 2, 3}, {0, 0, 1, 0}},
        {{-4, 0.5f, 9}, -1.5707964f, {0.25f, -0.5f, 0.75f, 2}, {-4, 0.5f, 9}, {0.25f, -0.5f, 0.75f, 2}},
        {{0, 0, 0}, 2.0f, {0, 1, 0, 0}, {0, 0, 0}, {0, 1, 0, 0}},
        {{0, 0, 0}, -4.0f, {0, 0, 1, 0}, {0, 0, 0}, {0, 0, 1, 0}},
        {{0, 0, 0}, -7.0f, {0, 0, 1, 0}, {0, 0, 0}, {0, 0, 1, 0}},
        {{0, 0, 0}, 3.0f, {0, 0, 1, 0}, {0, 0, 0}, {0, 0, 1, 0}},
        {{inf, -inf, nan}, 1.0f, {-inf, 0, inf, 0}, {big, -big, big}, {-big, 0, big, 0}},
        {{0, -nan, 0}, -0.25f, {0, 0, -nan, 0}, {0, -big, 0}, {0, 0, -big, 0}},
    };
    for (const auto& c : cases) {
        const auto w = [](float v) { return formats::Ps2Float::from_host(v); };
        const VendorCameraRecord r = vendor_camera_record({w(c.position[0]), w(c.position[1]), w(c.position[2])},
                                                          w(c.yaw),
                                                          {w(c.third[0]), w(c.third[1]), w(c.third[2]), w(c.third[3])});
        double a = double(c.yaw) + 3.14159265358979;
        if (a >= 3.14159265358979) a -= 6.28318530717959;
        if (a < -3.14159265358979) a += 6.28318530717959;
        const float cs = float(std::cos(a)), sn = float(std::sin(a));
        const std::array<std::array<float, 4>, 4> rows = {
            {{cs, sn, 0, 0}, {-sn, cs, 0, 0}, c.want_third, {0, 0, 0, 1}}};
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(r.position[k].to_host(), c.want_position[k]) << c.yaw << " " << k;
        for (size_t i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) {
                const float got = r.rows[i][k].to_host(), want = rows[i][size_t(k)];
                if (i < 2 && (k < 2))
                    EXPECT_NEAR(got, want, 2e-6f) << c.yaw << " row " << i << " lane " << k;
                else
                    EXPECT_EQ(got, want) << c.yaw << " row " << i << " lane " << k;
            }
    }
}

// The screen places its camera from the vendor moby while the menu is not
// leaving (the Triangle's countdown keeps the last one), again while the
// machine closes, and drops it when the screen closes.
TEST(VendorCamera, PlacedFromTheVendorUntilTheScreenLeaves) {
    FrameRig rig;
    game::MobyRecord& v = rig.play.game.tick.mobys.records[1];
    const auto w = [](float x) { return formats::Ps2Float::from_host(x); };
    v.position = {w(4), w(5), w(6), w(1)};
    v.rotation.z = w(0.5f);
    v.matrix[8] = w(0.25f);
    v.matrix[10] = w(1);
    v.matrix[11] = w(3);
    const auto from_vendor = [&] {
        return vendor_camera_record({v.position.x, v.position.y, v.position.z}, v.rotation.z,
                                    {v.matrix[8], v.matrix[9], v.matrix[10], v.matrix[11]});
    };
    rig.play.hand_offs.push_back({0, 1, 0, 0});
    rig.frame(0);
    EXPECT_FALSE(rig.s.camera.has_value());  // the opening run is the interaction's
    for (uint64_t f = 1; f < 60; ++f) rig.frame(f);
    ASSERT_TRUE(rig.s.camera.has_value());
    EXPECT_EQ(*rig.s.camera, from_vendor());
    EXPECT_FALSE(rig.s.placement.has_value());
    // The vendor turns: the next run follows it.
    v.rotation.z = w(-2.0f);
    rig.frame(60);
    EXPECT_EQ(*rig.s.camera, from_vendor());
    const VendorCameraRecord before = *rig.s.camera;
    rig.frame(61, kFrameTestTriangle);
    ASSERT_NE(rig.s.menu->exit_countdown, 0);
    v.position.x = w(40);
    uint64_t f = 62;
    for (; rig.s.menu->exit_countdown != 0; ++f) {
        rig.frame(f);
        if (rig.s.menu->exit_countdown != 0) {
            EXPECT_EQ(*rig.s.camera, before) << f;
        }
    }
    EXPECT_EQ(*rig.s.camera, from_vendor());
    for (; f < 400 && rig.menu.mode == 5; ++f) rig.frame(f);
    ASSERT_EQ(rig.menu.mode, 0) << rig.out;
    EXPECT_FALSE(rig.s.camera.has_value());
    // The hero is put back in front of the vendor.
    EXPECT_TRUE(rig.play.game.game.hero_snapshot_cache.has_value());
}

// Without a vendor moby the follow camera places it; a hand-off that names
// no vendor keeps the follow camera's place of the hand-off, whatever the
// follow camera does afterwards.
TEST(VendorCamera, TheFollowCameraOrItsSavedPlace) {
    const auto w = [](float x) { return formats::Ps2Float::from_host(x); };
    for (const bool saved : {false, true}) {
        FrameRig rig;
        game::FollowCamera& cam = rig.play.game.tick.camera;
        cam.view.eye = {w(1), w(2), w(3)};
        cam.view.rows[2] = {w(0), w(0.5f), w(1), w(0)};
        cam.yaw = w(0.75f);
        // Row 9 lies past the moby table: no vendor. Without a spawn
        // template a hand-off naming none opens without a moby too.
        rig.play.hand_offs.push_back({0, saved ? -1 : 9, 0, 0});
        rig.frame(0);
        ASSERT_EQ(rig.s.saved_camera.has_value(), saved);
        ASSERT_FALSE(rig.s.vendor_moby.has_value() && *rig.s.vendor_moby < 4);
        // A vendor row the moby table no longer holds is no vendor either.
        if (!saved) rig.s.vendor_moby = 9;
        // The ammunition-only menu of a hand-off naming no vendor has nothing
        // to offer here; one offer lets Triangle leave.
        if (rig.s.menu->offers.empty()) rig.s.menu->offers.push_back({3, 1, 0});
        for (uint64_t f = 1; f < 10; ++f) rig.frame(f);
        const VendorCameraRecord first = vendor_camera_record(cam.view.eye, cam.yaw, cam.view.rows[2]);
        ASSERT_TRUE(rig.s.camera.has_value());
        EXPECT_EQ(*rig.s.camera, first) << saved;
        EXPECT_EQ(rig.s.placement, saved ? std::optional(first) : std::nullopt);
        cam.view.eye = {w(-8), w(0), w(0)};
        cam.view.rows[2] = {w(0), w(0), w(1), w(0)};
        cam.yaw = w(-1.0f);
        rig.frame(10);
        const VendorCameraRecord moved =
            saved ? vendor_camera_record(first.position, cam.yaw, first.rows[2])
                  : vendor_camera_record(cam.view.eye, cam.yaw, cam.view.rows[2]);
        EXPECT_EQ(*rig.s.camera, moved) << saved;
        for (uint64_t f = 11; f < 400 && rig.menu.mode == 5; ++f) rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
        ASSERT_EQ(rig.menu.mode, 0) << saved;
        EXPECT_FALSE(rig.s.camera.has_value());
        EXPECT_FALSE(rig.s.placement.has_value());
    }
}

// The canvas fades in over the opening animation's eight steps and out
// over the exit countdown's; otherwise it is opaque.
TEST(VendorCanvas, TheAlphaOfTheFades) {
    const struct {
        uint8_t opening;
        int32_t open_countdown;
        uint8_t exiting;
        int32_t exit_countdown;
        float alpha;
    } cases[] = {
        {0, 0, 0, 0, 1.0f},   {1, 8, 0, 0, 0.0f},   {1, 5, 0, 0, 0.375f}, {1, 0, 0, 0, 1.0f},
        {0, 3, 1, 8, 1.0f},   {0, 0, 1, 3, 0.375f}, {0, 0, 1, 0, 0.0f},   {1, 6, 1, 7, 0.25f},
        {0, 5, 0, 5, 1.0f},
    };
    for (const auto& c : cases) {
        gv::VendorMenu m;
        m.opening_animation = c.opening;
        m.open_countdown = c.open_countdown;
        m.exiting = c.exiting;
        m.exit_countdown = c.exit_countdown;
        EXPECT_EQ(vendor_canvas_alpha(m), c.alpha) << int(c.opening) << " " << c.open_countdown << " "
                                                   << int(c.exiting) << " " << c.exit_countdown;
    }
}

TEST(VendorCanvas, TheCornersAtTheIndexes) {
    const std::array<gv::VendorPoint, 4> corners = {{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 3}}};
    const struct {
        std::array<uint64_t, 3> indexes;
        std::optional<std::array<gv::VendorPoint, 3>> want;
    } cases[] = {
        {{0, 1, 2}, std::array<gv::VendorPoint, 3>{{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}}},
        {{3, 0, 3}, std::array<gv::VendorPoint, 3>{{{1, 2, 3}, {0, 0, 0}, {1, 2, 3}}}},
        {{0, 4, 1}, std::nullopt},
        {{0, 1, 9}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pick_corner_points(c.indexes, corners), c.want) << c.indexes[1];
}



// A step's requests of the vendor moby: its arms set again as asked (slots
// 20..23 of the machine's joint map, at the angle of the entries given),
// its animation commands, then one step of its animation for a sequence
// request. Nothing reaches a vendor that is not there or past the table;
// without the machine's class there is no animation, but the arms are set.
TEST(VendorStepMoby, TheArmsTheCommandsAndTheSequenceStep) {
    const struct {
        const char* name;
        bool present;
        uint64_t row;
        bool arms;
        uint8_t sequence;
        bool cls;
        size_t arm_keys;
        bool played, stepped;
    } cases[] = {
        {"everything", true, 1, true, 1, true, 4, true, true},
        {"arms, no step", true, 1, true, 0, true, 4, true, false},
        {"step, no arms", true, 1, false, 1, true, 0, true, true},
        {"no class", true, 1, true, 1, false, 4, false, false},
        {"not present", false, 1, true, 1, true, 0, false, false},
        {"past the table", true, 9, true, 1, true, 0, false, false},
    };
    const std::shared_ptr<formats::MobyBindPose> pose = frame_test_vendor_class();
    // The animation as the commands alone leave it, and one step further.
    formats::MobyAnimState played;
    ASSERT_TRUE(formats::anim_play(played, *pose, 2, 0, 0, nullptr));
    formats::MobyAnimState stepped = played;
    formats::anim_advance(stepped, *pose);
    ASSERT_NE(stepped, played);
    for (const auto& c : cases) {
        gameplay::Play play;
        play.game.tick.mobys.records.resize(4);
        auto templates = std::make_shared<game::ClassTemplateTable>();
        if (c.cls) (*templates)[kVendorMobyClass] = game::ClassTemplate{kVendorMobyClass, {}, pose};
        play.class_templates = templates;
        std::vector<uint8_t> map(24, 255);
        for (uint8_t k = 0; k < 4; ++k) map[20 + k] = uint8_t(30 + k);
        play.game.game.class_map_c[kVendorMobyClass] = map;
        gv::VendorFrameOut step;
        if (c.arms) step.arms = gv::VendorArmRequest{true, 3};
        step.commands = {{1, 2, 0, 0.0f, 0}};
        step.sequence_request = c.sequence;
        vendor_step_moby(play, c.present, c.row, step);
        const game::MobyRecord& m = play.game.tick.mobys[1];
        EXPECT_EQ(m.manipulator_keys.size(), c.arm_keys) << c.name;
        if (c.arm_keys == 4) {
            EXPECT_EQ(m.manipulator_keys[0], 0xFFFE00C0u) << c.name;
            EXPECT_EQ(m.manipulators[0].joint, 33) << c.name;
            EXPECT_EQ(m.manipulators[0].offset[0].to_host(), -6660.0f) << c.name;
        }
        const formats::MobyAnimState want = c.stepped ? stepped : c.played ? played : formats::MobyAnimState{};
        EXPECT_EQ(m.anim, want) << c.name;
    }
    // The arms taken off only.
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    play.game.game.class_map_c[kVendorMobyClass] = std::vector<uint8_t>{};
    set_vendor_arm_manipulators(play.game.tick.mobys[1], std::vector<uint8_t>(24, 7), true, 0);
    ASSERT_EQ(play.game.tick.mobys[1].manipulators.size(), 4u);
    gv::VendorFrameOut off;
    off.arms = gv::VendorArmRequest{false, 0};
    vendor_step_moby(play, true, 1, off);
    EXPECT_TRUE(play.game.tick.mobys[1].manipulators.empty());
}

// A second opening while a vendor spawned for the screen is still up takes
// that vendor away (removed, free two ticks on) before it opens: another
// spawned vendor stands in the next slot, alone; a named vendor is left
// standing when the screen closes, and the hero is put back in front of it.
TEST(VendorSpawned, ASecondOpeningTakesTheSpawnedVendorAway) {
    for (const bool named : {false, true}) {
        FrameRig rig;
        auto templates = std::make_shared<game::ClassTemplateTable>();
        (*templates)[kVendorMobyClass] = game::ClassTemplate{kVendorMobyClass, {}, nullptr};
        rig.play.class_templates = templates;
        rig.play.game.tick.mobys.first_dynamic = 2;
        for (uint64_t k = 0; k < 2; ++k) rig.play.game.tick.mobys[k].state = 1;
        rig.play.game.tick.mobys[1].class_id = kVendorMobyClass;
        rig.play.game.tick.frame = 40;
        rig.game.owned_items[4] = 1;  // its ammunition is on offer
        rig.play.hand_offs.push_back({0, -1, 0, 0});
        rig.frame(0);
        ASSERT_EQ(rig.s.vendor_moby, std::optional<uint64_t>(2));
        rig.frame(1);
        ASSERT_EQ(rig.menu.mode, 5);
        rig.play.hand_offs.push_back({0, named ? 1 : -1, 0, 0});
        rig.run(2);
        EXPECT_EQ(rig.play.game.tick.mobys[2].state, 254) << named;
        EXPECT_EQ(rig.play.game.tick.mobys[2].free_since, 42u) << named;
        EXPECT_EQ(rig.s.vendor_moby, std::optional<uint64_t>(named ? 1 : 3)) << named;
        EXPECT_EQ(rig.s.spawned, !named);
        EXPECT_EQ(rig.s.saved_camera.has_value(), !named);
        size_t standing = 0;
        for (uint64_t k = 0; k < rig.play.game.tick.mobys.size(); ++k)
            if (rig.play.game.tick.mobys[k].state < 253 && rig.play.game.tick.mobys[k].class_id == kVendorMobyClass &&
                k != 1)
                ++standing;
        EXPECT_EQ(standing, named ? 0u : 1u) << "spawned vendors standing";
        for (uint64_t f = 3; f < 300 && rig.menu.mode == 5; ++f) rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
        ASSERT_EQ(rig.menu.mode, 0) << rig.out;
        EXPECT_EQ(rig.play.game.tick.mobys[1].state, 1) << "the named vendor stays";
        if (named) {
            game::HeroSnapshot want = game::hero_snapshot_build(rig.play.game.tick.hero);
            menu_render::freeze_pose_override(want, vendor_return_pose(rig.play.game.tick.mobys[1]));
            ASSERT_TRUE(rig.play.game.game.hero_snapshot_cache.has_value());
            EXPECT_EQ(rig.play.game.game.hero_snapshot_cache->second, want);
        } else {
            EXPECT_EQ(rig.play.game.tick.mobys[3].state, 254);
        }
    }
}

// A spawned vendor whose row is no longer in the table is only forgotten by
// the next opening.
TEST(VendorSpawned, ASpawnedRowPastTheTableIsForgotten) {
    FrameRig rig;
    rig.s.spawned = true;
    rig.s.vendor_moby = rig.play.game.tick.mobys.size();
    rig.s.saved_camera = game::CameraOutput{};
    rig.play.hand_offs.push_back({0, 1, 0, 0});
    rig.run(3);
    EXPECT_EQ(rig.menu.mode, 5);
    EXPECT_EQ(rig.s.vendor_moby, std::optional<uint64_t>(1));
    EXPECT_FALSE(rig.s.spawned);
    EXPECT_FALSE(rig.s.saved_camera.has_value());
}

// While the screen holds the game tick it keeps the sound going: every run
// in which the tick did not run mixes one step of the menus' sound, the
// steps counting down to the closing too; the run takes the tick's mark. The close stops
// the scene voice once, releasing the scene audio, and the ambience becomes
// that of where the hero is put back (in front of a named vendor, beside a
// spawned one). Without an audio state nothing is mixed, stopped or chosen.
TEST(VendorSound, TheScreensSoundFrameAndTheCloseStopsTheVoice) {
    for (const int variant : {0, 1, 2}) {  // named vendor, spawned vendor, no audio
        FrameRig rig;
        gameplay::AudioState audio;
        RecordingSceneAudio voice;
        gameplay::RecordingSoundStarts starts;
        rig.sound = {variant == 2 ? nullptr : &audio, &starts, &voice};
        auto templates = std::make_shared<game::ClassTemplateTable>();
        (*templates)[kVendorMobyClass] = game::ClassTemplate{kVendorMobyClass, {}, nullptr};
        rig.play.class_templates = templates;
        rig.play.game.tick.mobys.first_dynamic = 2;
        for (uint64_t k = 0; k < 2; ++k) rig.play.game.tick.mobys[k].state = 1;
        rig.play.game.tick.mobys.records[1].matrix[0] = formats::ps2::kOne;
        rig.play.game.tick.mobys.records[1].matrix[5] = formats::ps2::kOne;
        rig.play.game.tick.mobys.records[1].position.x = formats::Ps2Float::from_host(4.0f);
        rig.game.owned_items[4] = 1;
        rig.play.hand_offs.push_back({0, variant == 1 ? -1 : 1, 0, 0});
        rig.frame(0);
        ASSERT_EQ(rig.menu.mode, 5) << rig.out;
        const uint64_t vendor = *rig.s.vendor_moby;
        std::vector<uint64_t> mixed, quiet;
        uint64_t f = 1;
        for (; f < 300 && rig.menu.mode == 5; ++f) {
            rig.play.game.tick.frame = f;
            rig.menu.tick_ran = f % 10 == 5 ? 1 : 0;
            const size_t before = voice.mixed_ticks.size();
            rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
            EXPECT_EQ(rig.menu.tick_ran, 0) << f;
            (voice.mixed_ticks.size() > before ? mixed : quiet).push_back(f);
        }
        ASSERT_EQ(rig.menu.mode, 0) << rig.out;
        if (variant == 2) {
            EXPECT_TRUE(mixed.empty());
            EXPECT_TRUE(voice.stopped.empty());
            EXPECT_TRUE(starts.ambience.empty());
            continue;
        }
        std::vector<uint64_t> want_quiet;
        for (uint64_t k = 1; k < f; ++k)
            if (k % 10 == 5) want_quiet.push_back(k);
        EXPECT_EQ(quiet, want_quiet) << variant;
        EXPECT_EQ(mixed.size() + quiet.size(), f - 1);
        EXPECT_EQ(voice.mixed_ticks.back(), f - 1) << "the closing run mixes too";
        EXPECT_EQ(voice.stopped, std::vector<bool>{true}) << variant;
        const std::array<formats::Ps2Float, 4> pose = variant == 1
                                                          ? spawned_vendor_return_pose(rig.play.game.tick.mobys[vendor])
                                                          : vendor_return_pose(rig.play.game.tick.mobys[vendor]);
        ASSERT_EQ(starts.ambience.size(), 1u) << variant;
        EXPECT_EQ(starts.ambience[0], (std::array<formats::Ps2Float, 3>{pose[0], pose[1], pose[2]}));
        if (variant == 0) {
            EXPECT_EQ(starts.ambience[0][0].to_host(), 7.5f);
        }
    }
}

// The in-world screens the screen step drew belong to one visit: the close
// empties them, and so does a gold-upgrade offer that opens (a refused one
// leaves them), so no earlier visit's screens are drawn over the next one.
TEST(VendorScreenRecord, EmptiedAtTheCloseAndByAnOpeningOffer) {
    const auto empty = [](const gv::VendorScreens& s) {
        return std::all_of(s.begin(), s.end(), [](const auto& items) { return items.empty(); });
    };
    {
        FrameRig rig;
        rig.play.hand_offs.push_back({0, 1, 0, 0});
        uint64_t f = 0;
        rig.frame(f++);
        for (; f < 60; ++f) rig.frame(f);
        ASSERT_EQ(rig.menu.mode, 5);
        ASSERT_FALSE(empty(rig.s.screens)) << "the open screen draws its screens";
        for (; f < 300 && rig.menu.mode == 5; ++f) rig.frame(f, f == 100 ? kFrameTestTriangle : 0);
        ASSERT_EQ(rig.menu.mode, 0) << rig.out;
        EXPECT_TRUE(empty(rig.s.screens));
    }
    const struct {
        int32_t item;
        bool emptied;
    } cases[] = {{6, true}, {7, false}};
    for (const auto& c : cases) {
        (void)menu_render::take_travel_requests();
        InteractRig rig;
        rig.s.screens[2].push_back(gv::VendorScreenItem{});
        rig.play.hand_offs = {{4, c.item, 2, 0}};
        rig.run(5);
        (void)menu_render::take_travel_requests();
        EXPECT_EQ(empty(rig.s.screens), c.emptied) << c.item;
    }
}


// The HUD feed counts the openings: a vendor menu and a gold-upgrade offer
// that opens each raise it once; an offer without a demo scene and a
// hand-off with no vendor tables open nothing and leave it; without a feed
// nothing is counted and the menu still opens.
TEST(InteractOpening, EachOpeningIsCountedInTheHudFeed) {
    const struct {
        bool tables;
        std::vector<HandOff> hand_offs;
        uint32_t opens;
    } cases[] = {
        {true, {{0, 2, 0, 0}}, 1},
        {true, {{0, -1, 0, 0}}, 1},
        {true, {{4, 6, 2, 0}}, 1},
        {true, {{4, 7, 2, 0}}, 0},
        {true, {{0, 2, 0, 0}, {1, 11, 0, 0}, {4, 6, 2, 0}, {0, 1, 0, 0}}, 3},
        {false, {{0, 2, 0, 0}, {4, 6, 2, 0}}, 0},
    };
    for (const auto& c : cases) {
        (void)menu_render::take_travel_requests();
        InteractRig rig(c.tables);
        gameplay::HudFeed feed;
        feed.menu_opens = 40;
        rig.play.hand_offs = c.hand_offs;
        vendor_interact_run(rig.s, rig.play, rig.game, rig.menu, 3, rig.out, rig.err, rig.sound, &feed);
        (void)menu_render::take_travel_requests();
        EXPECT_EQ(feed.menu_opens, 40 + c.opens) << rig.out;
    }
    InteractRig rig;
    rig.play.hand_offs = {{0, 2, 0, 0}};
    rig.run(3);
    EXPECT_EQ(rig.menu.mode, 5);
}

}  // namespace
}  // namespace qz::engine::interact_render
