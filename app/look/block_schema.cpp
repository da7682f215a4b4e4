/*
 * Holds the tables of page blocks and their fields, and the layout in force. defaultLayoutConfig
 * expands the compact strings of defaultLayouts through columnsLayout into blocks, and its result
 * is what layout() returns until installLayout replaces it whole. The tables are function statics,
 * so pointers into them stay valid while the program runs.
 */
#include "app/look/page_layout.h"

#include <cstring>

namespace torva::nexory::appearance {

// Page names are compared exactly and with their case, without trimming, so a page list must have
// no spaces around its commas. "*" works only as the whole list.
bool BlockType::allowedOn(const juce::String& page) const {
    if (juce::String(pages) == "*") return true;
    return juce::StringArray::fromTokens(juce::String(pages), ",", "").contains(page, false);
}

// The last value of a row is the compact form that columnsLayout reads, in page order. The names
// are not checked against pageBlockSchema on the way, so a misspelt one would go through
// unnoticed.
const std::vector<PageDefault>& defaultLayouts() {
    static const std::vector<PageDefault> table{
        {"plugins", "Plugins (accueil)", "hero,filters,grid"},
        {"software", "Logiciels", "hero,filters,grid"},
        {"product", "Fiche produit", "header,story,notes,related"},
        {"creators", "Créateurs", "title,grid"},
        {"creator", "Page d’un créateur", "header,about,links,products"},
        {"library", "Mes produits", "title,filters,table"},
        {"account", "Mon compte", "title,profile,invoices,requests,preferences,session"},
    };
    return table;
}

const std::vector<BlockType>& pageBlockSchema() {
    using K = FieldKind;
    // Written in the notation choiceList splits: the value before the colon, the label after it.
    // The first choice has nothing before its colon, so picking no page is a choice too.
    static const char* const buttonPages =
        ":Aucune|plugins:Plugins|software:Logiciels|creators:Créateurs|library:Mes produits|help:Support|account:Mon "
        "compte";
    // The third value of a row is the page list that allowedOn tests. The block names are the ones
    // the strings in defaultLayouts use, so a renamed block has to change in both tables.
    static const std::vector<BlockType> table{
        {"title", "Titre de la page", "plugins,software,creators,library,account", false, false, {}},
        {"hero", "Produit à la une", "plugins,software", false, false,
         {{"product", K::product, "Produit mis en avant (identifiant Nexory ; vide = choix automatique)"}}},
        {"filters", "Filtres", "plugins,software,library", false, false, {}},
        {"grid", "Grille", "plugins,software,creators", false, false, {}},
        {"header", "En-tête", "product,creator", true, false, {}},
        {"story", "Présentation", "product", false, false, {}},
        {"notes", "Nouveautés de la version", "product", false, false, {}},
        {"related", "Du même créateur", "product", false, false, {}},
        {"about", "Description", "creator", false, false, {}},
        {"links", "Liens", "creator", false, false, {}},
        {"products", "Produits du créateur", "creator", false, false, {}},
        {"table", "Liste des produits", "library", false, false, {}},
        {"profile", "Profil", "account", false, false, {}},
        {"invoices", "Achats et factures", "account", false, false, {}},
        {"requests", "Demandes à Harbelle", "account", true, false, {}},
        {"preferences", "Préférences", "account", false, false, {}},
        {"session", "Déconnexion et version", "account", true, false, {}},
        {"banner", "Bannière", "*", false, true,
         {{"title", K::text, "Titre", "", 0, 0, 120},
          {"text", K::paragraph, "Texte", "", 0, 0, 600},
          {"buttonLabel", K::text, "Libellé du bouton", "", 0, 0, 40},
          {"buttonUrl", K::url, "Lien du bouton (https://…)"},
          {"buttonPage", K::choice, "Ou écran de l’app à ouvrir", buttonPages},
          {"tone", K::choice, "Style", "panel:Carte sobre|accent:Mise en avant"}}},
        {"text", "Texte libre", "*", false, true,
         {{"title", K::text, "Titre", "", 0, 0, 120}, {"body", K::paragraph, "Texte", "", 0, 0, 1500}}},
        {"selection", "Sélection de produits", "*", false, true,
         {{"title", K::text, "Titre", "", 0, 0, 120},
          {"products", K::products, "Identifiants Nexory des produits, dans l’ordre"}}},
        {"spacer", "Espace vide", "*", false, true, {{"height", K::number, "Hauteur", "", 8, 160}}},
        {"columns", "Deux colonnes", "*", false, true,
         {{"ratio", K::choice, "Largeurs", "wide-left:Gauche plus large|equal:Égales|wide-right:Droite plus large"}}},
    };
    return table;
}

// Case-sensitive search; null for an unknown name. The pointer leads into the static table and
// must not be deleted.
const BlockType* blockType(const juce::String& name) {
    for (const auto& row : pageBlockSchema())
        if (name == row.name) return &row;
    return nullptr;
}

// Accepts 1 to 64 characters out of ASCII letters, digits, dot, underscore and hyphen, with a
// letter or digit first: "a-1" passes, "-a1" does not.
bool isProductId(const juce::String& text) {
    if (text.isEmpty() || text.length() > 64) return false;
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        // The range test must come before strchr, which narrows its argument to a char: U+0141
        // would be cut to 0x41 and pass as "A". Zero is excluded because strchr also finds the end
        // of the string.
        if (c <= 0 || c > 0x7F || std::strchr(alphabet, static_cast<int>(c)) == nullptr) return false;
    }
    const juce::juce_wchar first = text[0];
    return first != '.' && first != '_' && first != '-';
}

// Reads block names separated by commas, with columns(left|right) for a two-column block.
// "a,columns(b|c,d),e" gives a, then a columns block with b on the left and c and d on the right,
// then e.
std::vector<layout::Block> columnsLayout(const juce::String& compact) {
    std::vector<layout::Block> blocks;
    juce::String rest = compact;
    while (rest.isNotEmpty()) {
        layout::Block block;
        if (rest.startsWith("columns(")) {
            const int open = rest.indexOfChar('(');
            // The first closing bracket ends the group, so one group cannot stand inside another
            // in this notation.
            int close = rest.indexOfChar(open + 1, ')');
            // Without a closing bracket the group runs to the end of the text; the substring below
            // is then empty and the loop stops.
            if (close < 0) close = rest.length();
            const juce::String inside = rest.substring(open + 1, close);
            block.type = "columns";
            // The notation has no place for a ratio, so each group starts with this one.
            block.fields.set("ratio", "wide-left");
            block.left = columnsLayout(inside.upToFirstOccurrenceOf("|", false, false));
            block.right = columnsLayout(inside.fromFirstOccurrenceOf("|", false, false));
            rest = rest.substring(close + 1);
            while (rest.startsWithChar(',')) rest = rest.substring(1);
        } else {
            block.type = rest.upToFirstOccurrenceOf(",", false, false);
            // After the last name there is no comma, and this gives an empty string, which ends
            // the loop.
            rest = rest.fromFirstOccurrenceOf(",", false, false);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

layout::Config defaultLayoutConfig() {
    layout::Config config;
    for (const char* id : {"home", "plugins", "creators", "library", "help"}) {
        layout::NavEntry entry;
        entry.id = id;
        entry.space = juce::String(id) == "library" || juce::String(id) == "help";
        config.nav.push_back(entry);
    }
    config.topbar = {"updates", "search", "bell"};
    for (const auto& page : defaultLayouts()) config.pages[page.id] = columnsLayout(page.blocks);
    return config;
}

namespace {

layout::Config& layoutHolder() {
    // Built on first use, so the tables it is made from are ready whatever the start-up order of
    // other static objects.
    static layout::Config config = defaultLayoutConfig();
    return config;
}

}  // namespace

// The reference outlives installLayout but its content does not: do not keep pointers to blocks or
// pages across an install.
const layout::Config& layout() { return layoutHolder(); }

void installLayout(layout::Config config) { layoutHolder() = std::move(config); }

}  // namespace torva::nexory::appearance
