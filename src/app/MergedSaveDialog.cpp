/*
 * Stores the merged save's "Leave hidden layers out" choice in the program store as the text "1"
 * or "0", and asks for it on the picture save dialog. askMergedSave adds a check box through the
 * PictureIO's extension hook and lets the box write into a local flag. It clears the hook once the
 * dialog has closed, so later dialogs of the same PictureIO get no box.
 */
#include "app/MergedSaveDialog.h"

#include "app/PictureIO.h"
#include "app/Settings.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QSettings>

namespace quill {

namespace {

const QString leaveHiddenOutKey = QStringLiteral("Options/MergedLeaveHiddenOut");

} // namespace

bool leavesHiddenLayersOut()
{
    return programStore().value(leaveHiddenOutKey).toString() == QLatin1String("1");
}

void rememberLeavingHiddenLayersOut(bool leaveOut)
{
    programStore().setValue(leaveHiddenOutKey, leaveOut ? QStringLiteral("1") : QStringLiteral("0"));
}

MergedSaveChoice askMergedSave(PictureIO& io)
{
    bool leaveOut = leavesHiddenLayersOut();
    // The lambdas hold leaveOut by reference; this works because executeSaveDialog runs the dialog
    // to its end before returning.
    io.setDialogExtension([&leaveOut](QFileDialog& dialog) {
        dialog.setObjectName(QStringLiteral("mergedSaveDialog"));
        auto* box = new QCheckBox(QStringLiteral("Leave hidden layers out"), &dialog);
        box->setObjectName(QStringLiteral("leaveHiddenLayersOut"));
        box->setToolTip(QStringLiteral("Merge only the layers that are visible; otherwise every layer is merged"));
        box->setChecked(leaveOut);
        QObject::connect(box, &QCheckBox::toggled, [&leaveOut](bool ticked) { leaveOut = ticked; });
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(box, grid->rowCount(), 0, 1, -1);
    });
    MergedSaveChoice choice;
    choice.path = io.executeSaveDialog({}, {}, false, 1, {});
    io.setDialogExtension({});
    // On Cancel the choice is neither remembered nor applied, and hidden keeps its default of
    // Merged.
    if (choice.path.isEmpty())
        return choice;
    rememberLeavingHiddenLayersOut(leaveOut);
    choice.hidden = leaveOut ? HiddenLayers::LeftOut : HiddenLayers::Merged;
    return choice;
}

} // namespace quill
