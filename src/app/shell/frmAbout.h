#pragma once
// The about box: the program's title and version, modal over the main window.

#include <QDialog>

class QLabel;
class QPushButton;

namespace zp {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Opens the box modally (through the dialog service) and returns when it closes.
    static void showModal(QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Load();

    QLabel *lblTitle;
    QLabel *lblVersion;
    QWidget *Line1;
    QPushButton *cmdOK;
};

} // namespace zp
