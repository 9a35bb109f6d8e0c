// What a model's description files say, as the pages read them: its lighting effects, its
// sensor's resolutions, which advanced settings it offers, its default key map. Read from
// the files built into the program (the same the instance writes out for its pages).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace telvik::ctl {

struct Effect {
    std::string name;  // English, as listed
    int value = 0;     // BLMode
    int config = 255;  // which controls apply: 1 brightness, 2 speed, 4 direction, 8 colour
    bool fullColour = false;
};

struct Description {
    std::vector<Effect> effects;
    nlohmann::ordered_json sensor;    // the SensorInfo's DPIs: [{Level, DPI, Value}], or null
    nlohmann::ordered_json advance;   // {"SilentAltitude":false, ...}: settings the page hides
};

// The description of a ModelID; absent for a ModelID that has none or that is malformed.
std::optional<Description> describeModel(const std::string& modelID);
// The model's default key map ({"KeySet": [...]}); null when it has none.
nlohmann::ordered_json defaultProfile(const std::string& modelID);
// The model list as shipped.
nlohmann::ordered_json modelList();

// The model a device's pages use: the base of several variants stands for the variant the
// user chose (the settings' ModelSelect).
std::string resolveModelID(const std::string& modelID, const nlohmann::ordered_json& appConfig);

}  // namespace telvik::ctl
