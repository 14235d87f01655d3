#include "platform/kernel/semaphore.h"

#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/internal/semaphore_word.h"

namespace lumaris::kernel {
namespace {

static_assert(sizeof(RamSemaphore) == sizeof(u32) && sizeof(SemaphoreHandle) == sizeof(void*));

/// No RAM semaphore has an odd address, so an odd handle can carry the key of a named one.
constexpr uptr kNamedTag = 1;

Object* namedObject(uptr handle)
{
    Registry* registry = Registry::ifJoined();
    Object* object = registry ? registry->find(handle >> 1) : nullptr;
    return object && registry->ownHolds(*object) > 0 ? object : nullptr;
}

std::optional<SemaphoreWord> wordOf(SemaphoreHandle handle)
{
    if (!handle)
        return std::nullopt;
    if ((handle.value() & kNamedTag) == 0)
        return SemaphoreWord{*reinterpret_cast<RamSemaphore*>(handle.value())};
    if (Object* object = namedObject(handle.value()))
        return SemaphoreWord{object->state.word, currentProcessId()};
    return std::nullopt;
}

/// A test may fail or hold the request of a named semaphore, as a wait that ran out.
Error requestFaultPoint(SemaphoreHandle handle)
{
    if ((handle.value() & kNamedTag) == 0 || !testing::isFaultPlanned())
        return Error::None;
    const Object* object = namedObject(handle.value());
    const std::string_view name = object ? std::string_view{object->nameBytes, object->nameLength} : "";
    return faultPoint(testing::FaultSite::Semaphore, name, Error::TimedOut);
}

} // namespace

void RamSemaphore::set()
{
    SemaphoreWord{*this}.set();
}

void RamSemaphore::clear()
{
    SemaphoreWord{*this}.clear();
}

bool RamSemaphore::isSet() const
{
    return SemaphoreWord{*this}.isSet();
}

Error RamSemaphore::wait(Milliseconds timeout)
{
    return SemaphoreWord{*this}.wait(timeout);
}

Error RamSemaphore::request(Milliseconds timeout)
{
    return SemaphoreWord{*this}.request(timeout);
}

Error SemaphoreHandle::set() const
{
    const auto word = wordOf(*this);
    if (!word)
        return Error::BadHandle;
    word->set();
    return Error::None;
}

Error SemaphoreHandle::clear() const
{
    const auto word = wordOf(*this);
    if (!word)
        return Error::BadHandle;
    word->clear();
    return Error::None;
}

bool SemaphoreHandle::isSet() const
{
    const auto word = wordOf(*this);
    return word && word->isSet();
}

Error SemaphoreHandle::wait(Milliseconds timeout) const
{
    const auto word = wordOf(*this);
    return word ? word->wait(timeout) : Error::BadHandle;
}

Error SemaphoreHandle::request(Milliseconds timeout) const
{
    const auto word = wordOf(*this);
    if (!word)
        return Error::BadHandle;
    if (const Error error = requestFaultPoint(*this); failed(error))
        return error;
    return word->request(timeout);
}

Result<size_t> waitForAny(std::initializer_list<SemaphoreHandle> semaphores, Milliseconds timeout)
{
    std::vector<SemaphoreWord> words;
    for (const SemaphoreHandle semaphore : semaphores) {
        const auto word = wordOf(semaphore);
        if (!word)
            return Error::BadHandle;
        words.push_back(*word);
    }
    if (words.empty())
        return Error::BadArgument;
    return SemaphoreWord::waitForAny(words, timeout);
}

Result<NamedSemaphore> NamedSemaphore::obtain(std::string_view name, bool mayOpen,
                                              std::optional<Initially> createAs)
{
    const auto canonical = canonicalName(name);
    if (!canonical)
        return canonical.error();

    const Registry::Lock lock;
    Object* object = lock.find(ObjectKind::Semaphore, *canonical);
    const bool isNew = object == nullptr;
    if (isNew) {
        if (!createAs)
            return Error::NotFound;
        const u32 word = createAs == Initially::Set ? SemaphoreWord::setBy(lock->self()) : 0;
        object = lock.add(ObjectKind::Semaphore, *canonical, {.word = word});
        if (!object)
            return Error::NoMemory;
    } else if (!mayOpen) {
        return Error::AlreadyExists;
    } else if (const Error error = lock.hold(*object, lock->self()); failed(error)) {
        return error;
    }

    NamedSemaphore semaphore;
    static_cast<SemaphoreHandle&>(semaphore) = fromValue(lock->keyOf(*object) << 1 | kNamedTag);
    semaphore.created_ = isNew;
    return semaphore;
}

Result<NamedSemaphore> NamedSemaphore::create(std::string_view name, Initially state)
{
    return obtain(name, false, state);
}

Result<NamedSemaphore> NamedSemaphore::open(std::string_view name)
{
    return obtain(name, true, std::nullopt);
}

Result<NamedSemaphore> NamedSemaphore::createOrOpen(std::string_view name, Initially state)
{
    return obtain(name, true, state);
}

NamedSemaphore& NamedSemaphore::operator=(NamedSemaphore&& other) noexcept
{
    if (this != &other) {
        close();
        std::swap<SemaphoreHandle>(*this, other);
        created_ = other.created_;
    }
    return *this;
}

void NamedSemaphore::close()
{
    const uptr closing = std::exchange<SemaphoreHandle>(*this, nullptr).value();
    if (Object* object = namedObject(closing))
        Registry::Lock{}.release(*object);
}

SemaphoreLock::SemaphoreLock(SemaphoreHandle semaphore, Milliseconds timeout)
    : outcome_(semaphore.request(timeout))
{
    if (acquired(outcome_))
        flag_ = semaphore;
}

SemaphoreLock::SemaphoreLock(OwnedSemaphore& semaphore, Milliseconds timeout)
    : outcome_(semaphore.request(timeout))
{
    if (acquired(outcome_))
        owned_ = &semaphore;
}

SemaphoreLock& SemaphoreLock::operator=(SemaphoreLock&& other) noexcept
{
    if (this != &other) {
        unlock();
        std::swap(flag_, other.flag_);
        std::swap(owned_, other.owned_);
        outcome_ = other.outcome_;
    }
    return *this;
}

void SemaphoreLock::unlock()
{
    if (flag_)
        std::exchange(flag_, nullptr).clear();
    else if (owned_)
        std::exchange(owned_, nullptr)->clear();
}

} // namespace lumaris::kernel
