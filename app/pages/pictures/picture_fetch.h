#pragma once
// The catalogue picture loader's exchange with the store: one HTTPS GET
// through the application's HTTPS client, asking for a PNG, no redirect,
// 3 s to connect, at most 12 MiB read within 4 s.
#include "app/pages/pictures/catalogue_images.h"

namespace torva::nexory::ui {

CatalogueImages::Fetched fetchCataloguePicture(const std::string& url, const std::atomic<bool>& stop);

}  // namespace torva::nexory::ui
