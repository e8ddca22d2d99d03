#include "printing/cPrinter.h"

#include "platform/core/log.h"

#include <cmath>
#include <limits>

namespace zp {

namespace {

constexpr double TwipsPerMm = 56.7;

[[noreturn]] void throwTypeMismatch() { throw Error(errors::TypeMismatch, QStringLiteral("Tipos incompatíveis")); }

// Puts the engine's pen width back on every exit.
class PenWidthGuard {
public:
    explicit PenWidthGuard(printing::PrintEngine &engine) : m_engine(engine), m_saved(engine.penWidth()) {}
    ~PenWidthGuard() {
        try {
            m_engine.setPenWidth(m_saved);
        } catch (const Error &e) {
            log::warning(zpPrinting(), QStringLiteral("cPrinter: pen width not put back: ") + e.description());
        }
    }

private:
    printing::PrintEngine &m_engine;
    double m_saved;
};

} // namespace

cPrinter::cPrinter() : m_pictures(1) {}

cPrinter::~cPrinter() = default;

printing::PrintEngine &cPrinter::engine() const {
    if (!m_engine)
        throw Error(91, QStringLiteral("Variável de objecto não definida"));
    return *m_engine;
}

double cPrinter::number(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        throwTypeMismatch();
    return *value;
}

float cPrinter::ConvertmmTW(std::optional<double> mmToConv) const { return float(number(mmToConv) * TwipsPerMm); }

float cPrinter::ConvertTWmm(std::optional<double> TwToConv) const { return float(number(TwToConv) / TwipsPerMm); }

double cPrinter::toX(double mm) const { return engine().marginLeft() + ConvertmmTW(mm); }

double cPrinter::toY(double mm) const { return engine().marginTop() + ConvertmmTW(mm); }

qint32 cPrinter::PColor(qint32 Color) {
    engine().setTextColor(Color);
    return 0;
}

qint32 cPrinter::PFill(qint32 BrushStyle, qint32 PenStyle, qint32 BrushColor, qint32 PenColor, double PenWidth_mm) {
    const float width = ConvertmmTW(PenWidth_mm);
    printing::PrintEngine &e = engine();
    e.setBrushColor(BrushColor);
    e.setBrushStyle(BrushStyle);
    e.setPenColor(PenColor);
    e.setPenStyle(PenStyle);
    e.setPenWidth(width);
    return 0;
}

qint32 cPrinter::PFont(const std::optional<QString> &Name, std::optional<double> &Size, std::optional<bool> Bold,
                       std::optional<bool> Italic, std::optional<bool> Underline) {
    if (Size)
        number(Size);
    printing::EngineFont font = engine().font();
    if (Bold)
        font.setBold(*Bold);
    if (Name)
        font.setName(*Name);
    if (Size) {
        if (*Size == 0)
            Size = 8.0;
        font.setSize(*Size);
    }
    if (Italic)
        font.setItalic(*Italic);
    if (Underline)
        font.setUnderline(*Underline);
    return 0;
}

qint32 cPrinter::PFont(const std::optional<QString> &Name, std::optional<double> &&Size, std::optional<bool> Bold,
                       std::optional<bool> Italic, std::optional<bool> Underline) {
    return PFont(Name, Size, Bold, Italic, Underline);
}

QVariant cPrinter::pBox(double Y, double X, double Comprimento, double Altura, double Exp, double Ang1,
                        double Ang2) {
    for (double v : {Y, X, Comprimento, Altura, Exp, Ang1, Ang2})
        number(v);
    printing::PrintEngine &e = engine();
    const double left = toX(X), top = toY(Y);
    const double right = left + ConvertmmTW(Comprimento), bottom = top + ConvertmmTW(Altura);
    const float width = ConvertmmTW(Exp / 10);
    PenWidthGuard guard(e);
    e.setPenWidth(width);
    e.drawRectangle(left, top, right, bottom, Ang1, Ang2);
    return QVariant();
}

qint32 cPrinter::pLine(double Y1, double x1, std::optional<double> Y2, std::optional<double> x2, double Exp) {
    for (std::optional<double> v : {std::optional<double>(Y1), std::optional<double>(x1), Y2, x2,
                                    std::optional<double>(Exp)})
        number(v);
    printing::PrintEngine &e = engine();
    const double fromX = toX(x1), fromY = toY(Y1), toXv = toX(*x2), toYv = toY(*Y2);
    const float width = ConvertmmTW(Exp / 10);
    PenWidthGuard guard(e);
    e.setPenWidth(e.penStyle() != printing::pen::Solid ? 0 : width);
    e.drawLine(fromX, fromY, toXv, toYv);
    return 0;
}

qint32 cPrinter::pCircle(double Y, double X, double Raio, double Exp) {
    for (double v : {Y, X, Raio, Exp})
        number(v);
    printing::PrintEngine &e = engine();
    const double x = toX(X), y = toY(Y), radius = ConvertmmTW(Raio);
    const float width = ConvertmmTW(Exp / 10);
    PenWidthGuard guard(e);
    e.setPenWidth(width);
    e.drawCircle(x, y, radius);
    return 0;
}

qint16 cPrinter::PNewImg(const QImage &stdPicture) {
    if (m_pictures.size() > std::size_t(std::numeric_limits<qint16>::max()))
        throw Error(errors::Overflow, QStringLiteral("Excesso"));
    m_pictures.push_back(stdPicture);
    return qint16(m_pictures.size() - 1);
}

qint32 cPrinter::PDrawImg(qint16 &NImg, double Y, double X, std::optional<double> Width,
                          std::optional<double> Height, qint32 Align, std::optional<double> Shade) {
    number(Y);
    number(X);
    if (Width.has_value() != Height.has_value())
        throwTypeMismatch();
    if (Width) {
        number(Width);
        number(Height);
    }
    if (Shade)
        number(Shade);
    printing::PrintEngine &e = engine();
    if (NImg == 0)
        NImg = qint16(m_pictures.size() - 1);
    if (NImg < 0 || std::size_t(NImg) >= m_pictures.size())
        throw Error(errors::SubscriptOutOfRange, QStringLiteral("Subscrito fora do intervalo"));
    const QImage &picture = m_pictures[std::size_t(NImg)];
    if (picture.isNull())
        return 0;
    std::optional<double> w, h;
    if (Width) {
        w = ConvertmmTW(*Width);
        h = ConvertmmTW(*Height);
    }
    e.drawPicture(picture, toX(X), toY(Y), w, h, Align, Shade.value_or(0));
    return 0;
}

qint32 cPrinter::PDrawImg(qint16 &&NImg, double Y, double X, std::optional<double> Width,
                          std::optional<double> Height, qint32 Align, std::optional<double> Shade) {
    return PDrawImg(NImg, Y, X, Width, Height, Align, Shade);
}

} // namespace zp
