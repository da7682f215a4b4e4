/*
 * Decides whether a file carries a valid signature block whose first signer chains up to a root in
 * the machine's store. TrustState::verify drives the work: it reads the footer, then the CMS block
 * the footer points to, then the root files, and with a caller's digest first looks for a kept
 * result. Otherwise the block is checked in one of three ways: against the caller's digest,
 * against a digest made here, or by CMS_verify pulling the bytes through a custom BIO. Chain
 * building and the usage rule follow, and signers_ is filled last, so a failed verification leaves
 * it empty.
 */
#include "platform/signing/code_signing.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/base/machine_standin.h"
#include "platform/crypto/cng_hash.h"
#include "platform/crypto/openssl_handles.h"
#include "platform/signing/signature_trailer.h"
#include "platform/signing/verified_signatures.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Kept in dotted form because objectText renders identifiers that way, so allowsCodeSigning can
// compare plain text.
constexpr const char* codeSigningUsage = "1.3.6.1.5.5.7.3.3";
constexpr const char* anyUsage = "2.5.29.37.0";

// The final 1 asks OBJ_obj2txt for the dotted form even where OpenSSL knows a name. The returned
// length is what the full text needs, so 128 or more means the text was cut, and the result is
// empty. nameAttributes treats empty as bad encoding; in a usage list it matches nothing.
std::string objectText(const ASN1_OBJECT* object) {
    std::array<char, 128> buffer{};
    const int length = OBJ_obj2txt(buffer.data(), static_cast<int>(buffer.size()), object, 1);
    if (length <= 0 || length >= static_cast<int>(buffer.size())) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// ---- reading a byte range of an open file as an OpenSSL source -------------

constexpr int signedBytesBlock = 1 << 20;

// Read position of the custom BIO within [offset, end) of a file it does not own. The read
// callback returns 0 both at the end and on an error, so failed is what tells verify the two
// apart. It must outlive the BIO that points to it.
struct RangeSource {
    File* file = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    bool failed = false;
};

// Read callback in the read_ex style: 1 with a count in got, or 0 when nothing more comes. For a
// range of 1,500,000 bytes and requests of 1,048,576, full reads deliver 1,048,576 and then
// 451,424 bytes, and the third call returns 0.
int rangeRead(BIO* bio, char* out, std::size_t wanted, std::size_t* got) {
    auto* source = static_cast<RangeSource*>(BIO_get_data(bio));
    *got = 0;
    if (source == nullptr || source->offset >= source->end) return 0;
    // Clamped to the range, so the CMS block and footer that follow the signed bytes never enter
    // the digest.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, source->end - source->offset));
    auto read = source->file->readAt(source->offset, std::span(reinterpret_cast<std::uint8_t*>(out), chunk));
    // Reading nothing while offset is still below end counts as a failure; otherwise a file that
    // became shorter would look like a finished range.
    if (!read || *read == 0) {
        source->failed = true;
        return 0;
    }
    source->offset += *read;
    *got = *read;
    return 1;
}

// Answers the two questions that matter for a read-only source: whether the range is used up, and
// a flush, which has nothing to do. Other commands get 0, the customary reply for an unsupported
// one.
long rangeControl(BIO* bio, int command, long, void*) {
    auto* source = static_cast<RangeSource*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_EOF: return source == nullptr || source->offset >= source->end ? 1 : 0;
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
    }
}

// OpenSSL refuses to read from a BIO that is not marked initialised. The RangeSource is attached
// later with BIO_set_data; until then the callbacks see null and report an ended source.
int rangeCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// Built once, on first use, because each BIO_get_new_index call uses up a type number from a
// limited range. The method table stays for the life of the process.
const BIO_METHOD* rangeMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "nexory file range");
        if (m != nullptr) {
            BIO_meth_set_read_ex(m, rangeRead);
            BIO_meth_set_ctrl(m, rangeControl);
            BIO_meth_set_create(m, rangeCreate);
        }
        return m;
    }();
    return method;
}

// Loops because readAt may deliver less than asked. Success means exactly length bytes; an early
// end is handleEof. The whole range is allocated at once, which suits the footer and the CMS block
// but not the signed bytes.
Result<std::vector<std::uint8_t>> readRange(File& file, std::uint64_t offset, std::uint64_t length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto read = file.readAt(offset + done, std::span(bytes).subspan(done));
        if (!read) return Result<std::vector<std::uint8_t>>::failure(read.error());
        if (*read == 0) return Result<std::vector<std::uint8_t>>::failure(winerr::handleEof);
        done += *read;
    }
    return bytes;
}

// The SHA-256 of a byte range of an open file, read in blocks of 1 MiB.
Result<std::array<std::uint8_t, 32>> digestOfRange(File& file, std::uint64_t offset, std::uint64_t length) {
    cng::Sha256Hash hash;
    // Never larger than the range. With length 0 the block is empty, the loop is skipped and the
    // result is the digest of no bytes.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(length, signedBytesBlock)));
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - done));
        auto read = file.readAt(offset + done, std::span(block).first(wanted));
        if (!read) return Result<std::array<std::uint8_t, 32>>::failure(read.error());
        if (*read == 0) return Result<std::array<std::uint8_t, 32>>::failure(winerr::handleEof);
        // Only the part just read is hashed; after a short read the rest of the block still holds
        // older bytes.
        hash.update(std::span(block).first(*read));
        done += *read;
    }
    return hash.finish();
}

// ---- a signature checked against a digest the caller made ---------------------

// Every signer signed its attributes with a SHA-256 message digest among
// them: then the digest of the bytes is all the signature is about.
bool signedByDigest(STACK_OF(CMS_SignerInfo) * infos) {
    // An empty list would pass this loop, so verify must have refused a block without signers
    // beforehand.
    for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
        CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, i);
        X509_ALGOR* digest = nullptr;
        CMS_SignerInfo_get0_algs(info, nullptr, nullptr, &digest, nullptr);
        if (digest == nullptr || OBJ_obj2nid(digest->algorithm) != NID_sha256) return false;
        // Without signed attributes the signature covers the content directly and there is no
        // message digest to compare, so such a block has to go through CMS_verify.
        if (CMS_signed_get_attr_count(info) <= 0) return false;
    }
    return true;
}

// The signature block's own list of digest algorithms: the ones the bytes
// are hashed with when the signature is checked over them, whatever each
// signer states. A list that is not SHA-256 alone fails over the bytes and
// would pass over a digest made with SHA-256, so every road refuses it.
bool listsOnlySha256(const std::vector<std::uint8_t>& block) {
    // p is the cursor of a hand-made walk over the DER; each step moves it past a header and
    // leaves the content's size in length.
    const unsigned char* p = block.data();
    const unsigned char* const end = p + block.size();
    long length = 0;
    // Into (or, for `into` false, past) the next element when it has this tag.
    const auto step = [&](int tag, int tagClass, bool into) {
        int foundTag = 0;
        int foundClass = 0;
        const int flags = ASN1_get_object(&p, &length, &foundTag, &foundClass, end - p);
        // Bit 0x80 reports a malformed header or content longer than the bytes left, which keeps
        // the skip below inside the block. Bit 1 marks an indefinite length, refused because the
        // walk needs real lengths to skip elements and to bound the list.
        if ((flags & 0x80) != 0 || (flags & 1) != 0 || foundTag != tag || foundClass != tagClass) return false;
        if (((flags & V_ASN1_CONSTRUCTED) != 0) != into) return false;
        if (!into) p += length;
        return true;
    };
    // ContentInfo { contentType, [0] SignedData { version, digestAlgorithms, ... } }
    if (!step(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true) || !step(V_ASN1_OBJECT, V_ASN1_UNIVERSAL, false) ||
        !step(0, V_ASN1_CONTEXT_SPECIFIC, true) || !step(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true) ||
        !step(V_ASN1_INTEGER, V_ASN1_UNIVERSAL, false) || !step(V_ASN1_SET, V_ASN1_UNIVERSAL, true)) {
        ERR_clear_error();
        return false;
    }
    // The last step entered the SET, so length is now the size of its content and marks where the
    // list ends.
    const unsigned char* const listEnd = p + length;
    int listed = 0;
    while (p < listEnd) {
        // Moves p past one entry. For a list of SHA-256 and SHA-384 the first round counts one and
        // the second returns false.
        X509_ALGOR* algorithm = d2i_X509_ALGOR(nullptr, &p, listEnd - p);
        const bool sha256 = algorithm != nullptr && OBJ_obj2nid(algorithm->algorithm) == NID_sha256;
        X509_ALGOR_free(algorithm);
        if (!sha256) {
            ERR_clear_error();
            return false;
        }
        ++listed;
    }
    // An empty list is refused too, since it names no digest at all.
    return listed > 0 && p == listEnd;
}

// What CMS_verify checks of each signer once the content's digest is known:
// its message digest attribute is that digest, and its signature over its
// signed attributes holds with its certificate from the CMS. 1 when all do.
int verifyAgainstDigest(CMS_ContentInfo* cms, STACK_OF(CMS_SignerInfo) * infos,
                        const std::array<std::uint8_t, 32>& digest) {
    // Links each signer to its certificate inside the block. Without this step the signer pointer
    // fetched in the loop would be null.
    if (CMS_set1_signers_certs(cms, nullptr, 0) < 0) return 0;
    for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
        CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, i);
        X509* signer = nullptr;
        CMS_SignerInfo_get0_algs(info, nullptr, &signer, nullptr, nullptr);
        if (signer == nullptr) return 0;
        // The -3 makes the lookup fail when the attribute occurs twice or holds more than one
        // value, so there is a single stated digest to compare.
        const auto* stated = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
            info, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        if (stated == nullptr || stated->length != static_cast<int>(digest.size()) ||
            CRYPTO_memcmp(stated->data, digest.data(), digest.size()) != 0)
            return 0;
        // The comparison above ties the signed attributes to the file's bytes, and this call ties
        // them to the signer's key. Neither is enough without the other.
        if (CMS_SignerInfo_verify(info) != 1) return 0;
    }
    return 1;
}

// ---- the trusted-roots store -------------------------------------------------

// Owned by an administrator (root, or the account playing one) and writable by no one else.
bool administratorsOnly(const fs::path& path, bool folder) {
    struct stat st {};
    // lstat describes a link itself, so a symbolic link fails the kind test below even when its
    // target would pass.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Drops the paths, so a kept result depends on what the root files contain and not on their names.
std::vector<std::string> trustedRootTexts() {
    std::vector<std::string> texts;
    for (auto& file : trustedRootFiles()) texts.push_back(std::move(file.text));
    return texts;
}

// Works on texts already read instead of the store, so verify builds its roots from the same bytes
// that went into the key.
std::vector<Certificate> certificatesOfTexts(const std::vector<std::string>& texts) {
    std::vector<Certificate> certificates;
    for (const auto& text : texts)
        for (auto& cert : signing::certificatesOfRootText(text)) certificates.push_back(std::move(cert));
    return certificates;
}

// Turns OpenSSL's chain errors into the answers callers know. A missing issuer and an unknown
// self-signed certificate share untrustedRoot, as in both cases the chain did not reach a root of
// the store. Errors not listed, such as a bad signature within the chain, become chaining.
WinCode chainError(int error) {
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return trusterr::expired;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_CERT_UNTRUSTED: return trusterr::untrustedRoot;
    default: return trusterr::chaining;
    }
}

// Authenticode's own usage rule: a signer that restricts its usage must allow code signing.
bool allowsCodeSigning(const Certificate& signer) {
    auto usages = signer.enhancedKeyUsageExtension();
    // No extension means no restriction, so notFound allows the signer. An extension that is
    // repeated or cannot be decoded gives badEncoding and refuses it.
    if (!usages) return usages.error() == trusterr::notFound;
    for (const auto& usage : *usages)
        if (usage == codeSigningUsage || usage == anyUsage) return true;
    return false;
}

}  // namespace

// ---- Certificate -------------------------------------------------------------

Certificate Certificate::adopt(X509* cert) {
    // Takes over the caller's reference, which the last copy releases with X509_free. A borrowed
    // pointer therefore needs X509_up_ref first, as verify does. Null gives an empty certificate.
    Certificate c;
    if (cert != nullptr) c.cert_ = std::shared_ptr<X509>(cert, X509_free);
    return c;
}

Certificate Certificate::fromDer(std::span<const std::uint8_t> der) {
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    // d2i_X509 leaves p behind the last byte it decoded, so input with extra bytes after the
    // certificate is refused as well. X509_free accepts null, which covers both cases.
    if (cert == nullptr || p != der.data() + der.size()) {
        X509_free(cert);
        ERR_clear_error();
        return {};
    }
    return adopt(cert);
}

Certificate Certificate::fromPem(std::string_view pem) {
    auto all = signing::certificatesInPem(std::string(pem));
    return all.empty() ? Certificate{} : all.front();
}

std::vector<std::uint8_t> Certificate::encoded() const {
    if (!cert_) return {};
    unsigned char* der = nullptr;
    // With der null on entry, i2d_X509 allocates the buffer itself; it is copied out and must go
    // back through OPENSSL_free.
    const int length = i2d_X509(cert_.get(), &der);
    if (length <= 0) {
        ERR_clear_error();
        return {};
    }
    std::vector<std::uint8_t> out(der, der + length);
    OPENSSL_free(der);
    return out;
}

namespace {

// Shared by subject and issuer. One attribute that cannot be decoded fails the whole name, so a
// caller never judges by a partial list.
Result<std::vector<NameAttribute>> nameAttributes(const X509_NAME* name) {
    using R = Result<std::vector<NameAttribute>>;
    if (name == nullptr) return R::failure(trusterr::badEncoding);
    std::vector<NameAttribute> out;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        NameAttribute attribute;
        // Attributes of one multi-valued RDN share this index: a country followed by an RDN
        // holding both organisation and common name gives 0, 1, 1.
        attribute.rdn = static_cast<std::size_t>(X509_NAME_ENTRY_set(entry));
        attribute.oid = objectText(X509_NAME_ENTRY_get_object(entry));
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        if (length < 0 || attribute.oid.empty()) {
            OPENSSL_free(utf8);
            ERR_clear_error();
            return R::failure(trusterr::badEncoding);
        }
        // Assigned with its length, so a zero byte inside the value does not cut it short.
        attribute.value.assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
        OPENSSL_free(utf8);
        out.push_back(std::move(attribute));
    }
    return out;
}

}  // namespace

Result<std::vector<NameAttribute>> Certificate::subjectAttributes() const {
    if (!cert_) return Result<std::vector<NameAttribute>>::failure(winerr::invalidParameter);
    return nameAttributes(X509_get_subject_name(cert_.get()));
}

Result<std::vector<NameAttribute>> Certificate::issuerAttributes() const {
    if (!cert_) return Result<std::vector<NameAttribute>>::failure(winerr::invalidParameter);
    return nameAttributes(X509_get_issuer_name(cert_.get()));
}

Result<std::vector<std::string>> Certificate::enhancedKeyUsageExtension() const {
    using R = Result<std::vector<std::string>>;
    if (!cert_) return R::failure(winerr::invalidParameter);
    int critical = 0;
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert_.get(), NID_ext_key_usage, &critical, nullptr));
    if (usages == nullptr) {
        ERR_clear_error();
        // -1: no such extension; otherwise it is repeated or undecodable.
        return R::failure(critical == -1 ? trusterr::notFound : trusterr::badEncoding);
    }
    std::vector<std::string> out;
    // objectText copies each identifier into a string, so the decoded stack and its elements can
    // be freed right after.
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages); ++i) out.push_back(objectText(sk_ASN1_OBJECT_value(usages, i)));
    sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
    return out;
}

// ---- the trusted-roots store -------------------------------------------------

fs::path trustedRootsFolder() {
    // An empty machine root stays empty; appending to it would give a relative path that depends
    // on the working directory.
    const fs::path root = machineRoot();
    return root.empty() ? fs::path{} : root / "certificates" / "root";
}

std::vector<TrustedRootFile> trustedRootFiles() {
    std::vector<TrustedRootFile> files;
    const fs::path folder = trustedRootsFolder();
    // The parent is checked as well, because an account able to write there could replace the root
    // folder as a whole.
    if (folder.empty() || !administratorsOnly(folder.parent_path(), true) || !administratorsOnly(folder, true))
        return files;
    std::error_code ec;
    // An error while opening or advancing ends the loop, and the files gathered so far are
    // returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!administratorsOnly(it->path(), false)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.push_back({it->path(), text.str()});
    }
    return files;
}

std::vector<Certificate> trustedRoots() { return certificatesOfTexts(trustedRootTexts()); }

// ---- verification ------------------------------------------------------------

void TrustState::close() noexcept {
    // Drops the provider data; onlineRevocation_ keeps the last request's value until the next
    // verify.
    signers_.clear();
    open_ = false;
}

WinCode TrustState::verify(const TrustRequest& request) {
    // Clears an earlier result first, so old signers cannot survive a new failure. The state then
    // counts as open even when a check below fails, until close() is called.
    close();
    open_ = true;
    onlineRevocation_ = request.onlineRevocation;
    ERR_clear_error();

    // Declared outside the branch so that a file opened here stays open until the function
    // returns, since file may point to it.
    File opened;
    File* file = request.file;
    if (file == nullptr) {
        auto open = openFile(request.path, accessRead, shareRead, Disposition::openExisting);
        if (!open) return trusterr::fileError;
        opened = std::move(*open);
        file = &opened;
    }
    auto info = file->info();
    if (!info) return trusterr::fileError;
    if (info->kind != EntryKind::file) return trusterr::subjectFormUnknown;
    const std::uint64_t size = info->size;
    // Guards the unsigned subtraction below: a file of 10 bytes less a footer of 16 would wrap to
    // a huge offset.
    if (size < signatureFooterSize) return trusterr::noSignature;

    // For a file of 10,000 bytes with a CMS block of 3,000, the footer starts at 9,984, the block
    // at 6,984, and the signed bytes are 0 to 6,983.
    auto footer = readRange(*file, size - signatureFooterSize, signatureFooterSize);
    if (!footer) return trusterr::fileError;
    const auto place = parseSignatureFooter(*footer, size);
    if (!place) return trusterr::noSignature;
    auto cmsBytes = readRange(*file, place->signedLength, place->cmsLength);
    if (!cmsBytes) return trusterr::fileError;

    // The trusted roots of this moment decide the chain. A block found
    // trusted over this very digest with these very roots is trusted again,
    // its certificates still within their validity.
    const auto rootTexts = trustedRootTexts();
    // Only a caller's digest can find a kept result, as no other digest is known at this point. A
    // hit returns before the block is even parsed.
    if (request.signedBytesDigest != nullptr) {
        auto chain = signing::verifiedSignatures().find(
            signing::VerifiedSignatures::keyOf(*cmsBytes, *request.signedBytesDigest, rootTexts));
        if (chain) {
            signers_.push_back(TrustSigner{std::move(*chain)});
            return winerr::success;
        }
    }

    const unsigned char* p = cmsBytes->data();
    openssl::Cms cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(cmsBytes->size())));
    // The block must be used up to its last byte and carry no content of its own; with content
    // inside, the signature would speak about that and not about the file.
    if (!cms || p != cmsBytes->data() + cmsBytes->size() ||
        OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1) {
        ERR_clear_error();
        return trusterr::noSignature;
    }
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    if (infos == nullptr || sk_CMS_SignerInfo_num(infos) < 1) return trusterr::noSignature;
    if (!listsOnlySha256(*cmsBytes)) return trusterr::badDigest;

    // Set only where a SHA-256 of the signed bytes was checked. It stays empty when CMS_verify
    // streams the bytes, and then the result is not kept.
    std::optional<std::array<std::uint8_t, 32>> signedDigest;
    // The caller's digest takes precedence when both pointers are given; signedBytesDigestMade is
    // then left untouched.
    if (request.signedBytesDigest != nullptr && signedByDigest(infos)) {
        // The signature against the digest the caller made of the bytes.
        const int verified = verifyAgainstDigest(cms.get(), infos, *request.signedBytesDigest);
        ERR_clear_error();
        if (verified != 1) return trusterr::badDigest;
        signedDigest = *request.signedBytesDigest;
    } else if (request.signedBytesDigestMade != nullptr && signedByDigest(infos)) {
        // The bytes hashed here, so the caller may keep their digest.
        const auto digest = digestOfRange(*file, 0, place->signedLength);
        if (!digest) return trusterr::fileError;
        const int verified = verifyAgainstDigest(cms.get(), infos, *digest);
        ERR_clear_error();
        if (verified != 1) return trusterr::badDigest;
        *request.signedBytesDigestMade = *digest;
        signedDigest = *digest;
    } else {
        // The signature over the signed bytes, read through the file itself in
        // blocks of 1 MiB (the digest asks for 4 KiB at a time).
        RangeSource source{file, 0, place->signedLength, false};
        openssl::Bio range(BIO_new(rangeMethod()));
        openssl::Bio data(BIO_new(BIO_f_buffer()));
        if (!range || !data || BIO_set_read_buffer_size(data.get(), signedBytesBlock) != 1) return trusterr::fileError;
        BIO_set_data(range.get(), &source);
        // The buffer now reads from the range, which is part of data's chain, so range gives up
        // its handle.
        BIO_push(data.get(), range.release());
        // CMS_NO_SIGNER_CERT_VERIFY leaves the signer's certificate unjudged here; its chain is
        // built below against the store.
        const int verified = CMS_verify(cms.get(), nullptr, nullptr, data.get(), nullptr,
                                        CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
        ERR_clear_error();
        // Asked before the result, because a read error also makes CMS_verify fail and would
        // otherwise be reported as changed bytes.
        if (source.failed) return trusterr::fileError;
        if (verified != 1) return trusterr::badDigest;
    }

    std::string key = signedDigest ? signing::VerifiedSignatures::keyOf(*cmsBytes, *signedDigest, rootTexts) : std::string();

    // The primary signer's chain, up to a trusted root.
    X509* signer = nullptr;
    // Every signer's signature was checked above, but only the first one's chain is built. The
    // pointer is borrowed from cms and is set because the check above matched signers with
    // certificates.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, 0), nullptr, &signer, nullptr, nullptr);
    if (signer == nullptr) return trusterr::noSignature;
    openssl::Store store(X509_STORE_new());
    if (!store) return trusterr::chaining;
    // The store takes its own reference to each root, so the temporary certificates may go.
    for (const auto& root : certificatesOfTexts(rootTexts)) X509_STORE_add_cert(store.get(), root.native());
    ERR_clear_error();
    // Certificates from the block are handed over as untrusted: they can fill the gap between
    // signer and root but cannot serve as the trusted top.
    openssl::CertStack carried(CMS_get1_certs(cms.get()));
    openssl::StoreContext context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), signer, carried.get()) != 1)
        return trusterr::chaining;
    const int chained = X509_verify_cert(context.get());
    const int chainFailure = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    if (chained != 1) return chainError(chainFailure);
    openssl::CertStack chain(X509_STORE_CTX_get1_chain(context.get()));
    if (!chain || sk_X509_num(chain.get()) < 1) return trusterr::chaining;

    TrustSigner primary;
    for (int i = 0; i < sk_X509_num(chain.get()); ++i) {
        X509* cert = sk_X509_value(chain.get(), i);
        // sk_X509_value only lends the pointer while adopt takes a reference over, so one is added
        // first; without it the certificate would be released twice.
        X509_up_ref(cert);
        primary.chain.push_back(Certificate::adopt(cert));
    }
    if (!allowsCodeSigning(primary.chain.front())) return trusterr::wrongUsage;
    // Kept only after the usage rule has passed, so a later hit need not repeat it. This has to
    // come before primary is moved into signers_.
    if (!key.empty()) signing::verifiedSignatures().keep(std::move(key), primary.chain);
    signers_.push_back(std::move(primary));
    return winerr::success;
}

}  // namespace platform
