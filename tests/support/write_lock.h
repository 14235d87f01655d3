// For a test program that needs the item manager to wait in the middle of a call: a helper process
// holds the folder database's write lock until the test lets it go. Readers are not held up, so a
// search finds its hits and then waits to write its result folder. Include it in one file of a program.
#pragma once

#include "outside/item-manager/criteria.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "tests/support/helper_process.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace lumaris::test {

HELPER_PROCESS(holdWriteLock)
{
    sqlite3* db = nullptr;
    const bool held =
        sqlite3_open_v2(arguments.at(0).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    tellParent(held ? "held" : sqlite3_errmsg(db));
    awaitParent();
    sqlite3_close(db);
    return held ? 0 : 1;
}

/// The helper, started; it answers "held" once it has the lock, and lets go at writeLine().
inline Process holdWriteLock()
{
    std::string database;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("LUMARIS_HOME"))) {
        if (entry.path().extension() == ".DB")
            database = entry.path().string();
    }
    return Process::helper("holdWriteLock", {database});
}

/// How many items of the class there are: a search that is cancelled while it waits leaves no result
/// folder behind.
inline u16 itemsOfClass(oim::ClassId classId)
{
    oim::Criteria ofClass;
    ofClass.addClass(classId);
    oim::Reply reply;
    EXPECT_EQ(reply.call(OIMSEARCH, oim::Filter{}, classId, ofClass.bytes(), Bytes{}, oim::ListKind::Ids,
                         kernel::SemaphoreHandle{}, oim::Match::Pattern),
              Code::Ok);
    return reply.aux();
}

} // namespace lumaris::test
