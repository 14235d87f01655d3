/*
 * Lets libtiff work on a vector in memory: the object passes itself as the client handle, and the
 * static callbacks cast it back to reach bytes_ and position_. Both constructors end in open,
 * which may leave handle_ null. A written file is complete only after close, because libtiff
 * flushes what it still holds at that point.
 */
#include "outside/imaging/raster/tiff_stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace lumaris::imaging {

TiffStream::TiffStream(std::size_t room)
{
    bytes_.reserve(room);
    open("wl");
}

TiffStream::TiffStream(std::vector<u8> file) : bytes_(std::move(file))
{
    // Strips are taken as they are: libtiff would otherwise cut a large uncompressed one into many.
    open("rc");
}

TiffStream::~TiffStream()
{
    close();
}

std::vector<u8> TiffStream::finish()
{
    // Closing comes first, because TIFFClose still calls write, which needs bytes_ in place.
    close();
    return std::move(bytes_);
}

void TiffStream::open(const char* mode)
{
    // The handlers run inside libtiff, where nothing may throw, so they must find their room ready.
    constexpr std::size_t kComplaintRoom = 256;
    complaint_.reserve(kComplaintRoom);

    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options{TIFFOpenOptionsAlloc(),
                                                                                   TIFFOpenOptionsFree};
    if (!options)
        throw std::bad_alloc{};
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), complain, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), complain, this);

    const auto closeNothing = [](thandle_t) { return 0; };
    const auto size = [](thandle_t self) -> toff_t { return static_cast<TiffStream*>(self)->bytes_.size(); };
    handle_ = TIFFClientOpenExt("image", mode, this, read, write, seek, closeNothing, size, nullptr, nullptr,
                                options.get());
}

void TiffStream::close()
{
    // The handle is cleared as it is closed, so the destructor has nothing left to do after
    // finish.
    if (handle_)
        TIFFClose(std::exchange(handle_, nullptr));
}

tmsize_t TiffStream::read(thandle_t self, void* buffer, tmsize_t count)
{
    auto& stream = *static_cast<TiffStream*>(self);
    // A seek may have gone past the end, where the subtraction below would wrap.
    if (stream.position_ >= stream.bytes_.size())
        return 0;
    const u64 taken = std::min<u64>(count, stream.bytes_.size() - stream.position_);
    std::copy_n(stream.bytes_.data() + stream.position_, taken, static_cast<u8*>(buffer));
    stream.position_ += taken;
    return static_cast<tmsize_t>(taken);
}

tmsize_t TiffStream::write(thandle_t self, void* buffer, tmsize_t count)
{
    auto& stream = *static_cast<TiffStream*>(self);
    try {
        // Writing inside the file keeps its length, and writing past its end fills the gap with
        // zeros: of 100 bytes, 4 written at 50 leave 100, and 4 written at 110 make 114.
        stream.bytes_.resize(std::max<u64>(stream.bytes_.size(), stream.position_ + count));
    } catch (const std::bad_alloc&) {
        // No exception may pass through libtiff's C code, so the failure goes back as a result.
        return -1;
    }
    std::copy_n(static_cast<const u8*>(buffer), count, stream.bytes_.data() + stream.position_);
    stream.position_ += count;
    return count;
}

toff_t TiffStream::seek(thandle_t self, toff_t distance, int origin)
{
    auto& stream = *static_cast<TiffStream*>(self);
    // SEEK_SET takes the distance as it is. A step back arrives as a huge unsigned number, and the
    // sum wraps to the right place.
    if (origin == SEEK_CUR)
        distance += stream.position_;
    else if (origin == SEEK_END)
        distance += stream.bytes_.size();
    stream.position_ = distance;
    return distance;
}

int TiffStream::complain(TIFF*, void* self, const char*, const char* format, va_list arguments)
{
    auto& stream = *static_cast<TiffStream*>(self);
    // Warnings and errors share this one place, and the first keeps it until forgetComplaint. At
    // most 199 characters are stored, which fit the room that open reserved.
    if (stream.complaint_.empty()) {
        std::array<char, 200> text{};
        std::vsnprintf(text.data(), text.size(), format, arguments);
        stream.complaint_ = text.data();
    }
    return 1; // handled: the process-wide handler, which prints, is not called
}

} // namespace lumaris::imaging
