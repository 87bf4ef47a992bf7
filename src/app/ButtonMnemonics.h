#pragma once

class QMessageBox;

namespace quill {

// Gives the box's standard buttons (Yes, No, Save, Discard, Cancel) a mnemonic each, which the
// toolkit's own texts lack for some of them.
void giveButtonsMnemonics(QMessageBox& box);

} // namespace quill
