#pragma once
// The engine's one text metric: fonts sized in twips (20 to the point),
// unhinted, so measuring, layout and every device agree on every screen.

#include "printing/engine/enginestate.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <vector>

namespace zp::printing {

// The QFont the engine lays out and draws with (pixel size = twips).
QFont layoutFont(const FontSpec &spec);

class TextMetrics {
public:
    // spacingTwips > 0 replaces the font's natural line pitch.
    TextMetrics(const QFont &font, double spacingTwips);

    double advance(const QString &text) const { return m_metrics.horizontalAdvance(text); }
    // The advance of one word, remembered (words come back often).
    double wordAdvance(QStringView word) const;
    double ascent() const { return m_metrics.ascent(); }
    double descent() const { return m_metrics.descent(); }
    double linePitch() const { return m_pitch; }
    const QFont &font() const { return m_font; }

private:
    QFont m_font;
    QFontMetricsF m_metrics;
    double m_pitch;
    mutable QHash<QString, double> m_words;
};

// One line of a wrapped text: text[start, start+length) is drawn; the next
// line starts at next. lastOfHardLine: it ends at a line break or the end.
struct WrappedLine {
    int start = 0;
    int length = 0;
    int next = 0;
    bool lastOfHardLine = true;
    double width = 0;
};

// The next line of text from pos within width (width <= 0: no wrapping).
// Breaks at blanks; a word wider than the line is broken between characters.
// CR LF and LF end a line. pos must be below text.size().
WrappedLine nextLine(const QString &text, int pos, double width, const TextMetrics &metrics);

// Every line of the text, as nextLine gives them; an empty text is one empty line.
std::vector<WrappedLine> wrapText(const QString &text, double width, double firstIndent, const TextMetrics &metrics);

} // namespace zp::printing
