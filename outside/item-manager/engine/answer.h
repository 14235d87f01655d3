// How the work of an entry ends: it returns an Answer, or throws a Refusal, which undoes what it wrote.
#pragma once

#include "base/codes.h"
#include "outside/item-manager/records.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lumaris::oim {

struct Answer {
    Code code = Code::Ok;
    u16 aux = 0;
    kernel::SegmentPtr<void> reply;
};

struct Refusal {
    Code code;
    std::string subject;          ///< for the log; never a password or an index value
    std::optional<Holder> holder; ///< with Code::ItemHeld
};

[[noreturn]] inline void refuse(Code code, std::string subject = {})
{
    throw Refusal{code, std::move(subject), {}};
}

/// The value, which a request cannot do without.
template <typename T>
T require(std::optional<T> value, Code otherwise, std::string_view subject = {})
{
    if (!value)
        refuse(otherwise, std::string{subject});
    return std::move(*value);
}

/// Lays out a reply: a record or an array, and behind it whatever that points to.
class ReplyBlock {
public:
    /// `size` is the sum of roomFor() of all that will be added.
    explicit ReplyBlock(size_t size) : block_(kernel::makeSegmentArray<char>(size))
    {
        if (!block_)
            throw std::bad_alloc{};
    }

    template <typename T>
    static constexpr size_t roomFor(size_t count = 1)
    {
        return count * sizeof(T) + alignof(T) - 1;
    }

    static constexpr size_t roomForText(std::string_view text) { return text.size() + 1; }

    template <typename T>
    std::span<T> add(size_t count = 1)
    {
        used_ += (alignof(T) - used_ % alignof(T)) % alignof(T);
        T* first = reinterpret_cast<T*>(block_.get() + used_);
        std::uninitialized_value_construct_n(first, count);
        used_ += count * sizeof(T);
        return {first, count};
    }

    template <typename T>
    std::span<T> addCopy(std::span<const T> elements)
    {
        const std::span<T> copy = add<T>(elements.size());
        std::ranges::copy(elements, copy.begin());
        return copy;
    }

    char* addText(std::string_view text)
    {
        char* copy = add<char>(roomForText(text)).data();
        text.copy(copy, text.size());
        return copy;
    }

    Answer answer(u16 aux = 0) { return {Code::Ok, aux, kernel::SegmentPtr<void>{block_.release()}}; }

private:
    kernel::SegmentPtr<char[]> block_;
    size_t used_ = 0;
};

/// The count, which stops at its largest, and that many elements.
template <typename T>
Answer answerList(const std::vector<T>& elements)
{
    if (elements.empty())
        return {};
    const auto count = static_cast<u16>(std::min<size_t>(elements.size(), kLargestCount));
    ReplyBlock block{ReplyBlock::roomFor<T>(count)};
    block.addCopy<T>({elements.data(), count});
    return block.answer(count);
}

template <typename Record>
Answer answerRecord(const Record& record)
{
    ReplyBlock block{ReplyBlock::roomFor<Record>()};
    block.add<Record>().front() = record;
    return block.answer();
}

/// No reply for nothing.
inline Answer answerText(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    ReplyBlock block{ReplyBlock::roomForText(*text)};
    block.addText(*text);
    return block.answer();
}

} // namespace lumaris::oim
