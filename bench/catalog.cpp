/*
 * Writes straight into the server's existing catalog, without going through a running server. Each
 * function opens the catalog itself and makes its additions under one Change, which it commits
 * before it returns.
 */
#include "bench/catalog.h"

#include "outside/object-server/catalog/catalog.h"
#include "outside/object-server/installation.h"

namespace lumaris::bench {

HOBJ addObjectsWithoutFiles(u32 count)
{
    return addObjectsWithoutFiles(count,
                                  {kDefaultStorageGroup, kDefaultManagementClass, kDefaultStorageClass, 0});
}

HOBJ addObjectsWithoutFiles(u32 count, const Placement& placement)
{
    server::Catalog catalog{server::existingCatalog(), sqlite::OpenMode::Existing};
    server::StoredObject object;
    object.usStgGroup = placement.stgGroup;
    object.usMgtClass = placement.mgtClass;
    object.bStgClass = placement.stgClass;
    object.usGroupDate = object.usClassDate = placement.classDate;
    object.fsFlags = kNoFile;
    server::Catalog::Change change{catalog};
    // Added ahead of the loop to keep its handle, so the count must be at least 1.
    const HOBJ first = catalog.addObject(object);
    for (u32 added = 1; added < count; ++added)
        catalog.addObject(object);
    change.commit();
    return first;
}

Placement addRetainingGroup(u16 days)
{
    server::Catalog catalog{server::existingCatalog(), sqlite::OpenMode::Existing};
    server::Catalog::Change change{catalog};
    const MgtClassEntry station{kDefaultStorageClass, days};
    Placement placement;
    // The class comes first because the group is created with its number.
    placement.mgtClass = catalog.addMgtClass({.szName = "RETAINED"}, {&station, 1});
    placement.stgGroup = catalog.addStgGroup(placement.mgtClass, "RETAINED");
    placement.stgClass = kDefaultStorageClass;
    // The new group shares the default group's volumes, so its objects have somewhere to go.
    for (const server::Volume& volume : catalog.volumesOfGroup(kDefaultStorageGroup))
        catalog.addToGroup(volume.ulVolumeId, placement.stgGroup);
    change.commit();
    return placement;
}

} // namespace lumaris::bench
