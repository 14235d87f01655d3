// The state of an image object. One thread at a time uses it.
#pragma once

#include "outside/imaging/image.h"

#include <functional>
#include <optional>
#include <vector>

namespace lumaris::imaging {

// How uncompressed data was handed in. The row length may follow from a width that is set only later.
struct RowLayout {
    enum class Kind : u8 { Stated, Padded, Bitmap };

    Kind kind = Kind::Stated;
    u32 statedBytes = 0; // 0: unpadded
};

class Image {
public:
    static constexpr const char* kClassName = "IMAGE";
    static constexpr env::Module kModule{"IMG"};

    void setCompression(Compression compression);
    void setBitsPerPel(u16 bitsPerPel);
    void setWidth(u32 width);
    void setHeight(u32 height);
    void setTable(const u8* table);
    void setData(Bytes data, RowLayout layout);
    EnvErrorValue adoptData(u8* block, u32 length, RowLayout::Kind kind);
    EnvErrorValue setPels(std::shared_ptr<const Raster> pels, Compression compression);
    EnvErrorValue setResolution(u16 unitBase, const RatioPair& resolution);

    ImageFormat format();
    RatioPair resolution(u16 unitBase) const;
    EnvErrorValue getPels(std::shared_ptr<const Raster>& pels);
    // Null when the data has no runs to give.
    void getRuns(std::shared_ptr<const PelRuns>& runs);
    // One of the two, from one decoding at most.
    EnvErrorValue getRunsOrPels(std::shared_ptr<const PelRuns>& runs, std::shared_ptr<const Raster>& pels);
    EnvErrorValue getData(u32 rowBytes, u8*& block, u32& length);
    // What getData gives, lent to `use` while it runs: the data itself where it is kept as it is given.
    EnvErrorValue lendData(u32 rowBytes, const std::function<EnvErrorValue(Bytes)>& use);
    EnvErrorValue convert(Compression compression, u16 bitsPerPel);

private:
    void forgetDecoded();
    bool hasTable() const { return !table_.empty() && table_.size() == shape_.tableEntries(); }
    bool zeroIsBlack() const;
    bool givesRuns() const;
    bool decodeRunsOrPels(std::shared_ptr<const PelRuns>& runs, std::shared_ptr<const Raster>& pels);
    std::optional<Raster> unpackRows() const;
    std::optional<std::vector<u8>> recodedWithOneAsBlack();
    // The data as getData gives it, where it is kept that way.
    std::optional<Bytes> dataAsGiven(u32 rowBytes) const;

    Compression compression_ = Compression::None;
    RasterShape shape_;
    u16 resolutionUnit_ = pages::kUnitInch;
    RatioPair resolution_{{200, 1}, {200, 1}};
    std::vector<Colour> table_;
    std::vector<u8> data_;
    RowLayout layout_;
    // Weak, so that walking through a long document does not keep every page's pels.
    std::weak_ptr<const Raster> decoded_;
    std::weak_ptr<const PelRuns> decodedRuns_;
    bool noRuns_ = false; // the data was decoded, and its runs would take more room than its pels
};

} // namespace lumaris::imaging
