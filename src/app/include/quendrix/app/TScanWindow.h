// What the windows that read the logs back have alike: Cancel and the
// progress bar beside the button that starts a scan, the summary line under
// the table (its text exposed as the label's value), and Export and Close at
// the bottom; and the export's writing.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QDialog;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QWidget;

namespace qx {

class ScanWindowParts {
public:
    // A scan that takes longer than this shows its progress.
    static constexpr int kProgressDelayMs = 300;

    // The controls, named as the windows and their tests know them, children
    // of `window`.
    explicit ScanWindowParts(QDialog* window);

    QPushButton* cancel;
    QProgressBar* progress;
    QLabel* summary;
    QPushButton* exportButton;
    QPushButton* close;

    // Export on the left, Close on the right.
    QHBoxLayout* BottomRow() const;
    // Cancel only while scanning, Export only after it with rows to export;
    // the progress bar after kProgressDelayMs of scanning.
    void SetScanning(bool scanning, bool rowsToExport);
    void SetSummary(const QString& text);
    // Export's click: asks for a file (offering `fileName`) and writes it
    // with `exportTo`, saying why when it cannot ("`what` could not be
    // exported to ...").
    void ExportThroughDialog(
        const QString& title, const QString& fileName, const QString& what,
        const std::function<bool(const QString& path, QString* error)>& exportTo) const;

private:
    QDialog* window_;
    QTimer* progressDelay_;
    bool scanning_ = false;
};

// The width at which a window `windowWidth` wide shows every column of
// `table` (filled, its columns sized to their contents) without scrolling
// sideways: never narrower than it is, nor wider than `availableWidth`.
int WidthShowingColumns(const QTableView& table, int windowWidth, int availableWidth);
// Widens `window` so, as far as its screen's free area allows, and keeps it
// on that screen.
void WidenToShowColumns(QWidget& window, const QTableView& table);

// Writes an export's bytes whole or not at all. False with `error` set when
// it cannot.
bool WriteExport(const QString& path, const std::string& bytes, QString* error);

} // namespace qx
