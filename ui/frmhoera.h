#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The small modal box that announces each solution of a run and lets the user go on
// (Next) or end the run (Stop). Its non-stop box mirrors the main window's; it learns of
// the other box and passes on its own choices through signals only.
class TfrmHoera : public QDialog {
    Q_OBJECT
public:
    // Centred on `owner` whenever it is shown.
    explicit TfrmHoera(QWidget& owner);

    QPushButton* cmdOk;
    QCheckBox* chbNonStop;
    QLabel* lblOplNr;
    QPushButton* cmdCancel;

signals:
    // Stop was pressed: the run is to end.
    void stopRequested();
    // The user ticked or unticked "Non-stop processing" here.
    void nonStopChanged(bool on);

public slots:
    // Shows the solution's label and waits, modally, for Next or Stop.
    void announce(const QString& label);
    // Ticks or unticks "Non-stop processing" as the other window's box says.
    void setNonStop(bool on);
    void cmdOkClick();
    void cmdCancelClick();
    void chbNonStopClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget& owner_;
};
