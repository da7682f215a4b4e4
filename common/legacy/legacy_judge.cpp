#include "common/legacy/legacy_judge.h"

#include <chrono>

#include "common/plugins/plugin_format.h"
#include "common/signing/publisher_signature.h"
#include "platform/base/win_path.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/internal/legacy_signers.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_files.h"

namespace torva::nexory::legacywin {
namespace {

LegacyVerdict notOurs(LegacyVerdict verdict, std::string_view reason) {
    verdict.kind = verdictNotOurs;
    verdict.reason = std::string(reason);
    return verdict;
}

// Read access sharing reads only, no link, a disk file; a sharing violation
// is tried 3 more times, 50 ms apart.
platform::Result<platform::File> openForSignature(std::string_view path, const plugins::EngineSeams& engine) {
    for (int attempt = 0;; ++attempt) {
        auto opened = platform::openFile(path, platform::accessRead, platform::shareRead,
                                         platform::Disposition::openExisting);
        if (opened || opened.error() != platform::winerr::sharingViolation || attempt == 3) return opened;
        engine.pause(std::chrono::milliseconds(50));
    }
}

}  // namespace

bool isFormerRelease(const Places& places, std::string_view productId, std::string_view formatId,
                     std::string_view binary) {
    if (formatId == "aax") {
        if (places.aaxCheck) return places.aaxCheck(binary);
        if (binary.empty()) return false;
        auto opened = openForSignature(binary, places.engine);
        if (!opened) return false;
        const auto info = opened->info();
        if (!info || info->kind != platform::EntryKind::file) return false;
        return verifyPublisherSignature(binary, &*opened, false, formerAaxSigners) == signedByMaker;
    }
    const auto digest = fileSha256(binary);
    if (!digest || !places.knownRelease) return false;
    return places.knownRelease(productId, formatId, *digest);
}

int inspectPlace(const LegacyProduct& product, const LegacyFormat& format, std::string_view folder,
                 const Places& places, std::string* copyPath) {
    if (folder.empty() || platform::entryKind(folder) == platform::EntryKind::missing) return placeAbsent;
    if (!isPlainFolder(folder)) return placeRefused;
    if (!places.isProtected(folder)) return placeRefused;
    const std::string name = fileNameFor(product, format);
    const int state = exactNameState(folder, name);
    if (state == nameAbsent) return placeAbsent;
    if (state == nameLink || state == nameSpelledOtherwise) return placeOther;
    const std::string entry = platform::joinPath(folder, name);
    std::string binary = entry;
    if (state == nameFolder) {
        if (!format.mayBeBundle) return placeOther;
        std::size_t budget = bundleEntryBudget;
        if (!isPlainTree(entry, places, budget, 0)) return places.mode == serviceView ? placeRefused : placeOther;
        binary = bundleBinaryPath(entry, product, format);
        if (binary.empty() || platform::entryKind(binary) != platform::EntryKind::file) return placeOther;
    }
    const ImageProbe probe = probeImage(binary);
    if (probe.hasIdentitySection || !probe.isImage) return placeOther;
    if (places.mode == serviceView) {
        const bool safe = places.binaryCheck ? places.binaryCheck(binary) : adminOnlyAcl(binary);
        if (!safe) return placeRefused;
    }
    if (!isFormerRelease(places, product.id, format.id, binary)) return placeOther;
    if (copyPath != nullptr) *copyPath = entry;
    return placeFormerCopy;
}

LegacyVerdict judgeBinary(std::string_view folder, std::string_view entryName, std::string_view formatId,
                          const Places& places, std::string_view expectedName) {
    LegacyVerdict verdict;
    const LegacyFormat* former = formatRow(formatId);
    const plugins::PluginFormat* format = plugins::formatById(formatId);
    if (former == nullptr || format == nullptr) return notOurs(verdict, "format");
    const std::string_view extension = former->windowsExtension;
    if (entryName.size() <= extension.size() || !entryName.ends_with(extension))
        return notOurs(verdict, "other-format");
    const int state = exactNameState(folder, entryName);
    if (state == nameAbsent) return notOurs(verdict, "absent");
    if (state == nameLink || state == nameSpelledOtherwise) return notOurs(verdict, "link");
    const std::string binary = binaryPath(folder, entryName, state, *format);
    if (binary.empty()) return notOurs(verdict, "not-a-plugin");
    const ImageProbe probe = probeImage(binary);
    if (!probe.isImage) return notOurs(verdict, "not-a-plugin");

    if (const auto narrow = parseEntryName(entryName)) {
        const std::string_view stem = std::string_view(*narrow).substr(0, narrow->size() - extension.size());
        for (const auto& product : legacyProducts)
            if (product.fileName == stem) verdict.product = &product;
    }

    if (probe.hasIdentitySection) {
        const auto identity = plugins::identityAndSignature(binary, places.engine);
        if (identity) {
            const bool makers = identity->signedByMaker || (places.identityCheck && places.identityCheck(binary));
            if (makers && identity->identity.format == format->displayName) {
                verdict.kind = verdictOurs;
                verdict.word = "harbelle";
                verdict.product = nullptr;
                verdict.productId = identity->identity.productId;
                verdict.version = identity->identity.version;
                verdict.buildId = identity->identity.buildId;
                return verdict;
            }
        }
    } else if (verdict.product != nullptr && isFormerRelease(places, verdict.product->id, formatId, binary)) {
        verdict.kind = verdictOurs;
        verdict.word = verdict.product->beta ? "beta" : "former";
        return verdict;
    }

    verdict.otherPublisher = places.publisherCheck
                                 ? places.publisherCheck(binary)
                                 : verifyPublisherSignature(binary, nullptr, false, pinnedSigners) == signerNotMaker;
    if (verdict.otherPublisher) return notOurs(verdict, "other-maker");
    if (verdict.product != nullptr) {
        verdict.kind = verdictUnknown;
        verdict.word = "unknown";
        return verdict;
    }
    if (!expectedName.empty() && platform::equalsIgnoreCase(entryName, expectedName)) {
        verdict.kind = verdictUnknown;
        verdict.word = "unknown";
        return verdict;
    }
    return notOurs(verdict, "other-name");
}

}  // namespace torva::nexory::legacywin
