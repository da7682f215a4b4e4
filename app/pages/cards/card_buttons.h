#pragma once
// The buttons that act on one product from a card or a catalogue row: the
// action button, which follows the install it starts; the beta install
// button; and the more-actions button, whose menu uninstalls. Each returns
// null when it has no reason to exist.
#include <functional>
#include <memory>

#include "app/look/clickable.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

struct Actions;

// Whether a product's operation would update an older version of it on this
// computer, so that its buttons say "Updating · n%" rather than "Installing · n%".
bool updatesNow(const Session& session, const ProductState& product);

// The home page passes 10.8 and true (it asks for the beta offer and draws
// the soft look); the catalogue passes 11.5 and false. The cut comes from
// the button's height.
std::unique_ptr<Clickable> cardButton(Actions& actions, const Session& session, const ProductState& product,
                                      float labelSize, float cut, bool home);

std::unique_ptr<Clickable> betaCardButton(Actions& actions, const Session& session, const ProductState& product,
                                          float labelSize, float cut);

// `preferAbove` places the menu; `shown` tells when the dots show while the
// button is not hovered (always without it).
std::unique_ptr<Clickable> moreButton(Actions& actions, const Session& session, const ProductState& product,
                                      bool preferAbove, std::function<bool()> shown);

}  // namespace torva::nexory::ui
