#pragma once
// A print engine for tests of the document layer: logs every write and
// operation as "name(arg, arg)", reads back what was set, measures with
// fixed sizes and raises notifications on request.
//
// Start, new page and end document keep the page count and raise the same
// notifications as the real engine (page started; page ended, page started;
// page ended, document ended); nothing else raises by itself. The settings
// and their checks are the base engine's.

#include "printing/engine/printengine.h"

#include <QStringList>
#include <QVariantList>

namespace zp::printing::testing {

class RecordingEngine : public PrintEngine {
public:
    struct Call {
        QString name;
        QVariantList args;
        QString toString() const;
    };

    // The log, each call as "name(arg, arg)" (doubles as Qt prints them).
    QStringList log() const;
    const std::vector<Call> &calls() const { return m_calls; }
    void clearLog() { m_calls.clear(); }
    // Calls named name, in order.
    std::vector<Call> callsNamed(const QString &name) const;

    // Measuring: each character charWidth wide, each line lineHeight high.
    double charWidth = 100;
    double lineHeight = 240;

    // Raise a notification now.
    void raisePageStarted() { notifyPageStarted(); }
    void raisePageEnded() { notifyPageEnded(); }
    void raiseLayoutLine() { notifyLayoutLine(); }
    void raiseDocumentEnded() { notifyDocumentEnded(); }
    void raiseZoomChanged() { notifyZoomChanged(); }
    void raisePreviewPageChangedByCode() { notifyPreviewPageChangedByCode(); }
    void raisePreviewPageChangedByUser() { notifyPreviewPageChangedByUser(); }
    void raisePageCountChanged() { notifyPageCountChanged(); }

    // The next find answers this page and rectangle (-1: no hit).
    int nextFindPage = -1;
    QRectF nextFoundRect;
    // What print answers; printing throws when printError is non-zero.
    bool printAnswer = true;
    int printError = 0;

    void startDoc() override;
    void endDoc() override;
    void newPage() override;
    int currentPage() const override { return m_overlayPage ? m_overlayPage : m_pageCount; }
    int pageCount() const override { return m_pageCount; }
    void cleanUp() override;
    void textBox(const QString &text, double left, double top, double width, double height, bool fill) override;
    // Logs the text and moves current Y down by its lines and one more.
    void paragraph(const QString &text) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawRectangle(double left, double top, double right, double bottom, double corner1 = 0,
                       double corner2 = 0) override;
    void drawCircle(double x, double y, double radius) override;
    void drawPicture(const QImage &picture, double x, double y, std::optional<double> width = {},
                     std::optional<double> height = {}, int alignment = 0, double shade = 0) override;
    void startOverlay(int page, bool keep = true) override;
    void endOverlay() override;
    double textWidth(const QString &text) const override;
    double textHeight(const QString &text) const override;
    // Lines of paragraphWidth() / charWidth characters, broken at nothing but line breaks.
    double paragraphHeight() const override;
    bool print(bool showOptions = false) override;
    bool writePdf(const QString &path, QString *error = nullptr) override;
    int find(const QString &text, bool matchCase, int firstPage, int lastPage, const QVariant &position) override;
    void scrollIntoView(double left, double top, double right, double bottom) override;
    void refresh() override { record("refresh", {}); }

protected:
    // Each write of a setting is logged as "setName(value)".
    void stateChanged(EngineProperty which) override;

private:
    void record(const char *name, QVariantList args) {
        m_calls.push_back({QString::fromLatin1(name), std::move(args)});
    }
    double paragraphWidth() const { return pageWidth() - marginLeft() - marginRight(); }
    int lineCount(const QString &text, double width) const;

    std::vector<Call> m_calls;
    int m_pageCount = 0, m_overlayPage = 0;
};

} // namespace zp::printing::testing
