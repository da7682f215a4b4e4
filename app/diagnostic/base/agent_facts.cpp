/*
 * Builds one AgentFacts record from a session in two stages. Account, agent and migration facts
 * are filled first, whatever the sign-in; the product list and catalogue versions follow only with
 * an account and an available catalogue. Within a product, the install state gives the first
 * answers and a recorded blocked install then overrides two of them, so that order matters.
 */
#include "app/diagnostic/base/agent_facts.h"

#include "app/core/text_checks.h"
#include "app/store/folders/folder_verdicts.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory {
namespace {

// States outside this list, such as 0, 1 or 6, answer false. The list differs from the test that
// fills migrationWaiting: states 3 and 5 pass here but are skipped there, so a product can be
// flagged as pending while migrationWaiting stays empty.
bool migrationMayPend(int state) {
    return state == 2 || state == 3 || state == 4 || state == 5 || state == 7 || state == 8;
}

// A migration item carries a single product text, which is accepted as either the name or the key,
// ignoring case.
bool itemNames(const migration::Snapshot::Item& item, const ui::ProductState& product) {
    return item.product.equalsIgnoreCase(product.name) || item.product.equalsIgnoreCase(product.key());
}

}  // namespace

diagnostic::AgentFacts agentFactsOf(const ui::Session& session, bool agentReached, bool agentAsked,
                                    const juce::String& latestVersion, bool installsPossible,
                                    const BlockedInstalls* blocked) {
    diagnostic::AgentFacts facts;
    facts.connected = session.account.isNotEmpty();
    facts.known = true;
    facts.agentReached = agentReached;
    facts.agentAsked = agentAsked;
    facts.agentVersion = session.agentVersion.toStdString();
    facts.latestVersion = latestVersion.toStdString();

    const auto& migration = session.migration;
    facts.migrationServiceMissing = migration.state == 4 && migration.cause == 8;
    if (migration.state != 0 && migration.state != 3 && migration.state != 5 && migration.state != 6) {
        for (const auto& item : migration.items)
            if (item.waiting()) facts.migrationWaiting.push_back(item.product.toStdString());
        // The help tip of a migration not done reads it as the failures so
        // far: none offers the way back to the migration.
        if (!facts.migrationWaiting.empty()) facts.migrationCount = migration.failuresInARow;
    }

    // An early return still carries the facts gathered so far; products and versions are then
    // empty.
    if (!facts.connected || !session.catalogueAvailable) return facts;

    const bool storeLinks = httpsLinkAllowed(session.origin.toStdString());
    for (const auto& product : session.products) {
        diagnostic::ProductFacts entry;
        entry.key = product.key().toStdString();
        entry.name = product.name.toStdString();
        const bool listed = session.inMigration(product);
        const auto state = ui::installState(session.installed, product.installation());

        // A product listed in the migration gets neither an update nor missing formats here.
        entry.updateWaiting =
            installsPossible && product.hasInstallation() && storeLinks && state.state == 3 && !listed;
        if (state.state == 4 && !state.onlyForeign && !listed)
            for (const auto& format : state.missing) entry.missingFormats.push_back(format.toStdString());

        if (blocked != nullptr) {
            // The key is tried before the productId. Once one of them has given a non-empty cause,
            // the other is passed over.
            for (const auto& id : {product.key(), product.field("productId")}) {
                const auto found = blocked->find(id);
                if (found == blocked->end() || found->second.text.isEmpty() || !entry.blockCause.empty()) continue;
                const juce::String& text = found->second.text;
                // The text splits at its first space: "abc VST3" gives the word "abc" and the
                // format "VST3". Without a space the whole text is the word and the format stays
                // empty.
                const int space = text.indexOfChar(' ');
                const juce::String word = space < 0 ? text : text.substring(0, space);
                entry.blockCause = folders::nameOf(folders::causeOf(word)).toStdString();
                entry.blockFormat = space < 0 ? std::string() : text.substring(space + 1).toStdString();
                entry.blockTries = found->second.tries;
                entry.blockSaid = found->second.said.toStdString();
                // The block replaces these two findings, while damaged and migrationPending are
                // still worked out below.
                entry.updateWaiting = false;
                entry.missingFormats.clear();
            }
        }

        // Installed, and a copy of it no longer passes its signature check.
        if (state.state >= 2) {
            // An absent property is a void var whose text is empty; the isString test keeps it
            // from matching a copy with an empty id.
            const juce::var productId = product.installation().getProperty("productId", {});
            for (const auto& copy : session.installed.copies)
                if (copy.damaged && !copy.excluded && productId.isString() && copy.productId == productId.toString())
                    entry.damaged = true;
        }

        if (migrationMayPend(migration.state))
            for (const auto& item : migration.items)
                if (item.waiting() && itemNames(item, product)) entry.migrationPending = true;

        const juce::var version = product.product.getProperty("version", {});
        // A version that is not text, or is empty, leaves no entry in the map.
        if (version.isString() && version.toString().isNotEmpty())
            facts.versions[entry.key] = version.toString().toStdString();
        // entry is moved from here, so the use of entry.key above has to come first.
        facts.products.push_back(std::move(entry));
    }
    return facts;
}

}  // namespace torva::nexory
