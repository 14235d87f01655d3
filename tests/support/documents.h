// Stored documents for tests, benchmarks and fuzz targets on a StoreMachine (target
// lumaris-documents): pages made from pels, and a short way to the class-object services.
//
//     const HOBJ letter = test::storeDocument(kTiffClass, {test::samplePels(1), test::samplePels(2)});
//     EXPECT_EQ(test::readDocument(letter).size(), 2U);
//
// What only sets the scene throws on a failure.
#pragma once

#include "access/class_object.h"
#include "access/content_class.h"
#include "access/page_record.h"
#include "outside/imaging/raster/raster.h"
#include "tests/support/store_machine.h"

#include <ostream>
#include <string>
#include <vector>

namespace lumaris {

namespace imaging {
void PrintTo(const Raster& raster, std::ostream* out);
}

namespace test {

using Pages = std::vector<imaging::Raster>;
using FileBytes = std::vector<u8>;

/// For a benchmark or a fuzz target. Only the first call does anything.
void startDocumentMachine();

/// Noise, which differs from seed to seed.
imaging::Raster samplePels(u32 seed, imaging::RasterShape shape = {64, 48, 1});

/// Bilevel marks that differ from seed to seed and show any turn, mirror or shift of a page.
imaging::Raster markedPage(u32 width, u32 height, u32 seed);

/// A page that is just as large as its one image.
access::PageRecord makePage(const imaging::Raster& pels, Compression compression = Compression::None,
                            u32 pelsPerInch = 200);

ImageHandle firstImage(const PageMemory& page);
imaging::Raster pelsOf(const PageMemory& page);

/// One open of a class object, which is closed without a commit at the end of its scope. Each call
/// leaves its outcome in `status`.
class Document {
public:
    Document() = default;
    explicit Document(HOBJ stored, OpenMode mode = OpenMode::Update);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    Code create(u8 classId, u16 keepOpen = kKeepOpen);
    /// Writes the bytes to a new file on drive C: and catalogs that.
    Code catalog(u8 classId, const FileBytes& bytes, u16 keepOpen = kKeepOpen);
    Code open(HOBJ stored, OpenMode mode = OpenMode::Update);
    Code reopen(u16 closeMode, OpenMode mode = OpenMode::Update);
    Code close(u16 closeMode = kCommitChanges);

    /// Null after a failure.
    access::PageRecord get(u32 number, u16 direction = kNextPage);
    Code put(const access::PageRecord& page, u32 number = kAppendPage, u16 putMode = kInsertPage);
    Code insert(const imaging::Raster& pels, u32 number = kAppendPage) { return put(makePage(pels), number); }
    Code replace(const imaging::Raster& pels, u32 number)
    {
        return put(makePage(pels), number, kReplacePage);
    }
    Code remove(u32 first, u32 count = 1);

    Pages readAll();

    HOBJ hObj = 0;
    ClassObjectHandle handle = 0;
    u32 pageCount = 0;          ///< As the last open, reopen or catalog gave it.
    std::string cataloguedFile; ///< The path on drive C: of the file that the last catalog was given.
    LmsStatus status;

private:
    LmsStatus* fresh();
    Code noteNewObject();
};

HOBJ storeDocument(u8 classId, const Pages& pages);
Pages readDocument(HOBJ hObj);

/// These go past the handler, straight to the object store.
HOBJ storeBytes(u8 classId, const FileBytes& bytes);
FileBytes storedBytes(HOBJ hObj);

Code deleteDocument(HOBJ hObj);

} // namespace test
} // namespace lumaris
