#include "quendrix/app/ScanWindowParts.h"

#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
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

ScanWindowParts::ScanWindowParts(QDialog* window)
    : cancel(Button(window, "bnCancel", QStringLiteral("&Cancel"))),
      progress(Named(new QProgressBar(window), "pbScan")),
      summary(Named(new QLabel(window), "lbSummary")),
      exportButton(Button(window, "bnExport", QStringLiteral("&Export..."))),
      close(Button(window, "bnClose", QStringLiteral("Cl&ose"))), window_(window),
      progressDelay_(new QTimer(window)) {
    cancel->setAccessibleName(QStringLiteral("Cancel Scan"));
    progress->setAccessibleName(QStringLiteral("Scan Progress"));
    progress->setVisible(false);
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    summary->setFocusPolicy(Qt::TabFocus);
    summary->setAccessibleName(QStringLiteral("Summary"));
    exportButton->setAccessibleName(QStringLiteral("Export Shown Rows"));

    progressDelay_->setSingleShot(true);
    progressDelay_->setInterval(kProgressDelayMs);
    ConnectGuarded(progressDelay_, &QTimer::timeout, window, [this] {
        if (scanning_)
            progress->setVisible(true);
    });
}

QHBoxLayout* ScanWindowParts::BottomRow() const {
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(exportButton);
    bottom->addStretch(1);
    bottom->addWidget(close);
    return bottom;
}

void ScanWindowParts::SetScanning(bool scanning, bool rowsToExport) {
    scanning_ = scanning;
    cancel->setEnabled(scanning);
    exportButton->setEnabled(!scanning && rowsToExport);
    if (scanning) {
        progress->setRange(0, 0);
        progressDelay_->start();
    } else {
        progressDelay_->stop();
        progress->setVisible(false);
    }
}

void ScanWindowParts::SetSummary(const QString& text) {
    summary->setText(text);
    // A screen reader reads the label's name and, as its value, the text.
    summary->setAccessibleDescription(text);
}

void ScanWindowParts::ExportThroughDialog(
    const QString& title, const QString& fileName, const QString& what,
    const std::function<bool(const QString& path, QString* error)>& exportTo) const {
    const QString path = QFileDialog::getSaveFileName(
        window_, title, fileName, QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportTo(path, &error))
        QMessageBox::warning(
            window_, ProgramName(),
            QStringLiteral("%1 could not be exported to \"%2\": %3").arg(what, path, error));
}

bool WriteExport(const QString& path, const std::string& bytes, QString* error) {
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
    const int frame = window.frameGeometry().width() - window.width();
    const int width = WidthShowingColumns(table, window.width(), area.width() - frame);
    if (width == window.width())
        return;
    window.resize(width, window.height());
    const QRect outer = window.frameGeometry();
    const int left = std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width());
    if (left != outer.left())
        window.move(left, window.y());
}

} // namespace qx
