// A tiny plug-in for the dynamic-library tests.
extern "C" int fixture_add(int a, int b)
{
    return a + b;
}

extern "C" const char* fixture_name()
{
    return "dynlib fixture";
}
