/*
 * Base dialog for windows whose table is filled by a background scan. StartScan abandons any
 * earlier scan and starts the job on runner_, whose tasks are queued to the GUI thread. Row tasks
 * wait in arrived_ and are applied together in one model update when refresh_ fires, so bursts of
 * rows cause one redraw. progressDelay_ shows the progress bar only for scans lasting longer than
 * kProgressDelayMs. Free helpers export a CSV through a save dialog with an all-or-nothing write,
 * and widen a window so its table's columns fit.
 */
#include "quendrix/app/TScanWindow.h"

#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace qx {

TScanWindow::TScanWindow(std::unique_ptr<ScanRows> rows, const char* tableName, QWidget* parent)
    : QDialog(parent), bnCancel(Button(this, "bnCancel", tr("&Cancel"))),
      pbScan(Named(new QProgressBar(this), "pbScan")),
      table_(Named(new QTableView(this), tableName)),
      lbSummary(Named(new QLabel(this), "lbSummary")),
      bnExport(Button(this, "bnExport", tr("&Export..."))),
      bnClose(Button(this, "bnClose", tr("Cl&ose"))), rows_(std::move(rows)),
      model_(new ScanTableModel(*rows_, this)), proxy_(new ScanTableProxy(*rows_, this)),
      progressDelay_(new QTimer(this)), refresh_(new QTimer(this)),
      // Called on the scan's thread, and only while the scan is this
      // window's: the task is queued to the window, on the GUI thread.
      runner_([this](ScanRunner::Task task) {
          // The queued call makes the task run later in the GUI event loop, never inside the scan
          // thread's call.
          QMetaObject::invokeMethod(
              this, [this, task = std::move(task)] { RunGuarded(this, task); },
              Qt::QueuedConnection);
      }) {
    setSizeGripEnabled(true);
    bnCancel->setAccessibleName(tr("Cancel Scan"));
    pbScan->setAccessibleName(tr("Scan Progress"));
    pbScan->setVisible(false);
    lbSummary->setWordWrap(true);
    lbSummary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lbSummary->setFocusPolicy(Qt::TabFocus);
    lbSummary->setAccessibleName(tr("Summary"));
    bnExport->setAccessibleName(tr("Export Shown Rows"));

    // The table shows the proxy over the model, so view rows are proxy rows and must be mapped to
    // reach the source rows.
    proxy_->setSourceModel(model_);
    table_->setModel(proxy_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    // Before any row: each column as wide as its header.
    table_->resizeColumnsToContents();

    progressDelay_->setSingleShot(true);
    progressDelay_->setInterval(kProgressDelayMs);
    ConnectGuarded(progressDelay_, &QTimer::timeout, this, [this] {
        // A scan that ends before the delay stops the timer in SetScanning, so the bar never
        // flashes up; the scanning_ check covers a timeout already queued.
        if (scanning_)
            pbScan->setVisible(true);
    });
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    // refresh_ is single-shot and started only when idle, so all rows arriving within kRefreshMs
    // of the first are applied in one pass.
    ConnectGuarded(refresh_, &QTimer::timeout, this, [this] { ShowArrived(); });
    ConnectGuarded(bnCancel, &QPushButton::clicked, this, [this] { CancelScan(); });
    ConnectGuarded(bnClose, &QPushButton::clicked, this, [this] { close(); });
    // Starts idle: Cancel disabled, the bar hidden and Export updated.
    SetScanning(false);
}

TScanWindow::~TScanWindow() {
    // Stops further tasks first. The table, proxy and model are then deleted in that order while
    // rows_, a member, still exists; as Qt children they would go only after the members were
    // destroyed.
    runner_.Abandon();
    // The table reads the rows, which go before the dialog's own children
    // would.
    delete table_;
    delete proxy_;
    delete model_;
}

QHBoxLayout* TScanWindow::BottomRow() const {
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bnExport);
    bottom->addStretch(1);
    bottom->addWidget(bnClose);
    return bottom;
}

void TScanWindow::StartScan(ScanRunner::Job job) {
    // The old scan is abandoned and its unapplied rows dropped before the new one starts, so no
    // late row from it reaches the model.
    runner_.Abandon();
    refresh_->stop();
    arrived_.clear();
    SetScanning(true);
    runner_.Start(std::move(job));
}

void TScanWindow::RowsArrived(ScanRunner::Task add) {
    arrived_.push_back(std::move(add));
    if (!refresh_->isActive())
        refresh_->start();
}

void TScanWindow::ShowArrived() {
    refresh_->stop();
    if (arrived_.empty())
        return;
    std::vector<ScanRunner::Task> arrived;
    // The swap empties arrived_ before any task runs, and all the adds happen inside one model
    // update.
    arrived.swap(arrived_);
    model_->Update([&] {
        for (const ScanRunner::Task& add : arrived)
            add();
    });
    if (scanning_)
        ShowRowsSoFar();
    UpdateExport();
}

void TScanWindow::RowsDropped() {
    arrived_.clear();
    // Clears both the buffered and the shown rows, and turns Export off.
    model_->Reset();
    UpdateExport();
}

void TScanWindow::ShowProgress(int done, int total) {
    // SetScanning leaves the range at 0..0, which QProgressBar draws as a busy bar, until the
    // first report. max(total, 1) keeps a total of 0 from returning to that busy look: it gives a
    // range of 0..1.
    pbScan->setRange(0, std::max(total, 1));
    pbScan->setValue(done);
}

void TScanWindow::ScanFinished() {
    // Scanning is cleared before the last rows are applied, so ShowArrived does not write the "so
    // far" text and Export reflects the final rows.
    SetScanning(false);
    ShowArrived();
}

void TScanWindow::CancelScan() {
    // Ignored when no scan runs, so a close or a late click after the end leaves the summary
    // alone. Rows already delivered are kept and shown.
    if (!scanning_)
        return;
    runner_.Abandon();
    SetScanning(false);
    ShowArrived();
    ShowCancelled();
    emit ScanEnded();
}

void TScanWindow::SetScanning(bool scanning) {
    scanning_ = scanning;
    bnCancel->setEnabled(scanning);
    if (scanning) {
        pbScan->setRange(0, 0);
        progressDelay_->start();
    } else {
        progressDelay_->stop();
        pbScan->setVisible(false);
    }
    UpdateExport();
}

void TScanWindow::UpdateExport() {
    // Export needs an idle window and at least one row passing the filters.
    bnExport->setEnabled(!scanning_ && proxy_->rowCount() > 0);
}

void TScanWindow::SetSummary(const QString& text) {
    lbSummary->setText(text);
    // A screen reader reads the label's name and, as its value, the text.
    lbSummary->setAccessibleDescription(text);
}

void TScanWindow::hideEvent(QHideEvent* event) {
    // The window system's own hide is a minimising (the window still counts
    // as visible): the scan goes on, as it would behind another window.
    if (!event->spontaneous())
        RunGuarded(this, [this] { CancelScan(); });
    QDialog::hideEvent(event);
}

void ExportThroughDialog(QWidget& window, const QString& title, const QString& fileName,
                         const QString& what,
                         const std::function<bool(const QString& path, QString* error)>& exportTo) {
    const QString path = QFileDialog::getSaveFileName(
        &window, title, fileName,
        QCoreApplication::translate("qx::TScanWindow", "CSV files (*.csv);;All files (*)"));
    // An empty path means the dialog was cancelled: nothing is written and no message shown.
    if (path.isEmpty())
        return;
    QString error;
    // On success nothing is shown; on failure the warning names what, the path and the error text.
    if (!exportTo(path, &error))
        QMessageBox::warning(
            &window, ProgramName(),
            QCoreApplication::translate("qx::TScanWindow", "%1 could not be exported to \"%2\": %3")
                .arg(what, path, error));
}

bool WriteExport(const QString& path, const std::string& bytes, QString* error) {
    // QSaveFile writes aside and replaces the target only on commit, so a failed or short write
    // leaves any existing file as it was. error may be null.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Returns a window width that fits every visible column. Example: window 800, viewport 760,
// columns 900 wide gives 800 + 900 - 760 = 940, then clamped between 800 and the larger of 800 and
// the available width, so the result never narrows the window.
int WidthShowingColumns(const QTableView& table, int windowWidth, int availableWidth) {
    const QHeaderView& header = *table.horizontalHeader();
    int columns = 0, last = -1;
    for (int i = 0; i < header.count(); ++i) {
        if (!header.isSectionHidden(i)) {
            columns += header.sectionSize(i);
            last = i;
        }
    }
    // A stretched last column is as wide as the room left, not its text.
    if (last >= 0 && header.stretchLastSection()) {
        const auto& view = static_cast<const QAbstractItemView&>(table);
        // Swaps the stretched section's current size for the larger of its content and header
        // hints.
        columns += std::max(view.sizeHintForColumn(last), header.sectionSizeHint(last)) -
                   header.sectionSize(last);
    }
    const int wanted = windowWidth + columns - table.viewport()->width();
    return std::clamp(wanted, windowWidth, std::max(windowWidth, availableWidth));
}

void WidenToShowColumns(QWidget& window, const QTableView& table) {
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // frame is the extra width of the window frame, taken from the available width so the client
    // size plus frame fits the screen.
    const int frame = window.frameGeometry().width() - window.width();
    const int width = WidthShowingColumns(table, window.width(), area.width() - frame);
    if (width == window.width())
        return;
    window.resize(width, window.height());
    const QRect outer = window.frameGeometry();
    // After widening, the window moves left if needed so its frame's right edge stays within the
    // screen's available area.
    const int left = std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width());
    if (left != outer.left())
        window.move(left, window.y());
}

} // namespace qx
