// The Print* interface that the printer drivers QORN120P and QORNPP share: the entries, what they answer,
// and the records that cross into the caller's hands. A caller loads a module by name and binds the
// upper-case entries.
//
// The parameter record is bytes with fixed offsets (parameters.h); the area, resolution and page-size
// records are the caller's structs.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::printer {

enum class PrintCode : u16 {
    Ok = 0,
    Busy = 0x6000,
    AlreadyStarted = 0x6001,
    PageCancelled = 0x6005,
    SystemFailure = 0x6006,
    DialogCancelled = 0x6007,
    NoResources = 0x6008,
    TextCut = 0x6009,
    UnknownDevice = 0x600B,
    BadHandle = 0x600C,
    UnknownId = 0x600D,
    BadArgument = 0x600E,
    NamesBufferTooShort = 0x600F,
    NotStarted = 0x6010,
    NoMessageText = 0x6011,
    LineFull = 0x6012,
    PageInProgress = 0x6013,
    NotSettable = 0x6014,
    NoSharedSegment = 0x6019,
    NoLastError = 0x601A,
    NoAnchorOrSavedAs = 0x601B,
    NoActiveWindow = 0x601C,
};

/// The texts of these live in the resource module.
enum class Message : u16 {
    None = 0,
    CloseFailed = 3001,
    OpenFailed = 3002,
    ProcessQueryFailed = 3003,
    SemaphoreFailed = 3004,
    NoClock = 3005,
    LineTimedOut = 3006,
    LogWriteFailed = 3007,
    NullName = 3008,
    NullRecordOrLength = 3009,
    NullHandlePointer = 3010,
    NullValue = 3011,
    DialogFailed = 3014,
    NoImageData = 3015,
    NoWidth = 3016,
    NoHeight = 3017,
    BadRecord = 3019,
    PrinterOffline = 3020,
    PrinterOfflineReady = 3021,
    PrinterCheck = 3022,
    PrinterNotReady = 3023,
    PageCancelledAtPrinter = 3024,
    PrinterIntervention = 3025,
    ImageSizeMismatch = 3026,
};

struct PrintArea {
    u16 usOrigins[2];
    u16 usExtents[2];
};

struct Ratio {
    u32 ulNum;
    u32 ulDen;
};

struct ResolutionRecord {
    Ratio rRes[2];
    u16 uom; ///< 0 per inch, 1 per centimetre
};

struct ResolutionList {
    u16 usHorStart, usHorIncr, usHorNum, usVerStart, usVerIncr, usVerNum, bScale, bClip;
};

struct PageSize {
    Ratio ratWidth;
    Ratio ratHeight;
};

/// The entries as a program binds them by name.
namespace entry {
using Init = u32();
using Open = u32(const char* device, i32 timeout, u32* handle);
using ParmsDlg = u32(const char* device, u8* parm);
using SetParm = u32(const char* device, u8* parm, u16 id, void* value);
using SetState = u32(u32 handle, u8* parm);
using ImageData = u32(u32 handle, u32 length, const PrintArea* source, const PrintArea* target,
                      const u8* data, u16 width, u16 height);
using OnHandle = u32(u32 handle);
using Free = u32();
using QueryDevNames = u32(char* buffer, u16 length);
using QueryInfo = u32(const char* device, u8* parm, u16 id, void* value);
using QueryParm = u32(u8* parm, u16 id, void* value);
using LastError = u32(char* buffer, u16 length);
using SetEnv = u32(const char* device, u16 id, void* value);
} // namespace entry

} // namespace lumaris::printer

/// The entries as the drivers define them.
extern "C" {
lumaris::u32 PrintInit();
lumaris::u32 PrintOpen(const char* pszDevNm, lumaris::i32 lTimeout, lumaris::u32* phPrintHdl);
lumaris::u32 PrintParmsDlg(const char* pszDevNm, lumaris::u8* pPrintPrm);
lumaris::u32 PrintSetParm(const char* pszDevNm, lumaris::u8* pPrintPrm, lumaris::u16 usParmID, void* pParm);
lumaris::u32 PrintSetState(lumaris::u32 hPrintHdl, lumaris::u8* pPrintPrm);
lumaris::u32 PrintImageData(lumaris::u32 hPrintHdl, lumaris::u32 ulLength,
                            const lumaris::printer::PrintArea* pSrcArea,
                            const lumaris::printer::PrintArea* pDstArea, const lumaris::u8* pData,
                            lumaris::u16 usWidth, lumaris::u16 usHeight);
lumaris::u32 PrintEject(lumaris::u32 hPrintHdl);
lumaris::u32 PrintReset(lumaris::u32 hPrintHdl);
lumaris::u32 PrintClose(lumaris::u32 hPrintHdl);
lumaris::u32 PrintFree();
lumaris::u32 PrintQueryDevNames(char* pDevNams, lumaris::u16 usLength);
lumaris::u32 PrintQueryInfo(const char* pszDevNm, lumaris::u8* pPrintPrm, lumaris::u16 usParm, void* pParm);
lumaris::u32 PrintQueryParm(lumaris::u8* pPrintPrm, lumaris::u16 usParm, void* pParm);
lumaris::u32 PrintLastError(char* pszBuff, lumaris::u16 usBufLen);
lumaris::u32 PrintSetEnv(const char* pszDevNm, lumaris::u16 usParmID, void* pParm);
}
