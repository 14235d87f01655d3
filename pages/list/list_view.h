// A LIST object seen as a sequence of pointers of one type. One thread at a time uses these.
#pragma once

#include "pages/list/list.h"

#include <iterator>
#include <utility>

namespace lumaris::pages {

// Owns nothing. A null list reads as an empty one.
template <typename T>
class ListView {
public:
    // Asks the list at every step, so the list may change during a walk.
    struct Iterator {
        const ListView* list;
        u32 position;

        T operator*() const { return list->at(position); }
        void operator++() { ++position; }
        bool operator==(std::default_sentinel_t) const { return position > list->count(); }
    };

    ListView() = default;
    explicit ListView(OmObject* list) : list_(list) {}

    OmObject* object() const { return list_; }
    explicit operator bool() const { return list_ != nullptr; }
    Iterator begin() const { return {this, 1}; }
    std::default_sentinel_t end() const { return {}; }

    u32 count() const
    {
        u32 count = 0;
        if (list_)
            env::send(list_, LISTMSG_COUNT, &count);
        return count;
    }

    // 0 when the value is not there.
    u32 find(T value) const
    {
        u32 position = 0;
        if (list_)
            env::send(list_, LISTMSG_FIND, env::toParam(value), &position);
        return position;
    }

    // These need a list. The first is for a position that comes from outside, the others for one known to
    // exist.
    EnvErrorValue get(u32 position, T& value) const { return read(LISTMSG_GETAT, position, value); }

    T at(u32 position) const
    {
        T value{};
        get(position, value);
        return value;
    }

    T take(u32 position) const
    {
        T value{};
        read(LISTMSG_REMOVEAT, position, value);
        return value;
    }

    // Whether it was there.
    bool remove(T value) const
    {
        const u32 position = find(value);
        if (position != 0)
            take(position);
        return position != 0;
    }

    EnvErrorValue append(T value) const
    {
        return env::send(list_, LISTMSG_APPEND, env::toParam(value), nullptr);
    }

protected:
    OmObject* list_ = nullptr;

private:
    EnvErrorValue read(OmMessage<uptr*, u32> message, u32 position, T& value) const
    {
        uptr slot = 0;
        const EnvErrorValue result = env::send(list_, message, &slot, position);
        value = env::fromParam<T>(slot);
        return result;
    }
};

// Makes its LIST object for the first value, and owns that object but not what the values point to.
template <typename T>
class LazyList : public ListView<T> {
public:
    LazyList() = default;
    LazyList(const LazyList&) = delete;
    LazyList& operator=(const LazyList&) = delete;
    ~LazyList() { reset(); }

    EnvErrorValue append(T value, OmObject* owner = nullptr)
    {
        if (!this->list_) {
            env::OwnedObject created;
            ENV_TRY(env::createObject(created, LIST, owner));
            this->list_ = created.release();
        }
        return ListView<T>::append(value);
    }

    void reset()
    {
        if (OmObject* list = std::exchange(this->list_, nullptr))
            env::send(list, OMMSG_DESTROY);
    }
};

} // namespace lumaris::pages
