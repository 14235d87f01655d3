// The frame of the TIFF handler's entries.
#pragma once

#include "access/handler/handler_call.h"
#include "access/tiff/tables.h"

namespace lumaris::access::tiff {

/// The failure sites of the steps that the entries share, after those that all handlers share.
namespace tiff_site {
inline constexpr Site kLocks{18};         ///< The tables' locks could not be had.
inline constexpr Site kNotOpen{19};       ///< The object is not open through the handler here.
inline constexpr Site kEntry{20};         ///< The object's entries could not be made.
inline constexpr Site kCloseNew{21};      ///< A new object that failed would not close.
inline constexpr Site kDiscardNew{22};    ///< A new object that failed would not go.
inline constexpr Site kCommitRefused{23}; ///< A commit of an object whose chain of pages is broken.
inline constexpr size_t kCount = 24;
} // namespace tiff_site

constexpr std::array<u16, tiff_site::kCount> exitsBySite(std::initializer_list<SiteExit> exits)
{
    return access::exitsBySite<tiff_site::kCount>(exits);
}

class TiffCall : public HandlerCall {
public:
    TiffCall(const Routine& routine, LmsStatus* pStatus);

    /// The block for what the entry calls. The entry's own log entries join the caller's chain, and
    /// do not hang behind those that are written through this one.
    LmsStatus* inner() { return &inner_; }

    /// Fails with SystemFailure, because the routine `called` failed with `lower`.
    Code failOn(Code lower, Site site, const char* called)
    {
        return fail(Code::SystemFailure, site, {called, lower});
    }

    /// The entry of an object that this process has open. Without it, this call has failed.
    OpenObjectEntry* find(const Tables& tables, ClassObjectHandle handle);

private:
    LmsStatus inner_;
};

} // namespace lumaris::access::tiff
