#include "outside/item-manager/engine/connection.h"

#include "platform/kernel/scope.h"

namespace lumaris::oim {
namespace {

// Each failed attempt means that another writer has committed, so the office as a whole moves on.
constexpr int kMostAttempts = 50;

} // namespace

Connection::Connection(const std::string& hostPath)
    : db_(std::in_place, sql::connect(hostPath, sqlite::OpenMode::Existing))
{
    sql::keepCountOfItemKeys(*db_);
    sql::keepSearchGuard(*db_);
}

void Connection::enter()
{
    if (depth_ == 0) {
        std::unique_lock use{inUse_};
        if (closing_) {
            disconnect();
            refuse(Code::NotLoggedOn);
        }
        use.release();
    }
    ++depth_;
}

void Connection::leave()
{
    if (--depth_ != 0)
        return;
    inUse_.unlock();
    if (closing_)
        close();
}

void Connection::close()
{
    closing_ = true;
    if (const std::unique_lock use{inUse_, std::try_to_lock})
        disconnect();
}

void Connection::disconnect()
{
    backOut();
    db_.reset();
}

Answer Connection::read(const std::function<Answer()>& work)
{
    if (db_->inTransaction())
        return work();
    const sqlite::Transaction view{*db_, sqlite::Transaction::Kind::Read};
    return work();
}

Answer Connection::write(const std::function<Answer()>& work)
{
    // A database server lets writers run side by side and fails the loser at the end, undone. When the
    // write is a transaction of its own, it can simply be run again; else the caller hears "locked".
    const bool isWholeTransaction = !started_ && !db_->inTransaction();
    for (int attempt = 1;; ++attempt) {
        try {
            return writeOnce(work);
        } catch (const sqlite::Error& error) {
            if (error.kind() != sqlite::ErrorKind::Conflict || !isWholeTransaction ||
                attempt == kMostAttempts)
                throw;
        }
    }
}

Answer Connection::writeOnce(const std::function<Answer()>& work)
{
    requireUnbrokenTransaction();
    const bool isFirstWrite = started_ && !written_;
    if (isFirstWrite)
        written_.emplace(*db_);
    kernel::ScopeExit undo{[&, doomedBefore = doomedObjects_.size()] {
        doomedObjects_.resize(doomedBefore);
        if (isFirstWrite)
            written_.reset();
    }};

    sqlite::Transaction step{*db_};
    ++openWrites_;
    const kernel::ScopeExit endWrite{[&] { --openWrites_; }};
    Answer answer = work();
    step.commit();
    undo.dismiss();
    return answer;
}

void Connection::requireUnbrokenTransaction()
{
    if ((written_ || openWrites_ != 0) && !db_->inTransaction())
        refuse(Code::DatabaseFailed, "the transaction was rolled back");
}

void Connection::startTransaction()
{
    backOut();
    started_ = true;
}

void Connection::commit()
{
    requireUnbrokenTransaction();
    if (written_)
        written_->commit();
    written_.reset();
    started_ = false;
}

void Connection::backOut()
{
    written_.reset();
    doomedObjects_.clear();
    started_ = false;
}

std::vector<u32> Connection::takeCommittedDeletions()
{
    if (db_->inTransaction())
        return {};
    return std::exchange(doomedObjects_, {});
}

} // namespace lumaris::oim
