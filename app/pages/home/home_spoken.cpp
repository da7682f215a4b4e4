// What the home page tells screen readers about its painted content and
// its controls; every text is read when asked.
#include "app/actions/actions.h"
#include "app/look/dates.h"
#include "app/look/text_lookup.h"
#include "app/pages/cards/card_facts.h"
#include "app/pages/home/home_page.h"
#include "app/pages/cards/price_display.h"
#include "app/pages/cards/update_buttons.h"
#include "app/store/catalogue/product_record.h"

namespace torva::nexory::ui {

// The component is owned by `owned`; the raw pointer handed back stays valid for as long as that
// entry does, since growing the list moves the unique_ptr and not the component it points to.
// Empty functions may be passed for parts that have nothing to say.
Spoken* HomePage::addSpoken(TextFunction title, TextFunction description, TextFunction help) {
    auto spoken = std::make_unique<Spoken>(juce::AccessibilityRole::staticText, std::move(title),
                                           std::move(description), std::move(help));
    Spoken* raw = spoken.get();
    addAndMakeVisible(*raw);
    owned.push_back(std::move(spoken));
    return raw;
}

// An earlier failure is held back while the same key is queued, waiting or being checked, so a
// retry under way does not read as failed. An empty key has no failure.
juce::String HomePage::failureLeft(const juce::String& key) const {
    if (key.isEmpty() || actions.queued(key) || actions.waiting(key) || actions.isChecking(key)) return {};
    return actions.failureOf(key);
}

// The order of the tests is the priority: a waiting install hides an older failure, a failure
// hides the versions, and an incomplete install gives its detail because its two versions may be
// equal. Otherwise "1.2" and "1.3" are read with the sign between them.
juce::String HomePage::updateLine(const Notice& n) const {
    if (actions.waiting(n.key)) return text(Text::installQueued);
    if (const juce::String failed = failureLeft(n.key); failed.isNotEmpty()) return failed;
    if (n.incomplete) return n.detail;
    return n.from + juce::String::fromUTF8(" \xe2\x86\x92 ") + n.to;
}

juce::String HomePage::accessLine(const HomeCard& access) const {
    if (actions.queueNow().products.contains(access.key)) return text(Text::installQueued);
    if (const juce::String failed = failureLeft(access.key); failed.isNotEmpty()) return failed;
    return access.label;
}

// Callers pass total minus shown without checking it: 8 entries with 5 shown give "+ 3 " and the
// words, while 5 with 5 shown, or fewer, give an empty text.
juce::String HomePage::moreLine(int n, const juce::String& words) const {
    if (n <= 0) return {};
    return "+ " + juce::String(n) + " " + words;
}

juce::String HomePage::metaLine() const {
    const ProductState* p = featured();
    if (p == nullptr) return {};
    CardFacts facts = cardFacts(session, *p, true);
    // The failure replaces the status before either form of the line is built, so it is heard with
    // a promotion as well as without one.
    if (const juce::String failed = failureLeft(p->key()); failed.isNotEmpty()) facts.statusText = failed;
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    if (facts.promo.active) {
        juce::StringArray parts{promoPercentText(facts.promo), facts.promo.regularPrice, facts.priceText,
                                promoEndLabel(facts.promo), facts.statusText};
        return parts.joinIntoString(dot);
    }
    // Without a price the status stands alone, so the line does not begin with a dot.
    if (facts.priceText.isEmpty()) return facts.statusText;
    return facts.priceText + dot + facts.statusText;
}

// The functions given here run later, when a text is asked for. Those that capture an index look
// it up in `notices` again each time, so `notices` must keep its order and length for as long as
// these elements are in use.
void HomePage::speakPage() {
    productSpoken = addSpoken(
        [this] { return featured() != nullptr ? featured()->name : juce::String(); },
        [this] {
            const ProductState* p = featured();
            return p != nullptr ? joinWithDot(creatorField(*p, "name"), kindText(*p)) : juce::String();
        },
        [this] { return featured() != nullptr ? featured()->field("tagline") : juce::String(); });
    productMetaSpoken = addSpoken([this] { return metaLine(); }, {}, {});
    latestSpoken = addSpoken([] { return text(Text::homeLatest); }, {}, {});
    positionSpoken = addSpoken(
        [this] {
            // A position is told only from two released products on. With none before the featured
            // one and three in all it reads "1 / 3".
            if (releasedCount() < 2) return juce::String();
            return juce::String(releasedBefore() + 1) + " / " + juce::String(releasedCount());
        },
        {}, {});
    adminSpoken = addSpoken(
        [this] { return session.mayPreviewPreparations ? textUpper(text(Text::adminKicker)) : juce::String(); }, {}, {});
    greetingSpoken = addSpoken([this] { return greetingLine(); }, [this] { return session.account; }, {});
    noticesSpoken = addSpoken([] { return text(Text::bellTitle); },
                              [this] { return juce::String(static_cast<int>(notices.size())); }, {});
    upToDateSpoken = addSpoken(
        [this] {
            // An empty list is not enough: while rows are still in `leaving`, the text is held
            // back.
            return notices.empty() && rowsMemory->leaving.empty() ? text(Text::homeUpToDate) : juce::String();
        },
        {}, {});

    // One slot per notice keeps noticeSpokens[i] in step with notices[i]. A notice whose row is
    // grouped keeps a null slot here and gets its element in groupedSpokens, so readers of this
    // list must expect null.
    noticeSpokens.assign(notices.size(), nullptr);
    for (const auto& row : rows) {
        if (row.grouped) continue;
        const int i = row.index;
        noticeSpokens[static_cast<std::size_t>(i)] = addSpoken(
            [this, i] { return notices[static_cast<std::size_t>(i)].title; },
            [this, i] {
                const Notice& n = notices[static_cast<std::size_t>(i)];
                if (n.kind == Notice::update) return updateLine(n);
                return n.note.isNotEmpty() ? n.detail + ". " + n.note : n.detail;
            },
            {});
    }
    if (!groupedUpdates.empty()) {
        updatesHeadingSpoken = addSpoken(
            [this] {
                const int n = static_cast<int>(groupedUpdates.size());
                return textWith(n == 1 ? Text::updatesCountOne : Text::updatesCountMany, {{"n", juce::String(n)}});
            },
            {}, {});
        // Elements are made for the whole group, also for updates beyond groupedRowsShown, in the
        // order of groupedUpdates.
        for (const int i : groupedUpdates)
            groupedSpokens.push_back(addSpoken([this, i] { return notices[static_cast<std::size_t>(i)].title; },
                                               [this, i] { return updateLine(notices[static_cast<std::size_t>(i)]); },
                                               {}));
        updatesMoreSpoken = addSpoken(
            [this] {
                return moreLine(static_cast<int>(groupedUpdates.size()) - groupedRowsShown, text(Text::homeMoreWaiting));
            },
            {}, {});
    }
    noticesMoreSpoken = addSpoken([this] { return moreLine(hiddenNotices, text(Text::homeMoreNotices)); }, {}, {});
    if (!accesses.empty()) {
        accessHeadingSpoken = addSpoken([] { return text(Text::betaAccessTitle); },
                                        [this] { return juce::String(static_cast<int>(accesses.size())); }, {});
        // Each function keeps its own copy of the access, so name and label stay as they were now,
        // while the waiting state is asked from `actions` each time.
        for (const auto& access : accesses)
            accessSpokens.push_back(addSpoken([access] { return access.name; },
                                              [this, access] {
                                                  return actions.waiting(access.key) ? text(Text::installQueued)
                                                                                     : access.label;
                                              },
                                              {}));
        accessMoreSpoken = addSpoken(
            [this] {
                return moreLine(static_cast<int>(accesses.size()) - accessRowsShown, text(Text::homeMoreWaiting));
            },
            {}, {});
    }

    // The controls' own titles and values.
    const int role = session.creatorStatus;
    // The role is copied when speakPage runs, unlike the greeting, which is read when asked.
    // Values other than 2 and 1 get the member card's text.
    accountButton->setCallbacks(
        [role] {
            const Text roleText = role == 2 ? Text::accountStaffCard : role == 1 ? Text::pluginsCreator : Text::accountMemberCard;
            return text(Text::accountTitle) + " " + text(roleText);
        },
        [this] { return greetingLine(); });
    // The label comes from heroAction() at each reading, so title and value follow a change of the
    // featured product or of its action.
    heroButton->setCallbacks(
        [this] { return heroAction().label + " " + (featured() != nullptr ? featured()->name : juce::String()); },
        [this] { return heroAction().label; });
    heroViewLink->setCallbacks(
        [this] {
            return text(Text::heroViewProduct) + " " + (featured() != nullptr ? featured()->name : juce::String());
        },
        {});
    creatorLink->setCallbacks(
        [this] { return featured() != nullptr ? creatorField(*featured(), "name") : juce::String(); }, {});
}

}  // namespace torva::nexory::ui
