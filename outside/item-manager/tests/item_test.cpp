/*
 * Checks the calls that define attributes, classes, workbaskets, workflows and users, and those
 * that store, list and delete items. Most tests make a change through one call and read it back
 * through another. A handle gathers written values and a class change until it is saved or closed
 * with a save, so the tests compare what the handle shows with what the item has stored.
 */
#include "outside/item-manager/password.h"
#include "outside/item-manager/tests/fixture.h"
#include "platform/kernel/testing.h"

namespace lumaris::test {
namespace {

using profile::Name;

class DefinitionTest : public ItemManagerTest {};
class ItemTest : public ItemManagerTest {};

TEST_F(DefinitionTest, DefinitionsComeBackAsTheyWereMade)
{
    EXPECT_EQ(office_.source, kFirstDefinedAttr);
    EXPECT_EQ(office_.pendingClass, 1);

    Reply reply;
    requireOk(reply.call(OIMGETATTRINFO, makeAttribute("Remark")));
    // An attribute made without a length gets the default for text, while the length 5 given for
    // an integer comes back as 0.
    EXPECT_EQ(reply.as<AttrInfo>()->usLength, kDefaultTextLength);
    requireOk(reply.call(OIMGETATTRINFO, makeAttribute("Pages", AttrType::Integer, 5)));
    EXPECT_STREQ(reply.as<AttrInfo>()->szName, "Pages");
    EXPECT_EQ(reply.as<AttrInfo>()->usLength, 0);

    const ClassId letter = makeClass("Letter", {office_.due, office_.number});
    requireOk(reply.call(OIMGETCLASSINFO, letter));
    const ClassInfo& info = *reply.as<ClassInfo>();
    ASSERT_EQ(info.attrs.size(), 2U);
    EXPECT_EQ(info.attrs[0].usAttrId, office_.due);
    // The attributes lie in the same memory segment as the class info, so the reply is one block.
    EXPECT_EQ(*kernel::segmentStart(&info.attrs.back()), &info);
    requireOk(reply.call(OIMXREFATTR, office_.number));
    EXPECT_THAT(std::vector(reply.list<ClassId>().begin(), reply.list<ClassId>().end()),
                ElementsAre(office_.invoice, letter));

    const Ids steps{makeWorkbasket("Check"), office_.inbox};
    requireOk(reply.call(OIMGETWORKFLOWINFO, makeWorkflow("Approval", steps)));
    EXPECT_TRUE(std::ranges::equal(reply.as<WorkflowInfo>()->workbaskets, steps));
}

TEST_F(DefinitionTest, BadDefinitionsAreRefusedAndLogged)
{
    invoice();
    // In PC code pages such as 437 and 850, 0x82 is a small e with acute accent and 0x90 its
    // capital. The two names therefore differ in case alone, and the second is refused as a
    // duplicate.
    makeAttribute("caf\x82");
    const std::array unknown{ClassAttr{999}};
    const std::array twice{ClassAttr{office_.due}, ClassAttr{office_.due}};
    const std::array sameStep{office_.inbox, office_.inbox};
    // The id is that of an existing item, but a document cannot be a step of a workflow.
    const std::array noWorkbasket{invoice()};

    EXPECT_EQ(callOim(OIMCREATEATTR, AttrInfo{"CAF\x90"}), Code::DuplicateName);
    EXPECT_EQ(callOim(OIMCREATEATTR, AttrInfo{" "}), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMCREATEATTR, AttrInfo{"Odd", AttrType{7}}), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMCREATECLASS, ClassInfo{"C", unknown}), Code::UnknownAttr);
    EXPECT_EQ(callOim(OIMCREATECLASS, ClassInfo{"C", twice}), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMMODIFYCLASS, office_.invoice, ClassInfo{"INVOICE"}), Code::InvalidRequest);
    EXPECT_EQ(callOim(OIMCREATEWORKBASKET, WorkbasketInfo{"admin inbox"}), Code::DuplicateName);
    EXPECT_EQ(callOim(OIMCREATEWORKFLOW, WorkflowInfo{"W"}), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMCREATEWORKFLOW, WorkflowInfo{"W", sameStep}), Code::InvalidValue);
    EXPECT_EQ(callOim(OIMCREATEWORKFLOW, WorkflowInfo{"W", noWorkbasket}), Code::UnknownWorkbasket);
    EXPECT_EQ(callOim(OIMCREATECLASS, ClassInfo{"NUMBER"}), Code::Ok) << "each kind has its own names";

    Reply reply;
    EXPECT_EQ(reply.call(OIMCREATECLASS, ClassInfo{"Invoice"}), Code::DuplicateName);
    // The first link of the logged chain names the definition that was refused.
    EXPECT_THAT(loggedChain(reply.logEntry()).at(0).text, HasSubstr("Invoice"));
}

TEST_F(DefinitionTest, AUserGetsWhatTheDesktopReads)
{
    const u16 user = makeUser("Bea");
    EXPECT_EQ(user, 3);
    EXPECT_EQ(profileValue(Name::Directory, Name::AllUsers), "1,2,3");
    // The number is found under the upper-case name, while the entry for the opposite direction
    // keeps the spelling given.
    EXPECT_EQ(profileValue(Name::Logon, {Name::NumberOfUser, "BEA"}), "3");
    EXPECT_EQ(profileValue(Name::Logon, {Name::IdOfUser, user}), "Bea");
    EXPECT_EQ(profileValue(profile::userSection(user), Name::AccessLevel), "1");
    EXPECT_EQ(profileValue(profile::userSection(office_.admin), Name::FileRoomRight), "4");
    EXPECT_TRUE(matchesVerifier(kUserPassword, *profileValue(profile::userSection(user), Name::Verifier)));
    EXPECT_EQ(profileValue(profile::classOfUserSection(office_.invoice, user), Name::FormAttrs),
              "105,106,107");
    EXPECT_EQ(profileValue(profile::classOfUserSection(office_.resultClass, user), Name::SortOrder),
              std::nullopt);
    // The personal list is stored as the text of an item id, which must lead to a folder that
    // really exists.
    const auto folder =
        ItemId::fromText(*profileValue(profile::preferencesSection(user), Name::PersonalList));
    EXPECT_EQ(infoOf(folder).usClass, office_.spareClass);

    const profile::Path inbox = profile::workbasketSection(office_.inbox.view());
    EXPECT_EQ(profileValue(inbox, Name::AllowedUsers), "2");
    EXPECT_EQ(profileValue(inbox, Name::ShownStates), "") << "empty is not absent";

    LmsStatus status;
    EXPECT_EQ(defineUser({"bEA"}, 9, &status), Code::DuplicateName);
    EXPECT_EQ(inboxName("%s Inbox", "BEA"), "BEA Inbox");
    // Without a `%s` the user's name is added after a space and the result is cut at 20
    // characters: "The daily post of " takes 18, which leaves room for "BE". An empty pattern
    // gives the name alone, with no leading space.
    EXPECT_EQ(inboxName("The daily post of", "BEATRICE"), "The daily post of BE");
    EXPECT_EQ(inboxName("", "BEA"), "BEA");
}

TEST_F(ItemTest, ValuesMustFitTheirType)
{
    const AttrId count = makeAttribute("Count", AttrType::Integer);
    const ClassId all =
        makeClass("All", {office_.number, count, office_.amount, office_.due, office_.receivedAt});
    const ItemHandle handle = openItem(makeDocument(all));
    // The rows probe the limits of each type. Number takes 12 characters but not 13; an integer
    // may have 16 with its sign, but not 17 digits; a decimal needs a digit on at least one side
    // of the point. February 29 exists in 2024 but not in 2023, and 4294967295 is the largest
    // value of 32 unsigned bits.
    const struct {
        AttrId attribute;
        std::vector<const char*> good;
        std::vector<const char*> bad;
    } cases[] = {
        {office_.number, {"123456789012", " a\x82 "}, {"1234567890123"}},
        {count, {"-007", "+123456789012345"}, {"+", "1.0", "1 ", "12345678901234567"}},
        {office_.amount, {"-.5", "12."}, {".", "1,5", "1e3", "1.2.3"}},
        {office_.due, {"02/29/2024"}, {"02/29/2023", "13/01/2024", "01/01/24", "2024-01-01"}},
        {office_.receivedAt, {"23:59:59"}, {"24:00:00", "12:60:00", "12:00"}},
        {kAttrObject, {"4294967295"}, {"4294967296", "-1"}},
    };
    for (const auto& row : cases) {
        for (const char* text : row.good) {
            EXPECT_EQ(callOim(OIMWRITEITEMATTR, handle, row.attribute, text), Code::Ok) << text;
            EXPECT_EQ(callOim(OIMSAVEITEM, handle), Code::Ok) << text;
            // The text must come back character for character: "-007" keeps its zeros and " a\x82
            // " its spaces.
            EXPECT_EQ(readThrough(handle, row.attribute), text);
        }
        for (const char* text : row.bad)
            EXPECT_EQ(callOim(OIMWRITEITEMATTR, handle, row.attribute, text), Code::InvalidValue) << text;
    }
}

TEST_F(ItemTest, SystemAttributesAndTheSnapshotTellTheStoredState)
{
    // The clock is set before the item is made, so the creation date and time can be compared with
    // fixed texts. Both are padded with zeros, and the month comes first.
    kernel::testing::setClock({2031, 7, 4, 9, 5, 1});
    // Number is given twice on purpose; the snapshot below shows that the first value wins.
    const ItemId item = makeDocument(
        office_.invoice, {{office_.number, "first"}, {office_.number, "second"}, {kAttrNoteObject, "9"}});
    EXPECT_THAT(item.text(), ::testing::MatchesRegex("[A-Z1-9][A-Z0-9]{15}"));
    const ItemHandle handle = openItem(item);
    EXPECT_EQ(readThrough(handle, kAttrCreationDate), "07/04/2031");
    EXPECT_EQ(readThrough(handle, kAttrCreationTime), "09:05:01");
    EXPECT_EQ(readThrough(handle, kAttrObjectOrZero), "0");
    EXPECT_EQ(readThrough(handle, kAttrInWorkflow), "0");
    EXPECT_EQ(callOim(OIMWRITEITEMATTR, handle, kAttrHolder, "5"), Code::InvalidRequest);

    mustCall(OIMSTARTWORKFLOW, item, makeWorkflow("Flow", {office_.inbox}));
    mustCall(OIMCHECKOUTITEM, item);
    putInWorkbasket(office_.inbox, item, 7);
    // The handle was opened before the workflow and the checkout, so these system attributes are
    // read as they stand now and not as they were on opening.
    EXPECT_EQ(readThrough(handle, kAttrInWorkflow), "1");
    EXPECT_EQ(readThrough(handle, kAttrWorkflow), "1");
    EXPECT_EQ(readThrough(handle, kAttrHolder), "2");

    Reply reply;
    // An attribute without a value is read successfully and gives a null pointer, not an empty
    // text. The snapshot does the same, and still lists the attribute with its type.
    EXPECT_EQ(reply.call(OIMREADITEMATTR, handle, office_.due), Code::Ok);
    EXPECT_EQ(reply.as<char>(), nullptr);
    requireOk(reply.call(OIMITEMSNAPSHOT, item));
    const ItemSnapshot& snapshot = *reply.as<ItemSnapshot>();
    EXPECT_STREQ(snapshot.info.szHolder, "2");
    EXPECT_EQ(snapshot.info.usPriority, 7);
    EXPECT_EQ(snapshot.idWorkbasket, office_.inbox);
    EXPECT_EQ(snapshot.ulNoteObject, 9U);
    ASSERT_EQ(snapshot.attrs.size(), 3U);
    EXPECT_STREQ(snapshot.attrs[0].pszValue, "first");
    EXPECT_EQ(snapshot.attrs[2].usType, AttrType::Date);
    EXPECT_EQ(snapshot.attrs[2].pszValue, nullptr);
}

TEST_F(ItemTest, AHandleStoresOnlyWhatWasWrittenThroughIt)
{
    const ItemId item = makeDocument(office_.invoice, {{office_.number, "old"}, {office_.due, "01/01/2030"}});
    const ItemHandle first = openItem(item);
    const ItemHandle second = openItem(item);
    const ItemHandle dropped = openItem(item);
    // Each handle writes a different attribute. If a save stored all values a handle had seen,
    // closing `second` would put "old" back over "new".
    mustCall(OIMWRITEITEMATTR, first, office_.number, "new");
    // Writing null clears the value.
    mustCall(OIMWRITEITEMATTR, second, office_.due, nullptr);
    mustCall(OIMWRITEITEMATTR, dropped, office_.amount, "1");
    EXPECT_EQ(valueOf(item, office_.number), "old");

    mustCall(OIMCLOSEITEM, first, CloseMode::Save);
    mustCall(OIMCLOSEITEM, second, CloseMode::Save);
    mustCall(OIMCLOSEITEM, dropped, CloseMode::Discard);
    EXPECT_EQ(valueOf(item, office_.number), "new");
    EXPECT_EQ(valueOf(item, office_.due), "");
    EXPECT_EQ(valueOf(item, office_.amount), "");
    // Closing ends the handle, even when the item lives on.
    EXPECT_EQ(callOim(OIMSAVEITEM, first), Code::UnknownHandle);
    EXPECT_EQ(callOim(OIMWRITEITEMATTR, openItem(item, ItemAccess::Read), office_.number, "x"),
              Code::InvalidRequest);
}

TEST_F(ItemTest, AClassChangeKeepsSharedAndSystemAttributes)
{
    const ClassId letter = makeClass("Letter", {office_.number, office_.origin});
    const ItemId item =
        makeDocument(office_.invoice, {{office_.number, "7"}, {office_.amount, "1.5"}, {kAttrObject, "42"}});
    const ItemHandle handle = openItem(item);
    // The class changes twice before the save, and only the last one counts. Meanwhile the item
    // itself stays an invoice, but writes through the handle are already checked against the new
    // class.
    mustCall(OIMCHANGEINDEXCLASS, handle, office_.pendingClass);
    mustCall(OIMWRITEITEMATTR, handle, office_.source, "passing");
    mustCall(OIMCHANGEINDEXCLASS, handle, letter);
    mustCall(OIMWRITEITEMATTR, handle, office_.origin, "Oslo");
    EXPECT_EQ(callOim(OIMWRITEITEMATTR, handle, office_.amount, "2"), Code::AttrNotInClass);
    EXPECT_EQ(infoOf(item).usClass, office_.invoice);

    mustCall(OIMSAVEITEM, handle);
    EXPECT_EQ(infoOf(item).usClass, letter);
    EXPECT_EQ(valueOf(item, office_.number), "7");
    EXPECT_EQ(valueOf(item, office_.origin), "Oslo");
    // The object belongs to no class, so it survives the change just as the shared number does.
    EXPECT_EQ(valueOf(item, kAttrObjectOrZero), "42");
    // Going back does not revive old values: the amount 1.5 was lost when the item was saved as a
    // letter, and "passing" was never stored at all.
    mustCall(OIMCHANGEINDEXCLASS, handle, office_.invoice);
    EXPECT_EQ(readThrough(handle, office_.amount), "");
    mustCall(OIMCHANGEINDEXCLASS, handle, office_.pendingClass);
    EXPECT_EQ(readThrough(handle, office_.source), "");
}

TEST_F(ItemTest, AWorkbasketIsListedInBatchesByPriorityAndArrival)
{
    const ItemId basket = makeWorkbasket("Pile");
    Ids urgent;
    Ids ordinary;
    mustCall(OIMSTARTTRANSACTION);
    // More items than one batch holds, so that a full listing has to fetch again. Items 0, 3, 6
    // and so on are folders with priority 9; the others are documents with priority 2.
    for (int i = 0; i < kTocBatch + 50; ++i) {
        Ids& group = i % 3 == 0 ? urgent : ordinary;
        group.push_back(i % 3 == 0 ? makeFolder(office_.invoice) : invoice());
        putInWorkbasket(basket, group.back(), i % 3 == 0 ? 9 : 2);
    }
    mustCall(OIMENDTRANSACTION, TransactionEnd::Commit);
    EXPECT_EQ(contentsOf(basket, {KindFilter::Folders}), urgent);
    // Priority goes first and arrival decides within it, so all urgent items precede the ordinary
    // ones although they were put in by turns.
    Ids all = urgent;
    all.insert(all.end(), ordinary.begin(), ordinary.end());
    EXPECT_EQ(contentsOf(basket), all);
    EXPECT_EQ(countOf(basket), all.size());

    mustCall(OIMSTARTWORKFLOW, ordinary[0], makeWorkflow("Flow", {basket}));
    mustCall(OIMSUSPENDITEM, ordinary[1], SuspendCriteria{.idWakeWorkbasket = basket, .wakeTime = {2999}});
    mustCall(OIMDELETEITEM, ordinary[2]);
    EXPECT_THAT(contentsOf(basket, {.fsStates = stateBit(WorkflowState::InWorkflow)}),
                ElementsAre(ordinary[0]));
    EXPECT_THAT(contentsOf(basket, {.usRange = RangeFilter::Suspended}), ElementsAre(ordinary[1]));
    // Two documents are missing here, the suspended one and the deleted one. The 0 sets no limit
    // on the workflow state, so the document in the workflow counts too.
    EXPECT_EQ(countOf(basket, {KindFilter::Documents, 0, RangeFilter::Active}), ordinary.size() - 2);
    // A suspended item stays in its workbasket, so without a filter the deleted document is the
    // only one gone.
    EXPECT_EQ(countOf(basket), all.size() - 1);
}

TEST_F(ItemTest, AFolderCanBeDeletedWhileItIsListed)
{
    const Ids members{invoice(), invoice()};
    // The member named twice is held once, and the contents keep the order in which they were put
    // in, not that in which the documents were made.
    const ItemId folder = makeFolder(office_.invoice, {}, {members[1], members[0], members[1]});
    const ItemId outer = makeFolder(office_.invoice, {}, {folder});
    TocHandle handle = 0;
    Reply reply;
    requireOk(reply.call(OIMGETTOC, folder, &handle, Filter{}));
    ASSERT_EQ(reply.aux(), 2);
    EXPECT_EQ(reply.list<ItemInfo>()[0].id, members[1]);

    EXPECT_EQ(reply.call(OIMDELETEITEM, folder), Code::Ok);
    // The open listing outlives its folder: it reports its end instead of an error, and its handle
    // must still be closed.
    EXPECT_EQ(reply.call(OIMGETTOC, folder, &handle, Filter{}), Code::EndOfContents);
    EXPECT_EQ(reply.call(OIMCLOSETOC, handle), Code::Ok);
    // Deleting the folder leaves its documents in place but frees them from it, and also takes the
    // folder out of the one that held it.
    EXPECT_EQ(reply.call(OIMGETITEMXREF, members[0], XrefKind::Folders), Code::Ok);
    EXPECT_EQ(reply.aux(), 0);
    EXPECT_EQ(countOf(outer), 0);
}

} // namespace
} // namespace lumaris::test
