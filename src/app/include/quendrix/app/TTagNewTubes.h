// "Tag New Tubes": a box of new tubes tagged one after another (TubeBatch).
// The tube template (type, adsorbent, packing date, thermal cycles, TD
// method, pressure ratio, status, "Clear Sample Info on Write?"), the tube
// letter, the first number and how many; one key (Enter, Space on the
// button, or the button) does the next tube; "Write when a new tag is
// placed" polls the unit while the window is open and the box is ticked.
// The list of tubes done exports as CSV, as the record windows' tables do.
//
// A thin view: the batch is headless; every step runs as one of the main
// window's operations (its busy guard and error box). Closing in the middle
// of a tube waits for the tube's operation to end, then closes.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/link/Clock.h"
#include "quendrix/log/TubeNumberLookup.h"
#include "quendrix/ops/FormState.h"
#include "quendrix/session/SessionInterfaces.h"
#include "quendrix/session/TagSession.h"
#include "quendrix/session/TubeBatch.h"

#include <QDialog>
#include <QLocale>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace qx {

struct TagNewTubesContext {
    TagSession& session;
    IUserDialogs& dialogs;
    const ILocalTime& time;
    Clock& clock; // the polling's intervals
    ITubeNumberLookup* lookup;
    CodePage codePage;
    QLocale locale;
    // Runs a step as one of the main window's operations.
    std::function<void(const std::function<void()>&)> run;
    // The entries of the main window's list of a field (its list files').
    std::function<QStringList(TagField)> listItems;
};

class TTagNewTubes : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Tag New Tubes";
    static constexpr const char* kHandsFreeCaption = "Write when a new tag is placed";

    TTagNewTubes(TagNewTubesContext context, QWidget* parent);
    ~TTagNewTubes() override;

    // Shows the window with the template taken from the form as it stands.
    void Open(const FormState& form);
    // Whether the unit is being polled.
    bool Polling() const;
    // The tubes done, in order.
    const std::vector<BatchEntry>& Done() const { return done_; }
    // Writes the list as CSV (the log's quoting, 8-bit as the log's rows),
    // as Export does once a file is chosen. False with `error` set when it
    // cannot.
    bool ExportTo(const QString& path, QString* error) const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Build();
    // The batch as the controls describe it, made anew after a change.
    TubeBatch& Batch();
    void bnNextTubeClick();
    void PollTimer();
    void RunStep(bool polling);
    void Show(const BatchStep& step);
    void AddToList(const BatchEntry& entry);
    void SetStatus(const QString& text);
    void cbHandsFreeClick(bool ticked);
    void bnExportClick();
    std::string ExportText() const;

    TagNewTubesContext context_;
    FormState template_;
    std::unique_ptr<TubeBatch> batch_;
    std::vector<BatchEntry> done_;
    bool stepping_ = false;
    bool closePending_ = false;
    QTimer* poll_ = nullptr;

    std::vector<std::pair<QWidget*, TagField>> fields_;
    QCheckBox* cbClearSample_ = nullptr;
    QSpinBox* edFirstNumber_ = nullptr;
    QSpinBox* edCount_ = nullptr;
    QCheckBox* cbHandsFree_ = nullptr;
    QPushButton* bnNextTube_ = nullptr;
    QLabel* lbStatus_ = nullptr;
    QTableWidget* lvTubes_ = nullptr;
    QPushButton* bnExport_ = nullptr;
    QPushButton* bnClose_ = nullptr;
};

} // namespace qx
