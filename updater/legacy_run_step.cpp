#include "updater/legacy_run_step.h"

#include "updater/legacy_requests.h"

namespace torva::nexory::updates {
namespace {

// The pending folder as the request passes read it.
class PendingRequests : public plugins::PluginRequestFolder {
public:
    explicit PendingRequests(PendingFolder& folder) : folder_(folder) {}
    std::vector<std::string> list(std::size_t limit) override { return folder_.list(limit); }
    plugins::TakenRequest take(const std::string& name, std::uint64_t maxBytes) override {
        auto taken = folder_.take(name, maxBytes);
        plugins::TakenRequest out;
        out.state = taken.state == TakenFile::State::read      ? plugins::TakenRequest::State::read
                    : taken.state == TakenFile::State::refused ? plugins::TakenRequest::State::refused
                                                               : plugins::TakenRequest::State::absent;
        out.content = std::move(taken.bytes);
        out.deleted = taken.deleted;
        return out;
    }

private:
    PendingFolder& folder_;
};

}  // namespace

std::vector<std::string> applyLegacyRequestStep(PendingFolder& pending, const RunFolders& folders,
                                                const GrantLookup& grantLookup) {
    PendingRequests requests(pending);
    plugins::GrantLookup lookup;
    if (grantLookup)
        lookup = [&grantLookup](plugins::GrantKind kind, const std::string& name) -> std::optional<plugins::PluginGrant> {
            if (kind != plugins::GrantKind::legacy) return std::nullopt;
            const auto found = grantLookup(grant::Kind::legacy, name);
            if (!found) return std::nullopt;
            plugins::PluginGrant grant;
            grant.kind = plugins::GrantKind::legacy;
            grant.name = found->name;
            return grant;
        };
    return legacywin::applyLegacyRequests(requests, folders.removed, lookup);
}

void addLegacySteps(ProgramSteps& steps) { steps.run.applyLegacyRequests = applyLegacyRequestStep; }

}  // namespace torva::nexory::updates
