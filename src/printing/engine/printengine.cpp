#include "printing/engine/printengine.h"

#include <algorithm>

namespace zp::printing {

void throwInvalidValue() { throw Error(InvalidPropertyValue, QStringLiteral("Valor de propriedade inválido")); }

QString EngineFont::Name() const { return m_engine->fontName(); }
void EngineFont::setName(const QString &name) { m_engine->setFontName(name); }
double EngineFont::Size() const { return m_engine->fontSize(); }
void EngineFont::setSize(double points) { m_engine->setFontSize(points); }
bool EngineFont::Bold() const { return m_engine->fontBold(); }
void EngineFont::setBold(bool on) { m_engine->setFontBold(on); }
bool EngineFont::Italic() const { return m_engine->fontItalic(); }
void EngineFont::setItalic(bool on) { m_engine->setFontItalic(on); }
bool EngineFont::Underline() const { return m_engine->fontUnderline(); }
void EngineFont::setUnderline(bool on) { m_engine->setFontUnderline(on); }

PrintEngine::~PrintEngine() = default;

void PrintEngine::addObserver(PrintEngineObserver *observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void PrintEngine::removeObserver(PrintEngineObserver *observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// Observers may add or remove observers (themselves included) while called:
// each one still registered when its turn comes is called once.
template <typename Call>
void PrintEngine::notify(Call call) {
    const std::vector<PrintEngineObserver *> snapshot = m_observers;
    for (PrintEngineObserver *observer : snapshot) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            call(*observer);
    }
}

void PrintEngine::notifyPageStarted() {
    notify([this](PrintEngineObserver &o) { o.pageStarted(*this); });
}
void PrintEngine::notifyPageEnded() {
    notify([this](PrintEngineObserver &o) { o.pageEnded(*this); });
}
void PrintEngine::notifyLayoutLine() {
    notify([this](PrintEngineObserver &o) { o.layoutLine(*this); });
}
void PrintEngine::notifyDocumentEnded() {
    notify([this](PrintEngineObserver &o) { o.documentEnded(*this); });
}
void PrintEngine::notifyZoomChanged() {
    notify([this](PrintEngineObserver &o) { o.zoomChanged(*this); });
}
void PrintEngine::notifyPreviewPageChangedByCode() {
    notify([this](PrintEngineObserver &o) { o.previewPageChangedByCode(*this); });
}
void PrintEngine::notifyPreviewPageChangedByUser() {
    notify([this](PrintEngineObserver &o) { o.previewPageChangedByUser(*this); });
}
void PrintEngine::notifyPageCountChanged() {
    notify([this](PrintEngineObserver &o) { o.pageCountChanged(*this); });
}

} // namespace zp::printing
