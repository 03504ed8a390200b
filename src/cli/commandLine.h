#pragma once
// cli::CommandLine: the command line of a companion program (varnholt-convert, the simulators).
// Options are declared on a QCommandLineParser; --help and --version come with it. Every value
// is read through one of the checked getters, which refuse a value of the wrong type or out of
// range with a UsageError; the program turns that into one line on stderr and exit status 2
// (refuse()). The program `varnholt` takes only --help and --version (printsHelpOrVersion()) and
// hands every other argument to Qt.
//
// Used from main() before any thread starts; no QCoreApplication is needed.
#include <QCommandLineOption>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

class QCommandLineParser;

namespace cli {

// Exit status of a refused command line.
constexpr int usageExitStatus = 2;

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class CommandLine {
public:
    // `synopsis`: the usage lines without "Usage:", e.g. "varnholt-convert param PATH".
    CommandLine(const QString& program, const QString& description, const QStringList& synopsis);
    ~CommandLine();

    // Declares an option (before parse()).
    void add(const QCommandLineOption& option);

    // Parses the arguments. False when --help or --version was given and its text printed
    // (the program then ends with status 0). Throws UsageError for an unknown option or a
    // missing value.
    bool parse(int argc, char** argv);

    // For a program whose other arguments go on to Qt: when one of the arguments names --help
    // or --version (-h, -v; one dash or two, as parse() takes them), prints its text as parse()
    // does and returns true. Refuses nothing; the first such argument wins.
    bool printsHelpOrVersion(int argc, const char* const* argv) const;

    bool isSet(const QString& name) const;
    QStringList positional() const;

    // The option's value (its default when not given). Throws UsageError when the text is not
    // of the type or lies outside [min, max]. Numbers are plain decimal, no white space.
    QString text(const QString& name) const;
    // Every value of an option that may be given more than once, in the order given.
    QStringList texts(const QString& name) const;
    long long integer(const QString& name, long long min, long long max) const;
    double number(const QString& name, double min, double max) const;

    // Checks on a text taken from elsewhere (part of a value, a positional argument); `what`
    // names it in the message.
    static long long integerFrom(const QString& text, const QString& what, long long min, long long max);
    static double numberFrom(const QString& text, const QString& what, double min, double max);

    // Prints "<program>: <cause>" and the usage lines to stderr; returns the exit status 2.
    int refuse(const UsageError& error) const;

    QString helpText() const;
    QString usageText() const;
    // "<program> <version>", the line --version prints.
    QString versionText() const;

private:
    QString program_;
    QStringList synopsis_;
    QString description_;
    // Held apart: its header brings Qt's keywords (`signals`), which clash with plain code.
    std::unique_ptr<QCommandLineParser> parser_;
    QList<QCommandLineOption> options_; // in the order of the help text
    QCommandLineOption helpOption_;
    QCommandLineOption versionOption_;
};

} // namespace cli
