// Everything that the object server must still know after a restart. All its SQL is in this folder.
//
// One thread at a time. A change is on the disk when its call returns, or when the Change around it
// is committed. Asking for something that is not there throws the Refusal that names its kind; a
// failure of the database throws sqlite::Error.
#pragma once

#include "outside/object-server/refusal.h"
#include "outside/sqlite/database.h"
#include "store/protocol/messages.h"

namespace lumaris::server {

using VolumeId = u32;
inline constexpr VolumeId kNoVolume = 0;

struct StoredObject : OmsObjectRecord {
    VolumeId volumeId = kNoVolume; ///< Without a file: the volume that was asked for, if any.

    bool hasFile() const { return (fsFlags & kNoFile) == 0; }
    bool isDeleted() const { return (fsFlags & kDeletionPending) != 0; }
};

struct Volume : VolumeRecord {
    VolumeLocation location;
    bool isFixed = false; ///< It is reached through its location, and never mounted.
};

/// A commit from just before its file is renamed until the object's record says so.
struct AnnouncedCommit {
    HOBJ hObj = 0;
    std::string source; ///< Full paths. The rename has happened when the source is gone.
    std::string target;
    VolumeId volumeId = kNoVolume;
    std::string path; ///< Below the volume's root.
    u32 size = 0;
    u8 contentClass = 0;
};

/// A file of the server's own that no object needs, and that a restart removes if it is still there.
struct DoomedFile {
    std::string path;
    i64 birth = 0; ///< Tells it from a later file of that name; 0 when it is not known.
};

class Catalog {
public:
    static constexpr i64 kCurrentLayout = 1;

    /// Makes several changes one.
    struct Change : sqlite::Transaction {
        explicit Change(Catalog& catalog) : Transaction(catalog.database_) {}
    };

    /// Keeps every other process out of the file for as long as it lives.
    Catalog(std::string hostPath, sqlite::OpenMode mode);

    const std::string& hostPath() const { return hostPath_; }
    bool isEmpty();
    bool hasKnownLayout();
    /// The layout's version; that of this build is kCurrentLayout.
    i64 layout();
    /// Brings an older layout up to this build's, in one transaction.
    void convertLayout();
    /// The tables, and the group and management class 0.
    void createTables();

    // Objects.
    std::optional<StoredObject> findObject(HOBJ hObj);
    StoredObject object(HOBJ hObj);
    HOBJ addObject(const StoredObject& object);
    void updateObject(const StoredObject& object);
    /// Its deferred functions go with it.
    void removeObject(HOBJ hObj);
    /// The object whose file has this path, in any case of its letters.
    std::optional<HOBJ> ownerOfFile(VolumeId volume, std::string_view path);
    /// Those with a file there. Group 0 means all.
    std::vector<HOBJ> objectsOnVolume(VolumeId volume, u16 stgGroup);
    std::vector<store::ExpiredObject> expiredObjects(u16 stgGroup, u8 stgClass, u16 cutOffDate, size_t limit);

    // What a restart must finish.
    void announceCommit(const AnnouncedCommit& commit);
    void withdrawCommit(HOBJ hObj);
    std::vector<AnnouncedCommit> announcedCommits();
    void addDoomedFile(const DoomedFile& file);
    void removeDoomedFile(std::string_view path);
    std::vector<DoomedFile> doomedFiles();

    // Definitions. Removing one that is in use is refused with ObjectBusy.
    u8 addStgClass(std::string_view name, u16 attributes);
    void removeStgClass(u8 id);
    StgClassRecord stgClass(u8 id);
    u8 stgClassNamed(std::string_view name);
    std::vector<StgClassEntry> stgClasses();
    void setAttributes(u8 stgClass, u16 attributes);
    std::vector<LibraryName> libraries(u8 stgClass);
    void addLibrary(u8 stgClass, std::string_view name);
    bool removeLibrary(u8 stgClass, std::string_view name);

    u16 addMgtClass(const MgtClassRecord& record, std::span<const MgtClassEntry> entries);
    void removeMgtClass(u16 id);
    MgtClassRecord mgtClass(u16 id);
    std::vector<MgtClassEntry> mgtClassEntries(u16 id);
    std::vector<StgGroupEntry> mgtClasses();
    void setRetention(u16 mgtClass, u32 first, u32 second);

    u16 addStgGroup(u16 mgtClass, std::string_view name);
    void removeStgGroup(u16 id);
    u16 mgtClassOfGroup(u16 stgGroup);
    std::vector<StgGroupEntry> stgGroups();

    // Volumes. Serial 0 matches any, and group 0 holds those that no other holds.
    VolumeId addVolume(const Volume& volume);
    void updateVolume(const Volume& volume);
    /// The space that a mount or dismount measured. It does not wait for the disk: the next mount
    /// measures it anew, and the next durable commit takes it along.
    void updateVolumeSpace(const Volume& volume);
    std::optional<Volume> findVolume(std::string_view name, u32 serial);
    Volume volume(std::string_view name, u32 serial);
    Volume volume(VolumeId id);
    std::vector<Volume> volumes();
    std::vector<Volume> volumesOfGroup(u16 stgGroup);
    std::vector<StgGroupEntry> groupsOfVolume(VolumeId volume);
    void addToGroup(VolumeId volume, u16 stgGroup);
    void removeFromGroup(VolumeId volume, u16 stgGroup);
    /// Also for the objects on it.
    void setStgClass(VolumeId volume, u8 stgClass);

    // The storage management's work in hand.
    void addDeferred(const DeferredFunction& work);
    void removeFileDeletion(VolumeId volume, u32 pathId);
    void removeOldestDeferred(HOBJ hObj, u16 count);
    /// Grouped by handle, oldest first.
    std::vector<DeferredFunction> deferred(std::optional<HOBJ> only, size_t limit);
    void addJournalRecord(Bytes record);
    void removeJournalRecord(Bytes record);
    std::vector<sqlite::Blob> journalRecords(size_t limit);
    u32 addPath(std::string_view path);
    std::string path(u32 id);
    void removePath(u32 id);

    // Settings.
    StagingArea stagingArea();
    void setStagingArea(const StagingArea& area);
    /// The first of `count` numbers that this sequence has never given out.
    u64 reserveNumbers(std::string_view sequence, u64 count);
    u64 firstUnreserved(std::string_view sequence);

private:
    void removeDefinition(std::string_view sql, u16 id, Code ifUnknown);

    std::string hostPath_;
    sqlite::Database database_;
};

} // namespace lumaris::server
