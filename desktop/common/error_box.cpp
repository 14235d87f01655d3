#include "desktop/common/error_box.h"

#include "base/utility/config.h"
#include "base/utility/log.h"
#include "outside/desktop-common/called.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <array>
#include <mutex>

namespace lumaris {
namespace {

constexpr size_t kLongestDirectory = 120;
constexpr size_t kLongestCaption = 31;
constexpr const char* kFallbackText = "Error";

/// The error log's path, which is looked for again until the machine has a product directory.
std::string errorLogPath()
{
    struct Known {
        std::mutex mutex;
        std::string path;
    };
    static const kernel::Immortal<Known> known;

    const std::scoped_lock lock{known->mutex};
    if (known->path.empty()) {
        std::array<char, kLongestDirectory + 1> directory{};
        LmsStatus status;
        callSync(LmsReadConfigString, &status, kUserSettings, kProductDirectoryKey.application,
                 kProductDirectoryKey.key, "", directory.data(), u32{directory.size()});
        directory.back() = '\0';
        if (const std::string found = directory.data(); !found.empty())
            known->path = found + (LibPathNeedsSeparator(found) ? "\\" : "") + kErrorLogName;
    }
    return known->path;
}

std::string cutTo(size_t length, std::string_view text)
{
    std::array<char, kLongestMessage + 1> buffer{};
    LibCopyText(std::span{buffer}.first(length + 1), text);
    return buffer.data();
}

std::string withInserts(std::string_view text, Inserts inserts)
{
    std::vector<std::string> texts;
    for (const Insert& insert : inserts) {
        if (!insert.text())
            break;
        texts.push_back(*insert.text());
    }
    return cutTo(kLongestMessage, kernel::fillInserts(text, texts));
}

std::optional<std::string> findMessage(StringId id, Inserts inserts = {})
{
    const auto text = desktopResources().string(id);
    return text ? std::optional{withInserts(*text, inserts)} : std::nullopt;
}

std::string productCaption()
{
    return cutTo(kLongestCaption, messageText(shared::kProductName));
}

win::BoxAnswer showBox(win::Window owner, std::string_view caption, std::string_view text, u32 style,
                       win::WindowId id)
{
    const win::PointerShape earlier = LibSetWaitPointer(win::PointerShape::Arrow, false);
    const auto answer = win::messageBox(
        {.owner = owner, .title = caption, .text = text, .style = style | win::box::kMovable, .id = id});
    if (earlier == win::PointerShape::Wait)
        LibCountWaitPointer(0);
    return answer;
}

void traceEntry(u16 callingCode, const std::string& calling, u16 sequence, u32 calledCode,
                const std::string& called)
{
    LibTraceWord("Error Log Entry:", 0);
    LibTraceWord("   erClgFuncRc     = %x", callingCode);
    LibTraceString("   szClgFuncStr    = '%s'", calling.c_str());
    LibTraceWord("   usClgFuncSeqNum = %d", sequence);
    LibTraceLong("   erCldFuncRc     = %lx", calledCode);
    LibTraceString("   szCldFuncStr    = '%s'", called.c_str());
}

} // namespace

void ErrInit()
{
    desktopResources();
    errorLogPath();
}

win::BoxAnswer ErrBox(win::Window owner, StringId message, u32 style, win::WindowId windowId,
                      ErrorChain chain, Inserts inserts)
{
    win::alarm(win::Alarm::Error);
    if (message == shared::kNoMemory)
        return showBox(owner, messageText(shared::kNoMemoryCaption), messageText(message), win::box::kError,
                       windowId);

    const std::string title =
        cutTo(kLongestCaption, findMessage(shared::kErrorTitle).value_or(kFallbackText));
    const std::string body = findMessage(message, inserts).value_or(kFallbackText);
    std::string text = formatText("%s%u\n\n%s", title.c_str(), message, body.c_str());
    // Without an entry in the error log there is nothing for the number to lead to.
    if (chain != 0)
        text += formatText("%s\n\n[%u]", messageText(shared::kLogReference).c_str(), chain);
    return showBox(owner, productCaption(), text, (style & ~win::box::kIconMask) | win::box::kError,
                   windowId);
}

win::BoxAnswer MsgBox(win::Window owner, StringId message, u32 style, win::WindowId windowId, Inserts inserts)
{
    if (!owner)
        return win::BoxAnswer::No;

    if ((style & win::box::kWarning) != 0)
        win::alarm(win::Alarm::Warning);
    const auto answer = showBox(owner, productCaption(), messageText(message, inserts), style, windowId);

    if (answer != win::BoxAnswer::Cancel || (style & win::box::kButtonMask) != win::box::kYesNo)
        return answer;
    return (style & win::box::kSecondIsDefault) != 0 ? win::BoxAnswer::No : win::BoxAnswer::Yes;
}

bool LoadMsg(StringId id, std::span<char> buffer, ErrorChain* pChain, Inserts inserts)
{
    const auto text = findMessage(id, inserts);
    if (text)
        LibCopyText(buffer, *text);
    else if (pChain)
        ErrLogEntry(called::kLoadMsg, 1, 0, called::kLoadString, 0, pChain, 0, shared::kStringMissing, {id});
    return text.has_value();
}

bool InsertMsg(std::string_view text, std::span<char> buffer, Inserts inserts)
{
    LibCopyText(buffer, withInserts(text, inserts));
    return true;
}

std::string messageText(StringId id, Inserts inserts)
{
    return findMessage(id, inserts).value_or("");
}

bool ErrLogEntry(StringId callingFunction, u16 sequence, u16 callingCode, StringId calledFunction,
                 u32 calledCode, ErrorChain* pChain, u32 link, StringId message, Inserts inserts)
{
    const std::string step = std::to_string(sequence);
    const std::string text =
        findMessage(message, inserts).value_or(formatText("error string id = %d", message));
    const std::string szClgFuncStr =
        findMessage(callingFunction, {step})
            .value_or(formatText("string id=%d seq=%s", callingFunction, step.c_str()));
    std::string szCldFuncStr;
    if (calledFunction != called::kNothing)
        szCldFuncStr =
            findMessage(calledFunction, {""}).value_or(formatText("string id = %d", calledFunction));

    const std::string log = errorLogPath();
    const MsgRecord record{.pText = text.c_str()};
    if (log.empty() || LmsLogMsg(log.c_str(), static_cast<Code>(callingCode), szClgFuncStr.c_str(), sequence,
                                 calledCode, szCldFuncStr.c_str(), pChain, &record, link) != Code::Ok)
        traceEntry(callingCode, szClgFuncStr, sequence, calledCode, szCldFuncStr);
    return true;
}

} // namespace lumaris
