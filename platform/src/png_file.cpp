/*
 * Writes RGB pixels to a PNG file and reads PNG files back into 8-bit pixels through libpng.
 * Writing encodes the whole picture into memory first and only then hands the bytes to the atomic
 * file writer; reading decodes straight from an open file. In both directions a libpng error
 * stores its message in a PngErrors owned by the public function and jumps back into encode or
 * decode, which frees the libpng structs and returns false.
 */
#include "platform/src/png_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <png.h>

#include "core/src/atomic_write.hpp"

namespace qz::platform {

namespace fs = std::filesystem;

namespace {

// libpng reports errors through a longjmp; the message is kept for the caller.
struct PngErrors {
    std::string message;
};

// libpng requires that this handler not return, so it ends in a jump to the setjmp of encode or
// decode. The message is copied first, while its text is still valid.
void on_png_error(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    if (e) e->message = msg ? msg : "unknown libpng error";
    png_longjmp(png, 1);
}
// Without a handler of its own, libpng would print warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The io pointer is the vector given to png_set_write_fn. The bytes are copied because libpng
// reuses its buffer.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// A null flush function would make libpng fall back to its default, which treats the io pointer as
// a FILE.
void flush_nothing(png_structp) {}

// Runs the libpng write into `out`; kept apart from any object with a
// destructor so the longjmp crosses no C++ frames that need unwinding.
bool encode(std::vector<uint8_t>* out, uint32_t width, uint32_t height, const uint8_t* rgb, PngErrors* errors) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, on_png_error, on_png_warning);
    if (!png) {
        errors->message = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        errors->message = "libpng could not start";
        return false;
    }
    // Must come before the calls below, whose errors jump back here with a non-zero value. png and
    // info are not changed after this point, so they can still be read and freed after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, top row first. Widening y keeps the offset from wrapping at
    // 32 bits in large pictures.
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Res<void> write_png_rgb8(const fs::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    // An empty span would pass the size check below for a picture with a zero side, so this test
    // comes first.
    if (width == 0 || height == 0) return Err{Error(fmt::format("a {}x{} picture cannot be written", width, height))};
    if (rgb.size() != uint64_t{width} * height * 3)
        return Err{Error(fmt::format("{} bytes given for a {}x{} RGB picture", rgb.size(), width, height))};
    std::vector<uint8_t> encoded;
    // Half the raw size is only a starting guess; the vector grows if the picture compresses
    // badly.
    encoded.reserve(rgb.size() / 2 + 1024);
    PngErrors errors;
    // Used only to name the file in the encoding error; the encoding itself happens in memory.
    const fs::path partial = temporary_path_for(path);
    if (!encode(&encoded, width, height, rgb.data(), &errors))
        return Err{Error(fmt::format("encoding {}: {}", partial.string(), errors.message))};
    // Reached only with a complete encoding, so a libpng failure does not get as far as replacing
    // the target.
    auto written = write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    if (written.ok()) return {};
    const WriteFault& fault = written.error();
    Error error;
    switch (fault.step) {
        case WriteFault::Step::Target:
            error = fault.what.empty() ? Error(fmt::format("cannot write {}: {}", path.string(), fault.text()))
                                       : Error(fmt::format("{} is {}", path.string(), fault.text()));
            break;
        case WriteFault::Step::Create:
            error = Error(fmt::format("creating {}: {}", fault.temporary.string(), fault.text()));
            break;
        case WriteFault::Step::Write:
            error = Error(fmt::format("writing {}: {}", fault.temporary.string(), fault.text()));
            break;
        case WriteFault::Step::Rename:
            error = Error(
                fmt::format("moving {} to {}: {}", fault.temporary.string(), fault.at.string(), fault.text()));
            break;
    }
    // Whichever message was chosen, the system error and the path it concerns travel with it.
    return Err{std::move(error).with_os_error(fault.error).with_path(fault.at)};
    return {};
}

namespace {

bool decode(FILE* file, PngPicture* out, PngErrors* errors) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, on_png_error, on_png_warning);
    if (!png) {
        errors->message = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        errors->message = "libpng could not start";
        return false;
    }
    // A failure after this point may leave out partly filled; read_png then drops it. The file
    // stays open, since the caller owns it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These three requests bring the stored formats to 8-bit RGB or RGBA: palettes and low bit
    // depths are expanded, transparency becomes an alpha channel, 16-bit samples lose their low
    // byte and grey becomes three channels.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Must follow the requests above and precede the queries below, which would otherwise describe
    // the stored format. A 2x2 palette picture with transparency then reports 4 channels, 8 bytes
    // a row and 16 bytes in all.
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    out->pixels.resize(row_bytes * out->height);
    for (uint32_t y = 0; y < out->height; ++y) png_read_row(png, out->pixels.data() + y * row_bytes, nullptr);
    // Reads on to the end of the PNG, so a file cut off after its pixels still counts as a
    // failure.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Res<PngPicture> read_png(const fs::path& path) {
    // Closes the file on each return path, including a failed decode.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Err{Error(fmt::format("opening {}: {}", path.string(), std::strerror(errno)))};
    // The picture and the message live in this frame, outside decode, so the jump skips no
    // destructor of theirs.
    PngPicture picture;
    PngErrors errors;
    if (!decode(file.get(), &picture, &errors))
        return Err{Error(fmt::format("decoding {}: {}", path.string(), errors.message))};
    return picture;
}

}  // namespace qz::platform
