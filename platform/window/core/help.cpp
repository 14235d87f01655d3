// Help instances and their viewer: the panels' titles beside the text of one.
#include "platform/window/help.h"

#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"
#include "platform/window/core/core.h"

#include <vector>

namespace lumaris::win {

using namespace core;

namespace {

constexpr ResourceId kViewerDialog = 0xFF00;
constexpr WindowId kIndexList = 10;
constexpr WindowId kPanelTitle = 11;
constexpr WindowId kPanelText = 12;

// The state of one help window, held on the heap through its word 0 from kCreate to kDestroy. The
// resources are only pointed to, so they must outlive it.
struct Instance {
    const Resources* resources;
    std::string title;
    ResourceId generalPanel;
    Window attached = {};
    Dialog viewer = {};
};

const HelpPanel& usingHelp()
{
    // Built on first use and shared by all viewers, whose lists keep its address as an item
    // handle.
    static const kernel::Immortal<HelpPanel> panel{HelpPanel{
        "Using help", "Press F1, or a Help button, for help on the window that you are working in.\n\n"
                      "The list on the left holds all topics. Select one to read it."}};
    return *panel;
}

const Resources& viewerResources()
{
    static const kernel::Immortal<Resources> resources{[] {
        using namespace layout;
        constexpr u32 kReading = MultiLineField::kReadOnly | MultiLineField::kWordWrap;
        Resources result;
        result.addDialog(kViewerDialog, "Help",
                         column({row({list(kIndexList).chars(36).fixed().tall(),
                                      column({heading("", kPanelTitle),
                                              multiLine(kPanelText).chars(66).lines(20).with(kReading)})}),
                                 buttons({button(kDialogCancel, "Close").asDefault()})}));
        return result;
    }()};
    return *resources;
}

void display(Window viewer, const HelpPanel& panel)
{
    viewer.child(kPanelTitle).setText(panel.title);
    viewer.child(kPanelText).setText(panel.text);
}

Answer viewerProc(const Message& message)
{
    if (message.id == msg::kControl) {
        const ControlEvent event = ControlEvent::from(message);
        const ListBox index{event.control};
        if (event.id == kIndexList && event.notice == Notice::Selected) {
            // openViewer stored the panel's address as the handle of each item. Without one, the
            // text on show stays as it is.
            if (const auto* panel = index.itemHandle(index.selected()).as<const HelpPanel*>())
                display(message.window, *panel);
        }
    }
    return defaultDialogProc(message);
}

void openViewer(Instance& instance, const HelpPanel& panel)
{
    // A viewer that is still open is used again. After the user has closed it, the next request
    // builds a new one and fills its list.
    if (!instance.viewer.alive()) {
        instance.viewer = loadDialog({&viewerResources(), kViewerDialog, viewerProc});
        instance.viewer.setText(instance.title);
        const ListBox index{instance.viewer.child(kIndexList)};
        std::vector<const HelpPanel*> entries{&usingHelp()};
        for (const ResourceId id : instance.resources->helpIds())
            entries.push_back(instance.resources->help(id));
        for (const HelpPanel* entry : entries) {
            // Each title is listed once and the first panel to bring it wins, which puts the
            // built-in panel ahead of the program's own.
            if (index.find(entry->title) == ListBox::kNone)
                index.insert(entry->title, ListBox::kAscending, entry);
        }
    }
    const ListBox index{instance.viewer.child(kIndexList)};
    index.select(index.find(panel.title));
    // Shown directly as well, since a panel whose title was already taken is not in the list, and
    // the selected entry would then stand for another text.
    display(instance.viewer, panel);
    instance.viewer.place(Placement{place::kShow | place::kActivate});
}

/// Answers 0 for success, as help requests do.
Answer openPanel(Instance& instance, ResourceId id)
{
    // Panel 0 stands for the built-in help, so a general panel of 0 leads here too.
    if (id == 0) {
        openViewer(instance, usingHelp());
        return 0;
    }
    const HelpPanel* panel = instance.resources->help(id);
    if (panel)
        openViewer(instance, *panel);
    else
        instance.attached.send(msg::kHelpError, id);
    // An unknown panel gives 1, after the attached window has been told through kHelpError.
    return panel == nullptr;
}

} // namespace

Answer core::helpProc(const Message& message)
{
    if (message.id == msg::kCreate) {
        // Copies the caller's instance, which is a local variable of HelpInstance::create and is
        // gone soon after the window exists.
        message.window.setWord(0, new Instance{*message.first.as<const Instance*>()});
        return 0;
    }
    auto* instance = message.window.data<Instance>();
    // True before kCreate has stored the instance and again once kDestroy has cleared it.
    if (!instance)
        return defaultProc(message);
    const ResourceId id = message.first.low();
    switch (message.id) {
    case msg::kDestroy:
        // Cleared first, so that a message arriving while the viewer is destroyed finds no
        // instance instead of one about to be freed.
        message.window.setWord(0, {});
        // The temporary owner frees the instance at the end of the statement, after the viewer is
        // gone.
        std::unique_ptr<Instance>
        {
            instance
            } -> viewer.destroy();
        return 0;
    case msg::kDisplayHelp:
        return openPanel(*instance, id);
    case msg::kGeneralHelp:
        return openPanel(*instance, id != 0 ? id : instance->generalPanel);
    case msg::kHelp:
        // Unlike kDisplayHelp, an unknown panel is no error here: the general panel takes its
        // place.
        return openPanel(*instance, instance->resources->help(id) ? id : instance->generalPanel);
    case msg::kHelpIndex:
        return openPanel(*instance, 0);
    case msg::kKeysHelp:
        return openPanel(*instance, instance->attached.send(msg::kQueryKeysHelp).low());
    default:
        return defaultProc(message);
    }
}

void core::showHelpFor(Window frame)
{
    // Posted, since a worker's box may ask while the instance's thread waits for that worker.
    HelpInstance::of(frame).post(msg::kHelp, frame.id());
}

HelpInstance HelpInstance::create(const Resources& resources, std::string_view title, ResourceId generalPanel)
{
    const Instance instance{&resources, std::string{title}, generalPanel};
    return HelpInstance{createWindow({.className = kHelpClass, .data = &instance})};
}

HelpInstance HelpInstance::of(Window window)
{
    const Tree tree;
    // Parents before owners. Owners may form a ring, hence the record of what was seen.
    std::vector<Window> pending{window};
    std::set<Window> seen;
    while (!pending.empty()) {
        const Window next = pending.back();
        pending.pop_back();
        const Node* node = tree.find(next);
        if (!node || !seen.insert(next).second)
            continue;
        // A help window that no longer exists counts as none, and the search goes on.
        if (tree.find(node->help))
            return HelpInstance{node->help};
        // The parent is pushed last and so taken first: from a control the search visits its frame
        // and the windows around that before it turns to an owner.
        pending.push_back(node->owner);
        pending.push_back(node->parent);
    }
    return {};
}

HelpInstance HelpInstance::detach(Window window)
{
    // Only the link from this window is cut. The help window itself lives on and is handed to the
    // caller.
    return HelpInstance{read(window, [](Node& node) { return std::exchange(node.help, {}); })};
}

bool HelpInstance::attach(Window window) const
{
    const Window self = *this;
    const auto remember = [&] {
        if (auto* instance = self.data<Instance>())
            instance->attached = window;
    };
    // The class is checked first, because remember takes the window's data for an Instance. That
    // step runs on the help window's own thread; the link that HelpInstance::of follows is set
    // last.
    return className() == kHelpClass && call(remember) &&
           modify(window, [&](Node& node) { node.help = self; });
}

size_t addHelpLibrary(Resources& panels, std::string_view library)
{
    size_t added = 0;
    std::optional<ResourceId> id;
    std::string title;
    std::string text;
    // Stores the panel collected so far. It does nothing before the first heading, so text lines
    // ahead of that are lost.
    const auto keep = [&] {
        if (id) {
            panels.addHelp(*id, title, text);
            ++added;
        }
    };
    for (std::string_view line : splitText(library, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Lines with a bar are text, and "12: Printing" is a heading. That heading followed by
        // "|One" and "|Two" gives panel 12, titled "Printing", with the text "One", a line break
        // and "Two". Empty text lines at the start of a panel vanish, since no break is added
        // while the text is empty.
        if (!line.empty() && line[0] == '|') {
            if (id)
                text.append(text.empty() ? "" : "\n").append(line.substr(1));
            continue;
        }
        const size_t colon = line.find(':');
        const auto number =
            colon == std::string::npos ? std::nullopt : parseNumber<ResourceId>(line.substr(0, colon));
        // Without a number before a colon the line is skipped, and the current panel carries on
        // after it.
        if (!number)
            continue;
        keep();
        id = number;
        title = std::string{trimmed(line.substr(colon + 1))};
        text.clear();
    }
    // No heading follows the last panel, so it has to be stored here.
    keep();
    return added;
}

} // namespace lumaris::win
