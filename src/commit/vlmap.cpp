// The vote a nominal code posts to, through the company's map plan: the
// mapping list first, the mapping header's fallback account for a code the
// list does not hold.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "gcrecs.h"
#include "korel.h"
#include "nlcohis.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

// These settings are read once and kept for the run. Two fixed buffers remember the last code and
// its answer, so asking again for the same code reads no table. reset_map clears both together,
// because an answer holds only under the settings it was found with.
struct MapSettings {
    bool read = false;
    std::string plan, code, company, directory;
};

MapSettings g_settings;
char g_last_code[18];
char g_result[18];

void read_settings()
{
    if (g_settings.read) return;
    auto value = [](const char *name) { return fieldtext::trimmed(GetSysKey(name, "00")); };
    g_settings.plan = value("VLMAPPLAN");
    g_settings.code = value("VLMAPCODE");
    g_settings.company = value("VLMAPCOMP");
    g_settings.directory = value("GCFILESDD");
    g_settings.read = true;
}

// A list another process holds whole is waited for, a second apart, but
// never while this process holds the database's write lock.
int open_list()
{
    for (;;) {
        const int handle = dbi_open(evalpath(g_settings.directory.c_str(), "gclist.m"), DBI_MODE_ENQUIRY, 0, 1);
        if (handle >= 0 || *Geterrcode() != LOCKED || dbi_holds_write_lock()) return handle;
        fpopmsg("file_in_use", "gclist.m");
        sleep(1);
    }
}

// A handle below zero counts as a row not found, so callers need not test whether the table
// opened.
bool read_row(int handle, const std::string &key_text, void *row, int length)
{
    char key[DBI_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    return handle >= 0 && dbi_read(handle, DBI_READ_D, key, 1, 0, row, length) >= 0;
}

std::string mapped(const char *code)
{
    const int header_table = dbi_open(evalpath(g_settings.directory.c_str(), "gcmaph.m"), DBI_MODE_ENQUIRY, 0, 1);
    const int list = open_list();
    GclistRec entry;
    std::memset(&entry, 0, sizeof entry);
    std::string result;
    // The key has four fixed fields of 4, 4, 8 and 16 characters, 32 in all. Each is padded with
    // blanks and cut, so a short plan such as "A" still leaves the code at position 5.
    const std::string key = fieldtext::printed("%-4.4s%-4.4s%-8.8s%-16.16s", g_settings.plan.c_str(),
                                               g_settings.code.c_str(), g_settings.company.c_str(), code);
    if (read_row(list, key, &entry, sizeof entry)) {
        result = fieldtext::printed("%.16s", entry.mapped_account);
    } else {
        GcmaphRec header;
        std::memset(&header, 0, sizeof header);
        if (read_row(header_table, fieldtext::printed("%-4.4s", g_settings.code.c_str()), &header, sizeof header))
            result = fieldtext::printed("%.16s", header.fallback_account);
    }
    if (list >= 0) dbi_close(list, 0);
    if (header_table >= 0) dbi_close(header_table, 0);
    return result;
}

void reset_map()
{
    g_settings = MapSettings();
    g_last_code[0] = g_result[0] = '\0';
}

}  // namespace

extern "C" {

// The answer lies in a static buffer that the next call with another code overwrites, so a caller
// that keeps it must copy it. A null or empty code gives an empty answer after a reset, as it
// equals the empty last code.
const char *VlMapCode(const char *code)
{
    read_settings();
    const std::string wanted = fieldtext::printed("%.17s", code ? code : "");
    if (wanted == g_last_code) return g_result;
    // The answer is stored before the code it belongs to. An empty answer is remembered like any
    // other until the reset.
    std::snprintf(g_result, sizeof g_result, "%s", mapped(wanted.c_str()).c_str());
    std::snprintf(g_last_code, sizeof g_last_code, "%s", wanted.c_str());
    return g_result;
}

void ResetVlMapCode(void) { reset_map(); }

}  // extern "C"

namespace {
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetVlMapCode);
}
