// Which MO:DCA files QORNMODC takes into the store.

#include "access/tests/modca_samples.h"

namespace lumaris::test {
namespace {

using ModcaCatalog = StoreMachine;

const FileBytes kCharacterSet{6, 0x01, 1, 0x51, 1, 0};
const FileBytes kInterchangeSet{5, 0x18, 1, 9, 0};
const FileBytes kImageSet{8, 0x21, 6, 0, 0x80, 0, 0x80, 0};
const FileBytes kTextSet{8, 0x21, 2, 0, 0x80, 0, 0, 0};

const FileBytes kPage = field(FieldId::BeginPage);
const FileBytes kPageEnd = field(FieldId::EndPage);
const FileBytes kImage = field(FieldId::BeginImage);
const FileBytes kImageEnd = field(FieldId::EndImage);
const FileBytes kDescriptor = field(FieldId::TextDescriptor, FileBytes(14));

/// A document with these triplets behind the two that every one needs.
FileBytes withTriplets(const FileBytes& triplets, const FileBytes& body = {})
{
    const FileBytes data = join({textBytes("DOCUMENT"), kCharacterSet, kInterchangeSet, triplets});
    return join({field(FieldId::BeginDocument, data), body, endDocument()});
}

FileBytes withBody(std::initializer_list<FileBytes> fields)
{
    return withTriplets(join({kImageSet, kTextSet}), join(fields));
}

FileBytes named(FieldId id, std::string_view name)
{
    FileBytes data = textBytes(name);
    data.resize(8);
    return field(id, data);
}

TEST_F(ModcaCatalog, AnAcceptedFileGrowsByItsTables)
{
    const FileBytes file =
        withBody({named(FieldId::BeginPage, "ABC"), kDescriptor, named(FieldId::BeginText, "T"),
                  named(FieldId::EndText, "\xFF\xFFX"), kImage, kImageEnd, kPageEnd,
                  // A page without a name does not inherit the last one.
                  kPage, kDescriptor, named(FieldId::EndPage, "XYZ")});
    Document document;
    ASSERT_EQ(document.catalog(kModcaClass, file, kCloseAgain), Code::Ok);
    EXPECT_EQ(document.handle, 0);
    EXPECT_EQ(storedBytes(document.hObj).size(), file.size() + 2 * 14 + 2 * 16 + 64);
    EXPECT_EQ(Document{document.hObj}.pageCount, 2U);
}

TEST_F(ModcaCatalog, ARefusalLogsTheRuleThatWasBroken)
{
    const FileBytes whole = withBody({kPage, kPageEnd});
    const auto beginWith = [](const FileBytes& rest) {
        return join({field(FieldId::BeginDocument, join({FileBytes(8, 0xFF), rest})), endDocument()});
    };
    const std::pair<u16, FileBytes> cases[]{
        {4774, join({{0x5A}, whole})},
        {2253, join({kPage, whole})},
        {2379, slice(whole, 0, whole.size() - 8)},
        {4740, beginWith(kCharacterSet)},
        {2243, beginWith(join({{0, 1}, kCharacterSet, kInterchangeSet}))},
        {2257, beginWith(join({kImageSet, kInterchangeSet}))},
        {2258, beginWith(join({kImageSet, kCharacterSet}))},
        {2248, beginWith(join({kCharacterSet, {5, 0x18, 1, 0x0C, 0}}))},
        {2252, withTriplets({2, 0x65})},
        {2380, withTriplets({9, 0x65, 0})},
        {2231, withTriplets(kCharacterSet)},
        {2233, withTriplets(kInterchangeSet)},
        {2246, withTriplets({7, 0x21, 6, 0, 0x80, 0, 0x80})},
        {2238, withTriplets({8, 0x21, 6, 0, 0x80, 0, 0, 0})},
        {2234, withTriplets(join({kTextSet, kTextSet}))},
        {2260, withTriplets(kTextSet, join({kPage, kImage}))},
        {4789, withTriplets(kImageSet, join({kPage, kDescriptor}))},
        {4740, withBody({kPage, {0, 0, 0xD3, 0xEE, 0xEE, 0, 0, 0}})},
        {2262, withBody({{0, 8, 0xD3, 0xEE, 0xEE, 8, 0, 0}})},
        {2255, withBody({kPage})},
        {2241, withBody({field(FieldId::BeginPage, {1})})},
        {4790, withBody({kPageEnd})},
        {2256, withBody({kPage, kImage, kPageEnd})},
        {2230, withBody({kPage, kImage, field(FieldId::EndText)})},
        {2259, withBody({named(FieldId::BeginPage, "ABC"), named(FieldId::EndPage, "ABD")})},
        {2254, withBody({kDescriptor})},
        {4786, withBody({kPage, kDescriptor, kDescriptor})},
        {4799, withBody({kPage, kDescriptor, kPageEnd, kPage, field(FieldId::BeginText)})},
    };
    for (const auto& [reason, file] : cases) {
        Document document;
        ASSERT_EQ(document.catalog(kModcaClass, file), Code::BadDocument) << reason;
        EXPECT_EQ(loggedChain(document.status.ulLogEntry).at(0).calledCode, reason);
    }
}

} // namespace
} // namespace lumaris::test
