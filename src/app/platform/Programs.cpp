/*
 * Starts a program detached through QProcess and finds this executable's own path, passing paths
 * between their native bytes and QString with QFile's decodeName and encodeName.
 */
#include "app/platform/Programs.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace varomel::app::Programs {

namespace {

QString shown(const Path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

}  // namespace

bool startDetached(const Path& program, const std::vector<Path>& arguments, std::string& error) {
    QProcess process;
    process.setProgram(shown(program));
    QStringList list;
    for (const auto& argument : arguments) list.append(shown(argument));
    process.setArguments(list);
    // The reason is read from the same QProcess whose start failed; on success `error` is left as
    // it was.
    if (process.startDetached()) return true;
    error = process.errorString().toStdString();
    return false;
}

Path runningExecutable() { return Path(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()); }

}  // namespace varomel::app::Programs
