// Scoped owners for environment memory. An owner belongs to one thread at a time.
#pragma once

#include "base/environment/memory.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace lumaris::env {

inline constexpr Module kMemoryModule{"MEM"};

// Frees a block, if there is one, and clears the pointer to it.
template <typename T>
EnvErrorValue freeBlock(T*& pointer, const Module& module = kMemoryModule, int line = __builtin_LINE())
{
    void* block = const_cast<std::remove_const_t<T>*>(std::exchange(pointer, nullptr));
    return block ? IMEMFREE(&block, static_cast<u16>(line), module.name) : 0;
}

// An array of plain values in environment memory: the form in which the libraries hand data to each other.
template <typename T>
class Block {
public:
    Block() = default;
    explicit Block(T* adopted) : data_(adopted) {}
    Block(Block&& other) noexcept : data_(other.release()) {}
    Block& operator=(Block&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~Block() { reset(); }

    // Takes a new block of `count` elements. After a failure the old one is still held.
    EnvErrorValue allocate(std::size_t count, const Module& module, int line = __builtin_LINE())
    {
        if (count > kMostElements)
            return module.fail(kNoMemory, line);
        void* block = nullptr;
        ENV_TRY(
            IMEMALLOC(static_cast<u32>(count * kElementSize), &block, static_cast<u16>(line), module.name));
        reset(static_cast<T*>(block));
        return 0;
    }

    // Takes a new block that holds a copy of `values`, which may lie in the old one.
    EnvErrorValue assign(std::span<const T> values, const Module& module, int line = __builtin_LINE())
    {
        Block copy;
        ENV_TRY(copy.allocate(values.size(), module, line));
        std::copy(values.begin(), values.end(), copy.data_);
        *this = std::move(copy);
        return 0;
    }

    EnvErrorValue resize(std::size_t count, const Module& module, int line = __builtin_LINE())
    {
        if (!data_ || count > kMostElements)
            return allocate(count, module, line);
        void* block = data_;
        ENV_TRY(module.relay(MEMREALLOC(static_cast<u32>(count * kElementSize), &block), line));
        data_ = static_cast<T*>(block);
        return 0;
    }

    void reset(T* adopted = nullptr)
    {
        T* old = std::exchange(data_, adopted);
        freeBlock(old);
    }

    // The empty slot for a call that returns a new block.
    T** out()
    {
        reset();
        return &data_;
    }

    T* release() { return std::exchange(data_, nullptr); }
    T* get() const { return data_; }
    T& operator[](std::size_t index) const { return data_[index]; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    static constexpr std::size_t kElementSize = sizeof(T[1]);
    static constexpr std::size_t kMostElements = std::numeric_limits<u32>::max() / kElementSize;

    T* data_ = nullptr;
};

// Gives a new block that holds the text and a NUL.
inline EnvErrorValue copyString(std::string_view text, char** ppCopy, const Module& module)
{
    Block<char> copy;
    ENV_TRY(copy.allocate(text.size() + 1, module));
    *std::copy(text.begin(), text.end(), copy.get()) = '\0';
    *ppCopy = copy.release();
    return 0;
}

struct RecordDeleter {
    template <typename T>
    void operator()(T* record) const
    {
        record->~T();
        freeBlock(record);
    }
};

// One C++ object in environment memory.
template <typename T>
using Owned = std::unique_ptr<T, RecordDeleter>;

template <typename T, typename... Arguments>
EnvErrorValue create(Owned<T>& record, const Module& module, Arguments&&... arguments)
{
    Block<std::byte> space;
    ENV_TRY(space.allocate(sizeof(T), module));
    record.reset(new (space.get()) T{std::forward<Arguments>(arguments)...});
    space.release();
    return 0;
}

} // namespace lumaris::env
