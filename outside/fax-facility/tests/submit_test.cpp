// LMXFSEND, run as a program: a stored document becomes a pending fax whose files are whole before any line
// can take it.
#include "access/content_class.h"
#include "fax/line/control_block.h"
#include "fax/line/fax_files.h"
#include "outside/fax-facility/fax_store.h"
#include "outside/imaging/raster/tiff_stream.h"
#include "outside/imaging/text_conversion.h"
#include "pages/page/page.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"
#include "platform/kernel/testing.h"
#include "tests/support/documents.h"
#include "tests/support/helper_process.h"
#include "tests/support/office_machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using faxfacility::FaxStore;
using kernel::testing::FaultAction;

class Submit : public OfficeMachine {
protected:
    void SetUp() override
    {
        OfficeMachine::SetUp();
        const oim::AttrId number = makeAttribute("Letter key");
        const oim::ClassId letters = makeClass("Letters", {number});
        Document document;
        ASSERT_EQ(document.create(kModcaClass), Code::Ok);
        for (u32 page = 1; page <= kPages; ++page)
            ASSERT_EQ(document.insert(samplePels(page, {400, 300, 1})), Code::Ok);
        ASSERT_EQ(document.close(), Code::Ok);
        makeDocumentFor(document.hObj, letters, {{number, "7"}});

        // A letter of two pages of text, the last line without a line end.
        ASSERT_EQ(kernel::writeWholeFile("C:\\NOTE.TXT", "Dear reader,\n\fthe last line"),
                  kernel::Error::None);
        LmsStatus status;
        ASSERT_EQ(
            callSync(LMSFILETOPTOCA, &status, "C:\\NOTE.TXT", 0, kDefaultStorageGroup, nullptr, nullptr),
            Code::Ok);
        makeDocumentFor(static_cast<HOBJ>(status.ulValue), letters, {{number, "8"}});

        // A white scan of three inches by two with a black square in its lower right corner, and a note
        // "Paid" of two inches by one laid over its upper left part.
        imaging::Raster scan = imaging::Raster::blank({600, 400, 1});
        for (u32 y = 300; y < 380; ++y)
            for (u32 x = 500; x < 580; ++x)
                scan.setPel(x, y, 1);
        const access::PageRecord annotated = makePage(scan, Compression::Group4);
        const IncludePosition position{144, 144};
        const SizePair box{2880, 1440};
        const PageFont font{.id = 1, .codePage = 850, .size = {480, pages::kUnitsPerInch}};
        const AnnotTextLine paid{"Paid", 4};
        pages::Name note{};
        ASSERT_EQ(PgCreateAnnotate(annotated->page, &position, &box, &font, 480, &paid, 1, 0, 0, note.data()),
                  0U);
        Document noted;
        ASSERT_EQ(noted.create(kModcaClass), Code::Ok);
        ASSERT_EQ(noted.put(annotated), Code::Ok);
        ASSERT_EQ(noted.close(), Code::Ok);
        makeDocumentFor(noted.hObj, letters, {{number, "9"}});
    }

    static Outcome send(const std::string& key = "7")
    {
        return run("LMXFSEND", {"Letters", "Letter key", key, "5551002", "Letters"}, {.captureErrors = true});
    }

    /// Submits the key's document and gives the id of the one fax that it became, which must have `pages`
    /// pages.
    static std::string submittedFax(const std::string& key, u16 pages);

    static std::vector<std::string> outbound()
    {
        return kernel::listDirectory(faxfacility::kOutboundDirectory).valueOr({});
    }

    /// Whether the fax's every document has its entry and a readable image.
    static bool whole(u16 id)
    {
        const std::string faxId = faxfacility::outboundId(id);
        for (u32 number = 1; number <= kPages; ++number) {
            fax::FaxDocEntry entry{};
            if (fax::readDocEntry(entry, fax::documentNumber(number), faxfacility::kOutboundDirectory,
                                  faxId) != fax::FileCode::Ok)
                return false;
            const auto image = kernel::readWholeFile(fax::joinPath(
                faxfacility::kOutboundDirectory, fax::textAt(entry.bytes, fax::entry::kFileName)));
            if (!image || image->size() < 8)
                return false;
        }
        return true;
    }

    static constexpr u32 kPages = 2;
};

/// A page of a fax, black where the TIFF is darker than mid grey; the top row first.
struct FaxPage {
    u32 width = 0;
    u32 height = 0;
    std::vector<bool> black;

    /// The black pels of the rows from `top` to `bottom`.
    size_t inkIn(u32 top, u32 bottom) const
    {
        return static_cast<size_t>(
            std::count(black.begin() + top * width, black.begin() + bottom * width, true));
    }
};

FaxPage faxPage(const std::string& file)
{
    const std::string bytes =
        kernel::readWholeFile(fax::joinPath(faxfacility::kOutboundDirectory, file)).valueOr("");
    imaging::TiffStream tiff{std::vector<u8>{bytes.begin(), bytes.end()}};
    FaxPage page;
    if (tiff.handle() == nullptr)
        return page;
    TIFFGetField(tiff.handle(), TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff.handle(), TIFFTAG_IMAGELENGTH, &page.height);
    std::vector<u32> pixels(size_t{page.width} * page.height);
    if (TIFFReadRGBAImageOriented(tiff.handle(), page.width, page.height, pixels.data(), ORIENTATION_TOPLEFT,
                                  0) != 1)
        return {};
    for (const u32 pixel : pixels)
        page.black.push_back(TIFFGetR(pixel) < 128);
    return page;
}

std::string Submit::submittedFax(const std::string& key, u16 pages)
{
    const Outcome sent = send(key);
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    const auto pending = FaxStore{}.pending();
    if (pending.size() != 1 || pending[0].pages != pages) {
        ADD_FAILURE() << "not one fax of " << pages << " pages";
        return "";
    }
    return faxfacility::outboundId(pending[0].id);
}

/// A page of that fax, with its entry.
FaxPage sentPage(const std::string& faxId, u32 number, fax::FaxDocEntry& entry)
{
    if (fax::readDocEntry(entry, fax::documentNumber(number), faxfacility::kOutboundDirectory, faxId) !=
        fax::FileCode::Ok)
        return {};
    return faxPage(fax::textAt(entry.bytes, fax::entry::kFileName));
}

TEST_F(Submit, AFaxEntersThePendingListWithTheFilesOfItsEveryPage)
{
    const Outcome sent = send();
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    const auto pending = FaxStore{}.pending();
    ASSERT_EQ(pending.size(), 1U);
    EXPECT_EQ(sent.output, std::to_string(pending[0].id) + "\n");
    EXPECT_EQ(pending[0].pages, kPages);
    EXPECT_EQ(pending[0].dial, "5551002");
    EXPECT_TRUE(whole(pending[0].id));
    EXPECT_EQ(errorLogText().find("LmsGetObjPage"), std::string::npos)
        << "reading the document to its end is no error";

    // The control block heads the chain of the entries.
    const std::string faxId = faxfacility::outboundId(pending[0].id);
    const std::string head =
        kernel::readWholeFile(fax::joinPath(faxfacility::kOutboundDirectory, faxId + ".FCB")).valueOr("");
    ASSERT_EQ(head.size(), fax::kControlBlockSize);
    fax::FaxControlBlock block{};
    std::copy(head.begin(), head.end(), block.bytes);
    EXPECT_EQ(fax::textAt(block.bytes, fax::fcb::kId), faxId);
    EXPECT_EQ(fax::textAt(block.bytes, fax::fcb::kDialString), "5551002");
    EXPECT_EQ(fax::wordAt(block.bytes, fax::fcb::kDocumentCount), kPages);
    EXPECT_EQ(fax::wordAt(block.bytes, fax::fcb::kPrimary), 0);
    EXPECT_EQ(fax::textAt(block.bytes, fax::fcb::kFileDirectory), faxfacility::kOutboundDirectory);
    std::string number = fax::textAt(block.bytes, fax::fcb::kFirstDocument);
    for (u32 page = 1; page <= kPages; ++page) {
        fax::FaxDocEntry entry{};
        ASSERT_EQ(fax::readDocEntry(entry, number, faxfacility::kOutboundDirectory, faxId),
                  fax::FileCode::Ok);
        EXPECT_EQ(fax::textAt(entry.bytes, fax::entry::kNumber), fax::documentNumber(page));
        number = fax::textAt(entry.bytes, fax::entry::kNext);
    }
}

// A page of text goes out as the viewer shows it: its lines in black at the top of a page of its size.
TEST_F(Submit, APageOfTextIsDrawnAsTheViewerDrawsIt)
{
    const std::string faxId = submittedFax("8", 2);
    for (u32 number = 1; number <= 2; ++number) {
        SCOPED_TRACE("page " + std::to_string(number));
        fax::FaxDocEntry entry{};
        const FaxPage page = sentPage(faxId, number, entry);
        ASSERT_FALSE(page.black.empty());
        EXPECT_EQ(fax::wordAt(entry.bytes, fax::entry::kWords[0]), page.width);
        EXPECT_EQ(fax::wordAt(entry.bytes, fax::entry::kWords[3]), page.height);
        // A letter page at 200 dpi.
        EXPECT_NEAR(page.width, 1700, 20);
        EXPECT_NEAR(page.height, 2200, 20);
        EXPECT_GT(page.inkIn(0, page.height / 4), 200U) << "the line is drawn";
        EXPECT_EQ(page.inkIn(page.height / 2, page.height), 0U) << "and nothing below it";
    }
}

// A note laid over a scan goes out with the scan, as the viewer shows the two.
TEST_F(Submit, ANoteOverAScanIsDrawnWithIt)
{
    fax::FaxDocEntry entry{};
    const FaxPage page = sentPage(submittedFax("9", 1), 1, entry);
    ASSERT_NEAR(page.width, 600, 4);
    ASSERT_NEAR(page.height, 400, 4);
    const auto inkIn = [&page](u32 left, u32 top, u32 right, u32 bottom) {
        size_t ink = 0;
        for (u32 y = top; y < bottom; ++y)
            for (u32 x = left; x < right; ++x)
                ink += page.black[size_t{y} * page.width + x] ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkIn(20, 20, 420, 220), 100U) << "the note's text is drawn";
    EXPECT_GT(inkIn(505, 305, 575, 375), 70U * 70U * 9 / 10) << "and the scan's square";
    EXPECT_EQ(inkIn(0, 240, 480, 400), 0U) << "and nothing below the note";
}

// Wherever the writing of the page files fails or dies, no line can take the fax meanwhile or afterwards, and
// no list shows it; a failure says so and leaves no file.
TEST_F(Submit, NoLineCanTakeAFaxWhosePageFilesAreNotWhole)
{
    for (const FaultAction action : {FaultAction::DiskFull, FaultAction::Die}) {
        for (u32 atCall = 1;; ++atCall) {
            SCOPED_TRACE(std::string{action == FaultAction::Die ? "killed" : "disk full"} + " at write " +
                         std::to_string(atCall));
            for (const std::string& name : outbound())
                ASSERT_EQ(kernel::deleteFile(fax::joinPath(faxfacility::kOutboundDirectory, name)),
                          kernel::Error::None);
            const size_t pendingBefore = FaxStore{}.pending().size();
            kernel::testing::injectFault({.action = action,
                                          .atCall = atCall,
                                          .lasting = action == FaultAction::DiskFull,
                                          .pathPart = "LUMARIS/FAX/OUT/"});
            const Outcome sent = send();
            const bool happened = kernel::testing::faultHappened();
            kernel::testing::clearFault();
            FaxStore store;
            if (!happened) {
                ASSERT_EQ(sent.exitCode, 0) << sent.output;
                const auto due = store.takeDue(INT32_MAX);
                ASSERT_TRUE(due);
                EXPECT_TRUE(whole(due->id));
                break;
            }
            EXPECT_NE(sent.exitCode, 0) << sent.output;
            EXPECT_EQ(store.pending().size(), pendingBefore);
            EXPECT_FALSE(store.takeDue(INT32_MAX));
            if (action == FaultAction::DiskFull) {
                EXPECT_THAT(sent.output, ::testing::HasSubstr("cannot write"));
                EXPECT_THAT(outbound(), ::testing::IsEmpty());
            }
            // What a killed submitter held goes with its files when the facility starts.
            const std::vector<u16> orphans = store.withdrawOrphans();
            EXPECT_EQ(orphans.size(), action == FaultAction::Die ? 1U : 0U);
            for (const u16 orphan : orphans)
                faxfacility::removeOutboundFiles(orphan);
            EXPECT_THAT(outbound(), ::testing::IsEmpty());
            EXPECT_EQ(store.pending().size(), pendingBefore);
        }
    }
}

} // namespace
} // namespace lumaris::test
