// Any bytes at all, as the data file of a sound annotation, must open or give a code, and leave both
// files in place.
#include "audio/file/audio_file.h"
#include "fuzz/target.h"
#include "platform/kernel/directory.h"

#include <cstdlib>

void lumaris::fuzz::feed(Bytes input)
{
    using namespace lumaris::audio;
    constexpr const char* kName = "C:\\NOTES\\MEMO._AU";
    constexpr const char* kData = "C:\\NOTES\\MEMO._AD";
    static const bool ready = [] {
        static_cast<void>(kernel::makeDirectories("C:\\NOTES"));
        std::unique_ptr<AudioFile> file;
        if (AudOpenFile(kName, u16(OpenKind::Create), 0, kWithLevels, file) != AudioCode::Ok)
            return false;
        const bool saved = AudSaveFile(*file, 0) == AudioCode::Ok;
        AudCloseFile(std::move(file));
        return saved;
    }();
    if (!ready || kernel::failed(kernel::writeWholeFile(
                      kData, {reinterpret_cast<const char*>(input.data()), input.size()})))
        std::abort();
    std::unique_ptr<AudioFile> file;
    if (AudOpenFile(kName, u16(OpenKind::Existing), 0, kWithLevels, file) == AudioCode::Ok &&
        AudSaveFile(*file, kSaveAudio) != AudioCode::Ok)
        std::abort();
    AudCloseFile(std::move(file));
    if (!kernel::pathExists(kName) || !kernel::pathExists(kData))
        std::abort();
}
