#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"

#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <algorithm>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/services/internal/scm_wire.h"
#include "platform/services/service_manager.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path answerFile() { return facilityFolder("machine") / "elevation.txt"; }
fs::path requestsFile() { return facilityFolder("machine") / "elevation-requests.txt"; }

std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

bool plainField(const std::string& text) { return !text.empty() && text.find_first_of("\t\n\r") == std::string::npos; }

// Blanks separate arguments; a double quote starts or ends a quoted part.
std::vector<std::string> splitParameters(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, any = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(current);
    return out;
}

int connectToBroker() {
    const fs::path root = machineRoot();
    if (root.empty()) return -1;
    int fd = scmwire::connectTo(scmwire::socketPath(root));
    if (fd < 0 && ensureServiceManager() == winerr::success) fd = scmwire::connectTo(scmwire::socketPath(root));
    return fd;
}

}  // namespace

ElevationAnswer elevationAnswer() {
    const auto text = hoststate::readWhole(answerFile());
    if (!text) return {};
    const std::vector<std::string> fields = tabFields(text->substr(0, text->find('\n')));
    if (fields.size() == 1 && fields[0] == "decline") {
        ElevationAnswer declined;
        declined.declined = true;
        return declined;
    }
    // An answer of an earlier machine (without the program's digest) names no request: it approves none.
    if (fields.size() != 5 || fields[0] != "approve") return {};
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (fields[i].empty()) return {};
    return {true, fields[1], fields[2], fields[3], fields[4]};
}

WinCode useElevationAnswer() {
    std::error_code ec;
    fs::remove(answerFile(), ec);
    return ec ? winerr::accessDenied : winerr::success;
}

std::string programDigest(int hostDescriptor, const std::function<bool(std::uint64_t)>& goOn) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> block(1 << 16);
    for (off_t at = 0;;) {
        if (goOn && !goOn(static_cast<std::uint64_t>(at))) return {};
        const ssize_t n = ::pread(hostDescriptor, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        crypto_hash_sha256_update(&state, block.data(), static_cast<unsigned long long>(n));
        at += n;
    }
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, hash);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

WinCode setElevationAnswer(const ElevationAnswer& given) {
    ElevationAnswer answer = given;
    const auto plain = plainField;
    if (answer.approved) {
        if (!(plain(answer.account) && plain(answer.requester) && plain(answer.program)))
            return winerr::invalidParameter;
        // The whole path of a file inside the machine: "C:\...".
        const auto host = toHostPath(answer.program);
        if (answer.program.size() < 4 || answer.program[1] != ':' || answer.program[2] != '\\' || !host)
            return winerr::invalidParameter;
        if (answer.digest.empty()) {
            const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return winerr::fileNotFound;
            answer.digest = programDigest(fd);
            ::close(fd);
        }
        if (!plain(answer.digest)) return winerr::invalidParameter;
    }
    const fs::path file = answerFile();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::string text = answer.approved ? "approve\t" + answer.account + "\t" + answer.requester + "\t" +
                                                   answer.program + "\t" + answer.digest + "\n"
                                             : std::string("decline\n");
    // Whoever could read an approval would know which program to stand in for.
    return hoststate::writeReplacing(file, text, 0600) ? winerr::success : winerr::accessDenied;
}

std::vector<ElevationRequest> waitingElevations() {
    std::vector<ElevationRequest> requests;
    const auto text = hoststate::readWhole(requestsFile());
    if (!text) return requests;
    for (std::size_t start = 0; start < text->size();) {
        const std::size_t end = std::min(text->find('\n', start), text->size());
        const auto fields = tabFields(text->substr(start, end - start));
        if (fields.size() == 3) requests.push_back({fields[0], fields[1], fields[2]});
        start = end + 1;
    }
    return requests;
}

WinCode setWaitingElevations(const std::vector<ElevationRequest>& requests) {
    std::string text;
    for (const auto& r : requests)
        if (plainField(r.requester) && plainField(r.program) && plainField(r.digest))
            text += r.requester + "\t" + r.program + "\t" + r.digest + "\n";
    const fs::path file = requestsFile();
    std::error_code ec;
    if (text.empty()) {
        fs::remove(file, ec);
        return winerr::success;
    }
    fs::create_directories(file.parent_path(), ec);
    return hoststate::writeReplacing(file, text, 0600) ? winerr::success : winerr::accessDenied;
}

ElevatedProcess::~ElevatedProcess() { close(); }

ElevatedProcess::ElevatedProcess(ElevatedProcess&& other) noexcept
    : channel_(other.channel_), pid_(other.pid_), exitCode_(other.exitCode_), lost_(other.lost_) {
    other.channel_ = -1;
}

void ElevatedProcess::close() noexcept {
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
}

WinCode ElevatedProcess::wait(std::optional<std::chrono::milliseconds> timeout) {
    if (exitCode_) return winerr::success;
    if (lost_ || channel_ < 0) return winerr::invalidHandle;
    // The broker writes one message when the process ends, then closes.
    const auto limit = timeout.value_or(std::chrono::hours(24 * 365));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::max<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(0));
        pollfd p{channel_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, std::chrono::seconds(1)).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return lastWinCode();
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return winerr::waitTimeout;
            continue;
        }
        const auto message = scmwire::receive(channel_, std::chrono::milliseconds(0));
        close();
        if (!message || scmwire::field(*message, "op") != "ended") {
            lost_ = true;
            return winerr::invalidHandle;
        }
        exitCode_ = scmwire::number(*message, "exitCode", exitCodeTerminated);
        return winerr::success;
    }
}

Result<std::uint32_t> ElevatedProcess::exitCode() {
    if (exitCode_) return *exitCode_;
    if (lost_ || channel_ < 0) return Result<std::uint32_t>::failure(winerr::invalidHandle);
    if (wait(std::chrono::milliseconds(0)) == winerr::success && exitCode_) return *exitCode_;
    if (lost_) return Result<std::uint32_t>::failure(winerr::invalidHandle);
    return stillActive;
}

Result<ElevatedProcess> shellExecuteElevated(const ElevatedStart& start) {
    using R = Result<ElevatedProcess>;
    if (start.program == nullptr || !start.program->isOpen()) return R::failure(winerr::invalidHandle);
    if (!start.program->mayExecute()) return R::failure(winerr::accessDenied);
    const int fd = connectToBroker();
    if (fd < 0) return R::failure(winerr::rpcServerUnavailable);
    scmwire::Message request{{"op", "elevate"}, {"folder", start.workingFolder}};
    if (const char* declared = std::getenv(accountVariable); declared != nullptr && *declared != '\0')
        request["account"] = declared;
    const auto arguments = splitParameters(start.parameters);
    request["argc"] = std::to_string(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) request["arg" + std::to_string(i)] = arguments[i];
    if (!scmwire::sendWithDescriptor(fd, request, start.program->hostDescriptor())) {
        ::close(fd);
        return R::failure(winerr::rpcServerUnavailable);
    }
    // The prompt is answered at once: the answer is the machine's setting.
    const auto reply = scmwire::receive(fd, std::chrono::seconds(60));
    if (!reply) {
        ::close(fd);
        return R::failure(winerr::rpcServerUnavailable);
    }
    const WinCode code = scmwire::number(*reply, "error", winerr::generalFailure);
    if (code != winerr::success) {
        ::close(fd);
        return R::failure(code);
    }
    return ElevatedProcess(fd, scmwire::number(*reply, "pid"));
}

void exitProcess(std::uint32_t code) {
    if (const char* channel = std::getenv(exitChannelVariable); channel != nullptr) {
        char* end = nullptr;
        const long fd = std::strtol(channel, &end, 10);
        const long broker = *end == ':' ? std::strtol(end + 1, nullptr, 10) : 0;
        // Only the broker's own child reports: the variable is inherited by
        // whatever that child starts.
        if (fd >= 0 && broker > 0 && ::getppid() == static_cast<pid_t>(broker)) {
            unsigned char bytes[4] = {static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8),
                                      static_cast<unsigned char>(code >> 16), static_cast<unsigned char>(code >> 24)};
            ssize_t written;
            do written = ::write(static_cast<int>(fd), bytes, sizeof bytes);
            while (written < 0 && errno == EINTR);
        }
    }
    std::exit(static_cast<int>(code & 0xFFu));
}

}  // namespace platform
