// A temporary company for tests, made by the dictionary as a real one is.
#ifndef TESTS_SUPPORT_TEMP_COMPANY_H
#define TESTS_SUPPORT_TEMP_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ddict.h"
#include "defs.h"
#include "temp_dir.h"

namespace testco {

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

    // Use as ASSERT_NO_FATAL_FAILURE(co.create(...)).
    void create(const char *prefix, const char *company_name = "company")
    {
        remove();
        ASSERT_TRUE(dir_.make(prefix)) << "mkdtemp " << prefix;
        company_ = dir_.file(company_name);
        saved_wdname_ = Get_wdname();
        saved_mdpath_ = Get_mdpath();
        remembered_ = true;
        ASSERT_NO_FATAL_FAILURE(recreate());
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
