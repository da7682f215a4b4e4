#pragma once
// The stand-in for WinTrust and Crypt32: Authenticode verification of a file
// and the certificate facts that a signer check reads.
//
// A file is signed here when it ends with a signature trailer
// (platform/signing/signature_trailer.h). Verification checks the CMS signature over
// the signed bytes and builds the signer's chain up to a certificate of the
// machine's trusted-roots store (trustedRootsFolder(); see below).
//
// The stand-in for WinTrust and Crypt32, built on OpenSSL's libcrypto.
// The OpenSSL objects it and the CNG stand-ins (`cng_keys.cpp`,
// `cng_signature.cpp`) hold are owned through `openssl_handles.h`
// (`platform::openssl::Key`, `Bio`, `Cms`, `CertStack`, ...; `SecretNumber`
// wipes a private number as it frees it). It is for `platform/` sources only:
// nothing outside reaches OpenSSL.
//
// -- The signature trailer --
//
// A file is "Authenticode-signed" when it ends with a trailer:
//
// | part | bytes |
// |---|---|
// | signed bytes | everything from offset 0 up to the CMS |
// | CMS | a DER `ContentInfo` of type SignedData, detached (no content inside), signing the signed bytes with signed attributes (content type, signing time, message digest, SHA-256), carrying the signer's certificate chain |
// | footer | 16 bytes: the magic `NXSIGN01`, then the CMS length as u64 little-endian |
//
// The footer is found at the end of the file; its length must be 1 to 1 MiB
// and fit the file, else the file counts as unsigned. Loaders ignore trailing
// bytes, so ELF programs still run and PE plug-ins still load. Bytes appended
// after a trailer leave the file unsigned (no footer at the end); a changed
// byte anywhere before the footer breaks the signature.
//
// `makeSignatureTrailer` makes a trailer from a PEM key and a PEM chain (signer
// first, its issuers after it); `unsignedLength` finds a file's bytes without
// its trailer. The build tool `nexory-sign --key K --chain C FILE [--out F]`
// (`tools/nexory-sign.cpp`) appends one, replacing a trailer already there,
// writes `<file>.signing` and moves it into place, keeping the file's mode.
//
// -- Verification (`TrustState`) --
//
// `TrustState::verify({path, file, onlineRevocation})` plays WinVerifyTrust
// with the generic verify action: it reads the file through the given handle
// when there is one (so the file verified is the file held), else opens the
// path for reading with read sharing. It checks the CMS signature over the
// signed bytes, then builds the first signer's chain from the certificates in
// the CMS up to a certificate of the trusted-roots store (validity times are
// checked; a signer whose enhanced key usage excludes code signing is refused).
// On success `signers()` holds the provider data: the primary signer's chain,
// signer first, trusted top last (a self-signed trusted signer is a chain of
// one). Failures are the HRESULTs of `platform::trusterr`: `noSignature`
// (no or unreadable trailer), `badDigest` (signature does not match the
// bytes, or the block's list of digest algorithms is not SHA-256 alone,
// whether the bytes or a digest of them are checked), `untrustedRoot`, `chaining`, `expired`, `wrongUsage`, `fileError`,
// `subjectFormUnknown` (not a file). `close()` (also the destructor) is the
// CLOSE state action. No revocation data exists on this machine: the online
// switch is recorded (`onlineRevocationRequested()`) and nothing is revoked.
// A success over a digest of the signed bytes is kept with that digest, the
// signature block and the roots' files as read (`verified_signatures.h`):
// the same three later give the kept chain, its validity checked again.
//
// `Certificate` plays a certificate context: `encoded()` (DER),
// `subjectAttributes()` (every attribute of every RDN: RDN index, dotted OID,
// value as UTF-8 text) and `enhancedKeyUsageExtension()` (the usage list of the
// extension only; `trusterr::notFound` when the certificate has none).
//
// -- The trusted-roots store --
//
// `<machine root>/certificates/root/` (`trustedRootsFolder()`) holds the
// machine's trusted roots as PEM files (any name; several certificates per
// file allowed). It is writable only by the machine's administrators: the
// folder `certificates`, the folder `root` and each file must be owned by root
// (or by the account this process runs as, which plays the administrator when
// the tests run without root) and carry no group or other write bit — on the
// host as root that is owner root, mode 0755 for the folders and 0644 for the
// files. Symbolic links are not followed. A folder that fails the rule makes
// the store empty; a file that fails it is skipped.
//
// -- Test certificates and signed programs --
//
// The local test build makes its PKI at configure time (`cmake/Signing.cmake`
// runs `tools/make-test-pki.py`) into `<build>/test-pki/`: `<name>.key.pem`,
// `<name>.cert.pem` and, for signers, `<name>.chain.pem`. The private keys stay
// in the build folder; nothing commits or installs them. The maker's identity
// (organisation, country, identity usage) and the SHA-256 of the two pinned
// roots (`maker-root`, `maker-root-2`) go into the generated header
// `<build>/generated/signing_settings.h`, which every program compiles. A
// release build sets `NEXORY_TEST_PKI=OFF` and gives `NEXORY_PINNED_ROOT_1/2`,
// `NEXORY_SIGNING_KEY` and `NEXORY_SIGNING_CHAIN`.
//
// `nexory_sign_program(<target>)` (in a folder's `programs.cmake`) signs the
// program after each link with the build's maker signer, so the agent can
// recognise the desktop application and the updater can check the programs
// it places.
//
// Tests use `tests/support/test_pki.h`: `trustTestRoots()` installs the roots
// a machine would trust (`maker-root`, `maker-root-2`, `foreign-root`,
// `self-signed`; never `untrusted-root`) into the current test machine's store
// as an administrator would, `trustTestRoot(name)` one of them, and
// `signWithTestSigner(hostFile, signer)` runs the signing tool with a test
// signer (`maker-signer`, `maker-signer-2`, `maker-no-usage`,
// `maker-two-orgs`, `maker-no-org`, `maker-mail-only`, `foreign-signer`, `untrusted-signer`,
// `self-signed`; see the script's header for what each is).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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
    // A seam only tests use: a certificate decoded on its own.
    static Certificate fromDer(std::span<const std::uint8_t> der);  // empty when undecodable
    static Certificate fromPem(std::string_view pem);              // the first certificate, or empty

    bool isPresent() const noexcept { return cert_ != nullptr; }
    // The certificate's encoded bytes (DER); empty for an empty certificate.
    std::vector<std::uint8_t> encoded() const;
    // The subject name decoded: every attribute of every RDN, in order.
    Result<std::vector<NameAttribute>> subjectAttributes() const;
    // The issuer's name the same way (CertGetNameString with CERT_NAME_ISSUER_FLAG).
    Result<std::vector<NameAttribute>> issuerAttributes() const;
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
    // The SHA-256 of the signed bytes, when the caller made them itself and
    // hashed them on the way (a copy it just wrote): the signature is then
    // checked against that digest and they are not read again. Only the
    // trailer is read. A signature without signed attributes, or of another
    // digest than SHA-256, is still checked over the bytes themselves.
    const std::array<std::uint8_t, 32>* signedBytesDigest = nullptr;
    // Where the SHA-256 of the signed bytes goes when they were read and
    // hashed here and the signature holds for them (SHA-256 signatures with
    // signed attributes; left empty otherwise): a caller that keeps it for a
    // file that has not changed need not read the bytes again.
    std::optional<std::array<std::uint8_t, 32>>* signedBytesDigestMade = nullptr;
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
// The store's files as they stand now, each with its text, under the
// store's rule (above): none when the store is missing or not protected; a
// file that fails the rule, or a link, is skipped. HTTPS reads its roots here too.
struct TrustedRootFile {
    std::filesystem::path path;
    std::string text;
};
std::vector<TrustedRootFile> trustedRootFiles();
// The store's certificates; empty when the store is missing or not protected
// (the folders and files must be owned by an administrator -- root, or the
// account this process runs as -- and writable by no one else). A seam only
// tests use: verification reads the store's files itself, for its key.
std::vector<Certificate> trustedRoots();

}  // namespace platform
