/*
 * Answers HLLAPI calls from screen files instead of a live terminal. Each session is a text file
 * named by a letter in a directory taken from the settings, and it is read again at every call
 * that needs it, so a changed file shows at the next call. The only state kept between calls is
 * the process's connection, a letter and a named semaphore under one lock. A program connects
 * first and then copies from the screen, while the queries work without a connection.
 */
#include "outside/terminal-emulator/terminal_emulator.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::terminal {
namespace {

struct Session {
    char letter = 0;
    u16 rows = 0;
    u16 columns = 0;
    std::string screen; ///< rows x columns, each line padded with blanks
};

std::optional<Session> readSession(const std::string& directory, char letter)
{
    const auto text = kernel::readWholeFile(kernel::joinPath(directory, std::string{letter} + ".PS"));
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    for (std::string_view line : splitText(*text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    // A line feed at the end of the file leaves an empty piece after it, which is not a row of the
    // screen. Only one is dropped, so further blank lines count as rows.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    Session session{letter};
    session.rows = static_cast<u16>(lines.size());
    // The widest line sets the width for all rows.
    for (const std::string& line : lines)
        session.columns = std::max(session.columns, static_cast<u16>(line.size()));
    // Equal widths let a position be computed from row and column: "AB" and "ABCD" become two rows
    // of 4, "AB  ABCD".
    for (std::string& line : lines)
        session.screen += line.append(session.columns - line.size(), ' ');
    return session;
}

// Lists the sessions whose file can be read, in the order A to Z. Without a configured directory
// there are none.
std::vector<Session> sessions()
{
    const std::string directory = kernel::Profile::settings().readText(kSettingsApplication, kSessionsKey);
    std::vector<Session> found;
    if (directory.empty())
        return found;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (auto session = readSession(directory, letter))
            found.push_back(std::move(*session));
    return found;
}

std::optional<Session> sessionOf(char letter)
{
    // Lower case is accepted, so 'b' finds session B. The cast to unsigned char is needed because
    // toupper is undefined for negative values.
    for (Session& session : sessions())
        if (session.letter == static_cast<char>(std::toupper(static_cast<unsigned char>(letter))))
            return std::move(session);
    return std::nullopt;
}

/// The process's connection: a named semaphore that the machine's other processes find taken.
struct Connection {
    // Guards letter and held, which must change together.
    std::mutex lock;
    // 0 while not connected.
    char letter = 0;
    kernel::NamedSemaphore held;
};

Connection& connection()
{
    static kernel::Immortal<Connection> shared;
    return *shared;
}

std::string semaphoreName(char letter)
{
    return std::string{"\\SEM\\KLDTQHAP\\"} + letter;
}

u16 connect(const char* data)
{
    if (!data)
        return kFailed;
    const auto session = sessionOf(data[0]);
    if (!session)
        return kFailed;
    Connection& own = connection();
    const std::scoped_lock guard{own.lock};
    // Connecting again to the same session is a success. Without this test the process would find
    // its own semaphore taken and be told kInUse.
    if (own.letter == session->letter)
        return kOk;
    // The new semaphore is created before the old one is given up, so a refused change leaves the
    // old connection as it was.
    auto held = kernel::NamedSemaphore::create(semaphoreName(session->letter));
    if (!held)
        return held.error() == kernel::Error::AlreadyExists ? kInUse : kFailed;
    own.held = std::move(*held);
    own.letter = session->letter;
    return kOk;
}

// Also succeeds when nothing is connected.
u16 disconnect()
{
    Connection& own = connection();
    const std::scoped_lock guard{own.lock};
    own.held.close();
    own.letter = 0;
    return kOk;
}

u16 copyToString(char* data, u16 length, u16 position)
{
    Connection& own = connection();
    // Only the letter is copied under the lock; the files are read after it is released.
    char letter = 0;
    {
        const std::scoped_lock guard{own.lock};
        letter = own.letter;
    }
    const auto session = letter ? sessionOf(letter) : std::nullopt;
    // Positions count from 1 across the rows, so with 80 columns position 81 starts the second
    // row. On a screen of 1920 characters, position 1919 with length 2 just fits and length 3 is
    // refused. Testing for 0 first keeps position - 1 from wrapping.
    if (!session || !data || position == 0 || position - 1 + size_t{length} > session->screen.size())
        return kFailed;
    // Copies exactly length bytes and adds no NUL.
    std::memcpy(data, session->screen.data() + position - 1, length);
    return kOk;
}

u16 querySessions(char* data, u16& length)
{
    const std::vector<Session> all = sessions();
    const size_t room = length;
    // On entry length is the size of the buffer, on return the number of sessions. It is set
    // before the room is tested, so a caller answered with kMore learns how many entries to
    // provide for.
    length = static_cast<u16>(all.size());
    if (room < all.size() * kSessionEntrySize || !data)
        return kMore;
    ByteWriter entries{MutableBytes{reinterpret_cast<u8*>(data), room}};
    // Each entry is 12 bytes: the letter, 8 blanks, 'H' and the screen size in two bytes, capped
    // at 0xFFFF.
    for (const Session& session : all) {
        entries.writeU8(static_cast<u8>(session.letter));
        for (int pad = 1; pad < 9; ++pad)
            entries.writeU8(' ');
        entries.writeU8('H');
        entries.writeU16(static_cast<u16>(std::min<size_t>(session.screen.size(), 0xFFFF)));
    }
    return kOk;
}

u16 queryStatus(char* data, u16 length)
{
    if (!data || length < kStatusAnswerSize)
        return kFailed;
    // The buffer is both question and answer: its first byte names the session and must be read
    // before the answer overwrites it.
    const auto session = sessionOf(data[0]);
    if (!session)
        return kFailed;
    ByteWriter answer{MutableBytes{reinterpret_cast<u8*>(data), kStatusAnswerSize}};
    answer.writeU8(static_cast<u8>(session->letter));
    // Ten zero bytes follow the letter, which puts the rows at offset 11 and the columns at offset
    // 13.
    for (int pad = 1; pad < 11; ++pad)
        answer.writeU8(0);
    answer.writeU16(session->rows);
    answer.writeU16(session->columns);
    answer.writeU8(0);
    answer.writeU16(0);
    return kOk;
}

} // namespace

// All arguments are pointers, and some work both ways: returnCode brings the screen position for
// kCopyToString before it takes the result, and kQuerySessions changes length.
extern "C" void HLLAPI(u16* function, char* data, u16* length, u16* returnCode)
{
    switch (*function) {
    case kConnect:
        *returnCode = connect(data);
        return;
    case kDisconnect:
        *returnCode = disconnect();
        return;
    case kCopyToString:
        *returnCode = copyToString(data, *length, *returnCode);
        return;
    // Accepted without effect, so programs that set parameters first can go on.
    case kSetParameters:
        *returnCode = kOk;
        return;
    case kQuerySessions:
        *returnCode = querySessions(data, *length);
        return;
    case kQueryStatus:
        *returnCode = queryStatus(data, *length);
        return;
    default:
        *returnCode = kFailed;
        return;
    }
}

} // namespace lumaris::terminal
