#include "outside/word-processor/writer.h"

#include "platform/window/controls.h"

namespace lumaris::writer {
namespace {

constexpr std::string_view kPaneClass = "WriterPane";
constexpr win::WindowId kCustomerBox = 11;
constexpr win::WindowId kNumberEntry = 12;
constexpr win::WindowId kAmountEntry = 13;
constexpr int kLabelWidth = 90;
constexpr int kFieldWidth = 160;
constexpr int kRowHeight = 28;

// Each control goes below the ones before it, so that the form's children, topmost first, come in the
// order of the form.

/// A frame with a client that fills it, inside `parent`, or on the desktop.
win::Frame frameIn(win::Window parent, std::string_view title, win::Rect where)
{
    const win::Frame frame = win::createFrame({.parent = parent,
                                               .flags = win::frame::kTitleBar | win::frame::kBorder,
                                               .title = title,
                                               .clientClass = kPaneClass});
    frame.place(win::Placement{win::place::kMove | win::place::kSize | win::place::kShow, where});
    return frame;
}

void addRow(win::Window form, int row, std::string_view label)
{
    win::createControl<win::StaticControl>({.parent = form,
                                            .text = label,
                                            .style = win::style::kVisible,
                                            .rect = {10, 150 - row * kRowHeight, kLabelWidth, 22},
                                            .behind = true});
}

} // namespace

win::Frame openWriter(const FormValues& values)
{
    win::registerClass(kPaneClass, {win::defaultProc});
    const std::string title = "Writer - " + std::string{kDocumentName};
    const win::Frame main = frameIn(win::kDesktop, title, {100, 100, 520, 360});
    const win::Frame document = frameIn(main.client(), kDocumentName, {10, 10, 480, 280});
    const win::Frame inner = frameIn(document.client(), "Form", {10, 10, 440, 220});
    const win::Window form = inner.client();

    addRow(form, 0, "Customer");
    addRow(form, 1, "Number");
    addRow(form, 2, "Amount");
    // A label that starts with a blank is a note, no label of the form.
    addRow(form, 3, " (all fields are required)");
    const win::ComboBox customer =
        win::createControl<win::ComboBox>({.parent = form,
                                           .id = kCustomerBox,
                                           .text = values.customer,
                                           .style = win::style::kVisible,
                                           .rect = {10 + kLabelWidth, 150, kFieldWidth, 22},
                                           .behind = true});
    customer.insert(values.customer);
    const win::EntryField number =
        win::createControl<win::EntryField>({.parent = form,
                                             .id = kNumberEntry,
                                             .text = values.number,
                                             .style = win::style::kVisible,
                                             .rect = {10 + kLabelWidth, 150 - kRowHeight, kFieldWidth, 22},
                                             .behind = true});
    win::createControl<win::EntryField>({.parent = form,
                                         .id = kAmountEntry,
                                         .text = values.amount,
                                         .style = win::style::kVisible,
                                         .rect = {10 + kLabelWidth, 150 - 2 * kRowHeight, kFieldWidth, 22},
                                         .behind = true});
    main.activate();
    number.setFocus();
    return main;
}

} // namespace lumaris::writer
