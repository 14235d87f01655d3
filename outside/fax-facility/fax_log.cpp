// LMXFFLOG: the fax log, one line for each failure that the line library reports.
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"

#include <string>

namespace {

constexpr std::string_view kLogDirectory = "C:\\LUMARIS\\FAX";
constexpr std::string_view kLogFile = "C:\\LUMARIS\\FAX\\FAX.LOG";

std::string text(const char* value)
{
    return value == nullptr ? std::string{} : std::string{value};
}

} // namespace

extern "C" void LMX_LOG(const char* step, const char* message, const char* data, lumaris::u16 primary,
                        lumaris::u16 secondary2, lumaris::u32 line, const char* module)
{
    using namespace lumaris;
    (void)kernel::makeDirectories(kLogDirectory);
    auto file = kernel::File::open(
        kLogFile, {.access = kernel::Access::Write, .disposition = kernel::Disposition::OpenOrCreate});
    if (!file)
        return;
    const std::string entry = text(step) + "\t" + text(message) + "\t" + text(data) + "\t" +
                              std::to_string(primary) + "\t" + std::to_string(secondary2) + "\t" +
                              std::to_string(line) + "\t" + text(module) + "\n";
    (void)file->seek(0, kernel::SeekFrom::End);
    (void)file->write(asBytes(entry));
}
