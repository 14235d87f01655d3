// The port bus of a process: its instances of the machine's cards, which ports each answers, the slot
// register and the interrupt handlers.
#include "platform/kernel/card.h"
#include "platform/kernel/internal/controls.h"
#include "platform/kernel/internal/registry.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace lumaris::kernel {
namespace {

/// Each card is a key of its own, NAME=MODULE,SLOT,PARAMETERS, with an empty slot for the plain bus.
constexpr std::string_view kCardSettings = "Cards";
constexpr std::string_view kMachineModelSettings = "Model";
/// What a fault's aim names for a request of port access.
constexpr std::string_view kPortsFaultAim = "PORTS";

std::string_view modelKey(ModelByte which)
{
    return which == ModelByte::Model ? "Model" : "SubModel";
}

bool isCardName(std::string_view name)
{
    // Each would read as something else in the settings' text.
    const auto isForbidden = [](char c) {
        return c == ',' || c == '=' || c == '[' || c == ']' || c == ';' || static_cast<u8>(c) < ' ';
    };
    return !name.empty() && std::ranges::none_of(name, isForbidden);
}

std::optional<CardSetting> parseCard(std::string_view name, std::string_view value)
{
    const size_t moduleEnd = value.find(',');
    const size_t slotEnd = moduleEnd == std::string_view::npos ? moduleEnd : value.find(',', moduleEnd + 1);
    if (slotEnd == std::string_view::npos)
        return std::nullopt;
    CardSetting card{std::string{name}, std::string{value.substr(0, moduleEnd)},
                     std::string{value.substr(slotEnd + 1)}, std::nullopt};
    if (const std::string_view slot = value.substr(moduleEnd + 1, slotEnd - moduleEnd - 1); !slot.empty()) {
        card.slot = parseNumber<u8>(slot);
        if (!card.slot || *card.slot >= kSlotCount)
            return std::nullopt;
    }
    return card;
}

struct Interrupts {
    std::mutex mutex;
    std::array<std::function<void()>, kInterruptLevels> handlers;
};

Interrupts& interrupts()
{
    static Immortal<Interrupts> state;
    return *state;
}

class InstalledCard final : public CardHost {
public:
    InstalledCard(CardSetting setting, std::shared_mutex& portsMutex)
        : setting_(std::move(setting)), portsMutex_(portsMutex)
    {}

    const CardSetting& setting() const { return setting_; }
    std::string_view parameters() const override { return setting_.parameters; }
    std::optional<u8> slot() const override { return setting_.slot; }

    void namePorts(std::span<const PortRange> ranges) override
    {
        const std::unique_lock guard{portsMutex_};
        ranges_.assign(ranges.begin(), ranges.end());
    }

    void raiseInterrupt(u8 level) override
    {
        if (level >= kInterruptLevels)
            return;
        std::unique_lock guard{interrupts().mutex};
        const auto handler = interrupts().handlers[level];
        guard.unlock();
        if (handler)
            handler();
    }

    /// Under the lock of the ports.
    bool answers(Port port) const
    {
        return std::ranges::any_of(
            ranges_, [&](const PortRange& range) { return range.first <= port && port <= range.last; });
    }

    void start()
    {
        std::string failedModule;
        const auto module = Module::load(setting_.module, &failedModule);
        const auto entry = module ? module->entry<Card*(CardHost&)>(kCardStartEntry) : module.error();
        card = entry ? (*entry)(*this) : nullptr;
        // Its ports stay unanswered, as they would be with the card missing.
        if (!card) {
            const std::string reason{entry ? "it refused to" : describe(entry.error())};
            std::fprintf(stderr, "%s: the card %s (module %s) has not started: %s.\n",
                         program_invocation_short_name, setting_.name.c_str(), setting_.module.c_str(),
                         reason.c_str());
        }
    }

    Card* card = nullptr;

private:
    CardSetting setting_;
    std::shared_mutex& portsMutex_;
    std::vector<PortRange> ranges_;
};

class Bus {
public:
    /// Brings the cards up to date with the layout, when the settings have changed since it was read. A
    /// card that stays keeps its instance; a new one starts.
    void refresh()
    {
        const u32 changes = Registry::get().settingsChanges().load(std::memory_order_acquire);
        if (isRead_ && changes == changesSeen_)
            return;
        const std::lock_guard oneAtATime{refreshing_};
        if (isRead_ && changes == changesSeen_)
            return;

        // For each card of the layout, the instance that it keeps, or a new one.
        std::vector<std::pair<size_t, std::unique_ptr<InstalledCard>>> plan;
        {
            const std::shared_lock guard{portsMutex_};
            for (CardSetting& setting : installedCards()) {
                const auto same = std::ranges::find_if(
                    cards_, [&](const auto& card) { return card->setting() == setting; });
                if (same != cards_.end())
                    plan.emplace_back(static_cast<size_t>(same - cards_.begin()), nullptr);
                else
                    plan.emplace_back(0, std::make_unique<InstalledCard>(std::move(setting), portsMutex_));
            }
        }
        // Outside the lock, which a card takes to name its ports.
        for (const auto& entry : plan)
            if (entry.second)
                entry.second->start();

        const std::unique_lock guard{portsMutex_};
        std::vector<std::unique_ptr<InstalledCard>> cards;
        for (auto& [kept, card] : plan)
            cards.push_back(card ? std::move(card) : std::move(cards_[kept]));
        // A thread may still be in a card that has gone from the layout, and its module stays loaded.
        for (auto& gone : cards_)
            if (gone)
                retired_.push_back(std::move(gone));
        cards_ = std::move(cards);
        changesSeen_ = changes;
        isRead_ = true;
    }

    /// Null for a port that no card answers.
    Card* cardAt(Port port) const
    {
        const std::shared_lock guard{portsMutex_};
        if (port >= kFirstOptionPort && port <= kLastOptionPort) {
            if (const u8 selected = selected_;
                selected >= kSlotSelected && selected < kSlotSelected + kSlotCount)
                return cardInSlot(static_cast<u8>(selected - kSlotSelected));
        }
        for (const auto& card : cards_)
            if (card->card && card->answers(port))
                return card->card;
        return nullptr;
    }

    u8 selected() const { return selected_; }
    void select(u8 value) { selected_ = value; }

private:
    Card* cardInSlot(u8 slot) const
    {
        for (const auto& card : cards_)
            if (card->slot() == slot)
                return card->card;
        return nullptr;
    }

    mutable std::shared_mutex portsMutex_; ///< over the cards and the ports that they name
    std::vector<std::unique_ptr<InstalledCard>> cards_;
    std::vector<std::unique_ptr<InstalledCard>> retired_;
    std::mutex refreshing_;
    std::atomic<bool> isRead_{false};
    std::atomic<u32> changesSeen_{0};
    /// Each process has its own, as it has its own cards: a probe in one process does not disturb
    /// another's.
    std::atomic<u8> selected_{0};
};

Bus& bus()
{
    static Immortal<Bus> theBus;
    theBus->refresh();
    return *theBus;
}

/// Tells every process to read the layout again.
Error changeLayout(Error outcome)
{
    Registry::get().settingsChanges().fetch_add(1, std::memory_order_acq_rel);
    return outcome;
}

u16 readPort(Port port, PortWidth width)
{
    if (port == kSlotSelectPort)
        return bus().selected();
    Card* card = bus().cardAt(port);
    if (!card)
        return width == PortWidth::Byte ? kUnansweredByte : kUnansweredWord;
    const u16 value = card->read(port, width);
    return width == PortWidth::Byte ? static_cast<u8>(value) : value;
}

void writePort(Port port, PortWidth width, u16 value)
{
    if (width == PortWidth::Byte)
        value = static_cast<u8>(value);
    if (port == kSlotSelectPort)
        bus().select(static_cast<u8>(value));
    else if (Card* card = bus().cardAt(port))
        card->write(port, width, value);
}

} // namespace

Error setCard(const CardSetting& card)
{
    if (!isCardName(card.name) || !isCardName(card.module) || (card.slot && *card.slot >= kSlotCount))
        return Error::BadArgument;
    const auto inSameSlot = [&](const CardSetting& other) {
        return card.slot && other.slot == card.slot && other.name != card.name;
    };
    if (std::ranges::any_of(installedCards(), inSameSlot))
        return Error::BadArgument;
    const std::string slot = card.slot ? std::to_string(*card.slot) : "";
    return changeLayout(Profile::settings().write(kCardSettings, card.name,
                                                  card.module + ',' + slot + ',' + card.parameters));
}

Error removeCard(std::string_view name)
{
    return changeLayout(Profile::settings().removeKey(kCardSettings, name));
}

std::vector<CardSetting> installedCards()
{
    const Profile settings = Profile::settings();
    std::vector<CardSetting> cards;
    for (const std::string& name : settings.keys(kCardSettings).valueOr({}))
        if (const auto value = settings.read(kCardSettings, name))
            if (auto card = parseCard(name, *value))
                cards.push_back(std::move(*card));
    return cards;
}

Error requestPortAccess(Port first, Port last)
{
    if (first > last)
        return Error::BadArgument;
    return faultPoint(testing::FaultSite::Device, kPortsFaultAim, Error::AccessDenied);
}

Error releasePortAccess(Port first, Port last)
{
    return first > last ? Error::BadArgument : Error::None;
}

u8 readPortByte(Port port)
{
    return static_cast<u8>(readPort(port, PortWidth::Byte));
}

u16 readPortWord(Port port)
{
    return readPort(port, PortWidth::Word);
}

void writePortByte(Port port, u8 value)
{
    writePort(port, PortWidth::Byte, value);
}

void writePortWord(Port port, u16 value)
{
    writePort(port, PortWidth::Word, value);
}

void readPortWords(Port port, std::span<u16> words)
{
    Card* card = port == kSlotSelectPort ? nullptr : bus().cardAt(port);
    if (card)
        card->readWords(port, words);
    else
        std::ranges::fill(words, readPort(port, PortWidth::Word));
}

void writePortWords(Port port, std::span<const u16> words)
{
    if (Card* card = port == kSlotSelectPort ? nullptr : bus().cardAt(port))
        card->writeWords(port, words);
    else if (!words.empty())
        writePort(port, PortWidth::Word, words.back());
}

Error handleInterrupt(u8 level, std::function<void()> handler)
{
    if (level >= kInterruptLevels)
        return Error::BadArgument;
    const std::lock_guard guard{interrupts().mutex};
    interrupts().handlers[level] = std::move(handler);
    return Error::None;
}

Result<u8> modelByte(ModelByte which)
{
    const auto value = parseNumber<u8>(Profile::settings().readText(kMachineModelSettings, modelKey(which)));
    if (!value)
        return Error::NotFound;
    return *value;
}

Error setModelByte(ModelByte which, std::optional<u8> value)
{
    const Profile settings = Profile::settings();
    return value ? settings.write(kMachineModelSettings, modelKey(which), std::to_string(*value))
                 : settings.removeKey(kMachineModelSettings, modelKey(which));
}

} // namespace lumaris::kernel
