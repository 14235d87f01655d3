// CDVIEW HANDLE: a stand-in for a viewer of coded data. It unpacks the stored object below TMP, starts the
// class's program on it, waits for that to end, and removes what it unpacked. A failure shows the library's
// message in a box, or on standard error without a display, and ends with 1.
#include "codeddata/library/entries.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "platform/window/dialog.h"
#include "platform/window/queue.h"

namespace {

using namespace lumaris;

constexpr u16 kMessageSize = 256;

int failure(coded::CdStatus& status)
{
    char text[kMessageSize] = {};
    coded::CDGETMESSAGE(status, 1, text, kMessageSize);
    win::messageBox({.title = "CDVIEW", .text = text, .style = win::box::kOk | win::box::kError});
    return 1;
}

int run(const kernel::Arguments& arguments)
{
    const auto handle = arguments.size() == 1 ? parseNumber<u32>(arguments[0]) : std::nullopt;
    if (!handle) {
        std::fprintf(stderr, "CDVIEW: give the handle of a stored coded-data object\n");
        return 1;
    }
    const win::MessageQueue queue;
    coded::CdStatus status{};
    coded::CdClassList* classes = nullptr;
    if (coded::CDINIT(nullptr, nullptr, &classes, status) != 0)
        return failure(status);
    coded::CdTemp* temp = nullptr;
    int result = 0;
    if (coded::CDLMSCREATETEMP(classes, *handle, nullptr, "TMP", &temp, status) != 0) {
        result = failure(status);
    } else {
        if (coded::CDEXECCLASSPROG(temp, status) != 0)
            result = failure(status);
        else if (temp->program)
            (void)temp->program->wait();
        coded::CdStatus ending{};
        (void)coded::CDTERMCLASSPROG(temp, ending);
        if (coded::CDREMOVETEMP(temp, ending) != 0 && result == 0)
            result = failure(ending);
    }
    coded::CdStatus ended{};
    (void)coded::CDTERM(classes, ended);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    kernel::runMain(argc, argv, run);
}
