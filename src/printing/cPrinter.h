#pragma once
// The document layer: positions and sizes in millimetres, measured from the
// corner of the margins, driven onto a print engine in twips.
//
// Pages break at JumpLine (from the top of the paper); PageBegin and PageEnd
// run inside the engine call that crosses a page, against the document's left
// margin; a paragraph that m is printing resumes at InicialLine in its column
// with its own font. Every text r, c, L and m print goes to the item log.
//
// Members that skip a failing step (Init's message, Show, r, L, m) run each
// step through one guard; the others let zp::Error through (13: not a number).
// Whole millimetres round halves to the even neighbour.
//
// Ownership: a non-modal preview keeps its cPrinter (CPrint) until it closes,
// when held by a shared_ptr; releasing a cPrinter deletes a hidden preview it
// made, unregisters from a caller's engine and deletes a log nothing shows.

#include "common/text/currency.h"
#include "printing/engine/printengine.h"
#include "printing/itemlog.h"

#include <QPointer>
#include <functional>
#include <memory>

#include <QImage>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace zp {

class ZVSPrint;

class cPrinter : public std::enable_shared_from_this<cPrinter>, private printing::PrintEngineObserver {
public:
    cPrinter();
    ~cPrinter();
    cPrinter(const cPrinter &) = delete;
    cPrinter &operator=(const cPrinter &) = delete;

    // The engine in use (nullptr until one is bound).
    printing::PrintEngine *VSPrinter() const { return m_engine; }
    // Binds the engine the members drive (not owned) and receives its notifications.
    // A caller's engine must stay alive until bound elsewhere, LimpaTudo or release.
    void bindEngine(printing::PrintEngine *engine);

    // Break line and continuation line, mm from the top of the paper.
    double JumpLine() const; // empty: zp::Error 13
    void setJumpLine(std::optional<double> mm);
    double InicialLine() const; // 0 while never set
    void setInicialLine(std::optional<double> mm);
    bool PrintPageNumbers() const { return m_printPageNumbers; }
    void setPrintPageNumbers(bool on) { m_printPageNumbers = on; }
    QString DeviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name) { m_deviceName = name; }

    // Page events, run nested inside the call that crosses the page.
    std::function<void(qint32 &PageNumber)> PageBegin;
    std::function<void(qint32 &PageNumber)> PageEnd;

    // 0, or -1 after showing "Impressão de Documentos." and the reason.
    // PrtScreen: blank becomes "S" (written back); only "S" previews.
    qint32 Init(printing::PrintEngine *VPrinter, const QString &Nome, qint16 MODAL, QString &PrtScreen,
                std::optional<qint32> POri = std::nullopt, std::optional<qint32> PPaper = std::nullopt,
                bool PhisicalPage = false, std::optional<double> PageHeight = std::nullopt,
                std::optional<double> PageWidth = std::nullopt);
    qint32 Init(printing::PrintEngine *VPrinter = nullptr, const QString &Nome = QString(), qint16 MODAL = 0,
                QString &&PrtScreen = QStringLiteral("S"), std::optional<qint32> POri = std::nullopt,
                std::optional<qint32> PPaper = std::nullopt, bool PhisicalPage = false,
                std::optional<double> PageHeight = std::nullopt, std::optional<double> PageWidth = std::nullopt);
    // Ends the document, stamps "Página: p / n", then previews or prints. Always 0.
    qint32 Show(bool Maximize = true, qint32 ZoomMode = 4, bool EndDoc = true);
    qint32 PNP();
    bool Abort() const { return false; }
    // False when the user cancelled in the progress window.
    bool Wait();
    qint32 CurX() const;
    qint32 CurY() const;
    qint32 mX() const;
    qint32 mY() const;
    qint32 SetMargens(std::optional<double> t, std::optional<double> L = std::nullopt,
                      std::optional<double> b = std::nullopt, std::optional<double> r = std::nullopt,
                      std::optional<double> h = 0.0, std::optional<double> f = 0.0);
    qint32 GetMargens(float *t, float *L = nullptr, float *b = nullptr, float *r = nullptr, float *h = nullptr,
                      float *f = nullptr) const;
    qint32 SetPageSize(std::optional<double> Height, std::optional<double> Width = std::nullopt);
    qint32 GetPageSize(float *Height, float *Width = nullptr) const;
    void LimpaTudo();

    // Text boxes: Linha is the box's bottom, from the top margin; Coluna from the left margin.
    qint32 r(const QVariant &strToPrint, std::optional<double> Linha, std::optional<double> Coluna,
             std::optional<double> Wid = std::nullopt, std::optional<double> Height = std::nullopt, bool Fil = false);
    qint32 c(const QVariant &strToPrint, std::optional<double> Linha, std::optional<double> Coluna = std::nullopt,
             std::optional<double> Coluna2 = std::nullopt, std::optional<double> Height = std::nullopt,
             bool Fil = false);
    qint32 L(const QVariant &strToPrint, std::optional<double> Linha, std::optional<double> Coluna,
             std::optional<double> Wid = std::nullopt, std::optional<double> Height = std::nullopt, bool Fil = false,
             bool Pontinhos = true, std::optional<QVariant> AlignForMemo = std::nullopt);
    // Without Height a flowing paragraph (Y: bottom of its first line, from the
    // top of the paper); with Height a box whose top is Y. Returns the current
    // Y in whole mm from the top of the paper, to chain paragraphs.
    qint32 m(const QVariant &StringToPrint, std::optional<double> Y, std::optional<double> X,
             std::optional<double> Height = std::nullopt, std::optional<double> Width = std::nullopt, qint32 Align = 0,
             bool Fil = false, std::optional<double> LineDistance = std::nullopt, bool SetIndentFirstToZero = true);
    float WidthOfString(const QString &strToSee) const;
    float HeightOfString(const QString &strToSee) const;
    // The part of strMemo that fits a box of whole mm; the rest in
    // RestoDaString. Nothing fitting gives "" with the whole memo (or, by
    // words, " " and the words) as the rest: a caller continuing the rest in
    // box after box must stop on "" with a non-empty rest.
    QString FitMemoToHole(const QString &strMemo, qint32 HoleHeight, qint32 HoleWidth, QString &RestoDaString,
                          bool PoeTresPontinhosNoFim = false, bool blnNaoSeparaPalavras = false,
                          float LineDistance = 0);

    // Pre-printed form boxes. A tick box's cross inset by Folga; the pen
    // width stays at 0.1 mm.
    qint32 PrintCheckBox(bool Value, float Y, float X, float BoxHeight, float BoxWidth, bool PrintOutLine = false,
                         qint16 GrossRisco = 1, qint16 GrossCaixa = 1, float Folga = 1);
    // One character a cell; Sentido "R" from sngCol leftwards, "L" rightwards,
    // written back upper-cased; any other draws nothing.
    qint32 PrintStringNosBuracos(const QString &strToPrint, float sngLinha, float sngCol, float DistChar,
                                 float WidthBuracos, QString &Sentido, bool TiraSeparadores = true);
    qint32 PrintStringNosBuracos(const QString &strToPrint, float sngLinha, float sngCol, float DistChar,
                                 float WidthBuracos, QString &&Sentido = QStringLiteral("R"),
                                 bool TiraSeparadores = true);
    // A number in groups of NumDigGrupo cells, right to left from sngCol, the
    // decimals their own group; a negative amount in parentheses.
    qint32 PrintGruposNosBuracos(const QString &strToPrint, qint16 NumDigGrupo, float sngLinha, float sngCol,
                                 float DistChar, float DistGrupos, bool TiraSeparadores = false, qint16 NumDecimais = 0,
                                 float DistGruposDec = 0, bool FiltraZeros = true, bool ParentesisNeg = true);

    // Opens a fresh export grid window on the item log, modally.
    void ExportExcel();

    // The item log of the document being built ("" when none, or when it lost
    // a record and no longer holds the whole document).
    QString itemLogPath() const { return m_log && m_log->isComplete() ? m_log->path() : QString(); }
    // The preview window Init made, if any.
    ZVSPrint *previewWindow() const;
    // Text as printed: text as given, other values as the system locale writes them.
    static QString printedText(const QVariant &value);
    // Nearest whole number, halves to the even neighbour.
    static qint32 wholeMm(double mm);

    // 56.7 twips a millimetre, in double precision, returned as single.
    // A value left out or not a number: zp::Error 13.
    float ConvertmmTW(std::optional<double> mmToConv) const;
    float ConvertTWmm(std::optional<double> TwToConv) const;

    qint32 PColor(qint32 Color = 0);
    qint32 PFill(qint32 BrushStyle = 0, qint32 PenStyle = 0, qint32 BrushColor = 0xFFFFFF, qint32 PenColor = 0,
                 double PenWidth_mm = 0.1);
    // Sets, each only when given: bold, name, size, italic, underline. A size
    // of 0 becomes 8, in the caller's variable too.
    qint32 PFont(const std::optional<QString> &Name, std::optional<double> &Size,
                 std::optional<bool> Bold = std::nullopt, std::optional<bool> Italic = std::nullopt,
                 std::optional<bool> Underline = std::nullopt);
    qint32 PFont(const std::optional<QString> &Name = std::nullopt, std::optional<double> &&Size = std::nullopt,
                 std::optional<bool> Bold = std::nullopt, std::optional<bool> Italic = std::nullopt,
                 std::optional<bool> Underline = std::nullopt);
    // Exp: line thickness in tenths of a millimetre. Returns an empty value.
    QVariant pBox(double Y, double X, double Comprimento, double Altura, double Exp = 1, double Ang1 = 0,
                  double Ang2 = 0);
    qint32 pLine(double Y1, double x1, std::optional<double> Y2 = std::nullopt, std::optional<double> x2 = std::nullopt,
                 double Exp = 1);
    qint32 pCircle(double Y, double X, double Raio = 0, double Exp = 1);

    // Registers a picture; returns its number (1 for the first).
    qint16 PNewImg(const QImage &stdPicture);
    // Draws registered picture NImg (0: the last, written back). Width and
    // Height go together; a number past the last picture: zp::Error 9.
    qint32 PDrawImg(qint16 &NImg, double Y, double X, std::optional<double> Width = std::nullopt,
                    std::optional<double> Height = std::nullopt, qint32 Align = 0,
                    std::optional<double> Shade = std::nullopt);
    qint32 PDrawImg(qint16 &&NImg, double Y, double X, std::optional<double> Width = std::nullopt,
                    std::optional<double> Height = std::nullopt, qint32 Align = 0,
                    std::optional<double> Shade = std::nullopt);

    // The registered pictures; slot 0 is always empty.
    const std::vector<QImage> &pictures() const { return m_pictures; }

private:
    void pageStarted(printing::PrintEngine &) override;
    void pageEnded(printing::PrintEngine &) override;
    void layoutLine(printing::PrintEngine &) override;
    void documentEnded(printing::PrintEngine &) override;

    void OpenItemLog();
    void AppendPrintedItem(const QVariant &Content, float PosX, float PosY, qint32 PageNo, const QString &FontName,
                           qint16 FontSize, bool FontUnderline, bool FontBold, bool FontItalic, qint32 ItemKind,
                           qint32 TextAlign);
    void CloseItemLog();
    void deleteItemLog();
    void logText(const QVariant &content, float x, float y, qint32 kind, qint32 align);
    QString TruncateToWidth(const QString &text, double width, bool dots) const;
    static QString DecimalPointText(Currency value);
    enum class Box { Right, Centre, Left };
    void lineBox(Box kind, const QVariant &text, std::optional<double> Linha, std::optional<double> Coluna,
                 std::optional<double> size, std::optional<double> Height, bool Fil, bool Pontinhos, bool alignGiven);
    void unbind();
    void releasePreview();

    printing::PrintEngine &engine() const;
    // A given, finite number, else zp::Error 13.
    static double number(std::optional<double> value);
    double toX(double mm) const; // from the left margin, twips
    double toY(double mm) const; // from the top margin, twips

    printing::PrintEngine *m_engine = nullptr;
    std::unique_ptr<printing::ItemLog> m_log;
    QString m_deviceName;
    std::vector<QImage> m_pictures;
    QString m_documentName;
    bool m_ownPreview = false;
    qint16 m_modal = 0;
    qint32 m_documentLeft = 0;
    qint32 m_paragraphLeft = 0;
    bool m_paragraphRunning = false;
    std::optional<double> m_jumpLine; // twips
    bool m_pageEnding = false;
    struct SavedFont {
        QString name;
        double size = 0;
        bool bold = false, italic = false, underline = false;
    } m_savedFont;
    QPointer<ZVSPrint> m_preview;
    bool m_printPageNumbers = true;
    bool m_screenPreview = false;
    std::optional<double> m_inicialLine; // twips
};

} // namespace zp
