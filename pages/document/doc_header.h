// What a document's own fields say about it, and the reading of those fields. Plain values.
#pragma once

#include "pages/document/messages.h"

#include <string>

namespace lumaris::pages {

struct DocHeader {
    /// The parser reports under this name too, since it reads these fields.
    static constexpr env::Module kModule{"MODDCPAR"};
    static constexpr DocCharset kDefaultCharset{0x02, 0xB9, 0x01, 0xF4}; // character set 697, code page 500

    // These take a field's data, without its introducer.
    EnvErrorValue readBeginDocument(Bytes data);
    EnvErrorValue readDescriptor(Bytes data);

    std::string name;
    DocCharset charset = kDefaultCharset;
    u16 interchangeSet = kInterchangeSet0C00;
    AxisPair<u8> unitBases;
    AxisPair<u16> units; // to the unit base
    AxisPair<u32> extents;
};

} // namespace lumaris::pages
