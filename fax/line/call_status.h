// The call status in the control block: a primary and two secondary codes, the tag of the component that
// set them and the last verb. The first failure stays, unless a step says that it overwrites.
#pragma once

#include "fax/line/control_block.h"

namespace lumaris::fax {

enum class StatusTag : u8 { Modem, Library };

/// Statuses that the library sets itself: primary, then secondary 1.
enum class LineFault : u16 {
    LineBusy = 4,      ///< a transport start on a line that is not idle
    ReadFailed = 1,    ///< with primary 3: the document to send cannot be opened or read
    WriteFailed = 2,   ///< with primary 3: received data not written, or more than a buffer
    Unsendable = 3,    ///< with primary 3: a document of type 6 or above
    FileFailed = 6,    ///< with primary 3: document or entry file, or a 100th document
    NoWaitSignal = 7,  ///< with primary 3
    NoId = 8,          ///< with primary 3
    ExitModule = 1,    ///< with primary 2
    ExitProcedure = 2, ///< with primary 2
    ExitEntry = 3,     ///< with primary 2
};

inline constexpr u16 kLibraryFailure = 3;
inline constexpr u16 kExitFailure = 2;

struct Status {
    u16 primary = 0;
    u16 secondary1 = 0;
    u16 secondary2 = 0;
};

inline bool statusRecorded(const FaxControlBlock& block)
{
    return wordAt(block.bytes, fcb::kPrimary) != 0;
}

inline void setStatus(FaxControlBlock& block, Status status, StatusTag tag)
{
    setWord(block.bytes, fcb::kPrimary, status.primary);
    setWord(block.bytes, fcb::kSecondary1, status.secondary1);
    setWord(block.bytes, fcb::kSecondary2, status.secondary2);
    setText(block.bytes, fcb::kTag, tag == StatusTag::Modem ? "FXM" : "LMXF");
}

/// A verb's result, unless an earlier failure stays.
inline void recordVerb(FaxControlBlock& block, u16 verb, Status status)
{
    if (statusRecorded(block))
        return;
    setStatus(block, status, StatusTag::Modem);
    setWord(block.bytes, fcb::kLastVerb, verb);
}

/// The library's own finding, unless an earlier failure stays.
inline void recordFault(FaxControlBlock& block, u16 primary, LineFault fault, u16 code = 0)
{
    if (!statusRecorded(block))
        setStatus(block, {primary, toNumber(fault), code}, StatusTag::Library);
}

} // namespace lumaris::fax
