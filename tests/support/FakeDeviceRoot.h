#pragma once
// Test support: a device root laid out like sysfs for the board's USB serial
// bridge, and pseudo-terminals whose slaves stand in for the bridge's ports.
//
//   <root>/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.<k>/{idVendor,idProduct}
//   <root>/sys/devices/.../1-1.<k>/1-1.<k>:1.0/ttyUSB<k>/
//   <root>/sys/class/tty/ttyUSB<k>/device -> <root>/sys/devices/.../1-1.<k>:1.0/ttyUSB<k>
//   <root>/dev/ttyUSB<k> -> the pty slave (/dev/pts/N)
//
// Helpers throw std::filesystem errors, which GoogleTest reports as failures.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace zenta_test {

namespace fs = std::filesystem;

// One pseudo-terminal. The master end plays the board; the slave path is what
// a port node points at. The master is raw from the start.
class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, name, sizeof name) != 0) {
            CloseMaster();
            return;
        }
        slave_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0 && !slave_.empty(); }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slave_; }

    // Closing the master hangs the slave up, as an unplugged bridge does.
    void CloseMaster()
    {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    bool WriteMaster(const std::vector<std::uint8_t>& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Collects up to count bytes from the master; stops early when nothing
    // more arrives within quietMs.
    std::vector<std::uint8_t> ReadMaster(std::size_t count, int quietMs = 1000) const
    {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0 || (p.revents & POLLIN) == 0) break;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// One port of the fake bridge, ttyUSB<index> on USB device 1-1.<index>.
struct FakePortSpec {
    int index = 0;
    std::string vendor = "10c4\n";   // idVendor file text
    std::string product = "ea60\n";  // idProduct file text
    fs::path node;                   // where dev/ttyUSB<index> points; no node when empty
    bool deviceLink = true;          // false: the class entry lacks its device link
    bool onInterface = true;         // false: the device link names the USB device itself
};

class FakeDeviceRoot {
public:
    FakeDeviceRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "zenta-devroot-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        root_ = pattern;
        fs::create_directories(TtyClass());
        fs::create_directories(root_ / "dev");
    }
    ~FakeDeviceRoot()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    FakeDeviceRoot(const FakeDeviceRoot&) = delete;
    FakeDeviceRoot& operator=(const FakeDeviceRoot&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path TtyClass() const { return root_ / "sys" / "class" / "tty"; }
    fs::path UsbHub() const { return root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1"; }

    static std::string PortName(int index) { return "ttyUSB" + std::to_string(index); }
    static std::string UsbDeviceName(int index) { return "1-1." + std::to_string(index); }
    static std::string InterfaceName(int index) { return UsbDeviceName(index) + ":1.0"; }

    // Builds the tree of one port; returns its node path <root>/dev/ttyUSB<k>.
    fs::path AddPort(const FakePortSpec& spec)
    {
        const fs::path usbDevice = UsbHub() / UsbDeviceName(spec.index);
        const fs::path ttyDevice =
            spec.onInterface ? usbDevice / InterfaceName(spec.index) / PortName(spec.index) : usbDevice;
        fs::create_directories(ttyDevice);
        WriteFile(usbDevice / "idVendor", spec.vendor);
        WriteFile(usbDevice / "idProduct", spec.product);
        AddClassEntry(PortName(spec.index), spec.deviceLink ? ttyDevice : fs::path());
        const fs::path node = root_ / "dev" / PortName(spec.index);
        if (!spec.node.empty()) fs::create_symlink(spec.node, node);
        return node;
    }

    // A bridge port whose node points at the slave of pty.
    fs::path AddPtyPort(int index, const PtyPair& pty)
    {
        FakePortSpec spec;
        spec.index = index;
        spec.node = pty.SlavePath();
        return AddPort(spec);
    }

    // A terminal that is not on USB: with deviceDir (below <root>/sys) it has
    // a device link there, without one it has none (like tty0).
    void AddTty(const std::string& name, const fs::path& deviceDir = {})
    {
        if (!deviceDir.empty()) fs::create_directories(deviceDir);
        AddClassEntry(name, deviceDir);
    }

    // Unplugs port index: its class entry, node and USB device disappear.
    void RemovePort(int index)
    {
        fs::remove_all(TtyClass() / PortName(index));
        fs::remove(root_ / "dev" / PortName(index));
        fs::remove_all(UsbHub() / UsbDeviceName(index));
    }

    static void WriteFile(const fs::path& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

private:
    void AddClassEntry(const std::string& name, const fs::path& device)
    {
        const fs::path entry = TtyClass() / name;
        fs::create_directories(entry);
        if (!device.empty()) fs::create_directory_symlink(device, entry / "device");
    }

    fs::path root_;
};

// Points ZENTA_DEVICE_ROOT at a folder for the life of the object.
class ScopedDeviceRootEnv {
public:
    explicit ScopedDeviceRootEnv(const fs::path& root)
    {
        if (const char* old = getenv("ZENTA_DEVICE_ROOT")) {
            hadOld_ = true;
            old_ = old;
        }
        setenv("ZENTA_DEVICE_ROOT", root.c_str(), 1);
    }
    ~ScopedDeviceRootEnv()
    {
        if (hadOld_)
            setenv("ZENTA_DEVICE_ROOT", old_.c_str(), 1);
        else
            unsetenv("ZENTA_DEVICE_ROOT");
    }
    ScopedDeviceRootEnv(const ScopedDeviceRootEnv&) = delete;
    ScopedDeviceRootEnv& operator=(const ScopedDeviceRootEnv&) = delete;

private:
    bool hadOld_ = false;
    std::string old_;
};

} // namespace zenta_test
