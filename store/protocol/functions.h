// The two servers behind the object store's pipes, and the functions that each of them answers.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::store {

// Both servers number their functions from 1, so a function code means something only together
// with its target.
enum class Target : u16 { ObjectServer = 1, Stager = 2 };

enum class MessageKind : u16 { Request = 1, Reply = 2 };

// Unescaped this is \PIPE\OMS_OIS, a local pipe name without the machine prefix that would reach a
// pipe elsewhere.
inline constexpr const char* kObjectServerPipe = "\\PIPE\\OMS_OIS";
inline constexpr const char* kStagerPipe = "\\PIPE\\STAGER";

// The numbers are spelled out because they have gaps, at 21, 26, 28, 29, 39, 67 and 73. Without
// its "= 22", QueryGroupVolumesFor would become 21 and the unnumbered ones after it would shift as
// well.
enum class ServerFunction : u16 {
    AddStgClass = 1,
    DeleteStgClass = 2,
    QueryStgClass = 3,
    QueryStgClasses = 4,
    AddStgClassLibrary = 5,
    DeleteStgClassLibrary = 6,
    QueryVolumeById = 7,
    QueryVolumeByName = 8,
    UpdateVolumeLocation = 9,
    UpdateVolumeSpace = 10,
    AddMgtClass = 11,
    DeleteMgtClass = 12,
    QueryMgtClass = 13,
    QueryMgtClasses = 14,
    AddStgGroup = 15,
    DeleteStgGroup = 16,
    QueryStgGroup = 17,
    QueryStgGroups = 18,
    AddGroupVolume = 19,
    RemoveGroupVolume = 20,
    QueryGroupVolumesFor = 22,
    QueryGroupMgtClass = 23,
    OpenObject = 24,
    CloseObject = 25,
    DeleteReference = 27,
    CatalogObject = 30,
    QueryObject = 31,
    CreateObject = 32,
    DeleteObject = 33,
    ChangeObjectGroup = 34,
    QueryVolumeLocation = 35,
    GetRecord = 36,
    LockRecord = 37,
    PutRecord = 38,
    IsObjectOpen = 40,
    CanReopen = 41,
    RegisterOperation = 42,
    DeregisterOperation = 43,
    QueryOperations = 44,
    GetPath = 45,
    AddPath = 46,
    DeletePath = 47,
    AddDeferred = 48,
    DeleteDeferred = 49,
    DeleteOldestDeferred = 50,
    QueryDeferred = 51,
    QueryObjectDeferred = 52,
    QueryExpiredObjects = 53,
    LockVolume = 54,
    UnlockVolume = 55,
    DeleteRecord = 56,
    VolumeNameToId = 57,
    Cleanup = 58,
    ChangeVolumeClass = 59,
    UpdateExpiredPercents = 60,
    QueryGroupClasses = 61,
    QueryClassVolumes = 62,
    QueryStgClassByName = 63,
    QueryGroupsOfVolume = 64,
    QueryStgClassesByAttributes = 65,
    SetStgClassAttributes = 66,
    RenameVolume = 68,
    ListVolumeObjects = 69,
    CountVolumeObjects = 70,
    QueryContentClass = 71,
    SetRetention = 72,
    DropMachine = 74,
    QueryGroupVolumes = 75,
};

// Numbered apart from ServerFunction, with gaps at 7 and 11, so the same number names different
// work at each server.
enum class StagerFunction : u16 {
    StageOne = 1,
    StageTwo = 2,
    DelayStage = 3,
    AbortStage = 4,
    EndStage = 5,
    GetStagedFileCopy = 6,
    QueryMachineStages = 8,
    QueryStagingAreas = 9,
    SetStagingAreas = 10,
    GetObjectStages = 12,
};

/// A function of either server.
struct Function {
    // Takes a raw code as it is and does not check that the target has a function of that number.
    constexpr Function(Target itsTarget, u16 itsCode) : target(itsTarget), code(itsCode) {}

    // Implicit, so that an enumerator can stand where a Function is expected. The enum's type
    // picks the target, which rules out a mismatched pair: GetRecord becomes ObjectServer with 36.
    constexpr Function(ServerFunction function) // NOLINT(google-explicit-constructor)
        : Function(Target::ObjectServer, static_cast<u16>(function))
    {}

    // StageOne becomes Stager with 1, which differs from AddStgClass in its target alone.
    constexpr Function(StagerFunction function) // NOLINT(google-explicit-constructor)
        : Function(Target::Stager, static_cast<u16>(function))
    {}

    // Compares target and code, so equal codes at different servers are different functions.
    bool operator==(const Function&) const = default;

    Target target;
    u16 code;
};

/// What the error log calls a function. Some have no name, which gives an empty text.
const char* nameOf(Function function);

} // namespace lumaris::store
