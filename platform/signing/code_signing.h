#pragma once
// The stand-in for WinTrust and Crypt32: Authenticode verification of a file
// and the certificate facts that a signer check reads.
//
// A file is signed here when it ends with a signature trailer
// (platform/signing/signature_trailer.h). Verification checks the CMS signature over
// the signed bytes and builds the signer's chain up to a certificate of the
// machine's trusted-roots store (trustedRootsFolder(); see platform/README.md).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "platform/base/result.h"

typedef struct x509_st X509;

namespace platform {

// What WinVerifyTrust answers (HRESULT values), besides 0 for trusted.
namespace trusterr {
inline constexpr WinCode subjectFormUnknown = 0x800B0003u;  // TRUST_E_SUBJECT_FORM_UNKNOWN: not a file
inline constexpr WinCode noSignature = 0x800B0100u;         // TRUST_E_NOSIGNATURE: no or unreadable trailer
inline constexpr WinCode expired = 0x800B0101u;             // CERT_E_EXPIRED
inline constexpr WinCode untrustedRoot = 0x800B0109u;       // CERT_E_UNTRUSTEDROOT
inline constexpr WinCode chaining = 0x800B010Au;            // CERT_E_CHAINING
inline constexpr WinCode wrongUsage = 0x800B0110u;          // CERT_E_WRONG_USAGE: not for code signing
inline constexpr WinCode badDigest = 0x80096010u;           // TRUST_E_BAD_DIGEST: bytes changed after signing
inline constexpr WinCode fileError = 0x80092003u;           // CRYPT_E_FILE_ERROR
inline constexpr WinCode notFound = 0x80092004u;            // CRYPT_E_NOT_FOUND (e.g. no usage extension)
inline constexpr WinCode badEncoding = 0x80093102u;         // CRYPT_E_ASN1_BADTAG-like: undecodable data
}  // namespace trusterr

// One attribute of a relative distinguished name of a certificate's name.
struct NameAttribute {
    std::size_t rdn = 0;  // index of its relative distinguished name
    std::string oid;      // dotted form, "2.5.4.10"
    std::string value;    // rendered as UTF-8 text
};

// A certificate (shared, immutable), like a Crypt32 certificate context.
class Certificate {
public:
    Certificate() = default;
    static Certificate fromDer(std::span<const std::uint8_t> der);  // empty when undecodable
    static Certificate fromPem(std::string_view pem);              // the first certificate, or empty

    bool isPresent() const noexcept { return cert_ != nullptr; }
    // The certificate's encoded bytes (DER); empty for an empty certificate.
    std::vector<std::uint8_t> encoded() const;
    // The subject name decoded: every attribute of every RDN, in order.
    Result<std::vector<NameAttribute>> subjectAttributes() const;
    // The identifiers listed by the enhanced key usage extension itself (not
    // by store properties). Fails with trusterr::notFound when there is none.
    Result<std::vector<std::string>> enhancedKeyUsageExtension() const;

    X509* native() const noexcept { return cert_.get(); }
    static Certificate adopt(X509* cert);  // takes one reference

private:
    std::shared_ptr<X509> cert_;
};

// One signer of a verified file: its certificate chain, signer first, the
// trusted top last.
struct TrustSigner {
    std::vector<Certificate> chain;
};

struct TrustRequest {
    std::string_view path;           // Windows form
    File* file = nullptr;            // when given, the bytes are read through it
    bool onlineRevocation = false;   // whole chain except the root online; otherwise cached data only
};

// One verification, like WinVerifyTrust's state data: verify, read the
// provider data, close. The destructor closes too.
class TrustState {
public:
    TrustState() = default;
    ~TrustState() { close(); }
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

    // 0 when the file's signature is valid and its chain trusted, otherwise a
    // trusterr value. No revocation data exists on this machine: an online
    // request is recorded and finds nothing revoked.
    WinCode verify(const TrustRequest& request);
    // Provider data of the last successful verify: the signers, primary first.
    const std::vector<TrustSigner>& signers() const noexcept { return signers_; }
    bool isOpen() const noexcept { return open_; }
    bool onlineRevocationRequested() const noexcept { return onlineRevocation_; }
    void close() noexcept;

private:
    std::vector<TrustSigner> signers_;
    bool open_ = false;
    bool onlineRevocation_ = false;
};

// Host folder of the machine's trusted-roots store: <machine root>/certificates/root.
std::filesystem::path trustedRootsFolder();
// The store's certificates; empty when the store is missing or not protected
// (the folders and files must be owned by an administrator -- root, or the
// account this process runs as -- and writable by no one else).
std::vector<Certificate> trustedRoots();

}  // namespace platform
