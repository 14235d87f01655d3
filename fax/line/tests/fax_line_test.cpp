// The line library between two processes, over the fax modem's lines: LINE1 of the test sends, LINE2 of a
// helper receives.
#include "fax/line/call_status.h"
#include "fax/line/fax_files.h"
#include "fax/line/fax_line.h"
#include "fax/line/ids.h"
#include "fax/line/receipt.h"
#include "fax/line/user_exits.h"
#include "outside/fax-modem/fax_modem.h"
#include "outside/fax-modem/text_pages.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/thread.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"

#include <csignal>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <poll.h>
#include <unistd.h>

namespace lumaris::fax {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs whole faxes between two processes: the test dials, sends and hangs up, while a helper
// process waits in PROCESSINBOUND and reports its outcome as one line of text. Both sides share
// the directories under C:\FAX, the modem's settings and its trace, so a fax is judged by the
// sender's status words, the receiver's report, the files left behind and the verbs traced. A
// receiver has to say "ready" before the test dials, and its report is read before the inbound
// files are looked at. Faults are injected from the test but also strike in the helpers. The tests
// of ids and exit lists call the library directly, without a call on the lines.
constexpr const char* kWakeName = "\\SEM\\FAXTEST\\WAKE";
constexpr const char* kIdSemaphoreName = "\\SEM\\FAXTEST\\ID";
constexpr const char* kExits = "C:\\FAX";
constexpr const char* kInbound = "C:\\FAX\\IN";
constexpr const char* kOutbound = "C:\\FAX\\OUT";
constexpr const char* kTrace = "C:\\FAX\\TRACE.TXT";
constexpr const char* kExitLog = "C:\\FAX\\EXITS.LOG";

struct Document {
    u16 type = 0;
    std::string bytes;
};

// The bytes follow from size and seed alone, so a test can rebuild what another process sent
// instead of passing it along. With seed 1, byte 0 is 17 >> 3 = 2 and byte 1 is 148 >> 3 = 18.
std::string bytesOf(size_t size, u32 seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17) >> 3);
    return bytes;
}

// A file that is missing or cannot be read gives the same empty text as an empty file. Where the
// difference matters, the tests ask pathExists as well.
std::string fileText(std::string_view path)
{
    return kernel::readWholeFile(path).valueOr("");
}

// Sorted, since ElementsAre compares in order, and returned as a copy, so a loop over it may
// delete the files it names. A directory that cannot be listed gives an empty list.
std::vector<std::string> names(std::string_view directory)
{
    auto listed = kernel::listDirectory(directory);
    std::vector<std::string> all = listed ? *listed : std::vector<std::string>{};
    std::sort(all.begin(), all.end());
    return all;
}

/// The control block of an outbound fax, with its documents' files and entries written.
FaxControlBlock outboundFax(std::string_view id, const std::vector<Document>& documents,
                            std::string_view dial = "5551002")
{
    FaxControlBlock block{};
    setText(block.bytes, fcb::kId, id);
    // The default number is the one that SetUp gives to LINE2, so a fax goes to the receiving
    // helper unless a test dials something else.
    setText(block.bytes, fcb::kDialString, dial);
    setText(block.bytes, fcb::kOwnStation, "SENDER");
    setText(block.bytes, fcb::kFirstDocument, "01");
    setText(block.bytes, fcb::kFileDirectory, kOutbound);
    setWord(block.bytes, fcb::kDocumentCount, static_cast<u16>(documents.size()));
    for (size_t i = 0; i < documents.size(); ++i) {
        FaxDocEntry entry{};
        // For id OUT001 and i = 0 this is OUT00101.TIF. Tests that delete a document or aim a
        // fault at one spell out names built this way.
        const std::string file = std::string{id} + documentNumber(static_cast<u32>(i + 1)) + ".TIF";
        setText(entry.bytes, entry::kNumber, documentNumber(static_cast<u32>(i + 1)));
        // The last entry names a successor too: of two documents, entry 02 points to 03, for which
        // nothing is written here. The number of documents stands only in the block's count.
        setText(entry.bytes, entry::kNext, documentNumber(static_cast<u32>(i + 2)));
        setWord(entry.bytes, entry::kType, documents[i].type);
        setWord(entry.bytes, entry::kEncoding, 2);
        setWord(entry.bytes, entry::kWords[0], 1728);
        setText(entry.bytes, entry::kFileName, file);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(writeDocEntry(entry, kOutbound, id), FileCode::Ok);
        EXPECT_EQ(kernel::writeWholeFile(joinPath(kOutbound, file), documents[i].bytes), kernel::Error::None);
    }
    return block;
}

struct Sent {
    u16 dial = 0;
    u16 send = 0;
    u16 hangUp = 0;
    FaxControlBlock block{};

    u16 primary() const { return wordAt(block.bytes, fcb::kPrimary); }
    u16 secondary1() const { return wordAt(block.bytes, fcb::kSecondary1); }
};

/// As the facility sends: a fax counts as sent only when all three answer 0 and no status is recorded.
Sent sendFax(FaxControlBlock block, const char* lineName = "LINE1")
{
    // The block comes in by value, so the caller's own block stays as it was, and what the calls
    // record is found only in the returned copy.
    Sent sent;
    u16 state = 0;
    FaxLineSegment* line = nullptr;
    sent.dial = DIAL_PHONE(0, &state, &block, &line, 1, lineName);
    // There is no early return after a failed dial: the send gets the dial's code and the line,
    // and the hang-up follows in every case. A busy number thus gives three zeros and a primary
    // status that is not 0.
    sent.send = SEND_ONE_DOCUMENT(sent.dial, &state, &block, line, kExits);
    sent.hangUp = HANG_UP_PHONE(&state, &block, line);
    // Copied after the hang-up, which also gets the block's address, so that primary() shows the
    // status as the whole call left it.
    sent.block = block;
    return sent;
}

/// What the receiving helper reports when its PROCESSINBOUND has returned.
struct Inbound {
    u16 code = 0;
    u16 primary = 0;
    u16 secondary1 = 0;
    u16 count = 0;
    std::string id;
};

// Takes the first five words of the helper's report, as in "0 0 0 1 000001 SENDER"; the peer
// station at the end is left unread. An empty line leaves all the numbers 0 and the id empty.
Inbound parseInbound(const std::string& line)
{
    std::istringstream in{line};
    Inbound inbound;
    in >> inbound.code >> inbound.primary >> inbound.secondary1 >> inbound.count >> inbound.id;
    // The helper writes "-" for an empty id. Without it the extraction would skip the gap and take
    // the peer station as the id.
    if (inbound.id == "-")
        inbound.id.clear();
    return inbound;
}

/// Receives one fax on LINE2 into the inbound directory. An optional second argument is an id that the
/// control block holds already.
HELPER_PROCESS(receiveFax)
{
    kernel::attachToMachine();
    (void)FXM_INITIALIZE();
    // Starts set, because clearing it is what ends the wait in PROCESSINBOUND; the test opens it
    // by the same name to do that.
    auto wake = kernel::NamedSemaphore::createOrOpen(kWakeName, kernel::NamedSemaphore::Initially::Set);
    auto ids = kernel::NamedSemaphore::createOrOpen(kIdSemaphoreName);
    FaxControlBlock block{};
    setWord(block.bytes, fcb::kReceiveEncoding, 2);
    setText(block.bytes, fcb::kOwnStation, "RECEIVER");
    if (arguments.size() > 1)
        setText(block.bytes, fcb::kId, arguments[1]);
    // Tells the parent that the semaphores and the block are prepared, not that the line is
    // waiting already. A test that needs the wait itself looks for its verbs in the trace.
    test::tellParent("ready");
    const u16 code =
        PROCESSINBOUND(&block, kExits, kInbound, *wake, *ids, nullptr, 7, arguments.at(0).c_str());
    // Read after the call, which can replace the id that the block came with, or clear it when no
    // new one could be made.
    const std::string id = textAt(block.bytes, fcb::kId);
    // The order of the words is the one that parseInbound reads, so the two have to change
    // together.
    test::tellParent(std::to_string(code) + " " + std::to_string(wordAt(block.bytes, fcb::kPrimary)) + " " +
                     std::to_string(wordAt(block.bytes, fcb::kSecondary1)) + " " +
                     std::to_string(wordAt(block.bytes, fcb::kDocumentCount)) + " " +
                     (id.empty() ? "-" : id) + " " + textAt(block.bytes, fcb::kPeerStation));
    test::awaitParent();
    return 0;
}

/// Holds a call of LINE1 to LINE2 until it is killed.
HELPER_PROCESS(holdCall)
{
    kernel::attachToMachine();
    (void)FXM_INITIALIZE();
    FaxControlBlock block = outboundFax("HOLD01", {});
    u16 state = 0;
    FaxLineSegment* line = nullptr;
    const u16 dialled = DIAL_PHONE(0, &state, &block, &line, 1, "LINE1");
    // The tests wait for "0 2", a dial that answered 0 and the state it left, before they count on
    // the call being up.
    test::tellParent(std::to_string(dialled) + " " + std::to_string(state));
    // Held until the parent ends it. The thread sanitizer holds a signal back during a read, but not
    // during a poll, so the wait is a poll.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // poll answers -1 when a signal handler interrupts it, and the loop then waits again. Input,
    // or the far end of the pipe closing, ends the loop and with it the process, without a hang-up
    // of its own.
    while (::poll(&input, 1, -1) < 0) {
    }
    return 0;
}

/// Sends a fax of two documents on LINE1, as the test's own line does.
HELPER_PROCESS(sendTwoDocuments)
{
    kernel::attachToMachine();
    (void)FXM_INITIALIZE();
    // The test that starts this helper compares the first document with bytesOf(9'000, 5) and aims
    // its fault at OUT00502.TIF, so id, sizes and seeds are part of that test.
    const Sent sent = sendFax(outboundFax("OUT005", {{0, bytesOf(9'000, 5)}, {0, bytesOf(5'000, 6)}}));
    test::tellParent(std::to_string(sent.primary()));
    return 0;
}

// Gives each test two numbered lines, a trace file and the inbound and outbound directories. A
// fatal failure in SetUp keeps the test body from running.
class FaxLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto settings = kernel::Profile::settings();
        ASSERT_EQ(settings.writeText(faxmodem::kSettings, "LINE1", "5551001"), kernel::Error::None);
        ASSERT_EQ(settings.writeText(faxmodem::kSettings, "LINE2", "5551002"), kernel::Error::None);
        ASSERT_EQ(settings.writeText(faxmodem::kSettings, "TRACE", kTrace), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories(kInbound), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories(kOutbound), kernel::Error::None);
    }

    // A failed ASSERT here returns from this function only; the test is marked as failed but its
    // body goes on.
    static void setSwitch(std::string_view key, std::string_view value)
    {
        ASSERT_EQ(kernel::Profile::settings().writeText(faxmodem::kSettings, key, value),
                  kernel::Error::None);
    }

    // Returns only after the helper's "ready", so a fault injected afterwards is not used up by
    // the helper's start.
    static test::Process startReceiver(const kernel::Arguments& arguments = {"LINE2"})
    {
        auto receiver = test::Process::helper("receiveFax", arguments);
        EXPECT_EQ(receiver.readLine(), "ready");
        return receiver;
    }

    static std::string inbound(std::string_view name) { return fileText(joinPath(kInbound, name)); }

    /// Both lines are free after whatever happened to the fax before.
    static void expectTheLinesCarryTheNextFax()
    {
        // A single good fax proves both lines, since it needs LINE1 for the dial and LINE2 for the
        // answer. Faults and exit lists of the test before must be gone by now, or they would hit
        // this fax too.
        auto next = startReceiver();
        const Sent good = sendFax(outboundFax("OUT004", {{0, "next"}}));
        EXPECT_EQ(good.primary(), 0);
        const Inbound got = parseInbound(next.readLine());
        EXPECT_EQ(got.count, 1);
        EXPECT_EQ(inbound(got.id + "01.MMR"), "next");
    }

    /// The verbs of one line in the trace, with the step word of the data verbs.
    static std::vector<std::string> verbsOf(std::string_view line, bool withData)
    {
        // Each trace entry is four words: line, verb, step and code. "LINE1 2800 16 0" becomes
        // "2800/16:0", and "LINE1 1000 0 0" becomes "1000:0", since the step is shown for 2500 and
        // 2800 only. At the end of the file an entry without its fourth word is not counted, which
        // matters when the trace is read while a call is still running.
        std::vector<std::string> verbs;
        std::istringstream in{fileText(kTrace)};
        std::string name, verb, step, code;
        while (in >> name >> verb >> step >> code) {
            if (name != line)
                continue;
            const bool data = verb == "2500" || verb == "2800";
            // Step 0 occurs once for each piece of data, so leaving it out makes the result
            // independent of how the data was cut up.
            if (data && step == "0" && !withData)
                continue;
            verbs.push_back(data ? verb + "/" + step + ":" + code : verb + ":" + code);
        }
        return verbs;
    }
};

TEST_F(FaxLineTest, CarriesThreeDocumentsByteForByte)
{
    // A document of exactly one piece must go out as one piece, with no empty one after it: the
    // trace below has a single 2800/0 for it, against three for the 9'000 bytes.
    const std::string exact = bytesOf(faxmodem::kLargestPiece, 1);
    const std::string larger = bytesOf(9'000, 2);
    auto receiver = startReceiver();
    const Sent sent =
        sendFax(outboundFax("OUT001", {{0, exact}, {4, "Dear reader,\nthe last line"}, {0, larger}}));
    EXPECT_EQ(sent.dial, 0);
    EXPECT_EQ(sent.send, 0);
    EXPECT_EQ(sent.hangUp, 0);
    EXPECT_EQ(sent.primary(), 0);
    EXPECT_EQ(textAt(sent.block.bytes, fcb::kPeerStation), "RECEIVER");

    const Inbound got = parseInbound(receiver.readLine());
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.primary, 0);
    EXPECT_EQ(got.count, 3);
    EXPECT_EQ(got.id, "000001");
    EXPECT_EQ(inbound("00000101.MMR"), exact);
    EXPECT_EQ(inbound("00000103.MMR"), larger);
    EXPECT_EQ(inbound("00000102.MMR"), asText(faxmodem::textPages("Dear reader,\nthe last line")[0]))
        << "the text comes as the page that holds it";
    const std::string block = inbound("000001.FCB");
    // Fatal, because the memcpy below reads kControlBlockSize bytes whatever the length of the
    // string.
    ASSERT_EQ(block.size(), kControlBlockSize);
    FaxControlBlock stored{};
    std::memcpy(stored.bytes, block.data(), kControlBlockSize);
    EXPECT_EQ(wordAt(stored.bytes, fcb::kDocumentCount), 3);
    EXPECT_EQ(wordAt(stored.bytes, fcb::kPrimary), 0);
    EXPECT_EQ(textAt(stored.bytes, fcb::kPeerStation), "SENDER");
    // An ordinary receive leaves no .FCX entry behind. A restore from the receipt does write them,
    // as the next test lists.
    EXPECT_THAT(names(kInbound),
                ElementsAre("000001.FCB", "000001.RCV", "00000101.MMR", "00000102.MMR", "00000103.MMR"));

    const std::vector<std::string> document{"2600:0", "2800/16:0", "2800/1:0"};
    // Between documents comes 2200, and after the last one 2100, so three documents show 2200
    // twice and 2100 once.
    EXPECT_THAT(verbsOf("LINE1", true),
                ElementsAre("200:0", "1000:0", "2600:0", "2800/16:0", "2800/0:0", "2800/1:0", "2200:0",
                            "2600:0", "2800/16:0", "2800/0:0", "2800/0:0", "2800/1:0", "2200:0", "2600:0",
                            "2800/16:0", "2800/0:0", "2800/0:0", "2800/0:0", "2800/1:0", "2100:0", "1200:0",
                            "100:0"));
    // The receiving side repeats 2400, 2500/16, 2500/1 and 2700 for each document. Its step 0
    // entries are left out, so the check does not depend on the pieces in which the data arrives.
    EXPECT_THAT(verbsOf("LINE2", false),
                ElementsAre("200:0", "1300:0", "2400:0", "2500/16:0", "2500/1:0", "2700:0", "2400:0",
                            "2500/16:0", "2500/1:0", "2700:0", "2400:0", "2500/16:0", "2500/1:0", "2700:0",
                            "1200:0", "100:0"));
}

TEST_F(FaxLineTest, ASealedReceiptGivesBackWhatAPowerLossTookOfAnAcknowledgedFax)
{
    // Two full pieces and a rest of 5 bytes, so the restore has to put a page together from more
    // than one piece.
    const std::string first = bytesOf(2 * faxmodem::kLargestPiece + 5, 3);
    const std::string second = bytesOf(700, 4);
    auto receiver = startReceiver();
    ASSERT_EQ(sendFax(outboundFax("OUT001", {{0, first}, {0, second}})).primary(), 0);
    const Inbound got = parseInbound(receiver.readLine());
    ASSERT_EQ(got.count, 2);
    // Receipt and block are kept in memory, since each case below wipes the directory and builds
    // it again from these two.
    const std::string receipt = inbound("000001.RCV");
    const std::string block = inbound("000001.FCB");
    ASSERT_EQ(block.size(), kControlBlockSize);
    FaxControlBlock original{};
    std::memcpy(original.bytes, block.data(), kControlBlockSize);
    // With a start time of 0, the comparison at the end of the loop could not tell a restored time
    // from a lost one.
    ASSERT_NE(longAt(original.bytes, fcb::kStartTime), 0U);

    // Only the receipt and the names were synced: the pages, the entries and the block may come back empty.
    const auto loseUnsynced = [] {
        // Empties the files but keeps their names, since a block that is empty and a block that is
        // gone mean different things to the restore.
        for (const std::string& name : names(kInbound)) {
            if (!name.ends_with(".RCV")) {
                ASSERT_EQ(kernel::writeWholeFile(joinPath(kInbound, name), ""), kernel::Error::None);
            }
        }
    };
    const struct {
        const char* what;
        std::function<void()> damage;
        bool restored;
    } cases[] = {
        {"the unsynced files emptied", loseUnsynced, true},
        {"the receipt cut short",
         [&] {
             // The receipt lacks only its last byte, so both pages may still be in it in full;
             // nothing may be restored from it all the same.
             loseUnsynced();
             ASSERT_EQ(kernel::writeWholeFile(joinPath(kInbound, "000001.RCV"),
                                              receipt.substr(0, receipt.size() - 1)),
                       kernel::Error::None);
         },
         false},
        {"a byte of a page changed in the receipt",
         [&] {
             loseUnsynced();
             // One flipped bit leaves the length as it was, so only a check of the content can
             // turn this receipt down. It is then refused as a whole: not even the first page
             // comes back.
             std::string changed = receipt;
             changed[receipt.find(second.substr(0, 64)) + 10] ^= 1;
             ASSERT_EQ(kernel::writeWholeFile(joinPath(kInbound, "000001.RCV"), changed),
                       kernel::Error::None);
         },
         false},
        {"the block gone: the fax was dealt with",
         [&] {
             // The receipt is whole in this case, so the missing block alone has to hold the
             // restore back.
             loseUnsynced();
             ASSERT_EQ(kernel::deleteFile(joinPath(kInbound, "000001.FCB")), kernel::Error::None);
         },
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Also removes what the case before restored, so that each case starts with the receipt
        // and the block and no pages.
        for (const std::string& name : names(kInbound))
            ASSERT_EQ(kernel::deleteFile(joinPath(kInbound, name)), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile(joinPath(kInbound, "000001.RCV"), receipt), kernel::Error::None);
        ASSERT_EQ(kernel::writeWholeFile(joinPath(kInbound, "000001.FCB"), block), kernel::Error::None);
        row.damage();
        restoreFromReceipts(kInbound);
        if (!row.restored) {
            EXPECT_EQ(inbound("00000101.MMR"), "");
            // The empty text above would also fit a page file of no length, so the absence of the
            // entry is checked too.
            EXPECT_FALSE(kernel::pathExists(joinPath(kInbound, "00000101.FCX")));
            continue;
        }
        EXPECT_EQ(inbound("00000101.MMR"), first);
        EXPECT_EQ(inbound("00000102.MMR"), second);
        EXPECT_THAT(names(kInbound), ElementsAre("000001.FCB", "000001.RCV", "00000101.FCX", "00000101.MMR",
                                                 "00000102.FCX", "00000102.MMR"))
            << "the entries say which pages are whole";
        const std::string restored = inbound("000001.FCB");
        ASSERT_EQ(restored.size(), kControlBlockSize);
        FaxControlBlock stored{};
        std::memcpy(stored.bytes, restored.data(), kControlBlockSize);
        EXPECT_EQ(wordAt(stored.bytes, fcb::kDocumentCount), 2);
        EXPECT_EQ(textAt(stored.bytes, fcb::kPeerStation), "SENDER");
        EXPECT_EQ(longAt(stored.bytes, fcb::kStartTime), longAt(original.bytes, fcb::kStartTime));
    }
}

TEST_F(FaxLineTest, ARestoreBringsBackNoDocumentThatTheSenderWasNotToldOf)
{
    // A full disk at each write of the receive in turn. Whatever the receipt holds afterwards, a restore
    // brings back no page of a fax that the sender does not count as sent, since it will come again.
    const std::string first = bytesOf(5'000, 3);
    const std::string second = bytesOf(700, 4);
    // Each round lets the fault strike one write later. The loop ends with the first round in
    // which it did not strike, because then all the writes have had their turn; that last round is
    // checked like the others.
    for (u32 atCall = 1;; ++atCall) {
        SCOPED_TRACE("disk full at write " + std::to_string(atCall));
        for (const std::string& name : names(kInbound))
            (void)kernel::deleteFile(joinPath(kInbound, name));
        auto receiver = startReceiver();
        kernel::testing::injectFault(
            {.action = kernel::testing::FaultAction::DiskFull, .atCall = atCall, .pathPart = "FAX/IN"});
        const Sent sent = sendFax(outboundFax("OUT001", {{0, first}, {0, second}}));
        const Inbound got = parseInbound(receiver.readLine());
        // Asked before clearFault, so that the answer still belongs to this round's fault.
        const bool happened = kernel::testing::faultHappened();
        kernel::testing::clearFault();
        receiver.writeLine();
        restoreFromReceipts(kInbound);
        // The sender takes a fax as failed on a status or on the send's code, and the check then
        // looks for the second document, as a page and as an entry.
        if (sent.primary() != 0 || sent.send != 0) {
            EXPECT_FALSE(kernel::pathExists(joinPath(kInbound, got.id + "02.MMR")));
            EXPECT_FALSE(kernel::pathExists(joinPath(kInbound, got.id + "02.FCX")));
        }
        if (!happened)
            break;
    }
}

TEST_F(FaxLineTest, ARestoreKeepsTheBlockThatTheCallWroteAfterItsExits)
{
    // The exits' status goes into the block once the fax is kept: the block on the disk is newer than the
    // receipt's, and the status that the fax is listed with.
    ASSERT_EQ(kernel::writeWholeFile("C:\\FAX\\RECVOUTS.FIL", "NOSUCHMD RUN\n"), kernel::Error::None);
    auto receiver = startReceiver();
    ASSERT_EQ(sendFax(outboundFax("OUT001", {{0, bytesOf(700, 5)}})).primary(), 0);
    const Inbound got = parseInbound(receiver.readLine());
    receiver.writeLine();
    // Fatal, because without this status the comparison below would not show that the newer block
    // survived.
    ASSERT_EQ(got.primary, kExitFailure);
    const std::string block = inbound(got.id + ".FCB");
    restoreFromReceipts(kInbound);
    EXPECT_EQ(inbound(got.id + ".FCB"), block);
}

TEST_F(FaxLineTest, AnUnansweredCallIsNeverSent)
{
    setSwitch("BUSY", "5551007");
    setSwitch("NOANSWER", "5551008");
    // The first row dials with a hyphen and must still meet the BUSY number 5551007. The last two
    // dial a number that no line has and no number at all, and both count as unknown.
    const struct {
        const char* dial;
        faxmodem::FxmCode code;
    } cases[] = {
        {"555-1007", faxmodem::FxmCode::Busy},
        {"5551008", faxmodem::FxmCode::NoAnswer},
        {"999", faxmodem::FxmCode::UnknownNumber},
        {"", faxmodem::FxmCode::UnknownNumber},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.dial);
        const Sent sent = sendFax(outboundFax("OUT002", {{0, "x"}}, row.dial));
        // The facility sees three zeros, and the status alone tells it that nothing went.
        EXPECT_EQ(sent.dial + sent.send + sent.hangUp, 0);
        EXPECT_EQ(sent.primary(), toNumber(row.code));
        // The verb that failed stays recorded, although the hang-up comes after it.
        EXPECT_EQ(wordAt(sent.block.bytes, fcb::kLastVerb), 1000);
    }
    EXPECT_THAT(fileText("C:\\LUMARIS\\FAX\\FAX.LOG"), HasSubstr("Allocate\tDialing=>\t999"));

    // A line that is in a call answers busy.
    setSwitch("LINE3", "5551003");
    auto receiver = startReceiver();
    auto holder = test::Process::helper("holdCall");
    ASSERT_EQ(holder.readLine(), "0 2");
    const Sent busy = sendFax(outboundFax("OUT002", {{0, "x"}}), "LINE3");
    EXPECT_EQ(busy.primary(), toNumber(faxmodem::FxmCode::Busy));
    holder.kill();
}

TEST_F(FaxLineTest, AFailedFaxDeliversOnlyWholeDocumentsAndTheLinesCarryTheNext)
{
    const std::string first = bytesOf(9'000, 3);
    const std::string second = bytesOf(5'000, 4);
    const struct {
        const char* name;
        std::function<void(FaxControlBlock&)> prepare;
        // Only the missing file shows in the send's own code. The other failures answer 0 there,
        // so a caller that ignored the status would take them for sent.
        u16 sendCode;
        u16 whole; ///< documents that arrive whole
        bool receiverDies;
    } cases[] = {
        {"missing document file",
         [](FaxControlBlock&) { (void)kernel::deleteFile("C:\\FAX\\OUT\\OUT00302.TIF"); }, kCannotSend, 1,
         false},
        {"read fault in the second piece",
         [](FaxControlBlock&) {
             // The first document of 9'000 bytes goes out in three pieces, so a fault at the
             // second read breaks it in the middle and no document arrives whole.
             kernel::testing::injectFault(
                 {.atCall = 2, .site = kernel::testing::FaultSite::Read, .pathPart = "OUT00301.TIF"});
         },
         0, 0, false},
        {"receiver's disk full at its second write",
         [](FaxControlBlock&) {
             kernel::testing::injectFault(
                 {.action = kernel::testing::FaultAction::DiskFull, .atCall = 2, .pathPart = ".MMR"});
         },
         0, 0, false},
        {"receiver killed in its second write",
         [](FaxControlBlock&) {
             kernel::testing::injectFault(
                 {.action = kernel::testing::FaultAction::Die, .atCall = 2, .pathPart = ".MMR"});
         },
         0, 0, true},
        {"missing send exit module",
         [](FaxControlBlock&) {
             // The failing exit keeps even the first document from arriving, hence 0 whole
             // documents.
             ASSERT_EQ(kernel::writeWholeFile("C:\\FAX\\SENDINBS.FIL", "NOSUCHMD RUN\n"),
                       kernel::Error::None);
         },
         0, 0, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        for (const std::string& name : names(kInbound))
            (void)kernel::deleteFile(joinPath(kInbound, name));
        auto receiver = startReceiver();
        FaxControlBlock block = outboundFax("OUT003", {{0, first}, {0, second}});
        // Comes after outboundFax, which writes the files that a row may delete, and after the
        // receiver's start, so that the count of reads or writes begins with this fax.
        row.prepare(block);
        const Sent sent = sendFax(block);
        // The fault and the exit list go before the follow-up fax at the end of the loop, which
        // has to succeed.
        kernel::testing::clearFault();
        (void)kernel::deleteFile("C:\\FAX\\SENDINBS.FIL");
        EXPECT_EQ(sent.send, row.sendCode);
        EXPECT_NE(sent.primary(), 0) << "a fax with a failure must never count as sent";
        if (row.receiverDies) {
            // A killed receiver sends no report, so its exit status is checked instead of a line
            // being read: 128 + 9 = 137.
            EXPECT_EQ(receiver.wait(), 128 + SIGKILL);
        } else {
            const Inbound got = parseInbound(receiver.readLine());
            EXPECT_EQ(got.count, row.whole);
            EXPECT_EQ(inbound(got.id + "01.MMR").size(), row.whole >= 1 ? first.size() : 0);
            EXPECT_FALSE(kernel::pathExists(joinPath(kInbound, got.id + "02.MMR")));
            receiver.writeLine();
        }
        expectTheLinesCarryTheNextFax();
    }
}

// The sender killed while it reads its second document: the receiver keeps the first, whole, and drops the
// second, and both lines carry the next fax.
TEST_F(FaxLineTest, ASenderKilledInItsSecondDocumentLeavesTheFirstWhole)
{
    auto receiver = startReceiver();
    // Set before the sender starts, as the fault has to strike in that process when it reads its
    // second document.
    kernel::testing::injectFault({.action = kernel::testing::FaultAction::Die,
                                  .site = kernel::testing::FaultSite::Read,
                                  .pathPart = "OUT00502.TIF"});
    auto sender = test::Process::helper("sendTwoDocuments");
    EXPECT_EQ(sender.wait(), 128 + SIGKILL);
    kernel::testing::clearFault();
    const Inbound got = parseInbound(receiver.readLine());
    EXPECT_EQ(got.code, 0);
    // The receiver's own code is 0 although the call broke; only the status tells that the line
    // was dropped.
    EXPECT_EQ(got.primary, toNumber(faxmodem::FxmCode::Dropped));
    EXPECT_EQ(got.count, 1);
    EXPECT_EQ(inbound(got.id + "01.MMR"), bytesOf(9'000, 5));
    EXPECT_FALSE(kernel::pathExists(joinPath(kInbound, got.id + "02.MMR")));
    receiver.writeLine();
    expectTheLinesCarryTheNextFax();
}

// The value 10 is written B, so A is no digit, and 30 is the first value to use a second place: 1
// * 30 + 0 gives 000010.
TEST(FaxIds, AreSixDigitsOfBaseThirty)
{
    const std::pair<u32, const char*> cases[] = {
        {1, "000001"}, {10, "00000B"}, {29, "00000Z"}, {30, "000010"}, {kLargestIdValue, "ZZZZZZ"}};
    for (const auto& [value, id] : cases)
        EXPECT_EQ(idOfValue(value), id) << value;
}

TEST_F(FaxLineTest, TheCounterWrapsAndAFailedWriteLeavesTheSemaphoreFree)
{
    auto semaphore = kernel::NamedSemaphore::create(kIdSemaphoreName);
    ASSERT_TRUE(semaphore);
    const char largest[4] = {static_cast<char>(0xFF), static_cast<char>(0xC9), static_cast<char>(0x73),
                             static_cast<char>(0x2B)};
    // The length is given explicitly, because the value is four raw bytes with no terminator.
    ASSERT_EQ(kernel::Profile::user().write("QORN", "FcbId", {largest, 4}), kernel::Error::None);
    std::string id;
    EXPECT_EQ(makeId(*semaphore, id), FileCode::Ok);
    EXPECT_EQ(id, "000001");

    kernel::testing::injectFault({.pathPart = "user.ini"});
    EXPECT_EQ(makeId(*semaphore, id), FileCode::CounterNotWritten);
    kernel::testing::clearFault();
    // Not set means free here. A semaphore left set by the failed write would hold up the next
    // call of makeId.
    EXPECT_FALSE(semaphore->isSet());
    EXPECT_EQ(makeId(*semaphore, id), FileCode::Ok);
    // The failed attempt used up no number: 000001 is followed directly by 000002.
    EXPECT_EQ(id, "000002");
}

TEST_F(FaxLineTest, AFailedIdEndsTheCallWithoutFilesOrExits)
{
    // RECORD is an exit that works, so the missing log at the end proves that no exit was run, not
    // that one failed.
    ASSERT_EQ(kernel::writeWholeFile("C:\\FAX\\RECVOUTS.FIL", "FAXTEXIT RECORD\n"), kernel::Error::None);
    auto receiver = startReceiver({"LINE2", "OLD001"});
    kernel::testing::injectFault({.lasting = true, .pathPart = "user.ini"});
    const Sent sent = sendFax(outboundFax("OUT005", {{0, "x"}}));
    const Inbound got = parseInbound(receiver.readLine());
    kernel::testing::clearFault();
    EXPECT_EQ(got.code, toNumber(FileCode::CounterNotWritten));
    EXPECT_EQ(got.primary, kLibraryFailure);
    EXPECT_EQ(got.secondary1, toNumber(LineFault::NoId));
    EXPECT_EQ(got.id, "") << "the old id must not stand for this call";
    EXPECT_NE(sent.primary(), 0);
    EXPECT_THAT(names(kInbound), ElementsAre());
    EXPECT_FALSE(kernel::pathExists(kExitLog));
}

TEST_F(FaxLineTest, ASecondCallOnALineIsRefusedAndAWakeEndsTheWait)
{
    ASSERT_EQ(kernel::writeWholeFile("C:\\FAX\\RECVOUTS.FIL", "FAXTEXIT RECORD\n"), kernel::Error::None);
    auto receiver = startReceiver({"LINE2", "OLD002"});
    // The two verbs are 200 and 1300, after which the helper is in its wait. Trying the second
    // call earlier could find the line still free.
    ASSERT_TRUE(test::eventually([] { return verbsOf("LINE2", false).size() == 2; }));

    auto wake = kernel::NamedSemaphore::createOrOpen(kWakeName, kernel::NamedSemaphore::Initially::Set);
    auto ids = kernel::NamedSemaphore::createOrOpen(kIdSemaphoreName);
    FaxControlBlock block{};
    EXPECT_EQ(PROCESSINBOUND(&block, kExits, kInbound, *wake, *ids, nullptr, 0, "LINE2"), kLineInUse);

    ASSERT_EQ(wake->clear(), kernel::Error::None);
    const Inbound got = parseInbound(receiver.readLine());
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.primary, toNumber(faxmodem::FxmCode::Cancelled));
    EXPECT_EQ(got.id, "OLD002") << "a wait that answered nothing makes no id";
    EXPECT_FALSE(kernel::pathExists(kExitLog)) << "nor runs an exit";
    // The refused call left no verb in the trace; all four entries come from the helper's own wait
    // and its end.
    EXPECT_THAT(verbsOf("LINE2", false), ElementsAre("200:0", "1300:0", "1100:0", "100:0"));
}

TEST_F(FaxLineTest, TheOffHookWaitEndsOnALiftedHandsetAndOnAWake)
{
    auto wake =
        kernel::NamedSemaphore::create("\\SEM\\FAXTEST\\OFFHOOK", kernel::NamedSemaphore::Initially::Set);
    for (const bool lift : {true, false}) {
        SCOPED_TRACE(lift ? "lifted" : "woken");
        FaxControlBlock block{};
        // A value that the call is not expected to return, so a 0 at the end shows that the thread
        // stored its result.
        u16 result = 0xFFFF;
        auto waiter = kernel::Thread::start([&] { result = PROCESSOFFHOOK(&block, *wake, 0, "LINE1"); });
        // PROCESSOFFHOOK blocks its thread, so the trace has to show that the wait has begun. The
        // trace is deleted after each round, so a 1400 found here belongs to this one.
        ASSERT_TRUE(test::eventually([] {
            const auto verbs = verbsOf("LINE1", false);
            return !verbs.empty() && verbs.back() == "1400:0";
        }));
        if (lift)
            ASSERT_TRUE(test::eventually([] { return FxmLiftHandset(1) == 0; }));
        else
            ASSERT_EQ(wake->clear(), kernel::Error::None);
        // The thread writes to result and block by reference, so both are read only after the
        // join. The wake is set again afterwards for the next round.
        waiter->join();
        (void)wake->set();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(wordAt(block.bytes, fcb::kPrimary), lift ? 0 : toNumber(faxmodem::FxmCode::Cancelled));
        EXPECT_EQ(wordAt(block.bytes, fcb::kLastVerb), lift ? 100 : 1400)
            << "a success lets the transport's end show";
        (void)kernel::deleteFile(kTrace);
    }
}

TEST_F(FaxLineTest, ExitsRunPerDocumentAndClose)
{
    // The \x1A ends the list, so the RECORD after it must not run. It closes its own string
    // literal because the F and A that follow are hex digits and would be read as part of the
    // escape.
    ASSERT_EQ(kernel::writeWholeFile("C:\\FAX\\SENDINBS.FIL",
                                     "NOSUCHMD RUN\r\nFAXTEXIT RECORD\nFAXTEXIT STOPFIRST\n"
                                     "FAXTEXIT NOSUCHPROC\x1A"
                                     "FAXTEXIT RECORD\n"),
              kernel::Error::None);
    // An entry gets all its documents and its close before the next entry starts. STOPFIRST clears
    // the continue flag at 01, so it is spared 02 but still gets its close. A count of 0 leaves
    // only the closes.
    const struct {
        u16 count;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"RECORD 01", "RECORD 02", "RECORD close", "STOPFIRST 01", "STOPFIRST close"}},
        {0, {"RECORD close", "STOPFIRST close"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.count);
        (void)kernel::deleteFile(kExitLog);
        FaxControlBlock block = outboundFax("OUT006", {{0, "a"}, {0, "b"}});
        // Two documents exist on disk in both cases; the count alone decides how many the exits
        // see.
        setWord(block.bytes, fcb::kDocumentCount, row.count);
        runExitList(block, kSendExits, kExits);
        std::vector<std::string> calls;
        std::istringstream log{fileText(kExitLog)};
        for (std::string line; std::getline(log, line);)
            calls.push_back(line);
        EXPECT_EQ(calls, row.calls);
        // The last failing entry's status stands, and no address stays in the block.
        EXPECT_EQ(wordAt(block.bytes, fcb::kPrimary), kExitFailure);
        EXPECT_EQ(wordAt(block.bytes, fcb::kSecondary1), toNumber(LineFault::ExitProcedure));
        EXPECT_EQ(exitParameters(block), nullptr);
    }
}

TEST_F(FaxLineTest, AnExitWritesTheEntryBackIntoTheFileItCameFrom)
{
    ASSERT_EQ(kernel::writeWholeFile("C:\\FAX\\SENDINBS.FIL", "FAXTEXIT RECORD\n"), kernel::Error::None);
    FaxControlBlock block = outboundFax("OUT008", {{0, "a"}});
    // The entry of document 01 says it is 07: a damaged file, or one that an exit renumbered.
    FaxDocEntry entry{};
    ASSERT_EQ(readDocEntry(entry, "01", kOutbound, "OUT008"), FileCode::Ok);
    setText(entry.bytes, entry::kNumber, "07");
    // Takes the number of the file as an argument, while writeDocEntry is given only the entry and
    // would have to go by the 07 inside it.
    ASSERT_EQ(rewriteDocEntry(entry, "01", kOutbound, "OUT008"), FileCode::Ok);
    const std::string before = fileText("C:\\FAX\\OUT\\OUT00801.FCX");
    runExitList(block, kSendExits, kExits);
    EXPECT_EQ(fileText(kExitLog), "RECORD 07\nRECORD close\n");
    // No OUT00807.FCX has appeared: the entry went back to the file it was read from.
    EXPECT_THAT(names(kOutbound), ElementsAre("OUT00801.FCX", "OUT00801.TIF"));
    EXPECT_EQ(fileText("C:\\FAX\\OUT\\OUT00801.FCX"), before);
}

TEST_F(FaxLineTest, AnEntryNamingAnotherFileIsNotSent)
{
    auto receiver = startReceiver();
    FaxControlBlock block = outboundFax("OUT007", {{0, "secret"}});
    FaxDocEntry entry{};
    ASSERT_EQ(readDocEntry(entry, "01", kOutbound, "OUT007"), FileCode::Ok);
    // From C:\FAX\OUT this leads to C:\FAX\TRACE.TXT, which the modem writes during the call, so
    // the refusal comes from the name and not from a missing file.
    setText(entry.bytes, entry::kFileName, "..\\TRACE.TXT");
    ASSERT_EQ(writeDocEntry(entry, kOutbound, "OUT007"), FileCode::Ok);
    const Sent sent = sendFax(block);
    EXPECT_EQ(sent.send, kCannotSend);
    EXPECT_EQ(sent.primary(), kLibraryFailure);
    EXPECT_EQ(sent.secondary1(), toNumber(LineFault::ReadFailed));
    EXPECT_EQ(parseInbound(receiver.readLine()).count, 0);
}

TEST_F(FaxLineTest, ACallEndsWhenItsHolderIsKilled)
{
    // A process can handle SIGTERM but not SIGKILL, so the call must also end when its holder gets
    // no chance to hang up.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        auto receiver = startReceiver();
        auto holder = test::Process::helper("holdCall");
        EXPECT_EQ(holder.readLine(), "0 2");
        holder.signal(signal);
        // The receiver's wait for the first document ends as soon as the call is gone.
        const Inbound got = parseInbound(receiver.readLine());
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(got.primary, toNumber(faxmodem::FxmCode::Dropped));
        EXPECT_EQ(got.count, 0);
        receiver.writeLine();
        holder.wait();
    }
    EXPECT_THAT(fileText(kTrace), HasSubstr("LINE1 400 0 0"));
}

} // namespace
} // namespace lumaris::fax
