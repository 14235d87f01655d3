#include "base/environment/error_file.h"

#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"

#include <array>
#include <mutex>

namespace lumaris::env {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kLineSize = 80;
constexpr size_t kFileColumnWidth = 15;
constexpr u32 kFirstEntryLine = 4;
constexpr u32 kLastEntryLine = 103;

constexpr std::string_view kCodesTitle = "                      |-- Error Codes --|";
constexpr std::string_view kColumnTitles =
    "      Date     Time   Internal     System           File       Line   Severity";

std::string asLine(std::string_view text)
{
    std::string line{text};
    line.resize(kLineSize - kLineEnd.size(), ' ');
    return line.append(kLineEnd);
}

std::string emptyLayout()
{
    std::string layout = asLine({}) + asLine(kCodesTitle) + asLine(kColumnTitles);
    for (u32 line = kFirstEntryLine; line <= kLastEntryLine; ++line)
        layout += asLine({});
    return layout;
}

std::string baseName(std::string_view path)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string_view::npos)
        separator = path.rfind(':');
    if (separator != std::string_view::npos)
        path.remove_prefix(separator + 1);
    return std::string{path.substr(0, kFileColumnWidth)};
}

std::string entryLine(const ErrorEntry& entry)
{
    const kernel::DateTime now = kernel::localTime();
    return asLine(formatText("%02d\\%02d\\%4d %02d:%02d:%02d%11x%11d%15s%11d%11s", now.month, now.day,
                             now.year, now.hour, now.minute, now.second, unsigned{entry.code}, entry.sysRc,
                             baseName(entry.sourcePath).c_str(), entry.line,
                             entry.severity == Severity::Error ? "error" : "warning"));
}

// The file may be damaged, and no entry must ever land on the titles or beyond the end.
u32 lineAfter(std::string_view firstLine)
{
    u32 last = 0;
    std::from_chars(firstLine.data(), firstLine.data() + firstLine.size(), last);
    return last >= kFirstEntryLine && last < kLastEntryLine ? last + 1 : kFirstEntryLine;
}

// Processes that name the same file take their turns as well, or two of them would read the same last line
// and write their entries over each other. One semaphore serves every error file of the machine: entries are
// rare. A holder that is stuck costs the others a wait, not their entries. A program without a machine has
// nobody to take turns with, and must not be ended for the want of one.
kernel::SemaphoreLock takeTurnOnMachine()
{
    constexpr kernel::Milliseconds kLongestWait = 10'000;
    if (failed(kernel::joinMachine()))
        return {};
    static const kernel::Immortal<kernel::Result<kernel::NamedSemaphore>> semaphore{
        kernel::NamedSemaphore::createOrOpen("/SEM/ERRORFILE")};
    return *semaphore ? kernel::SemaphoreLock{**semaphore, kLongestWait} : kernel::SemaphoreLock{};
}

bool writeAtLine(const kernel::File& file, u32 line, std::string_view text)
{
    return static_cast<bool>(file.writeAt((line - 1) * kLineSize, asBytes(text)));
}

} // namespace

void appendToErrorFile(std::string_view path, const ErrorEntry& entry)
{
    static std::mutex mutex;
    const std::scoped_lock lock{mutex};
    const kernel::SemaphoreLock turn = takeTurnOnMachine();

    const auto file = kernel::File::open(
        path, {.access = kernel::Access::ReadWrite, .disposition = kernel::Disposition::OpenOrCreate});
    if (!file)
        return;

    std::array<u8, kLineSize> firstLine{};
    const kernel::Transfer read = file->readAt(0, firstLine);
    if (read && read.count == 0 && !writeAtLine(*file, 1, emptyLayout()))
        return;

    const u32 target = lineAfter(asText(firstLine));
    if (writeAtLine(*file, target, entryLine(entry)))
        writeAtLine(*file, 1, asLine(std::to_string(target)));
}

} // namespace lumaris::env
