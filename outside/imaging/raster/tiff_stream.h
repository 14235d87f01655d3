// A TIFF file in memory, opened with libtiff. Its warnings and errors are kept here and never printed.
// One thread at a time uses a stream.
#pragma once

#include "platform/kernel/types.h"

#include <cstdarg>
#include <string>
#include <vector>

#include <tiffio.h>

namespace lumaris::imaging {

class TiffStream {
public:
    // A new, little-endian file to write, with room for that many bytes before it grows.
    explicit TiffStream(std::size_t room = 0);
    // An existing file to read.
    explicit TiffStream(std::vector<u8> file);
    ~TiffStream();
    TiffStream(const TiffStream&) = delete;
    TiffStream& operator=(const TiffStream&) = delete;

    // Null when the file could not be opened.
    TIFF* handle() const { return handle_; }

    // The first warning or error since the last `forgetComplaint`; empty when there was none.
    const std::string& complaint() const { return complaint_; }
    void forgetComplaint() { complaint_.clear(); }

    const std::vector<u8>& bytes() const { return bytes_; }
    // Closes the file and hands out its bytes.
    std::vector<u8> finish();

private:
    void open(const char* mode);
    void close();

    static tmsize_t read(thandle_t self, void* buffer, tmsize_t count);
    static tmsize_t write(thandle_t self, void* buffer, tmsize_t count);
    static toff_t seek(thandle_t self, toff_t distance, int origin);
    static int complain(TIFF* file, void* self, const char* module, const char* format, va_list arguments);

    std::vector<u8> bytes_;
    u64 position_ = 0;
    std::string complaint_;
    TIFF* handle_ = nullptr;
};

} // namespace lumaris::imaging
