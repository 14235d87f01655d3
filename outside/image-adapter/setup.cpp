/*
 * Installs the adapter as one change that either takes hold or is taken back. The files are built
 * or read in memory and written first; then the present layout is saved, and the card, the display
 * driver and the board's memory usage are set as the transport asks. A failure brings the saved
 * layout back and deletes the files that this run had added. The card's parameters are a line of
 * hexadecimal words, written during installation and searched again when a program asks for one of
 * them.
 */
#include "outside/image-adapter/setup.h"

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/ports.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"
#include "platform/window/display_context.h"

#include <vector>

namespace lumaris::adapter {
namespace {

constexpr std::string_view kBoardApplication = "SH_GRAPHICS_BOARD";
constexpr std::string_view kMemoryUsageKey = "MEMORYUSAGE";
constexpr std::string_view kMinimumUsage = "MINIMUM";

/// Every file opens with a count of header bytes and a byte that nobody reads.
std::string withPrefix(std::string_view body)
{
    // The explicit length is needed: a string made from the bare literal would stop at its first
    // null and add nothing.
    return std::string{"\0\0", 2}.append(body);
}

std::string microcode()
{
    std::string image = "Lumaris image adapter microcode, image devices services\n";
    // The text is filled up to 4,096 bytes, which is the code length that the display descriptor
    // states.
    image.resize(4'096, '\x5A');
    return image;
}

/// A 28-byte descriptor whose code length is big-endian at 4 and data length at 10, then both parts.
std::string displayMicrocode()
{
    // With 4,096 bytes of code and 512 of data, bytes 4 to 7 become 00 00 10 00 and bytes 10 and
    // 11 become 02 00. The whole is 28 + 4,096 + 512 = 4,636 bytes.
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

std::string withSeparator(std::string_view directory)
{
    // An empty directory stays empty, so a name added to it remains relative; "C:\DATA" becomes
    // "C:\DATA\", and a path that already ends in either slash is kept.
    std::string base{directory};
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    return base;
}

/// Writes the adapter's files into the directory, reading all that it needs before it writes anything. The
/// files that were not there before go into `made`, so that a failure can take them away again.
std::optional<std::string> writeFiles(std::string_view directory, std::vector<std::string>& made)
{
    const std::string base = withSeparator(directory);
    std::vector<std::pair<std::string, std::string>> files = {
        {std::string{kMicrocodeFile}, withPrefix(microcode())},
        {std::string{kDisplayMicrocodeFile}, withPrefix(displayMicrocode())},
        {std::string{kTableFiles[0]}, withPrefix(table('\x10'))},
        {std::string{kTableFiles[1]}, withPrefix(table('\x20'))},
    };
    // The help of the scanners' settings dialogs, which their driver looks for along the same path.
    for (const std::string_view library : kHelpLibraries) {
        // The help libraries are copied as they are, without the two-byte prefix. One that cannot
        // be read ends the work before a directory or file has been made.
        const std::string source = kernel::joinPath(kernel::dataDirectory(), library);
        kernel::Result<std::string> contents = kernel::readWholeFile(source);
        if (!contents)
            return "cannot read " + source + ": " + std::string{kernel::describe(contents.error())};
        files.emplace_back(std::string{library}, *std::move(contents));
    }
    if (const kernel::Error error = kernel::makeDirectories(directory); failed(error))
        return "cannot make " + std::string{directory} + ": " + std::string{kernel::describe(error)};
    for (const auto& [name, contents] : files) {
        const std::string path = base + name;
        // This must be asked before the write, after which the path exists in any case. A file
        // that was there is overwritten and stays out of `made`, so a later failure does not
        // delete it.
        const bool existed = kernel::pathExists(path);
        if (const kernel::Error error = kernel::writeWholeFile(path, contents); failed(error))
            return "cannot write " + path + ": " + std::string{kernel::describe(error)};
        if (!existed)
            made.push_back(path);
    }
    return std::nullopt;
}

// Stops at the first step that fails and leaves the earlier ones in force; the caller has to
// restore the layout it saved.
std::optional<std::string> layOut(const AdapterSetting& setting)
{
    // Three numbers of at most four digits make no more than 33 characters, so the text fits.
    char parameters[64];
    std::snprintf(parameters, sizeof parameters, "id=%X scanner=%X printer=%X", kCardIdentifier,
                  setting.scanner, setting.printer);
    std::string described = parameters;
    // The run-time transport is left unsaid, so cardParameter("transport") gives nothing for it. A
    // display-type adapter with the default types reads "id=8DF1 scanner=5 printer=1
    // transport=7FFE".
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
    return std::nullopt;
}

} // namespace

std::optional<std::string> installAdapter(const AdapterSetting& setting, std::string_view directory)
{
    // The files first: a card in its slot would have programs look for them.
    std::vector<std::string> made;
    std::optional<std::string> problem = writeFiles(directory, made);
    if (!problem) {
        // Saved before layOut() changes anything, since it can fail after the card or the driver
        // is already set.
        const AdapterLayout before = currentLayout();
        problem = layOut(setting);
        if (problem)
            restoreLayout(before);
    }
    // `made` is filled as the files are written, so this also clears up after writeFiles() itself
    // has failed halfway.
    if (problem)
        for (const std::string& path : made)
            (void)kernel::deleteFile(path);
    return problem;
}

AdapterLayout currentLayout()
{
    AdapterLayout layout;
    for (const kernel::CardSetting& card : kernel::installedCards())
        if (card.name == kCardName)
            layout.card = card;
    layout.displayDriver = win::displayDriver();
    // Memory usage that cannot be read is left without a value, which restoreLayout() takes as a
    // key to remove.
    if (kernel::Result<std::string> usage =
            kernel::Profile::system().read(kBoardApplication, kMemoryUsageKey))
        layout.memoryUsage = *std::move(usage);
    return layout;
}

// Each setting is put back whether or not the one before it succeeded, and the results are
// dropped, so the caller's first problem remains the one reported.
void restoreLayout(const AdapterLayout& layout)
{
    (void)(layout.card ? kernel::setCard(*layout.card) : kernel::removeCard(kCardName));
    (void)win::setDisplayDriver(layout.displayDriver);
    const kernel::Profile system = kernel::Profile::system();
    (void)(layout.memoryUsage ? system.writeText(kBoardApplication, kMemoryUsageKey, *layout.memoryUsage)
                              : system.removeKey(kBoardApplication, kMemoryUsageKey));
}

std::optional<u32> cardParameter(std::string_view key)
{
    for (const kernel::CardSetting& card : kernel::installedCards()) {
        if (card.name != kCardName)
            continue;
        // The equals sign must follow the key at once: "id" finds "id=8DF1" but not "idx=1". The
        // length test comes first and keeps the index inside the word. The value is read in base
        // 16, so "scanner=10" gives 16.
        for (const std::string_view word : splitText(card.parameters, ' '))
            if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=')
                return parseNumber<u32>(word.substr(key.size() + 1), 16);
    }
    return std::nullopt;
}

} // namespace lumaris::adapter
