/*
 * Builds a Perl script that takes the scanner's place in a test and reads back what it noted about
 * its start. place_stand_in writes a map template and the script into one program directory. When
 * run, the script finds that directory from its own path, writes record.txt there, and then
 * read_record parses the key=value lines. The keys printed by the script and those compared in
 * read_record are the only link between the two, so they must change together.
 */
#include "tests/launch/scan_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mirelt::test {

namespace fs = std::filesystem;

std::string known_map(const std::string& drive) {
    return "0/" + drive +
           "\r\n512\r\n512\r\n2840\r\n2847\r\n"
           "\"0:\\DOCS\\\"\r\n0\r\n2\r\n"
           "\"1:\\DOCS\\README.TXT\"\r\n1200\r\n3\r\n4\r\n5\r\n"
           "\"1:\\DOCS\\SPLIT.BIN\"\r\n700\r\n7\r\n9\r\n";
}

namespace {

// Inside Perl single quotes just the quote and the backslash are special, so escaping these two
// keeps $, @ and line breaks literal: it's becomes 'it\'s'.
std::string perl_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

void place_stand_in(const std::string& app_dir, const StandIn& behaviour) {
    std::ostringstream s;
    // Descriptor 3 is looked up first, because opening record.txt could itself take that number.
    // STDIN is read to its end, so the script records nothing until its input is closed.
    s << "#!/usr/bin/perl\n"
         "use strict; use warnings;\n"
         "my $fd3 = readlink(\"/proc/$$/fd/3\");\n"
         "(my $dir = $0) =~ s{/[^/]*$}{};\n"
         "my $stdin = do { local $/; my $t = <STDIN>; defined $t ? $t : '' };\n"
         "open(my $rec, '>', \"$dir/record.txt\") or die \"record: $!\\n\";\n"
         "print $rec \"program=$0\\n\";\n"
         "print $rec \"arg=$_\\n\" for @ARGV;\n"
         "print $rec \"env=$_=$ENV{$_}\\n\" for sort keys %ENV;\n"
         "print $rec 'group=', (getpgrp() == $$ ? 'own' : 'shared'), \"\\n\";\n"
         "print $rec 'stdin=', ($stdin eq '' ? 'empty' : 'data'), \"\\n\";\n"
         "print $rec 'probe=', (-e \"/proc/$$/fd/"
      << kProbeFd
      << "\" ? 'open' : 'closed'), \"\\n\";\n"
         "print $rec 'fd3=', (defined $fd3 ? $fd3 : ''), \"\\n\";\n"
         "close $rec;\n"
         "$| = 1; select(STDERR); $| = 1; select(STDOUT);\n"
         "print STDOUT "
      << perl_quoted(behaviour.stdout_text)
      << ";\n"
         "print STDERR "
      << perl_quoted(behaviour.stderr_text) << ";\n";
    // The first X: in the template becomes the first two characters of the first argument, and the
    // map goes to the path in the third, so a run needs at least three arguments.
    if (behaviour.write_map)
        s << "open(my $in, '<', \"$dir/map_template\") or die \"template: $!\\n\";\n"
             "binmode $in; my $text = do { local $/; <$in> }; close $in;\n"
             "$text =~ s/X:/substr($ARGV[0], 0, 2)/e;\n"
             "open(my $map, '>', $ARGV[2]) or die \"cannot write $ARGV[2]: $!\\n\";\n"
             "binmode $map; print $map $text; close $map;\n";
    // The record and the map are closed by now, so a test can read both while the script waits.
    // After 2000 naps of 0.01 s it goes on without the file.
    if (behaviour.wait_for_go)
        s << "for (1 .. 2000) { last if -e \"$dir/go\"; select(undef, undef, undef, 0.01); }\n";
    s << "exit " << behaviour.exit_code << ";\n";

    write_file(app_dir + "/map_template", known_map("X:"));
    const std::string path = app_dir + "/mirelt7";
    write_file(path, s.str());
    ::chmod(path.c_str(), 0755);
}

Record read_record(const std::string& app_dir) {
    std::istringstream lines(read_file(app_dir + "/record.txt"));
    Record record;
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=' only: env=HOME=/root gives the key env and the value HOME=/root.
        const auto eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "program") record.program = value;
        if (key == "arg") record.args.push_back(value);
        if (key == "env") record.env.push_back(value);
        if (key == "group") record.own_group = value == "own";
        if (key == "stdin") record.stdin_empty = value == "empty";
        if (key == "probe") record.saw_inherited_fd = value == "open";
        if (key == "fd3") record.fd3 = value;
    }
    return record;
}

}  // namespace mirelt::test
