// The operator's side of the optical library's manager: the prompt that asks for a volume that is in no
// drive, the box that says it is not in the chosen one, and their help. The windows belong to the
// operator thread, which makes an Operator at its start and asks through it; other threads reach an open
// prompt only through cancelOpenPrompt().
#pragma once

#include "base/status.h"
#include "platform/kernel/module.h"
#include "platform/window/help.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumaris::optical {

/// What the operator is asked for: the volume, and the drives of the library by their texts.
struct Wanted {
    std::string volume;
    u32 number = 0;
    std::vector<std::string> drives;
};

enum class Choice : u8 { Inserted, LeaveWaiting, Cancel, Failed };

struct PromptAnswer {
    Choice choice = Choice::Failed;
    u16 drive = 0; ///< of Inserted: the index of the drive the operator chose
};

enum class Again : u8 { Retry, Cancel, Failed };

/// The volume text of a prompt, by the volume's number.
std::string volumeText(const win::Resources& resources, const Wanted& wanted);

class Operator {
public:
    /// Loads the prompts' module and the help library, on the calling thread, which must have a
    /// message queue. A missing help library is a warning: help then shows a box that says so.
    Operator();
    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    /// Shows the prompt, owned by `owner`, until the operator answers or `withdrawn` holds, which is asked
    /// as it opens and after each cancelOpenPrompt().
    PromptAnswer ask(const Wanted& wanted, u32 owner, const std::function<bool()>& withdrawn);
    /// Says that the volume is not in the chosen drive.
    Again askAgain(const Wanted& wanted, u16 drive, u32 owner);

private:
    const win::Resources* resources_ = nullptr;
    /// Null when the help library could not be read. The help instance lives only as long as a prompt,
    /// so that the thread has no window while it waits for work.
    std::unique_ptr<win::Resources> helpPanels_;
    std::string helpTitle_;
};

/// From any thread: ends the open prompt as cancelled. Nothing when none is open.
void cancelOpenPrompt();

/// From any thread: answers Cancel to an open box that says a volume is not in its drive.
void cancelOpenRetryBox();

} // namespace lumaris::optical
