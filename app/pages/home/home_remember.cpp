// What the home page's hero was drawn from, kept so that a later sign-in
// makes its renders before the page exists.
#include "app/look/paint_ahead.h"
#include "app/pages/home/hero_memory.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/catalogue_images.h"

namespace torva::nexory::ui {

void HomePage::rememberHeroDrawn() {
    const ProductState* product = featured();
    if (product == nullptr || session.images == nullptr || !isShowing()) return;
    const juce::String path = product->field("coverPath");
    // Drawn without its cover: a later sign-in has nothing to make ahead.
    if (path.isEmpty() || !session.images->held(path).isValid()) return;
    // The page's other pictures its loader holds from its disk folder (the
    // record's reader checks the rest).
    std::vector<juce::String> keys;
    for (const auto& other : firstPaintPictures())
        if (other != path && session.images->held(other).isValid()) keys.push_back(session.images->keyFor(other));
    // Named as the shell's intake names a product's cover.
    rememberHero(session.images->diskFileOf(path), product->key() + "/cover", path, product->field("tint"),
                 heroFrame(getWidth()), paintScaleOf(*this), std::move(keys));
}

}  // namespace torva::nexory::ui
