// The content-class table of a site: for each class of stored objects, its name and the module that
// reads and writes it. Any thread may call.
#pragma once

#include "base/utility/config.h"
#include "outside/imaging/compression.h"

#include <span>

namespace lumaris {

/// A global setting: "count;" and then "id;name;module;" for each class.
inline constexpr ConfigKey kContentClassKey{"LM_OBJECT_ACCESS", "DCA"};

/// The table of a new machine, and its ids.
inline constexpr const char* kDefaultContentClasses =
    "4;1;MODCA;QORNMODC;2;TIFF;QORNTIFF;3;MODCA2;QORNMOD2;4;CODED;LM2CDCC;";
inline constexpr u8 kModcaClass = 1;
inline constexpr u8 kTiffClass = 2;
inline constexpr u8 kIndexedModcaClass = 3;
inline constexpr u8 kCodedDataClass = 4;

/// How the pages of a new document of the class are coded, where the desktop profile does not say.
constexpr Compression defaultCompression(u8 classId)
{
    switch (classId) {
    case kModcaClass:
    case kIndexedModcaClass:
        return Compression::Mmr;
    case kTiffClass:
        return Compression::ModifiedHuffman;
    default:
        return Compression::None;
    }
}

inline constexpr u16 kContentClassEntrySize = 45;
inline constexpr u16 kContentClassHeaderSize = 8;

struct ContentClassEntry {
    u16 usSize = kContentClassEntrySize;
    u8 bClassId = 0;
    char szClassName[33] = {};
    char szModuleName[9] = {};
};

/// One kernel segment together with its entries. Of two entries with the same id, the first counts.
struct ContentClassTable {
    u16 usSize = kContentClassHeaderSize; ///< Plus kContentClassEntrySize for each entry.
    u16 usCount = 0;
    ContentClassEntry* pEntries = nullptr;

    std::span<const ContentClassEntry> entries() const { return {pEntries, usCount}; }
};

/// Reads the setting anew. `ulValue` is a ContentClassTable, which the caller frees.
extern "C" Code LmsQueryObjCls(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus);

} // namespace lumaris
