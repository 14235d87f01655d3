/*
 * Checks when the stored objects of a deleted item go, and that a failure to delete one does not
 * fail the item's deletion.
 */
#include "tests/support/office_machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {
namespace {

using ::testing::ElementsAre;

class DeletionTest : public OfficeMachine {};

TEST_F(DeletionTest, AnItemsObjectsGoOnlyWithTheCommit)
{
    const HOBJ other = storeObject("another document");
    const HOBJ note = storeObject("note");
    const ItemId item =
        makeDocumentFor(storeObject("pages"), office.invoice, {{oim::kAttrNoteObject, std::to_string(note)}});
    // The folder is deleted below but its document is not, so `other` must outlast both deletions.
    const ItemId folder = makeFolder(office.invoice, {}, {makeDocumentFor(other, office.invoice)});

    mustCall(OIMSTARTTRANSACTION);
    mustCall(OIMDELETEITEM, item);
    mustCall(OIMENDTRANSACTION, oim::TransactionEnd::BackOut);
    mustCall(OIMDELETEITEM, folder);
    mustCall(OIMSTARTTRANSACTION);
    mustCall(OIMDELETEITEM, item);
    // The first deletion was backed out and the second is uncommitted, so all three objects
    // remain: `other`, `note` and the pages.
    EXPECT_EQ(storedObjects().size(), 3U);

    mustCall(OIMENDTRANSACTION, oim::TransactionEnd::Commit);
    EXPECT_THAT(storedObjects(), ElementsAre(other));
}

TEST_F(DeletionTest, AnObjectThatCannotBeDeletedIsLogged)
{
    const ItemId item = makeDocumentFor(storeObject("pages"), office.invoice);
    killServer();
    oim::Reply reply;
    EXPECT_EQ(reply.call(OIMDELETEITEM, item), Code::Ok);
    EXPECT_FALSE(itemExists(item));
    EXPECT_EQ(loggedChain(reply.logEntry()).back().called, "LmsDeleteObject");
}

} // namespace
} // namespace lumaris::test
