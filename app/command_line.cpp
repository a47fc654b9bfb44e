/*
 * Parses the window program's arguments with QCommandLineParser into a CommandLine. It either sets
 * an exit code after printing help, the version or a usage mistake, or returns the addresses, with
 * any --site or --version-page override applied, and the book to read. Printing goes through a
 * core application made only on demand by `printing`.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <utility>

#include "app/qt_text.h"

namespace lorevane::app {
namespace {

constexpr int usage_mistake = 2;

// Each address option's help ends with the built-in address it replaces, e.g. "<description>
// <built_in>.".
QCommandLineOption address_option(const settings::AddressOption& option,
                                  const std::string& built_in) {
    return QCommandLineOption(QStringList{from_utf8(option.name)},
                              from_utf8(option.description) + ' ' + from_utf8(built_in) + '.',
                              from_utf8(settings::address_value_name));
}

// Converts to the local 8-bit encoding for the console and flushes at once, since the process may
// exit right after.
void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

CommandLine read_command_line(int argc, char** argv, settings::SiteAddresses addresses,
                              const std::string& version) {
    // The parser reads the arguments without an application object. Help, the version and a
    // mistake are printed through a core application of their own (the help text asks it for
    // the program's name), made only then and gone before the window program's own is made; a
    // start needs none.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    // QCoreApplication keeps a reference to its argc, so it gets this local copy that outlives it
    // within the function.
    int core_argc = argc;
    std::optional<QCoreApplication> core;
    // Builds the core application at most once, only when something is about to be printed.
    const auto printing = [&core, &core_argc, argv] {
        if (!core) core.emplace(core_argc, argv);
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Browses, searches and downloads the novels of one novel site."));
    // Qt's own help option would add --help-all, for options of Qt's that this parser,
    // running before the window system's application object, does not know.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version_option(
        QStringList{QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Show the program's version."));
    parser.addOption(help);
    parser.addOption(version_option);
    const QCommandLineOption site = address_option(settings::site_option, addresses.site_base_url);
    const QCommandLineOption version_page =
        address_option(settings::version_page_option, addresses.update_page_url);
    parser.addOption(site);
    parser.addOption(version_page);
    const QCommandLineOption read_option(
        QStringList{QStringLiteral("read")},
        QStringLiteral("Open the downloaded novel ID in the reader."), QStringLiteral("ID"));
    parser.addOption(read_option);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A downloaded novel to open in the reader."),
                                 QStringLiteral("[FILE]"));

    // Prints the mistake and the full usage on standard error and yields exit code 2 with empty
    // addresses and request.
    const auto mistake = [&parser, &printing](const QString& what) {
        printing();
        print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + what +
                          QStringLiteral("\n\n") + parser.helpText());
        return CommandLine{usage_mistake, {}, {}};
    };
    // Unknown options or a missing option value fail here, before any other check.
    if (!parser.parse(arguments)) return mistake(parser.errorText());
    if (parser.isSet(help)) {
        printing();
        print(stdout, parser.helpText());
        return {0, {}, {}};
    }
    if (parser.isSet(version_option)) {
        printing();
        print(stdout, QCoreApplication::applicationName() + ' ' + from_utf8(version) + '\n');
        return {0, {}, {}};
    }
    const QStringList positional = parser.positionalArguments();
    // Rejects a second FILE, or a FILE given together with --read; the message quotes the last
    // positional argument.
    if (positional.size() > 1 || (positional.size() == 1 && parser.isSet(read_option))) {
        return mistake(QStringLiteral("unexpected argument '%1'.").arg(positional.constLast()));
    }
    ReadRequest reading;
    // The file stays in the local 8-bit encoding it came in, matching ReadRequest::file.
    if (!positional.isEmpty()) reading.file = positional.constFirst().toLocal8Bit().toStdString();
    if (parser.isSet(read_option)) {
        // An id of only spaces trims to empty and counts as a mistake.
        reading.id = parser.value(read_option).trimmed().toStdString();
        if (reading.id.empty()) return mistake(QStringLiteral("--read wants a novel's id."));
    }

    // Leaves `address` as it is when the option is absent; otherwise `read` turns the text into an
    // address, with an empty result meaning the value is not acceptable, in which case the mistake
    // is printed and false returned.
    const auto replace = [&parser, &mistake](const QCommandLineOption& option,
                                             const settings::AddressOption& meaning, auto read,
                                             std::string& address) -> bool {
        if (!parser.isSet(option)) return true;
        const QString value = parser.value(option);
        std::string read_address = read(value.toStdString());
        if (read_address.empty()) {
            // Only the printing of mistake matters here; its returned CommandLine is dropped and
            // the caller returns code 2 itself.
            mistake(QStringLiteral("--%1 wants %2, not '%3'.")
                        .arg(from_utf8(meaning.name), from_utf8(meaning.wanted), value));
            return false;
        }
        address = std::move(read_address);
        return true;
    };
    // Short-circuits, so after a bad --site the --version-page value is not checked and only one
    // mistake is printed.
    if (!replace(site, settings::site_option, settings::site_address_from_option,
                 addresses.site_base_url) ||
        !replace(version_page, settings::version_page_option, settings::page_address_from_option,
                 addresses.update_page_url)) {
        return {usage_mistake, {}, {}};
    }
    // No exit code means the program goes on to start with these addresses and reading request.
    return {std::nullopt, std::move(addresses), std::move(reading)};
}

}  // namespace lorevane::app
