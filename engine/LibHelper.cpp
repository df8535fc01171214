#include "engine/LibHelper.h"

int NoopTextCallback(int, const char*, int) { return 0; }
int NoopMsgCallback(int, int, unsigned, std::intptr_t, int) { return 0; }
