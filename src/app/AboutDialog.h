#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quill {

class LinkLabel;

// The about box: product name, version, the maker's rights notice, web page and support address.
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    AboutDialog(const QString& versionString, QWidget* parent = nullptr);

    void label7Click();
    void label9Click();

  private:
    QString versionString_;
    QLabel* label4 = nullptr;
    LinkLabel* label7 = nullptr;
    LinkLabel* label9 = nullptr;
    QPushButton* buttonOk = nullptr;
};

} // namespace quill
