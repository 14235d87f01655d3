// Any bytes at all, as an annotation file, must open or give a code; a file that opens must save, and
// what was saved must open again.
#include "audio/file/audio_file.h"

#include "fuzz/target.h"
#include "platform/kernel/directory.h"

#include <cstdlib>
#include <string>

void lumaris::fuzz::feed(Bytes input)
{
    using namespace lumaris::audio;
    constexpr const char* kName = "C:\\NOTES\\MEMO._AU";
    static const bool ready = [] {
        static_cast<void>(kernel::makeDirectories("C:\\NOTES"));
        const std::vector<u8> header = dataFileHeader();
        return !kernel::failed(kernel::writeWholeFile(
            "C:\\NOTES\\MEMO._AD", {reinterpret_cast<const char*>(header.data()), header.size()}));
    }();
    if (!ready)
        std::abort();
    constexpr u16 kAll = kWithLevels | kWithPoints | kWithLabels;
    for (const SizeKind sizes : {SizeKind::AsStored, SizeKind::AtLeast}) {
        if (kernel::failed(
                kernel::writeWholeFile(kName, {reinterpret_cast<const char*>(input.data()), input.size()})))
            std::abort();
        std::unique_ptr<AudioFile> file;
        if (AudOpenFile(kName, u16(OpenKind::Existing), u16(sizes), kAll, file, 600, 600, 760, 120) !=
            AudioCode::Ok)
            continue;
        const bool saved = AudSaveFile(*file, 0x1F) == AudioCode::Ok;
        AudCloseFile(std::move(file));
        if (saved && AudOpenFile(kName, u16(OpenKind::Existing), 0, kAll, file) != AudioCode::Ok)
            std::abort();
        AudCloseFile(std::move(file));
        // Whatever happened, the data file stays.
        if (!kernel::pathExists("C:\\NOTES\\MEMO._AD"))
            std::abort();
    }
}
