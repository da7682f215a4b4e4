/*
 * Finds the build's test certificates and keys by name, installs roots into the current machine's
 * trust store and signs files by running the signing tool. Trust calls need a machine root to be
 * set first. One helper works on bytes in memory instead, altering a signature block that the tool
 * has already appended.
 */
#include "support/test_pki.h"

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <vector>

#include "platform/signing/code_signing.h"
#include "support/temp_machine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testing_support {

fs::path testPkiDir() { return buildDir() / "test-pki"; }

fs::path testCertificate(const std::string& name) { return testPkiDir() / (name + ".cert.pem"); }

fs::path signingTool() { return buildDir() / "tools" / "nexory-sign"; }

void trustTestRoot(const std::string& name) {
    const fs::path store = platform::trustedRootsFolder();
    if (store.empty()) throw std::runtime_error("no machine root");
    fs::create_directories(store);
    // The modes are set outright, so the result does not depend on the umask: everyone may read,
    // only the owner may write.
    const auto folderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(store.parent_path(), folderMode);
    fs::permissions(store, folderMode);
    const fs::path target = store / (name + ".pem");
    // The certificate is copied and given its mode under a temporary name, then renamed, so a
    // reader never finds a half-written file under the final name.
    const fs::path temp = store / (name + ".pem.tmp");
    fs::copy_file(testCertificate(name), temp, fs::copy_options::overwrite_existing);
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    fs::rename(temp, target);
}

void trustTestRoots() {
    for (const char* name : {"maker-root", "maker-root-2", "foreign-root", "self-signed"}) trustTestRoot(name);
}

bool signWithTestSigner(const fs::path& file, const std::string& signer) {
    const std::string tool = signingTool().string();
    const std::string key = (testPkiDir() / (signer + ".key.pem")).string();
    const std::string chain = (testPkiDir() / (signer + ".chain.pem")).string();
    const std::string target = file.string();
    // posix_spawn wants an array of non-const pointers that ends in null. The strings above own
    // the text and must outlive the call.
    std::vector<char*> args = {const_cast<char*>(tool.c_str()), const_cast<char*>("--key"),
                               const_cast<char*>(key.c_str()), const_cast<char*>("--chain"),
                               const_cast<char*>(chain.c_str()), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    // An exit by signal counts as failure, just like a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool listAnotherDigest(std::string& signedBytes) {
    constexpr std::size_t footer = 16;  // magic, then the block's length as u64 little-endian
    if (signedBytes.size() < footer) return false;
    std::uint64_t blockLength = 0;
    // Goes from the highest byte down, so the length bytes 2c 01 followed by six zeros give 0x12c,
    // which is 300.
    for (std::size_t i = 8; i-- > 0;)
        blockLength = blockLength << 8 | static_cast<unsigned char>(signedBytes[signedBytes.size() - 8 + i]);
    // Comparing with what is left after the footer avoids adding to a length that could overflow,
    // and keeps the search start below inside the data.
    if (blockLength > signedBytes.size() - footer) return false;
    // The list comes before the certificates and the signer: its SHA-256 is the first.
    const std::string sha256("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
    // Starting at the block keeps the same byte sequence in the file's own content from being
    // matched.
    const std::size_t listed = signedBytes.find(sha256, signedBytes.size() - footer - blockLength);
    if (listed == std::string::npos) return false;
    // Only the last byte of the identifier changes, so no length in the block has to be adjusted.
    signedBytes[listed + 10] = '\x03';
    return true;
}

}  // namespace testing_support

