// Help panels. Any thread.
//
// F1 and help buttons give msg::kHelp. If no procedure handles it, the nearest help instance shows the panel
// with the id of the dialog or frame that it came from, or else its general panel.
#pragma once

#include "platform/window/resources.h"

namespace lumaris::win {

/// The requests that a help instance serves. They answer 0 for success.
namespace msg {
constexpr MessageId kDisplayHelp = 546; ///< first: the panel; 0 explains how to use help.
constexpr MessageId kGeneralHelp = 547; ///< first: the panel; 0 is the instance's general one.
constexpr MessageId kHelpIndex = 554;
constexpr MessageId kKeysHelp = 0x870; ///< Asks the attached window with msg::kQueryKeysHelp.
} // namespace msg

/// An invisible window of the creating thread. destroy() also closes its viewer.
class HelpInstance : public Window {
public:
    HelpInstance() = default;
    explicit HelpInstance(Window window) : Window(window) {}

    static HelpInstance create(const Resources& resources, std::string_view title,
                               ResourceId generalPanel = 0);
    /// The instance attached to `window`, or to the nearest of its parents and owners. Null if there is none.
    static HelpInstance of(Window window);
    /// Gives the instance that was attached to this very window.
    static HelpInstance detach(Window window);

    bool attach(Window window) const;

    /// A panel that does not exist is reported to the attached window with msg::kHelpError.
    bool showPanel(ResourceId panel) const { return alive() && !send(msg::kDisplayHelp, panel); }
    bool showGeneral(ResourceId panel = 0) const { return alive() && !send(msg::kGeneralHelp, panel); }
    bool showIndex() const { return alive() && !send(msg::kHelpIndex); }
    bool showKeys() const { return alive() && !send(msg::kKeysHelp); }
};

/// Adds the panels of a help library's text to `panels`: a line "NUMBER: title" starts a panel, and each line
/// after it that starts with "|" is a line of its text; other lines are remarks. Answers how many it added.
size_t addHelpLibrary(Resources& panels, std::string_view library);

} // namespace lumaris::win
