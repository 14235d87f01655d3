/*
 * Fetches parts of structured fields from a stored object, with readIntroducerAt building on
 * readFieldBytes.
 */
#include "access/modca/field_io.h"

namespace lumaris::access {

Code readFieldBytes(Call& call, StoredObject& object, u64 offset, MutableBytes buffer)
{
    const Reply read = object.read(offset, buffer);
    // Tested before the general translation, since an early end is the document's fault and not
    // the store's.
    if (read.code == Code::EndOfObject)
        return call.fail(Code::BadDocument, Site{}, read.cause());
    return read.failed() ? read.report(call, kReadCodes, Site{}) : Code::Ok;
}

Code readIntroducerAt(Call& call, StoredObject& object, u64 offset, Introducer& introducer)
{
    std::array<u8, kIntroducerSize> bytes{};
    const Code code = readFieldBytes(call, object, offset, bytes);
    // Decoded even after a failed read, so the introducer means something only after Ok.
    introducer = modca::readIntroducer(bytes);
    return code;
}

} // namespace lumaris::access
