// The numbers of the page scanner's message texts, which its resource module QORN74RE carries, and the
// locations that tell its failing steps apart in a last-error text.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::drivers::page {

enum class Message : u16 {
    InUse = 16,
    FeederFailed = 18,
    TextCut = 20,
    HeaderTooShort = 22,
    UnknownDevice = 23,
    BadHandle = 24,
    UnknownParameter = 25,
    BadArgument = 26,
    NoErrorRecorded = 32,
    QueueFull = 33,
    NoPaper = 35,
    SystemFailure = 36,
    NoCommonSegment = 37,
    WindowFailed = 38,
    DeviceError = 39,
    DeviceWarning = 40,
    PageFailed = 41,
    BadRecord = 42,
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
    OpenReady,
    Close = 0x30,
    CloseDevice,
    SetParm = 0x40,
    QueryParm,
    QueryClt,
    SetState = 0x50,
    SetStateFeeder,
    SetStateWindow,
    Eject = 0x60,
    EjectHeader,
    EjectFeeder,
    EjectStart,
    GetData = 0x70,
    Read,
    Lines,
    FeederAfter,
    Reset = 0x80,
    ResetReady,
    Handle = 0x90,
    Names,
    Info,
    Dialog,
    LastError,
    Help,
};

} // namespace lumaris::drivers::page
