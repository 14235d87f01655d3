// Holding a block of the table of resource handles. Internal to QORNUTL. A claim may travel to
// another thread.
#pragma once

#include "base/utility/sessions/communication.h"

namespace lumaris::utility {

/// Failures are logged in the frame that is passed, and left there as service codes.
class BlockClaim {
public:
    /// A new block, which is freed again unless it is released with keep(). `whenFull` differs
    /// between a create and an open.
    static BlockClaim allocate(Call& call, Code whenFull);

    /// The block of a handle. Fails unless this process holds the very pipe end that it records: under
    /// the same number another process may have any file at all.
    static BlockClaim locate(Call& call, u16 handle);

    BlockClaim(BlockClaim&& other) noexcept : handle_(std::exchange(other.handle_, 0)), isNew_(other.isNew_)
    {}
    BlockClaim& operator=(BlockClaim&&) = delete;
    ~BlockClaim();

    explicit operator bool() const { return handle_ != 0; }
    u16 handle() const { return handle_; }
    PipeEnd& data() const { return controlBlocks().data(handle_); }

    /// Both end the claim. Freeing comes before unlocking, so that no waiter gets the stale block.
    Code keep(Call& call);
    Code free(Call& call);

private:
    BlockClaim(u16 handle, bool isNew) : handle_(handle), isNew_(isNew) {}

    u16 handle_;
    bool isNew_;
};

} // namespace lumaris::utility
