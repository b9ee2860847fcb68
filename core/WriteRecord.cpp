/*
 * Holds two process-wide values for whoever writes files: the installed recorder and the name of
 * the current action. The recorder is an atomic pointer; the action's text is read and changed
 * under actionMutex, because a QString can't be swapped atomically.
 */
#include "core/WriteRecord.h"

#include <QMutex>

#include <atomic>

namespace {
std::atomic<FileWriteRecorder *> installed { nullptr };
QMutex actionMutex;
QString currentAction;
}

void setFileWriteRecorder(FileWriteRecorder *recorder)
{
    installed.store(recorder);
}

FileWriteRecorder *fileWriteRecorder()
{
    return installed.load();
}

WriteAction::WriteAction(const QString &action)
{
    const QMutexLocker lock(&actionMutex);
    m_outer = currentAction;
    currentAction = action;
}

WriteAction::~WriteAction()
{
    const QMutexLocker lock(&actionMutex);
    // Puts back what the constructor saved, so nested actions must end in reverse order.
    currentAction = m_outer;
}

QString WriteAction::current()
{
    const QMutexLocker lock(&actionMutex);
    return currentAction.isEmpty() ? QStringLiteral("write") : currentAction;
}

QString LoginName()
{
    for (const char *var : { "USER", "LOGNAME", "USERNAME" }) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("?");
}
