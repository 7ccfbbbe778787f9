// The list editor: one dialog class for the four lists of choices (methods,
// tube types, adsorbents, statuses); what differs between them comes from the
// list table of the config layer. Not modal: it is shown with show() and is
// rebuilt from its file every time it appears, so unsaved changes are dropped.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/config/ListEditorRows.h"
#include "quendrix/config/ListKinds.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace qx {

class IUserDialogs;

class TListEditor : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kLockedMessage = "This item is locked and can not be changed";

    // programDir: the program's folder, where the list files live; their
    // names are in `codePage`. Messages (a file that cannot be read or
    // written, a locked row) go to `dialogs`.
    TListEditor(ListKind kind, std::string programDir, const CodePage& codePage,
                IUserDialogs& dialogs, QWidget* parent = nullptr);

    ListKind Kind() const { return kind_; }
    std::string FilePath() const;
    const ListEditorRows& Rows() const { return rows_; }
    // The selected row, -1 for none.
    int SelectedRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rebuilds the rows from the file (run on every showing).
    void LoadList();
    // Writes every row to the file; a failure is reported with the list's
    // write-failure message and the file keeps what it held.
    void SaveList();

    // Handlers of the buttons; each runs guarded.
    void bnAddMethodClick();
    void bnUpClick();
    void bnDownClick();
    void bnDeleteClick();
    void bnOKClick();
    void bnCancelClick();

    QGroupBox* gbList = nullptr;
    // Named methodList, typesList, adsorbentList or statusList.
    QTableWidget* listView = nullptr;
    QLabel* lbAddType = nullptr;
    QLineEdit* edAddType = nullptr;
    QToolButton* bnAddMethod = nullptr;
    QToolButton* bnUp = nullptr;
    QToolButton* bnDown = nullptr;
    QToolButton* bnDelete = nullptr;
    QPushButton* bnOK = nullptr;
    QPushButton* bnCancel = nullptr;

    void FormShow();
    // Fills the list view from the rows; `selected` becomes the current row,
    // selected or only focused.
    void ShowRows(int selected, bool select);
    void FitNames();
    void Report(RowEdit outcome);

    ListKind kind_;
    std::string programDir_;
    CodePage codePage_;
    IUserDialogs& dialogs_;
    ListEditorRows rows_;
    QIcon lockMark_;
    QPointer<QWidget> returnTo_;
};

// The four editors differ only in the list they edit.
class TEditMethods : public TListEditor {
public:
    TEditMethods(std::string programDir, const CodePage& codePage, IUserDialogs& dialogs,
                 QWidget* parent = nullptr)
        : TListEditor(ListKind::Methods, std::move(programDir), codePage, dialogs, parent) {}
};

class TEditTubeTypes : public TListEditor {
public:
    TEditTubeTypes(std::string programDir, const CodePage& codePage, IUserDialogs& dialogs,
                   QWidget* parent = nullptr)
        : TListEditor(ListKind::TubeTypes, std::move(programDir), codePage, dialogs, parent) {}
};

class TEditAdsorbents : public TListEditor {
public:
    TEditAdsorbents(std::string programDir, const CodePage& codePage, IUserDialogs& dialogs,
                    QWidget* parent = nullptr)
        : TListEditor(ListKind::Adsorbents, std::move(programDir), codePage, dialogs, parent) {}
};

class TEditStatus : public TListEditor {
public:
    TEditStatus(std::string programDir, const CodePage& codePage, IUserDialogs& dialogs,
                QWidget* parent = nullptr)
        : TListEditor(ListKind::Statuses, std::move(programDir), codePage, dialogs, parent) {}
};

} // namespace qx
