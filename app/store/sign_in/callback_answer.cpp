// The loopback listener's answer: a small page that loads nothing, allowed
// one style element by nonce and nothing else.
#include <juce_core/juce_core.h>

#include "app/store/sign_in/browser_sign_in.h"
#include "app/store/sign_in/pkce.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::nexoryweb {

namespace {

// Pointers to string literals, which last as long as the program, so nothing has to own them.
struct PageTexts {
    const char* title;
    const char* message;
};

PageTexts textsOf(PageKind kind, bool english) {
    switch (kind) {
        case PageKind::received:
            return english ? PageTexts{"Request received", "Return to Harbelle Nexory to check your sign-in status."}
                           : PageTexts{"Demande reçue", "Revenez dans Harbelle Nexory pour vérifier votre connexion."};
        case PageKind::cancelled:
            return english ? PageTexts{"Sign-in cancelled",
                                       "You can start a new sign-in request in Harbelle Nexory whenever you’re ready."}
                           : PageTexts{"Connexion annulée",
                                       "Pour réessayer, lancez une nouvelle demande de connexion dans Harbelle Nexory."};
        case PageKind::invalid:
            // Leaves the switch for the shared return below, which also covers a value outside the
            // enum.
            break;
    }
    return english ? PageTexts{"Invalid link", "This link doesn’t match the current request. Start again in Harbelle Nexory."}
                   : PageTexts{"Lien non valide",
                               "Ce lien ne correspond pas à la demande en cours. Relancez la connexion dans Harbelle Nexory."};
}

// The nonce covers the style element but no style attributes, so all styling has to stand here.
// The bordered cut corner comes from two clipped boxes: main shows its background through 1px of
// padding, and the card's notch is a little smaller, 1.7rem against 1.75rem, to keep the line
// along the slant.
constexpr const char* style =
    ":root{color-scheme:dark}*{box-sizing:border-box}"
    "html,body{margin:0;min-height:100%}"
    "body{display:flex;align-items:center;justify-content:center;min-height:100vh;padding:1.5rem;"
    "background:#0b0b0b radial-gradient(circle at 50% 30%,#22201d,#0b0b0b 70%) no-repeat;color:#f5f2eb;"
    "font:1rem/1.5 -apple-system,BlinkMacSystemFont,\"Segoe UI\",sans-serif}"
    "main{width:100%;max-width:27rem;padding:1px;background:#454440;"
    "clip-path:polygon(0 0,100% 0,100% calc(100% - 1.75rem),calc(100% - 1.75rem) 100%,0 100%)}"
    ".card{padding:2rem;background:#1e1e1e;"
    "clip-path:polygon(0 0,100% 0,100% calc(100% - 1.7rem),calc(100% - 1.7rem) 100%,0 100%)}"
    "header{display:flex;align-items:center;gap:.75rem}"
    "header svg{width:2.25rem;height:2.25rem;fill:#ffc634;flex:none}"
    ".brand{font-weight:700;line-height:1.1}"
    ".brand small{display:block;font-weight:600;font-size:.7rem;letter-spacing:.16em;font-variant:small-caps;"
    "text-transform:lowercase;color:#b8b6af}"
    "h1{font-size:clamp(1.6rem,6.6vw,2rem);line-height:1.15;margin:1.75rem 0 .5rem}"
    "p{margin:0 0 1.75rem;color:#d6d3cc}"
    "footer{border-top:1px solid #454440;padding-top:1rem;color:#b8b6af;font-size:.9rem}";

// Drawn inline because the answer's policy, default-src 'none', would block an image file. Its
// colour comes from the "header svg" rule in style.
constexpr const char* brandMark =
    "<svg viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path d=\"M3 3h5v7h8V3h5v13l-5 5h-3v-6H8v6H3z\"/></svg>";

}  // namespace

// Joins constant texts and the nonce without escaping, so nothing from the request may be put in
// here as it stands. The nonce must be the one in the policy header, or the browser drops the
// style.
std::string resultPage(PageKind kind, bool english, const std::string& nonce) {
    const PageTexts texts = textsOf(kind, english);
    std::string page = "<!doctype html><html lang=\"";
    page += english ? "en" : "fr";
    page += "\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<meta name=\"robots\" content=\"noindex,nofollow\"><title>";
    page += texts.title;
    page += " · Harbelle Nexory</title><style nonce=\"";
    page += nonce;
    page += "\">";
    page += style;
    page += "</style></head><body><main><div class=\"card\"><header>";
    page += brandMark;
    page += "<div class=\"brand\">Harbelle<small>Nexory</small></div></header><h1>";
    page += texts.title;
    page += "</h1><p>";
    page += texts.message;
    page += "</p><footer>";
    page += english ? "You can close this tab." : "Vous pouvez fermer cet onglet.";
    page += "</footer></div></main></body></html>";
    return page;
}

// Takes any text but an empty one and "cancelled" for a code, so the caller passes either
// parseCallback's result or an empty string. The code itself is not put on the page.
std::string answerText(const std::string& result, bool english, const std::string& nonce) {
    const PageKind kind = result.empty() ? PageKind::invalid
                          : result == "cancelled" ? PageKind::cancelled
                                                  : PageKind::received;
    const std::string body = resultPage(kind, english, nonce);
    std::string out = kind == PageKind::invalid ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 200 OK";
    out += "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
           "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nCross-Origin-Opener-Policy: same-origin\r\n"
           "Cross-Origin-Resource-Policy: same-origin\r\nContent-Security-Policy: default-src 'none'; base-uri 'none'; "
           "form-action 'none'; frame-ancestors 'none'; style-src 'nonce-";
    out += nonce;
    out += "'\r\n";
    out += "Connection: close\r\nContent-Length: ";
    // HTTP counts bytes here, not characters: "Demande reçue" has 13 characters but takes 14 bytes
    // in UTF-8. Too small a number would cut the page short.
    out += std::to_string(body.size());
    out += "\r\n\r\n";
    out += body;
    return out;
}

std::string startAnswerText(const std::string& address) {
    // The address goes into the header as it is, so it must hold no line break. no-store matters
    // because its state belongs to one attempt: a cached redirect would bring back an old state,
    // which parseCallback refuses.
    return "HTTP/1.1 302 Found\r\nLocation: " + address +
           "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
           "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

void answerStart(juce::StreamingSocket& connection, const std::string& address) {
    // This copy carries the state too, so it is wiped as well. A failed write is ignored, since
    // the listener goes on and the browser can ask again.
    std::string text = startAnswerText(address);
    (void)connection.write(text.data(), static_cast<int>(text.size()));
    tvrc::wipeBytes(text);
}

void answer(juce::StreamingSocket& connection, const std::string& result, bool english) {
    // Each answer gets a fresh nonce. The text holds no code and so is not wiped, and receive
    // keeps a code even when the browser never gets this page.
    const std::string text = answerText(result, english, randomHex64());
    (void)connection.write(text.data(), static_cast<int>(text.size()));
}

}  // namespace torva::nexory::nexoryweb
