// The parameter dialog behind PrintParmsDlg. It edits a working copy of the caller's record, which
// reaches the caller only when the user ends with OK or save-as.
#include "platform/window/dialog.h"

#include "drivers/page-printer/control_block.h"
#include "drivers/page-printer/debug_log.h"
#include "drivers/page-printer/entries.h"
#include "platform/kernel/module.h"
#include "platform/window/queue.h"

using namespace lumaris;
using namespace lumaris::printer;

namespace {

constexpr std::string_view kResourceModule = "QORN120Q";
constexpr std::string_view kResourcesEntry = "ModuleResources";
constexpr char kHelpLibrary[] = "QORN120P.HLP";

using ResourcesEntry = const win::Resources*();

} // namespace

extern "C" win::Answer DOPRINTPARMSDLG(const win::Message& message)
{
    return win::defaultDialogProc(message);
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
    (void)adjust(parm, *model);
    const auto module = kernel::Module::load(kResourceModule);
    const auto resources = module ? module->entry<ResourcesEntry>(kResourcesEntry) : kernel::Error::NotFound;
    if (!resources)
        return finish(PrintCode::NoResources, Message::DialogFailed);
    return finish(PrintCode::NoResources, Message::DialogFailed);
}
