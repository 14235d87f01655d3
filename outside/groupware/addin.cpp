#include "outside/groupware/addin.h"

#include "outside/groupware/storage.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"

#include <atomic>
#include <map>

namespace lumaris::groupware {
namespace {

constexpr kernel::Milliseconds kIdlePause = 1000;
constexpr i64 kPerSecond = 1000;
constexpr std::string_view kTextMark = "%s";

std::atomic<bool> endAsked{false};

std::map<u32, i64>& clocks()
{
    static std::map<u32, i64> started;
    return started;
}

std::string belowData(std::string_view directory, std::string_view name)
{
    return kernel::joinPath(kernel::joinPath(dataDirectory(), directory), name);
}

/// Writes the text to the end of the file, or in place of what it held; the directory is made when it is
/// missing. A text that cannot be written is lost, as on a full disk.
void writeText(const std::string& path, kernel::Disposition disposition, std::string_view text)
{
    const kernel::OpenOptions options{.access = kernel::Access::Write, .disposition = disposition};
    auto file = kernel::File::open(path, options);
    if (!file && file.error() == kernel::Error::PathNotFound &&
        !failed(kernel::makeDirectories(std::string{kernel::directoryOf(path)})))
        file = kernel::File::open(path, options);
    if (!file || !file->seek(0, kernel::SeekFrom::End))
        return;
    static_cast<void>(file->write(asBytes(text)));
}

} // namespace

std::string taskName = "TASK";

void startAddIn()
{
    kernel::setKillHandler([] { endAsked = true; });
}

std::string addInText(u16 stringId, std::string_view text)
{
    std::string format{AddInString(stringId)};
    if (const size_t mark = format.find(kTextMark); mark != std::string::npos)
        format.replace(mark, kTextMark.size(), text);
    return format;
}

int ADDINIDLE()
{
    if (endAsked)
        return 1;
    kernel::sleep(kIdlePause);
    return 0;
}

int ADDINSECONDSHAVEELAPSED(u32 seconds)
{
    const i64 now = kernel::ticks();
    const auto [clock, isNew] = clocks().try_emplace(seconds, now);
    if (now - clock->second < static_cast<i64>(seconds) * kPerSecond)
        return 0;
    clock->second = now;
    return 1;
}

// Each task writes a log of its own, so that no two processes append to one file; the server merges them.
void ADDINLOGERROR(u16 stringId, u16 /*zero*/, std::string_view text)
{
    const kernel::DateTime t = kernel::localTime();
    const std::string line = formatText("%04u-%02u-%02u %02u:%02u:%02u.%02u %s ", t.year, t.month, t.day,
                                        t.hour, t.minute, t.second, t.hundredths, taskName.c_str()) +
                             addInText(stringId, text) + "\n";
    writeText(belowData(kLogDirectory, taskName + std::string{kLogExtension}),
              kernel::Disposition::OpenOrCreate, line);
}

void AddInSetStatus(u16 stringId, std::string_view text)
{
    // A status line is shown, not kept: it needs no sync, and a cut one is mended by the next.
    writeText(belowData(kStatusDirectory, taskName), kernel::Disposition::Replace,
              addInText(stringId, text) + "\n");
}

} // namespace lumaris::groupware
