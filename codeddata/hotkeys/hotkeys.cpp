#include "codeddata/hotkeys/hotkeys.h"

#include "codeddata/hotkeys/key_table.h"
#include "codeddata/utility/files.h"
#include "codeddata/utility/text.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/text.h"
#include "platform/window/events.h"
#include "platform/window/frame.h"
#include "platform/window/input_hook.h"

#include <cstring>
#include <optional>
#include <vector>

namespace lumaris::coded {
namespace {

constexpr std::string_view kLibrary = "LM2WP";
constexpr std::string_view kInputEntry = "LM2WPINPUT";
constexpr std::string_view kSendEntry = "LM2WPSEND";
constexpr size_t kLongestFilter = 128;
constexpr size_t kLongestKeyName = 5;
constexpr size_t kLongestWindowText = 128;
constexpr std::string_view kCommandProcessor = "CMDPROC";
constexpr char kEndOfText = 0x1A;
constexpr u16 kMatchMode = kIgnoreCase | kWildcards;
constexpr std::string_view kLabelClass = "#static";
constexpr std::string_view kEntryClass = "#entry";
constexpr std::string_view kComboClass = "#combo";

/// Shared by every process that has the library. Routine addresses and module handles differ from
/// process to process, so only data lies here.
struct HotKeyBlock {
    kernel::ProcessLock lock;
    u32 anchorBlock; ///< 0 while nothing is installed
    kernel::ProcessId installer;
    i16 keyRow; ///< -1 for a name that is not in the table
    char filter[kLongestFilter + 1];
    u8 parameters[kHotKeyParameterSize];
};

/// Null when there is no memory for it.
HotKeyBlock* block()
{
    static HotKeyBlock* const shared = kernel::librarySharedData<HotKeyBlock>(kLibrary);
    return shared;
}

class BlockLock {
public:
    explicit BlockLock(HotKeyBlock& held) : held_(held) { (void)held_.lock.request(); }
    ~BlockLock() { (void)held_.lock.release(); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    HotKeyBlock& held_;
};

/// An installation whose program has ended, however it ended, is over: its hook went with it.
bool isInstalled(const HotKeyBlock& shared)
{
    return shared.anchorBlock != 0 && kernel::isProcessAlive(shared.installer);
}

void clear(HotKeyBlock& shared)
{
    shared.anchorBlock = 0;
    shared.installer = 0;
    shared.keyRow = -1;
    std::memset(shared.filter, 0, sizeof(shared.filter));
    std::memset(shared.parameters, 0, sizeof(shared.parameters));
}

/// What a key's action needs, copied out of the shared block.
struct Installed {
    int keyRow = -1;
    std::string filter;
    std::string windowPattern;
    std::string command;
};

std::optional<Installed> installed()
{
    HotKeyBlock* const found = block();
    if (!found)
        return std::nullopt;
    HotKeyBlock& shared = *found;
    const BlockLock lock{shared};
    if (!isInstalled(shared))
        return std::nullopt;
    const auto text = [](const u8* bytes, size_t size) {
        const char* chars = reinterpret_cast<const char*>(bytes);
        return std::string{chars, strnlen(chars, size)};
    };
    return Installed{shared.keyRow, std::string{shared.filter, strnlen(shared.filter, sizeof(shared.filter))},
                     text(shared.parameters, kHotKeyTextSize),
                     text(shared.parameters + kHotKeyTextSize, kHotKeyTextSize)};
}

u8 stateOf(u16 flags)
{
    return static_cast<u8>(((flags & win::key::kShift) ? kShiftState : 0) |
                           ((flags & win::key::kCtrl) ? kCtrlState : 0) |
                           ((flags & win::key::kAlt) ? kAltState : 0));
}

std::string windowText(win::Window window)
{
    return window.text().substr(0, kLongestWindowText);
}

/// The document window of the frame whose title matches, and in it the form: the client of its client's
/// topmost child.
win::Window formIn(win::Frame frame, const std::string& pattern)
{
    for (const win::Window child : frame.client().children()) {
        if (compareText(windowText(child), pattern, kMatchMode) != 0)
            continue;
        const std::vector<win::Window> inner = win::Frame{child}.client().children();
        return inner.empty() ? win::Window{} : win::Frame{inner.front()}.client();
    }
    return {};
}

struct Line {
    std::string label;
    std::string value;
};

/// The labels in order; the combination box goes with the first, the entry fields with the rest.
std::optional<std::vector<Line>> linesOf(win::Window form)
{
    const std::vector<win::Window> controls = form.children();
    std::vector<Line> lines;
    for (const win::Window control : controls) {
        const std::string text = control.text();
        if (control.className() == kLabelClass && !text.starts_with(' '))
            lines.push_back({text, {}});
    }
    size_t next = 1;
    for (const win::Window control : controls)
        if (control.className() == kEntryClass && next < lines.size())
            lines[next++].value = control.text();
    for (const win::Window control : controls) {
        if (control.className() != kComboClass)
            continue;
        if (!lines.empty())
            lines.front().value = control.text();
        return lines;
    }
    return std::nullopt;
}

std::string fileText(const std::vector<Line>& lines)
{
    std::string text;
    for (const Line& line : lines)
        text += "\"" + line.label + "\",\"" + line.value + "\"\r\n";
    text += kEndOfText;
    return text;
}

/// Writes the form's file in the current directory and starts the command on it.
void act(win::Frame frame, const Installed& key)
{
    const win::Window form = formIn(frame, key.windowPattern);
    if (!form)
        return;
    const auto lines = linesOf(form);
    if (!lines)
        return;
    const auto here = kernel::currentDirectory();
    if (!here)
        return;
    std::string path;
    std::optional<kernel::File> file;
    if (failed(uniqueFile(*here, {}, "TMP", path, &file)))
        return;
    const std::string text = fileText(*lines);
    const kernel::Transfer written = file->write(asBytes(text));
    const bool whole = written && written.count == text.size() && !failed(file->close());
    file.reset();
    if (!whole) {
        (void)kernel::deleteFile(path);
        return;
    }
    kernel::Arguments arguments{"/C"};
    for (const std::string_view word : splitText(key.command, ' '))
        if (!word.empty())
            arguments.emplace_back(word);
    arguments.push_back(path);
    // Started and left to run: the key does not wait for what the command does.
    if (!kernel::ChildProcess::start(kCommandProcessor, arguments))
        (void)kernel::deleteFile(path);
}

} // namespace

extern "C" i16 INSTALLHOTKEY(u32 anchorBlock, const char* filter, const char* keyName, const u8* parameters)
{
    HotKeyBlock* const found = block();
    if (!found || anchorBlock == 0)
        return 0;
    HotKeyBlock& shared = *found;
    const BlockLock lock{shared};
    if (isInstalled(shared))
        return 0;
    if (failed(win::registerInputHook({kLibrary, kInputEntry, kSendEntry})))
        return 0;
    clear(shared);
    const std::string_view name = keyName ? std::string_view{keyName, strnlen(keyName, kLongestKeyName)} : "";
    shared.keyRow = static_cast<i16>(findKey(name));
    if (filter)
        std::strncpy(shared.filter, filter, kLongestFilter);
    if (parameters)
        std::memcpy(shared.parameters, parameters, kHotKeyParameterSize);
    shared.installer = kernel::currentProcessId();
    shared.anchorBlock = anchorBlock;
    return -1;
}

extern "C" u16 REMOVEHOTKEY(u32)
{
    HotKeyBlock* const found = block();
    if (!found)
        return 1;
    HotKeyBlock& shared = *found;
    const BlockLock lock{shared};
    if (shared.anchorBlock == 0)
        return 1;
    (void)win::removeInputHook();
    // The key goes with the hook, so that a later installation is the only one.
    clear(shared);
    return 1;
}

extern "C" void LM2WPINPUT(win::Window window, u16 flags, u16 character, u16 scanCode)
{
    if (flags & win::key::kRelease)
        return;
    const auto key = installed();
    if (!key || key->keyRow < 0)
        return;
    if (!matches(keyTable()[static_cast<size_t>(key->keyRow)], scanCode, character, stateOf(flags)))
        return;
    // The key reaches the focus, a control; the task list knows the top-level frame around it.
    const win::Frame frame{window.topLevel()};
    if (!key->filter.empty() && compareText(frame.text(), key->filter, kMatchMode) != 0)
        return;
    act(frame, *key);
}

extern "C" void LM2WPSEND(win::Window, u16, u16, u16) {}

} // namespace lumaris::coded
