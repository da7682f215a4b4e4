// The desktop application's entry point: the application factory handed to
// the framework's application main.
#include <sodium.h>

#include "app/program/nexory_application.h"
#include "platform/base/process_heap.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new torva::nexory::NexoryApplication(); }

int main(int argc, char* argv[]) {
    platform::useWindowsHeapRules();
    if (sodium_init() < 0) return 1;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
