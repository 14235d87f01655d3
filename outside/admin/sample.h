// What `lumaris init --sample` adds to a new machine whose services run: a second user, a workflow of
// three workbaskets, some generated invoices and letters, imported as an office would, a page scanner
// with two letters in its tray, and two fax lines.
#pragma once

#include <optional>
#include <string>

namespace lumaris::admin {

/// The second user, who has the ordinary rights and the first user's password.
inline constexpr const char* kSampleUser = "CLERK";

/// The numbers of the sample's fax lines.
inline constexpr const char* kSendingLineNumber = "5551001";
inline constexpr const char* kReceivingLineNumber = "5551002";

/// A text for the administrator after a failure.
std::optional<std::string> furnishSample();

} // namespace lumaris::admin
