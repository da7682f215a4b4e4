#pragma once
// The local test build's code-signing certificates (made at configure time by
// tools/make-test-pki.py into <build>/test-pki) and helpers to use them.
//
// Certificate names: maker-root, maker-root-2 (the two pinned roots),
// foreign-root, untrusted-root, self-signed; signers maker-signer,
// maker-no-usage, maker-two-orgs, maker-no-org, maker-mail-only, maker-signer-2,
// foreign-signer, untrusted-signer, self-signed.
#include <filesystem>
#include <string>

namespace testing_support {

std::filesystem::path testPkiDir();
std::filesystem::path testCertificate(const std::string& name);  // <name>.cert.pem
std::filesystem::path signingTool();                              // the built nexory-sign

// Places a test certificate into the current machine's trusted-roots store,
// creating the store as an administrator would (owner-only writes).
void trustTestRoot(const std::string& name);
// Every test root a machine would trust: maker-root, maker-root-2,
// foreign-root and self-signed (never untrusted-root).
void trustTestRoots();

// Signs a host file in place with the signing tool and a test signer; true
// when the tool succeeded.
bool signWithTestSigner(const std::filesystem::path& file, const std::string& signer);

// A signed file's bytes with its signature block's own list of digest
// algorithms naming SHA-512 instead of SHA-256; the signer's signature over
// its attributes still holds. False when the bytes hold no such list.
bool listAnotherDigest(std::string& signedBytes);

}  // namespace testing_support
