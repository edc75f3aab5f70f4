// Version stamp, program descriptor and entry table of ordfeed.
#include "ordfeed.h"
#include "pogenord1.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const int kBuildCounter = 55;
const int kMajorCounter = 4;
const int kReleaseNumber = 40;

ProgramDescriptor g_descriptor;
int g_descriptor_state = -1;  // -1: not yet filled
// 0 doubles as "not yet computed", which works because the counters above give a non-zero number.
int g_build_number = 0;

}  // namespace

extern "C" {

const RuntimeVersionEntry RuntimeVersions[] = {
    {TAX_Version, 0},
    {CSMSG_Version, 3},
    {KOREL_Version, 3},
    {DEFS_Version, 3},
    {nullptr, 0},
};

ProgramCallbacksBlock ProgramCallbacks = {GetProgramDescriptor, 3, 0, 0};

const ProgramEntry ProgramEntries[] = {
    {"po:pogenord1", pogenord1},
    {nullptr, nullptr},
};

int ComputeBuildNumber(int build_counter, int major_counter)
{
    // With the counters here, 10000 + 1000 * 4 + 55 gives 14055; a major counter of 0 would give
    // plain 55.
    return major_counter ? 10000 + 1000 * major_counter + build_counter : build_counter;
}

int GetReleaseNumber(void) { return kReleaseNumber; }

int GetBuildNumber(void)
{
    if (!g_build_number) g_build_number = ComputeBuildNumber(kBuildCounter, kMajorCounter);
    return g_build_number;
}

const char *GetBuildDate(void) { return "14/05/01"; }
const char *GetMakerName(void) { return "Vosk"; }
const char *GetProductVersion(void) { return "Ordfeed Distribution 4.0 Service Pack 1"; }

// The record keeps the pointers to code, title and versions, so what they point at must outlive
// it; only the build date is copied, cut to its field.
void FillProgramDescriptor(ProgramDescriptor *record, const char *code, const char *title,
                           const RuntimeVersionEntry *versions)
{
    record->code = code;
    record->title = title;
    record->release = short(GetReleaseNumber());
    // In a 16-bit short 14055 fits, but a major counter of 23 would not: 10000 + 23000 is already
    // past 32767.
    record->build = short(GetBuildNumber());
    std::snprintf(record->build_date, sizeof record->build_date, "%s", GetBuildDate());
    record->reserved = 0;
    record->versions = versions;
}

const char *FillProgramDescriptorDebug(ProgramDescriptor *record, const char *code,
                                       const char *title, const RuntimeVersionEntry *versions)
{
    FillProgramDescriptor(record, code, title, versions);
    // Lives for the run, as the descriptor does; a second call reuses it.
    static std::string debug_title;
    debug_title = std::string(title ? title : "").append(" DEBUG");
    // Replaces the plain title that the fill above has just stored, so it has to come after it.
    record->title = debug_title.c_str();
    return record->title;
}

ProgramDescriptor *GetProgramDescriptor(void)
{
    if (g_descriptor_state == -1) {
        FillProgramDescriptor(&g_descriptor, "ORDFEED", "Purchase Order Load", RuntimeVersions);
        g_descriptor_state = 1;
    }
    return &g_descriptor;
}

char *BuildBanner(char *buffer, const char *program)
{
    // Longer text is cut to 127 characters and still terminated; the size is assumed, so the
    // caller's buffer must really have BANNER_SIZE bytes.
    std::snprintf(buffer, BANNER_SIZE, "%s %s %s", program, GetMakerName(), GetProductVersion());
    return buffer;
}

}  // extern "C"
