// Message boxes made of resource strings, and the desktop's entries in the error log. Every desktop
// deliverable compiles this in. Any thread may call. A failure path reads best through error_log.h.
#pragma once

#include "outside/desktop-common/types.h"
#include "platform/window/dialog.h"

#include <concepts>

namespace lumaris {

/// The text for one of %1 to %9. A number is written in decimal. A null pointer ends the list early.
class Insert {
public:
    Insert(const char* text) : text_(text ? std::optional<std::string>{text} : std::nullopt) {}
    Insert(std::string_view text) : text_(text) {}
    Insert(std::string text) : text_(std::move(text)) {}
    Insert(std::integral auto number) : text_(std::to_string(number)) {}

    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

using Inserts = std::initializer_list<Insert>;

/// Every finished message is cut to this.
inline constexpr size_t kLongestMessage = 255;

/// Loads the resources and finds the error log ahead of need. The routines below do so by themselves.
void ErrInit();

/// Sounds the alarm and shows the message with its number and the chain, by which the log is searched.
/// `windowId` is also the panel of the help button that win::box::kHelp adds.
win::BoxAnswer ErrBox(win::Window owner, StringId message, u32 style, win::WindowId windowId,
                      ErrorChain chain, Inserts inserts = {});

/// No, at once, without an owner; use win::kDesktop for none. Escape on a Yes and No box answers its default.
win::BoxAnswer MsgBox(win::Window owner, StringId message, u32 style, win::WindowId windowId = 0,
                      Inserts inserts = {});

/// Loads a string, fills in the inserts and cuts it to the buffer, between two characters. A missing
/// string leaves the buffer alone, and is logged when there is a chain.
bool LoadMsg(StringId id, std::span<char> buffer, ErrorChain* pChain, Inserts inserts = {});

/// The same for a text of the caller's.
bool InsertMsg(std::string_view text, std::span<char> buffer, Inserts inserts);

/// LoadMsg without a buffer; empty for a missing string.
std::string messageText(StringId id, Inserts inserts = {});

/// Writes one entry into the chain, or into the trace where the log cannot be written. `link` is the chain
/// of the call that failed. Always true.
bool ErrLogEntry(StringId callingFunction, u16 sequence, u16 callingCode, StringId calledFunction,
                 u32 calledCode, ErrorChain* pChain, u32 link, StringId message, Inserts inserts = {});

} // namespace lumaris
