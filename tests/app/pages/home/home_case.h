#pragma once
// The home page as its render tests draw it: the theme case applied, the
// page's remembered lists forgotten, Ana Lind signed in with the sample
// catalogue and the given plug-ins installed in an older version, and the
// catalogue's pictures loaded.
#include <initializer_list>
#include <memory>

#include "app/pages/home/home_page.h"
#include "tests/app/look/theme_cases.h"
#include "tests/app/pages/catalogue_rig.h"

namespace home_testing {

inline std::shared_ptr<torva::nexory::ui::CatalogueImages> setUpHomeCase(
    const look_tests::ThemeCase& theme, catalogue_testing::Rig& rig, std::initializer_list<const char*> olderInstalled) {
    using namespace torva::nexory;
    look_tests::useThemeCase(theme);
    ui::homeTextsState(false) = {};
    ui::homeState(false) = {};
    rig.session.displayName = "Ana Lind";
    for (auto& p : catalogue_testing::sampleProducts()) rig.add(p);
    for (const char* id : olderInstalled) rig.installed(id, "0.9.0");
    return catalogue_testing::loadPictures(rig.session);
}

}  // namespace home_testing
