/*
 * Builds and reads the payloads of single requests with the putters and the Reader of the wire
 * format. Builders throw on input they refuse. Decoders read into locals, demand that no byte is
 * left over and only then write to the caller's variables, so a bad payload changes nothing.
 */
#include "common/tvrc/tvrc_payloads.h"

#include <stdexcept>
#include <utility>

#include "common/tvrc/tvrc_wipe.h"

namespace tvrc {
namespace {

constexpr std::size_t catalogWordLimit = 8;
constexpr std::size_t emailLimit = 512;
constexpr std::size_t passwordLimit = 4096;
constexpr std::size_t productFieldLimit = 96;
constexpr std::size_t locationLimit = 4096;
constexpr std::string_view betaWord = "beta";

// The match is exact: "FR" or "fr-FR" is unknown.
bool knownLanguage(std::string_view language) { return language == "fr" || language == "en"; }

} // namespace

Bytes catalogQueryPayload(std::uint32_t page)
{
    Bytes out;
    putU32(out, page);
    return out;
}

Bytes catalogQueryPayload(std::uint32_t page, std::string_view language)
{
    Bytes out = catalogQueryPayload(page);
    // An unknown language is left out without an error: page 2 with "de" gives the same bytes as
    // page 2 alone.
    if (knownLanguage(language))
        putText(out, language, catalogWordLimit);
    return out;
}

Bytes catalogPagePayload(std::uint32_t page, std::string_view language, bool beta)
{
    if (!beta)
        return catalogQueryPayload(page, language);
    // The language can't be dropped here, because decodeCatalogPage takes the first text after the
    // page as the language and would refuse "beta" in its place.
    if (!knownLanguage(language))
        throw std::invalid_argument("A beta catalogue page needs its language");
    Bytes out = catalogQueryPayload(page, language);
    putText(out, betaWord, catalogWordLimit);
    return out;
}

Bytes loginPayload(std::string_view first, std::string_view second)
{
    Bytes out;
    try {
        // Room is reserved up front because a vector that grows leaves its old block, with the
        // address or password in it, in freed memory.
        out.reserve(4 + first.size() + second.size());
        putText(out, first, emailLimit);
        putText(out, second, passwordLimit);
    } catch (...) {
        // When the password is too long, the address is already in the buffer, so it is wiped
        // before the error goes on.
        wipeBytes(out);
        throw;
    }
    return out;
}

bool decodeCatalogPage(std::span<const std::uint8_t> bytes, std::uint32_t& page,
                       std::string& language, bool& beta) noexcept
{
    try {
        Reader reader(bytes);
        const std::uint32_t readPage = reader.u32();
        std::string readLanguage;
        bool readBeta = false;
        // Both texts are optional, but only in this order: page alone, page and language, or page,
        // language and "beta".
        if (reader.remaining() > 0) {
            readLanguage = reader.text(catalogWordLimit);
            if (!knownLanguage(readLanguage))
                return false;
        }
        if (reader.remaining() > 0) {
            if (reader.text(catalogWordLimit) != betaWord)
                return false;
            readBeta = true;
        }
        reader.expectEnd();
        page = readPage;
        language = std::move(readLanguage);
        beta = readBeta;
        return true;
    } catch (...) {
        return false;
    }
}

bool decodeLogin(std::span<const std::uint8_t> bytes, std::string& first,
                 std::string& second) noexcept
{
    // Declared outside the try so that the wipes at the end reach them after an exception too.
    std::string readFirst;
    std::string readSecond;
    try {
        Reader reader(bytes);
        readFirst = reader.text(emailLimit);
        readSecond = reader.text(passwordLimit);
        reader.expectEnd();
        // An empty address or password is refused although the payload is well formed.
        if (!readFirst.empty() && !readSecond.empty()) {
            // The caller's former texts are wiped first, as the moves would only release or swap
            // their memory.
            wipeBytes(first);
            wipeBytes(second);
            first = std::move(readFirst);
            second = std::move(readSecond);
            return true;
        }
    } catch (...) {
    }
    wipeBytes(readFirst);
    wipeBytes(readSecond);
    return false;
}

bool decodeProductQuery(std::span<const std::uint8_t> bytes, ProductQuery& query) noexcept
{
    try {
        Reader reader(bytes);
        ProductQuery read;
        read.productId = reader.text(productFieldLimit);
        read.detail = reader.text(productFieldLimit);
        read.version = reader.text(productFieldLimit);
        read.location = reader.text(locationLimit);
        reader.raw(read.nonce.data(), read.nonce.size());
        reader.expectEnd();
        // Each of the four texts is required; the nonce is taken as it comes, whatever its bytes.
        if (read.productId.empty() || read.detail.empty() || read.version.empty()
            || read.location.empty())
            return false;
        query = std::move(read);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tvrc
