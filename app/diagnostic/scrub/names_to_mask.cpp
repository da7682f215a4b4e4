// The names that must not appear in a report, gathered from the machine.
#include "app/diagnostic/scrub/masked_names.h"
#include "app/diagnostic/base/options.h"
#include "app/diagnostic/base/places.h"
#include "app/diagnostic/base/section.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/base/machine.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic::platform {
namespace {

// GetUserNameW: the logon name without its domain.
std::string userName() {
    const std::string account = ::platform::currentAccountName();
    const std::size_t slash = account.rfind('\\');
    return slash == std::string::npos ? account : account.substr(slash + 1);
}

}  // namespace

MaskedNames maskedNames(const Env& env) {
    MaskedNames names;
    // The home given by env and the profile folder Windows reports may be the same path or differ;
    // both are added without a comparison.
    if (!env.home.isEmpty()) names.homes.push_back(env.home.path());
    const std::string profile = knownFolder(KnownFolderId::profile);
    if (!profile.empty()) {
        names.homes.push_back(profile);
        // The short 8.3 form names the same folder with other text, so masking the long path alone
        // would leave it readable. A form over 1024 bytes is not added.
        if (const auto shortForm = ::platform::shortPathName(profile); shortForm && shortForm->size() <= 1024)
            names.homes.push_back(*shortForm);
    }
    names.userName = userName();
    // An empty answer adds no entry to people, hosts or ids, while a repeated one is kept.
    if (const std::string display = ::platform::accountDisplayName(::platform::currentAccountName()); !display.empty())
        names.people.push_back(display);
    // The 64-bit view is asked for here and for MachineGuid, since a 32-bit process would
    // otherwise be redirected to another key.
    if (const std::string owner = readRegistryText(RegistryRoot::localMachine,
                                                   u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"RegisteredOwner",
                                                   ::platform::reg::wow64Key64);
        !owner.empty())
        names.people.push_back(owner);
    for (const auto kind : {::platform::ComputerNameKind::netBios, ::platform::ComputerNameKind::dnsHostname,
                            ::platform::ComputerNameKind::dnsFullyQualified})
        if (std::string host = ::platform::computerNameEx(kind); !host.empty()) names.hosts.push_back(std::move(host));
    if (const std::string guid = readRegistryText(RegistryRoot::localMachine, u"SOFTWARE\\Microsoft\\Cryptography",
                                                  u"MachineGuid", ::platform::reg::wow64Key64);
        !guid.empty())
        names.ids.push_back(guid);
    const std::string& origin = env.options.storeOrigin;
    if (const std::size_t scheme = origin.find("://"); scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t slash = origin.find('/', start);
        names.ownHost = origin.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    }
    return names;
}

}  // namespace torva::nexory::diagnostic::platform
