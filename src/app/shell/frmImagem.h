#pragma once
// The background window: the program's logo in the middle of the empty
// workspace, a borderless MDI child that always stays behind the others.

#include <QWidget>

class QLabel;

namespace zp {

class frmImagem : public QWidget {
    Q_OBJECT
public:
    explicit frmImagem(QWidget *parent = nullptr);

    // Outer size in twips.
    static constexpr int kWidthTwips = 5895;
    static constexpr int kHeightTwips = 5295;

private:
    QLabel *Image1;
};

} // namespace zp
