// The run's global cells. One instance each for the process; getters hand out
// pointers so the library can save and restore them.
#include "defs.h"

namespace {
int g_errcode = 0;
char g_syrec[SYSREC_SIZE + 4];
int g_gotkey = 0;
int g_fnkey = 0;
// Starts at 1, unlike the other number cells.
int g_fieldnum = 1;
char g_sysdate[16];
char g_systime[16];
char g_syspdate[16];
char g_str[WORKSTR_SIZE];
char g_st2[WORKSTR_SIZE];
char g_wdname[512];
char g_mdpath[512];
char g_module[16];
char g_appid[64];
char g_ugroup[16];
}

extern "C" {

// The pointer is to the cell itself: a write through it is seen by every later reader.
int *Geterrcode(void) { return &g_errcode; }
void Seterrcode(int code) { g_errcode = code; }

const char *ErrcodeName(int code)
{
    // Zero and positive codes count as no error, so this test has to come before the named codes.
    // The code comes from the caller; g_errcode is not read. A negative code without a case of its
    // own gives "ERROR".
    if (code >= 0) return "NOERROR";
    switch (code) {
    case MISSING: return "MISSING";
    case DUPLICATE: return "DUPLICATE";
    case ENDFILE: return "ENDFILE";
    case FLOCKED: return "FLOCKED";
    case LOCKED: return "LOCKED";
    case REFUSED: return "REFUSED";
    default: return "ERROR";
    }
}

char *Getsyrec(void) { return g_syrec; }
int *Getgotkey(void) { return &g_gotkey; }
int *Getfnkey(void) { return &g_fnkey; }
int *Getfieldnum(void) { return &g_fieldnum; }
char *Getsysdate(void) { return g_sysdate; }
char *Getsystime(void) { return g_systime; }
char *Getsyspdate(void) { return g_syspdate; }
// The work strings come without their length: writers must keep within WORKSTR_SIZE, terminating
// zero included.
char *Get_str(void) { return g_str; }
char *Get_st2(void) { return g_st2; }
char *Get_wdname(void) { return g_wdname; }
char *Get_mdpath(void) { return g_mdpath; }
char *Get_module(void) { return g_module; }
char *Getc_appid(void) { return g_appid; }
char *Get_ugroup(void) { return g_ugroup; }

}
