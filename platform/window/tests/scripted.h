// Windows whose procedure is a lambda.
#pragma once

#include "platform/window/all.h"
#include "platform/window/driver.h"

#include <deque>
#include <mutex>

#include <gtest/gtest.h>

namespace lumaris::win {

/// Nothing leaves the message to the default procedure.
using Script = std::function<std::optional<Answer>(const Message&)>;
// A lambda that returns only this needs no return type, as it converts to an empty optional. One
// that also returns an Answer must name its type.
constexpr std::nullopt_t kPass = std::nullopt;
constexpr std::string_view kScripted = "Scripted";

inline Answer scriptedProc(const Message& message)
{
    // The script's address comes with the first of these messages, in a different parameter for
    // each. Until it is stored, the script is null and messages get the default treatment.
    if (message.id == msg::kCreate || message.id == msg::kInitDialog)
        message.window.setWord(0, message.id == msg::kCreate ? message.first : message.second);
    const Script* script = message.window.data<Script>();
    // Asked before the script runs, since the script may destroy the window.
    const bool isDialog = Frame::around(message.window) == message.window;
    if (const std::optional<Answer> answer = script && *script ? (*script)(message) : kPass)
        return *answer;
    return isDialog ? defaultDialogProc(message) : defaultProc(message);
}

/// Keeps the script for as long as the test's process lives.
inline Script* keep(Script script)
{
    static std::mutex mutex;
    // Never destroyed, so windows may still use their scripts while the process ends. A deque,
    // because adding at its end leaves the earlier scripts, whose addresses windows hold, where
    // they are.
    static auto& scripts = *new std::deque<Script>;
    registerClass(kScripted, {scriptedProc, 0, 8});
    const std::lock_guard lock{mutex};
    return &scripts.emplace_back(std::move(script));
}

// The default parent is the object window, so such a window works without a display. It belongs to
// the thread that calls this.
inline Window scripted(Script script = {}, Window parent = kObjectWindow, Rect rect = {},
                       u32 style = style::kVisible)
{
    return createWindow({.className = kScripted,
                         .parent = parent,
                         .style = style,
                         .rect = rect,
                         .data = keep(std::move(script))});
}

/// Shown and active.
inline Frame scriptedFrame(Script script = {}, FrameSpec spec = {}, Rect rect = {100, 100, 500, 400})
{
    // The script becomes the procedure of the client window, not of the frame, and replaces any
    // class or data given in `spec`.
    spec.clientClass = kScripted;
    spec.data = keep(std::move(script));
    const Frame frame = createFrame(spec);
    frame.place(rect, place::kMove | place::kSize | place::kShow | place::kActivate);
    return frame;
}

template <typename Control>
Control addControl(Window parent, WindowId id, u32 style = 0, Rect rect = {10, 100, 200, 120})
{
    return createControl<Control>(
        {.parent = parent, .id = id, .style = style | style::kVisible, .rect = rect});
}

using Log = std::vector<std::string>;

} // namespace lumaris::win
