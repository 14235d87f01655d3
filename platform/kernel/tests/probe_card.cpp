// A card for the tests of the port bus. Its parameters, in hexadecimal: "base=300 id=8DF1".
//
//   option ports, in a slot   0x100 and 0x101 the id's low and high byte; 0x102 the configuration, whose
//                             bits 1 and 2 move the card's ports up by 0x10 a step
//   base + 0                  a word of its memory at the address, which then moves on by one
//   base + 1                  a byte that reads as it was last written
//   base + 2                  how many strings of words it has moved
//   base + 4                  the address, in words
//   base + 6                  raises the interrupt level that is written, on a thread of its own
#include "platform/kernel/card.h"
#include "platform/kernel/text.h"

#include <mutex>
#include <thread>

using namespace lumaris;
using namespace lumaris::kernel;

namespace {

constexpr Port kIdLow = 0x100;
constexpr Port kIdHigh = 0x101;
constexpr Port kConfiguration = 0x102;
constexpr u8 kBaseBits = 0x06;
constexpr Port kBaseStep = 0x10;
constexpr Port kLastOwnPort = 7;

enum Register : Port { Data = 0, Scratch = 1, Strings = 2, Address = 4, Interrupt = 6 };

constexpr size_t kMemoryWords = 4096;

u16 parameter(std::string_view parameters, std::string_view key)
{
    for (const std::string_view word : splitText(parameters, ' '))
        if (word.starts_with(key) && word.substr(key.size()).starts_with('='))
            return parseNumber<u16>(word.substr(key.size() + 1), 16).value_or(0);
    return 0;
}

class ProbeCard final : public Card {
public:
    explicit ProbeCard(CardHost& host)
        : host_(host), id_(parameter(host.parameters(), "id")), base_(parameter(host.parameters(), "base"))
    {
        namePorts();
    }

    u16 read(Port port, PortWidth) override
    {
        const std::lock_guard guard{mutex_};
        switch (port) {
        case kIdLow:
            return static_cast<u8>(id_);
        case kIdHigh:
            return static_cast<u8>(id_ >> 8);
        case kConfiguration:
            return configuration_;
        default:
            break;
        }
        switch (port - ownBase()) {
        case Data:
            return memory_[next()];
        case Scratch:
            return scratch_;
        case Strings:
            return strings_;
        case Address:
            return address_;
        default:
            return 0;
        }
    }

    void write(Port port, PortWidth, u16 value) override
    {
        std::unique_lock guard{mutex_};
        if (port == kConfiguration) {
            configuration_ = static_cast<u8>(value);
            guard.unlock();
            namePorts();
            return;
        }
        switch (port - ownBase()) {
        case Data:
            memory_[next()] = value;
            break;
        case Scratch:
            scratch_ = static_cast<u8>(value);
            break;
        case Address:
            address_ = value;
            break;
        case Interrupt:
            std::thread{[this, value] { host_.raiseInterrupt(static_cast<u8>(value)); }}.detach();
            break;
        default:
            break;
        }
    }

    void readWords(Port port, std::span<u16> words) override
    {
        const std::lock_guard guard{mutex_};
        ++strings_;
        if (port == ownBase() + Data)
            for (u16& word : words)
                word = memory_[next()];
    }

    void writeWords(Port port, std::span<const u16> words) override
    {
        const std::lock_guard guard{mutex_};
        ++strings_;
        if (port == ownBase() + Data)
            for (const u16 word : words)
                memory_[next()] = word;
    }

private:
    Port ownBase() const
    {
        return static_cast<Port>(base_ + ((configuration_ & kBaseBits) >> 1) * kBaseStep);
    }

    size_t next() { return address_++ % kMemoryWords; }

    void namePorts()
    {
        std::unique_lock guard{mutex_};
        const PortRange range{ownBase(), static_cast<Port>(ownBase() + kLastOwnPort)};
        guard.unlock();
        host_.namePorts({&range, 1});
    }

    CardHost& host_;
    std::mutex mutex_;
    const u16 id_;
    const Port base_;
    u8 configuration_ = 0;
    u8 scratch_ = 0;
    u16 strings_ = 0;
    u16 address_ = 0;
    u16 memory_[kMemoryWords]{};
};

} // namespace

extern "C" Card* CardStart(CardHost& host)
{
    return new ProbeCard{host};
}
