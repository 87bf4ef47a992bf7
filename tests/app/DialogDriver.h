#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

// Answers the modal dialogs a command opens, one scripted step per dialog, in order. Each step
// names the kind of dialog it expects; a different dialog is rejected and counted as a mismatch,
// so a question that should not have been asked fails the test. Only the newest driver acts.
class DialogDriver : public QObject {
  public:
    DialogDriver()
    {
        newest() = this;
        connect(&timer_, &QTimer::timeout, this, &DialogDriver::poll);
        timer_.start(10);
    }

    DialogDriver& answer(QMessageBox::StandardButton button)
    {
        return add([button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            box->button(button)->click();
            return true;
        });
    }
    // The same, keeping the box's text and informative text (one line after the other) in `text`.
    DialogDriver& answer(QMessageBox::StandardButton button, QString* text)
    {
        return add([button, text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            *text = box->text() + QLatin1Char('\n') + box->informativeText();
            box->button(button)->click();
            return true;
        });
    }
    // A key pressed on a message box, as a user dismissing it with Escape would.
    DialogDriver& pressOnMessageBox(Qt::Key key)
    {
        return add([key](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            QTest::keyClick(box, key);
            return true;
        });
    }
    DialogDriver& chooseFile(const QString& path)
    {
        return add([path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog)
                return false;
            dialog->selectFile(path);
            // selectFile moves to the file's folder while the folder view is still loading, and
            // the loading may then take the name back out of the field: type the whole path.
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                field->setText(path);
            static_cast<QDialog*>(dialog)->accept();
            return true;
        });
    }
    // Any dialog of the given type: OK (accept) or Cancel (reject).
    template <class Dialog = QDialog> DialogDriver& accept() { return finish<Dialog>(true); }
    template <class Dialog = QDialog> DialogDriver& cancel() { return finish<Dialog>(false); }

    ~DialogDriver() override
    {
        if (newest() == this)
            newest() = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    bool finished() const { return steps_.empty(); }
    int mismatches() const { return mismatches_; }
    int dialogsSeen() const { return seen_; }

  private:
    using Step = std::function<bool(QWidget*)>;

    DialogDriver& add(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }
    template <class Dialog> DialogDriver& finish(bool ok)
    {
        return add([ok](QWidget* w) {
            auto* dialog = qobject_cast<Dialog*>(w);
            if (!dialog)
                return false;
            ok ? static_cast<QDialog*>(dialog)->accept() : static_cast<QDialog*>(dialog)->reject();
            return true;
        });
    }

    static DialogDriver*& newest()
    {
        static DialogDriver* driver = nullptr;
        return driver;
    }

    void poll()
    {
        if (newest() != this)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_)
            return;
        if (retryAfter_.isValid() && !retryAfter_.hasExpired(250))
            return;
        handled_ = modal;
        ++seen_;
        if (steps_.empty() || !steps_.front()(modal)) {
            ++mismatches_;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        // A file dialog may refuse the accept while its view of the folder is still being filled
        // (on a busy machine); it then stays open, and the same step is tried again.
        if (QApplication::activeModalWidget() == modal && modal->isVisible()) {
            handled_ = nullptr;
            --seen_;
            retryAfter_.start();
            return;
        }
        steps_.pop_front();
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> handled_;
    QElapsedTimer retryAfter_;
    int mismatches_ = 0;
    int seen_ = 0;
};
