// The desktop application's entry point: the application factory handed to
// the framework's application main.
#include <sodium.h>

#include "app/program/nexory_application.h"
#include "platform/processes/process_heap.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new torva::nexory::NexoryApplication(); }

int main(int argc, char* argv[]) {
    platform::useWindowsHeapRules();
    // One heap for every thread, as on Windows: the picture workers' own
    // arenas otherwise keep megabytes the window no longer holds.
    platform::shareProcessHeap(1);
    if (sodium_init() < 0) return 1;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
