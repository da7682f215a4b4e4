#pragma once
// The support threads as the store's answers give them and the inbox keeps
// them.
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::inbox {

// Request kind words: "technical" 0, "licence" 1, "machine" 2, "billing" 3, other 4.
enum RequestKind : int { technical = 0, licence = 1, machine = 2, billing = 3, otherKind = 4 };
// Status words: unknown 0, "waiting_customer" 1, "waiting_studio" 2, "resolved" 3, "closed" 4.
enum ThreadStatus : int { unknownStatus = 0, waitingCustomer = 1, waitingStudio = 2, resolved = 3, closedStatus = 4 };
// Author words: "you" 0, "harbelle" 1, "studio" 2.
enum Author : int { you = 0, harbelle = 1, studio = 2 };

struct ThreadSummary {
    juce::String id;
    int number = 0;
    int kind = otherKind;
    juce::String productId;
    juce::String title;
    juce::String subject;
    juce::String firstLine;
    bool diagnosticSent = false;
    int status = unknownStatus;
    std::int64_t lastAt = 0;     // milliseconds since 1970 UTC
    std::int64_t lastReply = 0;  // message id of the last reply
    int lastFrom = you;
    juce::String excerpt;
};

struct ThreadList {
    std::vector<ThreadSummary> threads;  // at most 30, in answer order
    bool more = false;
    int images = 0;  // pictures allowed per message, 0 to 3
};

struct MessageFile {
    juce::String name;
    std::int64_t size = 0;
};

struct Message {
    std::int64_t id = 0;
    std::int64_t at = 0;
    int from = you;
    juce::String studio;
    juce::String body;
    std::vector<MessageFile> files;
};

struct Thread {
    juce::String id;
    int number = 0;
    int kind = otherKind;
    juce::String productId;
    juce::String title;
    juce::String subject;
    juce::String firstLine;
    bool diagnosticSent = false;
    int status = unknownStatus;
    bool sharedWithStudio = false;
    bool cut = false;
    juce::String studio;
    std::vector<Message> messages;  // the last 50
};

// 36 characters, "-" at 8, 13, 18 and 23, 0-9 or a-f elsewhere.
bool isThreadId(const juce::String& text);

}  // namespace torva::nexory::inbox
