/*
 * Makes RSA key pairs with OpenSSL, moves them in and out of a flat private blob, and encrypts and
 * decrypts with OAEP. Export and import walk the same table of parts, so the blob's order and
 * sizes are set in one place and both directions change together. Both OAEP calls get their
 * context from one helper, which keeps their padding and hashes equal. An RsaKey owns its OpenSSL
 * key, and the other functions only borrow the pointer through `hostKeyOf`.
 */
#include "platform/crypto/cng_keys.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>

#include "platform/base/little_endian.h"
#include "platform/crypto/openssl_handles.h"

namespace platform {

// Lends the pointer without giving up ownership: the caller must not free it or use it after the
// RsaKey is gone. It is null for a key that is not loaded.
EVP_PKEY* hostKeyOf(const RsaKey& key) noexcept { return key.key_; }

namespace {

// The key's numbers are private: each is wiped as it is freed.
using Bn = openssl::SecretNumber;
using Ctx = openssl::KeyContext;

// Six little-endian u32 fields: magic, bit length, then the sizes of the exponent, the modulus and
// the two primes.
constexpr std::size_t headerSize = 24;

// The blob's parts after its header, in order, with the size each takes.
struct Part {
    const char* param;
    bool primeSized;  // else the modulus' size (the exponent is apart)
};
constexpr std::array<Part, 7> partsAfterExponent{{
    {OSSL_PKEY_PARAM_RSA_N, false},
    {OSSL_PKEY_PARAM_RSA_FACTOR1, true},
    {OSSL_PKEY_PARAM_RSA_FACTOR2, true},
    {OSSL_PKEY_PARAM_RSA_EXPONENT1, true},
    {OSSL_PKEY_PARAM_RSA_EXPONENT2, true},
    {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, true},
    {OSSL_PKEY_PARAM_RSA_D, false},
}};

// With `bn` null on entry, OpenSSL allocates the number and the caller owns it, so it goes
// straight into a handle. A parameter the key lacks gives null.
Bn keyNumber(const EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return nullptr;
    return Bn(bn);
}

// Returns null when any step fails. The order matters: the operation must be initialised before
// its options are set, and the OAEP hash can be set only once the padding is OAEP.
Ctx oaepContext(EVP_PKEY* key, bool encrypt) {
    Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx) return nullptr;
    if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1)
        return nullptr;
    return ctx;
}

}  // namespace

RsaKey::~RsaKey() { EVP_PKEY_free(key_); }
RsaKey::RsaKey(RsaKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
RsaKey& RsaKey::operator=(RsaKey&& other) noexcept {
    // Assigning a key to itself must not free the pointer it is about to keep.
    if (this != &other) {
        EVP_PKEY_free(key_);
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}
unsigned RsaKey::bits() const noexcept { return key_ ? static_cast<unsigned>(EVP_PKEY_get_bits(key_)) : 0u; }

Result<RsaKey> generateRsaKey(unsigned bits) {
    if (bits < 1024 || bits > 16384 || bits % 64 != 0) return Result<RsaKey>::failure(ntstatus::invalidParameter);
    Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    // Stays null unless generation succeeds; the RsaKey returned below then becomes its owner.
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1)
        return Result<RsaKey>::failure(ntstatus::unsuccessful);
    return RsaKey(key);
}

Result<std::size_t> exportRsaFullPrivateBlob(const RsaKey& key, std::span<std::uint8_t> out) {
    using R = Result<std::size_t>;
    if (!key.isLoaded()) return R::failure(ntstatus::invalidParameter);
    const Bn e = keyNumber(hostKeyOf(key), OSSL_PKEY_PARAM_RSA_E);
    if (!e) return R::failure(ntstatus::unsuccessful);
    const std::size_t bits = key.bits();
    const std::size_t modulusSize = (bits + 7) / 8;
    const std::size_t primeSize = (bits + 15) / 16;
    const std::size_t exponentSize = static_cast<std::size_t>(BN_num_bytes(e.get()));
    // Two parts have the modulus' size (n and d) and five the primes' size. For 2048 bits and the
    // exponent 65537 that is 24 + 3 + 2 * 256 + 5 * 128 = 1179 bytes.
    const std::size_t total = headerSize + exponentSize + 2 * modulusSize + 5 * primeSize;
    if (out.empty()) return total;
    if (out.size() < total) return R::failure(ntstatus::bufferTooSmall);

    writeLe32(out.data(), rsaFullPrivateMagic);
    writeLe32(out.data() + 4, static_cast<std::uint32_t>(bits));
    writeLe32(out.data() + 8, static_cast<std::uint32_t>(exponentSize));
    writeLe32(out.data() + 12, static_cast<std::uint32_t>(modulusSize));
    writeLe32(out.data() + 16, static_cast<std::uint32_t>(primeSize));
    writeLe32(out.data() + 20, static_cast<std::uint32_t>(primeSize));
    std::size_t at = headerSize;
    BN_bn2binpad(e.get(), out.data() + at, static_cast<int>(exponentSize));
    at += exponentSize;
    for (const Part& part : partsAfterExponent) {
        const std::size_t size = part.primeSized ? primeSize : modulusSize;
        const Bn number = keyNumber(hostKeyOf(key), part.param);
        // The number is padded with leading zeros to its fixed size, so a short one does not shift
        // the parts behind it. One too large for its place fails, and the private parts already
        // written are wiped before returning.
        if (!number || BN_bn2binpad(number.get(), out.data() + at, static_cast<int>(size)) < 0) {
            OPENSSL_cleanse(out.data(), total);
            return R::failure(ntstatus::unsuccessful);
        }
        at += size;
    }
    return total;
}

Result<RsaKey> importRsaFullPrivateBlob(std::span<const std::uint8_t> blob) {
    using R = Result<RsaKey>;
    if (blob.size() < headerSize || readLe32(blob.data()) != rsaFullPrivateMagic)
        return R::failure(ntstatus::invalidParameter);
    const std::size_t bits = readLe32(blob.data() + 4);
    const std::size_t exponentSize = readLe32(blob.data() + 8);
    const std::size_t modulusSize = readLe32(blob.data() + 12);
    const std::size_t prime1 = readLe32(blob.data() + 16);
    const std::size_t prime2 = readLe32(blob.data() + 20);
    // The blob's own length fields are checked against the bit length before they are used as
    // offsets. The exact total comes last, so every later read stays inside the blob and the casts
    // to int cannot overflow.
    if (bits < 1024 || bits > 16384 || modulusSize != (bits + 7) / 8 || prime1 != prime2 || prime1 != (bits + 15) / 16 ||
        exponentSize == 0 || exponentSize > 8 ||
        blob.size() != headerSize + exponentSize + 2 * modulusSize + 5 * prime1)
        return R::failure(ntstatus::invalidParameter);

    openssl::ParamBuild build(OSSL_PARAM_BLD_new());
    if (!build) return R::failure(ntstatus::noMemory);
    // The builder keeps pointers to the pushed numbers until OSSL_PARAM_BLD_to_param copies them,
    // so all eight must live past that call. Slot 0 is the exponent, and slot i + 1 matches entry
    // i of the table.
    std::array<Bn, 8> numbers;
    std::size_t at = headerSize;
    numbers[0].reset(BN_bin2bn(blob.data() + at, static_cast<int>(exponentSize), nullptr));
    at += exponentSize;
    bool ok = numbers[0] && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, numbers[0].get()) == 1;
    for (std::size_t i = 0; ok && i < partsAfterExponent.size(); ++i) {
        const std::size_t size = partsAfterExponent[i].primeSized ? prime1 : modulusSize;
        numbers[i + 1].reset(BN_bin2bn(blob.data() + at, static_cast<int>(size), nullptr));
        at += size;
        ok = numbers[i + 1] && OSSL_PARAM_BLD_push_BN(build.get(), partsAfterExponent[i].param, numbers[i + 1].get()) == 1;
    }
    if (!ok) return R::failure(ntstatus::invalidParameter);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build.get());
    Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    const bool made = params != nullptr && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
                      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) == 1;
    // The parameters hold copies of the private numbers.
    for (OSSL_PARAM* p = params; p != nullptr && p->key != nullptr; ++p)
        if (p->data != nullptr) OPENSSL_cleanse(p->data, p->data_size);
    OSSL_PARAM_free(params);
    if (!made) return R::failure(ntstatus::invalidParameter);
    // The numbers must make one key pair; a blob with a changed prime is refused.
    Ctx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // The key is still a raw pointer here, so a refusal has to free it by hand.
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) {
        EVP_PKEY_free(key);
        return R::failure(ntstatus::invalidParameter);
    }
    return RsaKey(key);
}

Result<std::size_t> rsaOaepEncrypt(const RsaKey& key, std::span<const std::uint8_t> plaintext,
                                   std::span<std::uint8_t> out) {
    using R = Result<std::size_t>;
    if (!key.isLoaded()) return R::failure(ntstatus::invalidParameter);
    const Ctx ctx = oaepContext(hostKeyOf(key), true);
    if (!ctx) return R::failure(ntstatus::unsuccessful);
    std::size_t size = 0;
    // Without an output buffer OpenSSL reports only the size needed, which for RSA is the modulus'
    // size: 256 bytes for a 2048-bit key, however short the plaintext.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plaintext.data(), plaintext.size()) != 1)
        return R::failure(ntstatus::invalidParameter);
    if (out.empty()) return size;
    if (out.size() < size) return R::failure(ntstatus::bufferTooSmall);
    // On entry `size` tells OpenSSL the room in `out`; on return it holds the bytes written.
    size = out.size();
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, plaintext.data(), plaintext.size()) != 1)
        return R::failure(ntstatus::invalidParameter);
    return size;
}

Result<std::size_t> rsaOaepDecrypt(const RsaKey& key, std::span<const std::uint8_t> ciphertext,
                                   std::span<std::uint8_t> out) {
    using R = Result<std::size_t>;
    if (!key.isLoaded()) return R::failure(ntstatus::invalidParameter);
    const std::size_t modulusSize = (key.bits() + 7) / 8;
    // The size query is answered before the ciphertext is looked at. It gives an upper bound, as
    // the real plaintext length is known only after decryption.
    if (out.empty()) return modulusSize;
    if (ciphertext.size() != modulusSize) return R::failure(ntstatus::invalidBufferSize);
    const Ctx ctx = oaepContext(hostKeyOf(key), false);
    if (!ctx) return R::failure(ntstatus::unsuccessful);
    std::size_t size = out.size();
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, ciphertext.data(), ciphertext.size()) != 1)
        return R::failure(ntstatus::invalidParameter);
    // The plaintext's true length, normally less than the modulus size given by the query; bytes
    // of `out` beyond it are not part of the result.
    return size;
}

}  // namespace platform
