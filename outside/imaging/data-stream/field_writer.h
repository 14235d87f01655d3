// Writes structured fields. Failure is sticky, so a page is written straight down and judged once.
// One thread at a time uses a writer.
#pragma once

#include "outside/imaging/data-stream/field_reader.h"

#include <algorithm>
#include <cmath>

namespace lumaris::imaging {

// Lengths and measurements are signed 16-bit numbers, also where their field is wider.
inline constexpr u32 kLargestValue = 32767;
inline constexpr size_t kLargestFieldData = kLargestValue - modca::kIntroducerSize;
/// Room made beyond a large run of data for the fields that end its object and page, so that a writer
/// holding megabytes of pels need not grow again for them.
inline constexpr size_t kRoomAfterData = 4096;

class FieldWriter : public ByteWriter {
public:
    FieldWriter() : ByteWriter(ByteOrder::Big) {}
    /// Writes into the caller's bytes, and fails where they end.
    explicit FieldWriter(MutableBytes target) : ByteWriter(target, ByteOrder::Big) {}
    /// Only counts what the fields come to.
    static FieldWriter counting() { return FieldWriter{ByteWriter::counting(ByteOrder::Big)}; }

    // Whether every field and every measurement had room.
    bool allFitted() const { return allFitted_; }

    // `writeData` writes the field's data to this writer.
    template <typename WriteData>
    void writeField(FieldId id, WriteData writeData)
    {
        const size_t start = size();
        writeBytes(modca::introducerBytes(id));
        writeData();
        patchU16(start, fitted(static_cast<double>(size() - start)));
    }

    void writeEmptyField(FieldId id) { writeBytes(modca::introducerBytes(id)); }

    // As many fields as the data needs.
    void writeSplit(FieldId id, Bytes data)
    {
        reserve(data.size() + (data.size() / kLargestFieldData + 1) * modca::kIntroducerSize +
                kRoomAfterData);
        for (ByteReader in{data}; !in.atEnd();)
            writeField(id, [&] { writeBytes(in.readBytes(std::min(in.remaining(), kLargestFieldData))); });
    }

    // The same fields as writeSplit of all the bytes that `fill` puts, one run at a time, into the sink it
    // is given; `total` of them, so that room is made once.
    template <typename Fill>
    void writeSplitRuns(FieldId id, size_t total, Fill fill)
    {
        reserve(total + (total / kLargestFieldData + 1) * modca::kIntroducerSize + kRoomAfterData);
        size_t start = 0;
        size_t inField = 0;
        bool open = false;
        const auto close = [&] {
            patchU16(start, fitted(static_cast<double>(size() - start)));
            open = false;
        };
        fill([&](Bytes run) {
            while (!run.empty()) {
                if (!open) {
                    start = size();
                    writeBytes(modca::introducerBytes(id));
                    inField = 0;
                    open = true;
                }
                const size_t taken = std::min(run.size(), kLargestFieldData - inField);
                writeBytes(run.first(taken));
                run = run.subspan(taken);
                inField += taken;
                if (inField == kLargestFieldData)
                    close();
            }
        });
        if (open)
            close();
    }

    void writeNamedField(FieldId id, const pages::Name& name)
    {
        writeField(id, [&] { writeName(name); });
    }

    void writeName(const pages::Name& name) { writeText({name.data(), name.size()}); }

    template <typename WriteContents>
    void writeTriplet(TripletId id, WriteContents writeContents)
    {
        const size_t start = size();
        writeU8(0);
        writeU8(toNumber(id));
        writeContents();
        patchU8(start, static_cast<u8>(size() - start));
    }

    template <typename WriteTriplets>
    void writeRepeatingGroup(WriteTriplets writeTriplets)
    {
        const size_t start = size();
        writeU16(0);
        writeTriplets();
        patchU16(start, static_cast<u16>(size() - start));
    }

    // The nearest whole number; one that is too large fails the writer.
    u16 fitted(double value)
    {
        const double nearest = std::round(value);
        allFitted_ = allFitted_ && nearest <= kLargestValue;
        return allFitted_ ? static_cast<u16>(nearest) : 0;
    }

private:
    explicit FieldWriter(ByteWriter base) : ByteWriter(std::move(base)) {}

    bool allFitted_ = true;
};

} // namespace lumaris::imaging
