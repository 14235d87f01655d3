// The object store client QORNOMS: everything that programs need to keep documents in the store.
// While the library's start-up has failed in a process, its service entries answer StoreNotStarted.
#pragma once

#include "store/access.h"
#include "store/catalog.h"
#include "store/definitions.h"
#include "store/volumes.h"
