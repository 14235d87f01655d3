// QORNMOD2 keeps a document as a plain MO:DCA stream whose page table is a document index:
//
//     Begin Document | Begin Index, an Index Element for each page, End Index | the pages | End Document
//
// An open document is a list of slots in memory. Changes go to that list, and reach the object when a
// commit packs it. This file has the list, and the library's state in a process.
#pragma once

#include "access/handler/buffer.h"
#include "access/handler/handler_call.h"
#include "access/modca/dialect.h"

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace lumaris::access::indexed {

/// `exitBySite` gives a routine that has more than one way out the exit event of each failure site.
constexpr Routine routine(const char* name, u16 entryEvent, u16 exitEvent,
                          std::span<const u16> exitBySite = {},
                          TraceClass traceClass = TraceClass::ModcaIndex)
{
    return {name, tracedAsInternal(traceClass, entryEvent, exitEvent), nullptr, exitBySite};
}

// The exit events by failure site of the creation's last steps: its commit, and the close and the
// deletion that undo it.
inline constexpr u16 kCreateCompletionExits[]{0, 18850};
inline constexpr u16 kCleanUpCreateExits[]{0, 18852, 18853};
// A page's measurements: each check and call of their reading, and the change of their units.
inline constexpr u16 kValidateDataExits[]{0,     18834, 18835, 18836, 18837, 18838, 18839,
                                          18892, 18893, 18894, 18895, 18896, 18897};
inline constexpr u16 kAdjustValuesExits[]{0, 18902};

inline constexpr Dialect kDialect{
    .interchangeSet = 4,
    .validateData = routine("ModcaValidateData", 18112, 18901, kValidateDataExits),
    .adjustValues = routine("ModcaAdjustValues", 18113, 18904, kAdjustValuesExits),
    .setPageInformation = routine("ModcaSetPageInformation", 18114, 18905),
    .createCompletion = routine("Modca2CreateCompletion", 18123, 18851, kCreateCompletionExits),
    .cleanUpCreate = routine("Modca2CleanUpCreate", 18124, 18854, kCleanUpCreateExits),
    .exitRoutine = routine("ModcaClose", 18001, 18509),
};

/// A slot: a page with the fields that follow it up to the next page, or, as a placeholder, such
/// fields alone. It is in the object, in memory, or both. Stored slots lie in the order of the list.
struct ModcaPageNode {
    bool isPlaceholder = false;
    std::optional<u32> ulOffset;
    u32 ulSlotLength = 0;
    std::optional<u32> ulPageLength; ///< The page's own part of the slot, once that is known.
    Buffer pbPage;                   ///< The whole slot, once it is loaded.

    static ModcaPageNode newPage(Buffer bytes);
};

/// Every status but Unchanged makes a commit pack the document.
enum class DocumentStatus : u8 {
    Unchanged,
    Changed,
    Created, ///< Still open from its creation: every page stored is also written at once.
    WithoutIndex,
};

/// What a close, reopen or store asks of a document before it decides what to write.
struct DocumentInfo {
    u32 ulPages = 0;
    DocumentStatus usStatus = DocumentStatus::Unchanged;
};

/// Page numbers count from 1, and pass over the placeholders.
struct ModcaDocNode {
    DocumentStatus usStatus = DocumentStatus::Unchanged;
    u32 ulPages = 0;
    std::vector<ModcaPageNode> nodes;

    /// A pack has moved slots, and the places noted here hold only if it is committed.
    bool packedSinceCommit = false;

    /// Created and kept open, and not yet committed: the store holds nothing of it to go back to.
    bool neverCommitted = false;

    DocumentInfo GetDocumentInfo() const;

    void ResetDocumentStatus(DocumentStatus status);

    /// The index of the page in `nodes`; their number if there is no such page.
    size_t GetPageNode(u32 page) const;

    void AddPageNode(size_t index, ModcaPageNode node);

    /// Takes a page out of the list. The fields behind it stay, so its length must be known.
    void DeletePageNode(size_t index);

private:
    void noteChange();
};

/// Ok once the start-up has succeeded, else the code with which every entry refuses.
Code readiness();

/// The documents that this process has open through the handler, by access handle. Any thread may
/// use the list. A document needs no lock of its own, because the calls on one open object never
/// overlap.
class ModcaDocList {
public:
    ModcaDocList();

    ModcaDocNode& AddDocumentNode(HOBJACC handle, ModcaDocNode document);

    /// Null if the entry `call` has been refused, or fails now because the handle is not open.
    ModcaDocNode* GetDocumentNode(HandlerCall& call, HOBJACC handle);

    void DeleteDocumentNode(HOBJACC handle);

private:
    class Held;

    std::mutex lock_;
    std::map<HOBJACC, ModcaDocNode> documents_;
};

ModcaDocList& openDocuments();

} // namespace lumaris::access::indexed
