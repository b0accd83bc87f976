// The one error value of quelm-extract: a message and the process exit status
// that it ends with.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "core/src/error.hpp"
#include "core/src/result.hpp"
#include "core/src/version.hpp"

namespace qz::extract {

// Exit statuses; each is also the code of the errors that end with it.
enum ExitCode : uint8_t {
    kOk = 0,
    kRead = 10,          // an input cannot be opened or read
    kNotIso = 11,        // not a plain ISO 9660 image with 2048-byte sectors
    kNotSeries = 20,     // not a disc of the series, or no boot file
    kUnsupported = 21,   // recognised, but the edition is not supported
    kWrite = 30,         // an output cannot be written
    kDiskFull = 31,      // disk full, or not enough free space
    kBusy = 32,          // another run is writing the data folder
    kDamaged = 40,       // data damaged or different from the reference
    kInternal = 99,      // usage errors and internal faults
};

struct ExtractError {
    std::string message;
    uint8_t code = kInternal;

    bool operator==(const ExtractError&) const = default;
    // The message with the exit status as its code.
    Error to_error() const { return Error(message).with_code(code); }
};

template <class T>
using XResult = Result<T, ExtractError>;

inline std::ostream& operator<<(std::ostream& os, const ExtractError& e) {
    return os << "error " << int{e.code} << ": " << e.message;
}

inline ExtractError xerr(std::string message, uint8_t code) { return ExtractError{std::move(message), code}; }

// The tool's own version, shown by --version and recorded in what it writes.
inline constexpr const char* kToolVersion = QZ_VERSION;

}  // namespace qz::extract
