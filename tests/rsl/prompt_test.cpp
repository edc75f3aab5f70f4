// The terminal prompts of parameter values, read from a stream: defaults,
// choices, suppressed entry, and answers that do not fit their buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "param_prompts.h"
#include "rslparam.h"

namespace {

// Feeds typed input to the terminal prompts from memory and captures what they print. ask() opens
// both streams, runs the prompts and returns the shown text with the number of errors added; the
// answers stay in the caller's ParamPrompt array. Wrong answers are reported through the
// process-wide error count and not through the return value, which is expected to be 0 even then.
struct Asked {
    std::string shown;
    int errors;
};

Asked ask(const std::string &input, ParamPrompt *prompts, int count)
{
    // The stream reads the string's own bytes, so input must live until fclose. Mode r never
    // writes, which makes the cast harmless.
    FILE *in = fmemopen(const_cast<char *>(input.data()), input.size(), "r");
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    const int before = compile_error_count();
    EXPECT_EQ(ask_params_from(in, out, count, prompts), 0);
    std::fclose(in);
    // Closing flushes the memory stream and settles buf and size, so neither may be read before
    // this. The buffer then belongs to the caller, which frees it once copied.
    std::fclose(out);
    Asked a{std::string(buf, size), compile_error_count() - before};
    std::free(buf);
    return a;
}

using rsltest::prompt;

TEST(RslPrompt, EachParameterIsAskedOnOneLineAndEnterTakesTheDefault)
{
    ParamPrompt p[2] = {prompt('I', "start", "Start", "3"), prompt('S', "name", "Name", "abc")};
    const Asked a = ask("\nxyz\n", p, 2);
    EXPECT_EQ(a.shown, "Start (3) Name (abc) ");
    EXPECT_STREQ(p[0].answer, "3");
    EXPECT_STREQ(p[1].answer, "xyz");
    EXPECT_EQ(a.errors, 0);
}

TEST(RslPrompt, AnAnswerIsReadNoFurtherThanItsBuffer)
{
    // RSL_ANSWER_SIZE counts the terminating null, so one character less is the longest answer
    // that fits, and exactly that size is already an error.
    struct { size_t length; int errors; } cases[] = {{RSL_ANSWER_SIZE - 1, 0}, {RSL_ANSWER_SIZE, 1}, {5000, 1}};
    for (const auto &c : cases) {
        ParamPrompt p[2] = {prompt('S', "s", "S", "d"), prompt('S', "t", "T", "e")};
        const Asked a = ask(std::string(c.length, 'x') + "\nnext\n", p, 2);
        EXPECT_EQ(a.errors, c.errors) << c.length;
        EXPECT_LT(std::strlen(p[0].answer), sizeof p[0].answer);
        EXPECT_STREQ(p[1].answer, "next") << "the rest of the long line is dropped, not read as the next answer";
        if (!c.errors) {
            EXPECT_EQ(std::strlen(p[0].answer), c.length);
        }
    }
}

TEST(RslPrompt, AChoiceMustBeOneOfItsValues)
{
    const char *choices[] = {"amount", "sub.x"};
    // Enter alone takes the default. A value outside the list adds an error but still stays in
    // answer, and trailing blanks are ignored in the comparison yet kept in the answer.
    struct { const char *input; int errors; const char *answer; } cases[] = {
        {"sub.x\n", 0, "sub.x"}, {"\n", 0, "amount"}, {"other\n", 1, "other"}, {"amount   \n", 0, "amount   "},
    };
    for (const auto &c : cases) {
        ParamPrompt p = prompt('C', "f", "Field", "amount");
        p.nchoices = 2;
        p.choices = choices;
        const Asked a = ask(c.input, &p, 1);
        EXPECT_EQ(a.errors, c.errors) << c.input;
        EXPECT_STREQ(p.answer, c.answer) << c.input;
    }
}

TEST(RslPrompt, SuppressedEntryTakesEveryDefaultUnasked)
{
    // A process-wide switch, put back right after the call so that later tests are asked again.
    // The 9 waiting in the input must be ignored in favour of the default 3.
    param_set_noask(1);
    ParamPrompt p = prompt('I', "start", "Start", "3");
    const Asked a = ask("9\n", &p, 1);
    param_set_noask(0);
    EXPECT_EQ(a.shown, "");
    EXPECT_STREQ(p.answer, "3");
}

} // namespace
