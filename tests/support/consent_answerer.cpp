#include "support/consent_answerer.h"

#include <chrono>

#include "platform/security/accounts.h"
#include "platform/services/elevation_standin.h"

namespace testing_support {

ConsentAnswerer::ConsentAnswerer(std::string administrator, std::string requester)
    : thread_([this, administrator = std::move(administrator), requester = std::move(requester)] {
          const auto asking = platform::lookupAccountName(requester);
          const std::string fullName = asking ? asking->fullName() : requester;
          while (!stop_.load()) {
              for (const auto& waiting : platform::waitingElevations())
                  if (waiting.requester == fullName) {
                      answered_ = platform::setElevationAnswer(
                                      {true, administrator, requester, waiting.program, waiting.digest}) ==
                                  platform::winerr::success;
                      return;
                  }
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
      }) {}

ConsentAnswerer::~ConsentAnswerer() {
    stop_ = true;
    thread_.join();
}

}  // namespace testing_support
