/*
 * Opens a disc image, lists its ISO 9660 directory tree and reads byte ranges from it. iso_open
 * takes the descriptor and the file size, iso_build_tree works out the sector layout and finds the
 * root directory, and iso_read_directory fills img.files recursively; iso_find and iso_read then
 * serve callers from the opened image. Offsets given to iso_read count user data at 2048 bytes a
 * sector, whatever the layout on file. iso_read holds the image's mutex while it reads, and a move
 * hands the descriptor to the new image.
 */
#include "qz-extract/src/iso9660.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/src/files.hpp"
#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"

namespace qz::extract {

using formats::FormatError;

IsoImage::IsoImage(IsoImage&& o) noexcept
    : volume_id(std::move(o.volume_id)),
      files(std::move(o.files)),
      sector_size(o.sector_size),
      data_offset(o.data_offset),
      sectors(o.sectors),
      volume_sectors(o.volume_sectors),
      path(std::move(o.path)),
      fd_(o.fd_),
      mu_(std::move(o.mu_)) {
    // Without this the destructor of `o` would close the descriptor that the new image now uses.
    o.fd_ = -1;
}

IsoImage& IsoImage::operator=(IsoImage&& o) noexcept {
    if (this != &o) {
        // The descriptor held so far would be lost when fd_ is overwritten, so it is closed first;
        // in a self-assignment that would close the one still in use.
        if (fd_ >= 0) ::close(fd_);
        volume_id = std::move(o.volume_id);
        files = std::move(o.files);
        sector_size = o.sector_size;
        data_offset = o.data_offset;
        sectors = o.sectors;
        volume_sectors = o.volume_sectors;
        path = std::move(o.path);
        fd_ = o.fd_;
        mu_ = std::move(o.mu_);
        o.fd_ = -1;
    }
    return *this;
}

IsoImage::~IsoImage() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Reads exactly `len` bytes at file position `pos`; an early end is an error.
IsoResult<void> pread_exact(int fd, uint8_t* dst, uint64_t len, uint64_t pos) {
    while (len > 0) {
        // A single call asks for at most 1 GiB and may still return less, so the loop moves on by
        // what arrived. Each call names its position, so the descriptor's own offset plays no
        // part.
        const ssize_t n = ::pread(fd, dst, static_cast<size_t>(std::min<uint64_t>(len, 1u << 30)), static_cast<off_t>(pos));
        if (n < 0) {
            if (errno == EINTR) continue;
            return IsoError::of_io(std::strerror(errno));
        }
        if (n == 0) return IsoError::of_io("failed to fill whole buffer");
        dst += n;
        len -= static_cast<uint64_t>(n);
        pos += static_cast<uint64_t>(n);
    }
    return {};
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

IsoResult<std::vector<uint8_t>> iso_read(const IsoImage& img, uint64_t offset, uint64_t length) {
    // This test comes first because offset + length could wrap around and pass the next one. Only
    // after both is a buffer of `length` bytes allocated, so a false size in a directory record
    // cannot ask for more than the image holds.
    if (length > UINT64_MAX - offset) return IsoError::of_format(FormatError::msg("byte range overflows"));
    if (offset + length > uint64_t{img.sectors} * 2048)
        return IsoError::of_format(FormatError::msg(fmt::format("byte range {:#x}+{:#x} beyond end of image ({} sectors)",
                                                                offset, length, img.sectors)));
    std::vector<uint8_t> out(length);
    std::lock_guard lock(*img.mu_);
    if (img.sector_size == 2048) {
        QZ_CHECK(pread_exact(img.fd_, out.data(), length, offset));
        return out;
    }
    // A raw sector carries other bytes around its 2048 of data, so a range is read piece by piece.
    // Offset 2000 with length 100 takes 48 bytes at data_offset + 2000, then 52 at data_offset +
    // 2352.
    uint64_t p = offset, done = 0;
    while (done < length) {
        const uint64_t in_sector = p % 2048;
        const uint64_t piece = std::min<uint64_t>(length - done, 2048 - in_sector);
        const uint64_t pos = img.data_offset + in_sector + (p / 2048) * img.sector_size;
        QZ_CHECK(pread_exact(img.fd_, out.data() + done, piece, pos));
        done += piece;
        p += piece;
    }
    return out;
}

IsoResult<void> iso_read_directory(const IsoImage& img, uint32_t lba, uint32_t size, const std::string& prefix,
                                   int depth, std::vector<IsoEntry>& out, std::vector<uint32_t>& walked) {
    if (depth > 8) return IsoError::of_format(FormatError::msg("ISO 9660: directory nesting too deep"));
    if (size > 0x1000000u)
        return IsoError::of_format(FormatError::msg(fmt::format("ISO 9660: implausible directory size {:#x}", size)));
    // A directory reached twice (a record that points back at an ancestor or
    // at another directory) would make the walk repeat itself without end.
    if (std::find(walked.begin(), walked.end(), lba) != walked.end())
        return IsoError::of_format(FormatError::msg(fmt::format("ISO 9660: directory at sector {} is listed twice", lba)));
    walked.push_back(lba);
    const uint64_t rounded = (uint64_t{size} + 2047) / 2048 * 2048;
    QZ_TRY(std::vector<uint8_t> data, iso_read(img, uint64_t{lba} * 2048, rounded));
    const formats::Bytes buf(data);
    uint64_t pos = 0;
    while (pos < size) {
        const uint8_t len = data[pos];
        // Records do not cross a sector boundary; a zero length means the rest of this sector is
        // unused. From position 2010 the walk goes on at 2048.
        if (len == 0) {
            pos = (pos / 2048 + 1) * 2048;
            continue;
        }
        auto rl = formats::read_u32_at(buf, pos + 2);
        if (!rl.ok()) return IsoError::of_format(rl.error());
        auto rs = formats::read_u32_at(buf, pos + 10);
        if (!rs.ok()) return IsoError::of_format(rs.error());
        auto rf = formats::read_u8_at(buf, pos + 25);
        if (!rf.ok()) return IsoError::of_format(rf.error());
        auto rn = formats::read_u8_at(buf, pos + 32);
        if (!rn.ok()) return IsoError::of_format(rn.error());
        auto rid = formats::sub_slice(buf, pos + 33, rn.value(), "directory record name");
        if (!rid.ok()) return IsoError::of_format(rid.error());
        pos += len;
        const formats::Bytes id = rid.value();
        // A name that starts with byte 0 or 1 is the entry of the directory itself or of its
        // parent. Following either would run into the listed-twice error.
        if (id.empty() || id[0] == 0 || id[0] == 1) continue;
        std::string name = qz::utf8_lossy(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
        name = upper_ascii(std::move(name));
        if (const auto semi = name.find(';'); semi != std::string::npos) name.erase(semi);
        IsoEntry e{name, prefix + "/" + name, rl.value(), rs.value(), (rf.value() & 0x02) != 0};
        out.push_back(e);
        // `e` is a local copy, so its path stays valid as the prefix while the recursion grows
        // `out`.
        if (e.is_dir) QZ_CHECK(iso_read_directory(img, e.lba, e.size, e.path, depth + 1, out, walked));
    }
    return {};
}

IsoResult<void> iso_build_tree(IsoImage& img, uint64_t file_size) {
    uint8_t head[16] = {};
    uint64_t got = 0;
    while (got < 16) {
        const ssize_t n = ::pread(img.fd_, head + got, 16 - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return IsoError::of_io(std::strerror(errno));
        }
        // A file shorter than 16 bytes is no error yet: it counts as not raw, and the descriptor
        // read below refuses it.
        if (n == 0) break;
        got += static_cast<uint64_t>(n);
    }
    static constexpr uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    const bool raw = got == 16 && std::memcmp(head, sync, 12) == 0;
    // The sector size, data offset and sector count must be set before the first iso_read, which
    // uses them for its bounds and positions. A sector cut off at the end of the file is not
    // counted.
    img.sector_size = raw ? 2352 : 2048;
    img.data_offset = raw ? (head[15] == 2 ? 24 : 16) : 0;
    const uint64_t sectors = file_size / img.sector_size;
    if (sectors > 0xFFFFFFFFu) return IsoError::of_format(FormatError::msg("image too large"));
    img.sectors = static_cast<uint32_t>(sectors);

    QZ_TRY(std::vector<uint8_t> pvd, iso_read(img, 0x8000, 2048));
    if (pvd[0] != 1 || std::memcmp(pvd.data() + 1, "CD001", 5) != 0)
        return IsoError::of_format(FormatError::msg("no ISO 9660 primary volume descriptor at sector 16"));
    std::string vol = qz::utf8_lossy(std::string_view(reinterpret_cast<const char*>(pvd.data() + 40), 32));
    while (!vol.empty() && vol.back() == ' ') vol.pop_back();
    img.volume_id = std::move(vol);
    const formats::Bytes b(pvd);
    img.volume_sectors = formats::read_u32_at(b, 80).value();
    if (formats::read_u16_at(b, 128).value() != 2048)
        return IsoError::of_format(FormatError::msg("unexpected ISO 9660 logical block size"));
    // The root's directory record starts at byte 156, so 158 and 166 are the same +2 and +10
    // fields that iso_read_directory reads.
    const uint32_t root_lba = formats::read_u32_at(b, 158).value();
    const uint32_t root_size = formats::read_u32_at(b, 166).value();
    std::vector<uint32_t> walked;
    return iso_read_directory(img, root_lba, root_size, "", 0, img.files, walked);
}

XResult<IsoImage> iso_open(const std::filesystem::path& path) {
    const std::string shown = display(path);
    IsoImage img;
    img.path = path;
    // A disc image is a regular file, or a disc drive's block device; a named
    // pipe or another device is refused before a read could wait on it.
    auto opened = open_for_reading(path, true);
    if (!opened.ok()) {
        const FileFault& f = opened.error();
        if (f.kind == FileFault::Kind::System)
            return xerr(fmt::format("cannot open {}: {}", shown, f.text()), kRead);
        if (f.file == FileKind::Folder) return xerr(fmt::format("{} is a folder, not a disc image", shown), kRead);
        return xerr(fmt::format("{} is {}, not a disc image", shown, file_kind_text(f.file)), kRead);
    }
    // From here on img owns the descriptor, and its destructor closes it on every early return.
    img.fd_ = opened.value().release();
    struct stat st {};
    if (::fstat(img.fd_, &st) != 0) return xerr(fmt::format("cannot read {}: {}", shown, std::strerror(errno)), kRead);
    uint64_t file_size = static_cast<uint64_t>(st.st_size);
    // For a block device fstat gives no usable size, so the end position supplies it.
    if (!S_ISREG(st.st_mode)) {
        const off_t end = ::lseek(img.fd_, 0, SEEK_END);
        if (end < 0) return xerr(fmt::format("cannot read {}: {}", shown, std::strerror(errno)), kRead);
        file_size = static_cast<uint64_t>(end);
    }
    if (auto r = iso_build_tree(img, file_size); !r.ok()) {
        const IsoError& e = r.error();
        if (e.io) return xerr(fmt::format("cannot read {}: {}", shown, e.message()), kRead);
        // An empty file holds no descriptor to look for: it is said to be empty.
        if (file_size == 0) return xerr(fmt::format("{} is empty (0 bytes), not a disc image", shown), kNotIso);
        return xerr(fmt::format("{} is not an ISO 9660 disc image ({})", shown, e.format.message()), kNotIso);
    }
    // Raw images get this far because their tree can be read too; the refusal can then name the
    // sector size.
    if (img.sector_size != 2048)
        return xerr(fmt::format("{} is a raw {}-byte-sector image (.bin); only plain 2048-byte-sector .iso images are "
                                "supported for now",
                                shown, img.sector_size),
                    kNotIso);
    // Surplus sectors are accepted; only too few are refused. volume_sectors is above zero inside
    // this branch, so the percentage does not divide by zero.
    if (img.sectors < img.volume_sectors)
        return xerr(fmt::format("{} is truncated: {} of the {} sectors its volume descriptor declares ({:.1f}%)", shown,
                                img.sectors, img.volume_sectors,
                                static_cast<double>(img.sectors) * 100.0 / static_cast<double>(img.volume_sectors)),
                    kRead);
    return img;
}

const IsoEntry* iso_find(const IsoImage& img, std::string_view query) {
    // Brings the query into the form of the stored paths: "scus_010.01;1" becomes "/SCUS_010.01".
    // The returned pointer is into img.files and holds only as long as that list is unchanged.
    std::string q = upper_ascii(std::string(query));
    if (const auto semi = q.rfind(';'); semi != std::string::npos) q.erase(semi);
    if (q.empty() || q[0] != '/') q.insert(q.begin(), '/');
    for (const auto& e : img.files)
        if (e.path == q) return &e;
    return nullptr;
}

}  // namespace qz::extract
