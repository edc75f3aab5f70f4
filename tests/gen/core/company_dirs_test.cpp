// Tables of another company: paths from that company's own directory keys,
// opening a table there, and refusing companies that are unknown or whose
// names would lead outside the company area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "clrdwn.h"
#include "company.h"
#include "cwin.h"
#include "dblayout.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "temp_company.h"
#include "table_rows.h"

namespace {

// Checks access to one company's tables while another is the working company. The fixture makes
// two companies side by side under a scratch root: alpha is in use, and beta holds the supplier
// ONLYBETA, which alpha lacks, so reading that code tells which company a handle belongs to. The
// tests cover path building, opens by file name and by catalogue number, clear-down, refusals and
// the marks on handles. A second fixture adds a company list and drives its browse with scripted
// keys.
constexpr int kSupplierFile = 19;   // "plsupp.m"

class CompanyDirs : public ::testing::Test {
protected:
    testco::TempCompany co;
    // Full path of the second company's folder, for the calls that create and seed it; the
    // functions under test are given the bare name instead.
    std::string beta;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(co.create("companies", "alpha"));
        beta = co.file("beta");
        char err[256] = "";
        ASSERT_EQ(dd_create_company(co.root().c_str(), beta.c_str(), err, sizeof err), 0) << err;
        std::string seed = co.write("beta.seed", "[plsupp.m]\nsupplier,name\nONLYBETA,Beta supplier\n");
        ASSERT_EQ(dd_seed_company(beta.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        co.use();
    }
    // Some tests leave a catalogue slot open, as the second open in the catalogue test does, so
    // the slots are closed here before the next test makes its own companies.
    void TearDown() override { FileCloseAllSlots(); }

    // -1 found, else the read status.
    static int read_supplier(int handle, const char *code, char *name_out)
    {
        char key[DBI_KEY_SIZE] = {};
        std::snprintf(key, sizeof key, "%s", code);
        char row[1369] = {};
        int status = dbi_read(handle, DBI_READ_D, key, 1, 0, row, sizeof row);
        // The name is taken from offset 20 of the row, at most 33 characters, so a 34-byte buffer
        // holds it with its terminator. A failed read leaves name_out untouched.
        if (status >= 0 && name_out) std::snprintf(name_out, 34, "%.33s", row + 20);
        return status;
    }
};

TEST_F(CompanyDirs, ModulePathJoinsTheCompanyRootAndItsOwnKey)
{
    char path[512];
    // Success is -1 and refusal is 0, so a caller that treats negative results as errors would
    // read this backwards.
    ASSERT_EQ(CompanyModulePath("beta", "PLFILESDD", path), -1);
    EXPECT_EQ(std::string(path), beta + "/pl/");
    EXPECT_STREQ(CompanyModuleDir("POFILESDD"), "po/");
    EXPECT_STREQ(CompanyModuleDir("NOSUCHKEY"), "");
    // An empty key stands for no module and gives the company root with a closing slash, whereas
    // an unknown key is refused with 0.
    ASSERT_EQ(CompanyModulePath("beta", "", path), -1);
    EXPECT_EQ(std::string(path), beta + "/");
    // A key outside the cached eight is read from the company too.
    ASSERT_EQ(CompanyModulePath("beta", "ECFILESDD", path), -1);
    EXPECT_EQ(std::string(path), beta + "/ec/");
    EXPECT_EQ(CompanyModulePath("beta", "NOSUCHKEY", path), 0);
}

TEST_F(CompanyDirs, TablePathFollowsTheDescriptorPrefix)
{
    char path[512];
    ASSERT_EQ(CompanyModulePath("beta", "", path), -1);
    EXPECT_STREQ(CompanyTablePath("plsupp.m"), "pl/plsupp.m");
    EXPECT_STREQ(CompanyTablePath("pohead.m"), "po/pohead.m");
    EXPECT_STREQ(CompanyTablePath("sysdir.m"), "sysdir.m");
}

TEST_F(CompanyDirs, BlankNameIsTheWorkingCompanyAndIsWrittenBack)
{
    // The name is both input and output: three blanks go in and "alpha" comes back, so callers
    // must pass a writable array and not a literal.
    char name[33] = "   ";
    char path[512];
    ASSERT_EQ(CompanyPath(name, nullptr, 0, path, nullptr, "plsupp.m"), -1);
    EXPECT_STREQ(name, "alpha");
    EXPECT_EQ(std::string(path), co.company() + "/pl/plsupp.m");
}

TEST_F(CompanyDirs, OpensTheOtherCompanysTableAndLeavesOursAlone)
{
    int h = -1;
    ASSERT_GE(AOpenCompany("beta", nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &h, 0, 0), 0);
    ASSERT_GE(h, 0);
    char name[34] = "";
    EXPECT_GE(read_supplier(h, "ONLYBETA", name), 0);
    EXPECT_EQ(std::string(name).substr(0, 13), "Beta supplier");
    dbi_close(h, 0);

    int ours = -1;
    ASSERT_GE(AOpenCompany("", nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &ours, 0, 0), 0);
    // The exact status MISSING matters: it shows that our table was opened and searched, where any
    // other failure could hide a wrong path.
    EXPECT_EQ(read_supplier(ours, "ONLYBETA", nullptr), MISSING);
    dbi_close(ours, 0);
}

TEST_F(CompanyDirs, CatalogueOpenForAnotherCompanyReadsItsRow)
{
    int h = FileOpenCompany("beta", kSupplierFile, 3, 0);
    ASSERT_GE(h, 0);
    EXPECT_GE(read_supplier(h, "ONLYBETA", nullptr), 0);
    // Both opens use slot 3 of the same table, so beta's is closed before the slot is opened for
    // the working company.
    FileClose(kSupplierFile, 3);

    int mine = FileOpen(kSupplierFile, 3, 0);
    ASSERT_GE(mine, 0);
    EXPECT_EQ(read_supplier(mine, "ONLYBETA", nullptr), MISSING);
}

// The supplier codes of a company's "plsupp.m", in key order.
std::vector<std::string> supplier_codes(const char *company)
{
    std::vector<std::string> codes;
    int h = -1;
    // A failed open gives an empty list, just like an empty table, so an expected empty result
    // means little unless the same company has listed rows before.
    if (AOpenCompany(company, nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &h, 0, 0) < 0) return codes;
    // A code of eight characters such as ONLYBETA can fill the field with no zero byte after it,
    // so strnlen stops at 8.
    testco::for_each_stored(h, 1369, [&codes](const char *row) { codes.push_back(std::string(row, strnlen(row, 8))); });
    dbi_close(h, 0);
    return codes;
}

// A clear-down of another company's table works on theirs only, row by row
// or whole, and never writes an archive for them.
TEST_F(CompanyDirs, ClearDownOfAnotherCompanysTableLeavesOursAlone)
{
    ASSERT_NO_FATAL_FAILURE(co.seed("[plsupp.m]\nsupplier,name\nONLYALFA,Alpha supplier\n", "alpha.seed"));
    char err[256] = "";
    std::string seed = co.write("beta2.seed", "[plsupp.m]\nsupplier,name\nKEEPBETA,Kept\nDROPBETA,Dropped\n");
    ASSERT_EQ(dd_seed_company(beta.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
    const std::vector<std::string> ours = supplier_codes("");
    ASSERT_EQ(supplier_codes("beta"), (std::vector<std::string>{"DROPBETA", "KEEPBETA", "ONLYBETA"}));

    // From here to the 'E' call, FileRead and FileClrDwn name only the table, yet they work on
    // beta's rows.
    ASSERT_EQ(FileBeginClrDwnCompany("beta", kSupplierFile, nullptr, 1, "arch", "18"), 1);
    char key[FILE_KEY_LEN + 1] = "";
    char row[1369] = {};
    // 'F' reads the first row and 'N' each following one, until FileRead gives 0. The codes come
    // as DROPBETA, KEEPBETA, ONLYBETA, so the calls are 'D', 'K', 'D' and one row is left after
    // 'E'.
    for (char mode = 'F'; FileRead(kSupplierFile, 0, mode, 1, key, 0, row, 1); mode = 'N')
        FileClrDwn(std::strncmp(row, "KEEPBETA", 8) == 0 ? 'K' : 'D', kSupplierFile, nullptr, 1, "", "");
    ASSERT_EQ(FileClrDwn('E', kSupplierFile, nullptr, 1, "", ""), 1);
    EXPECT_EQ(supplier_codes("beta"), std::vector<std::string>{"KEEPBETA"});
    EXPECT_EQ(supplier_codes(""), ours);

    EXPECT_EQ(I_ClearCompany("beta", kSupplierFile, "arch", "18"), 1);
    EXPECT_TRUE(supplier_codes("beta").empty());
    EXPECT_EQ(supplier_codes(""), ours);
    // Equal lists would also result if both reads of our table had come back empty; finding
    // ONLYALFA rules that out.
    EXPECT_NE(std::find(ours.begin(), ours.end(), "ONLYALFA"), ours.end());
    // Later opens are the working company's again.
    int mine = FileOpen(kSupplierFile, 3, 0);
    ASSERT_GE(mine, 0);
    EXPECT_GE(read_supplier(mine, "ONLYALFA", nullptr), 0);
    // Both clear-downs were given the archive name "arch", so neither company folder may contain
    // an entry of that name.
    for (const std::string &company : {co.company(), beta})
        EXPECT_NE(access((company + "/arch").c_str(), F_OK), 0) << company;
}

TEST_F(CompanyDirs, UnknownOrUnsafeCompaniesFailWithoutFallingBack)
{
    for (const char *bad : {"nosuch", "../alpha", "beta/..", "/etc", ".."}) {
        SCOPED_TRACE(bad);
        char path[512] = "unchanged";
        EXPECT_EQ(CompanyModulePath(bad, "PLFILESDD", path), 0);
        int h = 7;
        // Starting h at 7 shows that a failed open writes -1 itself, so a caller is not left
        // holding an old handle number.
        EXPECT_LT(AOpenCompany(bad, nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &h, 0, 0), 0);
        EXPECT_EQ(h, -1);
    }
}

TEST_F(CompanyDirs, MissingTableGivesNoHandle)
{
    int h = 7;
    // Beta exists, so this failure comes from the table name alone.
    EXPECT_LT(AOpenCompany("beta", nullptr, "nosuch.m", DBI_MODE_ENQUIRY, &h, 0, 0), 0);
    EXPECT_EQ(h, -1);
}

int refuse_all(const char *) { return 0; }

TEST_F(CompanyDirs, CheckRefusesOthersButNeverTheWorkingCompany)
{
    char path[512];
    char other[33] = "beta";
    char ours[33] = "alpha";
    EXPECT_EQ(CompanyPath(other, nullptr, 0, path, refuse_all, "plsupp.m"), 0);
    // The same check refuses every name it is asked about, so success for alpha shows that its
    // answer does not count for the working company.
    EXPECT_EQ(CompanyPath(ours, nullptr, 0, path, refuse_all, "plsupp.m"), -1);
}

TEST_F(CompanyDirs, PurchaseListAndModules)
{
    EXPECT_EQ(CompanyInPoList("alpha"), 1);
    // The list accepts a full company path as well as the bare name.
    EXPECT_EQ(CompanyInPoList(co.company().c_str()), 1);
    CompanyRecord r{};
    ASSERT_EQ(ReadComp("beta", &r), 1);
    EXPECT_EQ(CompanyModulesFlag(&r), 1);
    EXPECT_NE(std::string(GetModules(&r)).find("po"), std::string::npos);
    EXPECT_EQ(CompanyNameUsesPo("nosuch"), 0);
    EXPECT_EQ(CompanyNameUsesPo("alpha"), 1);
}


// The companies browse reads "workdir.m" of the master data path.
class CompanyBrowse : public CompanyDirs {
protected:
    // Owns the text that filedef_master_path points to during a test, so it must not change or go
    // away until TearDown has put the saved pointer back.
    std::string master;
    const char *saved_master = nullptr;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CompanyDirs::SetUp());
        FileName(kWorkdirFile);   // the catalogue takes its master path on first use
        saved_master = filedef_master_path;
        // The set-up made "workdir.m" in the master data path, the companies'
        // parent; the seed loads it there.
        master = co.root() + "/";
        filedef_master_path = master.c_str();
        ASSERT_NO_FATAL_FAILURE(co.seed("[workdir.m]\ndirectory_name,short_path,directory_title,full_path\n"
                                        "alpha,/co/alpha,Alpha Trading,/srv/co/alpha\n"
                                        "beta,/co/beta,Beta Supplies,/srv/co/beta\n",
                                        "master.seed"));
        scr_reset();
        scr_script_push(nullptr);   // headless
        scr_log_clear();
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        scr_reset();
        filedef_master_path = saved_master;
        CompanyDirs::TearDown();
    }

    static constexpr int kWorkdirFile = 25;
};

// A nonzero answer keeps a row and 0 hides it. Only the first five characters are compared, so a
// name such as "alphabet" would be hidden too.
int refuse_alpha(const char *row) { return std::strncmp(row, "alpha", 5) != 0; }

TEST_F(CompanyBrowse, ListsTheCompaniesAndChoosesWithF9)
{
    // F9 takes the current row, which is alpha at first and beta after one DOWN. With alpha
    // filtered out, the same single F9 takes beta. F1 leaves with 0 and the name as it was.
    struct Case {
        const char *keys;
        CompanyRowFilterFn filter;
        int result;
        const char *chosen;
    } cases[] = {
        {"F9", nullptr, -1, "alpha"},
        {"DOWN,F9", nullptr, -1, "beta"},
        {"F9", refuse_alpha, -1, "beta"},
        {"DOWN,F1", nullptr, 0, "unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        // The log has to be emptied for each case, or the "ROW alpha" of an earlier case would
        // fail the check that the filter hides it.
        scr_log_clear();
        scr_script_push(c.keys);
        char name[33] = "unchanged";
        EXPECT_EQ(BrowseCompanies(name, c.filter), c.result);
        EXPECT_STREQ(name, c.chosen);
        EXPECT_NE(scr_log_find("ROW beta", 0), -1);
        EXPECT_NE(scr_log_find("Beta Supplies", 0), -1);
        if (c.filter) {
            EXPECT_EQ(scr_log_find("ROW alpha", 0), -1);
        }
        else EXPECT_NE(scr_log_find("ROW alpha", 0), -1);
    }
}

TEST_F(CompanyBrowse, ChoosingWithoutANameArgumentStillAccepts)
{
    scr_script_push("F9");
    EXPECT_EQ(BrowseCompanies(nullptr, nullptr), -1);
}

TEST_F(CompanyDirs, HandlesOfAnotherCompanyAreMarkedAsSuch)
{
    int theirs = FileOpenCompany("beta", kSupplierFile, 3, 0);
    ASSERT_GE(theirs, 0);
    EXPECT_EQ(HandleFile(theirs), kSupplierFile);
    EXPECT_EQ(HandleOtherCompany(theirs), 1);
    FileClose(kSupplierFile, 3);
    // The variable still holds the old number after the close; -1 shows that it no longer leads to
    // a table.
    EXPECT_EQ(HandleFile(theirs), -1);

    int ours = FileOpen(kSupplierFile, 3, 0);
    ASSERT_GE(ours, 0);
    // This table and slot held beta's handle a moment ago, so 0 shows that the mark does not stay
    // behind for the next open.
    EXPECT_EQ(HandleOtherCompany(ours), 0);
    FileClose(kSupplierFile, 3);

    int by_path = -1;
    ASSERT_GE(AOpenCompany("beta", nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &by_path, 0, 0), 0);
    // Handles opened by file name carry the mark too, though they belong to no catalogue slot here
    // and are closed with dbi_close.
    EXPECT_EQ(HandleOtherCompany(by_path), 1);
    dbi_close(by_path, 0);
    // The working company's own path open is not marked.
    ASSERT_GE(AOpenCompany("", nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &by_path, 0, 0), 0);
    EXPECT_EQ(HandleOtherCompany(by_path), 0);
    dbi_close(by_path, 0);
}

} // namespace
