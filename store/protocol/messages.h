// The words and reply records that only the client library and the servers see.
#pragma once

#include "store/records.h"

#include <string>

namespace lumaris::store {

/// The stager's number for one staging. Never 0.
using StageId = u16;
inline constexpr StageId kNoStage = 0;

/// In `usAux` of the first staging step: the contents must first be fetched from a slow volume.
inline constexpr u16 kSecondStepNeeded = 0xFFF1;

/// The staging flags. Bit 0 has one meaning at the start of a stage and another at its end.
inline constexpr u16 kStageForCopy = 0x0001;
inline constexpr u16 kStageCommit = 0x0001;
inline constexpr u16 kStageKeepsLock = 0x8000; ///< The token is that of a reopen, which goes on.

/// Who locks the record for an open.
inline constexpr u16 kServerLocks = 0;
inline constexpr u16 kCallerHasLock = 1;

/// What a deletion removes.
inline constexpr u16 kDeleteRecordOnly = 0;
inline constexpr u16 kDeleteFileToo = 1;

/// The most handles that one reply of a volume's listing holds.
inline constexpr u16 kLongestListingChunk = 16'000;

/// The length of the file manager's journal records, which the server keeps without reading them.
inline constexpr size_t kJournalRecordSize = 543;

struct LockedRecord {
    u32 token = 0;
    OmsObjectRecord record;
};

/// The file that an open is to use. Its path is the two parts joined.
struct StagedFile {
    u32 stagingValue = 0;
    char directory[30] = {};
    std::string rest;
};

struct StageOneReply {
    StageId stageId = kNoStage;
    u32 firstForStepTwo = 0;
    u32 secondForStepTwo = 0;
    StagedFile file;
};

/// A file that has left the catalog. Without a volume name the path is a full one.
struct ReleasedFile {
    u32 volumeSerial = 0;
    char volumeName[kVolumeNameSize] = {};
    std::string path;
};

struct MachineStage {
    HOBJ hObj = 0;
    StageId stageId = kNoStage;
};

/// The stager's record of the copies that it has of one object.
struct ObjectStages {
    struct Copy {
        u16 users = 0;
        u16 state = 0;
    };

    std::array<Copy, 3> copies;
};

struct ExpiredObject {
    HOBJ hObj = 0;
    u32 volumeId = 0; ///< 0 without a file
};

} // namespace lumaris::store
