// The travel screen's HUD: while the player travels between planets the
// game's HUD gives way to a layer of its own in the 512 x 416 HUD space: a
// black screen with bands of the story-card backdrop sliding past and the
// cards over them, a black fade over everything and, during a ship flight,
// the flight's caption and the memory-card activity icon.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {
struct FlightRender;
struct HudImages;
struct TransitionLumpSlot;
}  // namespace qz::engine

namespace qz::engine::travel_render {

// A decoded story-card file: picture 0 the backdrop, the others the cards.
struct SpacePlates {
    formats::RgbaPicture backdrop;
    std::vector<formats::RgbaPicture> cards;
};

// The file's pictures (the file WAD-packed as a whole or not): a count, an
// offset per picture, PIF2 pictures. Nothing for a short or damaged file, a
// failed unpack or a count of 0.
std::optional<SpacePlates> read_space_plates(formats::Bytes bytes);

// The story-card file of a language: 0 for languages 0 and 1, else language - 1.
uint32_t space_plates_index(uint32_t language);

// The HUD images' keys of the travel pictures (handed-in pictures, set -1).
inline constexpr uint32_t kTravelBandKey = 0x7a000000u;
inline constexpr uint32_t kTravelCardKey = 0x7b000000u;
inline constexpr uint32_t kFlightCaptionKey = 0x7c000000u;
inline constexpr uint32_t kFlightIconKey = 0x7d000002u;
inline constexpr uint32_t kFlightSpinnerKey = 0x7d000003u;
uint32_t travel_band_key(float v_top);
uint32_t flight_caption_key(uint32_t language, uint32_t level);

inline constexpr uint32_t kTravelBandWidth = 512, kTravelBandHeight = 64;
// The 512 x 64 band of a strip: rows from v_top to v_bottom of the backdrop
// (in picture heights, wrapped), the backdrop four times across. A pixel
// the backdrop's data does not hold stays black.
formats::RgbaPicture travel_band(const formats::RgbaPicture& backdrop, float v_top, float v_bottom);

// A solid rectangle, corners (x0, y0), (x1, y0), (x0, y1), (x1, y1), with the clip given.
void push_hud_rect(std::vector<HudPrim>& list, const std::array<int32_t, 4>& clip, int32_t y0, int32_t y1,
                   int32_t x0, int32_t x1, uint32_t colour);

// Rounded half away from zero, saturating to the i32 range (NaN gives 0).
int32_t hud_round_half_away(float x);

// The spinner's four corners for a frame count: it turns once every 55
// frames about (76, 352); each coordinate rounded half away from zero.
HudCorners flight_spinner_corners(uint64_t frame_counter);

// The process-wide memory card is at work: a state is stored and its task
// is past state 2 or a request waits.
bool memcard_busy();

// What the travel HUD keeps between frames: the story-card file's index and
// its decoded plates (none: not read), and what it added to the HUD's
// overlay last frame (so a frame in which the overlay was not rebuilt does
// not draw it twice).
struct TravelHudCache {
    std::optional<uint32_t> plates_index;
    std::shared_ptr<const SpacePlates> plates;
    std::vector<HudPrim> appended;
    bool raised = false;
    uint8_t cover_before = 0, clock_before = 0;
};

// The flight's caption and, when the card is busy, the memory-card icon
// with its spinner, appended to `list`. `lump` is the shared transition lump
// (none: no caption and no icon, without a message).
void flight_hud_overlay(FlightRender& flight, std::vector<HudPrim>& list, HudImages* images,
                        platform::Images* assets, uint32_t language, bool card_busy,
                        const std::vector<uint8_t>* lump);

// One frame of the travel HUD: the layer's primitives for the travel state,
// or none when the travel screen shows nothing this frame (the HUD's own
// layer is kept).
struct TravelHudInputs {
    const gameplay::TravelState* travel = nullptr;
    HudImages* images = nullptr;
    platform::Images* assets = nullptr;
    FlightRender* flight = nullptr;
    const std::vector<uint8_t>* lump = nullptr;
    uint32_t language = 0;
    bool card_busy = false;
    // The data folder of the story-card files (empty: the HUD images' own).
    std::filesystem::path data_dir;
};
struct TravelHudFrame {
    bool claims = false;  // the game's HUD is hidden and its clock jumps
    std::vector<HudPrim> prims;
};
TravelHudFrame travel_hud_frame(TravelHudCache& cache, const TravelHudInputs& in);

// Each frame after the menus' primitives and before the HUD build.
void travel_hud_system(platform::World& w);

inline constexpr const char* kTravelHudSystem = "travel_hud_system";

}  // namespace qz::engine::travel_render
