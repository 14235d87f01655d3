// FXMDLL, the fax modem's programming interface: numbered verbs issued through one entry with a verb block.
//
// Each line of the machine's settings (application FAXMODEM, keys LINE1 to LINE8) has a number, and a line
// whose transport runs is reached by dialling that number. A call is a connection between two processes'
// lines; it ends with either side's process, also after `kill -9`. Handles belong to the process that
// started the transport. Any thread may issue verbs, one at a time for each line.
#pragma once

#include "platform/kernel/semaphore.h"

namespace lumaris::faxmodem {

/// Primary codes of the verbs. 16, 20 and 23 never come.
enum class FxmCode : u16 {
    Ok = 0,
    Refused = 1, ///< unknown verb or handle, a handle of another process, or a verb out of turn
    Busy = 2,
    NoAnswer = 3,
    UnknownNumber = 4,
    Dropped = 5,      ///< the peer or the connection went away
    BadEncoding = 6,  ///< neither 2 (a one-page T.6 TIFF) nor 3 (text)
    Cancelled = 7,    ///< a wait ended by verb 1100
    NoTransport = 8,  ///< the line has no number, or is started already
    NotDelivered = 9, ///< a document without its set-up or end of data, or one with a failed data verb
};

enum class FxmVerb : u16 {
    EndTransport = 100,
    StartTransport = 200,
    Release = 400,
    Dial = 1000,
    CancelWait = 1100,
    EndCall = 1200,
    WaitForCall = 1300,
    WaitForOffHook = 1400,
    AbortReceive = 2000,
    EndLastDocument = 2100,
    EndDocument = 2200,
    StartReceive = 2400,
    Receive = 2500,
    StartSend = 2600,
    EndReceive = 2700,
    Send = 2800,
};

/// Word 10 of verbs 2500 and 2800.
enum class FxmDataStep : u16 { Data = 0, EndOfData = 1, SetUp = 16 };

enum class FxmEncoding : u16 { Tiff = 2, Text = 3 };

/// The station ids at control block offsets 107 and 130.
inline constexpr size_t kStationIdSize = 23;
inline constexpr size_t kLargestPiece = 4032;

/// Numbers are the words' offsets in the block's 56-byte layout; pointers have fields of their own.
struct FxmVerbBlock {
    u16 words[28]{};
    /// 10: the line name (200) or the dial string (1000), whose length is word 14 for 1000.
    const char* text = nullptr;
    /// 6: cleared when a wait completes, after words 28 to 32 are stored.
    kernel::RamSemaphore* semaphore = nullptr;
    /// 34 of a receive, 22 of a send.
    u8* buffer = nullptr;
    /// 44 of 2400 and 46 of 2600: this station's id. 48 and 50: where the peer's goes.
    const u8* ownId = nullptr;
    u8* peerId = nullptr;

    u16& word(size_t offset) { return words[offset / 2]; }
    u16 word(size_t offset) const { return words[offset / 2]; }
};

namespace verb_word {
inline constexpr size_t kVerb = 0;
inline constexpr size_t kHandle = 2;
inline constexpr size_t kAsync = 4;
inline constexpr size_t kStep = 10;
inline constexpr size_t kEncoding = 12;
inline constexpr size_t kDialLength = 14;
inline constexpr size_t kPieceSize = 12;
inline constexpr size_t kSendCount = 26;
inline constexpr size_t kFinalCode = 28;
inline constexpr size_t kSecondary1 = 30;
inline constexpr size_t kSecondary2 = 32;
inline constexpr size_t kReceivedWord = 34;
inline constexpr size_t kFirstResult = 36;
inline constexpr size_t kReceivedCount = 38;
inline constexpr size_t kDocumentEnd = 40;
inline constexpr size_t kLastDocument = 42;
} // namespace verb_word

/// The settings of application kSettings: LINEn = number; ROUTE.number = \\MACHINE, a number served by
/// another machine's lines; RINGSECONDS (30); PACEMS, a pause after each piece sent; TRACE, a file to
/// which every verb appends a line. For tests: BUSY and NOANSWER, a number that answers so; DROPAFTER,
/// a count of pieces after which the sending side drops the call; REFUSE, a verb that is refused.
inline constexpr std::string_view kSettings = "FAXMODEM";

} // namespace lumaris::faxmodem

extern "C" {
lumaris::u16 _FxmVerbCall(lumaris::faxmodem::FxmVerbBlock* block);
/// A person lifts the handset of line 1 to 8: a pending verb 1400 of this process completes with 0.
lumaris::u16 FxmLiftHandset(lumaris::u16 line);
}
