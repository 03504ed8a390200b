#include "commandLine.h"

#include "varnholtVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cli {

namespace {

void print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

// Plain decimal only: QString's number parsing would take surrounding white space.
bool plain(const QString& text) {
    return !text.isEmpty() && text.trimmed() == text;
}

QString rangeText(double min, double max) {
    return QStringLiteral("from %1 to %2").arg(min).arg(max);
}

QString rangeText(long long min, long long max) {
    // A bound this high is no limit a reader needs to see.
    if (max >= std::numeric_limits<int>::max())
        return QStringLiteral("%1 or more").arg(min);
    return QStringLiteral("from %1 to %2").arg(min).arg(max);
}

} // namespace

CommandLine::CommandLine(const QString& program, const QString& description,
                         const QStringList& synopsis)
    : program_(program), synopsis_(synopsis), description_(description),
      parser_(std::make_unique<QCommandLineParser>()),
      helpOption_(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                  QStringLiteral("Shows this help and ends.")),
      versionOption_(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                     QStringLiteral("Shows the version and ends.")) {
    QCoreApplication::setApplicationName(program);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(varnholtVersion));
    parser_->setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    add(helpOption_);
    add(versionOption_);
}

CommandLine::~CommandLine() = default;

void CommandLine::add(const QCommandLineOption& option) {
    parser_->addOption(option);
    options_ << option;
}

bool CommandLine::parse(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser_->parse(arguments))
        throw UsageError(parser_->errorText());
    if (parser_->isSet(helpOption_)) {
        print(stdout, helpText());
        return false;
    }
    if (parser_->isSet(versionOption_)) {
        print(stdout, versionText());
        return false;
    }
    return true;
}

bool CommandLine::printsHelpOrVersion(int argc, const char* const* argv) const {
    for (int i = 1; i < argc; ++i) {
        QString name = QString::fromLocal8Bit(argv[i]);
        if (!name.startsWith(QLatin1Char('-')))
            continue;
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        if (helpOption_.names().contains(name)) {
            print(stdout, helpText());
            return true;
        }
        if (versionOption_.names().contains(name)) {
            print(stdout, versionText());
            return true;
        }
    }
    return false;
}

bool CommandLine::isSet(const QString& name) const {
    return parser_->isSet(name);
}

QStringList CommandLine::positional() const {
    return parser_->positionalArguments();
}

QString CommandLine::text(const QString& name) const {
    // An option given twice would silently take the last value; refuse it instead.
    const QStringList values = parser_->values(name);
    if (values.size() > 1)
        throw UsageError(QStringLiteral("--%1 is given more than once").arg(name));
    return values.isEmpty() ? QString() : values.front();
}

QStringList CommandLine::texts(const QString& name) const {
    return parser_->values(name);
}

long long CommandLine::integer(const QString& name, long long min, long long max) const {
    return integerFrom(text(name), QStringLiteral("--") + name, min, max);
}

double CommandLine::number(const QString& name, double min, double max) const {
    return numberFrom(text(name), QStringLiteral("--") + name, min, max);
}

long long CommandLine::integerFrom(const QString& text, const QString& what, long long min,
                                   long long max) {
    bool ok = false;
    const long long value = plain(text) ? text.toLongLong(&ok, 10) : 0;
    if (!ok)
        throw UsageError(QStringLiteral("%1 takes a whole number, not \"%2\"").arg(what, text));
    if (value < min || value > max)
        throw UsageError(QStringLiteral("%1 must be %2, not %3")
                             .arg(what, rangeText(min, max))
                             .arg(value));
    return value;
}

double CommandLine::numberFrom(const QString& text, const QString& what, double min, double max) {
    bool ok = false;
    const double value = plain(text) ? text.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        throw UsageError(QStringLiteral("%1 takes a number, not \"%2\"").arg(what, text));
    if (value < min || value > max)
        throw UsageError(QStringLiteral("%1 must be %2, not %3").arg(what, rangeText(min, max), text));
    return value;
}

int CommandLine::refuse(const UsageError& error) const {
    print(stderr, program_ + QStringLiteral(": ") + QString::fromStdString(error.what()) +
                      QLatin1Char('\n') + usageText() +
                      QStringLiteral("Run '%1 --help' for all options.\n").arg(program_));
    return usageExitStatus;
}

QString CommandLine::usageText() const {
    QString text;
    for (int i = 0; i < synopsis_.size(); ++i)
        text += (i == 0 ? QStringLiteral("Usage: ") : QStringLiteral("       ")) + synopsis_[i] + QLatin1Char('\n');
    return text;
}

QString CommandLine::versionText() const {
    return program_ + QLatin1Char(' ') + QString::fromLatin1(varnholtVersion) + QLatin1Char('\n');
}

QString CommandLine::helpText() const {
    // Written here rather than by QCommandLineParser, whose text needs a QCoreApplication
    // and opens with one generated usage line; ours names each form.
    QStringList heads;
    int width = 0;
    for (const QCommandLineOption& option : options_) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString head = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            head += QStringLiteral(" <%1>").arg(option.valueName());
        heads << head;
        width = std::max(width, int(head.size()));
    }
    QString text = usageText() + QLatin1Char('\n') + description_ + QStringLiteral("\n\nOptions:\n");
    for (int i = 0; i < options_.size(); ++i) {
        const QStringList lines = options_[i].description().split(QLatin1Char('\n'));
        for (int k = 0; k < lines.size(); ++k)
            text += QStringLiteral("  ") + (k == 0 ? heads[i] : QString()).leftJustified(width + 2) +
                    lines[k] + QLatin1Char('\n');
    }
    return text;
}

} // namespace cli
