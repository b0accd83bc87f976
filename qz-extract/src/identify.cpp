/*
 * Works out which game and build a disc image holds and whether it is supported.
 * read_disc_identity takes the boot program's path from SYSTEM.CNF, hashes that program, names the
 * game by serial or, failing that, by titles inside the program, and looks for a build row with
 * the same serial and hash. identify_verdict then turns the result into success or a refusal with
 * its reason. Both must be given the same database, since DiscIdentity::build is an index into it.
 * The disc event goes out before the verdict, so a refused disc is still described to the sink.
 */
#include "qz-extract/src/identify.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"

namespace qz::extract {

namespace {

// A serial listed here settles the game without a search of the boot program. The note reaches the
// user only in the refusal of a recognised but unsupported Kep1 build; the rows of the other games
// leave it empty.
constexpr KnownSerial kKnownSerials[] = {
    {"SCUS_010.01", "first press / reissue", GameId::Kep1},
    {"SCUS_010.02", "demo 1", GameId::Kep1},
    {"SCUS_010.03", "demo 2", GameId::Kep1},
    {"SCES_010.04", "first press / budget line", GameId::Kep1},
    {"SCED_010.05", "demo", GameId::Kep1},
    {"SCPS_010.06", "original", GameId::Kep1},
    {"SCPS_020.01", "", GameId::Kep2},
    {"SCES_020.03", "", GameId::Kep2},
    {"SCUS_020.02", "", GameId::Kep2},
    {"SCUS_020.04", "", GameId::Kep2},
    {"SCUS_020.05", "", GameId::Kep2},
    {"SCUS_020.06", "", GameId::Kep2},
    {"SCKA_020.07", "", GameId::Kep2},
    {"PAPX_030.01", "", GameId::Kep3},
    {"SCED_030.02", "", GameId::Kep3},
    {"SCED_030.03", "", GameId::Kep3},
    {"SCES_030.04", "", GameId::Kep3},
    {"SCPS_030.05", "", GameId::Kep3},
    {"SCUS_030.06", "", GameId::Kep3},
    {"SCUS_030.07", "", GameId::Kep3},
    {"SCUS_030.08", "", GameId::Kep3},
    {"TCES_030.09", "", GameId::Kep3},
    {"SCKA_030.10", "", GameId::Kep3},
    {"PCPX_040.01", "", GameId::Kep4},
    {"SCED_040.02", "", GameId::Kep4},
    {"SCES_040.03", "", GameId::Kep4},
    {"SCPS_040.04", "", GameId::Kep4},
    {"SCPS_040.05", "", GameId::Kep4},
    {"SCUS_040.06", "", GameId::Kep4},
    {"SCUS_040.07", "", GameId::Kep4},
    {"SCUS_040.08", "", GameId::Kep4},
    {"SCKA_040.09", "", GameId::Kep4},
};


bool contains(std::span<const uint8_t> hay, std::string_view needle) {
    const auto* b = reinterpret_cast<const char*>(hay.data());
    return std::search(b, b + hay.size(), needle.begin(), needle.end()) != b + hay.size();
}

// Reads one whole file of the disc, with the messages of identification.
XResult<std::vector<uint8_t>> read_disc_file(const IsoImage& img, const IsoEntry& e, const std::string& name) {
    // The widening comes before the multiplication: sector 2097152 times 2048 is 4 GiB, which no
    // longer fits in 32 bits.
    auto r = iso_read(img, uint64_t{e.lba} * 2048, e.size);
    if (r.ok()) return std::move(r).value();
    const IsoError& err = r.error();
    if (err.io) return xerr(fmt::format("cannot read {}: {}", name, err.message()), kRead);
    return xerr(fmt::format("cannot read {}: {} (truncated or damaged image?)", name, err.message()), kRead);
}

}  // namespace

std::optional<std::string> boot_path_from_cnf(std::string_view cnf_text) {
    auto boot2 = cnf_value(cnf_text, "BOOT2");
    if (!boot2) return std::nullopt;
    std::string boot = *boot2;
    // cnf_value has already cut the ";1". The prefix is matched in lower case only, and a path
    // without it is kept whole.
    if (boot.size() >= 7 && boot.compare(0, 7, "cdrom0:") == 0) boot.erase(0, 7);
    std::replace(boot.begin(), boot.end(), '\\', '/');
    return boot;
}

// The first line whose trimmed key equals `key` wins; the match is exact, so a "BOOT" line does
// not answer for "BOOT2". From "VER = 1.00" the blanks around key and value go, leaving "1.00". A
// key with nothing after the '=' gives an empty string, while a missing key gives nullopt.
std::optional<std::string> cnf_value(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        std::string_view line = next_line(text);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || qz::trim_ws(line.substr(0, eq)) != key) continue;
        std::string_view v = qz::trim_ws(line.substr(eq + 1));
        if (const size_t semi = v.find(';'); semi != std::string_view::npos) v = v.substr(0, semi);
        return std::string(qz::trim_ws(v));
    }
    return std::nullopt;
}

// Reduces a serial to its letters and digits, so that spellings compare equal: "SCUS_010.01" and
// "scus-01001" both become "scus01001". Other bytes, non-ASCII ones included, are dropped.
std::string alnum_lower(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

// Both sides go through alnum_lower, so case and punctuation do not matter. The pointer is into
// the static table and stays valid; nullptr means the serial is not listed.
const KnownSerial* known_serial_lookup(std::string_view serial) {
    const std::string key = alnum_lower(serial);
    for (const auto& k : kKnownSerials)
        if (alnum_lower(k.serial) == key) return &k;
    return nullptr;
}

// Only the first four characters count, in either case: "scus_010.01" gives NTSC-U. An unknown
// prefix gives nullopt, and read_disc_identity then falls back to VMODE.
std::optional<std::string> region_of_serial(std::string_view serial) {
    if (serial.size() < 4) return std::nullopt;
    std::string p(serial.substr(0, 4));
    for (char& c : p)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (p == "SCUS" || p == "SLUS") return "NTSC-U";
    if (p == "SCES" || p == "SCED" || p == "SLES" || p == "TCES") return "PAL";
    if (p == "SCPS" || p == "SLPS" || p == "SLPM" || p == "PAPX" || p == "PCPX") return "NTSC-J";
    if (p == "SCKA" || p == "SLKA") return "NTSC-K";
    return std::nullopt;
}

std::string region_from_vmode(std::string_view v) {
    if (v == "NTSC") return "NTSC";
    if (v == "PAL") return "PAL";
    return "unknown";
}

// The order decides when several titles occur: a program that holds both "Far Reach" and "Brannik
// & Zinko" is Kep2, and would be Kep1 if the last test came first.
GameId game_from_elf(std::span<const uint8_t> bytes) {
    if (contains(bytes, "Blackfall")) return GameId::Kep4;
    if (contains(bytes, "Iron Tide")) return GameId::Kep3;
    if (contains(bytes, "Far Reach")) return GameId::Kep2;
    if (contains(bytes, "Brannik & Zinko")) return GameId::Kep1;
    return GameId::Unknown;
}

DiscEvent disc_event(const DiscIdentity& id) {
    return DiscEvent{id.serial, id.region, id.version, game_title(id.game), hex_lower(id.elf_sha1), id.supported, id.game};
}

XResult<DiscIdentity> read_disc_identity(const std::filesystem::path& iso, const BuildDb& db, const EventSink& sink) {
    QZ_TRY(IsoImage img, iso_open(iso));
    const IsoEntry* cnf = iso_find(img, "/SYSTEM.CNF");
    if (!cnf) return xerr("no SYSTEM.CNF: not a PlayStation 2 game disc", kNotSeries);
    // The size comes from the disc's own directory record, so it is bounded before a buffer of
    // that size is allocated.
    if (cnf->size > kMaxCnfBytes)
        return xerr(fmt::format("SYSTEM.CNF is {} bytes long, too long for a PlayStation 2 game disc", cnf->size),
                    kNotSeries);
    QZ_TRY(std::vector<uint8_t> cnf_bytes, read_disc_file(img, *cnf, "SYSTEM.CNF"));
    const std::string cnf_text =
        qz::utf8_lossy(std::string_view(reinterpret_cast<const char*>(cnf_bytes.data()), cnf_bytes.size()));

    const auto boot_path = boot_path_from_cnf(cnf_text);
    if (!boot_path) return xerr("SYSTEM.CNF has no BOOT2 line: not a PlayStation 2 game disc", kNotSeries);
    const std::string& boot = *boot_path;

    DiscIdentity id;
    const size_t slash = boot.rfind('/');
    id.serial = slash == std::string::npos ? boot : boot.substr(slash + 1);
    // VER and VMODE are optional: when missing they stay empty and do not end the identification.
    id.version = cnf_value(cnf_text, "VER").value_or("");
    id.vmode = cnf_value(cnf_text, "VMODE").value_or("");

    const IsoEntry* elf = iso_find(img, boot);
    if (!elf) return xerr(fmt::format("SYSTEM.CNF boots {}, which is not on the disc", boot), kNotSeries);
    if (elf->size > kMaxElfBytes)
        return xerr(fmt::format("the boot ELF {} is {} bytes long, too long for a PlayStation 2 program", id.serial,
                                elf->size),
                    kNotSeries);
    sink(ProgressEvent{ProgressStage::Identify, 0, elf->size, id.serial});
    QZ_TRY(std::vector<uint8_t> elf_bytes, read_disc_file(img, *elf, fmt::format("the boot ELF {}", id.serial)));
    id.elf_sha1 = sha1_digest(elf_bytes);
    sink(ProgressEvent{ProgressStage::Identify, elf->size, elf->size, id.serial});

    if (const KnownSerial* k = known_serial_lookup(id.serial)) {
        id.game = k->game;
        id.note = k->note;
    } else {
        id.game = game_from_elf(elf_bytes);
    }
    // This is provisional, like the version from VER: a matching build row replaces both.
    id.region = region_of_serial(id.serial).value_or(region_from_vmode(id.vmode));

    const std::string key = alnum_lower(id.serial);
    const std::string hex = hex_lower(id.elf_sha1);
    for (size_t i = 0; i < db.size(); ++i) {
        // The serial alone is not enough; the hash of the boot program must agree too. The row's
        // `supported` flag counts only for Kep1 and Kep2, so a Kep3 row does not make a disc
        // supported.
        if (alnum_lower(db[i].serial) == key && ascii_iequal(db[i].elf_sha1, hex)) {
            id.build = i;
            id.version = db[i].version;
            id.region = db[i].region;
            id.supported = (id.game == GameId::Kep1 || id.game == GameId::Kep2) && db[i].supported;
            break;
        }
    }
    // `elf` points into img.files, so it is read before img is moved into the identity; the volume
    // label in the error below comes from id.image for the same reason.
    id.elf_size = elf->size;
    id.image_sectors = img.sectors;
    id.image = std::move(img);
    sink(disc_event(id));
    if (id.game == GameId::Unknown)
        return xerr(fmt::format("{} ({}) is not a Brannik & Zinko disc", id.serial, id.image.volume_id), kNotSeries);
    return id;
}

Build new_row(const DiscIdentity& id) {
    Build row;
    row.serial = id.serial;
    row.version = id.version;
    row.region = id.region;
    row.elf_size = id.elf_size;
    row.elf_sha1 = hex_lower(id.elf_sha1);
    row.image_sectors = id.image_sectors;
    return row;
}

namespace {

// The builds that the support sentence names, by serial and version.
constexpr std::pair<const char*, const char*> kNamedBuilds[] = {{"SCUS_010.01", "1.00"}, {"SCUS_020.02", "2.00"}};

// What ends a refusal: the support sentence, unless the disc is a build that
// the sentence names, whose refusal can only mean that this copy of the
// program lacks the build's table.
std::string refusal_tail(const DiscIdentity& id) {
    for (const auto& [serial, version] : kNamedBuilds)
        if (alnum_lower(id.serial) == alnum_lower(serial) && id.version == version)
            return fmt::format("this copy of Quelm has no known-good file table of {} v{} yet; to make one from a "
                               "known-good dump, run `quelm-extract table --iso <image> --output "
                               "qz-extract/data/{}.tsv` and add it with the build row to qz-extract/data/builds.txt "
                               "(the steps are at the top of that file)",
                               serial, version, serial);
    return kSupportSentence;
}

// The known-good build of the disc's serial and version, when the disc's boot
// executable is not that build's: the first row of that serial and version.
const Build* known_good_build_of(const DiscIdentity& id, const BuildDb& db) {
    // Reached only when no row matched serial and hash together, so a row found here has a
    // different hash.
    for (const Build& row : db)
        if (alnum_lower(row.serial) == alnum_lower(id.serial) && row.version == id.version) return &row;
    return nullptr;
}

}  // namespace

XResult<void> identify_verdict(const DiscIdentity& id, const BuildDb& db, const EventSink& sink) {
    if (id.supported) {
        // read_disc_identity sets `supported` only together with `build`, so the index is there. A
        // different sector count is worth a notice but no refusal.
        const Build& row = db[*id.build];
        if (row.image_sectors != id.image_sectors)
            send_info(sink, fmt::format("note: this image has {} sectors, the reference dump {}; every file is still "
                                        "checked by SHA-1",
                                        id.image_sectors, row.image_sectors));
        return {};
    }
    if (id.game == GameId::Kep1 && id.build)
        return xerr(fmt::format("Brannik & Zinko {} v{} ({}, {}) is recognised but not supported yet; {}", id.serial,
                                id.version, id.region, id.note, refusal_tail(id)),
                    kUnsupported);
    // A serial and version that the database knows, with another boot
    // executable: most likely a bad dump, which must not become a table.
    const bool series = id.game == GameId::Kep1 || id.game == GameId::Kep2;
    // This test stands before the row suggestions below; otherwise the hash of a bad dump would be
    // offered as a new database row. A SCUS_010.01 disc with VER 1.00 and an unlisted hash ends
    // here with kDamaged if the database has that serial and version.
    if (const Build* known = series && !id.build ? known_good_build_of(id, db) : nullptr) {
        // The row may hold upper-case hex, as the match on it ignores case; lower case makes the
        // two sums easy to compare by eye.
        std::string known_sha1 = known->elf_sha1;
        for (char& c : known_sha1) c = (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
        return xerr(fmt::format("the boot executable {} of this image does not match the known-good one of {} v{} "
                                "(SHA-1 {} here, {} in the known-good dump): the dump may be damaged; dump the disc "
                                "again",
                                id.serial, known->serial, known->version, hex_lower(id.elf_sha1), known_sha1),
                    kDamaged);
    }
    if (id.game == GameId::Kep1) {
        const Build row = new_row(id);
        send_info(sink, "new build DB row: " + build_row_line(row));
        return xerr(fmt::format("unknown Brannik & Zinko build {} v{} ({}; boot ELF SHA-1 {}); {}", id.serial,
                                id.version, id.region, row.elf_sha1, refusal_tail(id)),
                    kUnsupported);
    }
    // A Kep2 disc whose row exists but is not supported gets the refusal below without a suggested
    // row; Kep3 and Kep4 discs come straight to it.
    if (id.game == GameId::Kep2 && !id.build) {
        // The second game's builds are added to the database the same way.
        send_info(sink, "new build DB row: " + build_row_line(new_row(id)));
    }
    return xerr(fmt::format("{} ({}, {}) is not supported; {}", game_title(id.game), id.serial, id.region,
                            refusal_tail(id)),
                kUnsupported);
}

// On a refusal the identity is dropped and only the error returned, so a caller that wants the
// details of an unsupported disc calls read_disc_identity itself or listens for the disc event.
XResult<DiscIdentity> identify_disc(const std::filesystem::path& iso, const BuildDb& db, const EventSink& sink) {
    QZ_TRY(DiscIdentity id, read_disc_identity(iso, db, sink));
    QZ_CHECK(identify_verdict(id, db, sink));
    return id;
}

}  // namespace qz::extract
