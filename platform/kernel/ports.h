// The machine's port bus: the I/O ports of the cards that its settings lay out, and the machine's model.
//
// The layout is the machine's: the same cards in the same slots at the same ports for every process. A card
// is a module of the installation (card.h), and each process loads an instance of every card of its own at
// its first port call, so that a card keeps its state for each process and shares only what it puts in a
// named segment. A change of the layout reaches every process at its next port call: a card that stays
// keeps its instance, and a new one starts. Any thread may call these.
#pragma once

#include "platform/kernel/error.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumaris::kernel {

using Port = u16;

/// The bus's own register. Writing a slot's number plus kSlotSelected selects that slot, and any other
/// value, 0 by custom, selects none.
inline constexpr Port kSlotSelectPort = 0x96;
inline constexpr u8 kSlotSelected = 8;
inline constexpr u8 kSlotCount = 8;
/// While a slot is selected, these show the option registers of the card in it.
inline constexpr Port kFirstOptionPort = 0x100;
inline constexpr Port kLastOptionPort = 0x107;
/// What a port that no card answers reads. Writes to it are dropped.
inline constexpr u8 kUnansweredByte = 0xFF;
inline constexpr u16 kUnansweredWord = 0xFFFF;
inline constexpr u8 kInterruptLevels = 16;

struct CardSetting {
    std::string name;       ///< its key in the settings
    std::string module;     ///< a module of the installation, by its bare name
    std::string parameters; ///< handed to the card as it stands
    std::optional<u8> slot; ///< 0 to 7 for a card with option registers; none for one on the plain bus

    bool operator==(const CardSetting&) const = default;
};

/// Puts a card in the layout, in place of one of that name. BadArgument for a slot above 7 or one that
/// another card has, and for a name or module that is empty or holds a control character or one of ",=[];".
Error setCard(const CardSetting& card);
/// Removing a card that is not there succeeds.
Error removeCard(std::string_view name);
/// In the order of their making.
std::vector<CardSetting> installedCards();

/// What a program asks for before it uses a range of ports, and gives back afterwards. Both always
/// succeed, unless a fault is planned for the request, which then gives AccessDenied. The ports answer
/// without a request too.
Error requestPortAccess(Port first, Port last);
Error releasePortAccess(Port first, Port last);

u8 readPortByte(Port port);
u16 readPortWord(Port port);
void writePortByte(Port port, u8 value);
void writePortWord(Port port, u16 value);
/// A string of words through one port, in one call of the card.
void readPortWords(Port port, std::span<u16> words);
void writePortWords(Port port, std::span<const u16> words);

/// From now on `handler` runs whenever a card of this process raises the level, on the thread on which
/// the card raises it. Null removes it. BadArgument for a level of kInterruptLevels or above.
Error handleInterrupt(u8 level, std::function<void()> handler);

/// The bytes that tell what kind of machine this is, as the machine's configuration holds them.
enum class ModelByte : u8 { SubModel = 4, Model = 5 };

/// NotFound unless the settings give it.
Result<u8> modelByte(ModelByte which);
/// None removes it.
Error setModelByte(ModelByte which, std::optional<u8> value);

} // namespace lumaris::kernel
