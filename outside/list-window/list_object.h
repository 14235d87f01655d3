// QORTLOBJ: list windows, which show what a workbasket or a folder holds. Each is a top-level frame on a
// thread of its own, and is named by its client. Any thread may call.
//
// The calls return at once. One that answers 0 posts exactly one notice to `owner`, and never touches the
// record after it; a refused one posts none. The notice's first parameter is the code, which also stands
// in the record, and its second is the record.
#pragma once

#include "outside/desktop-common/types.h"
#include "outside/item-manager/item_id.h"
#include "platform/kernel/memory.h"
#include "platform/window/message.h"

namespace lumaris {

inline constexpr const char* kListModule = "QORTLOBJ";
inline constexpr std::string_view kListWindowClass = "TOVA_LOW";

/// 0 is success, and a code from here on a failure.
inline constexpr u16 kFirstListFailure = 100;
/// Two codes that callers take quietly. This library gives neither.
inline constexpr u16 kListFillStopped = 113;
inline constexpr u16 kListEnded = 116;

/// A segment of the caller's, who frees it when the exchange has ended.
struct ListRecord {
    u16 code = 0;
    win::Window list;
    ItemId id;
    ErrorChain chain = 0;
};

using ListRecordPtr = kernel::SegmentPtr<ListRecord>;

/// A notice, which takes the record back into the receiver's hands.
struct ListNotice {
    u16 code = 0;
    ListRecordPtr record;

    static ListNotice take(const win::Message& m)
    {
        return {m.first.low(), ListRecordPtr{m.second.as<ListRecord*>()}};
    }
};

enum class ListDisplay : u16 { OpenFirstDocument = 0, ListOnly = 1 };

extern "C" {

u16 LobjInit(u16 usUserNumber, ErrorChain* pChain);

/// Makes a hidden list and puts it into the record, whose id it does not read.
u16 LobjCreate(win::Window owner, u16 usUserNumber, win::MessageId notice, ListRecord* pRecord);

/// Shows the list and fills it; the notice says that the fill has ended. A document's id gives one row.
/// `openFirst` opens the first document whatever the display.
u16 LobjOpen(win::Window owner, win::Window list, const ItemId& id, ListDisplay display, bool openFirst,
             win::MessageId notice, ListRecord* pRecord);

/// Runs the close check of the list with that frame and puts the list into the record. The code is 0 when
/// it may close, and the close message that follows does not ask again.
u16 LobjNotifyEnd(win::Window owner, win::Window frame, win::MessageId notice, ListRecord* pRecord);

/// After a failure, with the record's code. There is nothing to release, so it answers 0.
u16 LobjRelease(win::Window owner, u16 usListHandle);

} // extern "C"

} // namespace lumaris
