// System keys read by name through the runtime's reader.
#include <cstring>

#include "ddict.h"
#include "syskeys.h"

extern "C" {

int SysKeyFlags(const char *option)
{
    // Each '1' in the option adds its own bit to the base of 1: "00" or null gives 1, "10" gives 5
    // and "11" gives 21.
    int flags = 1;
    if (option && option[0] == '1') flags += 4;
    // The first character is tested before the second, so an empty option is not read past its
    // end.
    if (option && option[0] && option[1] == '1') flags += 16;
    return flags;
}

static SysKeyReaderFn g_reader = syskey;

SysKeyReaderFn SetSysKeyReader(SysKeyReaderFn reader)
{
    SysKeyReaderFn previous = g_reader;
    // Null puts the standard reader back, so g_reader can be called without a test.
    g_reader = reader ? reader : syskey;
    return previous;
}

const char *SysKeyRead(const char *name, int flags, int *status)
{
    const char *value = g_reader(name, flags, 0, status);
    // Callers compare and convert the result directly, so null becomes empty text here.
    return value ? value : "";
}

const char *GetSysKey(const char *name, const char *option)
{
    return SysKeyRead(name, SysKeyFlags(option), nullptr);
}

int IsSysKeyYes(const char *name, const char *option)
{
    // Yes is -1 here, not 1, and the comparison is exact.
    return std::strcmp(GetSysKey(name, option), "YES") == 0 ? -1 : 0;
}

}
