// The reader of the user's disc image: a plain ISO 9660 image with 2048-byte
// sectors. Only the primary volume descriptor and the directory records are
// read; Joliet, Rock Ridge and the path tables are never consulted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qz-extract/src/error.hpp"
#include "qz-formats/src/containers/bytes.hpp"

namespace qz::extract {

struct IsoEntry {
    std::string name;  // upper-cased, cut before its first ';'
    std::string path;  // "/DIR/NAME"
    uint32_t lba = 0;
    uint32_t size = 0;
    bool is_dir = false;
};

// A failed read: the operating system's error, or a format error.
struct IsoError {
    bool io = false;
    std::string io_text;
    formats::FormatError format;

    static IsoError of_io(std::string text) { return IsoError{true, std::move(text), {}}; }
    static IsoError of_format(formats::FormatError f) { return IsoError{false, {}, std::move(f)}; }
    std::string message() const { return io ? "I/O error: " + io_text : format.message(); }
};

template <class T>
using IsoResult = Result<T, IsoError>;

class IsoImage {
public:
    std::string volume_id;
    std::vector<IsoEntry> files;
    uint64_t sector_size = 2048;
    uint64_t data_offset = 0;
    uint32_t sectors = 0;
    uint32_t volume_sectors = 0;
    std::filesystem::path path;  // as the user gave it

    IsoImage() = default;
    IsoImage(IsoImage&&) noexcept;
    IsoImage& operator=(IsoImage&&) noexcept;
    ~IsoImage();

    int fd() const { return fd_; }

private:
    friend XResult<IsoImage> iso_open(const std::filesystem::path&);
    friend IsoResult<std::vector<uint8_t>> iso_read(const IsoImage&, uint64_t, uint64_t);
    friend IsoResult<void> iso_build_tree(IsoImage&, uint64_t);
    int fd_ = -1;
    std::unique_ptr<std::mutex> mu_ = std::make_unique<std::mutex>();
};

XResult<IsoImage> iso_open(const std::filesystem::path& path);
// Exactly `length` bytes of the logical image at `offset` (sector n at n*2048).
IsoResult<std::vector<uint8_t>> iso_read(const IsoImage& image, uint64_t offset, uint64_t length);
const IsoEntry* iso_find(const IsoImage& image, std::string_view query);

// Steps of iso_open, exposed for tests.
IsoResult<void> iso_build_tree(IsoImage& image, uint64_t file_size);
IsoResult<void> iso_read_directory(const IsoImage& image, uint32_t lba, uint32_t size, const std::string& prefix,
                                   int depth, std::vector<IsoEntry>& out, std::vector<uint32_t>& walked);

}  // namespace qz::extract
