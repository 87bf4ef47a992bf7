/*
 * Builds and runs the preview dialog. The constructor makes a tab for each requested page, shows
 * the reduced source in one pane, and fills the other pane with a first preview computed on the
 * spot. Any change to a page's controls, or to the shown tab, restarts a zero-interval single-shot
 * timer. When it fires, the adjustment is scaled to the reduced copy and handed to the worker
 * under a new request number. Results come back through showPreview, which keeps only numbers
 * newer than the one shown; accept checks for settings changed on pages it will not apply.
 */
#include "processing/PreviewDialog.h"

#include "processing/PreviewPageWidget.h"
#include "processing/PreviewPane.h"
#include "processing/PreviewWorker.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace quill {

namespace {

// Wraps a pane in a titled group box with narrow margins. The box is a child of parent and the
// layout belongs to the box, so both go with the dialog.
QGroupBox* framed(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return box;
}

} // namespace

PreviewDialog::PreviewDialog(PreviewSource source, PreviewPageSet pages, PreviewOptionSet options, QWidget* parent)
    : QDialog(parent), source_(std::move(source))
{
    setObjectName(QStringLiteral("previewDialog"));
    sourcePane_ = new PreviewPane(this);
    sourcePane_->setObjectName(QStringLiteral("sourcePane"));
    previewPane_ = new PreviewPane(this);
    previewPane_->setObjectName(QStringLiteral("previewPane"));
    tabs_ = new QTabWidget(this);
    tabs_->setTabBarAutoHide(true);
    // Starts at 1 because value 0 is All, which has no page of its own; holdsPreviewPage accepts
    // the All bit for every page, so such a set gets them all. Tabs and pages_ are filled in the
    // same order, so a tab index is also an index into pages_.
    for (int value = 1; value < previewPageCount; ++value) {
        const auto page = PreviewPage(value);
        if (!holdsPreviewPage(pages, page))
            continue;
        PreviewPageWidget* widget = createPreviewPage(page, tabs_);
        tabs_->addTab(widget, previewPageTitle(page));
        pages_.emplace_back(page, widget);
        connect(widget, &PreviewPageWidget::changed, this, &PreviewDialog::schedulePreview);
        // Once a change arrives the page's bit stays set, even if the control is later put back,
        // and it feeds the warning in accept.
        connect(widget, &PreviewPageWidget::changed, this, [this, page] { changedPages_ |= previewPageBit(page); });
    }
    // Checked before anything reads pages_, because currentPage and adjustment index it without a
    // size check.
    if (pages_.empty())
        throw std::invalid_argument("The preview dialog needs at least one page");
    setWindowTitle(pages_.size() == 1 ? previewPageTitle(pages_.front().first) : QStringLiteral("Preview"));

    lockPreview_ = new QCheckBox(QStringLiteral("Lock preview"), this);
    lockPreview_->setToolTip(QStringLiteral("Show the result at the scale of the source, so that a change of "
                                            "size shows"));
    lockPreview_->setChecked(holdsPreviewOption(options, PreviewOption::LockPreview));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));

    auto* panes = new QHBoxLayout;
    panes->addWidget(framed(QStringLiteral("Source"), sourcePane_, this));
    panes->addWidget(framed(QStringLiteral("Preview"), previewPane_, this));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lockPreview_);
    bottom->addStretch(1);
    bottom->addWidget(buttons_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 3);
    layout->addWidget(tabs_, 2);
    layout->addLayout(bottom);

    // A single-shot timer of zero interval fires once the event loop is free again. A burst of
    // changed signals in one pass, such as several controls moved by one action, keeps restarting
    // it and yields a single request.
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(0);
    connect(previewTimer_, &QTimer::timeout, this, &PreviewDialog::requestPreview);
    connect(tabs_, &QTabWidget::currentChanged, this, &PreviewDialog::schedulePreview);
    connect(tabs_, &QTabWidget::currentChanged, this, &PreviewDialog::nameOkButton);
    // Called here as well because the tabs were added before the connection above, so selecting
    // the first tab reached no slot.
    nameOkButton();
    connect(lockPreview_, &QCheckBox::toggled, this, &PreviewDialog::applyLock);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The source pane never changes after this; applyLock then sets the preview pane's reference
    // size from the reduced copy.
    sourcePane_->setPicture(source_.planes);
    applyLock();
    setResizable(true);
    // Resizable and at the designed size by default; showEvent freezes whichever size is current
    // if resizability is turned off before showing.
    resize(designedSize());
    // Made after the panes and pages, since each delivery calls showPreview, which writes to the
    // preview pane; the planes passed in are only read.
    worker_ = std::make_unique<PreviewWorker>(source_.planes, this,
                                              [this](std::uint64_t request, const PreviewResult& result) {
                                                  showPreview(request, result);
                                              });
    // The first preview is there when the dialog shows.
    updatePreview();
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::setResizable(bool resizable)
{
    // Only a resizable dialog gets the maximise box and the size grip; the fixed size itself is
    // set in showEvent.
    resizable_ = resizable;
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (resizable)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setSizeGripEnabled(resizable);
}

void PreviewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fixes the size the dialog has when shown, whether the designed size or one given by resize,
    // so a non-resizable dialog cannot be dragged to another size.
    if (!resizable_)
        setFixedSize(size());
}

Adjustment PreviewDialog::adjustment() const
{
    return page(currentPage())->adjustment();
}

PreviewOptionSet PreviewDialog::options() const
{
    return lockPreview_->isChecked() ? previewOptionBit(PreviewOption::LockPreview) : 0;
}

PreviewPage PreviewDialog::currentPage() const
{
    // With no current tab the index is -1; page 0 is used then, which exists because the
    // constructor refuses an empty set.
    const int index = tabs_->currentIndex();
    return pages_[std::size_t(index < 0 ? 0 : index)].first;
}

void PreviewDialog::setCurrentPage(PreviewPage page)
{
    // Tabs follow pages_ order, so the matching index selects the page's tab; a page not in the
    // set matches nothing and the shown tab stays.
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].first == page)
            tabs_->setCurrentIndex(int(i));
}

PreviewPageWidget* PreviewDialog::page(PreviewPage page) const
{
    for (const auto& [value, widget] : pages_)
        if (value == page)
            return widget;
    // Null for a page outside the set, and for All.
    return nullptr;
}

void PreviewDialog::nameOkButton()
{
    // With one page the button keeps its plain OK text; with Contrast and Gamma and Gamma shown,
    // it reads "Apply Gamma".
    if (pages_.size() > 1)
        buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Apply %1").arg(previewPageTitle(currentPage())));
}

QStringList PreviewDialog::changedOtherPages() const
{
    QStringList titles;
    for (const auto& [page, widget] : pages_)
        if (page != currentPage() && (changedPages_ & previewPageBit(page)))
            titles << previewPageTitle(page);
    return titles;
}

void PreviewDialog::accept()
{
    // Example: Contrast is shown and the Gamma and Sharpen controls were moved; the box lists
    // "Gamma, Sharpen" and asks whether to apply Contrast alone.
    const QStringList others = changedOtherPages();
    if (!others.isEmpty()) {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        QStringLiteral("Only the %1 page is applied.").arg(previewPageTitle(currentPage())),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("onePageBox"));
        box.setInformativeText(QStringLiteral("The settings changed on %1 are not applied. Apply %2 alone, or "
                                              "go back and show the page to apply?")
                                   .arg(others.join(QStringLiteral(", ")), previewPageTitle(currentPage())));
        box.button(QMessageBox::Ok)->setText(QStringLiteral("Apply %1 alone").arg(previewPageTitle(currentPage())));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Go back"));
        box.setDefaultButton(QMessageBox::Cancel);
        // Closing the box leaves the dialog open, as Go back (the default button) does; only Ok
        // goes on to QDialog::accept.
        if (box.exec() != QMessageBox::Ok)
            return;
    }
    QDialog::accept();
}

void PreviewDialog::schedulePreview()
{
    previewTimer_->start();
}

void PreviewDialog::requestPreview()
{
    previewTimer_->stop();
    // The adjustment is at full picture scale and is scaled by the factor to the reduced copy the
    // worker holds; the new number makes any older result lose in showPreview.
    worker_->request(++requested_, scaledAdjustment(adjustment(), source_.factor));
}

void PreviewDialog::updatePreview()
{
    previewTimer_->stop();
    // Taking a fresh number means any worker result still in flight carries an older one and is
    // dropped by showPreview when it arrives.
    const std::uint64_t request = ++requested_;
    showPreview(request, computePreview(scaledAdjustment(adjustment(), source_.factor), source_.planes));
}

void PreviewDialog::showPreview(std::uint64_t request, const PreviewResult& result)
{
    // Example: requests 4 and 5 are made; if 5 is shown first, 4 arriving later is ignored. A
    // failed preview still counts as shown.
    if (request <= shownRequest_)
        return;
    shownRequest_ = request;
    // A failure text replaces the picture with a message, so an old preview never stands for
    // settings that cannot be applied.
    if (result.failure.isEmpty())
        previewPane_->setPicture(result.picture);
    else
        previewPane_->setMessage(QStringLiteral("No preview: ") + result.failure);
}

void PreviewDialog::applyLock()
{
    // The reference is the reduced copy's own size, so a result of another size (a rotation that
    // grows the canvas) is drawn at the source's scale. An invalid QSize goes back to fitting the
    // result itself.
    previewPane_->setReferenceSize(lockPreview_->isChecked() ? QSize(source_.planes.color.cols, source_.planes.color.rows)
                                                             : QSize());
}

} // namespace quill
