#pragma once
// The application's snapshot of the signed-in account and of the store's
// catalogue as the agent last answered it. Every page reads it by constant
// reference; the shell replaces it as a whole after each reading.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/install_state.h"
#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory::ui {

class CatalogueImages;  // the catalogue picture loader, shared by the pages

// One catalogue product. Its record is read through the accessors, each of
// which falls back to a default for a missing or mistyped member.
struct ProductState {
    juce::String name;       // from the answer's "names", or the product id
    juce::String productId;  // the entry of the answer's "products"
    juce::var product;       // the checked record, or void
    bool inLibrary = false;

    // productId, or name when productId is empty: every comparison against
    // an id uses it.
    const juce::String& key() const { return productId.isEmpty() ? name : productId; }

    // The member as text: a string, or a number in decimal; else empty.
    juce::String field(const char* member) const;
    juce::var installation() const;  // "installation" when it is an object, else void
    bool hasInstallation() const;
    bool isFree() const;
    // Every space-separated piece of the search text occurs in the name,
    // key, tagline, category or creator name (ignoring case).
    bool matches(const juce::String& search) const;

    // Beta releases.
    bool isBetaStage() const;      // "beta_closed", "beta_public" or "beta_open"
    bool hasBetaRelease() const;   // "betaRelease" is an object
    bool onBetaBuild() const;      // the product carries its beta build
    ProductState withoutBeta() const;  // the public build back in place
};

struct Session {
    juce::String account;       // empty when nobody is signed in
    juce::String agentVersion;
    juce::String readMessage;
    bool readProblem = false;
    bool reading = false;
    juce::String displayName;
    std::vector<ProductState> products;  // the agent's order, at most 500
    juce::String origin;                 // the store site origin of the answer
    juce::String search;
    bool catalogueAvailable = true;
    bool mayPreviewPreparations = false;
    bool showPreparations = false;
    std::int64_t readAt = 0;  // ms since 1970
    bool hasAppearanceDraft = false;
    bool draftShown = false;
    bool publicView = false;
    int creatorStatus = 0;  // 2 previews preparations, 1 a creator with a complete catalogue
    bool notificationsOn = false;
    juce::String updateNotice, updateNoticeDownload;
    Installed installed;
    migration::Snapshot migration;
    bool migrationPutOff = false;
    bool movedNoticeRecent = false;
    // Support threads with unread replies, as the shell last read the inbox.
    struct Reply {
        juce::String thread, title, picture;
    };
    std::vector<Reply> replies;
    juce::StringArray heldByDaw;
    std::int64_t heldByDawStamp = 0;
    std::shared_ptr<CatalogueImages> images;

    // Public, or a preparation shown to its creator who switched them on.
    bool canSee(const ProductState& product) const;
    // canSee, or in the library and not a hidden preparation.
    bool shows(const ProductState& product) const;
    // The migration lists the product by name or key (ignoring case).
    bool inMigration(const ProductState& product) const;
    // The migration put the product's former edition back: its restored list
    // names the product by name or key.
    bool formerRestored(const ProductState& product) const;
    // An older version of a beta-stage product, or of its beta build, is installed.
    bool betaUpdateDue(const ProductState& product) const;
};

// The first product whose key is the id (exact), or null.
const ProductState* findProduct(const Session& session, const juce::String& productId);
// The product a migration entry names: the migration knows current products
// by name, the catalogue by key; the first product with either, or null.
const ProductState* migrationProduct(const Session& session, const juce::String& nameOrKey);
// The product an installed copy names, by its key or its store id.
const ProductState* copyProduct(const Session& session, const juce::String& keyOrId);

// Whether the session lists any copy of the product, whatever its flags.
bool hasInstalledCopy(const Session& session, const juce::String& productId);

// The "version" of the installation descriptor of the first product whose
// descriptor names that product id; empty when none. A seam only tests use:
// the outcome summary reads the version from the product it has found.
juce::String catalogueVersionOf(const Session& session, const juce::String& productId);

// The catalogue as the public sees it, for a creator's read-only preview.
Session publicSession(const Session& session);

// Texts that differ when a reading changed anything the pages show; picture
// paths and download addresses do not count.
juce::String productFingerprint(const ProductState& product);
juce::String sessionFingerprint(const Session& session);

}  // namespace torva::nexory::ui
