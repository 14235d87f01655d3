#include "outside/postgres/client_library.h"
#include "outside/postgres/postgres.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/testing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <utility>

#include <poll.h>

namespace lumaris::postgres {
namespace {

using sqlite::Blob;
using sqlite::Error;
using sqlite::ErrorKind;
using sqlite::TransactionKind;

// The types that a parameter is declared with, from pg_type.
using TypeId = unsigned int;
constexpr TypeId kUnknownType = 0;
constexpr TypeId kInt8Type = 20;
constexpr TypeId kTextType = 25;
constexpr TypeId kFloat8Type = 701;
constexpr TypeId kByteaType = 17;
constexpr int kBinaryFormat = 1;
constexpr int kTextFormat = 0;

/// A session's settings, also after it was made again. The server's warnings (such as the catalogs that
/// a maintenance run of a role which owns no catalogs skips) belong in its log, not on the caller's
/// standard error.
constexpr const char* kSessionSettings = "SET client_encoding = 'UTF8'; SET client_min_messages = 'error'";

/// The advisory lock of a database that its writers take (0x4C554D4152495300), and a writer's first
/// message, which begins its transaction and tries for the lock at once.
constexpr const char* kWriteLock = "5500387462851678976";
constexpr const char* kBeginWrite =
    "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_try_advisory_xact_lock(5500387462851678976)";
constexpr const char* kBeginRead = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// What a transaction says of itself, which the server answers with nothing but success or failure. The
// engine sends these together with the statement that follows them, in one exchange with the server.
constexpr std::string_view kSavepoint = "SAVEPOINT nested";
constexpr std::string_view kRelease = "RELEASE nested";

// How often a running statement asks its stop test.
constexpr int kStopTestPollMilliseconds = 10;

struct ClearResult {
    void operator()(PGresult* result) const { libpq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

struct FinishConnection {
    void operator()(PGconn* connection) const { libpq().PQfinish(connection); }
};

bool succeeded(const PGresult* result)
{
    const ExecStatusType status = result != nullptr ? libpq().PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

/// By the SQLSTATE of the failure; the connection's own state tells a lost server apart.
ErrorKind kindOf(std::string_view state, bool connectionBroken)
{
    if (connectionBroken || state.starts_with("08") || state.starts_with("57P"))
        return ErrorKind::Lost;
    if (state == "40001" || state == "40P01")
        return ErrorKind::Conflict;
    if (state == "55P03")
        return ErrorKind::Busy;
    if (state.starts_with("23"))
        return ErrorKind::Constraint;
    if (state.starts_with("53"))
        return ErrorKind::Full;
    if (state == "57014")
        return ErrorKind::Interrupted;
    if (state == "XX001" || state == "XX002")
        return ErrorKind::Damaged;
    return ErrorKind::Other;
}

/// Copies the statement, with `spell(n, text)` in place of the n-th `?` outside quotes (counted from
/// 0). Answers the number of parameters.
template <typename Spell>
int replaceParameters(std::string_view sql, std::string& text, Spell spell)
{
    int count = 0;
    char quote = 0;
    for (const char c : sql) {
        if (quote != 0 && c == quote)
            quote = 0;
        else if (quote == 0 && (c == '\'' || c == '"'))
            quote = c;
        if (quote == 0 && c == '?')
            spell(count++, text);
        else
            text += c;
    }
    return count;
}

int numberParameters(std::string_view sql, std::string& numbered)
{
    return replaceParameters(sql, numbered, [](int index, std::string& text) {
        text += '$';
        text += std::to_string(index + 1);
    });
}

bool isQuery(std::string_view sql)
{
    const size_t start = sql.find_first_not_of(" \n\t(");
    return start != std::string_view::npos &&
           (sql.substr(start, 6) == "SELECT" || sql.substr(start, 4) == "WITH");
}

struct Parameter {
    TypeId type = kUnknownType;
    std::optional<std::string> bytes; ///< nothing for NULL
};

std::string hexOf(std::span<const std::uint8_t> bytes)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

class PgEngine;

class PgStatement final : public sqlite::Statement {
public:
    PgStatement(PgEngine& engine, std::string_view sql);

    void bindNull(int index) override { parameter(index) = {}; }
    void bindInteger(int index, std::int64_t value) override
    {
        parameter(index) = {kInt8Type, std::to_string(value)};
    }
    void bindReal(int index, double value) override
    {
        char digits[32];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        parameter(index) = {kFloat8Type, std::string{std::begin(digits), end}};
    }
    void bindText(int index, std::string_view text) override
    {
        parameter(index) = {kTextType, std::string{text}};
    }
    void bindBlob(int index, std::span<const std::uint8_t> blob) override
    {
        parameter(index) = {kByteaType, std::string{blob.begin(), blob.end()}};
    }

    bool step() override;
    void reset() override
    {
        result_.reset();
        failure_.reset();
        row_ = -1;
        for (Parameter& parameter : parameters_)
            parameter = {};
    }
    std::int64_t changes() override;

    bool isNull(int column) const override { return libpq().PQgetisnull(result_.get(), row_, column) != 0; }
    std::int64_t integer(int column) const override;
    double real(int column) const override;
    std::string text(int column) const override
    {
        return {libpq().PQgetvalue(result_.get(), row_, column),
                static_cast<size_t>(libpq().PQgetlength(result_.get(), row_, column))};
    }
    Blob blob(int column) const override;

    bool readsOnly() const { return isQuery_; }
    const std::string& numbered() const { return numbered_; }
    const std::vector<Parameter>& parameters() const { return parameters_; }
    /// Whether a fault that a test planned for the query lets it be read; else its step fails.
    bool passFaultPoint();
    /// What it answered when it ran together with others, for its steps to read.
    void take(Result result)
    {
        result_ = std::move(result);
        row_ = -1;
    }
    void takeFailure(Error failure) { failure_ = std::move(failure); }

private:
    Parameter& parameter(int index);
    std::string describe() const;

    PgEngine& engine_;
    std::string sql_;
    std::string numbered_;
    bool isQuery_;
    std::vector<Parameter> parameters_;
    Result result_;
    std::optional<Error> failure_;
    int row_ = -1;
};

class PgEngine final : public sqlite::Engine {
public:
    PgEngine(std::string connection, const std::string& password, const std::string& schema);

    sqlite::Dialect dialect() const override { return sqlite::Dialect::Postgres; }
    std::unique_ptr<sqlite::Statement> prepare(std::string_view sql) override
    {
        return std::make_unique<PgStatement>(*this, sql);
    }
    void execute(const std::string& script) override;
    bool inTransaction() const override;
    void begin(TransactionKind kind) override;
    void rollBackQuietly(bool nested) override;
    void setLockWait(std::chrono::milliseconds wait) override;
    void setStopTest(std::function<bool()> shouldStop) override { shouldStop_ = std::move(shouldStop); }
    std::vector<std::string> findDamage() override;
    void compact() override { execute("VACUUM ANALYZE"); }
    void runTogether(std::span<sqlite::Statement* const> queries) override;

    /// Runs a statement, prepared once for these types of parameters, and waits for its end.
    Result run(const std::string& numbered, const std::vector<Parameter>& parameters);
    /// Runs statements without parameters.
    Result runScript(const std::string& script);
    /// A savepoint or its release goes to the server with the next statement.
    void defer(std::string_view command);
    const std::string& label() const { return label_; }

private:
    /// A statement to send, by the name that it was prepared with.
    struct Request {
        const std::string* numbered;
        std::string name;
        const std::vector<Parameter>* parameters;
    };

    void reconnectIfBroken();
    void applyLockWait();
    std::string prepared(const std::string& numbered, const std::vector<Parameter>& parameters);
    bool isPrepared(const std::string& numbered, const std::vector<Parameter>& parameters) const;
    /// Settles, connects again when broken and applies the lock wait, before statements that may all
    /// have been prepared already.
    void makeReady(bool allPrepared);
    std::vector<Result> exchange(std::vector<Request>& requests, bool mayRunAgain);
    int send(const std::string& name, const std::vector<Parameter>& parameters);
    void leavePipeline();
    /// Takes the answer to a read transaction's end, which was not waited for.
    void settle();
    Result finish(int sent);
    Result await();
    Error errorOf(const PGresult* result);
    [[noreturn]] void fail(const PGresult* result) { throw errorOf(result); }
    bool isBroken() const { return lost_ || libpq().PQstatus(connection_.get()) != CONNECTION_OK; }
    /// Refuses every statement of a transaction that was rolled back under its caller.
    void requireNotAbandoned() const;

    std::string connectionString_;
    std::string label_;
    std::unique_ptr<PGconn, FinishConnection> connection_;
    std::map<std::string, std::string, std::less<>> preparedNames_;
    std::function<bool()> shouldStop_;
    /// As last seen while the connection worked, so that a lost one is not mistaken for being outside.
    bool inTransaction_ = false;
    bool lost_ = false;
    /// The server rolled the whole transaction back when only a savepoint was to be undone; it counts
    /// as begun until its caller rolls it back too.
    bool abandoned_ = false;
    /// Commands not sent yet, which the next statement takes along; a transaction's BEGIN among them
    /// when nothing of it has been sent.
    std::vector<std::string> deferred_;
    bool beginDeferred_ = false;
    bool readOnly_ = false;
    /// A read transaction's end went out, and its answer is still to be taken.
    bool unsettled_ = false;
    std::chrono::milliseconds wantedLockWait_ = sqlite::Database::kDefaultLockWait;
    std::optional<std::chrono::milliseconds> appliedLockWait_;
};

PgStatement::PgStatement(PgEngine& engine, std::string_view sql)
    : engine_{engine}, sql_{sql}, isQuery_{isQuery(sql)}
{
    parameters_.resize(static_cast<size_t>(numberParameters(sql, numbered_)));
}

Parameter& PgStatement::parameter(int index)
{
    if (index < 1 || static_cast<size_t>(index) > parameters_.size())
        throw Error{ErrorKind::Other, "parameter " + std::to_string(index) + " is beyond the statement"};
    return parameters_[static_cast<size_t>(index - 1)];
}

// As SQLite describes a statement with its values, so that a planned fault can aim at one.
std::string PgStatement::describe() const
{
    std::string text = engine_.label() + ": ";
    replaceParameters(sql_, text, [&](int index, std::string& out) {
        const Parameter& value = parameters_.at(static_cast<size_t>(index));
        if (!value.bytes) {
            out += "NULL";
        } else if (value.type == kTextType) {
            out += '\'';
            for (const char byte : *value.bytes)
                out.append(byte == '\'' ? 2 : 1, byte);
            out += '\'';
        } else if (value.type == kByteaType) {
            out += "x'" +
                   hexOf({reinterpret_cast<const std::uint8_t*>(value.bytes->data()), value.bytes->size()}) +
                   "'";
        } else {
            out += *value.bytes;
        }
    });
    return text + ';';
}

bool PgStatement::passFaultPoint()
{
    return !isQuery_ || !kernel::testing::isFaultPlanned() ||
           !kernel::failed(kernel::testing::passQueryFaultPoint(describe()));
}

bool PgStatement::step()
{
    if (sql_ == kSavepoint || sql_ == kRelease) {
        engine_.defer(sql_);
        return false;
    }
    if (failure_)
        throw *failure_;
    if (!result_) {
        if (!passFaultPoint())
            throw Error{ErrorKind::Other, "the database could not be read"};
        try {
            result_ = engine_.run(numbered_, parameters_);
        } catch (const Error& error) {
            // A query on its own, found to be on a connection that the server dropped, changed nothing
            // and may run again on a new one.
            if (error.kind() != ErrorKind::Lost || !isQuery_ || engine_.inTransaction())
                throw;
            result_ = engine_.run(numbered_, parameters_);
        }
        // A COMMIT of a transaction that had failed answers ROLLBACK, which is no success.
        if (sql_ == "COMMIT" && std::strcmp(libpq().PQcmdStatus(result_.get()), "ROLLBACK") == 0)
            throw Error{ErrorKind::Other, "the transaction had failed and was rolled back"};
    }
    return ++row_ < libpq().PQntuples(result_.get());
}

std::int64_t PgStatement::changes()
{
    const char* count = result_ ? libpq().PQcmdTuples(result_.get()) : "";
    std::int64_t changed = 0;
    std::from_chars(count, count + std::strlen(count), changed);
    return changed;
}

std::int64_t PgStatement::integer(int column) const
{
    const char* digits = libpq().PQgetvalue(result_.get(), row_, column);
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(digits, digits + std::strlen(digits), value);
    // A boolean or a real read as a number.
    if (failure != std::errc{} || *end != '\0') {
        if (*digits == 't')
            return 1;
        return static_cast<std::int64_t>(real(column));
    }
    return value;
}

double PgStatement::real(int column) const
{
    const char* digits = libpq().PQgetvalue(result_.get(), row_, column);
    double value = 0;
    std::from_chars(digits, digits + std::strlen(digits), value);
    return value;
}

Blob PgStatement::blob(int column) const
{
    size_t length = 0;
    const std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes{
        libpq().PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(libpq().PQgetvalue(result_.get(), row_, column)), &length),
        libpq().PQfreemem};
    if (!bytes)
        throw std::bad_alloc{};
    return {bytes.get(), bytes.get() + length};
}

PgEngine::PgEngine(std::string connection, const std::string& password, const std::string& schema)
    : connectionString_{std::move(connection)}, label_{withoutPassword(connectionString_)}
{
    // The string may be a URI, which only the "dbname" keyword expands. The schema is a setting of the
    // session, so that a connection made again has it too.
    const std::string options = schema.empty() ? "" : "-c search_path=" + schema;
    std::vector<const char*> keywords{"dbname"};
    std::vector<const char*> values{connectionString_.c_str()};
    if (!password.empty()) {
        keywords.push_back("password");
        values.push_back(password.c_str());
    }
    if (!options.empty()) {
        keywords.push_back("options");
        values.push_back(options.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    connection_.reset(libpq().PQconnectdbParams(keywords.data(), values.data(), 1));
    if (!connection_)
        throw std::bad_alloc{};
    if (libpq().PQstatus(connection_.get()) != CONNECTION_OK)
        throw Error{ErrorKind::Lost, label_ + ": " + libpq().PQerrorMessage(connection_.get())};
    execute(kSessionSettings);
}

Error PgEngine::errorOf(const PGresult* result)
{
    const char* state = result != nullptr ? libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* message =
        result != nullptr ? libpq().PQresultErrorMessage(result) : libpq().PQerrorMessage(connection_.get());
    const ErrorKind kind = kindOf(state != nullptr ? state : "", isBroken());
    // A server that ends the session says so before the socket closes; the connection is gone either way.
    lost_ = lost_ || kind == ErrorKind::Lost;
    return Error{kind, message};
}

void PgEngine::reconnectIfBroken()
{
    if (!isBroken())
        return;
    if (inTransaction_)
        throw Error{ErrorKind::Lost, label_ + ": the connection broke during the transaction"};
    // What the lost connection held is gone with it: its statements and its settings.
    preparedNames_.clear();
    libpq().PQreset(connection_.get());
    lost_ = false;
    if (libpq().PQstatus(connection_.get()) != CONNECTION_OK)
        throw Error{ErrorKind::Lost, label_ + ": " + libpq().PQerrorMessage(connection_.get())};
    const Result settings{libpq().PQexec(connection_.get(), kSessionSettings)};
    appliedLockWait_.reset();
}

Result PgEngine::await()
{
    PGconn* connection = connection_.get();
    bool cancelled = false;
    while (libpq().PQisBusy(connection) != 0) {
        pollfd socket{.fd = libpq().PQsocket(connection), .events = POLLIN, .revents = 0};
        ::poll(&socket, 1, shouldStop_ ? kStopTestPollMilliseconds : -1);
        if (libpq().PQconsumeInput(connection) == 0)
            break;
        if (!cancelled && shouldStop_ && shouldStop_()) {
            cancelled = true;
            const std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel{libpq().PQgetCancel(connection),
                                                                            libpq().PQfreeCancel};
            char reason[256];
            if (cancel)
                libpq().PQcancel(cancel.get(), reason, sizeof reason);
        }
    }
    // The last result tells the outcome of the whole script; the first failure stops it.
    Result last;
    while (PGresult* next = libpq().PQgetResult(connection)) {
        Result result{next};
        if (!last || libpq().PQresultStatus(last.get()) != PGRES_FATAL_ERROR)
            last = std::move(result);
    }
    return last;
}

std::string preparedKey(const std::string& numbered, const std::vector<Parameter>& parameters)
{
    std::string key = numbered;
    key += '\0';
    for (const Parameter& parameter : parameters)
        key += std::to_string(parameter.bytes ? parameter.type : kUnknownType) + ',';
    return key;
}

bool PgEngine::isPrepared(const std::string& numbered, const std::vector<Parameter>& parameters) const
{
    return preparedNames_.contains(preparedKey(numbered, parameters));
}

void PgEngine::requireNotAbandoned() const
{
    if (abandoned_)
        throw Error{ErrorKind::Other, label_ + ": the transaction had failed and was rolled back"};
}

void PgEngine::makeReady(bool allPrepared)
{
    requireNotAbandoned();
    // The end of the last read may be taken in the same exchange as a new transaction's statements, if
    // nothing else needs to go to the server before them.
    if (!unsettled_ || !allPrepared || deferred_.empty() || isBroken() || appliedLockWait_ != wantedLockWait_)
        settle();
    reconnectIfBroken();
    if (appliedLockWait_ != wantedLockWait_)
        applyLockWait();
}

std::string PgEngine::prepared(const std::string& numbered, const std::vector<Parameter>& parameters)
{
    std::string key = preparedKey(numbered, parameters);
    if (const auto known = preparedNames_.find(key); known != preparedNames_.end())
        return known->second;

    std::vector<TypeId> types;
    for (const Parameter& parameter : parameters)
        types.push_back(parameter.bytes ? parameter.type : kUnknownType);
    std::string name = "s" + std::to_string(preparedNames_.size() + 1);
    const Result result{libpq().PQprepare(connection_.get(), name.c_str(), numbered.c_str(),
                                          static_cast<int>(types.size()), types.data())};
    if (!result || libpq().PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(result.get());
    return preparedNames_.emplace(std::move(key), std::move(name)).first->second;
}

Result PgEngine::run(const std::string& numbered, const std::vector<Parameter>& parameters)
{
    makeReady(isPrepared(numbered, parameters));
    std::vector<Request> requests{{&numbered, prepared(numbered, parameters), &parameters}};
    if (deferred_.empty())
        return finish(send(requests.front().name, parameters));
    Result answer = std::move(exchange(requests, beginDeferred_).front());
    if (!succeeded(answer.get()))
        fail(answer.get());
    return answer;
}

// Each query keeps its own answer; one that the server skipped after a failure runs on its own when it
// is stepped. A fault planned for one of them keeps it and those after it from being sent.
void PgEngine::runTogether(std::span<sqlite::Statement* const> queries)
{
    makeReady(std::ranges::all_of(queries, [&](sqlite::Statement* query) {
        const auto* statement = static_cast<PgStatement*>(query);
        return isPrepared(statement->numbered(), statement->parameters());
    }));
    std::vector<PgStatement*> statements;
    std::vector<Request> requests;
    for (sqlite::Statement* query : queries) {
        auto* statement = static_cast<PgStatement*>(query);
        if (!statement->readsOnly())
            throw Error{ErrorKind::Other, "only queries run together"};
        if (!statement->passFaultPoint()) {
            statement->takeFailure(Error{ErrorKind::Other, "the database could not be read"});
            break;
        }
        requests.push_back({&statement->numbered(), prepared(statement->numbered(), statement->parameters()),
                            &statement->parameters()});
        statements.push_back(statement);
    }
    if (requests.empty())
        return;
    // Queries that begin a transaction, or are outside one, change nothing and may run again on a new
    // connection when the old one is found lost.
    std::vector<Result> answers = exchange(requests, beginDeferred_ || !inTransaction_);
    for (size_t index = 0; index < answers.size(); ++index) {
        const ExecStatusType status =
            answers[index] ? libpq().PQresultStatus(answers[index].get()) : PGRES_FATAL_ERROR;
        if (succeeded(answers[index].get()))
            statements[index]->take(std::move(answers[index]));
        else if (status != PGRES_PIPELINE_ABORTED)
            statements[index]->takeFailure(errorOf(answers[index].get()));
    }
}

int PgEngine::send(const std::string& name, const std::vector<Parameter>& parameters)
{
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Parameter& parameter : parameters) {
        values.push_back(parameter.bytes ? parameter.bytes->data() : nullptr);
        lengths.push_back(parameter.bytes ? static_cast<int>(parameter.bytes->size()) : 0);
        formats.push_back(parameter.type == kByteaType ? kBinaryFormat : kTextFormat);
    }
    return libpq().PQsendQueryPrepared(connection_.get(), name.c_str(), static_cast<int>(values.size()),
                                       values.data(), lengths.data(), formats.data(), kTextFormat);
}

// Deferred commands go ahead of the script in the same message.
Result PgEngine::runScript(const std::string& script)
{
    requireNotAbandoned();
    settle();
    reconnectIfBroken();
    if (appliedLockWait_ != wantedLockWait_)
        applyLockWait();
    std::string all;
    for (const std::string& command : deferred_)
        all += command + "; ";
    const bool begins = std::exchange(beginDeferred_, false);
    deferred_.clear();
    try {
        return finish(libpq().PQsendQuery(connection_.get(), (all + script).c_str()));
    } catch (const Error& error) {
        if (error.kind() != ErrorKind::Lost || !begins)
            throw;
        inTransaction_ = false;
        reconnectIfBroken();
        applyLockWait();
        return finish(libpq().PQsendQuery(connection_.get(), (all + script).c_str()));
    }
}

// One exchange with the server: the deferred commands, the statements and a point of synchronization,
// and then their answers in turn. A failed command stands for the whole, and the server skips what
// follows a failure. Each statement's answer is returned, a failure among them too. When the connection
// is found broken and nothing has been sent before in the transaction, it may all run again once.
std::vector<Result> PgEngine::exchange(std::vector<Request>& requests, bool mayRunAgain)
{
    PGconn* connection = connection_.get();
    const std::vector<std::string> commands = std::move(deferred_);
    deferred_.clear();
    const bool begins = std::exchange(beginDeferred_, false);
    // The end of the last read is still in the pipeline, ahead of these.
    const bool ending = std::exchange(unsettled_, false);

    bool sent = ending || libpq().PQenterPipelineMode(connection) == 1;
    for (const std::string& command : commands)
        sent = sent && libpq().PQsendQueryParams(connection, command.c_str(), 0, nullptr, nullptr, nullptr,
                                                 nullptr, kTextFormat) == 1;
    for (const Request& request : requests)
        sent = sent && send(request.name, *request.parameters) == 1;
    sent = sent && libpq().PQpipelineSync(connection) == 1;
    if (sent && ending) {
        await();
        const Result synchronized{libpq().PQgetResult(connection)};
    }
    Result failure;
    std::vector<Result> answers;
    for (size_t answer = 0; sent && answer < commands.size() + requests.size(); ++answer) {
        Result result = await();
        const ExecStatusType status = result ? libpq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (answer >= commands.size())
            answers.push_back(std::move(result));
        else if (!failure && status != PGRES_PIPELINE_ABORTED && !succeeded(result.get()))
            failure = std::move(result);
    }
    leavePipeline();
    // A lost connection tells nothing of the transaction, which stays begun until it is rolled back, so
    // that none of its later statements runs on a new connection.
    if (const PGTransactionStatusType state = libpq().PQtransactionStatus(connection);
        state != PQTRANS_UNKNOWN)
        inTransaction_ = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    else
        inTransaction_ = inTransaction_ || begins;

    std::optional<Error> broken;
    if (!sent || failure)
        broken = errorOf(failure.get());
    for (const Result& answer : answers) {
        if (broken)
            break;
        if (!succeeded(answer.get()) &&
            (!answer || libpq().PQresultStatus(answer.get()) != PGRES_PIPELINE_ABORTED))
            if (Error error = errorOf(answer.get()); error.kind() == ErrorKind::Lost)
                broken = std::move(error);
    }
    if (broken && broken->kind() == ErrorKind::Lost && mayRunAgain) {
        inTransaction_ = false;
        reconnectIfBroken();
        deferred_ = commands;
        beginDeferred_ = begins;
        applyLockWait();
        for (Request& request : requests)
            request.name = prepared(*request.numbered, *request.parameters);
        return exchange(requests, false);
    }
    if (!sent || failure)
        throw *broken;
    return answers;
}

Result PgEngine::finish(int sent)
{
    if (sent == 0)
        fail(nullptr);
    Result result = await();
    const ExecStatusType status = result ? libpq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        fail(result.get());
    // A failed statement leaves the transaction to be rolled back, or there was none.
    const PGTransactionStatusType state = libpq().PQtransactionStatus(connection_.get());
    inTransaction_ = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    return result;
}

void PgEngine::execute(const std::string& script)
{
    runScript(script);
}

bool PgEngine::inTransaction() const
{
    return inTransaction_ || beginDeferred_;
}

void PgEngine::defer(std::string_view command)
{
    // A savepoint released before anything was done inside it leaves no trace.
    if (command == kRelease && !deferred_.empty() && deferred_.back() == kSavepoint)
        deferred_.pop_back();
    else
        deferred_.emplace_back(command);
}

void PgEngine::settle()
{
    if (!unsettled_)
        return;
    unsettled_ = false;
    leavePipeline();
}

void PgEngine::leavePipeline()
{
    PGconn* connection = connection_.get();
    // What is left up to the point of synchronization; a broken connection leaves it with PQreset.
    while (libpq().PQpipelineStatus(connection) != PQ_PIPELINE_OFF &&
           libpq().PQexitPipelineMode(connection) == 0) {
        if (libpq().PQstatus(connection) != CONNECTION_OK) {
            lost_ = true;
            return;
        }
        libpq().PQclear(libpq().PQgetResult(connection));
    }
}

// A writer takes the database's one write lock first, as with SQLite, so that once its first write has
// succeeded no other writer can make it fail: what it has read stays true to its end. Its statements
// then each see all that was committed before, which nobody can change meanwhile. A reader's view is
// taken by its first statement, which takes the BEGIN along.
void PgEngine::begin(TransactionKind kind)
{
    readOnly_ = kind == TransactionKind::Read;
    if (readOnly_) {
        deferred_.assign(1, kBeginRead);
        beginDeferred_ = true;
        return;
    }
    settle();
    try {
        Result taken;
        // A connection that the server dropped since its last statement is found only now. Nothing has
        // been done in it yet, so a new one may simply begin instead.
        try {
            taken = runScript(kBeginWrite);
        } catch (const Error& error) {
            if (error.kind() != ErrorKind::Lost || inTransaction_)
                throw;
            taken = runScript(kBeginWrite);
        }
        if (std::strcmp(libpq().PQgetvalue(taken.get(), 0, 0), "t") != 0) {
            kernel::testing::noteLockWait();
            run("SELECT pg_advisory_xact_lock($1)", {{kInt8Type, kWriteLock}});
        }
    } catch (...) {
        rollBackQuietly(false);
        throw;
    }
}

void PgEngine::rollBackQuietly(bool nested)
{
    settle();
    // What was never sent needs no undoing.
    if (!nested) {
        deferred_.clear();
        beginDeferred_ = false;
    } else if (!deferred_.empty() && deferred_.back() == kSavepoint) {
        deferred_.pop_back();
        return;
    }
    if (abandoned_) {
        // The server holds nothing of it any more.
        deferred_.clear();
        if (!nested) {
            abandoned_ = false;
            inTransaction_ = false;
        }
        return;
    }
    PGconn* connection = connection_.get();
    const bool broken = isBroken();
    const bool begun = inTransaction_;
    // The server has dropped the transaction of a lost connection itself; what encloses a savepoint
    // stays begun, so that it can only fail, until it is rolled back too.
    if (!nested)
        inTransaction_ = false;
    if (broken)
        deferred_.clear();
    if (broken || !begun)
        return;
    // Nothing waits on the end of a view: its answer is taken before the connection's next statement.
    if (!nested && readOnly_) {
        unsettled_ = libpq().PQenterPipelineMode(connection) == 1 &&
                     libpq().PQsendQueryParams(connection, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr,
                                               kTextFormat) == 1 &&
                     libpq().PQpipelineSync(connection) == 1;
        if (!unsettled_)
            leavePipeline();
        return;
    }
    std::string undo;
    for (const std::string& command : deferred_)
        undo += command + "; ";
    deferred_.clear();
    undo += nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK";
    const Result undone{libpq().PQexec(connection, undo.c_str())};
    // When only a part cannot be undone, the whole must not be committed: it is rolled back at once,
    // which frees its locks, and what the caller still does in it fails, commit and all.
    if (!undone || libpq().PQresultStatus(undone.get()) != PGRES_COMMAND_OK) {
        const Result all{libpq().PQexec(connection, "ROLLBACK")};
        abandoned_ = !isBroken();
    }
}

// It goes to the server with the next statement, since a restoring destructor must not fail.
void PgEngine::setLockWait(std::chrono::milliseconds wait)
{
    wantedLockWait_ = wait;
}

// The server's own setting for row locks; zero there would mean waiting for ever. It goes before what
// is deferred, so that the undoing of a savepoint cannot take it back.
void PgEngine::applyLockWait()
{
    if (appliedLockWait_ == wantedLockWait_)
        return;
    std::vector<std::string> later = std::exchange(deferred_, {});
    const bool begins = std::exchange(beginDeferred_, false);
    const kernel::ScopeExit restore{[&] {
        deferred_ = std::move(later);
        beginDeferred_ = begins;
    }};
    const std::vector<Parameter> milliseconds{
        {kTextType, std::to_string(std::max<std::int64_t>(wantedLockWait_.count(), 1)) + "ms"}};
    appliedLockWait_ = wantedLockWait_;
    run("SELECT set_config('lock_timeout', $1, false)", milliseconds);
}

namespace checks {

/// A row when the role may run the server's own checker.
constexpr const char* kCheckerUsable =
    "SELECT 1 FROM pg_extension e JOIN pg_proc p ON p.pronamespace = e.extnamespace WHERE e.extname = "
    "'amcheck' AND p.proname IN ('verify_heapam', 'bt_index_parent_check') AND has_function_privilege(p.oid, "
    "'EXECUTE') HAVING count(DISTINCT p.proname) = 2";

/// The checker's functions are found where it was installed, for this transaction alone.
constexpr const char* kFindChecker =
    "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT set_config('search_path', "
    "current_setting('search_path') || ', ' || (SELECT quote_ident(n.nspname) FROM pg_extension e JOIN "
    "pg_namespace n ON n.oid = e.extnamespace WHERE e.extname = 'amcheck'), true)";

constexpr const char* kTables =
    "SELECT c.relname || ': ' || v.msg FROM pg_class c CROSS JOIN LATERAL verify_heapam(c.oid) v WHERE "
    "c.relkind = 'r' AND c.relnamespace = current_schema()::regnamespace";

constexpr const char* kIndexes =
    "SELECT bt_index_parent_check(c.oid, true) FROM pg_index x JOIN pg_class c ON c.oid = x.indexrelid JOIN "
    "pg_am a ON a.oid = c.relam WHERE a.amname = 'btree' AND c.relnamespace = current_schema()::regnamespace";

// Without the checker, each index of the schema's tables on plain columns is read from end to end, and
// the rows that it leads to are counted against the rows of its table that it should hold. The server
// quotes every name in the counts, which are its own statements.
std::string eachIndexCounted(std::string_view count)
{
    return std::string{"SELECT i.relname, (xpath('/row/n/text()', query_to_xml("} + std::string{count} +
           ", false, true, '')))[1]::text FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN "
           "pg_class t ON t.oid = x.indrelid JOIN pg_am a ON a.oid = i.relam CROSS JOIN LATERAL (SELECT CASE "
           "WHEN x.indpred IS NULL THEN '' ELSE ' WHERE ' || pg_get_expr(x.indpred, x.indrelid) END AS pred, "
           "(SELECT string_agg(quote_ident(c.attname), ', ' ORDER BY k.n) FROM unnest(x.indkey::int2[]) WITH "
           "ORDINALITY k(attnum, n) JOIN pg_attribute c ON c.attrelid = x.indrelid AND c.attnum = k.attnum "
           "WHERE k.n <= x.indnkeyatts) AS keys) d WHERE a.amname = 'btree' AND x.indexprs IS NULL AND "
           "t.relnamespace = current_schema()::regnamespace ORDER BY i.relname";
}

constexpr std::string_view kRowsOfTable =
    "format('SELECT count(*) AS n FROM %I.%I%s', current_schema(), t.relname, d.pred)";
constexpr std::string_view kRowsThroughIndex =
    "format('SELECT count(*) AS n FROM (SELECT %s FROM %I.%I%s ORDER BY %s) s', d.keys, current_schema(), "
    "t.relname, d.pred, d.keys)";

constexpr const char* kReadTables =
    "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT set_config('enable_indexscan', 'off', true), "
    "set_config('enable_indexonlyscan', 'off', true), set_config('enable_bitmapscan', 'off', true)";
constexpr const char* kReadIndexes =
    "SELECT set_config('enable_indexscan', 'on', true), set_config('enable_indexonlyscan', 'on', true), "
    "set_config('enable_seqscan', 'off', true), set_config('enable_sort', 'off', true), "
    "set_config('enable_incremental_sort', 'off', true)";

} // namespace checks

std::vector<std::string> PgEngine::findDamage()
{
    const auto rows = [&](const std::string& sql) {
        std::vector<std::pair<std::string, std::string>> values;
        const Result result = runScript(sql);
        for (int row = 0; row < libpq().PQntuples(result.get()); ++row)
            values.emplace_back(libpq().PQgetvalue(result.get(), row, 0),
                                libpq().PQnfields(result.get()) > 1 ? libpq().PQgetvalue(result.get(), row, 1)
                                                                    : "");
        return values;
    };
    // The server's own checker reads every page of the tables and every index against its table. A
    // machine's own cluster has it from the start; elsewhere the role may be allowed to install it.
    if (rows(checks::kCheckerUsable).empty()) {
        try {
            execute("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public");
        } catch (const Error& error) {
            if (error.kind() == ErrorKind::Lost)
                throw;
        }
    }
    const bool withChecker = !rows(checks::kCheckerUsable).empty();
    readOnly_ = true;
    const kernel::ScopeExit end{[&] { rollBackQuietly(false); }};
    std::vector<std::string> findings;
    if (!withChecker) {
        runScript(checks::kReadTables);
        const auto expected = rows(checks::eachIndexCounted(checks::kRowsOfTable));
        runScript(checks::kReadIndexes);
        const auto found = rows(checks::eachIndexCounted(checks::kRowsThroughIndex));
        for (size_t index = 0; index < std::min(expected.size(), found.size()); ++index)
            if (expected[index].second != found[index].second)
                findings.push_back(expected[index].first + ": its table holds " + expected[index].second +
                                   " rows for it, but it leads to " + found[index].second);
        return findings;
    }
    runScript(checks::kFindChecker);
    for (auto& [finding, unused] : rows(checks::kTables))
        findings.push_back(std::move(finding));
    try {
        rows(checks::kIndexes);
    } catch (const Error& error) {
        if (error.kind() == ErrorKind::Lost)
            throw;
        findings.emplace_back(error.what());
    }
    return findings;
}

} // namespace

std::unique_ptr<sqlite::Engine> connect(const std::string& connection, const std::string& password,
                                        const std::string& schema)
{
    return std::make_unique<PgEngine>(connection, password, schema);
}

bool holdsPassword(const std::string& connection)
{
    char* failure = nullptr;
    PQconninfoOption* options = libpq().PQconninfoParse(connection.c_str(), &failure);
    libpq().PQfreemem(failure);
    bool holds = false;
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option)
        holds = holds || (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
                          *option->val != '\0');
    libpq().PQconninfoFree(options);
    return holds;
}

std::string withoutPassword(const std::string& connection)
{
    std::string shown;
    char* failure = nullptr;
    PQconninfoOption* options = libpq().PQconninfoParse(connection.c_str(), &failure);
    libpq().PQfreemem(failure);
    if (options == nullptr)
        return "a PostgreSQL server";
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (option->val == nullptr || *option->val == '\0' || std::strcmp(option->keyword, "password") == 0)
            continue;
        if (std::strcmp(option->keyword, "host") == 0 || std::strcmp(option->keyword, "port") == 0 ||
            std::strcmp(option->keyword, "dbname") == 0 || std::strcmp(option->keyword, "user") == 0)
            shown += std::string{shown.empty() ? "" : " "} + option->keyword + "=" + option->val;
    }
    libpq().PQconninfoFree(options);
    return shown;
}

} // namespace lumaris::postgres
