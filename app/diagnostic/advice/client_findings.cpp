// The client findings: the candidate advice of fixed rules over the
// report and the agent facts, filtered by what the client asks about, the
// three first by code, and the DAWs offered in the "in which DAW" question.
#include <algorithm>
#include <cmath>

#include "app/diagnostic/advice/advice.h"
#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/base/options.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/text_helpers.h"
#include "common/base/version_text.h"
#include "common/legacy/legacy_tables.h"

namespace torva::nexory::diagnostic {
using namespace client_code;
namespace {

// Chooses what the client is told: rules over the report sections and the agent's facts propose
// coded advice, and clientFindings sorts it by code and keeps three at most. Proposals go through
// Candidates, which filters the product codes by what the client asked about and drops repeats, so
// rules need not check each other. The code doubles as the priority, the lowest first. The list of
// DAWs to offer is made separately and does not depend on the advice.
bool sameNoCase(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

class Candidates {
public:
    Candidates(const Options& options, const AgentFacts& facts) : options_(options), facts_(facts) {}

    // Codes from formerThere (11) to pluginOld (19) concern a product and must fit the client's
    // choice; the others pass whatever was chosen. An equal code with the same product id and name
    // is a repeat, and the first one proposed is kept with its details.
    void propose(ClientAdvice advice) {
        if (advice.code >= formerThere && advice.code <= pluginOld && !passesChoice(advice)) return;
        for (const auto& held : list_)
            if (held.code == advice.code && held.productId == advice.productId && held.product == advice.product) return;
        list_.push_back(std::move(advice));
    }

    // Gives the list itself and not a copy, because clientFindings sorts it in place.
    std::vector<ClientAdvice>& list() { return list_; }

private:
    // An advice with a product id is matched on the key exactly. One with a name alone, such as an
    // unfinished migration, is matched on name or key without regard to case. The result points
    // into the facts, and is null for an unknown product.
    const ProductFacts* named(const ClientAdvice& advice) const {
        for (const auto& product : facts_.products) {
            if (!advice.productId.empty() ? product.key == advice.productId
                                          : sameNoCase(product.name, advice.product) || sameNoCase(product.key, advice.product))
                return &product;
        }
        return nullptr;
    }

    bool passesChoice(const ClientAdvice& advice) const {
        const ProductFacts* r = named(advice);
        // For choice 1 the client named a product. options_.product is compared with product keys,
        // and options_.productId with the advice's product name, which lets an advice about a
        // product the agent does not know still pass.
        if (options_.choice == 1) {
            if (!advice.productId.empty()) return advice.productId == options_.product;
            if (r != nullptr && r->key == options_.product) return true;
            return sameNoCase(advice.product, options_.productId);
        }
        // Choice 2 takes codes 11 to 16, so an old plug-in (19) is not mentioned there, and the
        // product must be known to the agent. Under other choices no product advice passes.
        if (options_.choice == 2) return advice.code >= formerThere && advice.code <= installIncomplete && r != nullptr;
        return false;
    }

    // Both are references, so the options and facts must outlive this object; clientFindings
    // declares its facts before it for that reason.
    const Options& options_;
    const AgentFacts& facts_;
    std::vector<ClientAdvice> list_;
};

ClientAdvice adviceOf(int code) {
    ClientAdvice advice;
    advice.code = code;
    return advice;
}

ClientAdvice aboutProduct(int code, const ProductFacts& product) {
    ClientAdvice advice = adviceOf(code);
    advice.productId = product.key;
    advice.product = product.name;
    return advice;
}

const ProductFacts* installationOf(const AgentFacts& facts, const std::string& id) {
    // Without this test an empty id could match a product whose key is empty.
    if (id.empty()) return nullptr;
    for (const auto& product : facts.products)
        if (product.key == id) return &product;
    return nullptr;
}

// Keeps missing values out of the number rules: an empty var converts to 0, which would read as a
// full disk.
bool isNumber(const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }

void applicationRules(Candidates& out, const juce::var& n, const AgentFacts& facts, const Options& options) {
    const juce::var app = fieldOf(n, "app");
    const juce::var agent = fieldOf(n, "agent");
    const juce::var service = fieldOf(n, "service");
    // At most one advice comes from this chain. A damaged application hides the stale or stopped
    // agent, whose advice would not help until the application is repaired.
    if (isFlag(app, "present", false) || textAt(app, "signature") == "invalid") out.propose(adviceOf(nexoryDamaged));
    else if (isFlag(agent, "stale", true)) out.propose(adviceOf(agentStale));
    // The run found it stopped: said even when the last request still reached
    // it (it stopped since), so the user is offered its start first.
    else if (agentFoundStopped(agent) && facts.agentAsked) out.propose(adviceOf(agentStopped));

    const std::string state = textAt(service, "state");
    // This rule and the next ask for opposite states of the service, so they cannot both hold: one
    // needs it not installed, the other installed but waiting for approval.
    if (facts.migrationServiceMissing && state != "service-installed") out.propose(adviceOf(nexoryIncomplete));
    if (state == "service-installed" && textAt(service, "background") == "requires-approval") out.propose(adviceOf(serviceOff));

    std::string version = textAt(app, "version");
    // Falls back on the version in the options when the report gives none for the application.
    if (version.empty()) version = options.nexoryVersion;
    if (!facts.latestVersion.empty() && isOlderVersion(version, facts.latestVersion)) out.propose(adviceOf(nexoryOld));

    if (facts.known && facts.connected)
        for (const auto& m : itemsOf(fieldOf(n, "migration"))) {
            const std::string mState = textAt(m, "state");
            // Other states of a migration are not treated as unfinished. The name in the report is
            // matched to a legacy id that is not a beta, and the client sees the family name.
            if (mState != "started" && mState != "aside") continue;
            for (const auto& row : legacywin::legacyProducts)
                if (!row.beta && row.id == textAt(m, "name")) {
                    ClientAdvice advice = adviceOf(migrationUnfinished);
                    advice.product = std::string(row.familyName);
                    out.propose(std::move(advice));
                }
        }
}

void networkRules(Candidates& out, const juce::var& w) {
    const juce::var dns = fieldOf(w, "dns");
    const juce::var https = fieldOf(w, "https");
    const std::string error = textAt(https, "error");
    // A certificate error is left out because it is not a sign of being offline. An https part
    // that is missing or unreadable proves nothing either, so it does not count as a failure.
    const bool httpsFailed = https.getDynamicObject() != nullptr && !https.getDynamicObject()->hasProperty("unreadable") &&
                             !error.empty() && error != "certificate";
    // A local address rules out the offline advice, whatever the name lookup or the request gave.
    if (!isFlag(dns, "localAddress", true) && (isFlag(dns, "resolved", false) || httpsFailed)) out.propose(adviceOf(offline));
    if (isFlag(fieldOf(w, "firewall"), "blocksNexory", true)) out.propose(adviceOf(firewallBlocks));
    const juce::var offset = fieldOf(w, "clockOffsetSeconds");
    // Both directions count, and exactly 60 seconds is still accepted: 61 or -61 proposes the
    // advice.
    if (isNumber(offset) && std::fabs(static_cast<double>(offset)) > 60) out.propose(adviceOf(clockWrong));
}

void dawRules(Candidates& out, const juce::var& d) {
    const auto& installed = itemsOf(fieldOf(d, "installed"));
    bool logicOk = false;
    for (const auto& i : installed)
        if (textAt(i, "id") == "logic" && textAt(i, "place") == "applications") logicOk = true;
    // The same places as placeTable in advice_plugins.cpp; a place added to one list has to be
    // added to the other for the report and the client advice to agree.
    static const char* const badPlaces[] = {"desktop", "downloads", "documents", "translocation",
                                            "other-disk", "trash", "home-other"};
    for (const auto& i : installed) {
        const std::string id = textAt(i, "id");
        const std::string place = textAt(i, "place");
        if (id != "logic" && id != "garageband") continue;
        if (std::none_of(std::begin(badPlaces), std::end(badPlaces), [&](const char* bad) { return place == bad; })) continue;
        const bool running = isFlag(i, "running", true);
        // A closed copy matters less. It is skipped if it lies in the Trash or if a Logic stands
        // in Applications, but a temporary macOS path is reported in both cases.
        if (!running && place != "translocation" && (logicOk || place == "trash")) continue;
        ClientAdvice advice = adviceOf(logicPlace);
        advice.product = id == "logic" ? "Logic" : "GarageBand";
        advice.runningFromDesktop = running && place == "desktop";
        out.propose(std::move(advice));
    }
}

void productRules(Candidates& out, const juce::var& p, const AgentFacts& facts, const Options& options) {
    if (!facts.migrationWaiting.empty()) {
        // migrationNotDone (10) is below the range that propose filters, so the client's choice is
        // applied here: with choice 1 a waiting product must be the one named, otherwise one
        // waiting product is enough.
        bool named = options.choice != 1;
        for (const auto& waiting : facts.migrationWaiting)
            if (sameNoCase(waiting, options.productId) || sameNoCase(waiting, options.product)) named = true;
        if (named) {
            ClientAdvice advice = adviceOf(migrationNotDone);
            advice.count = std::max(0, facts.migrationCount);
            out.propose(std::move(advice));
        }
    }

    for (const auto& g : itemsOf(fieldOf(p, "duplicates"))) {
        if (!isFlag(g, "formerAndHarbelle", true)) continue;
        bool former = false;
        for (const auto& copy : itemsOf(fieldOf(g, "copies")))
            if (textAt(copy, "edition") == "former") former = true;
        const ProductFacts* inst = installationOf(facts, textAt(g, "product"));
        // The report and the agent must agree: a former copy is on the disk, and the agent still
        // has its migration pending. A blocked product is left to the install-blocked rule below.
        if (former && inst != nullptr && inst->migrationPending && inst->blockCause.empty())
            out.propose(aboutProduct(formerThere, *inst));
    }

    for (const auto& o : itemsOf(fieldOf(p, "ours"))) {
        if (textAt(o, "edition") != "harbelle" || textAt(o, "place") == "unused-folder") continue;
        const ProductFacts* inst = installationOf(facts, textAt(o, "product"));
        if (inst == nullptr) continue;
        const bool broken = isFlag(o, "quarantine", true) || textAt(o, "signature") == "invalid" || isFlag(o, "readable", false);
        // What the report sees is not enough; the agent must hold the product as damaged too. The
        // update test is separate, so both can be proposed, and clientFindings then drops the
        // update.
        if (broken && inst->damaged && inst->blockCause.empty()) out.propose(aboutProduct(pluginDamaged, *inst));
        if (inst->updateWaiting && inst->blockCause.empty()) out.propose(aboutProduct(pluginOld, *inst));
    }

    for (const auto& inst : facts.products) {
        if (inst.blockCause.empty()) continue;
        ClientAdvice advice = aboutProduct(installBlocked, inst);
        advice.format = inst.blockFormat;
        advice.cause = inst.blockCause;
        advice.said = inst.blockSaid;
        out.propose(std::move(advice));
    }

    for (const auto& inst : facts.products) {
        // Complements the loop above: a product with a block cause was reported there, so it does
        // not also get a missing format advice.
        if (!inst.blockCause.empty() || inst.missingFormats.empty()) continue;
        // One advice per product: the first missing format stands for the others.
        const std::string& format = inst.missingFormats.front();
        const juce::var* taken = nullptr;
        for (const auto& e : itemsOf(fieldOf(fieldOf(p, "others"), "listAll"))) {
            const std::string place = textAt(e, "place");
            const std::string name = lowerAscii(textAt(e, "name"));
            // The place counts as taken when a foreign entry of the same format lies in the user
            // or system folder under the product's name or key, whatever the case. That turns
            // "incomplete" into "taken".
            if (textAt(e, "format") == format && (place == "user-folder" || place == "system-folder") &&
                (name == lowerAscii(inst.name) || name == lowerAscii(inst.key))) {
                taken = &e;
                break;
            }
        }
        ClientAdvice advice = aboutProduct(taken != nullptr ? formatTaken : installIncomplete, inst);
        advice.format = format;
        if (taken != nullptr) {
            advice.place = textAt(*taken, "place");
            // The folder's path is read from the root with the same format and place; it stays
            // empty if no root matches.
            for (const auto& root : itemsOf(fieldOf(p, "roots")))
                if (textAt(root, "format") == format && textAt(root, "place") == advice.place) {
                    advice.folder = textAt(root, "folder");
                    break;
                }
        }
        out.propose(std::move(advice));
    }
}

}  // namespace

bool isOlderVersion(const std::string& version, const std::string& latest) {
    const auto order = plugins::compareVersionTexts(version, latest);
    // Texts that cannot be compared give false, so an unclear version never leads to advice to
    // update.
    return order.comparable && order.order < 0;
}

const char* clientAdviceName(int code) {
    switch (code) {
        case nexoryDamaged: return "nexory-damaged";
        case nexoryIncomplete: return "nexory-incomplete";
        case serviceOff: return "service-off";
        case agentStopped: return "agent-stopped";
        case agentStale: return "agent-stale";
        case offline: return "offline";
        case firewallBlocks: return "firewall";
        case clockWrong: return "clock";
        case nexoryOld: return "nexory-old";
        case logicPlace: return "logic-place";
        case migrationNotDone: return "migration-not-done";
        case formerThere: return "former-there";
        case migrationUnfinished: return "migration-unfinished";
        case installBlocked: return "install-blocked";
        case pluginDamaged: return "plugin-damaged";
        case formatTaken: return "format-taken";
        case installIncomplete: return "install-incomplete";
        case pluginOld: return "plugin-old";
        case diskFull: return "disk-full";
        // An unknown code, such as the unused 17 and 18, gives an empty text and not a null
        // pointer.
        default: return "";
    }
}

// Offers running DAWs first, then the other installed ones. Ids missing from dawTable and copies
// in the Trash are left out, and each id appears once.
std::vector<DawChoice> dawChoices(const juce::var& daws) {
    std::vector<DawChoice> running, others;
    const auto holds = [](const std::vector<DawChoice>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(), [&](const DawChoice& c) { return c.id == id; });
    };
    for (const auto& item : itemsOf(fieldOf(daws, "installed"))) {
        const std::string id = textAt(item, "id");
        const auto row = std::find_if(dawTable().begin(), dawTable().end(), [&](const DawInfo& info) { return info.id == id; });
        if (row == dawTable().end() || textAt(item, "place") == "trash") continue;
        if (isFlag(item, "running", true)) {
            // The same DAW can be listed closed first and running later; the running copy then
            // takes it out of the other list, so the result does not depend on the order of
            // entries.
            std::erase_if(others, [&](const DawChoice& c) { return c.id == id; });
            if (!holds(running, id)) running.push_back({id, row->name});
        } else if (!holds(running, id) && !holds(others, id)) {
            others.push_back({id, row->name});
        }
    }
    // One running DAW answers the question by itself, even if three others are installed, and
    // fewer than two choices leave nothing to ask. Two installed and none running gives both.
    if (running.size() == 1 || running.size() + others.size() < 2) return {};
    const auto byName = [](const DawChoice& a, const DawChoice& b) { return lowerAscii(a.name) < lowerAscii(b.name); };
    std::stable_sort(running.begin(), running.end(), byName);
    std::stable_sort(others.begin(), others.end(), byName);
    running.insert(running.end(), others.begin(), others.end());
    return running;
}

Findings clientFindings(const juce::var& report, const Options& options) {
    Findings findings;
    const juce::var sections = fieldOf(report, "sections");
    // One unreadable part in one of these sections is enough to mark the findings incomplete; the
    // rules still run on what could be read.
    for (const char* name : {"computer", "network", "nexory", "daws", "plugins", "crashes", "dawLogs"})
        if (auto* section = fieldOf(sections, name).getDynamicObject(); section && section->hasProperty("unreadablePart"))
            findings.incomplete = true;

    // Without agent facts the rules work on default ones, so no product is known and the rules
    // over the agent's products propose nothing.
    const AgentFacts facts = options.agentFacts.value_or(AgentFacts{});
    Candidates candidates(options, facts);
    applicationRules(candidates, fieldOf(sections, "nexory"), facts, options);
    networkRules(candidates, fieldOf(sections, "network"));
    dawRules(candidates, fieldOf(sections, "daws"));
    productRules(candidates, fieldOf(sections, "plugins"), facts, options);
    const juce::var free = fieldOf(fieldOf(sections, "computer"), "diskFreeGb");
    // Exactly 3 GB is enough. The figure shown is rounded down and not below zero: 2.7 gives 2 and
    // a negative value gives 0.
    if (isNumber(free) && static_cast<double>(free) < 3.0) {
        ClientAdvice advice = adviceOf(diskFull);
        advice.freeGb = static_cast<int>(std::floor(std::max(static_cast<double>(free), 0.0)));
        candidates.propose(std::move(advice));
    }

    auto& list = candidates.list();
    // The code is the priority, so renumbering codes would change what the client sees. The stable
    // sort keeps equal codes in the order they were proposed.
    std::stable_sort(list.begin(), list.end(), [](const ClientAdvice& a, const ClientAdvice& b) { return a.code < b.code; });
    for (const auto& advice : list) {
        if (findings.clientAdvice.size() >= 3) break;
        // Repairing a damaged plug-in makes its update advice needless. The check can look at the
        // pieces already kept because pluginDamaged (14) sorts before pluginOld (19), and a
        // skipped piece uses none of the three slots.
        if (advice.code == pluginOld &&
            std::any_of(findings.clientAdvice.begin(), findings.clientAdvice.end(), [&](const ClientAdvice& held) {
                return held.code == pluginDamaged && held.productId == advice.productId;
            }))
            continue;
        findings.clientAdvice.push_back(advice);
    }
    findings.dawChoices = dawChoices(fieldOf(sections, "daws"));
    return findings;
}

}  // namespace torva::nexory::diagnostic
