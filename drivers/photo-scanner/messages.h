// The numbers of the photo scanner's message texts, which its resource module QORNPSRE carries, and the
// locations that tell its failing steps apart in a last-error text.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::photo {

enum class Message : u16 {
    InUse = 16,
    TextCut = 20,
    NotSupported = 21,
    HeaderTooShort = 22,
    UnknownDevice = 23,
    BadHandle = 24,
    UnknownParameter = 25,
    BadArgument = 26,
    MoreData = 28,
    NoDataPending = 31,
    NoErrorRecorded = 32,
    QueueFull = 33,
    NotSettable = 34,
    SystemFailure = 36,
    NoCommonSegment = 37,
    WindowFailed = 38,
    DeviceError = 39,
    BadRecord = 44,
};

enum class Location : u16 {
    Init = 0x10,
    InitCommon,
    InitLock,
    InitResources,
    Open = 0x20,
    OpenBusy,
    OpenQueue,
    OpenLock,
    OpenDevice,
    Close = 0x30,
    CloseDevice,
    SetParm = 0x40,
    QueryParm,
    QueryClt,
    SetState = 0x50,
    SetStateWindow,
    Eject = 0x60,
    EjectHeader,
    GetData = 0x70,
    Read,
    Status,
    Carry,
    Reset = 0x80,
    Handle = 0x90,
    Names,
    Info,
    Dialog,
    LastError,
    Unsupported,
    Help,
};

} // namespace lumaris::drivers::photo
