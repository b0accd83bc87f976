// The disc image reader and the data-folder plan on damaged images: the input
// becomes the image from sector 16 (the volume descriptor) on.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qz-extract/src/iso9660.hpp"
#include "qz-extract/src/toc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("image", 0);
    std::vector<uint8_t> image(16 * 2048, 0);
    image.insert(image.end(), data, data + size);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size()))
        return 0;
    auto img = qz::extract::iso_open("/proc/self/fd/" + std::to_string(fd));
    if (!img.ok()) return 0;
    (void)qz::extract::iso_find(img.value(), "/SYSTEM.CNF");
    (void)qz::extract::read_disc_toc(qz::extract::GameId::Kep1, img.value());
    (void)qz::extract::read_disc_toc(qz::extract::GameId::Kep2, img.value());
    return 0;
}
