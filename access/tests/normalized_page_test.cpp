/*
 * Builds a page with one raw image from a set of plain records, reads it back, and then breaks the
 * records one field at a time. The records start out valid, so a test changes only what it is
 * about. Building makes the page first and adds the image second, and stops at the first refusal.
 * The round trip compares what the query calls return with what went in and frees the returned
 * segments itself. The table of broken fields expects a code for each and no image on the page.
 */
#include "access/normalized_page.h"
#include "tests/support/documents.h"

#include <functional>

namespace lumaris::test {
namespace {

using NormalizedPage = BaseMachine;

// 12240 / 1440 is 8.5 and 15840 / 1440 is 11.
constexpr RatioPair kLetter{{12240, 1440}, {15840, 1440}};
// Nine letters are refused as a name, while the eight-letter name in the round trip is accepted.
constexpr NormName kUnterminated{'N', 'I', 'N', 'E', 'C', 'H', 'A', 'R', 'S'};

struct Records {
    // The smallest valid set: one pel in one byte. The two resolutions differ, so that an exchange
    // of x and y would show.
    NormPageAttrs attrs{.extents = kLetter, .name = {'A', 'B', 'C'}};
    NormImageDesc desc{
        .rowBytes = 1, .dataLength = 1, .width = 1, .height = 1, .resolution = {{200, 1}, {100, 1}}};
    NormImageContent content{.pels = {1, 1}};
    NormImageArea area{.mappingOption = kMapCentreAndTrim, .sizes = kLetter};
    std::vector<u8> data{0x80};

    Code build(access::PageRecord& page) const
    {
        LmsStatus status;
        if (LmcCreateNormPage(&attrs, &status) != Code::Ok)
            return status.usReturnCode;
        // The page is handed to its owner before the image is added, so it is freed even when the
        // image is refused.
        page.reset(status.valueAs<PageMemory>());
        return LmcCreateNormImgSeg(page.get(), &desc, &content, &area, data.data(), &status);
    }
};

TEST_F(NormalizedPage, WhatGoesInComesOutAgain)
{
    // On both sides of the length from which the data is handed over without a copy.
    for (const u16 height : {256, 257}) {
        // At 256 bytes a row, 256 rows make 65536 bytes and 257 rows make 65792.
        Records in;
        in.data = samplePels(height, {256, height, 8}).pels;
        in.desc = {.bitsPerPel = 8,
                   .rowBytes = 256,
                   .dataLength = 256U * height,
                   .width = 256,
                   .height = height,
                   .resolution = in.desc.resolution,
                   .name = {'E', 'I', 'G', 'H', 'T', 'L', 'N', 'G'}};
        in.content.pels = {256, height};
        access::PageRecord page;
        ASSERT_EQ(in.build(page), Code::Ok);

        LmsStatus status;
        NormPageAttrs* attrs = nullptr;
        ASSERT_EQ(LmcQueryNormPageAttrs(page.get(), &attrs, &status), Code::Ok);
        EXPECT_EQ(attrs->extents, kLetter);
        EXPECT_EQ(attrs->name, in.attrs.name);

        NormImageDesc* desc = nullptr;
        // The content and area are emptied because their defaults are the very values expected
        // below. Otherwise the comparison would pass even if the call wrote nothing.
        Records out{.content = {}, .area = {}};
        u8* data = nullptr;
        ASSERT_EQ(LmcCreateRawImgSeg(page.get(), firstImage(*page), 0, &desc, &out.content, &out.area, &data,
                                     &status),
                  Code::Ok);
        EXPECT_EQ(std::vector(data, data + desc->dataLength), in.data);
        EXPECT_EQ(desc->resolution, in.desc.resolution);
        EXPECT_EQ(desc->name, in.desc.name);
        EXPECT_EQ(out.content.pels, in.content.pels);
        EXPECT_EQ(out.area.sizes, kLetter);
        EXPECT_EQ(out.area.mappingOption, kMapCentreAndTrim);
        // The attributes, the description and the data come back as three segments of their own,
        // and the caller has to free each of them.
        for (const void* segment : std::initializer_list<void*>{attrs, desc, data})
            EXPECT_EQ(kernel::freeSegment(segment), kernel::Error::None);

        const auto other = makePage(samplePels(1));
        // The image belongs to another page. The two pointers still hold the addresses freed
        // above, so finding them null shows that a failing call clears its results.
        EXPECT_EQ(LmcCreateRawImgSeg(page.get(), firstImage(*other), 0, &desc, &out.content, &out.area, &data,
                                     &status),
                  Code::BadImageSegment);
        EXPECT_TRUE(desc == nullptr && data == nullptr);
    }
}

TEST_F(NormalizedPage, EachBrokenRuleHasItsCode)
{
    // Each case breaks one field of a valid set, so no other rule can answer first. Case 547
    // assigns a new vector because clear() would keep the storage, and data() would then not be
    // null.
    const std::pair<u16, std::function<void(Records&)>> cases[]{
        {576, [](Records& r) { r.attrs.name = kUnterminated; }},
        {585, [](Records& r) { r.attrs.unitBases.y = 2; }},
        {584, [](Records& r) { r.attrs.extents.x.numerator = 32768; }},
        {547, [](Records& r) { r.data = std::vector<u8>{}; }},
        {578, [](Records& r) { r.desc.bitsPerPel = 2; }},
        {580, [](Records& r) { r.desc.dataLength = 0; }},
        {579, [](Records& r) { r.desc.rowBytes = 0; }},
        {574, [](Records& r) { r.desc.width = 0; }},
        {575, [](Records& r) { r.desc.height = 0; }},
        {565, [](Records& r) { r.desc.compression = Compression::Deflate; }},
        {577, [](Records& r) { r.desc.resolution.y.denominator = 0; }},
        {582, [](Records& r) { r.desc.name = kUnterminated; }},
        {566, [](Records& r) { r.content.pels.x = 32768; }},
        {567, [](Records& r) { r.content.unitBases.x = 2; }},
        {588, [](Records& r) { r.content.orientations.y = 0; }},
        {568, [](Records& r) { r.content.flag = 2; }},
        {570, [](Records& r) { r.area.sizes.y.numerator = 0; }},
        {569, [](Records& r) { r.area.flag = 0; }},
        {571, [](Records& r) { r.area.mappingOption = 3; }},
        {572, [](Records& r) { r.area.unitBases.x = 2; }},
        {573, [](Records& r) { r.area.offsets.x.denominator = 0; }},
        {587, [](Records& r) { r.area.orientations.x = 1; }},
    };
    for (const auto& [code, spoil] : cases) {
        Records records;
        spoil(records);
        access::PageRecord page;
        EXPECT_EQ(records.build(page), Code{code});
        // The first three cases fail while the page is made and leave none, so the page is tested
        // before it is used. In the others the page exists but must not have gained an image.
        EXPECT_TRUE(!page || !firstImage(*page)) << code;
    }
    // Without a status record the code can only come back as the return value.
    EXPECT_EQ(LmcCreateNormPage(nullptr, nullptr), Code::NullStatus);
}

} // namespace
} // namespace lumaris::test
