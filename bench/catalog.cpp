#include "bench/catalog.h"

#include "outside/object-server/catalog/catalog.h"
#include "outside/object-server/installation.h"

namespace lumaris::bench {

HOBJ addObjectsWithoutFiles(u32 count)
{
    server::Catalog catalog{server::existingCatalog(), sqlite::OpenMode::Existing};
    server::StoredObject object;
    object.usStgGroup = kDefaultStorageGroup;
    object.usMgtClass = kDefaultManagementClass;
    object.bStgClass = kDefaultStorageClass;
    object.fsFlags = kNoFile;
    server::Catalog::Change change{catalog};
    const HOBJ first = catalog.addObject(object);
    for (u32 added = 1; added < count; ++added)
        catalog.addObject(object);
    change.commit();
    return first;
}

} // namespace lumaris::bench
