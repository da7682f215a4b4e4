#pragma once
// The service manager's broker inside: its callers, clients and services,
// and the broker whose requests are split by kind over this folder (the
// loop in scm_broker.cpp, opening and queries, starts and controls,
// elevation, and what a request may hand over).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/accounts.h"
#include "platform/services/broker/deferred_closes.h"
#include "platform/services/broker/failure_actions.h"
#include "platform/services/broker/program_digests.h"
#include "platform/services/broker/scm_elevation.h"
#include "platform/services/internal/scm_wire.h"
#include "platform/services/internal/service_table.h"
#include "platform/services/service_manager.h"

namespace platform::scmbroker {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using scmwire::Message;

// Connections one uid (root's aside) may hold at once, and all together
// (fewer when the process may open fewer descriptors).
constexpr std::size_t connectionsPerAccount = 256;
constexpr std::size_t connectionsInAll = 4096;

struct Caller {
    std::optional<Account> account;
    std::vector<std::string> sids;
    bool service = false;  // a process this broker started for a service
};

struct Client {
    int fd = -1;
    std::uint64_t id = 0;
    uid_t uid = 0;                 // the connecting process's, as the host saw it
    Clock::time_point accepted{};  // its request is due within the first-request time-out
    Caller caller;
    bool parked = false;      // waiting for a service's answer, or holding an elevated process
    std::vector<int> passed;  // descriptors handed over with the request, closed once it is answered
    bool handedUnasked = false;  // the request carried what its verb takes not (left in the connection)
    int answerFd = -1;        // a descriptor handed over with the answer, closed once it is sent
};

// An elevation from its request to its start: its program's digest being
// taken, then waiting for the prompt's answer, then (approved) its digest
// taken again under a lease before the start.
struct Elevation {
    enum class Stage { digest, consent, start };
    Stage stage = Stage::digest;
    uid_t uid = 0;
    Message request;
    scmelevation::ProgramToApprove program;  // the digest once taken
    int fd = -1;                             // the broker's own open of the program
    Clock::time_point deadline{};            // for the prompt's answer
    std::optional<Account> administrator;    // who approved it
};

// A process started elevated, and the client that holds its handle.
struct Elevated {
    std::uint64_t client = 0;
    int exitChannel = -1;
};

struct Service {
    scmtable::Record record;
    ServiceStatus status;
    pid_t pid = 0;
    int channel = -1;
    bool connected = false;  // its dispatcher said hello
    std::string account;     // full name of the account the process runs as
    std::string accountSid;
    std::vector<std::string> arguments;
    std::uint64_t startClient = 0;
    Clock::time_point startDeadline{};
    std::uint64_t controlClient = 0;
    std::uint32_t control = 0;
    Clock::time_point controlDeadline{};
    // Failure actions: the failures counted, the restart they asked for, and
    // a restarted program that must still reach its dispatcher.
    FailureCount failures;
    std::optional<Clock::time_point> restartAt;
    bool restartStarting = false;
};

inline Message errorReply(WinCode code) { return Message{{"error", std::to_string(code)}}; }

void putStatus(Message& m, const ServiceStatus& s);

class Broker {
public:
    Broker(fs::path root, BrokerOptions options) : root_(std::move(root)), options_(options) {}

    int run();

private:
    // ---- the loop, set-up and shutdown (scm_broker.cpp) ----
    bool takeLock();
    void loadServices();
    void saveServices();
    void stopAllAndExit();
    void serveClient(Client& client);
    void reapChildren();
    bool socketStillOurs();
    Message handle(Client& client, const Message& request);
    Caller identify(int fd, const Message& request);
    bool allowed(const Caller& caller, const Service& service, std::uint32_t rights) const;
    Service* find(const std::string& name);
    void answer(std::uint64_t clientId, const Message& reply);
    void dropLateClients();

    // ---- connections and what a request hands over (descriptor_intake.cpp) ----
    void acceptClients();
    std::optional<Message> readRequest(Client& client);
    bool handsOverOnlyWhatItMay(const Client& client, const std::string& op) const;
    void releaseHandedOver(Client& client);
    void dropClient(std::uint64_t clientId);

    // ---- opening, queries and changes (open_query_requests.cpp) ----
    Message openManager(const Caller& caller, const Message& request);
    Message openService(const Caller& caller, const Message& request);
    Message createService(const Caller& caller, const Message& request);
    Message serviceRequest(Client& client, const Message& request);
    Message queryStatus(Service& service, bool extended);
    Message queryConfig(Service& service);
    Message changeConfig(Service& service, const Message& request);
    Message deleteService(Service& service);
    void removeService(const Service& service);
    Message processOf(std::uint32_t pid);
    Message imageOf(const Caller& caller, std::uint32_t pid);
    Message holdImage(Client& client, std::uint32_t pid);

    // ---- starts and controls (start_control_requests.cpp) ----
    Message startService(Client& client, Service& service, const Message& request);
    WinCode spawn(Service& service, const Account& account);
    Message controlService(Client& client, Service& service, std::uint32_t control);
    void sendToService(Service& service, const Message& message);
    void serveChannel(Service& service);
    void processEnded(Service& service);
    void restartDue(Service& service);
    void checkDeadlines();

    // ---- elevation (elevation_requests.cpp) ----
    Message elevate(Client& client, const Message& request);
    void checkConsents();
    void digestsDone();
    void endElevation(std::uint64_t clientId, WinCode code);
    void listWaitingElevations();
    void elevatedEnded(pid_t pid, int status);

    fs::path root_;
    BrokerOptions options_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    ino_t socketInode_ = 0;
    bool stopping_ = false;
    std::uint64_t nextClientId_ = 1;
    std::map<std::uint64_t, Client> clients_;
    std::map<uid_t, std::size_t> connectionsOf_;  // open clients per uid
    std::size_t connectionLimit_ = 0;             // all clients together
    std::vector<std::unique_ptr<Service>> services_;
    std::map<pid_t, Elevated> elevated_;
    std::map<std::uint64_t, Elevation> elevations_;  // by client, in the order they came
    ProgramDigests digests_;
    Clock::time_point lastSocketCheck_ = Clock::now();
    DeferredCloses closes_;  // callers' descriptors and connections, closed off the loop
};

}  // namespace platform::scmbroker
