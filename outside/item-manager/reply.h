// A status block that owns the item manager's reply, so that no way out of a caller leaks it:
//
//     oim::Reply reply;
//     if (reply.call(OIMGETITEMINFO, id) != Code::Ok)
//         return report(reply.code(), reply.logEntry());
//     const ClassId itemClass = reply.as<oim::ItemInfo>()->usClass;
//
// Header only. A reply belongs to one thread.
#pragma once

#include "base/status.h"
#include "outside/item-manager/item_id.h"
#include "platform/kernel/memory.h"

namespace lumaris::oim {

class Reply {
public:
    /// The log entries of its calls join the chain `logEntry`.
    explicit Reply(u32 logEntry = 0) : status_{.ulLogEntry = logEntry} {}
    /// Takes over the reply of an asynchronous call that has completed.
    explicit Reply(LmsStatus& completed) : status_(completed) { completed.ulValue = 0; }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { kernel::SegmentPtr<void>{release<void>()}.reset(); }

    /// Calls an entry synchronously. The previous reply is freed afterwards, so an argument may
    /// still point into it.
    template <typename Entry, typename... Args>
    Code call(Entry entry, Args&&... args)
    {
        const kernel::SegmentPtr<void> previous{release<void>()};
        return callSync(entry, &status_, std::forward<Args>(args)...);
    }

    Code code() const { return status_.usReturnCode; }
    u32 logEntry() const { return status_.ulLogEntry; }
    /// A count, number, handle, item type or priority.
    u16 aux() const { return status_.usAux; }

    /// Null when there is no reply.
    template <typename Record>
    const Record* as() const
    {
        return status_.valueAs<const Record>();
    }

    /// A reply of aux() elements.
    template <typename Element>
    std::span<const Element> list() const
    {
        return {as<Element>(), as<Element>() ? aux() : size_t{0}};
    }

    /// The reply's id, or its first; empty when there is none.
    ItemId id() const { return as<ItemId>() ? *as<ItemId>() : ItemId{}; }
    /// The reply's text; empty when there is none.
    std::string text() const { return as<char>() ? as<char>() : ""; }

    /// Hands the block to the caller.
    template <typename Record>
    Record* release()
    {
        auto* block = status_.valueAs<Record>();
        status_.ulValue = 0;
        return block;
    }

private:
    LmsStatus status_;
};

} // namespace lumaris::oim
