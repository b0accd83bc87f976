/*
 * Keeps converted game data in a versioned cache folder beside its source. A stamp file describes
 * the whole cache and a trailer at the end of each lump describes that lump. check_stamp()
 * compares the stamp with what this build would write; reset_cache() clears the converted folders
 * and writes a new stamp; write_lump() and read_lump() then store and load payloads. Problems with
 * cached data come back as a status, missing, stale or corrupt, so that a caller can rebuild,
 * while a failed write or unreadable source is a CacheError.
 */
#include "engine-cache/src/cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "core/src/atomic_write.hpp"
#include "core/src/files.hpp"
#include "core/src/text_format.hpp"
#include "core/src/utf8.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::cache {
namespace {

// Exactly eight characters with no terminating NUL, so it is compared and copied by length.
constexpr char kTrailerMagic[8] = {'Q', 'Z', 'W', 'L', 'U', 'M', 'P', '1'};
// Must be called right after the failed system call, before another call can change errno.
std::error_code last_os_error() { return {errno, std::system_category()}; }

// Owns one descriptor and closes it on scope exit. Copying is deleted because two owners would
// close the same number twice; a negative value means there is nothing to close.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the outcome.
    std::error_code close() {
        const int fd = fd_;
        // Cleared before the call, so the destructor does not close the number again even when
        // close() reports an error. By then the system may have given it to another file.
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_os_error();
    }

private:
    int fd_;
};

// Opens a regular file for reading; anything else is refused before a read
// could block on it (a named pipe) or never end (a device).
int open_regular(const fs::path& path, std::error_code& ec) {
    // Returns -1 with `ec` set on failure. On success `ec` is cleared and release() passes
    // ownership of the descriptor to the caller, who must wrap it in an Fd.
    auto opened = open_for_reading(path);
    if (!opened.ok()) {
        ec = opened.error().code();
        return -1;
    }
    ec.clear();
    return opened.value().release();
}

// The length of the open regular file.
std::error_code file_length(int fd, size_t& length) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return last_os_error();
    length = static_cast<size_t>(st.st_size);
    return {};
}

// Fills `out`, sized from the file's length, from the open file at most
// `piece` bytes a read, telling `filled(n)` each time the first n bytes are in
// place; shrinks it when the file ends early (it shrank meanwhile).
template <class Buffer, class Filled>
std::error_code read_into(int fd, Buffer& out, size_t piece, Filled filled) {
    // A read may return fewer bytes than asked for, so the loop goes on until `out` is full. An
    // empty buffer makes no read at all.
    for (size_t done = 0; done < out.size();) {
        const ssize_t n = ::read(fd, out.data() + done, std::min(piece, out.size() - done));
        // A signal interrupted the read before it moved any data; `done` is unchanged, so the same
        // read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_os_error();
        if (n == 0) {
            out.resize(done);
            break;
        }
        done += static_cast<size_t>(n);
        filled(done);
    }
    return {};
}

// Appends what the open file holds beyond `out`: normally nothing, which one
// read finds; more when the file grew after its length was taken, but never
// more than `cap` bytes in all.
template <class Buffer>
std::error_code read_growth(int fd, Buffer& out, uint64_t cap) {
    for (;;) {
        uint8_t piece[4096];
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_os_error();
        if (n == 0) return {};
        // Tested before the bytes are appended, so `out` does not grow beyond the cap. Exactly
        // `cap` bytes are still accepted.
        if (out.size() + static_cast<size_t>(n) > cap) return std::make_error_code(std::errc::file_too_large);
        out.insert(out.end(), piece, piece + n);
    }
}

// Little-endian whatever the machine: the loop starts at the highest byte, so bytes 01 02 followed
// by six zeros give 0x0201, or 513. The caller must make sure that eight bytes lie at `at`.
uint64_t get_u64(Bytes b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

// The inverse of get_u64(): lowest byte first, into eight bytes that the caller provides.
void put_u64(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The trailer checks in their order; `payload_hash()` is asked for only once
// the payload's length is known to match.
template <class PayloadHash>
Result<LumpTrailer, LumpStatus> check_trailer(Bytes file, PayloadHash payload_hash) {
    const uint64_t length = file.size();
    const auto no_trailer = [&] { return LumpStatus::corrupt(fmt::format("no lump trailer ({} bytes)", length)); };
    // Must come before the subtraction below, which would wrap around for a file shorter than a
    // trailer.
    if (length < kTrailerSize) return no_trailer();
    const Bytes t = file.subspan(length - kTrailerSize);
    LumpTrailer r;
    r.version = get_u64(t, 8);
    // The version occupies eight bytes but only the lower 32 bits may be set; anything above them
    // is treated as no trailer, which makes the later narrowing lossless.
    if (std::memcmp(t.data(), kTrailerMagic, 8) != 0 || (r.version >> 32) != 0) return no_trailer();
    r.payload_length = get_u64(t, 16);
    r.payload_hash = get_u64(t, 24);
    r.source_length = get_u64(t, 32);
    r.source_hash = get_u64(t, 40);
    const auto version = static_cast<uint32_t>(r.version);
    // Judged before length and hash, so a lump from another converter version is reported as stale
    // and not as corrupt.
    if (version != kWadKind.version)
        return LumpStatus::stale(
            fmt::format("{} converter version {} (this build: {})", kWadKind.name, version, kWadKind.version));
    if (length - kTrailerSize != r.payload_length)
        return LumpStatus::corrupt(
            fmt::format("{} payload bytes, the trailer says {}", length - kTrailerSize, r.payload_length));
    // Last because it is the costly check: it may have to hash the whole payload.
    if (payload_hash() != r.payload_hash) return LumpStatus::corrupt("payload hash mismatch");
    return r;
}

// A value in double quotes with no other double quote; escapes are not read.
std::optional<std::string> parse_quoted(std::string_view s) {
    // The size test also turns away a lone quote, which would be both front and back.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    s = s.substr(1, s.size() - 2);
    if (s.find('"') != std::string_view::npos) return std::nullopt;
    return std::string(s);
}


}  // namespace

// The version is part of the path, so caches of different versions lie side by side and do not
// overwrite each other.
CacheTarget cache_target(const fs::path& source) {
    return {source, source / "cache" / fmt::format("v{}", kCacheVersion)};
}

// Keeps the folders of `name` and replaces its extension: "a/b.wad" becomes "a/b.lump" below the
// kind's folder.
fs::path lump_path(const CacheTarget& target, std::string_view name) {
    fs::path p = target.cache / kWadKind.name / fs::path(name);
    p.replace_extension("lump");
    return p;
}

// The seed of 0 must stay equal to the one read_lump() gives its streaming state, since both
// hashes are compared with the same trailer field.
uint64_t xxh64(Bytes bytes) { return XXH64(bytes.data(), bytes.size(), 0); }

CacheError CacheError::read(fs::path path, std::error_code code) {
    return {Kind::Read, std::move(path), code, code.message(), {}};
}

CacheError CacheError::write(fs::path path, std::error_code code) {
    return {Kind::Write, std::move(path), code, code.message(), {}};
}

// For a failure whose own words say more than the code's message; message() prints `text` in its
// place.
CacheError CacheError::write(fs::path path, std::error_code code, std::string text) {
    return {Kind::Write, std::move(path), code, std::move(text), {}};
}

// Carries no system code, so to_error() attaches none.
CacheError CacheError::damaged(fs::path path, formats::FormatError error) {
    return {Kind::Wad, std::move(path), {}, {}, std::move(error)};
}

std::string CacheError::message() const {
    switch (kind) {
        case Kind::Read:
            return fmt::format("cannot read {}: {}", path.string(), os_text);
        case Kind::Write:
            return fmt::format("cannot write {}: {}", path.string(), os_text);
        case Kind::Wad:
            break;
    }
    return fmt::format("{} is not a valid WAD stream ({}); the game data is damaged", path.string(), wad.message());
}

Error CacheError::to_error() const {
    // One is added so that a kind numbered 0 does not end up as code 0, which is what an Error
    // without a code reports.
    Error e = Error(message()).with_code(static_cast<int>(kind) + 1).with_path(path);
    if (code) e = std::move(e).with_os_error(code);
    return e;
}

std::string LumpStatus::message() const {
    switch (kind) {
        case Kind::Missing:
            return "missing";
        case Kind::Corrupt:
            return fmt::format("corrupt ({})", reason);
        case Kind::Stale:
            break;
    }
    return fmt::format("stale ({})", reason);
}

// Identifies the extraction by a hash of its manifest file. An absent manifest is a valid state
// with the id "none"; another read failure is an error, since the id would then be unknown. The
// hash is padded to 16 hex digits.
CResult<std::string> manifest_id(const fs::path& source) {
    const fs::path path = source / kManifestFile;
    auto bytes = read_file(path, kManifestCap);
    if (!bytes.ok()) {
        if (bytes.error() == std::errc::no_such_file_or_directory) return std::string("none");
        return CacheError::read(path, bytes.error());
    }
    return fmt::format("{}:xxh64:{:016x}", kManifestFile, xxh64(*bytes));
}

// The stamp this build would write for `source`. It can fail only through the manifest read.
CResult<Stamp> expected_stamp(const fs::path& source, std::string writer) {
    QZ_TRY(std::string manifest, manifest_id(source));
    Stamp s;
    s.cache_version = kCacheVersion;
    s.game = std::string(kGameId);
    s.manifest = std::move(manifest);
    for (const auto& k : kConverterKinds) s.kinds.emplace_back(std::string(k.name), k.version);
    s.writer = std::move(writer);
    return s;
}

// The text parse_stamp() reads back. Values are quoted without escaping, so they must hold neither
// a double quote nor a line break.
std::string stamp_text(const Stamp& s) {
    std::string out =
        "# Quelm Tier 1 engine cache (docs/plan/launcher_extractor.md). Rebuilt from the Tier 0 archive when stale;\n"
        "# delete this folder at any time.\n";
    out += fmt::format("cache_version = {}\n", s.cache_version);
    out += fmt::format("game = \"{}\"\n", s.game);
    out += fmt::format("tier0_manifest = \"{}\"\n", s.manifest);
    for (const auto& [name, version] : s.kinds) out += fmt::format("kind.{} = {}\n", name, version);
    out += fmt::format("written_by = \"{}\"\n", s.writer);
    return out;
}

// Strict on purpose of detection: an unknown key, a line without "=" or a bad number voids the
// whole stamp. The version, game and manifest are required, the writer and the kinds are not. A
// repeated plain key takes its last value, while repeated kinds are all kept and check_stamp()
// looks at the first.
std::optional<Stamp> parse_stamp(std::string_view text) {
    Stamp s;
    bool has_version = false, has_game = false, has_manifest = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = trim_ws(text.substr(0, nl));
        // Without a newline this was the last line: the rest becomes empty and ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = trim_ws(line.substr(0, eq));
        const std::string_view value = trim_ws(line.substr(eq + 1));
        if (key == "game" || key == "tier0_manifest" || key == "written_by") {
            auto v = parse_quoted(value);
            if (!v) return std::nullopt;
            if (key == "game") {
                s.game = std::move(*v), has_game = true;
            } else if (key == "tier0_manifest") {
                s.manifest = std::move(*v), has_manifest = true;
            } else {
                s.writer = std::move(*v);
            }
        } else if (key == "cache_version") {
            const auto v = parse_unsigned(value, UINT32_MAX);
            if (!v) return std::nullopt;
            s.cache_version = static_cast<uint32_t>(*v), has_version = true;
        } else if (key.size() > 5 && key.substr(0, 5) == "kind.") {
            // More than five characters means that a name follows "kind."; a bare "kind." falls
            // through to the unknown keys.
            const auto v = parse_unsigned(value, UINT32_MAX);
            if (!v) return std::nullopt;
            s.kinds.emplace_back(std::string(key.substr(5)), static_cast<uint32_t>(*v));
        } else {
            return std::nullopt;
        }
    }
    if (!has_version || !has_game || !has_manifest) return std::nullopt;
    return s;
}

// Missing, stale or fresh; the stale reason names the first difference found. An unreadable stamp
// is stale, not an error, because rebuilding cures it. An unreadable manifest is returned as an
// error, since nothing can then be compared.
CResult<CacheStatus> check_stamp(const CacheTarget& target) {
    const auto stale = [](std::string reason) { return CacheStatus{CacheStatus::Kind::Stale, std::move(reason)}; };
    auto bytes = read_file(target.cache / kStampName, kStampCap);
    if (!bytes.ok()) {
        if (bytes.error() == std::errc::no_such_file_or_directory) return CacheStatus{CacheStatus::Kind::Missing, {}};
        return stale("unreadable stamp: " + bytes.error().message());
    }
    // A stamp that is not text failed its read: that is decided before the
    // description file is looked at.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!qz::valid_utf8(text)) return stale("unreadable stamp: stream did not contain valid UTF-8");
    // The writer is left empty because it is not compared: a cache stays fresh whoever wrote it.
    QZ_TRY(const Stamp expected, expected_stamp(target.source, {}));
    const auto found = parse_stamp(text);
    if (!found) return stale("unreadable stamp");

    if (found->cache_version != expected.cache_version)
        return stale(fmt::format("cache version {} (this build: {})", found->cache_version, expected.cache_version));
    if (found->game != expected.game)
        return stale(fmt::format("game {} (this build: {})", debug_str(found->game), debug_str(expected.game)));
    if (found->manifest != expected.manifest)
        return stale(fmt::format("built from another extraction ({} vs {})", debug_str(found->manifest),
                                 debug_str(expected.manifest)));
    // Looks from this build's kinds into the stamp's, so extra kinds in the stamp are ignored.
    for (const auto& kind : expected.kinds) {
        const auto it = std::find_if(found->kinds.begin(), found->kinds.end(),
                                     [&](const auto& k) { return k.first == kind.first; });
        if (it == found->kinds.end())
            return stale(fmt::format("no {} lumps (this build writes version {})", kind.first, kind.second));
        if (it->second != kind.second)
            return stale(fmt::format("{} converter version {} (this build: {})", kind.first, it->second, kind.second));
    }
    return CacheStatus{CacheStatus::Kind::Fresh, {}};
}

CResult<void> reset_cache(const CacheTarget& target, std::string_view writer) {
    // Worked out before anything is deleted: when the manifest cannot be read, the existing cache
    // is left as it was.
    QZ_TRY(const Stamp stamp, expected_stamp(target.source, std::string(writer)));
    std::error_code ec;
    const fs::path stamp_path = target.cache / kStampName;
    // The stamp goes first and the new one is written last. A reset that is cut short in between
    // leaves no stamp, so check_stamp() reports the cache as missing instead of vouching for a
    // half-cleared folder.
    fs::remove(stamp_path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return CacheError::write(stamp_path, ec);
    for (const auto& kind : kConverterKinds) {
        const fs::path folder = target.cache / kind.name;
        // Looks at the entry itself, not through a link, so a dangling symlink in place of the
        // folder is found and removed too.
        if (!fs::exists(fs::symlink_status(folder, ec))) continue;
        fs::remove_all(folder, ec);
        if (ec) return CacheError::write(folder, ec);
    }
    // Stamp writes of interrupted runs lie beside the stamp, outside every kind folder.
    const std::string partial_prefix = std::string(kStampName) + ".";
    // A cache folder that does not exist yet sets `ec` and skips the loop; create_directories()
    // below sets `ec` anew.
    for (fs::directory_iterator it(target.cache, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(partial_prefix) && name.ends_with(".partial")) {
            // A leftover that cannot be removed does not stop the reset: the stamp is read by its
            // exact name, so such files are not looked at.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    fs::create_directories(target.cache, ec);
    if (ec) return CacheError::write(target.cache, ec);
    const std::string text = stamp_text(stamp);
    // The slice only points into `text`, which must live until the write returns.
    const Bytes slices[] = {Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size())};
    return write_atomic(stamp_path, slices);
}

// Six fields of eight bytes: magic, converter version, payload length and hash, source length and
// hash. The offsets must match those check_trailer() reads.
std::array<uint8_t, kTrailerSize> lump_trailer(Bytes payload, Bytes source) {
    std::array<uint8_t, kTrailerSize> t{};
    std::memcpy(t.data(), kTrailerMagic, 8);
    put_u64(t.data() + 8, kWadKind.version);
    put_u64(t.data() + 16, payload.size());
    put_u64(t.data() + 24, xxh64(payload));
    put_u64(t.data() + 32, source.size());
    put_u64(t.data() + 40, xxh64(source));
    return t;
}

Result<LumpTrailer, LumpStatus> check_lump(Bytes lump_file) {
    // The subtraction cannot wrap, because the hash is asked for only after the length has been
    // found to cover a trailer.
    return check_trailer(lump_file, [&] { return xxh64(lump_file.first(lump_file.size() - kTrailerSize)); });
}

// Loads a lump and returns its payload without the trailer. The trailer is checked first, then the
// source, which is judged by its present length without being read. Whatever goes wrong is given
// as a status, so a damaged or unreadable lump can be treated like one that needs rebuilding.
Result<formats::ByteBuffer, LumpStatus> read_lump(const CacheTarget& target, std::string_view name) {
    const fs::path path = lump_path(target, name);
    std::error_code ec;
    Fd fd(open_regular(path, ec));
    if (fd.get() < 0) {
        if (ec == std::errc::no_such_file_or_directory) return LumpStatus::missing();
        return LumpStatus::corrupt("unreadable: " + ec.message());
    }
    size_t expected_length = 0;
    ec = file_length(fd.get(), expected_length);
    if (ec) return LumpStatus::corrupt("unreadable: " + ec.message());
    // Checked before the buffer is allocated, so a huge file does not lead to a huge allocation.
    if (expected_length > kMaxFileBytes)
        return LumpStatus::corrupt("unreadable: " + std::make_error_code(std::errc::file_too_large).message());
    // A file shorter than a trailer has no payload to hash; check_trailer() turns it away before
    // asking for the hash.
    const size_t hashed_length = expected_length >= kTrailerSize ? expected_length - kTrailerSize : 0;

    // One read into the returned buffer, in pieces that are hashed while
    // they are still in the processor's cache: one pass over the payload.
    // The buffer is not filled first: the read sets every byte it keeps.
    formats::ByteBuffer bytes(expected_length);
    // The deleter frees the state on each of the early returns below.
    const std::unique_ptr<XXH64_state_t, decltype(&XXH64_freeState)> state(XXH64_createState(), &XXH64_freeState);
    XXH64_reset(state.get(), 0);
    size_t hashed = 0;
    ec = read_into(fd.get(), bytes, kReadPiece, [&](size_t done) {
        // Stops the hash at the end of the payload. With 100 payload bytes and reads ending at 64
        // and 130, the updates cover 0 to 64 and then 64 to 100; later ones are empty.
        const size_t upto = std::min(done, hashed_length);
        XXH64_update(state.get(), bytes.data() + hashed, upto - hashed);
        hashed = upto;
    });
    // Noted before read_growth(), which can bring a file that shrank back to its expected length.
    // The sizes would then agree although the streamed hash had missed the added bytes.
    const bool whole = bytes.size() == expected_length;
    if (!ec) ec = read_growth(fd.get(), bytes, kMaxFileBytes);
    if (ec) return LumpStatus::corrupt("unreadable: " + ec.message());
    fd.close();

    QZ_TRY(const LumpTrailer trailer, check_trailer(bytes, [&] {
               // A file that changed its length while it was read is hashed again whole.
               if (whole && bytes.size() == expected_length) return XXH64_digest(state.get());
               return xxh64(Bytes(bytes).first(bytes.size() - kTrailerSize));
           }));

    std::error_code size_ec;
    // The size on disk now. A source that is gone or cannot be examined makes the lump stale, not
    // corrupt.
    const uint64_t source_size = fs::file_size(target.source / fs::path(name), size_ec);
    if (size_ec) return LumpStatus::stale("source: " + size_ec.message());
    if (source_size != trailer.source_length)
        return LumpStatus::stale(
            fmt::format("source is {} bytes, the lump was built from {}", source_size, trailer.source_length));
    // Cuts off the trailer; check_trailer() has made sure that this length is the file's size less
    // the trailer.
    bytes.resize(trailer.payload_length);
    return bytes;
}

// Stores payload and trailer as one file, replaced as a whole through write_atomic(). `source`
// must be the source file's bytes as they lie on disk, because read_lump() compares their count
// with the file's size.
CResult<void> write_lump(const CacheTarget& target, std::string_view name, Bytes payload, Bytes source) {
    const auto trailer = lump_trailer(payload, source);
    const fs::path path = lump_path(target, name);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return CacheError::write(path.parent_path(), ec);
    const Bytes slices[] = {payload, Bytes(trailer)};
    return write_atomic(path, slices);
}

// Reads a regular file of at most `cap` bytes. The cap is applied to the length first, before
// allocating, and again while picking up growth. The plain error code is returned so that callers
// can tell an absent file from other failures.
Result<std::vector<uint8_t>, std::error_code> read_file(const fs::path& path, uint64_t cap) {
    std::error_code ec;
    Fd fd(open_regular(path, ec));
    if (fd.get() < 0) return ec;
    size_t length = 0;
    if ((ec = file_length(fd.get(), length))) return ec;
    if (length > cap) return std::make_error_code(std::errc::file_too_large);
    std::vector<uint8_t> bytes(length);
    ec = read_into(fd.get(), bytes, kReadPiece, [](size_t) {});
    if (!ec) ec = read_growth(fd.get(), bytes, cap);
    if (ec) return ec;
    return bytes;
}

// Hands back the unpacked payload together with the raw file bytes, so that write_lump() can be
// given both without reading the file again. A failed read and damaged content become different
// kinds of CacheError.
CResult<Unwadded> read_file_unwad(const fs::path& source, std::string_view name) {
    const fs::path path = source / fs::path(name);
    auto bytes = read_file(path);
    if (!bytes.ok()) return CacheError::read(path, bytes.error());
    auto payload = formats::wad_decompress(*bytes);
    if (!payload.ok()) return CacheError::damaged(path, std::move(payload).error());
    return Unwadded{std::move(payload).value(), std::move(bytes).value()};
}

CResult<void> write_atomic(const fs::path& final_path, std::span<const Bytes> slices) {
    auto written = write_file_atomically(final_path, slices);
    if (written.ok()) return {};
    const WriteFault& fault = written.error();
    // A fault about the target itself may bring its own words, which are kept; for the others the
    // code's message is enough. The path reported is the one the fault names, which need not be
    // `final_path`.
    if (fault.step == WriteFault::Step::Target && !fault.what.empty())
        return CacheError::write(fault.at, fault.error, fault.text());
    return CacheError::write(fault.at, fault.error);
}

}  // namespace qz::cache
