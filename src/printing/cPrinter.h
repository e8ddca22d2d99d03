#pragma once
// The document layer: positions and sizes in millimetres, measured from the
// corner of the margins, driven onto a print engine in twips.
//
// This part holds the engine, the registered pictures and the style and
// drawing members; the document, text and form members build on the same
// engine reference and conversions.

#include "printing/engine/printengine.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace zp {

class cPrinter {
public:
    cPrinter();
    ~cPrinter();
    cPrinter(const cPrinter &) = delete;
    cPrinter &operator=(const cPrinter &) = delete;

    // The engine in use (nullptr until one is bound).
    printing::PrintEngine *VSPrinter() const { return m_engine; }
    // Binds the engine the members drive (not owned).
    void bindEngine(printing::PrintEngine *engine) { m_engine = engine; }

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
    qint32 pLine(double Y1, double x1, std::optional<double> Y2 = std::nullopt,
                 std::optional<double> x2 = std::nullopt, double Exp = 1);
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
    printing::PrintEngine &engine() const;
    // A given, finite number, else zp::Error 13.
    static double number(std::optional<double> value);
    double toX(double mm) const;   // from the left margin, twips
    double toY(double mm) const;   // from the top margin, twips

    printing::PrintEngine *m_engine = nullptr;
    std::vector<QImage> m_pictures;
};

} // namespace zp
