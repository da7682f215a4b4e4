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
    // Named as the shell's intake names a product's cover.
    rememberHero(session.images->diskFileOf(path), product->key() + "/cover", path, product->field("tint"),
                 heroFrame(getWidth()), paintScaleOf(*this));
}

}  // namespace torva::nexory::ui
