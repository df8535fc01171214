// Allocates BD addresses in a loop and prints each one on stdout only after
// Alloc has returned it, the way a tester would burn it into a chip. The kill
// test kills this program at random moments and runs it again.
//
//   engine_bdaddr_child <rsc.ini> <bd_address.ini> <source> <range start> <range end>
//
// Exit code 3 (with the reason on stderr) when an allocation fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Log.h"
#include "engine/BdAddress.h"

namespace {

bool WriteLine(int fd, const std::string& text) {
    // One write per line: a pipe takes it whole, so a kill never leaves half
    // an address for the reader.
    const std::string line = text + "\n";
    return ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s rsc address-file source start end\n", argv[0]);
        return 2;
    }
    const std::filesystem::path rsc = argv[1];
    Log::SetLogFolder(rsc.parent_path() / "Log");
    BdAddressAllocator allocator(rsc, argv[2]);
    allocator.SetSource(static_cast<std::uint16_t>(std::atoi(argv[3])));
    allocator.SetRange(argv[4], argv[5]);
    if (!allocator.Load()) {
        WriteLine(STDERR_FILENO, "state unreadable");
        return 3;
    }
    for (;;) {
        std::string address;
        if (!allocator.Alloc(address)) {
            WriteLine(STDERR_FILENO, "allocation failed: " + address);
            return 3;
        }
        if (!WriteLine(STDOUT_FILENO, address))
            return 4;
    }
}
