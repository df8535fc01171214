/*
 * Builds and removes a directory tree laid out like the sysfs and /dev entries of USB serial ports
 * on Linux. Create has to succeed before AddPort will work, and it sets the flag without which
 * RemoveAll deletes nothing. The operations that change the tree share one mutex; the path helpers
 * need no lock because they only read root_, which is fixed at construction.
 */
#include "tools/dmwsim/DeviceRoot.h"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace dmwsim {

namespace {

std::string TtyName(int k) { return fmt::format("ttyUSB{}", k); }

bool WriteText(const fs::path& file, const char* text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    return static_cast<bool>(out);
}

// Returns false in every case so that callers can report and fail in one statement. An empty ec
// gives the text "failed".
bool Report(std::string* error, const std::string& what, const std::error_code& ec) {
    if (error) *error = fmt::format("{}: {}", what, ec ? ec.message() : std::string("failed"));
    return false;
}

} // namespace

DeviceRoot::DeviceRoot(fs::path root) {
    std::error_code ec;
    // The links made in AddPort contain paths built from root_. A relative link target would be
    // resolved from the link's own folder, so the root has to be absolute.
    root_ = fs::absolute(std::move(root), ec).lexically_normal();
}

DeviceRoot::~DeviceRoot() { RemoveAll(); }

fs::path DeviceRoot::DevicePath(int k) const { return root_ / "dev" / TtyName(k); }

fs::path DeviceRoot::ClassEntry(int k) const { return root_ / "sys/class/tty" / TtyName(k); }

fs::path DeviceRoot::UsbDevice(int k) const {
    return root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1" / fmt::format("1-1.{}", k);
}

fs::path DeviceRoot::TtyFolder(int k) const {
    return UsbDevice(k) / fmt::format("1-1.{}:1.0", k) / TtyName(k);
}

bool DeviceRoot::Create(std::string* error) {
    std::lock_guard lock(mutex_);
    if (created_) return true;
    std::error_code ec;
    if (fs::exists(root_ / "sys", ec) || fs::exists(root_ / "dev", ec)) {
        if (error) *error = fmt::format("{} already holds sys or dev", root_.string());
        return false;
    }
    // create_directories also returns false when the folder already exists, so only false together
    // with an error code is a failure.
    if (!fs::create_directories(root_ / "sys/class/tty", ec) && ec) return Report(error, "sys/class/tty", ec);
    if (!fs::create_directories(root_ / "dev", ec) && ec) return Report(error, "dev", ec);
    created_ = true;
    return true;
}

bool DeviceRoot::AddPort(int k, const fs::path& target, std::string* error) {
    std::lock_guard lock(mutex_);
    if (!created_) return Report(error, "the device root was not created", {});
    std::error_code ec;
    const fs::path usb = UsbDevice(k);
    // RemovePort leaves the USB device in place, so on a later plug this file is found and only
    // the links are renewed.
    if (!fs::exists(usb / "idVendor", ec)) {
        if (!fs::create_directories(TtyFolder(k), ec) && ec) return Report(error, usb.string(), ec);
        if (!WriteText(usb / "idVendor", kBridgeVendor) || !WriteText(usb / "idProduct", kBridgeProduct))
            return Report(error, "idVendor/idProduct", {});
    }
    const fs::path entry = ClassEntry(k);
    // A link cannot be created over an existing name, so the old one goes first. If the folder
    // itself cannot be made, the link fails too and its error is the one reported.
    fs::remove(entry / "device", ec);
    fs::create_directories(entry, ec);
    fs::create_directory_symlink(TtyFolder(k), entry / "device", ec);
    if (ec) return Report(error, (entry / "device").string(), ec);
    const fs::path node = DevicePath(k);
    fs::remove(node, ec);
    fs::create_symlink(target, node, ec);
    if (ec) return Report(error, node.string(), ec);
    return true;
}

void DeviceRoot::RemovePort(int k) {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // remove_all deletes the "device" link without following it, so the USB folder behind it
    // survives.
    fs::remove_all(ClassEntry(k), ec);
    fs::remove(DevicePath(k), ec);
}

void DeviceRoot::RemoveAll() {
    std::lock_guard lock(mutex_);
    // A root that Create refused never sets the flag, so its contents are left alone.
    if (!created_) return;
    std::error_code ec;
    fs::remove_all(root_ / "sys", ec);
    fs::remove_all(root_ / "dev", ec);
    fs::remove(root_, ec);        // only when empty: the root may hold other things
    created_ = false;
}

} // namespace dmwsim
