// What the fuzz targets of the content handlers do with an input.
#pragma once

#include "tests/support/documents.h"

namespace lumaris::fuzz {

/// Whatever a document lets itself be opened as, it can be read, changed, committed and deleted.
inline void exercise(test::Document& document)
{
    if (document.handle != 0) {
        constexpr u32 kPagesRead = 8;
        for (u32 number = 1; number <= std::min(document.pageCount, kPagesRead); ++number) {
            if (const access::PageRecord page = document.get(number); page && number == 1)
                document.put(page);
        }
        document.insert(test::samplePels(1), 1);
        document.replace(test::samplePels(2), 2);
        document.remove(3);
        if (!isDone(document.close()))
            document.close(kDiscardChanges);
    }
    if (document.hObj != 0 && test::deleteDocument(document.hObj) != Code::Ok)
        std::abort();
}

/// Treats the input both as a stored object and as a file to be catalogued.
inline void feedHandler(u8 classId, Bytes input)
{
    test::startDocumentMachine();
    const test::FileBytes bytes{input.begin(), input.end()};

    test::Document stored;
    stored.open(test::storeBytes(classId, bytes));
    exercise(stored);

    test::Document catalogued;
    catalogued.catalog(classId, bytes);
    exercise(catalogued);
}

} // namespace lumaris::fuzz
