// A temporary file standing for an output stream, whose text a test reads
// back: the stream goes on where it was after each read.
#pragma once

#include <cstdio>
#include <string>

namespace qz::engine::test_support {

class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* get() { return file_; }
    // Everything written so far.
    std::string text() {
        std::fflush(file_);
        const long end = std::ftell(file_);
        std::string out(static_cast<size_t>(end), '\0');
        std::rewind(file_);
        out.resize(std::fread(out.data(), 1, out.size(), file_));
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    std::FILE* file_;
};

}  // namespace qz::engine::test_support
