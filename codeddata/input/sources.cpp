// The two pseudo sources: the clipboard's text, and the screen of a host session of the terminal emulator,
// each written into a new temporary file below the directory of TMP.
#include "codeddata/input/chooser.h"
#include "codeddata/input/ids.h"
#include "codeddata/input/terminal.h"
#include "codeddata/utility/files.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file.h"
#include "platform/window/controls.h"
#include "platform/window/system.h"

#include <algorithm>
#include <vector>

namespace lumaris::coded::input {
namespace {

constexpr std::string_view kTemporaryVariable = "TMP";
constexpr std::string_view kTemporarySuffix = "TMP";
constexpr std::string_view kClipboardItem = "[-ASCII-]";
/// The clipboard's text and its NUL must stay below this.
constexpr size_t kLongestClipboard = 64 * 1024;
constexpr int kShortWrite = 112;
constexpr char kEndOfText = 0x1A;

/// Writes the bytes into a new temporary file, which it deletes again when anything fails.
int writeTemporary(std::string_view contents, std::string& path)
{
    std::optional<kernel::File> file;
    if (const kernel::Error error =
            uniqueFile({}, std::string{kTemporaryVariable}, kTemporarySuffix, path, &file);
        failed(error))
        return toNumber(error);
    const kernel::Transfer written = file->write(asBytes(contents));
    int code = !written ? toNumber(written.error) : written.count != contents.size() ? kShortWrite : 0;
    if (const kernel::Error closed = file->close(); code == 0 && failed(closed))
        code = toNumber(closed);
    if (code != 0) {
        (void)kernel::deleteFile(path);
        path.clear();
    }
    return code;
}

int deleteTemporary(std::string& path)
{
    if (path.empty())
        return 0;
    const kernel::Error error = kernel::deleteFile(path);
    path.clear();
    return failed(error) ? toNumber(error) : 0;
}

int clipboardSource(SourceMode mode, u32, win::Window dialog, u16 fileList, std::string& path)
{
    if (mode == SourceMode::Delete)
        return deleteTemporary(path);
    // One call reads the whole text, so nothing of the clipboard stays open.
    const std::optional<std::string> text = win::clipboardText();
    if (!text || text->empty())
        return kNotAvailable;
    switch (mode) {
    case SourceMode::Fill:
        win::ListBox{dialog.child(fileList)}.insert(kClipboardItem, 0, kFileItem);
        return 0;
    case SourceMode::Write:
        if (text->size() + 1 >= kLongestClipboard)
            return kNotAvailable;
        return writeTemporary(*text, path);
    default:
        return 0;
    }
}

/// The letters of the sessions that have a host presentation space.
std::vector<char> hostSessions()
{
    constexpr size_t kEntrySize = terminal::kSessionEntrySize;
    constexpr size_t kTypeAt = 9;
    constexpr size_t kSizeAt = 10;
    u16 count = 0;
    if (const u16 code = querySessions({}, count); code != terminal::kOk && code != terminal::kMore)
        return {};
    if (count == 0)
        return {};
    std::vector<u8> entries(count * kEntrySize);
    u16 room = static_cast<u16>(entries.size());
    if (const u16 code = querySessions(entries, room); code != terminal::kOk && code != terminal::kMore)
        return {};
    std::vector<char> letters;
    for (size_t at = 0; at + kEntrySize <= entries.size(); at += kEntrySize) {
        ByteReader entry{Bytes{entries}.subspan(at, kEntrySize)};
        const char letter = static_cast<char>(entry.readU8());
        entry.seek(kTypeAt);
        const char type = static_cast<char>(entry.readU8());
        entry.seek(kSizeAt);
        if (type == 'H' && entry.readU16() != 0)
            letters.push_back(letter);
    }
    std::ranges::sort(letters);
    return letters;
}

/// The session's screen, row by row, or nothing.
std::optional<std::string> hostScreen(char letter, u16& rows, u16& columns)
{
    constexpr std::string_view kParameters = "STRLEN NOATTRB TROFF NOEAB CFGSIZE";
    constexpr int kMoreConnects = 500;
    constexpr kernel::Milliseconds kAfterRefusal = 10;
    if (setSessionParameters(kParameters) != terminal::kOk)
        return std::nullopt;
    if (querySessionStatus(letter, rows, columns) != terminal::kOk || rows == 0 || columns == 0)
        return std::nullopt;
    u16 code = connectPresentationSpace(letter);
    for (int again = 0; code == terminal::kInUse && again < kMoreConnects; ++again)
        code = connectPresentationSpace(letter);
    if (code != terminal::kOk && code != terminal::kConnectedBusy && code != terminal::kConnectedLocked) {
        kernel::sleep(kAfterRefusal);
        return std::nullopt;
    }
    std::string screen(size_t{rows} * columns, ' ');
    const u16 copied = copyToString(1, screen);
    (void)disconnectPresentationSpace();
    if (copied != terminal::kOk)
        return std::nullopt;
    return screen;
}

int terminalSource(SourceMode mode, u32, win::Window dialog, u16 fileList, std::string& path)
{
    if (mode == SourceMode::Delete)
        return deleteTemporary(path);
    if (mode != SourceMode::Write) {
        const std::vector<char> letters = hostSessions();
        if (letters.empty())
            return kNotAvailable;
        if (mode == SourceMode::Fill)
            for (const char letter : letters)
                win::ListBox{dialog.child(fileList)}.insert(std::string{"[-"} + letter + "-]",
                                                            win::ItemList::kAscending, kFileItem);
        return 0;
    }
    // The file text names the session as "[-A-]".
    const std::string chosen = path;
    if (chosen.size() < 3)
        return kNotAvailable;
    u16 rows = 0, columns = 0;
    const std::optional<std::string> screen = hostScreen(chosen[2], rows, columns);
    if (!screen)
        return kNotAvailable;
    std::string text;
    text.reserve(screen->size() + size_t{rows} * 2 + 1);
    for (size_t row = 0; row < rows; ++row)
        text.append(*screen, row * columns, columns).append("\r\n");
    text += kEndOfText;
    return writeTemporary(text, path);
}

constexpr PseudoSource kPseudoSources[] = {
    {kClipboardSource, "[-CLIPBOARD-]", clipboardSource, 0},
    {kTerminalSource, "[-EMULATION-]", terminalSource, 0},
};

} // namespace

SourceChooser chooserTemplate()
{
    SourceChooser chooser;
    chooser.directoryText = kDirectoryText;
    chooser.directoryList = kDirectoryList;
    chooser.directoryMask = kernel::kAttributeHidden | kernel::kAttributeSystem;
    chooser.fileText = kFileText;
    chooser.fileList = kFileList;
    chooser.fileMask = kernel::kAttributeHidden | kernel::kAttributeSystem | kernel::kAttributeDirectory;
    chooser.pseudoSources = kPseudoSources;
    return chooser;
}

} // namespace lumaris::coded::input
