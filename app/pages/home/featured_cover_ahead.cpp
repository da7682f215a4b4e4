#include "app/pages/home/featured_cover_ahead.h"

#include <juce_core/juce_core.h>

#include "app/core/service_hooks.h"
#include "app/pages/home/home_page.h"
#include "app/pages/pictures/picture_file_ahead.h"

namespace torva::nexory::ui {

void readFeaturedCoverAhead(const AccountReading& reading) {
    if (!reading.reply.affirmative || reading.quiet || reading.products.empty()) return;
    const juce::String account =
        juce::String::fromUTF8(reading.reply.account.data(), static_cast<int>(reading.reply.account.size()));
    const std::string folder = accountPictureFolder(visualsFolder(), account);
    if (folder.empty() || aLoaderServes(folder)) return;
    // The session the shell will make of the reading, as far as the home
    // page's list reads it: a new account's, nothing chosen or kept yet.
    Session session;
    session.account = account;
    session.origin = reading.origin;
    session.products = reading.products;
    session.catalogueAvailable = reading.available;
    session.mayPreviewPreparations = reading.canPreviewPreparation;
    HomeListMemory memory;
    const auto list = releaseList(session, memory, false, juce::Time::currentTimeMillis());
    const int featured = featuredIndex(list, {});
    if (featured < 0) return;
    const ProductState& product = *list[static_cast<std::size_t>(featured)];
    // Named as the shell's intake names a product's cover.
    const juce::var path = product.product.getProperty("coverPath", {});
    if (product.key().isEmpty() || !path.isString() || path.toString().isEmpty()) return;
    readPictureFileAhead(folder, product.key() + "/cover");
}

}  // namespace torva::nexory::ui
