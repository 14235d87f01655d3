#include "outside/image-adapter/setup.h"

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/window/display_context.h"

namespace lumaris::adapter {
namespace {

constexpr std::string_view kBoardApplication = "SH_GRAPHICS_BOARD";
constexpr std::string_view kMemoryUsageKey = "MEMORYUSAGE";
constexpr std::string_view kMinimumUsage = "MINIMUM";

/// Every file opens with a count of header bytes and a byte that nobody reads.
std::string withPrefix(std::string_view body)
{
    return std::string{"\0\0", 2}.append(body);
}

std::string microcode()
{
    std::string image = "Lumaris image adapter microcode, image devices services\n";
    image.resize(4'096, '\x5A');
    return image;
}

/// A 28-byte descriptor whose code length is big-endian at 4 and data length at 10, then both parts.
std::string displayMicrocode()
{
    const std::string code = microcode();
    const std::string data(512, '\x33');
    std::string descriptor(28, '\0');
    const u32 length = static_cast<u32>(code.size());
    for (int i = 0; i < 4; ++i)
        descriptor[4 + i] = static_cast<char>(length >> (24 - 8 * i));
    descriptor[10] = static_cast<char>(data.size() >> 8);
    descriptor[11] = static_cast<char>(data.size());
    return descriptor + code + data;
}

std::string table(char seed)
{
    std::string bytes(kTableBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

} // namespace

std::optional<std::string> installAdapter(const AdapterSetting& setting, std::string_view directory)
{
    char parameters[64];
    std::snprintf(parameters, sizeof parameters, "id=%X scanner=%X printer=%X", kCardIdentifier,
                  setting.scanner, setting.printer);
    std::string described = parameters;
    if (setting.transport != Transport::RunTime)
        described += " transport=" + formatText("%X", static_cast<u16>(setting.transport));
    if (const kernel::Error error =
            kernel::setCard({std::string{kCardName}, std::string{kCardModule}, described, setting.slot});
        failed(error))
        return "cannot put the card into slot " + std::to_string(setting.slot) + ": " +
               std::string{kernel::describe(error)};
    if (setting.transport != Transport::RunTime)
        if (const kernel::Error error = win::setDisplayDriver(kDisplayModule); failed(error))
            return "cannot name the display driver: " + std::string{kernel::describe(error)};
    if (setting.transport == Transport::DisplayType)
        if (const kernel::Error error =
                kernel::Profile::system().writeText(kBoardApplication, kMemoryUsageKey, kMinimumUsage);
            failed(error))
            return "cannot write the board's memory usage: " + std::string{kernel::describe(error)};
    if (const kernel::Error error = kernel::makeDirectories(directory); failed(error))
        return "cannot make " + std::string{directory} + ": " + std::string{kernel::describe(error)};
    std::string base{directory};
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    const std::pair<std::string_view, std::string> files[] = {
        {kMicrocodeFile, withPrefix(microcode())},
        {kDisplayMicrocodeFile, withPrefix(displayMicrocode())},
        {kTableFiles[0], withPrefix(table('\x10'))},
        {kTableFiles[1], withPrefix(table('\x20'))},
    };
    for (const auto& [name, contents] : files)
        if (const kernel::Error error = kernel::writeWholeFile(base + std::string{name}, contents);
            failed(error))
            return "cannot write " + base + std::string{name} + ": " + std::string{kernel::describe(error)};
    // The help of the scanners' settings dialogs, which their driver looks for along the same path.
    for (const std::string_view library : kHelpLibraries)
        if (const kernel::Error error = kernel::copyFile(kernel::joinPath(kernel::dataDirectory(), library),
                                                         base + std::string{library});
            failed(error))
            return "cannot write " + base + std::string{library} + ": " +
                   std::string{kernel::describe(error)};
    return std::nullopt;
}

std::optional<u32> cardParameter(std::string_view key)
{
    for (const kernel::CardSetting& card : kernel::installedCards()) {
        if (card.name != kCardName)
            continue;
        for (const std::string_view word : splitText(card.parameters, ' '))
            if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=')
                return parseNumber<u32>(word.substr(key.size() + 1), 16);
    }
    return std::nullopt;
}

} // namespace lumaris::adapter
