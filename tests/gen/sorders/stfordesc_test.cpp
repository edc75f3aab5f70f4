// Descriptions of a stock item by language: the look-up, the form that
// maintains or shows them (headless, scripted keys), and the removal of all
// of an item's rows, whole, leaving other items alone.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "narrative.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "stfordesc.h"
#include "stock_rows.h"
#include "tables.h"

namespace {

const char *kSeed = R"(
[stfdesc.m]
warehouse,product,language,short_desc,long_desc
01,LAMP,FR,Lampe,Lampe de bureau
01,LAMP,DE,Leuchte,Schreibtischleuchte
01,LAMP,ES,Lampara,Lampara de mesa
01,LAMPSHADE,FR,Abat-jour,Abat-jour en tissu
02,LAMP,FR,Lampe,Lampe du depot deux

[afdesc.m]
warehouse,product,language,short_desc,long_desc
01,LAMP,FR,Lampe A,Lampe (second table)
)";

class Descriptions : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
    }
};

TEST_P(Descriptions, LookUp)
{
    char language[11] = "FR", short_desc[21], long_desc[41];
    EXPECT_EQ(StForDescEntry("01", "LAMP", language, short_desc, long_desc, 0, 0), -1);
    EXPECT_STREQ(short_desc, "Lampe");
    EXPECT_STREQ(long_desc, "Lampe de bureau");
    EXPECT_EQ(StForDescEntry("01", "LAMP", language, short_desc, long_desc, 0, 1), -1);
    EXPECT_STREQ(long_desc, "Lampe (second table)");
    char missing[11] = "IT";
    EXPECT_EQ(StForDescEntry("01", "LAMP", missing, short_desc, long_desc, 0, 0), 0);
    EXPECT_STREQ(short_desc, "");
    EXPECT_STREQ(long_desc, "");
    char hostile[11] = "X' OR '1'";
    EXPECT_EQ(StForDescEntry("01", "LAMP", hostile, nullptr, nullptr, 0, 0), 0);
}

// The form: a new language saved, an existing one changed, one chosen and
// left at once leaves no row, and F5 erases; view mode changes nothing.
class DescriptionForm : public Descriptions {
protected:
    void SetUp() override
    {
        Descriptions::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(
            "[cenatype.m]\nnarrative_type,validate\n001,m\n"
            "[cenacode.m]\nnarrative_type,narrative_code,description\n001,FR,French\n001,DE,German\n"
            "001,IT,Italian\n001,NL,Dutch\n"));
        ResetNarrativeCaches();
        scr_log_clear();
    }
    std::string described(const char *language, bool long_one = false)
    {
        char lang[11], short_desc[21] = "", long_desc[41] = "";
        fieldtext::copy(lang, language);
        if (!StForDescEntry("01", "LAMP", lang, short_desc, long_desc, 0, 0)) return "(none)";
        return long_one ? long_desc : short_desc;
    }
    int run(const char *keys, int mode, char *language)
    {
        scr_script_push(keys);
        return StForDescEntry("01", "LAMP", language, nullptr, nullptr, mode, 0);
    }
};

TEST_P(DescriptionForm, SavesChangesAndLeavesNoBlankRow)
{
    char language[11] = "";
    // IT, new: typed and saved; then NL chosen and left at once; then FR
    // changed and saved; F1 leaves the language.
    EXPECT_EQ(run("=IT,F9,=Lampada,=Lampada da tavolo,F9,=NL,F9,F1,=FR,F9,=Lampe neuve,F9,F1", 1, language), -1);
    EXPECT_EQ(described("IT"), "Lampada");
    EXPECT_EQ(described("IT", true), "Lampada da tavolo");
    EXPECT_EQ(described("NL"), "(none)") << "a language left at once keeps no row";
    EXPECT_EQ(described("FR"), "Lampe neuve");
    EXPECT_STREQ(language, "FR") << "the last language chosen";
}

TEST_P(DescriptionForm, ChangesLeftAskFirstAndF5Erases)
{
    char language[11] = "DE";
    // DE changed, F1: the question, F1 there keeps editing; F1 again and F9
    // leaves without saving; then DE erased with F5 and its confirmation.
    EXPECT_EQ(run("F9,=Neu,F1,F1,F1,F9,F9,F5,F9,F1", 1, language), -1);
    EXPECT_GE(scr_log_find("Leave without saving", 0), 0);
    EXPECT_EQ(described("DE"), "(none)") << "erased with F5";
    EXPECT_EQ(described("FR"), "Lampe");
}

TEST_P(DescriptionForm, ViewingChangesNothing)
{
    char language[11] = "";
    EXPECT_EQ(run("=IT,F9,RETURN,=FR,F9,F1,F1", 2, language), -1);
    EXPECT_GE(scr_log_find("no descriptions in this language", 0), 0) << "viewing a language without a row";
    EXPECT_EQ(described("IT"), "(none)");
    EXPECT_EQ(described("FR"), "Lampe");
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 5);
}

ORDFEED_ON_BOTH_BACKENDS(DescriptionForm);

TEST_P(Descriptions, DeleteAllOfOneItem)
{
    EXPECT_EQ(StForDescDeleteAll("01", "LAMP", 0), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 2);   // LAMPSHADE and warehouse 02 stay
    char language[11] = "FR", short_desc[21];
    EXPECT_EQ(StForDescEntry("01", "LAMPSHADE", language, short_desc, nullptr, 0, 0), -1);
    EXPECT_EQ(StForDescEntry("02", "LAMP", language, short_desc, nullptr, 0, 0), -1);
    EXPECT_EQ(StForDescEntry("01", "LAMP", language, short_desc, nullptr, 0, 1), -1);   // the other table
    EXPECT_EQ(StForDescDeleteAll("01", "LAMP", 1), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_AFDESC), 0);
    EXPECT_EQ(StForDescDeleteAll("01", "NOTHING", 0), -1);
}

// Killed after its first erase, the removal keeps nothing; run again it
// removes them all; two processes at once remove them once.
TEST_P(Descriptions, DeleteAllIsWholeAndRerunSafe)
{
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_DESC_DELETE", "1",
                                               [] { return StForDescDeleteAll("01", "LAMP", 0) == -1; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 5);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([](int fd) {
            testco::write_text(fd, std::to_string(StForDescDeleteAll("01", "LAMP", 0)) + "\n");
            return 0;
        }));
    for (const std::string &line : testco::drain_all(writers)) EXPECT_EQ(line, "-1");
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 2);
}

ORDFEED_ON_BOTH_BACKENDS(Descriptions);

}  // namespace
