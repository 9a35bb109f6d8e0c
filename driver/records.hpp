// The device records shared by the drivers, the manager, the application and the pages.
// Absent is not empty: an absent list is a disengaged std::optional, an absent reference a
// null std::shared_ptr; both are written as JSON null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"

namespace telvik::driver {

template <class T>
using List = std::optional<std::vector<T>>;

class Driver;  // driver/interfaces.hpp
class Device;

struct DPI {
    std::uint8_t Level = 0;
    std::int64_t DPI = 0;
    std::uint8_t Value = 0;
};
TELVIK_RECORD(DPI, Level, DPI, Value)

// Used inside the drivers only; never serialised.
struct DPIInfo {
    std::uint8_t SensorID = 0;
    std::vector<std::uint8_t> DPIValues;
};

struct SensorInfo {
    std::string Name;
    List<DPI> DPIs;
};
TELVIK_RECORD(SensorInfo, Name, DPIs)

struct RFDeviceInfo {
    std::uint32_t DeviceID = 0;
    std::uint32_t FWID = 0;
    std::uint32_t RealFWID = 0;
    std::uint16_t FWVersion = 0;
    bool Online = false;
    bool Charge = false;
    std::uint8_t Battery = 0;
    bool operator==(const RFDeviceInfo&) const = default;
};
TELVIK_RECORD(RFDeviceInfo, DeviceID, FWID, RealFWID, FWVersion, Online, Charge, Battery)

struct LEDEffect {
    std::uint8_t BLMode = 0;
    std::uint8_t BLDirection = 0;
    std::uint8_t Brightness = 0;
    std::uint8_t Speed = 0;
    std::uint8_t Color = 0;
    std::uint8_t Gain = 0;
    std::uint8_t Smooth = 0;
    bool operator==(const LEDEffect&) const = default;
};
TELVIK_RECORD(LEDEffect, BLMode, BLDirection, Brightness, Speed, Color, Gain, Smooth)

struct AdvanceSetting {
    std::uint8_t WLPrimarySleep = 0;
    std::uint8_t WLDeepSleep = 0;
    std::uint8_t BLEPrimarySleep = 0;
    std::uint8_t BLEDeepSleep = 0;
    std::uint8_t SilentAltitude = 0;
    bool UltraLowDelay = false;
    bool UltraLowPower = false;
    bool RippleControl = false;
    bool MoveWakeUp = false;
    bool operator==(const AdvanceSetting&) const = default;
};
TELVIK_RECORD(AdvanceSetting, WLPrimarySleep, WLDeepSleep, BLEPrimarySleep, BLEDeepSleep, SilentAltitude,
              UltraLowDelay, UltraLowPower, RippleControl, MoveWakeUp)

struct DeviceInfo {
    std::uint32_t FWID = 0;
    std::uint32_t RealFWID = 0;
    std::uint16_t FWVersion = 0;
    std::uint8_t Mode = 0;
    std::uint8_t SensorID = 0;
    std::shared_ptr<const driver::SensorInfo> SensorInfo;
    List<std::uint64_t> DPILevels;
    List<std::uint64_t> USBReports;
    List<std::uint64_t> WLReports;
    driver::LEDEffect LEDEffect;
    driver::AdvanceSetting AdvanceSetting;
    RFDeviceInfo Mouse;
    RFDeviceInfo KB;
};
TELVIK_RECORD(DeviceInfo, FWID, RealFWID, FWVersion, Mode, SensorID, SensorInfo, DPILevels, USBReports, WLReports,
              LEDEffect, AdvanceSetting, Mouse, KB)

struct LEDDefine {
    std::uint64_t Index = 0;
    std::string Value;
    bool operator==(const LEDDefine&) const = default;
};
TELVIK_RECORD(LEDDefine, Index, Value)

struct ConfigData {
    std::uint8_t XdBMult = 0;
    std::uint8_t XdBDiv = 0;
    std::uint8_t YdBMult = 0;
    std::uint8_t YdBDiv = 0;
    std::uint8_t FiringSpeed = 0;
    driver::DPI SnipeDPIPlus;
    driver::DPI SnipeDPISub;
    List<LEDDefine> DPILEDs;
};
TELVIK_RECORD(ConfigData, XdBMult, XdBDiv, YdBMult, YdBDiv, FiringSpeed, SnipeDPIPlus, SnipeDPISub, DPILEDs)

struct MacroContent {
    std::string Type;
    std::string Name;
    std::string Code;
    std::string Lang;
    bool operator==(const MacroContent&) const = default;
};
TELVIK_RECORD(MacroContent, Type, Name, Code, Lang)

struct MacroDefine {
    std::string Category;
    std::string Name;
    std::string Type;
    std::string Cycles;
    List<MacroContent> Content;
};
TELVIK_RECORD(MacroDefine, Category, Name, Type, Cycles, Content)

struct KeyDefine {
    std::uint64_t Index = 0;
    std::string Name;
    std::string Value;
    std::string Lang;
    std::string Show;
    std::string Image;
    std::shared_ptr<MacroDefine> Macro;
};
TELVIK_RECORD(KeyDefine, Index, Name, Value, Lang, Show, Image, Macro)

struct Profile {
    std::uint64_t Version = 0;
    std::string ModelID;
    List<List<KeyDefine>> KeySet;
};
TELVIK_RECORD(Profile, Version, ModelID, KeySet)

struct Macrofile {
    std::uint64_t Version = 0;
    std::string Name;
    List<MacroContent> Content;
};
TELVIK_RECORD(Macrofile, Version, Name, Content)

struct LEDConfig {
    std::int64_t Row = 0;
    std::int64_t Col = 0;
    std::int64_t Value = 0;
    std::string Name;
};
TELVIK_RECORD(LEDConfig, Row, Col, Value, Name)

struct LEDMap {
    std::int64_t Rows = 0;
    std::int64_t Cols = 0;
    List<LEDConfig> LEDSet;
};
TELVIK_RECORD(LEDMap, Rows, Cols, LEDSet)

struct Model {
    std::string ModelID;
    std::string Name;
    std::string Type;
    std::uint32_t FWID = 0;
    std::uint16_t FWVersion = 0;
};
TELVIK_RECORD(Model, ModelID, Name, Type, FWID, FWVersion)

struct HIDDeviceID {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t UsagePage = 0;
    std::uint16_t Usage = 0;
};
TELVIK_RECORD(HIDDeviceID, VendorID, ProductID, UsagePage, Usage)

struct DriverInfo {
    std::string Name;
    List<HIDDeviceID> IDTtable;
};
TELVIK_RECORD(DriverInfo, Name, IDTtable)

struct HidDeviceInfo {
    std::string Path;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t Release = 0;
    std::string Serial;
    std::string Manufacturer;
    std::string Product;
    std::uint16_t UsagePage = 0;
    std::uint16_t Usage = 0;
    std::int64_t Interface = 0;
    // Where the device sits on the bus (the USB port chain, "1-2.3"); empty where the HID
    // layer cannot tell. A device that restarts into its boot loader comes back at the same
    // place, which is how its boot loader is told from another one. Not part of the record's
    // JSON form: the pages have no use for it.
    std::string Port;
};
TELVIK_RECORD(HidDeviceInfo, Path, VendorID, ProductID, Release, Serial, Manufacturer, Product, UsagePage, Usage,
              Interface)

// The manager's record of one listed device. Shared with the application as an
// immutable snapshot: a change replaces the record.
struct DeviceData {
    std::shared_ptr<driver::Driver> Driver;
    std::shared_ptr<const driver::Model> Model;
    std::shared_ptr<const HidDeviceInfo> HID;
    std::shared_ptr<const DeviceInfo> Info;
    std::shared_ptr<driver::Device> Device;
    bool RFDevice = false;
    std::string Dongle;
};
TELVIK_RECORD(DeviceData, Driver, Model, HID, Info, Device, RFDevice, Dongle)

// An interface of ours that is attached but cannot be used, and why: the page tells the user
// what to do about it instead of asking them to connect a device that is already there.
struct UnusableDevice {
    std::string Path;
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::string Product;
    // The family whose interface it is, by its driver's name ("Mouse", "KB", ...).
    std::string Driver;
    // "permission": the system refused to open it; "no_answer": it opened but never said who
    // it is; "unknown_model": its firmware matches no entry of the model list.
    std::string Reason;
    // What the device said about itself ("unknown_model" only; 0 otherwise).
    std::uint32_t FWID = 0;
    std::uint16_t FWVersion = 0;
};
TELVIK_RECORD(UnusableDevice, Path, VendorID, ProductID, Product, Driver, Reason, FWID, FWVersion)

// The device list: device key to its record.
using DeviceMap = std::map<std::string, std::shared_ptr<const DeviceData>>;

}  // namespace telvik::driver
