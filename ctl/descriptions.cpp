/*
 * Turns a model's JSON assets into its effects, sensor resolutions, advanced settings and default
 * key map. describeModel and defaultProfile check the ModelID before it becomes part of an asset
 * path, then go through readAsset, which folds a failed read and malformed JSON into one null
 * value. Nothing is kept between calls, so each one reads and parses again.
 */
#include "ctl/descriptions.hpp"

#include "app/assets.hpp"
#include "app/store/model_id.hpp"

namespace telvik::ctl {

namespace {

constexpr const char* kBaseVariantModel = "0x00710012";

nlohmann::ordered_json readAsset(const std::string& name) {
    auto r = app::Asset(name);
    if (!r.ok()) return nullptr;
    auto j = nlohmann::ordered_json::parse(r.value, nullptr, false);
    return j.is_discarded() ? nlohmann::ordered_json(nullptr) : j;
}

}  // namespace

std::optional<Description> describeModel(const std::string& modelID) {
    if (!app::store::isValidModelID(modelID)) return std::nullopt;
    nlohmann::ordered_json c = readAsset("resources/app/device/" + modelID + "/config.json");
    if (!c.is_object()) return std::nullopt;
    Description d;
    if (c.contains("LETable") && c["LETable"].is_array())
        for (const auto& e : c["LETable"]) {
            // An entry without an integer Value is skipped and the others are kept.
            if (!e.is_object() || !e.contains("Value") || !e["Value"].is_number_integer()) continue;
            Effect f;
            f.name = e.value("Name", "");
            f.value = e["Value"].get<int>();
            // Without an integer Config the effect keeps 255, which has the bits 1, 2, 4 and 8 all
            // set.
            if (e.contains("Config") && e["Config"].is_number_integer()) f.config = e["Config"].get<int>();
            // Only the number 1 counts: JSON true does not compare equal to it.
            f.fullColour = e.contains("FullColor") && e["FullColor"] == 1;
            d.effects.push_back(std::move(f));
        }
    if (c.contains("SensorInfo") && c["SensorInfo"].is_object() && c["SensorInfo"].contains("DPIs") &&
        c["SensorInfo"]["DPIs"].is_array())
        d.sensor = c["SensorInfo"]["DPIs"];
    d.advance = c.contains("Advance") && c["Advance"].is_object() ? c["Advance"] : nlohmann::ordered_json::object();
    return d;
}

nlohmann::ordered_json defaultProfile(const std::string& modelID) {
    if (!app::store::isValidModelID(modelID)) return nullptr;
    nlohmann::ordered_json p = readAsset("resources/app/device/" + modelID + "/data/profile.json");
    return p.is_object() && p.contains("KeySet") && p["KeySet"].is_array() ? p : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json modelList() { return readAsset("resources/app/device/modellist.json"); }

std::string resolveModelID(const std::string& modelID, const nlohmann::ordered_json& appConfig) {
    // The base ID gives way only to a non-empty string; otherwise it comes back unchanged.
    if (modelID == kBaseVariantModel && appConfig.is_object() && appConfig.contains("ModelSelect") &&
        appConfig["ModelSelect"].is_string() && !appConfig["ModelSelect"].get<std::string>().empty())
        return appConfig["ModelSelect"].get<std::string>();
    return modelID;
}

}  // namespace telvik::ctl
