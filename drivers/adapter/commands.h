// The commands of the image adapter's microcode: the code at byte 4 of a command block.
#pragma once

#include "platform/kernel/types.h"

namespace lumaris::adapter {

// Unscoped and based on u16, so that a code passes into putBlockWord, simpleCommand and
// slotCommand without a cast. The numbers are the microcode's and follow no single order; changing
// one sends the adapter a different command.
enum Command : u16 {
    kStartCommand = 0x00,
    kScanStatus = 0x02,
    // Repeated for each piece of one plane; the option word, not the code, tells the first piece
    // from the rest.
    kEncodePiece = 0x03,
    kScanPage = 0x05,
    kReleaseScanner = 0x06,
    kRenderText = 0x0C,
    kReduceHalf = 0x0D,
    kClearPlane = 0x10,
    kClearPlaneFlagged = 0x11,
    kPrinterStatusOne = 0x13,
    kScanProbe = 0x18,
    kTurnQuarter = 0x1D,
    kPrintOne = 0x34,
    kPrintTwo = 0x3B,
    kReduceHalfTwoBits = 0x4D,
    kResizePlane = 0x50,
    kPrinterStatusTwo = 0x51,
    kPrinterProbeTwo = 0x52,
    kPrinterProbeOne = 0x53,
    kScanStatusTwo = 0x56,
    kScanPageTwo = 0x57,
    // renderText sends this, or kPrepareTextWithData when there are extra bytes, before
    // kRenderText.
    kPrepareText = 0x5A,
    kPrepareTextWithData = 0x5B,
    kScanKind = 0x79,
    kScanSetUp = 0x7C,
    kFreePlane = 0x7E,
    kAllocatePlane = 0x7F,
    kLockPlane = 0x80,
    kLoadPlane = 0x8F,
    kPlaneInformation = 0x90,
    kTurnThreeQuarters = 0x92,
    kReduceThird = 0x93,
    kReduceThirdTwoBits = 0x94,
    kPlaneGeometry = 0x98,
    kBlankArea = 0x9C,
    kDecodePiece = 0x9E,
    kDrawBox = 0xA0,
    // The display and its windows.
    kSetUpTwoPages = 0x40,
    kSetUpTypeOne = 0x41,
    kDisplayStatus = 0x42,
    kDisplayModeTwo = 0x43,
    kDisplayModeFour = 0x48,
    kSelectBoth = 0x58,
    kSetUpTypeSix = 0x63,
    kShowPlaceHolder = 0x70,
    kSelectOther = 0x72,
    kSelectSecond = 0x73,
    kSetUpTypeFour = 0x75,
    kDisplayPlane = 0x99,
    kSetPlaceHolder = 0x9A,
    kDisplayPlaneFlagged = 0x9F,
};

} // namespace lumaris::adapter
