// Companies copied from a template instead of made table by table: making
// the ~300 tables and their dictionary rows costs most of a short case, and
// every case runs in a process of its own. A template is made once per test
// binary as built (a relinked binary, so a changed dictionary or storage code,
// gets new ones) under the build directory, by whichever process needs it
// first while the others wait on a lock; it appears by a rename once whole.
// On SQLite a copy is a copy of its files; on PostgreSQL the template's
// schemas live in a database of their own, copied by CREATE DATABASE ...
// TEMPLATE, so a copy keeps the template's schema names and takes a DSN
// naming the new database.
#ifndef TESTS_SUPPORT_COMPANY_TEMPLATE_H
#define TESTS_SUPPORT_COMPANY_TEMPLATE_H

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "backends.h"

namespace testco {

inline std::string hash_text(const std::string &text)
{
    uint64_t h = 14695981039346656037ull;   // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// A file as built: its size and modification time ("" when it is missing).
inline std::string build_stamp(const std::string &file)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return "";
    return std::to_string(st.st_size) + "." + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// This binary's path; one relinked while it runs reads "<path> (deleted)".
inline std::string own_binary()
{
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    return exe;
}

inline std::string templates_root() { return std::string(ORDFEED_BINARY_DIR) + "/test-companies"; }

inline std::string shell_quote(const std::string &text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// ---- PostgreSQL databases of templates and copies

// A DSN (the test server's by default) naming another database.
inline std::string dsn_of_database(const std::string &db, std::string dsn = pg_dsn())
{
    for (const char *scheme : {"postgresql://", "postgres://"}) {
        if (dsn.rfind(scheme, 0) != 0) continue;
        size_t host = dsn.find('/', std::string(scheme).size());
        size_t query = dsn.find('?');
        if (host == std::string::npos || (query != std::string::npos && host > query))
            return dsn.substr(0, query) + "/" + db + (query == std::string::npos ? "" : dsn.substr(query));
        size_t end = query == std::string::npos ? dsn.size() : query;
        return dsn.substr(0, host) + "/" + db + dsn.substr(end);
    }
    return dsn + " dbname=" + db;   // the last of a repeated keyword counts
}

// The one value a query answers on the database the DSN names ("" when it
// fails), as another program on the server would see it.
inline std::string psql_answer(const std::string &dsn, const std::string &sql)
{
    const std::string cmd = "PGCONNECT_TIMEOUT=5 psql -X -q -A -t -d " + shell_quote(dsn) + " -c " + shell_quote(sql) +
                            " 2>/dev/null";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A "name=value" line of a company's server settings file ("" when absent).
inline std::string setting_of(const std::string &path, const std::string &name)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return "";
}

// Runs SQL (a psql script) on the test server's own database, each statement
// outside a transaction; "" or the error.
inline std::string server_sql(const std::string &sql)
{
    std::string cmd = "PGCONNECT_TIMEOUT=5 psql -X -q -v ON_ERROR_STOP=1 -d " + shell_quote(pg_dsn()) +
                      " 2>&1 <<'ORDFEED_SQL'\nSET client_min_messages = warning;\n" + sql + "\nORDFEED_SQL";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        if (pclose(p) != 0 && out.empty()) out = "psql failed";
    } else {
        out = "psql cannot be started";
    }
    return out;
}

inline std::string drop_database(const std::string &db)
{
    return server_sql("DROP DATABASE IF EXISTS " + db + " WITH (FORCE);");
}

// A new empty database made as the server's own is: its encoding and collation.
inline std::string create_empty_database(const std::string &db)
{
    return server_sql("DROP DATABASE IF EXISTS " + db + " WITH (FORCE);\n"
                      "SELECT format('CREATE DATABASE " + db + " TEMPLATE template0 ENCODING %L LC_COLLATE %L "
                      "LC_CTYPE %L', pg_encoding_to_char(encoding), datcollate, datctype) FROM pg_database "
                      "WHERE datname = current_database() \\gexec");
}

// ---- templates

// Points every PostgreSQL settings file of a copied tree at the copy's database.
inline bool retarget_settings(const std::string &tree, const std::string &dsn, std::string &err)
{
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() != "ordfeed.pg") continue;
        std::ifstream in(it->path());
        std::string text, line;
        while (std::getline(in, line)) text += (line.rfind("dsn=", 0) == 0 ? "dsn=" + dsn : line) + "\n";
        in.close();
        std::ofstream out(it->path(), std::ios::trunc);
        if (!(out << text)) {
            err = "cannot write " + it->path().string();
            return false;
        }
    }
    if (ec) err = tree + ": " + ec.message();
    return !ec;
}

// Copies a template's files into dir (made when missing).
inline bool copy_files(const std::string &from, const std::string &dir, std::string &err)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec) fs::copy(from, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) err = "copying " + from + " to " + dir + ": " + ec.message();
    return !ec;
}

// What a template of a kind is made of. make(files, dsn) makes the company
// in the empty directory files; on PostgreSQL its tables go to the database
// dsn names ("" on SQLite). It runs in a child process, so that nothing it
// opens or caches stays with the test.
struct TemplateKind {
    std::string name;   // what the template holds; with backend, it names the template
    bool on_server = false;
    std::function<std::string(const std::string &files, const std::string &dsn)> make;   // "" or the error
};

struct Template {
    std::string files;      // the company's files, to be copied
    std::string database;   // PostgreSQL: the database to copy
};

namespace detail {

inline std::string run_in_child(const std::function<std::string()> &fn)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return "pipe failed";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(pipefd[0]);
        std::string err = fn();
        if (!err.empty() && write(pipefd[1], err.data(), err.size()) < 0) _exit(2);
        _exit(err.empty() ? 0 : 1);
    }
    close(pipefd[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (err.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) err = "the template's maker failed";
    return err;
}

// Templates of earlier builds of this binary, and their databases.
inline void remove_stale(const std::string &root, const std::string &binary, const std::string &current)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(binary + ".", 0) != 0 || name == current || !entry.is_directory()) continue;
        for (const auto &kind : fs::directory_iterator(entry.path(), ec)) {
            std::ifstream in(kind.path() / "database");
            std::string dsn, db;
            if (std::getline(in, dsn) && std::getline(in, db) && dsn == pg_dsn()) drop_database(db);
        }
        fs::remove_all(entry.path(), ec);
    }
}

inline std::string make_template(const TemplateKind &kind, const std::string &dir, Template &t)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string building = dir + ".new";
    fs::remove_all(building, ec);
    fs::create_directories(building + "/files", ec);
    if (ec) return building + ": " + ec.message();
    std::string dsn;
    if (kind.on_server) {
        t.database = "ordfeed_tpl_" + hash_text(dir);
        std::string err = create_empty_database(t.database);
        if (!err.empty()) return "template database: " + err;
        dsn = dsn_of_database(t.database);
        std::ofstream(building + "/database") << pg_dsn() << "\n" << t.database << "\n";
    }
    std::string err = run_in_child([&] { return kind.make(building + "/files", dsn); });
    if (!err.empty()) return "making the template company: " + err;
    fs::rename(building, dir, ec);
    return ec ? dir + ": " + ec.message() : "";
}

} // namespace detail

// The template of a kind for this binary, made now when there is none yet.
inline std::string company_template(const TemplateKind &kind, Template &t)
{
    namespace fs = std::filesystem;
    const std::string exe = own_binary();
    const std::string binary = fs::path(exe).filename().string();
    const std::string root = templates_root();
    // The file this process runs, also when a newer build has replaced it.
    const std::string build = binary + "." + hash_text(build_stamp("/proc/self/exe"));
    const std::string backend = kind.on_server ? "postgresql " + pg_dsn() : "sqlite";
    const std::string dir = root + "/" + build + "/" + hash_text(kind.name + "\n" + backend);
    std::error_code ec;
    fs::create_directories(root, ec);
    int lock = open((root + "/" + binary + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) close(lock);
        return "cannot lock the templates in " + root;
    }
    std::string err;
    t.files = dir + "/files";
    std::ifstream in(dir + "/database");
    std::string dsn;
    if (fs::is_directory(dir, ec) && (!kind.on_server || (std::getline(in, dsn) && std::getline(in, t.database)))) {
        // made by an earlier process
    } else {
        detail::remove_stale(root, binary, build);
        err = detail::make_template(kind, dir, t);
    }
    close(lock);
    return err;
}

// A database copied from a template's; its name.
inline std::string copy_database(const std::string &template_db, std::string &err)
{
    static int made = 0;
    // The process id alone is not enough: a run that was killed leaves its
    // copies behind, and a later process may get the same id.
    static const unsigned salt = std::random_device{}();
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", salt);
    std::string db = "ordfeed_co_" + std::to_string(getpid()) + "_" + tag + "_" + std::to_string(++made);
    err = server_sql("CREATE DATABASE " + db + " TEMPLATE " + template_db + ";");
    return db;
}

} // namespace testco

#endif
