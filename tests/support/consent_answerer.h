#pragma once
// An administrator at the consent prompt of the stand-in machine: approves
// the next elevation the requester waits with, as the prompt names it (the
// program's whole path and its content), once.
#include <atomic>
#include <string>
#include <thread>

namespace testing_support {

class ConsentAnswerer {
public:
    ConsentAnswerer(std::string administrator, std::string requester);
    ~ConsentAnswerer();
    ConsentAnswerer(const ConsentAnswerer&) = delete;
    ConsentAnswerer& operator=(const ConsentAnswerer&) = delete;

    bool answered() const { return answered_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

}  // namespace testing_support
