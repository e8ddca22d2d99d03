#pragma once
// The file controller window: counts down one second at a time and every
// TempoEnvio seconds runs one ControllerCycle, showing its log, progress and
// the number of cycles run. The cycle itself knows nothing of this window.
//
// A close asked while the window is busy (inside a tick, whose cycle lets
// window messages run) is deferred until the tick ends. The window does not
// delete itself on close: its host does (openIn's sub-window does).

#include "app/controller/controllercycle.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zp {

namespace ui {
class ReportListView;
} // namespace ui

class frmControlador : public QWidget {
    Q_OBJECT
public:
    // clock: the system's when null; open: settingsConnection() when empty.
    // Runs the window's opening (interval, authorised entities, first log
    // line) and starts counting.
    explicit frmControlador(QWidget *parent = nullptr, ControllerClock *clock = nullptr,
                            OpenConnection open = OpenConnection());
    ~frmControlador() override;

    // Wraps a new controller window in a fixed-size sub-window of the MDI
    // area (close button only), placed at the saved position, deleted with
    // its window when closed, and shows it.
    static QMdiSubWindow *openIn(QMdiArea *area, ControllerClock *clock = nullptr,
                                 OpenConnection open = OpenConnection());

    // Adds a line at the end of the log, selects it, scrolls it into view and
    // gives the log the focus (each step ignoring its own failure). Selecting
    // and scrolling lay the whole list out, so they are done once for all the
    // lines added before the next pass of window events. The column widens
    // to a line longer than it, and a line's tooltip holds it whole.
    void RegistaNoLVW(const QString &text);

    // True while a tick runs (its cycle lets window messages run); a close
    // asked meanwhile takes effect when the tick ends.
    bool busy() const { return m_busy; }
    // The main window's close (its close box, a termination signal) during a
    // tick: the cycle's sliced clean-up ends at its next slice, and the
    // window closes when the tick ends.
    void requestStop();
    // True while a cycle runs.
    bool cycleRunning() const { return m_inCycle; }

    int tempoEnvio() const { return m_intTempoEnvio; }
    int tempoRestante() const { return m_intTempoRestante; }
    int verificacoes() const { return m_lngVerificacoes; }
    const QString &diaActual() const { return m_strDiaActual; }
    ControllerCycle &cycle() { return *m_cycle; }

signals:
    // Emitted each time busy() turns false (at the end of every tick).
    void cycleFinished();

public slots:
    // One tick of tmrTempoEnvio.
    void tmrTempoEnvio_Timer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void paintStopButton(const QColor &colour);
    class Sink;

    void buildControls();
    void formLoad();
    void chkParar_Click();
    void closeWindow();
    void runCycle();
    void showCounters();
    QWidget *placementWidget();
    // Moves the window (its sub-window in an MDI area) back inside the
    // workspace when its place leaves part of it outside.
    void keepInsideWorkspace();
    void showNewestLine();
    QString nowText() const;

    ControllerClock &m_clock;
    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<ControllerCycle> m_cycle;

    QLabel *m_lblTempoContagem = nullptr;
    ui::ReportListView *m_lvwRelatorio = nullptr;
    QPushButton *m_chkParar = nullptr;
    QPushButton *m_cmdFechar = nullptr;
    QProgressBar *m_prgBarra = nullptr;
    QLabel *m_lblVerificacoes = nullptr;
    QTimer *m_tmrTempoEnvio = nullptr;

    int m_intTempoEnvio = 5;
    int m_intTempoRestante = 5;
    QString m_strDiaActual;
    int m_lngVerificacoes = 0;

    bool m_busy = false;
    bool m_inCycle = false;
    bool m_cycleFailed = false;
    bool m_closePending = false;
    bool m_placed = false;
    bool m_showNewestPending = false;
};

} // namespace zp
