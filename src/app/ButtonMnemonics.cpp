/*
 * Gives a message box's Yes, No, Save, Discard and Cancel buttons texts with an ampersand
 * mnemonic.
 */
#include "app/ButtonMnemonics.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <utility>

namespace quill {

void giveButtonsMnemonics(QMessageBox& box)
{
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Yes, "&Yes"},         {QMessageBox::No, "&No"},         {QMessageBox::Save, "&Save"},
        {QMessageBox::Discard, "&Discard"}, {QMessageBox::Cancel, "&Cancel"},
    };
    // box.button gives null for a button the box lacks, and that button is skipped.
    for (const auto& [which, text] : texts)
        if (QAbstractButton* button = box.button(which))
            button->setText(QString::fromLatin1(text));
}

} // namespace quill
