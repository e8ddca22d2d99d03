#pragma once
// The main window: an MDI parent holding every working window, the main menu,
// a status bar with a clock, and the background picture. Its Load runs the
// rest of the start-up (placement, schema creation and upgrade, seeding,
// background picture, automatic start of the file controller). Closing it
// saves its placement, closes its children and ends the program.

#include <QHash>
#include <QMainWindow>
#include <QMargins>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QTimer;

namespace zp {

class frmControlador;

class Menu : public QMainWindow {
    Q_OBJECT
public:
    explicit Menu(QWidget *parent = nullptr);
    ~Menu() override;

    // The Load event: the start-up sequence; the window ends up shown.
    void Load();

    QMdiArea *mdiArea() const { return m_mdiArea; }

    // The open working window of that name (its objectName), or null.
    QWidget *openWindow(const QString &name) const;
    // The background window's sub-window, or null when it does not exist.
    QMdiSubWindow *imageWindow() const { return m_imagem; }

    // The menu commands.
    void mnuEntidadesBVX_Click();
    void mnuEquivalenciasClientesBVX_Click();
    void mnuEquivalenciasFornecedoresBVX_Click();
    void mnuControlador_Click();
    void ConfigProg_Click();
    void Into_Click();
    void SaidaPRG_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void restorePlacement();
    QMargins frameMargins() const;
    void applyPlacement();
    bool placed() const;
    void settlePlacement();
    void savePlacement();
    void placeImage();
    void keepImageBehind();
    void Timer1_Timer();

    // Brings the open window of that name to the front, or wraps the widget
    // the factory makes in a new sub-window at the top left corner.
    QMdiSubWindow *openChild(const QString &name, const std::function<QWidget *()> &factory);
    void openRegistered(const QString &name);
    frmControlador *controller() const;

    QMdiArea *m_mdiArea;
    QProgressBar *prgMenu;
    QLabel *m_panel1;
    QLabel *m_panel2;
    QLabel *m_panel3;
    QTimer *Timer1;
    QPointer<QMdiSubWindow> m_imagem;
    QHash<QString, QPointer<QMdiSubWindow>> m_children;
    bool m_closePending = false;
    QRect m_placement;        // the stored outer rectangle, while it is being set
    bool m_keepWidth = false; // a stored size the window refused
    bool m_keepHeight = false;
    QTimer *m_placementTimer;
    int m_placementTicks = 0;
    int m_steadyTicks = 0;
};

} // namespace zp
