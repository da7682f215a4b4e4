/*
 * Remembers verified certificate chains for the life of the process and decodes certificates from
 * PEM text. A caller builds a key with keyOf, asks find, and after a miss hands its own result to
 * keep; the class does no verification, so a chain must be judged before it is kept. One mutex
 * guards the entries, while decoded root texts sit in a separate cache with its own lock.
 */
#include "platform/signing/verified_signatures.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <map>

#include "platform/crypto/openssl_handles.h"

namespace platform::signing {
namespace {

// The length prefix keeps neighbouring parts apart: "ab" then "c" and "a" then "bc" would
// otherwise give the same key.
void appendPart(std::string& key, const void* bytes, std::size_t size) {
    const std::uint64_t length = size;
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(static_cast<const char*>(bytes), size);
}

bool validNow(const Certificate& certificate) {
    X509* x = certificate.native();
    if (x == nullptr) return false;
    // X509_cmp_current_time returns 0 for a date it cannot read; the strict test here and the <=
    // below both turn that into "not valid".
    const bool started = X509_cmp_current_time(X509_get0_notBefore(x)) < 0;
    const bool ended = X509_cmp_current_time(X509_get0_notAfter(x)) <= 0;
    ERR_clear_error();
    return started && !ended;
}

}  // namespace

std::string VerifiedSignatures::keyOf(const std::vector<std::uint8_t>& signatureBlock,
                                      const std::array<std::uint8_t, 32>& digest,
                                      const std::vector<std::string>& rootTexts) {
    std::string key;
    appendPart(key, digest.data(), digest.size());
    appendPart(key, signatureBlock.data(), signatureBlock.size());
    for (const auto& text : rootTexts) appendPart(key, text.data(), text.size());
    return key;
}

std::optional<std::vector<Certificate>> VerifiedSignatures::find(const std::string& key) {
    // The chain is copied out under the lock, so the clock checks run without holding up other
    // threads.
    std::vector<Certificate> chain;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (found == entries_.end()) return std::nullopt;
        chain = found->second;
    }
    // all_of is true for an empty range, so an empty chain has to be turned into a miss
    // explicitly.
    if (chain.empty() || !std::all_of(chain.begin(), chain.end(), validNow)) return std::nullopt;
    return chain;
}

// A known key gets its new chain in place. Otherwise the entry at the front, the earliest added,
// makes room once 16 are held; find does not reorder entries, so use does not extend their stay.
void VerifiedSignatures::keep(std::string key, std::vector<Certificate> chain) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found != entries_.end()) {
        found->second = std::move(chain);
        return;
    }
    if (entries_.size() >= kept) entries_.erase(entries_.begin());
    entries_.emplace_back(std::move(key), std::move(chain));
}

VerifiedSignatures& verifiedSignatures() {
    static auto& memory = *new VerifiedSignatures();  // never destroyed: connection threads may verify at exit
    return memory;
}

// Stops at the first block that does not decode and returns the certificates before it; text
// without any gives an empty vector.
std::vector<Certificate> certificatesInPem(const std::string& text) {
    std::vector<Certificate> out;
    openssl::Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    while (bio) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (cert == nullptr) break;
        out.push_back(Certificate::adopt(cert));
    }
    ERR_clear_error();
    return out;
}

std::vector<Certificate> certificatesOfRootText(const std::string& text) {
    struct Parsed {
        std::mutex mutex;
        std::map<std::string, std::vector<Certificate>> byText;
    };
    static auto& parsed = *new Parsed();  // never destroyed, as above
    {
        std::lock_guard lock(parsed.mutex);
        if (const auto found = parsed.byText.find(text); found != parsed.byText.end()) return found->second;
    }
    // Decoding runs outside the lock, so two threads may decode the same text at once; emplace
    // then keeps the first result and both callers still get a full list.
    auto out = certificatesInPem(text);
    std::lock_guard lock(parsed.mutex);
    // A store is a handful of files: a process that sees more texts than
    // that starts again rather than keep them all.
    if (parsed.byText.size() >= 64) parsed.byText.clear();
    parsed.byText.emplace(text, out);
    return out;
}

}  // namespace platform::signing
