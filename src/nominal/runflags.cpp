// Three flags that programs set for one another during a run.
#include "nlutils.h"

#include "runstate.h"

namespace {

int flag1 = 0, flag2 = 0, flag3 = 0;

void forget() { flag1 = flag2 = flag3 = 0; }
const int registered = RegisterRunState(forget);

}  // namespace

extern "C" {

void UtilSetFlag1(int value) { flag1 = value; }
int UtilFlag1(void) { return flag1; }
void UtilSetFlag2(int value) { flag2 = value; }
int UtilFlag2(void) { return flag2; }

int UtilFlag3Mode(int mode, int value)
{
    if (mode == 4) flag3 = value;
    return flag3;
}

void UtilSetFlag3(int value) { UtilFlag3Mode(4, value); }
int UtilFlag3(void) { return UtilFlag3Mode(3, 0); }

}  // extern "C"
