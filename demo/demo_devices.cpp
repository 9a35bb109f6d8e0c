#include "demo/demo_devices.hpp"

#include "sim/bootloader/dongle_boot.hpp"
#include "sim/bootloader/keyboard_boot.hpp"
#include "sim/bootloader/mouse_boot.hpp"

namespace telvik::demo {
namespace {

std::string prefixOf(const std::string& name) { return "sim/" + name; }

// A firmware identity that the shipped model list does not hold.
constexpr std::uint32_t kUnknownFWID = 0x0071FF01;

void arm(sim::bootloader::BootLoaderFirmware& fw, const UpgradeFault& f) {
    switch (f.kind) {
        case UpgradeFault::Kind::None: break;
        case UpgradeFault::Kind::Vanish: fw.vanishAtCommit(f.at); break;
        case UpgradeFault::Kind::CorruptReadBack: fw.corruptReadBack(f.at); break;
        // More refusals than the command exchange's attempts: the commit fails.
        case UpgradeFault::Kind::RefuseCommit: fw.refuseCommits(3, f.at); break;
        case UpgradeFault::Kind::RefuseBegin: fw.refuseBegin(); break;
        case UpgradeFault::Kind::RefuseStart: fw.refuseStart(); break;
        case UpgradeFault::Kind::NoReturn: fw.startNothing(); break;
        // Its first answer lists it as what it is; from the next on it is a boot loader that
        // no image of ours is for.
        case UpgradeFault::Kind::Foreign: fw.setIdentity(0x12345600, 1); break;
        case UpgradeFault::Kind::Hidden: {
            const std::uint8_t nobody[] = {0xEF, 0xBE, 0xAD, 0xDE};
            const bool keyboard = fw.model().Identity == sim::bootloader::keyboardBootLoader().Identity;
            fw.pokeFlash(keyboard ? 0x6FF0 : 0x0010, nobody);
            break;
        }
    }
}

}  // namespace

DemoDevices::DemoDevices() {
    // Nothing in demo mode reads the emulators' record of written reports; bounded, hours of
    // music lighting do not grow it.
    backend_.limitWriteRecords(256);
    add("mouse0", "mouse");
    add("keyboard0", "keyboard");
    add("dongle0", "dongle");
}

std::string DemoDevices::add(const std::string& name, const std::string& family, const std::string& condition) {
    namespace boot = sim::bootloader;
    if (name.empty() || name.find('/') != std::string::npos) return "a device name is letters and digits";
    if (!condition.empty() && family != "mouse") return "only a mouse comes in a condition";
    if (!condition.empty() && condition != "denied" && condition != "silent" && condition != "unknownFirmware")
        return "unknown condition: " + condition;
    std::lock_guard lock(mu_);
    if (findLocked(name)) return "a device named " + name + " exists";
    auto d = std::make_shared<DemoDevice>();
    d->name = name;
    d->family = family;
    // Every device goes through its boot loader and back when it is upgraded.
    auto bootLoader = [this, name](const std::shared_ptr<boot::BootLoaderFirmware>& fw) { onBootLoader(name, fw); };
    auto mouseBack = [this, name](const sim::PluggedMouse& back) {
        onBack(name, [&](DemoDevice& r) {
            r.mouse = back.firmware;
            r.interfaces = {back.config, back.pointer};
        });
    };
    if (!condition.empty()) {
        // A plain wired mouse, set up before the device manager can see it.
        sim::mouse::MouseFactory factory;
        if (condition == "unknownFirmware") factory.FWID = kUnknownFWID;
        sim::WiredMouse m = sim::makeWiredMouse(prefixOf(name), factory);
        d->mouse = m.firmware;
        d->interfaces.push_back(backend_.plug(m.config, m.firmware, [&](sim::VirtualDevice& v) {
            if (condition == "denied") v.denyAccess(true);
            if (condition == "silent") v.mute(true);
        }));
        d->interfaces.push_back(backend_.plug(m.pointer, m.pointerFirmware));
    } else if (family == "mouse" || family == "cabled") {
        // "cabled": the paired wireless mouse's model on its USB cable, with the same identity
        // as the mouse behind a dongle, which the pages then list once, by its cable.
        const sim::mouse::MouseFactory factory =
            family == "cabled" ? sim::dongle::wirelessMouseFactory() : sim::mouse::MouseFactory{};
        sim::PluggedMouse m = boot::plugUpgradableMouse(backend_, prefixOf(name), factory, bootLoader, mouseBack);
        d->mouse = m.firmware;
        d->interfaces = {m.config, m.pointer};
        d->bootPath = boot::bootPathOf(prefixOf(name));
    } else if (family == "keyboard") {
        // Model 0x00960025, the keyboard's factory identity.
        sim::PluggedKeyboard k = boot::plugUpgradableKeyboard(
            backend_, prefixOf(name), {}, bootLoader, [this, name](const sim::PluggedKeyboard& back) {
                onBack(name, [&](DemoDevice& r) {
                    r.keyboard = back.firmware;
                    r.interfaces = {back.config, back.typing};
                });
            });
        d->keyboard = k.firmware;
        d->interfaces = {k.config, k.typing};
        d->bootPath = boot::bootPathOf(prefixOf(name));
    } else if (family == "dongle") {
        // Its keys sort after the wired mice's ("sim/mouse0/cfg"), so the pages still open on the
        // wired mouse first, as they did before the demo had a dongle.
        const std::string prefix = "sim/wireless/" + name;
        sim::PluggedDongle p = boot::plugUpgradableDongle(
            backend_, prefix, {}, sim::dongle::wirelessMouseFactory(), bootLoader,
            [this, name](const sim::PluggedDongle& back) {
                onBack(name, [&](DemoDevice& r) {
                    r.dongle = back.firmware;
                    r.interfaces = {back.config, back.pointer};
                });
            });
        d->mouse = p.mouse;
        d->dongle = p.firmware;
        d->interfaces = {p.config, p.pointer};
        d->bootPath = boot::bootPathOf(prefix);
    } else {
        return "unknown device family: " + family;
    }
    devices_.push_back(d);
    return {};
}

void DemoDevices::onBootLoader(const std::string& name, const std::shared_ptr<sim::bootloader::BootLoaderFirmware>& fw) {
    std::lock_guard lock(mu_);
    bootLoaders_[name] = fw;
    auto it = pendingFaults_.find(name);
    if (it == pendingFaults_.end()) return;
    arm(*fw, it->second);
    pendingFaults_.erase(it);
}

template <class Update>
void DemoDevices::onBack(const std::string& name, Update update) {
    std::lock_guard lock(mu_);
    for (auto& slot : devices_) {
        if (slot->name != name) continue;
        auto d = std::make_shared<DemoDevice>(*slot);
        update(*d);
        slot = std::move(d);
    }
    bootLoaders_.erase(name);
}

std::string DemoDevices::armUpgradeFault(const std::string& name, UpgradeFault fault) {
    std::lock_guard lock(mu_);
    auto d = findLocked(name);
    if (!d) return "no device named " + name;
    if (d->bootPath.empty()) return "this device has no boot loader";
    if (auto boot = bootLoaders_.find(name); boot != bootLoaders_.end()) {
        arm(*boot->second, fault);
        return {};
    }
    pendingFaults_[name] = fault;
    return {};
}

std::shared_ptr<sim::bootloader::BootLoaderFirmware> DemoDevices::bootLoader(const std::string& name) const {
    std::lock_guard lock(mu_);
    auto it = bootLoaders_.find(name);
    return it == bootLoaders_.end() ? nullptr : it->second;
}

std::shared_ptr<sim::VirtualDevice> DemoDevices::bootInterface(const std::string& name) const {
    auto d = find(name);
    if (!d || !bootLoader(name)) return nullptr;
    return backend_.find(d->bootPath);
}

std::shared_ptr<DemoDevice> DemoDevices::find(const std::string& name) const {
    std::lock_guard lock(mu_);
    return findLocked(name);
}

std::vector<std::shared_ptr<DemoDevice>> DemoDevices::all() const {
    std::lock_guard lock(mu_);
    return devices_;
}

std::shared_ptr<DemoDevice> DemoDevices::findLocked(const std::string& name) const {
    for (const auto& d : devices_)
        if (d->name == name) return d;
    return nullptr;
}

}  // namespace telvik::demo
