/*
 * Gives page tests a whole application state made in code. record() builds a product as a tree of
 * juce objects, product() wraps it for the session, and Rig holds that session beside a
 * ui::Actions whose callbacks read or write Rig's own fields. A test fills those fields, builds a
 * page from the session and the actions, acts on it, then reads what the callbacks recorded. The
 * callbacks capture the Rig's address, so it must stay where it was built and outlive the pages
 * that use it. Language, tokens and palette are process-wide, so InLanguage and restoreLook() put
 * them back.
 */
#pragma once
// Products, sessions and page actions for the card, offer and picture
// tests: catalogue records built in code, installed copies, an operation
// queue and installer progress a test sets, and the actions that record
// what they were asked.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/actions/actions.h"
#include "app/look/actions_menu.h"
#include "app/look/language.h"
#include "app/look/look_and_feel.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/store/catalogue/session.h"
#include "tests/app/look/gui_environment.h"

namespace cards_testing {

using namespace torva::nexory;

// A catalogue record: public, launched, with a build of `version` in VST3
// and CLAP (none when `version` is empty).
inline juce::DynamicObject::Ptr record(const juce::String& id, const juce::String& version = "2.1.0") {
    juce::DynamicObject::Ptr p = new juce::DynamicObject();
    p->setProperty("productId", id);
    p->setProperty("kind", "plugin");
    p->setProperty("stage", "launched");
    p->setProperty("isPublic", true);
    p->setProperty("coverPath", "/api/nexory/catalog-media/" + id + "-cover-" + juce::String::repeatedString("a", 40));
    // Every record gets this same creator, so products made with the defaults are one creator's
    // until a test changes the id.
    juce::DynamicObject::Ptr creator = new juce::DynamicObject();
    creator->setProperty("creatorId", "studio-lune");
    creator->setProperty("name", "Studio Lune");
    p->setProperty("creator", juce::var(creator.get()));
    if (version.isNotEmpty()) {
        juce::DynamicObject::Ptr build = new juce::DynamicObject();
        build->setProperty("productId", id);
        // copyOf() composes its build id the same way: record("p", "2.1.0") and a 2.1.0 copy of p
        // both carry "p-2.1.0".
        build->setProperty("buildId", id + "-" + version);
        build->setProperty("version", version);
        juce::Array<juce::var> artifacts;
        for (const char* format : {"vst3", "clap"}) {
            juce::DynamicObject::Ptr artifact = new juce::DynamicObject();
            artifact->setProperty("format", format);
            artifacts.add(juce::var(artifact.get()));
        }
        build->setProperty("artifacts", artifacts);
        p->setProperty("installation", juce::var(build.get()));
    }
    return p;
}

// The state keeps a reference to rec, not a copy, so a test that holds on to rec can still change
// the product after adding it. For the same reason one rec must not serve two products: the second
// call would overwrite inLibrary for both.
inline ui::ProductState product(const juce::String& id, const juce::String& name, bool inLibrary,
                                juce::DynamicObject::Ptr rec = nullptr) {
    if (rec == nullptr) rec = record(id);
    rec->setProperty("inLibrary", inLibrary);
    return ui::ProductState{name, id, juce::var(rec.get()), inLibrary};
}

// A promotion record ("endsAt" in the ISO form the catalogue keeps).
inline juce::var promo(int percent, const juce::String& endsAt, const juce::String& label = {},
                       const juce::String& regular = "39 EUR") {
    juce::DynamicObject::Ptr p = new juce::DynamicObject();
    p->setProperty("regularPrice", regular);
    p->setProperty("percent", percent);
    p->setProperty("endsAt", endsAt);
    // Without a label the property is absent, not an empty string.
    if (label.isNotEmpty()) p->setProperty("label", label);
    return juce::var(p.get());
}

// An empty version is allowed and leaves a build id that ends in the hyphen, as in "gilded-tape-".
inline ui::InstalledCopy copyOf(const juce::String& id, const juce::String& version, const juce::String& format) {
    ui::InstalledCopy c;
    c.productId = id;
    c.buildId = id + "-" + version;
    c.version = version;
    c.format = format;
    c.path = "C:\\Program Files\\Common Files\\VST3\\" + id + "." + format;
    c.placed = true;
    return c;
}

struct Rig {
    ui::Session session;
    ui::Actions actions;
    InstallQueue queue;
    InstallProgress progress;
    std::set<juce::String> checking, removing;
    bool anyChecking = false;
    juce::StringArray installs, betaInstalls, formatChanges, said;
    // One entry per call, so a test can tell one request for two products from two requests for
    // one.
    std::vector<juce::StringArray> installAlls;
    std::vector<std::pair<juce::String, bool>> notices;  // key, grouped
    std::vector<std::pair<juce::String, juce::String>> links;

    Rig() {
        look_tests::startGui();
        session.account = "ana@example.test";
        session.origin = "https://store.nexory.localtest";
        session.installed.known = true;
        // Views also keep pointers into this vector; a 65th product would reallocate it and leave
        // them dangling.
        session.products.reserve(64);  // references from add() stay good
        auto& a = actions;
        a.openMenu = std::make_shared<ui::OpenMenu>();
        // The state callbacks read the fields when called, so a test may change queue, progress or
        // the sets after a page has been built.
        a.queue = [this] { return queue; };
        a.progress = [this] { return progress; };
        a.checking = [this](const juce::String& k) { return checking.count(k) > 0; };
        a.removing = [this](const juce::String& k) { return removing.count(k) > 0; };
        a.anyChecking = [this] { return anyChecking; };
        a.install = [this](const juce::String& k) { installs.add(k); };
        a.installBeta = [this](const juce::String& k) { betaInstalls.add(k); };
        a.installAll = [this](const juce::StringArray& keys) { installAlls.push_back(keys); };
        a.changeProductFormats = [this](const juce::String& k) { formatChanges.add(k); };
        // Only the key is kept, copied out of the notice, so the entry stays readable once the
        // notice is gone.
        a.runNotice = [this](const ui::Notice& n, bool grouped) { notices.emplace_back(n.key, grouped); };
        a.openLink = [this](const juce::String& url, const char* purpose) { links.emplace_back(url, purpose); };
        a.say = [this](const juce::String& s) { said.add(s); };
    }
    // The menu is closed and pending messages are run while the fields are still alive, since a
    // late callback would reach into this object.
    ~Rig() {
        if (actions.openMenu != nullptr) actions.openMenu->menu.reset();
        look_tests::pump(5);
    }

    ui::ProductState& add(ui::ProductState p) {
        session.products.push_back(std::move(p));
        return session.products.back();
    }
    // Adds to the copies already there, in the two formats record() offers; a second call with
    // another version leaves both versions installed.
    void installed(const juce::String& id, const juce::String& version) {
        for (const char* format : {"vst3", "clap"}) session.installed.copies.push_back(copyOf(id, version, format));
    }
    // The installer runs the product's install at `percent`.
    void running(const juce::String& id, int percent) {
        // Starting from an empty value drops flags such as stalled that an earlier step may have
        // set.
        progress = {};
        progress.subject = id;
        progress.busy = true;
        progress.percent = percent;
    }
};

// The language for one test.
struct InLanguage {
    explicit InLanguage(appearance::Language l) { appearance::currentLanguage = l; }
    // Goes back to French whatever was set before, so a nested InLanguage does not restore the
    // outer one.
    ~InLanguage() { appearance::currentLanguage = appearance::Language::french; }
};

// juce::String's plain char constructor expects ASCII; expected texts with a curly apostrophe or
// an ellipsis have to come through here.
inline juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// The tokens as the other tests expect them: defaults, dark palette.
inline void restoreLook() {
    appearance::resetTokens();
    appearance::applyStudioTheme(true);
    // The look takes its colours from the palette, so this comes after the theme change; there may
    // be no look yet if no GUI was started.
    if (auto* look = console::LookAndFeel::current()) look->applyColours();
}

// A PNG of a plain colour, encoded.
inline std::string pngOf(int width, int height, juce::Colour colour) {
    // The pixels start uninitialised, which is fine because the next line fills them all.
    juce::Image image(juce::Image::ARGB, width, height, false);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    // The length is passed because PNG data contains zero bytes, where a string built from the
    // pointer alone would end.
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

}  // namespace cards_testing
