/*
 * Reads an RSA public key from PEM text and checks RS256 signatures with it. parsePublicKey
 * chooses by the PEM label, and both forms end in parsePkcs1RsaKey. The DER readers hand back end
 * positions, so each read starts where the previous one stopped, and outer lengths must reach
 * exactly the end of the input, which refuses trailing bytes. Bad input gives an empty result or a
 * key with `valid` false.
 */
#include "agent/account/tvlic_keys.h"

#include <array>

#include "agent/https/tvlic_codecs.h"
#include "platform/crypto/cng_signature.h"

namespace tvlic {

std::vector<std::uint8_t> pemDecode(std::string_view text, std::string_view label) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    const auto start = text.find(begin);
    if (start == std::string_view::npos) return {};
    const auto bodyStart = start + begin.size();
    // The end line is searched for after the begin line, so an earlier stray end line is ignored.
    const auto stop = text.find(end, bodyStart);
    if (stop == std::string_view::npos) return {};
    std::string body;
    // Line breaks and blanks are dropped; other foreign characters are left for base64Decode to
    // judge.
    for (char c : text.substr(bodyStart, stop - bodyStart))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') body.push_back(c);
    if (body.empty()) return {};
    auto bytes = base64Decode(body);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

std::optional<DerHeader> derReadHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 2 > bytes.size()) return std::nullopt;
    DerHeader header;
    header.tag = bytes[at];
    std::size_t position = at + 1;
    const std::uint8_t first = bytes[position++];
    if (first < 0x80) {
        header.length = first;
    } else {
        // In the long form the low seven bits count the length bytes that follow: 82 01 0A gives
        // count 2 and length 266. The indefinite form 80 gives count 0 and is refused.
        const std::size_t count = first - 0x80u;
        if (count < 1 || count > 4 || position + count > bytes.size()) return std::nullopt;
        // DER demands the shortest encoding, so a leading zero byte is refused here and a
        // long-form length below 128 is refused after the loop.
        if (count >= 2 && bytes[position] == 0) return std::nullopt;
        std::size_t length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[position++];
        if (length < 128) return std::nullopt;
        header.length = length;
    }
    header.contentStart = position;
    // The checks above keep `position` within the bytes, so this subtraction cannot wrap; adding
    // the length to the position instead could.
    if (header.length > bytes.size() - position) return std::nullopt;
    return header;
}

std::optional<std::pair<std::vector<std::uint8_t>, std::size_t>> derReadInteger(std::span<const std::uint8_t> bytes,
                                                                                std::size_t at) {
    const auto header = derReadHeader(bytes, at);
    if (!header || header->tag != 0x02 || header->length == 0) return std::nullopt;
    auto content = bytes.subspan(header->contentStart, header->length);
    if (content[0] & 0x80) return std::nullopt;  // negative
    // A leading zero is accepted only where it keeps the next byte from reading as a sign: 00 C1
    // yields C1, while 00 41 is refused.
    if (content[0] == 0) {
        if (content.size() == 1) return std::nullopt;            // the value 0
        if ((content[1] & 0x80) == 0) return std::nullopt;       // a zero byte that pads nothing
        content = content.subspan(1);
    }
    return std::make_pair(std::vector<std::uint8_t>(content.begin(), content.end()),
                          header->contentStart + header->length);
}

RsaPublicKey parsePkcs1RsaKey(std::span<const std::uint8_t> der) {
    RsaPublicKey key;
    const auto sequence = derReadHeader(der, 0);
    if (!sequence || sequence->tag != 0x30 || sequence->contentStart + sequence->length != der.size()) return key;
    const auto modulus = derReadInteger(der, sequence->contentStart);
    if (!modulus) return key;
    const auto exponent = derReadInteger(der, modulus->second);
    if (!exponent || exponent->second != der.size()) return key;
    const auto& n = modulus->first;
    const auto& e = exponent->first;
    // Sizes are in bytes after the padding zero is dropped, so this admits the usual 2048-bit keys
    // and goes up to 8192 bits.
    if (n.size() < 256 || n.size() > 1024) return key;
    // The exponent must be odd and not 1; 65537, stored as 01 00 01, passes.
    if (e.empty() || e.size() > 8 || (e.back() & 1) == 0 || (e.size() == 1 && e[0] < 3)) return key;
    // The key is filled only after the last check, so a refused key keeps empty vectors, which
    // verifyRs256 turns down.
    key.modulus = n;
    key.exponent = e;
    key.valid = true;
    return key;
}

RsaPublicKey parsePublicKey(std::string_view pem) {
    if (pem.find("-----BEGIN RSA PUBLIC KEY-----") != std::string_view::npos) {
        const auto der = pemDecode(pem, "RSA PUBLIC KEY");
        return der.empty() ? RsaPublicKey{} : parsePkcs1RsaKey(der);
    }
    const auto der = pemDecode(pem, "PUBLIC KEY");
    const std::span<const std::uint8_t> bytes(der);
    const auto sequence = derReadHeader(bytes, 0);
    if (!sequence || sequence->tag != 0x30 || sequence->contentStart + sequence->length != bytes.size()) return {};
    static constexpr std::array<std::uint8_t, 15> rsaEncryption{0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                                0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
    const std::size_t algorithmAt = sequence->contentStart;
    // The length test comes first because it guarantees that the comparison stays inside `bytes`.
    // The identifier must match as a whole, so a different encoding of it is refused.
    if (sequence->length < rsaEncryption.size() ||
        !std::equal(rsaEncryption.begin(), rsaEncryption.end(), bytes.begin() + static_cast<long>(algorithmAt)))
        return {};
    const auto bitString = derReadHeader(bytes, algorithmAt + rsaEncryption.size());
    // The first content byte of a BIT STRING counts its unused bits. It must be 0 here, and it is
    // skipped before the inner key is parsed.
    if (!bitString || bitString->tag != 0x03 || bitString->length <= 1 ||
        bitString->contentStart + bitString->length != bytes.size() || bytes[bitString->contentStart] != 0)
        return {};
    return parsePkcs1RsaKey(bytes.subspan(bitString->contentStart + 1, bitString->length - 1));
}

bool verifyRs256(const RsaPublicKey& key, std::span<const std::uint8_t> signedBytes,
                 std::span<const std::uint8_t> signature) {
    if (key.modulus.empty() || key.exponent.empty() || signedBytes.empty() || signature.empty()) return false;
    const auto digest = sha256(signedBytes.data(), signedBytes.size());
    return platform::cng::verifyPkcs1Sha256(platform::cng::rsaPublicBlob(key.modulus, key.exponent), digest, signature);
}

}  // namespace tvlic
