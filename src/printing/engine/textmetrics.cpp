/*
 * Measures and wraps text for the print engine. layoutFont builds an unhinted QFont whose pixel
 * size is the point size in twips, and TextMetrics pairs it with QFontMetricsF, a line pitch and a
 * remembered table of word widths. nextLine cuts one line from a position: it estimates the line
 * from summed word widths and measures whole prefixes only near the width. wrapText calls nextLine
 * repeatedly, feeding each line's next back in as the start, until the position passes the end of
 * the text.
 */
#include "printing/engine/textmetrics.h"

#include <algorithm>
#include <cmath>

namespace zp::printing {

namespace {

constexpr double TwipsPerPoint = 20.0;
// A line measured within this much of the width counts as fitting: two
// measurements of the same text are equal, so a box as wide as a measured
// text keeps it on one line.
constexpr double FitTolerance = 0.01;

bool fits(double advance, double width) { return advance <= width + FitTolerance; }

} // namespace

QFont layoutFont(const FontSpec &spec) {
    QFont font(spec.name);
    // Pixel size is points times 20, rounded, at least 1: 10.5 pt gives 210, and 0.02 pt rounds to
    // 0 and is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(spec.size * TwipsPerPoint))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeout);
    return font;
}

TextMetrics::TextMetrics(const QFont &font, double spacingTwips)
    : m_font(font),
      m_metrics(font),
      m_pitch(spacingTwips > 0 ? spacingTwips : m_metrics.ascent() + m_metrics.descent() + m_metrics.leading()) {}

double TextMetrics::wordAdvance(QStringView word) const {
    constexpr qsizetype MaxRemembered = 20000;
    const QString key = word.toString();
    const auto found = m_words.constFind(key);
    if (found != m_words.constEnd())
        return *found;
    // At 20,000 remembered words the table is emptied whole before the new word goes in, which
    // bounds its memory at the cost of measuring again.
    if (m_words.size() >= MaxRemembered)
        m_words.clear();
    const double width = m_metrics.horizontalAdvance(key);
    m_words.insert(key, width);
    return width;
}

WrappedLine nextLine(const QString &text, int pos, double width, const TextMetrics &metrics) {
    WrappedLine line;
    line.start = pos;
    const int size = int(text.size());
    if (pos >= size) {
        line.next = size + 1;
        return line;
    }
    // For "ab\r\ncd" from 0, hardEnd is 3, visibleEnd is 2 (the CR is not drawn) and afterHard is
    // 4. Without a LF, afterHard is size + 1.
    int hardEnd = int(text.indexOf(QLatin1Char('\n'), pos));
    const int afterHard = hardEnd < 0 ? size + 1 : hardEnd + 1;
    if (hardEnd < 0)
        hardEnd = size;
    int visibleEnd = hardEnd;
    if (visibleEnd > pos && text.at(visibleEnd - 1) == QLatin1Char('\r'))
        --visibleEnd;

    if (width <= 0) {
        line.length = visibleEnd - pos;
        line.next = afterHard;
        line.width = metrics.advance(text.mid(pos, line.length));
        return line;
    }

    // Word ends (candidate breaks) with an estimated advance from word widths;
    // only candidates near the width are measured whole.
    const double tolerance = 0.02 * width + 40;
    const double blank = metrics.wordAdvance(QStringLiteral(" "));
    struct Candidate {
        int end;
        double estimate;
    };
    std::vector<Candidate> candidates;
    double estimate = 0;
    int i = pos;
    bool reachedEnd = true;
    while (i < visibleEnd) {
        int blanks = 0;
        while (i < visibleEnd && text.at(i) == QLatin1Char(' ')) {
            ++i;
            ++blanks;
        }
        estimate += blanks * blank;
        const int wordStart = i;
        while (i < visibleEnd && text.at(i) != QLatin1Char(' '))
            ++i;
        if (i == wordStart)
            break;
        estimate += metrics.wordAdvance(QStringView(text).mid(wordStart, i - wordStart));
        if (estimate > width + tolerance) {
            reachedEnd = false;
            break;
        }
        candidates.push_back({i, estimate});
    }
    // The whole rest stayed within width + tolerance, so it is measured once; the summed word
    // widths are only an estimate of it.
    if (reachedEnd) {
        const double wholeAdvance = metrics.advance(text.mid(pos, visibleEnd - pos));
        if (fits(wholeAdvance, width)) {
            line.length = visibleEnd - pos;
            line.next = afterHard;
            line.width = wholeAdvance;
            return line;
        }
    }
    // Walking from the longest candidate back, the first that fits wins. Candidates estimated
    // under width − tolerance count as fitting unmeasured; those between are measured whole.
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
        if (c->end == visibleEnd)
            continue; // the whole rest was measured above and does not fit
        const double exact = c->estimate < width - tolerance ? -1 : metrics.advance(text.mid(pos, c->end - pos));
        if (exact < 0 || fits(exact, width)) {
            line.length = c->end - pos;
            line.width = exact < 0 ? metrics.advance(text.mid(pos, line.length)) : exact;
            int next = c->end;
            while (next < visibleEnd && text.at(next) == QLatin1Char(' '))
                ++next;
            if (next >= visibleEnd) { // only blanks left before the line break
                line.next = afterHard;
            } else {
                line.next = next;
                line.lastOfHardLine = false;
            }
            return line;
        }
    }
    // No blank to break at: as many characters as fit, at least one.
    int low = 1, high = visibleEnd - pos;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (fits(metrics.advance(text.mid(pos, mid)), width))
            low = mid;
        else
            high = mid - 1;
    }
    line.length = low;
    line.width = metrics.advance(text.mid(pos, low));
    line.next = pos + low;
    line.lastOfHardLine = false;
    return line;
}

std::vector<WrappedLine> wrapText(const QString &text, double width, double firstIndent, const TextMetrics &metrics) {
    std::vector<WrappedLine> lines;
    int pos = 0;
    bool first = true;
    while (pos <= int(text.size())) {
        // Only the first line loses firstIndent, and the result is kept at least 1. An indent
        // wider than the box then wraps one character per line rather than turning wrapping off,
        // which a width of 0 or less would mean.
        const double available = width > 0 ? std::max(1.0, width - (first ? firstIndent : 0)) : width;
        lines.push_back(nextLine(text, pos, available, metrics));
        pos = lines.back().next;
        first = false;
    }
    return lines;
}

} // namespace zp::printing
