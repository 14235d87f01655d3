// The return codes of all services, in one list sorted by number. A code is also the number of its
// text in the message module QORNMSG.
#pragma once

#include "platform/kernel/types.h"

#include <span>

namespace lumaris {

enum class Code : u16 {
    Ok = 0,

    // Below 500: warnings, and the own failures of the call frame.
    NoAdminQueue = 1,
    ListAtFirst = 2,
    ListInMiddle = 3,
    ListAtLast = 4,
    SegmentNotFreed = 40,
    NoNetworkName = 88,
    TempFileLeft = 109,
    CatalogIncomplete = 110,
    UncatalogNotFreed = 111,
    UncatalogNotCleanedUp = 112,
    KeyNotFound = 120,
    ApplicationNotFound = 121,
    LastDeviceManagerDeleted = 125,
    VolumeSpaceNotRecorded = 127,
    NoVolumeWithRoomMessage = 131, ///< the storage class's and the storage group's names
    EndOfObject = 132,
    NoSuchMountRequest = 133,
    NoHelpInstance = 134, ///< a warning: help requests show a box that says there is none
    SomeDeviceManagersFailed = 138,
    StagingFullMessage = 139,
    StagingLowMessage = 140,
    NoDocumentIndex = 143,
    WorkerNoThread = 230,
    WorkerNoMemory = 250,
    WorkerNotStarted = 320,
    NoticeNotCleared = 330,
    NoticeNotPosted = 340,

    // 500 to 1999: a bad argument or setting.
    BadOpenMode = 502,
    NullBuffer = 504,
    BadContentClass = 505,
    BadImageSegment = 515,
    ZeroInputLength = 516,
    BadObjectHandle = 519,
    BadOptions = 520,
    ZeroOutputLength = 521,
    NullPageRecord = 522,
    NullPagePointer = 523,
    NoSuchPage = 524,
    BadAccessMode = 527,
    NullStatus = 529,
    BadPipeName = 530,
    BadResourceName = 531,
    BadResourceHandle = 534,
    BadStorageClass = 535,
    BadStorageGroup = 536,
    BadVolumeName = 539,
    NullImageDescription = 546,
    NullImageData = 547,
    BadPath = 548,
    NullPath = 549,
    NullVolumeName = 550,
    BadSeekOrigin = 551,
    BadManagementClass = 552,
    BadGroupName = 553,
    NullGroupName = 554,
    BadVolumeSerial = 555,
    HandleNotOpen = 556,
    SeekFailed = 557,
    BadStageId = 558,
    NullTextResult = 560,
    NullValueResult = 561,
    NullImageContent = 563,
    NullImageArea = 564,
    BadCompression = 565,
    BadContentSize = 566,
    BadContentOffset = 567,
    BadContentFlag = 568,
    BadAreaFlag = 569,
    BadAreaSize = 570,
    BadMappingOption = 571,
    BadAreaUnit = 572,
    BadAreaOffset = 573,
    BadImageWidth = 574,
    BadImageHeight = 575,
    PageNameTooLong = 576,
    BadResolution = 577,
    BadBitsPerPel = 578,
    BadRowLength = 579,
    BadImageLength = 580,
    ImageNameTooLong = 582,
    BadPageExtent = 584,
    BadPageUnit = 585,
    NullPageAttributes = 586,
    BadAreaOrientation = 587,
    BadContentOrientation = 588,
    NullVersionBuffer = 589,
    BadLocation = 590,
    NullApplicationName = 592,
    NullInputBuffer = 594,
    NullValueBuffer = 595,
    NullOutputBuffer = 597,
    BadInstanceCount = 599,
    BadSize = 600,
    BadStorageClassName = 614,
    NullStorageClassName = 615,
    BadManagementClassName = 616,
    NullManagementClassName = 617,
    NullCountResult = 641,
    NameTooLong = 643,
    NullLogName = 644,
    NoSuchLogEntry = 645,
    NullLogSettings = 647,
    BadLogArgument = 648,
    NullLocation = 652,
    NullLogResult = 655,
    BadStagingAreaCount = 656,
    NullPageCount = 658,
    BadSignature = 999,
    ClassCountMissing = 1001,
    ClassCountNotNumeric = 1002,
    ClassCountOutOfRange = 1003,
    ClassModuleMissing = 1004,
    BadClassModule = 1005,
    ClassIdMissing = 1006,
    ClassIdNotNumeric = 1007,
    ClassIdOutOfRange = 1008,
    NoClassTable = 1009,
    ClassNameEmpty = 1010,
    NoDelimiter = 1011,
    NoTempPath = 1013,
    ClassNameMissing = 1014,

    // From 2000: the work itself failed.
    ObjectBusy = 2124,
    ObjectDeleted = 2125,
    OpenConflict = 2128,
    CommunicationFailed = 2131,
    SystemFailure = 2132,
    InternalFailure = 2133,
    DriveNotReady = 2135,
    ReopenRefused = 2139,
    CopyFailed = 2141,
    NoMemory = 2142,
    ServicesNotStarted = 2143,
    NoThread = 2144,
    StoreNotStarted = 2145,
    NoVolumeSpace = 2147,
    NoLock = 2163,
    NoProductDirectory = 2164,
    ProfileNotClosed = 2165,
    NoSpace = 2166,
    ConfigKeyMissing = 2167,
    ConfigApplicationMissing = 2168,
    BufferTooSmall = 2169,
    FileNotFound = 2170,
    VolumeNotAvailable = 2171,
    FileNotAccessible = 2172,
    TooManyOpenObjects = 2173,
    PageBusy = 2174,
    PageDisplayed = 2175,
    SessionsNotStarted = 2176,
    MoreData = 2177,
    PeerGone = 2178,
    ResourceBusy = 2179,
    WaitInterrupted = 2180,
    BadPipeState = 2181,
    NotConnected = 2182,
    NoSuchResource = 2183,
    ResourceNotCreated = 2184,
    AccessNotStarted = 2185,
    HandlerNotFound = 2186,
    TooManyOpenFiles = 2187,
    BadHandler = 2188,
    HandlerEntryMissing = 2189,
    UnknownContentClass = 2190,
    NoNextPage = 2191,
    NoPreviousPage = 2192,
    TooManyPages = 2193,
    NotOpenForUpdate = 2194,
    PageFileFreeFailed = 2195,
    PageFileNotFreed = 2196,
    PageFreeFailed = 2197,
    PageNotFreed = 2198,
    ModcaNotStarted = 2199,
    BadPageData = 2200,
    PageNotStorable = 2201,
    UpdateInternalFailure = 2202,
    UpdateNoThread = 2203,
    UpdateNoMemory = 2204,
    UpdateNoSpace = 2205,
    PageTooLarge = 2206,
    ContentOffsetTooLarge = 2207,
    ImageTooLarge = 2208,
    AreaOffsetTooLarge = 2209,
    AreaTooLarge = 2210,
    UpdateFailed = 2211,
    BadDocument = 2212,
    TempPathNotFound = 2213,
    TempDiskFull = 2214,
    FileMoreData = 2215,
    FileBrokenPipe = 2216,
    FileLockViolation = 2217,
    FileBadDisk = 2218,
    FileBadHandle = 2219,
    AccessDenied = 2220,
    DisplayedPageNotFreed = 2221,
    PageNotLocked = 2226,
    NoTempName = 2236,
    NullList = 2265,
    NullListVariable = 2266,
    NullListKey = 2267,
    BadListKeyLength = 2268,
    ListEmpty = 2269,
    RecordNotFound = 2270,
    ListLockTimeout = 2271,
    NoNextRecord = 2272,
    NoPreviousRecord = 2273,
    ListNotLocked = 2275,
    ModuleNotLoadedMessage = 2284, ///< the module's name
    FaxEntryWaits = 2286,          ///< the fax waits to be sent already
    FaxDialRefused = 2287,
    CommitAbandoned = 2292,
    PackInterrupted = 2293,
    StagingFailed = 2294,
    NoVolume = 2296,
    DeleteRefused = 2299,
    NotOnVolume = 2300,
    DatabaseBusy = 2302,
    DatabaseFailure = 2303,
    FaxEntryNotFound = 2325,
    FaxQueueNotFound = 2330, ///< no fax queue of that id, or no list of that name
    BadTrailer = 2331,
    MeasurementTooLarge = 2335,
    BadModule = 2336,
    NotCatalogued = 2338,
    BadTiffHeader = 2347,
    BadTiffColorMap = 2348,
    BadTiffResolutionUnit = 2349,
    BadTiffYResolution = 2350,
    BadTiffXResolution = 2351,
    BadTiffStrip = 2352,
    BadTiffStripOffset = 2353,
    BadTiffCompression = 2354,
    BadTiffBitsPerSample = 2355,
    BadTiffHeight = 2356,
    BadTiffWidth = 2357,
    TiffNotStarted = 2358,
    CompressionNotStorable = 2360,
    ResourceMissing = 2364,          ///< a string or a help resource is missing
    MigrationFailed = 2374,          ///< a pass could not be planned or carried out
    MigrationOperationFailed = 2375, ///< one operation lacked room, memory or a lock; the pass goes on
    ModuleNotFound = 2377,
    MounterNotDetached = 2387,
    MigrationTimesNotRead = 2388,
    OperationTableFull = 2389,
    VolumeIdUnknown = 2390, ///< the volume registry could not name a volume's id
    DeferredNotListed = 2391,
    JournalUpdateRefused = 2392, ///< a journal record or a deferred function was not changed
    JournalNotRead = 2393,
    JournalRecordKept = 2394, ///< a journal record or a record's lock could not be given back
    MounterNotAttached = 2395,
    MountFailed = 2397,
    DismountFailed = 2398,
    VolumeCheckFailed = 2399, ///< the mount manager could not say where a volume is
    FileNotDeleted = 2400,
    ObjectFileNotCopied = 2401,
    NoObjectFileName = 2403,
    StagingSpaceFailed = 2404, ///< staging space could not be reserved or given back
    LogNotFound = 2405,
    LogNotDeleted = 2406,
    LogNotCreated = 2407,
    LogNotAccessible = 2408,
    MessageModuleNotFound = 2412,
    MachineNotFound = 2418,
    MountTableLockTimeout = 2422,
    DeviceManagerConfigured = 2425,
    DeviceManagerListDamaged = 2426,
    DeviceManagerNotFound = 2427,
    MounterNotStarted = 2428,
    DeviceManagerNotLoadable = 2429,
    DeviceManagerEntryMissing = 2430,
    PromptNotShown = 2432,
    OpenModesClash = 2437, ///< also a dismount that names no request of the optical library for its volume
    CompletionNotWritten = 2438,
    AllMountSlotsInUse = 2439,
    BadAgingInterval = 2440,
    VolumeNotReachable = 2441,
    ZeroDenominator = 2445,
    StageFailed = 2449,
    PathNotFound = 2450,
    NothingToAbort = 2451,
    AlreadyInStorageClass = 2454,
    NoMigrationPeriods = 2455,
    StagingAreaFull = 2456,
    TextNotStored = 2460,
    NullObjectCount = 2463,
    UnknownDeviceManager = 2472,
    ServerNotRunning = 2500,
    NoDeviceManagerStarted = 2504,
    MountRefusedMessage = 2505,   ///< the code and the volume's name
    WriteProtectedMessage = 2506, ///< the volume's name
    VolumeFileMessage = 2507,     ///< the code and the volume's name
    FileFailedMessage = 2508,     ///< the code and the file's name
    MountFailedMessage = 2513,
    NoWeekdayMessage = 2514,
    VolumeWaitingMessage = 2515,

    // 6000 to 8999: the item manager's failures that end a transaction, AttrNotInClass apart.
    DatabaseExists = 6009,
    SearchFailed = 8005,
    ItemManagerNoMemory = 8006,
    ItemGone = 8007,
    AttrNotInClass = 8013,
    FolderGone = 8029,
    NotInFolder = 8030,
    CallStopped = 8047,
    DatabaseLocked = 8066,
    DatabaseFailed = 8900,

    // From 9000: its outcomes that leave a transaction open.
    OpenedWhileHeld = 9002,
    AlreadyInWorkflow = 9004,
    AlreadyInFolder = 9007,
    NotSuspended = 9011,
    AlreadyInWorkbasket = 9013,
    LogonConflict = 9014,
    NotCheckedOut = 9015,
    AlreadyCheckedOut = 9016,
    ItemHeld = 9017,
    NotInWorkflow = 9021,
    WorkbasketFull = 9022,
    NoHistory = 9025,
    NoSuchDatabase = 9028,
    FolderLinkGone = 9029, ///< Callers accept it like NotInFolder; this item manager never gives it.
    NotInWorkbasket = 9030,
    AlreadyInThatWorkflow = 9031,
    LoggedOnElsewhere = 9034,
    HitsCapped = 9036,
    HitsCappedByServer = 9037, ///< Callers accept it like HitsCapped; this item manager never gives it.
    EndOfContents = 9038,

    // From 9900: the item manager was asked for something impossible.
    InvalidValue = 9900,
    InvalidRequest = 9901,
    DuplicateName = 9902,
    UnknownClass = 9903,
    UnknownAttr = 9904,
    UnknownFolder = 9905,
    UnknownWorkbasket = 9906,
    UnknownWorkflow = 9907,
    UnknownHandle = 9908,
    UnknownIdentity = 9909,
    LogonRefused = 9910,
    NotLoggedOn = 9911,
    NoTransaction = 9912,
    ExitRefused = 9913,
    DatabaseDamaged = 9914,

    // Negative when read as signed numbers.
    MountCancelled = 0xFF96, ///< the mount manager withdrew the mount; not logged
    ObjectInUse = 0xFF98,    ///< another operation has the object now: it is left for later, not logged
    MountTimedOut = 0xFF99,  ///< nobody mounted the volume in time; not logged
    WindowClosed = 0xFF9C,   ///< the migration window closed or no volume is left: the pass ends quietly
    StageAborted = 0xFFF0,
    LogProtected = 0xFFF2,
    Cancelled = 0xFFFE,
    Pending = 0xFFFF,
};

/// The lowest code that says "not done". Codes compare as signed numbers, so Cancelled lies below.
inline constexpr i16 kFirstErrorCode = 500;

/// 1 to 499: the work was done and its results are valid.
constexpr bool isWarning(Code code)
{
    return code != Code::Ok && toNumber(code) < kFirstErrorCode;
}

/// Success or a warning.
constexpr bool isDone(Code code)
{
    return code == Code::Ok || isWarning(code);
}

/// 500 and above as a signed number: a failure worth a log entry, which a cancellation is not.
constexpr bool isError(Code code)
{
    return static_cast<i16>(code) >= kFirstErrorCode;
}

/// The codes of a lower layer that a routine hands to its own caller unchanged.
using CodeSet = std::span<const Code>;

constexpr bool contains(CodeSet set, Code code)
{
    for (const Code member : set) {
        if (member == code)
            return true;
    }
    return false;
}

/// A failure that is not in the set says nothing that the caller could act on.
constexpr Code passThrough(Code lower, CodeSet passed, Code otherwise = Code::SystemFailure)
{
    return contains(passed, lower) ? lower : otherwise;
}

/// One row of a table that turns a lower layer's failures, usually kernel::Error, into codes.
template <typename From>
struct Translation {
    From from;
    Code to;
};

template <typename From, typename Table>
constexpr Code translate(From failure, const Table& table, Code otherwise)
{
    for (const Translation<From>& row : table) {
        if (row.from == failure)
            return row.to;
    }
    return otherwise;
}

} // namespace lumaris
