/*
 * Turns records into their pipe bytes and back. The two templates encode and decode each build a
 * small adapter, Encoder or Decoder, and hand it to the record's layout, which calls field, gap
 * and sizeWord in byte order. The order of those calls is therefore the format itself, and a
 * change to it alters reading and writing together. Errors in reading gather in the ByteReader,
 * which the caller asks once the record is done. The templates are defined here and not in the
 * header, so a new record needs both a layout and a line in the list of instantiations at the end.
 */
#include "store/protocol/record_codec.h"

#include "platform/kernel/text.h"

namespace lumaris::store {
namespace {

// Must offer the same calls as Decoder, since the layouts are written once against both. The
// overload of field, and with it the width on the pipe, follows from the member's type: widening a
// member from u16 to u32 moves all that comes after it.
class Encoder {
public:
    explicit Encoder(ByteWriter& writer) : writer_(writer) {}

    void field(u8 value) { writer_.writeU8(value); }
    void field(u16 value) { writer_.writeU16(value); }
    void field(u32 value) { writer_.writeU32(value); }
    void field(DeferredKind kind) { writer_.writeU16(toNumber(kind)); }
    void field(const std::string& text) { writer_.writeTerminatedText(text); }
    // The array's declared size is the field's width, whatever the length of the text:
    // StagedFile::directory takes 30 bytes.
    template <size_t kSize>
    void field(const char (&text)[kSize])
    {
        writer_.writePaddedText(fieldText(text), kSize);
    }

    void sizeWord(u16 size) { writer_.writeU16(size); }
    void gap(size_t size) { writer_.fill(size); }

private:
    ByteWriter& writer_;
};

// Keeps a reference to the reader, which has to outlive it. A failure does not stop the layout;
// the remaining fields are still asked for, and the reader remembers that it failed.
class Decoder {
public:
    explicit Decoder(ByteReader& reader) : reader_(reader) {}

    void field(u8& value) { value = reader_.readU8(); }
    void field(u16& value) { value = reader_.readU16(); }
    void field(u32& value) { value = reader_.readU32(); }
    // A number without an enumerator is kept as it came, and the DeferredFunction layout then
    // takes its default branch.
    void field(DeferredKind& kind) { kind = DeferredKind{reader_.readU16()}; }
    void field(std::string& text) { text = reader_.readTerminatedText(); }

    template <size_t kSize>
    void field(char (&text)[kSize])
    {
        // A text that does not fit its array fails the reader, so decoded() returns nothing
        // instead of a shortened name.
        if (!copyText(text, reader_.readPaddedText(kSize)))
            reader_.fail();
    }

    // Read to move past its two bytes. The layout, not this word, decides how much is read.
    void sizeWord(u16 /*size*/) { reader_.readU16(); }
    void gap(size_t size) { reader_.skip(size); }

private:
    ByteReader& reader_;
};

// The width of a pointer on the pipe, which stays 4 whatever sizeof(void*) is in this build.
constexpr size_t kPointerSize = 4;

// The fold over the comma operator runs from left to right, so the arguments stand in byte order.
template <typename... Fields>
void fields(auto& io, Fields&... each)
{
    (io.field(each), ...);
}

// The numbers below are the layouts themselves: lengths of records and of their unused stretches.

void layout(auto& io, u32& number)
{
    // Lets a bare number, or a list of numbers, go through encode and decode like a record.
    io.field(number);
}

void layout(auto& io, OmsObjectRecord& r)
{
    io.sizeWord(276);
    fields(io, r.hObj, r.usGroupDate, r.usClassDate);
    io.gap(4);
    fields(io, r.ulFileSize, r.bContentClass, r.usStgGroup, r.usMgtClass, r.bStgClass, r.fsFlags);
    fields(io, r.szVolumeName, r.ulVolumeSerial, r.szPath);
}

void layout(auto& io, LockedRecord& r)
{
    io.field(r.token);
    // The nested record brings its own size word, which here comes after the four bytes of the
    // token.
    layout(io, r.record);
}

void layout(auto& io, ObjectQueryRecord& r)
{
    io.sizeWord(42);
    io.field(r.hObj);
    io.gap(8);
    fields(io, r.ulFileSize, r.usMgtClass, r.bContentClass, r.bStgClass, r.usStgGroup);
    io.gap(2);
    fields(io, r.szVolumeName, r.ulVolumeSerial);
}

// The kind goes first because the switch needs it decoded. Each branch then fills a tail of 12
// bytes: 1 + 11 for Migrate, 2 + 2 + 1 + 7 for ChangeGroup, 4 + 4 + 1 + 3 for DeleteFile. A field
// added to a branch must be taken out of its gap, or the next record in a list is read from the
// wrong place.
void layout(auto& io, DeferredFunction& r)
{
    fields(io, r.hObj, r.usKind);
    switch (r.usKind) {
    case DeferredKind::Migrate:
        io.field(r.bStgClass);
        return io.gap(11);
    case DeferredKind::ChangeGroup:
        io.field(r.usStgGroup);
        io.gap(2);
        io.field(r.bStgClass);
        return io.gap(7);
    case DeferredKind::DeleteFile:
        fields(io, r.ulVolumeId, r.ulPathId, r.bStgClass);
        return io.gap(3);
    default:
        return io.gap(12);
    }
}

void layout(auto& io, StgClassEntry& r)
{
    io.sizeWord(36);
    fields(io, r.bStgClass, r.szName);
}

void layout(auto& io, StgGroupEntry& r)
{
    io.sizeWord(37);
    fields(io, r.usId, r.szName);
}

void layout(auto& io, LibraryName& r)
{
    io.field(r.szName);
}

void layout(auto& io, StgClassRecord& r)
{
    io.sizeWord(44);
    fields(io, r.bStgClass, r.szName, r.usAttributes, r.usNumLibraries);
    // The pointer itself is not sent. After decoding, pLibraries is still null, and usNumLibraries
    // tells how many names to read after the record.
    io.gap(kPointerSize);
}

void layout(auto& io, MgtClassEntry& r)
{
    // The size word counts itself: 2 + 1 + 2 = 5.
    io.sizeWord(5);
    fields(io, r.bStgClass, r.usRetentionDays);
}

void layout(auto& io, MgtClassRecord& r)
{
    io.sizeWord(51);
    fields(io, r.usMgtClass, r.szName, r.ulFirstRetention, r.ulSecondRetention, r.usNumEntries);
    io.gap(kPointerSize);
}

void layout(auto& io, VolumeIdentity& r)
{
    io.sizeWord(18);
    fields(io, r.szName, r.ulSerial, r.bStgClass);
}

void layout(auto& io, VolumeEntry& r)
{
    // The cast picks the base record's layout; without it this call would choose the present
    // function again and recurse without end.
    layout(io, static_cast<VolumeIdentity&>(r));
    io.field(r.bStgClass);
    io.gap(4);
    fields(io, r.ulCapacityKb, r.ulFreeKb);
}

void layout(auto& io, StgGroupRecord& r)
{
    // 2 for this word, 2 + 2 for the numbers and 4 for the pointer make 10.
    io.sizeWord(10);
    fields(io, r.usStgGroup, r.usNumVolumes);
    io.gap(kPointerSize);
}

// Lists the inherited fields itself, because these bytes begin with the volume id and have no size
// word.
void layout(auto& io, VolumeRecord& r)
{
    fields(io, r.ulVolumeId, r.szName, r.ulSerial, r.bStgClass, r.ulCapacityKb, r.ulFreeKb,
           r.ulExpiredPercent);
}

void layout(auto& io, VolumeLocation& r)
{
    io.sizeWord(140);
    fields(io, r.szName, r.szPath);
}

void layout(auto& io, ExpiredPercent& r)
{
    fields(io, r.ulVolumeId, r.ulPercent);
}

void layout(auto& io, ExpiredObject& r)
{
    fields(io, r.hObj, r.volumeId);
}

void layout(auto& io, StagingArea& r)
{
    // 2 + 4 + 260 + 256 = 522, so the gap must change along with either field.
    io.sizeWord(522);
    io.field(r.ulCapacityKb);
    io.gap(260);
    io.field(r.szPath);
}

void layout(auto& io, StagedFile& r)
{
    // The directory has a fixed width but the rest runs to its terminator, so the record's length
    // varies.
    fields(io, r.stagingValue, r.directory, r.rest);
}

void layout(auto& io, StageOneReply& r)
{
    fields(io, r.stageId, r.firstForStepTwo, r.secondForStepTwo);
    layout(io, r.file);
}

void layout(auto& io, ReleasedFile& r)
{
    fields(io, r.volumeSerial, r.volumeName, r.path);
}

void layout(auto& io, MachineStage& r)
{
    fields(io, r.hObj, r.stageId);
}

// 115 bytes, then three copies of 2 + 2 + 23 = 27 bytes, make 196. What lies in the gaps is filled
// when writing and skipped when reading.
void layout(auto& io, ObjectStages& r)
{
    io.gap(115);
    for (ObjectStages::Copy& copy : r.copies) {
        fields(io, copy.users, copy.state);
        io.gap(23);
    }
}

} // namespace

template <typename Record>
void encode(ByteWriter& writer, const Record& record)
{
    Record copy = record; // a layout takes its record for reading and writing alike
    Encoder encoder{writer};
    layout(encoder, copy);
}

// Returns a record even when the reader has failed, so the caller must ask the reader before using
// it. Members that the layout passes over, such as pointers or the fields of another deferred
// kind, keep their defaults.
template <typename Record>
Record decode(ByteReader& reader)
{
    Record record{};
    Decoder decoder{reader};
    layout(decoder, record);
    return record;
}

// NOLINTBEGIN(bugprone-macro-parentheses)
#define LUMARIS_CODEC(Record)                                                                                \
    template void encode(ByteWriter&, const Record&);                                                        \
    template Record decode(ByteReader&)
// NOLINTEND(bugprone-macro-parentheses)

LUMARIS_CODEC(u32);
// Each line instantiates both directions for one record. Using encode or decode with a type that
// has no line here compiles against the header but does not link.
LUMARIS_CODEC(OmsObjectRecord);
LUMARIS_CODEC(LockedRecord);
LUMARIS_CODEC(ObjectQueryRecord);
LUMARIS_CODEC(DeferredFunction);
LUMARIS_CODEC(StgClassEntry);
LUMARIS_CODEC(StgGroupEntry);
LUMARIS_CODEC(LibraryName);
LUMARIS_CODEC(StgClassRecord);
LUMARIS_CODEC(MgtClassEntry);
LUMARIS_CODEC(MgtClassRecord);
LUMARIS_CODEC(VolumeIdentity);
LUMARIS_CODEC(VolumeEntry);
LUMARIS_CODEC(StgGroupRecord);
LUMARIS_CODEC(VolumeRecord);
LUMARIS_CODEC(VolumeLocation);
LUMARIS_CODEC(ExpiredPercent);
LUMARIS_CODEC(ExpiredObject);
LUMARIS_CODEC(StagingArea);
LUMARIS_CODEC(StagedFile);
LUMARIS_CODEC(StageOneReply);
LUMARIS_CODEC(ReleasedFile);
LUMARIS_CODEC(MachineStage);
LUMARIS_CODEC(ObjectStages);

} // namespace lumaris::store
