/*
 * Gives the name that belongs to a request's function code. There is one table for the stager and
 * one for the other targets, and a name's position in it is the code. Entries must therefore keep
 * their places: the empty strings at 59 to 67 hold the later names in position, and removing one
 * would shift the names after it. A name does not identify a code, since "OmsSrGetRecord" stands
 * at 29, 36 and 37.
 */
#include "store/protocol/functions.h"

#include <array>
#include <span>

namespace lumaris::store {
namespace {

// Both are indexed by the function code.
constexpr std::array kServerNames{
    "Dummy filler name",
    "OmsSrAddStgClass",
    "OmsSrDeleteStgClass",
    "OmsSrQueryStgClass",
    "OmsSrQueryStgClasses",
    "OmsSrAddStgClassDLL",
    "OmsSrDeleteStgClassDLL",
    "OmsSrVolRegQueryVolumeID",
    "OmsSrVolRegQueryVolumeName",
    "OmsSrVolRegUpdateLocation",
    "OmsSrVolRegUpdateSpace",
    "OmsSrAddMgtClass",
    "OmsSrDeleteMgtClass",
    "OmsSrQueryMgtClass",
    "OmsSrQueryMgtClasses",
    "OmsSrAddStgGroup",
    "OmsSrDeleteStgGroup",
    "OmsSrQueryStgGroup",
    "OmsSrQueryStgGroups",
    "OmsSrAddStgGroupVolume",
    "OmsSrDeleteStgGroupVolume",
    "OmsSrQueryStgGroupVolume",
    "OmsSrQueryStgGroupVolumes",
    "OmsSrQueryStgGroupMgtClass",
    "ServerOpenObjectFunctionOne",
    "UpdateHobjOOTEntry",
    "OmSrManageDirtyLevels",
    "OmSrDeleteObjReference",
    "OmsSrPutRecord",
    "OmsSrGetRecord",
    "OmSrCatalogObject",
    "OmSrQueryObject",
    "OmSrCreateObject",
    "OmsSrDeleteObject",
    "OmsSrChangeObjectStorageGroup",
    "OmsSrVolRegQueryLocation",
    "OmsSrGetRecord",
    "OmsSrGetRecord",
    "OmsSrPutRecord",
    "OmsSrGetMagicNumber",
    "OmsSrIshobjEntryValid",
    "CanThisReopenBeGranted",
    "OmsSrDbRegExecOp",
    "OmsSrDbDeRegExecOp",
    "OmsSrDbQueryExecOps",
    "OmsSrDbMigGetPath",
    "OmsSrDbMigAddPath",
    "OmsSrDbDeletePath",
    "OmsSrDbAddDefrdFunction",
    "OmsSrDbDelDefrdFunction",
    "OmsSrDbDelOldestDefrd",
    "OmsSrDbQueryDefrdFunctions",
    "OmsSrDbQueryObjDefrdFunctions",
    "OmsSrDbQueryExpiredObject",
    "OmsSrDbLockVolCtl",
    "OmsSrDbUnLockVolCtl",
    "OmsSrDbDeleteRecord",
    "OmsSrVolRegNameToID",
    "DummyCleanup",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "OmsSrVolRegChangeNameSerial",
    "OmsSrVolRegQueryObjects",
    "OmsSrVolRegQueryNumObjects",
    "OmsSrQueryContClsID",
    "OmsSrDbSetMgtClsRetention",
    "OmsSrTestGenericFrontEnd",
    "OmsSrCleanupWorkstationOpens",
    "OmsSrDbQryStgGroupVolumes",
};

// The codes run along the rows, so `OmsSrStgDelayStage` is 3. They overlap those of the server's
// table, so a code means nothing without its target.
constexpr std::array kStagerNames{
    "Dummy filler name",         "OmsSrStgImmediateStageOne", "OmsSrStgImmediateStageTwo",
    "OmsSrStgDelayStage",        "OmsSrStgAbortStage",        "OmsSrStgEndStage",
    "OmsSrStgGetStagedFileCopy", "OmsSrTestGenericFrontEnd",  "OmsSrStgGetWSStageIDs",
    "OmsSrDbQueryStagingAreas",  "OmsSrDbSetStagingAreas",
};

} // namespace

const char* nameOf(Function function)
{
    using Names = std::span<const char* const>;
    // Code 2 is `OmsSrStgImmediateStageTwo` for the stager and `OmsSrDeleteStgClass` for any other
    // target.
    const Names names = function.target == Target::Stager ? Names{kStagerNames} : Names{kServerNames};
    // A code past the end, such as 11 for the stager, gives an empty string, so the result is
    // never null.
    return function.code < names.size() ? names[function.code] : "";
}

} // namespace lumaris::store
