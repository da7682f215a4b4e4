#pragma once
// Where the application's own update stands: the phase of the pass, its
// French user text (shown in the user's language through the text table),
// its progress and the facts the notices and reports read. The update worker
// posts each step; the message thread keeps the one status and derives the
// failure flags and kind from the message.
#include <cstdint>
#include <string>

namespace torva::nexory {

enum class AppUpdatePhase : std::int32_t {
    idle = 0,
    checking = 1,
    upToDate = 2,
    downloading = 3,
    verifying = 4,
    installing = 5,
    failed = 6,
    waiting = 7,
    incomplete = 8,
};

struct AppUpdateStatus {
    AppUpdatePhase phase = AppUpdatePhase::idle;
    std::string message;
    std::string version;
    double progress = -1.0;  // 0..1, or -1 for indeterminate
    bool busy = false;       // downloading, verifying or installing
    bool failedAfterOffer = false;
    bool refused = false;
    std::string installerPage;
    std::string serviceVersion;
    std::int32_t serviceAnswer = -1;  // -1 unknown, 0 ran without an answer, 1 current or answered
    std::string behind;               // "service" when the updater was left behind
    bool serviceStopped = false;
    std::string errorKind;
    bool agentUpdated = false;
};

namespace updates {

// The pass's texts (French; the text table holds both languages).
namespace texts {
inline constexpr const char* checking = "Vérification de Nexory…";
inline constexpr const char* upToDate = "Nexory est à jour.";
inline constexpr const char* updating = "Mise à jour de Nexory…";
inline constexpr const char* downloading = "Téléchargement de Nexory…";
inline constexpr const char* verifying = "Vérification de la mise à jour…";
inline constexpr const char* installing = "Installation et relance de Nexory…";
inline constexpr const char* waitInstall = "La mise à jour de Nexory attend la fin de l’installation en cours.";
inline constexpr const char* waitDaw = "La mise à jour de Harbelle Nexory attend la fermeture de vos DAW.";
inline constexpr const char* incomplete = "Mise à jour incomplète";
inline constexpr const char* cannotCheck =
    "Impossible de vérifier les mises à jour. Vérifiez votre connexion, puis réessayez.";
inline constexpr const char* untrusted = "Le catalogue de mises à jour n’a pas pu être authentifié. Réessayez.";
inline constexpr const char* wrongInstall = "Cette mise à jour ne correspond pas à cette installation de Nexory.";
inline constexpr const char* newerUnusable =
    "Une nouvelle version de Nexory existe, mais elle n’a pas pu être installée. Vos plugins continuent de "
    "fonctionner. La cause est notée dans le journal pour l’équipe Harbelle.";
inline constexpr const char* notInstalled =
    "La mise à jour n’a pas abouti. Réessayez ; vos plugins continuent de fonctionner.";
inline constexpr const char* nameHeld =
    "La mise à jour n’a pas abouti : un autre compte de cet ordinateur occupe un de ses fichiers. Réessayez.";
}  // namespace texts

// The exception that ends a pass: one of the failure texts and a kind word
// (or none, then derived from the text).
struct Failure {
    const char* message;
    const char* errorKind = nullptr;
};

// The status after a step: phase, message and progress stored, busy and the
// two failure flags derived, the kind given or read from the message.
void setStatus(AppUpdateStatus& status, AppUpdatePhase phase, const std::string& message, double progress,
               const char* errorKind);

// One post of the worker as the message thread applies it: the agent flag
// taken over, a non-empty version kept, the version cleared once the
// application is current, then setStatus.
struct Post {
    AppUpdatePhase phase = AppUpdatePhase::idle;
    std::string message;
    double progress = -1.0;
    std::string version;
    const char* errorKind = nullptr;
    bool agentUpdated = false;
};
void applyPost(AppUpdateStatus& status, const Post& post);

// The word of the "stopped: " log line for a failure's message.
const char* stoppedWord(const std::string& message);

}  // namespace updates
}  // namespace torva::nexory
