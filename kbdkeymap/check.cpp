// kbdkeymap check: every problem the driver's loader passes over, in the
// form compilers use, so that editors and CI jump to it.

#include "brightnesscheck.h"
#include "commands.h"
#include "inputfile.h"
#include "keymap.h"
#include "keymapmessages.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// One finding of the loader, kept until the whole text is read, because reportProblems prints them
// sorted by place rather than as they arrive.
struct Diagnostic
{
    bool error;
    qint64 line;
    // Counted from 0 here; reportProblems adds 1 when it prints.
    qint64 column;
    QByteArray message;
};

class CollectedDiagnostics : public KeyMapMessages
{
public:
    explicit CollectedDiagnostics(bool checkFiles) : checkFiles(checkFiles) {}

    // In the terminal's encoding: a name of the key map may have any letter.
    virtual void report(Severity severity, const KeyMapPlace &at, const QString &message)
    {
        add(severity == Error, at.line, at.column, message.toLocal8Bit());
    }

    // Does nothing unless checkFiles is set, so a key map can be checked on a machine without the
    // panel's LED files.
    virtual void checkBrightnessFile(const QString &path, const KeyMapPlace &at)
    {
        if (!checkFiles)
            return;
        // The file system's bytes, as the driver opens it.
        const QByteArray file = QFile::encodeName(path);
        // The kind is asked first because an open can succeed on a device, which would then pass
        // as a brightness file.
        const QByteArray kindProblem = brightnessFileKindProblem(file);
        if (!kindProblem.isEmpty())
            add(true, at.line, at.column, kindProblem);
        else if (!opensForWriting(file))
            add(true, at.line, at.column,
                "brightness file " + file + " cannot be written: " + QByteArray(strerror(errno)));
    }

    // In the order of their positions in the file; those at one position
    // in the order reported.
    QList<Diagnostic> found;

private:
    void add(bool error, qint64 line, qint64 column, const QByteArray &message)
    {
        Diagnostic d;
        d.error = error;
        d.line = line;
        d.column = column;
        d.message = message;
        // Searches back from the end for the insertion point. With 2:4, 5:0 and 5:8 stored, a new
        // 5:0 steps over 5:8 only and lands at index 2, behind the earlier 5:0; the strict
        // comparisons keep equal places in order of arrival.
        int at = found.size();
        while (at > 0 && (found.at(at - 1).line > line
                          || (found.at(at - 1).line == line && found.at(at - 1).column > column)))
            --at;
        found.insert(at, d);
    }

    bool checkFiles;
};

} // namespace

// Prints every finding, but returns true only if one is an error or, with werror, if there is any
// finding at all. The loaded map itself is dropped.
bool reportProblems(const char *file, const QByteArray &text, bool checkFiles, bool werror)
{
    KeyMap map;
    CollectedDiagnostics diagnostics(checkFiles);
    readKeyMapText(text, map, diagnostics);

    bool problems = false;
    for (int d = 0; d < diagnostics.found.size(); ++d) {
        const Diagnostic &diagnostic = diagnostics.found.at(d);
        // Columns counted from 1, as compilers and editors count them.
        printf("%s:%lld:%lld: %s: %s\n", file, (long long)diagnostic.line,
               (long long)diagnostic.column + 1, diagnostic.error ? "error" : "warning",
               diagnostic.message.constData());
        if (diagnostic.error || werror)
            problems = true;
    }
    // Output to a pipe or file is buffered, so this sends one file's lines out before the next
    // file is read.
    fflush(stdout);
    return problems;
}

bool readCheckOptions(int argc, char **argv, bool &werror, bool &checkFiles)
{
    // Starting at 256 keeps these values clear of '?', which getopt_long returns for an unknown
    // option.
    enum { werrorOption = 256, filesOption };
    static const struct option options[] = {
        { "werror", no_argument, 0, werrorOption },
        { "files", no_argument, 0, filesOption },
        { 0, 0, 0, 0 }
    };
    werror = false;
    checkFiles = false;
    int option;
    // The "+" stops at the first argument that is no option and leaves optind there for
    // checkCommand; a --werror after a file name is taken as another file.
    while ((option = getopt_long(argc, argv, "+", options, 0)) != -1) {
        if (option == werrorOption)
            werror = true;
        else if (option == filesOption)
            checkFiles = true;
        else
            return false;
    }
    return true;
}

int checkCommand(int argc, char **argv)
{
    bool werror, checkFiles;
    if (!readCheckOptions(argc, argv, werror, checkFiles))
        return usage();
    if (optind >= argc)
        return usage();
    int standardInputs = 0;
    for (int i = optind; i < argc; ++i)
        standardInputs += namesStandardInput(argv[i]);
    // Tested before any file is read, so a refused command has printed no findings.
    if (standardInputs > 1) {
        fprintf(stderr, "kbdkeymap: standard input can be read only once\n");
        return exitTrouble;
    }

    bool errors = false;
    bool unreadable = false;
    for (int i = optind; i < argc; ++i) {
        const char *file = inputFileName(argv[i]);
        QByteArray text;
        if (!readInputFile(argv[i], text)) {
            unreadable = true;
            continue;
        }
        // The call stands left of ||, since otherwise the first file with problems would keep
        // later ones from being checked.
        errors = reportProblems(file, text, checkFiles, werror) || errors;
    }
    // An unreadable file outranks problems found in the others.
    if (unreadable)
        return exitTrouble;
    return errors ? exitProblems : exitOk;
}
