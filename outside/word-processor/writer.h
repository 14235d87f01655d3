// WRITER: a stand-in for a word processor that shows a form in its document, shaped as the hot keys
// walk it: a main frame, a document frame in its client, and in that frame's client an inner frame whose
// client is the form: three labels, a combination box and two entry fields. Target lumaris-writer.
#pragma once

#include "platform/window/frame.h"

namespace lumaris::writer {

inline constexpr std::string_view kDocumentName = "INVOICE.DOC";

/// The form's values as it opens.
struct FormValues {
    std::string customer = "ACME Ltd";
    std::string number = "4711";
    std::string amount = "99.50";
};

/// The main frame, shown, with the focus in the first entry field. On the calling thread.
win::Frame openWriter(const FormValues& values = {});

} // namespace lumaris::writer
