/*
 * Gives the listed devices short names and finds the device a typed word means. nameDevices copies
 * each list entry into a NamedDevice, sorts wired before wireless and only then numbers them,
 * since the numbers follow the sorted order. resolveDevice works on that result in two passes,
 * exact names first and model names second, and otherwise returns an error key with its arguments.
 */
#include "ctl/device_names.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace telvik::ctl {

namespace {

// The boot loader's own interface, whatever the device it belongs to.
constexpr unsigned kBootVendor = 0x32C2, kBootProduct = 0x001B;

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string text(const nlohmann::ordered_json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

std::vector<NamedDevice> nameDevices(const nlohmann::ordered_json& list) {
    std::vector<NamedDevice> out;
    if (!list.is_object()) return out;
    for (auto it = list.begin(); it != list.end(); ++it) {
        NamedDevice d;
        d.key = it.key();
        d.data = it.value();
        // The conditional yields a copy, which the reference keeps alive; a missing Model reads as
        // null, so the texts below come out empty.
        const nlohmann::ordered_json& model = d.data.is_object() && d.data.contains("Model") ? d.data["Model"] : nlohmann::ordered_json();
        d.type = text(model, "Type");
        d.modelID = text(model, "ModelID");
        d.modelName = text(model, "Name");
        d.wireless = d.data.is_object() && d.data.value("RFDevice", false);
        const nlohmann::ordered_json& hid = d.data.is_object() && d.data.contains("HID") ? d.data["HID"] : nlohmann::ordered_json();
        d.bootLoader = hid.is_object() && hid.value("VendorID", 0u) == kBootVendor && hid.value("ProductID", 0u) == kBootProduct;
        out.push_back(std::move(d));
    }
    // The list comes in key order; wired devices are numbered first.
    std::stable_sort(out.begin(), out.end(), [](const NamedDevice& a, const NamedDevice& b) { return !a.wireless && b.wireless; });
    // Each family's counter starts at 0 on first use: a wireless mouse listed ahead of a wired
    // mouse and a keyboard gives mouse0 (wired), keyboard0 and mouse1 (wireless).
    std::map<std::string, int> next;
    for (auto& d : out) {
        std::string family = d.bootLoader ? "boot"
                              : d.type == "Mouse"    ? "mouse"
                              : d.type == "Keyboard" ? "keyboard"
                              : d.type == "Dongle"   ? "dongle"
                                                     : "device";
        d.name = family + std::to_string(next[family]++);
    }
    return out;
}

Resolution resolveDevice(const std::vector<NamedDevice>& devices, const std::string& word) {
    Resolution r;
    if (devices.empty()) {
        r.errorKey = "ctl_no_devices";
        return r;
    }
    for (const auto& d : devices)
        if (d.name == word || d.key == word) {
            // This points into the caller's vector, which must outlive the Resolution and stay
            // unchanged.
            r.device = &d;
            return r;
        }
    std::vector<const NamedDevice*> hits;
    const std::string w = lower(word);
    // A device in its boot loader answers only to its short name or key.
    for (const auto& d : devices)
        if (!d.bootLoader && (lower(d.modelName) == w || lower(d.modelID) == w)) hits.push_back(&d);
    if (hits.size() == 1) {
        r.device = hits[0];
        return r;
    }
    std::string names;
    for (const auto* d : hits.empty() ? std::vector<const NamedDevice*>{} : hits) names += (names.empty() ? "" : ", ") + d->name;
    if (hits.size() > 1) {
        r.errorKey = "ctl_ambiguous_device";
        r.errorArgs = {word, names};
        return r;
    }
    for (const auto& d : devices) names += (names.empty() ? "" : ", ") + d.name;
    r.errorKey = "ctl_no_such_device";
    r.errorArgs = {word, names};
    return r;
}

}  // namespace telvik::ctl
