// The texts of the selection library.
#include "outside/desktop-common/resources.h"

#include "outside/selection/selection.h"

namespace lumaris::selection {
namespace {

const ResourceSet resources{[](win::Resources& r) {
    addFunctionNames(r, {{fn::kPrompt, "SelPrompt"}});
    // groupLine supplies the name, the selected count and the total in that order, so "Bills" with
    // 2 of its 5 folders selected reads "Bills   (2 of 5 selected)".
    r.addStrings({
        {text::kGroupLine, "%1   (%2 of %3 selected)"},
        {text::kGroupColumn, "Index class"},
        {text::kFolderColumn, "Folder"},
        {text::kNoFolder, "The search found no folder to file into."},
    });
}};

} // namespace
} // namespace lumaris::selection
