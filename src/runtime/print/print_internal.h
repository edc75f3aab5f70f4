// Inside of the print runtime: parsed print forms, channels and the spool
// directory. Not part of the public interface (see korprint.h).
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prt {

// One field on a block line: the columns it owns and how the value sits.
struct FieldSlot {
    std::string name;
    int index = 1;      // array index, from 1
    size_t col = 0;     // first column, from 0
    size_t width = 0;
    bool right = false; // right-aligned
};

struct BlockLine {
    std::string text; // fixed text, field columns blanked
    std::vector<FieldSlot> fields;
};

struct Block {
    std::string name;
    std::vector<BlockLine> lines;
    int repeat = 0; // >0: repeating block confined to this many lines
    int height() const { return static_cast<int>(lines.size()); }
};

struct Form {
    std::string name;
    std::string path;
    int page_length = 0; // 0: no pages
    std::vector<Block> blocks;
    const Block *find(std::string_view block) const;
    const FieldSlot *field(std::string_view name) const;
};

// Field values by (name, array index from 1).
using FieldValues = std::map<std::pair<std::string, int>, std::string>;

// "name" or "name(3)" -> key; index 0 counts as 1.
std::pair<std::string, int> field_key(std::string_view name, int index = 0);

// Parses form text. On failure returns false and sets error ("line N: ...").
bool parse_form(std::string_view text, Form &form, std::string &error);

// Finds and loads a form by name under the current application context
// (cached for the run). nullptr with error set when missing or invalid.
const Form *load_form(const std::string &name, std::string &error);

// Directory holding forms/ (the installation home).
std::string home_dir();

// The lines of a block with the values placed; trailing blanks removed.
std::vector<std::string> render(const Block &block, const FieldValues &values, int page);

// Control characters (C0, DEL, and C1 in its UTF-8 form) become one blank
// each: in a report they would move the printer or drive the terminal.
void blank_controls(std::string &text);

// Applies a usefield format to a value.
std::string apply_format(std::string_view value, std::string_view format);

// Records a failure: status word ERROR and a run-log line.
void report_failure(const std::string &text);

// ---- channels ----
// One print output with its forms and its page position.
class Channel {
public:
    Channel(int id, FILE *out, std::string path, bool system);
    ~Channel();
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    int id() const { return id_; }
    bool system() const { return system_; }
    bool failed() const { return failed_; }
    const std::string &failure() const { return failure_; }
    int pages() const { return pages_; }
    const std::string &path() const { return path_; }

    // Forms selected on the channel; the last selected is current.
    void select(const Form &form);
    bool drop(const std::string &form);
    bool has_forms() const { return !forms_.empty(); }
    const Block *find_block(const std::string &name, const Form **owner = nullptr) const;

    void set_header(const Block &block, FieldValues values);
    // 0 printed; -1 a repeating block found its lines full (nothing printed).
    // page_full is set when the print met the end of the page.
    int print(const Block &block, const FieldValues &values, bool &page_full);
    void blank_lines(int count);
    void end_repeat();
    void end_page();
    bool close();            // ends the last page and closes the file
    bool flush();

private:
    void start_page();
    void write_line(const std::string &text);
    void fail(const std::string &why);
    int page_length() const { return page_length_ > 0 ? page_length_ : 0; }

    int id_;
    FILE *out_;
    std::string path_;
    bool system_;
    bool failed_ = false;
    std::string failure_;     // why it failed, the system's words
    std::vector<const Form *> forms_;
    int page_length_ = -1;     // from the first form that sets one
    int lines_ = 0;            // lines on the current page
    bool page_started_ = false;
    int pages_ = 0;
    bool form_feed_due_ = false;
    std::optional<Block> header_;
    FieldValues header_values_;
    const Block *repeat_ = nullptr; // repeating block in progress
    int repeat_used_ = 0;
};

// ---- spool directory ----
struct SpoolRow {
    int id = 0;
    int spool_class = 0;
    int pages = 0;
    bool closed = false;
    bool incomplete = false;   // closed, but not written whole
    std::string user, date, time, program, title, description, report_def;
};

std::string company_dir();             // empty when no company is set
bool ensure_dir(const std::string &path, std::string &error);
std::string spool_dir();
std::string spool_file(int id);
// Creates the report file and its index row; returns the open file.
FILE *spool_create(SpoolRow &row, std::string &path, std::string &error);
bool spool_finish(int id, int pages, const std::string &description, bool incomplete, std::string &error);
bool spool_read_index(std::vector<SpoolRow> &rows, std::string &error);

} // namespace prt
