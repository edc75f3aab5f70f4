/*
 * Checks the program's descriptor record, its build-number arithmetic, the runtime version table,
 * the entry table and the banner text against fixed values. GetProgramDescriptor hands out one
 * shared record, so the case that changes its build number puts the old value back before it ends.
 * The layout case derives offsets from the pointer size instead of fixed numbers, and the debug
 * case fills a record of its own, which leaves the shared one alone.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "ordfeed.h"
#include "pogenord1.h"

namespace {

TEST(ProgramDescriptor, HoldsTheProgramsValues)
{
    const ProgramDescriptor *d = GetProgramDescriptor();
    EXPECT_STREQ(d->code, "ORDFEED");
    EXPECT_STREQ(d->title, "Purchase Order Load");
    EXPECT_EQ(d->release, 40);
    EXPECT_EQ(d->build, 14055);
    EXPECT_STREQ(d->build_date, "14/05/01");
    EXPECT_EQ(d->reserved, 0);
    EXPECT_EQ(d->versions, RuntimeVersions);
}

TEST(ProgramDescriptor, FieldOrderWithNativePointers)
{
    // code and title pointers, two 16-bit numbers, the date text, then the table.
    EXPECT_EQ(offsetof(ProgramDescriptor, code), 0u);
    EXPECT_EQ(offsetof(ProgramDescriptor, title), sizeof(void *));
    EXPECT_EQ(offsetof(ProgramDescriptor, release), 2 * sizeof(void *));
    EXPECT_EQ(offsetof(ProgramDescriptor, build), 2 * sizeof(void *) + 2);
    EXPECT_EQ(offsetof(ProgramDescriptor, build_date), 2 * sizeof(void *) + 4);
    // Eight characters of dd/mm/yy text and the terminator.
    EXPECT_EQ(sizeof(ProgramDescriptor{}.build_date), 9u);
    // With 8-byte pointers the date text runs from offset 20 to 28, so the table pointer is
    // aligned up to 32; the check is a lower bound because of that padding.
    EXPECT_GE(offsetof(ProgramDescriptor, versions), offsetof(ProgramDescriptor, build_date) + 9);
    EXPECT_GT(offsetof(ProgramDescriptor, reserved), offsetof(ProgramDescriptor, versions));
}

TEST(ProgramDescriptor, SecondRequestReturnsTheSameRecordUntouched)
{
    ProgramDescriptor *first = GetProgramDescriptor();
    short kept = first->build;
    first->build = 1;  // a refill would restore 14055
    ProgramDescriptor *second = GetProgramDescriptor();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->build, 1);
    // The record outlives this case, so a build of 1 left in it would fail any later check for
    // 14055.
    first->build = kept;
}

TEST(ProgramDescriptor, BuildNumberFromTheCounters)
{
    EXPECT_EQ(GetBuildNumber(), 14055);
    EXPECT_EQ(GetBuildNumber(), 14055);
    EXPECT_EQ(ComputeBuildNumber(55, 4), 14055);
    // A second argument of zero leaves the first one as it is; otherwise the results follow 10000
    // + 1000 * second + first, so (7, 1) gives 10000 + 1000 + 7 = 11007.
    EXPECT_EQ(ComputeBuildNumber(55, 0), 55);
    EXPECT_EQ(ComputeBuildNumber(7, 1), 11007);
    EXPECT_EQ(GetReleaseNumber(), 40);
}

TEST(ProgramDescriptor, VersionTableListsTheRuntimeLevels)
{
    const RuntimeVersionEntry expected[] = {
        {TAX_Version, 0}, {CSMSG_Version, 3}, {KOREL_Version, 3}, {DEFS_Version, 3}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(RuntimeVersions[i].query, expected[i].query) << i;
        EXPECT_EQ(RuntimeVersions[i].level, expected[i].level) << i;
        EXPECT_GE(RuntimeVersions[i].query(), RuntimeVersions[i].level) << "runtime older than the program";
    }
    // A null query ends the table, so a walk over it needs no count.
    EXPECT_EQ(RuntimeVersions[4].query, nullptr);
    EXPECT_EQ(RuntimeVersions[4].level, 0);
}

TEST(ProgramDescriptor, CallbacksAndEntryTable)
{
    EXPECT_EQ(ProgramCallbacks.get_descriptor, GetProgramDescriptor);
    EXPECT_EQ(ProgramCallbacks.version, 3);
    EXPECT_EQ(ProgramCallbacks.unused1, 0);
    EXPECT_EQ(ProgramCallbacks.unused2, 0);
    EXPECT_STREQ(ProgramEntries[0].name, "po:pogenord1");
    EXPECT_EQ(ProgramEntries[0].fn, pogenord1);
    EXPECT_EQ(ProgramEntries[1].name, nullptr);
    EXPECT_EQ(ProgramEntries[1].fn, nullptr);
}

TEST(ProgramDescriptor, DebugVariantMarksTheTitle)
{
    ProgramDescriptor d;
    const char *title = FillProgramDescriptorDebug(&d, "ORDFEED", "Purchase Order Load", RuntimeVersions);
    EXPECT_STREQ(title, "Purchase Order Load DEBUG");
    // Compares pointers, not text: the record has to hold the very string that was returned.
    EXPECT_EQ(d.title, title);
    EXPECT_EQ(d.build, 14055);
    EXPECT_STREQ(d.build_date, "14/05/01");
}

TEST(ProgramDescriptor, BannerNamesProgramMakerAndProduct)
{
    char banner[BANNER_SIZE];
    std::string expected = std::string("ordfeed Vosk ") + GetProductVersion();
    EXPECT_EQ(std::string(BuildBanner(banner, "ordfeed")), expected);
    EXPECT_STREQ(GetMakerName(), "Vosk");
    EXPECT_STREQ(GetBuildDate(), "14/05/01");
}

}  // namespace
