// The codes of the coded-data library. Each is the number of its text in LM2CDMSG.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::coded {

enum class CdCode : u16 {
    Ok = 0,
    AnyMessage = 1, ///< the text shown for a code that has none of its own
    NameTooLong = 2,
    NoContentClass = 3,
    NoMemory = 10,
    UnknownClass = 11,
    ProgramNotStarted = 12,
    NotPacked = 13,
    NoConversionClass = 14,
    Cancelled = 15,
    NoResources = 16,
    ProfileNotFound = 101,
    ProfileNotOpened = 104,
    ProfileNotClosed = 107,
    ProfileLineBad = 108,
    OutputPathBad = 120,
    PackedFileNotFound = 121,
    OutputExists = 122,
    OutputNotCreated = 123,
    PackedFileNotOpened = 124,
    PackedFileNotRead = 125,
    FilePackFailed = 126,
    FileNotClosed = 127,
    NoSuchObject = 140,
    TargetFailed = 143,
    ObjectNotOpened = 144,
    ObjectNotRead = 145,
    ObjectPackFailed = 146,
    ObjectNotClosed = 147,
    BadMemberName = 160,
    NoMember = 161,
    MemberExists = 162,
    MemberNotCreated = 163,
    MemberNotOpened = 164,
    MemberNotRead = 165,
    MemberNotWritten = 166,
    MemberNotClosed = 167,
    WalkFailed = 169,
    TempNotRemoved = 170,
    ConversionFailed = 171,
    ClassObjectFailed = 172,
    CopyFailed = 173,
    ReferenceMissing = 174,
};

/// Who failed beneath a code.
enum class Subsystem : u16 { None = 0, System = 1, Windows = 2, Services = 3, ItemManager = 4 };

} // namespace lumaris::coded
