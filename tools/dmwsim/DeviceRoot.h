#pragma once
// A fake device root as the engine's port enumeration walks it: per port k a
// USB device of the serial bridge at 1-1.<k>, its tty class entry and the
// device node <root>/dev/ttyUSB<k> (a link to the port's pty slave).
#include <filesystem>
#include <mutex>
#include <string>

namespace dmwsim {

inline constexpr const char* kBridgeVendor = "10c4";
inline constexpr const char* kBridgeProduct = "ea60";

class DeviceRoot {
public:
    explicit DeviceRoot(std::filesystem::path root);
    ~DeviceRoot();                // RemoveAll()

    // Creates <root>/sys and <root>/dev; refuses a root that holds either
    // already, so a tree that is not ours is never touched.
    bool Create(std::string* error);
    // Publishes port k with its device node linked to target.
    bool AddPort(int k, const std::filesystem::path& target, std::string* error);
    // Takes the class entry and the device node away; the USB device stays,
    // so a port plugged again at k keeps its place.
    void RemovePort(int k);
    // Removes everything Create made.
    void RemoveAll();

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path DevicePath(int k) const;
    std::filesystem::path ClassEntry(int k) const;
    std::filesystem::path UsbDevice(int k) const;
    std::filesystem::path TtyFolder(int k) const;

private:
    std::filesystem::path root_;
    std::mutex mutex_;
    bool created_ = false;
};

} // namespace dmwsim
