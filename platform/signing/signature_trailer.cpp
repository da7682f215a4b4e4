/*
 * Builds a detached CMS signature over a run of bytes, and finds the end of those bytes again in a
 * signed file. makeSignatureTrailer writes the CMS, the magic and the length in that order, and
 * parseSignatureFooter reads the last two back from the file's end, so the two must agree on byte
 * order and size limit. unsignedLength applies the parser to a whole buffer. Parsing locates a
 * signature by its footer and does not look at the CMS itself.
 */
#include "platform/signing/signature_trailer.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>

#include "platform/crypto/openssl_handles.h"

namespace platform {
namespace {

// Reports the oldest queued OpenSSL error and then empties the thread's queue, so a later failure
// cannot pick up a leftover of this one.
std::string openSslError(const char* what) {
    std::string text = what;
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

// The BIO reads the caller's memory without copying it, so the text must outlive the BIO.
openssl::Bio memoryOf(std::string_view text) {
    return openssl::Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

}  // namespace

std::optional<SignatureTrailerPlace> parseSignatureFooter(std::span<const std::uint8_t> footer,
                                                          std::uint64_t fileSize) {
    // Checking fileSize here keeps the subtractions below from wrapping around.
    if (footer.size() != signatureFooterSize || fileSize < signatureFooterSize) return std::nullopt;
    if (!std::equal(signatureFooterMagic.begin(), signatureFooterMagic.end(), footer.begin())) return std::nullopt;
    std::uint64_t length = 0;
    // Starts at the most significant byte, footer[15], and ends at footer[8]: the bytes 00 02
    // followed by six zeros give 512.
    for (int i = 7; i >= 0; --i) length = (length << 8) | footer[8 + static_cast<std::size_t>(i)];
    // With fileSize 1000 and length 500, 984 bytes precede the footer, so the length fits and the
    // signed part is 484 bytes long.
    if (length == 0 || length > maxSignatureBytes || length > fileSize - signatureFooterSize) return std::nullopt;
    return SignatureTrailerPlace{fileSize - signatureFooterSize - length, length};
}

std::optional<std::vector<std::uint8_t>> makeSignatureTrailer(std::span<const std::uint8_t> content,
                                                              std::string_view keyPem, std::string_view chainPem,
                                                              std::string& error) {
    ERR_clear_error();
    auto keyBio = memoryOf(keyPem);
    openssl::Key key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        error = openSslError("unreadable private key");
        return std::nullopt;
    }
    auto chainBio = memoryOf(chainPem);
    openssl::CertStack chain(sk_X509_new_null());
    while (chainBio && chain) {
        X509* cert = PEM_read_bio_X509(chainBio.get(), nullptr, nullptr, nullptr);
        if (cert == nullptr) break;
        sk_X509_push(chain.get(), cert);
    }
    ERR_clear_error();  // the end of the PEM text reads as an error
    if (!chain || sk_X509_num(chain.get()) == 0) {
        error = "the chain holds no certificate";
        return std::nullopt;
    }
    // Shifting takes the signer out of the stack, so it needs an owner of its own and the stack is
    // left with the issuers.
    X509* signer = sk_X509_shift(chain.get());
    openssl::Cert signerOwner(signer);
    if (X509_check_private_key(signer, key.get()) != 1) {
        error = openSslError("the key does not belong to the chain's first certificate");
        return std::nullopt;
    }
    // The memory BIO takes its length as an int, so larger content could not survive the cast
    // below.
    if (content.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = "the file is too large to sign";
        return std::nullopt;
    }
    openssl::Bio data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    if (!data) {
        error = "out of memory";
        return std::nullopt;
    }
    // CMS_BINARY keeps OpenSSL from translating line endings, so the digest covers the exact
    // bytes; CMS_DETACHED leaves the content out of the CMS.
    openssl::Cms cms(
        CMS_sign(signer, key.get(), chain.get(), data.get(), CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP));
    if (!cms) {
        error = openSslError("signing failed");
        return std::nullopt;
    }
    // A null pointer makes i2d_CMS_ContentInfo allocate the buffer, which both paths below must
    // free.
    unsigned char* der = nullptr;
    const int derLength = i2d_CMS_ContentInfo(cms.get(), &der);
    // The same limit as in parseSignatureFooter: a larger CMS would give a trailer the parser
    // refuses.
    if (derLength <= 0 || static_cast<std::uint64_t>(derLength) > maxSignatureBytes) {
        OPENSSL_free(der);
        error = openSslError("encoding the signature failed");
        return std::nullopt;
    }
    std::vector<std::uint8_t> trailer(der, der + derLength);
    OPENSSL_free(der);
    trailer.insert(trailer.end(), signatureFooterMagic.begin(), signatureFooterMagic.end());
    // Low byte first, as the parser expects: a length of 0x0204 is written as 04 02 and six zeros.
    for (int i = 0; i < 8; ++i)
        trailer.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(derLength) >> (8 * i)));
    return trailer;
}

std::uint64_t unsignedLength(std::span<const std::uint8_t> bytes) {
    // last() needs at least that many bytes, so shorter input counts as unsigned as it is.
    if (bytes.size() < signatureFooterSize) return bytes.size();
    const auto place = parseSignatureFooter(bytes.last(signatureFooterSize), bytes.size());
    return place ? place->signedLength : bytes.size();
}

}  // namespace platform
