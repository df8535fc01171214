/*
 * Checks the system queries and the debug trace. The Ethernet tests pass a temporary folder as the
 * root and build their own sys/class/net in it, so the result does not depend on the machine. Disk
 * space, random bytes and the domain name come from the real system and are checked for
 * properties, not for exact values. The trace is caught by pointing standard error at a file.
 */
#include "platform/System.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform_test::ReadText;
using platform_test::TempFolder;
using platform_test::WriteText;

// A made-up sys/class/net tree.
class EthernetAddressesTest : public ::testing::Test {
protected:
    struct Interface {
        const char* name;
        bool device;
        const char* type;
        const char* address;
        bool wireless = false;
    };

    void Add(const Interface& i)
    {
        const fs::path dir = root_.Path() / "sys/class/net" / i.name;
        fs::create_directories(dir);
        // The target is not created, so the link dangles. Its presence alone has to mark the
        // interface as backed by a device.
        if (i.device)
            fs::create_directory_symlink("../../../devices/pci0000:00", dir / "device");
        if (i.wireless)
            fs::create_directory(dir / "wireless");
        WriteText(dir / "type", std::string(i.type) + "\n");
        WriteText(dir / "address", std::string(i.address) + "\n");
    }

    TempFolder root_;
};

TEST_F(EthernetAddressesTest, ListsWiredInterfacesInNameOrder)
{
    // Made in reverse order: the result must not follow directory order.
    Add({"lo", false, "772", "00:00:00:00:00:00"});
    Add({"eth1", true, "1", "0a:1b:2c:3d:4e:5f"});
    Add({"eth0", true, "1", "00:11:22:33:44:55"});
    Add({"enp3s0", true, "1", "aa:bb:cc:dd:ee:ff"});
    Add({"docker0", false, "1", "02:42:ac:11:00:02"});
    Add({"wlan0", true, "1", "12:34:56:78:9a:bc", true});
    Add({"can0", true, "280", "12:34:56:78:9a:bd"});
    Add({"usb0", true, "1", "00:00:00:00:00:00"});
    Add({"bad0", true, "1", "00:11:22:33:44"});
    Add({"bad1", true, "1", "00-11-22-33-44-55"});
    // Three interfaces remain, ordered by name: enp3s0, eth0, eth1. lo and docker0 have no device
    // link, wlan0 is wireless, can0 has another type than 1, and usb0 has an all-zero address.
    // bad0 is one byte short and bad1 uses dashes. Addresses come out in upper case without
    // colons.
    EXPECT_EQ(platform::EthernetAddresses(root_.Path()),
              (std::vector<std::string>{"AABBCCDDEEFF", "001122334455", "0A1B2C3D4E5F"}));
}

TEST_F(EthernetAddressesTest, MissingTreeGivesNoAddresses)
{
    EXPECT_TRUE(platform::EthernetAddresses(root_.Path() / "absent").empty());
}

TEST(FreeDiskBytesTest, UsesTheNearestExistingFolder)
{
    TempFolder folder;
    EXPECT_GT(platform::FreeDiskBytes(folder.Path()), 0u);
    EXPECT_GT(platform::FreeDiskBytes(folder.Path() / "not" / "yet" / "made.csv"), 0u);
    // No folder named in this relative path exists, so the search has to end at the current
    // folder.
    EXPECT_GT(platform::FreeDiskBytes("relative/that/does/not/exist"), 0u);
}

TEST(RandomBytesTest, FillsTheBufferWithDifferentBytesEachTime)
{
    std::array<unsigned char, 32> a{}, b{};
    ASSERT_TRUE(platform::RandomBytes(a.data(), a.size()));
    ASSERT_TRUE(platform::RandomBytes(b.data(), b.size()));
    // Two random 32-byte blocks are equal with a chance of 1 in 2^256, so this does not fail by
    // accident.
    EXPECT_NE(a, b);
    EXPECT_NE(a, (std::array<unsigned char, 32>{}));
    EXPECT_TRUE(platform::RandomBytes(nullptr, 0));
}

TEST(DnsDomainNameTest, HasNoDotsAtItsEnds)
{
    const std::string domain = platform::DnsDomainName();
    // A machine may have no domain, so an empty name is accepted.
    if (!domain.empty()) {
        EXPECT_NE(domain.front(), '.');
        EXPECT_NE(domain.back(), '.');
    }
}

// Standard error sent to a file while the test runs.
class CapturedStderr {
public:
    // saved_ is declared first and so initialised first: it holds the real standard error before
    // dup2 replaces it.
    explicit CapturedStderr(const fs::path& file)
        : saved_(::dup(STDERR_FILENO)), file_(file)
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() { Restore(); }
    std::string Text()
    {
        // Restored before reading, so later messages go to the real standard error again.
        Restore();
        return ReadText(file_);
    }

private:
    void Restore()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            // Marks the restore as done. The destructor runs after Text() and would otherwise use
            // a closed descriptor number.
            saved_ = -1;
        }
    }
    int saved_;
    fs::path file_;
};

TEST(DebugTraceTest, WritesOnlyWhenSwitchedOnByTheEnvironment)
{
    TempFolder folder;
    ::unsetenv("ZENTA_DEBUG_TRACE");
    {
        CapturedStderr err(folder.Path() / "off.txt");
        platform::DebugTrace("silent\n");
        EXPECT_EQ(err.Text(), "");
    }
    ::setenv("ZENTA_DEBUG_TRACE", "1", 1);
    CapturedStderr err(folder.Path() / "on.txt");
    // The same process was silent a moment ago, so the variable must be looked up again and not
    // remembered from the first call.
    platform::DebugTrace("\nWait OK\n");
    ::unsetenv("ZENTA_DEBUG_TRACE");
    EXPECT_EQ(err.Text(), "\nWait OK\n");
}

} // namespace
