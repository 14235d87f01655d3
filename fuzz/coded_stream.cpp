// Any bytes at all, as a packed coded-data stream, must unpack below the new directory or give a code
// and leave nothing behind.
#include "codeddata/library/packing.h"
#include "codeddata/utility/files.h"
#include "fuzz/target.h"
#include "platform/kernel/directory.h"
#include "tests/support/base_machine.h"

#include <cstring>

void lumaris::fuzz::feed(Bytes input)
{
    // Built on the first input only, so the machine, the output directory and the class list serve
    // all later inputs. Each run must therefore leave the directory empty for the next.
    static coded::ClassList classes = [] {
        test::startBaseMachine();
        static_cast<void>(kernel::makeDirectories("C:\\OUT"));
        coded::ClassList list;
        for (const char* line :
             {"ONE,F,*,*,CDSHOW", "NAMED,N,*,DOC;TXT,CDSHOW", "FLAT,D,*,*,CDSHOW", "TREE,S,*,*,CDSHOW"}) {
            coded::ClassEntry entry;
            if (coded::parseClassLine(line, entry))
                list.push_back(entry);
        }
        return list;
    }();
    const coded::StreamReader read = [&](u64 offset, MutableBytes bytes) {
        // The offset is compared first, so that the subtraction cannot wrap. With 10 bytes of
        // input, a read of 4 at offset 8 is refused, as only 2 remain.
        if (offset > input.size() || bytes.size() > input.size() - offset)
            return coded::PackFailure{coded::CdCode::PackedFileNotRead, 232};
        std::memcpy(bytes.data(), input.data() + offset, bytes.size());
        return coded::PackFailure{};
    };
    coded::UnpackedDocument document;
    const coded::PackFailure failure = coded::unpack(classes, read, "C:\\OUT", {}, document);
    // Only a successful unpack is deleted here. After a failure nothing is cleaned up, so whatever
    // unpack left behind is found by the listing below.
    if (!failure && !document.byReference)
        static_cast<void>(coded::deleteTree(document.baseDirectory));
    const auto left = kernel::listDirectory("C:\\OUT");
    if (!left || !left->empty())
        __builtin_trap();
}
