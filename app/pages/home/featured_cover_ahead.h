#pragma once
// The cover a new session's home page features, read from the account's
// disk folder while the reading that brings the catalogue is handed over:
// the shell (and its picture loader) is built only then, and the page's
// first paint starts from that cover.
#include "app/store/catalogue/account_reading.h"

namespace torva::nexory::ui {

// On the reading's worker, once its catalogue is read. Nothing for a quiet
// or refused reading, nor for an account a loader already serves (it holds
// its pictures); the loader set to the account next takes the picture.
void readFeaturedCoverAhead(const AccountReading& reading);

}  // namespace torva::nexory::ui
