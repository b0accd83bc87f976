// The vendor moby under the vendor screens: the joint lists of a class blob,
// the class map lookup, the animation commands (set pose, play, speed), the
// vendor's class sounds, and the opening that poses the vendor, ends the
// scene voice and plays the opening sound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/interact_render/vendor_moby.hpp"
#include "qz-engine/tests/support/sound_starts_fakes.hpp"
#include "qz-engine/tests/support/vendor_scene_audio_fakes.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::interact_render {
namespace {

namespace gv = game::vendor;

// A class blob with `count` joint lists, list k naming joints {k} and {k, 40};
// `broken` nulls the pointer of that list, which then cannot be read.
std::vector<uint8_t> vendor_moby_class_blob(size_t count, std::optional<size_t> broken = {}) {
    formats::test::ClassSpec spec;
    for (size_t k = 0; k < count; ++k) spec.joint_lists.push_back({{uint8_t(k)}, {uint8_t(k), 40}});
    spec.collision = std::vector<uint8_t>(16, 0);
    std::vector<uint8_t> block = formats::test::encode_class(spec);
    if (broken) {
        const uint32_t table = uint32_t(block[28]) | uint32_t(block[29]) << 8 | uint32_t(block[30]) << 16 |
                               uint32_t(block[31]) << 24;
        for (size_t k = 0; k < 4; ++k) block[table + 4 + 4 * *broken + k] = 0;
    }
    return block;
}

TEST(VendorJointLists, TheFirstNListsUpToTheFirstUnreadable) {
    const struct {
        size_t lists;
        std::optional<size_t> broken;
        uint32_t n;
        size_t read;
    } cases[] = {
        {30, std::nullopt, 24, 24}, {5, std::nullopt, 24, 5}, {5, std::nullopt, 3, 3},
        {3, std::nullopt, 3, 3},    {6, 2, 24, 2},            {6, 0, 3, 0},
        {4, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> blob = vendor_moby_class_blob(c.lists, c.broken);
        const std::vector<formats::JointList> got = read_class_joint_lists(blob, c.n);
        ASSERT_EQ(got.size(), c.read) << c.lists << " " << c.n;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, std::vector<uint8_t>{uint8_t(k)});
            EXPECT_EQ(got[k].second, (std::vector<uint8_t>{uint8_t(k), 40}));
        }
    }
    // No blob, or bytes that are no class: no lists.
    EXPECT_TRUE(read_class_joint_lists({}, 24).empty());
    const std::vector<uint8_t> junk(40, 0xEE);
    EXPECT_TRUE(read_class_joint_lists(junk, 24).empty());
}

// A sequence of `frame_count` frames holding `records` frame records (frame
// k's step k + 1), with its flags and trigger count.
formats::MobySequence vendor_moby_sequence(uint8_t frame_count, size_t records, uint8_t flags, uint8_t triggers) {
    formats::MobySequence s;
    s.header[16] = frame_count;
    s.header[17] = flags;
    s.header[18] = triggers;
    for (size_t k = 0; k < records; ++k) {
        formats::MobyFrame f;
        const uint32_t bits = formats::Ps2Float::from_host(float(k + 1)).bits;
        for (size_t b = 0; b < 4; ++b) f.header[b] = uint8_t(bits >> (8 * b));
        s.frames.push_back(f);
    }
    return s;
}

// Class 11's data: sequence 0 of 8 frames, 1 empty, 2 of 10 frames with 4
// records, 3 of 8 frames (flags 0x21, 2 triggers).
std::shared_ptr<const game::ClassTemplateTable> vendor_moby_templates(bool with_data = true) {
    auto pose = std::make_shared<formats::MobyBindPose>();
    pose->sequences = {vendor_moby_sequence(8, 8, 0x11, 1), std::nullopt, vendor_moby_sequence(10, 4, 0x12, 0),
                       vendor_moby_sequence(8, 8, 0x21, 2)};
    auto table = std::make_shared<game::ClassTemplateTable>();
    game::ClassTemplate t;
    t.class_id = kVendorMobyClass;
    if (with_data) t.class_data = pose;
    (*table)[kVendorMobyClass] = t;
    return table;
}

TEST(VendorClassData, LookedUpInTheClassMap) {
    const auto table = vendor_moby_templates();
    EXPECT_EQ(class_data_lookup(nullptr, kVendorMobyClass), nullptr);
    EXPECT_EQ(class_data_lookup(table.get(), 12), nullptr);
    EXPECT_EQ(class_data_lookup(vendor_moby_templates(false).get(), kVendorMobyClass), nullptr) << "no data";
    const formats::MobyBindPose* found = class_data_lookup(table.get(), kVendorMobyClass);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, table->at(kVendorMobyClass).class_data.get());
}

gameplay::Play vendor_moby_play(uint64_t mobys = 4) {
    gameplay::Play play;
    play.class_templates = vendor_moby_templates();
    play.game.tick.mobys.records.resize(mobys);
    for (game::MobyRecord& m : play.game.tick.mobys.records) {
        m.class_id = kVendorMobyClass;
        m.looping_sound = 77;
        m.anim.advance_flags = 3;
    }
    return play;
}

// Set pose: the frame is the value held below the frame count, the next
// frame the one after it (the last stays on itself); a frame past the
// records, a missing or empty sequence leave the moby as it was.
TEST(VendorAnimCommands, SetPutsTheMobyOnAFrame) {
    const struct {
        uint8_t sequence;
        int32_t value;
        bool applied;
        uint8_t frame, next, triggers;
    } cases[] = {
        {0, 3, true, 3, 4, 1},  {0, 0, true, 0, 1, 1},   {0, 7, true, 7, 7, 1}, {0, 20, true, 7, 7, 1},
        {3, 6, true, 6, 7, 2},  {0, -1, false, 0, 0, 0}, {2, 6, false, 0, 0, 0}, {2, 3, true, 3, 4, 0},
        {2, 4, false, 0, 0, 0},  // the first frame past the records
        {1, 0, false, 0, 0, 0}, {9, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        gameplay::Play play = vendor_moby_play();
        const formats::MobyAnimState before = play.game.tick.mobys[1].anim;
        const gv::VendorAnimCommand set{0, c.sequence, c.value, 0.0f, 0};
        apply_moby_anim_commands(play, true, 1, std::span(&set, 1));
        const game::MobyRecord& m = play.game.tick.mobys[1];
        if (!c.applied) {
            EXPECT_EQ(m.anim, before) << int(c.sequence) << " " << c.value;
            continue;
        }
        EXPECT_EQ(m.anim.current_sequence, c.sequence);
        EXPECT_EQ(m.anim.target_sequence, c.sequence);
        EXPECT_EQ(m.anim.current_frame, c.frame) << int(c.sequence) << " " << c.value;
        EXPECT_EQ(m.anim.next_frame, c.next) << int(c.sequence) << " " << c.value;
        EXPECT_EQ(m.anim.step.to_host(), float(c.frame + 1)) << "the frame's own step";
        EXPECT_EQ(m.anim.advance_flags, 1) << "the wrap bit cleared, the other kept";
        EXPECT_EQ(m.anim.trigger_count, c.triggers);
        EXPECT_EQ(m.looping_sound, 77) << "a pose leaves the sequence flag";
        EXPECT_EQ(play.game.tick.mobys[0].anim, before) << "only the vendor";
    }
}

// Play starts the sequence with its blend and refreshes the sequence flag;
// speed sets the speed; the animation list grows to cover the vendor.
TEST(VendorAnimCommands, PlayRefreshesTheFlagAndSpeedIsSet) {
    gameplay::Play play = vendor_moby_play();
    const std::vector<gv::VendorAnimCommand> commands = {{1, 3, 20, 0.0f, 8}, {2, 0, 0, 0.5f, 0}};
    apply_moby_anim_commands(play, true, 2, commands);
    const game::MobyRecord& m = play.game.tick.mobys[2];
    EXPECT_EQ(m.anim.target_sequence, 3);
    EXPECT_EQ(m.anim.next_frame, 7) << "the start frame held below the frame count";
    EXPECT_EQ(m.anim.step.to_host(), 0.125f) << "one eighth a tick";
    EXPECT_EQ(m.anim.speed.to_host(), 0.5f) << "the speed command after the play";
    EXPECT_EQ(m.looping_sound, 0x21);
    EXPECT_EQ(play.game.game.class_anim_slots.size(), 3u);

    // A missing sequence starts nothing and the flag stays; a list already
    // long enough is not cut.
    gameplay::Play other = vendor_moby_play();
    other.game.game.class_anim_slots.resize(6);
    const gv::VendorAnimCommand missing{1, 1, 0, 0.0f, 8};
    apply_moby_anim_commands(other, true, 2, std::span(&missing, 1));
    EXPECT_EQ(other.game.tick.mobys[2].looping_sound, 77);
    EXPECT_EQ(other.game.game.class_anim_slots.size(), 6u);
}

TEST(VendorAnimCommands, NothingWithoutTheVendorOrItsClass) {
    const gv::VendorAnimCommand speed{2, 0, 0, 0.5f, 0};
    const struct {
        const char* what;
        bool present;
        uint64_t moby;
        bool class_data;
    } cases[] = {{"not present", false, 1, true}, {"past the table", true, 4, true}, {"no class data", true, 1, false}};
    for (const auto& c : cases) {
        gameplay::Play play = vendor_moby_play();
        if (!c.class_data) play.class_templates = vendor_moby_templates(false);
        const game::MobyArray before = play.game.tick.mobys;
        apply_moby_anim_commands(play, c.present, c.moby, std::span(&speed, 1));
        EXPECT_EQ(play.game.tick.mobys, before) << c.what;
        EXPECT_TRUE(play.game.game.class_anim_slots.empty()) << c.what;
    }
}

TEST(VendorSounds, OneRequestPerIndexPlayedInOrder) {
    gameplay::Play play = vendor_moby_play();
    play.game.tick.frame = 77;
    play.game.tick.hero_row = 3;
    play.game.tick.mobys[2].position = {formats::Ps2Float::from_host(1.5f), formats::Ps2Float::from_host(-2.0f),
                                        formats::Ps2Float::from_host(8.0f), formats::Ps2Float::from_host(1.0f)};
    play.game.tick.mobys[2].class_id = 44;
    gameplay::SoundListener listener;
    listener.position = {formats::Ps2Float::from_host(9.0f), formats::Ps2Float::from_host(0.0f),
                         formats::Ps2Float::from_host(3.0f)};
    gameplay::AudioState audio;
    gameplay::RecordingSoundStarts starts{0, 1};  // voice 0, one draw of the seed each
    const std::vector<uint8_t> indices = {6, 3, 6};
    const uint32_t seed = play.game.tick.seed;
    const std::vector<gameplay::SoundRequest> made =
        play_vendor_sounds(play, {&audio, &starts, nullptr}, true, 2, indices, listener);
    const std::array<formats::Ps2Float, 3> at = {formats::Ps2Float::from_host(1.5f),
                                                 formats::Ps2Float::from_host(-2.0f),
                                                 formats::Ps2Float::from_host(8.0f)};
    const std::vector<gameplay::SoundRequest> want = {
        {2, 77, 6, 0, at, 44, 44}, {2, 77, 3, 0, at, 44, 44}, {2, 77, 6, 0, at, 44, 44}};
    EXPECT_EQ(made, want);
    EXPECT_EQ(starts.requests(), want) << "in order";
    ASSERT_EQ(starts.starts.size(), 3u);
    for (const gameplay::RecordingSoundStarts::Start& s : starts.starts) {
        EXPECT_EQ(s.listener, listener.position);
        EXPECT_EQ(s.hero_row, 3u);
        EXPECT_EQ(s.active, 1u) << "the hero is heard as the hero";
    }
    EXPECT_EQ(play.game.tick.seed, seed + 3) << "the starts draw on the game's generator";

    // Without audio the requests are made, none played; without a vendor
    // there are none.
    gameplay::RecordingSoundStarts silent{0, 1};
    EXPECT_EQ(play_vendor_sounds(play, {nullptr, &silent, nullptr}, true, 2, indices, listener).size(), 3u);
    EXPECT_TRUE(silent.starts.empty());
    EXPECT_TRUE(play_vendor_sounds(play, {&audio, &silent, nullptr}, false, 2, indices, listener).empty());
    EXPECT_TRUE(play_vendor_sounds(play, {&audio, &silent, nullptr}, true, 4, indices, listener).empty());
    EXPECT_TRUE(silent.starts.empty());
}

gv::VendorTables vendor_moby_tables() {
    gv::VendorTables t;
    for (int32_t i = 0; i < 37; ++i) {
        gv::ItemPriceRecord r;
        r.price = 100 * i;
        t.prices.push_back(r);
        t.item_ticker_texts.push_back(30000 + i);
    }
    t.layout = gv::VendorLayout{};
    t.classes = gv::new_vendor_class_cell();
    return t;
}

// The opening: a named vendor is put on frame 0 of sequence 2 at half speed
// and says its opening sound 3, heard from the follow camera; for a
// hand-off that names none a vendor is spawned into the first free slot (2)
// and takes sequence 3; without its spawn template none is, the camera's
// place is kept all the same and nothing is heard. The scene voice ends in
// every case.
TEST(VendorOpening, PosesTheVendorEndsTheSceneVoiceAndSaysItsSound) {
    const struct {
        const char* what;
        int32_t vendor;
        bool spawnable;
        std::optional<uint64_t> row;
        uint8_t sequence;
    } cases[] = {
        {"named", 1, true, 1, 2}, {"spawned", -1, true, 2, 3}, {"no template", -1, false, std::nullopt, 0}};
    for (const auto& c : cases) {
        VendorInteract s;
        s.set_up = true;
        s.tables = vendor_moby_tables();
        gameplay::Play play = vendor_moby_play();
        play.game.tick.mobys.first_dynamic = 2;
        for (uint64_t k = 0; k < 2; ++k) play.game.tick.mobys[k].state = 1;
        if (!c.spawnable) play.class_templates = std::make_shared<const game::ClassTemplateTable>();
        play.game.tick.frame = 12;
        play.game.tick.camera.view.eye = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(5.0f),
                                          formats::Ps2Float::from_host(6.0f)};
        play.hand_offs = {{0, c.vendor, 0, 0}};
        gameplay::MenuMode menu;
        game::StartState game;
        game.quick_select.fill(255);
        game.quick_select[0] = 3;
        gameplay::AudioState audio;
        gameplay::RecordingSoundStarts starts{0, 1};
        RecordingSceneAudio scene;
        std::string out, err;
        vendor_interact_run(s, play, game, menu, 12, out, err, {&audio, &starts, &scene});
        ASSERT_EQ(menu.mode, 5) << c.what << out << err;
        EXPECT_EQ(scene.ended, 1u) << c.what;
        EXPECT_EQ(s.vendor_moby, c.row) << c.what;
        EXPECT_EQ(s.spawned, c.vendor < 0) << c.what;
        EXPECT_EQ(s.saved_camera.has_value(), c.vendor < 0) << c.what;
        if (s.saved_camera) {
            EXPECT_EQ(s.saved_camera->eye, play.game.tick.camera.view.eye);
        }
        if (!c.row) {
            EXPECT_TRUE(starts.starts.empty()) << c.what;
            EXPECT_EQ(play.game.tick.mobys[2].state, 255) << c.what;
            continue;
        }
        const game::MobyRecord& m = play.game.tick.mobys[*c.row];
        EXPECT_EQ(m.anim.current_sequence, c.sequence) << c.what;
        EXPECT_EQ(m.anim.current_frame, 0) << c.what;
        EXPECT_EQ(m.anim.speed.to_host(), 0.5f) << c.what;
        ASSERT_EQ(starts.requests().size(), 1u) << c.what;
        EXPECT_EQ(starts.requests()[0].owner, *c.row);
        EXPECT_EQ(starts.requests()[0].sound, 3);
        EXPECT_EQ(starts.requests()[0].tick, 12u);
        EXPECT_EQ(starts.starts[0].listener[0].to_host(), 4.0f);
        EXPECT_EQ(starts.starts[0].listener[2].to_host(), 6.0f);
        if (c.vendor < 0) {
            EXPECT_EQ(m.state, 3);
            EXPECT_EQ(m.spawn_mark, 64);
            EXPECT_NE(m.flags & 0x100, 0);
            EXPECT_EQ(m.class_id, kVendorMobyClass);
            // 3.8 ahead along the camera's first row (a default camera's rows
            // are zero), so at the camera's eye.
            EXPECT_EQ(m.position.x.to_host(), 4.0f);
            EXPECT_EQ(m.position.z.to_host(), 6.0f);
        }
    }
}

formats::Ps2Vec vendor_moby_vec(float x, float y, float z) {
    return {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z),
            formats::Ps2Float::from_host(9.0f)};
}

// The spawned vendor's place against the plain sums: 3.8 along the first
// row, 1.5 back along the third, facing the first row turned by pi, its rows
// the first two negated and the third; a NaN is the largest float.
TEST(VendorSpawnPlace, AheadOfTheCameraFacingIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), big = std::numeric_limits<float>::max();
    const struct {
        std::array<float, 3> r0, r1, r2;
        float heading;
    } cases[] = {
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, -1.5707964f},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, -3.1415927f},  // pi wraps to -pi
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 0.0f},       // 2 pi wraps to 0
        {{0.6f, -0.8f, 0}, {nan, 0, 0}, {0, 0.5f, 0.5f}, 0},
    };
    for (const auto& c : cases) {
        game::CameraOutput cam;
        cam.eye = {formats::Ps2Float::from_host(1.0f), formats::Ps2Float::from_host(2.0f),
                   formats::Ps2Float::from_host(3.0f)};
        cam.rows = {vendor_moby_vec(c.r0[0], c.r0[1], c.r0[2]), vendor_moby_vec(c.r1[0], c.r1[1], c.r1[2]),
                    vendor_moby_vec(c.r2[0], c.r2[1], c.r2[2])};
        const VendorPlacement got = spawned_vendor_placement(cam);
        const float eye[3] = {1.0f, 2.0f, 3.0f};
        for (size_t k = 0; k < 3; ++k) {
            const float ahead = eye[k] + 3.8f * c.r0[k];
            EXPECT_EQ(got.position[int(k)].to_host(), ahead - 1.5f * c.r2[k]) << k;
            const float r1 = std::isnan(c.r1[k]) ? big : c.r1[k];
            EXPECT_EQ(got.rows[0][k].to_host(), -c.r0[k]);
            EXPECT_EQ(got.rows[1][k].to_host(), -r1);
            EXPECT_EQ(got.rows[2][k].to_host(), c.r2[k]);
        }
        for (size_t r = 0; r < 3; ++r) EXPECT_EQ(got.rows[r][3].to_host(), 0.0f) << "the fourth lanes are 0";
        float h = std::atan2(c.r0[1], c.r0[0]) + 3.1415927f;
        if (h >= 3.1415927f) h -= 6.2831855f;
        if (&c == &cases[3]) {
            EXPECT_EQ(got.rotation.z.to_host(), h);
        } else {
            EXPECT_NEAR(got.rotation.z.to_host(), c.heading, 1e-6f);
        }
        EXPECT_EQ(got.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(got.rotation.y.to_host(), 0.0f);
    }
}

// Three root joints, each moved by its own translation in the one frame of
// sequence 0 (identity turns), so that each posed joint stands apart.
formats::MobyBindPose vendor_moby_three_joints() {
    formats::test::FrameSpec frame;
    for (int j = 0; j < 3; ++j) frame.quats.push_back({0, 0, 0, 0x7fff});
    frame.translations = {{1024, 2048, -3072, 0}, {-4096, 512, 1024, 1}, {256, -1024, 8192, 2}};
    formats::MobyBindPose cls;
    cls.joint_count = 3;
    for (uint32_t j = 0; j < 3; ++j) {
        formats::Ps2Mat4 m{};
        for (size_t i = 0; i < 4; ++i) m[i][i] = formats::ps2::kOne;
        cls.bind.push_back(m);
        cls.joint_records.push_back({formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero});
        cls.joint_words.push_back(0);
    }
    formats::MobySequence seq;
    seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(frame), 0));
    seq.header[16] = 1;
    cls.sequences.push_back(std::move(seq));
    return cls;
}

formats::Ps2Vec vendor_moby_vec(float x, float y, float z, float w) {
    return {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z),
            formats::Ps2Float::from_host(w)};
}

// The plain model: point p (row vector) scaled by s / 1024, times the rows,
// plus the offset.
std::array<float, 3> vendor_moby_plain_point(const formats::Ps2Vec& p, const std::array<std::array<float, 3>, 3>& rows,
                                             float s, const std::array<float, 3>& offset) {
    const std::array<float, 3> q{p.x.to_host() * s / 1024.0f, p.y.to_host() * s / 1024.0f, p.z.to_host() * s / 1024.0f};
    std::array<float, 3> out{};
    for (size_t k = 0; k < 3; ++k) out[k] = q[0] * rows[0][k] + q[1] * rows[1][k] + q[2] * rows[2][k] + offset[k];
    return out;
}

// The joints the lists name, posed, then turned a quarter about the vertical
// axis, stretched twice in height, halved and moved: against a plainly
// written model of the same placement, and none when a list is missing.
TEST(VendorJointPoints, ThePosedJointsThroughTheMatrixAtTheScale) {
    const formats::MobyBindPose cls = vendor_moby_three_joints();
    formats::MobyAnimState state;
    state.speed = formats::ps2::kOne;
    const std::array<std::array<float, 3>, 3> rows{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}};
    formats::Ps2Mat34 matrix{};
    for (size_t r = 0; r < 3; ++r) matrix[r] = vendor_moby_vec(rows[r][0], rows[r][1], rows[r][2], 0);
    const std::array<float, 3> offset{10, -20, 30};
    const formats::Ps2Vec off = vendor_moby_vec(offset[0], offset[1], offset[2], 1);
    const std::vector<formats::PoseJointList> each = {{0}, {1}, {2}};
    const std::vector<formats::Ps2Vec> posed = formats::pose_joints_vec(cls, state, nullptr, each);
    ASSERT_EQ(posed.size(), 3u);
    // The fixture's joints stand apart, so a list mixed up shows.
    EXPECT_NE(posed[0].x.bits, posed[1].x.bits);
    EXPECT_NE(posed[1].z.bits, posed[2].z.bits);
    EXPECT_NE(posed[0].y.bits, formats::ps2::kZero.bits);

    struct Case {
        const char* what;
        std::vector<formats::PoseJointList> lists;
        float scale;
        std::vector<size_t> joints;  // the posed joints expected, in order; empty: no points
    };
    const Case cases[] = {
        {"each joint at full size", each, 1024, {0, 1, 2}},
        {"in the lists' order, at half size", {{2}, {0}}, 512, {2, 0}},
        {"a list naming a joint's parent first", {{0, 1}}, 2048, {1}},
        {"at no size: all at the offset", {{1}}, 0, {1}},
        {"no lists", {}, 1024, {}},
        {"one list empty", {{0}, {}}, 1024, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::array<float, 3>> got =
            joint_points(cls, state, c.lists, matrix, formats::Ps2Float::from_host(c.scale), off);
        ASSERT_EQ(got.size(), c.joints.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], vendor_moby_plain_point(posed[c.joints[i]], rows, c.scale, offset)) << c.what << " " << i;
    }
}

// The vendor's screen joints: the first part of each class list, placed as
// the moby stands at its own scale; an infinite coordinate is the largest
// float, and a list with an empty first part gives no joints.
TEST(VendorJointPoints, TheVendorMobysScreenJointsAtItsPlace) {
    const formats::MobyBindPose cls = vendor_moby_three_joints();
    game::MobyRecord moby;
    moby.anim.speed = formats::ps2::kOne;
    const std::array<std::array<float, 3>, 3> rows{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) moby.matrix[4 * r + k] = formats::Ps2Float::from_host(rows[r][k]);
    moby.position = vendor_moby_vec(5, 6, 7, 1);
    moby.scale = formats::Ps2Float::from_host(0.25f);
    const std::vector<formats::JointList> lists = {{{2}, {0, 1}}, {{0}, {}}, {{1}, {2}}};
    const std::vector<formats::PoseJointList> firsts = {{2}, {0}, {1}};
    const std::vector<formats::Ps2Vec> posed = formats::pose_joints_vec(cls, moby.anim, nullptr, firsts);
    const std::vector<std::array<float, 3>> got = vendor_screen_joints(moby, cls, lists);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], vendor_moby_plain_point(posed[i], rows, 256, {5, 6, 7})) << i;

    moby.position.y = formats::Ps2Float::from_bits(0x7f800000u);   // +infinity
    moby.position.z = formats::Ps2Float::from_bits(0xffc00000u);   // a negative NaN
    const std::vector<std::array<float, 3>> far = vendor_screen_joints(moby, cls, lists);
    ASSERT_EQ(far.size(), 3u);
    for (const std::array<float, 3>& p : far) {
        EXPECT_TRUE(std::isfinite(p[1]) && std::isfinite(p[2]));
        EXPECT_GT(p[1], 3.0e38f);
        EXPECT_LT(p[2], -3.0e38f);
    }

    const std::vector<formats::JointList> empty_first = {{{2}, {}}, {{}, {1}}};
    EXPECT_TRUE(vendor_screen_joints(moby, cls, empty_first).empty());
    EXPECT_TRUE(vendor_screen_joints(moby, cls, {}).empty());
}

}  // namespace
}  // namespace qz::engine::interact_render
