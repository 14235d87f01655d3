// Makes a failure path one line. A function names itself once, and each site then logs, perhaps shows a
// box, and answers:
//
//     ErrorLog log{fn::kSave, pChain};
//     oim::Reply reply{log.value()};
//     if (reply.call(OIMSAVEITEM, hItem) != Code::Ok)
//         return log.failure(4, {called::kOimSaveItem, reply}).box(window, text::kSaveFailed).answer(false);
//
// An ErrorLog belongs to one thread.
#pragma once

#include "desktop/common/error_box.h"
#include "outside/desktop-common/called.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/item-manager/reply.h"
#include "platform/window/queue.h"

namespace lumaris {

/// Any kind of return code: a number, a Code, a kernel::Error, a win::Error, an answer of one's own.
struct ReturnCode {
    u32 value = 0;

    constexpr ReturnCode() = default;
    template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
    constexpr ReturnCode(T code) : value(static_cast<u32>(code)) {}
};

/// The call that failed: `called::kX`, `{called::kX, code}`, `{called::kX, status}` or `{called::kX, reply}`.
struct Cause {
    StringId function = called::kNothing;
    ReturnCode code;
    u32 link = 0; ///< The chain in which that call has logged; the new entry joins it.

    constexpr Cause(StringId called = called::kNothing, ReturnCode returned = {}, u32 logEntry = 0)
        : function(called), code(returned), link(logEntry)
    {}
    Cause(StringId called, const LmsStatus& status) : Cause(called, status.usReturnCode, status.ulLogEntry) {}
    Cause(StringId called, const oim::Reply& reply) : Cause(called, reply.code(), reply.logEntry()) {}
};

/// A failure that is in the log.
class LoggedFailure {
public:
    explicit LoggedFailure(ErrorChain chain) : chain_(chain) {}

    const LoggedFailure& box(win::Window owner, StringId message, win::WindowId windowId = 0,
                             Inserts inserts = {}, u32 style = win::box::kError) const
    {
        ErrBox(owner, message, style, windowId, chain_, inserts);
        return *this;
    }

    template <typename T>
    [[nodiscard]] T answer(T value) const
    {
        return value;
    }

private:
    ErrorChain chain_;
};

class ErrorLog {
public:
    /// Without the caller's chain it keeps one of its own.
    explicit ErrorLog(StringId function, ErrorChain* chain = nullptr)
        : function_(function), chain_(chain ? chain : &own_)
    {}
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    /// For the calls that this function makes.
    ErrorChain* chain() const { return chain_; }
    ErrorChain value() const { return *chain_; }
    LmsStatus status() const { return {.ulLogEntry = *chain_}; }

    /// The function's own return code in the entries that follow; 0 at first.
    ErrorLog& returning(ReturnCode code)
    {
        code_ = static_cast<u16>(code.value);
        return *this;
    }

    LoggedFailure failure(u16 sequence, const Cause& cause = {}, StringId message = shared::kCallFailed,
                          Inserts inserts = {}) const
    {
        if (cause.link != 0)
            *chain_ = cause.link;
        ErrLogEntry(function_, sequence, code_, cause.function, cause.code.value, chain_, cause.link, message,
                    inserts);
        return LoggedFailure{*chain_};
    }

    /// An error box for a failure that was logged further down.
    LoggedFailure box(win::Window owner, StringId message, win::WindowId windowId = 0,
                      Inserts inserts = {}) const
    {
        return LoggedFailure{*chain_}.box(owner, message, windowId, inserts);
    }

private:
    StringId function_;
    u16 code_ = 0;
    ErrorChain own_ = 0;
    ErrorChain* chain_;
};

} // namespace lumaris
