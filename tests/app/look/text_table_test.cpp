// The built-in text table: every number in place, both languages present,
// the same placeholders on both sides, the length and typography rules, and
// the rows that other parts of the system rely on word for word (outside
// messages are translated by matching these texts exactly).
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "app/look/text_table.h"

namespace {

using torva::nexory::appearance::TextRow;
using torva::nexory::appearance::textTable;
using torva::nexory::ui::Text;
namespace ui = torva::nexory::ui;

// Two bytes long in UTF-8, which is why the checks below step by nbsp.size() and not by one.
constexpr std::string_view nbsp = "\u00a0";

// Uses the enum value directly as an index, so it holds only while each Text number equals the
// position of its row. EveryNumberHoldsItsKey spot-checks that match.
const TextRow& row(Text t) {
    return textTable()[static_cast<size_t>(t)];
}

// The mark may stand anywhere in the key and may have something after it, so a key such as
// "home.unused3" counts as unused.
bool unused(const TextRow& r) {
    return std::string_view(r.key).find(".unused") != std::string_view::npos;
}

// Builds the label for failure messages: where(2, "French") gives "row 2 (nav.home) French". The
// column text is free, so checks on a whole row pass words such as "flag".
std::string where(size_t n, const char* column) {
    return "row " + std::to_string(n) + " (" + textTable()[n].key + ") " + column;
}

// Collects the names between braces, without the braces: "Mise à jour {done} sur {total}" gives
// done and total. A multiset ignores order, since the two languages may place the names
// differently, but still counts repeats, so a name used twice on one side and once on the other
// shows up as a difference.
std::multiset<std::string> placeholders(std::string_view text) {
    std::multiset<std::string> names;
    for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        // A brace that is never closed ends the scan, and the names found before it are kept.
        const size_t close = text.find('}', open);
        if (close == std::string_view::npos)
            break;
        names.emplace(text.substr(open + 1, close - open - 1));
    }
    return names;
}

// Returns at least one part and keeps empty ones: "a,,b" gives "a", "" and "b", and an empty text
// gives a single empty part. A stray comma therefore changes the count instead of disappearing.
std::vector<std::string> splitOnComma(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop has no end condition of its own; it leaves through the return once no comma is
    // left, after the last part has been added.
    for (size_t comma = text.find(','); ; comma = text.find(',', start)) {
        // With no comma left, npos as the length takes everything to the end of the text.
        parts.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

TEST(TextTable, EveryNumberHoldsItsKey) {
    // The enum's count and the table's size are pinned separately, so adding a row means changing
    // both numbers. These are ASSERTs because the anchors below index the table, which has to be
    // long enough first.
    ASSERT_EQ(ui::textCount, 1057);
    ASSERT_EQ(textTable().size(), 1057u);
    // Code and appearance files name the same rows, by number and by key.
    const struct { Text text; int number; const char* key; } anchors[] = {
        {Text::brandName, 0, "brand.name"},
        {Text::navHome, 2, "nav.home"},
        {Text::homeSeeAll, 4, "home.seeAll"},
        {Text::updatesAllProgress, 79, "updates.allProgress"},
        {Text::promoPercent, 263, "promo.percent"},
        {Text::installerChosenFolderFormat, 895, "installer.chosenFolderFormat"},
        {Text::troubleChosen, 973, "trouble.chosen"},
        {Text::homeGreetings, 1035, "home.greetings"},
        {Text::migrationRestoringTitleAny, 1037, "migration.restoringTitleAny"},
        {Text::loginBrowserFailed, 1040, "login.browserFailed"},
        {Text::installStalled, 1046, "install.stalled"},
        {Text::selfUpdateNameHeld, 1049, "selfUpdate.nameHeld"},
        {Text::requestsMaybeSent, 1050, "requests.maybeSent"},
        {Text::migrationRestoreFormatNone, 1051, "migration.restoreFormatNone"},
        {Text::installSignOutCancelled, 1052, "install.signOutCancelled"},
    };
    // Checks both directions: the enum name has the expected number, and the row at that number
    // has the expected key. A row inserted in the middle, say at 100, would shift promoPercent
    // away from 263 and fail here even if the enum and the table had moved together.
    for (const auto& a : anchors) {
        EXPECT_EQ(static_cast<int>(a.text), a.number) << a.key;
        EXPECT_STREQ(row(a.text).key, a.key);
    }
}

TEST(TextTable, KeysAreUniqueGroupPointName) {
    std::set<std::string> seen;
    for (size_t n = 0; n < textTable().size(); ++n) {
        const std::string key = textTable()[n].key;
        // insert reports false in second when the key is already in the set, so the later of two
        // equal keys is the one named in the message.
        EXPECT_TRUE(seen.insert(key).second) << "duplicate key " << key;
        const size_t point = key.find('.');
        // Has to stop the test: npos + 1 wraps round to 0, and the checks below would then look at
        // the wrong characters.
        ASSERT_NE(point, std::string::npos) << key;
        // A second point is refused, so "home.see.all" fails where "home.seeAll" passes.
        EXPECT_EQ(key.find('.', point + 1), std::string::npos) << key;
        // This and the next check require something on both sides of the point: ".name" and
        // "group." both fail.
        EXPECT_GT(point, 0u) << key;
        EXPECT_LT(point + 1, key.size()) << key;
        // The ranges are written out, so the result does not depend on the locale, and the bytes
        // of accented letters are refused.
        for (const char c : key)
            EXPECT_TRUE(c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << key;
        // Digits and capitals are allowed inside the group and the name but not as their first
        // character: "Home.seeAll" and "home.2nd" both fail.
        EXPECT_TRUE(key[0] >= 'a' && key[0] <= 'z') << key;
        EXPECT_TRUE(key[point + 1] >= 'a' && key[point + 1] <= 'z') << key;
    }
}

TEST(TextTable, UsedRowsHoldBothLanguagesAndUnusedRowsHoldNothing) {
    for (size_t n = 0; n < textTable().size(); ++n) {
        const TextRow& r = textTable()[n];
        for (const auto& [text, column] : {std::pair{r.french, "French"}, std::pair{r.english, "English"}}) {
            // Stops before strlen, which must not be given a null pointer. An unused row holds
            // empty strings, not nulls.
            ASSERT_NE(text, nullptr) << where(n, column);
            // The length is in bytes, as strlen counts them. Later tests read the same texts
            // through fromUTF8, which expects valid UTF-8.
            EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text, static_cast<int>(std::strlen(text))))
                << where(n, column);
            // The rule works both ways: text left in an unused row fails, and so does a used row
            // with one language still empty.
            if (unused(r)) {
                EXPECT_STREQ(text, "") << where(n, column);
            } else {
                EXPECT_STRNE(text, "") << where(n, column);
            }
        }
        // An unused row also has to drop its paragraph flag, so nothing of its former use stays
        // behind.
        if (unused(r)) {
            EXPECT_FALSE(r.paragraph) << where(n, "flag");
        }
    }
}

TEST(TextTable, BothLanguagesHoldTheSamePlaceholders) {
    for (size_t n = 0; n < textTable().size(); ++n) {
        const TextRow& r = textTable()[n];
        // Compares names and counts, not positions: "{h} h {m}{ampm}" and "{h}:{m}{ampm}" match,
        // while a name translated or misspelt on one side fails.
        EXPECT_EQ(placeholders(r.french), placeholders(r.english)) << where(n, "placeholders");
    }
}

TEST(TextTable, TextsKeepWithinTheirLengthAndLineLimits) {
    // Built-in rows that hold a line break although they are no paragraph.
    const std::set<Text> brokenLines = {Text::homeSeeAll};
    for (size_t n = 0; n < textTable().size(); ++n) {
        const TextRow& r = textTable()[n];
        for (const auto& [text, column] : {std::pair{r.french, "French"}, std::pair{r.english, "English"}}) {
            // Converted to a juce::String so that the limits count characters and not bytes: "é"
            // is one here, although it takes two bytes in the table.
            const juce::String s = juce::String::fromUTF8(text);
            EXPECT_FALSE(s.containsChar('\t')) << where(n, column);
            // A text must not start or end with white space, line breaks included, so any spacing
            // around it has to come from the code that shows it.
            EXPECT_EQ(s, s.trim()) << where(n, column);
            if (r.paragraph) {
                // The paragraph flag decides two things: the limit of 1200 characters instead of
                // 300, and whether line breaks are allowed.
                EXPECT_LE(s.length(), 1200) << where(n, column);
            } else {
                EXPECT_LE(s.length(), 300) << where(n, column);
                // Turns the row number back into its Text, the reverse of what row() does. A new
                // one-line text with a break has to be listed in brokenLines to pass.
                if (!brokenLines.contains(static_cast<Text>(n))) {
                    EXPECT_FALSE(s.containsChar('\n')) << where(n, column);
                }
            }
        }
    }
    // Keeps the exception above meaningful: if this row became a paragraph, it would no longer
    // need its place in brokenLines. The title checked next also holds a line break, and passes by
    // its flag.
    EXPECT_FALSE(row(Text::homeSeeAll).paragraph);
    EXPECT_TRUE(row(Text::migrationTitle).paragraph);
}

TEST(TextTable, TextsUseTypographicCharacters) {
    for (size_t n = 0; n < textTable().size(); ++n) {
        const TextRow& r = textTable()[n];
        for (const auto& [text, column] : {std::pair{r.french, "French"}, std::pair{r.english, "English"}}) {
            const std::string_view s = text;
            // Searching single bytes works on UTF-8 because the bytes of longer characters are all
            // 0x80 or above, so an ASCII quote cannot match inside one.
            EXPECT_EQ(s.find('\''), std::string_view::npos) << where(n, column) << ": ’ is the apostrophe";
            EXPECT_EQ(s.find("..."), std::string_view::npos) << where(n, column) << ": … is the ellipsis";
            EXPECT_EQ(s.find('"'), std::string_view::npos) << where(n, column) << ": quotes are typographic";
        }
        const std::string_view fr = r.french;
        // The no-break space has to follow the opening mark directly; an ordinary space there
        // fails, as does a mark that ends the text, where substr returns an empty view.
        for (size_t at = fr.find("«"); at != std::string_view::npos; at = fr.find("«", at + 1))
            EXPECT_EQ(fr.substr(at + std::strlen("«"), nbsp.size()), nbsp) << where(n, "French") << ": «";
        // Positions are unsigned, so the at >= nbsp.size() test has to come first: for a mark at
        // the very start, the subtraction would wrap round to a huge offset.
        for (size_t at = fr.find("»"); at != std::string_view::npos; at = fr.find("»", at + 1))
            EXPECT_TRUE(at >= nbsp.size() && fr.substr(at - nbsp.size(), nbsp.size()) == nbsp)
                << where(n, "French") << ": »";
        // "−{n} %" passes when the space is U+00A0 and fails when it is an ordinary one, which
        // could leave the sign alone on the next line.
        for (size_t at = fr.find('%'); at != std::string_view::npos; at = fr.find('%', at + 1))
            EXPECT_TRUE(at >= nbsp.size() && fr.substr(at - nbsp.size(), nbsp.size()) == nbsp)
                << where(n, "French") << ": a no-break space goes before %";
        const std::string_view en = r.english;
        // The English rule is the opposite: "−{n}%" passes because a brace stands right before the
        // sign. Testing at > 0 first keeps at - 1 within the text and also refuses a text that
        // begins with the sign.
        for (size_t at = en.find('%'); at != std::string_view::npos; at = en.find('%', at + 1))
            EXPECT_TRUE(at > 0 && en[at - 1] != ' ') << where(n, "English") << ": no space before %";
    }
}

TEST(TextTable, ListRowsSplitIntoTheirParts) {
    const struct { Text text; size_t parts; } lists[] = {
        {Text::promoMonths, 12}, {Text::migrationMonths, 12}, {Text::timeShortMonths, 12}, {Text::homeGreetings, 5},
    };
    for (const auto& list : lists) {
        for (const char* text : {row(list.text).french, row(list.text).english}) {
            // Both languages must give the same count, since a list is one text cut at its commas.
            // A comma at the end of a month list would give 13 parts, the last one empty, and fail
            // both checks.
            const auto parts = splitOnComma(text);
            EXPECT_EQ(parts.size(), list.parts) << row(list.text).key << ": " << text;
            for (const auto& part : parts)
                EXPECT_FALSE(juce::String(part).trim().isEmpty()) << row(list.text).key;
        }
    }
}

// Rows other parts of the system quote word for word: the senders of
// outside messages (the agent, the installer, the self-update) write the
// French texts, and translation finds the row by its exact text. A null
// column is one that no sender depends on.
TEST(TextTable, QuotedRowsReadWordForWord) {
    // A text changed in the table fails until its copy here is changed too, which is the moment to
    // change the senders as well.
    const struct { Text text; const char* french; const char* english; } quoted[] = {
        {Text::brandName, "Harbelle", "Harbelle"},
        {Text::brandDescriptor, "NEXORY", "NEXORY"},
        {Text::homeSeeAll, "Voir tous\nles produits", "See all\nproducts"},
        {Text::pluginsSortAsc, "NOM A → Z", "NAME A → Z"},
        {Text::navAccountLine, "Connecté · Mon compte", "Signed in · My account"},
        {Text::statusVersion, "Harbelle Nexory {version}", "Harbelle Nexory {version}"},
        {Text::commonChecking, "Vérification…", "Checking…"},
        {Text::updatesAllProgress, "Mise à jour {done} sur {total}", "Updating {done} of {total}"},
        {Text::promoPercent, "−{n}\u00a0%", "−{n}%"},
        {Text::promoMonths, "janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre",
         "January,February,March,April,May,June,July,August,September,October,November,December"},
        {Text::migrationMonths, "janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre",
         "January,February,March,April,May,June,July,August,September,October,November,December"},
        {Text::timeShortMonths, "janv.,févr.,mars,avr.,mai,juin,juil.,août,sept.,oct.,nov.,déc.",
         "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec"},
        {Text::homeGreetings, "Hey,Salut,Hello,Yo,Bienvenue", "Hey,Hi,Hello,Yo,Welcome"},
        {Text::migrationTitle, "Vos plugins\npassent au Harbelle", "Your plugins\njoin the Harbelle"},
        {Text::timeClock, "{h} h {m}{ampm}", "{h}:{m}{ampm}"},
        {Text::timeDay, "{d} {month}", "{d} {month}"},
        {Text::promoDate, "{day} {month}", "{day} {month}"},
        {Text::installUpToDate, "Vos plugins sont à jour.", "Your plugins are up to date."},
        {Text::installNoDowngrade, "Aucune version antérieure ne sera installée.", "No older version will be installed."},
        {Text::installerChosenFolderFormat,
         "Le dossier choisi pour le {format} n’est pas accessible. Vérifiez-le dans Mon compte → Installation. "
         "Aucun plugin remplacé.",
         "The folder chosen for {format} isn’t accessible. Check it in My account → Installation. No plugin was replaced."},
        {Text::loginBadCredentials, "E-mail ou mot de passe incorrect.", "Incorrect email or password."},
        {Text::loginCodeInvalidEmail, "Vérifiez votre adresse e-mail.", "Check your email address."},
        {Text::updatesNotifyOne, "{name} {version} est disponible", "{name} {version} is available"},
        {Text::statusOk, "Autorisé", "Allowed"},
        {Text::statusTimeout, "Nexory ne répond pas ; réessayez", "Nexory isn’t responding. Try again"},
        {Text::statusDenied, "Opération non autorisée", "Action not allowed"},
        {Text::statusPending, "Vérification dans Harbelle Nexory…", "Checking with Harbelle Nexory…"},
        {Text::statusInternalError, "Nexory a rencontré une erreur", "Nexory ran into an error"},
        {Text::agentRegistered, "Agent enregistré. Vérification…", "Agent registered. Checking…"},
        {Text::agentWindowsActive, "Agent Nexory actif. Vérification…", "Nexory agent running. Checking…"},
        {Text::agentWindowsStarted, "Agent Nexory démarré. Vérification…", "Nexory agent started. Checking…"},
        {Text::agentWindowsElevate, "Autorisez Harbelle Nexory à démarrer (droits administrateur), puis réessayez.",
         nullptr},
        {Text::agentWindowsMissing,
         "Une partie de Harbelle Nexory manque sur cet ordinateur. Installez Harbelle Nexory, puis réessayez.", nullptr},
        {Text::installerCancelled, "Installation annulée. Aucun plugin remplacé.", nullptr},
        {Text::installerCloseDaw, "Votre DAW utilise ce plugin : ce sera terminé à sa fermeture.", nullptr},
        {Text::installerDoneReopen, "Installé. Ouvrez votre DAW et actualisez ses plugins.", nullptr},
        {Text::installerInterrupted, "Installation interrompue. L’ancienne copie est conservée par Harbelle Nexory.",
         nullptr},
        {Text::installerChosenFolderWin,
         "Le dossier choisi n’est pas accessible. Vérifiez-le dans Mon compte → Installation. Aucun plugin remplacé.",
         nullptr},
        {Text::troubleChosen,
         "Le dossier choisi pour le {format} n’est pas accessible. Vérifiez-le dans Mon compte → Installation.", nullptr},
        {Text::troubleSystemRefusedAll, "Le système a refusé une étape de l’installation.", nullptr},
        {Text::troubleProtectionWin,
         "Le dossier {format} de Windows a été modifié par un autre programme : Harbelle Nexory n’y installe rien.",
         nullptr},
        {Text::linksExpired, "Lien expiré ou accès retiré. Actualisez le catalogue puis réessayez.", nullptr},
        {Text::linksBusy, "Serveur occupé : le téléchargement reprend dans une minute…", nullptr},
        {Text::installDownloading, "Téléchargement {format}…", "Downloading {format}…"},
        {Text::selfUpdateChecking, "Vérification de Nexory…", "Checking Nexory…"},
        {Text::selfUpdateNotInstalled, "La mise à jour n’a pas abouti. Réessayez ; vos plugins continuent de fonctionner.",
         "The update didn’t go through. Try again. Your plugins keep working."},
        {Text::nexoryUpdateFeedSilence,
         "Harbelle Nexory n’arrive plus à vérifier ses mises à jour depuis plusieurs jours. Téléchargez Harbelle Nexory "
         "et installez-le de nouveau : vos plugins et vos licences sont conservés.",
         "Harbelle Nexory hasn’t been able to check for updates for several days. Download Harbelle Nexory and install "
         "it again: your plugins and licences are kept."},
    };
    for (const auto& q : quoted) {
        // The null test is needed because EXPECT_STREQ treats a null and a text as different, so a
        // column left out on purpose would otherwise fail.
        if (q.french != nullptr) {
            // The comparison is byte for byte: an ordinary space instead of the no-break one in
            // promoPercent, or three dots instead of "…", is a mismatch.
            EXPECT_STREQ(row(q.text).french, q.french) << row(q.text).key;
        }
        if (q.english != nullptr) {
            EXPECT_STREQ(row(q.text).english, q.english) << row(q.text).key;
        }
    }
}

}  // namespace
