// A temporary company for tests, made by the dictionary as a real one is.
#ifndef TESTS_SUPPORT_TEMP_COMPANY_H
#define TESTS_SUPPORT_TEMP_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "company_template.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "temp_dir.h"

namespace testco {

// The schema of a company on the test server; each copy has a database of its own.
inline const char *const kServerSchema = "gc";

// A company as dd_create_company(master, master/name) makes it, copied from
// this binary's template into master (made when missing; it must hold no
// company yet). With server, the company's tables are on the PostgreSQL test
// server in a database of their own, named in database; the master's stay in
// an SQLite file. "" or the error.
inline std::string copy_company(const std::string &master, const std::string &name, bool server = false,
                                std::string *database = nullptr)
{
    TemplateKind kind{"dictionary company " + name, server,
                      [name, server](const std::string &files, const std::string &dsn) -> std::string {
                          const std::string company = files + "/" + name;
                          char err[256] = "";
                          std::error_code ec;
                          std::filesystem::create_directories(company, ec);
                          if (server && dbi_use_server(company.c_str(), dsn.c_str(), kServerSchema, err, sizeof err) != 0)
                              return err;
                          if (dd_create_company(files.c_str(), company.c_str(), err, sizeof err) != 0) return err;
                          dbi_disconnect();
                          // Above the build directory a database could have taken them.
                          if (!std::filesystem::exists(files + "/" DBI_DATABASE_FILE, ec))
                              return "the master's tables are not in " + files;
                          return "";
                      }};
    Template t;
    std::string err = company_template(kind, t);
    if (err.empty()) copy_files(t.files, master, err);
    if (err.empty() && server) {
        std::string db = copy_database(t.database, err);
        if (database) *database = db;
        if (err.empty()) retarget_settings(master, dsn_of_database(db), err);
    }
    return err;
}

// A company made by the dictionary in a fresh temp directory, which is its
// master data path (the company directory's parent, as the program takes it).
// create() makes it the working company; remove() gives back the working
// company and master path there were before.
class TempCompany {
public:
    TempCompany() = default;
    ~TempCompany() { dir_.remove(); }   // at exit the runtime may be gone: files only
    TempCompany(const TempCompany &) = delete;
    TempCompany &operator=(const TempCompany &) = delete;

    // Use as ASSERT_NO_FATAL_FAILURE(co.create(...)). A copy of the
    // binary's template company unless fresh, which makes it table by table.
    void create(const char *prefix, const char *company_name = "company", bool fresh = false)
    {
        remove();
        ASSERT_TRUE(dir_.make(prefix)) << "mkdtemp " << prefix;
        company_ = dir_.file(company_name);
        saved_wdname_ = Get_wdname();
        saved_mdpath_ = Get_mdpath();
        remembered_ = true;
        if (fresh)
            ASSERT_NO_FATAL_FAILURE(recreate());
        else
            ASSERT_EQ(copy_company(dir_.path(), company_name), "");
        use();
    }
    // Makes master and company again over what is there.
    void recreate() const
    {
        char err[256] = "";
        ASSERT_EQ(dd_create_company(dir_.path().c_str(), company_.c_str(), err, sizeof err), 0) << err;
    }
    void use() const { std::snprintf(Get_wdname(), 512, "%s", company_.c_str()); }

    // Loads seed text (the dictionary's seed format) into the company.
    void seed(const std::string &text, const char *file = "seed.txt", int *rows = nullptr) const
    {
        std::string path = dir_.write(file, text);
        char err[256] = "";
        ASSERT_EQ(dd_seed_company(company_.c_str(), path.c_str(), rows, err, sizeof err), 0) << err;
    }

    // The caller closes its handles first.
    void remove()
    {
        dir_.remove();
        company_.clear();
        if (!remembered_) return;
        // Later suites must not find a working company that no longer exists.
        std::snprintf(Get_wdname(), 512, "%s", saved_wdname_.c_str());
        std::snprintf(Get_mdpath(), 512, "%s", saved_mdpath_.c_str());
        remembered_ = false;
    }

    bool made() const { return dir_.made(); }
    const std::string &root() const { return dir_.path(); }
    const std::string &company() const { return company_; }
    std::string file(const std::string &relative) const { return dir_.file(relative); }
    std::string write(const std::string &relative, const std::string &text) const
    {
        return dir_.write(relative, text);
    }

private:
    TempDir dir_;
    std::string company_;
    std::string saved_wdname_, saved_mdpath_;
    bool remembered_ = false;
};

} // namespace testco

#endif
