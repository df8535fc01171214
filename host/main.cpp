#include "host/HostApp.h"

int main(int argc, char** argv) { return host::RunZentaConfig(argc, argv); }
