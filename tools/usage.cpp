/*
 * Prints the tool's help and its one-line error messages, and turns each kind of error into an
 * exit code. The help goes to standard output and errors go to standard error, so redirected
 * output holds no error text. A caller can return the result of usageError or failure directly as
 * its own status. A UsageErrorPlace object sets a shared prefix for as long as it lives;
 * usageError puts it before its message, while failure ignores it.
 */
#include <iostream>
#include <string>

#include "commands.h"

namespace zel::tool {
namespace {

// The man page and the bash completion are checked against this text.
constexpr const char kUsage[] =
    "usage:\n"
    "  zelmp4 info FILE... [--json | --jsonl]\n"
    "      show the tracks, tags, covers, chapters and every item of each FILE;\n"
    "      --json prints a JSON list of one entry a FILE (one FILE too), each\n"
    "      with its \"file\", --jsonl the same entries one a line (also for\n"
    "      covers, chapters and keys)\n"
    "  zelmp4 tag FILE... [KEY=VALUE]... [--remove KEY]... [--remove-all] [--remove-covers]\n"
    "             [--cover IMAGE] [--add-cover IMAGE]... [--chapter START=TITLE]... [--dry-run]\n"
    "             [--tags-from SRC] [--chapters-from SRC] [--from-list LIST]\n"
    "      remove items, then write tags, covers and a new chapter list into each\n"
    "      FILE, all in one save; a KEY is a key, an alias or an item code (zelmp4\n"
    "      keys lists them), or ----:MEAN:NAME for a freeform item (given twice,\n"
    "      two values); --tags-from copies every item of SRC (covers included),\n"
    "      --chapters-from its chapters, before the tags given here;\n"
    "      --remove takes a KEY, a four-character item code (soar, ©lyr) or\n"
    "      a freeform item MEAN:NAME (com.apple.iTunes:iTunNORM); --remove-all\n"
    "      removes every item: tags, covers, sort names, freeform items (the\n"
    "      chapters stay: zelmp4 chapters FILE --remove removes them);\n"
    "      --cover sets the first cover (cover=IMAGE is the same), --add-cover\n"
    "      adds each further one after the file's covers; an IMAGE is a JPEG,\n"
    "      PNG, BMP, GIF or WebP file; an operand with '=' and no '/' before it\n"
    "      is KEY=VALUE, any other a FILE; after -- every operand is a FILE (an\n"
    "      operand before -- that is KEY=VALUE and names a file is refused: put\n"
    "      the files after -- or write ./NAME);\n"
    "      START is h:m:s, h:m:s.f (f a decimal fraction: 0:01:30.5) or h:m:s:mmm;\n"
    "      --from-list tags the files of LIST ('-': standard input, at most 64 MiB)\n"
    "      instead, each with its values: a CSV with a file column and a column a\n"
    "      KEY, or a JSON list of objects with file and KEYs (what info --json\n"
    "      prints too); an empty cell leaves a KEY alone, null or a remove column\n"
    "      removes it\n"
    "  zelmp4 keys [--json | --jsonl]\n"
    "      list the accepted KEYs, their item codes, the form of their values and\n"
    "      their aliases\n"
    "  zelmp4 covers FILE... [--extract DIR] [--force] [--json | --jsonl]\n"
    "      list the covers of each FILE, or write each to DIR as cover-N.jpg, .png,\n"
    "      ... (NAME-cover-N.jpg for several files); DIR '-' writes a file's one\n"
    "      cover to standard output; --force replaces files (or links) there\n"
    "  zelmp4 chapters FILE... [--json | --jsonl] [--export LIST] [--import LIST] [--every DURATION]\n"
    "                  [--remove] [--force] [--dry-run]\n"
    "      list the chapters of each FILE; export them (one FILE) as lines\n"
    "      'HH:MM:SS.mmm Title' (--force overwrites LIST); replace them by those\n"
    "      of LIST (such lines, an ffmpeg ;FFMETADATA1 file, a cue sheet, or\n"
    "      CHAPTER01=00:00:00.000 and CHAPTER01NAME=Title lines); replace them\n"
    "      by 'Chapter 1', 'Chapter 2', ... every DURATION (seconds: 300 or 2.5;\n"
    "      90s, 1.5m, 1h, 1500ms; or h:m:s); or remove them. LIST '-' is\n"
    "      standard output or input\n"
    "  zelmp4 help\n"
    "  zelmp4 --help\n"
    "      print this text (also -h, or --help after any command)\n"
    "  zelmp4 --version\n"
    "      print the version and exit\n"
    "options for every command:\n"
    "  -h, --help      print this text\n"
    "  -q, --quiet     print only errors\n"
    "  -v, --verbose   also print what is about to be done\n"
    "  -n, --dry-run   tag, chapters: say for each FILE what would change and\n"
    "                  where the save would put it, and write nothing\n"
    "  -j [N]          tag, chapters --import, --every, --remove: edit N files at\n"
    "                  once (-j alone: one for each processor, at most 8), each\n"
    "                  reported in the order given; N is above 0; refused where\n"
    "                  no file is edited\n"
    "  --              end of options: every later argument is a FILE\n"
    "  an option's value may also follow it after '=': --cover=front.jpg\n"
    "files: an IMAGE, a LIST or lyrics=@FILE is a regular file (an IMAGE at most\n"
    "256 MiB, the others 4 MiB) or '-', standard input, read once; a file\n"
    "written (a LIST, the covers in DIR) is never put over a name already there,\n"
    "nor through a link, unless --force, which replaces the name\n"
    "exit status: 0 done, 1 a FILE could not be read or written, or holds no\n"
    "covers to extract or chapters to export or copy, 2 a wrong command line, a\n"
    "value of the wrong form, or an IMAGE, @FILE, LIST or SRC that is missing,\n"
    "unreadable, not a regular file or too large (nothing is written then)\n";

// Where the command line or value being checked came from; empty means no prefix. Constructing a
// UsageErrorPlace writes it, destroying one restores it, and usageError reads it. Nothing here
// locks it, so it must not change on one thread while another thread uses it.
std::string gUsageErrorPlace;

}  // namespace

// Saves the current place in outer_ before the body overwrites it, so the member initialiser has
// to run first. Places nest by replacement, not by joining: inside "list.csv", a place "row 3"
// makes messages start with "row 3: " alone.
UsageErrorPlace::UsageErrorPlace(const std::string& place) : outer_(gUsageErrorPlace) {
    gUsageErrorPlace = place;
}

// Puts back the place that was set at construction, also when the scope is left by an early return
// or an exception. Objects must end in the reverse order of their creation, as locals do;
// otherwise an older place would overwrite a newer one.
UsageErrorPlace::~UsageErrorPlace() {
    gUsageErrorPlace = outer_;
}

void printUsage() {
    std::cout << kUsage;
}

// Reports a mistake in what the user typed or supplied and returns the status for it; it does not
// exit, so the caller has to pass the status on. The message should come without a final full stop
// or line break, because the pointer to the help is joined to it.
int usageError(const std::string& message) {
    // One line: the whole text would push the message itself off the screen.
    // After "did you mean X?" a new sentence, not a second mark.
    const bool asks = !message.empty() && message.back() == '?';
    // With the place "row 3", "expected yes or no" prints as "zelmp4: row 3: expected yes or no;
    // see zelmp4 --help", and a message ending in "did you mean artist?" goes on with " See zelmp4
    // --help". The brackets around each choice are needed, since << binds tighter than ?:.
    std::cerr << "zelmp4: " << (gUsageErrorPlace.empty() ? "" : gUsageErrorPlace + ": ") << message
              << (asks ? " See" : "; see") << " zelmp4 --help\n";
    return kExitUsage;
}

// For errors where the command line itself was fine, so neither the place nor the pointer to the
// help is added. The message is printed as given, and the line break is supplied here.
int failure(const std::string& message) {
    std::cerr << "zelmp4: " << message << '\n';
    return kExitFailure;
}

}  // namespace zel::tool
