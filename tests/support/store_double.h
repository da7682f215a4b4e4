#pragma once
// Runs the store double (tests/servers/store/store_double.py) for one test:
// HTTPS on a random 127.0.0.1 port with a certificate for the store's name
// that the test machine trusts, a host-table entry that sends the name to it,
// and calls on its plain-HTTP control port. Killed when the fixture ends.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/server_process.h"

namespace testing_support {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const;  // ignoring case
};

// An account the double's account endpoint knows.
struct StoreAccount {
    std::string email = "ada@example.test";
    std::string password = "correct horse";
    std::string token = "acct-token-1";
    std::string name = "Ada Test";
    std::string sub = "acct-1";
    long long lifetime = 86400;
    bool revoked = false;
};

class StoreDouble {
public:
    explicit StoreDouble(const std::string& hostName = "store.nexory.localtest", std::uint16_t publicPort = 443);

    // "https://" + the host name (and ":" + port when it is not 443).
    std::string origin() const;
    std::uint16_t port() const { return port_; }
    std::uint16_t controlPort() const { return controlPort_; }

    // Queues canned answers for a path: a JSON array of answer objects (see
    // the script), used in turn before the endpoint modules answer.
    void queue(const std::string& path, const std::string& answersJson);
    // Skews the Date header of the answers by that many seconds.
    void setClockOffset(long long seconds);
    // The bearer tokens the endpoint modules accept for a kind ("support", "usage").
    void acceptTokens(const std::string& kind, const std::vector<std::string>& tokens);
    // The catalogue document the catalogue endpoint serves (see
    // tests/servers/store/modules/catalogue.py).
    void setCatalogue(const std::string& documentJson);
    // Accounts (replaced by e-mail address) and one-time sign-in codes.
    void addAccount(const StoreAccount& account);
    void addCode(const std::string& code, const std::string& verifier, const std::string& email);
    // The 6 digits of the last e-mail code "mailed" to the address; empty when none.
    std::string lastEmailCode(const std::string& email) const;
    // What the store site gives a browser signed in as `email` for a
    // connect address's challenge: a 64-digit code bound to it.
    std::string siteCode(const std::string& email, const std::string& challenge) const;
    // A statement of a registered account for a machine, signed with the
    // "statement" or "legacy" key, its claims overridden by claimsJson and
    // issued at issuedAt (the double's clock when 0).
    std::string statement(const std::string& email, const std::string& machine, const std::string& key = "statement",
                          const std::string& claimsJson = "{}", long long issuedAt = 0) const;
    void reset();
    std::vector<RecordedRequest> requests() const;

    // One control call; throws unless the double answers 200. Returns the body.
    std::string control(const std::string& method, const std::string& path, const std::string& body = "") const;

private:
    ServerProcess process_;
    std::string hostName_;
    std::uint16_t publicPort_ = 443;
    std::uint16_t port_ = 0;
    std::uint16_t controlPort_ = 0;
};

// One call on the control port of a double another process started (a test
// program run inside the machine reaches its parent's double so); throws
// unless the double answers 200. Returns the body.
std::string controlStoreDouble(std::uint16_t controlPort, const std::string& method, const std::string& path,
                               const std::string& body = "");

// The requests of the control's "GET /requests.txt" answer.
std::vector<RecordedRequest> parseRecordedRequests(const std::string& text);

// The browser stand-in (tests/servers/store/browser_standin.py).
std::string browserStandin();

// The catalogue pictures the build drew for the double (see
// tests/servers/store/modules/media.py).
std::filesystem::path catalogueMediaFolder();
// The plug-in archives of the sample catalogue, made at build time.
std::filesystem::path catalogueArchivesFolder();

// A JSON string literal of a text (quotes included).
std::string jsonString(const std::string& text);

}  // namespace testing_support
