// LM2IMPRT, run as a program against a furnished office.
#include "outside/imaging/samples/samples.h"
#include "outside/item-manager/criteria.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "platform/kernel/text.h"
#include "store/definitions.h"
#include "tests/support/documents.h"
#include "tests/support/isolation.h"
#include "tests/support/office_machine.h"
#include "tests/support/store_machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::HasSubstr;

// SetUp names this directory in LM2IMP-VOLPATH, and copies() counts what lies in it. The trailing
// backslash lets a file name be appended as it stands, as the test of the removed copy does.
constexpr const char* kCopies = "C:\\OMS_DATA\\";

// Each test runs LM2IMPRT as a separate program and then looks for its traces in three places: the
// items through documents(), the objects through storedObjects() and the copied files through
// copies(). A failed import must leave all three as they were, and a good one adds one document
// and one copy.
class Import : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories(kCopies), kernel::Error::None);
        ASSERT_EQ(kernel::setMachineVariable("LM2IMP-VOLPATH", kCopies), kernel::Error::None);
        // One page of text, encoded in memory. It is handed on with an explicit length, because a
        // TIFF file contains zero bytes and a plain C string would end at the first of them.
        const std::vector<u8> tiff = samples::toTiff(std::vector{samples::pageOfText(1)});
        writeHostFile("scan.tif", {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
        writeHostFile("letter.txt", "A letter\n");
    }

    // Puts a file under the scratch directory, where the programs find it by its bare name. A
    // failed assertion returns from this helper only, not from the test that called it.
    static void writeHostFile(const std::string& name, std::string_view contents)
    {
        ASSERT_EQ(kernel::writeWholeFile(kernel::pathFromHost(scratchDirectory() + "/" + name), contents),
                  kernel::Error::None);
    }

    // The error output is captured too. So the failure messages can be searched for in the
    // outcome's output, and a successful import can be shown to print the item's id and nothing
    // more.
    static Outcome import(const kernel::Arguments& arguments)
    {
        return run("LM2IMPRT", arguments, {.captureErrors = true});
    }

    /// The documents of the pending class and of the invoices.
    std::vector<ItemId> documents() const
    {
        // Both classes are needed: an import without -D lands in the pending class, one with
        // -DINVOICE among the invoices. The Documents filter keeps out the folders that the tests
        // make in the invoice class.
        oim::Criteria criteria;
        criteria.addClass(office.pendingClass);
        criteria.addClass(office.invoice);
        oim::Reply hits;
        const Code code =
            hits.call(OIMSEARCH, oim::Filter{oim::KindFilter::Documents}, oim::ClassId{0}, criteria.bytes(),
                      Bytes{}, oim::ListKind::Ids, kernel::SemaphoreHandle{}, oim::Match::Exact);
        // EXPECT_ and not ASSERT_, since a function that returns a value cannot hold a fatal
        // assertion.
        EXPECT_EQ(code, Code::Ok);
        return {hits.list<ItemId>().begin(), hits.list<ItemId>().end()};
    }

    // A directory that cannot be listed counts as empty.
    static size_t copies() { return kernel::listDirectory(kCopies).valueOr({}).size(); }
};

/// A fault for a database's statement that reads rows, known by a piece of its text.
kernel::testing::Fault failedQuery(std::string statement, u32 atCall = 1)
{
    // For a Query fault, pathPart is matched against the statement's text and not against a file
    // name. atCall picks which matching statement fails, counting from 1.
    return {.atCall = atCall, .site = kernel::testing::FaultSite::Query, .pathPart = std::move(statement)};
}

/// A fault for the n-th write of the copy that an import makes of its file.
kernel::testing::Fault failedCopyWrite(u32 atCall)
{
    // The copy is written under a name with .TMP in it. In the table below, failing write 1 ends
    // with code 22 and the directory's name, failing write 2 with code 24 and the .TMP name.
    return {.atCall = atCall, .pathPart = ".TMP"};
}

// Runs a table of command lines one after another against one office. Since each must leave
// nothing behind, every row starts from the state that the first one found, and a leftover shows
// up in the row that made it.
TEST_F(Import, EachFailureEndsWithItsMessageAndLeavesNothingBehind)
{
    const ItemId folder = makeFolder(office.invoice, {{office.number, "F1"}});
    // Two folders share the number F2, so -FANUMBER=F2 is ambiguous and ends with 29. F9 matches
    // no folder and ends with 28, while F1 names exactly one and lets the import go on to the
    // later steps.
    makeFolder(office.invoice, {{office.number, "F2"}});
    makeFolder(office.invoice, {{office.number, "F2"}});
    (void)folder;
    writeHostFile("empty.tif", "");
    LmsStatus status;
    // The group is defined but gets no volume. Two rows ask for it with -GEMPTY: the :ascii: one
    // ends with 14, the TIFF one with 15.
    ASSERT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{1}, "EMPTY"), Code::Ok);
    // The real name of the default volume, paired below with a path on drive H:, makes a request
    // in which the volume exists but the drive does not fit it. That ends with 16.
    const std::string volume = defaultVolume().szName;
    const std::string otherDrive = "-PH:\\";

    struct Case {
        kernel::Arguments arguments;
        int exitCode;
        // A piece of the output, not the whole. Codes 6 and 7 are shared by several rows, and
        // there only this text tells which step failed.
        std::string message;
        // Active for this row's run only; rows without it fail through their arguments or files
        // alone.
        std::optional<kernel::testing::Fault> fault = {};
    };
    const Case cases[] = {
        {{"scan.tif"}, 4, "No class"},
        {{"scan.tif", "TIFF", "extra"}, 3, "too many"},
        {{"scan.tif", "TIFF", "-Xyz"}, 5, "-Xyz"},
        {{"scan.tif", "TIFF"}, 9, "OimLogon", failedQuery("SELECT verifier FROM identities")},
        {{"scan.tif", "NOSUCH"}, 10, "NOSUCH"},
        {{"scan.tif", "TIFF", "-DNOSUCH"}, 11, "NOSUCH"},
        {{"scan.tif", "TIFF", "-Gnosuch"}, 12, "NOSUCH"},
        {{"scan.tif", "TIFF", "-VNOSUCH"}, 13, "NOSUCH"},
        {{"letter.txt", ":ascii:", "-GEMPTY"}, 14, "No volume"},
        {{"scan.tif", "TIFF", "-GEMPTY"}, 15, "EMPTY"},
        {{"scan.tif", "TIFF", "-V" + volume, otherDrive}, 16, volume},
        {{"scan.tif", "TIFF", "-VANY", "-N12345678"}, 17, "12345678"},
        {{"scan.tif", "TIFF", "-PC"}, 18, "C"},
        {{"scan.tif", "TIFF", "-PC:\\OMS_DATA", "-SOMS_DATA"}, 19, "OMS_DATA\\"},
        {{"scan.tif", "TIFF", "-DINVOICE", "-ANOSUCH=1"}, 20, "NOSUCH"},
        {{"scan.tif", "TIFF", "-WNOSUCH"}, 21, "NOSUCH"},
        {{"scan.tif", "TIFF"}, 22, kCopies, failedCopyWrite(1)},
        {{"missing.tif", "TIFF"}, 23, "missing.tif"},
        {{"scan.tif", "TIFF"}, 24, ".TMP", failedCopyWrite(2)},
        {{"scan.tif", "TIFF", "-FDNOSUCH"}, 26, "NOSUCH"},
        {{"scan.tif", "TIFF", "-FDINVOICE", "-FANOSUCH=1"}, 27, "NOSUCH"},
        {{"scan.tif", "TIFF", "-FDINVOICE", "-FANUMBER=F9"}, 28, "INVOICE"},
        {{"scan.tif", "TIFF", "-FDINVOICE", "-FANUMBER=F2"}, 29, "INVOICE"},
        {{"letter.txt", "TIFF"}, 6, "LmsCatalogClsObj"},
        {{"empty.tif", "TIFF"}, 6, "not begin like a little-endian TIFF file"},
        {{"letter.txt", "MODCA"}, 6, "not a MO:DCA document"},
        {{"scan.tif", "TIFF", "-DINVOICE", "-ANUMBER=much too long"}, 7, "OimCreateItem"},
        {{"letter.txt", ":ascii:", "-DINVOICE", "-ANUMBER=much too long"}, 7, "OimCreateItem"},
        // Once the item exists, a failure deletes it, and its object with it.
        // The workbasket is read once as it is looked up, and again as the item goes in.
        {{"scan.tif", "TIFF", "-DINVOICE", "-WADMIN*"},
         7,
         "OimAddWorkBasketItem",
         failedQuery("FROM workbaskets w JOIN items i ON i.item = w.number", 2)},
        {{"letter.txt", ":ascii:", "-DINVOICE", "-FDINVOICE", "-FANUMBER=F1"},
         7,
         "OimAddFolderItem",
         failedQuery("SELECT max(place) FROM folder_items")},
        {{"scan.tif", "TIFF", "-DINVOICE", "-FDINVOICE", "-FANUMBER=F1"},
         7,
         "OimAddFolderItem",
         failedQuery("SELECT max(place) FROM folder_items")},
    };
    // Counted after the folders and the group are made, so that whatever the preparation stored
    // belongs to the baseline.
    const size_t objects = storedObjects().size();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.exitCode);
        if (test.fault)
            kernel::testing::injectFault(*test.fault);
        const Outcome outcome = import(test.arguments);
        if (test.fault) {
            // A fault that was never reached would leave the row proving nothing, so its happening
            // is checked as well. It is cleared at once, or it could strike the next row's run.
            EXPECT_TRUE(kernel::testing::faultHappened()) << test.fault->pathPart;
            kernel::testing::clearFault();
        }
        EXPECT_EQ(outcome.exitCode, test.exitCode) << outcome.output;
        EXPECT_THAT(outcome.output, HasSubstr(test.message));
        EXPECT_TRUE(documents().empty()) << test.arguments[0];
        EXPECT_EQ(storedObjects().size(), objects) << outcome.output;
        EXPECT_EQ(copies(), 0U) << outcome.output;
        // The folder and the inbox are looked at separately from the items, because a failed
        // import could delete its item and still leave an entry in one of them.
        EXPECT_TRUE(contentsOf(folder).empty());
        EXPECT_TRUE(contentsOf(office.inbox).empty());
    }
    EXPECT_EQ(import({}).exitCode, 255);
    EXPECT_THAT(import({"?"}).output, HasSubstr("Usage: LM2IMPRT"));
}

TEST_F(Import, ADocumentGoesIntoItsWorkbasketAndItsFolderWithTheLastValueGiven)
{
    const ItemId folder = makeFolder(office.invoice, {{office.number, "F1"}});
    // Names are given in mixed case and with a trailing * to show that both are accepted. NUMBER
    // comes twice, as "first" and then as 4711, and the later value must win.
    const Outcome outcome = import({"scan.tif", "tiff", "-dinvoice", "-ANUMBER=first", "-Anumber=4711",
                                    "-ADUE=12/31/2026", "-WADMIN*", "-FDINV*", "-FANUMBER=F1"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::vector<ItemId> imported = documents();
    ASSERT_EQ(imported.size(), 1U);
    EXPECT_EQ(outcome.output, imported[0].text() + "\n") << "the new item's id, and nothing else";
    EXPECT_EQ(valueOf(imported[0], office.number), "4711");
    EXPECT_EQ(valueOf(imported[0], office.due), "12/31/2026");
    EXPECT_EQ(workbasketOf(imported[0]), office.inbox);
    EXPECT_EQ(contentsOf(folder), imported);
    EXPECT_EQ(copies(), 1U);

    // Without -D the item goes to the pending class. The literal is split before its last letter
    // because a hex escape takes in every hex digit that follows: \x9F and e written together
    // would be read as one escape.
    ASSERT_EQ(import({"letter.txt", ":ASCII:",
                      "-AORIGIN=Gr\xC3\xBC\xC3\x9F"
                      "e"})
                  .exitCode,
              0);
    // Two documents exist by now, and the newer one is expected at the end of the list. The class
    // check that follows would expose a mix-up, as the first one is an invoice.
    const ItemId letter = documents().back();
    EXPECT_EQ(infoOf(letter).usClass, office.pendingClass);
    // The argument is UTF-8, but the value is kept in the machine's code page, so the expected
    // text is converted before comparing.
    EXPECT_EQ(valueOf(letter, office.origin), kernel::CodePage::current().fromHostText("Gr\xC3\xBC\xC3\x9F"
                                                                                       "e"));
}

TEST_F(Import, AScannersFileImportsAfterTheImageConversion)
{
    const std::vector<u8> tiff = samples::toTiff(samples::invoice(7, 2).pages, Compression::Group4);
    writeHostFile("g4.tif", {reinterpret_cast<const char*>(tiff.data()), tiff.size()});
    EXPECT_EQ(import({"g4.tif", "MODCA"}).exitCode, 6) << "it is no MO:DCA document yet";

    // A target format that is refused must give an error that names the accepted one, and must not
    // leave an output file begun.
    const Outcome refused =
        run("lumaris", {"run", "CONVIMG", "g4.tif", "out.pdf", "PDF"}, {.captureErrors = true});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_THAT(refused.output, HasSubstr("MO:DCA-P"));
    EXPECT_FALSE(kernel::pathExists(kernel::pathFromHost(scratchDirectory() + "/out.pdf")));

    const Outcome converted =
        run("lumaris", {"run", "CONVIMG", "g4.tif", "out.mod", "MO:DCA-P", "OFF"}, {.captureErrors = true});
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    const Outcome imported = import({"out.mod", "MODCA", "-DINVOICE", "-ANUMBER=7"});
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    // The item carries its object's number as text. Text that is no number becomes 0, and reading
    // the document then has to show the two pages all the same.
    const HOBJ object = parseNumber<HOBJ>(valueOf(documents().front(), oim::kAttrObject)).value_or(0);
    EXPECT_EQ(readDocument(object).size(), 2U);

    imaging::Raster grey = imaging::Raster::blank({64, 48, 8});
    // The cast wraps at 256, so pel 255 is 255 and pel 256 is 0 again. Every grey level occurs,
    // and one that is lost or shifted on the way shows up in the comparison of whole pages.
    for (size_t at = 0; at < grey.pels.size(); ++at)
        grey.pels[at] = static_cast<u8>(at);
    const std::vector<u8> greyTiff = samples::toTiff(std::vector{grey}, Compression::None);
    writeHostFile("grey.tif", {reinterpret_cast<const char*>(greyTiff.data()), greyTiff.size()});
    ASSERT_EQ(run("lumaris", {"run", "CONVIMG", "grey.tif", "grey.mod", "MO:DCA-P"}).exitCode, 0);
    // Both MO:DCA classes keep grey pages, and the viewer shows them from either.
    for (const char* contentClass : {"MODCA2", "MODCA"}) {
        const Outcome greyImported = import({"grey.mod", contentClass, "-DINVOICE", "-ANUMBER=8"});
        ASSERT_EQ(greyImported.exitCode, 0) << contentClass << ": " << greyImported.output;
        const HOBJ greyObject = parseNumber<HOBJ>(valueOf(documents().back(), oim::kAttrObject)).value_or(0);
        EXPECT_EQ(readDocument(greyObject), Pages{grey}) << contentClass;
    }
}

TEST_F(Import, SixteenImportsAtOnceAllSucceed)
{
    std::vector<Process> imports;
    // All sixteen are started before the first is waited for. Waiting inside this loop would run
    // them one after another and test no contention.
    for (int at = 0; at < 16; ++at)
        imports.push_back(Process::program(
            "LM2IMPRT", {"scan.tif", "TIFF", "-DINVOICE", "-ANUMBER=" + std::to_string(at)}));
    for (Process& running : imports)
        EXPECT_EQ(running.wait(), 0);
    EXPECT_EQ(documents().size(), 16U);
    // Sixteen files mean that no import took another's name for its copy.
    EXPECT_EQ(copies(), 16U);
}

TEST_F(Import, ACopyRemovedByHandWhileItsObjectStaysCataloguedCostsOnlyItsOwnNumber)
{
    ASSERT_EQ(import({"scan.tif", "TIFF", "-DINVOICE", "-ANUMBER=1"}).exitCode, 0);
    const auto first = kernel::listDirectory(kCopies).valueOr({});
    // With exactly one copy there, first.front() is surely the file of the import just made, and
    // deleting it leaves its object in the catalog without a file.
    ASSERT_EQ(first.size(), 1U);
    ASSERT_EQ(kernel::deleteFile(std::string{kCopies} + first.front()), kernel::Error::None);

    for (const char* number : {"2", "3"}) {
        const Outcome outcome = import({"scan.tif", "TIFF", "-DINVOICE", "-ANUMBER=" + std::string{number}});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const HOBJ object = parseNumber<HOBJ>(valueOf(documents().back(), oim::kAttrObject)).value_or(0);
        // Reading the page back shows that each new object leads to a copy of its own and not to
        // the missing one.
        EXPECT_EQ(readDocument(object), Pages{samples::pageOfText(1)}) << number;
    }
    const auto left = kernel::listDirectory(kCopies).valueOr({});
    EXPECT_EQ(left.size(), 2U) << "the refused number is given back empty";
    // Three imports less the deleted file leave two copies. Neither may bear the deleted name, and
    // case is ignored so that the name is recognised however it is spelled.
    for (const std::string& name : left)
        EXPECT_FALSE(equalsIgnoringCase(name, first.front())) << name;
}

} // namespace
} // namespace lumaris::test
