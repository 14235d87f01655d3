// What reaches the printer: its status test, its device controls, the escape records and the image data,
// each logged as the debug log asks. Each answers the message of its failure, or Message::None. Only the
// process that holds the printer calls these.
#pragma once

#include "drivers/page-printer/control_block.h"

#include <span>

namespace lumaris::printer {

Message checkStatus();
Message issueControl(u16 category, u16 function, MutableBytes parameters, MutableBytes data);
Message writeBytes(Bytes bytes);

enum class Record : u8 { Wic2, Wi2, Wi2Data, Wi2Es, Snc, Ppm, OpenClose };
/// Logs every byte of the record under its field's name, then writes it.
Message writeRecord(Record record);

/// The escape-record templates as the first process lays them out.
void fillTemplates(u8 (&deviceStatus)[status::kSize]);

/// Stores a big-endian number into the block's templates.
void putBig16(size_t offset, u16 value);

} // namespace lumaris::printer
