// Plain SQL of one company through the backend's own client library
// (libsqlite3, libpq), on the runtime's own settings: the raw sides the
// benchmarks compare the runtime's jobs with.
#ifndef BENCH_RAW_CLIENT_H
#define BENCH_RAW_CLIENT_H

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dbihdr.h"

[[noreturn]] inline void raw_fail(const std::string &text)
{
    std::fprintf(stderr, "raw side: %s\n", text.c_str());
    std::exit(1);
}

// How a raw client connects: the server (empty: SQLite) and its commit mode;
// on SQLite the runtime's VFS unless default_vfs.
struct RawSettings {
    std::string dsn;
    std::string sync_commit = "on";
    bool default_vfs = false;
};

// One value as the backend hands it out: on SQLite its type and text (a
// blob's bytes); on the server its text form, or null.
struct Cell {
    int type = SQLITE_NULL;
    std::string bytes;
};
using Cells = std::vector<Cell>;

inline Cell text_cell(std::string text) { return Cell{SQLITE_TEXT, std::move(text)}; }

// Plain SQL of one company through the backend's own client: statements
// with $1, $2, ... (SQLite numbers them in order of appearance too).
class RawClient {
public:
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    // where: the schema on the server settings.dsn names, else the SQLite file.
    RawClient(const RawSettings &settings, const std::string &where) : schema_(where)
    {
        if (!settings.dsn.empty()) {
            pg_ = PQconnectdb(settings.dsn.c_str());
            if (PQstatus(pg_) != CONNECTION_OK) raw_fail(PQerrorMessage(pg_));
            PQsetNoticeProcessor(pg_, [](void *, const char *) {}, nullptr);  // "drop cascades to ..."
            exec("SET search_path = " + where + "; SET synchronous_commit = " + settings.sync_commit);
        } else if (sqlite3_open_v2(where.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   settings.default_vfs ? nullptr : dbi_sqlite_vfs()) != SQLITE_OK) {
            // Opened as the runtime's connection is, without a mutex of its own
            // (a serialised one pays a lock for every call the job doesn't)
            // and through the VFS that gathers its log writes.
            raw_fail("open database");
        } else {
            sqlite3_busy_timeout(db_, 10000);
            // The runtime's own settings: both sides pay for the same durability.
            exec(dbi_sqlite_settings());
        }
    }
    ~RawClient()
    {
        for (auto *st : statements_) sqlite3_finalize(st);
        if (db_) sqlite3_close(db_);
        if (pg_) PQfinish(pg_);
    }
    void exec(const std::string &sql)
    {
        if (pg_) {
            PGresult *r = PQexec(pg_, sql.c_str());
            bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
            if (!ok) raw_fail(sql + ": " + PQerrorMessage(pg_));
            round_trips_++;
        } else if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            raw_fail(sql + ": " + sqlite3_errmsg(db_));
        }
    }
    int prepare(const std::string &sql)
    {
        int id = (int)statements_.size();
        if (pg_) {
            PGresult *r = PQprepare(pg_, ("s" + std::to_string(id)).c_str(), sql.c_str(), 0, nullptr);
            bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) raw_fail(sql + ": " + PQerrorMessage(pg_));
            statements_.push_back(nullptr);
        } else {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) raw_fail(sql + ": " + sqlite3_errmsg(db_));
            statements_.push_back(st);
        }
        return id;
    }
    // Runs a prepared statement; every row it returns, every column taken
    // as a reader would.
    std::vector<Cells> rows(int id, const Cells &values)
    {
        if (pg_) {
            send(id, values);
            return std::move(flush()[0]);
        }
        std::vector<Cells> out;
        sqlite3_stmt *st = statements_[(size_t)id];
        for (size_t i = 0; i < values.size(); i++) bind(st, (int)i + 1, values[i]);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Cells cells;
            for (int col = 0; col < sqlite3_column_count(st); col++) {
                const int type = sqlite3_column_type(st, col);
                const char *data = type == SQLITE_BLOB ? static_cast<const char *>(sqlite3_column_blob(st, col))
                                                       : reinterpret_cast<const char *>(sqlite3_column_text(st, col));
                cells.push_back(Cell{type, data ? std::string(data, (size_t)sqlite3_column_bytes(st, col)) : ""});
            }
            out.push_back(std::move(cells));
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) raw_fail(std::string("statement: ") + sqlite3_errmsg(db_));
        return out;
    }
    // Sends a prepared statement without waiting for its answer, as the
    // job's session sends what it need not wait for; SQLite runs it at once.
    // flush() hands back the rows of each statement sent, in order.
    void send(int id, const Cells &values)
    {
        if (!pg_) {
            results_.push_back(rows(id, values));
            return;
        }
        if (!sent_ && !PQenterPipelineMode(pg_)) raw_fail(std::string("pipeline: ") + PQerrorMessage(pg_));
        std::vector<const char *> v;
        for (const Cell &c : values) v.push_back(c.type == SQLITE_NULL ? nullptr : c.bytes.c_str());
        if (!PQsendQueryPrepared(pg_, ("s" + std::to_string(id)).c_str(), (int)v.size(), v.data(), nullptr, nullptr, 0))
            raw_fail(std::string("send: ") + PQerrorMessage(pg_));
        sent_++;
    }
    std::vector<std::vector<Cells>> flush()
    {
        if (pg_ && sent_) {
            if (!PQpipelineSync(pg_)) raw_fail(std::string("sync: ") + PQerrorMessage(pg_));
            round_trips_++;
            for (; sent_ > 0; sent_--) {
                PGresult *r = PQgetResult(pg_);
                if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                    raw_fail(std::string("statement: ") + PQerrorMessage(pg_));
                std::vector<Cells> out;
                for (int row = 0; row < PQntuples(r); row++) {
                    Cells cells;
                    for (int col = 0; col < PQnfields(r); col++)
                        cells.push_back(PQgetisnull(r, row, col) ? Cell{} : text_cell(PQgetvalue(r, row, col)));
                    out.push_back(std::move(cells));
                }
                PQclear(r);
                PQclear(PQgetResult(pg_));   // the null that ends each statement's answer
                results_.push_back(std::move(out));
            }
            PGresult *sync = PQgetResult(pg_);
            const bool synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            PQclear(sync);
            if (!synced || !PQexitPipelineMode(pg_)) raw_fail(std::string("pipeline end: ") + PQerrorMessage(pg_));
        }
        return std::exchange(results_, {});
    }
    // Statements waited for on the server since the connection opened.
    long round_trips() const { return round_trips_; }
    // Runs a prepared statement with text values; its first column of its first row.
    std::string run(int id, std::initializer_list<std::string> values)
    {
        Cells cells;
        for (const std::string &x : values) cells.push_back(text_cell(x));
        std::vector<Cells> result = rows(id, cells);
        return result.empty() || result[0].empty() ? std::string() : result[0][0].bytes;
    }
    long count(const std::string &sql)
    {
        return std::atol(run(prepare(sql), {}).c_str());
    }
    // Every table of the company's database.
    std::vector<std::string> tables()
    {
        return first_column(pg_ ? "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                  "current_schema() AND table_type = 'BASE TABLE'"
                                : "SELECT name FROM sqlite_master WHERE type = 'table'",
                            {});
    }
    // The columns a row stores, in order: not the runtime's generated keys,
    // nor the server's row number.
    std::vector<std::string> stored_columns(const std::string &table)
    {
        if (pg_)
            return first_column("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                "current_schema() AND table_name = $1 AND is_generated = 'NEVER' AND "
                                "is_identity = 'NO' ORDER BY ordinal_position",
                                {text_cell(table)});
        std::vector<std::string> cols;
        for (const Cells &row : rows(prepare("SELECT name, hidden FROM pragma_table_xinfo($1)"), {text_cell(table)}))
            if (row[1].bytes == "0") cols.push_back(row[0].bytes);
        return cols;
    }

private:
    static void bind(sqlite3_stmt *st, int n, const Cell &c)
    {
        switch (c.type) {
        case SQLITE_NULL: sqlite3_bind_null(st, n); break;
        case SQLITE_INTEGER: sqlite3_bind_int64(st, n, std::strtoll(c.bytes.c_str(), nullptr, 10)); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, n, std::strtod(c.bytes.c_str(), nullptr)); break;
        case SQLITE_BLOB: sqlite3_bind_blob(st, n, c.bytes.data(), (int)c.bytes.size(), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_text(st, n, c.bytes.data(), (int)c.bytes.size(), SQLITE_TRANSIENT); break;
        }
    }
    std::vector<std::string> first_column(const std::string &sql, const Cells &values)
    {
        std::vector<std::string> out;
        for (const Cells &row : rows(prepare(sql), values)) out.push_back(row[0].bytes);
        return out;
    }

    std::string schema_;
    sqlite3 *db_ = nullptr;
    PGconn *pg_ = nullptr;
    std::vector<sqlite3_stmt *> statements_;
    std::vector<std::vector<Cells>> results_;   // of the statements sent, not yet handed back
    int sent_ = 0;
    long round_trips_ = 0;
};

#endif
