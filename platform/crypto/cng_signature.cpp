/*
 * Builds RSA public key blobs and checks PKCS#1 v1.5 signatures with a key read from such a blob.
 * `verifyPkcs1Sha256` parses the blob anew on each call, turns it into an OpenSSL key and verifies
 * against a digest the caller has already computed. No state is kept between calls, and each
 * failure on the way ends as false.
 */
#include "platform/crypto/cng_signature.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "platform/base/little_endian.h"
#include "platform/crypto/openssl_handles.h"

namespace platform::cng {
namespace {

constexpr std::uint32_t rsa1Magic = 0x31415352;  // "RSA1" read as a little-endian u32
constexpr std::size_t headerSize = 24;

// Returns null unless the header, the lengths and the total size all agree; the prime lengths must
// be 0, as a public key carries no primes.
openssl::Key importPublicBlob(std::span<const std::uint8_t> blob) {
    if (blob.size() < headerSize || readLe32(blob.data() + 0) != rsa1Magic) return nullptr;
    const std::uint32_t bits = readLe32(blob.data() + 4), expLength = readLe32(blob.data() + 8), modLength = readLe32(blob.data() + 12);
    if (readLe32(blob.data() + 16) != 0 || readLe32(blob.data() + 20) != 0) return nullptr;
    // The lengths are added as size_t, so two large u32 values do not wrap on a 64-bit host and
    // pass as a small total.
    if (expLength == 0 || modLength == 0 || blob.size() != headerSize + std::size_t{expLength} + modLength)
        return nullptr;
    if (bits == 0 || (bits + 7) / 8 != modLength) return nullptr;
    openssl::Number e(BN_bin2bn(blob.data() + headerSize, static_cast<int>(expLength), nullptr));
    openssl::Number n(BN_bin2bn(blob.data() + headerSize + expLength, static_cast<int>(modLength), nullptr));
    if (!e || !n) return nullptr;
    openssl::ParamBuild build(OSSL_PARAM_BLD_new());
    if (!build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    openssl::Params params(OSSL_PARAM_BLD_to_param(build.get()));
    openssl::KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
    return openssl::Key(raw);
}

}  // namespace

std::vector<std::uint8_t> rsaPublicBlob(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent) {
    std::vector<std::uint8_t> blob;
    std::size_t bits = modulus.size() * 8;
    if (!modulus.empty()) {
        // Each leading zero bit of the first byte takes one off the bit length. The modulus 01 00
        // 01 starts at 24 and loses 7, giving 17; a first byte of 0x80 or more loses none.
        for (std::uint8_t top = modulus.front(); top != 0 && (top & 0x80) == 0; top = static_cast<std::uint8_t>(top << 1))
            --bits;
        if (modulus.front() == 0) bits -= 8;
    }
    putLe32(blob, rsa1Magic);
    putLe32(blob, static_cast<std::uint32_t>(bits));
    putLe32(blob, static_cast<std::uint32_t>(exponent.size()));
    putLe32(blob, static_cast<std::uint32_t>(modulus.size()));
    putLe32(blob, 0);
    putLe32(blob, 0);
    blob.insert(blob.end(), exponent.begin(), exponent.end());
    blob.insert(blob.end(), modulus.begin(), modulus.end());
    return blob;
}

bool verifyPkcs1Sha256(std::span<const std::uint8_t> publicBlob, std::span<const std::uint8_t> digest,
                       std::span<const std::uint8_t> signature) {
    if (digest.size() != 32 || signature.empty()) return false;
    const openssl::Key key = importPublicBlob(publicBlob);
    if (!key) return false;
    openssl::KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1)
        return false;
    // OpenSSL gives 1 for a match, 0 for a mismatch and a negative value for an error, so only an
    // exact 1 may count as valid.
    return EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

}  // namespace platform::cng
