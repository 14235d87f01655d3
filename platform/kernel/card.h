// What a card of the port bus implements, and what the bus offers it (see ports.h). A card is a module of
// the installation that lists this entry:
//
//     extern "C" kernel::Card* CardStart(kernel::CardHost& host);
//
// The bus calls it once in each process, at the first port call that finds the card in the layout and on
// that call's thread, and keeps what it answers for the life of the process; null leaves the card out. It
// must not use ports itself then. Afterwards the card's entries may be called on any thread, also at once.
#pragma once

#include "platform/kernel/ports.h"

namespace lumaris::kernel {

enum class PortWidth : u8 { Byte, Word };

struct PortRange {
    Port first;
    Port last;
};

/// The entry of a card module.
inline constexpr std::string_view kCardStartEntry = "CardStart";

class CardHost {
public:
    virtual std::string_view parameters() const = 0;
    virtual std::optional<u8> slot() const = 0;
    /// The ports that the card answers from now on, in place of those that it named before: when it
    /// starts, and again when it is configured. Where two cards name a port, the first in the layout
    /// gets it. A card in a slot gets the option ports without naming them.
    virtual void namePorts(std::span<const PortRange> ranges) = 0;
    /// Runs what this process handles the level with, on the calling thread, before it returns.
    virtual void raiseInterrupt(u8 level) = 0;

protected:
    ~CardHost() = default;
};

class Card {
public:
    virtual ~Card() = default;

    /// A port that the card named, or one of the option ports while its slot is selected. A byte is
    /// the low half of the answer.
    virtual u16 read(Port port, PortWidth width) = 0;
    virtual void write(Port port, PortWidth width, u16 value) = 0;

    /// One word after the other, unless the card moves a string faster.
    virtual void readWords(Port port, std::span<u16> words)
    {
        for (u16& word : words)
            word = read(port, PortWidth::Word);
    }
    virtual void writeWords(Port port, std::span<const u16> words)
    {
        for (const u16 word : words)
            write(port, PortWidth::Word, word);
    }
};

} // namespace lumaris::kernel
