/*
 * Lays out two probe cards on the port bus and checks what the ports then answer, in this process
 * and in helper processes with card instances of their own. Tests that touch a card call
 * layOutTheBus() first and reach its registers as base plus offset. Test and helper take turns
 * over lines of text, so a report is read before the next change is made. The last two tests need
 * no card: they cover port access grants and the model bytes.
 */
#include "platform/kernel/card.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/tests/support.h"

#include <future>
#include <memory>
#include <numeric>
#include <thread>

namespace lumaris::kernel {
namespace {

// See probe_card.cpp for what the probe card answers.
constexpr Port kAdapterBase = 0x300;
constexpr Port kAudioBase = 0x330;
// Slots count from 0, so this is the number that findAdapter() reports.
constexpr u8 kAdapterSlot = 3;
constexpr u16 kAdapterId = 0x8DF1;
// Offsets from a card's base, which must stay equal to those in probe_card.cpp. 0x341 further down
// is Scratch of a card at 0x340.
enum Register : Port { Data = 0, Scratch = 1, Strings = 2, Address = 4, Interrupt = 6 };

void layOutTheBus()
{
    ASSERT_EQ(setCard({"ADAPTER", "probe-card", "base=300 id=8DF1", kAdapterSlot}), Error::None);
    // Without a slot the card has no part in the search of findAdapter(). The capitals name the
    // same module, and installedCards() gives them back as written.
    ASSERT_EQ(setCard({"AUDIO", "PROBE-CARD", "base=330", std::nullopt}), Error::None);
}

TEST(Bus, TheLayoutKeepsItsCardsAndRefusesWhatCannotBe)
{
    layOutTheBus();
    // Refused in turn: a slot that ADAPTER holds, a slot past the last, an empty name, a comma in
    // the module and brackets in the name. The last case passes, because the slot's holder is the
    // very card that is set again, and parameters may contain commas and blanks.
    const struct {
        CardSetting card;
        Error error;
    } cases[] = {
        {{"OTHER", "probe-card", "", kAdapterSlot}, Error::BadArgument},
        {{"OTHER", "probe-card", "", kSlotCount}, Error::BadArgument},
        {{"", "probe-card", "", std::nullopt}, Error::BadArgument},
        {{"OTHER", "probe,card", "", std::nullopt}, Error::BadArgument},
        {{"[OTHER]", "probe-card", "", std::nullopt}, Error::BadArgument},
        {{"ADAPTER", "probe-card", "a=b, c", kAdapterSlot}, Error::None},
    };
    for (const auto& [card, error] : cases)
        EXPECT_EQ(setCard(card), error) << card.name << ' ' << card.module;
    EXPECT_THAT(installedCards(),
                ::testing::ElementsAre(CardSetting{"ADAPTER", "probe-card", "a=b, c", kAdapterSlot},
                                       CardSetting{"AUDIO", "PROBE-CARD", "base=330", std::nullopt}));
    EXPECT_EQ(removeCard("ADAPTER"), Error::None);
    // Removing a card that is already gone is no error.
    EXPECT_EQ(removeCard("ADAPTER"), Error::None);
    EXPECT_EQ(installedCards().size(), 1U);
}

/// The slot that holds an adapter's id, and the id, as a probe of the slots finds them.
std::pair<int, u16> findAdapter()
{
    // A slot of -1 means that none matched; it also keeps the loop going until the first match.
    std::pair<int, u16> found{-1, 0};
    for (u8 slot = 0; slot < kSlotCount && found.first < 0; ++slot) {
        writePortByte(kSlotSelectPort, slot + kSlotSelected);
        // Low byte first: 0xF1 | 0x8D << 8 gives 0x8DF1. An empty slot answers 0xFF twice, which
        // cannot match.
        const u16 id = readPortByte(kFirstOptionPort) | readPortByte(kFirstOptionPort + 1) << 8;
        // The lowest four bits are left out of the comparison, so 0x8DF0 to 0x8DFF would all be
        // taken for the adapter; the id is returned in full.
        if ((id & 0xFFF0) == (kAdapterId & 0xFFF0))
            found = {slot, id};
    }
    // Deselects the slot; otherwise the option ports would go on answering after the search.
    writePortByte(kSlotSelectPort, 0);
    return found;
}

HELPER_PROCESS(useTheCards)
{
    attachToMachine();
    const auto [slot, id] = findAdapter();
    test::tellParent(std::to_string(slot) + ' ' + std::to_string(id) + ' ' +
                     std::to_string(readPortByte(kAudioBase + Scratch)) + ' ' +
                     std::to_string(readPortByte(kAdapterBase + Scratch)));
    // Written after the first report, so that report shows the untouched instance. The second one,
    // sent once the parent has answered, shows that this value stayed.
    writePortByte(kAudioBase + Scratch, 0x22);
    test::awaitParent();
    test::tellParent(std::to_string(readPortByte(kAudioBase + Scratch)));
    return 0;
}

TEST(Bus, ASlotCardAndAPlainCardAnswerEachProcessWithAnInstanceOfItsOwn)
{
    layOutTheBus();
    EXPECT_EQ(findAdapter(), std::pair(int{kAdapterSlot}, kAdapterId));
    // Unselected, the option ports are nobody's.
    EXPECT_EQ(readPortByte(kFirstOptionPort), kUnansweredByte);
    // 0x200 lies outside both cards' ranges, 0x300 to 0x307 and 0x330 to 0x337. A write there is
    // dropped without an error.
    EXPECT_EQ(readPortWord(0x200), kUnansweredWord);
    writePortByte(0x200, 0x12);
    EXPECT_EQ(readPortByte(0x200), kUnansweredByte);

    writePortByte(kAudioBase + Scratch, 0x5A);
    EXPECT_EQ(readPortByte(kAudioBase + Scratch), 0x5A);
    // Configured, the adapter names other ports.
    writePortByte(kSlotSelectPort, kAdapterSlot + kSlotSelected);
    EXPECT_EQ(readPortByte(kSlotSelectPort), kAdapterSlot + kSlotSelected);
    // Bits 1 and 2 of 0x02 hold 1, one step of 0x10, so the adapter moves from 0x300 to 0x310.
    writePortByte(kFirstOptionPort + 2, 0x02);
    writePortByte(kSlotSelectPort, 0);
    writePortByte(kAdapterBase + 0x10 + Scratch, 0x33);
    EXPECT_EQ(readPortByte(kAdapterBase + 0x10 + Scratch), 0x33);
    EXPECT_EQ(readPortByte(kAdapterBase + Scratch), kUnansweredByte);

    // The other process has neither this one's values nor its configuration.
    auto other = test::Process::helper("useTheCards");
    // Slot 3, 0x8DF1 in decimal, then both Scratch bytes at 0. The last 0 would be 255 if the
    // adapter had moved in the helper too.
    EXPECT_EQ(other.readLine(), "3 36337 0 0");
    EXPECT_EQ(readPortByte(kAudioBase + Scratch), 0x5A);
    other.writeLine();
    // 34 is the helper's own 0x22; this process's 0x5A would read as 90.
    EXPECT_EQ(other.readLine(), "34");
    EXPECT_EQ(other.wait(), 0);
}

HELPER_PROCESS(watchTheLayout)
{
    attachToMachine();
    // The wait stands in the loop's step, so the first report goes out unasked and each later one
    // answers a line from the parent.
    for (;; test::awaitParent())
        test::tellParent(std::to_string(readPortByte(kAudioBase + Scratch)) + ' ' +
                         std::to_string(readPortByte(0x341)));
}

TEST(Bus, AChangedLayoutReachesProcessesThatUseTheBusAlready)
{
    layOutTheBus();
    auto other = test::Process::helper("watchTheLayout");
    // Nobody answers at 0x341 yet, hence 255. Reading this line also makes sure that the helper
    // used the bus before the layout changes.
    EXPECT_EQ(other.readLine(), "0 255");
    writePortByte(kAudioBase + Scratch, 0x5A);

    ASSERT_EQ(setCard({"LATE", "probe-card", "base=340", std::nullopt}), Error::None);
    writePortByte(0x341, 0x44);
    other.writeLine();
    // The helper now reaches LATE, but an instance of its own: 0, not the 0x44 written here.
    EXPECT_EQ(other.readLine(), "0 0");
    // A card that stays keeps its instance.
    EXPECT_EQ(readPortByte(kAudioBase + Scratch), 0x5A);
    EXPECT_EQ(readPortByte(0x341), 0x44);

    ASSERT_EQ(removeCard("AUDIO"), Error::None);
    EXPECT_EQ(readPortByte(kAudioBase + Scratch), kUnansweredByte);
    other.writeLine();
    EXPECT_EQ(other.readLine(), "255 0");
}

TEST(Bus, AStringOfWordsIsOneCallOfTheCard)
{
    layOutTheBus();
    // The longest block of the audio card's buffers.
    std::vector<u16> block(1128);
    // Counts up from 0x4000, so every word differs and a lost or swapped one would show.
    std::iota(block.begin(), block.end(), u16{0x4000});
    writePortWord(kAudioBase + Address, 0);
    writePortWords(kAudioBase + Data, block);
    std::vector<u16> back(block.size());
    // Each word moved the address on by one, so it must go back to 0 before the block is read.
    writePortWord(kAudioBase + Address, 0);
    readPortWords(kAudioBase + Data, back);
    EXPECT_EQ(back, block);
    // One string out and one back: the card counts calls, not words.
    EXPECT_EQ(readPortWord(kAudioBase + Strings), 2);

    std::vector<u16> nobodys(3);
    readPortWords(0x200, nobodys);
    EXPECT_EQ(nobodys, std::vector<u16>(3, kUnansweredWord));
}

TEST(Bus, AnInterruptReachesItsHandlerOnTheCardsThread)
{
    layOutTheBus();
    // Shared with the handler, which may still be returning on the card's thread as the test ends.
    const auto handled = std::make_shared<std::promise<std::thread::id>>();
    // The handler must be in place before the write to Interrupt below raises the level.
    ASSERT_EQ(handleInterrupt(5, [handled] { handled->set_value(std::this_thread::get_id()); }), Error::None);
    EXPECT_EQ(handleInterrupt(kInterruptLevels, [] {}), Error::BadArgument);
    writePortByte(kAudioBase + Interrupt, 5);
    // get() blocks until the handler has run, so no other wait is needed.
    EXPECT_NE(handled->get_future().get(), std::this_thread::get_id());
}

TEST(Bus, PortAccessIsGrantedUnlessAFaultIsPlanned)
{
    // Only the second of the three requests below meets the fault; the third shows that it does
    // not last.
    testing::injectFault({.atCall = 2, .site = testing::FaultSite::Device, .pathPart = "PORTS"});
    for (const Error expected : {Error::None, Error::AccessDenied, Error::None})
        EXPECT_EQ(requestPortAccess(0x96, 0x102), expected);
    EXPECT_TRUE(testing::faultHappened());
    EXPECT_EQ(releasePortAccess(0x96, 0x102), Error::None);
    // A range whose first port lies above its last is refused.
    EXPECT_EQ(requestPortAccess(0x102, 0x96), Error::BadArgument);
}

TEST(Bus, TheModelBytesAreThoseOfTheSettings)
{
    EXPECT_EQ(modelByte(ModelByte::Model).error(), Error::NotFound);
    ASSERT_EQ(setModelByte(ModelByte::Model, 0xFC), Error::None);
    ASSERT_EQ(setModelByte(ModelByte::SubModel, 4), Error::None);
    EXPECT_EQ(*modelByte(ModelByte::Model), 0xFC);
    EXPECT_EQ(*modelByte(ModelByte::SubModel), 4);
    // Setting no value takes the byte out of the settings, so it reads as NotFound again.
    ASSERT_EQ(setModelByte(ModelByte::Model, std::nullopt), Error::None);
    EXPECT_EQ(modelByte(ModelByte::Model).error(), Error::NotFound);
}

} // namespace
} // namespace lumaris::kernel
