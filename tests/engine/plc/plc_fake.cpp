// A stand-in for the PLC plug-in: keeps the PLC's bits in memory and records
// every call, so that a test can play the PLC's side of the handshake.
#include <cstring>
#include <map>
#include <string>

namespace {

struct FakePlc {
    std::map<std::string, int> bits;
    std::string calls;          // one "name(args)" line per call
    char connectResult = 1;
    bool ipTerminated = false;  // the last IP text had its NUL within 50 bytes
};

FakePlc& Plc()
{
    static FakePlc plc;
    return plc;
}

void Record(const std::string& call)
{
    Plc().calls += call + "\n";
}

} // namespace

extern "C" {

char XCommInit_Connect(int first, const char* ip, unsigned short port)
{
    const std::size_t length = ip ? strnlen(ip, 50) : 0;
    Plc().ipTerminated = ip && length < 50;
    Record("XCommInit_Connect(" + std::to_string(first) + "," + std::string(ip ? ip : "", length) + "," +
           std::to_string(port) + ")");
    return Plc().connectResult;
}

char XCommWrite(const char* bit, int value)
{
    Record(std::string("XCommWrite(") + bit + "," + std::to_string(value) + ")");
    Plc().bits[bit] = value;
    return 1;
}

#ifndef PLC_FAKE_WITHOUT_READ
char XCommRead(const char* bit)
{
    Record(std::string("XCommRead(") + bit + ")");
    return Plc().bits[bit] != 0 ? 1 : 0;
}
#endif

void XCommUinit()
{
    Record("XCommUinit()");
}

// Control of the fake by the tests.
void PlcFake_Reset(char connectResult)
{
    Plc() = FakePlc{};
    Plc().connectResult = connectResult;
}

void PlcFake_SetBit(const char* bit, int value)
{
    Plc().bits[bit] = value;
}

int PlcFake_GetBit(const char* bit)
{
    return Plc().bits[bit];
}

const char* PlcFake_Calls()
{
    return Plc().calls.c_str();
}

int PlcFake_IpTerminated()
{
    return Plc().ipTerminated ? 1 : 0;
}

} // extern "C"
