/*
 * Turns a file's signature check into one word for the report. The publisher check decides first;
 * only when it names neither outcome is the plain trust verification run, to learn the code behind
 * the refusal.
 */
#include <cstdio>

#include "app/diagnostic/probes/file_probes.h"
#include "app/diagnostic/base/report_values.h"
#include "common/signing/publisher_signature.h"
#include "platform/signing/code_signing.h"

namespace torva::nexory::diagnostic::platform {
namespace {

constexpr std::uint32_t providerUnknown = 0x800B0001;  // TRUST_E_PROVIDER_UNKNOWN

}  // namespace

juce::var signatureOf(const File& path, bool) {
    juce::var verdict = newObject();
    const int publisher = verifyPublisherSignature(path.path(), nullptr, false, pinnedSigners);
    if (publisher == signedByMaker || publisher == signerNotMaker) {
        setField(verdict, "signature", publisher == signedByMaker ? "valid" : "other-publisher");
        return verdict;
    }
    // Why it was refused: ask the verification once more for its code.
    ::platform::TrustState state;
    const std::uint32_t code = state.verify({path.path(), nullptr, false});
    state.close();
    if (code == 0) {
        setField(verdict, "signature", "other-publisher");  // turned trusted meanwhile
        return verdict;
    }
    // These three codes mean that no signature was there to judge, so the file is "unsigned"; all
    // others are "invalid".
    const bool unsignedFile = code == providerUnknown || code == ::platform::trusterr::subjectFormUnknown ||
                              code == ::platform::trusterr::noSignature;
    setField(verdict, "signature", unsignedFile ? "unsigned" : "invalid");
    // "0x", eight digits and the terminator need 11 characters. providerUnknown, for example,
    // gives "0x800b0001".
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    setField(verdict, "code", hex);
    return verdict;
}

}  // namespace torva::nexory::diagnostic::platform
