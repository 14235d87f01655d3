// The messages of a MO:DCA document (class MODCADOC) and of its pages and overlays (class MODCAPAGE), for
// env::send. One thread at a time uses a document and its pages. A document is its own page list, so it
// answers the messages of pages/list/list.h too.
#pragma once

#include "pages/page/records.h"

namespace lumaris {

using DocHandle = OmObject*;

// A MODCAPAGE: the bytes of one page or overlay, and the PAGE made from them once that is needed.
// It reports to its document, and so must not outlive it; its PAGE may.
using DocPageHandle = OmObject*;

struct DocPageInstance;

// The character set and the code page, each in two bytes, high byte first.
using DocCharset = std::array<u8, 4>;

// A piece of the stream; the bytes from `position` to `end` are still to be taken.
struct DocChunk {
    const u8* data = nullptr;
    u16 position = 0;
    u16 end = 0;
};

// A null buffer asks for the composed document's length, which arrives in `size`.
struct DocReadRequest {
    u8* buffer = nullptr;
    u32 returned = 0;
    u32 size = 0;
};

struct DocResourceQuery {
    const char* name = nullptr;
    DocHandle document = nullptr;
};

// What the user value of a page points to, if it has one.
struct DocPageAttr {
    std::array<u8, 9> callerData{};
    UnitPair unitBases;
    RatioPair extents = pages::kZeroRatios;
};

struct DocImageDesc {
    std::array<u8, 9> callerData{};
    u16 resolutionUnitBase = pages::kUnitInch;
    ResolutionPair resolutions;
    u16 bitsPerPel = 0;
    const u8* colourTable = nullptr;
    u16 compression = 0;
    u32 height = 0;
    u32 width = 0;
};

// Both classes. The user value is 0 or a block of environment memory, which is freed with the object.
inline constexpr OmMessage<uptr> MODCAMSG_SETUSER{32};
inline constexpr OmMessage<uptr*> MODCAMSG_GETUSER{33};
inline constexpr OmMessage<const char*, DocPageHandle*> MODCAMSG_FINDRESOURCE{1009};
inline constexpr OmMessage<> MODCAMSG_DETACH{2020}; // takes the class out of the object's chain

// Filling a document from a stream that arrives in pieces of any size.
inline constexpr OmMessage<> MODCAMSG_BEGINPARSE{2025};
inline constexpr OmMessage<const u8*, u32> MODCAMSG_PARSE{2003};
inline constexpr OmMessage<> MODCAMSG_ENDPARSE{2024};

// The document.
inline constexpr OmMessage<u32*> DOCMSG_GETDATALENGTH{1004};             // composes anew
inline constexpr OmMessage<DocReadRequest*, u16*> DOCMSG_READDATA{1005}; // "more": 0 in reads from the start
inline constexpr OmMessage<DocPageHandle*> DOCMSG_CREATEPAGE{1006};
inline constexpr OmMessage<u16> DOCMSG_SETSEARCHPAGES{1010}; // 1: look for resources among the pages too
inline constexpr OmMessage<u16*> DOCMSG_HASDESCRIPTOR{1011};
inline constexpr OmMessage<u16*> DOCMSG_GETINTERCHANGESET{1012};
inline constexpr OmMessage<u16> DOCMSG_SETINTERCHANGESET{1013};
inline constexpr OmMessage<u8*, u8*> DOCMSG_GETUNITBASES{1014};
inline constexpr OmMessage<u16*, u16*> DOCMSG_GETUNITS{1015};
inline constexpr OmMessage<u32*, u32*> DOCMSG_GETEXTENTS{1016};
inline constexpr OmMessage<PageHandle, char*> DOCMSG_ADDOVERLAY{1017}; // takes the page over, gives its name
inline constexpr OmMessage<OmObject**> DOCMSG_GETPAGELIST{1018};
inline constexpr OmMessage<OmObject**> DOCMSG_GETOVERLAYLIST{1019}; // null when there is none
inline constexpr OmMessage<u32*> DOCMSG_GETPAGECOUNT{1020};
inline constexpr OmMessage<DocPageHandle*, u32> DOCMSG_GETPAGE{1021};
inline constexpr OmMessage<u32*> DOCMSG_GETOVERLAYCOUNT{1022};
inline constexpr OmMessage<DocPageHandle*, u32> DOCMSG_GETOVERLAY{1023};
inline constexpr OmMessage<char**, u16*> DOCMSG_GETNAME{1024}; // a new block, without a terminator
inline constexpr OmMessage<const char*, u16> DOCMSG_SETNAME{1025};
inline constexpr OmMessage<DocCharset*> DOCMSG_GETCHARSET{1028};
inline constexpr OmMessage<u32*> DOCMSG_GETMODCALENGTH{1031}; // an estimate: overlays are left out

// A page or overlay. Its name ends in a NUL.
inline constexpr OmMessage<u32*> DOCPAGEMSG_GETMODCALENGTH{1302};
inline constexpr OmMessage<DocReadRequest*, u16*> DOCPAGEMSG_READDOCUMENT{1303};
inline constexpr OmMessage<const DocImageDesc*, ImageHandle*> DOCPAGEMSG_ADDIMAGE{1304};
inline constexpr OmMessage<PageHandle*> DOCPAGEMSG_GETPAGEOBJECT{1307}; // null until one is made or set
inline constexpr OmMessage<PageHandle> DOCPAGEMSG_SETPAGEOBJECT{1308};  // takes the reference over
inline constexpr OmMessage<const u8**, u32*> DOCPAGEMSG_GETDATA{1309};  // the page keeps the bytes
inline constexpr OmMessage<DocPageInstance**> DOCPAGEMSG_GETINSTANCE{1310};
inline constexpr OmMessage<const char*> DOCPAGEMSG_SETNAME{1311};
inline constexpr OmMessage<u8*, u32> DOCPAGEMSG_SETDATA{1312}; // takes the block over
inline constexpr OmMessage<char**> DOCPAGEMSG_GETNAME{1313};   // a new block
inline constexpr OmMessage<u16> DOCPAGEMSG_SETKIND{1314};
inline constexpr OmMessage<DocChunk*> DOCPAGEMSG_PARSE{MODCAMSG_PARSE.number};

// From a page to its document, which forwards the last two to its own owner.
inline constexpr OmMessage<DocChunk*> MODCAMSG_PAGEENDED{1300};
inline constexpr OmMessage<DocChunk*> MODCAMSG_OVERLAYENDED{1305};
inline constexpr OmMessage<DocPageHandle> MODCAMSG_PAGEDESTROYED{1301};
inline constexpr OmMessage<DocPageHandle> MODCAMSG_OVERLAYDESTROYED{1306};

// From a document to its owner.
inline constexpr OmMessage<const u8*, u32> MODCAMSG_DOCENDED{1000}; // the rest of the current piece
inline constexpr OmMessage<DocHandle> MODCAMSG_DOCDESTROYED{1001};
inline constexpr OmMessage<DocPageHandle> MODCAMSG_PAGEDONE{1002};
inline constexpr OmMessage<DocPageHandle> MODCAMSG_OVERLAYDONE{1007};
inline constexpr OmMessage<const DocResourceQuery*, DocPageHandle*> MODCAMSG_QUERYRESOURCE{1030};

// The class REF: each of these lets the object outlive one OMMSG_DESTROY.
inline constexpr OmMessage<> REFMSG_ADDREF{7040};

} // namespace lumaris
