// The parameter dialog behind PrintParmsDlg. It edits a working copy of the caller's record, which
// reaches the caller only when the user ends with OK or save-as. It runs modal on the calling thread.
#include "platform/window/dialog.h"

#include "drivers/common/scan_dialog.h"
#include "drivers/page-printer/control_block.h"
#include "drivers/page-printer/debug_log.h"
#include "drivers/page-printer/dialog_ids.h"
#include "drivers/page-printer/entries.h"
#include "platform/kernel/module.h"
#include "platform/window/help.h"
#include "platform/window/queue.h"

#include <charconv>
#include <span>

using namespace lumaris;
using namespace lumaris::printer;

namespace {

constexpr std::string_view kResourceModule = "QORN120Q";
constexpr char kHelpLibrary[] = "QORN120P.HLP";
constexpr size_t kLongestCopiesText = 39;
constexpr size_t kLongestBoxText = 200;
constexpr size_t kLongestBoxTitle = 80;
constexpr u16 kMostCopies = 255;
constexpr int kCopiesChars = 3;

using ResourcesEntry = const win::Resources*();

struct Editing {
    PrintParm parm;
    Model model;
    const win::Resources* resources;
    win::HelpInstance help;
    u16 saveAs;
    u16 keysHelp;
};

/// The dialog that runs on this thread; there is one at a time, since it is modal.
thread_local Editing* editing = nullptr;

std::span<const u16> trayLists(Model model)
{
    if (model == Model::Zel6118H01)
        return dialog::kThreeTrayLists;
    if (model == Model::Zel6122H01)
        return dialog::kTwoTrayLists;
    return {};
}

u16 templateOf(Model model)
{
    if (model == Model::Zel6118H01)
        return dialog::kThreeTrays;
    if (model == Model::Zel6122H01)
        return dialog::kTwoTrays;
    return dialog::kSmallModels;
}

bool largeModel(Model model)
{
    return model >= Model::Zel6118H01;
}

void check(win::Window dialog, u16 id)
{
    win::Button{dialog.child(id)}.setChecked();
}

/// The best-fit boxes take part only while the printer chooses the tray.
void enableBestFit(win::Window dialog, const Editing& state)
{
    if (state.model != Model::Zel6118H01)
        return;
    for (const u16 box : dialog::kBestFitBoxes)
        dialog.child(box).enable(state.parm.usPaperTray == value::kBestFit18);
}

void showBox(win::Window dialog, const Editing& state, u16 textId)
{
    const auto text = state.resources->string(textId);
    const win::Window owner = dialog.owner();
    std::string title = owner ? owner.text() : dialog.text();
    if (!text || title.empty())
        return;
    title.resize(std::min(title.size(), kLongestBoxTitle));
    (void)win::messageBox({.owner = dialog,
                           .title = title,
                           .text = text->substr(0, kLongestBoxText),
                           .style = win::box::kOk | win::box::kWarning | win::box::kMovable});
}

void centreOnScreen(win::Window dialog)
{
    const win::Size screen = win::Window{win::kDesktop}.size();
    const win::Size size = dialog.size();
    dialog.move({(screen.width - size.width) / 2, (screen.height - size.height) / 2});
}

void fill(win::Window dialog, Editing& state)
{
    const PrintParm& parm = state.parm;
    check(dialog, parm.usPaperTray);
    const std::span<const u16> lists = trayLists(state.model);
    const u16 firstText =
        state.model == Model::Zel6118H01 ? dialog::kFirstThreeTraySize : dialog::kFirstTwoTraySize;
    for (size_t tray = 0; tray < lists.size(); ++tray) {
        const win::ListBox list{dialog.child(lists[tray])};
        // The first tray of the three-tray model takes one size more than the others.
        const u16 sizes = state.model == Model::Zel6118H01 ? (tray == 0 ? 5 : 4) : 6;
        for (u16 size = 0; size < sizes; ++size)
            list.insert(state.resources->string(static_cast<u16>(firstText + size)).value_or(""));
        list.select(parm.usPaperSizeLst[tray]);
    }
    if (state.model == Model::Zel6118H01)
        for (size_t tray = 0; tray < 3; ++tray)
            win::Button{dialog.child(dialog::kBestFitBoxes[tray])}.setChecked(parm.fBestFitTrays[tray] != 0);
    enableBestFit(dialog, state);
    if (!largeModel(state.model))
        check(dialog, parm.usPaperSize);
    check(dialog, parm.usRotation);
    check(dialog, parm.usPageFitting);
    const win::EntryField copies{dialog.child(dialog::kCopies)};
    copies.setLimit(kCopiesChars);
    copies.setText(std::to_string(parm.usCopy));
    dialog.child(dialog::kSaveAs).enable(state.saveAs == 1);
    dialog.child(parm.usPaperTray).setFocus();
    centreOnScreen(dialog);
    drivers::trimSystemMenu(dialog);

    const u16 titleId = state.model == Model::Zel6118H01   ? dialog::kThreeTrayHelpTitle
                        : state.model == Model::Zel6122H01 ? dialog::kTwoTrayHelpTitle
                                                           : dialog::kSmallHelpTitle;
    if (const auto title = state.resources->string(titleId)) {
        state.help = win::HelpInstance::create(*state.resources, *title, dialog::kHelpTable);
        if (state.help && !state.help.attach(dialog)) {
            (void)log::mark("InitHelp: Help inst error");
            state.help.destroy();
            state.help = {};
        }
    }
}

void radioClicked(win::Window dialog, Editing& state, u16 id)
{
    PrintParm& parm = state.parm;
    if (id == value::kTurned || id == value::kUpright) {
        parm.usRotation = id;
    } else if (id == value::kFitPage || id == value::kNoFit) {
        parm.usPageFitting = id;
    } else if (id >= value::kFirstSizeButton && id <= value::kLastSizeButton) {
        parm.usPaperSize = id;
    } else {
        parm.usPaperTray = id;
        if (largeModel(state.model)) {
            if (choosesBestFit(parm, state.model))
                parm.usPaperSize = defaultParm(state.model).usPaperSize;
            else if (const auto tray = trayIndex(parm, state.model))
                parm.usPaperSize = parm.usPaperSizeLst[*tray];
        }
        enableBestFit(dialog, state);
    }
}

void boxClicked(win::Window dialog, Editing& state, size_t tray)
{
    const win::Button box{dialog.child(dialog::kBestFitBoxes[tray])};
    if (!box.isChecked() && flaggedCount(state.parm, state.model) == 1 &&
        state.parm.fBestFitTrays[tray] != 0) {
        box.setChecked();
        showBox(dialog, state, dialog::kLastBestFitTray);
        return;
    }
    state.parm.fBestFitTrays[tray] = box.isChecked() ? 1 : 0;
}

void listSelected(win::Window dialog, Editing& state, u16 id)
{
    const std::span<const u16> lists = trayLists(state.model);
    for (size_t tray = 0; tray < lists.size(); ++tray)
        if (lists[tray] == id) {
            const int chosen = win::ListBox{dialog.child(id)}.selected();
            if (chosen >= 0)
                state.parm.usPaperSizeLst[tray] = static_cast<u16>(chosen);
        }
}

/// Blanks first, then digits alone, 1 to 255.
std::optional<u16> copiesOf(std::string text)
{
    text.resize(std::min(text.size(), kLongestCopiesText));
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    const std::string_view digits = std::string_view{text}.substr(start);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size() || value < 1 || value > kMostCopies)
        return std::nullopt;
    return static_cast<u16>(value);
}

void finishWith(win::Dialog dialog, Editing& state, int answer)
{
    const win::EntryField field{dialog.child(dialog::kCopies)};
    const auto copies = copiesOf(field.text());
    if (!copies) {
        showBox(dialog, state, dialog::kBadCopies);
        field.setText(std::to_string(state.parm.usCopy));
        field.setFocus();
        return;
    }
    state.parm.usCopy = *copies;
    dialog.end(answer);
}

win::Answer command(win::Dialog dialog, Editing& state, u16 id)
{
    switch (id) {
    case dialog::kOk:
        finishWith(dialog, state, dialog::kAnsweredOk);
        return {};
    case dialog::kSaveAs:
        finishWith(dialog, state, dialog::kAnsweredSaveAs);
        return {};
    case dialog::kCancel:
    case win::kDialogCancel:
        dialog.end(win::kDialogCancel);
        return {};
    case dialog::kHelp:
        if (state.help)
            (void)state.help.showGeneral();
        return {};
    default:
        return {};
    }
}

win::Answer control(win::Dialog dialog, Editing& state, const win::ControlEvent& event)
{
    if (event.notice == win::Notice::Selected) {
        listSelected(dialog, state, event.id);
        return {};
    }
    if (event.notice != win::Notice::Clicked)
        return {};
    for (size_t tray = 0; tray < std::size(dialog::kBestFitBoxes); ++tray)
        if (event.id == dialog::kBestFitBoxes[tray] && state.model == Model::Zel6118H01) {
            boxClicked(dialog, state, tray);
            return {};
        }
    if (win::Button{event.control}.isChecked())
        radioClicked(dialog, state, event.id);
    return {};
}

} // namespace

extern "C" win::Answer DOPRINTPARMSDLG(const win::Message& message)
{
    if (editing == nullptr)
        return win::defaultDialogProc(message);
    const win::Dialog dialog{message.window};
    switch (message.id) {
    case win::msg::kInitDialog:
        fill(dialog, *editing);
        return win::Answer{1};
    case win::msg::kCommand:
        return command(dialog, *editing, win::CommandEvent::from(message).id);
    case win::msg::kControl:
        return control(dialog, *editing, win::ControlEvent::from(message));
    case win::msg::kHelpError:
        editing->help.destroy();
        editing->help = {};
        return {};
    case win::msg::kQueryKeysHelp:
        return win::Answer{editing->keysHelp};
    default:
        return win::defaultDialogProc(message);
    }
}

u32 PrintParmsDlg(const char* pszDevNm, u8* pPrintPrm)
{
    ProcessState& me = self();
    if (!log::banner("PrintParmsDlg") || !log::date() ||
        !log::text("Input-*pszDvNm", pszDevNm ? pszDevNm : ""))
        return logFailed();
    if (me.block == nullptr)
        return finish(PrintCode::NotStarted, Message::None);
    const auto model = modelOf(pszDevNm);
    if (!model)
        return finish(PrintCode::UnknownDevice, Message::None);
    if (pPrintPrm == nullptr)
        return finish(PrintCode::BadArgument, Message::NullRecordOrLength);
    const win::Window active = win::Window{win::kDesktop}.activeChild();
    me.hwndHWnd = active.handle();
    me.habHAB = win::anchorBlockOf(active);
    me.pszHelpFiles = kHelpLibrary;
    me.usKeysHelpID = 0;
    if (me.habHAB == 0)
        return finish(PrintCode::NoAnchorOrSavedAs, Message::None);
    if (me.hwndHWnd == 0)
        return finish(PrintCode::NoActiveWindow, Message::None);
    PrintParm parm = parmFromBytes(pPrintPrm);
    if (parm.length == 0)
        parm = defaultParm(*model);
    if (!passesCheck(parm))
        return finish(PrintCode::BadArgument, Message::BadRecord);
    if (!log::parm("Input-", parm))
        return logFailed();
    Editing state{parm, *model, nullptr, {}, me.usSaveAs, me.usKeysHelpID};
    (void)adjust(state.parm, *model);
    const auto module = kernel::Module::load(kResourceModule);
    const auto resources = module ? module->entry<ResourcesEntry>(dialog::kResourcesEntry)
                                  : kernel::Result<ResourcesEntry*>{module.error()};
    if (!resources || (state.resources = (*resources)()) == nullptr)
        return finish(PrintCode::NoResources, Message::DialogFailed);
    editing = &state;
    const int answer = win::runDialog({.resources = state.resources,
                                       .id = templateOf(*model),
                                       .procedure = DOPRINTPARMSDLG,
                                       .owner = active});
    editing = nullptr;
    if (state.help)
        state.help.destroy();
    if (answer == win::kDialogCancel)
        return finish(PrintCode::DialogCancelled, Message::None);
    if (answer != dialog::kAnsweredOk && answer != dialog::kAnsweredSaveAs)
        return finish(PrintCode::SystemFailure, Message::DialogFailed);
    PrintParm& chosen = state.parm;
    if (choosesBestFit(chosen, *model)) {
        chosen.usPaperSize = 0;
        chosen.usPrintAreaWidth = chosen.usPrintAreaHeight = value::kUnknownArea;
    } else {
        if (largeModel(*model))
            if (const auto tray = trayIndex(chosen, *model))
                chosen.usPaperSize = chosen.usPaperSizeLst[*tray];
        if (const auto area = printArea(chosen, *model)) {
            chosen.usPrintAreaWidth = area->width;
            chosen.usPrintAreaHeight = area->height;
        }
    }
    toBytes(chosen, pPrintPrm);
    if (!log::parm("Output-", chosen))
        return logFailed();
    return finish(answer == dialog::kAnsweredOk ? PrintCode::Ok : PrintCode::NoAnchorOrSavedAs,
                  Message::None);
}
