#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TfrmTessal;

// The small modal box that announces each solution of a run and lets the user go on
// (Next) or end the run (Stop). Its non-stop box mirrors the main window's.
class TfrmHoera : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHoera(TfrmTessal& owner);

    QPushButton* cmdOk;
    QCheckBox* chbNonStop;
    QLabel* lblOplNr;
    QPushButton* cmdCancel;

public slots:
    void cmdOkClick();
    void cmdCancelClick();
    void chbNonStopClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TfrmTessal& owner_;
};
