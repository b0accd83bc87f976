/*
 * Builds the travel HUD as a list of primitives and merges it into the scene's overlay. The system
 * gathers its inputs from the world, the frame function turns them into backdrop, story strips,
 * fade and flight overlay in drawing order, and pictures are registered under fixed keys so that
 * they can be found again later. The cache keeps the decoded plates and also what was appended
 * last frame, which the system must take off the overlay before adding the new list, or the
 * primitives would pile up.
 */
#include "qz-engine/src/travel_render/travel_hud.hpp"

#include <cstdio>
#include <cstring>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_overlay.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/src/level/transition.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::engine::travel_render {

namespace {

namespace host = game::host;
using formats::RgbaPicture;

// The clip names the last pixel, 511 and 415, while the boxes below end at 512 and 416.
constexpr std::array<int32_t, 4> kTravelHudClip{0, 511, 0, 415};
// Alpha is the top byte and 0x80 (128) stands for opaque here, with the colour bytes zero for
// black.
constexpr uint32_t kTravelOpaqueBlack = 0x80000000u;
constexpr uint64_t kSpacePlatesCap = 64ull << 20;

// Puts the alpha over a mid-grey tint: 128 gives 0x80808080. An alpha above 255 would lose its
// high bits in the shift, so callers mask it first.
uint32_t travel_hud_colour(uint32_t alpha) { return 0x00808080u | (alpha << 24); }

void travel_hud_say(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fflush(to);
}

HudPrim travel_hud_picture(size_t slot, const HudCorners& corners, int32_t w, int32_t h, uint32_t colour) {
    HudPrim p;
    p.kind = uint64_t(HudPrimKind::FixedSlot);
    p.index = slot;
    p.corners = corners;
    // Texture coordinates are in picture pixels and follow the corner order of travel_hud_box: top
    // left, top right, bottom left, bottom right.
    p.uvs = {{{0, 0}, {w, 0}, {0, h}, {w, h}}};
    p.scissor = kTravelHudClip;
    p.colour = colour;
    return p;
}

bool travel_hud_resident(const HudImages& images, uint32_t key) {
    // The key pairs -1 with the number exactly as travel_hud_push_picture does; the two must stay
    // alike or nothing is ever found resident.
    for (const HudImageSlot& slot : images.slots)
        if (slot.occupied && slot.key == HudImageKey{-1, key}) return true;
    return false;
}

HudCorners travel_hud_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
}

// Registers a handed-in picture under its key and pushes it over the box.
void travel_hud_push_picture(std::vector<HudPrim>& list, HudImages& images, platform::Images& assets, uint32_t key,
                             const RgbaPicture& picture, const HudCorners& box, int32_t w, int32_t h,
                             uint32_t colour) {
    const std::optional<size_t> slot = hud_images_get(images, {-1, key}, assets, &picture);
    // When no slot is given for the picture, nothing is drawn for it.
    if (slot) list.push_back(travel_hud_picture(*slot, box, w, h, colour));
}

}  // namespace

// Splits off the fraction and steps away from zero from a half on: 2.5 gives 3, -2.5 gives -3 and
// 2.4 gives 2.
int32_t hud_round_half_away(float x) {
    const float t = host::trunc_f32(x);
    const float rest = x - t;
    float r = t;
    if (rest >= 0.5f) r = t + 1.0f;
    if (rest <= -0.5f) r = t - 1.0f;
    return game::saturating_cast<int32_t>(r);
}

namespace {

// Joins two steps that can fail, reading and converting, into one pointer: null means failure,
// with the reason left in `error`.
std::shared_ptr<const RgbaPicture> travel_hud_rgba(const formats::FResult<formats::Pif2Image>& image,
                                                   std::string& error) {
    if (!image.ok()) {
        error = image.error().message();
        return nullptr;
    }
    auto rgba = formats::texture_record_rgba(*image);
    if (!rgba.ok()) {
        error = rgba.error().message();
        return nullptr;
    }
    return std::make_shared<const RgbaPicture>(std::move(rgba).value());
}

}  // namespace

// Reads an optionally packed file made of a count, a table of offsets from the file's start, and
// the pictures. One bad entry rejects the whole file, so card numbers never shift.
std::optional<SpacePlates> read_space_plates(formats::Bytes bytes) {
    formats::ByteBuffer unpacked;
    formats::Bytes data = bytes;
    if (formats::is_wad(data)) {
        auto u = formats::wad_decompress(data);
        if (!u.ok()) return std::nullopt;
        unpacked = std::move(u).value();
        // The view now points into `unpacked`, which therefore has to outlive the loop below.
        data = unpacked;
    }
    if (data.size() < 4) return std::nullopt;
    auto count = formats::read_u32_at(data, 0);
    if (!count.ok() || *count == 0) return std::nullopt;
    std::vector<RgbaPicture> pictures;
    for (uint64_t i = 0; i < *count; ++i) {
        // Entry i ends at byte 4 * (i + 2): entry 0 needs 8 bytes, entry 1 needs 12. Checked on
        // every turn, so a count too large for the data ends here.
        if (data.size() < 4 * (i + 2)) return std::nullopt;
        auto offset = formats::read_u32_at(data, 4 + 4 * i);
        if (!offset.ok() || *offset > data.size()) return std::nullopt;
        auto image = formats::read_pif2(data, *offset);
        if (!image.ok()) return std::nullopt;
        auto rgba = formats::texture_record_rgba(*image);
        if (!rgba.ok()) return std::nullopt;
        pictures.push_back(std::move(rgba).value());
    }
    SpacePlates plates;
    // The first picture is the backdrop and the others are cards, so file picture 1 is card 0. The
    // count was checked to be nonzero, so there is a front.
    plates.backdrop = std::move(pictures.front());
    plates.cards.assign(std::make_move_iterator(pictures.begin() + 1), std::make_move_iterator(pictures.end()));
    return plates;
}

// Languages 0 and 1 share file 0; language 2 takes file 1 and language 3 file 2.
uint32_t space_plates_index(uint32_t language) { return language >= 2 ? language - 1 : 0; }

uint32_t travel_band_key(float v_top) {
    // The top edge is counted in steps of 1/600: 0.25 gives 150. Tops within one step share a key
    // and so a band.
    return kTravelBandKey | game::saturating_cast<uint32_t>(v_top * 600.0f);
}

uint32_t flight_caption_key(uint32_t language, uint32_t level) {
    // The language sits in the low bits and the level starts at bit 8: language 2 and level 5 add
    // 0x502 to the base key.
    return kFlightCaptionKey | language | game::wrapping_cast<uint32_t>(uint64_t{level} << 8);
}

// Cuts a band out of the backdrop by taking the nearest pixel, with no blending. The vertical
// range may run past either edge and wraps round, which lets the strip scroll endlessly.
RgbaPicture travel_band(const RgbaPicture& backdrop, float v_top, float v_bottom) {
    RgbaPicture band;
    band.width = kTravelBandWidth;
    band.height = kTravelBandHeight;
    // Starts as zeroes, so pixels the backdrop has no data for stay transparent black.
    band.rgba.assign(size_t{kTravelBandWidth} * kTravelBandHeight * 4, 0);
    // A zero side counts as 1 to keep the remainders below defined.
    const uint64_t w = backdrop.width == 0 ? 1 : backdrop.width;
    const uint64_t h = backdrop.height == 0 ? 1 : backdrop.height;
    std::array<uint64_t, kTravelBandWidth> columns{};
    for (uint32_t c = 0; c < kTravelBandWidth; ++c) {
        // Samples at the pixel's centre: with a backdrop 256 wide, column 0 gives 0.5 / 128 * 256
        // = 1. The columns are the same for every row and are worked out once.
        const float u = (static_cast<float>(c) + 0.5f) / 128.0f;
        qz::at(columns, c) = game::saturating_cast<uint64_t>(host::floor_f32(u * static_cast<float>(w))) % w;
    }
    for (uint32_t r = 0; r < kTravelBandHeight; ++r) {
        // With a range of 0.75 to 1.25, row 32 gives 1.0039, which wraps to 0.0039; in a backdrop
        // 256 high that is source row 1.
        float v = host::fmod_f32(v_top + (v_bottom - v_top) * (static_cast<float>(r) + 0.5f) / 64.0f, 1.0f);
        // The remainder keeps the sign of its input, so -0.25 has to be moved up to 0.75.
        if (v < 0.0f) v += 1.0f;
        const int64_t row = game::saturating_cast<int64_t>(host::floor_f32(v * static_cast<float>(h)));
        // Adding 1 to a tiny negative value can round to exactly 1.0, which would give row h; the
        // remainder brings it back to row 0.
        const uint64_t source_row = static_cast<uint64_t>(((row % int64_t(h)) + int64_t(h)) % int64_t(h));
        // A row the backdrop's data holds whole is copied without a check per pixel.
        const uint64_t row_start = source_row * w * 4;
        const bool whole = row_start + w * 4 <= backdrop.rgba.size();
        const uint8_t* source = backdrop.rgba.data();
        uint8_t* to = band.rgba.data() + size_t{r} * kTravelBandWidth * 4;
        for (uint32_t c = 0; c < kTravelBandWidth; ++c, to += 4) {
            const uint64_t from = row_start + columns[c] * 4;
            if (!whole && from + 4 > backdrop.rgba.size()) continue;
            std::memcpy(to, source + from, 4);
        }
    }
    return band;
}

// Takes the y range before the x range, the other way round from travel_hud_box.
void push_hud_rect(std::vector<HudPrim>& list, const std::array<int32_t, 4>& clip, int32_t y0, int32_t y1,
                   int32_t x0, int32_t x1, uint32_t colour) {
    HudPrim p;
    p.kind = uint64_t(HudPrimKind::Flat);
    p.corners = travel_hud_box(x0, y0, x1, y1);
    p.scissor = clip;
    p.colour = colour;
    list.push_back(p);
}

// One turn takes 55 frames, and frame 55 looks like frame 0. The centre (76, 352) is also the
// centre of the card icon's box. Frame 0 gives x 68 to 85 and y 344 to 361, since 67.5 rounds to
// 68 and 84.5 to 85.
HudCorners flight_spinner_corners(uint64_t frame_counter) {
    constexpr std::array<std::array<float, 2>, 4> kSpinnerCorners{{{-8.5f, -8.5f}, {8.5f, -8.5f}, {-8.5f, 8.5f},
                                                                   {8.5f, 8.5f}}};
    const float t = static_cast<float>(frame_counter % 55);
    const float angle = -2.0f * std::numbers::pi_v<float> * t / 55.0f;
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    HudCorners out{};
    for (size_t k = 0; k < 4; ++k) {
        const auto [dx, dy] = qz::at(kSpinnerCorners, k);
        qz::at(out, k) = {hud_round_half_away(76.0f + dx * c - dy * s), hud_round_half_away(352.0f + dx * s + dy * c)};
    }
    return out;
}

// The slot's lock is held while both fields are read, so they belong to the same moment. A slot
// without a state counts as idle.
bool memcard_busy() {
    saves::MemcardSlot& slot = saves::memcard_slot();
    const std::lock_guard lock(slot.mutex);
    return slot.state && (slot.state->task_state > 2 || slot.state->task_request >= 0);
}

void flight_hud_overlay(FlightRender& flight, std::vector<HudPrim>& list, HudImages* images,
                        platform::Images* assets, uint32_t language, bool card_busy,
                        const std::vector<uint8_t>* lump) {
    // Returns before the counter moves, so the spinner's phase stands still while the flight view
    // is off.
    if (flight.mode == 2 || flight.active == 0) return;
    flight.frame_counter = game::wrapping_add(flight.frame_counter, uint64_t{1});
    if (flight.caption_alpha != 0) {
        const FlightRender::CaptionCache& cache = flight.caption_cache;
        // A cached caption serves only the transition and language it was decoded for; a change of
        // either decodes anew.
        if (!cache.picture || cache.transition != flight.transition || cache.language != language) {
            std::shared_ptr<const RgbaPicture> picture;
            if (lump) {
                std::string error;
                const uint32_t level = flight.transition < 0 ? UINT32_MAX : static_cast<uint32_t>(flight.transition);
                picture = travel_hud_rgba(formats::transition_caption(*lump, language, level), error);
                if (!picture)
                    travel_hud_say(stderr, fmt::format("flight: caption {}: {}\n", flight.transition, error));
            }
            flight.caption_cache = FlightRender::CaptionCache{flight.transition, language, std::move(picture)};
        }
        if (images && assets && flight.caption_cache.picture) {
            const uint32_t level = game::wrapping_cast<uint32_t>(flight.transition);
            const uint32_t alpha = game::wrapping_cast<uint32_t>(flight.caption_alpha) & 0xffu;
            // The box is 256 by 32, the same as the picture area used, so the caption is drawn
            // unscaled.
            travel_hud_push_picture(list, *images, *assets, flight_caption_key(language, level),
                                    *flight.caption_cache.picture, travel_hud_box(32, 328, 288, 360), 256, 32,
                                    travel_hud_colour(alpha));
        }
    }
    if (!card_busy) return;
    if (!flight.icon_cache[0] && lump) {
        auto table = formats::read_transition_fx_textures(*lump);
        // Entries 2 and 3 must both be there, as the two icons are stored together. That is why
        // testing the first one alone is enough elsewhere.
        if (table.ok() && table->size() >= 4 && (*table)[2] && (*table)[3]) {
            flight.icon_cache[0] = std::make_shared<const RgbaPicture>(std::move(*(*table)[2]));
            flight.icon_cache[1] = std::make_shared<const RgbaPicture>(std::move(*(*table)[3]));
        }
    }
    if (!flight.icon_cache[0] || !images || !assets) return;
    travel_hud_push_picture(list, *images, *assets, kFlightIconKey, *flight.icon_cache[0],
                            travel_hud_box(44, 320, 108, 384), 64, 64, travel_hud_colour(128));
    travel_hud_push_picture(list, *images, *assets, kFlightSpinnerKey, *flight.icon_cache[1],
                            flight_spinner_corners(flight.frame_counter), 64, 64, travel_hud_colour(128));
}

// Decides first whether travel claims the HUD at all, then which of three pictures to build: the
// flight overlay over the visible scene, the overlay on black, or the story strips on black with
// fade and overlay. The order in which primitives are pushed is their order in the list.
TravelHudFrame travel_hud_frame(TravelHudCache& cache, const TravelHudInputs& in) {
    TravelHudFrame out;
    const gameplay::TravelState& travel = *in.travel;
    const bool strips = travel.story_strips.has_value();
    if (!travel.hud_claimed && travel.flight_overlay != 1 && !strips) return out;
    out.claims = true;
    // The HUD is claimed but there is nothing to show, so the claim goes out with an empty list.
    if (!strips && travel.flight_overlay == 0) return out;
    std::vector<HudPrim>& list = out.prims;
    const auto overlay = [&] {
        if (in.images && in.flight)
            flight_hud_overlay(*in.flight, list, in.images, in.assets, in.language, in.card_busy, in.lump);
    };
    // The space scene is to be seen behind the HUD, so no black rectangle is laid over it.
    if (travel.flight_overlay == 1 && !strips && travel.scene) {
        overlay();
        return out;
    }
    push_hud_rect(list, kTravelHudClip, 0, 416, 0, 512, kTravelOpaqueBlack);
    if (!strips) {
        overlay();
        return out;
    }
    if (!in.images || !in.assets) return out;
    const uint32_t index = space_plates_index(in.language);
    // The plates depend on the language only through the index, so switching between languages 0
    // and 1 does not read the file again.
    if (!cache.plates || cache.plates_index != index) {
        // A folder given in the inputs wins over the one the HUD images hold.
        const std::filesystem::path& root = in.data_dir.empty() ? in.images->data_dir : in.data_dir;
        const std::filesystem::path file = root / "global" / "space_plates" / fmt::format("{:03}.bin", index);
        std::optional<SpacePlates> plates;
        if (auto bytes = read_capped_file(file, kSpacePlatesCap); bytes.ok()) {
            const std::string& b = *bytes;
            plates = read_space_plates(formats::Bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
        }
        cache.plates_index = index;
        cache.plates = plates ? std::make_shared<const SpacePlates>(std::move(*plates)) : nullptr;
        if (!cache.plates)
            travel_hud_say(stderr, fmt::format("travel: space_plates {} not read: no story cards\n", index));
    }
    if (cache.plates) {
        for (const game::TravelPictureLayer& strip : *travel.story_strips) {
            // Each strip spans the full 512 and is 64 high, from its placement down.
            const int32_t y = game::wrapping_cast<int32_t>(strip.placement);
            const HudCorners box = travel_hud_box(0, y, 512, game::wrapping_add(y, int32_t{64}));
            // A band already in the HUD images under its key is not cut again.
            const uint32_t key = travel_band_key(strip.scroll_start);
            const uint32_t colour = travel_hud_colour(game::wrapping_cast<uint32_t>(strip.alpha) & 0xffu);
            if (travel_hud_resident(*in.images, key)) {
                // The slot already exists under this key, so an empty picture is handed over and
                // the pixel loop of travel_band is spared.
                const RgbaPicture none;
                travel_hud_push_picture(list, *in.images, *in.assets, key, none, box, 512, 64, colour);
            } else {
                const RgbaPicture band = travel_band(cache.plates->backdrop, strip.scroll_start, strip.scroll_end);
                travel_hud_push_picture(list, *in.images, *in.assets, key, band, box, 512, 64, colour);
            }
            // A picture number past the last card leaves the band without one. The card follows
            // its band in the list and has a fixed alpha of 128, so the strip's own alpha acts on
            // the band alone.
            if (strip.picture < cache.plates->cards.size()) {
                const RgbaPicture& card = qz::at(cache.plates->cards, strip.picture);
                travel_hud_push_picture(list, *in.images, *in.assets,
                                        kTravelCardKey | game::wrapping_cast<uint32_t>(strip.picture), card, box, 512,
                                        64, travel_hud_colour(128));
            }
        }
    }
    // Black with the fade as alpha: 0.5 gives 64, or 0x40000000, and 1.0 gives the opaque
    // 0x80000000. Pushed after the strips and before the overlay, so the fade covers the former
    // and not the latter.
    if (travel.fade > 0.0f)
        push_hud_rect(list, kTravelHudClip, 0, 416, 0, 512, uint32_t{game::saturating_cast<uint8_t>(travel.fade * 128.0f)} << 24);
    overlay();
    return out;
}

void travel_hud_system(platform::World& w) {
    const gameplay::TravelState* travel = w.resource<gameplay::TravelState>();
    TravelHudCache* cache = w.resource_bypass_change<TravelHudCache>();
    if (!travel || !cache) return;
    TravelHudInputs in;
    in.travel = travel;
    in.images = w.resource_bypass_change<HudImages>();
    in.assets = w.resource_bypass_change<platform::Images>();
    in.flight = w.resource_bypass_change<FlightRender>();
    const TransitionLumpSlot* slot = w.resource<TransitionLumpSlot>();
    in.lump = slot && slot->lump ? slot->lump.get() : nullptr;
    in.language = game_language();
    // The data root is looked up only when strips need the plates file and the HUD images have no
    // folder to offer.
    if (travel->story_strips && (!in.images || in.images->data_dir.empty())) in.data_dir = data_root();
    const bool wants = travel->story_strips || travel->flight_overlay != 0;
    // The card's lock is taken only when an overlay could be drawn.
    in.card_busy = wants ? memcard_busy() : false;
    TravelHudFrame frame = travel_hud_frame(*cache, in);

    // The overlay without what this system added last frame, when no one
    // rebuilt it since.
    const SceneHudOverlay* now = w.resource<SceneHudOverlay>();
    SceneHudOverlay base = now ? *now : SceneHudOverlay{};
    const size_t n = cache->appended.size();
    // Last frame's additions are recognised by comparing the overlay's tail with the kept copy.
    // When only the flags were raised, n is 0 and the comparison holds trivially. A rebuilt
    // overlay with a different tail is taken as it is.
    const bool ours = now && (n > 0 || cache->raised) && base.prims.size() >= n &&
                      std::equal(cache->appended.begin(), cache->appended.end(), base.prims.end() - int64_t(n));
    if (ours) {
        // An overlay of 8 primitives, 3 of them added last frame, goes back to 5.
        base.prims.resize(base.prims.size() - n);
        if (cache->raised) {
            // The flags return to the values saved before they were raised, so ending the claim
            // restores them.
            base.cover_hud = cache->cover_before;
            base.clock_jump = cache->clock_before;
        }
    }
    SceneHudOverlay next = base;
    cache->raised = frame.claims;
    // Saved from the base, before the claim sets them to 1; saving them later would make the
    // raised values permanent.
    cache->cover_before = base.cover_hud;
    cache->clock_before = base.clock_jump;
    if (frame.claims) {
        next.cover_hud = 1;
        next.clock_jump = 1;
    }
    next.prims.insert(next.prims.end(), frame.prims.begin(), frame.prims.end());
    // Moved only after the list was copied into the overlay above; this is the copy the next frame
    // compares with.
    cache->appended = std::move(frame.prims);
    // An overlay equal to the present one is not inserted again, so a still HUD leaves the
    // resource untouched.
    if (!now || *now != next) w.insert_resource(std::move(next));
}

}  // namespace qz::engine::travel_render
