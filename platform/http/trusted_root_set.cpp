// The machine's trusted roots, decoded once per text of the store and added
// to each connection's own certificate store.
#include "platform/http/internal/trusted_root_set.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sodium.h>

#include <climits>
#include <string>

#include "platform/http/internal/http_settings.h"

namespace platform::http {

TrustedRootSet::TrustedRootSet(std::string_view pem, const Digest& digest) : digest_(digest) {
    STACK_OF(X509_INFO)* decoded = nullptr;
    // The memory BIO takes its length as an int; a longer text is not decoded and leaves the set
    // unusable.
    if (pem.size() <= static_cast<std::size_t>(INT_MAX)) {
        BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        if (text != nullptr) decoded = PEM_X509_INFO_read_bio(text, nullptr, nullptr, nullptr);
        BIO_free(text);
    }
    // Errors left in this thread's OpenSSL queue could be taken for the failure of a later TLS
    // call.
    ERR_clear_error();
    if (decoded == nullptr) return;
    for (int i = 0; i < sk_X509_INFO_num(decoded); ++i) {
        const X509_INFO* item = sk_X509_INFO_value(decoded, i);
        if (item->x509 == nullptr && item->crl == nullptr) continue;
        // Takes a reference of its own, since freeing the decoded list below releases the list's
        // references.
        if (item->x509 != nullptr) X509_up_ref(item->x509);
        if (item->crl != nullptr) X509_CRL_up_ref(item->crl);
        items_.emplace_back(item->x509, item->crl);
    }
    sk_X509_INFO_pop_free(decoded, X509_INFO_free);
    usable_ = !items_.empty();
    if (!usable_) return;
    kept_ = curl_share_init();
    if (kept_ == nullptr) return;
    curl_share_setopt(kept_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(kept_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(kept_, CURLSHOPT_USERDATA, &locks_);
    // The plus turns the lambda into a plain function pointer, which the variadic
    // curl_share_setopt needs. The kind of data picks the mutex, and the unlock callback must pick
    // the same one.
    curl_share_setopt(kept_, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* locks) {
        static_cast<decltype(locks_)*>(locks)->at(data).lock();
    });
    curl_share_setopt(kept_, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* locks) {
        static_cast<decltype(locks_)*>(locks)->at(data).unlock();
    });
}

TrustedRootSet::~TrustedRootSet() {
    // Cleanup can still call the lock callbacks; locks_ is alive here because members are
    // destroyed after this body.
    if (kept_ != nullptr) curl_share_cleanup(kept_);
    for (const auto& [certificate, list] : items_) {
        X509_free(certificate);
        X509_CRL_free(list);
    }
}

bool TrustedRootSet::addTo(X509_STORE* store) const {
    if (!usable_ || store == nullptr) return false;
    // The items are only read here; the store takes its own references.
    for (const auto& [certificate, list] : items_) {
        // An item may hold a certificate, a CRL or both, so each is tested for null. A failure
        // stops at once, and what was added before it stays in the caller's store.
        if ((certificate != nullptr && X509_STORE_add_cert(store, certificate) != 1) ||
            (list != nullptr && X509_STORE_add_crl(store, list) != 1)) {
            ERR_clear_error();
            return false;
        }
    }
    return true;
}

// Reads and hashes the store on each call, then compares the digest with the last set's. Reading
// and decoding happen outside the lock, so two threads meeting a new text may each decode it; the
// later one to finish becomes the shared set, and both results remain valid for their holders.
std::shared_ptr<const TrustedRootSet> currentTrustedRoots() {
    static std::mutex lock;
    static std::shared_ptr<const TrustedRootSet> last;
    std::string pem = trustedRootsPem();
    TrustedRootSet::Digest digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(pem.data()), pem.size(),
                       nullptr, 0);
    std::shared_ptr<const TrustedRootSet> set;
    {
        std::lock_guard held(lock);
        if (last && last->digest() == digest) set = last;
    }
    if (!set) {
        set = std::make_shared<const TrustedRootSet>(pem, digest);
        std::lock_guard held(lock);
        last = set;
    }
    // Wiped only after the constructor is done with the text; the set keeps decoded objects and
    // the digest, no view into it.
    sodium_memzero(pem.data(), pem.size());
    return set;
}

}  // namespace platform::http
