// The errors window, which lists what keeps a save from going on, and the check of the values that
// fills it: the validation exit first, then the required fields and the audits.
#include "desktop/common/error_log.h"
#include "desktop/common/mdi_calls.h"
#include "desktop/forms/index/block.h"
#include "desktop/forms/index/ids.h"
#include "outside/desktop-common/resources.h"
#include "outside/desktop-common/text.h"
#include "outside/desktop-common/window_calls.h"
#include "platform/kernel/text.h"
#include "platform/window/font.h"
#include "platform/window/painter.h"

#include <cstring>

namespace lumaris::indexform {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

/// The problems are counted on the save's thread, whether or not the errors window is still there to
/// list them: a form closed during its save must not let a value in error through.
struct Lines {
    win::Window errors;
    win::MultiLineField field;
    // Counts problems, also those whose line is empty; the save goes on only when this is 0.
    int count = 0;
    // The width of the widest line inserted. It stays 0 while nothing has been listed, which
    // checkFormValues uses as a test.
    int widest = 0;

    void add(std::string_view line)
    {
        // Counted before the test for an empty line and outside the call to the window, so that a
        // problem without a text still stops the save.
        ++count;
        if (line.empty())
            return;
        errors.call([&] {
            field.insert(line);
            widest = std::max(widest, win::Font{}.textWidth(line));
        });
    }
};

// A field number out of range, or a field without a state, is passed over, so callers need not
// check first.
void markError(Block& block, i16 field)
{
    if (field >= 0 && field < block.usFieldCount && block.field(field).state)
        block.field(field).state->error = true;
}

// The result can be empty when the message text cannot be had; Lines::add still counts such a
// line.
std::string errorLine(Block& block, i16 field, std::string_view message)
{
    return messageText(text::kErrorLine, {fieldText(block.field(field).label), message, kLineEnd});
}

/// Adds the exit's messages, each with its attribute's field when the form shows that.
void addExitMessages(Block& block, const ValidationResult& result, Lines& lines)
{
    const char* message = result.messages.get();
    // The messages lie one after the other, each with its terminator, and an empty one ends them.
    // For "A\0BC\0\0" the loop sees "A" at index 0 and "BC" at index 1, then stops.
    for (size_t index = 0; message && *message; ++index, message += std::strlen(message) + 1) {
        // The attribute ids run parallel to the messages. Without such a list the id is 0.
        const oim::AttrId attribute = result.attributes ? result.attributes[index] : oim::AttrId{0};
        const i16 field = block.fieldOfAttr(attribute);
        if (field > 0 && field < block.usFieldCount) {
            lines.add(errorLine(block, field, message));
            markError(block, field);
        } else {
            // With no field to name, the message stands without a label and is cut to
            // kLongestMessage.
            lines.add(std::string{std::string_view{message}.substr(0, kLongestMessage)} +
                      std::string{kLineEnd});
        }
    }
}

void placeErrorsWindow(Block& block, const Lines& lines)
{
    const win::Frame frame{block.hwndErrors.parent()};
    const win::Size parent = frame.parent().size();
    // Wide enough for its lines, and for its title too when the lines are short.
    const int width = std::min(
        std::max(2 * win::metric::kScrollBarThickness + 2 * win::metric::kSizingBorder + lines.widest,
                 frame.widthForTitle()),
        parent.width);
    // One line more than the count is allowed for: 3 problems give 4 line heights, plus the
    // borders, the title bar and two scroll bar thicknesses. The parent's height is the limit.
    const int height = std::min((lines.count + 1) * LibQueryLineHeight() + 2 * win::metric::kSizingBorder +
                                    win::metric::kTitleBarHeight + 2 * win::metric::kScrollBarThickness,
                                parent.height);
    // Centres the frame: a width of 300 in a parent of 800 gives an x of 250.
    const int x = std::max((parent.width - width) / 2, 0);
    const int y = std::max((parent.height - height) / 2, 0);
    frame.place({x, y, width, height});
    frame.activate();
    // A local chain, so that trouble with the window menu does not reach the result of the check.
    ErrorChain chain = 0;
    mdi::addToWindowMenu(block.hwndErrors, &chain);
}

} // namespace

// Returns the client, not the frame; the frame is reached as the client's parent.
win::Window createErrorsWindow(win::Window parent, ErrorChain* chain)
{
    const ErrorLog log{fn::kErrorsWindow, chain};
    const std::string title = loadString(text::kErrorsTitle);
    if (title.empty())
        return log.failure(1, called::kLibLoadString).answer(win::Window{});
    const win::Frame frame =
        win::createFrame({.parent = parent,
                          .flags = win::frame::kTitleBar | win::frame::kSizingBorder | win::frame::kMinMax |
                                   win::frame::kIcon | win::frame::kAccelerators,
                          .title = title,
                          .clientClass = kErrorsClass,
                          .resources = &desktopResources(),
                          .id = kErrorsResources});
    if (!frame)
        return log.failure(2, {called::kCreateFrame, win::lastError()}).answer(win::Window{});
    const win::Window client = frame.client();
    const auto field = win::createControl<win::MultiLineField>(
        {.parent = client,
         .id = kErrorsField,
         .style = win::EntryField::kReadOnly | win::MultiLineField::kIgnoreTab | win::style::kVisible});
    if (!field) {
        ErrorLog{fn::kErrorsField, log.chain()}.failure(1, {called::kCreateWindow, win::lastError()});
        // The client goes with its frame, so a failure leaves no window without its text field
        // behind.
        frame.destroy();
        return log.failure(4, fn::kErrorsField).answer(win::Window{});
    }
    return client;
}

win::Answer errorsProc(const win::Message& message)
{
    ErrorChain chain = 0;
    switch (message.id) {
    case win::msg::kCreate:
        mdi::childInit(message.window, &chain);
        return 0;
    case win::msg::kDestroy:
        mdi::destroy(message.window, &chain);
        return win::defaultProc(message);
    case win::msg::kSize: {
        const win::Size size = win::SizeEvent::from(message).size;
        const int b = win::metric::kBorder;
        // The field is one border larger than the client on each side, which pushes its own border
        // out of view. With a border of 1, a client of 200 by 100 gets a field of 202 by 102 at
        // -1, -1.
        message.window.child(kErrorsField).place({-b, -b, size.width + 2 * b, size.height + 2 * b});
        return 0;
    }
    case win::msg::kActivate: {
        const bool active = win::ActivateEvent::from(message).active;
        mdi::activate(message.window, active, &chain);
        if (active)
            message.window.post(kErrorsFocus);
        return 0;
    }
    case win::msg::kPaint:
        // Nothing is drawn, since the field covers the client, but the painting has to be begun
        // for the window to count as painted.
        win::Painter::beginPaint(message.window);
        return 0;
    case win::msg::kClose: {
        // Closing only hides it; it lives as long as its index form.
        const win::Frame frame{message.window.parent()};
        frame.hide();
        mdi::removeFromWindowMenu(message.window, &chain);
        return 0;
    }
    case kErrorsFocus:
        message.window.child(kErrorsField).setFocus();
        return win::defaultProc(message);
    default:
        return win::defaultProc(message);
    }
}

// Each path that returns false has called reportSave once before. A new early return must do the
// same, or the save would not be reported as ended.
bool checkFormValues(Block& block, ErrorChain* chain)
{
    ErrorLog log{fn::kCheckValues, chain};
    block.hwndErrors.call([&] { hideErrorsWindow(block); });
    Lines lines{block.hwndErrors, win::MultiLineField{block.hwndErrors.child(kErrorsField)}};

    ValidationResult exitResult;
    // A class without a validation exit gives true and an empty result, so the checks below run
    // alone.
    if (!callValidationExit(block, exitResult, log.chain())) {
        log.failure(87, fn::kValidationExit);
        reportSave(block, SaveEnd::FailureWithBox, log.value());
        return false;
    }
    addExitMessages(block, exitResult, lines);

    // Trimming comes after the exit, which works on the live buffers, and before the test for
    // required values, so that a value of blanks alone counts as missing.
    for (FormFieldDef& field : block.fields()) {
        if (isTrimmed(field.type) && field.value)
            LibTrimText(field.value);
    }
    SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain());

    // A field gets at most one line here: a missing required value comes first, and the audit sees
    // only texts that are not empty. A field that the exit complained about can get a second line.
    for (i16 index = 0; index < block.usFieldCount; ++index) {
        FormFieldDef& field = block.field(index);
        const ClassAttrEntry* attr = block.attrOfField(index);
        std::string message;
        if (attr && attr->fRequired && field.text().empty()) {
            message = messageText(text::kValueMissing);
            if (message.empty())
                log.failure(42, called::kLoadMsg);
        } else if (field.audit && !field.text().empty()) {
            // Filled with zeros, so that an audit that fails without writing a message still
            // leaves a terminated, empty text.
            std::array<char, 256> text{};
            if (field.audit(field, text, false, log.chain()) != FormCode::AuditFailed)
                continue;
            message = text.data();
        } else {
            continue;
        }
        const std::string line = errorLine(block, index, message);
        if (line.empty())
            log.failure(2, called::kLoadMsg);
        lines.add(line);
        markError(block, index);
    }
    // Passes the marked error states to the session, when at least one line was listed.
    if (lines.widest > 0) {
        if (const FormCode code = SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain());
            code != FormCode::Ok) {
            log.failure(1, {called::kSendData, code});
            reportSave(block, SaveEnd::FailureWithBox, log.value());
            return false;
        }
    }
    // No problem was found, so the states of the attributes' fields are reset, with error marks
    // left from an earlier check.
    if (lines.count == 0) {
        for (const ClassAttrEntry& attr : block.attrs()) {
            if (attr.hasField() && attr.sField < block.usFieldCount && block.field(attr.sField).state)
                *block.field(attr.sField).state = {};
        }
        SENDDATA(block.hwndSession, kFormDefault, kFormDefault, log.chain());
        return true;
    }
    block.hwndErrors.call([&] {
        placeErrorsWindow(block, lines);
        lines.field.setFirstVisible(0);
        lines.field.setFocus();
        lines.field.select(0, 0);
    });
    // Values in error end the save without the error box: the window says what to mend.
    reportSave(block, SaveEnd::FailureQuietly, 0);
    return false;
}

} // namespace lumaris::indexform
