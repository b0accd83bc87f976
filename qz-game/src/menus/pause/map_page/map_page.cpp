/*
 * Builds, moves and draws the pause menu's planet map. map_page_refresh makes the picture of a
 * newly selected planet from its map file and fog, then update_map_markers places the markers;
 * map_view_input changes the planet's scroll and zoom, and draw_map turns view, picture and
 * markers into draw items. The steps share the menu's map page state, the live map state and the
 * current marker list. Marker visibility depends on the states of the current goals, so those must
 * be worked out before the markers are updated. Positions on the map are fractions of its side,
 * and most drawing is computed in sixteenths of a pixel.
 */
#include "qz-game/src/menus/pause/map_page/map_page.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numbers>
#include <string>

#include "qz-formats/src/world/texture.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/map/map_reveal.hpp"
#include "qz-game/src/menus/pause/widget_drawing.hpp"

namespace qz::game {

namespace {

// Turns a map pixel into a fraction of the map's side of 512 pixels.
constexpr float kMapPageFraction = 1.0f / 512.0f;
constexpr float kMapPageHalfPi = std::numbers::pi_v<float> / 2.0f;

struct MapFixedPlace {
    int16_t object;
    float x, y;
};
// Places for markers whose object number is negative, as fractions of the map: x 0.625 is pixel
// 320. There is no entry for -6, so such a marker keeps the position from its table.
constexpr MapFixedPlace kMapFixedPlaces[] = {
    {-9, 0.625f, 0.72265625f},       {-8, 0.48046875f, 0.5703125f},  {-7, 0.8671875f, 0.23046875f},
    {-5, 0.384765625f, 0.396484375f}, {-4, 0.720703125f, 0.728515625f}, {-3, 0.58203125f, 0.6875f},
    {-2, 0.5390625f, 0.365234375f},  {-1, 0.234375f, 0.30078125f},
};

// Guards the arrays indexed by planet; callers test it before they cast the planet to an unsigned
// index.
bool map_planet_valid(int32_t p) { return p >= 0 && p <= 18; }

// A marker's fields under the map page's names (words A..J of the record).
int16_t page_marker_object(const MapMarkerEntry& m) { return std::bit_cast<int16_t>(m.word_a); }
int16_t page_marker_goal(const MapMarkerEntry& m) { return std::bit_cast<int16_t>(m.word_b); }
uint16_t page_marker_icon(const MapMarkerEntry& m) { return m.words_c_to_i[0]; }
uint16_t page_marker_frame(const MapMarkerEntry& m) { return m.words_c_to_i[1]; }
uint16_t page_marker_text(const MapMarkerEntry& m) { return m.words_c_to_i[2]; }
uint16_t page_marker_counter(const MapMarkerEntry& m) { return m.words_c_to_i[3]; }
int32_t page_marker_label_width(const MapMarkerEntry& m) { return m.words_c_to_i[4]; }
int32_t page_marker_label_height(const MapMarkerEntry& m) { return m.words_c_to_i[5]; }
int16_t page_marker_label_dx(const MapMarkerEntry& m) { return std::bit_cast<int16_t>(m.words_c_to_i[6]); }

float map_page_bits_float(uint32_t w) { return std::bit_cast<float>(w); }
uint32_t map_page_float_bits(float f) { return std::bit_cast<uint32_t>(f); }

// A float whose exponent bits are all ones becomes the largest finite float
// of its sign.
float map_clamp_finite(float v) {
    const uint32_t b = map_page_float_bits(v);
    // An exponent of all ones covers both infinities and NaNs, so a bad stick value cannot reach
    // the zoom or the scroll as one.
    if ((b & 0x7F800000u) == 0x7F800000u) return map_page_bits_float((b & 0x80000000u) | 0x7F7FFFFFu);
    return v;
}

// Largest and smallest of two floats, where a NaN argument gives the other one.
float map_fmax(float a, float b) { return a != a ? b : b != b ? a : (a < b ? b : a); }
// A float differs from itself only when it is a NaN, which is what the first two tests look for.
float map_fmin(float a, float b) { return a != a ? b : b != b ? a : (a < b ? a : b); }

// The planet's transform (offset x, scale x, offset y, scale y).
std::array<float, 4> map_transform(const MapState& live, int32_t planet) {
    // The table must be present and hold 16 bytes for the planet, since neither is tested here.
    // The floats are copied out of raw bytes: planet 3, k = 2 reads the four bytes from 56.
    const auto& t = *live.transforms;
    std::array<float, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        uint32_t w = 0;
        std::memcpy(&w, t.data() + static_cast<size_t>(planet) * 16 + 4 * k, 4);
        out[k] = map_page_bits_float(w);
    }
    return out;
}

// Screen arithmetic is done in 64 bits and brought back here, so an extreme zoom or offset ends at
// the limit and does not wrap.
int32_t map_page_clamp_i32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// 262144 bytes of a plane of the map file; bytes the file does not hold read 0.
std::vector<uint8_t> map_plane(const MapFileView& file, size_t k) {
    std::vector<uint8_t> out(kMapPixelCount, 0);
    const std::vector<uint8_t>& bytes = *file.bytes;
    const size_t begin = at(file.offsets, k);
    // An offset past the end leaves the plane all zero, and a plane that is cut short keeps zeros
    // in its tail.
    if (begin < bytes.size()) {
        const size_t n = std::min<size_t>(kMapPixelCount, bytes.size() - begin);
        std::memcpy(out.data(), bytes.data() + begin, n);
    }
    return out;
}

// The widget's frame origin: ((W - Pw) / 2, (H - Ph) / 2).
struct MapPageFrame {
    int32_t w = 0, h = 0;
    int64_t pw = 0, ph = 0;
    int64_t ox = 0, oy = 0;
};
// Gives nothing when the widget is not in the map or has no frame for its size; the draw routines
// then return without drawing.
std::optional<MapPageFrame> map_widget_frame(const PauseMenu& menu, uint32_t key) {
    const auto it = menu.widget_map.find(key);
    if (it == menu.widget_map.end()) return std::nullopt;
    const WidgetEntry& w = it->second;
    const std::optional<WidgetFrame> f = widget_frame(widget_width(w), widget_height(w));
    if (!f) return std::nullopt;
    MapPageFrame m;
    m.w = widget_width(w);
    m.h = widget_height(w);
    m.pw = f->width;
    m.ph = f->height;
    // The origin is negative when the frame is larger than the widget.
    m.ox = (int64_t{m.w} - f->width) / 2;
    m.oy = (int64_t{m.h} - f->height) / 2;
    return m;
}

// Integer division rounded toward +infinity.
int64_t map_page_ceil_div(int64_t a, int64_t b) {
    // C++ division truncates toward zero, which already rounds a negative quotient up. Only an
    // inexact quotient of equal signs needs the extra one: 7 / 2 gives 4, -7 / 2 gives -3. The
    // divisor must not be 0.
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

int64_t map_page_pow2(int32_t v) {
    // Zero and negative sizes pass through, where bit_ceil would turn 0 into 1. Above that, 20
    // becomes 32 and 32 stays.
    if (v <= 1) return v;
    return static_cast<int64_t>(std::bit_ceil(static_cast<uint32_t>(v)));
}

// A marker's rectangle in sixteenths of a pixel, relative to the frame origin, which is added only
// when drawing. The index points into the current marker list, so that list must not change while
// boxes exist.
struct MapMarkerBox {
    size_t index = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    float scale = 0;
    int64_t frame = 0;
};

// A quad's corners and texture coordinates.
struct MapQuadShape {
    std::array<MenuPoint, 4> corners{};
    std::array<MenuPoint, 4> uv{};
};

MapQuadShape map_page_rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t u1, int64_t v1) {
    MapQuadShape q;
    const int32_t a = map_page_clamp_i32(x0), b = map_page_clamp_i32(y0), c = map_page_clamp_i32(x1), d = map_page_clamp_i32(y1);
    // The corners go top left, top right, bottom left, bottom right, and the texture corners
    // follow the same order. An x0 greater than x1 therefore mirrors the picture.
    q.corners = {{{a, b}, {c, b}, {a, d}, {c, d}}};
    const int32_t u = map_page_clamp_i32(u1), v = map_page_clamp_i32(v1);
    q.uv = {{{0, 0}, {u, 0}, {0, v}, {u, v}}};
    return q;
}

// A frame of the HUD frame table over a shape, in the plain colour.
menu_draw::LevelQuad map_frame_quad(int64_t frame, const MapQuadShape& shape, uint8_t wrap = 0) {
    return menu_frame_quad(wrapping_cast<uint64_t>(frame), shape.corners, shape.uv, kMenuPlainColour, wrap);
}

// A square of half size `half` around (cx, cy) in pixels, turned by `angle`;
// corners rounded.
MapQuadShape map_turned_square(float cx, float cy, float half_x, float half_y, float angle, int32_t u1, int32_t v1) {
    // Each corner offset is rotated before the centre is added. With y running down the screen, a
    // positive angle turns clockwise.
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    const std::array<std::array<float, 2>, 4> offsets = {{{-half_x, -half_y}, {half_x, -half_y}, {-half_x, half_y},
                                                          {half_x, half_y}}};
    MapQuadShape q;
    for (size_t k = 0; k < offsets.size(); ++k) {
        const float dx = offsets[k][0], dy = offsets[k][1];
        const float x = cx + (c * dx - s * dy);
        const float y = cy + (s * dx + c * dy);
        at(q.corners, k) = {saturating_cast<int32_t>(menu_round(x)), saturating_cast<int32_t>(menu_round(y))};
    }
    q.uv = {{{0, 0}, {u1, 0}, {0, v1}, {u1, v1}}};
    return q;
}

// The label text: the first "%b" becomes the counter's word, any other "%x"
// (or a "%" at the end) "error".
HudText map_label_text(const HudData& source, const PauseMenu& menu, const MapMarkerEntry& m) {
    HudText t = port_menu_text(source, page_marker_text(m));
    const auto p = std::find(t.begin(), t.end(), uint8_t{'%'});
    if (p == t.end()) return t;
    const size_t i = static_cast<size_t>(p - t.begin());
    std::string with;
    // Counts the characters the replacement swallows: two for a percent sign with a letter, one
    // for a percent sign at the end of the text. Without the distinction the tail copy would start
    // past the end.
    size_t used = 1;
    if (i + 1 < t.size() && at(t, i + 1) == 'b') {
        const auto& words = menu.page_data.tables.words64;
        const size_t c = page_marker_counter(m);
        // A counter index outside the table prints 0.
        with = std::to_string(c < words.size() ? at(words, c) : 0u);
        used = 2;
    } else {
        with = "error";
        used = i + 1 < t.size() ? 2 : 1;
    }
    HudText out(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(i));
    out.insert(out.end(), with.begin(), with.end());
    out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(i + used), t.end());
    return out;
}

// The label laid out in its box, the box narrowed in steps of 4 (to 8 at
// least) while the text keeps its height; centred on the icon, or beside
// it by the offsets.
void map_draw_label(const PauseMenu& menu, const HudData& source, const MapMarkerEntry& m, const MapMarkerBox& b,
                    int64_t ox, int64_t oy, MenuDrawList& list) {
    const HudText text = map_label_text(source, menu, m);
    int32_t width = page_marker_label_width(m);
    // The height at full width is the target; the loop then takes off 4 as long as the wrapped
    // text is no taller, so the box fits its lines closely. A label narrower than 12 is never
    // narrowed.
    const int32_t height = wrap_menu_text(source, 0, 0, width, page_marker_label_height(m), text).height;
    while (width - 4 >= 8 && wrap_menu_text(source, 0, 0, width - 4, page_marker_label_height(m), text).height == height)
        width -= 4;
    const WrappedText lines = wrap_menu_text(source, 0, 0, width, page_marker_label_height(m), text);
    // The shift turns sixteenths into whole pixels, rounding down for negative values too.
    const int64_t il = (b.left >> 4) + ox, ir = (b.right >> 4) + ox, it = (b.top >> 4) + oy, ib = (b.bottom >> 4) + oy;
    const int16_t dx = page_marker_label_dx(m), dy = std::bit_cast<int16_t>(m.word_j);
    // A negative offset puts the label's far edge beside the icon: with the icon's left edge at
    // 100, an offset of -6 and a width of 40, x is 54 and the label ends at 94. A positive offset
    // counts from the icon's right edge.
    const int64_t x = dx == 0 ? (il + ir) / 2 - width / 2 : dx < 0 ? il + dx - width : ir + dx;
    const int64_t y = dy == 0 ? (it + ib) / 2 - height / 2 : dy < 0 ? it + dy - height : ib + dy;
    // The backing rectangle goes into the list before the lines, so the text lies on top of it.
    list.emplace_back(HudItem{hud_item::Rect{map_page_clamp_i32(y), map_page_clamp_i32(y + height), map_page_clamp_i32(x), map_page_clamp_i32(x + width), 64}});
    for (const MenuTextLine& line : lines.lines)
        push_menu_text(list, 1, map_page_clamp_i32(x), map_page_clamp_i32(y + line.y), kMenuTextColour, line.text);
}

}  // namespace

MapPageProgress map_page_progress_from(const StartState& start) {
    MapPageProgress p;
    p.planets.reserve(start.levels.size());
    for (const LevelProgress& l : start.levels)
        p.planets.push_back(MapPagePlanet{l.area_3002, l.gold_bolts, uint8_t(l.state != 0)});
    // One byte decides for all planets but the current level whether the second map is shown.
    p.second_map = start.misc_bytes_4[2];
    for (size_t i = 0; i < p.tracked.size(); ++i) {
        const std::array<int32_t, 4>& r = at(start.interaction_records, i);
        // The first three words of a record hold float bits and are reinterpreted, not converted;
        // the fourth is the integer state.
        at(p.tracked, i) = MapTrackedObject{std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]),
                                            std::bit_cast<float>(r[2]), r[3]};
    }
    return p;
}

std::optional<MapFileView> map_file_for(MapFileCache& cache, MapFileLoader& loader, uint32_t number) {
    if (const auto hit = cache.find(number); hit != cache.end()) return hit->second;
    std::optional<MapFileView> file = loader.load(number);
    // A failed load is stored as well, so a missing file is asked of the loader only once.
    cache.emplace(number, file);
    return file;
}

void map_page_refresh(PauseMenu& menu, MapFileLoader& loader, const MapPageProgress& progress) {
    MapPageState& page = menu.map_page;
    const MapState& live = menu.page_data.map_state;
    const int32_t p = page.selected_planet;
    // Nothing happens while the selection stays on the shown planet. shown_planet is set near the
    // end, so a planet whose file did not load leaves the old picture and markers in place.
    if (!map_planet_valid(p) || p == page.shown_planet) return;
    const auto up = static_cast<uint32_t>(p);
    const bool current = up == live.level;
    const bool second = current ? live.alternate_map != 0 : progress.second_map != 0;
    // The second maps follow the 19 first ones: planet 4 has file 4 and second map 23. The current
    // level takes its choice from the live state, the others from the saved progress.
    const std::optional<MapFileView> file = map_file_for(page.files, loader, second ? up + 19 : up);
    if (!file) return;

    std::vector<uint8_t> fog;
    // The live fog is newer than the saved one on the level being played, so it is preferred once
    // that level's map file is there.
    if (current && live.map_file) {
        fog = live.fog;
    } else {
        const MapPagePlanet* planet = up < progress.planets.size() ? &at(progress.planets, up) : nullptr;
        // The lowest bit of the first byte tells which of the two saved fog codings follows. A
        // planet without map data gets its fog from the classes in the map file.
        if (planet != nullptr && planet->has_map_data != 0)
            fog = (planet->fog[0] & 1u) != 0 ? map_fog_decode_runs(*file, planet->fog)
                                             : map_fog_decode_blocks(planet->fog);
        else
            fog = map_fog_from_classes(decode_map_classes(*file));
    }

    const std::vector<uint8_t> fogged = map_plane(*file, 2), seen = map_plane(*file, 3);
    std::vector<uint8_t> indices(kMapPixelCount, 0);
    for (size_t i = 0; i < kMapPixelCount; ++i) {
        // The fog holds one bit per pixel, lowest bit first: pixel 13 is bit 5 of byte 1. A set
        // bit takes the pixel from the fogged plane; pixels past the end of the fog count as
        // clear.
        const bool f = i / 8 < fog.size() && (fog[i / 8] >> (i % 8) & 1u) != 0;
        indices[i] = f ? fogged[i] : seen[i];
    }
    const formats::Bytes bytes(*file->bytes);
    formats::Bytes palette;
    // A stored palette for the planet takes the place of the file's. The file's own is cut to what
    // the file holds, at most 1024 bytes, which is 256 colours of 4 bytes; the offset is added in
    // 64 bits so it cannot wrap past the size test.
    if (const auto& stored = at(page.palettes, up); stored) {
        palette = *stored;
    } else {
        const uint64_t pal = uint64_t{file->offsets[4]} + 32;
        if (pal <= bytes.size()) palette = bytes.subspan(pal, std::min<uint64_t>(1024, bytes.size() - pal));
    }
    auto picture = formats::indexed_texture_rgba(indices, kMapSide, kMapSide, palette);
    // A picture that cannot be built is left null, and draw_map then leaves that layer out.
    page.picture = picture ? std::make_shared<const formats::RgbaPicture>(std::move(*picture)) : nullptr;
    for (size_t k = 0; k < 3; ++k) {
        // Cleared first, so that an image that cannot be read does not leave the previous planet's
        // in its slot.
        at(page.images, k) = nullptr;
        auto image = formats::read_pif2(bytes, at(file->offsets, 4 + k));
        if (!image) continue;
        auto rgba = formats::texture_record_rgba(*image);
        if (rgba) at(page.images, k) = std::make_shared<const formats::RgbaPicture>(std::move(*rgba));
    }
    // Moves on with each rebuilt picture, even when the result is null.
    page.generation = wrapping_add(page.generation, uint64_t{1});
    page.shown_planet = p;
    // Without centring, so the planet keeps the scroll and zoom of its last visit.
    update_map_markers(menu, progress, p, false);
}

void update_map_markers(PauseMenu& menu, const MapPageProgress& progress, int32_t planet, bool centre) {
    MapPageState& page = menu.map_page;
    MapState& live = menu.page_data.map_state;
    std::vector<MapMarkerEntry>& shown = menu.page_data.current_map_markers;
    // Cleared before the planet is tested, so an invalid planet ends with no markers. The entries
    // are then copied from the table, and the changes below touch only the copies.
    shown.clear();
    if (!map_planet_valid(planet)) return;
    const auto up = static_cast<uint32_t>(planet);
    const auto& lists = menu.page_data.tables.map_markers;
    if (up < lists.size() && up < progress.planets.size() && progress.planets[up].has_map_data != 0)
        shown = lists[up];
    const bool current = up == live.level;

    if (centre && current && page.hero.third != 0.0f) {
        MapHeroRecord hero;
        hero.x = Ps2Float::from_host(page.hero.x);
        hero.y = Ps2Float::from_host(page.hero.y);
        hero.level = up;
        hero.rotated = live.rotated;
        const auto [px, py] = map_hero_pixel(live, hero);
        const auto scroll = [](int32_t v) {
            // The full scroll range is 0x10000000, which is 4096 times 65536. Pixel 256 is half
            // the map, so it gives 2048 * 65536 = 0x8000000. The product is taken in 64 bits and
            // clamped.
            return map_page_clamp_i32(int64_t{saturating_cast<int32_t>(static_cast<float>(v) * kMapPageFraction * 4096.0f)} * 65536);
        };
        at(live.views, up).scroll_x = scroll(px);
        at(live.views, up).scroll_y = scroll(py);
    }

    const std::array<float, 4> tr = map_transform(live, planet);
    const auto place = [&](float x, float y) {
        // The planet's transform turns world coordinates into map pixels, the fraction turns those
        // into the 0 to 1 range the markers use.
        return std::array<float, 2>{(tr[0] + tr[1] * x) * kMapPageFraction, (tr[2] + tr[3] * y) * kMapPageFraction};
    };
    const int32_t offset = at(page.marker_offsets, up);
    const auto& goals = menu.page_data.current_goals;
    for (MapMarkerEntry& m : shown) {
        const int16_t object = page_marker_object(m);
        if (object >= -9 && object <= -1) {
            for (const MapFixedPlace& f : kMapFixedPlaces)
                if (f.object == object) {
                    m.x = map_page_float_bits(f.x);
                    m.y = map_page_float_bits(f.y);
                }
        } else if (current) {
            // On the current level the positions come from the live objects, whose keys are lower
            // by the planet's offset: object 70 with offset 10 is looked up as 60. A marker whose
            // object is not found keeps its table position.
            const int64_t k = int64_t{object} - offset;
            if (k >= INT32_MIN && k <= INT32_MAX)
                if (const auto e = page.marker_positions.find(static_cast<int32_t>(k)); e != page.marker_positions.end()) {
                    const auto xy = place(e->second.x, e->second.y);
                    m.x = map_page_float_bits(xy[0]);
                    m.y = map_page_float_bits(xy[1]);
                    m.z = map_page_float_bits(e->second.heading);
                }
        } else if (object >= 0 && object <= 120) {
            // For other planets the last recorded place of the tracked object is used; object
            // numbers outside 0 to 120 keep the table position.
            const MapTrackedObject& o = at(progress.tracked, static_cast<size_t>(object));
            const auto xy = place(o.x, o.y);
            m.x = map_page_float_bits(xy[0]);
            m.y = map_page_float_bits(xy[1]);
            m.z = map_page_float_bits(o.heading);
        }
        // Bit 0x10 asks draw_map for a label. It is cleared here and set again at the end only
        // when the marker has a text.
        m.flags = static_cast<uint16_t>(m.flags & ~uint16_t{0x10});
        const int16_t goal = page_marker_goal(m);
        // A marker without a goal (-1) starts out shown. One with a goal shows only while that
        // goal is open, so it disappears on completion, and a goal number outside the list hides
        // it.
        if (goal == -1)
            m.shown = 1;
        else
            m.shown = goal >= 0 && static_cast<size_t>(goal) < goals.size() && goals[static_cast<size_t>(goal)].state == 1;
        // This comes after the goal test because it can only hide: a marker with bit 0x1000 also
        // needs an object in range whose state has its lowest bit set.
        if ((m.flags & 0x1000u) != 0 &&
            (object < 0 || object > 120 || (at(progress.tracked, static_cast<size_t>(object)).state & 1) == 0))
            m.shown = 0;
        if (page_marker_text(m) != 0) m.flags = static_cast<uint16_t>(m.flags | 0x10u);
    }
}

int32_t map_view_input(PauseMenu& menu, const MapSticks& sticks, uint32_t input) {
    // The result 1 leaves the view untouched while this bit is set.
    if ((input & kMapInputHeld) != 0) return 1;
    MapPageState& page = menu.map_page;
    if (!map_planet_valid(page.shown_planet) || page.map_visible == 0) return 0;
    MapView& v = at(menu.page_data.map_state.views, static_cast<size_t>(page.shown_planet));
    const float h = map_clamp_finite(sticks.zoom) * 0.02f;
    // The zoom changes by a factor, at most 2 percent a call for a stick value within 1: full
    // deflection takes 1.0 to 0.98. The limits are 0.65 and 4.
    v.zoom = map_fmin(map_fmax((1.0f - h) * v.zoom, 0.65f), 4.0f);
    // Dividing by the zoom keeps the speed on screen the same: a full stick moves the map about
    // 5.7 pixels a call at zoom 1 and at zoom 2 alike.
    const float c = 3000000.0f / v.zoom;
    const int64_t sx = int64_t{v.scroll_x} + saturating_cast<int32_t>(map_clamp_finite(sticks.scroll_x) * c);
    const int64_t sy = int64_t{v.scroll_y} + saturating_cast<int32_t>(map_clamp_finite(sticks.scroll_y) * c);
    // Vertical margin that keeps the view's centre 80 screen pixels inside the map's upper and
    // lower edges; at zoom 1 it is 1280 * 32768. Even at the smallest zoom twice the margin is
    // less than the full range, so the two limits do not cross. Horizontally the centre may reach
    // the edge.
    const int64_t m = int64_t{saturating_cast<int32_t>(1280.0f / v.zoom)} * 32768;
    v.scroll_x = static_cast<int32_t>(std::clamp<int64_t>(sx, 0, 0x10000000));
    v.scroll_y = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sy, m), 0x10000000 - m));
    return 0;
}

int32_t draw_map_header(PauseMenu& menu, uint32_t key, const HudData& source, const MapPageProgress& progress,
                        MenuDrawList& list) {
    const std::optional<MapPageFrame> frame = map_widget_frame(menu, key);
    if (!frame) return 8;
    if (menu.header_animation_flag == 1) {
        // The lookup cannot fail, because the frame above was found through the same key.
        const WidgetEntry& w = menu.widget_map.at(key);
        menu.header_animation = {{widget_x(w), widget_y(w)},
                                 widget_width(w),
                                 widget_height(w),
                                 1134,
                                 {8.0f, 1.3f, -0.1f, menu.animation_value, -1.9f, 0.0f},
                                 0};
    }
    const int32_t p = menu.map_page.selected_planet;
    // Counts the planet's special flags that are set; the text sets this number against the
    // planet's word from the table. A planet out of range gives 0 for both.
    uint32_t specials = 0;
    if (p >= 0 && static_cast<size_t>(p) < progress.planets.size())
        for (const uint8_t s : progress.planets[static_cast<size_t>(p)].special) specials += s != 0 ? 1u : 0u;
    const auto& words = menu.page_data.tables.words20;
    const uint32_t word = p >= 0 && static_cast<size_t>(p) < words.size() ? words[static_cast<size_t>(p)] : 0;
    HudText text = port_menu_text(source, 20303);
    const auto append = [&text](std::string_view s) { text.insert(text.end(), s.begin(), s.end()); };
    append(" ");
    append(std::to_string(specials));
    append(" ");
    const HudText of = port_menu_text(source, 20307);
    text.insert(text.end(), of.begin(), of.end());
    append(" ");
    append(std::to_string(word));
    const int64_t width = hud_text_width(source, kHudFontCaption, text);
    // Aligned by its right end, so the text grows to the left as the numbers get longer.
    const int32_t x = map_page_clamp_i32(int64_t{frame->w} + frame->ox - width - 16);
    const int32_t y = map_page_clamp_i32(frame->oy + frame->ph / 2 - 8);
    // The black copy goes first and the coloured one lies over it, one pixel up and to the left,
    // which leaves the black as a shadow.
    push_menu_text(list, 1, x, y, 0x80000000, text);
    push_menu_text(list, 1, saturating_sub(x, 1), saturating_sub(y, 1), kMenuTextColour, text);
    return 8;
}

int32_t draw_map(const PauseMenu& menu, uint32_t key, const HudData& source, const MapPageProgress& progress,
                 MenuDrawList& list) {
    const MapPageState& page = menu.map_page;
    if (page.map_visible == 0 || !map_planet_valid(page.shown_planet)) return 8;
    const std::optional<MapPageFrame> frame = map_widget_frame(menu, key);
    if (!frame) return 8;
    const int64_t ox = frame->ox, oy = frame->oy;
    const MapState& live = menu.page_data.map_state;
    const auto planet = static_cast<size_t>(page.shown_planet);
    const MapView& view = at(live.views, planet);
    const float z = view.zoom;
    const int64_t s = page.mirrored != 0 ? -1 : 1;
    const float sf = page.mirrored != 0 ? -1.0f : 1.0f;
    // From here on the units are sixteenths of a pixel, with the view's centre at (4096, 2048). A
    // shift by 15 turns the scroll range into 0 to 8192, the map's side at zoom 1. With both
    // scrolls at 0x8000000 and zoom 1 the map runs from 0 to 8192 across and from -2048 to 6144
    // down, its middle on the centre.
    const int64_t y0 = 2048 - int64_t{saturating_cast<int32_t>(static_cast<float>(view.scroll_y >> 15) * z)};
    const int64_t e = saturating_cast<int32_t>(8192.0f * z);
    // When mirrored, the map extends to the left of x0, so x1 is smaller than x0 and the quads
    // flip by themselves.
    const int64_t x0 = 4096 - s * int64_t{saturating_cast<int32_t>(static_cast<float>(view.scroll_x >> 15) * z)};
    const int64_t x1 = x0 + s * e, y1 = y0 + e;
    const float ef = static_cast<float>(e), x0f = static_cast<float>(x0), y0f = static_cast<float>(y0);

    // 1. The background, repeated once per sixteenth of the map.
    const int64_t cell = saturating_cast<int32_t>(512.0f * z);
    // The background is left out on a mirrored map. The test of the cell size also protects the
    // divisions below from a zero divisor.
    if (page.mirrored == 0 && cell > 0) {
        int64_t bg = 0;
        if (const HudSequence* seq = hud_sequence(source, wrapping_cast<int16_t>(uint16_t{59801}));
            seq != nullptr && seq->id != -1 && planet < seq->count)
            bg = int64_t{seq->first} + static_cast<int64_t>(planet);
        const HudFrameSize fs = hud_frame_size(source, bg);
        // The quad is widened or cut by whole cells, so the pattern stays aligned with the map
        // while it scrolls. At zoom 1 a cell is 512: an x0 of 1024 gives 2 cells on the left, an
        // x1 of 9216 gives -2 on the right, and the pattern repeats 16 times from 0 to 8192.
        const int64_t left = map_page_ceil_div(x0, cell), above = map_page_ceil_div(y0, cell);
        const int64_t right = map_page_ceil_div(8192 - x1, cell), below = map_page_ceil_div(8192 - y1, cell);
        list.emplace_back(map_frame_quad(
            bg,
            map_page_rect(((x0 - cell * left - 8) >> 4) + ox, ((y0 - cell * above - 8) >> 4) + oy,
                          ((x1 + cell * right - 8) >> 4) + ox, ((y1 + cell * below - 8) >> 4) + oy,
                          int64_t{fs.width} * (left + right + 16), int64_t{fs.height} * (above + below + 16)),
            1));
    }
    // 2. The picture.
    if (page.picture) {
        // The 8 taken off before the shift is half a pixel in these units.
        const MapQuadShape s = map_page_rect(((x0 - 8) >> 4) + ox, ((y0 - 8) >> 4) + oy, ((x1 - 8) >> 4) + ox,
                                             ((y1 - 8) >> 4) + oy, 512, 512);
        list.emplace_back(menu_picture_quad(map_picture_key(page), s.corners, s.uv, kMenuPlainColour));
    }

    // 3. The markers' rectangles, in 1/16 pixel.
    const auto& markers = menu.page_data.current_map_markers;
    std::vector<MapMarkerBox> boxes;
    for (size_t i = 0; i < markers.size(); ++i) {
        const MapMarkerEntry& m = markers[i];
        if (m.shown != 1 || (m.flags & 1u) != 0 || page_marker_icon(m) == 0) continue;
        // Markers with bit 0x200 scale with the map. The others change more slowly and stay
        // legible when zoomed out: the factor is 7/13 at zoom 1 and reaches 1 at zoom 4.
        float g = (m.flags & 0x200u) != 0 ? z : (2.0f * z + 5.0f) / 13.0f;
        g = g * ((m.flags & 0x80u) != 0 ? 1.5f : 1.0f);
        const int64_t f = hud_frame(source, wrapping_cast<int16_t>(page_marker_icon(m)), page_marker_frame(m));
        const HudFrameSize fs = hud_frame_size(source, f);
        // Sizes are raised to a power of two, so a 24 pixel wide frame is laid out as 32.
        const float gw = g * static_cast<float>(map_page_pow2(fs.width));
        const float gh = g * static_cast<float>(map_page_pow2(fs.height));
        const float u = map_page_bits_float(m.x), v = map_page_bits_float(m.y);
        MapMarkerBox b;
        b.index = i;
        b.frame = f;
        b.scale = g;
        // Half the size in sixteenths is 8 times the pixel size: a width of 32 at scale 1 starts
        // 256 before the marker's point and spans 512.
        b.left = saturating_cast<int32_t>(u * sf * ef + x0f - gw * 8.0f);
        b.top = saturating_cast<int32_t>(v * ef + y0f - gh * 8.0f);
        b.right = saturating_add(b.left, saturating_cast<int32_t>(gw * 16.0f));
        b.bottom = saturating_add(b.top, saturating_cast<int32_t>(gh * 16.0f));
        boxes.push_back(b);
    }
    // 4. Markers that overlap are pushed apart along their smallest overlap.
    for (size_t ia = 0; ia < boxes.size(); ++ia) {
        // A pair is visited once and its boxes move in place, so later pairs see the earlier
        // pushes. The order of the markers therefore affects the result, and a push may leave an
        // overlap with a box already handled.
        for (size_t ib = ia + 1; ib < boxes.size(); ++ib) {
            MapMarkerBox& a = boxes[ia];
            MapMarkerBox& b = boxes[ib];
            // One pinned marker is enough to leave the pair as it is; neither box then moves.
            if ((markers[a.index].flags & 3u) != 0 || (markers[b.index].flags & 3u) != 0) continue;
            // The four distances by which the boxes reach into each other, one per side. If one of
            // them is zero or less the boxes at most touch.
            const int64_t dy = int64_t{a.bottom} - b.top, dx = int64_t{a.right} - b.left;
            const int64_t ex = int64_t{b.right} - a.left, ey = int64_t{b.bottom} - a.top;
            if (dy <= 0 || dx <= 0 || ex <= 0 || ey <= 0) continue;
            const int64_t least = std::min({ex, dx, dy, ey});
            const auto move_x = [](MapMarkerBox& r, int64_t d) {
                r.left = map_page_clamp_i32(r.left + d);
                r.right = map_page_clamp_i32(r.right + d);
            };
            const auto move_y = [](MapMarkerBox& r, int64_t d) {
                r.top = map_page_clamp_i32(r.top + d);
                r.bottom = map_page_clamp_i32(r.bottom + d);
            };
            if (least == ex) {
                // The second box takes the rest of the halved distance, so that odd overlaps close
                // fully: 5 splits into 2 and 3.
                move_x(a, ex / 2);
                move_x(b, -(ex - ex / 2));
            } else if (least == dx) {
                move_x(b, dx / 2);
                move_x(a, -(dx - dx / 2));
            } else if (least == dy) {
                move_y(b, dy / 2);
                move_y(a, -(dy - dy / 2));
            } else {
                move_y(a, ey / 2);
                move_y(b, -(ey - ey / 2));
            }
        }
    }
    // 5. Each marker's box and icon; 6. its label.
    const auto& header = menu.page_data.tables.header;
    for (const MapMarkerBox& b : boxes) {
        const MapMarkerEntry& m = markers[b.index];
        // The black backing reaches 2 pixels (32 sixteenths) beyond the box on each side and comes
        // before the icon in the list.
        if ((m.flags & 0x40u) != 0)
            list.emplace_back(menu_draw::FilledRect{map_page_clamp_i32(((int64_t{b.left} - 32) >> 4) + ox + 1),
                                                    map_page_clamp_i32(((int64_t{b.top} - 32) >> 4) + oy + 1),
                                                    map_page_clamp_i32(((int64_t{b.right} + 32) >> 4) + ox + 1),
                                                    map_page_clamp_i32(((int64_t{b.bottom} + 32) >> 4) + oy + 1),
                                                    0x80000000});
        // The sum of two edges is twice the centre, hence 32 and not 16 to get to pixels.
        const float cx = static_cast<float>(int64_t{b.left} + b.right) / 32.0f + static_cast<float>(ox);
        const float cy = static_cast<float>(int64_t{b.top} + b.bottom) / 32.0f + static_cast<float>(oy);
        if ((m.flags & 0x100u) != 0) {
            float half_x = static_cast<float>(int64_t{b.right} - b.left) / 32.0f;
            float half_y = static_cast<float>(int64_t{b.bottom} - b.top) / 32.0f;
            float angle = map_page_bits_float(m.z);
            int64_t f = b.frame;
            // The first of these bits that is set decides: it adds a quarter turn and takes the
            // size from its pair of header words, scaled like the icon. The break keeps a marker
            // with several bits from turning more than once.
            for (const auto& [bit, pair] : {std::pair{0x400u, size_t{2}}, std::pair{0x800u, size_t{0}},
                                            std::pair{0x1000u, size_t{4}}}) {
                if ((m.flags & bit) == 0) continue;
                angle = angle + kMapPageHalfPi;
                half_x = static_cast<float>(at(header, pair)) * b.scale / 2.0f;
                half_y = static_cast<float>(at(header, pair + 1)) * b.scale / 2.0f;
                const int16_t object = page_marker_object(m);
                // For the first two bits, bit 1 of the tracked object's state selects the
                // following frame: a state of 2 or 3 adds one, 0 or 1 adds nothing.
                if (bit != 0x1000u && object >= 0 && object <= 120)
                    f += (at(progress.tracked, static_cast<size_t>(object)).state >> 1) & 1;
                break;
            }
            const HudFrameSize fs = hud_frame_size(source, f);
            list.emplace_back(map_frame_quad(f, map_turned_square(cx, cy, half_x, half_y, angle, fs.width, fs.height)));
        } else {
            const HudFrameSize fs = hud_frame_size(source, b.frame);
            list.emplace_back(
                map_frame_quad(b.frame, map_page_rect((b.left >> 4) + ox, (b.top >> 4) + oy, (b.right >> 4) + ox,
                                                      (b.bottom >> 4) + oy, fs.width, fs.height)));
        }
        // The label follows its own icon directly, so the icons of later markers can lie over it.
        if ((m.flags & 0x10u) != 0) map_draw_label(menu, source, m, b, ox, oy, list);
    }

    // 7. The hero's arrow on the current level.
    if (static_cast<uint32_t>(page.shown_planet) == live.level) {
        MapHeroRecord hero;
        hero.x = Ps2Float::from_host(page.hero.x);
        hero.y = Ps2Float::from_host(page.hero.y);
        hero.level = live.level;
        hero.rotated = live.rotated;
        // The hero's position passes through the live map's own conversion, the same one that
        // centring uses, so the arrow sits where a centred view points.
        const auto [px, py] = map_hero_pixel(live, hero);
        float heading = page.hero.heading;
        if (page.hero_state_kind == 15) heading = heading + kMapPageHalfPi;
        if (live.rotated != 0) heading = heading + kMapPageHalfPi;
        // The whole expression equals minus the heading minus half a turn, which is the direction
        // reflected left to right. It must follow the quarter turns above, since it reflects their
        // sum.
        if (page.mirrored != 0) heading = -kMapPageHalfPi - (heading + kMapPageHalfPi);
        // Half the arrow's size in pixels, growing with the zoom like the slower markers: about
        // 12.9 at zoom 1 and 24 at zoom 4.
        const float half = (4.0f * z + 10.0f) * 0.75f / 13.0f * 256.0f / 16.0f;
        const float u = static_cast<float>(px) * kMapPageFraction, v = static_cast<float>(py) * kMapPageFraction;
        // The same placement as for the markers, but taken to pixels at once because the arrow
        // takes no part in the pushing apart.
        const float cx = (u * sf * ef + x0f) / 16.0f + static_cast<float>(ox);
        const float cy = (v * ef + y0f) / 16.0f + static_cast<float>(oy);
        const int64_t f = hud_frame(source, wrapping_cast<int16_t>(uint16_t{59802}), 5);
        const HudFrameSize fs = hud_frame_size(source, f);
        list.emplace_back(map_frame_quad(f, map_turned_square(cx, cy, half, half, heading, fs.width, fs.height)));
    }
    return 8;
}

}  // namespace qz::game
