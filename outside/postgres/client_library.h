// The database server's client library, mapped the first time a server database is reached. Most
// machines keep their folder database in a file, and the client library brings a long chain of its own
// (transport security, directory and ticket services) whose loading and start-up every program would
// otherwise pay at each start.
#pragma once

#include <libpq-fe.h>

namespace lumaris::postgres {

#define LUMARIS_CLIENT_ENTRIES(X)                                                                            \
    X(PQcancel)                                                                                              \
    X(PQclear)                                                                                               \
    X(PQcmdStatus)                                                                                           \
    X(PQcmdTuples)                                                                                           \
    X(PQconnectdb)                                                                                           \
    X(PQconnectdbParams)                                                                                     \
    X(PQconninfoFree)                                                                                        \
    X(PQconninfoParse)                                                                                       \
    X(PQconsumeInput)                                                                                        \
    X(PQencryptPasswordConn)                                                                                 \
    X(PQenterPipelineMode)                                                                                   \
    X(PQerrorMessage)                                                                                        \
    X(PQescapeLiteral)                                                                                       \
    X(PQexec)                                                                                                \
    X(PQexitPipelineMode)                                                                                    \
    X(PQfinish)                                                                                              \
    X(PQfreeCancel)                                                                                          \
    X(PQfreemem)                                                                                             \
    X(PQgetCancel)                                                                                           \
    X(PQgetResult)                                                                                           \
    X(PQgetisnull)                                                                                           \
    X(PQgetlength)                                                                                           \
    X(PQgetvalue)                                                                                            \
    X(PQisBusy)                                                                                              \
    X(PQnfields)                                                                                             \
    X(PQntuples)                                                                                             \
    X(PQping)                                                                                                \
    X(PQpipelineStatus)                                                                                      \
    X(PQpipelineSync)                                                                                        \
    X(PQprepare)                                                                                             \
    X(PQreset)                                                                                               \
    X(PQresultErrorField)                                                                                    \
    X(PQresultErrorMessage)                                                                                  \
    X(PQresultStatus)                                                                                        \
    X(PQsendQuery)                                                                                           \
    X(PQsendQueryParams)                                                                                     \
    X(PQsendQueryPrepared)                                                                                   \
    X(PQsocket)                                                                                              \
    X(PQstatus)                                                                                              \
    X(PQtransactionStatus)                                                                                   \
    X(PQunescapeBytea)

/// The library's entries this engine calls, each under its own name.
struct ClientLibrary {
#define LUMARIS_CLIENT_ENTRY(name) decltype(&::name) name = nullptr;
    LUMARIS_CLIENT_ENTRIES(LUMARIS_CLIENT_ENTRY)
#undef LUMARIS_CLIENT_ENTRY
};

/// Maps the library on the first call of the process and keeps it. Throws sqlite::Error (Other) with
/// the loader's reason when the library or one of its entries cannot be had.
const ClientLibrary& libpq();

} // namespace lumaris::postgres
