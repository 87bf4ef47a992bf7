#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace quill {

class LinkLabel;

// Shown when the program closes: an invitation to mail suggestions, and "Don't show this
// message." to stop it.
class SuggestionsDialog : public QDialog {
    Q_OBJECT

  public:
    SuggestionsDialog(const QString& versionString, QWidget* parent = nullptr);

    bool dontShowAgain() const;
    void setDontShowAgain(bool value);

    void label2Click();

  private:
    QString versionString_;
    LinkLabel* label2 = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QPushButton* buttonOk = nullptr;
};

} // namespace quill
