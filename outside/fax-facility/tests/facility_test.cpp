// Two fax facilities of one office: LINE1 of one sends a pending fax, LINE2 of the other receives it, and the
// receive exit makes it an item awaiting indexing in the fax workbasket.
#include "fax/line/call_status.h"
#include "fax/line/fax_files.h"
#include "outside/fax-facility/fax_import.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/fax-modem/fax_modem.h"
#include "outside/fax-modem/text_pages.h"
#include "outside/imaging/samples/samples.h"
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "tests/support/documents.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/office_machine.h"

#include <csignal>
#include <future>
#include <numeric>
#include <sstream>

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using faxfacility::FaxStore;

constexpr const char* kCopies = "C:\\OMS_DATA\\";

/// The pages as one TIFF coded T.6.
std::string tiffOf(const std::vector<imaging::Raster>& pages)
{
    const std::vector<u8> tiff = samples::toTiff(pages, Compression::Group4);
    return {tiff.begin(), tiff.end()};
}

class Facility : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories(kCopies), kernel::Error::None);
        ASSERT_EQ(kernel::setMachineVariable("LM2IMP-VOLPATH", kCopies), kernel::Error::None);
        faxBasket = makeWorkbasket("Fax");
        const auto settings = kernel::Profile::settings();
        const std::pair<std::string_view, std::pair<std::string_view, std::string_view>> values[] = {
            {faxmodem::kSettings, {"LINE1", "5551001"}},
            {faxmodem::kSettings, {"LINE2", "5551002"}},
            {faxfacility::kFacilitySettings, {"LINE1", "SEND"}},
            {faxfacility::kFacilitySettings, {"LINE2", "RECEIVE"}},
            {faxfacility::kFacilitySettings, {"WORKBASKET", "Fax"}},
            {faxfacility::kFacilitySettings, {"RETRIES", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}},
        };
        for (const auto& [application, keyValue] : values)
            ASSERT_EQ(settings.writeText(application, keyValue.first, keyValue.second), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories(faxfacility::kInboundDirectory), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories(faxfacility::kOutboundDirectory), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile("C:\\LUMARIS\\FAX\\RECVOUTS.FIL", "LMXFFRCV RECEIVEDFAX\n"),
                  kernel::Error::None);
    }

    struct Document {
        u16 type = 0; ///< 0 an image, 4 a text
        std::string bytes;
    };

    /// A pending fax of the documents, with their files in the outbound directory.
    static u16 submit(const std::vector<Document>& documents, std::string_view dial = "5551002")
    {
        FaxStore store;
        const u16 id = store.submit("Invoices", dial, static_cast<u16>(documents.size()), 0);
        const std::string faxId = faxfacility::outboundId(id);
        for (u32 number = 1; number <= documents.size(); ++number) {
            fax::FaxDocEntry entry{};
            const std::string file = faxId + fax::documentNumber(number) + ".TIF";
            fax::setText(entry.bytes, fax::entry::kNumber, fax::documentNumber(number));
            fax::setText(entry.bytes, fax::entry::kNext, fax::documentNumber(number + 1));
            fax::setWord(entry.bytes, fax::entry::kType, documents[number - 1].type);
            fax::setWord(entry.bytes, fax::entry::kEncoding, 2);
            fax::setText(entry.bytes, fax::entry::kFileName, file);
            EXPECT_EQ(fax::writeDocEntry(entry, faxfacility::kOutboundDirectory, faxId), fax::FileCode::Ok);
            EXPECT_EQ(kernel::writeWholeFile(fax::joinPath(faxfacility::kOutboundDirectory, file),
                                             documents[number - 1].bytes),
                      kernel::Error::None);
        }
        return id;
    }

    /// A pending fax of invoice pages, each a document of its own.
    static u16 submit(u32 pages, std::string_view dial = "5551002")
    {
        std::vector<Document> documents;
        for (u32 page = 1; page <= pages; ++page)
            documents.push_back({0, tiffOf(samples::invoice(page).pages)});
        return submit(documents, dial);
    }

    static Process facility(const std::string& line)
    {
        auto process = Process::program("LMXFAX", {line});
        EXPECT_EQ(process.readLine(), "LMXFAX: serving " + line);
        return process;
    }

    /// The items awaiting indexing.
    std::vector<ItemId> pendingItems() const
    {
        oim::Criteria criteria;
        criteria.addClass(office.pendingClass);
        oim::Reply hits;
        EXPECT_EQ(hits.call(OIMSEARCH, oim::Filter{oim::KindFilter::Documents}, oim::ClassId{0},
                            criteria.bytes(), Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{},
                            oim::Match::Exact),
                  Code::Ok);
        return {hits.list<ItemId>().begin(), hits.list<ItemId>().end()};
    }

    static std::vector<std::string> inbound()
    {
        return kernel::listDirectory(faxfacility::kInboundDirectory).valueOr({});
    }

    /// The names of the inbound directory, for a failure's message.
    static std::string inboundNames()
    {
        std::string names = "the inbound directory holds:";
        for (const std::string& name : inbound())
            names += " " + name;
        return names;
    }

    /// The fax comes through whole, and the inbound directory ends empty, whatever write of a receive and its
    /// import the fault meets: the writes from `first` on, every `step`th.
    void walkReceiverFaults(kernel::testing::FaultAction action, u32 first, u32 step)
    {
        using kernel::testing::FaultAction;
        auto sender = facility("LINE1");
        for (u32 atCall = first;; atCall += step) {
            SCOPED_TRACE(std::string{action == FaultAction::Die ? "killed" : "disk full"} + " at write " +
                         std::to_string(atCall));
            const size_t before = FaxStore{}.received().size();
            // The fax comes at least once with both of its pages, and the inbound directory ends empty.
            const auto arrivedWhole = [before] {
                const auto all = FaxStore{}.received();
                return std::any_of(all.begin() + static_cast<long>(before), all.end(),
                                   [](const faxfacility::ReceivedFax& fax) { return fax.pages == 2; });
            };
            const auto dealtWith = [&] {
                return FaxStore{}.pending().empty() && arrivedWhole() && inbound().empty();
            };
            auto receiver = facility("LINE2");
            kernel::testing::injectFault({.action = action, .atCall = atCall, .pathPart = "LUMARIS/FAX/IN"});
            submit(2);
            // The receiver goes on writing after the sender has counted the fax as sent, while it imports
            // it: only once it is through with the fax may a fault that has not come be taken as one that
            // never will.
            ASSERT_TRUE(eventually([&] { return dealtWith() || kernel::testing::faultHappened(); }));
            const bool happened = kernel::testing::faultHappened();
            kernel::testing::clearFault();
            if (happened && action == FaultAction::Die) {
                // The one that died may be a program that the receiver started for the import.
                receiver.kill();
                receiver = facility("LINE2");
            }
            ASSERT_TRUE(eventually([] { return FaxStore{}.pending().empty(); }));
            if (happened && action == FaultAction::DiskFull) {
                // What the full disk kept from the import waits for the next start.
                receiver.signal(SIGTERM);
                EXPECT_EQ(receiver.wait(), 0);
                receiver = facility("LINE2");
            }
            EXPECT_TRUE(eventually([&] { return arrivedWhole() && inbound().empty(); })) << inboundNames();
            // Twice only when the receiver died between keeping the fax and the sender hearing of it, or
            // between the import and its record; a full disk never brings it twice.
            const auto all = FaxStore{}.received();
            EXPECT_LE(std::count_if(all.begin() + static_cast<long>(before), all.end(),
                                    [](const faxfacility::ReceivedFax& fax) { return fax.pages == 2; }),
                      action == FaultAction::Die ? 2 : 1);
            receiver.signal(SIGTERM);
            EXPECT_EQ(receiver.wait(), 0);
            if (!happened)
                break;
        }
        sender.signal(SIGTERM);
        EXPECT_EQ(sender.wait(), 0);
    }

    /// Sends a fax of two pages, and kills the receiver at the first write of its import to a file of the
    /// path, once the sender has counted the fax as delivered. The sender serves on.
    Process faxUntilTheImportIsKilled(const std::string& importFile)
    {
        submit(2);
        kernel::testing::injectFault(
            {.action = kernel::testing::FaultAction::Die, .atCall = 1, .pathPart = importFile});
        auto sender = facility("LINE1");
        auto receiver = facility("LINE2");
        EXPECT_TRUE(eventually([] { return kernel::testing::faultHappened(); }));
        kernel::testing::clearFault();
        EXPECT_NE(receiver.wait(), 0);
        EXPECT_TRUE(eventually([] { return FaxStore{}.pending().empty(); }));
        EXPECT_EQ(FaxStore{}.sent().size(), 1U) << "the sender counts the fax as delivered";
        return sender;
    }

    /// The receiver's next start imports the fax of two pages, once, and then both lines end. The item that
    /// the fax became.
    ItemId importedByTheNextStart(Process& sender) const
    {
        auto receiver = facility("LINE2");
        EXPECT_TRUE(eventually([] { return inbound().empty(); })) << inboundNames();
        const auto received = FaxStore{}.received();
        EXPECT_EQ(received.size(), 1U);
        EXPECT_TRUE(!received.empty() && received[0].pages == 2);
        const std::vector<ItemId> items = pendingItems();
        EXPECT_EQ(items.size(), 1U);
        receiver.signal(SIGTERM);
        sender.signal(SIGTERM);
        EXPECT_EQ(receiver.wait(), 0);
        EXPECT_EQ(sender.wait(), 0);
        return items.empty() ? ItemId{} : items[0];
    }

    ItemId faxBasket;
};

TEST_F(Facility, APendingFaxBecomesAnItemOfTheFaxWorkbasket)
{
    const u16 id = submit(3);
    auto receiver = facility("LINE2");
    auto sender = facility("LINE1");
    ASSERT_TRUE(eventually([] { return FaxStore{}.received().size() == 1; }));
    ASSERT_TRUE(eventually([] { return FaxStore{}.sent().size() == 1; }));
    EXPECT_EQ(FaxStore{}.sent()[0].id, id);
    EXPECT_TRUE(FaxStore{}.pending().empty());
    const faxfacility::ReceivedFax received = FaxStore{}.received()[0];
    EXPECT_EQ(received.pages, 3);
    EXPECT_EQ(received.caller, "5551001");
    EXPECT_TRUE(eventually([] { return inbound().empty(); }));

    const std::vector<ItemId> items = pendingItems();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(received.item, items[0].text());
    EXPECT_EQ(workbasketOf(items[0]), faxBasket);
    const HOBJ object = parseNumber<HOBJ>(valueOf(items[0], oim::kAttrObject)).value_or(0);
    const Pages pages = readDocument(object);
    ASSERT_EQ(pages.size(), 3U);
    EXPECT_EQ(pages[1], samples::invoice(2).pages[0]) << "the pels that were sent";

    sender.signal(SIGTERM);
    receiver.signal(SIGTERM);
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_EQ(receiver.wait(), 0);
}

/// The verbs that one line gave the fax modem, in the trace's order: "verb:code", and "verb/step:code" for
/// the data verbs.
std::vector<std::string> verbsOf(std::string_view trace, std::string_view line)
{
    std::vector<std::string> verbs;
    std::istringstream in{kernel::readWholeFile(trace).valueOr("")};
    std::string name, verb, step, code;
    while (in >> name >> verb >> step >> code) {
        if (name == line)
            verbs.push_back(verb == "2500" || verb == "2800" ? verb + "/" + step + ":" + code
                                                             : verb + ":" + code);
    }
    return verbs;
}

TEST_F(Facility, TwoFacilitiesCarryAFaxByteForByte)
{
    constexpr const char* kTrace = "C:\\LUMARIS\\FAX\\TRACE.TXT";
    ASSERT_EQ(kernel::Profile::settings().writeText(faxmodem::kSettings, "TRACE", kTrace),
              kernel::Error::None);
    // A small page with a bar across it, padded to exactly one piece of the line.
    imaging::Raster bar = imaging::Raster::blank({400, 300, 1});
    for (u32 y = 100; y < 120; ++y)
        std::ranges::fill(bar.row(y), u8{0xFF});
    std::string exact = tiffOf({bar});
    ASSERT_LT(exact.size(), faxmodem::kLargestPiece);
    exact.resize(faxmodem::kLargestPiece, '\0');
    const std::string text = "Dear reader,\nthe last line";
    const std::string larger = tiffOf(samples::invoice(3).pages);
    ASSERT_GT(larger.size(), 2 * faxmodem::kLargestPiece);
    submit({{0, exact}, {4, text}, {0, larger}});
    // The import fails for now, so that what the lines delivered stays to be looked at.
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull,
                                  .atCall = 1,
                                  .lasting = true,
                                  .pathPart = "LUMARIS/FAX/IN/000001.TIF"});
    auto receiver = facility("LINE2");
    auto sender = facility("LINE1");
    ASSERT_TRUE(eventually([] { return FaxStore{}.sent().size() == 1; }));
    ASSERT_TRUE(eventually(
        [] { return kernel::pathExists(fax::joinPath(faxfacility::kInboundDirectory, "000001.IMP")); }));
    sender.signal(SIGTERM);
    receiver.signal(SIGTERM);
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_EQ(receiver.wait(), 0);
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();
    EXPECT_EQ(FaxStore{}.sent()[0].status, 0);

    const auto received = [](std::string_view name) {
        return kernel::readWholeFile(fax::joinPath(faxfacility::kInboundDirectory, name)).valueOr("");
    };
    EXPECT_THAT(inbound(), ::testing::UnorderedElementsAre("000001.FCB", "000001.RCV", "00000101.MMR",
                                                           "00000102.MMR", "00000103.MMR", "000001.IMP"))
        << "no entry is left";
    EXPECT_EQ(received("00000101.MMR"), exact);
    EXPECT_EQ(received("00000103.MMR"), larger);
    // The text comes as the page that holds it, its last line too.
    const std::vector<std::vector<u8>> textPage = faxmodem::textPages(text);
    ASSERT_EQ(textPage.size(), 1U);
    EXPECT_EQ(received("00000102.MMR"), asText(textPage[0]));
    EXPECT_NE(asText(textPage[0]), asText(faxmodem::textPages("Dear reader,\n")[0]));
    const std::string block = received("000001.FCB");
    ASSERT_EQ(block.size(), fax::kControlBlockSize);
    fax::FaxControlBlock stored{};
    std::copy(block.begin(), block.end(), stored.bytes);
    EXPECT_EQ(fax::wordAt(stored.bytes, fax::fcb::kDocumentCount), 3);
    EXPECT_EQ(fax::wordAt(stored.bytes, fax::fcb::kPrimary), 0);
    EXPECT_EQ(fax::textAt(stored.bytes, fax::fcb::kPeerStation), "5551001");

    // Each line's verbs for the fax, as the line library issues them: the sender's pieces of 4,032 bytes, one
    // for each line of text, and the receiver's documents each set up, received and ended.
    std::vector<std::string> sending{"200:0", "1000:0"};
    const size_t largerPieces = (larger.size() + faxmodem::kLargestPiece - 1) / faxmodem::kLargestPiece;
    for (const size_t pieces : {size_t{1}, size_t{2}, largerPieces}) {
        sending.insert(sending.end(), {"2600:0", "2800/16:0"});
        sending.insert(sending.end(), pieces, "2800/0:0");
        sending.insert(sending.end(), {"2800/1:0", "2200:0"});
    }
    sending.back() = "2100:0";
    sending.insert(sending.end(), {"1200:0", "100:0"});
    const std::vector<std::string> sent = verbsOf(kTrace, "LINE1");
    ASSERT_GE(sent.size(), sending.size());
    EXPECT_EQ(std::vector(sent.begin(), sent.begin() + static_cast<long>(sending.size())), sending);

    std::vector<std::string> receiving{"200:0", "1300:0"};
    for (int document = 1; document <= 3; ++document) {
        receiving.insert(receiving.end(), {"2400:0", "2500/16:0"});
        receiving.push_back("DATA");
        receiving.insert(receiving.end(), {"2500/1:0", "2700:0"});
    }
    receiving.insert(receiving.end(), {"1200:0", "100:0"});
    // However many data verbs a document took, each answered 0.
    std::vector<std::string> got;
    for (const std::string& verb : verbsOf(kTrace, "LINE2")) {
        if (verb.starts_with("2500/0:")) {
            EXPECT_EQ(verb, "2500/0:0");
            if (got.empty() || got.back() != "DATA")
                got.push_back("DATA");
            continue;
        }
        got.push_back(verb);
    }
    ASSERT_GE(got.size(), receiving.size());
    EXPECT_EQ(std::vector(got.begin(), got.begin() + static_cast<long>(receiving.size())), receiving);

    // The next start imports what the full disk kept back, and records the item that the fax became.
    receiver = facility("LINE2");
    EXPECT_TRUE(eventually([] { return FaxStore{}.received().size() == 1 && inbound().empty(); }));
    const std::vector<ItemId> items = pendingItems();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(FaxStore{}.received()[0].item, items[0].text());
    EXPECT_EQ(FaxStore{}.received()[0].pages, 3);
    const HOBJ object = parseNumber<HOBJ>(valueOf(items[0], oim::kAttrObject)).value_or(0);
    EXPECT_EQ(readDocument(object).size(), 3U);
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(), 0);
}

/// A walk over every write of a receive and its import, dealt out over a few tests that run side by side.
constexpr u32 kWalkParts = 6;

struct FaultWalk {
    kernel::testing::FaultAction action;
    u32 first;
};

class ReceiverFaults : public Facility, public testing::WithParamInterface<FaultWalk> {};

TEST_P(ReceiverFaults, LoseNoAcknowledgedFax)
{
    walkReceiverFaults(GetParam().action, GetParam().first, kWalkParts);
}

std::vector<FaultWalk> everyFaultWalk()
{
    std::vector<FaultWalk> walks;
    for (const auto action : {kernel::testing::FaultAction::Die, kernel::testing::FaultAction::DiskFull})
        for (u32 first = 1; first <= kWalkParts; ++first)
            walks.push_back({action, first});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(AtEveryWrite, ReceiverFaults, testing::ValuesIn(everyFaultWalk()),
                         [](const testing::TestParamInfo<FaultWalk>& info) {
                             return std::string{info.param.action == kernel::testing::FaultAction::Die
                                                    ? "Killed"
                                                    : "OutOfDisk"} +
                                    "FromWrite" + std::to_string(info.param.first);
                         });

TEST_F(Facility, AnImportKilledWhileItClearsTheInboundDirectoryIsFinishedByTheNextStart)
{
    // Whichever page's deletion the kill meets, and whatever order the directory lists the fax's files in
    // (it differs from name to name), the next start finds a fax that was dealt with, or one it can import.
    for (const std::string id : {"R10001", "R23456", "R31415", "R47777", "R58123"}) {
        for (const std::string page : {"01.MMR", "02.MMR"}) {
            SCOPED_TRACE(id + page);
            fax::FaxControlBlock block{};
            fax::setText(block.bytes, fax::fcb::kId, id);
            fax::setText(block.bytes, fax::fcb::kPeerStation, "5551001");
            ASSERT_EQ(fax::writeControlBlock(block, faxfacility::kInboundDirectory), fax::FileCode::Ok);
            for (u32 number = 1; number <= 2; ++number) {
                fax::FaxDocEntry entry{};
                fax::setText(entry.bytes, fax::entry::kNumber, fax::documentNumber(number));
                ASSERT_EQ(fax::writeDocEntry(entry, faxfacility::kInboundDirectory, id), fax::FileCode::Ok);
                const std::vector<u8> tiff =
                    samples::toTiff(samples::invoice(number).pages, Compression::Group4);
                ASSERT_EQ(kernel::writeWholeFile(fax::joinPath(faxfacility::kInboundDirectory,
                                                               id + fax::documentNumber(number) + ".MMR"),
                                                 asText(tiff)),
                          kernel::Error::None);
            }
            const size_t items = pendingItems().size();
            // The import reads its pages and only writes them when it deletes them.
            kernel::testing::injectFault(
                {.action = kernel::testing::FaultAction::Die, .atCall = 1, .pathPart = id + page});
            auto killed = Process::program("LMXFAX", {"LINE2"});
            // A start whose import failed (its list of pages stays), still runs, or went through without
            // meeting the kill serves on, and must not be waited for.
            if (!eventually([] { return kernel::testing::faultHappened(); })) {
                const std::string names = inboundNames();
                killed.kill();
                FAIL() << "the start's import never met the kill planned at the page's deletion; " << names
                       << "; items it made: " << pendingItems().size() - items;
            }
            EXPECT_NE(killed.wait(), 0);
            kernel::testing::clearFault();
            EXPECT_EQ(pendingItems().size(), items + 1);

            auto receiver = facility("LINE2");
            EXPECT_TRUE(eventually([] { return inbound().empty(); })) << inboundNames();
            EXPECT_EQ(pendingItems().size(), items + 1) << "the fax is imported once";
            receiver.signal(SIGTERM);
            EXPECT_EQ(receiver.wait(), 0);
        }
    }
}

TEST_F(Facility, AFaxThatNoExitImportsOutlivesAKillDuringItsImport)
{
    // Without a receive exit the receiver imports the fax itself, after the line has already cleared the
    // entries of its whole documents: the pages it took must still be known to the next start.
    ASSERT_EQ(kernel::writeWholeFile("C:\\LUMARIS\\FAX\\RECVOUTS.FIL", ""), kernel::Error::None);
    // The fax's pages joined for the import, the first file named so that the receiver writes.
    auto sender = faxUntilTheImportIsKilled(".TIF");
    importedByTheNextStart(sender);
}

TEST_F(Facility, AnAcknowledgedFaxOutlivesAPowerLossBeforeItsImport)
{
    // The receiver dies as its exit starts the import, and the power goes too: of the fax's files, only the
    // receipt's contents and the names were synced.
    auto sender = faxUntilTheImportIsKilled("LUMARIS/FAX/IN/000001.TIF");
    for (const std::string& name : inbound()) {
        if (!name.ends_with(".RCV")) {
            ASSERT_EQ(kernel::writeWholeFile(fax::joinPath(faxfacility::kInboundDirectory, name), ""),
                      kernel::Error::None);
        }
    }
    const ItemId item = importedByTheNextStart(sender);
    const auto received = FaxStore{}.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].caller, "5551001");
    EXPECT_NE(received[0].time, 0);
    const HOBJ object = parseNumber<HOBJ>(valueOf(item, oim::kAttrObject)).value_or(0);
    const Pages pages = readDocument(object);
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(pages[1], samples::invoice(2).pages[0]) << "the pels that were sent";
}

TEST_F(Facility, AReceiveThatFailsLeavesTheFaxThatAnotherLineIsReceivingAlone)
{
    // One facility receives on two lines and another sends on two. A fax of two pages to LINE2 is held
    // before its second page while the first try of a fax of three pages to LINE3 fails at its first page.
    const auto settings = kernel::Profile::settings();
    const std::pair<std::string_view, std::pair<std::string_view, std::string_view>> values[] = {
        {faxmodem::kSettings, {"LINE3", "5551003"}},
        {faxmodem::kSettings, {"LINE4", "5551004"}},
        {faxfacility::kFacilitySettings, {"LINE3", "RECEIVE"}},
        {faxfacility::kFacilitySettings, {"LINE4", "SEND"}},
    };
    for (const auto& [application, keyValue] : values)
        ASSERT_EQ(settings.writeText(application, keyValue.first, keyValue.second), kernel::Error::None);
    auto receiver = Process::program("LMXFAX", {"LINE2", "LINE3"});
    EXPECT_EQ(receiver.readLine(), "LMXFAX: serving LINE2 LINE3");
    auto sender = Process::program("LMXFAX", {"LINE1", "LINE4"});
    EXPECT_EQ(sender.readLine(), "LMXFAX: serving LINE1 LINE4");

    kernel::testing::injectFault({.action = kernel::testing::FaultAction::Hold,
                                  .atCall = 1,
                                  .pathPart = "LUMARIS/FAX/IN/00000102.MMR"});
    submit(2);
    ASSERT_TRUE(eventually([] { return kernel::testing::faultHappened(); }));
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::DiskFull,
                                  .atCall = 1,
                                  .pathPart = "LUMARIS/FAX/IN/00000201.MMR"});
    submit(3, "5551003");
    // The failed try is dealt with before its line takes the next one, which brings the fax whole.
    ASSERT_TRUE(eventually([] {
        const auto all = FaxStore{}.received();
        return std::any_of(all.begin(), all.end(),
                           [](const faxfacility::ReceivedFax& fax) { return fax.pages == 3; });
    }));
    EXPECT_TRUE(kernel::testing::faultHappened());
    kernel::testing::clearFault();

    const auto pagesReceived = [] {
        std::vector<u16> pages;
        for (const faxfacility::ReceivedFax& fax : FaxStore{}.received())
            pages.push_back(fax.pages);
        return pages;
    };
    EXPECT_TRUE(eventually([&] {
        const std::vector<u16> pages = pagesReceived();
        return FaxStore{}.pending().empty() && inbound().empty() &&
               std::accumulate(pages.begin(), pages.end(), 0) == 5;
    })) << inboundNames();
    EXPECT_THAT(pagesReceived(), ::testing::UnorderedElementsAre(0, 3, 2))
        << "the fax in progress is imported once, whole";
    EXPECT_EQ(pendingItems().size(), 2U);
    sender.signal(SIGTERM);
    receiver.signal(SIGTERM);
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_EQ(receiver.wait(), 0);
}

TEST_F(Facility, AFullDiskWritingTheControlBlockKeepsTheTimeOfWhatArrived)
{
    // The block is written again as the last document ends: a write that fails there must leave the one
    // written when the call began, with the time the whole documents are listed under. Every write of a
    // block is met in turn.
    auto sender = facility("LINE1");
    auto receiver = facility("LINE2");
    for (u32 atCall = 1;; ++atCall) {
        SCOPED_TRACE("disk full at the block's write " + std::to_string(atCall));
        const size_t before = FaxStore{}.received().size();
        kernel::testing::injectFault(
            {.action = kernel::testing::FaultAction::DiskFull, .atCall = atCall, .pathPart = ".FCB"});
        submit(2);
        ASSERT_TRUE(eventually([&] {
            const auto all = FaxStore{}.received();
            return FaxStore{}.pending().empty() && inbound().empty() &&
                   std::any_of(all.begin() + static_cast<long>(before), all.end(),
                               [](const faxfacility::ReceivedFax& fax) { return fax.pages == 2; });
        }));
        const bool happened = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        const auto all = FaxStore{}.received();
        for (auto fax = all.begin() + static_cast<long>(before); fax != all.end(); ++fax) {
            if (fax->pages == 0)
                continue;
            EXPECT_NE(fax->time, 0) << fax->pages << " pages";
        }
        if (!happened)
            break;
    }
    receiver.signal(SIGTERM);
    sender.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(), 0);
    EXPECT_EQ(sender.wait(), 0);
}

TEST_F(Facility, AFaxThatCannotGoOutIsTriedAgainAndThenStaysPendingWithItsStatus)
{
    ASSERT_EQ(kernel::Profile::settings().writeText(faxmodem::kSettings, "BUSY", "5551009"),
              kernel::Error::None);
    ASSERT_EQ(kernel::Profile::settings().writeText(faxfacility::kFacilitySettings, "RETRIES", "0 0"),
              kernel::Error::None);
    const u16 id = submit(1, "555 1009");
    auto sender = facility("LINE1");
    ASSERT_TRUE(eventually([] {
        const auto pending = FaxStore{}.pending();
        return pending.size() == 1 && pending[0].status != 0;
    }));
    const faxfacility::OutgoingFax given = FaxStore{}.pending()[0];
    EXPECT_EQ(given.id, id);
    EXPECT_EQ(given.tries, 3);
    EXPECT_EQ(given.status, toNumber(faxmodem::FxmCode::Busy));
    EXPECT_TRUE(FaxStore{}.sent().empty());
    sender.signal(SIGTERM);
    EXPECT_EQ(sender.wait(), 0);
}

// Whatever keeps a fax from going out, it is tried again, gives up with the status of its last try, and then
// shows in the sent table with that status; the lines still carry the next fax.
TEST_F(Facility, AFaxThatGaveUpShowsInTheSentTableWithTheStatusOfItsFailure)
{
    struct Failure {
        const char* what;
        std::pair<const char*, const char*> modemSetting;
        const char* dial;
        bool fileMissing;
        u16 status;
    };
    const Failure failures[] = {
        {"no answer", {"NOANSWER", "5551002"}, "5551002", false, toNumber(faxmodem::FxmCode::NoAnswer)},
        {"unknown number", {}, "5551999", false, toNumber(faxmodem::FxmCode::UnknownNumber)},
        {"the line drops during the fax",
         {"DROPAFTER", "1"},
         "5551002",
         false,
         toNumber(faxmodem::FxmCode::Dropped)},
        {"the modem refuses a page's data",
         {"REFUSE", "2800"},
         "5551002",
         false,
         toNumber(faxmodem::FxmCode::Refused)},
        {"a page's file is missing", {}, "5551002", true, fax::kLibraryFailure},
    };
    ASSERT_EQ(kernel::Profile::settings().writeText(faxfacility::kFacilitySettings, "RETRIES", "0 0"),
              kernel::Error::None);
    auto receiver = facility("LINE2");
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        const auto settings = kernel::Profile::settings();
        if (failure.modemSetting.first != nullptr) {
            ASSERT_EQ(settings.writeText(faxmodem::kSettings, failure.modemSetting.first,
                                         failure.modemSetting.second),
                      kernel::Error::None);
        }
        const u16 id = submit(2, failure.dial);
        if (failure.fileMissing) {
            ASSERT_EQ(kernel::deleteFile(fax::joinPath(faxfacility::kOutboundDirectory,
                                                       faxfacility::outboundId(id) + "02.TIF")),
                      kernel::Error::None);
        }
        const size_t received = FaxStore{}.received().size();
        auto sender = facility("LINE1");
        ASSERT_TRUE(eventually([id] {
            const auto shown = FaxStore{}.find(faxfacility::FaxList::Pending, id);
            return shown && shown->status != 0;
        })) <<
            [id] {
                const auto left = FaxStore{}.find(faxfacility::FaxList::Pending, id);
                return left ? "tries " + std::to_string(left->tries) : std::string{"not pending"};
            }();
        const faxfacility::OutgoingFax shown = *FaxStore{}.find(faxfacility::FaxList::Pending, id);
        EXPECT_EQ(shown.status, failure.status);
        EXPECT_EQ(shown.tries, 3);
        EXPECT_FALSE(FaxStore{}.find(faxfacility::FaxList::Sent, id)) << "it was never sent";
        sender.signal(SIGTERM);
        EXPECT_EQ(sender.wait(), 0);
        if (failure.modemSetting.first != nullptr) {
            ASSERT_EQ(settings.removeKey(faxmodem::kSettings, failure.modemSetting.first),
                      kernel::Error::None);
        }
        ASSERT_EQ(FaxStore{}.remove(faxfacility::FaxList::Pending, id), faxfacility::Change::Done);

        // Only whole pages of it were imported, and both lines carry the next fax.
        EXPECT_TRUE(eventually([] { return inbound().empty(); }));
        for (const faxfacility::ReceivedFax& fax : FaxStore{}.received())
            EXPECT_LT(fax.pages, 2);
        submit(1);
        sender = facility("LINE1");
        EXPECT_TRUE(eventually([received] {
            const auto all = FaxStore{}.received();
            return std::any_of(all.begin() + static_cast<long>(received), all.end(),
                               [](const faxfacility::ReceivedFax& fax) { return fax.pages == 1; });
        }));
        EXPECT_TRUE(eventually([] { return FaxStore{}.pending().empty(); }));
        sender.signal(SIGTERM);
        EXPECT_EQ(sender.wait(), 0);
    }
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(), 0);
}

// The operator resubmits a fax that gave up on a wrong number to the right one, as the queue manager does
// from the sent table, and the facility delivers it.
TEST_F(Facility, AFaxResubmittedToACorrectedNumberIsDelivered)
{
    ASSERT_EQ(kernel::Profile::settings().writeText(faxfacility::kFacilitySettings, "RETRIES", "0"),
              kernel::Error::None);
    const u16 id = submit(2, "5551999");
    auto receiver = facility("LINE2");
    auto sender = facility("LINE1");
    ASSERT_TRUE(eventually([id] {
        const auto shown = FaxStore{}.find(faxfacility::FaxList::Pending, id);
        return shown && shown->status != 0;
    }));
    EXPECT_EQ(FaxStore{}.find(faxfacility::FaxList::Pending, id)->status,
              toNumber(faxmodem::FxmCode::UnknownNumber));
    EXPECT_TRUE(FaxStore{}.received().empty());

    ASSERT_EQ(
        FaxStore{}.resubmit(faxfacility::FaxList::Pending, id, "5551002", kernel::epochMilliseconds() / 1000),
        faxfacility::Change::Done);
    ASSERT_TRUE(eventually([] { return FaxStore{}.received().size() == 1 && inbound().empty(); }));
    EXPECT_EQ(FaxStore{}.received()[0].pages, 2);
    EXPECT_TRUE(eventually([] { return FaxStore{}.pending().empty(); }));
    const auto delivered = FaxStore{}.find(faxfacility::FaxList::Sent, id);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->status, 0);
    EXPECT_EQ(delivered->dial, "5551002");
    const std::vector<ItemId> items = pendingItems();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(workbasketOf(items[0]), faxBasket);
    sender.signal(SIGTERM);
    receiver.signal(SIGTERM);
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_EQ(receiver.wait(), 0);
}

TEST_F(Facility, AnEntryLeftBeingSentIsDueAgain)
{
    FaxStore store;
    const u16 first = store.submit("A", "1", 1, 10);
    const u16 second = store.submit("B", "2", 1, 20);
    EXPECT_NE(first, second);
    EXPECT_NE(first, 0);
    ASSERT_EQ(store.takeDue(30)->id, first);
    ASSERT_EQ(store.takeDue(30)->id, second);
    EXPECT_FALSE(store.takeDue(30)) << "both are being sent";
    store.resumeInterrupted();
    EXPECT_EQ(store.takeDue(30)->id, first);
}

/// The exit code of a process that ended of itself soon after a SIGTERM; one that does not is killed, so
/// that the test goes on.
std::optional<int> endOnTerm(Process& process, const std::function<void()>& afterSignal = {})
{
    process.signal(SIGTERM);
    if (afterSignal)
        afterSignal();
    auto ended = std::async(std::launch::async, [&process] { return process.wait(); });
    if (eventually([&ended] { return ended.wait_for(std::chrono::seconds{0}) == std::future_status::ready; }))
        return ended.get();
    process.kill();
    return std::nullopt;
}

TEST_F(Facility, EndsOnTheKillSignalWhateverItIsDoing)
{
    {
        SCOPED_TRACE("right after its start");
        auto both = Process::program("LMXFAX");
        // Before it serves, the signal ends it as any program; it need not say that it ended well.
        EXPECT_THAT(endOnTerm(both), testing::Optional(testing::AnyOf(0, 128 + SIGTERM)));
    }
    {
        SCOPED_TRACE("idle on both lines");
        auto both = Process::program("LMXFAX");
        ASSERT_EQ(both.readLine(), "LMXFAX: serving LINE1 LINE2");
        EXPECT_EQ(endOnTerm(both), 0);
    }
    {
        SCOPED_TRACE("in a call between its own lines");
        // Paced, so that the call still runs when the signal comes.
        ASSERT_EQ(kernel::Profile::settings().writeText(faxmodem::kSettings, "PACEMS", "100"),
                  kernel::Error::None);
        const u16 id = submit(3);
        auto both = Process::program("LMXFAX");
        ASSERT_EQ(both.readLine(), "LMXFAX: serving LINE1 LINE2");
        ASSERT_TRUE(eventually([] { return !inbound().empty(); })) << "no page arrived";
        ASSERT_TRUE(FaxStore{}.sent().empty()) << "the call ended before the signal";
        EXPECT_EQ(endOnTerm(both), 0);
        // The call is finished before the lines end, and what arrived is imported.
        ASSERT_EQ(FaxStore{}.sent().size(), 1U);
        EXPECT_EQ(FaxStore{}.sent()[0].id, id);
        EXPECT_EQ(FaxStore{}.received().size(), 1U);
    }
    {
        SCOPED_TRACE("in the import of a received fax");
        ASSERT_EQ(kernel::Profile::settings().writeText(faxmodem::kSettings, "PACEMS", "0"),
                  kernel::Error::None);
        submit(1);
        // The import joins the pages of the second fax into one file first.
        kernel::testing::injectFault(
            {.action = kernel::testing::FaultAction::Hold, .pathPart = "LUMARIS/FAX/IN/000002.TIF"});
        auto both = Process::program("LMXFAX");
        ASSERT_EQ(both.readLine(), "LMXFAX: serving LINE1 LINE2");
        ASSERT_TRUE(eventually([] { return kernel::testing::faultHappened(); })) << "no import was held";
        EXPECT_EQ(endOnTerm(both, [] { kernel::testing::clearFault(); }), 0);
        EXPECT_EQ(FaxStore{}.received().size(), 2U);
    }
}

TEST(FaxPages, JoinAsTheyAreAndRefuseWhatIsNoTiff)
{
    const std::vector<u8> first = samples::toTiff(samples::invoice(1).pages, Compression::Group4);
    const std::vector<u8> second = samples::toTiff(samples::letter(2).pages, Compression::Group4);
    const std::vector<u8> joined = faxfacility::joinPages({first, second});
    EXPECT_FALSE(joined.empty());
    EXPECT_TRUE(faxfacility::joinPages({first, {'I', 'I', '*', 0, 9}}).empty());
}

} // namespace
} // namespace lumaris::test
