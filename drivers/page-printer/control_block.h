// The print control block, which every process of the driver shares, and what each process keeps of its
// own. The block's escape-record templates are the exact bytes that go to the printer.
#pragma once

#include "drivers/page-printer/parameters.h"
#include "drivers/page-printer/printer.h"
#include "platform/kernel/device.h"
#include "platform/kernel/ids.h"
#include "platform/kernel/process_lock.h"
#include "platform/kernel/semaphore.h"

#include <optional>

namespace lumaris::printer {

inline constexpr size_t kLinePlaces = 5;
inline constexpr i16 kClosed = -1;
inline constexpr u32 kHandleAfterClose = 0x0000FFFF;

/// Where each record lies in the device status block, and how long it is.
namespace status {
inline constexpr size_t kSize = 107;
inline constexpr size_t kWic2 = 0, kWic2Size = 31;
inline constexpr size_t kWi2 = 31, kWi2Size = 29;
inline constexpr size_t kWi2Data = 60, kWi2DataSize = 9;
inline constexpr size_t kWi2Es = 69, kWi2EsSize = 9;
inline constexpr size_t kSnc = 78, kSncSize = 7;
inline constexpr size_t kPpm = 85, kPpmSize = 10;
inline constexpr size_t kOpenClose = 95, kOpenCloseSize = 5;
inline constexpr size_t kBuffer = 100, kBufferSize = 5; ///< the query word, then base and extended status
inline constexpr size_t kBase = 102;
inline constexpr size_t kExtended = 104;
inline constexpr size_t kRetry = 106;
// Fields inside the records.
inline constexpr size_t kWic2XOrigin = kWic2 + 9;
inline constexpr size_t kWic2YOrigin = kWic2 + 11;
inline constexpr size_t kWic2Orientation = kWic2 + 13;
inline constexpr size_t kWic2XSize = kWic2 + 27;
inline constexpr size_t kWic2YSize = kWic2 + 29;
inline constexpr size_t kWi2XSize = kWi2 + 21;
inline constexpr size_t kWi2YSize = kWi2 + 23;
inline constexpr size_t kWi2Compression = kWi2 + 27;
inline constexpr size_t kWi2DataRecordLength = kWi2Data + 3;
inline constexpr size_t kWi2DataChunkLength = kWi2Data + 7;
inline constexpr size_t kSncCount = kSnc + 6;
inline constexpr size_t kPpmSource = kPpm + 7;
} // namespace status

struct ControlBlock {
    kernel::ProcessId pidPID;
    kernel::ThreadId tidTID;
    kernel::ProcessId waitingLine[kLinePlaces]; ///< in order of arrival; 0 is a free place
    kernel::ProcessLock semLock;                ///< the holder's, from the grant to PrintClose
    kernel::OwnedSemaphore semSystem;           ///< guards the waiting line
    char szDevNames[kDeviceNamesSize];
    i16 sPrtModelOpened;
    i16 hDevHdl;
    u32 hPrintHdl;
    u16 usIOCtlFunction;
    u16 usIOCtlCategory;
    u16 IOCtlRC;
    u16 usNbrPagesPrinted;
    u16 usPaperWidth;
    u16 usPaperHeight;
    u16 usImageWidth;
    u16 usImageHeight;
    u16 usPrintAreaXOrg;
    u16 usPrintAreaYOrg;
    u32 ulImageDataSize;
    u32 ulXmittedDataSize;
    u16 fPrinterPowerOn;
    u16 fPrinterError;
    u16 fPrintDataAvail;
    u16 fPrinting;
    u16 fParmsModified;
    u16 fSpoolerActive;
    u8 deviceStatus[status::kSize];
};

/// What one process keeps.
struct ProcessState {
    ControlBlock* block = nullptr; ///< null: not initialised
    PrintParm settings;
    u32 mrErrorCode = 0;
    u16 usErrorMsgNbr = 0;
    std::optional<kernel::Device> prn;
    bool holdsLock = false;
    // The dialog's environment, which the block holds for every process in the original layout.
    const char* pszHelpFiles = nullptr;
    u16 usKeysHelpID = 0xFFFF;
    u16 usSaveAs = 0;
    u32 habHAB = 0;
    u32 hwndHWnd = 0;
};

ProcessState& self();

/// The block, filled the first time any process asks for it; null when there is no memory.
ControlBlock* sharedBlock();

Model openedModel();

} // namespace lumaris::printer
