// The fax queue report: the received, pending and sent lists of the fax board's queue, each record on
// one line or with every field. The queue is read only through the queue library's two entries, which
// the caller hands in, so that the same printing serves the program and its tests.
// One thread at a time runs a report.
#pragma once

#include "platform/kernel/types.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumaris::fax {

inline constexpr size_t kQueueRecordSize = 516;
inline constexpr size_t kQueueWorkAreaSize = 10;
inline constexpr const char* kQueueFileName = "GFAX.$QU";

/// The queue library's entries.
using ReportList = u16 (*)(const char* queueFile, i16 list, char* workArea, i16* count);
using ReadRecord = u16 (*)(const char* queueFile, u8* record, i16 reserved, i16* count);

struct QueueLibrary {
    ReportList report = nullptr;
    ReadRecord read = nullptr;
};

enum class ReportForm : u8 { OneLine, Long };

/// Receives the report's text piece by piece.
using ReportOutput = std::function<void(std::string_view)>;

void printQueueReport(const QueueLibrary& library, ReportForm form, const ReportOutput& output);

/// One record as the report prints it, with its line end.
std::string formatQueueRecord(Bytes record, ReportForm form);

/// The local-time text of a queue time, 24 characters and a line end. The queue's zone lies 8 hours
/// west of UTC without summer time, so a time reads the same on every machine.
std::string queueTimeText(u32 seconds);

} // namespace lumaris::fax
