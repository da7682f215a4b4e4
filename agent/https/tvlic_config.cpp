/*
 * Takes ProductConfig's own defaults and sets only the connectivity check URL from settings.
 */
#include "agent/https/tvlic_config.h"

#include "agent/store/store_settings.h"

namespace tvlic {

ProductConfig defaultConfig() {
    ProductConfig config;
    config.connectivityCheckUrl = juce::String(torva::nexory::settings::connectivityCheckUrl);
    return config;
}

}  // namespace tvlic
