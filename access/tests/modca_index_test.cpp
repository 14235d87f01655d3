// The stored form of QORNMOD2's documents, and how it finds and moves their pages.

#include "access/tests/modca_samples.h"
#include "platform/kernel/testing.h"

namespace lumaris::test {
namespace {

namespace faults = kernel::testing;

using ModcaIndex = StoreMachine;

FileBytes createdBeginDocument()
{
    return field(FieldId::BeginDocument,
                 join({FileBytes(8, 0xFF), {0, 0, 5, 0x18, 1, 0x0C, 0, 6, 1, 1, 0x51, 1, 0}}));
}

FileBytes element(u32 number, size_t offset)
{
    const FileBytes name = textBytes("AF" + std::to_string(number));
    return field(FieldId::IndexElement,
                 join({{u8(4 + name.size()), 0x02, 0xCA, 0},
                       name,
                       {6, 0x2D},
                       patched(FileBytes(4), 0, static_cast<u32>(offset), ByteOrder::Big)}));
}

FileBytes index(std::initializer_list<FileBytes> elements)
{
    return join({field(FieldId::BeginDocumentIndex), join(elements), field(FieldId::EndDocumentIndex)});
}

TEST_F(ModcaIndex, TheStoredFormIsExactToTheByte)
{
    Document document;
    ASSERT_EQ(document.create(kIndexedModcaClass, kCloseAgain), Code::Ok);
    EXPECT_EQ(storedBytes(document.hObj), join({createdBeginDocument(), endDocument()}));

    const FileBytes first = pageBytes(1);
    const HOBJ hObj = storeDocument(kIndexedModcaClass, {samplePels(1), samplePels(2)});
    EXPECT_EQ(storedBytes(hObj),
              join({createdBeginDocument(), index({element(1, 87), element(2, 87 + first.size())}), first,
                    pageBytes(2), endDocument()}));

    ASSERT_EQ(document.open(hObj), Code::Ok);
    ASSERT_EQ(document.remove(1, 2), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);
    EXPECT_EQ(storedBytes(hObj), join({createdBeginDocument(), index({}), endDocument()}));
}

TEST_F(ModcaIndex, ALongIndexIsWrittenOverItsPagesAndReadAcrossRefills)
{
    Pages pages;
    FileBytes file = createdBeginDocument();
    for (u32 number = 0; number < 400; ++number)
        pages.push_back(samplePels(number % 3));
    const FileBytes samples[]{pageBytes(0), pageBytes(1), pageBytes(2)};
    for (u32 number = 0; number < pages.size(); ++number)
        file.insert(file.end(), samples[number % 3].begin(), samples[number % 3].end());
    file = join({file, endDocument()});

    Document document;
    ASSERT_EQ(document.catalog(kIndexedModcaClass, file, kCloseAgain), Code::Ok);
    EXPECT_EQ(storedBytes(document.hObj).size(), file.size() + 8 + 9 * 21 + 90 * 22 + 301 * 23 + 8);
    EXPECT_EQ(readDocument(document.hObj), pages);
}

TEST_F(ModcaIndex, FieldsOutsideThePagesSurviveEveryPack)
{
    const FileBytes ownBeginIndex = field(FieldId::BeginDocumentIndex, textBytes("MY INDEX"));
    Document document;
    ASSERT_EQ(document.catalog(kIndexedModcaClass,
                               join({beginDocument(), ownBeginIndex, element(1, 0),
                                     field(FieldId::EndDocumentIndex), note("first"), pageBytes(1), note("a"),
                                     pageBytes(2), note("b"), pageBytes(3), note("last"), endDocument()})),
              Code::Ok);
    ASSERT_EQ(document.remove(1), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);

    // The second round goes by the index, and its only change is a replacement.
    ASSERT_EQ(document.open(document.hObj), Code::Ok);
    ASSERT_EQ(document.replace(samplePels(4), 1), Code::Ok);
    ASSERT_EQ(document.replace(samplePels(5), 2), Code::Ok);
    ASSERT_EQ(document.close(), Code::Ok);

    FileBytes begin = beginDocument();
    begin[21] = 0x0C;
    const FileBytes front = join({note("first"), note("a")});
    const size_t firstPage = 45 + 16 + 2 * 21 + 8 + front.size();
    const FileBytes slot = join({pageBytes(4), note("b")});
    EXPECT_EQ(
        storedBytes(document.hObj),
        join({begin, ownBeginIndex, element(1, firstPage), element(2, firstPage + slot.size()),
              field(FieldId::EndDocumentIndex), front, slot, pageBytes(5), note("last"), endDocument()}));
}

TEST_F(ModcaIndex, ANewDocumentIsCommittedAtEveryFifthPageThatIsStored)
{
    Document document;
    ASSERT_EQ(document.create(kIndexedModcaClass), Code::Ok);
    Pages stored;
    for (u32 number = 1; number <= 7; ++number) {
        // A write that fails, in the page or in what follows it, must leave no trace.
        faults::injectFault({.action = faults::FaultAction::DiskFull,
                             .atCall = number % 2 + 1,
                             .process = kernel::currentProcessId()});
        EXPECT_EQ(document.insert(samplePels(99)), Code::NoSpace);
        stored.push_back(samplePels(number));
        ASSERT_EQ(document.insert(stored.back()), Code::Ok);
    }
    EXPECT_EQ(document.readAll(), stored);
    ASSERT_EQ(document.close(2), Code::Ok);
    stored.resize(5);
    EXPECT_EQ(readDocument(document.hObj), stored);
}

TEST_F(ModcaIndex, AReopenWithoutACommitKeepsThePagesButForgetsThatTheyChanged)
{
    Document document{storeDocument(kIndexedModcaClass, {samplePels(1)})};
    ASSERT_EQ(document.insert(samplePels(2)), Code::Ok);
    ASSERT_EQ(document.reopen(kDiscardChanges), Code::Ok);
    EXPECT_EQ(document.readAll().size(), 2U);
    ASSERT_EQ(document.close(), Code::Ok);
    EXPECT_EQ(readDocument(document.hObj).size(), 1U);

    // After a pack that failed, the list no longer describes what such a reopen would bring back.
    ASSERT_EQ(document.open(document.hObj), Code::Ok);
    ASSERT_EQ(document.insert(samplePels(2), 1), Code::Ok);
    faults::injectFault({.atCall = 4, .process = kernel::currentProcessId()});
    EXPECT_TRUE(isError(document.close()));
    EXPECT_EQ(document.reopen(kDiscardChanges), Code::CommitAbandoned);
    EXPECT_EQ(readDocument(document.hObj), Pages{samplePels(1)});
}

TEST_F(ModcaIndex, ADamagedIndexOrBeginDocumentIsRefused)
{
    const FileBytes begin = createdBeginDocument();
    const FileBytes pages = join({pageBytes(1), pageBytes(2), endDocument()});
    const FileBytes noLength{0, 0, 0xD3, 0xB2, 0xA7, 0, 0, 0};
    for (const FileBytes& file : {
             join({begin, index({element(1, 200), element(2, 87)}), pages}),
             join({begin, index({element(1, 87), element(2, 0xFFFFFFF0)}), pages}),
             join({begin, index({element(1, 30)}), pages}),
             join({begin, index({noLength}), pages}),
             join({begin, index({note("stranger")}), pages}),
             join({begin, index({field(FieldId::IndexElement, {0})}), pages}),
             join({begin, slice(index({element(1, 66)}), 0, 20)}),
             join({begin, index({})}),
             join({field(FieldId::BeginDocument, join({FileBytes(10), {9, 0x18, 1}})), pages}),
         })
        EXPECT_EQ(Document{}.open(storeBytes(kIndexedModcaClass, file)), Code::BadDocument);
}

TEST_F(ModcaIndex, ADamagedPageIsRefusedAlikeEachTimeAndTheDocumentStaysAsItWas)
{
    const FileBytes page = pageBytes(1);
    const FileBytes stored =
        join({createdBeginDocument(), index({element(1, 87), element(2, 87 + page.size())}), page,
              FileBytes(30, 0xEE), endDocument()});
    const HOBJ object = storeBytes(kIndexedModcaClass, stored);
    {
        Document document{object};
        // A refusal must not teach the handler anything that lets the same call through the next time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(document.remove(1, 2), Code::BadPageData) << attempt;
            EXPECT_EQ(document.remove(2), Code::BadPageData) << attempt;
            EXPECT_EQ(document.replace(samplePels(2), 2), Code::BadPageData) << attempt;
            EXPECT_FALSE(document.get(2)) << attempt;
            EXPECT_EQ(document.status.usReturnCode, Code::BadPageData) << attempt;
        }
        const access::PageRecord first = document.get(1);
        ASSERT_TRUE(first);
        EXPECT_EQ(document.close(), Code::Ok);
    }
    EXPECT_EQ(storedBytes(object), stored);
}

} // namespace
} // namespace lumaris::test
