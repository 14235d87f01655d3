// LM2CD: the coded-data library's entries. Each takes a status block last, clears its code and layer
// on entry and answers the code that it leaves there. Handles are the library's own records.
#pragma once

#include "codeddata/library/packing.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"

namespace lumaris::coded {

struct CdStatus {
    u16 code;
    u16 subsystem;
    u16 returnCode;
    char insert1[33];
    char insert2[33];
};
static_assert(sizeof(CdStatus) == 72);

/// The class list that CDINIT hands out; an empty profile gives an empty one.
struct CdClassList {
    ClassList classes;
};

/// A document that an unpack entry made or found, until CDREMOVETEMP.
struct CdTemp {
    CdClassList* classes = nullptr;
    UnpackedDocument document;
    u16 sessionId = 0;
    u32 processId = 0;
    std::optional<kernel::ChildProcess> program; ///< kept, so that its end can be waited for
    std::optional<std::string> bitmap;
};

/// Answers 0 to go on. `path` and `status` are null at the start and the end.
using CdProgress = u16 (*)(u16 event, void* data, const char* path, const kernel::FileStatus* status,
                           u32 directories, u32 files, u32 offset);

/// `CdClassConvert` of a class's conversion module: writes the converted document's path into `path` and
/// answers 0, or leaves the document as it is.
using CdClassConvert = u16(CdClassList* classes, const char* document, char* path, u16 size);

extern "C" {
u16 CDINIT(const char* profile, const char* variable, CdClassList** handle, CdStatus& status);
u16 CDTERM(CdClassList* handle, CdStatus& status);
u16 CDGETMESSAGE(CdStatus& status, u16 prefix, char* buffer, u16 length);
u16 CDGETRESOURCEHANDLE(kernel::Module* module, CdStatus& status);
u16 CDFILECREATEOBJECT(CdClassList* handle, const char* output, const char* document, const char* className,
                       u16 byReference, CdProgress progress, void* data, u32* directories, u32* files,
                       u32* length, CdStatus& status);
u16 CDGETOBJECTSIZE(CdClassList* handle, const char* document, const char* className, u16 byReference,
                    u32* length, u32* fileBytes, u32* directories, u32* files, CdStatus& status);
u16 CDLMSCREATEOBJECT(CdClassList* handle, u32* object, u16 convert, const char* volumeName, u32 volumeSerial,
                      u8 storageClass, u16 groupId, const char* document, const char* className,
                      u16 byReference, CdProgress progress, void* data, u32* directories, u32* files,
                      u32* length, CdStatus& status);
u16 CDLMSCREATETEMP(CdClassList* handle, u32 object, const char* root, const char* variable, CdTemp** temp,
                    CdStatus& status);
u16 CDFILECREATETEMP(CdClassList* handle, const char* packed, const char* root, const char* variable,
                     CdTemp** temp, CdStatus& status);
u16 CDREMOVETEMP(CdTemp* temp, CdStatus& status);
u16 CDEXECCLASSPROG(CdTemp* temp, CdStatus& status);
u16 CDTERMCLASSPROG(CdTemp* temp, CdStatus& status);
u16 CDGETCLASSBITMAP(CdTemp* temp, const char** bitmap, CdStatus& status);
}

} // namespace lumaris::coded
