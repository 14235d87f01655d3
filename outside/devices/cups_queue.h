// A print queue of CUPS, through libcups: its state, and jobs of one PDF document each. libcups finds the
// scheduler as any client of the host does (CUPS_SERVER, or the client configuration), so a private
// scheduler serves whoever points CUPS_SERVER at its socket. One thread at a time uses a queue.
#pragma once

#include "platform/kernel/types.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumaris::devices {

/// The file of a printer's directory that names its CUPS queue; without it the tray alone takes the sheets.
inline constexpr const char* kCupsFile = "cups";

enum class QueueState : u8 { Idle, Printing, Stopped, NotAccepting, Missing, Unreachable };

std::string_view stateName(QueueState state);
/// Whether a job handed to the queue now would be printed.
bool isReady(QueueState state);

/// Whether the text can name a queue: up to 127 printable characters, none of them a blank, "/", "\",
/// "?", "#" or a quote.
bool isQueueName(std::string_view name);

/// The queue that the printer's directory names; nothing when it names none that can be.
std::optional<std::string> queueOf(const std::filesystem::path& directory);

using JobOptions = std::vector<std::pair<std::string, std::string>>;

struct Submission {
    u32 job = 0;         ///< 0 when the queue took none
    std::string refusal; ///< why, in the scheduler's words
};

class CupsQueue {
public:
    explicit CupsQueue(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    QueueState state() const;
    /// Prints one PDF document as a job of its own. The job is made by a single request that carries the
    /// whole document, so a failure leaves no part of it with the scheduler.
    Submission submit(std::string_view title, std::span<const u8> pdf, const JobOptions& options) const;

private:
    std::string name_;
};

} // namespace lumaris::devices
