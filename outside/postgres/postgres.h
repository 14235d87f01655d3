// The PostgreSQL engine behind the Database front, through libpq.
//
// Statements are written with `?` for their parameters, as for SQLite, and prepared once a connection for
// each set of parameter types. A write transaction runs READ COMMITTED and first takes one advisory lock
// of the database, so that writers follow one another as SQLite's do: once its first write has succeeded
// no other writer can make it fail. A deadlock or a serialization failure that comes all the same (with
// a lock taken outside the engine) shows as ErrorKind::Conflict, which the caller may answer by running
// the whole transaction again. A read transaction is one REPEATABLE READ READ ONLY view. A broken
// connection is made again by the first statement outside a transaction.
//
// Round trips are what a statement costs most: a writer begins and tries for its lock in one message; a
// reader's BEGIN, a savepoint and its release go to the server with the next statement, in one pipeline;
// queries run together go in one pipeline too; and the end of a reader is sent without waiting, its
// answer taken in the next such pipeline, or else before the next statement.
#pragma once

#include "outside/sqlite/database.h"

namespace lumaris::postgres {

/// `connection` is a libpq connection string or URI; a password given apart is added to it. A schema,
/// quoted as an identifier, is where the session's tables are. Throws sqlite::Error (Lost when no
/// server answers).
std::unique_ptr<sqlite::Engine> connect(const std::string& connection, const std::string& password = {},
                                        const std::string& schema = {});

/// Whether the connection string or URI holds a password of its own.
bool holdsPassword(const std::string& connection);

/// The connection string with any password left out, for messages and logs.
std::string withoutPassword(const std::string& connection);

/// Whether this process has mapped the server's client library, which it does only once it reaches a
/// server database or reads a connection string.
bool clientLibraryLoaded();

} // namespace lumaris::postgres
