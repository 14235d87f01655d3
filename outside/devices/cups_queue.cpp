/*
 * Talks IPP to the CUPS scheduler on behalf of one named queue. Both the state query and the
 * submission open a connection of their own, build a request addressed to the queue and judge the
 * answer by libcups' last status together with the attributes that came back. Nothing but the name
 * is kept between calls. Failures come back as values, a QueueState or a Submission with job 0 and
 * a reason.
 */
#include "outside/devices/cups_queue.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lumaris::devices {
namespace {

constexpr size_t kLongestName = 127;
constexpr int kConnectMilliseconds = 30'000;
// The name becomes one segment of the path "/printers/name", where a slash, a question mark or a
// hash would end it early.
constexpr std::string_view kForbidden = "/\\?#'\"";

struct CloseConnection {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, CloseConnection>;

struct DeleteMessage {
    void operator()(ipp_t* message) const { ippDelete(message); }
};
using Message = std::unique_ptr<ipp_t, DeleteMessage>;

// Closes its descriptor once, hence no copies. A negative number from a failed open may be held
// and is not closed.
struct Descriptor {
    explicit Descriptor(int opened) : number(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (number >= 0)
            ::close(number);
    }
    int number;
};

// A write may take fewer bytes than offered, so the loop goes on with the rest. An empty span
// succeeds without a write.
bool writeAll(int descriptor, std::span<const u8> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        // Zero counts as failure as well, since a write that makes no progress would keep the loop
        // running for ever.
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

// Waits up to 30 seconds for the scheduler and gives null when it cannot be reached, which callers
// must check.
Connection connect()
{
    return Connection{httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                   kConnectMilliseconds, nullptr)};
}

struct Address {
    std::string uri;
    std::string resource;
};

// Assembling escapes the name, and taking the URI apart without decoding keeps it escaped for the
// HTTP request: the queue "a%b" gets the resource "/printers/a%25b". The host in the URI merely
// names the printer; the connection goes to cupsServer().
Address addressOf(const std::string& name)
{
    std::array<char, HTTP_MAX_URI> uri{};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), static_cast<int>(uri.size()), "ipp", nullptr,
                     "localhost", ippPort(), "/printers/%s", name.c_str());
    std::array<char, HTTP_MAX_URI> scheme{};
    std::array<char, HTTP_MAX_URI> user{};
    std::array<char, HTTP_MAX_URI> host{};
    std::array<char, HTTP_MAX_URI> resource{};
    int port = 0;
    httpSeparateURI(HTTP_URI_CODING_NONE, uri.data(), scheme.data(), static_cast<int>(scheme.size()),
                    user.data(), static_cast<int>(user.size()), host.data(), static_cast<int>(host.size()),
                    &port, resource.data(), static_cast<int>(resource.size()));
    return {uri.data(), resource.data()};
}

// IPP fixes the order of the first attributes: ippNewRequest puts in the character set and
// language, then the printer's URI must follow. Callers add theirs after these. The strings are
// copied, so the address need not outlive the call.
Message request(ipp_op_t operation, const Address& address)
{
    Message message{ippNewRequest(operation)};
    ippAddString(message.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, address.uri.c_str());
    ippAddString(message.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return message;
}

std::string lastError()
{
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
}

} // namespace

std::string_view stateName(QueueState state)
{
    // Indexed by the enumerator's value, so the names must stay in the order of QueueState;
    // Stopped is 2 and gives "stopped".
    constexpr std::array<std::string_view, 6> kNames{
        "idle", "printing", "stopped", "not accepting jobs", "not there", "not reachable"};
    return kNames[static_cast<size_t>(state)];
}

bool isReady(QueueState state)
{
    return state == QueueState::Idle || state == QueueState::Printing;
}

bool isQueueName(std::string_view name)
{
    return !name.empty() && name.size() <= kLongestName && std::ranges::all_of(name, [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the
        // comparison with the blank; as unsigned it is 195 and passes.
        const auto byte = static_cast<unsigned char>(c);
        return byte > ' ' && byte != 0x7F && kForbidden.find(c) == std::string_view::npos;
    });
}

std::optional<std::string> queueOf(const std::filesystem::path& directory)
{
    std::ifstream file{directory / kCupsFile};
    std::string name;
    if (!std::getline(file, name))
        return std::nullopt;
    // Lines ending in CR LF and trailing blanks are tolerated, so "office \r" gives "office". A
    // leading blank stays and makes the name invalid.
    while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
        name.pop_back();
    if (!isQueueName(name))
        return std::nullopt;
    return name;
}

QueueState CupsQueue::state() const
{
    const Connection http = connect();
    if (!http)
        return QueueState::Unreachable;
    Message asked = request(IPP_OP_GET_PRINTER_ATTRIBUTES, addressOf(name_));
    static constexpr std::array<const char*, 2> kWanted{"printer-state", "printer-is-accepting-jobs"};
    ippAddStrings(asked.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(kWanted.size()), nullptr, kWanted.data());
    // cupsDoRequest frees the request whether or not it succeeds, so ownership is released to it.
    const Message answer{cupsDoRequest(http.get(), asked.release(), "/")};
    // libcups keeps one last status per thread, so it is read before another call can replace it.
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return QueueState::Missing;
    // The successful statuses end at IPP_STATUS_OK_CONFLICTING; anything above is an error.
    if (!answer || status > IPP_STATUS_OK_CONFLICTING)
        return QueueState::Unreachable;
    ipp_attribute_t* accepting = ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    // Tested before the printer's own state, so a queue that is stopped and also refuses jobs
    // reports NotAccepting.
    if (accepting && !ippGetBoolean(accepting, 0))
        return QueueState::NotAccepting;
    ipp_attribute_t* state = ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM);
    // An answer without a state is taken as idle.
    switch (state ? ippGetInteger(state, 0) : IPP_PSTATE_IDLE) {
    case IPP_PSTATE_STOPPED:
        return QueueState::Stopped;
    case IPP_PSTATE_PROCESSING:
        return QueueState::Printing;
    default:
        return QueueState::Idle;
    }
}

Submission CupsQueue::submit(std::string_view title, std::span<const u8> pdf, const JobOptions& options) const
{
    const Connection http = connect();
    if (!http)
        return {0, "CUPS cannot be reached"};
    const Address address = addressOf(name_);
    Message job = request(IPP_OP_PRINT_JOB, address);
    // A string_view need not end in a NUL, so the title goes through a temporary string, which the
    // message copies.
    ippAddString(job.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, std::string{title}.c_str());
    ippAddString(job.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    cups_option_t* encoded = nullptr;
    int count = 0;
    // cupsAddOption may move the array and returns the new count, so both must be carried along. A
    // name given twice keeps its later value.
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &encoded);
    // Each call encodes just the options that belong to its group. The operation group has to come
    // before the job group in the message.
    cupsEncodeOptions2(job.get(), count, encoded, IPP_TAG_OPERATION);
    cupsEncodeOptions2(job.get(), count, encoded, IPP_TAG_JOB);
    cupsFreeOptions(count, encoded);

    // libcups sends a document from a file, so the PDF goes into one that lives in memory alone.
    const Descriptor document{::memfd_create("sheet", MFD_CLOEXEC)};
    // Writing leaves the offset at the end, and the document is read from the offset on, so it
    // must go back to the start. On failure the job message is still owned here and is freed on
    // return.
    if (document.number < 0 || !writeAll(document.number, pdf) || ::lseek(document.number, 0, SEEK_SET) != 0)
        return {0, "the document cannot be held for CUPS"};
    // This call frees the request too. The -1 says that no file takes the response data.
    const Message answer{
        cupsDoIORequest(http.get(), job.release(), address.resource.c_str(), document.number, -1)};
    if (!answer || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
        return {0, lastError()};
    ipp_attribute_t* id = ippFindAttribute(answer.get(), "job-id", IPP_TAG_INTEGER);
    // Job 0 means refused to the caller, so an answer without a positive id must not pass as a
    // success.
    if (!id || ippGetInteger(id, 0) <= 0)
        return {0, "CUPS named no job"};
    return {static_cast<u32>(ippGetInteger(id, 0)), {}};
}

} // namespace lumaris::devices
