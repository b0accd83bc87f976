/*
 * Tests the credits slideshow from the picture files on disk up to a whole headless run. The
 * picture tests read from one temporary folder that lives as long as the program, and a made-up
 * timetable drives the sequencer. A state starts with two pictures loaded, then slideshow_system
 * steps it one frame per call through fade-in, running, fade-out and over, adding layers to a draw
 * list. Since state carries from call to call, the expected values depend on the exact number of
 * calls made before them. The last tests go through the media routines, which share a slot with
 * the caller and a process-wide event queue.
 */
#include "qz-engine/src/menu_render/slideshow.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/tests/support/movie_request_fakes.hpp"
#include "qz-engine/tests/support/credits_pictures.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine::menu_render {
namespace {

namespace fs = std::filesystem;
namespace md = game::menus::menu_draw;

// A data folder with the twenty credits pictures, written once and removed
// when the test program ends.
struct SlideFolder {
    // The process id is part of the name so that two test programs running at once do not delete
    // each other's pictures.
    fs::path dir = fs::temp_directory_path() / ("qz_slideshow_" + std::to_string(::getpid()));
    SlideFolder() {
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(dir);
        test_support::write_credits_pictures(dir, 20);
    }
    ~SlideFolder() {
        // The error_code overload reports failure without throwing, and an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A copy's destructor would remove the folder while the first object still needs it.
    SlideFolder(const SlideFolder&) = delete;
    SlideFolder& operator=(const SlideFolder&) = delete;
};

// Builds the folder on the first call and hands out the same path afterwards. The static object's
// destructor removes the folder at normal program exit, so tests must treat the pictures as
// read-only.
const fs::path& slide_root() {
    static const SlideFolder folder;
    return folder.dir;
}

// Slides 1 to 17 end every 60 frames, then the second and third stretches
// after their jumps; slide 43's end finishes the show.
game::SlideshowScript slide_script() {
    game::SlideshowScript s;
    // Entries 18 to 27, 38 and 39 keep this zero, since the loops below skip them. The filled
    // stretches run from 120 to 1080, 8820 to 9360 and 13040 to 13220.
    s.times.assign(44, 0);
    for (uint32_t n = 1; n <= 17; ++n) s.times[n] = 60 * n + 60;
    for (uint32_t n = 28; n <= 37; ++n) s.times[n] = 8760 + 60 * (n - 27);
    for (uint32_t n = 40; n <= 43; ++n) s.times[n] = 12980 + 60 * (n - 39);
    return s;
}

// Reads the 32-bit word at index w, lowest byte first. Widening each byte before the shift keeps a
// high top byte out of the sign bit of an int, and at() throws if the picture is too short.
uint32_t slide_word(const std::vector<uint8_t>& bytes, size_t w) {
    return uint32_t{bytes.at(4 * w)} | uint32_t{bytes.at(4 * w + 1)} << 8 | uint32_t{bytes.at(4 * w + 2)} << 16 |
           uint32_t{bytes.at(4 * w + 3)} << 24;
}

// Takes the topmost layer, so the list must not be empty. If that layer is not a filled rectangle,
// std::get throws and the test fails.
uint32_t slide_black_of(const game::menus::MenuDrawList& layers) {
    return std::get<md::FilledRect>(layers.back()).colour;
}

uint32_t slide_alpha(float o) { return static_cast<uint32_t>(o * 128.0f) << 24; }

TEST(SlideshowPictures, TheNumberedFileOrABlackPicture) {
    EXPECT_EQ(credits_image_path("/d", 7), fs::path("/d/global/credits_images_ntsc/007.bin"));
    EXPECT_EQ(credits_image_path("/d", 19), fs::path("/d/global/credits_images_ntsc/019.bin"));
    EXPECT_EQ(read_credits_image(slide_root(), 7), test_support::credits_picture_bytes(7));
    const fs::path empty = fs::temp_directory_path() / ("qz_slideshow_none_" + std::to_string(::getpid()));
    // The folder exists but holds no pictures, so the read fails on the file itself.
    fs::create_directories(empty);
    testing::internal::CaptureStderr();
    const std::vector<uint8_t> black = read_credits_image(empty, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "media: " + (empty / "global/credits_images_ntsc/003.bin").string() +
                  ": No such file or directory; a black picture\n");
    EXPECT_EQ(black, std::vector<uint8_t>(kSlidePictureBytes, 0));
    fs::remove_all(empty);
}

TEST(SlideshowPictures, ANewShowHoldsPicturesZeroAndOneAndPublishesTheFirst) {
    const SlideshowState s = slideshow_new(slide_root(), true);
    EXPECT_EQ(s.current, test_support::credits_picture_bytes(0));
    EXPECT_EQ(s.next, test_support::credits_picture_bytes(1));
    ASSERT_NE(s.picture, nullptr);
    // Publishing at creation leaves current in place, so later dissolve steps can go on changing
    // it.
    EXPECT_EQ(s.picture->bytes, s.current);
    EXPECT_EQ(s.picture->width, 512u);
    EXPECT_EQ(s.picture->height, 416u);
    EXPECT_EQ(s.picture->version, 1u);
    EXPECT_EQ(s.picture_version, 1u);
    EXPECT_EQ(s.tag, 0x534C4944u);
    EXPECT_EQ(s.phase, kSlideFadeIn);
    EXPECT_EQ(s.frame, 0u);
    EXPECT_EQ(s.black_start, 1);
    EXPECT_EQ(s.sequencer, game::SlideshowState{});
    // Cover and slide are checked by value as well, because comparing with a default-built state
    // would not notice a change in the defaults themselves.
    EXPECT_EQ(s.sequencer.cover, 1.0f);
    EXPECT_EQ(s.sequencer.slide, 1);
}

// A published picture is always exactly one screen, whatever the file held.
TEST(SlideshowPictures, PublishingPadsOrCuts) {
    // One size is too short, one exact and one nine bytes too long.
    for (const size_t size : {size_t{10}, kSlidePictureBytes, kSlidePictureBytes + 9}) {
        SlideshowState s;
        s.current = test_support::credits_picture_bytes(4, size);
        // Starting from 6 shows that publishing adds one to the counter; a fresh state could not
        // tell that from setting it to 1.
        s.picture_version = 6;
        const std::shared_ptr<const SlidePicture> before = s.picture;
        publish_slide_picture(s);
        ASSERT_NE(s.picture, nullptr);
        ASSERT_EQ(s.picture->bytes.size(), kSlidePictureBytes) << size;
        // For the 10-byte picture, 10 bytes must match and the rest must be zero. For the other
        // two sizes kept is the full length, so the zero check runs over an empty range and
        // passes.
        const size_t kept = std::min(size, kSlidePictureBytes);
        EXPECT_TRUE(std::equal(s.picture->bytes.begin(), s.picture->bytes.begin() + kept, s.current.begin()));
        EXPECT_TRUE(
            std::all_of(s.picture->bytes.begin() + kept, s.picture->bytes.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(s.picture->version, 7u);
        EXPECT_EQ(s.picture_version, 7u);
    }
}

// The fade-in: eight frames of black over the game, opaque from the start
// with a black start, then the show runs.
TEST(SlideshowSystem, TheFadeIn) {
    for (const bool black : {false, true}) {
        SlideshowState s = slideshow_new(slide_root(), black);
        for (uint32_t k = 0; k < 8; ++k) {
            game::menus::MenuDrawList layers;
            slideshow_system(s, slide_script(), false, {}, layers, slide_root());
            ASSERT_EQ(layers.size(), 1u);
            // A black start holds full opacity for all eight frames, while the other start follows
            // the eight-step fade curve.
            const uint32_t colour = black ? 0x80000000u : slide_alpha(game::fade_factor(8, k).cover);
            EXPECT_EQ(std::get<md::FilledRect>(layers[0]), (md::FilledRect{1, 1, 513, 417, colour})) << black << k;
            // The phase changes inside the eighth call, which still draws its black; the first
            // running frame is the ninth call.
            EXPECT_EQ(s.phase, k < 7 ? kSlideFadeIn : kSlideRunning) << k;
        }
        EXPECT_EQ(s.frame, 8u);
        EXPECT_EQ(s.sequencer, game::SlideshowState{}) << "the sequencer waits for the fade";
    }
}

// Start in the first running frame: the line, then eleven fade-out frames
// over the layers of the last running frame, and the show is over.
TEST(SlideshowSystem, StartSkipsAndTheFadeOutTakesElevenFrames) {
    struct Row {
        const char* name;
        int running_frames;  // before the one with Start
        std::string line;
        // Layers left from the last running frame. Start in the first running frame finds none,
        // because no running frame has been drawn yet.
        size_t kept;
    };
    const Row rows[] = {
        {"first running frame", 0, "media: slideshow skipped (Start) at time 1 (picture 1); FadeToBlack(12), mode 0\n",
         0},
        {"after a few", 5, "media: slideshow skipped (Start) at time 6 (picture 1); FadeToBlack(12), mode 0\n", 2},
    };
    for (const Row& row : rows) {
        // The list is not cleared during this warm-up, so it collects the layers of all these
        // frames. The kept count of 2 after five running frames shows that the state stores one
        // frame's layers, not the whole list.
        SlideshowState s = slideshow_new(slide_root(), false);
        game::menus::MenuDrawList layers;
        for (int i = 0; i < 8 + row.running_frames; ++i)
            slideshow_system(s, slide_script(), false, {}, layers, slide_root());
        EXPECT_EQ(s.kept_layers.size(), row.kept) << row.name;
        layers.clear();
        testing::internal::CaptureStdout();
        slideshow_system(s, slide_script(), true, {}, layers, slide_root());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.line) << row.name;
        // The extra layer is the black rectangle, which goes on top of the kept ones.
        EXPECT_EQ(layers.size(), row.kept + 1) << row.name;
        // The call that sees Start already draws fade step 0, so steps 1 to 11 remain for the loop
        // below.
        EXPECT_EQ(slide_black_of(layers), slide_alpha(game::fade_factor(12, 0).cover));
        EXPECT_EQ(s.phase, kSlideFadeOut);
        for (uint32_t k = 1; k <= 11; ++k) {
            layers.clear();
            slideshow_system(s, slide_script(), false, {}, layers, slide_root());
            ASSERT_EQ(layers.size(), row.kept + 1) << k;
            EXPECT_EQ(slide_black_of(layers), slide_alpha(game::fade_factor(12, k).cover)) << k;
            // The phase turns to over in the call that draws step 11, not in the one after it.
            EXPECT_EQ(s.phase, k < 11 ? kSlideFadeOut : kSlideOver) << k;
        }
        layers.clear();
        slideshow_system(s, slide_script(), true, {}, layers, slide_root());
        EXPECT_TRUE(layers.empty()) << "over: nothing";
        // The frame counter also goes up in the call made after the end: 8 + 0 + 1 + 11 + 1 = 21
        // for the first row and 26 for the second.
        EXPECT_EQ(s.frame, static_cast<uint32_t>(8 + row.running_frames + 1 + 11 + 1));
    }
}

// The running show: each dissolve step copies its column of the next
// picture and publishes a new version; the load reads the slide's picture.
TEST(SlideshowSystem, DissolvesPublishAndLoadsRead) {
    SlideshowState s = slideshow_new(slide_root(), false);
    const game::SlideshowScript script = slide_script();
    game::menus::MenuDrawList layers;
    for (int i = 0; i < 8; ++i) slideshow_system(s, script, false, {}, layers, slide_root());
    // Slide 1 ends at 120: the change begins at clock 84, dissolves 85 .. 116.
    for (int i = 0; i <= 84; ++i) slideshow_system(s, script, false, {}, layers, slide_root());
    // The 85 calls above cover clocks 0 to 84, and none of them publishes anything.
    EXPECT_EQ(s.picture_version, 1u);
    for (uint32_t k = 0; k < 32; ++k) {
        layers.clear();
        slideshow_system(s, script, false, {}, layers, slide_root());
        // The new show published version 1, so step 0 gives 2 and step 31 gives 33.
        EXPECT_EQ(s.picture_version, 2 + k);
        EXPECT_EQ(s.picture->version, 2 + k);
        EXPECT_EQ(slide_word(s.picture->bytes, k), test_support::credits_picture_word(1, k)) << k;
        // Word k + 3200 lies 100 groups of 32 words further on, so this checks that the step
        // reaches beyond the start of the picture.
        EXPECT_EQ(slide_word(s.picture->bytes, k + 32 * 100), test_support::credits_picture_word(1, k + 3200)) << k;
        // The next column must still show picture 0. Step 31 has no column left to check, as word
        // 32 belongs to column 0 and was copied in the first step.
        if (k < 31) {
            EXPECT_EQ(slide_word(s.current, k + 1), test_support::credits_picture_word(0, k + 1)) << k;
        }
        ASSERT_FALSE(layers.empty());
        EXPECT_EQ(std::get<md::HudImageRect>(layers[0]).image, (game::menus::MenuHudImage{-1, kSlidePictureTag}));
    }
    EXPECT_EQ(s.current, test_support::credits_picture_bytes(1)) << "all 32 columns make the whole picture";
    // These four calls are clocks 117 to 120. The load comes with the fifth, at clock 121, just
    // past the end of slide 1.
    for (int i = 0; i < 4; ++i) slideshow_system(s, script, false, {}, layers, slide_root());
    EXPECT_EQ(s.next, test_support::credits_picture_bytes(1));
    slideshow_system(s, script, false, {}, layers, slide_root());
    EXPECT_EQ(s.next, test_support::credits_picture_bytes(2)) << "slide 2 loads picture slot 2";
    EXPECT_EQ(s.sequencer.slide, 2);
    // Loading only fills next; the version stays at 33 because nothing new was published.
    EXPECT_EQ(s.picture_version, 33u);
}

// The whole show headless: a digest per frame of the phase, counters, the
// sequencer, the published picture (when its version moves) and the frame's
// layers; two runs agree, and the digests every 300th frame and the last
// are pinned. It ends by its timetable with "ended".
std::vector<uint64_t> slide_run(std::string& lines) {
    SlideshowState s = slideshow_new(slide_root(), false);
    const game::SlideshowScript script = slide_script();
    std::vector<uint64_t> digests;
    // Zero differs from the first published version, so the first frame's digest includes the
    // picture bytes.
    uint32_t seen_version = 0;
    testing::internal::CaptureStdout();
    // The cap stops a show that fails to finish; a full run takes 1906 frames.
    while (s.phase != kSlideOver && digests.size() < 5000) {
        game::menus::MenuDrawList layers;
        slideshow_system(s, script, false, {}, layers, slide_root());
        game::Digest d;
        d.add(s.phase, s.step_counter, s.frame, s.picture_version, s.sequencer, uint64_t{layers.size()});
        if (s.picture_version != seen_version) {
            d.add(s.picture->bytes);
            seen_version = s.picture_version;
        }
        for (const auto& item : layers) {
            // Only rectangle colours enter the digest. Other layers count just through the list
            // size added above.
            if (const auto* r = std::get_if<md::FilledRect>(&item)) d.add(r->colour);
        }
        digests.push_back(d.finish());
    }
    lines = testing::internal::GetCapturedStdout();
    return digests;
}

TEST(SlideshowRun, TheCreditsShowHeadless) {
    std::string lines, again;
    const std::vector<uint64_t> a = slide_run(lines);
    // A second run from a fresh state must give the same digests, so nothing may leak from one run
    // into the next.
    EXPECT_EQ(a, slide_run(again));
    EXPECT_EQ(lines, again);
    // Slide 43 is timed at 13220 and the show ends 36 earlier, the same lead as slide 1, whose
    // change begins at 84 for an end at 120.
    EXPECT_EQ(lines, "media: slideshow ended at time 13184 (picture 43); FadeToBlack(12), mode 0\n");
    std::vector<uint64_t> pinned;
    // Indexes 0 to 1800 in steps of 300 give seven digests, and the last frame's makes eight.
    for (size_t i = 0; i < a.size(); i += 300) pinned.push_back(a[i]);
    pinned.push_back(a.back());
    const std::vector<uint64_t> expected = {0xd21cc62e8b852d99, 0x409ba7dbbd727594, 0xd56576d75d8549bf,
                                            0xb4d4e73c197a2e47, 0xf6f2b5ddb0a4f2b6, 0x5d4e60eda928c3d2,
                                            0xf7ae551ac0b5b19d, 0x87f750f87d3afd1c};
    // The fade-in, the running frames (clocks 0 .. 1081, 8761 .. 9361 and
    // 12981 .. 13184, the last one ending the show) and the fade-out.
    EXPECT_EQ(a.size(), size_t{8 + 1082 + 601 + 204 + 11});
    EXPECT_EQ(pinned, expected);
}

// Empties the shared queue and returns the events in the order popped.
std::vector<FrontEndRequest> slide_front_end_requests() {
    std::vector<FrontEndRequest> out;
    while (const std::optional<FrontEndRequest> r = pop_front_end_request()) out.push_back(*r);
    return out;
}

// The media requests: served and removed, or kept in order; the slideshow
// and menu-mode events reach the process-wide queue.
TEST(SlideshowMedia, TheMenusServeTheirKindsAndKeepTheRest) {
    struct Row {
        const char* name;
        std::vector<game::FlowRequest> flow;
        std::vector<uint32_t> kept;
        std::string out;
        std::vector<std::pair<uint32_t, int32_t>> movies;
        std::vector<FrontEndRequest> events;
    };
    // The first number of a request is its kind. Kind 8 becomes a movie, 7 and 9 become events,
    // and 11, 3 and 12 stay in their order.
    const Row rows[] = {
        {"empty", {}, {}, "", {}, {}},
        {"a level exit and an unknown kind stay",
         {{11, 2, 0}, {8, 5, 0}, {3, 16, 0}},
         {11, 3},
         "media: PlayMovieB(5) (a class): mpegs[45]\n",
         {{45, 5}},
         {}},
        {"the slideshow",
         {{7, 9, 0}},
         {},
         "media: EnterSlideshowMode (a class): mode 7, FadeToBlack(8)\n",
         {},
         {{0, 0}}},
        {"a menu mode", {{9, 10, 0}, {12, 0, 0}}, {12}, "media: EnterMenuMode(10) (a class)\n", {}, {{1, 10}}},
    };
    // The queue is shared by the whole process, so events left by earlier tests must go before the
    // first row is compared.
    slide_front_end_requests();
    for (const Row& row : rows) {
        gameplay::Play play;
        play.game.game.flow_requests = row.flow;
        gameplay::RecordingMovieRequests movies;
        std::shared_ptr<SlideshowState> slot;
        SlideshowMediaRoutines media(slot, slide_root(), movies);
        EXPECT_EQ(media.run_media_requests(play), row.out) << row.name;
        std::vector<uint32_t> kept;
        for (const game::FlowRequest& r : play.game.game.flow_requests) kept.push_back(r.kind);
        EXPECT_EQ(kept, row.kept) << row.name;
        EXPECT_EQ(movies.pushed, row.movies) << row.name;
        // Reading the events also drains them, so the next row starts with an empty queue.
        EXPECT_EQ(slide_front_end_requests(), row.events) << row.name;
    }
}

// The routines' slideshow: none is over at once; a new one lives in the
// slot until its phase reaches 3.
TEST(SlideshowMedia, TheSlotHoldsTheShowUntilItIsOver) {
    gameplay::RecordingMovieRequests movies;
    std::shared_ptr<SlideshowState> slot;
    game::menus::MenuDrawList layers;
    SlideshowFrameInputs frame;
    // Start is held down throughout. The fade-in ignores it, so the skip happens in the first
    // running frame.
    frame.start_pressed = true;
    frame.layers = &layers;
    SlideshowMediaRoutines media(slot, slide_root(), movies, frame);
    Slideshow none;
    EXPECT_TRUE(media.slideshow_system(none));
    Slideshow show = media.slideshow_new(1);
    EXPECT_EQ(show, Slideshow{1});
    // The routines fill the caller's own slot, so they must hold it by reference.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->black_start, 1);
    int frames = 0;
    testing::internal::CaptureStdout();
    while (!media.slideshow_system(show) && frames < 100) ++frames;
    testing::internal::GetCapturedStdout();
    // The loop counts only calls that return false. Of the 20 calls the last returns true, which
    // leaves 19.
    EXPECT_EQ(frames, 8 + 1 + 10) << "the fade-in, the skipping frame and the fade-out but its last frame";
    EXPECT_EQ(slot->phase, kSlideOver);
    // The list is not cleared between frames, and with no kept layers each of the 20 frames adds
    // just its black rectangle.
    EXPECT_EQ(layers.size(), size_t{8 + 1 + 11});
}

}  // namespace
}  // namespace qz::engine::menu_render
