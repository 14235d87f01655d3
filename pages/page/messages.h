// The messages of the class PAGE, for env::send. One thread at a time uses a page.
// Arrays and strings that a page returns are environment memory, and the caller frees them.
#pragma once

#include "pages/page/records.h"

namespace lumaris {

// Life. The last release clears the page and destroys it.
inline constexpr OmMessage<> PAGEMSG_ADDREF{1239};
inline constexpr OmMessage<> PAGEMSG_RELEASE{1240};
inline constexpr OmMessage<> PAGEMSG_CLEAR{1205};
inline constexpr OmMessage<PageHandle*> PAGEMSG_DUPLICATE{1223};

// The page's own attributes. A name that is set replaces only as many bytes as it has.
inline constexpr OmMessage<char*, u16> PAGEMSG_GETPAGENAME{1219};
inline constexpr OmMessage<const char*, u16> PAGEMSG_SETPAGENAME{1220};
inline constexpr OmMessage<UnitPair*, RatioPair*> PAGEMSG_GETEXTENTS{1221};
inline constexpr OmMessage<const UnitPair*, const RatioPair*> PAGEMSG_SETEXTENTS{1222};
inline constexpr OmMessage<uptr> PAGEMSG_SETTAG{1234};
inline constexpr OmMessage<uptr> PAGEMSG_SETANCHOR{1241};
inline constexpr OmMessage<u16> PAGEMSG_SETKIND{1243};
inline constexpr OmMessage<u16*> PAGEMSG_GETKIND{1262};
inline constexpr OmMessage<u16*> PAGEMSG_GETPAGEFLAG{1272};
inline constexpr OmMessage<u16> PAGEMSG_SETPAGEFLAG{1273};

// Images, texts and includes in the order of their making. GETMEMBER takes a position in its first parameter
// and leaves the member's kind there; the second receives the handle, or an include's value.
inline constexpr OmMessage<u32*> PAGEMSG_MEMBERCOUNT{1260};
inline constexpr OmMessage<u32*, uptr*> PAGEMSG_GETMEMBER{1261};

// Images.
inline constexpr OmMessage<uptr, ImageHandle*> PAGEMSG_CREATEIMAGE{1201}; // the page's new anchor value
inline constexpr OmMessage<ImageHandle, ImageHandle*> PAGEMSG_COPYIMAGE{1258};
inline constexpr OmMessage<ImageHandle> PAGEMSG_DESTROYIMAGE{1204};
inline constexpr OmMessage<u16*> PAGEMSG_IMAGECOUNT{1231};
inline constexpr OmMessage<ImageHandle**, u16*> PAGEMSG_GETIMAGES{1224};
inline constexpr OmMessage<OmObject**> PAGEMSG_GETIMAGELIST{1267}; // a LIST of PageMember, or null
inline constexpr OmMessage<ImageHandle, ImageArea*> PAGEMSG_GETIMAGEAREA{1209};
inline constexpr OmMessage<ImageHandle, const ImageArea*> PAGEMSG_SETIMAGEAREA{1210};
inline constexpr OmMessage<ImageHandle, ImageContent*> PAGEMSG_GETIMAGECONTENT{1211};
inline constexpr OmMessage<ImageHandle, const ImageContent*> PAGEMSG_SETIMAGECONTENT{1212};
inline constexpr OmMessage<ImageHandle, const NameBuffer*> PAGEMSG_GETIMAGENAME{1226};
inline constexpr OmMessage<ImageHandle, const NameRequest*> PAGEMSG_SETIMAGENAME{1217};
inline constexpr OmMessage<const MappingRequest*> PAGEMSG_GETMIO{1228};
inline constexpr OmMessage<ImageHandle, u16> PAGEMSG_SETMIO{1229};
inline constexpr OmMessage<ImageHandle, u16*> PAGEMSG_GETIMAGEFLAG{1268};
inline constexpr OmMessage<ImageHandle, u16> PAGEMSG_SETIMAGEFLAG{1269};

// Texts and their fonts.
inline constexpr OmMessage<uptr, TextHandle*> PAGEMSG_CREATETEXT{1203}; // the first parameter is not read
inline constexpr OmMessage<TextHandle, TextHandle*> PAGEMSG_COPYTEXT{1259};
inline constexpr OmMessage<TextHandle> PAGEMSG_DESTROYTEXT{1206};
inline constexpr OmMessage<u16*> PAGEMSG_TEXTCOUNT{1232};
inline constexpr OmMessage<TextHandle**, u16*> PAGEMSG_GETTEXTS{1225};
inline constexpr OmMessage<OmObject**> PAGEMSG_GETTEXTLIST{1266}; // a LIST of PageMember, or null
inline constexpr OmMessage<TextContent*> PAGEMSG_GETTEXTCONTENT{1215};
inline constexpr OmMessage<const TextContent*> PAGEMSG_SETTEXTCONTENT{1216};
inline constexpr OmMessage<TextHandle, const NameBuffer*> PAGEMSG_GETTEXTNAME{1227};
inline constexpr OmMessage<TextHandle, const NameRequest*> PAGEMSG_SETTEXTNAME{1218};
inline constexpr OmMessage<TextHandle, u16*> PAGEMSG_GETTEXTFLAG{1270};
inline constexpr OmMessage<TextHandle, u16> PAGEMSG_SETTEXTFLAG{1271};
inline constexpr OmMessage<u16*> PAGEMSG_FONTCOUNT{1233};
inline constexpr OmMessage<const FontRequest*> PAGEMSG_GETFONTS{1207};
inline constexpr OmMessage<const PageFont*, u16> PAGEMSG_SETFONT{1208}; // not 0: replace a font of that id

// Includes: named references, known by their position among the includes. Their names end in a NUL, and
// their value can be set once.
inline constexpr OmMessage<const char*, u32*> PAGEMSG_ADDINCLUDE{1235};
inline constexpr OmMessage<u32*> PAGEMSG_INCLUDECOUNT{1256};
inline constexpr OmMessage<uptr, u32*> PAGEMSG_FINDINCLUDE{1265}; // by value
inline constexpr OmMessage<u32, char**> PAGEMSG_GETINCLUDENAME{1257};
inline constexpr OmMessage<u32, IncludePosition*> PAGEMSG_GETINCLUDEPOS{1249};
inline constexpr OmMessage<u32, const IncludePosition*> PAGEMSG_SETINCLUDEPOS{1244}; // 16 bits are kept
inline constexpr OmMessage<u32, u16*> PAGEMSG_GETINCLUDEATTR1{1250};
inline constexpr OmMessage<u32, u16> PAGEMSG_SETINCLUDEATTR1{1245};
inline constexpr OmMessage<u32, u16*> PAGEMSG_GETINCLUDEATTR2{1252};
inline constexpr OmMessage<u32, u16> PAGEMSG_SETINCLUDEATTR2{1247};
inline constexpr OmMessage<u32, u16*> PAGEMSG_GETINCLUDEATTR3{1251};
inline constexpr OmMessage<u32, u16> PAGEMSG_SETINCLUDEATTR3{1246};
inline constexpr OmMessage<u32, IncludeBytes*> PAGEMSG_GETINCLUDEBYTES{1253};
inline constexpr OmMessage<u32, const IncludeBytes*> PAGEMSG_SETINCLUDEBYTES{1248};
inline constexpr OmMessage<u32, uptr*> PAGEMSG_GETINCLUDEVALUE{1255};
inline constexpr OmMessage<u32, uptr> PAGEMSG_SETINCLUDEVALUE{1254};

// Overlays: pages that this page holds. Adding one hands the sender's reference over, removing hands it back.
inline constexpr OmMessage<PageHandle> PAGEMSG_ADDOVERLAY{1274};
inline constexpr OmMessage<PageHandle> PAGEMSG_REMOVEOVERLAY{1275};
inline constexpr OmMessage<const NameRequest*, PageHandle*> PAGEMSG_FINDOVERLAY{
    1276}; // by the start of its name
inline constexpr OmMessage<PageHandle**, u16*> PAGEMSG_GETOVERLAYS{1277};

// Adds the overlay and returns a new block with a name that is free for it.
inline constexpr OmMessage<PageHandle, NameBuffer*> PAGEMSG_NEWOVERLAYNAME{1278};

// Adds the overlay, names it, and makes an include that refers to it; returns that include's position.
inline constexpr OmMessage<PageHandle, u32*> PAGEMSG_INCLUDEOVERLAY{1263};

} // namespace lumaris
