#pragma once
// A test server run as a python3 child for one test: its own temporary
// folder, a certificate for its host name that the test machine trusts, and
// the line it prints once it listens. Killed, and its folder removed, when it
// goes.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

class ServerProcess {
public:
    // The folder is made under the temporary folder as <prefix>-XXXXXX.
    explicit ServerProcess(const std::string& folderPrefix);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path certificate() const { return folder_ / "cert.pem"; }
    std::filesystem::path privateKey() const { return folder_ / "key.pem"; }

    // Makes the certificate and key for hostName in the folder and adds the
    // certificate to the machine's trusted roots under rootName.
    void makeTrustedCertificate(const std::string& hostName, const std::string& rootName);
    // Starts `python3 script arguments...` and returns the first line it
    // prints; throws `what` + " did not start" when it prints none.
    std::string start(const std::filesystem::path& script, const std::vector<std::string>& arguments,
                      const std::string& what);

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

}  // namespace testing_support
