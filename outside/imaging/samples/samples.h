// Made-up invoices and letters that look like scanned paper, for the sample machine, tests and benchmarks
// (target lumaris-samples). They need no display and no machine, and the same number always gives the same
// document. Any thread may call. A missing font throws std::runtime_error.
#pragma once

#include "outside/imaging/compression.h"
#include "outside/imaging/raster/raster.h"

#include <string>
#include <vector>

namespace lumaris::samples {

inline constexpr imaging::RasterShape kPageShape{1728, 2200, 1};
inline constexpr u32 kPelsPerInch = 200;

// The texts are those that the pages show, ready to be index values.
struct Document {
    std::string sender;
    std::string reference; // an invoice's number; at most 12 characters
    std::string subject;
    std::string date;    // MM/DD/YYYY
    std::string dueDate; // of an invoice
    std::string total;   // of an invoice, as 1234.50
    std::vector<imaging::Raster> pages;
};

// Its further pages hold the terms of sale.
Document invoice(u32 number, u32 pageCount = 1);
Document letter(u32 number, u32 pageCount = 1);

// A page full of small print; about 50 KB in Group 4 and 80 KB in modified Huffman.
imaging::Raster pageOfText(u32 number);

// With modified Huffman or without compression, the file imports as class TIFF. Any other needs CONVIMG.
std::vector<u8> toTiff(std::span<const imaging::Raster> pages,
                       Compression compression = Compression::ModifiedHuffman);

} // namespace lumaris::samples
