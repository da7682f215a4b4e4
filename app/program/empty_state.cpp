/*
 * Draws the brand, one status line and the version, and asks the agent for the account status
 * once, on a worker thread. refreshAccountOnce starts the request. The reply travels back through
 * the message queue to takeAnswer, which stores it and repaints. trayFacts, stateLine and paint
 * read only those stored fields, so they never wait for the agent. The closing flag is the one
 * member the worker shares with the message thread, hence its atomic type.
 */
#include "app/program/empty_state.h"

#include "app/core/agent_request.h"
#include "app/look/colour_rules.h"
#include "app/look/look_and_feel.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "common/names/names.h"

namespace torva::nexory::ui {
namespace {

constexpr int accountStatusTimeoutMs = 15000;

Text statusText(ReplyStatus status) {
    switch (status) {
        case ReplyStatus::ok: return Text::statusOk;
        case ReplyStatus::needsLogin: return Text::statusNeedsLogin;
        case ReplyStatus::protocolError: return Text::statusProtocolError;
        case ReplyStatus::integrityFailure: return Text::statusIntegrityFailure;
        case ReplyStatus::timeout: return Text::statusTimeout;
        case ReplyStatus::needsNetwork: return Text::statusNeedsNetwork;
        case ReplyStatus::clockError: return Text::statusClockError;
        case ReplyStatus::agentMissing: return Text::statusAgentMissing;
        case ReplyStatus::denied: return Text::statusDenied;
        case ReplyStatus::pending: return Text::statusPending;
        default: return Text::statusInternalError;
    }
}

}  // namespace

EmptyState::EmptyState() {
    setOpaque(true);
    setTitle("Harbelle Nexory");
}

// The worker reads closing_ through its address, so the flag is raised first and the thread joined
// before any member goes. Destroying a thread that is still joinable would end the program.
EmptyState::~EmptyState() {
    closing_ = true;
    if (worker_.joinable()) worker_.join();
}

void EmptyState::refreshAccountOnce() {
    // asked_ is never cleared, so a failed or timed-out request is not repeated by this object.
    if (asked_) return;
    asked_ = true;
    juce::Component::SafePointer<EmptyState> self(this);
    worker_ = std::thread([this, self] {
        Reply reply = agentRequest(MessageType::accountStatus, {}, accountStatusTimeoutMs, &closing_);
        // The reply may be delivered after this component is gone; the safe pointer is then null
        // and the reply is dropped.
        juce::MessageManager::callAsync([self, reply = std::move(reply)] {
            if (auto* alive = self.getComponent()) alive->takeAnswer(reply);
        });
    });
}

void EmptyState::takeAnswer(const Reply& reply) {
    answered_ = true;
    status_ = reply.status;
    // Both conditions are needed: an ok reply that is not affirmative leaves signedIn_ false and
    // the email empty, and stateLine then shows the statusOk text.
    signedIn_ = reply.status == ReplyStatus::ok && reply.affirmative;
    email_ = signedIn_ ? juce::String::fromUTF8(reply.account.c_str()) : juce::String();
    repaint();
}

TrayFacts EmptyState::trayFacts() const {
    TrayFacts facts;
    facts.windowExists = true;
    facts.firstReadDone = answered_;
    // Until a reply arrives this stays false, so a slow agent is not reported as missing.
    facts.agentMissing = answered_ && status_ == ReplyStatus::agentMissing;
    facts.accountKnown = signedIn_;
    return facts;
}

juce::String EmptyState::stateLine() const {
    if (!answered_) return text(Text::commonChecking);
    if (signedIn_) return textWith(Text::menuConnected, {{"email", email_}});
    if (status_ == ReplyStatus::needsLogin) return text(Text::menuSignedOut);
    return text(statusText(status_));
}

void EmptyState::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    g.fillAll(c.app);
    // The rows use 52 + 24 + 28 + 44 + 22 = 170 of the 180 pixels, so a taller row has 10 to
    // spare.
    auto area = getLocalBounds().withSizeKeepingCentre(std::min(getWidth(), 520), 180);

    // The brand in the console's title faces: the name bold, the descriptor
    // in the expanded face, spaced out.
    const auto* look = console::LookAndFeel::current();
    const juce::Font brand = look != nullptr ? look->titleFont(40.0f, 3) : console::font(3, 40.0f);
    juce::Font descriptor = look != nullptr ? look->titleFont(14.0f, 5) : console::font(4, 14.0f);
    descriptor.setExtraKerningFactor(0.32f);
    g.setColour(c.text);
    g.setFont(brand);
    g.drawText(text(Text::brandName), area.removeFromTop(52), juce::Justification::centred, false);
    g.setColour(appearance::readableAccent());
    g.setFont(descriptor);
    g.drawText(text(Text::brandDescriptor), area.removeFromTop(24), juce::Justification::centred, false);

    area.removeFromTop(28);
    g.setColour(c.text2);
    g.setFont(console::font(0, 16.0f));
    g.drawFittedText(stateLine(), area.removeFromTop(44), juce::Justification::centredTop, 2);
    g.setColour(c.muted);
    g.setFont(console::font(0, 13.0f));
    g.drawText(textWith(Text::statusVersion, {{"version", juce::String(names::version)}}), area.removeFromTop(22),
               juce::Justification::centred, false);
}

}  // namespace torva::nexory::ui
