// The numbers of the GPIB scanner's message texts, which its resource modules carry, and the locations
// that tell its failing steps apart in a last-error text.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::gpib {

enum class Message : u16 {
    None = 0,
    NullPointer = 16,
    NoHeader = 17,
    HeaderTooShort = 18,
    StartFailed = 20,
    SizeFailed = 21,
    LineFailed = 22,
    MoreData = 23,
    LockFailed = 24,
    CloseFailed = 25,
    NoDataPending = 28,
    NoCommonSegment = 30,
    NoErrorRecorded = 33,
    TextCut = 34,
    UnknownDevice = 37,
    OpenFailed = 38,
    Busy = 39,
    QueueFull = 40,
    WaitFailed = 41,
    UnequalResolutions = 42,
    BadResolution = 43,
    BadLeft = 44,
    BadTop = 45,
    BadWidth = 46,
    BadHeight = 47,
    BadPixelType = 48,
    BadBits = 49,
    BadPaper = 50,
    BadPolarity = 51,
    BadSharpness = 52,
    BadAreaMode = 53,
    BadUnit = 54,
    DialogFailed = 56,
    BadParameter = 57,
    ResetFailed = 60,
    NotUserArea = 61,
    NotSettable = 62,
    ResolutionCommand = 63, ///< to 71, one for each command of ScanSetState in its order
    BadRecord = 83,
    AlreadyOpen = 84,
    UnitNotZero = 85,
    NoHelp = 86,
};

enum class Location : u16 {
    Init = 10,
    InitCommon,
    InitLock,
    InitResources,
    Open = 20,
    Close = 30,
    SetParm = 40,
    QueryParm,
    QueryClt,
    Verify,
    SetState = 50,
    Eject = 60,
    EjectHeader,
    EjectStart,
    EjectSize,
    GetData = 70,
    Line,
    Reset = 80,
    Handle = 90,
    Names,
    Info,
    Dialog,
    LastError,
    SetEnv,
    Help,
};

} // namespace lumaris::drivers::gpib
