// Projects, expense types and the project ledger's switches as the cases
// that post to the project ledger seed them.
#ifndef TESTS_SUPPORT_PROJECT_ROWS_H
#define TESTS_SUPPORT_PROJECT_ROWS_H

#include <cstdio>
#include <cstring>
#include <string>

#include "company_rows.h"
#include "linkedlist.h"
#include "prcommit.h"

namespace testco {

// A project under parent ("" at the top): its tree key is the parent then
// the project, 20 characters each.
inline void seed_project(const char *project, const char *parent, const std::string &description = "")
{
    char tree[48];
    std::snprintf(tree, sizeof tree, "%-20.20s%-20.20s", parent, project);
    std::string text = "[prpj.m]\nprpjkey_string,prpjkey2_string";
    if (!description.empty()) text += ",description";
    text += std::string("\n") + project + "," + seed_value(tree);
    if (!description.empty()) text += "," + description;
    seed_rows(text + "\n");
}

// GRAND above PARENT above CHILD, each described "Project <code>" when asked.
inline void seed_project_tree(bool described = false)
{
    const char *const tree[][2] = {{"GRAND", ""}, {"PARENT", "GRAND"}, {"CHILD", "PARENT"}};
    for (const auto &p : tree) seed_project(p[0], p[1], described ? std::string("Project ") + p[0] : "");
}

// LAB the type of LAB-01 and LAB-02, all expenses of group GRPLAB.
inline void seed_labour_expenses()
{
    seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,description\n"
              "LAB,GRPLAB,E,Labour\nLAB-01,GRPLAB,E,Fitters\nLAB-02,GRPLAB,E,Welders\n");
}

// The project ledger installed with one project, PROJ1, and one expense, LAB.
inline void seed_one_project()
{
    set_key("PR_INSTAL", "YES");
    seed_project("PROJ1", "");
    seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nLAB,GRPLAB,E\n");
}

// Two decimal places, the project ledger's first number and period 2605,
// its postings kept in its own files and matched with the nominal ledger.
inline void set_project_posting_keys()
{
    set_key("LOCALDEC", "2");
    set_key("STVALDEC", "2");
    set_key("PRSEQNUM", "0000000000");
    set_key("PRPERIOD", "2605");
    set_key("PRTRANPOST", "NO");
    set_key("PRGLRECON", "YES");
}

// An empty list of project commitment entries, keyed as the ledger keeps
// them (67 characters): what ListCreate answers.
inline int create_commitment_list(LinkedList &list)
{
    std::memset(&list, 0, sizeof list);
    list.datasize = sizeof(PrcoEntry);
    list.kind = 'D';
    list.keycount = 1;
    list.keylength[0] = 67;
    return ListCreate(&list);
}

}  // namespace testco

#endif
