// The main window's View menu and what it opens. Kept apart from the tag
// operations: nothing here touches the unit or the form's fields.
#include "quendrix/app/TMainForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace qx {

void TMainForm::BuildViewMenu() {
    View1 = MainMenu1->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    TubeHistory1 = View1->addAction(QStringLiteral("Tube &History..."));
    TubeHistory1->setObjectName(QStringLiteral("TubeHistory1"));
    // Reading the logs never touches the unit, so the item stays available
    // while an operation runs.
    connect(TubeHistory1, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { TubeHistory1Click(); }); });
}

void TMainForm::TubeHistory1Click() {
    if (!tubeHistory_) {
        tubeHistory_ = new TTubeHistory(context_.preferences, context_.programDir, this);
        tubeHistory_->SetReadTube(lastReadTube_);
    }
    tubeHistory_->show();
    tubeHistory_->raise();
    tubeHistory_->activateWindow();
}

void TMainForm::RememberReadTube(const CsvFields& row) {
    lastReadTube_ = {row[CsvTagNumber], row[CsvTubeLetter], row[CsvTubeNumber]};
    if (tubeHistory_)
        tubeHistory_->SetReadTube(lastReadTube_);
}

} // namespace qx
