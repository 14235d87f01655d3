/*
 * Keeps pointer-wide values in a deque and serves them by positions counted from 1, so position p
 * lies at index p - 1 and 0 stands for no position. Messages are routed through a table in which
 * each entry takes the list's mutex around the whole method. The methods call one another and
 * therefore do not lock themselves. Positions are checked before anything changes, so a failed
 * call leaves the list as it was.
 */
#include "pages/list/list.h"

#include "base/environment/router.h"
#include "pages/codes.h"

#include <deque>
#include <mutex>

namespace lumaris {
namespace {

class ListInstance {
public:
    static constexpr const char* kClassName = "LIST";
    static constexpr env::Module kModule{"LIST"};

    void count(u32* pCount) const { *pCount = size(); }
    void first(uptr* pValue) const { *pValue = valueAt(1); }
    void last(uptr* pValue) const { *pValue = valueAt(size()); }

    // Step picks the value itself or a neighbour. With three values, NEXT at 3 succeeds and gives
    // 0, while NEXT at 4 gives 0 and fails, because only the given position is checked.
    template <int Step>
    EnvErrorValue get(uptr* pValue, u32 position) const
    {
        *pValue = has(position) ? valueAt(position + Step) : 0;
        return check(position);
    }

    void find(uptr value, u32* pPosition) const
    {
        // With duplicates the lowest position wins.
        const auto found = std::find(values_.begin(), values_.end(), value);
        *pPosition = found == values_.end() ? 0 : static_cast<u32>(found - values_.begin()) + 1;
    }

    EnvErrorValue insertAfter(uptr value, u32 position)
    {
        if (position != 0)
            ENV_TRY(check(position));
        // Position p is also the index just behind the p-th value, and 0 is the front.
        values_.insert(values_.begin() + position, value);
        return 0;
    }

    EnvErrorValue insertBefore(uptr value, u32 position)
    {
        // Without this check, position size() + 1 would reach insertAfter() as size() and quietly
        // append.
        ENV_TRY(check(position));
        return insertAfter(value, position - 1);
    }

    void prepend(uptr value) { values_.push_front(value); }

    void append(uptr value, u32* pPosition)
    {
        values_.push_back(value);
        if (pPosition)
            *pPosition = size();
    }

    EnvErrorValue removeAt(uptr* pValue, u32 position)
    {
        // Reads the value before it is erased. A bad position ends here, with 0 in *pValue.
        ENV_TRY(get<0>(pValue, position));
        values_.erase(values_.begin() + (position - 1));
        return 0;
    }

    // For kLocked alone. The mutex is not recursive, so a method that locked it again would
    // deadlock.
    std::mutex& mutex() { return mutex_; }

private:
    static constexpr env::Module kMethodModule{"LISTMETH"};

    u32 size() const { return static_cast<u32>(values_.size()); }
    bool has(u32 position) const { return position >= 1 && position <= size(); }
    uptr valueAt(u32 position) const { return has(position) ? values_[position - 1] : 0; }
    EnvErrorValue check(u32 position) const
    {
        return has(position) ? 0 : kMethodModule.fail(pages::kBadPosition);
    }

    std::mutex mutex_;
    std::deque<uptr> values_;
};

template <const auto& Message, auto Function>
constexpr env::Method<ListInstance> kLocked{Message, [](ListInstance& list, const env::Delivery& delivery) {
                                                const std::scoped_lock lock{list.mutex()};
                                                return env::on<Message, Function>.call(list, delivery);
                                            }};

// An entry made without kLocked would run unguarded beside the others.
constexpr env::Method<ListInstance> kMethods[] = {
    kLocked<LISTMSG_GETAT, &ListInstance::get<0>>,
    kLocked<LISTMSG_COUNT, &ListInstance::count>,
    kLocked<LISTMSG_FIRST, &ListInstance::first>,
    kLocked<LISTMSG_LAST, &ListInstance::last>,
    kLocked<LISTMSG_NEXT, &ListInstance::get<+1>>,
    kLocked<LISTMSG_FIND, &ListInstance::find>,
    kLocked<LISTMSG_PREV, &ListInstance::get<-1>>,
    kLocked<LISTMSG_INSERTAFTER, &ListInstance::insertAfter>,
    kLocked<LISTMSG_INSERTBEFORE, &ListInstance::insertBefore>,
    kLocked<LISTMSG_PREPEND, &ListInstance::prepend>,
    kLocked<LISTMSG_APPEND, &ListInstance::append>,
    kLocked<LISTMSG_REMOVEAT, &ListInstance::removeAt>,
};

} // namespace

EnvErrorValue LIST(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
{
    return env::route<ListInstance>(kMethods, {object, message, mp1, mp2, node});
}

} // namespace lumaris
