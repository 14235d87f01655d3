// QORTNEW, the first-time set-up: makes the folder database of a new machine and fills it. The begin file
// starts it at the first boot; an administrator may start it by hand. Usage:
//
//     QORTNEW [-B X:] [-D X:] [-F DATABASE]
//
// Two threads: the window thread and the worker, which only posts to the windows.
#pragma once

#include "platform/kernel/process.h"
#include "platform/window/window.h"

#include <atomic>
#include <future>
#include <string>

namespace lumaris::setup {

struct SetUpOptions {
    std::string database = "QORTDB";
    std::string dataDrive;  ///< "X:", or empty when it must be asked for
    std::string beginDrive; ///< "X:", or empty
    bool fromBeginFile = false;
};

SetUpOptions parseOptions(const kernel::Arguments& arguments);

/// What the worker reports to the progress dialog.
enum : win::MessageId {
    kProgressNotice = win::msg::kUser + 1, ///< first: the text's id
    kEndNotice,                            ///< first: 1 when the set-up succeeded
};

struct SetUpState {
    SetUpOptions options;
    win::Window mainWindow;
    win::Window progressDialog;
    std::atomic<bool> loggedOn = false;
    /// Kept by the progress dialog once it has shown the outcome.
    std::promise<void> outcomeShown;
};

SetUpState& state();

/// The worker's whole work. Ends by telling the progress dialog, and waits until it has shown the outcome.
void runWorker();

} // namespace lumaris::setup
