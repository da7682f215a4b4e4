#pragma once
// Values the shell's layout publishes for the pages' own layout, menus and
// floating panels. Message thread only.
namespace torva::nexory::ui {

// The width of the page viewport.
inline int pageViewportWidth = 0;
// The top bar's height, plus the admin bar's when it shows.
inline int chromeTop = 44;

}  // namespace torva::nexory::ui
