/* The program's version stamp, descriptor and entry table, read by tmain. */
#ifndef ORDFEED_H
#define ORDFEED_H

#include "korel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BANNER_SIZE 128

extern ProgramCallbacksBlock ProgramCallbacks;
extern const ProgramEntry ProgramEntries[];
extern const RuntimeVersionEntry RuntimeVersions[];

ProgramDescriptor *GetProgramDescriptor(void);
void  FillProgramDescriptor(ProgramDescriptor *record, const char *code, const char *title,
                            const RuntimeVersionEntry *versions);
/* As FillProgramDescriptor, with the title "<title> DEBUG" (a copy kept for the run). */
const char *FillProgramDescriptorDebug(ProgramDescriptor *record, const char *code,
                                       const char *title, const RuntimeVersionEntry *versions);
char *BuildBanner(char *buffer, const char *program);   /* buffer of BANNER_SIZE */
int   GetReleaseNumber(void);
int   GetBuildNumber(void);
/* 10000 + 1000 * major + build when major is non-zero, else build. */
int   ComputeBuildNumber(int build_counter, int major_counter);
const char *GetBuildDate(void);
const char *GetMakerName(void);
const char *GetProductVersion(void);

#ifdef __cplusplus
}
#endif
#endif
