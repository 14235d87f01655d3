// The fax lists of the machine: faxes waiting to be sent, faxes sent or given up, and faxes received.
// One database serves every process; each call is one transaction. Calls throw sqlite::Error.
// One thread at a time uses a FaxStore.
#pragma once

#include "outside/sqlite/database.h"
#include "platform/kernel/types.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::faxfacility {

inline constexpr std::string_view kFaxDirectory = "C:\\LUMARIS\\FAX";
inline constexpr std::string_view kInboundDirectory = "C:\\LUMARIS\\FAX\\IN";
inline constexpr std::string_view kOutboundDirectory = "C:\\LUMARIS\\FAX\\OUT";

struct OutgoingFax {
    u16 id = 0;
    std::string name;
    std::string dial;
    u16 pages = 0;  ///< documents
    u16 status = 0; ///< the final status; 0 while it waits or is being sent
    u16 tries = 0;
    i64 due = 0;  ///< seconds of calendar time
    i64 time = 0; ///< when it was submitted, or ended
};

struct ReceivedFax {
    u16 id = 0;
    i64 time = 0;
    std::string caller;
    u16 pages = 0;
    u16 status = 0;
    std::string item;
};

/// The fax control block id under which an outgoing fax's files lie in the outbound directory.
std::string outboundId(u16 entry);
/// Deletes every file of the outgoing fax from the outbound directory.
void removeOutboundFiles(u16 entry);

enum class FaxList : u8 { Pending, Sent };

/// What an operator's change of an outgoing entry came to.
enum class Change : u8 {
    Done,
    Missing,     ///< no such entry in that list, or one that its submitter still holds
    NothingToDo, ///< it waits already and has not given up
    BeingSent,   ///< a line has it now
};

class FaxStore {
public:
    FaxStore();

    /// A new pending entry, due now. Its id is unique over all lists and never 0.
    u16 submit(std::string_view name, std::string_view dial, u16 pages, i64 now);
    /// A new pending entry that no line takes and no list shows until it is released, so that its
    /// submitter can write its files first. A withdrawn entry is gone.
    u16 hold(std::string_view name, std::string_view dial, u16 pages, i64 now);
    void release(u16 id, i64 now);
    void withdraw(u16 id);
    /// Marks the next due entry as being sent and answers it.
    std::optional<OutgoingFax> takeDue(i64 now);
    /// The entry is sent, or else waits until `retry` after its tries, or gives up with its status.
    void finish(const OutgoingFax& fax, bool sent, u16 status, i64 now, const std::vector<i64>& retries);
    /// Entries left being sent by a process that ended are due again.
    void resumeInterrupted();
    /// Deletes the held entries whose submitter has ended, and answers their ids for their files to go.
    std::vector<u16> withdrawOrphans();
    /// Deletes the sent and received entries that ended before the cutoff, and answers the sent ones' ids for
    /// their files to go. An entry without a time stays.
    std::vector<u16> forgetEndedBefore(i64 cutoff);
    /// The earliest due time of an entry that waits, if any.
    std::optional<i64> nextDue();

    /// The entry of the list, if that list shows it.
    std::optional<OutgoingFax> find(FaxList list, u16 id);
    /// Makes a pending entry due now with a fresh count of tries and no status, and with `dial` when it is
    /// given. Without one, an entry that waits and has not given up is left as it is.
    Change resubmit(FaxList list, u16 id, std::optional<std::string_view> dial, i64 now);
    /// Deletes the entry; the caller deletes its files.
    Change remove(FaxList list, u16 id);

    u16 recordReceived(const ReceivedFax& fax);

    std::vector<OutgoingFax> pending();
    std::vector<OutgoingFax> sent();
    std::vector<ReceivedFax> received();

private:
    enum class Hold : u8;
    u16 enter(std::string_view name, std::string_view dial, u16 pages, i64 now, Hold hold);
    u16 freeId();
    std::optional<Hold> holdOf(u16 id);

    sqlite::Database database_;
};

} // namespace lumaris::faxfacility
