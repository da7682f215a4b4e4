/*
 * Gathers what is known about the installed programs and their services. A ProgramProbe is built
 * once per section, takes one snapshot of the running processes and then answers for each program
 * file; serviceState adds the service keys to the same object. On a substitute root only presence
 * and version are read, from the files below that root.
 */
#include "app/diagnostic/probes/nexory_facts.h"

#include "app/diagnostic/probes/file_probes.h"
#include "app/diagnostic/base/report_values.h"
#include "app/diagnostic/base/text_helpers.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/services/service_manager.h"

namespace torva::nexory::diagnostic::platform {
namespace {

// Only this exact pipe name selects the release services; with any other the test services are
// queried.
constexpr const char* releasePipe = "store.torva.nexory.agent";

// Pending and paused states also come out as "other".
const char* stateWord(std::uint32_t state) {
    if (state == ::platform::svc::running) return "running";
    if (state == ::platform::svc::stopped) return "stopped";
    return "other";
}

const char* startWord(std::uint32_t startType) {
    if (startType == ::platform::svc::autoStart) return "automatic";
    if (startType == ::platform::svc::demandStart) return "manual";
    if (startType == ::platform::svc::disabled) return "disabled";
    return "other";
}

}  // namespace

// The folder is worked out from the parameter, not from env_, which is initialised after it. The
// probe keeps a reference to env, so env must outlive it.
ProgramProbe::ProgramProbe(const Env& env)
    : installFolder_(realMachine(env.options)
                         ? toFile(knownFolder(KnownFolderId::programFiles)).child("TORVA\\Nexory")
                         : env.options.substituteRoot.child("Program Files\\TORVA\\Nexory")),
      env_(env) {
    if (!realMachine(env.options)) return;
    // Taken once, so a program started or ended later does not change the answers. On a substitute
    // root the set stays empty and is never consulted.
    for (const auto& process : processes()) runningNames_.insert(lowerAscii(process.exeName));
}

// A missing file yields just "present": false, with no version or signature keys.
juce::var ProgramProbe::program(const std::string& fileName) const {
    juce::var facts = newObject();
    const File file = installFolder_.child(fileName);
    const bool present = file.isFile();
    setField(facts, "present", present);
    if (!present) return facts;
    setField(facts, "version", textValue(versionInfo(file.path()).version));
    if (!realMachine(env_.options)) return facts;
    setField(facts, "running", runningNames_.count(lowerAscii(fileName)) != 0);
    const juce::var signature = signatureOf(file, true);
    // The signature's keys are copied flat into the program's own object: "signature" and, for a
    // refused file, "code".
    for (const auto& property : signature.getDynamicObject()->getProperties())
        facts.getDynamicObject()->setProperty(property.name, property.value);
    return facts;
}

// A juce::var holding an object shares it, so the keys are added to the object passed in, and the
// same object is returned.
juce::var serviceState(const Env& env, juce::var facts, const std::string& serviceName) {
    if (!realMachine(env.options)) return facts;
    const auto manager = ::platform::openServiceManager(::platform::svc::managerConnect);
    // A manager that cannot be opened passes its error on, so both failures take the path below.
    // Access denied, for example, becomes "error-5".
    const auto service = manager ? ::platform::openService(*manager, serviceName,
                                                           ::platform::svc::queryStatus | ::platform::svc::queryConfig)
                                 : ::platform::Result<::platform::ServiceHandle>::failure(manager.error());
    if (!service) {
        if (service.error() == ::platform::winerr::serviceDoesNotExist)
            setField(facts, "state", "not-installed");
        else
            setField(facts, "state", unreadableValue("error-" + std::to_string(service.error())));
        return facts;
    }
    // Status and configuration are asked for separately; if one query fails, its keys are left out
    // and the other's remain.
    if (const auto status = ::platform::queryServiceStatus(*service)) {
        setField(facts, "state", stateWord(status->currentState));
        setField(facts, "lastExit", static_cast<juce::int64>(status->win32ExitCode));
    }
    if (const auto config = ::platform::queryServiceConfig(*service))
        setField(facts, "startType", startWord(config->startType));
    return facts;
}

void nexoryFacts(Env& env, Section& section) {
    const ProgramProbe probe(env);
    const bool release = env.options.agentPipe == releasePipe;
    section.set("app", probe.program("TorvaNexory.exe"));
    section.set("agent", serviceState(env, probe.program("TorvaNexoryAgent.exe"),
                                      release ? "TorvaNexoryAgent" : "TorvaNexoryTestAgent"));
    section.set("service", serviceState(env, probe.program("TorvaNexoryUpdater.exe"),
                                        release ? "TorvaNexoryUpdater" : "TorvaNexoryTestUpdater"));
}

}  // namespace torva::nexory::diagnostic::platform
