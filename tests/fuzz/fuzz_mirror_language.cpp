// Fuzz target of the host's reading of the interface language from the
// mirror file. The input is the file's bytes. Whatever they are, the reading
// ends, gives the same answer twice, and changes the language only when it
// reports the element as found.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "host/HostStartup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    int first = -7;
    const bool found = host::ParseUILanguageSetting(content, first);
    int second = -7;
    fuzz::Require(host::ParseUILanguageSetting(content, second) == found, "same answer twice");
    fuzz::Require(first == second, "same language twice");
    fuzz::Require(found || first == -7, "language changed without the element");
    return 0;
}
