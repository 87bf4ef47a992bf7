#pragma once

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

// Answers the modal dialog of that object name from the message loop: `answer` runs once the
// dialog is up (and must close it). Answers can be queued one inside another for a dialog that
// opens a dialog. The poll stops when it has answered; delete it to stop it before.
inline QPointer<QTimer> answerModal(const QString& name, std::function<void(QDialog&)> answer)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, name, answer = std::move(answer)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        const auto run = answer; // the poll and its copy may go while the answer runs
        run(*dialog);
    });
    poll->start();
    return poll;
}

template <class Control> Control* childOf(QWidget& parent, const char* name)
{
    auto* found = parent.findChild<Control*>(QLatin1String(name));
    if (!found)
        qFatal("No control %s", name);
    return found;
}
