#pragma once
// One running program per user: the first start serves the user's instance
// pipe, a name of her own logon session (which no other user can take
// first); a later start hands its command line to it and ends. The pipe
// takes command lines only from the same account, and a start hands its own
// only to a server of the same account.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <juce_core/juce_core.h>

#include "platform/pipes/local_pipe.h"

namespace torva::nexory {

// The instance pipe's name in the user's session: "\\.\pipe\TorvaNexory.instance".
std::string instancePipePath();

class SingleInstance {
public:
    using Receiver = std::function<void(const juce::String& commandLine)>;

    enum class Outcome {
        first,       // this start is the user's instance: it serves the pipe
        handedOver,  // another instance runs and has the command line now
        alone,       // no instance pipe could be served or reached: run without one
    };

    // Claims the user's instance or hands the command line over. The
    // receiver runs on the gate's own thread, once per later start.
    static std::unique_ptr<SingleInstance> claim(const juce::String& commandLine, Receiver receiver, Outcome& outcome);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(platform::PipeListener listener, Receiver receiver);
    void serve();

    platform::PipeListener listener_;
    Receiver receiver_;
    platform::PipeCancel stop_;
    std::thread thread_;
};

}  // namespace torva::nexory
