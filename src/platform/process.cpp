/*
 * Splits the command into words, adds the argument as one last word even if it holds blanks, and
 * starts the result detached.
 */
#include "platform/process.h"

#include <QFile>
#include <QProcess>

int Process_Start(std::string_view command, const std::string &argument)
{
    QStringList words = QProcess::splitCommand(QFile::decodeName(std::string(command).c_str()));
    // takeFirst below needs a list that isn't empty.
    if (words.isEmpty())
        return -1;

    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words << QFile::decodeName(argument.c_str()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached() ? 0 : -1;
}
