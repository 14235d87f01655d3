// LMXFSEND, run as a program: a stored document becomes a pending fax whose files are whole before any line
// can take it.
#include "access/content_class.h"
#include "fax/line/fax_files.h"
#include "outside/fax-facility/fax_store.h"
#include "platform/kernel/directory.h"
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
    }

    static Outcome send()
    {
        return run("LMXFSEND", {"Letters", "Letter key", "7", "5551002", "Letters"}, {.captureErrors = true});
    }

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
