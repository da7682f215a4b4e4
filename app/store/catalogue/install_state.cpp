/*
 * Works out how a product's build stands against the plug-in copies found on this computer.
 * installState goes through the build's wanted formats, judges the best-ranked copies of each, and
 * turns the flags and counts gathered on the way into one state number. conflictingCopies then
 * adds the copies that duplicate the one in a format's chosen folder, which can turn a current
 * state into 6. Nothing is kept between calls, so the result is only as fresh as the Installed
 * passed in.
 */
#include "app/store/catalogue/install_state.h"

#include "app/store/formats/builds.h"
#include "common/base/version_text.h"
#include "platform/base/win_path.h"

namespace torva::nexory {

juce::String folderPartOf(const juce::String& path) {
    const int cut = juce::jmax(path.lastIndexOfChar('\\'), path.lastIndexOfChar('/'));
    return cut < 0 ? juce::String() : path.substring(0, cut);
}

}  // namespace torva::nexory

namespace torva::nexory::ui {
namespace {

// Not being excluded outweighs being placed: 3 for placed, 2 for not placed, 1 for excluded but
// placed, 0 for excluded and not placed.
int rankOf(const InstalledCopy& copy) { return (copy.excluded ? 0 : 2) + (copy.placed ? 1 : 0); }

// Raises `highest` to `version` when it is higher (or nothing was kept yet).
void raise(juce::String& highest, const juce::String& version) {
    // The first version is taken unchecked; after that, one that cannot be compared changes
    // nothing. Numbers are compared, not letters, so 1.10 replaces 1.9.
    if (highest.isEmpty()) {
        highest = version;
        return;
    }
    const VersionOrder order = orderVersions(version, highest);
    if (order.valid && order.order > 0) highest = version;
}

void lower(juce::String& lowest, const juce::String& version) {
    if (lowest.isEmpty()) {
        lowest = version;
        return;
    }
    const VersionOrder order = orderVersions(version, lowest);
    if (order.valid && order.order < 0) lowest = version;
}

std::optional<platform::WinPath> windowsFolder(const juce::String& path) {
    return platform::parseWinPath(path.toStdString()).path;
}

juce::String plainFolder(juce::String path) {
    path = path.replaceCharacter('\\', '/');
    while (path.length() > 1 && path.endsWithChar('/')) path = path.dropLastCharacters(1);
    return path;
}

}  // namespace

bool Installed::hasCopy(const juce::String& productId) const {
    for (const auto& copy : copies)
        if (copy.productId == productId && copy.placed && !copy.excluded) return true;
    return false;
}

VersionOrder orderVersions(const juce::String& a, const juce::String& b) {
    // Identical texts are valid even when they are not version numbers, which lets such copies
    // count as having the build's version.
    if (a == b) return {0, true};
    const auto order = plugins::compareVersionTexts(a.toStdString(), b.toStdString());
    return {order.order, order.comparable};
}

bool sameFolder(const juce::String& a, const juce::String& b) {
    // Windows names one folder in many spellings (C:\Plug-Ins, c:/plug-ins/):
    // compare the parts, as the file system does.
    const auto left = windowsFolder(a);
    const auto right = windowsFolder(b);
    if (left && right) {
        if (left->drive != right->drive || left->names.size() != right->names.size()) return false;
        for (std::size_t i = 0; i < left->names.size(); ++i)
            if (!platform::equalsIgnoreCase(left->names[i], right->names[i])) return false;
        return true;
    }
    // Reached when either text does not parse as a Windows path; here case matters.
    return plainFolder(a) == plainFolder(b);
}

std::vector<InstalledCopy> conflictingCopies(const Installed& installed, const catalogue::Build& build) {
    std::vector<InstalledCopy> conflicts;
    const juce::String& productId = build.productId;
    for (const auto& artifact : build.artifacts) {
        const juce::String& format = artifact.format;
        if (installed.excludedFormats.contains(format) || !formats::isWanted(installed.formats, productId, format)) continue;
        const auto chosen = installed.chosenFolders.find(format);
        if (chosen == installed.chosenFolders.end() || chosen->second.isEmpty()) continue;
        std::vector<InstalledCopy> inside;
        std::vector<InstalledCopy> outside;
        for (const auto& copy : installed.copies) {
            if (copy.productId != productId || copy.format != format || copy.excluded) continue;
            (sameFolder(folderPartOf(copy.path), chosen->second) ? inside : outside).push_back(copy);
        }
        // Without a copy in the chosen folder there is no conflict, and the begin() + 1 below
        // needs at least one. With two copies inside and one outside, the result is the outside
        // one and the second inside.
        if (inside.empty()) continue;
        conflicts.insert(conflicts.end(), outside.begin(), outside.end());
        conflicts.insert(conflicts.end(), inside.begin() + 1, inside.end());
    }
    return conflicts;
}

InstallState installState(const Installed& installed, const juce::var& descriptor) {
    return installState(installed, catalogue::readBuild(descriptor).value_or(catalogue::Build{}));
}

InstallState installState(const Installed& installed, const catalogue::Build& build) {
    InstallState result;
    if (!installed.known) return result;
    const juce::String& productId = build.productId;
    const juce::String& buildId = build.buildId;
    const juce::String& version = build.version;
    const formats::Settings& settings = installed.formats;
    result.buildFormats = build.formats;
    bool anyWanted = false;
    for (const auto& format : result.buildFormats) anyWanted = anyWanted || formats::isWanted(settings, productId, format);
    result.noWantedFormat = !result.buildFormats.isEmpty() && !anyWanted;

    // considered counts the wanted formats judged, current those whose judged copies all match the
    // build; counted says that some copy was found.
    int considered = 0;
    int current = 0;
    bool counted = false;
    bool bestPlaced = false;
    bool newer = false, otherBuild = false, older = false;
    for (const auto& artifact : build.artifacts) {
        const juce::String& format = artifact.format;
        if (installed.excludedFormats.contains(format) || !formats::isWanted(settings, productId, format)) continue;
        const InstalledCopy* best = nullptr;
        for (const auto& copy : installed.copies)
            if (copy.productId == productId && copy.format == format && (best == nullptr || rankOf(copy) > rankOf(*best)))
                best = &copy;
        if (best == nullptr) {
            ++considered;
            result.missing.add(format);
            continue;
        }
        // An AAX plug-in counts only when this system placed it: Pro Tools
        // loads it from its own folder, where others install theirs.
        if (format == "aax" && !best->placed) continue;
        ++considered;
        counted = true;
        bestPlaced = bestPlaced || best->placed;
        if (best->excluded) result.someExcluded = true;
        bool allMatch = true;
        for (const auto& copy : installed.copies) {
            // Copies ranked below the best are ignored: an unplaced 1.2.0 beside a placed 1.3.0
            // does not make the product older.
            if (copy.productId != productId || copy.format != format || rankOf(copy) != rankOf(*best)) continue;
            raise(result.installedVersion, copy.version);
            if (!copy.excluded && copy.buildId == buildId && copy.version == version) continue;
            allMatch = false;
            const VersionOrder order = orderVersions(copy.version, version);
            // A version that cannot be compared counts as another build, as does the same version
            // with a different build id.
            if (!order.valid || order.order == 0) {
                otherBuild = true;
            } else if (order.order < 0) {
                older = true;
                lower(result.oldestOlderVersion, copy.version);
            } else {
                newer = true;
            }
        }
        if (allMatch) ++current;
    }
    result.onlyForeign = counted && !bestPlaced;

    // When no format is wanted, copies still installed give state 2 whatever their version, and
    // conflicts are not looked for.
    if (result.noWantedFormat && considered == 0) {
        juce::StringArray found;
        for (const auto& copy : installed.copies)
            if (copy.productId == productId && !copy.excluded && result.buildFormats.contains(copy.format)) {
                found.addIfNotAlreadyThere(copy.format);
                raise(result.installedVersion, copy.version);
            }
        result.keptUnticked = formats::inTableOrder(found, false);
        if (!result.keptUnticked.isEmpty()) {
            result.state = 2;
            return result;
        }
    }

    // The order decides when formats disagree: for build 1.3.0, a vst3 1.2.0 and a clap 1.4.0 give
    // 5. A current vst3 with clap missing is 1 current of 2 considered, so 4; an older vst3 with
    // clap missing gives 3.
    if (newer)
        result.state = 5;
    else if (otherBuild)
        result.state = 6;
    else if (older)
        result.state = 3;
    else if (considered > 0 && current == considered)
        result.state = 2;
    else if (counted)
        result.state = 4;
    else
        result.state = 1;

    result.conflicts = conflictingCopies(installed, build);
    // Only state 2 is changed; other states keep their number and still carry the list.
    if (!result.conflicts.empty() && result.state == 2) {
        result.state = 6;
        result.conflictOnly = true;
    }
    return result;
}

}  // namespace torva::nexory::ui
