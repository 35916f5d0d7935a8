// The scanner's command: arguments, output path, the diagnostic command line (checked
// against a real shell), the option sum, the last error line and the failure texts.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "launch/child_process.h"
#include "launch/last_line.h"
#include "launch/scan_messages.h"
#include "launch/scanner_command.h"
#include "tests/launch/run_process.h"

namespace mirelt {
namespace {

using test::run_process;

// Checks the text that goes into a scanner run and the text that comes out of it. A table compares
// the argument list, the map path and the printable command line for several directories and
// drives. The quoting is then tested by letting a real shell read the words back. The last tests
// cover the other end of a run: LastLine picks the final error line out of chunks, and
// scan_failure_message turns a result into a message with the drive and the cause.
struct CommandCase {
    std::string app_dir, cur_drive;
    std::int16_t opts;
    std::vector<std::string> argv;
    std::string map_path, cmd_line;
};

TEST(ScannerCommand, ArgumentsPathAndLine) {
    // The map lies in the program directory and its name takes the drive without the colon, so
    // "C:" gives Mirelt_C.mxt. The arguments hold raw paths, blanks included, because they need no
    // shell; quotes appear in the command line alone.
    const std::vector<CommandCase> cases = {
        {"/opt/mirelt",
         "C:",
         7,
         {"/opt/mirelt/mirelt7", "C:", "7", "/opt/mirelt/Mirelt_C.mxt"},
         "/opt/mirelt/Mirelt_C.mxt",
         "/opt/mirelt/mirelt7 C: 7 /opt/mirelt/Mirelt_C.mxt"},
        {"/opt/mirelt",
         "D:",
         0,
         {"/opt/mirelt/mirelt7", "D:", "0", "/opt/mirelt/Mirelt_D.mxt"},
         "/opt/mirelt/Mirelt_D.mxt",
         "/opt/mirelt/mirelt7 D: 0 /opt/mirelt/Mirelt_D.mxt"},
        // The drive goes in as it is, lower case included.
        {"/opt/mirelt",
         "c:",
         3,
         {"/opt/mirelt/mirelt7", "c:", "3", "/opt/mirelt/Mirelt_c.mxt"},
         "/opt/mirelt/Mirelt_c.mxt",
         "/opt/mirelt/mirelt7 c: 3 /opt/mirelt/Mirelt_c.mxt"},
        {"/home/u/My Tools",
         "A:",
         5,
         {"/home/u/My Tools/mirelt7", "A:", "5", "/home/u/My Tools/Mirelt_A.mxt"},
         "/home/u/My Tools/Mirelt_A.mxt",
         "'/home/u/My Tools/mirelt7' A: 5 '/home/u/My Tools/Mirelt_A.mxt'"},
        // A program directory at the root.
        {"",
         "E:",
         1,
         {"/mirelt7", "E:", "1", "/Mirelt_E.mxt"},
         "/Mirelt_E.mxt",
         "/mirelt7 E: 1 /Mirelt_E.mxt"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.app_dir + " " + c.cur_drive);
        const ScannerCommand cmd = scanner_command(c.app_dir, c.cur_drive, c.opts);
        EXPECT_EQ(cmd.argv, c.argv);
        EXPECT_EQ(cmd.map_path, c.map_path);
        EXPECT_EQ(cmd.cmd_line, c.cmd_line);
        // The path computed on its own must agree with the one inside the command, or a caller
        // would look for a map the scanner did not write.
        EXPECT_EQ(scan_map_path(c.app_dir, c.cur_drive), c.map_path);
    }
}

TEST(ScannerCommand, OptsSumTheCheckedBoxes) {
    // The boxes weigh 1, 2 and 4, so bits = 5 ticks the first and the third and must sum to 5.
    // Eight rounds cover every combination.
    for (int bits = 0; bits < 8; ++bits)
        EXPECT_EQ(scan_opts(bits & 1, bits & 2, bits & 4), bits) << bits;
}

// Each quoted word, read back by /bin/sh, is the word itself.
TEST(ShellQuote, RoundTripsThroughAShell) {
    // Mixes characters that a shell expands, splits on or treats as operators with an empty word,
    // a leading dash and text outside ASCII.
    const std::vector<std::string> words = {
        "plain",     "",          "with blank",   "it's",       "'",         "$(touch x)",
        "`id`",      "a\"b",      "back\\slash",  "semi;colon", "*.mxt",     "~user",
        "new\nline", "tab\there", "検索ドライブ", "-n",         "a&b|c>d<e", "!bang",
        "$HOME",     "#hash",     "{a,b}",        "trailing\\", "=start",    "%p",
    };
    // The shell's printf repeats its format for each argument, so each word comes back with a NUL
    // behind it. NUL is the one byte an argument cannot contain, which keeps words with newlines
    // apart.
    std::string script = "printf '%s\\0'";
    for (const std::string& w : words) script += " " + shell_quote(w);
    std::string out;
    const Result<ExecResult> result =
        run_process({"/bin/sh", "-c", script}, [&](OutputStream s, std::string_view bytes) {
            // Standard error is left out, so a complaint from the shell cannot mix with the words.
            if (s == OutputStream::out) out.append(bytes);
        });
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_TRUE(result->succeeded()) << result->last_error_line;
    std::vector<std::string> back;
    // Relies on the NUL behind the last word: at then lands exactly on the end of the output. Two
    // NULs in a row give an empty word, which is how "" survives the round trip.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\0', at);
        back.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(back, words);
}

TEST(ShellQuote, LeavesSafeWordsBare) {
    EXPECT_EQ(shell_quote("/opt/mirelt/Mirelt_C.mxt"), "/opt/mirelt/Mirelt_C.mxt");
    EXPECT_EQ(shell_quote("C:"), "C:");
    EXPECT_EQ(shell_quote(""), "''");
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

TEST(LastLine, KeepsTheLastNonBlankLineAcrossChunks) {
    struct Case {
        std::vector<std::string> chunks;
        std::string last;
    };
    // Blank lines do not replace the line before them, while an unfinished last line counts as
    // soon as it has visible text. Surrounding blanks and carriage returns are trimmed.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"one\n"}, "one"},
        {{"one\ntwo\n"}, "two"},
        {{"mirelt7: cannot o", "pen X:\n"}, "mirelt7: cannot open X:"},
        {{"error here\r\n", "\r\n", "   \n"}, "error here"},
        {{"first\n", "partial tail"}, "partial tail"},
        {{"first\n", "   "}, "first"},
        {{"  padded  \n"}, "padded"},
        {{"a\n\n\nb"}, "b"},
    };
    for (const Case& c : cases) {
        LastLine line;
        for (const std::string& chunk : c.chunks) line.feed(chunk);
        EXPECT_EQ(line.text(), c.last) << testing::PrintToString(c.chunks);
    }
}

// Feeds a million bytes without a newline and expects at most 4096 to be kept. The next newline
// must end that state, so that a short line after it is read normally.
TEST(LastLine, BoundsARunawayLine) {
    LastLine line;
    const std::string block(10000, 'x');
    for (int i = 0; i < 100; ++i) line.feed(block);
    EXPECT_LE(line.text().size(), 4096u);
    line.feed("\nshort\n");
    EXPECT_EQ(line.text(), "short");
}

TEST(ScanMessages, NameTheDriveAndTheCause) {
    const Result<ExecResult> not_started = Error{ENOENT, "No such file or directory"};
    const std::string missing = scan_failure_message("C:", not_started);
    EXPECT_NE(missing.find("C:"), std::string::npos);
    EXPECT_NE(missing.find("No such file or directory"), std::string::npos);

    ExecResult failed;
    failed.exited = true;
    failed.exit_code = 2;
    failed.last_error_line = "mirelt7: X: is not a FAT drive";
    const std::string exit_text = scan_failure_message("X:", failed);
    EXPECT_NE(exit_text.find("X:"), std::string::npos);
    // The blanks around the number make sure that the exit code stands by itself and is not a
    // digit inside another word.
    EXPECT_NE(exit_text.find(" 2 "), std::string::npos);
    EXPECT_NE(exit_text.find("mirelt7: X: is not a FAT drive"), std::string::npos);

    // A process ended by a signal has no exit code, so the message must name the signal instead.
    ExecResult killed;
    killed.signal = 9;
    EXPECT_NE(scan_failure_message("D:", killed).find("シグナル 9"), std::string::npos);
    EXPECT_FALSE(killed.succeeded());
    EXPECT_FALSE(failed.succeeded());
    EXPECT_FALSE(no_drive_message().empty());
}

}  // namespace
}  // namespace mirelt
