// The frame of a content handler's entry, and the ways out that all handlers share.
#pragma once

#include "access/content_handler.h"
#include "access/handler/stored_object.h"

#include <array>
#include <initializer_list>

namespace lumaris::access {

/// The failure sites of the steps that the handlers share, numbered above those of any entry, so
/// that an entry can give each of them an exit event of its own.
namespace shared_site {
inline constexpr Site kCloseAfterFailure{10}; ///< The object would not close after a failure.
inline constexpr Site kCompletion{11};        ///< A new object's commit.
inline constexpr Site kCleanUp{12};           ///< Undoing a creation.
inline constexpr Site kNotStorable{13};       ///< A page that is not held as a page object.
inline constexpr Site kValidation{14};        ///< A page's measurements.
inline constexpr Site kComposition{15};       ///< Making a page's bytes.
inline constexpr Site kDecomposition{16};     ///< Making a page from its bytes.
inline constexpr Site kDelivery{17};          ///< Handing a page to the caller.
inline constexpr size_t kCount = 18;
} // namespace shared_site

struct SiteExit {
    Site site;
    u16 event;
};

/// The exit events of a routine by failure site, for Routine::exitBySite. A site left out leaves by
/// the normal exit.
template <size_t Sites = shared_site::kCount>
constexpr std::array<u16, Sites> exitsBySite(std::initializer_list<SiteExit> exits)
{
    std::array<u16, Sites> events{};
    for (const SiteExit exit : exits)
        events.at(toNumber(exit.site)) = exit.event;
    return events;
}

class HandlerCall : public Call {
public:
    /// `readiness` is Ok, or the code with which the handler refuses because it has not started.
    HandlerCall(const Routine& routine, LmsStatus* pStatus, Code readiness, TraceData entryData = {});

    bool refused() const { return code() != Code::Ok; }

    /// Ends with the code of the routine `called`, which is logged unless it is Ok.
    Code endWith(Code lower, Site site, const char* called);

    /// Fails an open, whose object is closed again. A failure of that replaces the code.
    Code abandonOpen(StoredObject& object, Code code);

    /// Fails a close or reopen that cannot go on: the changes are discarded, and the caller is told
    /// if the handle is gone.
    Code giveUp(StoredObject& object, Code code);

    /// After a failed close: tells the caller if the handle is gone all the same.
    void noteIfClosed(StoredObject& object);

    /// Fails a reopen with the store's code. A commit that was made with nothing opened after it leaves
    /// no handle, and the caller is told so.
    Code failReopen(StoredObject& object, const Reply& reopened, CodeSet passed, Site site);

    /// Whether the caller has been told so. The handler must then forget the object too.
    bool reportsClosed() const { return status()->usAux == kObjectClosed; }
};

} // namespace lumaris::access
