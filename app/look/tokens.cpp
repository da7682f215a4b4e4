/*
 * Keeps one process-wide set each of colours, metrics and options, and describes their members in
 * four tables. A table row ties a public name to a member through a pointer to member, so filling
 * in defaults, resetting and looking up by name are all loops over rows. The sets are built from
 * the tables on first use and then changed in place through the references that colours(),
 * metrics() and options() hand out.
 */
#include "app/look/tokens.h"

namespace torva::nexory::appearance {
namespace {

// Touches just the members that have a row. Colours::transparent has none, so it keeps its own
// initial value here and in a reset.
void setDefaults(Colours& c) {
    for (const auto& row : colourTokens()) c.*row.value = juce::Colour(row.defaultArgb);
}

// The three overloads share a name so that withDefaults can pick the right one from its type.
void setDefaults(Metrics& m) {
    for (const auto& row : metricTokens()) {
        // The variant says whether the row's member is an int or a float. get_if yields a pointer
        // to the stored member pointer, hence the double star: one to reach the member pointer,
        // one to apply it to m. The cast to int would drop a fraction, so rows for int members
        // need whole defaults, such as 232 for "sidebar.width".
        if (const auto* asInt = std::get_if<int Metrics::*>(&row.value))
            m.**asInt = static_cast<int>(row.defaultValue);
        else
            m.*std::get<float Metrics::*>(row.value) = static_cast<float>(row.defaultValue);
    }
}

void setDefaults(Options& o) {
    for (const auto& row : choiceOptions()) o.*row.value = row.defaultValue;
    for (const auto& row : flagOptions()) o.*row.value = row.defaultValue;
}

// One function-local static per type, so the three sets are separate objects, each filled once.
// The language makes that first construction thread-safe, but later writes through the reference
// have no lock.
template <typename T>
T& withDefaults() {
    static T tokens = [] {
        // Value-initialised first, so a metric or flag that was given a member but no table row
        // starts at zero or false instead of an undefined value.
        T made{};
        setDefaults(made);
        return made;
    }();
    return tokens;
}

}  // namespace

Colours& colours() { return withDefaults<Colours>(); }
Metrics& metrics() { return withDefaults<Metrics>(); }
Options& options() { return withDefaults<Options>(); }

// Writes into the existing objects, so references taken earlier stay valid and see the defaults.
// The flag behind darkTheme() lives elsewhere and is not changed: after a reset it still names the
// palette applied last, while the colours are the table's.
void resetTokens() {
    setDefaults(colours());
    setDefaults(metrics());
    setDefaults(options());
}

// The row order is name, member, ARGB default, group and description. These defaults are a third
// set of colours, distinct from both studio palettes: "app" is 0xFF0B0A09 here and 0xFF111111 in
// the dark one. A new colour needs a member, a row here and a line in applyStudioTheme; without
// that last line it keeps its earlier value when the theme switches.
const std::vector<ColourToken>& colourTokens() {
    using C = Colours;
    // The first byte is the alpha: 0x24EABE3F is the accent EABE3F at 36 of 255, about 14 %. The
    // translucent accent rows repeat the accent's digits, so a new default accent has to be
    // written into them too.
    static const std::vector<ColourToken> table{
        {"app", &C::app, 0xFF0B0A09, "surfaces", "Fond de la fenêtre"},
        {"side", &C::side, 0xFF0E0D0B, "surfaces", "Fond du menu latéral"},
        {"block", &C::block, 0xFF131210, "surfaces", "Cartes et panneaux"},
        {"field", &C::field, 0xFF161412, "surfaces", "Panneaux flottants et menus"},
        {"chip", &C::chip, 0xFF141312, "surfaces", "Champs, filtres et pastilles"},
        {"chipHover", &C::chipHover, 0xFF1B1916, "surfaces", "Champs et filtres au survol"},
        {"button", &C::button, 0xFF1B1916, "surfaces", "Boutons secondaires"},
        {"buttonHover", &C::buttonHover, 0xFF26231E, "surfaces", "Boutons secondaires au survol"},
        {"toggleOff", &C::toggleOff, 0xFF2B2822, "surfaces", "Interrupteur éteint"},
        {"hover", &C::hover, 0xFF171614, "surfaces", "Ligne du menu au survol"},
        {"placeholder", &C::placeholder, 0xFF141210, "surfaces", "Emplacement d’une image absente"},
        {"bar", &C::bar, 0xFF1B1916, "surfaces", "Barres grises d’un texte à venir"},
        {"avatar", &C::avatar, 0xFF1B1916, "surfaces", "Fond des avatars"},
        {"sideLine", &C::sideLine, 0xFF1C1B1A, "lines", "Bord du menu latéral"},
        {"blockLine", &C::blockLine, 0xFF242321, "lines", "Contour des cartes"},
        {"divider", &C::divider, 0xFF1C1B1A, "lines", "Séparateurs"},
        {"ring", &C::ring, 0xFF2B2A28, "lines", "Contour des boutons et des champs"},
        {"placeholderLine", &C::placeholderLine, 0xFF332D39, "lines", "Croix d’une image absente"},
        {"dashedLine", &C::dashedLine, 0xFF3A3540, "lines", "Pointillés de la zone de dépôt"},
        {"text", &C::text, 0xFFF3F0E9, "texts", "Texte principal"},
        {"text2", &C::text2, 0xFFC9C4B8, "texts", "Texte des boutons et titres de section"},
        {"body", &C::body, 0xFFDAD6CC, "texts", "Texte courant des descriptions"},
        {"muted", &C::muted, 0xFFA39E93, "texts", "Texte secondaire"},
        {"label", &C::label, 0xFFA39E93, "texts", "Petits intitulés"},
        {"hint", &C::hint, 0xFF8A857A, "texts", "Texte indicatif des champs"},
        {"accent", &C::accent, 0xFFEABE3F, "accent", "Couleur d’accent"},
        {"accentHover", &C::accentHover, 0xFFF6CE58, "accent", "Accent au survol"},
        {"accentInk", &C::accentInk, 0xFF17120A, "accent", "Texte posé sur l’accent"},
        {"accentSoft", &C::accentSoft, 0x24EABE3F, "accent", "Voile d’accent"},
        {"accentSoftHover", &C::accentSoftHover, 0x33EABE3F, "accent", "Voile d’accent au survol"},
        {"accentLine", &C::accentLine, 0x73EABE3F, "accent", "Contour d’accent"},
        {"errorText", &C::errorText, 0xFFFF9A8B, "states", "Texte d’erreur"},
        {"errorSoft", &C::errorSoft, 0x1AFF9A8B, "states", "Fond des messages d’erreur"},
        {"shadow", &C::shadow, 0x66000000, "states", "Ombre des fenêtres flottantes"},
    };
    return table;
}

// The numbers in a row are default, minimum, maximum and step, in that order. They only describe
// the range: neither setDefaults nor metric() clamps to it, so code that writes a metric has to
// keep to the limits itself. The member's type selects the variant's alternative, so changing a
// member between int and float needs no edit to the row's member pointer.
const std::vector<MetricToken>& metricTokens() {
    using M = Metrics;
    // A default need not fall on a step: "card.imageRatio" starts at 0.5410256 with a step of
    // 0.01. As a height divided by a width, it makes the image of a 210 px card about 113.6 px
    // high. The rows for int members have whole steps, while the fractional steps belong to float
    // members.
    static const std::vector<MetricToken> table{
        {"corner.badge", &M::cornerBadge, 3, 0, 12, 0.5, "px", "shapes", "Rayon des badges et pastilles"},
        {"corner.control", &M::cornerControl, 6, 0, 22, 0.5, "px", "shapes", "Rayon des boutons et des champs"},
        {"corner.image", &M::cornerImage, 6, 0, 24, 0.5, "px", "shapes", "Rayon des images"},
        {"corner.panel", &M::cornerPanel, 8, 0, 28, 0.5, "px", "shapes", "Rayon des cartes et panneaux"},
        {"corner.dialog", &M::cornerDialog, 12, 0, 32, 0.5, "px", "shapes", "Rayon de la fenêtre de connexion"},
        {"cut.primary", &M::cutPrimary, 8, 0, 14, 0.5, "px", "shapes", "Taille du coin coupé des boutons principaux"},
        {"cut.chip", &M::cutChip, 7, 0, 16, 0.5, "px", "shapes", "Taille du coin coupé des filtres"},
        {"cut.toggle", &M::cutToggle, 5, 0, 10, 0.5, "px", "shapes", "Taille du coin coupé des interrupteurs"},
        {"page.padding", &M::pagePadding, 32, 16, 80, 1, "px", "spacing", "Marge latérale des pages"},
        {"page.top", &M::pageTop, 28, 8, 48, 1, "px", "spacing", "Marge haute des pages"},
        {"page.gap", &M::pageGap, 20, 8, 40, 1, "px", "spacing", "Écart horizontal entre les cartes"},
        {"page.rowGap", &M::pageRowGap, 24, 8, 48, 1, "px", "spacing", "Écart vertical entre les cartes"},
        {"sidebar.width", &M::sidebarWidth, 232, 200, 320, 1, "px", "layout", "Largeur du menu latéral"},
        {"nav.itemHeight", &M::navItemHeight, 44, 36, 56, 1, "px", "layout", "Hauteur d’une entrée du menu"},
        {"topbar.height", &M::topbarHeight, 36, 30, 52, 1, "px", "layout", "Hauteur de la barre supérieure"},
        {"topbar.top", &M::topbarTop, 24, 12, 44, 1, "px", "layout", "Distance entre le haut de la fenêtre et la barre"},
        {"button.height", &M::buttonHeight, 44, 36, 56, 1, "px", "layout", "Hauteur des boutons d’action"},
        {"account.maxWidth", &M::accountMaxWidth, 880, 560, 1200, 10, "px", "layout",
         "Largeur maximale de « Mon compte »"},
        {"library.rowHeight", &M::libraryRowHeight, 76, 64, 110, 1, "px", "layout",
         "Hauteur d’une ligne de « Mes produits »"},
        {"card.minWidth", &M::cardMinWidth, 210, 150, 360, 1, "px", "catalogue", "Largeur minimale d’une carte produit"},
        {"grid.maxColumns", &M::gridMaxColumns, 5, 1, 8, 1, "", "catalogue", "Nombre maximal de colonnes de produits"},
        {"card.imageRatio", &M::cardImageRatio, 0.5410256, 0.4, 1.2, 0.01, "", "catalogue",
         "Hauteur ÷ largeur du visuel des cartes"},
        {"hero.minHeight", &M::heroMinHeight, 400, 240, 640, 1, "px", "catalogue", "Hauteur minimale du produit à la une"},
        {"hero.imageShare", &M::heroImageShare, 0.5348837, 0.3, 0.7, 0.01, "", "catalogue",
         "Part de la largeur prise par le visuel à la une"},
        {"product.imageShare", &M::productImageShare, 0.5348837, 0.3, 0.7, 0.01, "", "catalogue",
         "Part de la largeur prise par le visuel d’une fiche"},
        {"creator.minWidth", &M::creatorMinWidth, 220, 180, 360, 1, "px", "catalogue",
         "Largeur minimale d’une carte créateur"},
        {"creator.maxColumns", &M::creatorMaxColumns, 4, 1, 6, 1, "", "catalogue",
         "Nombre maximal de colonnes de créateurs"},
        {"font.scale", &M::fontScale, 1, 0.85, 1.2, 0.01, "×", "type", "Échelle de tous les textes"},
        {"title.page", &M::titlePage, 28, 20, 40, 0.5, "px", "type", "Taille des titres de page"},
        {"title.section", &M::titleSection, 16, 13, 22, 0.5, "px", "type", "Taille des titres de section"},
        {"title.hero", &M::titleHero, 34, 22, 48, 0.5, "px", "type", "Taille du nom du produit à la une"},
        {"title.product", &M::titleProduct, 36, 22, 52, 0.5, "px", "type", "Taille du nom sur une fiche produit"},
        {"window.width", &M::windowWidth, 1120, 1024, 1600, 10, "px", "window", "Largeur de la fenêtre à l’ouverture"},
        {"window.height", &M::windowHeight, 720, 640, 1100, 10, "px", "window", "Hauteur de la fenêtre à l’ouverture"},
        {"login.cardWidth", &M::loginCardWidth, 440, 380, 560, 1, "px", "window", "Largeur de la fenêtre de connexion"},
    };
    return table;
}

// The default must be one of the values left of a colon in the row's choices. That value is what
// the option holds, whereas the label to its right is display text and can be reworded freely.
const std::vector<ChoiceOption>& choiceOptions() {
    using O = Options;
    // The choice strings are shared: "sides" serves the menu and both image sides, "shapes" the
    // three shape options. A value added to either is therefore offered by each row that uses it,
    // and the painters of all those options have to handle it.
    static const char* const sides = "left:À gauche|right:À droite";
    static const char* const shapes = "cut:Coin coupé|rounded:Arrondi|pill:Pilule";
    static const std::vector<ChoiceOption> table{
        {"sidebar.side", &O::sidebarSide, "left", sides, "layout", "Position du menu latéral"},
        {"shape.primary", &O::shapePrimary, "cut", shapes, "shapes", "Forme des boutons principaux"},
        {"shape.chip", &O::shapeChip, "cut", shapes, "shapes", "Forme des filtres"},
        {"shape.toggle", &O::shapeToggle, "cut", shapes, "shapes", "Forme des interrupteurs"},
        {"hero.imageSide", &O::heroImageSide, "left", sides, "catalogue", "Côté du visuel du produit à la une"},
        {"product.imageSide", &O::productImageSide, "left", sides, "catalogue", "Côté du visuel d’une fiche produit"},
        {"window.chrome", &O::windowChrome, "auto", "auto:Selon le fond|dark:Sombre|light:Clair", "window",
         "Habillage de la fenêtre sur macOS"},
    };
    return table;
}

// Each row's default applies until something sets the option. "usage.accepted" is the one row that
// starts false, so usage statistics stay unaccepted until it is set.
const std::vector<FlagOption>& flagOptions() {
    using O = Options;
    static const std::vector<FlagOption> table{
        {"brand.showSymbol", &O::brandShowSymbol, true, "layout", "Afficher le symbole HARBELLE"},
        {"brand.showDescriptor", &O::brandShowDescriptor, true, "layout", "Afficher la ligne sous le nom de la marque"},
        {"search.showShortcut", &O::searchShowShortcut, true, "layout", "Afficher le raccourci clavier de la recherche"},
        {"card.showCreator", &O::cardShowCreator, true, "catalogue", "Afficher le créateur sous le nom des cartes"},
        {"card.showStatus", &O::cardShowStatus, true, "catalogue",
         "Afficher l’état sous les cartes (installé, mise à jour…)"},
        {"hero.showTagline", &O::heroShowTagline, true, "catalogue", "Afficher l’accroche du produit à la une"},
        {"login.showLinks", &O::loginShowLinks, true, "window",
         "Afficher « Mot de passe oublié » et « Créer un compte »"},
        {"login.showVersion", &O::loginShowVersion, true, "window", "Afficher le numéro de version à la connexion"},
        {"usage.accepted", &O::usageAccepted, false, "usage",
         "Accepter les statistiques d’utilisation de Nexory (seulement une fois la politique de confidentialité mise à "
         "jour)"},
    };
    return table;
}

// Compares contents, case included, and returns the first match, so names must be unique in the
// table. The result is a copy of the present value; a caller that keeps it will not follow a theme
// switch.
juce::Colour colour(std::string_view name) {
    for (const auto& row : colourTokens())
        if (name == row.name) return colours().*row.value;
    return colours().transparent;
}

// Ints and floats both come out as double: "grid.maxColumns" gives 5.0 by default. A float metric
// carries its single-precision rounding, so compare it with a tolerance and not with the table's
// decimal figure.
double metric(std::string_view name) {
    for (const auto& row : metricTokens()) {
        if (name != row.name) continue;
        if (const auto* asInt = std::get_if<int Metrics::*>(&row.value)) return metrics().**asInt;
        return metrics().*std::get<float Metrics::*>(row.value);
    }
    // 0 is also a valid setting for the corner and cut metrics, whose minimum is 0, so this result
    // alone does not prove that the name is unknown.
    return 0.0;
}

}  // namespace torva::nexory::appearance
