/*
 * Works out which byte ranges of a disc image become which output files. For Kep2 the plan is the
 * ISO directory itself; for other games parse_disc_toc reads a raw table at kTocOffset and the
 * level headers it points to, and plan_data_folder turns them into paths, offsets and sizes.
 * Positions on the disc are sectors of 2048 bytes and are widened to 64 bits before they are
 * multiplied. Both kinds of plan end in check_plan_paths, so a caller gets either a full list of
 * writable, distinct paths or an error.
 */
#include "qz-extract/src/toc.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <fmt/format.h>

#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_header.hpp"
#include "core/src/text_format.hpp"

namespace qz::extract {

using formats::Bytes;

// Rows hold name, byte offset in the TOC header, entry count and kind. Kinds 0 and 1 are 8-byte
// pairs of sector and length, the length in sectors for 0 and in bytes for 1; kind 2 is a 4-byte
// sector alone, whose size is read from the data. The sections lie end to end: brannik_seqs at 24
// with 28 pairs ends at 24 + 224 = 248, where hud_seqs begins, and help_audio ends at 10440, where
// parse_toc_header finds the level slots.
const GlobalSection kGlobalSections[49] = {
    {"debug_font", 8, 1, 0},
    {"save_game", 16, 1, 0},
    {"brannik_seqs", 24, 28, 0},
    {"hud_seqs", 248, 20, 0},
    {"vendor", 408, 1, 0},
    {"vendor_audio", 416, 37, 0},
    {"help_controls", 712, 12, 0},
    {"help_moves", 808, 15, 0},
    {"help_weapons", 928, 15, 0},
    {"help_gadgets", 1048, 14, 0},
    {"help_ss", 1160, 7, 0},
    {"options_ss", 1216, 7, 0},
    {"frontbin", 1272, 1, 0},
    {"mission_ss", 1280, 81, 0},
    {"planets", 1928, 19, 0},
    {"unknown_0820", 2080, 38, 0},
    {"goodies_images", 2384, 10, 0},
    {"character_sketches", 2464, 19, 0},
    {"character_renders", 2616, 19, 0},
    {"skill_images", 2768, 31, 0},
    {"epilogue_english", 3016, 12, 0},
    {"epilogue_french", 3112, 12, 0},
    {"epilogue_italian", 3208, 12, 0},
    {"epilogue_german", 3304, 12, 0},
    {"epilogue_spanish", 3400, 12, 0},
    {"sketchbook", 3496, 30, 0},
    {"commercials", 3736, 4, 0},
    {"item_images", 3768, 9, 0},
    {"vizod_boss_audio", 3840, 240, 2},
    {"irx", 4800, 1, 0},
    {"spaceships", 4808, 4, 0},
    {"unknown_12e8", 4840, 20, 0},
    {"space_plates", 5000, 6, 0},
    {"transition", 5048, 1, 0},
    {"space_audio", 5056, 36, 0},
    {"sound_bank", 5344, 1, 0},
    {"unknown_14e8", 5352, 1, 0},
    {"music", 5360, 1, 0},
    {"hud_header", 5368, 1, 0},
    {"hud_banks", 5376, 5, 0},
    {"all_text", 5416, 1, 0},
    {"unknown_1530", 5424, 28, 0},
    {"post_credits_helpdesk_girl_seq", 5648, 1, 0},
    {"post_credits_audio", 5656, 18, 0},
    {"credits_images_ntsc", 5800, 20, 0},
    {"credits_images_pal", 5960, 20, 0},
    {"unknown_17e8", 6120, 2, 0},
    {"mpegs", 6136, 88, 1},
    {"help_audio", 6840, 900, 2},
};

namespace {

// The order is that of the pairs in the level data header: part k of parse_level_data_header is
// written under name k.
constexpr const char* kLevelParts[11] = {"overlay",    "sound_bank", "core_index", "gs_ram",     "hud_header", "hud_bank_0",
                                         "hud_bank_1", "hud_bank_2", "hud_bank_3", "hud_bank_4", "core_data"};
// Indexed by the place of the speech sector in a scene record; the text becomes part of the file
// name, as in speech/02_fr.
constexpr const char* kLanguages[6] = {"en", "l1", "fr", "de", "es", "it"};

// Turns a format error into its message, so that format readers can be used with QZ_TRY in
// functions whose error is a plain string.
template <class T>
Result<T, std::string> fe(formats::FResult<T> r) {
    if (!r.ok()) return Err{r.error().message()};
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(r).value();
    }
}

Result<std::vector<uint8_t>, std::string> read_image(const IsoImage& img, uint64_t offset, uint64_t length) {
    auto r = iso_read(img, offset, length);
    if (!r.ok()) return Err{r.error().message()};
    return std::move(r).value();
}

// One sector is enough, as stored_file_size looks at no more than the first 48 bytes.
Result<uint64_t, std::string> size_from_first_sector(const IsoImage& img, uint32_t sector) {
    QZ_TRY(auto first, read_image(img, uint64_t{sector} * 2048, 2048));
    return stored_file_size(first);
}

// Every path of the plan must be a path below the data folder made of safe
// names, and no two files may share one (also when they differ only in case).
Result<void, std::string> check_plan_paths(const std::vector<PlannedFile>& plan) {
    std::set<std::string> seen;
    for (const auto& f : plan) {
        std::string_view rest = f.path;
        while (true) {
            const size_t slash = rest.find('/');
            // Testing the path part by part also refuses an empty part, so a leading, doubled or
            // trailing slash fails here.
            if (!is_safe_name(rest.substr(0, slash)))
                return Err{fmt::format("the disc names a file {} that cannot be written safely", debug_str(f.path))};
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        // Only the key is folded, and only for ASCII letters: "boot/A" and "boot/a" clash, while
        // the plan keeps the spelling of the disc.
        std::string key = f.path;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!seen.insert(key).second) return Err{fmt::format("the disc lists {} twice", debug_str(f.path))};
    }
    return {};
}

}  // namespace

bool is_safe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as control characters; as it is, they pass.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// Finds a size for data that the disc lists by sector alone. A VAGp header holds a big-endian
// length at byte 12 that leaves out its own 48 bytes: 00 00 10 00 gives 4096 + 48 = 4144. A WAD
// header holds a little-endian length from byte 3, taken as it is. Anything else counts as one
// sector.
uint64_t stored_file_size(std::span<const uint8_t> b) {
    if (b.size() >= 48 && std::memcmp(b.data(), "VAGp", 4) == 0)
        return ((uint64_t{b[12]} << 24) | (uint64_t{b[13]} << 16) | (uint64_t{b[14]} << 8) | uint64_t{b[15]}) + 48;
    if (b.size() >= 16 && std::memcmp(b.data(), "WAD", 3) == 0)
        return uint64_t{b[3]} | (uint64_t{b[4]} << 8) | (uint64_t{b[5]} << 16) | (uint64_t{b[6]} << 24);
    return 2048;
}

// Gives the first sector and the sector count of a scene's chunks. The 592-byte record is six
// speech words, then 71 words for NTSC and 71 for PAL, hence the starts at words 6 and 77. A zero
// ends the list early, and a zero at the start means there is no scene. The range reaches through
// the last listed sector: 100, 105, 110, 0 gives {100, 11}.
std::optional<std::pair<uint32_t, uint32_t>> chunk_range(std::span<const uint8_t> list, bool pal) {
    const Bytes rec(list);
    const uint64_t base = (pal ? 77 : 6) * 4;
    const uint32_t first = formats::read_u32_at(rec, base).value_or(0);
    if (first == 0) return std::nullopt;
    uint32_t last = first;
    for (uint64_t k = 0; k < 71; ++k) {
        const uint32_t v = formats::read_u32_at(rec, base + 4 * k).value_or(0);
        if (v == 0) break;
        last = v;
    }
    return std::pair<uint32_t, uint32_t>{first, last - first + 1};
}

Result<std::array<LevelDataPart, 11>, std::string> parse_level_data_header(std::span<const uint8_t> bytes) {
    const Bytes b(bytes);
    // The 88 bytes are 11 pairs of 4-byte offset and length; this one test is what allows the
    // unchecked value() calls below.
    if (!formats::in_bounds(b.size(), 0, 88))
        return Err{formats::FormatError::range("level data header", 0, 88, b.size()).message()};
    std::array<LevelDataPart, 11> parts;
    for (size_t i = 0; i < 11; ++i)
        parts[i] = {formats::read_i32_at(b, 8 * i).value(), formats::read_i32_at(b, 8 * i + 4).value()};
    return parts;
}

Result<std::array<int32_t, 19>, std::string> parse_toc_header(std::span<const uint8_t> header) {
    const Bytes h(header);
    QZ_TRY(uint32_t version, fe(formats::read_u32_at(h, 0)));
    if (version != 1) return Err{std::string("TOC: version != 1")};
    QZ_TRY(int32_t size, fe(formats::read_i32_at(h, 4)));
    // The lower bound comes first so that a negative size is gone before the cast to unsigned.
    if (size < 9 || static_cast<uint64_t>(size) > h.size()) return Err{std::string("TOC: implausible header size")};
    std::array<int32_t, 19> slots;
    for (size_t i = 0; i < 19; ++i) {
        // Passing the size test does not promise that the slots are there: the last one is read at
        // 10440 + 8 * 18 = 10584, and a header too short for it fails in this read.
        QZ_TRY(int32_t s, fe(formats::read_i32_at(h, 10440 + 8 * i)));
        if (s < 0) return Err{std::string("TOC: negative level sector")};
        slots[i] = s;
    }
    return slots;
}

Result<DiscToc, std::string> parse_disc_toc(const IsoImage& img) {
    // The first sector is read alone to learn the header's size; only when that is plausible is
    // the whole header read.
    QZ_TRY(auto first, read_image(img, kTocOffset, 2048));
    const Bytes f(first);
    const uint32_t version = formats::read_u32_at(f, 0).value();
    if (version != 1) return Err{fmt::format("TOC: version {} != 1; not a KEP1 disc?", version)};
    const uint32_t size = formats::read_u32_at(f, 4).value();
    if (size < 9 || size > 2097152) return Err{std::string("TOC: implausible header size")};
    DiscToc toc;
    // The result points at the caller's image, which must outlive it because plan_data_folder
    // reads through this pointer.
    toc.image = &img;
    QZ_TRY(toc.header, read_image(img, kTocOffset, size));
    QZ_TRY(auto slots, parse_toc_header(toc.header));
    for (uint64_t i = 0; i < 19; ++i) {
        const auto s = static_cast<uint32_t>(slots[i]);
        if (s == 0) continue;
        // A slot whose sectors would run past the image is passed over, not treated as an error,
        // and so is one that does not parse as a level header. A failed read, though, ends the
        // whole parse.
        if (uint64_t{s} + 5 > img.sectors) continue;
        QZ_TRY(auto header, read_image(img, uint64_t{s} * 2048, kLevelHeaderSize));
        if (!formats::parse_level_header(header).ok()) continue;
        toc.levels.push_back(TocLevel{i, s, std::move(header)});
    }
    return toc;
}

// Collects the files that a level header points to. The header is walked in three stretches that
// follow on: 36 pairs from 40, 15 music sectors from 40 + 36 * 8 = 328, and 15 scene records from
// 328 + 15 * 4 = 388. Names use the slot's index, so empty slots leave gaps in the numbering and
// do not shift later names.
Result<std::vector<VariantFile>, std::string> pick_variants(std::span<const uint8_t> level_header, const IsoImage& img) {
    const Bytes h(level_header);
    std::vector<VariantFile> out;
    for (uint64_t j = 0; j < 36; ++j) {
        QZ_TRY(uint32_t sector, fe(formats::read_u32_at(h, 40 + 8 * j)));
        QZ_TRY(uint32_t length, fe(formats::read_u32_at(h, 44 + 8 * j)));
        // This length is in bytes and goes into the plan as it is, unlike the gameplay ranges of
        // plan_data_folder, which are in sectors.
        if (sector != 0 || length != 0) out.push_back({fmt::format("bindata/{:03}", j), sector, length});
    }
    for (uint64_t j = 0; j < 15; ++j) {
        QZ_TRY(uint32_t sector, fe(formats::read_u32_at(h, 328 + 4 * j)));
        if (sector == 0) continue;
        QZ_TRY(uint64_t size, size_from_first_sector(img, sector));
        out.push_back({fmt::format("music/{:03}", j), sector, size});
    }
    for (uint64_t k = 0; k < 15; ++k) {
        // Once the slice of 592 bytes succeeds, the six reads at 0 to 20 lie inside it.
        QZ_TRY(Bytes rec, fe(formats::sub_slice(h, 388 + 592 * k, 592, "scene record")));
        for (uint64_t l = 0; l < 6; ++l) {
            const uint32_t sector = formats::read_u32_at(rec, 4 * l).value();
            if (sector == 0) continue;
            QZ_TRY(uint64_t size, size_from_first_sector(img, sector));
            out.push_back({fmt::format("speech/{:02}_{}", k, kLanguages[l]), sector, size});
        }
        for (const bool pal : {false, true}) {
            if (const auto r = chunk_range(rec, pal))
                out.push_back({fmt::format("scene/{:02}_{}", k, pal ? "pal" : "ntsc"), r->first, uint64_t{r->second} * 2048});
        }
    }
    return out;
}

// Lists the boot files, the TOC header, the global sections and then the levels, in that order.
// Nothing is written here, and ranges and paths are checked at the end over the whole list, so one
// bad entry fails the plan before a caller has any of it.
PlanResult plan_data_folder(const DiscToc& toc) {
    const IsoImage& img = *toc.image;
    std::vector<PlannedFile> plan;

    std::vector<const IsoEntry*> boot;
    for (const auto& e : img.files)
        if (!e.is_dir) boot.push_back(&e);
    // Sorting by path makes the order of the boot files independent of the order of the disc's
    // directory.
    std::stable_sort(boot.begin(), boot.end(), [](const IsoEntry* a, const IsoEntry* b) { return a->path < b->path; });
    for (const IsoEntry* e : boot) plan.push_back({"boot" + e->path, uint64_t{e->lba} * 2048, e->size});

    plan.push_back({"toc.bin", kTocOffset, toc.header.size()});

    const Bytes h(toc.header);
    std::vector<PlannedFile> globals;
    std::map<std::string, int> seen;
    for (const GlobalSection& sec : kGlobalSections) {
        for (uint64_t i = 0; i < sec.count; ++i) {
            // A section with one entry is a file of its own, such as global/music.bin; a longer
            // one becomes a folder of numbered files, such as global/irx-style names with 000, 001
            // and so on.
            std::string name = sec.count == 1 ? std::string(sec.name) : fmt::format("{}/{:03}", sec.name, i);
            uint32_t sector;
            uint64_t size;
            if (sec.kind == 2) {
                QZ_TRY(sector, fe(formats::read_u32_at(h, sec.offset + 4 * i)));
                if (sector == 0) continue;
                // A set top bit is a negative number in the signed reading of the field. It is
                // refused here so that the message can name the entry, before a sector is read
                // from it.
                if (sector & 0x80000000u) return Err{fmt::format("TOC: negative sector for global {}", name)};
                QZ_TRY(size, size_from_first_sector(img, sector));
            } else {
                uint32_t length;
                QZ_TRY(sector, fe(formats::read_u32_at(h, sec.offset + 8 * i)));
                QZ_TRY(length, fe(formats::read_u32_at(h, sec.offset + 8 * i + 4)));
                if (sector == 0 && length == 0) continue;
                // Joining the two with OR tests both top bits at once.
                if ((sector | length) & 0x80000000u) return Err{fmt::format("TOC: negative range for global {}", name)};
                size = sec.kind == 0 ? uint64_t{length} * 2048 : uint64_t{length};
            }
            const int met = ++seen[name];
            if (met > 1) name = fmt::format("{}.{}", name, met);
            globals.push_back({"global/" + name + ".bin", uint64_t{sector} * 2048, size});
        }
    }
    plan.insert(plan.end(), globals.begin(), globals.end());

    for (const TocLevel& lvl : toc.levels) {
        const Bytes lh(lvl.header);
        // The folder takes the id stored in the level's header, not its slot in the TOC: id 3
        // gives levels/03/. Two levels with the same id would both plan
        // levels/03/level_header.bin, which check_plan_paths refuses as listed twice.
        const uint32_t id = formats::read_u32_at(lh, 0).value();
        const std::string dir = fmt::format("levels/{:02}/", id);
        plan.push_back({dir + "level_header.bin", uint64_t{lvl.sector} * 2048, kLevelHeaderSize});

        const int32_t d = formats::read_i32_at(lh, 8).value();
        const int32_t n = formats::read_i32_at(lh, 12).value();
        // `d` is the first sector of the level's data container and `n` its length in sectors.
        if (d < 1 || n < 1) return Err{fmt::format("level {}: empty data range", id)};
        QZ_TRY(auto first, read_image(img, uint64_t(d) * 2048, 2048));
        QZ_TRY(auto parts, parse_level_data_header(first));
        for (size_t k = 0; k < 11; ++k) {
            const auto [off, len] = parts[k];
            if (off < 0 || len <= 0) continue;
            // The sum is taken in 64 bits because two large 32-bit values could overflow. With n =
            // 2 the container has 4096 bytes, so a part at 4000 of 100 bytes is refused.
            if (int64_t{off} + int64_t{len} > int64_t{n} * 2048)
                return Err{fmt::format("level {}: {} runs past the data container", id, kLevelParts[k])};
            plan.push_back({dir + kLevelParts[k] + ".bin", uint64_t(d) * 2048 + uint64_t(off), uint64_t(len)});
        }
        constexpr std::pair<const char*, uint64_t> kRanges[3] = {
            {"gameplay_ntsc", 16}, {"gameplay_pal", 24}, {"occlusion", 32}};
        for (const auto& [name, at] : kRanges) {
            const uint32_t sector = formats::read_u32_at(lh, at).value();
            const uint32_t length = formats::read_u32_at(lh, at + 4).value();
            if (sector == 0 && length == 0) continue;
            if ((sector | length) & 0x80000000u) return Err{fmt::format("level {}: negative {} range", id, name)};
            plan.push_back({dir + name + ".bin", uint64_t{sector} * 2048, uint64_t{length} * 2048});
        }
        const TocLevel* same = nullptr;
        for (const TocLevel& other : toc.levels)
            if (formats::read_u32_at(Bytes(other.header), 0).value() == id) {
                same = &other;
                break;
            }
        if (!same) return Err{fmt::format("no level {} in the TOC", id)};
        QZ_TRY(auto variants, pick_variants(same->header, img));
        for (const auto& v : variants) plan.push_back({dir + v.name + ".bin", uint64_t{v.sector} * 2048, v.size});
    }

    const uint64_t end = uint64_t{img.sectors} * 2048;
    for (const auto& f : plan) {
        // The first test keeps the sum in the second from wrapping round to a small number that
        // would pass.
        if (f.size > UINT64_MAX - f.offset || f.offset + f.size > end)
            return Err{fmt::format("{} ({:#x}+{:#x}) lies beyond the end of the image", f.path, f.offset, f.size)};
    }
    QZ_CHECK(check_plan_paths(plan));
    return plan;
}

PlanResult plan_disc_files(const std::vector<IsoEntry>& files) {
    std::vector<PlannedFile> plan;
    for (const auto& e : files) {
        if (e.is_dir || e.path == "/G/DUMMY.") continue;
        std::string p = e.path;
        // The disc's paths start with a slash, which check_plan_paths would see as an empty first
        // part: "/A/B.C" becomes "A/B.C".
        p.erase(0, p.find_first_not_of('/'));
        plan.push_back({p, uint64_t{e.lba} * 2048, e.size});
    }
    QZ_CHECK(check_plan_paths(plan));
    return plan;
}

// Finds the first directory entry whose own name cannot be written, so that the message can point
// at the entry and its folder. Only entries that matter to the plan count: files, and the folders
// above them. A badly named folder with no file below it is therefore not reported.
std::optional<std::string> unsafe_disc_entry(GameId game, const std::vector<IsoEntry>& files) {
    std::map<std::string_view, const IsoEntry*> folders;
    // The keys are views into the entries' paths, so `files` must not change while the map is in
    // use.
    for (const auto& e : files)
        if (e.is_dir) folders.emplace(e.path, &e);
    // The entries that name a file of the plan, and every folder above one.
    std::set<const IsoEntry*> named;
    for (const auto& e : files) {
        if (e.is_dir || (game == GameId::Kep2 && e.path == "/G/DUMMY.")) continue;
        // Climbs from the file to its parents and stops at the first one already in the set, as
        // the folders above that one were added with it.
        for (const IsoEntry* at = &e; at && named.insert(at).second;) {
            // Cuts the name and its slash off the path: "/A/B.BIN" is 8 long, less 5 and 1 leaves
            // "/A". An entry directly under the root leaves an empty text.
            const std::string_view parent = std::string_view(at->path).substr(0, at->path.size() - at->name.size() - 1);
            const auto up = folders.find(parent);
            at = up == folders.end() ? nullptr : up->second;
        }
    }
    for (const auto& e : files) {
        if (!named.count(&e) || is_safe_name(e.name)) continue;
        const std::string parent = e.path.substr(0, e.path.size() - e.name.size() - 1);
        return fmt::format("the disc's directory entry {} in folder {} has a name that cannot be written safely",
                           debug_str(e.name), debug_str(parent.empty() ? "/" : parent));
    }
    return std::nullopt;
}

// Chooses the source of the plan by game and gives failures the read error kind. The directory's
// names are checked first, for every game, since the boot files of a TOC plan come from the
// directory too.
XResult<std::vector<PlannedFile>> read_disc_toc(GameId game, const IsoImage& image) {
    auto wrap = [](std::string reason) {
        return xerr(fmt::format("cannot read the disc's table of contents: {}", reason), kRead);
    };
    // A name that cannot be a file name here is the disc's directory, not its
    // table of contents: the message names the entry.
    if (auto bad = unsafe_disc_entry(game, image.files)) return xerr(std::move(*bad), kRead);
    if (game == GameId::Kep2) {
        auto plan = plan_disc_files(image.files);
        if (!plan.ok()) return wrap(plan.error());
        return std::move(plan).value();
    }
    auto toc = parse_disc_toc(image);
    if (!toc.ok()) return wrap(toc.error());
    auto plan = plan_data_folder(toc.value());
    if (!plan.ok()) return wrap(plan.error());
    return std::move(plan).value();
}

// Tells from a planned path alone whether the file belongs to the PAL set, so its patterns must
// keep step with the names that plan_data_folder and pick_variants build.
bool is_pal_variant(std::string_view p) {
    auto starts = [&](std::string_view s) { return p.substr(0, s.size()) == s; };
    // The length test must come first, as the subtraction would wrap for a path shorter than the
    // ending.
    auto ends = [&](std::string_view s) { return p.size() >= s.size() && p.substr(p.size() - s.size()) == s; };
    if (starts("global/credits_images_pal/") || p == "global/credits_images_pal.bin") return true;
    // The prefix is 13 characters and ".bin" is 4, so more than 17 means that something stands
    // between them: "global/mpegs/021.bin" leaves "021", and 21 lies in the first range. Both ends
    // of a range belong to it, so 39 counts and 40 does not.
    if (starts("global/mpegs/") && ends(".bin") && p.size() > 17) {
        const std::string_view num = p.substr(13, p.size() - 17);
        if (num.find('/') == std::string_view::npos) {
            if (const auto n = qz::parse_unsigned(num)) {
                const uint64_t v = *n;
                if ((v >= 21 && v <= 39) || (v >= 52 && v <= 62) || (v >= 75 && v <= 79) || (v >= 84 && v <= 87))
                    return true;
            }
        }
    }
    if (starts("levels/") && ends("/gameplay_pal.bin")) return true;
    // The search starts after "levels/" and needs a slash on both sides of "scene", as in
    // levels/03/scene/02_pal.bin; the _ntsc file beside it does not match.
    if (starts("levels/") && p.substr(7).find("/scene/") != std::string_view::npos && ends("_pal.bin")) return true;
    return false;
}

}  // namespace qz::extract
