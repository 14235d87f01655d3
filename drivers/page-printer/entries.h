// The driver's exported entries, and the routine through which every one of them ends.
#pragma once

#include "drivers/page-printer/printer.h"

namespace lumaris::printer {

/// Records the result and the message for PrintLastError and, in debug mode, dumps the state. A failing
/// dump turns any result into 0x6006 with message 3007.
u32 finish(PrintCode code, Message message);
/// The answer of an entry whose banner or argument lines could not be logged.
u32 logFailed();

} // namespace lumaris::printer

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
